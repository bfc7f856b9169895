// The local settings frame with each of its pages, the poll-group dialogs and the group
// tree's menu, once per shipped language: a screenshot of each (screenshots\languages\NAME-LANGUAGE.png) and
// the text checks (every text fits its control; a Chinese screen has no English fallback
// and draws Chinese glyphs).
#include <gtest/gtest.h>

#include "menu_look.h"
#include "modal_look.h"
#include "localsetup.h"
#include "testkit.h"
#include "vistrel_app.h"
#include "winrig.h"

namespace {

// A program folder of its own with the shipped settings file and a fresh database.
class LocalSetupLanguages : public ::testing::TestWithParam<rig::ShotLanguage> {
protected:
    void SetUp() override {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        wchar_t tmp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, tmp);
        dir_.Format(L"%slocalsetup_lang_%lu_%d\\", tmp, ::GetCurrentProcessId(), GetParam().code);
        ::CreateDirectoryW(dir_, nullptr);
        theApp.SetAppDirectory(dir_);
        ASSERT_TRUE(::CopyFileW(GetAppDirectory() + L"Vistrel.xml", theApp.m_strSettingsPath, FALSE));
        theApp.LoadSettings();
        clientlang::LoadLanguage(GetParam());
        theApp.m_strDbPassword = L"qorda";
        ASSERT_EQ(theApp.CreateDatabaseFile(theApp.m_strDbPath), 1);
        CString error;
        ASSERT_TRUE(theApp.OpenConnection(&error)) << CW2A(error);
        check_ = clientlang::KeptTexts();
    }
    void TearDown() override {
        theApp.m_pConnection.reset();
        ::DeleteFileW(theApp.m_strDbPath);
        ::DeleteFileW(theApp.m_strSettingsPath);
        ::RemoveDirectoryW(dir_);
        clientlang::LoadLanguage(clientlang::kLanguages[0]);
        ::CoUninitialize();
    }
    void Look(HWND window, const std::wstring& shot) { clientlang::Look(window, shot, GetParam(), check_); }
    void LookModal(CDialog& dlg, const std::wstring& shot) { clientlang::LookModal(dlg, shot, GetParam(), check_); }
    CString dir_;
    rig::TextCheck check_;
};

}  // namespace

TEST_P(LocalSetupLanguages, FrameWithEachPage) {
    theApp.m_bEnableTutk = 1;
    CDlgLocalsetupBase frame;
    mfctest::Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); },
           [&] {
               const wchar_t* shots[] = {L"localsetup-parameters", L"localsetup-users", L"localsetup-poll-groups",
                                         L"localsetup-p2p-servers"};
               for (int page = 0; page < 4; ++page) {
                   frame.ShowPage(page);
                   Look(frame.m_hWnd, shots[page]);
               }
               frame.EndDialog(IDCANCEL);
           });
    s.Run([&] { frame.DoModal(); }, 20000);
    EXPECT_TRUE(s.Finished());
}

TEST_P(LocalSetupLanguages, PollGroupDialogs) {
    CDlgLocalsetupGroupPollCfgDir group;
    group.m_nMode = 0;
    group.m_nDelayTime = CDlgLocalsetupGroupPollCfgDir::kDwellTimes[0];
    LookModal(group, L"localsetup-poll-group");
    CDlgLocalsetupCfg channel;
    channel.m_nMode = 2;
    channel.m_strName = L"CH01";
    LookModal(channel, L"localsetup-poll-channel");
}

// The poll-group tree's right-click menu off its items: the one that adds a group.
TEST_P(LocalSetupLanguages, PollGroupTreeMenu) {
    CDlgLocalsetupBase frame;
    mfctest::Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); },
           [&] {
               frame.ShowPage(2);
               CDlgLocalsetupGroupPoll& page = frame.m_dlgGroupPoll;
               NMHDR click{page.m_treeGroup.m_hWnd, UINT_PTR(IDC_LSG_GROUPTREE), UINT(NM_RCLICK)};
               clientlang::LookMenuOf([&] { page.SendMessage(WM_NOTIFY, click.idFrom, LPARAM(&click)); },
                                      L"localsetup-poll-group-menu", GetParam(), check_);
               frame.EndDialog(IDCANCEL);
           });
    s.Run([&] { frame.DoModal(); }, 20000);
    EXPECT_TRUE(s.Finished());
}

INSTANTIATE_TEST_SUITE_P(Each, LocalSetupLanguages, ::testing::ValuesIn(clientlang::kLanguages), clientlang::ParamName);
