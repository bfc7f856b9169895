/*
 * Runs the registration dialog modally under a script that types into its fields and clicks its
 * buttons, then checks the notices, the dialog's members and the user table. Mode 0 registers the
 * first user, mode 1 adds another, and mode 2 changes the password of m_strEditUser. RunRegist
 * queues all steps before DoModal starts, and they fill a RegistSeen while the dialog is open. The
 * hash failure test has its own script, because that failure comes in a message box and not in a
 * notice.
 */
#include <stdexcept>

#include "client_db.h"
#include "dialogs_res.h"
#include "dialogs_fixture.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "password_hash.h"
#include "winrig.h"

using mfctest::FindDialog;
using mfctest::PostClick;
using mfctest::Script;

namespace {

// One filling of the form. The steps copy the struct but not the texts, so the pointers must stay
// valid until the run ends, as literals do.
struct Entry {
    const wchar_t *name, *password, *confirmation;
};

// What the dialog showed while it was open. The steps write to it through a pointer, so it has to
// outlive the run. Both flags start as true, so a test that expects false also proves that the
// first step ran.
struct RegistSeen {
    std::vector<std::wstring> notices;
    std::vector<std::wstring> shownName;  // the name field after each refused entry
    bool languageShown = true, nameEnabled = true;
    std::wstring name, title;
    // In the order name, password, confirmation.
    int limits[3] = {};
    CRect rows[7];  // user, password, confirmation labels; three edits; language label
};

// Index for index the controls of RegistSeen::rows; a change of order here has to be made there
// too.
const int kRows[7] = {IDC_USER_LABEL, IDC_PASSWORD_LABEL, IDC_CONFIRM_LABEL, IDC_REGIST_USER_EDIT,
                      IDC_PASSWORD_EDIT, IDC_CONFIRM_EDIT, IDC_LANGUAGE_LABEL};

// Types each entry and presses OK. Every entry but the last must be refused with a
// notice (read and closed). The last ends the dialog unless `cancel`, in which case a
// last step cancels it (after any notice or message box it brought up).
INT_PTR RunRegist(CDlgRegist& dlg, int mode, const std::vector<Entry>& entries, RegistSeen* seen, bool cancel = false) {
    // Has to be set before DoModal, as the mode decides the title, the layout and the checks.
    dlg.m_nMode = mode;
    // Modes 1 and 2 share one title, so the title alone does not prove which of them is running.
    const std::wstring title = (mode == 0 ? GetLangString(lang::kRegisterUser) : GetLangString(lang::kUserAccount)).str();
    // Holds its own copy of the title, so the steps can take it by value and look the window up
    // afresh each time.
    auto find = [title] { return FindDialog(title.c_str()); };
    INT_PTR result = 0;
    Script s;
    // Reads the dialog before anything is typed, so the name is the one the dialog itself filled
    // in.
    s.Then([=] { return find() != nullptr; }, [=] {
        HWND d = find();
        seen->title = rig::Text(d);
        seen->languageShown = IsShown(d, IDC_LANGUAGE_COMBO);
        seen->nameEnabled = ::IsWindowEnabled(::GetDlgItem(d, IDC_REGIST_USER_EDIT)) != FALSE;
        seen->name = ControlText(d, IDC_REGIST_USER_EDIT);
        int i = 0;
        for (int id : {IDC_REGIST_USER_EDIT, IDC_PASSWORD_EDIT, IDC_CONFIRM_EDIT})
            seen->limits[i++] = int(::SendDlgItemMessageW(d, id, EM_GETLIMITTEXT, 0, 0));
        for (int r = 0; r < 7; ++r) seen->rows[r] = ControlRect(d, kRows[r]);
    });
    for (size_t i = 0; i < entries.size(); ++i) {
        // A copy for each pass, taken into the step by value: the steps run only in s.Run, after
        // this loop has ended.
        const Entry e = entries[i];
        const bool last = i + 1 == entries.size();
        // Needs no wait: the dialog was found by the first step, or the step before saw the notice
        // close.
        s.Then([] { return true; }, [=] {
            HWND d = find();
            // Mode 2 has the name field disabled, so the entry's name is ignored there.
            if (mode != 2) ::SetDlgItemTextW(d, IDC_REGIST_USER_EDIT, e.name);
            ::SetDlgItemTextW(d, IDC_PASSWORD_EDIT, e.password);
            ::SetDlgItemTextW(d, IDC_CONFIRM_EDIT, e.confirmation);
            PostClick(d, IDOK);
        });
        // The last entry has no notice step. Without `cancel`, an unexpected refusal of it
        // therefore shows as a timeout.
        if (!last) {
            s.Then([] { return FindDialog(L"Note") != nullptr; }, [=] {
                HWND note = FindDialog(L"Note");
                seen->notices.push_back(ControlText(note, IDC_LOGIN_ERROR_TEXT));
                PostClick(note, IDOK);
            });
            // The next entry may be typed only when the notice is gone; the name is read here to
            // show what the refusal left in the field.
            s.Then([] { return FindDialog(L"Note") == nullptr; },
                   [=] { seen->shownName.push_back(ControlText(find(), IDC_REGIST_USER_EDIT)); });
        }
    }
    if (cancel) {
        // Gives the posted OK click a turn. Right after posting, the dialog is still enabled, and
        // the wait below could pass too early.
        s.Then([] { return true; }, [] {});
        // A modal box disables its owner, so an enabled dialog means that no notice or box is
        // still open over it.
        s.Then([=] { return find() != nullptr && ::IsWindowEnabled(find()); }, [=] { PostClick(find(), IDCANCEL); });
    }
    s.Run([&] { result = dlg.DoModal(); }, 30000);
    EXPECT_FALSE(s.TimedOut());
    return result;
}

}  // namespace

