// The display, video, record and disk pages under Wine against the stand-in:
// what each page shows of the stored records and what each Set stores.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "dialog_driver.h"
#include "winrig.h"

using namespace zrtest;

namespace {

// The display, video and record pages all use these two ids, so their tests share them. The disk
// page tests click 1313 instead.
constexpr int kSet = 1017, kChannel = 1085;
using Bytes = std::vector<unsigned char>;

// Writes four bytes in the host's order, low byte first on Windows. Nothing checks the range, so
// at + 4 must not exceed b.size().
void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// IsWindowEnabled reports the control's own state and not its parent's. A check on a whole
// disabled page therefore has to ask the page window itself, as the disk test does.
bool Enabled(Frame& f, int id) { return IsWindowEnabled(GetDlgItem(f.PageWith(id), id)) != FALSE; }
int Slider(Frame& f, int id) { return int(SendDlgItemMessageW(f.PageWith(id), id, TBM_GETPOS, 0, 0)); }

}  // namespace

// ---- Display settings ------------------------------------------------------------

TEST(DisplayPage, ReadsAndWritesTheChosenChannel) {
    PluginSession s;
    // Channel position 1 is channel 2: "Gate", name shown, time shown at 300/40, D-M-Y, 12 hours.
    Bytes rec(56, 0xA5);
    std::memset(&rec[4], 0, 32);
    std::memcpy(&rec[4], "Gate", 4);
    Put32(rec, 36, 1);
    Put32(rec, 44, 1);
    // Each coordinate is two bytes, low byte first: 44 + 1 * 256 = 300 and 40 + 0 * 256 = 40.
    rec[48] = 44, rec[49] = 1, rec[50] = 40, rec[51] = 0;
    rec[52] = 2, rec[55] = 1;
    // The record must be stored before Run, because the page reads it when the channel is chosen.
    Patch(311, 2, 0, rec);
    // Four different values let the slider check below catch two adjustments that were swapped.
    ASSERT_TRUE(DVR_SetVideoEffect_V2(s.instance, s.loginId, 2, 10, 20, 30, 40));
    // An ASSERT that fails inside the lambda returns from the lambda only, so the checks after Run
    // still execute.
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Display settings"));
        EXPECT_EQ(f.Items(kChannel), (std::vector<std::wstring>{L"Camera1", L"Camera2", L"Camera3", L"Camera4"}));
        EXPECT_EQ(Slider(f, 1097), 128);
        // Clearing the log here makes the two counts below cover just the channel change: one
        // record read and one read of the adjustments.
        Control(R"({"op":"clear_log"})");
        f.Choose(kChannel, 1);
        EXPECT_EQ(LogLines(", 311, 2,").size(), 1u);
        EXPECT_EQ(LogLines("DVR_GetVideoEffect_V2(").size(), 1u);
        EXPECT_EQ(f.Text(1089), L"Gate");
        EXPECT_EQ(f.Text(1092), L"300");
        EXPECT_EQ(f.Text(1093), L"40");
        EXPECT_EQ(f.ComboText(1088), L"XX-XX-XXXX day month year");
        EXPECT_EQ(f.ComboText(1087), L"12-hours");
        EXPECT_EQ((std::vector<int>{Slider(f, 1097), Slider(f, 1096), Slider(f, 1099), Slider(f, 1098)}),
                  (std::vector<int>{10, 20, 30, 40}));
        EXPECT_TRUE(f.SaveShot(L"zrremote_display.png"));

        // Unticking "Show time" disables the formats and coordinates; Set still writes them.
        f.Tick(1091, false);
        for (int id : {1087, 1088, 1092, 1093}) EXPECT_FALSE(Enabled(f, id)) << id;
        // The edit is disabled by now, yet the 123 typed here is expected in bytes 48 and 49 of
        // the stored record.
        f.SetText(1092, L"123");
        // The name field has 32 bytes, so 31 characters and a terminator fit. The stored name ends
        // at "thirty-one c".
        f.SetText(1089, L"A name longer than thirty-one characters");
        // TBM_SETPOS sends the page no scroll notification, so the 200 expected at the end shows
        // that Set takes the position from the control.
        SendDlgItemMessageW(f.PageWith(1097), 1097, TBM_SETPOS, TRUE, 200);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));

        // A failed record write is reported, then the adjustments' result.
        Control(R"({"op":"cfg_fault","call":"set","command":511})");
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(3));

        // A failed read disables the page without a message.
        Control(R"({"op":"cfg_fault","call":"get","command":311})");
        f.Choose(kChannel, 0);
        EXPECT_FALSE(Enabled(f, kSet));
        EXPECT_FALSE(Enabled(f, 1089));
        // The channel box has to stay usable, since choosing another channel is the way out of the
        // disabled page.
        EXPECT_TRUE(Enabled(f, kChannel));
        f.Choose(kChannel, 1);
        EXPECT_TRUE(Enabled(f, kSet));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()),
              (std::vector<std::wstring>{L"Set display config succeed", L"Set OSD config failed",
                                         L"Set display config succeed"}));
    // Only the first Set changed the stored record, as the second write failed. Everything outside
    // the name, the show-time flag and the first coordinate must still equal the record read.
    Bytes expected = rec;
    std::memset(&expected[4], 0, 32);
    std::memcpy(&expected[4], "A name longer than thirty-one c", 31);
    Put32(expected, 44, 0);
    expected[48] = 123, expected[49] = 0;
    EXPECT_EQ(Stored(311, 2), expected);
    LONG v[4] = {};
    ASSERT_TRUE(DVR_GetVideoEffect_V2(s.instance, s.loginId, 2, &v[0], &v[1], &v[2], &v[3]));
    // Just the first slider was moved, so the other three adjustments must come back as they were
    // set up.
    EXPECT_EQ((std::vector<LONG>{v[0], v[1], v[2], v[3]}), (std::vector<LONG>{200, 20, 30, 40}));
}

