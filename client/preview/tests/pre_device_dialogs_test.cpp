// The area and channel name dialogs and the alarm linkage dialog, each run modally
// with a script acting on its controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alarm_reactions.h"
#include "client_languages.h"
#include "device_tree_fixture.h"
#include "lang_ids.h"
#include "pre_device_dialogs.h"
#include "testkit.h"
#include "text_check.h"
#include "winrig.h"

using namespace treetest;
using mfctest::PostClick;
using mfctest::Script;

namespace {

// Adds nothing to the database fixture; the separate name groups the tests of the two name
// dialogs.
class TreeDialogTest : public DatabaseFixture {};

// Types text into an edit as the keyboard would (its limit applies).
void Type(HWND dlg, int id, const std::wstring& text) {
    // WM_SETTEXT is not held to the edit's text limit, while EM_REPLACESEL is. Clearing with the
    // first and inserting with the second therefore cuts long text off as typing would: 32
    // characters typed in the cases below come out as 31.
    HWND edit = ::GetDlgItem(dlg, id);
    ::SendMessageW(edit, WM_SETTEXT, 0, LPARAM(L""));
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, LPARAM(text.c_str()));
}

// Ends each recorded box text with a line break, so a single comparison checks the number, order
// and wording of the boxes. Boxes "a" and "b" give "a\nb\n", and no box gives an empty string.
std::wstring Boxes() {
    std::wstring all;
    for (const Box& b : g_boxes) all += b.text + L"\n";
    return all;
}

}  // namespace

// Runs the add mode once per table row. A refused name must leave the dialog open and produce one
// box and no id; an accepted one must close it and leave a matching row.
TEST_F(TreeDialogTest, AreaDialogChecksTheNameAndStoresTheRow) {
    struct Case {
        const char* name;
        std::wstring typed;
        std::vector<int> refusal;  // language strings of the refusal, joined by a space; none: accepted
        // Expected in both the dialog's member and the database row. Refused cases leave the loop
        // body before it is compared.
        std::wstring stored;
    } cases[] = {
        {"empty", L"", {135}, L""},
        {"quote", L"a'b", {32, 918}, L""},
        {"spaces only", L"   ", {}, L"   "},
        {"31 characters", std::wstring(31, L'n'), {}, std::wstring(31, L'n')},
        {"32 typed", std::wstring(32, L'm'), {}, std::wstring(31, L'm')},
        {"same as the root", L"Device list", {}, L"Device list"},
    };
    // The fixture is set up once for the whole test, so rows accepted by earlier cases are still
    // in the table. Only the box list is emptied per case, which keeps the box checks independent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_boxes.clear();
        CDlgPreAreaCfg dlg;
        dlg.m_nMode = CDlgPreAreaCfg::kAdd;
        dlg.m_nParentAreaID = 1;
        dlg.m_strParentName = L"Device List";
        // Filled while the window exists and compared after DoModal has returned, when the
        // controls can no longer be read.
        std::wstring caption, parent;
        bool readOnly = false;
        Script s;
        // The handle is null until DoModal has created the window, so it is tested before
        // IsWindowVisible, which needs a window.
        s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
               [&] {
                   caption = rig::Text(dlg.m_hWnd);
                   parent = rig::Text(dlg.m_hWnd, IDC_AREA_PARENT);
                   readOnly =
                       (::GetWindowLongW(::GetDlgItem(dlg.m_hWnd, IDC_AREA_PARENT), GWL_STYLE) & ES_READONLY) != 0;
                   Type(dlg.m_hWnd, IDC_AREA_NAME, c.typed);
                   PostClick(dlg.m_hWnd, IDOK);
               });
        // An accepted name ends the dialog on OK. After a refusal it stays open, so a second step
        // has to cancel it or DoModal would not return.
        if (!c.refusal.empty())
            s.Then([] { return !g_boxes.empty(); },
                   [&] {
                       EXPECT_TRUE(dlg.IsWindowVisible());
                       EXPECT_EQ(rig::Text(dlg.m_hWnd, IDC_AREA_NAME), c.typed);  // the operator's text stays
                       PostClick(dlg.m_hWnd, IDCANCEL);
                   });
        INT_PTR result = 0;
        s.Run([&] { result = dlg.DoModal(); });
        // Fatal, because the captured values below mean nothing if a step did not run.
        ASSERT_TRUE(s.Finished());
        EXPECT_EQ(caption, GetLangString(lang::kAddAreaDialogCaptionMode).GetString());
        EXPECT_EQ(parent, L"Device List");
        EXPECT_TRUE(readOnly);
        if (!c.refusal.empty()) {
            // Builds the expected text from the table: the empty name expects string 135 alone,
            // the quote expects string 32, a space and string 918.
            CString refusal = GetLangString(c.refusal[0]);
            if (c.refusal.size() > 1) refusal += L" " + GetLangString(c.refusal[1]);
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_EQ(Boxes(), std::wstring(refusal.GetString()) + L"\n");
            // A cancelled add must leave the id at -1, so a caller can tell that no area was
            // created.
            EXPECT_EQ(dlg.m_nAreaID, -1);
            continue;
        }
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(g_boxes.empty()) << Boxes();
        EXPECT_EQ(dlg.m_strAreaName, c.stored.c_str());
        // The id handed back must be that of the row just inserted; the two checks below then use
        // it to find that row.
        EXPECT_EQ(dlg.m_nAreaID, GetLastRowField(L"DevAreaMng", L"AreaID"));
        EXPECT_EQ(Column(L"DevAreaMng", L"AreaName", L"AreaID", dlg.m_nAreaID), c.stored.c_str());
        EXPECT_EQ(Column(L"DevAreaMng", L"ParentAreaID", L"AreaID", dlg.m_nAreaID), L"1");
    }
}

