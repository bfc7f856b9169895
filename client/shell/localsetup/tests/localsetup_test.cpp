// The local settings frame and its pages, driven through their windows: page
// switching, the key filter, the P2P server fields, the users page and the removal
// of a user's data, and the poll-group editor against the preview's trees and the
// shared entry list (the storage page: storage_page_test.cpp).
#include <gtest/gtest.h>

#include <functional>

#include "localsetup_fixture.h"
#include "model_queries.h"
#include "record_tree_ctrl.h"

// Runs the frame and its dialogs modally and works them through queued script steps: a step waits
// for its condition, then clicks, reads window texts or checks state while the modal loop goes on.
// What the windows show is compared with the rows left in the test's own database. For the
// poll-group editor, GroupPollEditorTest builds a small device model and the two preview trees the
// editor copies from, and helpers turn database, entry list and trees into strings of one shape,
// so that a plain comparison shows whether they agree. Clicks and commands that may open a message
// box are posted or started from a timer, because the step must return before a later one can
// answer the box.
CVistrelApp theApp;

namespace {

// The test program has no AfxWinMain of its own to start MFC, so AfxWinInit is called here, before
// the first test creates a window. It needs the CWinApp object theApp, which exists by then
// because globals are built before the tests run. The cast is there because the command line
// parameter is not const.
struct AppEnvironment : testing::Environment {
    void SetUp() override { AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW); }
};
// The registration happens while globals are initialised, so it is in place when the tests start.
// GoogleTest owns the environment from here on and deletes it; nothing else may free it.
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

// Collects the title after each page change and compares the whole series at the end: parameters,
// users, poll groups, poll groups read-only, P2P servers. Pages 0 to 2 are reached by the frame's
// start and its buttons, page 3 by ShowPage, as its button is hidden here.
TEST_F(LocalSetupTest, FrameShowsOnePageAtATimeWithItsTitle) {
    theApp.m_bEnableTutk = 0;
    CDlgLocalsetupBase frame;
    std::vector<std::wstring> titles;
    std::vector<bool> tutkButtonVisible;
    Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); },
           [&] {
               HWND h = frame.m_hWnd;
               titles.push_back(rig::Text(h, IDC_LS_TITLE));
               tutkButtonVisible.push_back(::IsWindowVisible(::GetDlgItem(h, IDC_LS_BTN_TUTK)) != FALSE);
               EXPECT_TRUE(frame.m_dlgParam.IsWindowVisible());
               EXPECT_FALSE(frame.m_dlgTutk.IsWindowVisible());
               rig::Click(h, IDC_LS_BTN_USER);
               titles.push_back(rig::Text(h, IDC_LS_TITLE));
               EXPECT_TRUE(frame.m_dlgUser.IsWindowVisible());
               EXPECT_FALSE(frame.m_dlgParam.IsWindowVisible());
               rig::Click(h, IDC_LS_BTN_GROUP);
               titles.push_back(rig::Text(h, IDC_LS_TITLE));
               // The page is shown a second time because the title is chosen in ShowPage: the same
               // page 2 gives another title once polling runs.
               g_polling = true;
               frame.ShowPage(2);
               titles.push_back(rig::Text(h, IDC_LS_TITLE));
               frame.ShowPage(3);  // reachable in code even with the button hidden
               titles.push_back(rig::Text(h, IDC_LS_TITLE));
               // 7 is no page index, so ShowPage hides the page shown before. The title is not
               // noted for this call, which is why five titles are expected and not six.
               frame.ShowPage(7);
               EXPECT_FALSE(frame.m_dlgTutk.IsWindowVisible());
               // Enter and Escape reach neither the frame nor a page.
               PostKey(h, VK_ESCAPE);
               // The keys are posted, so they are still waiting in the queue when this step ends.
               // The empty step that follows gives the frame time to handle them before the next
               // step looks whether it is still open.
               PostKey(::GetDlgItem(h, IDC_LS_BTN_PARAM), VK_RETURN);
           })
        .Then([] { return true; }, [] {})
        .Then([] { return true; }, [&] {
            // This is the check that proves the key filter. The result compared below could not do
            // so, as Escape and WM_CLOSE both end a plain dialog with IDCANCEL.
            EXPECT_TRUE(::IsWindow(frame.m_hWnd));
            ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
        });
    INT_PTR result = 0;
    s.Run([&] { result = frame.DoModal(); });
    EXPECT_TRUE(s.Finished());
    EXPECT_EQ(result, IDCANCEL);
    std::vector<std::wstring> expected = {GetLangString(lang::kStorageLog).GetString(), GetLangString(lang::kUserManagementLocalSettings).GetString(),
                                          GetLangString(lang::kPollGroupsLocalSettings).GetString(), GetLangString(lang::kPollGroupsReadOnly).GetString(),
                                          GetLangString(lang::kTUTKServers).GetString()};
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(tutkButtonVisible, std::vector<bool>{false});
}

TEST_F(LocalSetupTest, TutkPageShowsTheStoredAddressesWhole) {
    theApp.m_bEnableTutk = 1;
    // The array is cleared first because two of the four addresses, 1 and 3, are expected to show
    // as empty fields.
    memset(theApp.m_szTutkServer, 0, sizeof theApp.m_szTutkServer);
    strcpy(theApp.m_szTutkServer[0], "p2p.example.net");
    // 63 bytes: the longest a stored text holds (GBK "中" is two bytes).
    std::string longest;
    // 30 characters of two bytes give 60 bytes, and the three letters added next make 63. The page
    // has to turn them into 33 wide characters, so cutting by bytes or reading another code page
    // would show in field 2.
    for (int i = 0; i < 30; ++i) longest += "\xd6\xd0";
    longest += "abc";
    strcpy(theApp.m_szTutkServer[2], longest.c_str());
    std::vector<std::wstring> fields;
    bool tutkButtonVisible = false;
    CDlgLocalsetupBase frame;
    Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); }, [&] {
        tutkButtonVisible = ::IsWindowVisible(::GetDlgItem(frame.m_hWnd, IDC_LS_BTN_TUTK)) != FALSE;
        rig::Click(frame.m_hWnd, IDC_LS_BTN_TUTK);
        EXPECT_TRUE(frame.m_dlgTutk.IsWindowVisible());
        // Relies on the four field IDs following one another from IDC_LST_FIELD1. The texts are
        // copied out here because the windows are gone by the time DoModal returns and the checks
        // run.
        for (int i = 0; i < 4; ++i) fields.push_back(rig::Text(frame.m_dlgTutk.m_hWnd, IDC_LST_FIELD1 + i));
        ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
    });
    s.Run([&] { frame.DoModal(); });
    EXPECT_TRUE(tutkButtonVisible);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], L"p2p.example.net");
    EXPECT_EQ(fields[1], L"");
    EXPECT_EQ(fields[2], std::wstring(30, L'\x4e2d') + L"abc");
    EXPECT_EQ(fields[3], L"");
}

namespace {

// Adds just the login row; the devices and groups of a user come from AddOwnedData. The stored
// password is the letter x, yet the users page has to show six asterisks for it.
void AddUser(const wchar_t* name) {
    ExecuteInsert(L"INSERT INTO UserMng (UserName, UserPsw, UserLevel, AutoLogin, UserRight) VALUES (?, 'x', '0', '0', '')",
                  {name});
}

// A device of the user with one channel, a map hot point, and a poll group of the
// user with the channel in it.
void AddOwnedData(const wchar_t* user) {
    // ExecuteInsert gives back the new row's ID, which ties the channel, the hot point and the
    // poll-group entry to this device. Each call adds a fresh set, so calling it twice for one
    // name gives that user two devices and two groups.
    long dev = ExecuteInsert(L"INSERT INTO DeviceInfoMng (UserName, ServerName) VALUES (?, ?)", {user, user});
    ExecuteInsert(L"INSERT INTO CarmeraInfoMng (DevID, ChNo, ChName) VALUES (?, '0', 'cam')", {dev});
    ExecuteInsert(L"INSERT INTO MapHotPointMng (MapID, DevID, ChannelID) VALUES (1, ?, 1)", {dev});
    long group =
        ExecuteInsert(L"INSERT INTO GroupPollDirMng (GroupDirName, DelayTime, UserName) VALUES ('tour', 5, ?)", {user});
    ExecuteInsert(L"INSERT INTO GroupPollChnMng (ChannelName, GroupDirID, ChannelID, DevID) VALUES ('cam', ?, 1, ?)",
                  {group, dev});
}

// Rows that still carry the user's name (CountRows counts the rows a query gives).
int RowsOf(const wchar_t* user) {
    // One AddOwnedData call counts as 3: a device, a group and a channel. Channels carry no user
    // name and are reached through their device. Hot points and poll-group entries are not part of
    // the sum, so the tests count those tables separately.
    return CountRows(L"SELECT DevID FROM DeviceInfoMng WHERE UserName = ?", {user}) +
           CountRows(L"SELECT ID FROM GroupPollDirMng WHERE UserName = ?", {user}) +
           CountRows(L"SELECT ChannelID FROM CarmeraInfoMng WHERE DevID IN (SELECT DevID FROM DeviceInfoMng WHERE UserName = ?)",
                     {user});
}

// Reads the texts of one column from top to bottom through window messages, as the control shows
// them. The buffer holds 63 characters and the terminator; a longer text would come back cut.
std::vector<std::wstring> Column(HWND list, int column) {
    std::vector<std::wstring> out;
    int n = int(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t buf[64] = {};
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = buf;
        // The size counts characters, not bytes, and includes the terminator. The buffer is
        // cleared for each row, so a row that yields no text gives an empty string and not the
        // previous row's.
        item.cchTextMax = 64;
        ::SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), LPARAM(&item));
        out.push_back(buf);
    }
    return out;
}

