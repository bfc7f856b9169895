// The user, rights and users-online pages under Wine against the stand-in:
// the add, edit and rights dialogs change the page's record, and Set stores it.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dialog_driver.h"
#include "winrig.h"

using namespace zrtest;

namespace {

constexpr int kSet = 1017, kList = 1236, kAdd = 1237, kDelete = 1238, kEdit = 1239, kRights = 1240, kOk = 1242;
// The stored table is four leading bytes and eight of these entries: 4 + 8 * 840 = 6724 bytes, the
// size checked after Set. Field offsets in these tests count from the start of an entry, so entry
// 1 begins at byte 844.
constexpr size_t kEntry = 840;
using Bytes = std::vector<unsigned char>;

// Entry i of the stored user table renamed (and its other bytes kept).
void Name(int entry, const char* name) {
    // The whole 32-byte field is written, zero-filled, so no tail of a longer old name stays
    // behind. The name must be shorter than 32 characters, as the copy has no bound of its own.
    // Entry 2 lands at 4 + 840 * 2 = 1684.
    Bytes field(32, 0);
    std::memcpy(field.data(), name, std::strlen(name));
    Patch(302, 0, 4 + kEntry * size_t(entry), field);
}

HWND List(Frame& f) { return GetDlgItem(f.PageWith(kList), kList); }

// Each row becomes "number:name" from the texts of the first two columns. The number is what the
// list shows, not the table entry: after entry 1 is deleted, entry 2 appears as "2:b".
std::vector<std::wstring> Rows(Frame& f) {
    std::vector<std::wstring> rows;
    HWND list = List(f);
    int n = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t number[16] = {}, name[64] = {};
        ListView_GetItemText(list, i, 0, number, 16);
        ListView_GetItemText(list, i, 1, name, 64);
        rows.push_back(std::wstring(number) + L":" + name);
    }
    return rows;
}

// Sets the state of every row, so an earlier selection is dropped. The compare is exact in case,
// which keeps "admin" and "ADMIN" apart. Rows that share the name are all marked, and with no
// match nothing stays selected.
void SelectRow(Frame& f, const wchar_t* name) {
    HWND list = List(f);
    int n = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t text[64] = {};
        ListView_GetItemText(list, i, 1, text, 64);
        ListView_SetItemState(list, i, wcscmp(text, name) == 0 ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
}

// Selects the row at index only, whatever its text.
void SelectIndex(Frame& f, int index) {
    // Needed where names repeat, since a search by text cannot tell such rows apart. The index
    // counts rows from 0, so the row numbered "3" is index 2.
    HWND list = List(f);
    int n = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) ListView_SetItemState(list, i, i == index ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

// Posted, not sent, so the call returns before the handler has run. The handler may open a box or
// end the dialog, and the test must be free to watch for that.
void Click(HWND dlg, int id) { PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id))); }
// True once the window is destroyed; a dialog that is merely hidden still counts as there.
bool Gone(HWND dlg) {
    return WaitFor([&] { return !IsWindow(dlg); });
}
// IsWindowEnabled also gives FALSE for a null handle, so an id the dialog does not have reads as
// disabled.
bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

// CB_SETCURSEL sends no CBN_SELCHANGE, so the notification is sent by hand. As it is sent and not
// posted, the dialog has handled the new choice when this returns. Choosing the position already
// shown still notifies.
void ChooseIn(HWND dlg, int id, int position) {
    SendDlgItemMessageW(dlg, id, CB_SETCURSEL, WPARAM(position), 0);
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, id)));
}

