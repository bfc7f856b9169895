// A modal dialog looked at in a language: shot and checked once it shows, then cancelled.
#pragma once
#include "client_languages.h"
#include "testkit.h"

namespace clientlang {

inline void LookModal(CDialog& dlg, const std::wstring& shot, const rig::ShotLanguage& language,
                      const rig::TextCheck& check) {
    mfctest::Script s;
    s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
           [&] {
               Look(dlg.m_hWnd, shot, language, check);
               dlg.EndDialog(IDCANCEL);
           });
    s.Run([&] { dlg.DoModal(); }, 20000);
    EXPECT_TRUE(s.Finished()) << CW2A(shot.c_str());
}

}  // namespace clientlang
