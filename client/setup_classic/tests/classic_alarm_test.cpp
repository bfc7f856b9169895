// The alarm, OSD, record, exception and disk pages and their dialogs against the
// stand-in's stored records.
#include "classic_fixture.h"
#include "lang_ids.h"
#include "vistrel/cfg_record.h"

using namespace setuptest;
using namespace vistrel::devcfg;
namespace cfg = vistrel::cfg;

namespace {

void ClearLog() { Control("{\"op\":\"clear_log\"}"); }
bool Enabled(CWnd& page, int id) { return page.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
// IsWindowVisible also needs the parent windows to be visible, so ask while the dialog or page is
// on screen.
bool Visible(HWND dlg, int id) { return ::IsWindowVisible(::GetDlgItem(dlg, id)) != FALSE; }
using rig::Pick;
using rig::Sel;
// CheckDlgButton changes the box without notifying the dialog; the BN_CLICKED sent after it runs
// the handler that a real click would reach, with the new state already set.
void Tick(HWND dlg, int id, bool on) {
    ::CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED);
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dlg, id)));
}
bool Ticked(HWND dlg, int id) { return ::IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
void Press(HWND dlg, int id) { ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
// OK that must close the dialog: a refusal shows a message; it fails the test and cancels.
void Confirm(HWND dlg) {
    // Counted before the press, so message boxes left over from earlier steps don't look like a
    // refusal.
    const size_t boxes = g_boxes.size();
    Press(dlg, IDOK);
    if (g_boxes.size() == boxes) return;
    // The refused dialog must be cancelled, or its modal loop would go on and the click in
    // OpenDialog wouldn't return.
    ADD_FAILURE() << "OK refused: " << CW2A(g_boxes.back().text.c_str());
    ::SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
}
// Clicks a page button that opens a modal dialog; act answers the dialog of that title.
void OpenDialog(CWnd& page, int button, int title, std::function<void(HWND)> act) {
    // act runs while the SendMessage below is still inside the modal loop, so it has to close the
    // dialog itself. The answer is registered ahead of the click because this function gets no
    // control back until the dialog is gone. The captured locals outlive that call.
    bool acted = false;
    DialogAnswer::When(GetLangString(title).GetString(), [&](HWND d) {
        act(d);
        acted = true;
    });
    page.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), LPARAM(page.GetDlgItem(button)->m_hWnd));
    EXPECT_TRUE(acted) << title;
}

// Control ids are unique only within one dialog. 1093 is also the schedule button of the cover
// page below, and 1191 is a time combo in the schedule dialog but an output box in the linkage
// dialog.
constexpr int kMotionEnable = 1179, kMotionSchedule = 1093, kMotionLinkage = 1094, kMotionArea = 1177;
constexpr int kMotionChannel = 1178;
constexpr int kCoverEnable = 1243, kLossEnable = 1258, kLossSchedule = 1256;

class ClassicAlarmTest : public SetupFixture {};

