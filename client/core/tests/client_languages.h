// The client's shipped languages as test parameters, and what a Chinese screen of the
// client may show in Latin letters.
#pragma once
#include <string>

#include "text_check.h"
#include "vistrel_app.h"

namespace clientlang {

inline const rig::ShotLanguage kLanguages[] = {{L"en", false, 0}, {L"zh", true, 1}};

// The file name of a language, in the program folder's Language folder.
inline CString FileName(const rig::ShotLanguage& language) {
    return language.chinese ? L"Chinese Simplified.xml" : L"English.xml";
}
inline CString LanguageFile(const rig::ShotLanguage& language) {
    return GetAppDirectory() + L"Language\\" + FileName(language);
}

inline void LoadLanguage(const rig::ShotLanguage& language) {
    theApp.LoadLanguageFile(LanguageFile(language));
    theApp.m_nLanguage = language.code;
}

// The loaded file's own Latin entries (they are meant so), and the device data and
// names shown as they are.
inline rig::TextCheck KeptTexts(std::initializer_list<const wchar_t*> shownAsTheyAre = {}) {
    rig::TextCheck check;
    for (int i = 0; i < 1100; ++i) {
        const std::wstring text = GetLangString(i).GetString();
        if (rig::LooksEnglish(text)) check.kept.insert(text);
    }
    // A unit and a protocol's name, written so in both languages.
    check.kept.insert(L"MB");
    check.kept.insert(L"UPNP");
    for (const wchar_t* t : shownAsTheyAre) check.kept.insert(t);
    return check;
}

// The window redrawn whole, then shot and checked in the language; each problem found fails
// the running test.
inline void Look(HWND window, const std::wstring& shot, const rig::ShotLanguage& language,
                 const rig::TextCheck& check) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    for (const std::wstring& p : rig::ShotAndCheck(window, shot, language, check)) ADD_FAILURE() << p;
}

// gtest's test-name suffix of a language parameter.
inline std::string ParamName(const ::testing::TestParamInfo<rig::ShotLanguage>& info) {
    return rig::LanguageName(info.param);
}

}  // namespace clientlang
