/*
 * Runs the start-up sign-in with a scripted operator and checks what it leaves behind: the
 * signed-in user, the language in use, the settings file and the VideoInfo table. An empty user
 * table brings up the registration dialog, and one with a user brings up the login dialog, so each
 * test prepares the table first. The cursel setting counts from 1, while m_nLanguage and the list
 * entries count from 0: choosing entry 1 is stored as "2".
 */
#include "client_db.h"
#include "dialogs_fixture.h"
#include "lang_ids.h"
#include "winrig.h"
#include "xml_doc.h"

using mfctest::FindDialog;
using mfctest::PostClick;
using mfctest::Script;

namespace {

// Reads the file anew, so it tells what was really written and not what the program holds in
// memory. "(none)" is left when the file cannot be loaded or has no cursel.
std::wstring Cursel() {
    XmlDoc doc;
    std::wstring value = L"(none)";
    if (LoadXmlDocument(theApp.m_strSettingsPath.str(), doc)) doc.Attribute(L"Language", L"cursel", &value);
    return value;
}

// Replaces the whole file, since CREATE_ALWAYS drops the old content, and writes the bytes
// unconverted. The `::` before the inner call is needed to reach the Windows function that this
// name hides.
void WriteFile(const CString& path, const std::string& text) {
    HANDLE f = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    ::WriteFile(f, text.data(), DWORD(text.size()), &n, nullptr);
    ::CloseHandle(f);
}

// Signs in at the login dialog, first choosing language entry `language` (-1: none).
bool LogIn(const wchar_t* password, int language, bool cancel = false, const wchar_t* title = L"User Login") {
    bool result = false;
    Script s;
    s.Then([=] { return FindDialog(title) != nullptr; }, [=] {
        HWND d = FindDialog(title);
        // A cancelled login ignores `language` and `password`.
        if (cancel) {
            PostClick(d, IDCANCEL);
            return;
        }
        // The choice has to be made before OK is posted, as it is taken over with the sign-in.
        if (language >= 0) ChooseComboEntry(d, IDC_LANGUAGE_COMBO, language);
        ::SetDlgItemTextW(d, IDC_PASSWORD_EDIT, password);
        PostClick(d, IDOK);
    });
    s.Run([&] { result = RunStartupSignIn(); }, 20000);
    EXPECT_FALSE(s.TimedOut());
    return result;
}

}  // namespace

TEST_F(DialogTest, FirstStartRegistersTheUserAndAddsTheWallRow) {
    bool result = false;
    Script s;
    s.Then([] { return FindDialog(L"Register User") != nullptr; }, [] {
        HWND d = FindDialog(L"Register User");
        ::SetDlgItemTextW(d, IDC_REGIST_USER_EDIT, L"owner");
        ::SetDlgItemTextW(d, IDC_PASSWORD_EDIT, L"pw1");
        ::SetDlgItemTextW(d, IDC_CONFIRM_EDIT, L"pw1");
        PostClick(d, IDOK);
    });
    s.Run([&] { result = RunStartupSignIn(); }, 20000);
    EXPECT_FALSE(s.TimedOut());
    EXPECT_TRUE(result);
    EXPECT_EQ(theApp.m_strLoginUser, L"owner");
    EXPECT_EQ(theApp.m_strCurUser, L"owner");
    EXPECT_EQ(theApp.m_nLanguage, 0);
    // A first registration must add exactly one row for this channel.
    EXPECT_EQ(CountRows(L"SELECT * FROM [VideoInfo] WHERE VideoChannelNum = 4"), 1);
    EXPECT_EQ(Cursel(), L"1");  // the same language: nothing written
}

TEST_F(DialogTest, StartupSignInWritesBackALanguageChange) {
    AddUser(L"admin", HashClientPassword(L"pw"));  // the production iteration count
    // Picks the second entry, so both the language in use and the file have to change.
    EXPECT_TRUE(LogIn(L"pw", 1));
    EXPECT_EQ(theApp.m_strLoginUser, L"admin");
    EXPECT_EQ(theApp.m_nLanguage, 1);
    EXPECT_EQ(Cursel(), L"2");
    EXPECT_EQ(CountTableRows(L"VideoInfo"), 0);  // only a first registration adds it
}