// The name itself is acceptable, so OK gets as far as the insert, and the failure comes from the
// database.
TEST_F(TreeDialogTest, AFailedAreaInsertKeepsTheDialogAndHandsBackNoArea) {
    // With the table renamed away, the insert has nothing to write to and its error arrives in
    // g_dbErrors, which the second script step waits for.
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE DevAreaMng RENAME TO DevAreaAside"));
    CDlgPreAreaCfg dlg;
    dlg.m_nMode = CDlgPreAreaCfg::kAdd;
    dlg.m_nParentAreaID = 1;
    bool openAfterOk = false;
    Script s;
    s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
           [&] {
               Type(dlg.m_hWnd, IDC_AREA_NAME, L"West");
               PostClick(dlg.m_hWnd, IDOK);
           })
        .Then([] { return !g_dbErrors.empty(); },
              [&] {
                  // Sampled before the cancel is posted, so it shows that OK alone did not close
                  // the dialog.
                  openAfterOk = dlg.IsWindowVisible() != FALSE;
                  PostClick(dlg.m_hWnd, IDCANCEL);
              });
    INT_PTR result = 0;
    s.Run([&] { result = dlg.DoModal(); });
    ASSERT_TRUE(s.Finished());
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dlg.m_nAreaID, -1);
    EXPECT_EQ(g_dbErrors.size(), 1u);
}

// Both rows read East afterwards, so only the ids tell them apart. This is why the rows are looked
// up by id, and why the dialog must still hold the id it was given.
TEST_F(TreeDialogTest, RenameModeUpdatesTheRowByItsId) {
    const int west = AddArea(L"West", L"1");
    const int east = AddArea(L"East", L"1");
    CDlgPreAreaCfg dlg;
    dlg.m_nMode = CDlgPreAreaCfg::kRename;
    // Rename mode takes the id of an existing row and its current name, where add mode takes a
    // parent.
    dlg.m_nAreaID = west;
    dlg.m_strAreaName = L"West";
    std::wstring caption, shown;
    Script s;
    s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
           [&] {
               caption = rig::Text(dlg.m_hWnd);
               shown = rig::Text(dlg.m_hWnd, IDC_AREA_NAME);
               Type(dlg.m_hWnd, IDC_AREA_NAME, L"East");  // another area's name is accepted
               PostClick(dlg.m_hWnd, IDOK);
           });
    INT_PTR result = 0;
    s.Run([&] { result = dlg.DoModal(); });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(caption, GetLangString(lang::kRenameAreaDialogCaptionMode).GetString());
    EXPECT_EQ(shown, L"West");
    EXPECT_EQ(Column(L"DevAreaMng", L"AreaName", L"AreaID", west), L"East");
    EXPECT_EQ(Column(L"DevAreaMng", L"AreaName", L"AreaID", east), L"East");
    EXPECT_EQ(dlg.m_nAreaID, west);
}

