// The alarm output and exception pages under Wine against the stand-in: what
// each page shows of the stored records and what each Set stores.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "winrig.h"

using namespace zrtest;

namespace {

constexpr int kSet = 1017, kDay = 1024, kOutput = 1296, kDelay = 1297, kKind = 1302, kTree = 1169;
using Bytes = std::vector<unsigned char>;

bool Enabled(Frame& f, int id) { return IsWindowEnabled(GetDlgItem(f.PageWith(id), id)) != FALSE; }
bool Ticked(Frame& f, int id) { return IsDlgButtonChecked(f.PageWith(id), id) == BST_CHECKED; }
HWND Tree(Frame& f) { return GetDlgItem(f.PageWith(kTree), kTree); }

}  // namespace

// Prepares the record of the second output, works on it through the page and compares the stored
// bytes at the end. Message boxes are counted over the whole run, so each WaitCount gives the
// total so far, not the number since the last step.
TEST(AlarmOutputPage, ChosenOutputDelayAndGuardDays) {
    PluginSession s(R"("alarm_out":2)");
    // The delay at offset 36 is the index of the list entry: 3 shows as "1 minute" below, and
    // choosing entry 6 stores 6.
    Patch(109, 1, 36, {3, 0, 0, 0});
    // Days start at offset 40 and take 32 bytes each, so Wednesday (day 2) begins at 104. The four
    // bytes are one period, 1:02 to 3:04.
    Patch(109, 1, 40 + 2 * 32, {1, 2, 3, 4});  // Wednesday, period 1
    // Kept to show at the end that setting the second output leaves the first one's record as it
    // was.
    Bytes first = Stored(109, 0);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Alarm output"));
        EXPECT_EQ(f.Items(kOutput), (std::vector<std::wstring>{L"AlarmOut1", L"AlarmOut2"}));
        // Clearing the log leaves only the read that choosing the output causes, which must be
        // exactly one.
        Control(R"({"op":"clear_log"})");
        f.Choose(kOutput, 1);
        EXPECT_EQ(LogLines(", 109, 1,").size(), 1u);
        EXPECT_EQ(f.ComboText(kDelay), L"1 minute");
        // The day list still stands on Monday, which was not patched; the period appears only once
        // Wednesday is chosen.
        EXPECT_EQ(f.Text(1117), L"0");
        f.Choose(kDay, 2);
        EXPECT_EQ((std::vector<std::wstring>{f.Text(1117), f.Text(1118), f.Text(1119), f.Text(1120)}),
                  (std::vector<std::wstring>{L"1", L"2", L"3", L"4"}));
        EXPECT_TRUE(f.SaveShot(L"zrremote_alarm_output.png"));
        f.Choose(kDelay, 6);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        // An end before its start is refused and nothing is stored.
        f.SetText(1117, L"10");
        f.SetText(1118, L"0");
        f.SetText(1119, L"9");
        f.SetText(1120, L"0");
        f.PostClick(kSet);
        // The second box is the refusal. Its text is not compared, only that it came.
        ASSERT_TRUE(s.boxes.WaitCount(2));
        // Coming back shows Monday of the first output.
        ASSERT_TRUE(f.ClickItem(L"Exception information"));
        ASSERT_TRUE(f.ClickItem(L"Alarm output"));
        EXPECT_EQ(f.ComboText(kOutput), L"AlarmOut1");
        EXPECT_EQ(f.ComboText(kDay), L"Monday");
        // A failed read keeps Set off.
        Control(R"({"op":"cfg_fault","call":"get","command":109})");
        f.Choose(kOutput, 1);
        ASSERT_TRUE(s.boxes.WaitCount(3));
        EXPECT_FALSE(Enabled(f, kSet));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    std::vector<std::wstring> texts = Texts(s.boxes.Boxes());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], L"Set alarm output config succeed");
    EXPECT_EQ(texts[2], L"Get alarm output config failed");
    Bytes stored = Stored(109, 1);
    ASSERT_EQ(stored.size(), 280u);
    EXPECT_EQ(stored[36], 6);
    // Still the period from the start: the refused 10:00 to 9:00 did not reach the record.
    EXPECT_EQ(Bytes(stored.begin() + 104, stored.begin() + 108), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Stored(109, 0), first);
}