// ---- Video config ------------------------------------------------------------------

TEST(VideoPage, StreamBlocksWithTheDevicesAbilities) {
    PluginSession s;
    // The record as it stands before any Set is the base for the expected one, so a write that
    // touches the main stream's block is caught as well.
    Bytes before = Stored(104, 1);
    ASSERT_EQ(before.size(), 116u);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Video config"));
        EXPECT_EQ(f.Items(1102), (std::vector<std::wstring>{L"Main stream", L"Sub stream"}));
        EXPECT_EQ(f.Items(1104), (std::vector<std::wstring>{L"1080P", L"720P", L"D1"}));
        EXPECT_EQ(f.ComboText(1104), L"1080P");
        EXPECT_EQ(f.ComboText(1107), L"2048K");
        EXPECT_FALSE(Enabled(f, 1111));
        EXPECT_TRUE(Enabled(f, 1110));
        EXPECT_TRUE(f.SaveShot(L"zrremote_video.png"));

        // The second stream type shows the block at 88 with the kind-2 resolutions.
        f.Choose(1102, 1);
        EXPECT_EQ(f.Items(1104), (std::vector<std::wstring>{L"CIF", L"QVGA", L"QCIF"}));
        EXPECT_EQ(f.ComboText(1104), L"CIF");
        EXPECT_EQ(f.ComboText(1107), L"512K");
        // A bit-rate type other than the first disables image quality; the custom entry enables the edit.
        f.Choose(1106, 1);
        EXPECT_FALSE(Enabled(f, 1110));
        // Image quality is disabled at this point, and whatever is chosen here, the expected
        // record keeps the quality byte as read.
        f.Choose(1110, 0);
        f.Choose(1107, 5);
        EXPECT_TRUE(Enabled(f, 1111));
        // The typed 20 is stored as 32 kbps: the record below holds 32 * 1024 = 32768, and the
        // edit shows 32 after the next read.
        f.SetText(1111, L"20");
        f.Choose(1104, 1);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));

        // Read again: the custom rate shows as its kbps.
        f.Choose(kChannel, 1);
        f.Choose(kChannel, 0);
        f.Choose(1102, 1);
        EXPECT_EQ(f.ComboText(1107), L"Custom");
        EXPECT_EQ(f.Text(1111), L"32");

        // Failed reads: Set stays off until a read succeeds (the record no longer matches the controls).
        Control(R"({"op":"cfg_fault","call":"get","command":104})");
        f.Choose(kChannel, 2);
        EXPECT_FALSE(Enabled(f, kSet));
        // Here the abilities request is the one that fails. That alone must keep Set off too, and
        // choosing the same channel again retries and succeeds.
        Control(R"({"op":"cfg_fault","call":"ability"})");
        f.Choose(kChannel, 3);
        ASSERT_TRUE(s.boxes.WaitCount(3));
        EXPECT_FALSE(Enabled(f, kSet));
        f.Choose(kChannel, 3);
        EXPECT_TRUE(Enabled(f, kSet));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()),
              (std::vector<std::wstring>{L"Set compress config succeed", L"Get compress config failed",
                                         L"Get compress ability failed"}));
    Bytes expected = before;
    // The record stores the resolution's own value, 6, and not its position in the list, which is
    // 1.
    expected[88 + 1] = 6;  // QVGA
    expected[88 + 2] = 1;  // constant; quality (byte 3) as read
    // The top bit marks a custom rate and the remaining bits hold it in bits per second.
    Put32(expected, 88 + 4, 0x80000000u | 32768);
    EXPECT_EQ(Stored(104, 1), expected);
}

