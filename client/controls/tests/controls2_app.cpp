// A language table whose entry i reads "S<i>" (the application object the
// controls read is defined with the shared fixture).
#include <objbase.h>

#include <cstdio>

#include "controls2_support.h"
#include "vistrel_app.h"
#include "winrig.h"

namespace ctltest {

void LoadNumberedLanguage() {
    if (theApp.m_arrLangStrings.Size() > 0) return;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring path = rig::ProgramDir() + L"controls2_language.xml";
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return;
    std::fputs("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Language>\n", f);
    for (int i = 0; i < 1100; ++i) std::fprintf(f, "<string>S%d</string>\n", i);
    std::fputs("</Language>\n", f);
    std::fclose(f);
    theApp.m_arrLangStrings.Load(path);
}

}  // namespace ctltest