// Changes the selection without a mouse click, so the page gets no NM_CLICK from it; a test that
// wants the buttons to follow must send that itself. For row -1 the state is 0, and the list view
// applies it to all of its rows, which clears the selection.
void SelectRow(HWND list, int row) {
    LVITEMW item = {};
    // The mask names the state bits the message may change. With a mask of 0 the call would leave
    // the row as it was.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = row >= 0 ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    ::SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
}

bool Enabled(HWND page, int id) { return ::IsWindowEnabled(::GetDlgItem(page, id)) != FALSE; }

}  // namespace

// Two sets for bob and one for Bob tell an exact comparison from one that ignores case: a loose
// match would take Bob's rows too, and a deletion that stops after the first device or group would
// leave some of bob's.
TEST_F(LocalSetupTest, DeleteUserDataMatchesTheNameExactly) {
    AddOwnedData(L"bob");
    AddOwnedData(L"Bob");
    AddOwnedData(L"bob");
    int groupRowsBefore = CountTableRows(L"GroupPollChnMng");
    DeleteUserData(L"bob");
    EXPECT_EQ(RowsOf(L"bob"), 0);
    EXPECT_EQ(RowsOf(L"Bob"), 3);
    // Of the three entries added, bob's two go. The count is taken before the deletion, so rows a
    // new database may already hold do not matter.
    EXPECT_EQ(CountTableRows(L"GroupPollChnMng"), groupRowsBefore - 2);
    EXPECT_EQ(CountTableRows(L"MapHotPointMng"), 1);
    DeleteUserData(L"");  // nothing
    EXPECT_EQ(RowsOf(L"Bob"), 3);
}

// P2P servers are shared by every client user; their UserName is the server's own
// account, so a client user of that name takes none of them away.
TEST_F(LocalSetupTest, DeleteUserDataKeepsP2PServersWithTheSameAccount) {
    long s1 = ExecuteInsert(L"INSERT INTO P2PServer (ServerName, UserName, ServerType) VALUES ('north', 'bob', 0)");
    long s2 = ExecuteInsert(L"INSERT INTO P2PServer (ServerName, UserName, ServerType) VALUES ('south', 'bob', 1)");
    long group =
        ExecuteInsert(L"INSERT INTO P2PGroup (GroupName, ServerID1, ServerID2) VALUES ('pair', ?, ?)", {s1, s2});
    // The group's own ID is used below to look up its servers, so a failed insert has to stop the
    // test here.
    ASSERT_GE(group, 0);
    ExecuteInsert(L"INSERT INTO DeviceInfoMng (UserName, ServerName) VALUES ('bob', 'dvr')");
    DeleteUserData(L"bob");
    EXPECT_EQ(CountRows(L"SELECT DevID FROM DeviceInfoMng WHERE UserName = 'bob'"), 0);
    // The group's both servers are still there.
    EXPECT_EQ(CountRows(L"SELECT ID FROM P2PServer WHERE ID IN (SELECT ServerID1 FROM P2PGroup WHERE ID = ?) "
                        L"OR ID IN (SELECT ServerID2 FROM P2PGroup WHERE ID = ?)",
                        {group, group}),
              2);
}

// Walks the delete button through its four outcomes: refused for the logged-in user, asked and
// cancelled, asked and confirmed, and pressed with nothing selected. The names are read from the
// list again after the deletion.
TEST_F(LocalSetupTest, UsersPageListsDeletesAndRefusesTheLoggedInUser) {
    // A new database may already hold users, so the rows are addressed from the end of the list:
    // with the three users added here, admin is at size - 3, bob at size - 2 and Bob last.
    int usersBefore = CountTableRows(L"UserMng");
    AddUser(L"admin");
    AddUser(L"bob");
    AddUser(L"Bob");
    AddOwnedData(L"bob");
    AddOwnedData(L"Bob");
    theApp.m_strLoginUser = L"admin";
    CDlgLocalsetupBase frame;
    std::vector<std::wstring> names, numbers, passwords, boxes;
    std::vector<bool> buttons;  // modify/delete enabled after each step
    HWND page = nullptr, list = nullptr;
    // Notes one value per call, true when both buttons are enabled. The four calls give false,
    // false, true, true: at the start, after a selection without a click, after the click, and
    // after the deletion.
    auto note = [&] { buttons.push_back(Enabled(page, IDC_LSU_MODIFY) && Enabled(page, IDC_LSU_DELETE)); };
    Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); }, [&] {
         rig::Click(frame.m_hWnd, IDC_LS_BTN_USER);
         page = frame.m_dlgUser.m_hWnd;
         list = ::GetDlgItem(page, IDC_LSU_LIST);
         names = Column(list, 1);
         numbers = Column(list, 0);
         passwords = Column(list, 2);
         note();                                   // disabled at start
         SelectRow(list, int(names.size()) - 3);   // by keyboard: no change
         note();
         rig::Notify(page, list, NM_CLICK);        // a click follows the selection
         note();
         // Posted, not sent: the refusal waits in a message box, and a sent click would not come
         // back to the script until someone had answered it.
         PostClick(page, IDC_LSU_DELETE);          // admin: refused
     });
    AnswerBox(s, &boxes);
    // Waits for the first box to close. Otherwise the next AnswerBox could find the old box still
    // up and answer that one.
    s.Then([] { return !MessageBoxUp(); }, [&] {
        SelectRow(list, int(names.size()) - 2);   // bob
        rig::Notify(page, list, NM_CLICK);
        PostClick(page, IDC_LSU_DELETE);
    });
    AnswerBox(s, &boxes, IDCANCEL);
    // The cancelled question left bob selected, so the second attempt needs no new selection or
    // click.
    s.Then([] { return !MessageBoxUp(); }, [&] { PostClick(page, IDC_LSU_DELETE); });
    AnswerBox(s, &boxes, IDOK);
    s.Then([] { return !MessageBoxUp(); }, [&] {
        names = Column(list, 1);
        numbers = Column(list, 0);
        note();  // still enabled until the next click, with nothing selected
        PostClick(page, IDC_LSU_DELETE);  // nothing selected: nothing happens
    });
    s.Then([] { return true; }, [&] {
        EXPECT_FALSE(MessageBoxUp());
        ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
    });
    s.Run([&] { frame.DoModal(); });
    ASSERT_TRUE(s.Finished());

    // The three users added less bob leave two more than before.
    size_t n = size_t(usersBefore) + 2;  // after the deletion
    ASSERT_EQ(names.size(), n);
    EXPECT_EQ(names.back(), L"Bob");
    EXPECT_EQ(names[n - 2], L"admin");
    // Bob keeps the number he was given when the list was filled. With one user there before, the
    // list had 4 rows and Bob was number 4; after the deletion 3 rows are left, so n is 3 and the
    // last number is still n + 1 = 4.
    EXPECT_EQ(numbers.back(), std::to_wstring(n + 1));  // numbers are not renumbered
    for (const auto& p : passwords) EXPECT_EQ(p, L"******");
    EXPECT_EQ(buttons, (std::vector<bool>{false, false, true, true}));
    std::wstring question = std::wstring(GetLangString(lang::kSureWantDeleteUserClientUsersPage).GetString()) + L" bob?";
    EXPECT_EQ(boxes, (std::vector<std::wstring>{GetLangString(lang::kUserWhoLoggedIn).GetString(), question, question}));
    EXPECT_EQ(CountRows(L"SELECT UserID FROM UserMng WHERE UserName = 'bob'"), 0);
    EXPECT_EQ(CountRows(L"SELECT UserID FROM UserMng WHERE UserName = 'Bob'"), 1);
    EXPECT_EQ(RowsOf(L"bob"), 0);
    EXPECT_EQ(RowsOf(L"Bob"), 3);
}