// ---- Record config -------------------------------------------------------------------

namespace {

// Channel 1's plan: scheduled; Monday 08:00-12:00 alarm; Wednesday all day motion, period 1 01:02-03:04.
Bytes RecordFixture() {
    Bytes b(508, 0);
    // The first 4 and last 12 bytes carry marker values that no control shows. They must come
    // through Set unchanged.
    for (size_t i = 0; i < 4; ++i) b[i] = 0xC0 + i;
    for (size_t i = 496; i < 508; ++i) b[i] = 0xD0 + (i - 496);
    Put32(b, 4, 1);
    // Day d's periods start at 36 + 64 * d, with Monday as day 0. Each takes 8 bytes, beginning
    // with start hour, start minute, stop hour, stop minute and record type. Type 2 shows as
    // "Alarm".
    b[36] = 8, b[37] = 0, b[38] = 12, b[39] = 0, b[40] = 2;
    // Each day also has a 4-byte entry at 8 + 4 * d, with the all-day flag in its first byte and
    // the all-day type in its third. Wednesday is day 2, so these are bytes 16 and 18.
    b[8 + 4 * 2] = 1, b[10 + 4 * 2] = 1;
    size_t wed = 36 + 64 * 2;
    // Type 3 shows as "Motion | Alarm". It differs from the all-day type, so the test can tell the
    // two boxes apart.
    b[wed] = 1, b[wed + 1] = 2, b[wed + 2] = 3, b[wed + 3] = 4, b[wed + 4] = 3;
    // The values at 484, 488 and 492 appear in controls 1026, 1025 and 1157, as "30Sec", "5s" and
    // "30".
    Put32(b, 484, 2);
    Put32(b, 488, 1);
    Put32(b, 492, 30);
    return b;
}

}  // namespace

TEST(RecordPage, SetWritesTheShownDayOnly) {
    PluginSession s;
    Bytes rec = RecordFixture();
    Patch(105, 1, 0, rec);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Record config"));
        EXPECT_EQ(f.ComboText(1024), L"Monday");
        EXPECT_EQ(f.Text(1117), L"8");
        EXPECT_EQ(f.Text(1119), L"12");
        EXPECT_EQ(f.ComboText(1121), L"Alarm");
        EXPECT_EQ(f.ComboText(1026), L"30Sec");
        EXPECT_EQ(f.ComboText(1025), L"5s");
        EXPECT_EQ(f.Text(1157), L"30");
        EXPECT_TRUE(f.SaveShot(L"zrremote_record.png"));

        // Monday edits are dropped by choosing Wednesday, which shows its stored values.
        f.SetText(1117, L"9");
        f.Choose(1024, 2);
        EXPECT_EQ(SendDlgItemMessageW(f.PageWith(1115), 1115, BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(f.ComboText(1116), L"Motion Detect");
        EXPECT_EQ(f.Text(1117), L"1");
        EXPECT_EQ(f.Text(1120), L"4");
        EXPECT_EQ(f.ComboText(1121), L"Motion | Alarm");
        EXPECT_FALSE(Enabled(f, 1117));
        EXPECT_TRUE(Enabled(f, 1116));

        // All day: the periods are disabled, yet checked and written.
        f.SetText(1122, L"8");
        f.SetText(1123, L"0");
        f.SetText(1124, L"7");
        f.SetText(1125, L"0");
        Control(R"({"op":"clear_log"})");
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        EXPECT_TRUE(LogLines("DVR_SetDVRConfig").empty());
        // With the stop hour at 9 the period is 08:00-09:00, and the same Set goes through.
        f.SetText(1124, L"9");
        f.Choose(1126, 4);
        f.Choose(1026, 6);
        // Text that is not a number is stored as 0 at offset 492.
        f.SetText(1157, L"abc");
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(2));

        Control(R"({"op":"cfg_fault","call":"get","command":105})");
        f.Choose(kChannel, 1);
        ASSERT_TRUE(s.boxes.WaitCount(3));
        EXPECT_FALSE(Enabled(f, kSet));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    auto texts = Texts(s.boxes.Boxes());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], L"Fortify start time can not be larger than the record to stop time");
    EXPECT_EQ(texts[1], L"Set record config succeed");
    EXPECT_EQ(texts[2], L"Get record config failed");
    Bytes expected = rec;
    size_t wed = 36 + 64 * 2;
    // Wednesday's second period starts at wed + 8, so these are its start hour, stop hour and
    // type. The 9 typed for Monday appears nowhere, because changing the day discarded it.
    expected[wed + 8] = 8, expected[wed + 10] = 9, expected[wed + 12] = 4;
    Put32(expected, 484, 6);
    Put32(expected, 492, 0);
    EXPECT_EQ(Stored(105, 1), expected);
}

