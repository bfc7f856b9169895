/*
 * Checks the byte layout of cruise requests, cruise records and the 1024-byte cruise table, often
 * by reading raw bytes next to the accessors. The table begins with a 48-byte header for each
 * line, followed by the points of all lines, 4 bytes each, in line order; a header holds the
 * line's number, point count, name and the offset of its first point. An edit that adds or removes
 * a header or a point therefore has to move data and correct offsets together. Most table tests
 * build their input with TableOf, pass it to Load and then edit the result.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vistrel/bytes.h"
#include "vistrel/devcfg/ptz_records.h"

using namespace vistrel::devcfg;

// The request is a head of three 32-bit numbers, the third being the length of what follows, and
// then 8 bytes a point: a 32-bit preset and the dwell in the byte at +4. The dwell of the third
// point is thus at 12 + 8 * 2 + 4 = 32.
TEST(PtzExRequest, FourPointsMakeTwelvePlusThirtyTwoBytes) {
    const std::vector<uint8_t> b = PtzExBytes(3, 31, {{1, 5}, {4, 10}, {7, 128}, {300, 1}});
    ASSERT_EQ(b.size(), 12u + 32u);
    EXPECT_EQ(vistrel::LoadU32(b.data()), 3u);
    EXPECT_EQ(vistrel::LoadU32(b.data() + 4), 31u);
    EXPECT_EQ(vistrel::LoadU32(b.data() + 8), 32u);
    // 300 does not fit into a byte, which shows that the preset is sent in its full width.
    EXPECT_EQ(vistrel::LoadU32(b.data() + 12 + 8 * 3), 300u);
    EXPECT_EQ(b[12 + 8 * 2 + 4], 128);
    EXPECT_EQ(b[12 + 8 * 1 + 5], 0);  // the three bytes after the dwell stay zero

    const std::vector<uint8_t> start = PtzExBytes(1, 33, {});
    EXPECT_EQ(start.size(), 12u);
    EXPECT_EQ(vistrel::LoadU32(start.data() + 8), 0u);
    // One point above the limit of 256 gives an empty vector, without even the head, so a caller
    // has to take empty as a refusal.
    EXPECT_TRUE(PtzExBytes(1, 31, std::vector<OrxCruisePoint>(257)).empty());
}

TEST(PtzExRequest, CruiseRecordPointsStopAtTheirCountAndTheEntries) {
    std::vector<uint8_t> rec(kOrxCruiseBytes, 0);
    // Entries start at byte 4 and take 4 bytes, preset first and dwell next. 256 of them end at 4
    // + 1024 = 1028, where the count is kept.
    rec[4] = 3, rec[5] = 9, rec[8] = 10;
    vistrel::StoreU32(rec.data() + 1028, 2);
    const auto pts = OrxCruisePoints(rec.data());
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].preset, 3u);
    EXPECT_EQ(pts[0].dwell, 9);
    EXPECT_EQ(pts[1].preset, 10u);
    // The count may claim more than the record holds, so it is capped at 256 entries; otherwise
    // the walk would leave the record.
    vistrel::StoreU32(rec.data() + 1028, 0xFFFFFFFF);
    EXPECT_EQ(OrxCruisePoints(rec.data()).size(), 256u);
}

namespace {

// A table of lines with the given point counts, laid out as the device does.
std::vector<uint8_t> TableOf(const std::vector<uint32_t>& counts) {
    // Nothing below limits the total, so callers have to keep 48 * lines + 4 * points within
    // kCruiseTableBytes.
    std::vector<uint8_t> t(kCruiseTableBytes, 0);
    // Points begin behind the last header: for {2, 3} the first line's are at 96 and the second's
    // at 96 + 2 * 4 = 104.
    uint32_t next = uint32_t(48 * counts.size());
    // Runs on across the lines, so a preset tells where a point came from: {2, 3} gives 0, 1 and
    // then 2, 3, 4.
    uint8_t preset = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        uint8_t* h = t.data() + 48 * i;
        vistrel::StoreU32(h, uint32_t(i));
        vistrel::StoreU32(h + 4, counts[i]);
        std::snprintf(reinterpret_cast<char*>(h + 8), 36, "L%zu", i);
        vistrel::StoreU32(h + 44, next);
        for (uint32_t k = 0; k < counts[i]; ++k, next += 4) {
            // A point is the preset, the speed and a 16-bit dwell.
            t[next] = preset++;
            t[next + 1] = 1;
            vistrel::StoreU16(t.data() + next + 2, 5);
        }
    }
    return t;
}

std::vector<uint8_t> Presets(const CruiseTable& t, size_t line) {
    std::vector<uint8_t> out;
    for (const CruisePoint& p : t.Points(line)) out.push_back(p.preset);
    return out;
}

uint32_t U32(const CruiseTable& t, size_t at) { return vistrel::LoadU32(t.Bytes().data() + at); }

}  // namespace

TEST(CruiseTable, AddingALineMovesThePointsByOneHeader) {
    CruiseTable t;
    // TableOf returns a temporary that is gone after this statement, so the table has to keep its
    // own copy of the bytes.
    ASSERT_TRUE(t.Load(TableOf({3}).data(), 1));
    EXPECT_EQ(t.FirstPoint(0), 48u);
    ASSERT_TRUE(t.AddLine("Cruise"));
    EXPECT_EQ(t.Lines(), 2u);
    // The second header pushes the points from 48 to 96. The new line has none, so its offset is
    // where the three existing ones end, 96 + 3 * 4 = 108.
    EXPECT_EQ(t.FirstPoint(0), 96u);
    EXPECT_EQ(t.FirstPoint(1), 108u);
    EXPECT_EQ(t.LineNumber(1), 1u);
    EXPECT_EQ(t.Name(1), "Cruise");
    EXPECT_EQ(t.Bytes()[96], 0);  // the first line's points, in order, at 96
    EXPECT_EQ(t.Bytes()[100], 1);
    EXPECT_EQ(t.Bytes()[104], 2);
    EXPECT_EQ(U32(t, 48 + 4), 0u);

    CruiseTable empty;
    ASSERT_TRUE(empty.Load(TableOf({}).data(), 0));
    ASSERT_TRUE(empty.AddLine("Cruise"));
    EXPECT_EQ(empty.FirstPoint(0), 48u);
}

// A new line takes the lowest number no line has, so that a start names it alone.
TEST(CruiseTable, ANewLineTakesANumberNoOtherLineHas) {
    // The row {5, 0} expects 1, which is neither the line count nor one above the highest number,
    // and {1, 2} shows that the search begins at 0.
    struct Case {
        std::vector<uint32_t> numbers;  // of the loaded lines
        uint32_t added;
    } cases[] = {{{}, 0}, {{0, 1, 2}, 3}, {{1, 2}, 0}, {{0, 2}, 1}, {{5, 0}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.numbers));
        std::vector<uint8_t> raw = TableOf(std::vector<uint32_t>(c.numbers.size(), 0));
        // The number is the first field of a header; this replaces the running 0, 1, 2 that
        // TableOf stored.
        for (size_t i = 0; i < c.numbers.size(); ++i) vistrel::StoreU32(raw.data() + 48 * i, c.numbers[i]);
        CruiseTable t;
        ASSERT_TRUE(t.Load(raw.data(), int32_t(c.numbers.size())));
        ASSERT_TRUE(t.AddLine("Cruise"));
        EXPECT_EQ(t.LineNumber(c.numbers.size()), c.added);
    }
    // Three lines, the first deleted: the next added is not the third's again.
    CruiseTable t;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(t.AddLine("Cruise"));
    ASSERT_TRUE(t.DeleteLine(0));
    ASSERT_TRUE(t.AddLine("Cruise"));
    // The remaining lines have the numbers 1 and 2 at indexes 0 and 1. Taking the line count as
    // the number would give 2 a second time.
    EXPECT_EQ(t.LineNumber(2), 0u);
    EXPECT_NE(t.LineNumber(2), t.LineNumber(0));
    EXPECT_NE(t.LineNumber(2), t.LineNumber(1));
}

TEST(CruiseTable, DeletingTheFirstOfTwoLinesLeavesTheSecondAt48) {
    CruiseTable t;
    ASSERT_TRUE(t.Load(TableOf({2, 3}).data(), 2));
    ASSERT_TRUE(t.DeleteLine(0));
    ASSERT_EQ(t.Lines(), 1u);
    EXPECT_EQ(t.Name(0), "L1");
    // The points of the second line move from 104 to 48, because a header of 48 bytes and two
    // points of 4 are gone in front of them.
    EXPECT_EQ(t.FirstPoint(0), 48u);
    EXPECT_EQ(Presets(t, 0), (std::vector<uint8_t>{2, 3, 4}));
    EXPECT_EQ(t.Bytes()[48], 2);
    // The points end at 48 + 3 * 4 = 60. The freed tail has to be cleared, or old points would
    // remain in the bytes.
    EXPECT_EQ(t.Bytes()[60], 0);  // zero after the last point
    EXPECT_FALSE(t.DeleteLine(1));
}

TEST(CruiseTable, PointEditsKeepTheLayout) {
    CruiseTable t;
    ASSERT_TRUE(t.Load(TableOf({2, 2}).data(), 2));
    const uint32_t before = t.FirstPoint(1);
    ASSERT_TRUE(t.AddPoint(0, {9, 1, 5}));
    EXPECT_EQ(t.FirstPoint(1), before + 4);
    EXPECT_EQ(Presets(t, 0), (std::vector<uint8_t>{0, 1, 9}));
    EXPECT_EQ(Presets(t, 1), (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(t.Bytes()[t.FirstPoint(1)], 2);

    ASSERT_TRUE(t.DeletePoint(0, 0));
    EXPECT_EQ(t.FirstPoint(1), before);
    EXPECT_EQ(Presets(t, 0), (std::vector<uint8_t>{1, 9}));

    // Top, up, down, bottom as moves; moves at the ends change nothing.
    ASSERT_TRUE(t.AddPoint(0, {7, 1, 5}));  // 1 9 7
    // A move takes the point out and inserts it at the target while the others close up: 1 9 7
    // becomes 7 1 9, where a swap would give 7 9 1.
    ASSERT_TRUE(t.MovePoint(0, 2, 0));
    EXPECT_EQ(Presets(t, 0), (std::vector<uint8_t>{7, 1, 9}));
    ASSERT_TRUE(t.MovePoint(0, 0, 2));
    EXPECT_EQ(Presets(t, 0), (std::vector<uint8_t>{1, 9, 7}));
    EXPECT_FALSE(t.MovePoint(0, 0, 0));
    EXPECT_FALSE(t.MovePoint(0, 2, 3));
    EXPECT_EQ(Presets(t, 0), (std::vector<uint8_t>{1, 9, 7}));

    ASSERT_TRUE(t.SetPoint(0, 1, {4, 3, 60}));
    std::vector<CruiseEntry> e;
    ASSERT_TRUE(t.Entries(0, &e));
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].preset, 4u);
    EXPECT_EQ(e[1].speed, 3u);
    EXPECT_EQ(e[1].dwell, 60u);
}

TEST(CruiseTable, NamesAreCutOnCharacterBoundaries) {
    CruiseTable t;
    ASSERT_TRUE(t.Load(TableOf({0}).data(), 1));
    // The field has 36 bytes with its zero, which leaves 35 of the 40 characters.
    t.SetName(0, std::string(40, 'a'));
    EXPECT_EQ(t.Name(0), std::string(35, 'a'));
    EXPECT_EQ(CutUtf8("ab\xE4\xB8\xAD", 4), "ab");  // a three-byte character does not fit
    EXPECT_EQ(CutUtf8("ab\xE4\xB8\xAD", 5), "ab\xE4\xB8\xAD");
}

TEST(CruiseTable, BadTablesAreRefused) {
    // TableOf lays out a correct table and a row then spoils one field: 4 is the first line's
    // point count, 44 its offset and 48 + 44 the second line's offset. 245 points would end at 48
    // + 980 = 1028, four bytes too far. 0x40000001 points times 4 wraps to 4 in 32 bits, so a size
    // check done in that width would let the row through.
    struct Case {
        const char* name;
        std::vector<uint32_t> counts;
        int32_t lines;
        size_t patchAt;  // 0: none
        uint32_t value;
    } cases[] = {
        {"negative count", {1}, -1, 0, 0},
        {"22 lines", {}, 22, 0, 0},
        {"count above the headers given", {1}, 2, 0, 0},
        {"offset before the points", {1, 1}, 2, 44, 48},
        {"offset past the table", {1}, 1, 44, 1024},
        {"points past the end", {1}, 1, 4, 245},
        {"huge point count", {1}, 1, 4, 0x40000001},
        {"second line not after the first", {2, 1}, 2, 48 + 44, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> raw = TableOf(c.counts);
        if (c.patchAt) vistrel::StoreU32(raw.data() + c.patchAt, c.value);
        CruiseTable t;
        std::string why;
        EXPECT_FALSE(t.Load(raw.data(), c.lines, &why));
        EXPECT_FALSE(why.empty());
        // A refused load leaves no lines behind, so no accessor can reach a header that failed the
        // checks.
        EXPECT_EQ(t.Lines(), 0u);
    }
    // The largest tables that fit load: 21 empty lines, one line filling the rest.
    CruiseTable t;
    // 21 headers take 1008 bytes; a 22nd would end at 1056.
    EXPECT_TRUE(t.Load(TableOf(std::vector<uint32_t>(21, 0)).data(), 21));
    EXPECT_TRUE(t.Load(TableOf({244}).data(), 1));
}

TEST(CruiseTable, EditsWithoutRoomFailAndChangeNothing) {
    CruiseTable full;
    ASSERT_TRUE(full.Load(TableOf(std::vector<uint32_t>(21, 0)).data(), 21));
    // The 16 bytes still free are too few for a 48-byte header.
    EXPECT_FALSE(full.AddLine("Cruise"));
    EXPECT_EQ(full.Lines(), 21u);

    CruiseTable t;
    ASSERT_TRUE(t.Load(TableOf({244}).data(), 1));  // 48 + 976 = 1024 bytes
    const auto before = t.Bytes();
    EXPECT_EQ(t.FreeBytes(), 0u);
    EXPECT_FALSE(t.AddPoint(0, {1, 1, 5}));
    EXPECT_FALSE(t.AddLine("Cruise"));
    EXPECT_EQ(t.Bytes(), before);

    // A save of more than 16 points is refused; 16 go.
    std::vector<CruiseEntry> e;
    EXPECT_FALSE(t.Entries(0, &e));
    ASSERT_TRUE(t.Load(TableOf({16}).data(), 1));
    EXPECT_TRUE(t.Entries(0, &e));
    EXPECT_EQ(e.size(), 16u);
    EXPECT_FALSE(t.AddPoint(3, {1, 1, 5}));
    EXPECT_FALSE(t.SetPoint(0, 16, {1, 1, 5}));
}