// A user row the database refuses to delete: the error is shown and the user stays
// listed with all of their data. What other windows write while the error is shown
// is kept.
TEST_F(LocalSetupTest, UsersPageKeepsEverythingWhenTheUserRowIsNotDeleted) {
    AddUser(L"admin");
    AddUser(L"bob");
    AddOwnedData(L"bob");
    // RAISE(ABORT) in a BEFORE DELETE trigger makes the statement fail and the row stay. It guards
    // just UserMng, so the deletions of bob's devices and groups can still succeed and have to be
    // taken back.
    ASSERT_TRUE(ExecuteSql(L"CREATE TRIGGER refuse_user_delete BEFORE DELETE ON UserMng "
                           L"BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    const int channelEntries = CountTableRows(L"GroupPollChnMng");
    std::vector<CString> errors;
    bool wrote = false;
    // Replaces the fixture's sink, which would fail the test on the expected error. The insert
    // runs at the moment the error is reported: if the deletion's transaction were still open
    // then, the new row would vanish with its rollback. Finding it at the end shows that the
    // rollback comes before the report. The flag keeps a second error from inserting the row
    // twice.
    SetDbErrorSink([&](const CString& m) {
        errors.push_back(m);
        // Another window's write while the box is up.
        if (!wrote)
            wrote = ExecuteSql(L"INSERT INTO GroupPollDirMng (GroupDirName, DelayTime, UserName) "
                               L"VALUES ('while shown', 5, 'admin')") != FALSE;
    });
    theApp.m_strLoginUser = L"admin";
    CDlgLocalsetupBase frame;
    std::vector<std::wstring> before, after, boxes;
    HWND page = nullptr, list = nullptr;
    Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); }, [&] {
        rig::Click(frame.m_hWnd, IDC_LS_BTN_USER);
        page = frame.m_dlgUser.m_hWnd;
        list = ::GetDlgItem(page, IDC_LSU_LIST);
        before = Column(list, 1);
        SelectRow(list, int(before.size()) - 1);  // bob
        rig::Notify(page, list, NM_CLICK);
        PostClick(page, IDC_LSU_DELETE);
    });
    AnswerBox(s, &boxes, IDOK);
    s.Then([] { return !MessageBoxUp(); }, [&] {
        after = Column(list, 1);
        ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
    });
    s.Run([&] { frame.DoModal(); });
    ASSERT_TRUE(s.Finished());
    // From here on a database error is unexpected again, so the sink that fails the test goes back
    // in before the checks run their queries.
    SetDbErrorSink([](const CString& m) { ADD_FAILURE() << "database: " << CW2A(m, CP_UTF8); });

    // Stops the test before back() is called on an empty vector.
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), L"bob");
    EXPECT_EQ(after, before);
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(CountRows(L"SELECT UserID FROM UserMng WHERE UserName = 'bob'"), 1);
    // Device, group and channel are all still there, so what was deleted before the user row
    // failed has come back.
    EXPECT_EQ(RowsOf(L"bob"), 3);
    EXPECT_EQ(CountTableRows(L"GroupPollChnMng"), channelEntries);
    EXPECT_EQ(CountTableRows(L"MapHotPointMng"), 1);
    EXPECT_TRUE(wrote);
    EXPECT_EQ(CountRows(L"SELECT * FROM GroupPollDirMng WHERE GroupDirName = 'while shown'"), 1);
}

// Another program reads the database past the busy wait, so the deletion's commit fails:
// the user stays, and what is written after it is stored, not lost at the close in a
// transaction that was left open.
TEST_F(LocalSetupTest, UsersPageDeletionWhoseCommitFailsLeavesLaterWritesStored) {
    AddUser(L"admin");
    AddUser(L"bob");
    SleepHook hook;  // the busy wait gives up at once
    CString error;
    theApp.m_pConnection.reset();
    ASSERT_TRUE(theApp.OpenConnection(&error)) << CW2A(error);
    std::string why;
    auto reader = vistrel::db::Connection::Open(vistrel::WideToUtf8(theApp.m_strDbPath.str()), "qorda",
                                                vistrel::db::Connection::Mode::OpenExisting, &why);
    ASSERT_TRUE(reader) << why;
    // BEGIN takes no lock in SQLite; the SELECT that follows does. The shared lock then stays
    // until the reader's COMMIT, even though the result is dropped at once. The page's connection
    // can delete its rows under such a lock but cannot commit them.
    ASSERT_TRUE(reader->Execute("BEGIN"));
    ASSERT_TRUE(reader->Query("SELECT * FROM UserMng")->IsOpen());
    std::vector<CString> errors;
    SetDbErrorSink([&](const CString& m) { errors.push_back(m); });
    theApp.m_strLoginUser = L"admin";
    CDlgLocalsetupBase frame;
    std::vector<std::wstring> before, after, boxes;
    HWND list = nullptr;
    Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); }, [&] {
        rig::Click(frame.m_hWnd, IDC_LS_BTN_USER);
        HWND page = frame.m_dlgUser.m_hWnd;
        list = ::GetDlgItem(page, IDC_LSU_LIST);
        before = Column(list, 1);
        SelectRow(list, int(before.size()) - 1);  // bob
        rig::Notify(page, list, NM_CLICK);
        PostClick(page, IDC_LSU_DELETE);
    });
    AnswerBox(s, &boxes, IDOK);
    // The box closes before the deletion is tried, so its absence alone says nothing about the
    // outcome. The step also waits until the failed commit has been reported.
    s.Then([&] { return !MessageBoxUp() && !errors.empty(); }, [&] {
        after = Column(list, 1);
        ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
    });
    s.Run([&] { frame.DoModal(); });
    ASSERT_TRUE(s.Finished());
    SetDbErrorSink([](const CString& m) { ADD_FAILURE() << "database: " << CW2A(m, CP_UTF8); });
    EXPECT_EQ(after, before);
    // Ends the reader's lock. Without this the insert below would run into the same refusal as the
    // deletion.
    ASSERT_TRUE(reader->Execute("COMMIT"));
    // Success here is not enough, as a statement inside a forgotten transaction succeeds too. The
    // row counts once it is found after the connection has been closed and opened again.
    EXPECT_TRUE(ExecuteSql(L"INSERT INTO GroupPollDirMng (GroupDirName, DelayTime, UserName) "
                           L"VALUES ('later', 5, 'admin')"));

    // Closing the connection discards a transaction that is still open. If the failed deletion had
    // left one, the row 'later' would be lost here and the count below would be 0.
    theApp.m_pConnection.reset();
    ASSERT_TRUE(theApp.OpenConnection(&error)) << CW2A(error);
    EXPECT_EQ(CountRows(L"SELECT * FROM GroupPollDirMng WHERE GroupDirName = 'later'"), 1);
    EXPECT_EQ(CountRows(L"SELECT UserID FROM UserMng WHERE UserName = 'bob'"), 1);
}

// Runs the dialog once per table row. The accepted rows check the name and the dwell time handed
// back; the refused ones check that the dialog stays open, that the box shows the right text and
// that the member name is unchanged.
TEST_F(LocalSetupTest, GroupDialogRefusesBadNamesAndKeepsAnUnlistedDwellTime) {
    struct Case {
        int mode;
        int delayIn;
        const wchar_t* typed;
        int refusal;  // language string of the refusal, 0 when accepted
        int delayOut;
    } cases[] = {
        {0, 0, L"Hall", 0, 5},       // default entry: 5 seconds
        {1, 20, L"Gate", 0, 20},
        {1, 7, L"Odd", 0, 7},        // not in the list: kept
        {0, 0, L"", 634, 0},
        {0, 0, L"it's", 918, 0},
    };
    for (const Case& c : cases) {
        CDlgLocalsetupGroupPollCfgDir dlg;
        dlg.m_nMode = c.mode;
        dlg.m_nDelayTime = c.delayIn;
        dlg.m_strName = L"before";
        std::vector<std::wstring> boxes;
        // Starts at -2 because -1 is a real answer, no selection. A step that did not run
        // therefore cannot pass for a dwell time that is not in the list.
        int shownSel = -2;
        std::wstring caption;
        Script s;
        s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); }, [&] {
            shownSel = dlg.m_cmbDwell.GetCurSel();
            caption = rig::Text(dlg.m_hWnd);
            dlg.m_edtName.SetWindowText(c.typed);
            PostClick(dlg.m_hWnd, IDOK);
        });
        // A refused name leaves the dialog up with a message box over it, so these cases need two
        // more steps: answer the box, then cancel the dialog. An accepted name ends DoModal with
        // the first OK.
        if (c.refusal) {
            AnswerBox(s, &boxes);
            s.Then([] { return !MessageBoxUp(); }, [&] {
                EXPECT_TRUE(dlg.IsWindowVisible());  // stays open
                PostClick(dlg.m_hWnd, IDCANCEL);
            });
        }
        INT_PTR result = 0;
        s.Run([&] { result = dlg.DoModal(); });
        ASSERT_TRUE(s.Finished()) << c.typed;
        EXPECT_EQ(caption, GetLangString(c.mode == 1 ? 623 : 622).GetString());
        // A new group starts at the first entry, 5 seconds. When editing, 20 seconds is entry 3,
        // while 7 seconds is no entry: nothing is selected, and the 7 has to come back unchanged
        // on OK.
        int expectedSel = c.mode == 0 ? 0 : c.delayIn == 20 ? 3 : -1;
        EXPECT_EQ(shownSel, expectedSel) << c.typed;
        if (c.refusal) {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_EQ(dlg.m_strName, L"before");
            ASSERT_EQ(boxes.size(), 1u);
            // The box text is the field's label, a space and the reason, so one reason text can
            // serve several fields.
            EXPECT_EQ(boxes[0], std::wstring(GetLangString(lang::kGroupNamePollDialog)) + L" " + GetLangString(c.refusal).GetString());
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(dlg.m_strName, c.typed);
            EXPECT_EQ(dlg.m_nDelayTime, c.delayOut);
        }
    }
}