// The list still says Camera1, but the device numbers its single channel 33. Both the read (105)
// and the write (205) must carry 33 and not the list position.
TEST(RecordPage, OneChannelDeviceUsesItsFirstChannelNumber) {
    PluginSession s(R"("channels":1,"first_channel":33)");
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Record config"));
        EXPECT_EQ(f.Items(kChannel), std::vector<std::wstring>{L"Camera1"});
        f.SetText(1157, L"7");
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(LogLines(", 105, 33,").size(), 1u);
    EXPECT_EQ(LogLines(", 205, 33,").size(), 1u);
    EXPECT_EQ(Stored(105, 33)[492], 7);
}

// ---- Disk parameter ------------------------------------------------------------------

namespace {

// A row of -1 clears the selection, because LVM_SETITEMSTATE then applies to all items. A row that
// does not exist changes nothing.
void SelectRow(Frame& f, int row) {
    HWND list = GetDlgItem(f.PageWith(1312), 1312);
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = row >= 0 ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
}

// The text is cut at 63 characters plus the terminator. The buffer starts zeroed, so a row that
// does not exist gives an empty string.
std::wstring Cell(Frame& f, int row, int column) {
    HWND list = GetDlgItem(f.PageWith(1312), 1312);
    wchar_t buf[64] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buf;
    item.cchTextMax = 64;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
    return buf;
}

int Rows(Frame& f) { return int(SendDlgItemMessageW(f.PageWith(1312), 1312, LVM_GETITEMCOUNT, 0, 0)); }

}  // namespace

