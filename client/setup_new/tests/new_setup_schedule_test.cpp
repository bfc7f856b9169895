// The weekly schedule page inside the frame: its six instances and their commands,
// rows from the stored masks, add, delete and copy, and Set after a failed read;
// and the time span editor.
#include <gtest/gtest.h>

#include "lang_ids.h"
#include "new_setup_fixture.h"

using namespace newsetuptest;
using mfctest::Script;

namespace {

// The command goes out in decimal because JSON has no hex numbers, so 0x902 is sent as 2306. The
// hex text is pasted in without escaping and must be plain hex digits, two for a byte.
std::string ChannelPatch(int command, int channel, int offset, const char* hex) {
    return "{\"command\":" + std::to_string(command) + ",\"channel\":" + std::to_string(channel) +
           ",\"offset\":" + std::to_string(offset) + ",\"hex\":\"" + hex + "\"}";
}

// Joins the start and end columns of each list row, so a test can compare the visible rows, their
// order and their count in one step.
std::vector<std::wstring> Rows(CDlgDvrsetupNewAlarmMotionSchedule& p) {
    std::vector<std::wstring> rows;
    for (int i = 0; i < p.m_listSegments.GetItemCount(); ++i)
        rows.push_back((p.m_listSegments.GetItemText(i, 0) + L"-" + p.m_listSegments.GetItemText(i, 1)).GetString());
    return rows;
}

// A record holds one 8-byte little-endian mask for each hour, day after day, so day 6 hour 23
// starts at (6 * 24 + 23) * 8 = 1336. Bit m stands for minute m; bits 60-63 belong to no minute.
// The loop starts at the highest byte so that byte 0 ends in the lowest bits, and at() throws if
// the record is too short.
uint64_t Mask(const std::vector<uint8_t>& record, int day, int hour) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | record.at(size_t((day * 24 + hour) * 8 + i));
    return v;
}

Device AllRights() {
    Device d;
    d.rights = RightsHex(true, true, true);
    return d;
}

}  // namespace

// Each entry ties a tree item to the page instance it must open and the command that page must
// read. Item 854 occurs under three branches, so the branch is needed to tell those pages apart.
TEST_F(NewSetupTest, SchedulePagesReadTheirCommandForTheChosenItem) {
    Login(AllRights());
    CDlgDvrsetupNewBase f;
    const struct {
        int branch, item;
        CDlgDvrsetupNewAlarmMotionSchedule* page;
        const char* command;
    } pages[] = {{827, 828, &f.m_dlgScheduleRecord3, "0x503"}, {827, 829, &f.m_dlgScheduleRecord4, "0x504"},
                 {827, 830, &f.m_dlgScheduleRecord5, "0x505"}, {834, 854, &f.m_dlgMotionSchedule, "0x902"},
                 {831, 854, &f.m_dlgSensorSchedule, "0x802"},  {842, 854, &f.m_dlgAlarmOutSchedule, "0xC02"}};
    Script s;
    s.Then([&] { return Ready(f); }, [] {});
    // The steps run later, inside Run, when this loop is over. Capturing p by reference still
    // works because p names an element of the pages array, which outlives the script; a loop copy
    // would dangle.
    for (const auto& p : pages) {
        s.Then([&] { return Ready(f); },
               [&] {
                   // Emptied before the page is chosen, so that the count of one below covers this
                   // page's read alone and a second read would show up.
                   Control("{\"op\":\"clear_log\"}");
                   Choose(f, Child(f, Branch(f, p.branch), GetLangString(p.item)));
               });
        s.Then([&] { return f.CurrentPage() == p.page && Ready(f); },
               [&] {
                   EXPECT_EQ(LogLines("DVR_GetDVRConfig(", std::string(", ") + p.command + ", 0,").size(), 1u)
                       << p.command;
               });
    }
    s.Then([&] { return true; },
           [&] {
               // One alarm output, two alarm inputs.
               CDlgDvrsetupNewAlarmMotionSchedule& out = f.m_dlgAlarmOutSchedule;
               EXPECT_EQ(out.m_comboItem.GetCount(), 1);
               EXPECT_EQ(rig::Text(out.m_hWnd, IDC_NEW_SCHED_ITEM_LABEL), GetLangString(lang::kAlarmOutputLinkage).GetString());
               CDlgDvrsetupNewAlarmMotionSchedule& sensor = f.m_dlgSensorSchedule;
               EXPECT_EQ(sensor.m_comboItem.GetCount(), 2);
           });
    // The loop ended on the alarm output page, so the sensor page has to be chosen again before
    // its item can be changed.
    s.Then([&] { return Ready(f); },
           [&] {
               Control("{\"op\":\"clear_log\"}");
               Choose(f, Child(f, Branch(f, 831), GetLangString(lang::kArmingScheduleSetupTreePage)));
           });
    s.Then([&] { return f.CurrentPage() == &f.m_dlgSensorSchedule && Ready(f); },
           [&] {
               CDlgDvrsetupNewAlarmMotionSchedule& sensor = f.m_dlgSensorSchedule;
               sensor.m_comboItem.SetCurSel(1);
               // SetCurSel raises no CBN_SELCHANGE, so the notification is sent by hand; without
               // it the page would not learn of the new item.
               sensor.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_ITEM_COMBO, CBN_SELCHANGE),
                                  LPARAM(sensor.m_comboItem.m_hWnd));
           });
    // The check is the condition itself: the script gets past this step only when a read for
    // channel 1, the second alarm input, has been logged.
    s.Then([&] { return !LogLines("DVR_GetDVRConfig(", ", 0x802, 1,").empty() && Ready(f); }, [] {});
    Run(f, s, 0, 1);
}