// An empty name is refused and the dialog stays open, so the same window then takes a second name.
// The result is Door, and one box has been shown.
TEST_F(LocalSetupTest, ChannelNameDialogUsesItsLabelAsPrefix) {
    CDlgLocalsetupCfg dlg;
    dlg.m_nMode = 2;
    dlg.m_strName = L"Dev_cam1";
    std::vector<std::wstring> boxes;
    std::wstring shown;
    Script s;
    s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); }, [&] {
        shown = rig::Text(dlg.m_hWnd, IDC_LSC_NAME);
        dlg.m_edtName.SetWindowText(L"");
        PostClick(dlg.m_hWnd, IDOK);
    });
    AnswerBox(s, &boxes);
    s.Then([] { return !MessageBoxUp(); }, [&] {
        dlg.m_edtName.SetWindowText(L"Door");
        PostClick(dlg.m_hWnd, IDOK);
    });
    INT_PTR result = 0;
    s.Run([&] { result = dlg.DoModal(); });
    EXPECT_EQ(shown, L"Dev_cam1");
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_strName, L"Door");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::wstring(GetLangString(lang::kChannelNameDialogs)) + L" " + GetLangString(lang::kMustNotEmpty).GetString());
}

// ---- poll-group editor ----

namespace {

// Runs fn from a timer of its own, outside the script's step, so that it may
// enter a modal loop (a message box) while the script goes on.
std::function<void()> g_later;
// Kills the timer before the function runs, as the function may sit in a message box whose own
// loop would otherwise fire the timer again and again.
void CALLBACK LaterProc(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    // The function is moved out and the slot cleared before the call, so that code run during the
    // call can plan the next one with Later. If a timer finds the slot empty, it does nothing.
    auto fn = std::move(g_later);
    g_later = nullptr;
    if (fn) fn();
}
// There is one slot: a second call before the first timer has fired replaces the waiting function.
// The timer belongs to no window, so Windows picks its ID and LaterProc gets it as a parameter.
// The function must not outlive the test variables it refers to.
void Later(std::function<void()> fn) {
    g_later = std::move(fn);
    ::SetTimer(nullptr, 0, 1, LaterProc);
}

// Searches an item, then its children, then its next sibling, and returns the first exact match
// from the top. Where two nodes have the same text, the upper one is found. A null start, as with
// an empty tree, gives nullptr.
HTREEITEM FindByText(CTreeCtrl& tree, HTREEITEM start, const wchar_t* text) {
    for (HTREEITEM item = start; item; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemText(item) == text) return item;
        if (HTREEITEM found = FindByText(tree, tree.GetChildItem(item), text)) return found;
    }
    return nullptr;
}
HTREEITEM FindByText(CTreeCtrl& tree, const wchar_t* text) { return FindByText(tree, tree.GetRootItem(), text); }

// A node has one image for its normal and one for its selected state, and the tests expect them to
// be the same. -1 is returned if the item's images cannot be read.
int ImageOf(CTreeCtrl& tree, HTREEITEM item) {
    int image = -1, selected = -1;
    tree.GetItemImage(item, image, selected);
    EXPECT_EQ(image, selected);
    return image;
}

// Compares addresses and does not look into the entry, so it may be asked about a pointer whose
// entry has been freed. The lock is held for the whole walk.
bool InList(const _GROUP_CHN_INFO_* entry) {
    bool found = false;
    g_csGroupChn.Lock();
    for (POSITION pos = g_GroupChnList.GetHeadPosition(); pos;) found |= g_GroupChnList.GetNext(pos) == entry;
    g_csGroupChn.Unlock();
    return found;
}

// The user's groups and their channels as the database holds them, in the
// editor's labels ("Hall_10s") or the preview's ("Hall").
std::wstring DbGroups(bool editorLabels) {
    struct G {
        int id, delay;
        CString name;
    };
    // The groups are read completely and their recordset is closed before the channels are queried
    // group by group. A group Hall with ID 1, 10 seconds and one entry with ID 1 gives [1:Hall_10s
    // 1:Gate_Cam1] with editor labels and [1:Hall 1:Gate_Cam1] without.
    std::vector<G> groups;
    auto rs = OpenRecordset(L"SELECT * FROM GroupPollDirMng WHERE UserName = ? ORDER BY ID", {theApp.m_strCurUser});
    for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext())
        groups.push_back({GetFieldInt(GetField(*rs, L"ID")), GetFieldInt(GetField(*rs, L"DelayTime")),
                          GetFieldText(GetField(*rs, L"GroupDirName"))});
    rs->Close();
    std::wstring out;
    for (const G& g : groups) {
        CString label = g.name;
        // The dwell time appears in the editor's labels alone, so a changed time shows in the
        // comparison with the editor's tree but not in that with the preview's.
        if (editorLabels) label.Format(L"%s_%ds", g.name.GetString(), g.delay);
        out += L"[" + std::to_wstring(g.id) + L":" + label.GetString();
        auto rc = OpenRecordset(L"SELECT * FROM GroupPollChnMng WHERE GroupDirID = ? ORDER BY ID", {g.id});
        for (; rc->IsOpen() && !rc->IsEOF(); rc->MoveNext())
            out += L" " + std::to_wstring(GetFieldInt(GetField(*rc, L"ID"))) + L":" +
                   GetFieldText(GetField(*rc, L"ChannelName")).GetString();
        rc->Close();
        out += L"]";
    }
    return out;
}

// The same shape read from a group tree; every channel node stands for an entry of
// g_GroupChnList (the preview's node carries the entry, whose tree item it is; the
// editor's node carries the entry ID).
std::wstring TreeGroups(CTreeCtrl& tree, bool preview) {
    std::wstring out;
    HTREEITEM root = tree.GetRootItem();
    // The groups are the children of the root and carry their group ID as item data. The nodes are
    // read in tree order while the database side is sorted by ID, so a node inserted anywhere but
    // at the end makes the strings differ.
    for (HTREEITEM g = root ? tree.GetChildItem(root) : nullptr; g; g = tree.GetNextSiblingItem(g)) {
        out += L"[" + std::to_wstring(int(tree.GetItemData(g))) + L":" + tree.GetItemText(g).GetString();
        for (HTREEITEM c = tree.GetChildItem(g); c; c = tree.GetNextSiblingItem(c)) {
            auto* entry = preview ? reinterpret_cast<_GROUP_CHN_INFO_*>(tree.GetItemData(c))
                                  : FindGroupChannel(int(tree.GetItemData(c)));
            EXPECT_TRUE(InList(entry));
            // The EXPECT above reports a node without a live entry but does not stop the loop;
            // this line keeps the code below from reading through a null or freed pointer.
            if (!InList(entry)) continue;
            if (preview) {
                EXPECT_EQ(entry->TreeItem, c);
            }
            EXPECT_EQ(entry->GroupID, int(tree.GetItemData(g)));
            out += L" " + std::to_wstring(entry->EntryID) + L":" + tree.GetItemText(c).GetString();
        }
        out += L"]";
    }
    return out;
}

// Writes each entry as EntryID/GroupID/ChannelID/DevID, for example 1/1/101/1 for Cam1 in group 1.
// The rows are sorted as text because the order of the list is of no interest; DbEntries writes
// and sorts the same way, so the two strings can be compared.
std::wstring ListEntries() {
    std::vector<std::wstring> rows;
    g_csGroupChn.Lock();
    for (POSITION pos = g_GroupChnList.GetHeadPosition(); pos;) {
        _GROUP_CHN_INFO_* e = g_GroupChnList.GetNext(pos);
        rows.push_back(std::to_wstring(e->EntryID) + L"/" + std::to_wstring(e->GroupID) + L"/" +
                       std::to_wstring(e->ChannelID) + L"/" + std::to_wstring(e->DevID));
    }
    g_csGroupChn.Unlock();
    std::sort(rows.begin(), rows.end());
    std::wstring out;
    for (auto& r : rows) out += r + L";";
    return out;
}