TEST(DiskPage, FormatsTheChosenDiskAndOffersAReboot) {
    PluginSession s;
    Bytes disk2(24, 0);
    // Row 1 shows the numbers at 0, 4, 8 and 20 as "2", "500MB", "20MB" and "3". The 8 at offset
    // 12 and the 4 at 17 select the texts in the two remaining columns.
    Put32(disk2, 0, 2), Put32(disk2, 4, 500), Put32(disk2, 8, 20), Put32(disk2, 12, 8);
    disk2[17] = 4;
    Put32(disk2, 20, 3);
    // Disk entries follow an 8-byte header and are 144 bytes apart, so the second one starts at
    // 152. Only its first 24 bytes are replaced.
    Patch(158, 0, 8 + 144, disk2);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Disk parameter"));
        ASSERT_EQ(Rows(f), 2);
        EXPECT_EQ(Cell(f, 1, 0), L"2");
        EXPECT_EQ(Cell(f, 1, 1), L"500MB");
        EXPECT_EQ(Cell(f, 1, 2), L"20MB");
        EXPECT_EQ(Cell(f, 1, 3), L"Unknow");
        EXPECT_EQ(Cell(f, 1, 4), L"3");
        EXPECT_EQ(Cell(f, 1, 5), L"Array virtual disk");
        EXPECT_TRUE(f.SaveShot(L"zrremote_disk.png"));
        Control(R"({"op":"clear_log"})");

        // No row chosen, then No to "Sure to format?": nothing is sent.
        f.PostClick(1313);
        // With no row chosen there is no box to wait for, so the test waits until the posted click
        // has been handled before it checks that none appeared.
        ASSERT_TRUE(WaitPostedDone()) << "no question";
        EXPECT_TRUE(s.boxes.Boxes().empty());
        SelectRow(f, 1);
        // This queues one answer, for the next box. Later questions without a queued answer get
        // Yes, which is how the next click reaches the format call.
        s.boxes.Answer({IDNO});
        f.PostClick(1313);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        EXPECT_TRUE(LogLines("DVR_FormatDisk").empty());

        // -1: "Format failed", no reboot offered.
        Control(R"({"op":"cfg_fault","call":"format","result":-1})");
        f.PostClick(1313);
        ASSERT_TRUE(s.boxes.WaitCount(3));

        // 0: "Format succeed", then No to the reboot; then Yes.
        s.boxes.Answer({IDYES, IDOK, IDNO});
        f.PostClick(1313);
        ASSERT_TRUE(s.boxes.WaitCount(6));
        EXPECT_TRUE(LogLines("DVR_RebootDVR").empty());
        f.PostClick(1313);
        ASSERT_TRUE(s.boxes.WaitCount(9));
        // The reboot runs on after the box closes, so the test waits for the event that ends it
        // before it opens the page again.
        EXPECT_TRUE(WaitFor([] { return !LogLines("event 204").empty(); }));

        // The next showing lists the formatted disk's new state.
        ASSERT_TRUE(f.ClickItem(L"Device information"));
        ASSERT_TRUE(f.ClickItem(L"Disk parameter"));
        ASSERT_EQ(Rows(f), 2);
        EXPECT_EQ(Cell(f, 1, 3), L"Normal");
        EXPECT_EQ(Cell(f, 1, 2), L"500MB");
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    auto boxes = s.boxes.Boxes();
    EXPECT_EQ(Texts(boxes), (std::vector<std::wstring>{L"Sure to format?", L"Sure to format?", L"Format failed",
                                                       L"Sure to format?", L"Format succeed", L"Reboot now?",
                                                       L"Sure to format?", L"Format succeed", L"Reboot now?"}));
    for (const Box& b : boxes) {
        bool question = b.text.back() == L'?';
        EXPECT_EQ(b.caption, question ? L"Warning" : L"ZRRemoteConfig") << std::string(b.text.begin(), b.text.end());
        if (question) {
            EXPECT_EQ(b.buttons, (std::vector<std::wstring>{L"&Yes", L"&No"}));
        }
    }
    // The three calls are the one that returned -1 and the two that succeeded. The click answered
    // No adds none.
    EXPECT_EQ(LogLines("DVR_FormatDisk(").size(), 3u);
    EXPECT_EQ(LogLines("DVR_RebootDVR(").size(), 1u);
    // The session's notify window is gone by now; the stand-in still logs each event (and a warning).
    auto events = [](const char* code) {
        std::vector<std::string> lines;
        for (const std::string& l : LogLines(code))
            if (l.rfind(code, 0) == 0) lines.push_back(l);
        return lines;
    };
    auto lost = events("event 203"), back = events("event 204");
    ASSERT_EQ(lost.size(), 1u);
    ASSERT_EQ(back.size(), 1u);
    // Both events must name the same login, which means the session was restored and not replaced
    // by a new one. The text is compared from "login_id" to the end of the line.
    EXPECT_EQ(lost[0].substr(lost[0].find("login_id")), back[0].substr(back[0].find("login_id")));
}

