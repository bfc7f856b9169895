// The client's own dialogs once per shipped language: a screenshot of each
// (screenshots\languages\NAME-LANGUAGE.png) and the text checks (every text fits its
// control; a Chinese screen has no English fallback and draws Chinese glyphs).
#include "client_languages.h"
#include "dialogs_fixture.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "text_check.h"
#include "winrig.h"

using mfctest::FindDialog;
using mfctest::PostClick;
using mfctest::Script;

namespace {

// Runs each test below once per language. A Script works on the modal dialog while DoModal blocks,
// so its steps are queued by Look before Run starts the dialog.
class LanguageShots : public DialogTest, public ::testing::WithParamInterface<rig::ShotLanguage> {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // stop by itself before it touches the language.
        if (HasFatalFailure()) return;
        UseLanguage(clientlang::FileName(GetParam()));
        theApp.m_nLanguage = GetParam().code;  // the login dialog's language choice
        // Taken afresh for each test, so a text that one test adds to the kept ones does not reach
        // the next.
        check_ = clientlang::KeptTexts();
    }
    // Screenshot and checks of the dialog titled title, then closes it with the button.
    void Look(Script& s, const std::wstring& title, const std::wstring& shot, int closeWith) {
        // The steps run later, inside Run, when Look has long returned. They capture by value for
        // that reason, so title and shot are copies and not dangling references.
        s.Then([=] { return FindDialog(title.c_str()) != nullptr; },
               [=] {
                   HWND d = FindDialog(title.c_str());
                   ::RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                   // Each problem is added as a plain failure that does not end the step. An
                   // ASSERT would leave it before PostClick, and the modal dialog would stay open
                   // until the time limit.
                   for (const std::wstring& p : rig::ShotAndCheck(d, shot, GetParam(), check_)) ADD_FAILURE() << p;
                   PostClick(d, closeWith);
               });
    }
    rig::TextCheck check_;
};

}  // namespace

TEST_P(LanguageShots, LoginDialogsAndTheirNotice) {
    AddUser(L"admin", QuickHash(L"secret"));
    // Indexed by m_nMode, as shots is. Look finds the dialog by its translated title, so a wrong
    // order here shows up as a time-out.
    const int titles[] = {97, 99, 98};  // start-up, unlock, exit
    const wchar_t* shots[] = {L"login", L"unlock", L"exit-confirmation"};
    for (int mode = 0; mode < 3; ++mode) {
        CDlgLogin dlg;
        dlg.m_nMode = mode;
        Script s;
        Look(s, GetLangString(titles[mode]).str(), shots[mode], IDCANCEL);
        s.Run([&] { dlg.DoModal(); }, 30000);
        EXPECT_FALSE(s.TimedOut()) << shots[mode];
    }
    CDlgLoginError note;
    // The text comes from the table in use, so the notice must be filled after SetUp has chosen
    // the language.
    note.SetMessage(GetLangString(lang::kWrongUserNamePassword));
    Script s;
    Look(s, GetLangString(lang::kNote).str(), L"login-notice", IDOK);
    s.Run([&] { note.DoModal(); }, 30000);
    EXPECT_FALSE(s.TimedOut());
}

TEST_P(LanguageShots, RegistrationAndPasswordChange) {
    const int user = AddUser(L"admin", QuickHash(L"secret"));
    const wchar_t* shots[] = {L"registration-first", L"registration", L"password-change"};
    for (int mode = 0; mode < 3; ++mode) {
        CDlgRegist dlg;
        dlg.m_nMode = mode;
        dlg.m_nUserID = user;
        dlg.m_strEditUser = L"admin";
        Script s;
        // Mode 0 has a title of its own, while modes 1 and 2 share one. The screenshots stay apart
        // because each mode has its own file name.
        Look(s, (mode == 0 ? GetLangString(lang::kRegisterUser) : GetLangString(lang::kUserAccount)).str(), shots[mode], IDCANCEL);
        s.Run([&] { dlg.DoModal(); }, 30000);
        EXPECT_FALSE(s.TimedOut()) << shots[mode];
    }
}