TEST_F(ClassicAlarmTest, EnableRulesAndTheCoverLevel) {
    ClassicPictureCfg start = StoredRecord<ClassicPictureCfg>("C0", 1);
    start.motionEnabled = 1;
    start.videoLossEnabled = 7;  // no entry shows it
    start.coverLevel = 3;
    // A marker in a field that none of these pages shows; a Set that rebuilt the record from the
    // controls would lose it.
    start.kept7688[5] = 0x5A;
    StoreRecord("C0", 1, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 577);
        auto& motion = dlg.m_dlgMotion;
        EXPECT_EQ(Selected(motion, kMotionEnable), 1);
        for (int id : {kMotionSchedule, kMotionLinkage, kMotionArea}) EXPECT_TRUE(Enabled(motion, id)) << id;
        PickEntry(motion, kMotionEnable, 0);
        for (int id : {kMotionSchedule, kMotionLinkage, kMotionArea}) EXPECT_FALSE(Enabled(motion, id)) << id;
        ClickSet(dlg);
        ClassicPictureCfg after = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{6913, 1}}));
        EXPECT_EQ(after.motionEnabled, 0);
        start = after;

        SelectPage(dlg, 579);
        EXPECT_EQ(Selected(dlg.m_dlgVideoLoss, kLossEnable), -1);
        EXPECT_FALSE(Enabled(dlg.m_dlgVideoLoss, kLossSchedule));
        ClickSet(dlg);
        // With no selection, Set must leave the 7 in place rather than write a value made from
        // index -1.
        EXPECT_TRUE(DifferingBytes(start, StoredRecord<ClassicPictureCfg>("C0", 1)).empty());

        // Cover: a level of 2 or 3 stays while on; off writes 0; on over 0 writes 1.
        SelectPage(dlg, 578);
        auto& cover = dlg.m_dlgCover;
        struct Case {
            uint32_t stored;
            int pick;  // -1: leave the combo
            uint32_t written;
        } cases[] = {{3, -1, 3}, {2, 1, 2}, {2, 0, 0}, {0, 1, 1}};
        for (const Case& c : cases) {
            start.coverLevel = c.stored;
            StoreRecord("C0", 1, start);
            ClickRefresh(dlg);
            EXPECT_EQ(Selected(cover, kCoverEnable), c.stored ? 1 : 0);
            if (c.pick >= 0) PickEntry(cover, kCoverEnable, c.pick);
            ClickSet(dlg);
            after = StoredRecord<ClassicPictureCfg>("C0", 1);
            EXPECT_EQ(after.coverLevel, c.written) << c.stored << " " << c.pick;
            // A range permits a difference without requiring one: the case {3, -1, 3} changes
            // nothing and passes the same check.
            EXPECT_TRUE(OnlyDiffersIn(start, after, {{7304, 4}}));
        }
    });
}

TEST_F(ClassicAlarmTest, ScheduleDialogChecksCopiesAndHandsBackOnOk) {
    ClassicPictureCfg start = StoredRecord<ClassicPictureCfg>("C0", 1);
    start.motionEnabled = 1;
    start.motionSchedule.segments[3][0] = {1, 2, 3, 4};
    start.videoLossSchedule.segments[0][0] = {9, 9, 9, 9};  // another alarm's schedule: untouched
    StoreRecord("C0", 1, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 577);
        auto& page = dlg.m_dlgMotion;
        // A faulty day can be neither left nor confirmed; copying to the whole week then Cancel changes nothing.
        OpenDialog(page, kMotionSchedule, 411, [&](HWND d) {
            SaveShot(d, L"classic_setup_schedule.png");
            Pick(d, 1187, 8);  // row 1: 00:00-08:00 ...
            Pick(d, 1185, 8);  // ... then 08:00-08:00
            // Leaving for day 3 is refused while row 1 holds 08:00-08:00; the day combo goes back
            // to 0 and the first of the two message boxes appears.
            Pick(d, 1184, 3);
            EXPECT_EQ(Sel(d, 1184), 0);
            Press(d, IDOK);
            EXPECT_TRUE(::IsWindow(d));
            ASSERT_EQ(g_boxes.size(), 2u);
            EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kStartTimePeriodMust).GetString());
            Pick(d, 1187, 12);  // 08:00-12:00
            // Entry 0 of the copy target is the whole week, so day n is entry n + 1. The button
            // with id 3 does the copy.
            Pick(d, 1217, 0);
            Press(d, 3);
            ::SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
        });
        // Set after Cancel sends the page's own copy of the record, so an edit leaking out of the
        // dialog would show up here.
        ClickSet(dlg);
        ClassicPictureCfg after = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_TRUE(DifferingBytes(start, after).empty());

        // OK hands the schedule back; Set writes it and nothing else.
        g_boxes.clear();
        OpenDialog(page, kMotionSchedule, 411, [&](HWND d) {
            Pick(d, 1184, 3);  // day 3 shows the device's row
            // The cancelled week copy would have put 08:00-12:00 here; the stored 3 and 4 show
            // that it is gone.
            EXPECT_EQ(Sel(d, 1187), 3);
            EXPECT_EQ(Sel(d, 1188), 4);
            Pick(d, 1191, 11);  // row 2: 00:00-11:00 over row 1's 01:02-03:04
            Press(d, IDOK);
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kTimePeriodsMustNot).GetString());
            Pick(d, 1189, 5);  // 05:00-11:00
            Pick(d, 1217, 7);  // copy to day 6
            Press(d, 3);
            Confirm(d);
        });
        ClearLog();
        ClickSet(dlg);
        after = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_EQ(Writes(), 1u);
        // 224 bytes are 7 days of 8 rows of 4 bytes: the whole motion schedule, starting at 7016.
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{7016, 224}}));
        for (int day : {3, 6}) {
            EXPECT_EQ(after.motionSchedule.segments[day][1].startHour, 5) << day;
            EXPECT_EQ(after.motionSchedule.segments[day][1].endHour, 11) << day;
        }
        start = after;

        // The video-loss dialog works on bytes 216-439.
        start.videoLossEnabled = 1;
        StoreRecord("C0", 1, start);
        SelectPage(dlg, 579);
        OpenDialog(dlg.m_dlgVideoLoss, kLossSchedule, 404, [&](HWND d) {
            // 1259 and 1261 are row 1's start and end hour in this dialog. The stored 09:09-09:09
            // becomes 09:09-10:09, a period that OK accepts.
            EXPECT_EQ(Sel(d, 1259), 9);
            Pick(d, 1261, 10);
            Confirm(d);
        });
        ClickSet(dlg);
        after = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{216, 224}}));
        EXPECT_EQ(after.videoLossSchedule.segments[0][0].endHour, 10);
        start = after;

        // The cover dialog on bytes 7416-7639 (rows 7 and 8 in the layout's order).
        start.coverLevel = 2;
        StoreRecord("C0", 1, start);
        SelectPage(dlg, 578);
        OpenDialog(dlg.m_dlgCover, 1093, 418, [&](HWND d) {
            Pick(d, 1102, 7);  // row 1 ends 07:00
            // 1255 and 1123 belong to the same row, though far apart in number: start and end hour
            // of row 7, stored at segment index 6.
            Pick(d, 1255, 8);  // row 7: 08:00-09:00
            Pick(d, 1123, 9);
            Confirm(d);
        });
        ClickSet(dlg);
        after = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{7416, 224}}));
        EXPECT_EQ(after.coverSchedule.segments[0][0].endHour, 7);
        EXPECT_EQ(after.coverSchedule.segments[0][6].endHour, 9);
    });
}