// Walks one record through display, delete, add, copy and save, then compares the stored bytes.
// Offset 64 is day 0 hour 8, 184 is hour 23 and 1336 is day 6 hour 23. In the second mask ffffff7f
// is 0x7FFFFFFF, bits 0 to 30, which gives 09:00-09:30.
TEST_F(NewSetupTest, SchedulePageShowsRowsAddsDeletesAndCopiesKeepingTheHighBits) {
    Device d = AllRights();
    // Day 0: 08:00-08:59 (with bits 60-63 = 0xA), 09:00-09:30, 23:00-23:59.
    d.extra = ",\"config_patches\":[" + ChannelPatch(0x902, 0, 64, "ffffffffffffffafffffff7f00000000") + "," +
              ChannelPatch(0x902, 0, 184, "ffffffffffffff0f") + "," + ChannelPatch(0x902, 0, 1336, "00000000000000c0") +
              "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmMotionSchedule& p = f.m_dlgMotionSchedule;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 834), GetLangString(lang::kArmingScheduleSetupTreePage))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               // Minute 08:59 and minute 09:00 are both set, so two hour masks make one row. Bits
               // 60-63 of hour 8 lie between them and must not split it.
               EXPECT_EQ(Rows(p), (std::vector<std::wstring>{L"08:00-09:30", L"23:00-23:59"}));
               Click(p, IDC_NEW_SCHED_DELETE);  // no row selected: nothing
               EXPECT_EQ(Rows(p).size(), 2u);
               // The list control sends its item-changed notification during this call, so the
               // selected row can be checked at once.
               p.m_listSegments.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
               EXPECT_EQ(p.m_nSelectedRow, 0);
               Click(p, IDC_NEW_SCHED_DELETE);
               EXPECT_EQ(Rows(p), (std::vector<std::wstring>{L"23:00-23:59"}));
               EXPECT_EQ(p.m_nSelectedRow, -1);
               // Both ends of a span are included: 10:00 to 10:00 sets the single bit 0, which is
               // the mask value 1 expected after the save.
               p.MarkSegment(10, 0, 10, 0, true);
               p.MarkSegment(23, 10, 23, 20, true);  // inside a row: nothing visible changes
               EXPECT_EQ(Rows(p), (std::vector<std::wstring>{L"10:00-10:00", L"23:00-23:59"}));
               p.m_comboCopyTo.SetCurSel(7);  // the whole week
               Click(p, IDC_NEW_SCHED_COPY);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(LogLines("DVR_SetDVRConfig(", ", 0x902, 0,").size(), 1u);
               std::vector<uint8_t> stored = Stored(0x902, 0);
               // 7 days * 24 hours * 8 bytes = 1344. The assert ends the step here, before Mask
               // would read past a short record.
               ASSERT_EQ(stored.size(), 1344u);
               EXPECT_EQ(Mask(stored, 0, 8), uint64_t(0xA) << 60);  // minutes cleared, high bits kept
               EXPECT_EQ(Mask(stored, 0, 9), 0u);
               for (int day = 0; day < 7; ++day) {
                   EXPECT_EQ(Mask(stored, day, 10), 1u) << day;
                   // Only the 60 minute bits are compared, because bits 60-63 may differ from day
                   // to day.
                   EXPECT_EQ(Mask(stored, day, 23) & ((uint64_t(1) << 60) - 1), (uint64_t(1) << 60) - 1) << day;
               }
               // Day 0 has zeros in these four bits at hour 23 and day 6 was patched with 0xC, so
               // a copy of whole masks would have wiped them.
               EXPECT_EQ(Mask(stored, 6, 23) >> 60, 0xCu);  // the target day's high bits stay
               p.m_comboDay.SetCurSel(3);
               p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_SCHED_DAY, CBN_SELCHANGE), LPARAM(p.m_comboDay.m_hWnd));
               EXPECT_EQ(Rows(p), (std::vector<std::wstring>{L"10:00-10:00", L"23:00-23:59"}));
               Control("{\"op\":\"clear_log\"}");
               // A fresh read followed by Set with no edit must find nothing to write. The log was
               // emptied first, so the earlier write cannot be mistaken for a new one.
               Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return Ready(f); }, [&] { Press(f, IDC_NEW_SET); });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
               Shot(f.m_hWnd, L"new_setup_schedule.png");
           });
    Run(f, s, 0, 1);
}