// BM_SETCHECK sends no BN_CLICKED, so the dialog is not told of the change and can see it only
// when it next reads the box.
void TickIn(HWND dlg, int id, bool on) {
    SendDlgItemMessageW(dlg, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Adds a user through the add dialog; the dialog ends.
void AddUser(Frame& f, const wchar_t* name) {
    f.PostClick(kAdd);
    HWND dlg = WaitDialog(L"Add user");
    // A failed ASSERT leaves this helper only; the calling test goes on with its next statement.
    ASSERT_TRUE(dlg);
    SetDlgItemTextW(dlg, 1003, name);
    Click(dlg, kOk);
    ASSERT_TRUE(Gone(dlg)) << std::wstring(name);
}

}  // namespace

// Box counts run on through the whole session: 1 and 2 are the deletes, 3 is Set, 4 the empty
// name, 5 the name in use, 6 the full table, 7 and 8 the last two deletes. A step that opens
// another box shifts every later number, including the list of texts at the end.
TEST(UserPage, DeleteAddFullTableAndProtectedUsers) {
    PluginSession s;
    Name(1, "a");
    Name(2, "b");
    // Taken after the renaming, so it is the table as the page will read it.
    Bytes before = Stored(302, 0);
    int r = s.Run([&](Frame& f) {
        // ASSERT in this lambda leaves the lambda, not the test, so the checks after Run are still
        // reached.
        ASSERT_TRUE(f.ClickItem(L"User config"));
        EXPECT_EQ(Rows(f), (std::vector<std::wstring>{L"1:admin", L"2:a", L"3:b"}));
        SelectRow(f, L"a");
        f.PostClick(kDelete);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        EXPECT_EQ(Rows(f), (std::vector<std::wstring>{L"1:admin", L"2:b"}));
        // The new user takes the first free entry. Deleting "a" freed entry 1 while "b" stayed in
        // entry 2, so "c" is listed before "b".
        AddUser(f, L"c");
        EXPECT_EQ(Rows(f), (std::vector<std::wstring>{L"1:admin", L"2:c", L"3:b"}));
        // "b" sits in entry 2, and removing it here is what lets the stored bytes of a deleted
        // entry be checked at the end.
        SelectRow(f, L"b");
        f.PostClick(kDelete);
        ASSERT_TRUE(s.boxes.WaitCount(2));
        EXPECT_EQ(Rows(f), (std::vector<std::wstring>{L"1:admin", L"2:c"}));
        // This is the one Set of the test. What is added or deleted after it changes the page's
        // record but must not show up in the stored table.
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(3));
        EXPECT_TRUE(f.SaveShot(L"zrremote_users.png"));

        // Refusals of the add dialog keep it open.
        f.PostClick(kAdd);
        HWND dlg = WaitDialog(L"Add user");
        ASSERT_TRUE(dlg);
        EXPECT_TRUE(GetWindowLongW(GetDlgItem(dlg, 1004), GWL_STYLE) & ES_PASSWORD);
        EXPECT_TRUE(GetWindowLongW(GetDlgItem(dlg, 1246), GWL_STYLE) & ES_PASSWORD);
        EXPECT_TRUE(SaveDialogShot(dlg, L"zrremote_user_add.png"));
        Click(dlg, kOk);
        ASSERT_TRUE(s.boxes.WaitCount(4));
        // Boxes are kept in order of appearance, so the fourth is at index 3. Its owner and the
        // owner's state were recorded with it, which is why they can be checked after it was
        // answered.
        const Box empty = s.boxes.Boxes()[3];
        EXPECT_EQ(empty.owner, dlg) << "the box is owned by the add dialog";
        EXPECT_FALSE(empty.ownerEnabled) << "the add dialog takes no clicks while its box is open";
        // The box is counted before the dialog has necessarily come back from it, so the posted
        // work has to finish before the enabled states are looked at.
        ASSERT_TRUE(WaitPostedDone());
        EXPECT_FALSE(IsWindowEnabled(f.hwnd)) << "the frame takes no clicks while the add dialog is open";
        EXPECT_TRUE(IsWindowEnabled(dlg)) << "the add dialog takes clicks again once its box is answered";
        // A name already in the table is refused and the dialog stays. The same word in capitals
        // is accepted further down, so the check for existing names minds case.
        SetDlgItemTextW(dlg, 1003, L"admin");
        Click(dlg, kOk);
        ASSERT_TRUE(s.boxes.WaitCount(5));
        EXPECT_TRUE(IsWindow(dlg));
        // Ends the dialog without adding anyone; the count of eight below would not come out
        // otherwise.
        Click(dlg, 1243);
        ASSERT_TRUE(Gone(dlg));

        // "admin" and "c" plus these six fill all eight entries.
        for (const wchar_t* name : {L"ADMIN", L"d", L"e", L"f", L"g", L"h"}) AddUser(f, name);
        EXPECT_EQ(Rows(f).size(), 8u);
        // With the table full the click brings a box instead of the add dialog, so there is no
        // dialog to wait for or close.
        f.PostClick(kAdd);
        ASSERT_TRUE(s.boxes.WaitCount(6));
        // The first delete is refused with a box, the second asks and goes through. Both raise the
        // count by one, to 7 and then 8, and only "ADMIN" leaves the list, which makes seven rows
        // of eight.
        size_t n = 7;
        for (const wchar_t* name : {L"admin", L"ADMIN"}) {
            SelectRow(f, name);
            f.PostClick(kDelete);
            ASSERT_TRUE(s.boxes.WaitCount(n++));
        }
        EXPECT_EQ(Rows(f).size(), 7u);
        // Closing with changes that were not Set asks nothing: the total stays at eight boxes.
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    std::vector<Box> boxes = s.boxes.Boxes();
    ASSERT_EQ(boxes.size(), 8u);
    EXPECT_EQ(boxes[0].text, L"Sure to delete the user ?");
    EXPECT_EQ(boxes[0].caption, L"Warning");
    EXPECT_EQ(boxes[0].buttons, (std::vector<std::wstring>{L"&OK", L"&Cancel"}));
    // The first box was checked in full above, so the comparison starts at the second.
    EXPECT_EQ(Texts(std::vector<Box>(boxes.begin() + 1, boxes.end())),
              (std::vector<std::wstring>{L"Sure to delete the user ?", L"Set user config succeed",
                                         L"User name is empty", L"User name has existed", L"Achieve max user number",
                                         L"User can not be deleted", L"Sure to delete the user ?"}));
    // Stored at the first Set: "c" in entry 1 with the normal user's rights, entry 2 cleared, admin as it was.
    Bytes stored = Stored(302, 0);
    ASSERT_EQ(stored.size(), 6724u);
    EXPECT_EQ(Bytes(stored.begin() + 4, stored.begin() + 4 + kEntry),
              Bytes(before.begin() + 4, before.begin() + 4 + kEntry));
    // Entry 1, the one "a" had before it was deleted.
    const unsigned char* c = &stored[4 + kEntry];
    EXPECT_STREQ(reinterpret_cast<const char*>(c), "c");
    // Ten local rights, one byte each. Byte 48 + 2 is "Local playback", the right the rights
    // dialog shows as control 1263.
    EXPECT_EQ(Bytes(c + 48, c + 58), (Bytes{0, 0, 1, 0, 1, 0, 0, 0, 0, 1}));
    // The local playback list has one byte for each channel. The device has four channels, so the
    // first four are 1 and the two after them stay 0.
    EXPECT_EQ(Bytes(c + 176, c + 182), (Bytes{1, 1, 1, 1, 0, 0}));
    // A delete clears all 840 bytes, not just the name. "ADMIN" was put in after Set, so it must
    // not appear here either.
    EXPECT_EQ(Bytes(stored.begin() + 4 + 2 * kEntry, stored.begin() + 4 + 3 * kEntry), Bytes(kEntry, 0));
}

// Two entries show the same name: Delete, Edit and Rights on the second row act on the
// second entry, and the first is stored as read.
TEST(UserPage, ARowActsOnItsOwnEntryWhenNamesRepeat) {
    struct Case {
        const char* name;
        std::function<void(Frame&)> act;                  // on the selected row
        std::function<void(const unsigned char*)> check;  // the second "a"'s entry as stored
    };
    // Each action finds the selected row's entry in its own way through the page, so each is run
    // by itself against the same starting table.
    const Case cases[] = {
        {"delete",
         [](Frame& f) {
             f.PostClick(kDelete);  // the box's OK confirms
             // The row goes only after the box is answered, so the test waits for three rows to
             // become two before it goes on to Set.
             ASSERT_TRUE(WaitFor([&] { return Rows(f).size() == 2; }));
         },
         [](const unsigned char* e) { EXPECT_EQ(Bytes(e, e + kEntry), Bytes(kEntry, 0)); }},
        {"edit",
         [](Frame& f) {
             f.PostClick(kEdit);
             HWND dlg = WaitDialog(L"Edit user");
             ASSERT_TRUE(dlg);
             // The new name also tells the two entries apart in the stored table. The password is
             // typed into both fields, 1004 and 1074, and is stored at byte 32 of the entry, right
             // after the name field.
             SetDlgItemTextW(dlg, 1003, L"b");
             SetDlgItemTextW(dlg, 1004, L"pw");
             SetDlgItemTextW(dlg, 1074, L"pw");
             Click(dlg, kOk);
             ASSERT_TRUE(Gone(dlg));
         },
         [](const unsigned char* e) {
             EXPECT_STREQ(reinterpret_cast<const char*>(e), "b");
             EXPECT_STREQ(reinterpret_cast<const char*>(e + 32), "pw");
         }},
        {"rights",
         [](Frame& f) {
             f.PostClick(kRights);
             HWND dlg = WaitDialog(L"Set authority");
             ASSERT_TRUE(dlg);
             TickIn(dlg, 1279, true);  // "Voice talk"
             Click(dlg, kOk);
             ASSERT_TRUE(Gone(dlg));
         },
         [](const unsigned char* e) { EXPECT_EQ(e[86], 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, with the names patched again, because the case before has
        // stored its own changes.
        PluginSession s;
        Name(1, "a");
        Name(2, "a");
        // The type byte is at 774 of an entry, so this is byte 4 + 1680 + 774 = 2458 of the table.
        Patch(302, 0, 4 + 2 * kEntry + 774, {1});  // the second "a" is an operator
        const Bytes before = Stored(302, 0);
        int r = s.Run([&](Frame& f) {
            ASSERT_TRUE(f.ClickItem(L"User config"));
            ASSERT_EQ(Rows(f), (std::vector<std::wstring>{L"1:admin", L"2:a", L"3:a"}));
            SelectIndex(f, 2);
            c.act(f);
            // Delete has already raised a box while the other actions need none, so the wait is
            // for one box more than there are now, not for a fixed number.
            const size_t boxes = s.boxes.Boxes().size();
            f.PostClick(kSet);
            ASSERT_TRUE(s.boxes.WaitCount(boxes + 1));
            PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(r, 0);
        // Only the last text is compared, since the delete case has its question in front of it.
        EXPECT_EQ(Texts(s.boxes.Boxes()).back(), L"Set user config succeed");
        const Bytes stored = Stored(302, 0);
        ASSERT_EQ(stored.size(), before.size());
        // Entries 0 and 1 together, bytes 4 to 1683. An action that looked its user up by name
        // would change the first "a" and fail here.
        EXPECT_EQ(Bytes(stored.begin() + 4, stored.begin() + 4 + 2 * kEntry),
                  Bytes(before.begin() + 4, before.begin() + 4 + 2 * kEntry))
            << "admin and the first \"a\" as read";
        c.check(&stored[4 + 2 * kEntry]);
    }
}

TEST(UserPage, EditingDefaultLeavesTypeAddressAndMac) {
    PluginSession s;
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"User config"));
        SelectRow(f, L"default");
        f.PostClick(kEdit);
        HWND dlg = WaitDialog(L"Edit user");
        ASSERT_TRUE(dlg);
        // Name and both password fields are locked for this user; the type, the address and the
        // six MAC parts are not.
        for (int id : {1003, 1004, 1074}) EXPECT_FALSE(Enabled(dlg, id)) << id;
        for (int id : {1245, 1067, 1256, 1255, 1260, 1257, 1258, 1259}) EXPECT_TRUE(Enabled(dlg, id)) << id;
        EXPECT_EQ(rig::Text(dlg, 1067), L"");
        EXPECT_EQ(rig::Text(dlg, 1256), L"00");
        EXPECT_TRUE(SaveDialogShot(dlg, L"zrremote_user_edit.png"));
        int k = 0;
        // The first five parts become 1f, ab, 1f, ab, 1f. With the sixth emptied below, OK still
        // closes the dialog, but the six stored bytes stay 0.
        for (int id : {1256, 1255, 1260, 1257, 1258}) SetDlgItemTextW(dlg, id, k++ % 2 ? L"ab" : L"1f");
        SetDlgItemTextW(dlg, 1259, L"");
        // Position 1 of the type list is stored as type 1. The dialog gets no notification and
        // picks the choice up at OK.
        SendDlgItemMessageW(dlg, 1245, CB_SETCURSEL, 1, 0);
        Click(dlg, kOk);
        ASSERT_TRUE(Gone(dlg));
        // The administrator keeps name and type.
        SelectRow(f, L"admin");
        f.PostClick(kEdit);
        dlg = WaitDialog(L"Edit user");
        ASSERT_TRUE(dlg);
        EXPECT_FALSE(Enabled(dlg, 1003));
        EXPECT_FALSE(Enabled(dlg, 1245));
        // OK with nothing edited has to keep the administrator's type, which is checked as 2 in
        // the stored table.
        Click(dlg, kOk);
        ASSERT_TRUE(Gone(dlg));
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        // A failed read on showing the page again.
        Control(R"({"op":"cfg_fault","call":"get","command":302})");
        // The page reads the table when it is shown, so going to another page and back is what
        // runs into the fault. Set came before it, so the stored table still holds the edit.
        ASSERT_TRUE(f.ClickItem(L"Users online"));
        ASSERT_TRUE(f.ClickItem(L"User config"));
        ASSERT_TRUE(s.boxes.WaitCount(2));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    std::vector<std::wstring> texts = Texts(s.boxes.Boxes());
    // Guards the index and back() below, which need the texts to be there.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], L"Set user config succeed");
    EXPECT_EQ(texts.back(), L"Get user config failed");
    Bytes stored = Stored(302, 0);
    // "default" is entry 1 of the table as the session starts with it.
    const unsigned char* d = &stored[4 + kEntry];
    EXPECT_STREQ(reinterpret_cast<const char*>(d), "default");
    EXPECT_EQ(d[774], 1);                             // operator now
    EXPECT_EQ(Bytes(d + 768, d + 774), Bytes(6, 0));  // MAC unchanged
    EXPECT_EQ(d[624], 0);                             // address still "any"
    EXPECT_EQ(stored[4 + 774], 2);
}

TEST(RightsDialog, LocksOpeningRightsAndChannelLists) {
    PluginSession s;
    // Byte 4 + 840 + 50 = 894 of the table. The right has to be off at the start, otherwise the
    // playback list would open unlocked and the first click below would count.
    Patch(302, 0, 4 + kEntry + 48 + 2, {0});  // "default" without "Local playback"
    Patch(302, 0, 4 + kEntry + 80 + 7, {0});  // ... and without "Network preview"
    constexpr int kLocalKind = 1271, kLocalTree = 1272, kRemoteKind = 1287, kRemoteTree = 1288;
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"User config"));
        SelectRow(f, L"admin");
        f.PostClick(kRights);
        HWND dlg = WaitDialog(L"Set authority");
        ASSERT_TRUE(dlg);
        // The administrator's rights boxes are all locked: 1261 to 1270 on the local side and 1273
        // to 1286 on the remote side. Ids follow the stored order, so 1263 is byte 48 + 2 and 1279
        // is byte 80 + 6.
        for (int id = 1261; id <= 1270; ++id) EXPECT_FALSE(Enabled(dlg, id)) << id;
        for (int id = 1273; id <= 1286; ++id) EXPECT_FALSE(Enabled(dlg, id)) << id;
        // The clicks themselves must succeed, as the ASSERTs demand; it is the ticks that must not
        // move. OK then writes the lists back, so a change hidden on screen would still turn up in
        // the stored bytes.
        ASSERT_TRUE(ClickTreeLabel(GetDlgItem(dlg, kLocalTree), L"Camera1"));
        ASSERT_TRUE(ClickTreeLabel(GetDlgItem(dlg, kRemoteTree), L"Camera2"));
        EXPECT_TRUE(TreeTicked(GetDlgItem(dlg, kLocalTree), L"Camera1"));
        EXPECT_FALSE(TreeTicked(GetDlgItem(dlg, kRemoteTree), L"Camera2"));
        EXPECT_TRUE(SaveDialogShot(dlg, L"zrremote_rights.png"));
        Click(dlg, kOk);
        ASSERT_TRUE(Gone(dlg));

        SelectRow(f, L"default");
        f.PostClick(kRights);
        dlg = WaitDialog(L"Set authority");
        ASSERT_TRUE(dlg);
        HWND local = GetDlgItem(dlg, kLocalTree), remote = GetDlgItem(dlg, kRemoteTree);
        // Locked until the right is ticked and the kind chosen again: one click changes Camera1.
        ASSERT_TRUE(ClickTreeLabel(local, L"Camera1"));
        TickIn(dlg, 1263, true);
        ASSERT_TRUE(ClickTreeLabel(local, L"Camera1"));
        // Position 0 is already the kind shown. Choosing it again sends the notification on which
        // the dialog looks at the right anew, which the tick alone did not bring about.
        ChooseIn(dlg, kLocalKind, 0);
        ASSERT_TRUE(ClickTreeLabel(local, L"Camera1"));
        // "Remote preview" opens with "Network preview" only: one click changes Camera2.
        ChooseIn(dlg, kRemoteKind, 1);
        ASSERT_TRUE(ClickTreeLabel(remote, L"Camera2"));
        TickIn(dlg, 1280, true);
        ChooseIn(dlg, kRemoteKind, 1);
        ASSERT_TRUE(ClickTreeLabel(remote, L"Camera2"));
        // "Local record": channel 3 ticked, stored when the kind changes back.
        ChooseIn(dlg, kLocalKind, 1);
        ASSERT_TRUE(ClickTreeLabel(local, L"Camera3"));
        // Going back to the first kind makes the dialog put the "Local record" ticks away before
        // the tree is filled anew. Camera3 is then no longer on screen, so OK has to take it from
        // what was put away.
        ChooseIn(dlg, kLocalKind, 0);
        TickIn(dlg, 1279, true);  // "Voice talk"
        Click(dlg, kOk);
        ASSERT_TRUE(Gone(dlg));
        // The close box stores nothing.
        f.PostClick(kRights);
        dlg = WaitDialog(L"Set authority");
        ASSERT_TRUE(dlg);
        // The dialog opens with the tick from the last OK although nothing was Set yet, so it
        // reads the page's record and not the device.
        EXPECT_EQ(IsDlgButtonChecked(dlg, 1279), BST_CHECKED);
        TickIn(dlg, 1279, false);
        PostMessageW(dlg, WM_CLOSE, 0, 0);
        ASSERT_TRUE(Gone(dlg));
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()), std::vector<std::wstring>{L"Set user config succeed"});
    Bytes stored = Stored(302, 0);
    // The administrator's clicks changed nothing.
    EXPECT_EQ(Bytes(&stored[4 + 176], &stored[4 + 180]), (Bytes{1, 1, 1, 1}));
    // Bytes 240 to 243 are the remote playback list, the one in which Camera2 was clicked.
    EXPECT_EQ(Bytes(&stored[4 + 240], &stored[4 + 244]), (Bytes{0, 0, 0, 0}));
    const unsigned char* d = &stored[4 + kEntry];
    EXPECT_EQ(d[48 + 2], 1);
    EXPECT_EQ(d[80 + 7], 1);
    EXPECT_EQ(d[86], 1);
    EXPECT_EQ(Bytes(d + 176, d + 180), (Bytes{0, 1, 1, 1}));  // local playback
    EXPECT_EQ(Bytes(d + 112, d + 116), (Bytes{1, 0, 1, 1}));  // remote preview
    // All 64 bytes are compared, so a tick stored for a wrong channel shows as well. Camera3 is
    // byte 2, counted from 0.
    EXPECT_EQ(Bytes(d + 304, d + 368), [] {
        Bytes b(64, 0);
        b[2] = 1;
        return b;
    }());
}

// Changing the kind puts the ticks of the list being left away, and that must go to a copy of the
// dialog's own. If it went straight to the page's record, the next Set would store ticks that were
// never confirmed.
TEST(RightsDialog, ChannelTicksOfADialogClosedWithoutOkAreNotSet) {
    PluginSession s;
    constexpr int kLocalKind = 1271, kLocalTree = 1272, kRemoteKind = 1287, kRemoteTree = 1288;
    struct Case {
        const char* name;
        int kindBox, tree;
        UINT message;  // how the dialog ends
        // IDCANCEL is the command a dialog receives for Escape; it is posted directly, so no key
        // press or focus is needed.
        WPARAM wParam;
    };
    const Case cases[] = {{"local, close box", kLocalKind, kLocalTree, WM_CLOSE, 0},
                          {"remote, Escape", kRemoteKind, kRemoteTree, WM_COMMAND, IDCANCEL}};
    Bytes before = Stored(302, 0);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"User config"));
        SelectRow(f, L"default");
        // Both cases run in one session before a single Set, so a tick left over from either of
        // them would reach the stored table.
        for (const Case& c : cases) {
            f.PostClick(kRights);
            HWND dlg = WaitDialog(L"Set authority");
            ASSERT_TRUE(dlg) << c.name;
            HWND tree = GetDlgItem(dlg, c.tree);
            // The state before the click is kept to prove that the click did flip the tick. Were
            // the list locked, nothing would change and the comparison at the end would pass
            // without testing anything.
            const bool ticked = TreeTicked(tree, L"Camera1");
            ASSERT_TRUE(ClickTreeLabel(tree, L"Camera1")) << c.name;
            EXPECT_NE(TreeTicked(tree, L"Camera1"), ticked) << c.name;
            ChooseIn(dlg, c.kindBox, 1);  // the other kind's list shows
            PostMessageW(dlg, c.message, c.wParam, 0);
            ASSERT_TRUE(Gone(dlg)) << c.name;
        }
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()), std::vector<std::wstring>{L"Set user config succeed"});
    Bytes stored = Stored(302, 0);
    ASSERT_EQ(stored.size(), before.size());
    // The default user's channel lists, then its whole entry, as first read.
    const std::pair<const char*, size_t> lists[] = {
        {"local playback", 176},  {"local record", 304},   {"local PTZ", 432},     {"local backup", 560},
        {"remote playback", 240}, {"remote preview", 112}, {"remote record", 368}, {"remote PTZ", 496}};
    // The eight lists are 64 bytes each and fill bytes 112 to 623 without a gap. Comparing them
    // one by one names the list that differs; the whole entry is compared after that for
    // everything else.
    for (const auto& [name, at] : lists)
        EXPECT_EQ(Bytes(&stored[4 + kEntry + at], &stored[4 + kEntry + at + 64]),
                  Bytes(&before[4 + kEntry + at], &before[4 + kEntry + at + 64]))
            << name;
    EXPECT_EQ(Bytes(stored.begin() + 4 + kEntry, stored.begin() + 4 + 2 * kEntry),
              Bytes(before.begin() + 4 + kEntry, before.begin() + 4 + 2 * kEntry));
}