TEST_F(ClassicAlarmTest, LinkageDialogKeepsWhatItDoesNotShow) {
    device_->server.DevInfo.alarmOutCount = 4;
    ClassicPictureCfg start = StoredRecord<ClassicPictureCfg>("C0", 1);
    start.motionEnabled = 1;
    // 0x21 is 0x01, shown as the monitor box, plus 0x20, a bit the dialog doesn't show.
    start.motionLinkage.handlingFlags = 0x21;
    // Outputs 0, 3, 6, 9, 12 and 15 are set. Those from 4 upwards are hidden, and clearing them on
    // OK would break the byte comparison.
    for (int i = 0; i < 16; ++i) start.motionLinkage.outputs[i] = i % 3 == 0;
    start.motionLinkage.kept[79] = 0xEE;
    for (int i = 0; i < 64; ++i) start.motionRecordChannels[i] = i % 2;
    StoreRecord("C0", 1, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 577);
        auto& page = dlg.m_dlgMotion;
        OpenDialog(page, kMotionLinkage, 413, [&](HWND d) {
            SaveShot(d, L"classic_setup_linkage.png");
            for (int i = 0; i < 16; ++i) EXPECT_EQ(Visible(d, 1191 + i), i < 4) << i;
            for (int i = 0; i < 32; ++i) EXPECT_EQ(Visible(d, 1208 + i), i < 4) << i;
            EXPECT_TRUE(Ticked(d, 1189));   // monitor
            EXPECT_FALSE(Ticked(d, 1188));  // trigger outputs: the output boxes are grey
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(d, 1191)));
            Tick(d, 1188, true);
            EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(d, 1191)));
            // Box ids count up from 1191 for outputs and from 1208 for channels, so 1192 is
            // outputs[1] and 1210 is channel index 2.
            Tick(d, 1192, true);  // output 2
            Tick(d, 1190, true);  // FTP
            Tick(d, 1210, true);  // channel 3
            Confirm(d);
        });
        ClickSet(dlg);
        ClassicPictureCfg after = StoredRecord<ClassicPictureCfg>("C0", 1);
        // Outputs start at 6920 and record channels at 7240, which puts outputs[1] at 6921 and
        // channel 3 at 7242; the hidden entries beside them must stay equal.
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{6916, 4}, {6921, 1}, {7242, 1}}));
        EXPECT_EQ(after.motionLinkage.handlingFlags, 0x229u);  // 0x20 kept, 0x8 and 0x200 added
        EXPECT_EQ(after.motionLinkage.outputs[1], 1);
        EXPECT_EQ(after.motionRecordChannels[2], 1);
        start = after;

        // FTP shows ticked when the dialog opens again; unticking writes it as 0. Cancel changes nothing.
        OpenDialog(page, kMotionLinkage, 413, [&](HWND d) {
            EXPECT_TRUE(Ticked(d, 1190));
            Tick(d, 1190, false);
            Tick(d, 1188, false);
            ::SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
        });
        ClickSet(dlg);
        EXPECT_TRUE(DifferingBytes(start, StoredRecord<ClassicPictureCfg>("C0", 1)).empty());
        OpenDialog(page, kMotionLinkage, 413, [&](HWND d) {
            Tick(d, 1190, false);
            Confirm(d);
        });
        ClickSet(dlg);
        after = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_EQ(after.motionLinkage.handlingFlags, 0x29u);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{6916, 4}}));
    });
}

