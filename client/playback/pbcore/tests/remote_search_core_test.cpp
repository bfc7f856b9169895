// Remote search and playback arithmetic: where each road's results land, the
// spans asked for, device-mode-2 shifts, the playback condition's bytes, the
// DevType 1 mask and seek lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "remote_search_core.h"
#include "vistrel/bytes.h"

namespace {

using namespace vistrel;
using namespace vistrel::pbcore;

// The default zone for cases that don't test shifting.
const TimeZoneRule kUtc{};
const TimeZoneRule kUtcPlus8{-480};  // UTC = local - 8 h, no daylight time

// The zone is kept as a pointer, so the rule passed in has to outlive the returned DateRules; the
// constants above do. A zone alone shifts nothing, as utcDevice must be set too.
DateRules Rules(Day chosen, bool utcDevice = false, const TimeZoneRule* zone = &kUtc, bool persia = false) {
    DateRules r;
    r.chosen = chosen;
    r.utcDevice = utcDevice;
    r.zone = zone;
    r.persia = persia;
    return r;
}

// Text instead of single fields, so that a failed comparison prints both times in full.
std::string Str(const Stamp& s) {
    char b[32];
    snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", s.year, s.month, s.day, s.hour, s.minute, s.second);
    return b;
}

// Turns the zero-based marks into day numbers: marks[16] becomes "17", and no marks give an empty
// string.
std::string Marked(const bool marks[31]) {
    std::string out;
    for (int i = 0; i < 31; ++i)
        if (marks[i]) out += (out.empty() ? "" : ",") + std::to_string(i + 1);
    return out;
}

// The same six list entries map to different codes on each road. On V40 entry 0 is 0xFF and the
// others are their index less one; the list road has its own codes and refuses entry 2.
TEST(RemoteSearchCodes, FileTypesOfEachRoad) {
    const int v40[] = {0xFF, 0, 1, 2, 3, 4};
    const int list[] = {0, 2, -1, 4, 3, 3};
    for (int e = 0; e < kFileTypeEntries; ++e) {
        EXPECT_EQ(V40FileType(e), v40[e]) << e;
        // Set anew for each entry, so a refused one shows that the output was left alone.
        int code = -1;
        EXPECT_EQ(ListFileType(e, &code), list[e] >= 0) << e;
        EXPECT_EQ(code, list[e]) << e;  // untouched (-1) when refused
    }
    int code = 0;
    // Indexes on either side of the table are refused instead of being read out of bounds.
    EXPECT_FALSE(ListFileType(-1, &code));
    EXPECT_FALSE(ListFileType(6, &code));
    using vistrel::model::KindOf;
    EXPECT_EQ(KindOf(0).play.road, Road::V40);
    EXPECT_EQ(KindOf(1).play.road, Road::List);
    EXPECT_EQ(KindOf(2).play.road, Road::FindFile);
    EXPECT_EQ(KindOf(3).play.road, Road::FindFile);
    EXPECT_EQ(KindOf(4).play.road, Road::None);
    // Types 5 and 6 share the normal colour with 0, while 7 is an event, so the colour can't be
    // chosen by a simple limit.
    for (int t : {0, 5, 6}) EXPECT_EQ(SegmentColour(t), kColourNormal) << t;
    for (int t : {1, 2, 3, 4, 7}) EXPECT_EQ(SegmentColour(t), kColourEvent) << t;
}

// The V40 and list roads: a file marks its start day when it lies in the shown
// month and reaches the row only when it starts on the chosen day.
TEST(RemoteSearchPlace, V40AndListFilesMarkTheirStartDayAndFillTheChosenDaysRow) {
    // clang-format off
    struct Case {
        const char* name;
        Day chosen;
        Stamp start, end;
        bool utc;
        // Zero-based day of the month, so the 17th is 16; -1 when the start lies outside the shown
        // month or year.
        int mark;
        bool inRow;
        const char* localStart;
    } cases[] = {
        {"the 17th on the 17th", {2026, 12, 17}, {2026, 12, 17, 9, 0, 0}, {2026, 12, 17, 9, 30, 0}, false, 16, true,
         "2026-12-17 09:00:00"},
        {"the 3rd on the 17th", {2026, 12, 17}, {2026, 12, 3, 8, 0, 0}, {2026, 12, 3, 8, 20, 0}, false, 2, false,
         "2026-12-03 08:00:00"},
        {"previous month's last day", {2026, 12, 17}, {2026, 11, 30, 23, 0, 0}, {2026, 12, 1, 1, 0, 0}, false, -1,
         false, "2026-11-30 23:00:00"},
        {"next year", {2026, 12, 17}, {2027, 12, 17, 9, 0, 0}, {2027, 12, 17, 9, 5, 0}, false, -1, false,
         "2027-12-17 09:00:00"},
        {"mode 2, UTC+8: 02:00 UTC is 10:00", {2026, 12, 17}, {2026, 12, 17, 2, 0, 0}, {2026, 12, 17, 3, 0, 0}, true,
         16, true, "2026-12-17 10:00:00"},
        {"mode 2, UTC+8: 20:00 UTC on the 16th is the 17th", {2026, 12, 17}, {2026, 12, 16, 20, 0, 0},
         {2026, 12, 16, 21, 0, 0}, true, 16, true, "2026-12-17 04:00:00"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Every case gets the UTC+8 zone, so those with utc false also prove that the zone is
        // ignored then. With it, 20:00 on the 16th becomes 04:00 on the 17th, and both mark and
        // row follow the shifted date.
        FilePlace p = PlaceFile(Rules(c.chosen, c.utc, &kUtcPlus8), c.start, c.end);
        EXPECT_EQ(p.mark, c.mark) << c.name;
        EXPECT_EQ(p.inRow, c.inRow) << c.name;
        EXPECT_EQ(Str(p.start), c.localStart) << c.name;
    }
}

// Two results come from one record. The segment is cut to the chosen day, from 00:00:00 to
// 23:59:59 at most, and the marks cover each day the record touches within the shown month. For a
// record from 29 November 22:00 to 2 December 03:00, choosing the 29th marks 29 and 30, and
// choosing 2 December marks 1 and 2.
TEST(RemoteSearchPlace, FindFileRecordsAreClampedToTheChosenDayByWholeDates) {
    // clang-format off
    struct Case {
        const char* name;
        Day chosen;
        Stamp start, end;
        // Whether the record gives the chosen day a segment; independent of the marks.
        bool kept;
        const char* segStart;
        const char* segEnd;
        const char* marks;
    } cases[] = {
        {"inside the day", {2026, 12, 17}, {2026, 12, 17, 8, 0, 0}, {2026, 12, 17, 8, 30, 0}, true,
         "2026-12-17 08:00:00", "2026-12-17 08:30:00", "17"},
        {"from 23:00 the day before", {2026, 12, 17}, {2026, 12, 16, 23, 0, 0}, {2026, 12, 17, 1, 0, 0}, true,
         "2026-12-17 00:00:00", "2026-12-17 01:00:00", "16,17"},
        {"past midnight", {2026, 12, 17}, {2026, 12, 17, 23, 0, 0}, {2026, 12, 18, 1, 0, 0}, true,
         "2026-12-17 23:00:00", "2026-12-17 23:59:59", "17,18"},
        {"the day before only", {2026, 12, 17}, {2026, 12, 16, 8, 0, 0}, {2026, 12, 16, 9, 0, 0}, false, "", "",
         "16"},
        {"over the month's end", {2026, 11, 29}, {2026, 11, 29, 22, 0, 0}, {2026, 12, 2, 3, 0, 0}, true,
         "2026-11-29 22:00:00", "2026-11-29 23:59:59", "29,30"},
        {"from the previous month", {2026, 12, 2}, {2026, 11, 29, 22, 0, 0}, {2026, 12, 2, 3, 0, 0}, true,
         "2026-12-02 00:00:00", "2026-12-02 03:00:00", "1,2"},
        {"New Year, chosen 1 January", {2027, 1, 1}, {2026, 12, 31, 23, 0, 0}, {2027, 1, 1, 1, 0, 0}, true,
         "2027-01-01 00:00:00", "2027-01-01 01:00:00", "1"},
        {"New Year, chosen 31 December", {2026, 12, 31}, {2026, 12, 31, 23, 0, 0}, {2027, 1, 1, 1, 0, 0}, true,
         "2026-12-31 23:00:00", "2026-12-31 23:59:59", "31"},
        // Same day of the year, other year: dropped, nothing marked.
        {"a year later", {2026, 12, 17}, {2027, 12, 17, 8, 0, 0}, {2027, 12, 17, 9, 0, 0}, false, "", "", ""},
        {"over three months", {2026, 11, 10}, {2026, 10, 30, 0, 0, 0}, {2026, 12, 2, 0, 0, 0}, true,
         "2026-11-10 00:00:00", "2026-11-10 23:59:59",
         "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Cleared for each case, so the marks compared below come from this record alone.
        bool marks[31] = {};
        Stamp s, e;
        bool kept = PlaceFindFileRecord(Rules(c.chosen), c.start, c.end, marks, &s, &e);
        EXPECT_EQ(kept, c.kept) << c.name;
        // A dropped record has no segment to compare.
        if (kept) {
            EXPECT_EQ(Str(s), c.segStart) << c.name;
            EXPECT_EQ(Str(e), c.segEnd) << c.name;
        }
        // Checked for dropped records as well: one that lies wholly on the 16th adds nothing to
        // the 17th but still marks its own day.
        EXPECT_EQ(Marked(marks), c.marks) << c.name;
    }
}

// The two directions must mirror each other: answers from the device move 8 hours forward to local
// time, and the spans sent to it move 8 hours back.
TEST(RemoteSearchPlace, ModeTwoDeviceInUtcPlus8ShowsLocalTenAtTen) {
    DateRules r = Rules({2026, 12, 17}, true, &kUtcPlus8);
    bool marks[31] = {};
    Stamp s, e;
    // Recorded at local 10:00-10:30 on the 17th: the device answers 02:00-02:30 UTC.
    ASSERT_TRUE(PlaceFindFileRecord(r, {2026, 12, 17, 2, 0, 0}, {2026, 12, 17, 2, 30, 0}, marks, &s, &e));
    EXPECT_EQ(Str(s), "2026-12-17 10:00:00");
    EXPECT_EQ(Str(e), "2026-12-17 10:30:00");
    // And the span asked for is the local month in UTC.
    Stamp from, to;
    // The local month starts on 1 December at 00:00, which is 30 November 16:00 in UTC, so the
    // request reaches into the month before.
    MonthSpan(r, &from, &to);
    EXPECT_EQ(Str(from), "2026-11-30 16:00:00");
    EXPECT_EQ(Str(to), "2026-12-31 15:59:59");
    DaySpan(r, &from, &to);
    EXPECT_EQ(Str(from), "2026-12-16 16:00:00");
    EXPECT_EQ(Str(to), "2026-12-17 15:59:59");
    // Without mode 2 nothing moves.
    MonthSpan(Rules({2026, 2, 10}, false, &kUtcPlus8), &from, &to);
    // The month's end comes from the calendar: February 2026 has 28 days.
    EXPECT_EQ(Str(from), "2026-02-01 00:00:00");
    EXPECT_EQ(Str(to), "2026-02-28 23:59:59");
}

// The two segments starting at 09:00:00 differ only in their end, one left empty and one at 09:01,
// which makes their order visible after the sort.
TEST(RemoteSearchPlace, SegmentsSortByTimeOfDayStably) {
    std::vector<DaySegment> v = {{{2026, 12, 17, 9, 0, 0}, {}},
                                 {{2026, 12, 17, 0, 0, 0}, {2026, 12, 17, 1, 0, 0}},
                                 {{2026, 12, 17, 9, 0, 0}, {2026, 12, 17, 9, 1, 0}},
                                 {{2026, 12, 17, 8, 59, 59}, {}}};
    SortByStartTime(&v);
    EXPECT_EQ(Str(v[0].start), "2026-12-17 00:00:00");
    EXPECT_EQ(Str(v[1].start), "2026-12-17 08:59:59");
    EXPECT_EQ(v[2].end.minute, 0);  // equal starts keep their order
    EXPECT_EQ(v[3].end.minute, 1);
}

// The condition is laid out as thirteen 32-bit fields: the channel or mask, then six for the start
// and six for the end. The end is the last second of the chosen day, whatever the start. In mode 2
// both ends shift, so 03:00 on 1 January 2027 in UTC+8 asks from 19:00 on 31 December.
TEST(RemotePlayback, PlaybackConditionBytes) {
    // clang-format off
    struct Case {
        const char* name;
        DateRules rules;
        int32_t field;
        // Given in the calendar of the rules: the Persian 1405-09-26 has to reach the device as
        // 2026-12-17.
        Day day;
        int h, m, s;
        int32_t expect[13];
    } cases[] = {
        {"channel 3 + 1 at 10:20:30", Rules({}), 4, {2026, 12, 17}, 10, 20, 30,
         {4, 2026, 12, 17, 10, 20, 30, 2026, 12, 17, 23, 59, 59}},
        {"mask 5", Rules({}), 5, {2026, 12, 17}, 0, 0, 0, {5, 2026, 12, 17, 0, 0, 0, 2026, 12, 17, 23, 59, 59}},
        {"mode 2 in UTC+8", Rules({}, true, &kUtcPlus8), 1, {2027, 1, 1}, 3, 0, 0,
         {1, 2026, 12, 31, 19, 0, 0, 2027, 1, 1, 15, 59, 59}},
        {"Persian day", Rules({}, false, &kUtc, true), 1, {1405, 9, 26}, 8, 0, 0,
         {1, 2026, 12, 17, 8, 0, 0, 2026, 12, 17, 23, 59, 59}},
    };
    // clang-format on
    for (const Case& c : cases) {
        auto b = PlaybackCondBytes(c.rules, c.field, c.day, c.h, c.m, c.s);
        // Fields are four bytes apart, so field 12 ends at byte 52.
        for (int i = 0; i < 13; ++i) EXPECT_EQ(int32_t(LoadU32(&b[4 * i])), c.expect[i]) << c.name << " field " << i;
        // The bytes after the thirteen fields must be zero; the first that isn't ends the test.
        for (size_t i = 52; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << c.name << " byte " << i;
    }
}

// Each entry is a zero-based channel that adds its bit, and negative entries add nothing: 0 and 2
// give 1 + 4 = 5. The bits are summed, not merged, so channel 2 listed twice gives 4 + 4 = 8,
// which is the bit of channel 3.
TEST(RemotePlayback, DevTypeOneChannelMask) {
    // clang-format off
    struct Case {
        int32_t table[4];
        uint32_t mask;
    } cases[] = {
        {{0, -1, 2, -1}, 5},  {{-1, -1, -1, -1}, 0}, {{0, 1, 2, 3}, 15},
        {{2, 2, -1, -1}, 8},  {{-5, 0, -1, 1}, 3},   {{15, -1, -1, -1}, 0x8000},
        // A channel no 32-bit mask names adds nothing: channel 34 (from 1) is not channel 32's bit.
        {{31, -1, -1, -1}, 0x80000000u}, {{33, -1, -1, -1}, 0}, {{1, 32, 39, -1}, 2},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(DevTypeOneChannelMask(c.table), c.mask)
            << c.table[0] << "," << c.table[1] << "," << c.table[2] << "," << c.table[3];
}

// A channel outside 0 to 31 gives 0 rather than a shift by 32 or more, which C++ leaves undefined;
// for a 32-bit value it could wrap onto another channel's bit.
TEST(RemotePlayback, ChannelBitsAndTheChannelsEachTypeReaches) {
    const struct {
        int channel;
        uint32_t bit;
    } bits[] = {{-1, 0}, {0, 1}, {16, 0x10000}, {31, 0x80000000u}, {32, 0}, {33, 0}, {39, 0}};
    for (const auto& c : bits) EXPECT_EQ(ChannelBit(c.channel), c.bit) << c.channel;
    using vistrel::model::KindOf;
    EXPECT_EQ(KindOf(0).play.channelReach, kAnyChannel);
    EXPECT_EQ(KindOf(1).play.channelReach, 16);
    EXPECT_EQ(KindOf(2).play.channelReach, 32);
    EXPECT_EQ(KindOf(3).play.channelReach, 32);
    // A kind the table doesn't know sets no limit on the channel, the same as kind 0.
    EXPECT_EQ(KindOf(7).play.channelReach, kAnyChannel);
}

// The answer is a zero-based index into the list, and -1 means no file covers the moment, so a
// caller must test for it before indexing. The date counts as well as the time: 07:10 on the 18th
// finds nothing among files of the 17th.
TEST(RemotePlayback, DevTypeOneSeekFindsTheFileUnderTheClick) {
    const std::vector<DaySegment> files = {{{2026, 12, 17, 6, 0, 0}, {2026, 12, 17, 6, 29, 59}},
                                           {{2026, 12, 17, 6, 32, 0}, {2026, 12, 17, 7, 1, 59}},
                                           {{2026, 12, 17, 7, 4, 0}, {2026, 12, 17, 7, 33, 59}}};
    EXPECT_EQ(FindRecordIndex(files, {2026, 12, 17, 7, 10, 0}), 2);  // the third file
    EXPECT_EQ(FindRecordIndex(files, {2026, 12, 17, 6, 0, 0}), 0);   // both ends count
    EXPECT_EQ(FindRecordIndex(files, {2026, 12, 17, 7, 1, 59}), 1);
    EXPECT_EQ(FindRecordIndex(files, {2026, 12, 17, 6, 31, 0}), -1);  // a gap
    EXPECT_EQ(FindRecordIndex(files, {2026, 12, 17, 8, 0, 0}), -1);   // after the last file
    EXPECT_EQ(FindRecordIndex(files, {2026, 12, 18, 7, 10, 0}), -1);  // another day
    EXPECT_EQ(FindRecordIndex({}, {2026, 12, 17, 7, 10, 0}), -1);
}

// The two calls shift in opposite directions: the time shown goes from UTC to local, 02:30 to
// 10:30, and the seek target from local back to UTC, 10:00:05 to 02:00:05.
TEST(RemotePlayback, OsdTimeAndSeekTargetShiftOnlyForModeTwo) {
    PackedDateTime osd{0, 30, 2, 9, 17, 12, 2026};
    PackedDateTime local = OsdToLocal(Rules({}, true, &kUtcPlus8), osd);
    EXPECT_EQ(local.hour, 10);
    // The reserved field has to come through the shift unchanged.
    EXPECT_EQ(local.reserved, 9);
    EXPECT_EQ(OsdToLocal(Rules({}, false, &kUtcPlus8), osd).hour, 2);
    PackedDateTime zero{};
    // An all-zero time stays zero in mode 2 instead of being shifted as if it were a date. The
    // assignment happens inside the argument, so the bytes compared are those of the new value.
    EXPECT_EQ(std::memcmp(&zero, &(local = OsdToLocal(Rules({}, true, &kUtcPlus8), zero)), sizeof zero), 0);
    PackedDateTime seek = SeekTarget(Rules({}, true, &kUtcPlus8), {2026, 12, 17}, 10, 0, 5);
    EXPECT_EQ(seek.hour, 2);
    EXPECT_EQ(seek.second, 5);
    EXPECT_EQ(seek.day, 17);
    // The shift carries across the month: 07:00 on 1 December less 8 hours is 23:00 on 30
    // November.
    seek = SeekTarget(Rules({}, true, &kUtcPlus8), {2026, 12, 1}, 7, 0, 0);
    EXPECT_EQ(seek.day, 30);
    EXPECT_EQ(seek.month, 11);
    EXPECT_EQ(seek.hour, 23);
}

}  // namespace