// The outcome is read from m_strName and the dialog's result; no table row is looked at here.
TEST_F(TreeDialogTest, ChannelDialogChecksTheName) {
    struct Case {
        std::wstring typed;
        // Also decides whether the script gets its cancelling step, since a refused name leaves
        // the dialog open.
        int refusal;  // 0: accepted
        std::wstring result;
    } cases[] = {
        {L"", 634, L""},
        {L"Door's", 918, L""},
        {L"  ", 0, L"  "},
        {std::wstring(32, L'c'), 0, std::wstring(31, L'c')},
    };
    for (const Case& c : cases) {
        // The typed length is enough to identify a case: 0, 6, 2 and 32 are all different.
        SCOPED_TRACE(testing::Message() << c.typed.size());
        g_boxes.clear();
        CDlgPreChannelCfg dlg;
        // Set anew for each case, so a refused name can be seen to leave the old one in place.
        dlg.m_strName = L"Door";
        std::wstring caption, shown;
        DWORD selection = 0;
        bool focused = false;
        Script s;
        s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
               [&] {
                   caption = rig::Text(dlg.m_hWnd);
                   shown = rig::Text(dlg.m_hWnd, IDC_CHANNEL_NAME);
                   // Selection and focus have to be read before Type, which replaces the edit's
                   // content and with it the selection.
                   HWND edit = ::GetDlgItem(dlg.m_hWnd, IDC_CHANNEL_NAME);
                   selection = DWORD(::SendMessageW(edit, EM_GETSEL, 0, 0));
                   focused = ::GetFocus() == edit;
                   Type(dlg.m_hWnd, IDC_CHANNEL_NAME, c.typed);
                   PostClick(dlg.m_hWnd, IDOK);
               });
        if (c.refusal) s.Then([] { return !g_boxes.empty(); }, [&] { PostClick(dlg.m_hWnd, IDCANCEL); });
        INT_PTR result = 0;
        s.Run([&] { result = dlg.DoModal(); });
        ASSERT_TRUE(s.Finished());
        EXPECT_EQ(caption, GetLangString(lang::kRenameChannelDeviceTreeMenu).GetString());
        EXPECT_EQ(shown, L"Door");
        // EM_GETSEL returns the start in the low word and the end in the high word. All of "Door"
        // selected is start 0 and end 4, so typing at once replaces the old name.
        EXPECT_EQ(selection, DWORD(MAKELONG(0, 4)));
        EXPECT_TRUE(focused);
        if (c.refusal) {
            EXPECT_EQ(result, IDCANCEL);
            // The refusal is two language strings with a space between them: a common lead and the
            // reason, 634 for an empty name or 918 for a quote.
            EXPECT_EQ(Boxes(), std::wstring(GetLangString(lang::kChannelNameDialogs) + L" " + GetLangString(c.refusal)) + L"\n");
            EXPECT_EQ(dlg.m_strName, L"Door");
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(dlg.m_strName, c.result.c_str());
        }
    }
}

// ---- alarm linkage ----