TEST_F(ClassicAlarmTest, DialogsOpenOnlyOnTheRecordOfTheShownChannel) {
    for (int ch : {1, 2}) {
        ClassicPictureCfg r = StoredRecord<ClassicPictureCfg>("C0", ch);
        r.motionEnabled = 1;
        r.coverLevel = 2;
        StoreRecord("C0", ch, r);
    }
    const ClassicPictureCfg start1 = StoredRecord<ClassicPictureCfg>("C0", 1);
    const ClassicPictureCfg start2 = StoredRecord<ClassicPictureCfg>("C0", 2);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 577);
        auto& page = dlg.m_dlgMotion;
        // OK in the schedule dialog, then another channel without Set: nothing is sent.
        OpenDialog(page, kMotionSchedule, 411, [&](HWND d) {
            Pick(d, 1187, 5);
            Confirm(d);
        });
        ClearLog();
        // Combo entries count from 0 and records from 1, so entry 1 is channel 2. Changing it
        // reads that channel's record and drops the schedule still waiting for Set.
        PickEntry(page, kMotionChannel, 1);
        ClickSet(dlg);
        // The one write is channel 2's record going back as it was read. If the pending schedule
        // had followed the switch, the stored record would differ from start2.
        EXPECT_EQ(Writes(), 1u);
        EXPECT_TRUE(DifferingBytes(start1, StoredRecord<ClassicPictureCfg>("C0", 1)).empty());
        EXPECT_TRUE(DifferingBytes(start2, StoredRecord<ClassicPictureCfg>("C0", 2)).empty());

        // A failed read of channel 1 leaves the buttons disabled; Set then reads again and, failing, sends nothing.
        FailNext("get", ClassicPictureCfg::kGetCommand, 1);
        PickEntry(page, kMotionChannel, 0);
        rig::Pump();
        EXPECT_EQ(Selected(page, kMotionEnable), 1);  // the controls keep what they showed
        // Without a record of the shown channel a dialog would edit another channel's data, so the
        // three buttons stay off though the enable combo still shows on.
        for (int id : {kMotionSchedule, kMotionLinkage, kMotionArea}) EXPECT_FALSE(Enabled(page, id)) << id;
        ClearLog();
        // Armed again because Set first retries the read; without a second failure that retry
        // would succeed and Set could go on to write.
        FailNext("get", ClassicPictureCfg::kGetCommand, 1);
        ClickSet(dlg);
        EXPECT_EQ(Writes(), 0u);
        EXPECT_NE(StatusOf(dlg).find(GetLangString(lang::kFailed).GetString()), std::wstring::npos);
        ClickRefresh(dlg);
        EXPECT_TRUE(Enabled(page, kMotionSchedule));

        // Two pages of one channel: each writes the whole record as it last read it.
        PickEntry(page, kMotionEnable, 0);
        SelectPage(dlg, 578);
        PickEntry(dlg.m_dlgCover, kCoverEnable, 0);
        ClickSet(dlg);
        ClassicPictureCfg after = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_EQ(after.coverLevel, 0u);
        // Still 1: the cover page wrote the record it had read, without the other page's pending
        // change.
        EXPECT_EQ(after.motionEnabled, 1);
        SelectPage(dlg, 577);  // reads again: shows the cover page's write
        PickEntry(page, kMotionEnable, 0);
        ClickSet(dlg);
        after = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_EQ(after.motionEnabled, 0);
        // Remains 0 because the motion page read again on SelectPage. Writing its older copy would
        // have brought level 2 back.
        EXPECT_EQ(after.coverLevel, 0u);
    });
}