TEST_F(DialogTest, RegistrationRefusesInOrderThenStoresTheFirstUser) {
    // Gives the check for an existing name something to find, even though the dialog runs in mode
    // 0.
    AddUser(L"taken", L"abc");
    // Most entries break one rule, and some break two to fix the order. The fourth has an empty
    // password and a differing confirmation and must give 335, so emptiness is checked before the
    // match. The fifth differs only in case and must give 336. A space or a letter outside ASCII
    // gives 337 even when both fields agree.
    const std::vector<Entry> entries = {
        {L"", L"", L""},                  // 333, not 335
        {L"", L"pw", L"pw"},              // 333
        {L"taken", L"", L""},             // 334 before 335
        {L"newbie", L"", L"x"},           // 335
        {L"newbie", L"abc", L"abC"},      // 336
        {L"newbie", L"a b", L"a b"},      // 337
        {L"newbie", L"\u00e4b", L"\u00e4b"},  // 337
        {L"newbie", L"Pass1", L"Pass1"},  // stored
    };
    CDlgRegist dlg;
    RegistSeen seen;
    EXPECT_EQ(RunRegist(dlg, 0, entries, &seen), IDOK);
    std::vector<std::wstring> expected;
    for (int id : {333, 333, 334, 335, 336, 337, 337}) expected.push_back(GetLangString(id).str());
    EXPECT_EQ(seen.notices, expected);
    // A refusal leaves the typed name in place, so the operator need not enter it again.
    EXPECT_EQ(seen.shownName, (std::vector<std::wstring>{L"", L"", L"taken", L"newbie", L"newbie", L"newbie",
                                                         L"newbie"}));
    EXPECT_EQ(seen.title, GetLangString(lang::kRegisterUser).str());
    EXPECT_TRUE(seen.languageShown);
    EXPECT_EQ(seen.limits[0], 31);
    EXPECT_EQ(seen.limits[1], 15);
    // The same limit as the password's; with a smaller one, a long password could not be
    // confirmed.
    EXPECT_EQ(seen.limits[2], 15);

    EXPECT_EQ(dlg.m_strUser, L"newbie");
    EXPECT_EQ(dlg.m_nLanguageSel, 0);
    EXPECT_EQ(theApp.m_strCurUser, L"newbie");
    // The lookups below need a real row. The ID stays -1 when nothing was stored, so the test
    // stops here in that case.
    ASSERT_GT(dlg.m_nUserID, 0);
    const CString stored = StoredPassword(dlg.m_nUserID);
    EXPECT_NE(stored, L"Pass1");
    EXPECT_FALSE(IsValidPasswordText(stored));  // the hashed form is never mistaken for a plain one
    // The hash is salted, so the stored text cannot be compared with a fixed value; only verifying
    // tells whether it belongs to the password.
    EXPECT_TRUE(VerifyClientPassword(L"Pass1", stored));
    EXPECT_FALSE(VerifyClientPassword(L"pass1", stored));
    EXPECT_EQ(GetFieldWhere(L"UserMng", L"UserName", L"UserID", dlg.m_nUserID), L"newbie");
}