TEST_P(LanguageShots, MessageBoxes) {
    const struct {
        UINT style;
        // Both styles have an OK button, so one closing command serves for both boxes.
        const wchar_t* shot;
    } boxes[] = {{MB_OK, L"message-box"}, {MB_OKCANCEL | MB_ICONQUESTION, L"message-box-question"}};
    for (const auto& b : boxes) {
        Script s;
        Look(s, GetLangString(lang::kVistrel).str(), b.shot, IDOK);
        s.Run([&] { ShowMessageBox(GetLangString(lang::kSettingsSaved), nullptr, b.style); }, 30000);
        EXPECT_FALSE(s.TimedOut()) << b.shot;
    }
}

// The start-up's and the database's messages, long with the files' paths: the box grows to
// show them whole.
TEST_P(LanguageShots, StartUpAndDatabaseMessages) {
    const CString folder = L"C:\\Program Files\\Vistrel Client\\";
    const CString db = folder + L"Vistrel.mdb", key = folder + L"Vistrel.dbkey";
    // Built inside the test because the texts must come from the language SetUp has loaded. The
    // last entry joins two messages with an empty line between them, which makes the box taller as
    // well as wide.
    const struct {
        CString text;
        const wchar_t* shot;
    } boxes[] = {
        {FillTexts(GetLangString(lang::kDbDamagedAtStart), {db}), L"message-database-damaged"},
        {FillTexts(GetLangString(lang::kDbKeyFileDoesNotOpen), {key, db}), L"message-database-password"},
        {FillTexts(GetLangString(lang::kDbLacksTable), {db, L"UserMng"}), L"message-database-table"},
        {FillTexts(GetLangString(lang::kLanguageFileUnreadable), {folder + L"Language\\English.xml"}),
         L"message-language-file"},
        {FillTexts(GetLangString(lang::kDbDamagedRun), {db}) + L"\r\n\r\n" +
             FillTexts(GetLangString(lang::kDbMoreFailures), {L"21"}),
         L"message-database-burst"},
    };
    for (const auto& b : boxes) {
        Script s;
        Look(s, GetLangString(lang::kVistrel).str(), b.shot, IDOK);
        s.Run([&] { ShowMessageBox(b.text, nullptr, MB_OK); }, 30000);
        EXPECT_FALSE(s.TimedOut()) << b.shot;
    }
}

TEST_P(LanguageShots, InformationPopUps) {
    // A fixed work area and a cursor far from it keep the real screen and mouse out of the
    // pictures.
    CDlgInfo::SetScreenSeam([] { return CRect(0, 0, 800, 600); }, [] { return CPoint(-100, -100); });
    CDlgInfo info;
    ASSERT_TRUE(info.CreateInfo(nullptr));
    // The path looks the same in every language, so without this entry the check would take it for
    // an untranslated text on a Chinese screen.
    check_.kept.insert(L"D:\\Video\\");  // the folder named as it is
    const wchar_t* shots[] = {L"info-capture", L"info-recording", L"info-download"};
    for (int kind = 1; kind <= 3; ++kind) {
        info.ShowInfo(kind, L"D:\\Video\\", L"");
        // The pop-up is not modal, so no Script is needed: the ticks are sent directly until timer
        // 101 stops. The bound keeps a broken slide from hanging the run.
        for (int i = 0; i < 1000 && info.IsTimerRunning(101); ++i) info.SendMessage(WM_TIMER, 101);  // slid in
        ::RedrawWindow(info.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        for (const std::wstring& p : rig::ShotAndCheck(info.m_hWnd, shots[kind - 1], GetParam(), check_))
            ADD_FAILURE() << p;
        // Brings the one window back to its hidden state, so the next kind rises from the bottom
        // again.
        info.HideInfo();
    }
    info.DestroyWindow();
    // The seams belong to the class and would otherwise stay set for the tests that run after this
    // one.
    CDlgInfo::SetScreenSeam(nullptr, nullptr);
}

// ParamName makes the language part of each test's name, so a failure tells which language it came
// from.
INSTANTIATE_TEST_SUITE_P(Each, LanguageShots, ::testing::ValuesIn(clientlang::kLanguages), clientlang::ParamName);