TEST_F(ClassicAlarmTest, OsdWritesItsFieldsOnly) {
    ClassicPictureCfg start = StoredRecord<ClassicPictureCfg>("C0", 1);
    start.showChannelName = 1;
    start.osdStyle = 0;  // no entry: stays 0
    start.dateFormat = 9;
    start.kept36[0] = 0x33;
    StoreRecord("C0", 1, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 571);
        auto& page = dlg.m_dlgOsd;
        EXPECT_EQ(Selected(page, IDC_CSOSD_STYLE), -1);
        EXPECT_EQ(Selected(page, IDC_CSOSD_DATE_FORMAT), -1);
        EXPECT_TRUE(Enabled(page, IDC_CSOSD_NAME));
        PickEntry(page, IDC_CSOSD_SHOW_NAME, 0);
        EXPECT_TRUE(Enabled(page, IDC_CSOSD_NAME));  // only a read sets it
        ClickSet(dlg);
        ClassicPictureCfg after = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{104, 4}}));
        EXPECT_EQ(after.osdStyle, 0);
        EXPECT_EQ(after.dateFormat, 9);
        start = after;

        TypeText(page, IDC_CSOSD_NAME, L"A" + std::wstring(20, L'\x4e2d'));  // 41 GBK bytes
        PickEntry(page, IDC_CSOSD_STYLE, 2);
        PickEntry(page, IDC_CSOSD_SHOW_DATE, 0);
        // The weekday box follows its combo at once, unlike the name box above, which waits for a
        // read.
        EXPECT_FALSE(Enabled(page, IDC_CSOSD_WEEKDAY));
        ClickSet(dlg);
        after = StoredRecord<ClassicPictureCfg>("C0", 1);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{4, 32}, {7676, 4}, {7686, 1}}));
        // Each \x4e2d takes two GBK bytes. The 32-byte field leaves 31 beside the terminating
        // zero, and 1 + 15 * 2 fills them exactly.
        EXPECT_EQ(cfg::GbkBytes(after.channelName).size(), 31u);  // "A" and 15 whole characters
        EXPECT_EQ(after.channelName[31], 0);
        // Entry 2 stores 3, so the values count from 1 and the earlier 0 had no entry to match.
        EXPECT_EQ(after.osdStyle, 3);
        EXPECT_EQ(after.showDateTime, 0u);
    });
}