namespace {

std::vector<std::wstring> g_played;
// Takes the place of the sound player during the alarm tests and keeps a copy of each path, so the
// tests can compare what would have been played.
void RecordPlay(const wchar_t* path) { g_played.push_back(path); }

// Device Gate with channels A and B in a tree, device Other with channel C; each
// channel record holds what its row holds.
class AlarmDialogTest : public DatabaseFixture {
protected:
    // The order matters: the database comes before the rows, the host window before its child
    // tree, and Gate's tree item before the channels inserted under it.
    void SetUp() override {
        DatabaseFixture::SetUp();
        gate_ = AddDevice(L"1", L"Gate");
        other_ = AddDevice(L"1", L"Other");
        host_.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0);
        tree_.Create(WS_CHILD, CRect(0, 0, 100, 100), &host_, 1);
        server_ = NewServerInfo();
        server_->DevID = gate_;
        wcscpy_s(server_->ServerName, L"Gate");
        server_->TreeItem = tree_.InsertItem(L"Gate");
        // Each item carries the pointer to its record as item data, here for the device and in
        // Channel for its channels.
        tree_.SetItemData(server_->TreeItem, DWORD_PTR(server_));
        AddServerInfo(server_);
        a_ = Channel(gate_, L"A", server_->TreeItem);
        b_ = Channel(gate_, L"B", server_->TreeItem);
        // Belongs to the other device and gets no tree item, so it serves as the channel that a
        // save for all of Gate's channels must not touch.
        c_ = Channel(other_, L"C", nullptr);
        g_played.clear();
        SetAlarmSoundPlayer(RecordPlay);
    }
    void TearDown() override {
        // Takes the recorder out again. Destroying the host below also destroys the tree, which is
        // its child window.
        SetAlarmSoundPlayer(nullptr);
        host_.DestroyWindow();
        DatabaseFixture::TearDown();
    }
    // Creates the row and its in-memory record together, tied by the ChannelID that AddChannel
    // returns. With a null parent the record is registered without a tree item.
    _CHANNEL_INFO__* Channel(int dev, const wchar_t* name, HTREEITEM parent) {
        _CHANNEL_INFO__* c = NewChannelInfo();
        c->ChannelID = AddChannel(dev, 1, name);
        c->DevID = dev;
        wcscpy_s(c->ChName, name);
        // As AddChannel stores them.
        c->AlarmEnableM = 1, c->AlarmVoiceM = 1, c->VoiceFileIndexM = 1, c->AlarmRecordM = 1;
        // With the line above, the flags in the order used by Stored read 1011010 for M, 0100 for
        // L and 1101 for S. Flags not named here have to be 0 for record and row to agree.
        c->AlarmFlickerL = 1, c->AlarmEnableS = 1, c->AlarmFlickerS = 1, c->VoiceFileIndexS = 1;
        // The inner assignment keeps the new item's handle in the record while passing it on, so
        // item and record refer to each other.
        if (parent) tree_.SetItemData(c->TreeItem = tree_.InsertItem(name, parent), DWORD_PTR(c));
        AddChannelInfo(c);
        return c;
    }
    // The channel's alarm columns in table order.
    static std::wstring Stored(int channelId) {
        // Gives one digit per column while the values are 0 or 1: seven for M, then four for L and
        // four for S. A test can thus see at once which kind's columns changed.
        std::wstring out;
        for (LPCWSTR col : {L"AlarmEnableM", L"AlarmFlickerM", L"AlarmVoiceM", L"VoiceFileIndexM", L"AlarmVideoM",
                            L"AlarmRecordM", L"AlarmCaptureM", L"AlarmEnableL", L"AlarmFlickerL", L"AlarmVoiceL",
                            L"VoiceFileIndexL", L"AlarmEnableS", L"AlarmFlickerS", L"AlarmVoiceS", L"VoiceFileIndexS"})
            out += Column(L"CarmeraInfoMng", col, L"ChannelID", channelId).GetString();
        return out;
    }
    // SetCurSel does not send CBN_SELCHANGE, so the notification is sent separately; without it
    // the dialog would not react to the new choice.
    void Select(CComboBox& combo, int item) {
        combo.SetCurSel(item);
        rig::Command(dlg_.m_hWnd, combo.GetDlgCtrlID(), CBN_SELCHANGE);
    }
    // IsWindowVisible also requires the parent to be visible, so the answer is useful only while
    // the dialog is on screen.
    bool Visible(int id) { return ::IsWindowVisible(::GetDlgItem(dlg_.m_hWnd, id)) != FALSE; }
    bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(dlg_.m_hWnd, id)) != FALSE; }
    // Opens the dialog on channel A of Gate, lets act work on it and then cancels. The act must
    // leave the dialog open, because the cancel is posted to its window afterwards.
    void Run(std::function<void()> act) {
        dlg_.m_pServer = server_;
        dlg_.m_pChannel = a_;
        dlg_.m_pTree = &tree_;
        Script s;
        s.Then([&] { return dlg_.GetSafeHwnd() && dlg_.IsWindowVisible(); },
               [&] {
                   act();
                   PostClick(dlg_.m_hWnd, IDCANCEL);
               });
        s.Run([&] { dlg_.DoModal(); });
        ASSERT_TRUE(s.Finished());
    }

    int gate_ = 0, other_ = 0;
    CWnd host_;
    CTreeCtrl tree_;
    _SERVER_INFO__* server_ = nullptr;
    _CHANNEL_INFO__ *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
    CDlgPreChnAlarmCfg dlg_;
};