// The page is disabled only for a device without disk management, whatever another thread's
// call leaves as the library's (process-wide) last error while the failure's box is up.
TEST(DiskPage, AFailedReadDisablesThePageOnlyWhenNotSupported) {
    enum class Meanwhile { Nothing, CallSucceeds, CallNotSupported };
    // Each disturbance pulls the last error the wrong way: a success could wipe out "not
    // supported", and an unsupported call could plant it after an ordinary failure.
    const struct {
        const char* name;
        bool unsupported;
        Meanwhile meanwhile;
    } cases[] = {
        {"no disk management", true, Meanwhile::Nothing},
        {"no disk management, another call succeeds meanwhile", true, Meanwhile::CallSucceeds},
        {"a failed read", false, Meanwhile::Nothing},
        {"a failed read, another call is not supported meanwhile", false, Meanwhile::CallNotSupported},
    };
    for (const auto& c : cases) {
        // A new session for each case starts with no boxes, so WaitCount(1) refers to this case's
        // failure.
        PluginSession s(c.unsupported ? R"("unsupported_commands":[158])" : "");
        if (!c.unsupported) Control(R"({"op":"cfg_fault","call":"get","command":158})");
        if (c.meanwhile == Meanwhile::CallNotSupported) Control(R"({"op":"cfg_fault","call":"effect","error":23})");
        // -1 is neither TRUE nor FALSE, so the check after Run also fails if the call made during
        // the box never ran.
        BOOL other = -1;
        if (c.meanwhile != Meanwhile::Nothing) {
            // The callback has to be registered before Run, since the box it waits for appears as
            // soon as the page is opened.
            s.boxes.WhileShown([&] {
                LONG b = 0, k = 0, t = 0, h = 0;
                other = DVR_GetVideoEffect_V2(s.instance, s.loginId, 2, &b, &k, &t, &h);
            });
        }
        int r = s.Run([&](Frame& f) {
            ASSERT_TRUE(f.ClickItem(L"Disk parameter"));
            ASSERT_TRUE(s.boxes.WaitCount(1));
            // This asks the page window itself, because a control inside a disabled page can still
            // report itself enabled.
            EXPECT_EQ(IsWindowEnabled(f.PageWith(1312)) == FALSE, c.unsupported) << c.name;
            PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(r, 0) << c.name;
        EXPECT_EQ(Texts(s.boxes.Boxes()), std::vector<std::wstring>{L"Get disk config failed"}) << c.name;
        if (c.meanwhile != Meanwhile::Nothing) {
            EXPECT_EQ(other, c.meanwhile == Meanwhile::CallSucceeds ? TRUE : FALSE) << c.name;
        }
    }
}

// The rows of an earlier showing name disks the device may have renumbered since: a
// showing whose read fails lists none, and Format has nothing to act on.
TEST(DiskPage, AFailedReadLeavesNoEarlierRowToFormat) {
    PluginSession s;
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Disk parameter"));
        // There must be rows at first, or the empty list after the failed read would prove
        // nothing.
        ASSERT_GT(Rows(f), 0);
        Control(R"({"op":"cfg_fault","call":"get","command":158})");
        ASSERT_TRUE(f.ClickItem(L"Device information"));
        ASSERT_TRUE(f.ClickItem(L"Disk parameter"));
        ASSERT_TRUE(s.boxes.WaitCount(1));
        EXPECT_EQ(Rows(f), 0);
        // On the empty list this selects nothing, so Format must end without even asking.
        SelectRow(f, 0);
        f.PostClick(1313);
        EXPECT_TRUE(WaitPostedDone()) << "no question";
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()), std::vector<std::wstring>{L"Get disk config failed"});
    EXPECT_TRUE(LogLines("DVR_FormatDisk(").empty());
    EXPECT_TRUE(LogLines("DVR_RebootDVR(").empty());
}

TEST(VideoPage, AHostileAbilitiesReplyStaysBounded) {
    // Count 13; three stream types; a frame-rate entry claiming 1000 items with unterminated
    // names; the other ten entries of a kind the page ignores.
    const size_t entry = 13352;
    // The entry size is 40 + 256 * 52 = 13352: a 40-byte head and room for 256 items. The buffer
    // holds 12 entries while the count claims 13, so a reader that trusted the count would run
    // past the end.
    Bytes reply(8 + 12 * entry, 0);
    Put32(reply, 4, 13);
    for (size_t e = 2; e < 12; ++e) Put32(reply, 8 + e * entry, 9);
    Put32(reply, 8, 0);
    // An entry keeps its item count at 36 and its items from 40 on. Each item is a 4-byte value
    // followed by a 48-byte name.
    Put32(reply, 8 + 36, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        Put32(reply, 8 + 40 + 52 * i, i);
        reply[8 + 44 + 52 * i] = 'A' + i;
    }
    Put32(reply, 8 + entry, 4);
    // 1000 items would reach far beyond this entry's 256 slots and into the entries after it.
    Put32(reply, 8 + entry + 36, 1000);
    for (uint32_t i = 0; i < 256; ++i) {
        Put32(reply, 8 + entry + 40 + 52 * i, i);
        // The name fills all 48 bytes with no terminator, so reading on would run into the next
        // item's value.
        std::memset(&reply[8 + entry + 44 + 52 * i], 'x', 48);
    }
    PluginSession s("\"compression_ability\":\"" + Hex(reply) + "\"");
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Video config"));
        // The reply offers three stream types, but the page lists just the first two.
        EXPECT_EQ(f.Items(1102), (std::vector<std::wstring>{L"A", L"B"}));
        auto rates = f.Items(1105);
        ASSERT_EQ(rates.size(), 256u);
        EXPECT_EQ(rates[0], std::wstring(48, L'x'));
        // Values equal positions in this list, so the item of value 25 is at index 25.
        EXPECT_EQ(SendDlgItemMessageW(f.PageWith(1105), 1105, CB_GETCURSEL, 0, 0), 25) << "the item of value 25";
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    // The page cuts the reply down to what fits without reporting an error.
    EXPECT_TRUE(s.boxes.Boxes().empty());
}