TEST(RightsDialog, NoChannelsDisableBothTrees) {
    // The text is a piece of JSON that replaces the four channels the device otherwise has.
    PluginSession s(R"("channels":0)");
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"User config"));
        SelectRow(f, L"default");
        f.PostClick(kRights);
        HWND dlg = WaitDialog(L"Set authority");
        ASSERT_TRUE(dlg);
        EXPECT_FALSE(Enabled(dlg, 1272));
        EXPECT_FALSE(Enabled(dlg, 1288));
        PostMessageW(dlg, WM_CLOSE, 0, 0);
        ASSERT_TRUE(Gone(dlg));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
}

TEST(OnlinePage, RowsFromTheDeviceAndRefresh) {
    // Two full users and sixteen with a name only make eighteen, and the count claims twenty. The
    // page must stop at sixteen rows, whatever the count says.
    std::string users = R"("online_users":[{"name":"admin","time":0,"local":true},)"
                        R"({"name":"guest","time":86400,"address":"192.0.2.7"})";
    for (int i = 0; i < 16; ++i) users += R"(,{"name":"u)" + std::to_string(i) + R"("})";
    PluginSession s(users + R"(],"online_count":20)");
    constexpr int kOnline = 1274;
    // Reads all five columns of each row afresh on every call, so it can be polled while the list
    // empties and fills.
    auto rows = [](Frame& f) {
        HWND list = GetDlgItem(f.PageWith(kOnline), kOnline);
        std::vector<std::vector<std::wstring>> out;
        int n = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            std::vector<std::wstring> row;
            for (int c = 0; c < 5; ++c) {
                wchar_t text[64] = {};
                ListView_GetItemText(list, i, c, text, 64);
                row.push_back(text);
            }
            out.push_back(row);
        }
        return out;
    };
    // Set up before the dialog runs, so that the timer of the refresh is held from the moment it
    // is asked for.
    HeldTimers timers;
    ASSERT_TRUE(timers.Holding());
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Users online"));
        auto shown = rows(f);
        ASSERT_EQ(shown.size(), 16u);
        EXPECT_EQ(shown[0][0], L"1");
        EXPECT_EQ(shown[0][1], L"admin");
        EXPECT_EQ(shown[0][2], L"Local");
        EXPECT_EQ(shown[0][3].size(), 19u);  // a local time as "%Y-%m-%d %H:%M:%S"
        EXPECT_EQ(shown[1][2], L"Remote");
        EXPECT_EQ(shown[1][4], L"192.0.2.7");
        // The first two rows are admin and guest, so row 15, counted from 0, is u13; u14 and u15
        // are cut off.
        EXPECT_EQ(shown[15][1], L"u13");
        EXPECT_TRUE(f.SaveShot(L"zrremote_users_online.png"));
        // Refresh empties the list and fills it again after its wait of two seconds on a
        // timer, painting meanwhile; the timer is held here and started once the list is empty.
        EXPECT_TRUE(timers.Requests().empty());
        f.PostClick(1275);
        // Emptying shows that the click arrived; the next wait makes sure its handler has
        // returned, and the timer requests can then be read.
        EXPECT_TRUE(WaitFor([&] { return rows(f).empty(); }, 1000));
        ASSERT_TRUE(WaitPostedHandled()) << "the click is handled";
        std::vector<HeldTimers::Request> held = timers.Requests();
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0].hwnd, f.PageWith(kOnline));
        EXPECT_EQ(held[0].ms, 2000u);
        // No callback means that the end of the wait reaches the page as a WM_TIMER message, so
        // the page's window must still be there to get it.
        EXPECT_EQ(held[0].proc, nullptr);
        EXPECT_TRUE(rows(f).empty()) << "nothing is read before the wait ends";
        ASSERT_TRUE(timers.Start(held[0]));
        EXPECT_TRUE(WaitFor([&] { return rows(f).size() == 16u; }, 4000));
        // The fault is set only now, after the refresh has filled the list. Showing the page again
        // reads, fails, and must leave the list empty rather than keep the old sixteen rows.
        Control(R"({"op":"cfg_fault","call":"online"})");
        ASSERT_TRUE(f.ClickItem(L"User config"));
        ASSERT_TRUE(f.ClickItem(L"Users online"));
        ASSERT_TRUE(s.boxes.WaitCount(1));
        EXPECT_TRUE(rows(f).empty());
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()), std::vector<std::wstring>{L"Get user online failed"});
}

// Leaving the page drops a refresh still waiting: the device is not read for a hidden page,
// and showing the page again reads once.
TEST(OnlinePage, ARefreshWaitingEndsWithThePage) {
    PluginSession s;
    HeldTimers timers;
    ASSERT_TRUE(timers.Holding());
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Users online"));
        f.PostClick(1275);
        // The click must be worked off before the page is left, or there would be no timer yet to
        // drop.
        ASSERT_TRUE(WaitPostedDone());
        ASSERT_EQ(timers.Requests().size(), 1u);
        ASSERT_TRUE(f.ClickItem(L"User config"));
        EXPECT_TRUE(timers.Requests().empty()) << "the refresh's timer still runs";
        // Counted after leaving, so a read made for the hidden page cannot be mistaken for the one
        // that showing it again makes.
        const size_t reads = LogLines("DVR_GetLoginUserInfo(").size();
        ASSERT_TRUE(f.ClickItem(L"Users online"));
        EXPECT_EQ(LogLines("DVR_GetLoginUserInfo(").size(), reads + 1);
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(s.boxes.Boxes().empty());
}