// Video, capture and record have columns for kind M only, so their controls and labels are hidden
// for L and S.
const int kMOnly[] = {IDC_ALARM_VIDEO_LABEL, IDC_ALARM_CAPTURE_LABEL, IDC_ALARM_RECORD_LABEL,
                      IDC_ALARM_VIDEO,       IDC_ALARM_CAPTURE,       IDC_ALARM_RECORD};
// Settings that have no effect while the reaction is off, including the test play button. The
// enable, kind, apply and save controls are not among them.
const int kGreyed[] = {IDC_ALARM_FLICKER, IDC_ALARM_VIDEO,   IDC_ALARM_SOUND,    IDC_ALARM_SOUND_FILE,
                       IDC_ALARM_RECORD,  IDC_ALARM_CAPTURE, IDC_ALARM_TEST_PLAY};

}  // namespace

TEST_F(AlarmDialogTest, OpensOnKindMWithTheStoredValues) {
    Run([&] {
        EXPECT_EQ(rig::Text(dlg_.m_hWnd), std::wstring(GetLangString(lang::kAlarmLinkageChannelMenu)) + L"[Gate - A]");
        EXPECT_EQ(dlg_.m_cmbKind.GetCurSel(), 0);
        EXPECT_EQ(dlg_.m_cmbApply.GetCurSel(), 0);
        const int shown[] = {dlg_.m_cmbEnable.GetCurSel(), dlg_.m_cmbFlicker.GetCurSel(),
                             dlg_.m_cmbSound.GetCurSel(),  dlg_.m_cmbSoundFile.GetCurSel(),
                             dlg_.m_cmbVideo.GetCurSel(),  dlg_.m_cmbRecord.GetCurSel(),
                             dlg_.m_cmbCapture.GetCurSel()};
        // These are the M digits 1011010 set up by the fixture, in the same order, so each combo's
        // index equals the stored value.
        EXPECT_EQ(std::vector<int>(std::begin(shown), std::end(shown)), (std::vector<int>{1, 0, 1, 1, 0, 1, 0}));
        EXPECT_EQ(rig::Text(dlg_.m_hWnd, IDC_ALARM_SAVE), GetLangString(lang::kSaveStoragePage).GetString());
        // Ties the index to its meaning: item 1 of the enable combo reads as on, matching a stored
        // 1.
        CString item;
        dlg_.m_cmbEnable.GetLBText(1, item);
        EXPECT_EQ(item, GetLangString(lang::kOn));
        for (int id : kMOnly) EXPECT_TRUE(Visible(id)) << id;
    });
}

TEST_F(AlarmDialogTest, KindsShowTheirRowsAndReloadStoredValues) {
    Run([&] {
        Select(dlg_.m_cmbFlicker, 1);  // changed, not saved
        // Kind items 0, 1 and 2 are M, L and S. The fixture's L digits 0100 should now show as
        // enable 0 and flicker 1.
        Select(dlg_.m_cmbKind, 1);
        for (int id : kMOnly) EXPECT_FALSE(Visible(id)) << id;
        EXPECT_EQ(dlg_.m_cmbEnable.GetCurSel(), 0);
        EXPECT_EQ(dlg_.m_cmbFlicker.GetCurSel(), 1);  // L's own flicker
        Select(dlg_.m_cmbKind, 2);
        EXPECT_EQ(dlg_.m_cmbSoundFile.GetCurSel(), 1);
        Select(dlg_.m_cmbKind, 0);
        for (int id : kMOnly) EXPECT_TRUE(Visible(id)) << id;
        EXPECT_EQ(dlg_.m_cmbFlicker.GetCurSel(), 0);  // the stored M value again
    });
}

