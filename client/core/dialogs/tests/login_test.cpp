/*
 * Runs the login dialog as an operator would, in its start-up, unlock and exit modes, and checks
 * what it accepts, shows and stores. Most tests go through RunLogin, which queues steps that type
 * passwords, close notices and record what they saw in a LoginSeen while DoModal blocks. The rest
 * script the dialog themselves or call the language functions on a bare combo box. The tests share
 * the fixture's database, its program folder with the language and skin files, and theApp, so
 * several of them put back a file they have changed.
 */
#include <functional>

#include "client_db.h"
#include "dialogs_fixture.h"
#include "lang_ids.h"
#include "password_hash.h"
#include "vistrel/text_convert.h"
#include "winrig.h"
#include "xml_doc.h"

using mfctest::FindDialog;
using mfctest::PostClick;
using mfctest::Script;

namespace {

// Indexed by m_nMode. The titles are English, and RunLogin finds the dialog by them, so it works
// only while the English table is in use.
const wchar_t* kTitle[] = {L"User Login", L"Unlock", L"Exit Confirmation"};

// Filled while the dialog is open, since its controls are gone once DoModal returns. The two flags
// start as true, so a dialog that was never read fails the checks that expect false in modes 1 and
// 2.
struct LoginSeen {
    std::wstring userShown, title;
    bool userEnabled = true, languageShown = true;
    CRect userLabel, userCombo, passwordLabel, passwordEdit;
    int userCount = 0;
    std::vector<std::wstring> errors;  // texts of the notices shown
    std::vector<bool> stayedOpen;
};

// Opens the login dialog in mode, types each password in turn and presses OK; a notice
// that appears is read and closed. Then ends with `last` (IDOK typed, or IDCANCEL).
INT_PTR RunLogin(CDlgLogin& dlg, int mode, std::vector<CString> passwords, LoginSeen* seen, bool cancelAtEnd = false) {
    dlg.m_nMode = mode;
    const wchar_t* title = kTitle[mode];
    INT_PTR result = 0;
    Script s;
    // Reads the untouched dialog before a password is typed, so the values show what the dialog
    // itself preselected and laid out.
    s.Then([=] { return FindDialog(title) != nullptr; }, [=] {
        HWND d = FindDialog(title);
        seen->title = rig::Text(d);
        seen->userShown = ControlText(d, IDC_LOGIN_USER_COMBO);
        seen->userEnabled = ::IsWindowEnabled(::GetDlgItem(d, IDC_LOGIN_USER_COMBO)) != FALSE;
        seen->languageShown = IsShown(d, IDC_LANGUAGE_COMBO);
        seen->userLabel = ControlRect(d, IDC_USER_LABEL);
        seen->userCombo = ControlRect(d, IDC_LOGIN_USER_COMBO);
        seen->passwordLabel = ControlRect(d, IDC_PASSWORD_LABEL);
        seen->passwordEdit = ControlRect(d, IDC_PASSWORD_EDIT);
        seen->userCount = int(::SendDlgItemMessageW(d, IDC_LOGIN_USER_COMBO, CB_GETCOUNT, 0, 0));
    });
    for (size_t i = 0; i < passwords.size(); ++i) {
        // pw, i and title are copied into the steps, which run only inside s.Run after this loop
        // has ended. seen is a plain pointer, so the caller's struct must outlive the call.
        CString pw = passwords[i];
        const bool last = i + 1 == passwords.size();
        s.Then([] { return true; }, [=] {
            HWND d = FindDialog(title);
            ::SetDlgItemTextW(d, IDC_PASSWORD_EDIT, pw);
            // Every other attempt with Enter in the password field instead of a click.
            if (i % 2) mfctest::PostKey(::GetDlgItem(d, IDC_PASSWORD_EDIT), VK_RETURN);
            else PostClick(d, IDOK);
        });
        // A notice is expected after each password except the last, which should log in, unless
        // cancelAtEnd says that the last is refused too. Six passwords without cancelAtEnd thus
        // wait for five notices, and one password with it waits for one.
        if (!last || cancelAtEnd) {
            s.Then([] { return FindDialog(L"Note") != nullptr; }, [=] {
                HWND note = FindDialog(L"Note");
                seen->errors.push_back(ControlText(note, IDC_LOGIN_ERROR_TEXT));
                PostClick(note, IDOK);
            });
            // Waits for the notice to be gone before the next password is typed. The login must
            // still be there with the refused password in its field, as the comparison with pw
            // requires.
            s.Then([=] { return FindDialog(L"Note") == nullptr; }, [=] {
                seen->stayedOpen.push_back(FindDialog(title) != nullptr &&
                                           ControlText(FindDialog(title), IDC_PASSWORD_EDIT) == pw.str());
            });
        }
    }
    // Without passwords nothing would close the dialog, so an empty list means cancel even when
    // cancelAtEnd is false.
    if (cancelAtEnd || passwords.empty())
        s.Then([=] { return FindDialog(title) != nullptr; }, [=] { PostClick(FindDialog(title), IDCANCEL); });
    // DoModal blocks until a step closes the dialog. If an expected window does not appear, the
    // time limit ends the run and TimedOut reports it.
    s.Run([&] { result = dlg.DoModal(); }, 30000);
    EXPECT_FALSE(s.TimedOut());
    return result;
}

}  // namespace