TEST_F(DialogTest, RegistrationAddsUsersWhoseNamesDifferInCase) {
    AddUser(L"Admin", L"abc");
    theApp.m_strCurUser = L"Admin";
    CDlgRegist dlg;
    RegistSeen seen;
    // "admin" is not refused as taken beside "Admin", since names are compared exactly.
    EXPECT_EQ(RunRegist(dlg, 1, {{L"admin", L"x1", L"x1"}}, &seen), IDOK);
    EXPECT_TRUE(seen.notices.empty());
    EXPECT_EQ(UserCount(), 2);
    EXPECT_EQ(theApp.m_strCurUser, L"Admin");  // adding a user keeps the session's user
    EXPECT_EQ(GetFieldWhere(L"UserMng", L"UserName", L"UserID", dlg.m_nUserID), L"admin");
    EXPECT_TRUE(UserExists(L"admin"));
    EXPECT_TRUE(UserExists(L"Admin"));
    EXPECT_FALSE(UserExists(L"ADMIN"));
    // A trailing space counts as well, so this is a different name.
    EXPECT_FALSE(UserExists(L"Admin "));
}

TEST_F(DialogTest, RegistrationModesHideAndShiftRows) {
    CDlgRegist first;
    RegistSeen s0;
    // No entries: the dialog is opened, recorded and cancelled. Mode 0 gives the layout that the
    // other two modes are measured against.
    EXPECT_EQ(RunRegist(first, 0, {}, &s0, true), IDCANCEL);

    // AddUser stores the password text as given, so an unchanged row can be recognised below by
    // the plain "old".
    const int keeper = AddUser(L"keeper", L"old");
    CDlgRegist add;
    RegistSeen s1;
    EXPECT_EQ(RunRegist(add, 1, {}, &s1, true), IDCANCEL);
    EXPECT_EQ(s1.title, GetLangString(lang::kUserAccount).str());
    EXPECT_FALSE(s1.languageShown);
    // Without the language list, mode 1 sets all seven rows 15 pixels lower at the same size: a
    // top of 40 becomes 55.
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(s1.rows[r].top, s0.rows[r].top + 15) << kRows[r];
        EXPECT_EQ(s1.rows[r].Size(), s0.rows[r].Size()) << kRows[r];
    }

    CDlgRegist change;
    change.m_strEditUser = L"keeper";
    RegistSeen s2;
    EXPECT_EQ(RunRegist(change, 2, {}, &s2, true), IDCANCEL);
    EXPECT_FALSE(s2.languageShown);
    EXPECT_FALSE(s2.nameEnabled);
    EXPECT_EQ(s2.name, L"keeper");
    // Mode 2 hides the language list too but leaves the rows where mode 0 has them.
    for (int r = 0; r < 7; ++r) EXPECT_EQ(s2.rows[r], s0.rows[r]) << kRows[r];
    EXPECT_EQ(StoredPassword(keeper), L"old");
    EXPECT_EQ(UserCount(), 1);  // nothing stored by Exit
}

