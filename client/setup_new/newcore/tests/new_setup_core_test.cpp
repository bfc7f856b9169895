/*
 * Pins down the window-free rules of the setup dialog: the page tree built from rights and model
 * facts, status lines, rates, ports, daylight ranges and minute masks. Most tests are tables of
 * inputs and expected results with no shared state. The save and refresh tests differ: a fixture
 * supplies scripted page steps that log themselves, and the tests compare the order of the calls
 * and the reported direction and result pairs. That order matters, because a save must not write
 * controls that do not hold the current item's record.
 */
#include "new_setup_core.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace vistrel::newsetup;

namespace {

// "763[765 773 775 789] 797[797 800] ..." with "U" for the literal item.
std::string Shape(const std::vector<TreeBranch>& tree) {
    std::string s;
    for (const auto& b : tree) {
        if (!s.empty()) s += ' ';
        s += std::to_string(b.text) + '[';
        for (size_t i = 0; i < b.children.size(); ++i) {
            if (i) s += ' ';
            s += b.children[i].text ? std::to_string(b.children[i].text) : std::string("U");
        }
        s += ']';
    }
    return s;
}

// The remaining facts keep their TreeFacts defaults, so a test sets only the flags it is about on
// top of the three rights.
TreeFacts Facts(bool r1, bool r8, bool r9) {
    TreeFacts f;
    f.right1 = r1;
    f.right8 = r8;
    f.right9 = r9;
    f.modelCode = 5000;
    return f;
}

}  // namespace

TEST(NewSetupTree, RightsDecideTheBranchesAndTheFirstPage) {
    struct Case {
        const char* name;
        TreeFacts facts;
        const char* shape;
        Page first;
        int firstBranch;
    } cases[] = {
        {"no right", Facts(false, false, false), "884[884]", Page::UserBase, 884},
        {"right 1", Facts(true, false, false),
         "763[765 773 775 789] 797[797 800] 858[858 859 862 863 876 U] 884[884] 913[914] 591[591]", Page::DeviceInfo,
         763},
        {"right 8", Facts(false, true, false), "801[802 808 824 494] 827[828 829] 884[884]", Page::RecordBase, 801},
        {"right 9", Facts(false, false, true),
         "834[845 846 851 854 947] 841[846 851 947] 842[842 855 854] 939[939] 884[884]", Page::MotionBase, 834},
        {"rights 8 and 9", Facts(false, true, true),
         "801[802 808 824 494] 827[828 829] 834[845 846 851 854 947] 841[846 851 947] 842[842 855 854] 939[939] "
         "884[884]",
         Page::RecordBase, 801},
    };
    // The shape is compared as one string, so a branch or child in the wrong order fails just as a
    // missing one does. With rights 8 and 9 together the first page is that of right 8, whose
    // branch 801 comes before 834.
    for (const auto& c : cases) {
        EXPECT_EQ(Shape(BuildTree(c.facts)), c.shape) << c.name;
        EXPECT_EQ(FirstPage(c.facts).page, c.first) << c.name;
        EXPECT_EQ(FirstPage(c.facts).branchText, c.firstBranch) << c.name;
    }
    // With all three rights and both flags set, item 830 and branches 831 and 976 appear in
    // addition to what the cases above show.
    TreeFacts all = Facts(true, true, true);
    all.sensorAlarms = true;
    all.testNetSpeed = true;
    EXPECT_EQ(Shape(BuildTree(all)),
              "763[765 773 775 789] 797[797 800] 801[802 808 824 494] 827[828 829 830] "
              "831[845 846 851 854 947] 834[845 846 851 854 947] 841[846 851 947] 842[842 855 854] 939[939] "
              "858[858 859 862 863 876 U] 884[884] 913[914] 591[591] 976[976]");
    EXPECT_EQ(FirstPage(all).page, Page::DeviceInfo);
}