TEST_F(DialogTest, LoginTakesAnyNumberOfWrongPasswords) {
    AddUser(L"admin", QuickHash(L"secret"));
    CDlgLogin dlg;
    LoginSeen seen;
    // The first five differ from the stored one by being empty, by case, by a trailing space or
    // entirely. Passwords at even places are confirmed by a click and those at odd places by
    // Enter, so the right one, at place 5, goes in by Enter.
    INT_PTR r = RunLogin(dlg, 0, {L"", L"Secret", L"secret ", L"wrong", L"x", L"secret"}, &seen);
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(seen.errors, std::vector<std::wstring>(5, L"Wrong user name or password."));
    EXPECT_EQ(seen.stayedOpen, std::vector<bool>(5, true));
    EXPECT_EQ(dlg.m_strUser, L"admin");
    EXPECT_EQ(dlg.m_nLanguageSel, 0);
    EXPECT_EQ(theApp.m_strCurUser, L"admin");
    // A wrong password is an ordinary answer and must not be reported as a database error.
    EXPECT_TRUE(dbErrors_.empty());
}

TEST_F(DialogTest, LoginComparesStoredPlainPasswordsExactly) {
    struct Case {
        const wchar_t* stored;
        const wchar_t* typed;
        bool accepted;
    };
    // An empty stored password is a real value: it accepts an empty entry and nothing else. The
    // last case shows that a matching beginning is not enough.
    const Case cases[] = {
        {L"abc123", L"abc123", true}, {L"abc123", L"ABC123", false}, {L"", L"", true},
        {L"", L"x", false},           {L"abc", L"abc1", false},
    };
    for (const auto& c : cases) {
        // Leaves op as the only user, so the dialog preselects it and no row of the case before
        // takes part.
        ExecuteSql(L"DELETE FROM [UserMng]");
        const int id = AddUser(L"op", c.stored);
        CDlgLogin dlg;
        LoginSeen seen;
        // A refused case has to be cancelled after its notice, so cancelAtEnd is the opposite of
        // accepted.
        INT_PTR r = RunLogin(dlg, 0, {c.typed}, &seen, !c.accepted);
        EXPECT_EQ(r, c.accepted ? IDOK : IDCANCEL) << c.stored << " / " << c.typed;
        EXPECT_EQ(seen.errors.size(), c.accepted ? 0u : 1u);
        // The first successful login replaces the plain value by a hash of the current count.
        const CString now = StoredPassword(id);
        if (c.accepted) {
            EXPECT_FALSE(vistrel::db::IsPlainPasswordForm(vistrel::WideToUtf8(now.str()))) << c.stored;
            vistrel::db::PasswordHashParts parts;
            EXPECT_TRUE(vistrel::db::ParsePasswordHash(vistrel::WideToUtf8(now.str()), &parts));
            EXPECT_EQ(parts.iterations, vistrel::db::kPasswordIterations);
            // The new value must still open with the password just typed, or the operator would be
            // locked out at the next login.
            EXPECT_TRUE(VerifyClientPassword(c.typed, now));
        } else {
            EXPECT_EQ(now, c.stored) << "a refused login changes nothing";
        }
    }
}