// Takes the entries of the current user's groups, while ListEntries takes the whole list. The two
// agree only if g_GroupChnList holds no entry of another user.
std::wstring DbEntries() {
    std::vector<std::wstring> rows;
    auto rs = OpenRecordset(
        L"SELECT * FROM GroupPollChnMng WHERE GroupDirID IN (SELECT ID FROM GroupPollDirMng WHERE UserName = ?)",
        {theApp.m_strCurUser});
    for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext())
        rows.push_back(std::to_wstring(GetFieldInt(GetField(*rs, L"ID"))) + L"/" +
                       std::to_wstring(GetFieldInt(GetField(*rs, L"GroupDirID"))) + L"/" +
                       std::to_wstring(GetFieldInt(GetField(*rs, L"ChannelID"))) + L"/" +
                       std::to_wstring(GetFieldInt(GetField(*rs, L"DevID"))));
    rs->Close();
    std::sort(rows.begin(), rows.end());
    std::wstring out;
    for (auto& r : rows) out += r + L";";
    return out;
}

// The preview's device tree and poll-group tree over a small model: "Gate"
// (logged in, reports 2 channels) with Cam1, Cam2 and Cam3 (beyond the count),
// "Yard" (not logged in) with Cam9; admin's group "Hall" (10 s) holds Cam1, and
// bob's group "Ops" is in the database only.
class GroupPollEditorTest : public LocalSetupTest {
protected:
    void SetUp() override {
        LocalSetupTest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so the failure has to be
        // asked for before building on a database that may not be open. TearDown still runs in
        // that case.
        if (HasFatalFailure()) return;
        theApp.m_strCurUser = L"admin";
        _AREA_INFO__* area = NewAreaInfo();
        area->AreaID = 1;
        AddAreaInfo(area);
        // Gate reports 2 channels, numbers 0 and 1. Cam3 has number 2 and so lies beyond the
        // count, although it has a row and a node like the others.
        _SERVER_INFO__* gate = AddServer(1, L"Gate", true, 2);
        _SERVER_INFO__* yard = AddServer(2, L"Yard", false, 0);
        _CHANNEL_INFO__* cams[] = {AddChannel(101, 1, 0, L"Cam1"), AddChannel(102, 1, 1, L"Cam2"),
                                   AddChannel(103, 1, 2, L"Cam3"), AddChannel(201, 2, 0, L"Cam9")};

        host_.CreateEx(0, AfxRegisterWndClass(0), L"preview", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0);
        const DWORD style = WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
        devTree_.Create(style, CRect(0, 0, 150, 300), &host_, 1);
        grpTree_.Create(style, CRect(150, 0, 300, 300), &host_, 2);
        HTREEITEM root = devTree_.InsertItem(L"All", 1, 1);
        devTree_.SetItemData(root, DWORD_PTR(area));
        for (_SERVER_INFO__* s : {gate, yard}) {
            HTREEITEM dev = devTree_.InsertItem(s->ServerName, 2, 2, root);
            devTree_.SetItemData(dev, DWORD_PTR(s));
            for (_CHANNEL_INFO__* c : cams) {
                if (c->DevID != s->DevID) continue;
                // The image here depends on the login alone, so Cam3 gets 4 like Cam1 and Cam2.
                // The editor's own rule, which also looks at the reported count, is tested on the
                // poll-group tree.
                int image = s->LoggedIn ? 4 : 12;
                HTREEITEM ch = devTree_.InsertItem(c->ChName, image, image, dev);
                devTree_.SetItemData(ch, DWORD_PTR(c));
            }
        }
        // The new row's ID is kept in hall_ and set on the node below, and AddHallEntry needs both
        // the ID and the node, so the first entry is added after them.
        hall_ = int(ExecuteInsert(L"INSERT INTO GroupPollDirMng (GroupDirName, DelayTime, UserName) VALUES (?, ?, ?)",
                                  {L"Hall", 10, L"admin"}));
        ExecuteInsert(L"INSERT INTO GroupPollDirMng (GroupDirName, DelayTime, UserName) VALUES (?, ?, ?)",
                      {L"Ops", 5, L"bob"});
        HTREEITEM groot = grpTree_.InsertItem(GetLangString(lang::kPollGroupsGroupTreeRoot), 0, 0);
        grpTree_.SetItemData(groot, DWORD_PTR(-1));
        hallNode_ = grpTree_.InsertItem(L"Hall", 9, 9, groot);
        grpTree_.SetItemData(hallNode_, DWORD_PTR(hall_));
        AddHallEntry(L"Gate_Cam1", 101, 1);
        // Comes last, when both trees are filled, because the editor copies them through this link
        // as its page opens.
        PreviewTrees() = {&devTree_, &grpTree_};
    }
    // An entry of Hall as the preview loads it: row, list record and preview node.
    void AddHallEntry(const wchar_t* name, int channelId, int devId) {
        _GROUP_CHN_INFO_* entry = NewGroupChannel();
        // The row goes in first, since its ID becomes the entry's ID.
        entry->EntryID = int(ExecuteInsert(
            L"INSERT INTO GroupPollChnMng (ChannelName, GroupDirID, ChannelID, DevID) VALUES (?, ?, ?, ?)",
            {name, hall_, channelId, devId}));
        entry->GroupID = hall_;
        entry->ChannelID = channelId;
        entry->DevID = devId;
        entry->TreeItem = grpTree_.InsertItem(name, 5, 5, hallNode_);
        // Node and entry point at each other: the item data is the entry, and TreeItem is the
        // node. TreeGroups checks both directions, so setting one alone would fail the comparison.
        grpTree_.SetItemData(entry->TreeItem, DWORD_PTR(entry));
        AddGroupChannel(entry);
    }
    // What the preview does when a device logs in with another channel count: its
    // channel rows and poll rows go, its channel nodes go from the device tree and
    // every mirror of it, its entries' nodes from the poll-group tree, then the
    // entries and the channel records are freed.
    void DropChannelsOfDevice(int devId) {
        for (LPCWSTR sql : {L"DELETE FROM [CarmeraInfoMng] WHERE DevID = ?", L"DELETE FROM [GroupPollChnMng] WHERE DevID = ?"})
            ExecuteSql(sql, {devId});
        HTREEITEM root = devTree_.GetRootItem();
        for (HTREEITEM d = root ? devTree_.GetChildItem(root) : nullptr; d; d = devTree_.GetNextSiblingItem(d)) {
            if (reinterpret_cast<_SERVER_INFO__*>(devTree_.GetItemData(d))->DevID != devId) continue;
            // Takes the first child until none is left, because a deleted node can no longer be
            // asked for its sibling.
            while (HTREEITEM c = devTree_.GetChildItem(d)) {
                // The channel record's address is how a mirror finds its copy of the node. It has
                // to be read before the node goes, and the records may be freed only after the
                // mirrors have been cleared, as at the end of this method.
                const DWORD_PTR data = devTree_.GetItemData(c);
                const auto& mirrors = MirrorTrees();
                for (INT_PTR i = 0; i < mirrors.GetSize(); ++i)
                    if (HTREEITEM other = FindTreeItemByData(*mirrors[i], nullptr, data)) mirrors[i]->DeleteItem(other);
                devTree_.DeleteItem(c);
            }
        }
        // The IDs are gathered under the lock and the entries removed after it is released, so the
        // list is not changed while it is being walked. The nodes go first, since TreeItem cannot
        // be read once the entry is freed.
        std::vector<int> entries;
        g_csGroupChn.Lock();
        for (POSITION pos = g_GroupChnList.GetHeadPosition(); pos;) {
            _GROUP_CHN_INFO_* e = g_GroupChnList.GetNext(pos);
            if (e->DevID != devId) continue;
            grpTree_.DeleteItem(e->TreeItem);
            entries.push_back(e->EntryID);
        }
        g_csGroupChn.Unlock();
        for (int id : entries) RemoveGroupChannel(id);
        RemoveChannelsOfServer(devId);
    }
    void TearDown() override {
        // The link is emptied before the windows it points to are destroyed, and the base class
        // closes the database last. If SetUp stopped early, the host was not created and
        // DestroyWindow does nothing.
        PreviewTrees() = PreviewTreeLink();
        host_.DestroyWindow();
        RemoveAllModelRecords();
        LocalSetupTest::TearDown();
    }
    // The reported count is stored in a byte, so it must stay within 0 to 255. The channel row
    // count is 3 for any server, also for Yard, which has one channel here.
    static _SERVER_INFO__* AddServer(int id, const wchar_t* name, bool loggedIn, int reported) {
        _SERVER_INFO__* s = NewServerInfo();
        s->DevID = id;
        wcscpy_s(s->ServerName, name);
        s->LoggedIn = loggedIn;
        s->ChannelRows = 3;
        s->DevInfo.channelCount = BYTE(reported);
        AddServerInfo(s);
        return s;
    }
    static _CHANNEL_INFO__* AddChannel(int id, int dev, int number, const wchar_t* name) {
        _CHANNEL_INFO__* c = NewChannelInfo();
        c->ChannelID = id;
        c->DevID = dev;
        c->ChNo = number;
        wcscpy_s(c->ChName, name);
        c->LiveHandle = -1;
        c->WallIndex = -1;
        AddChannelInfo(c);
        return c;
    }
    // The four places agree: database, g_GroupChnList, the editor's tree and the preview's.
    void ExpectInStep(CDlgLocalsetupGroupPoll& page, const char* when) {
        // The trace adds the name of the step to a failed comparison, which otherwise would point
        // at the same three lines for each command tested.
        SCOPED_TRACE(when);
        EXPECT_EQ(TreeGroups(page.m_treeGroup, false), DbGroups(true));
        EXPECT_EQ(TreeGroups(grpTree_, true), DbGroups(false));
        EXPECT_EQ(ListEntries(), DbEntries());
    }
    // The editor's device-tree node of a channel.
    HTREEITEM DevNode(CDlgLocalsetupGroupPoll& page, const wchar_t* name) { return FindByText(page.m_treeDevice, name); }