TEST(NewSetupTree, ModelFlagsTakeItemsAway) {
    // Compared with the full tree above, the listed model loses items 773 and 800, item 947 under
    // 834 and 841 but not under 831, two of the three items under 842, and branch 913. Branch 976
    // is absent because testNetSpeed is not set here.
    TreeFacts listed = Facts(true, true, true);
    listed.listedModel = true;
    listed.sensorAlarms = true;
    EXPECT_EQ(Shape(BuildTree(listed)),
              "763[765 775 789] 797[797] 801[802 808 824 494] 827[828 829 830] 831[845 846 851 854 947] "
              "834[845 846 851 854] 841[846 851] 842[855] 939[939] 858[858 859 862 863 876 U] 884[884] 591[591]");
    // The listed model's output branch carries the buzzer page.
    for (const auto& b : BuildTree(listed)) {
        // The shape compared above contains branch 842, so this condition is met once and the page
        // is really checked.
        if (b.text == 842) {
            EXPECT_EQ(b.page, Page::AlarmOutVoice);
        }
    }

    TreeFacts utc = Facts(true, false, false);
    utc.utcTimes = true;
    utc.modelCode = 11803;  // no video standard
    // The first 14 characters run to the 7 that opens the next branch. The closing bracket after
    // 775 is thus included, which proves that both 773 and 789 are gone.
    EXPECT_EQ(Shape(BuildTree(utc)).substr(0, 14), "763[765 775] 7");

    TreeFacts speedOnly = Facts(false, false, false);
    // Without any right the speed branch 976 still appears, so it depends on its own flag and not
    // on right 1, 8 or 9.
    speedOnly.testNetSpeed = true;
    EXPECT_EQ(Shape(BuildTree(speedOnly)), "884[884] 976[976]");

    // No tree item leads to the FTP page.
    for (const auto& b : BuildTree(listed))
        for (const auto& c : b.children) EXPECT_NE(c.page, Page::NetFtp);
}

TEST(NewSetupTree, ModelTables) {
    // The codes are not one range: 11801, 11803 and 11805 lack the page while 11802 and 11804 in
    // the next list have it. Folding the table into a range would break those neighbours.
    for (uint32_t code : {10400u, 10402u, 11400u, 11405u, 11800u, 11801u, 11803u, 11805u, 11809u, 11904u, 11905u})
        EXPECT_FALSE(HasVideoStandardPage(code)) << code;
    for (uint32_t code : {0u, 10399u, 10403u, 11802u, 11804u, 11806u, 11903u, 11906u, 5400u})
        EXPECT_TRUE(HasVideoStandardPage(code)) << code;
    for (uint32_t code :
         {7604u, 7606u, 7610u, 10404u, 10405u, 10704u, 10706u, 11806u, 11808u, 12400u, 12405u, 13000u, 13001u, 14000u})
        EXPECT_TRUE(IsStreamModel(code)) << code;
    // These are mostly direct neighbours of accepted codes, such as 7605 between 7604 and 7606 or
    // 12406 just past 12405, so a bound moved by one is noticed.
    for (uint32_t code : {0u, 7603u, 7605u, 7611u, 10705u, 11805u, 11809u, 12406u, 13002u, 14001u})
        EXPECT_FALSE(IsStreamModel(code)) << code;
}

TEST(NewSetupStatus, TextAndButtonsForEveryDirectionAndResult) {
    auto lang = [](int n) { return L"<" + std::to_wstring(n) + L">"; };
    // The direction picks the opening text (0: 244, 1: 243, 2: 751) and the result the closing
    // one. Result 3 shows 238 alone, result 4 has no closing text but keeps the blank, and result
    // 6 empties the line and hides the buttons. An unknown direction such as 7 only loses its
    // opening text. Results 0 and 4 leave the buttons as they are.
    struct Case {
        int direction, result;
        const wchar_t* text;
        Buttons buttons;
    } cases[] = {
        {1, 0, L"<243> A--B <242>", Buttons::Keep},
        {0, 1, L"<244> A--B <240>", Buttons::Enable},
        {2, 2, L"<751> A--B <241>", Buttons::Enable},
        {0, 3, L"<238>", Buttons::Enable},
        {1, 4, L"<243> A--B ", Buttons::Keep},
        {2, 5, L"<751> A--B <970>", Buttons::Enable},
        {1, 6, L"", Buttons::Hide},
        {7, 1, L" A--B <240>", Buttons::Enable},
    };
    for (const auto& c : cases) {
        StatusLine s = ComposeStatus(c.direction, c.result, PageTitle(L"A", L"B"), lang);
        EXPECT_EQ(s.text, c.text) << c.direction << "," << c.result;
        EXPECT_EQ(s.buttons, c.buttons) << c.direction << "," << c.result;
    }
}

