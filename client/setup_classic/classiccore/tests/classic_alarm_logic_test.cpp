// Day checks of the arming schedule and the record plan, day copies, linkage words.
#include "classic_alarm_logic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vistrel::classic;
using namespace vistrel::devcfg;

namespace {

// Checks the alarm logic through small tables and whole-record byte comparisons. The day check
// runs once per case and its fault is turned into both the schedule's and the plan's language
// string; the copy tests compare against a snapshot taken before the copy, and the linkage tests
// pass flag words through ticks and back. This helper builds one segment from start and end hour
// and minute.
TimeSegment Seg(int sh, int sm, int eh, int em) { return {uint8_t(sh), uint8_t(sm), uint8_t(eh), uint8_t(em)}; }

TEST(ClassicDayCheck, ScheduleAndPlanFaults) {
    struct Case {
        const char* name;
        std::vector<TimeSegment> rows;  // the other rows of the day are 00:00-00:00
        int arm, plan;                  // language string shown, 0 = stored
    } cases[] = {
        {"all empty", {}, 0, 0},
        {"empty among used", {Seg(8, 0, 9, 0), Seg(0, 0, 0, 0), Seg(0, 0, 6, 0)}, 0, 0},
        {"from midnight", {Seg(0, 0, 8, 0)}, 0, 0},
        {"longest", {Seg(0, 0, 23, 59)}, 0, 0},
        {"zero length", {Seg(8, 0, 8, 0)}, 369, 739},
        {"backwards", {Seg(10, 0, 9, 59)}, 369, 739},
        {"touching", {Seg(8, 0, 12, 0), Seg(12, 0, 13, 0)}, 0, 0},
        {"touching reversed", {Seg(12, 0, 13, 0), Seg(8, 0, 12, 0)}, 0, 0},
        {"one minute over", {Seg(8, 0, 12, 0), Seg(11, 59, 13, 0)}, 370, 740},
        {"inside", {Seg(8, 0, 18, 0), Seg(9, 0, 10, 0)}, 370, 740},
        {"same start", {Seg(8, 0, 9, 0), Seg(8, 0, 12, 0)}, 370, 740},
        {"same start as empty", {Seg(0, 0, 6, 0), Seg(0, 0, 0, 0)}, 0, 0},
        {"both faults", {Seg(8, 0, 12, 0), Seg(9, 0, 10, 0), Seg(15, 0, 14, 0)}, 369, 739},
        {"fault in the last row",
         {Seg(1, 0, 2, 0), Seg(0, 0, 0, 0), Seg(0, 0, 0, 0), Seg(0, 0, 0, 0), Seg(0, 0, 0, 0), Seg(0, 0, 0, 0),
          Seg(0, 0, 0, 0), Seg(3, 0, 3, 0)},
         369,
         739},
    };
    for (const Case& c : cases) {
        // The day starts zeroed, so rows a case leaves out count as empty segments.
        TimeSegment day[8] = {};
        for (size_t i = 0; i < c.rows.size(); ++i) day[i] = c.rows[i];
        const DayFault f = CheckDaySegments(day, 8);
        EXPECT_EQ(ArmFaultText(f), c.arm) << c.name;
        EXPECT_EQ(PlanFaultText(f), c.plan) << c.name;
    }
}

TEST(ClassicDayCopy, OneDayWholeWeekAndItself) {
    ArmSchedule s{};
    // Each day gets its own start hour, day 0 at 1 up to day 6 at 7, so the hour tells which day a
    // copy came from.
    for (int d = 0; d < 7; ++d) s.segments[d][0] = Seg(d + 1, 0, d + 2, 0);
    const ArmSchedule start = s;

    EXPECT_FALSE(CopyScheduleDay(s, 2, 3));  // entry 3 is day 2 itself
    EXPECT_EQ(std::memcmp(&s, &start, sizeof s), 0);

    EXPECT_TRUE(CopyScheduleDay(s, 2, 5));
    // Entry 5 is day 4, which now starts at 3 like day 2; the other days keep d + 1.
    for (int d = 0; d < 7; ++d) EXPECT_EQ(s.segments[d][0].startHour, d == 4 ? 3 : d + 1) << d;

    EXPECT_TRUE(CopyScheduleDay(s, 2, 0));
    // 32 bytes are the day's 8 segments of 4 bytes, so the empty ones are compared too.
    for (int d = 0; d < 7; ++d) EXPECT_EQ(std::memcmp(s.segments[d], start.segments[2], 32), 0) << d;
    EXPECT_FALSE(CopyScheduleDay(s, 2, 8));  // no such entry

    RecordCfg plan{};
    plan.days[1] = {1, 4, 0x55};
    // Only the last of the 8 segments is filled, so a copy that stopped early would show.
    plan.segments[1][7] = {Seg(1, 2, 3, 4), 5, {6, 7, 8}};
    plan.kept498[0] = 9;
    RecordCfg copy = plan;
    EXPECT_FALSE(CopyPlanDay(copy, 1, 2));
    EXPECT_EQ(std::memcmp(&copy, &plan, sizeof plan), 0);
    EXPECT_TRUE(CopyPlanDay(copy, 1, 0));
    for (int d = 0; d < 7; ++d) {
        // All 4 bytes of the day entry must travel, including those the pages do not show.
        EXPECT_EQ(std::memcmp(&copy.days[d], &plan.days[1], 4), 0) << d;
        EXPECT_EQ(std::memcmp(copy.segments[d], plan.segments[1], 64), 0) << d;
    }
    // Bytes outside the days and segments must survive a whole-week copy.
    EXPECT_EQ(copy.kept498[0], 9);
}

// Bits outside the shown mask come from the word read, bits inside it from the ticks. In the last
// case the six ticks give 0x21F, which joins the kept 0xFFFF0400 to make 0xFFFF061F.
TEST(ClassicLinkage, CollectKeepsTheBitsNotShown) {
    struct Case {
        uint32_t read, shown;
        LinkageTicks ticks;
        uint32_t stored;
    } cases[] = {
        {0x21, kExceptionShownFlags, TicksOf(0x21), 0x21},     // nothing changed: 0x20 stays
        {0x21, kExceptionShownFlags, LinkageTicks{}, 0x20},    // all unticked
        {0x200, kExceptionShownFlags, TicksOf(0x200), 0x200},  // FTP is not the exception page's
        {0x0, kLinkageShownFlags, {false, false, false, false, false, true}, 0x200},
        {0x200, kLinkageShownFlags, LinkageTicks{}, 0x0},
        {0xFFFF0400u, kLinkageShownFlags, {true, true, true, true, true, true}, 0xFFFF061Fu},
    };
    for (const Case& c : cases) EXPECT_EQ(CollectHandlingFlags(c.read, c.shown, c.ticks), c.stored) << c.read;
    // 0x20F lacks 0x10, the e-mail bit, so email alone stays unticked.
    const LinkageTicks t = TicksOf(0x20F);
    EXPECT_TRUE(t.monitor && t.sound && t.centre && t.outputs && t.ftp);
    EXPECT_FALSE(t.email);
}

// Switching on keeps a stored level such as 2 or 3 and falls back to 1 only from 0; without a
// selection, 7 goes back as read.
TEST(ClassicCover, LevelKeptWhileOn) {
    struct Case {
        int selection;
        uint32_t read, stored;
    } cases[] = {{1, 2, 2}, {1, 3, 3}, {1, 0, 1}, {0, 3, 0}, {-1, 7, 7}};
    for (const Case& c : cases) EXPECT_EQ(CoverLevelToStore(c.selection, c.read), c.stored) << c.selection << c.read;
    EXPECT_EQ(CoverEnableIndex(3), 1);
    EXPECT_EQ(CoverEnableIndex(0), 0);
}

}  // namespace