TEST_F(DialogTest, PasswordChangeUpdatesOnlyThatUsersRow) {
    // Two names that differ only in case: an update that ignored case would change both rows.
    const int upper = AddUser(L"Bob", L"upper1");
    const int lower = AddUser(L"bob", L"lower1");
    theApp.m_strCurUser = L"Bob";
    CDlgRegist dlg;
    dlg.m_strEditUser = L"bob";
    RegistSeen seen;
    // Mode 2 never reports an existing name; it checks the rest as usual.
    EXPECT_EQ(RunRegist(dlg, 2, {{L"", L"n1", L"n2"}, {L"", L"New2", L"New2"}}, &seen), IDOK);
    // Exactly one notice: n1 against n2 is refused, and the second entry then ends the dialog.
    EXPECT_EQ(seen.notices, std::vector<std::wstring>{GetLangString(lang::kPasswordsDoNotMatchPasswordConfirmationDiffers).str()});
    EXPECT_EQ(StoredPassword(upper), L"upper1");
    EXPECT_TRUE(VerifyClientPassword(L"New2", StoredPassword(lower)));
    EXPECT_EQ(dlg.m_nUserID, lower);
    EXPECT_EQ(theApp.m_strCurUser, L"Bob");
}

TEST_F(DialogTest, FailedStoreKeepsTheDialogOpenWithTheError) {
    // Only inserts fail. The name lookup still works, so the entry passes every check and fails at
    // the store itself.
    ExecuteSql(L"CREATE TRIGGER refuse_users BEFORE INSERT ON UserMng BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    CDlgRegist dlg;
    RegistSeen seen;
    // IDCANCEL can come only from the script's final click, which shows that the failed OK left
    // the dialog open.
    EXPECT_EQ(RunRegist(dlg, 0, {{L"first", L"pw", L"pw"}}, &seen, true), IDCANCEL);
    ASSERT_EQ(dbErrors_.size(), 1u);
    // The operator gets the general text with the database path, not the trigger's "disk full".
    EXPECT_EQ(dbErrors_[0], FillTexts(GetLangString(lang::kDbOperationFailed), {theApp.m_strDbPath}));
    EXPECT_EQ(UserCount(), 0);
    EXPECT_EQ(dlg.m_nUserID, -1);
    EXPECT_TRUE(dlg.m_strUser.IsEmpty());
}

// No hash could be made (here: the salt's random source fails): nothing is stored, the
// failure is shown and the dialog stays open, for a new user and a changed password alike.
TEST_F(DialogTest, AFailedHashStoresNothingAndSaysSo) {
    const int keeper = AddUser(L"keeper", L"old");
    theApp.m_strCurUser = L"keeper";
    // Stays in force for both modes, until the reset after the loop.
    vistrel::db::SetRandomSource([](uint8_t*, size_t) { throw std::runtime_error("no random source"); });
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        CDlgRegist dlg;
        dlg.m_nMode = mode;
        dlg.m_strEditUser = L"keeper";
        const std::wstring title = GetLangString(lang::kUserAccount).str();
        auto find = [title] { return FindDialog(title.c_str()); };
        // Checks for the text control too, so that another window with the same title is not taken
        // for the message box.
        auto box = [] {
            HWND b = FindDialog(GetLangString(lang::kVistrel));
            return b && ::GetDlgItem(b, IDC_MSGBOX_TEXT) ? b : nullptr;
        };
        std::wstring shown;
        Script s;
        s.Then([=] { return find() != nullptr; }, [=] {
            HWND d = find();
            if (mode == 1) ::SetDlgItemTextW(d, IDC_REGIST_USER_EDIT, L"newbie");
            ::SetDlgItemTextW(d, IDC_PASSWORD_EDIT, L"Pass1");
            ::SetDlgItemTextW(d, IDC_CONFIRM_EDIT, L"Pass1");
            PostClick(d, IDOK);
        });
        // The locals are captured by reference, which holds because the step runs inside s.Run,
        // within this pass.
        s.Then([=] { return box() != nullptr; }, [&] {
            shown = ControlText(box(), IDC_MSGBOX_TEXT);
            PostClick(box(), IDOK);
        });
        s.Then([=] { return box() == nullptr && find() != nullptr; }, [=] { PostClick(find(), IDCANCEL); });
        INT_PTR result = 0;
        s.Run([&] { result = dlg.DoModal(); }, 30000);
        EXPECT_FALSE(s.TimedOut());
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(shown, GetLangString(lang::kOperationFailed).str());
    }
    // Back to the default source, as later tests in the same process need to make hashes.
    vistrel::db::SetRandomSource(nullptr);
    EXPECT_EQ(UserCount(), 1);
    EXPECT_EQ(StoredPassword(keeper), L"old");
}