// A hash of fewer iterations than today's is made again with today's count, once the password
// verified; a wrong password changes nothing, and a rehash that cannot be written keeps the
// stored hash without failing the login.
TEST_F(DialogTest, LoginRehashesAStoredHashOfFewerIterationsThanTodays) {
    SetClientPasswordRehashBelow(0);  // today's count, as in production
    const CString stored = QuickHash(L"secret");
    const int id = AddUser(L"admin", stored);

    CDlgLogin wrong;
    LoginSeen refused;
    // The wrong password comes first, while the old hash is still stored, so an unchanged value
    // proves that a refusal does not start the rehash.
    EXPECT_EQ(RunLogin(wrong, 0, {L"Secret"}, &refused, true), IDCANCEL);
    EXPECT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(StoredPassword(id), stored);

    // The trigger aborts each UPDATE of UserMng but leaves reading alone. The password can
    // therefore be verified while writing the new hash fails.
    ASSERT_TRUE(ExecuteSql(L"CREATE TRIGGER refuse BEFORE UPDATE ON UserMng BEGIN SELECT RAISE(ABORT, 'read-only'); END"));
    CDlgLogin unwritten;
    LoginSeen kept;
    EXPECT_EQ(RunLogin(unwritten, 0, {L"secret"}, &kept), IDOK);
    EXPECT_TRUE(kept.errors.empty());
    EXPECT_EQ(theApp.m_strCurUser, L"admin");
    EXPECT_EQ(StoredPassword(id), stored);
    EXPECT_EQ(dbErrors_.size(), 1u) << "the database layer tells why";
    ASSERT_TRUE(ExecuteSql(L"DROP TRIGGER refuse"));

    CDlgLogin dlg;
    LoginSeen seen;
    // With the trigger gone, the same stored hash is tried once more. The failed write before must
    // not have kept the dialog from replacing it now.
    EXPECT_EQ(RunLogin(dlg, 0, {L"secret"}, &seen), IDOK);
    const CString now = StoredPassword(id);
    vistrel::db::PasswordHashParts parts;
    ASSERT_TRUE(vistrel::db::ParsePasswordHash(vistrel::WideToUtf8(now.str()), &parts)) << CW2A(now);
    EXPECT_EQ(parts.iterations, vistrel::db::kPasswordIterations);
    EXPECT_TRUE(VerifyClientPassword(L"secret", now));
}

TEST_F(DialogTest, LoginModesPreselectHideAndShift) {
    AddUser(L"first", QuickHash(L"one"));
    AddUser(L"second", QuickHash(L"two"));
    // Names the second user on purpose: mode 0 ignores it and shows the first, while modes 1 and 2
    // must show exactly this one.
    theApp.m_strLoginUser = L"second";

    CDlgLogin start;
    LoginSeen s0;
    // No passwords, so this run only reads the dialog and cancels. Its rectangles in s0 are the
    // base for comparing the other two modes.
    EXPECT_EQ(RunLogin(start, 0, {}, &s0), IDCANCEL);
    EXPECT_EQ(s0.title, L"User Login");
    EXPECT_EQ(s0.userShown, L"first");  // the lowest UserID, not the last login
    EXPECT_TRUE(s0.userEnabled);
    EXPECT_TRUE(s0.languageShown);
    EXPECT_EQ(s0.userCount, 2);

    for (int mode : {1, 2}) {
        CDlgLogin dlg;
        LoginSeen s;
        // The first password would log in the user first. Its refusal shows that the check is made
        // against the user on display and not against just anyone in the table.
        EXPECT_EQ(RunLogin(dlg, mode, {L"one", L"two"}, &s), IDOK) << mode;
        EXPECT_EQ(s.title, kTitle[mode]);
        EXPECT_EQ(s.userShown, L"second");
        EXPECT_FALSE(s.userEnabled);
        EXPECT_FALSE(s.languageShown);
        // Modes 1 and 2 hide the language choice and move the four remaining controls down by 15,
        // with their left edge and size kept. A control at top 40 in mode 0, for example, must be
        // at 55 here.
        for (auto [moved, at0] : {std::pair{s.userLabel, s0.userLabel}, {s.userCombo, s0.userCombo},
                                  {s.passwordLabel, s0.passwordLabel}, {s.passwordEdit, s0.passwordEdit}}) {
            EXPECT_EQ(moved.top, at0.top + 15) << mode;
            EXPECT_EQ(moved.left, at0.left);
            EXPECT_EQ(moved.Size(), at0.Size());
        }
        EXPECT_EQ(s.errors.size(), 1u);  // "one" is the other user's password
        EXPECT_EQ(dlg.m_strUser, L"second");
    }
}