    CWnd host_;
    CXTreeCtrl devTree_;
    CTreeCtrl grpTree_;
    HTREEITEM hallNode_ = nullptr;
    int hall_ = 0;
};

// Script steps: wait for the name dialog with that caption, fill it and press OK.
void AnswerNameDialog(Script& s, int caption, const wchar_t* name, int dwellIndex = -1) {
    // The steps run after this function has returned, so the values are captured by copy. The name
    // is copied as a pointer, so it must stay valid until then, as the string literals passed here
    // do.
    s.Then([caption] { return mfctest::FindDialog(GetLangString(caption)) != nullptr; }, [=] {
        HWND dlg = mfctest::FindDialog(GetLangString(caption));
        ::SetDlgItemTextW(dlg, caption == 625 ? IDC_LSC_NAME : IDC_LSD_NAME, name);
        // An index of -1 leaves the dwell time the dialog has chosen. The message sets the
        // selection without a change notification, so the new time counts only as far as the
        // dialog reads the list on OK.
        if (dwellIndex >= 0) ::SendDlgItemMessageW(dlg, IDC_LSD_DWELL, CB_SETCURSEL, dwellIndex, 0);
        PostClick(dlg, IDOK);
    });
    s.Then([caption] { return mfctest::FindDialog(GetLangString(caption)) == nullptr; }, [] {});
}

// Takes the place of the right-click and the menu: it sets the item the click would have picked
// and posts the command. The item is set at once but the command waits in the queue, so after
// several calls in one step the commands find the item of the last one.
void Command(CDlgLocalsetupGroupPoll& page, int id, HTREEITEM item) {
    page.m_hRClickItem = item;
    ::PostMessageW(page.m_hWnd, WM_COMMAND, id, 0);
}

}  // namespace

// Adds, drops, renames, cancels, deletes and edits in one session and compares the four places
// after each change. One long run also shows that a command leaves the editor fit for the next
// one.
TEST_F(GroupPollEditorTest, EveryCommandKeepsDatabaseListAndBothTreesInStep) {
    CDlgLocalsetupBase frame;
    CDlgLocalsetupGroupPoll& page = frame.m_dlgGroupPoll;
    std::vector<std::wstring> boxes;
    HTREEITEM door = nullptr;
    Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); }, [&] {
        rig::Click(frame.m_hWnd, IDC_LS_BTN_GROUP);
        ExpectInStep(page, "opened");
        // One root, two devices and four channels make 7 nodes in either tree.
        EXPECT_EQ(page.m_treeDevice.GetCount(), devTree_.GetCount());
        EXPECT_EQ(page.m_treeDevice.m_nDragMode, 3);
        EXPECT_TRUE(page.m_treeDevice.m_bEnableDrag);
        HTREEITEM cam1 = FindByText(page.m_treeGroup, L"Gate_Cam1");
        ASSERT_TRUE(cam1);
        // The preview's node was made with image 5, so the 4 shows that the editor works out the
        // image for its copy instead of taking over the old one.
        EXPECT_EQ(ImageOf(page.m_treeGroup, cam1), 4);  // relabelled: Gate is logged in
        EXPECT_TRUE(FindByText(page.m_treeGroup, L"Hall_10s"));
        EXPECT_FALSE(FindByText(page.m_treeGroup, L"Ops_5s"));  // bob's
        Command(page, ID_POLL_EDITOR_ADD_GROUP, page.m_treeGroup.GetRootItem());
    });
    AnswerNameDialog(s, 622, L"Door");  // default dwell time
    s.Then([] { return true; }, [&] {
        ExpectInStep(page, "group added");
        door = FindByText(page.m_treeGroup, L"Door_5s");
        ASSERT_TRUE(door);
        page.AddChannelToGroup(DevNode(page, L"Cam2"), door);
        ExpectInStep(page, "Cam2 dropped on the group");
        // Dropping on a channel node adds to that channel's group, at its end.
        page.AddChannelToGroup(DevNode(page, L"Cam9"), FindByText(page.m_treeGroup, L"Gate_Cam2"));
        page.AddChannelToGroup(DevNode(page, L"Cam3"), door);
        ExpectInStep(page, "Cam9 and Cam3 dropped");
        // Cam2 was dropped first and has to stay the group's first child after Cam9 and Cam3. The
        // label is made of the device's and the channel's name.
        EXPECT_EQ(page.m_treeGroup.GetItemText(page.m_treeGroup.GetChildItem(door)), L"Gate_Cam2");
        // Preview images: online 4; not logged in, or beyond the reported count, 12.
        EXPECT_EQ(ImageOf(grpTree_, FindByText(grpTree_, L"Gate_Cam2")), 4);
        EXPECT_EQ(ImageOf(grpTree_, FindByText(grpTree_, L"Yard_Cam9")), 12);
        EXPECT_EQ(ImageOf(grpTree_, FindByText(grpTree_, L"Gate_Cam3")), 12);
        // The editor's node takes the dragged node's selected image.
        EXPECT_EQ(ImageOf(page.m_treeGroup, FindByText(page.m_treeGroup, L"Yard_Cam9")), 12);
        Command(page, ID_POLL_EDITOR_RENAME_CHANNEL, FindByText(page.m_treeGroup, L"Gate_Cam2"));
    });
    AnswerNameDialog(s, 625, L"Lobby");
    s.Then([] { return true; }, [&] {
        ExpectInStep(page, "renamed");
        EXPECT_TRUE(FindByText(grpTree_, L"Lobby"));
        Command(page, ID_POLL_EDITOR_DELETE_CHANNEL, FindByText(page.m_treeGroup, L"Lobby"));
    });
    AnswerBox(s, &boxes, IDCANCEL);  // nothing changes
    s.Then([] { return !MessageBoxUp(); }, [&] {
        EXPECT_TRUE(FindByText(page.m_treeGroup, L"Lobby"));
        Command(page, ID_POLL_EDITOR_DELETE_CHANNEL, FindByText(page.m_treeGroup, L"Lobby"));
    });
    AnswerBox(s, &boxes, IDOK);
    s.Then([] { return !MessageBoxUp(); }, [&] {
        ExpectInStep(page, "channel deleted");
        // The item of the right-click was the node just deleted. Left in place, the handle would
        // let a later command work on a node that no longer exists.
        EXPECT_EQ(page.m_hRClickItem, nullptr);
        EXPECT_FALSE(FindByText(grpTree_, L"Lobby"));
        Command(page, ID_POLL_EDITOR_EDIT_GROUP, FindByText(page.m_treeGroup, L"Hall_10s"));
    });
    // Index 4 is the last of the five dwell times, 30 seconds, so Hall_10s becomes Hall2_30s and
    // the stored delay read at the end is 30.
    AnswerNameDialog(s, 623, L"Hall2", 4);  // 30 s
    s.Then([] { return true; }, [&] {
        ExpectInStep(page, "group edited");
        EXPECT_TRUE(FindByText(page.m_treeGroup, L"Hall2_30s"));
        Command(page, ID_POLL_EDITOR_DELETE_GROUP, door);
    });
    AnswerBox(s, &boxes, IDOK);
    s.Then([] { return !MessageBoxUp(); }, [&] {
        ExpectInStep(page, "group deleted");
        EXPECT_FALSE(FindByText(grpTree_, L"Door"));
        ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
    });
    s.Run([&] { frame.DoModal(); }, 20000);
    ASSERT_TRUE(s.Finished());
    // Cam9 was in Door, so its row has to go with the group. Bob's group shows that the deletion
    // kept to the one group asked for.
    EXPECT_EQ(CountRows(L"SELECT ID FROM GroupPollChnMng WHERE ChannelID = 201"), 0);  // went with Door
    EXPECT_EQ(CountRows(L"SELECT ID FROM GroupPollDirMng WHERE UserName = 'bob'"), 1);
    EXPECT_EQ(GetPollGroupDelay(hall_), 30);
    std::wstring deleteChannel = GetLangString(lang::kSureWantRemoveChannel).GetString();
    EXPECT_EQ(boxes, (std::vector<std::wstring>{deleteChannel, deleteChannel, GetLangString(lang::kSureWantDeletePoll).GetString()}));
}