TEST_F(ClassicAlarmTest, RecordPageAndPlan) {
    RecordCfg start = StoredRecord<RecordCfg>("C0", 1);
    start.scheduled = 1;
    start.expiryDays = 45;  // no entry
    // 01:00-02:00 of type 3; the three trailing 7s have to travel with the segment when the day is
    // copied.
    start.segments[2][1] = {{1, 0, 2, 0}, 3, {7, 7, 7}};
    start.days[2] = {2, 9, 0x31};  // neither the flag nor the type matches an entry: both stay
    start.kept498[9] = 0x42;
    StoreRecord("C0", 1, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 575);
        auto& page = dlg.m_dlgRecord;
        EXPECT_EQ(Selected(page, IDC_CSR_EXPIRY), -1);
        EXPECT_TRUE(Enabled(page, IDC_CSR_PLAN));
        // The empty expiry selection must leave 45 stored, and as 45 isn't 0, the expiry warning
        // doesn't come up either.
        ClickSet(dlg);
        EXPECT_TRUE(DifferingBytes(start, StoredRecord<RecordCfg>("C0", 1)).empty());
        EXPECT_TRUE(g_boxes.empty());

        // The plan: a refused segment keeps the dialog open; Cancel drops everything.
        OpenDialog(page, IDC_CSR_PLAN, 493, [&](HWND d) {
            SaveShot(d, L"classic_setup_plan.png");
            Pick(d, 1108, 2);
            EXPECT_EQ(Sel(d, 1133), 3);  // segment 2's type
            Pick(d, 1140, 8);            // 08:00-02:00
            Press(d, IDOK);
            EXPECT_TRUE(::IsWindow(d));
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kStartTimeMustNot).GetString());
            ::SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
        });
        ClickSet(dlg);
        EXPECT_TRUE(DifferingBytes(start, StoredRecord<RecordCfg>("C0", 1)).empty());

        // OK hands the plan back; Set writes it.
        OpenDialog(page, IDC_CSR_PLAN, 493, [&](HWND d) {
            Pick(d, 1108, 2);
            Pick(d, 1143, 59);  // segment 2 ends 02:59
            Pick(d, 1133, 5);
            Pick(d, 1109, 5);  // copy to day 4
            // The copy carries day 2's segments and also its all-day settings, including the
            // values no entry shows.
            Press(d, 1135);
            Confirm(d);
        });
        Pick(page.m_hWnd, IDC_CSR_REDUNDANT, 1);
        Pick(page.m_hWnd, IDC_CSR_AUDIO, 0);
        ClickSet(dlg);
        RecordCfg after = StoredRecord<RecordCfg>("C0", 1);
        // Segments start at 36, with 64 bytes a day and 8 bytes each: segment 2 is at 36 + 128 + 8
        // = 172 on day 2 and at 36 + 256 + 8 = 300 on day 4.
        const size_t seg2 = 36 + 64 * 2 + 8 * 1, seg4 = 36 + 64 * 4 + 8 * 1;
        // In turn: end minute and type of the edited segment, all 64 segment bytes of day 4, its
        // 4-byte day entry at 8 + 16 = 24, then two bytes for redundant and audio.
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{seg2 + 3, 2}, {36 + 64 * 4, 64}, {8 + 4 * 4, 4}, {496, 2}}));
        EXPECT_EQ(after.segments[2][1].time.endMinute, 59);
        EXPECT_EQ(after.segments[2][1].recordType, 5);
        EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(&after) + seg4, reinterpret_cast<uint8_t*>(&after) + seg2, 8),
                  0);
        EXPECT_EQ(after.days[2].allDay, 2);
        EXPECT_EQ(after.days[4].allDayType, 9);
        EXPECT_EQ(after.redundant, 1);
        EXPECT_EQ(after.audio, 0);
        start = after;

        // Expiry 0: the warning, then the write.
        PickEntry(page, IDC_CSR_EXPIRY, 0);
        g_boxes.clear();
        ClickSet(dlg);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kExpiry0DaysRecordings).GetString());
        after = StoredRecord<RecordCfg>("C0", 1);
        EXPECT_EQ(after.expiryDays, 0u);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{492, 4}}));

        // Off greys the settings and the plan.
        PickEntry(page, IDC_CSR_ENABLE, 0);
        EXPECT_FALSE(Enabled(page, IDC_CSR_PLAN));
        EXPECT_FALSE(Enabled(page, IDC_CSR_DELAY));
    });
}

TEST_F(ClassicAlarmTest, ExceptionPageKeepsOutputsAndOtherBits) {
    // With no alarm outputs the output controls are hidden, while the record still holds 16 output
    // bytes that Set has to keep.
    device_->server.DevInfo.alarmOutCount = 0;
    ClassicExceptionCfg start = StoredRecord<ClassicExceptionCfg>("C0", 0);
    start.types[0].handlingFlags = 0x21;
    for (int i = 0; i < 16; ++i) start.types[0].outputs[i] = i & 1;
    start.types[0].kept[0] = 0x11;
    StoreRecord("C0", 0, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 586);
        auto& page = dlg.m_dlgException;
        EXPECT_FALSE(Visible(page.m_hWnd, IDC_CSE_OUTPUT_GROUP));
        EXPECT_FALSE(Visible(page.m_hWnd, 1169));
        EXPECT_TRUE(page.IsDlgButtonChecked(1164));
        ClickSet(dlg);
        EXPECT_TRUE(DifferingBytes(start, StoredRecord<ClassicExceptionCfg>("C0", 0)).empty());
        Tick(page.m_hWnd, 1165, true);  // sound
        ClickSet(dlg);
        const ClassicExceptionCfg after = StoredRecord<ClassicExceptionCfg>("C0", 0);
        EXPECT_EQ(after.types[0].handlingFlags, 0x23u);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{4, 4}}));
    });
}