TEST_F(DialogTest, LoginWithoutUsersRefusesLikeAWrongPassword) {
    CDlgLogin dlg;
    LoginSeen seen;
    // Even the empty password is refused when there is no user to compare it with, and both
    // attempts get the usual notice before the cancel.
    EXPECT_EQ(RunLogin(dlg, 0, {L"", L"x"}, &seen, true), IDCANCEL);
    EXPECT_EQ(seen.userCount, 0);
    EXPECT_EQ(seen.errors.size(), 2u);
    // The selection is -1 after this cancelled login, while an accepted one in English gives 0.
    EXPECT_EQ(dlg.m_nLanguageSel, -1);
}

TEST_F(DialogTest, LoginLanguageChoiceReloadsTheTable) {
    AddUser(L"admin", QuickHash(L"pw"));
    CDlgLogin dlg;
    dlg.m_nMode = 0;
    std::wstring entry, userLabel;
    CString langFile;
    Script s;
    // These steps capture by reference, which works because the variables live in the test and Run
    // returns before they go.
    s.Then([] { return FindDialog(L"User Login") != nullptr; }, [&] {
         HWND d = FindDialog(L"User Login");
         entry = ControlText(d, IDC_LANGUAGE_COMBO);
         EXPECT_EQ(::SendDlgItemMessageW(d, IDC_LANGUAGE_COMBO, CB_GETCOUNT, 0, 0), 2);
         ChooseComboEntry(d, IDC_LANGUAGE_COMBO, 1);
     })
        .Then([] { return FindDialog(GetLangString(lang::kUserLogin)) != nullptr; }, [&] {
            // The title is looked up in the table in use at this moment. After the reload that is
            // the translated one, so the English title would no longer find the dialog.
            HWND d = FindDialog(GetLangString(lang::kUserLogin));
            userLabel = ControlText(d, IDC_USER_LABEL);
            langFile = theApp.m_strLangFile;
            ::SetDlgItemTextW(d, IDC_PASSWORD_EDIT, L"pw");
            PostClick(d, IDOK);
        });
    INT_PTR r = 0;
    s.Run([&] { r = dlg.DoModal(); }, 20000);
    EXPECT_FALSE(s.TimedOut());
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(entry, L"English");
    EXPECT_EQ(langFile, dir_ + L"Language\\Chinese Simplified.xml");
    EXPECT_EQ(CString(userLabel.c_str()), GetLangString(lang::kUserNameLoginDialog));
    // Keeps the comparison above from passing with the English table still loaded, when both sides
    // would be the same English text.
    EXPECT_NE(GetLangString(lang::kUserNameLoginDialog), L"User Name:");
    EXPECT_EQ(dlg.m_nLanguageSel, 1);

    // Start-up writes the choice back.
    EXPECT_TRUE(WriteLanguageChoice(theApp.m_strSettingsPath, dlg.m_nLanguageSel));
    XmlDoc doc;
    ASSERT_EQ(LoadXmlDocument(theApp.m_strSettingsPath.str(), doc), 1);
    std::wstring cursel;
    EXPECT_TRUE(doc.Attribute(L"Language", L"cursel", &cursel));
    // The dialog counts languages from 0 but the settings file counts from 1, so selection 1 is
    // stored as 2.
    EXPECT_EQ(cursel, L"2");
}