TEST(NewSetupBandwidth, RateTexts) {
    // Times are in microseconds: 3000 bytes from 1000 to 1501000 take 1.5 s, which is 2000 bytes
    // per second and, divided by 1024 and cut, 1 KB/s. The KB form starts above 1024, so exactly
    // 1024 stays in bytes, as does a negative rate. A time of 0 on either side, or two equal
    // times, gives 0.
    struct Case {
        int bytes;
        int64_t first, last;
        const wchar_t* text;
    } cases[] = {
        {1025, 1, 1000001, L"1 KB/s"},          {1024, 1, 1000001, L"1024 Byte/s"},
        {2047, 1, 1000001, L"1 KB/s"},          {3000, 1000, 1501000, L"1 KB/s"},
        {3000, 1501000, 1000, L"-2000 Byte/s"}, {5000, 0, 1000000, L"0 Byte/s"},
        {5000, 1000000, 0, L"0 Byte/s"},        {5000, 7, 7, L"0 Byte/s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpeedText(SpeedRate(c.bytes, c.first, c.last)), c.text) << c.bytes << " " << c.first;
    // 2000000000 bytes in one microsecond would be 2 * 10^15 per second, far past 32 bits, so the
    // result stops at the largest int.
    EXPECT_EQ(SpeedRate(2000000000, 1, 2), INT32_MAX);  // no overflow into a wrong sign
}

TEST(NewSetupPorts, TypedPorts) {
    // Leading zeros are accepted and 65535 is the highest port. Zero and an empty text count as
    // port 0 and pass only when the held port is already 0, so a set port cannot be cleared by
    // emptying the field.
    struct Case {
        const wchar_t* text;
        uint16_t held;
        bool ok;
        uint16_t port;
    } cases[] = {
        {L"8080", 80, true, 8080}, {L"08080", 8080, true, 8080}, {L"65535", 1, true, 65535}, {L"65536", 1, false, 0},
        {L"99999", 1, false, 0},   {L"", 80, false, 0},          {L"0", 80, false, 0},       {L"", 0, true, 0},
        {L"00", 0, true, 0},       {L"12a", 80, false, 0},       {L"-1", 80, false, 0},
    };
    for (const auto& c : cases) {
        // 4242 is none of the expected ports, so an accepted text that left the output unwritten
        // would fail the comparison below.
        uint16_t port = 4242;
        EXPECT_EQ(ParsePort(c.text, c.held, &port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// The shadow rule driven by a scripted page.
class ShadowRule : public ::testing::Test {
protected:
    // Pairs of direction and result as handed to the report step: direction 1 is a refresh and 0 a
    // save, result 1 success and 2 failure.
    std::vector<std::pair<int, int>> reports;
    std::vector<std::string> calls;
    bool readOk = true, takeOk = true, changed = true;
    int writeResult = kCfgSuccess;
    ShadowState state;
    // The steps are matched by position: read, show, take, changed, write, report. The lambdas
    // look at the fixture's flags when they are called, so a test can flip a flag between two
    // runs. The changed step logs nothing and therefore does not appear in the expected calls.
    PageSteps steps{
        [this] {
            calls.push_back("read");
            return readOk;
        },
        [this] { calls.push_back("show"); },
        [this] {
            calls.push_back("take");
            return takeOk;
        },
        [this] { return changed; },
        [this] {
            calls.push_back("write");
            return writeResult;
        },
        [this](int d, int r) {
            reports.push_back({d, r});
        },
    };
    using Reports = std::vector<std::pair<int, int>>;
    using Calls = std::vector<std::string>;
};

// Before the first read the controls hold no device record, so a save turns into a refresh: it
// reads, shows and reports (1, 1) instead of a save result. Writing here would send whatever the
// empty controls contain.
TEST_F(ShadowRule, SetBeforeAnyReadShowsWhatItReadAndWritesNothing) {
    RunSave(state, steps);
    EXPECT_EQ(calls, (Calls{"read", "show"}));
    EXPECT_EQ(reports, (Reports{{1, 1}}));
    calls.clear();
    RunSave(state, steps);  // now the controls hold the record
    EXPECT_EQ(calls, (Calls{"take", "write"}));
}

TEST_F(ShadowRule, FailedReadFirstSendsNothing) {
    readOk = false;
    RunSave(state, steps);
    EXPECT_EQ(calls, (Calls{"read"}));
    // The failure is reported in the save direction (0, 2), unlike the successful first read
    // above, which is reported as a refresh.
    EXPECT_EQ(reports, (Reports{{0, 2}}));
}

TEST_F(ShadowRule, ReadFailureAfterAShownRecordReadsAgainThenWrites) {
    RunRefresh(state, steps);
    readOk = false;
    RunRefresh(state, steps);
    EXPECT_FALSE(state.loaded);
    readOk = true;
    calls.clear();
    RunSave(state, steps);
    // The controls still show the record of the first refresh, perhaps with edits, so the save
    // reads again but leaves out the show step, which would overwrite those edits before they are
    // taken.
    EXPECT_EQ(calls, (Calls{"read", "take", "write"}));
    EXPECT_EQ(reports, (Reports{{1, 1}, {1, 2}, {0, 1}}));
}

TEST_F(ShadowRule, AnItemChangeWhoseReadFailedNeverWritesTheOldControls) {
    RunRefresh(state, steps);
    // After an item change the controls belong to the previous item. Even though a record was
    // shown before, the next save must fall back to read and show, or it would write the old
    // item's values to the new one.
    state.ItemChanged();
    readOk = false;
    RunRefresh(state, steps);
    readOk = true;
    calls.clear();
    RunSave(state, steps);
    EXPECT_EQ(calls, (Calls{"read", "show"}));
    EXPECT_EQ(reports.back(), std::make_pair(1, 1));
}

TEST_F(ShadowRule, RefusedUnchangedAndFailedWrites) {
    RunRefresh(state, steps);
    takeOk = false;
    RunSave(state, steps);
    takeOk = true;
    changed = false;
    RunSave(state, steps);
    changed = true;
    writeResult = kCfgFailure;
    RunSave(state, steps);
    // One pair per run: the refresh, the refused take (2, 5), the unchanged record (0, 3) and the
    // failed write (0, 2). Only the last of the three saves gets as far as the write step, as the
    // count below confirms.
    EXPECT_EQ(reports, (Reports{{1, 1}, {2, 5}, {0, 3}, {0, 2}}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "write"), 1);
}

TEST(DaylightRange, StartMustComeBeforeTheEnd) {
    constexpr int kHour = 3600;
    // Months and days count from 0, so byDate(2, 0, 0) is 1 March. The week and weekday fields
    // stay 0 in this form, as the day index does in the weekly one.
    auto byDate = [](int month, int dayIndex, int seconds) { return DstPoint{month, 0, 0, dayIndex, seconds}; };
    auto byWeek = [](int month, int week, int weekday, int seconds) {
        return DstPoint{month, week, weekday, 0, seconds};
    };
    // By date the start day must not come after the end day; by week a later start is allowed, so
    // a range may cross the new year. When both fall on the same day, the end must lie at least
    // the offset after the start: 02:00:00 plus 3600 s accepts 03:00:00 and refuses 02:59:59. An
    // unknown mode is not checked and passes.
    const struct {
        const char* what;
        int mode;
        DstPoint start, end;
        int offset;
        bool valid;
    } cases[] = {
        {"by date, 1 March to 1 February", 1, byDate(2, 0, 0), byDate(1, 0, 0), kHour, false},
        {"by date, 1 February to 1 March", 1, byDate(1, 0, 0), byDate(2, 0, 0), kHour, true},
        {"by date, later day of the same month", 1, byDate(3, 9, 0), byDate(3, 4, 0), kHour, false},
        {"same day, 02:00:00 to 03:00:00, one hour", 1, byDate(3, 4, 2 * kHour), byDate(3, 4, 3 * kHour), kHour, true},
        {"same day, 02:00:00 to 02:59:59, one hour", 1, byDate(3, 4, 2 * kHour), byDate(3, 4, 3 * kHour - 1), kHour,
         false},
        {"same day, 02:00:00 to 03:00:00, two hours", 1, byDate(3, 4, 2 * kHour), byDate(3, 4, 3 * kHour), 2 * kHour,
         false},
        {"by week across the new year", 0, byWeek(9, 4, 0, 0), byWeek(2, 1, 0, 0), kHour, true},
        {"by week, only the weekday differs", 0, byWeek(3, 1, 5, 0), byWeek(3, 1, 0, 0), kHour, true},
        {"by week, same day, end too early", 0, byWeek(3, 1, 0, 2 * kHour), byWeek(3, 1, 0, 2 * kHour), kHour, false},
        {"by week, same day, end in time", 0, byWeek(3, 1, 0, 2 * kHour), byWeek(3, 1, 0, 3 * kHour), kHour, true},
        {"unknown mode", 7, byDate(5, 0, 0), byDate(1, 0, 0), kHour, true},
    };
    for (const auto& c : cases) EXPECT_EQ(DstRangeValid(c.mode, c.start, c.end, c.offset), c.valid) << c.what;
}

TEST(DaylightRange, DayKeptOrLastAfterAMonthChange) {
    EXPECT_EQ(ReselectDay(30, 28), 27);  // 31 January, then February: the 28th
    EXPECT_EQ(ReselectDay(27, 28), 27);
    EXPECT_EQ(ReselectDay(4, 30), 4);
    EXPECT_EQ(ReselectDay(-1, 31), -1);  // none chosen stays so
    // With no days to choose from there is no last day to fall back on, so the selection becomes
    // none.
    EXPECT_EQ(ReselectDay(3, 0), -1);
}

namespace {
// Minute of the day, from 0 to 1439: At(9, 30) is 570.
constexpr int At(int hour, int minute) { return hour * 60 + minute; }
}  // namespace

TEST(ScheduleSpans, MasksToRows) {
    const struct {
        const char* what;
        std::vector<MinuteSpan> marked;
        std::vector<MinuteSpan> rows;
    } cases[] = {
        {"empty day", {}, {}},
        {"08:00-08:59 and 09:00-09:30 are one row",
         {{At(8, 0), At(8, 59)}, {At(9, 0), At(9, 30)}},
         {{At(8, 0), At(9, 30)}}},
        {"to the end of the day", {{At(22, 15), At(23, 59)}}, {{At(22, 15), At(23, 59)}}},
        {"a single minute", {{At(10, 0), At(10, 0)}}, {{At(10, 0), At(10, 0)}}},
        {"two runs", {{At(0, 0), At(0, 0)}, {At(9, 0), At(9, 59)}}, {{At(0, 0), At(0, 0)}, {At(9, 0), At(9, 59)}}},
        {"a range inside another", {{At(6, 0), At(12, 0)}, {At(7, 0), At(8, 0)}}, {{At(6, 0), At(12, 0)}}},
    };
    // One 64-bit word holds an hour, bit n standing for minute n. 08:59 is bit 59 of word 8 and
    // 09:00 is bit 0 of word 9, yet they are consecutive minutes, so a run must continue across
    // the word boundary. Overlapping marks set the same bits and give one row.
    for (const auto& c : cases) {
        uint64_t hours[24] = {};
        for (const MinuteSpan& m : c.marked) MarkSpan(hours, m.first, m.last, true);
        EXPECT_EQ(DaySpans(hours), c.rows) << c.what;
    }
}

TEST(ScheduleSpans, AddAndDeleteAreInclusiveAndKeepTheHighBits) {
    uint64_t hours[24];
    // This sets bits 61 and 63, which lie above minute 59. Marking and clearing must both leave
    // such bits alone.
    const uint64_t high = uint64_t(0xA) << 60;
    for (uint64_t& h : hours) h = high;
    MarkSpan(hours, At(7, 30), At(9, 10), true);
    // Shifting all ones right by 4 leaves the 60 minute bits, and the second mask removes the
    // lowest 30, so minutes 30 to 59 remain.
    EXPECT_EQ(hours[7], high | (~uint64_t(0) >> 4 & ~((uint64_t(1) << 30) - 1)));  // minutes 30-59
    EXPECT_EQ(hours[8], high | ((uint64_t(1) << 60) - 1));
    EXPECT_EQ(hours[9], high | ((uint64_t(1) << 11) - 1));  // minutes 0-10
    MarkSpan(hours, At(8, 0), At(8, 59), false);
    // Clearing 08:00 to 08:59 empties exactly word 8 and splits the run in two; 07:59 and 09:00
    // stay marked because they lie just outside the inclusive ends.
    EXPECT_EQ(DaySpans(hours), (std::vector<MinuteSpan>{{At(7, 30), At(7, 59)}, {At(9, 0), At(9, 10)}}));
    MarkSpan(hours, 0, At(23, 59), false);
    for (uint64_t h : hours) EXPECT_EQ(h, high);
    EXPECT_EQ(MinuteText(At(9, 5)), L"09:05");
}

TEST(AlarmDelays, StoredDelayToEntry) {
    // Only an exact match has an entry: 15 lies between known delays and still gives -1 rather
    // than the nearest one.
    const struct {
        uint32_t seconds;
        int entry;
    } cases[] = {{5, 0}, {20, 2}, {120, 5}, {65535, -1}, {15, -1}, {0, -1}};
    for (const auto& c : cases) EXPECT_EQ(AlarmDelayEntry(c.seconds), c.entry) << c.seconds;
}

TEST(DiskThresholds, StoredValueToEntry) {
    // Unlike the delays, a value outside the list does not give -1: 300 lands on entry 7, the same
    // entry as kNoDiskThreshold.
    const struct {
        uint32_t mb;
        int entry;
    } cases[] = {{0, 0}, {384, 3}, {512, 4}, {2048, 6}, {300, 7}, {kNoDiskThreshold, 7}};
    for (const auto& c : cases) EXPECT_EQ(DiskThresholdEntry(c.mb), c.entry) << c.mb;
}