// Gate comes back with another channel count while the editor is open, once
// while its rename dialog is up: the preview drops Gate's channels and entries.
// The editor's nodes of them then change no other entry, and go.
TEST_F(GroupPollEditorTest, EntriesThePreviewDropsLeaveOtherEntriesAlone) {
    // A second entry of Gate, so that two nodes go stale: one while its own rename dialog is open,
    // the other before a command on it starts.
    AddHallEntry(L"Gate_Cam3", 103, 1);
    CDlgLocalsetupBase frame;
    CDlgLocalsetupGroupPoll& page = frame.m_dlgGroupPoll;
    HTREEITEM cam1 = nullptr, cam3 = nullptr;
    std::wstring after;
    const int renameCaption = 625;
    Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); }, [&] {
        rig::Click(frame.m_hWnd, IDC_LS_BTN_GROUP);
        cam1 = FindByText(page.m_treeGroup, L"Gate_Cam1");
        cam3 = FindByText(page.m_treeGroup, L"Gate_Cam3");
        ASSERT_TRUE(cam1 && cam3);
        Command(page, ID_POLL_EDITOR_RENAME_CHANNEL, cam1);
    });
    s.Then([&] { return mfctest::FindDialog(GetLangString(renameCaption)) != nullptr; }, [&] {
        DropChannelsOfDevice(1);
        // The editor's device tree lost Gate's channels with the preview's.
        EXPECT_FALSE(DevNode(page, L"Cam1"));
        EXPECT_FALSE(DevNode(page, L"Cam3"));
        // A new entry, whose record may take the place of a freed one.
        page.AddChannelToGroup(DevNode(page, L"Cam9"), FindByText(page.m_treeGroup, L"Hall_10s"));
        // The state to keep is taken after the drop and after Cam9 was added. If the stale node
        // led to the wrong entry, Cam9's name or row would change and differ from this text.
        after = DbEntries() + ListEntries() + DbGroups(false);
        // Makes sure that Cam9 really was added; without a new entry there would be nothing the
        // rename could hit by mistake.
        EXPECT_NE(after.find(L"Yard_Cam9"), std::wstring::npos);
        HWND dlg = mfctest::FindDialog(GetLangString(renameCaption));
        ::SetDlgItemTextW(dlg, IDC_LSC_NAME, L"Renamed");
        PostClick(dlg, IDOK);
    });
    s.Then([&] { return !mfctest::FindDialog(GetLangString(renameCaption)); }, [&] {
        // The rename was confirmed for an entry that is gone. Nothing may change in the database
        // or the list, and the node it was asked for disappears from the editor.
        EXPECT_EQ(DbEntries() + ListEntries() + DbGroups(false), after);
        EXPECT_FALSE(FindByText(page.m_treeGroup, L"Renamed"));
        EXPECT_FALSE(FindByText(page.m_treeGroup, L"Gate_Cam1"));
        // A command on a node already stale may ask first; the answer changes nothing.
        Command(page, ID_POLL_EDITOR_DELETE_CHANNEL, cam3);
    });
    // Either course is accepted: the command may show its question first or drop the stale node
    // without one. The step after this waits for the box to close in both cases.
    s.Then([&] { return MessageBoxUp() || !FindByText(page.m_treeGroup, L"Gate_Cam3"); }, [&] {
        if (HWND box = MessageBoxUp()) PostClick(box, IDOK);
    });
    s.Then([&] { return !MessageBoxUp(); }, [&] {
        EXPECT_EQ(DbEntries() + ListEntries() + DbGroups(false), after);
        EXPECT_FALSE(FindByText(page.m_treeGroup, L"Gate_Cam3"));
        ExpectInStep(page, "Gate's entries dropped");
        ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
    });
    s.Run([&] { frame.DoModal(); }, 20000);
    ASSERT_TRUE(s.Finished());
    // The closed editor's device tree is no mirror any more.
    const auto& mirrors = MirrorTrees();
    for (INT_PTR i = 0; i < mirrors.GetSize(); ++i) EXPECT_NE(mirrors[i], &page.m_treeDevice);
}

// Gate's channels dropped by the preview while the user drags Cam1 out of the
// editor's device tree: the drag ends with its node, and nothing lands.
TEST_F(GroupPollEditorTest, ADraggedChannelThePreviewDropsIsNotAdded) {
    CDlgLocalsetupBase frame;
    CDlgLocalsetupGroupPoll& page = frame.m_dlgGroupPoll;
    std::wstring before;
    Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); }, [&] {
        rig::Click(frame.m_hWnd, IDC_LS_BTN_GROUP);
        HTREEITEM cam1 = DevNode(page, L"Cam1");
        ASSERT_TRUE(cam1);
        CXTreeCtrl& tree = page.m_treeDevice;
        // Dates the button press 100 ticks before now, by the tree's own clock, as if the button
        // had been held for a while before the drag began.
        tree.m_dwPressTick = CXTreeCtrl::s_pfnGetTickCount() - 100;
        NMTREEVIEW nm{};
        nm.hdr.hwndFrom = tree.m_hWnd;
        nm.hdr.idFrom = UINT_PTR(tree.GetDlgCtrlID());
        nm.hdr.code = TVN_BEGINDRAG;
        nm.itemNew.hItem = cam1;
        nm.itemNew.lParam = LPARAM(tree.GetItemData(cam1));
        // The notification goes to the page, the tree's parent, as a real one would. The check
        // after it makes sure the drag did start, since the rest proves nothing without one.
        page.SendMessage(WM_NOTIFY, nm.hdr.idFrom, LPARAM(&nm));
        ASSERT_TRUE(tree.m_bDragging);
        DropChannelsOfDevice(1);
        // Taken after the channels are dropped, because their rows and entries are meant to go;
        // what must not be added is a new entry for Cam1.
        before = DbEntries() + ListEntries();
        EXPECT_FALSE(tree.m_bDragging);
        EXPECT_EQ(tree.m_hDragItem, nullptr);
        EXPECT_NE(::GetCapture(), tree.m_hWnd);
        // Released over the group tree.
        CRect target;
        page.m_treeGroup.GetWindowRect(&target);
        CPoint p = target.CenterPoint();
        // The message carries a point in the device tree's own coordinates even though the mouse
        // is over the group tree, as it does while a window holds the capture.
        tree.ScreenToClient(&p);
        tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
    });
    s.Run([&] { frame.DoModal(); }, 20000);
    ASSERT_TRUE(s.Finished());
    // Compared after the frame has closed. WM_CLOSE was posted after the button release, so a drop
    // message posted by that release would have been handled before the frame went.
    EXPECT_EQ(DbEntries() + ListEntries(), before);
}

// The order of the cases matters. The wrong target and the duplicate come first, because once the
// entry table is full each drop is refused for that reason. The group limit comes last, as filling
// the table changes the text compared earlier.
TEST_F(GroupPollEditorTest, RefusalsShowTheirTextAndChangeNothing) {
    CDlgLocalsetupBase frame;
    CDlgLocalsetupGroupPoll& page = frame.m_dlgGroupPoll;
    std::vector<std::wstring> boxes;
    std::wstring before;
    // Each refusal runs from a timer of its own: it waits in a message box.
    Script s;
    HTREEITEM hall = nullptr;
    s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); }, [&] {
        rig::Click(frame.m_hWnd, IDC_LS_BTN_GROUP);
        hall = FindByText(page.m_treeGroup, L"Hall_10s");
        before = DbGroups(true) + ListEntries();
        Later([&] { page.AddChannelToGroup(DevNode(page, L"Cam2"), page.m_treeGroup.GetRootItem()); });
    });
    AnswerBox(s, &boxes);
    s.Then([] { return !MessageBoxUp(); }, [&] {
        Later([&] { page.AddChannelToGroup(DevNode(page, L"Cam2"), nullptr); });
    });
    AnswerBox(s, &boxes);
    s.Then([] { return !MessageBoxUp(); }, [&] {
        // Cam1 is in Hall already: neither Hall nor another group takes it again.
        Later([&] { page.AddChannelToGroup(DevNode(page, L"Cam1"), hall); });
    });
    AnswerBox(s, &boxes);
    s.Then([] { return !MessageBoxUp(); }, [&] {
        EXPECT_EQ(DbGroups(true) + ListEntries(), before);
        // 64 entry rows in the table (all users): every drop is refused.
        for (int i = CountTableRows(L"GroupPollChnMng"); i < 64; ++i)
            ExecuteSql(L"INSERT INTO GroupPollChnMng (ChannelName, GroupDirID, ChannelID, DevID) VALUES ('x', 999, ?, 9)",
                       {5000 + i});
        // The filler rows belong to group 999 and do not appear in the editor, yet they count:
        // with 64 rows in the table Hall takes no more, although it holds a single entry.
        Later([&] { page.AddChannelToGroup(DevNode(page, L"Cam2"), hall); });
    });
    AnswerBox(s, &boxes);
    s.Then([] { return !MessageBoxUp(); }, [&] {
        EXPECT_EQ(CountTableRows(L"GroupPollChnMng"), 64);
        // 63 group rows: a 64th is added; then the add is refused without a dialog.
        for (int i = CountTableRows(L"GroupPollDirMng"); i < 63; ++i)
            ExecuteSql(L"INSERT INTO GroupPollDirMng (GroupDirName, DelayTime, UserName) VALUES ('g', 5, 'bob')");
        Command(page, ID_POLL_EDITOR_ADD_GROUP, nullptr);
    });
    AnswerNameDialog(s, 622, L"Last");
    s.Then([] { return true; }, [&] {
        // The limit allows exactly 64 rows: adding at 63 works, and the next attempt at 64 is
        // refused. Most of the rows are bob's, which shows that the limit is shared by all users.
        EXPECT_EQ(CountTableRows(L"GroupPollDirMng"), 64);
        EXPECT_TRUE(FindByText(page.m_treeGroup, L"Last_5s"));
        Command(page, ID_POLL_EDITOR_ADD_GROUP, nullptr);
    });
    AnswerBox(s, &boxes);
    s.Then([] { return !MessageBoxUp(); }, [&] {
        EXPECT_FALSE(mfctest::FindDialog(GetLangString(lang::kAddGroupPollMenu)));
        EXPECT_EQ(CountTableRows(L"GroupPollDirMng"), 64);
        ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
    });
    s.Run([&] { frame.DoModal(); }, 20000);
    ASSERT_TRUE(s.Finished());
    auto text = [](int i) { return std::wstring(GetLangString(i).GetString()); };
    // In order: dropped on the root, dropped on nothing, channel already in a group, entry table
    // full, group table full. The first two give the same text, as neither names a group.
    EXPECT_EQ(boxes, (std::vector<std::wstring>{text(629), text(629), text(631), text(633), text(632)}));
}