// A language chosen whose file does not read: the operator is told which file, the language in
// use stays chosen and its texts stay, and it is what the login keeps.
TEST_F(DialogTest, ALanguageWhoseFileDoesNotReadIsRefusedWithItsFileNamed) {
    AddUser(L"admin", QuickHash(L"pw"));
    // A known start: the refused choice must lead back to exactly this file and its texts.
    UseLanguage(L"English.xml");
    const CString english = theApp.m_strLangFile, chinese = dir_ + L"Language\\Chinese Simplified.xml";
    HANDLE f = ::CreateFileW(chinese, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // Breaks off inside an open element, so the file exists and can be opened but is not
    // well-formed XML. The write below leaves out the string's closing zero byte.
    const char garbage[] = "<?xml version=\"1.0\"?><Language><string>cut";
    DWORD n = 0;
    ::WriteFile(f, garbage, DWORD(sizeof garbage - 1), &n, nullptr);
    ::CloseHandle(f);

    CDlgLogin dlg;
    dlg.m_nMode = 0;
    std::wstring note, entry, label;
    Script s;
    // Choosing the entry brings up the message box while the login stays open behind it. The third
    // step waits until the box is gone, so it reads the combo after the choice was taken back.
    s.Then([] { return FindDialog(L"User Login") != nullptr; },
           [] { ChooseComboEntry(FindDialog(L"User Login"), IDC_LANGUAGE_COMBO, 1); })
        .Then([] { return FindDialog(L"Vistrel") != nullptr; }, [&] {
            HWND box = FindDialog(L"Vistrel");
            note = ControlText(box, IDC_MSGBOX_TEXT);
            PostClick(box, IDOK);
        })
        .Then([] { return FindDialog(L"Vistrel") == nullptr && FindDialog(L"User Login") != nullptr; }, [&] {
            HWND d = FindDialog(L"User Login");
            entry = ControlText(d, IDC_LANGUAGE_COMBO);
            label = ControlText(d, IDC_USER_LABEL);
            ::SetDlgItemTextW(d, IDC_PASSWORD_EDIT, L"pw");
            PostClick(d, IDOK);
        });
    INT_PTR r = 0;
    s.Run([&] { r = dlg.DoModal(); }, 20000);
    ::CopyFileW(TestData() + L"Language\\Chinese Simplified.xml", chinese, FALSE);
    EXPECT_FALSE(s.TimedOut());
    EXPECT_EQ(r, IDOK);
    // The message must hold the full path, so the operator can tell which file to repair.
    EXPECT_NE(note.find(chinese.str()), std::wstring::npos) << vistrel::WideToUtf8(note);
    EXPECT_EQ(entry, L"English");
    EXPECT_EQ(label, L"User Name:");
    EXPECT_EQ(theApp.m_strLangFile, english);
    // The index of the entry shown again, English, and not the 1 that was clicked. This is the
    // value that start-up would write back.
    EXPECT_EQ(dlg.m_nLanguageSel, 0);
}

// The unlock and exit prompts show the texts in use and do not read the language file again
// (its list is hidden): other threads keep their texts, and a file gone or changed since
// start-up changes nothing.
TEST_F(DialogTest, UnlockAndExitPromptsKeepTheTextsInUse) {
    AddUser(L"admin", QuickHash(L"pw"));
    theApp.m_strLoginUser = L"admin";
    const CString english = dir_ + L"Language\\English.xml";
    // One change makes a second read fail and the other makes it succeed with Chinese texts, so
    // reading the file again would be noticed either way.
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"file gone", [&] { ASSERT_TRUE(::DeleteFileW(english)); }},
        {"file replaced",
         [&] { ASSERT_TRUE(::CopyFileW(dir_ + L"Language\\Chinese Simplified.xml", english, FALSE)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads the table anew for each case, before the file is changed. The end of the loop has
        // put the English file back by then.
        UseLanguage(L"English.xml");
        ASSERT_EQ(GetLangString(lang::kUserNameLoginDialog), L"User Name:");
        c.change();
        for (int mode : {1, 2}) {
            CDlgLogin dlg;
            LoginSeen seen;
            EXPECT_EQ(RunLogin(dlg, mode, {L"pw"}, &seen), IDOK) << mode;
            EXPECT_EQ(seen.title, kTitle[mode]);
            // Checked after each prompt, because mode 1 could already have replaced the table that
            // mode 2 then uses.
            EXPECT_EQ(GetLangString(lang::kUserNameLoginDialog), L"User Name:") << mode;
        }
        ::CopyFileW(TestData() + L"Language\\English.xml", english, FALSE);
    }
}

TEST_F(DialogTest, LanguageListFromTheSettingsFile) {
    // shown lists the combo's entries in order. writeBack is what WriteLanguageChoice must return
    // for the same file.
    struct Case {
        const char* what;
        const char* languageElement;
        std::vector<std::wstring> shown;
        bool writeBack;
    };
    // The count limits how many entries are read, and the list also ends where the entries do: a
    // count of 5 with one entry gives one item, and so does 2147483647. Without a count the list
    // is empty. Known names appear in their own language, while an unknown one such as A is shown
    // as it stands.
    const Case cases[] = {
        {"all", "<Language cursel=\"1\" count=\"3\"><language name=\"English\"/><language name=\"Simplified\"/>"
                "<language name=\"Russian\"/></Language>",
         {L"English", L"\u7b80\u4f53\u4e2d\u6587", L"\u0440\u0443\u0441\u0441\u043a\u0438\u0439"}, true},
        {"count beyond the entries", "<Language cursel=\"1\" count=\"5\"><language name=\"Turkish\"/></Language>",
         {L"T\u00fcrk\u00e7e"}, true},
        {"no count", "<Language cursel=\"1\"><language name=\"English\"/></Language>", {}, true},
        {"no cursel", "<Language count=\"1\"><language name=\"Spanish\"/></Language>", {L"Espa\u00f1ol"}, false},
        {"huge count", "<Language cursel=\"1\" count=\"2147483647\"><language name=\"A\"/></Language>", {L"A"}, true},
    };
    for (const auto& c : cases) {
        std::string xml = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>") + c.languageElement +
                          "</Config>";
        // CREATE_ALWAYS empties the file first, so nothing of the case before is left behind a
        // shorter text.
        HANDLE f = ::CreateFileW(theApp.m_strSettingsPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        ::WriteFile(f, xml.data(), DWORD(xml.size()), &n, nullptr);
        ::CloseHandle(f);

        CComboBox combo;
        // The combo box is a child window and needs a parent. This one lacks WS_VISIBLE, so
        // nothing appears on the screen.
        HWND parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        HWND h = ::CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, parent, nullptr,
                                   nullptr, nullptr);
        combo.Attach(h);
        FillLanguageCombo(combo);
        std::vector<std::wstring> shown;
        for (int i = 0; i < combo.GetCount(); ++i) {
            CString t;
            combo.GetLBText(i, t);
            shown.push_back(t.str());
        }
        // The wrapper lets go before the parent is destroyed, since that also destroys the combo
        // and would leave the wrapper with a dead handle.
        combo.Detach();
        ::DestroyWindow(parent);
        EXPECT_EQ(shown, c.shown) << c.what;
        // A write-back that finds nothing to change reports failure.
        EXPECT_EQ(WriteLanguageChoice(theApp.m_strSettingsPath, 1), c.writeBack) << c.what;
    }
    ::DeleteFileW(theApp.m_strSettingsPath);
    // With no settings file at all the write-back must report failure and not claim that the
    // choice was kept.
    EXPECT_FALSE(WriteLanguageChoice(theApp.m_strSettingsPath, 0));
}

// A language entry of the settings file names its file; one that would reach a file
// outside the language folder is not loaded, and the table in use stays.
TEST_F(DialogTest, LanguageEntryNamingAPathIsNotLoaded) {
    // What such an entry would reach when taken as a path: the program folder's "Outside.xml".
    ASSERT_TRUE(::CopyFileW(dir_ + L"Language\\Chinese Simplified.xml", dir_ + L"Outside.xml", FALSE));
    ::CreateDirectoryW(dir_ + L"Language\\sub", nullptr);
    // Both places the entries point at hold a readable language file. A refusal therefore cannot
    // be explained by a missing file.
    ASSERT_TRUE(::CopyFileW(dir_ + L"Outside.xml", dir_ + L"Language\\sub\\Outside.xml", FALSE));
    const CString english = theApp.m_strLangFile, label = GetLangString(lang::kUserNameLoginDialog);
    // Covers both kinds of slash, the way up and the way down, bare dots and a path relative to a
    // drive.
    const wchar_t* const names[] = {L"..\\Outside", L"../Outside", L"sub\\Outside", L"sub/Outside",
                                    L"..", L"C:Outside"};
    for (const wchar_t* name : names) {
        const std::wstring shown(name);
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><Language cursel=\"1\" count=\"1\">"
                          "<language name=\"" + vistrel::WideToUtf8(shown) + "\"/></Language></Config>";
        HANDLE f = ::CreateFileW(theApp.m_strSettingsPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        ::WriteFile(f, xml.data(), DWORD(xml.size()), &n, nullptr);
        ::CloseHandle(f);

        HWND parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        HWND h = ::CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, parent, nullptr,
                                   nullptr, nullptr);
        CComboBox combo;
        combo.Attach(h);
        FillLanguageCombo(combo);
        // The entry is still listed, so the refusal has to come when it is loaded and not when the
        // list is filled.
        ASSERT_EQ(combo.GetCount(), 1) << vistrel::WideToUtf8(shown);
        // Setting the selection from code sends no change notification, so the load has to be
        // called explicitly.
        combo.SetCurSel(0);
        LoadChosenLanguage(combo);
        combo.Detach();
        ::DestroyWindow(parent);
        EXPECT_EQ(vistrel::WideToUtf8(theApp.m_strLangFile.str()), vistrel::WideToUtf8(english.str()))
            << vistrel::WideToUtf8(shown);
        // The file name alone would not be enough: this also catches a table that was replaced
        // while the recorded name stayed the same.
        EXPECT_EQ(vistrel::WideToUtf8(GetLangString(lang::kUserNameLoginDialog).str()), vistrel::WideToUtf8(label.str()))
            << vistrel::WideToUtf8(shown);
    }
}

TEST_F(DialogTest, LoginDialogLooksSkinnedAndIsScreenshot) {
    AddUser(L"admin", QuickHash(L"pw"));
    CDlgLogin dlg;
    dlg.m_nMode = 0;
    rig::Image shot;
    bool cornerCut = false, bodyInside = false;
    Script s;
    s.Then([] { return FindDialog(L"User Login") != nullptr; }, [&] {
         HWND d = FindDialog(L"User Login");
         ::RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
         // GetWindowRgn copies into a region that must already exist, so an empty one is made
         // first and deleted after use.
         HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
         if (::GetWindowRgn(d, rgn) != ERROR) {
             // Region coordinates start at the window's own corner. The point (0, 0) must be
             // outside while (0, 25) and (100, 0) are inside, which means that the corner is cut
             // but the edges are not. Without a region both flags stay false and the test fails.
             cornerCut = !::PtInRegion(rgn, 0, 0);
             bodyInside = ::PtInRegion(rgn, 0, 25) && ::PtInRegion(rgn, 100, 0);
         }
         ::DeleteObject(rgn);
         shot = rig::Capture(d, false);
         ::CreateDirectoryW((rig::ProgramDir() + L"screenshots").c_str(), nullptr);
         rig::SavePng(shot, rig::ProgramDir() + L"screenshots\\login.png");
         PostClick(d, IDCANCEL);
     });
    s.Run([&] { dlg.DoModal(); });
    EXPECT_FALSE(s.TimedOut());
    EXPECT_TRUE(cornerCut);
    EXPECT_TRUE(bodyInside);
    // An ASSERT, because the pixel reads below make sense only if the capture gave a picture of
    // real width.
    ASSERT_GT(shot.width, 300);
    // Title band from the background's title rows, body from its body column.
    EXPECT_NE(shot.At(shot.width / 2, 5), shot.At(shot.width / 2, 60));
    EXPECT_EQ(shot.At(shot.width - 1, 60), 0x5C7094u);  // the two-pixel side border
    EXPECT_EQ(shot.At(10, 60), 0x2C3038u);                // body ground
}

TEST_F(DialogTest, ButtonsWithoutTheirPictureStillShow) {
    // Each holds the colour of the OK button's face from one pass, so the two can be compared
    // after the loop.
    unsigned withPicture = 0, without = 0;
    for (bool picture : {true, false}) {
        // The pass with the picture has to come first, since the file is not put back within the
        // loop. Each pass makes a new dialog, so the second one opens with the file already gone.
        if (!picture) ::DeleteFileW(theApp.m_strSkinDir + L"btn_normal.png");
        CDlgLogin dlg;
        dlg.m_nMode = 0;
        unsigned face = 0, ground = 0;
        Script s;
        s.Then([] { return FindDialog(L"User Login") != nullptr; }, [&] {
             HWND d = FindDialog(L"User Login");
             ::RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
             rig::Image shot = rig::Capture(d, false);
             CRect ok = ControlRect(d, IDOK);
             // Samples one point 6 right and 4 down from the button's corner and one of the
             // dialog's body. A button that was not drawn would show the body colour in both.
             face = shot.At(ok.left + 6, ok.top + 4);
             ground = shot.At(10, 60);
             PostClick(d, IDCANCEL);
         });
        s.Run([&] { dlg.DoModal(); });
        EXPECT_FALSE(s.TimedOut());
        EXPECT_NE(face, ground) << picture;
        (picture ? withPicture : without) = face;
    }
    EXPECT_NE(withPicture, without);  // the plain face stands in for the picture
}