TEST_F(NewSetupTest, ScheduleSetAfterAFailedReadSendsNothing) {
    Login(AllRights());
    // 1283 is 0x503, the command of the page chosen below. The fault is set before the frame
    // exists and counts for one read, so it is spent on that page's read.
    Control(R"({"op":"cfg_fault","call":"get","command":1283,"times":1})");
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmMotionSchedule& p = f.m_dlgScheduleRecord3;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 827), GetLangString(lang::kScheduledRecordingSetupTreePage))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(p.m_bLoaded, 0);
               // Makes an edit, so that the missing write cannot be put down to an unchanged page.
               p.MarkSegment(1, 0, 2, 0, true);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kSaving) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kFailed)).GetString());
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
           });
    Run(f, s, 0, 1);
}

TEST_F(NewSetupTest, SpanEditorOpensOnTheWholeDayAndRefusesABackwardSpan) {
    // A start hour of -1 leaves the combos as the editor opened them. Equal times are accepted as
    // a span of one minute. In the last case 23:00 to 00:59 is refused although its end minute is
    // the larger one, so the hours have to count first.
    const struct {
        int startHour, startMinute, endHour, endMinute;
        bool accepted;
    } cases[] = {{-1, 0, 0, 0, true}, {8, 30, 8, 30, true}, {8, 31, 8, 30, false}, {23, 0, 0, 59, false}};
    for (const auto& c : cases) {
        boxes_.clear();
        CDlgDvrsetupNewScheduleCfg editor;
        Script s;
        s.Then([&] { return editor.GetSafeHwnd() && editor.IsWindowVisible(); },
               [&] {
                   if (c.startHour >= 0) {
                       editor.m_comboStartHour.SetCurSel(c.startHour);
                       editor.m_comboStartMinute.SetCurSel(c.startMinute);
                       editor.m_comboEndHour.SetCurSel(c.endHour);
                       editor.m_comboEndMinute.SetCurSel(c.endMinute);
                   }
                   editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                   if (!c.accepted) {
                       EXPECT_EQ(boxes_.size(), 1u);
                       if (!boxes_.empty()) {
                           EXPECT_EQ(boxes_[0].text, GetLangString(lang::kStartTimeMustNot).GetString());
                       }
                       EXPECT_TRUE(editor.IsWindowVisible());
                       // A refused span leaves the dialog open, so it has to be cancelled here for
                       // DoModal to return.
                       editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                   }
               });
        // -7 is neither IDOK nor IDCANCEL, so a run in which DoModal never returned a value fails
        // the comparison below.
        INT_PTR result = -7;
        s.Run([&] { result = editor.DoModal(); }, 15000, kStepPeriod);
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL) << c.startHour << ":" << c.startMinute;
        if (c.startHour < 0) {
            EXPECT_EQ(editor.m_nStartHour * 60 + editor.m_nStartMinute, 0);
            EXPECT_EQ(editor.m_nEndHour * 60 + editor.m_nEndMinute, 23 * 60 + 59);
        }
    }
}