TEST_F(ClassicAlarmTest, DiskPagesReadAndDiskGroupsKeepTheirBytes) {
    ClassicDiskGroupCfg start = StoredRecord<ClassicDiskGroupCfg>("C0", 0);
    start.groupCount = 3;
    // The gap after 2 tells group numbers from positions: the third entry must read 4, not 3.
    const uint32_t numbers[3] = {1, 2, 4};
    for (int g = 0; g < 3; ++g) {
        start.groups[g].number = numbers[g];
        // Shifting the pattern by g gives the groups different channels, so a page showing the
        // wrong group would be noticed. Group index 2 has channel 1 on and channel 0 off.
        for (int i = 0; i < 32; ++i) start.groups[g].channels[i] = (i + g) % 3 == 0;
    }
    StoreRecord("C0", 0, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        // The disk page reads 1054 and never writes; its Set leaves the buttons disabled.
        ClearLog();
        SelectPage(dlg, 589);
        EXPECT_EQ(LogLines("1054").size(), 1u);
        rig::Click(dlg.m_hWnd, IDC_CS_SET);
        PumpNothingMore();
        EXPECT_FALSE(dlg.m_btnSet.IsWindowEnabled());
        EXPECT_EQ(Writes(), 0u);

        SelectPage(dlg, 590);
        auto& page = dlg.m_dlgDiskGroup;
        // Two refreshes on top of the page's first read: a fill that didn't empty the combo first
        // would leave more than 3 entries.
        ClickRefresh(dlg);
        ClickRefresh(dlg);
        auto* combo = static_cast<CComboBox*>(page.GetDlgItem(IDC_CSG_GROUP));
        ASSERT_EQ(combo->GetCount(), 3);
        for (int g = 0; g < 3; ++g) {
            CString text;
            combo->GetLBText(g, text);
            EXPECT_EQ(text, CString(std::to_wstring(numbers[g]).c_str()));
        }
        // The ids aren't one run: the first channel box is 1282, the others are 1314 to 1344.
        for (int i = 0; i < 32; ++i) EXPECT_EQ(Visible(page.m_hWnd, i ? 1313 + i : 1282), i < 4) << i;
        PickEntry(page, IDC_CSG_GROUP, 2);
        EXPECT_EQ(page.IsDlgButtonChecked(1314) != 0, start.groups[2].channels[1] != 0);
        Tick(page.m_hWnd, 1282, !start.groups[2].channels[0]);
        ClickSet(dlg);
        const ClassicDiskGroupCfg after = StoredRecord<ClassicDiskGroupCfg>("C0", 0);
        // 8 header bytes, two groups of 76 and the 4-byte number come first, which puts this
        // channel byte at 8 + 152 + 4 = 164.
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{8 + 76 * 2 + 4, 1}}));
        EXPECT_NE(after.groups[2].channels[0], start.groups[2].channels[0]);
    });
}

TEST_F(ClassicAlarmTest, DiskGroupCountAboveSixteen) {
    ClassicDiskGroupCfg start = StoredRecord<ClassicDiskGroupCfg>("C0", 0);
    // The stored count of 40 must not drive the combo beyond 16 entries, yet Set has to write 40
    // back as it was read.
    start.groupCount = 40;
    StoreRecord("C0", 0, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 590);
        EXPECT_EQ(static_cast<CComboBox*>(dlg.m_dlgDiskGroup.GetDlgItem(IDC_CSG_GROUP))->GetCount(), 16);
        ClickSet(dlg);
        EXPECT_TRUE(DifferingBytes(start, StoredRecord<ClassicDiskGroupCfg>("C0", 0)).empty());
    });
}

}  // namespace