TEST_F(DialogTest, FailedWriteBackDoesNotEndStartup) {
    AddUser(L"admin", QuickHash(L"pw"));
    // The Language element names two languages but has no cursel. The list can be filled, but the
    // write-back fails.
    WriteFile(theApp.m_strSettingsPath,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><Language count=\"2\">"
              "<language name=\"English\"/><language name=\"Simplified\"/></Language></Config>");
    // The choice cannot be written: the operator is told so, and start-up goes on.
    bool result = false;
    std::wstring told;
    Script s;
    s.Then([] { return FindDialog(L"User Login") != nullptr; }, [] {
        HWND d = FindDialog(L"User Login");
        ChooseComboEntry(d, IDC_LANGUAGE_COMBO, 1);
        ::SetDlgItemTextW(d, IDC_PASSWORD_EDIT, L"pw");
        PostClick(d, IDOK);
    });
    // The message comes while RunStartupSignIn is still running, so it has to be closed here
    // before the call can return.
    s.Then([] { return FindDialog(L"Vistrel") != nullptr; }, [&] {
        HWND box = FindDialog(L"Vistrel");
        // Room for 255 characters and the terminator; a longer message would be cut and fail the
        // comparison below.
        wchar_t text[256] = {};
        ::GetDlgItemTextW(box, IDC_MSGBOX_TEXT, text, 256);
        told = text;
        PostClick(box, IDOK);
    });
    s.Run([&] { result = RunStartupSignIn(); }, 20000);
    EXPECT_FALSE(s.TimedOut()) << "no message about the settings file";
    EXPECT_TRUE(result);
    EXPECT_EQ(told, std::wstring(GetLangString(lang::kSettingsCouldNotWritten).GetString()));
    EXPECT_EQ(theApp.m_nLanguage, 1);  // used for this run
    // The texts switch as well, although the choice was not saved.
    EXPECT_EQ(theApp.m_strLangFile, dir_ + L"Language\\Chinese Simplified.xml");
    EXPECT_EQ(Cursel(), L"(none)");
}

TEST_F(DialogTest, EmptyLanguageListWritesNothingBack) {
    AddUser(L"admin", QuickHash(L"pw"));
    // The reverse case: cursel is there, but there are no language entries, so the list stays
    // empty.
    WriteFile(theApp.m_strSettingsPath,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><Language cursel=\"1\"/></Config>");
    // No language entry to select: the language in use stays, with the dialog's texts.
    const CString langFile = theApp.m_strLangFile;
    EXPECT_TRUE(LogIn(L"pw", -1));
    EXPECT_EQ(theApp.m_nLanguage, 0);
    EXPECT_EQ(std::wstring(theApp.m_strLangFile.GetString()), langFile.GetString());
    // Looks a text up to show that the loaded language still works, beyond the file name being
    // unchanged.
    EXPECT_EQ(std::wstring(GetLangString(lang::kUserLogin).GetString()), L"User Login");
    EXPECT_EQ(Cursel(), L"1");
}

TEST_F(DialogTest, CancelAtStartupEndsIt) {
    EXPECT_FALSE([] {
        // Starts as true, so false can come only from the call.
        bool result = true;
        Script s;
        s.Then([] { return FindDialog(L"Register User") != nullptr; },
               [] { PostClick(FindDialog(L"Register User"), IDCANCEL); });
        s.Run([&] { result = RunStartupSignIn(); }, 20000);
        return result;
    }());
    // Cancelling leaves no trace, so the next start would offer the registration again.
    EXPECT_EQ(UserCount(), 0);
    EXPECT_EQ(CountTableRows(L"VideoInfo"), 0);

    // With a user in the table, the second half meets the login dialog instead.
    AddUser(L"admin", QuickHash(L"pw"));
    EXPECT_FALSE(LogIn(L"", -1, true));
    EXPECT_TRUE(theApp.m_strLoginUser.IsEmpty());
}

// A user table that cannot be read is not "no users yet": start-up ends with the database's
// reason instead of offering a registration that would skip the login.
TEST_F(DialogTest, AnUnreadableUserTableEndsStartupWithoutRegistering) {
    ASSERT_TRUE(ExecuteSql(L"DROP TABLE [UserMng]"));
    // Drops anything reported so far, so an error found below comes from the sign-in.
    dbErrors_.clear();
    bool offered = false, result = true;
    Script s;
    // Not expected to run. If the registration did come up, this would record it and close it, so
    // that the call could still return.
    s.Then([] { return FindDialog(L"Register User") != nullptr; }, [&] {
        offered = true;
        PostClick(FindDialog(L"Register User"), IDCANCEL);
    });
    // TimedOut is not checked, because a step that never ran is the wanted outcome here.
    s.Run([&] { result = RunStartupSignIn(); }, 3000);
    EXPECT_FALSE(result);
    EXPECT_FALSE(offered);
    EXPECT_FALSE(dbErrors_.empty()) << "the reason is shown";
    EXPECT_EQ(CountTableRows(L"VideoInfo"), 0);
}