TEST_F(AlarmDialogTest, DisabledReactionGreysItsSettings) {
    Run([&] {
        // Works on kind M, where all the settings in kGreyed are on screen. Nothing is saved; the
        // change of selection alone must switch the controls, in both directions.
        Select(dlg_.m_cmbEnable, 0);
        for (int id : kGreyed) EXPECT_FALSE(Enabled(id)) << id;
        for (int id : {IDC_ALARM_ENABLE, IDC_ALARM_KIND, IDC_ALARM_APPLY, IDC_ALARM_SAVE})
            EXPECT_TRUE(Enabled(id)) << id;
        Select(dlg_.m_cmbEnable, 1);
        for (int id : kGreyed) EXPECT_TRUE(Enabled(id)) << id;
    });
}

TEST_F(AlarmDialogTest, SavingKindLForEveryChannelChangesOnlyTheirLColumns) {
    // Taken before the save: the first confirms the starting digits, the second is compared with
    // channel C at the end.
    const std::wstring before = Stored(a_->ChannelID), other = Stored(c_->ChannelID);
    EXPECT_EQ(before,
              L"1011010"
              L"0100"
              L"1101");
    Run([&] {
        // The kind has to be chosen first, since changing it reloads the stored values and would
        // discard selections made earlier.
        Select(dlg_.m_cmbKind, 1);
        Select(dlg_.m_cmbEnable, 1);
        Select(dlg_.m_cmbFlicker, 0);
        Select(dlg_.m_cmbSound, 1);
        Select(dlg_.m_cmbSoundFile, 1);
        // Item 1 applies the save to every channel of the device; item 0, the initial choice, is
        // the shown channel alone.
        Select(dlg_.m_cmbApply, 1);
        rig::Click(dlg_.m_hWnd, IDC_ALARM_SAVE);
        EXPECT_TRUE(dlg_.IsWindowVisible());  // stays open
    });
    EXPECT_EQ(Boxes(), std::wstring(GetLangString(lang::kSettingsSaved)) + L"\n");
    for (_CHANNEL_INFO__* c : {a_, b_}) {
        // Only the middle group differs from the start: 0100 has become 1011, for enable on,
        // flicker off, sound on and sound file 1.
        EXPECT_EQ(Stored(c->ChannelID),
                  L"1011010"
                  L"1011"
                  L"1101");
        // Checks the in-memory record as well as the row: 1 + 0 + 1 + 1 makes 3.
        EXPECT_EQ(c->AlarmEnableL + c->AlarmFlickerL + c->AlarmVoiceL + c->VoiceFileIndexL, 3);
        EXPECT_EQ(c->AlarmEnableM, 1);
    }
    EXPECT_EQ(Stored(c_->ChannelID), other);
    EXPECT_EQ(c_->AlarmEnableL, 0);
}

TEST_F(AlarmDialogTest, ADatabaseErrorIsReportedInsteadOfTheConfirmation) {
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE CarmeraInfoMng RENAME TO CarmeraAside"));
    Run([&] {
        // Kind S starts with enable 1, so setting it to 0 makes the change in the record visible
        // although the table cannot be written.
        Select(dlg_.m_cmbKind, 2);
        Select(dlg_.m_cmbEnable, 0);
        rig::Click(dlg_.m_hWnd, IDC_ALARM_SAVE);
    });
    EXPECT_EQ(Boxes(), std::wstring(GetLangString(lang::kSomeSettingsCouldNot)) + L"\n");
    EXPECT_FALSE(g_dbErrors.empty());
    EXPECT_EQ(a_->AlarmEnableS, 0);  // the record keeps the new values
}

// The error box runs a message loop, in which a login may rebuild the channels and free
// their records: it comes only once every record has been stored and none is held.
TEST_F(AlarmDialogTest, TheErrorBoxComesAfterEveryChannelWasStored) {
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE CarmeraInfoMng RENAME TO CarmeraAside"));
    std::vector<int> enabledWhenShown;
    SetDbErrorSink([&](const CString& m) {
        g_dbErrors.push_back(m.GetString());
        // Takes the snapshot at the first error only. Both L flags start at 0, so seeing 1 and 1
        // here means that both records were updated before any error was reported.
        if (enabledWhenShown.empty()) enabledWhenShown = {a_->AlarmEnableL, b_->AlarmEnableL};
    });
    Run([&] {
        Select(dlg_.m_cmbKind, 1);
        Select(dlg_.m_cmbEnable, 1);
        Select(dlg_.m_cmbApply, 1);
        rig::Click(dlg_.m_hWnd, IDC_ALARM_SAVE);
    });
    // The fixture's sink and table again: the one above refers to this test's locals.
    SetDbErrorSink([](const CString& m) { g_dbErrors.push_back(m.GetString()); });
    EXPECT_TRUE(ExecuteSql(L"ALTER TABLE CarmeraAside RENAME TO CarmeraInfoMng"));
    // One failed write for each of Gate's two channels, yet only one box is expected below.
    EXPECT_EQ(g_dbErrors.size(), 2u);
    EXPECT_EQ(enabledWhenShown, (std::vector<int>{1, 1}));
    EXPECT_EQ(Boxes(), std::wstring(GetLangString(lang::kSomeSettingsCouldNot)) + L"\n");
}