TEST(ExceptionPage, KindReactionsAndAlarmOutputTree) {
    PluginSession s;
    // Each kind takes 8 bytes after the first 4: a reaction word, then one byte for each of four
    // alarm outputs. Kind 3 therefore starts at 4 + 3 * 8 = 28.
    Patch(114, 0, 4 + 3 * 8, {0x10, 0, 0, 0, 0, 0, 0, 0});  // "IP conflict": e-mail only
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Exception information"));
        EXPECT_EQ(f.ComboText(kKind), L"HDD full");
        f.Choose(kKind, 3);
        for (int id : {1303, 1304, 1305, 1307}) EXPECT_FALSE(Ticked(f, id)) << id;
        EXPECT_TRUE(Ticked(f, 1306));
        EXPECT_FALSE(IsWindowEnabled(Tree(f)));
        // Ticking 1307 adds the alarm output reaction, and only that makes the tree usable.
        f.Tick(1307, true);
        EXPECT_TRUE(IsWindowEnabled(Tree(f)));
        ASSERT_TRUE(ClickTreeLabel(Tree(f), L"AlarmOut3"));
        EXPECT_TRUE(TreeTicked(Tree(f), L"AlarmOut3"));
        EXPECT_TRUE(f.SaveShot(L"zrremote_exception.png"));
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        // Ticks of a kind left without Set are dropped.
        ASSERT_TRUE(ClickTreeLabel(Tree(f), L"AlarmOut1"));
        // Going to another kind and back reads the record again, so the tick on AlarmOut1 is gone
        // while the stored one on AlarmOut3 returns.
        f.Choose(kKind, 2);
        f.Choose(kKind, 3);
        EXPECT_FALSE(TreeTicked(Tree(f), L"AlarmOut1"));
        EXPECT_TRUE(TreeTicked(Tree(f), L"AlarmOut3"));
        Control(R"({"op":"cfg_fault","call":"get","command":114})");
        f.Choose(kKind, 0);
        ASSERT_TRUE(s.boxes.WaitCount(2));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()),
              (std::vector<std::wstring>{L"Set exception config succeed", L"Get exception config failed"}));
    Bytes stored = Stored(114, 0);
    ASSERT_EQ(stored.size(), 260u);
    // 0x10 was there and 0x08 came with the alarm output tick, giving 0x18; the 1 at offset 34 is
    // AlarmOut3.
    EXPECT_EQ(Bytes(stored.begin() + 28, stored.begin() + 36), (Bytes{0x18, 0, 0, 0, 0, 0, 1, 0}));
}

namespace {

// Posted rather than sent: a handler that opens a modal box would hold a sending test until
// someone answered the box.
void ClickIn(HWND dlg, int id) {
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id)));
}

// Sent, so the handler has finished and the new text can be read as soon as this returns.
void SpinIn(HWND dlg, int id, int delta) {
    NMUPDOWN n = {};
    n.hdr = {GetDlgItem(dlg, id), UINT_PTR(id), UINT(UDN_DELTAPOS)};
    n.iDelta = delta;
    SendMessageW(dlg, WM_NOTIFY, WPARAM(id), LPARAM(&n));
}

std::wstring TextIn(HWND dlg, int id) {
    wchar_t buf[32] = {};
    GetDlgItemTextW(dlg, id, buf, 32);
    return buf;
}

}  // namespace