TEST_F(GroupPollEditorTest, ReadOnlyWhilePolling) {
    // Set before the frame opens, so the page starts out read-only; polling that starts later is
    // the next test.
    g_polling = true;
    CDlgLocalsetupBase frame;
    CDlgLocalsetupGroupPoll& page = frame.m_dlgGroupPoll;
    std::wstring before;
    HTREEITEM marker = nullptr;
    Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); }, [&] {
        rig::Click(frame.m_hWnd, IDC_LS_BTN_GROUP);
        EXPECT_FALSE(page.m_treeDevice.m_bEnableDrag);
        before = DbGroups(true) + ListEntries();
        // A right-click neither picks an item nor opens a menu.
        marker = page.m_treeGroup.GetRootItem();
        page.m_hRClickItem = marker;
        rig::Notify(page.m_hWnd, page.m_treeGroup.m_hWnd, NM_RCLICK);
        EXPECT_EQ(page.m_hRClickItem, marker);
        // Commands that arrive anyway and drops change nothing and ask nothing.
        Command(page, ID_POLL_EDITOR_ADD_GROUP, marker);
        Command(page, ID_POLL_EDITOR_DELETE_GROUP, FindByText(page.m_treeGroup, L"Hall_10s"));
        Command(page, ID_POLL_EDITOR_DELETE_CHANNEL, FindByText(page.m_treeGroup, L"Gate_Cam1"));
        page.AddChannelToGroup(DevNode(page, L"Cam2"), FindByText(page.m_treeGroup, L"Hall_10s"));
    });
    // Two steps without work of their own let the posted commands be handled before the checks. A
    // box or a dialog opened by one of them would still be up then and be found.
    s.Then([] { return true; }, [] {});
    s.Then([] { return true; }, [&] {
        EXPECT_FALSE(MessageBoxUp());
        EXPECT_FALSE(mfctest::FindDialog(GetLangString(lang::kAddGroupPollMenu)));
        EXPECT_EQ(DbGroups(true) + ListEntries(), before);
        ExpectInStep(page, "polling");
        ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
    });
    s.Run([&] { frame.DoModal(); });
    ASSERT_TRUE(s.Finished());
}

// Polling started while the editor's prompt is up: the answer changes nothing, as a
// command that arrives while polling runs.
TEST_F(GroupPollEditorTest, PollingStartedDuringAPromptKeepsEverything) {
    struct Case {
        const char* name;
        int command;
        const wchar_t* node;
        int caption;  // of the name dialog; 0: the message box asks
        int nameField;
    };
    const Case cases[] = {
        {"add group", ID_POLL_EDITOR_ADD_GROUP, nullptr, 622, IDC_LSD_NAME},
        {"delete group", ID_POLL_EDITOR_DELETE_GROUP, L"Hall_10s", 0, 0},
        {"edit group", ID_POLL_EDITOR_EDIT_GROUP, L"Hall_10s", 623, IDC_LSD_NAME},
        {"delete channel", ID_POLL_EDITOR_DELETE_CHANNEL, L"Gate_Cam1", 0, 0},
        {"rename channel", ID_POLL_EDITOR_RENAME_CHANNEL, L"Gate_Cam1", 625, IDC_LSC_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_polling = false;
        CDlgLocalsetupBase frame;
        CDlgLocalsetupGroupPoll& page = frame.m_dlgGroupPoll;
        // Database, list and both trees in one string, so a change in any one of them shows, even
        // where the others were left alone.
        auto state = [&] {
            return DbGroups(true) + ListEntries() + TreeGroups(page.m_treeGroup, false) + TreeGroups(grpTree_, true);
        };
        // Some commands ask in a dialog with a name field, others in a message box. Caption 0
        // stands for the box, so one script serves all five cases.
        auto prompt = [&c]() -> HWND {
            return c.caption ? mfctest::FindDialog(GetLangString(c.caption)) : MessageBoxUp();
        };
        std::wstring before;
        Script s;
        s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); }, [&] {
            rig::Click(frame.m_hWnd, IDC_LS_BTN_GROUP);
            before = state();
            Command(page, c.command, c.node ? FindByText(page.m_treeGroup, c.node) : page.m_treeGroup.GetRootItem());
        });
        s.Then([&] { return prompt() != nullptr; }, [&] {
            HWND dlg = prompt();
            if (c.nameField) ::SetDlgItemTextW(dlg, c.nameField, L"Renamed");
            // Set after the prompt is up and before it is answered, so the command has already
            // passed its check at the start and has to look again after the answer.
            g_polling = true;
            PostClick(dlg, IDOK);
        });
        s.Then([&] { return !prompt(); }, [&] {
            EXPECT_EQ(state(), before);
            ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
        });
        s.Run([&] { frame.DoModal(); }, 20000);
        ASSERT_TRUE(s.Finished());
        // The cases share one database, and the later ones look for Hall_10s and Gate_Cam1 by
        // name. After a case that changed them the rest would fail for that reason alone, so the
        // test stops here.
        ASSERT_FALSE(HasFailure()) << "the next cases need the rows kept";
    }
}

// The channel rows of a group the database refuses to delete: the group row stays
// too, and so do its nodes in both trees and its entries.
TEST_F(GroupPollEditorTest, AGroupWhoseChannelRowsStayIsKeptWhole) {
    // The trigger guards the entry rows but not the group row, which the database would still
    // delete. It stays only if the editor gives up once the entries cannot be removed.
    ASSERT_TRUE(ExecuteSql(L"CREATE TRIGGER refuse_entry_delete BEFORE DELETE ON GroupPollChnMng "
                           L"BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    std::vector<CString> errors;
    SetDbErrorSink([&](const CString& m) { errors.push_back(m); });
    CDlgLocalsetupBase frame;
    CDlgLocalsetupGroupPoll& page = frame.m_dlgGroupPoll;
    std::wstring before;
    std::vector<std::wstring> boxes;
    Script s;
    s.Then([&] { return frame.GetSafeHwnd() && frame.IsWindowVisible(); }, [&] {
        rig::Click(frame.m_hWnd, IDC_LS_BTN_GROUP);
        // Taken before the command and compared after the error, with both trees included, so a
        // node removed too early shows even when the rows are intact.
        before = DbGroups(true) + ListEntries() + TreeGroups(page.m_treeGroup, false) + TreeGroups(grpTree_, true);
        Command(page, ID_POLL_EDITOR_DELETE_GROUP, FindByText(page.m_treeGroup, L"Hall_10s"));
    });
    AnswerBox(s, &boxes, IDOK);
    // Waits for the reported error as well as for the closed box, because the deletion starts only
    // after the question has been answered.
    s.Then([&] { return !MessageBoxUp() && !errors.empty(); }, [&] {
        EXPECT_EQ(DbGroups(true) + ListEntries() + TreeGroups(page.m_treeGroup, false) + TreeGroups(grpTree_, true),
                  before);
        ExpectInStep(page, "refused");
        ::PostMessageW(frame.m_hWnd, WM_CLOSE, 0, 0);
    });
    s.Run([&] { frame.DoModal(); }, 20000);
    SetDbErrorSink([](const CString& m) { ADD_FAILURE() << "database: " << CW2A(m, CP_UTF8); });
    ASSERT_TRUE(s.Finished());
    EXPECT_EQ(CountRows(L"SELECT ID FROM GroupPollDirMng WHERE ID = ?", {hall_}), 1);
}