// The choice is played without being saved. Index n stands for the alarm voice directory followed
// by m_strVoiceFile[n], and the order of the two paths shows that each click used the selection of
// that moment.
TEST_F(AlarmDialogTest, TestPlayPlaysTheChosenFileThroughTheAlarmSound) {
    Run([&] {
        Select(dlg_.m_cmbSoundFile, 0);
        rig::Click(dlg_.m_hWnd, IDC_ALARM_TEST_PLAY);
        Select(dlg_.m_cmbSoundFile, 1);
        rig::Click(dlg_.m_hWnd, IDC_ALARM_TEST_PLAY);
    });
    EXPECT_EQ(g_played,
              (std::vector<std::wstring>{(theApp.m_strAlarmVoiceDir + theApp.m_strVoiceFile[0]).GetString(),
                                         (theApp.m_strAlarmVoiceDir + theApp.m_strVoiceFile[1]).GetString()}));
}

// ---- each dialog once per shipped language ----

namespace {

// The area, channel and alarm linkage dialogs: a screenshot of each
// (screenshots\languages\NAME-LANGUAGE.png) and the text checks (every text fits its
// control; a Chinese screen has no English fallback and draws Chinese glyphs).
class TreeDialogLanguages : public AlarmDialogTest, public ::testing::WithParamInterface<rig::ShotLanguage> {
protected:
    void SetUp() override {
        AlarmDialogTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // tested here before going on.
        if (HasFatalFailure()) return;
        clientlang::LoadLanguage(GetParam());
        check_ = clientlang::KeptTexts();
    }
    void TearDown() override {
        // The loaded language outlives the fixture, so the first one is restored for the tests
        // that follow.
        clientlang::LoadLanguage(clientlang::kLanguages[0]);
        AlarmDialogTest::TearDown();
    }
    // Opens any of the dialogs, photographs and checks it, then cancels. Each problem found
    // becomes its own failure, so one run lists them all.
    void Look(CDialog& dlg, const wchar_t* shot) {
        Script s;
        s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
               [&] {
                   ::RedrawWindow(dlg.m_hWnd, nullptr, nullptr,
                                  RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                   for (const std::wstring& p : rig::ShotAndCheck(dlg.m_hWnd, shot, GetParam(), check_))
                       ADD_FAILURE() << p;
                   PostClick(dlg.m_hWnd, IDCANCEL);
               });
        s.Run([&] { dlg.DoModal(); });
        EXPECT_TRUE(s.Finished()) << shot;
    }
    rig::TextCheck check_;
};

}  // namespace

// The dialogs run one after another under the same language, each filled with enough data to show
// its usual content.
TEST_P(TreeDialogLanguages, AreaChannelAndAlarmLinkageDialogs) {
    CDlgPreAreaCfg area;
    area.m_nMode = CDlgPreAreaCfg::kAdd;
    area.m_nParentAreaID = 1;
    area.m_strParentName = L"Device List";
    Look(area, L"area");
    CDlgPreChannelCfg channel;
    channel.m_strName = L"Door";
    Look(channel, L"channel-name");
    dlg_.m_pServer = server_;
    dlg_.m_pChannel = a_;
    dlg_.m_pTree = &tree_;
    Look(dlg_, L"alarm-linkage");
}

// Makes one test per entry of kLanguages, so a failure names the language it belongs to.
INSTANTIATE_TEST_SUITE_P(Each, TreeDialogLanguages, ::testing::ValuesIn(clientlang::kLanguages), clientlang::ParamName);