// Opens the two dialogs of the alarm input page one after the other, changes values in each, then
// uses the page's own Set and looks at the stored bytes. Edits that were refused or dropped on the
// way must not turn up there.
TEST(AlarmInputPage, HandlingAndPtzDialogsEditThePagesRecord) {
    PluginSession s(R"("alarm_in":3)");
    // Two reaction bits, 0x01 and 0x08, appear in the handling dialog as two ticked boxes, 1283
    // and 1287.
    Patch(303, 2, 40, {0x09, 0, 0, 0});
    // One byte for each camera: the first and the third are set, hence the tick on Camera3 below.
    Patch(303, 2, 272, {1, 0, 1, 0});
    constexpr int kInput = 1276;
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Alarm input"));
        EXPECT_EQ(f.Items(kInput), (std::vector<std::wstring>{L"AlarmIn1", L"AlarmIn2", L"AlarmIn3"}));
        Control(R"({"op":"clear_log"})");
        f.Choose(kInput, 2);
        EXPECT_EQ(LogLines(", 303, 2,").size(), 1u);
        EXPECT_FALSE(Enabled(f, 1279));
        f.Tick(1278, true);
        EXPECT_TRUE(Enabled(f, 1279));
        EXPECT_TRUE(f.SaveShot(L"zrremote_alarm_input.png"));

        f.PostClick(1279);
        HWND dlg = WaitDialog(L"Alarm input handle");
        ASSERT_TRUE(dlg);
        for (int id : {1283, 1287}) EXPECT_EQ(IsDlgButtonChecked(dlg, id), BST_CHECKED) << id;
        for (int id : {1284, 1285, 1286}) EXPECT_EQ(IsDlgButtonChecked(dlg, id), BST_UNCHECKED) << id;
        HWND outs = GetDlgItem(dlg, kTree);
        EXPECT_TRUE(IsWindowEnabled(outs));
        EXPECT_TRUE(TreeTicked(GetDlgItem(dlg, 1164), L"Camera3"));
        ASSERT_TRUE(ClickTreeLabel(outs, L"AlarmOut2"));
        EXPECT_TRUE(SaveDialogShot(dlg, L"zrremote_alarm_handle.png"));
        // This Set is accepted without a box, so it can be sent; the first box counted below
        // belongs to the refused one.
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(kSet, BN_CLICKED), LPARAM(GetDlgItem(dlg, kSet)));
        // 10:00 to 09:00 is refused and stores nothing.
        ASSERT_TRUE(ClickTreeLabel(outs, L"AlarmOut4"));
        for (auto [id, text] : {std::pair{1117, L"10"}, {1118, L"0"}, {1119, L"9"}, {1120, L"0"}})
            SetDlgItemTextW(dlg, id, text);
        ClickIn(dlg, kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        PostMessageW(dlg, WM_CLOSE, 0, 0);
        // The dialog must be gone before the next click, because a modal dialog keeps the windows
        // behind it disabled.
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dlg); }));

        f.PostClick(1280);
        dlg = WaitDialog(L"Trigger PTZ");
        ASSERT_TRUE(dlg);
        // Control ids are reused between dialogs: 1296 is a check box here, not the list that
        // kOutput names.
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(1296, BN_CLICKED), LPARAM(GetDlgItem(dlg, 1296)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1294)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 1297)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1300)));
        SetDlgItemTextW(dlg, 1297, L"255");
        // A delta of -1 counts up and +1 counts down. Both wrap between 255 and 1, passing over 0.
        SpinIn(dlg, 1298, -1);
        EXPECT_EQ(TextIn(dlg, 1297), L"1");
        SpinIn(dlg, 1298, 1);
        EXPECT_EQ(TextIn(dlg, 1297), L"255");
        EXPECT_TRUE(SaveDialogShot(dlg, L"zrremote_alarm_ptz.png"));
        // A channel change without OK drops the edits.
        SendDlgItemMessageW(dlg, 1085, CB_SETCURSEL, 1, 0);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(1085, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, 1085)));
        SendDlgItemMessageW(dlg, 1085, CB_SETCURSEL, 0, 0);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(1085, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, 1085)));
        EXPECT_EQ(TextIn(dlg, 1297), L"0");
        EXPECT_EQ(IsDlgButtonChecked(dlg, 1296), BST_UNCHECKED);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(1296, BN_CLICKED), LPARAM(GetDlgItem(dlg, 1296)));
        SetDlgItemTextW(dlg, 1297, L"300");
        // OK with 300 puts the limit of 255 into the field and leaves the dialog open. The value
        // is taken even so: closing the dialog afterwards does not undo it, as offset 720 shows at
        // the end.
        SendMessageW(dlg, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindow(dlg));
        EXPECT_EQ(TextIn(dlg, 1297), L"255");
        PostMessageW(dlg, WM_CLOSE, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dlg); }));

        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(2));
        ASSERT_TRUE(f.ClickItem(L"Alarm output"));
        // Leaving the page and coming back starts again at the first input, though the third was
        // chosen before.
        ASSERT_TRUE(f.ClickItem(L"Alarm input"));
        EXPECT_EQ(f.ComboText(kInput), L"AlarmIn1");
        Control(R"({"op":"cfg_fault","call":"get","command":303})");
        f.Choose(kInput, 1);
        ASSERT_TRUE(s.boxes.WaitCount(3));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    std::vector<std::wstring> texts = Texts(s.boxes.Boxes());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], L"Set alarm input config succeed");
    EXPECT_EQ(texts[2], L"Get alarm input config failed");
    Bytes stored = Stored(303, 2);
    ASSERT_EQ(stored.size(), 928u);
    EXPECT_EQ(stored[37], 1);
    EXPECT_EQ(stored[40], 0x09);
    // Only AlarmOut2, from the accepted Set. AlarmOut4 was ticked together with the refused
    // period, and the refusal covers both.
    EXPECT_EQ(Bytes(stored.begin() + 44, stored.begin() + 48), (Bytes{0, 1, 0, 0}));
    EXPECT_EQ(Bytes(stored.begin() + 272, stored.begin() + 276), (Bytes{1, 0, 1, 0}));
    EXPECT_EQ(stored[48], 0);  // the refused period stored nothing
    EXPECT_EQ(stored[656], 1);
    EXPECT_EQ(stored[720], 255);
    EXPECT_EQ(stored[336], 0);
}
