// Time-bar arithmetic: offsets and their rounding, the inverse through the
// cells of a paint, scrolling and re-anchoring, gradient bands, the spans that
// paint a row, seek times.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "timebar_math.h"

using namespace vistrel::timebar;

namespace {

struct OffsetCase {
    int level, width, h, m, s, expected;
};

TEST(TimeBarOffset, RoundsUpOnlyAboveOneHalf) {
    const OffsetCase cases[] = {
        {0, 20, 10, 30, 0, 105},   // 5 cells + 1800/7200 of 20
        {1, 20, 0, 1, 30, 0},      // exactly one half rounds down
        {1, 20, 0, 1, 31, 1},
        {1, 20, 23, 59, 59, 480},  // 23 x 20 + 19.99 rounds up
        {2, 40, 13, 45, 0, 27 * 40 + 20},
        {3, 40, 6, 50, 0, 27 * 40 + 13},  // 5 of 15 minutes: 13.33
        {4, 60, 0, 0, 0, 0},
        {4, 60, 23, 55, 0, 143 * 60 + 30},
        {5, 60, 12, 2, 30, 144 * 60 + 30},
        {0, 20, 24, 0, 0, 240},  // the 24:00 mark
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeToOffset(c.level, c.width, c.h, c.m, c.s), c.expected)
            << "level " << c.level << " " << c.h << ":" << c.m << ":" << c.s;
}

TEST(TimeBarCells, CountsSpansAndLabels) {
    const int counts[] = {13, 25, 49, 97, 145, 289};
    for (int level = 0; level <= kMaxZoom; ++level) {
        EXPECT_EQ(CellCount(level), counts[level]);
        EXPECT_EQ(CellSeconds(level) * (CellCount(level) - 1), 24 * 3600) << level;
        EXPECT_EQ(CellLabel(level, CellCount(level) - 1), L"24:00") << level;
    }
    EXPECT_EQ(CellLabel(0, 5), L"10:00");
    EXPECT_EQ(CellLabel(2, 21), L"10:30");
    EXPECT_EQ(CellLabel(3, 5), L"01:15");
    EXPECT_EQ(CellLabel(4, 61), L"10:10");
    EXPECT_EQ(CellLabel(5, 131), L"10:55");
    EXPECT_EQ(CellWidth(330), 20);
    // Only 101 - 90 = 11 pixels remain between the margins, too few for twelve cells, so the
    // integer division gives 0.
    EXPECT_EQ(CellWidth(101), 0);
}

TEST(TimeBarCells, OffsetToTimeInvertsToThePixel) {
    const int width = 330 + 12 * 10;  // w = 30
    for (int level = 0; level <= kMaxZoom; ++level) {
        int w = CellWidth(width), offset = 0;
        CellPass pass;
        LayoutCells(level, w, width, &offset, nullptr, &pass);
        // A width of 30 divides the cell seconds of every level evenly (7200 / 30 = 240 down to
        // 300 / 30 = 10), so truncating perPixel adds no error and only the rounding of
        // TimeToOffset is left to tolerate.
        int perPixel = CellSeconds(level) / w;
        // 997 shares no factor with the cell spans, so the samples fall at shifting places inside
        // the cells. The last one is 85742, or 23:49:02, which stays short of the 24:00 mark that
        // level 5 does not look up.
        for (int t = 0; t < 24 * 3600; t += 997) {
            int x = kLeftMargin + TimeToOffset(level, w, t / 3600, t / 60 % 60, t % 60);
            int h = -1, m = -1, s = -1;
            ASSERT_TRUE(OffsetToTime(level, w, pass, x, &h, &m, &s));
            int back = h * 3600 + m * 60 + s;
            EXPECT_LE(std::abs(back - t), perPixel) << "level " << level << " t " << t;
        }
    }
}

TEST(TimeBarCells, OffsetToTimeOutsideEveryCellWritesNothing) {
    int offset = 0;
    CellPass pass;
    LayoutCells(1, 20, 330, &offset, nullptr, &pass);
    // 7, 8 and 9 are markers: the packed value 70809 further down shows that neither failed lookup
    // touched any of the three outputs.
    int h = 7, m = 8, s = 9;
    EXPECT_FALSE(OffsetToTime(1, 20, pass, kLeftMargin - 1, &h, &m, &s));
    // Level 1 has 25 cells whose right ends are inclusive, so the last covers 560 to 579 and x =
    // 580 is the first pixel past it.
    EXPECT_FALSE(OffsetToTime(1, 20, pass, kLeftMargin + 25 * 20, &h, &m, &s));
    EXPECT_EQ(h * 10000 + m * 100 + s, 70809);
    // The 24:00 cell of level 0 is looked up; its hour 24 becomes 0.
    LayoutCells(0, 20, 330, &offset, nullptr, &pass);
    ASSERT_TRUE(OffsetToTime(0, 20, pass, kLeftMargin + 12 * 20 + 1, &h, &m, &s));
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 6);
}

TEST(TimeBarScroll, LayoutClampsAPositiveOffsetAndCountsVisibleCells) {
    CellPass pass;
    // With offset 55 cell 0 starts at 135 and is visible, which makes LayoutCells set the offset
    // to 0 and place the cells a second time.
    int offset = 55;
    LayoutCells(2, 20, 330, &offset, nullptr, &pass);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(pass.firstVisible, 0);
    EXPECT_EQ(pass.lastVisible, 11);  // cell 12 starts at the right margin
    EXPECT_EQ(pass.left[0], kLeftMargin);
    EXPECT_EQ(pass.right[0], kLeftMargin + 19);

    offset = -20 * 37;
    LayoutCells(2, 20, 330, &offset, nullptr, &pass);
    EXPECT_EQ(offset, -740);
    EXPECT_EQ(pass.firstVisible, 37);
    EXPECT_EQ(pass.lastVisible, 48);
}

TEST(TimeBarScroll, ZoomAnchorKeepsTheTimeUnderTheMouse) {
    for (int level = 1; level <= kMaxZoom; ++level) {
        // The starting offset of -123 must have no effect, since the anchor replaces it. At level
        // 1, 10:30 is 420 pixels into the day, so the new offset is 300 - 80 - 420 = -200.
        int w = 40, width = 90 + 12 * w, offset = -123;
        Anchor a = ParseAnchorText(300, L"10:30:00");
        CellPass pass;
        LayoutCells(level, w, width, &offset, &a, &pass);
        int h, m, s;
        ASSERT_TRUE(OffsetToTime(level, w, pass, 300, &h, &m, &s));
        EXPECT_EQ(h * 60 + m, 10 * 60 + 30) << level;
    }
    // Level 0 shows the whole day.
    int offset = -50;
    Anchor a = ParseAnchorText(300, L"10:30:00");
    CellPass pass;
    LayoutCells(0, 40, 570, &offset, &a, &pass);
    EXPECT_EQ(offset, 0);
    // An anchor at the very start of the day cannot push the day right.
    a = ParseAnchorText(400, L"00:00:00");
    // The anchor alone would give 400 - 80 - 0 = 320. That leaves cell 0 visible at 400, so the
    // layout falls back to 0.
    LayoutCells(3, 40, 570, &offset, &a, &pass);
    EXPECT_EQ(offset, 0);
}

TEST(TimeBarScroll, AnchorTextParsing) {
    Anchor a = ParseAnchorText(5, L"");
    EXPECT_EQ(a.hour + a.minute + a.second, 0);
    a = ParseAnchorText(5, L"07:08:09");
    EXPECT_EQ(a.hour * 10000 + a.minute * 100 + a.second, 70809);
    // Each field is read on its own: the minutes need two characters from position 3 and the text
    // has one, so they become 0 while the hour survives.
    a = ParseAnchorText(5, L"07:0");
    EXPECT_EQ(a.hour, 7);
    EXPECT_EQ(a.minute, 0);
    EXPECT_EQ(a.second, 0);
}

TEST(TimeBarScroll, KeysAndDragsKeepTheViewOverTheCells) {
    struct Case {
        ScrollKey key;
        int offset, first, last, expected;
    };
    const int w = 20, n = 49;  // level 2
    const Case cases[] = {
        {ScrollKey::Left, -100, 5, 16, -120},
        {ScrollKey::Up, -720, 36, 48, -720},  // the last cell is showing
        {ScrollKey::Right, -100, 5, 16, -80},
        {ScrollKey::Down, 0, 0, 11, 0},  // the first cell is showing
        {ScrollKey::Home, -500, 25, 36, 0},
        {ScrollKey::End, 0, 0, 11, -(n - 13) * w},
        {ScrollKey::PageUp, -400, 20, 31, -160},
        {ScrollKey::PageUp, -200, 10, 21, 0},
        {ScrollKey::PageUp, 0, 0, 11, 0},
        {ScrollKey::PageDown, 0, 0, 11, -240},
        {ScrollKey::PageDown, -500, 25, 36, -740},
        {ScrollKey::PageDown, -520, 26, 37, -720},
    };
    // PageDown takes a full page while lastVisible + 12 is at most 48: from 36 it goes 240 pixels
    // to -740, from 37 it stops at the End position, -36 x 20 = -720.
    for (const auto& c : cases)
        EXPECT_EQ(ScrollForKey(c.key, c.offset, w, n, c.first, c.last), c.expected) << int(c.key) << " " << c.offset;
    EXPECT_EQ(ScrollForDrag(-7, -100, n, 5, 16), -107);
    EXPECT_EQ(ScrollForDrag(-7, -720, n, 36, 48), -720);
    EXPECT_EQ(ScrollForDrag(7, 0, n, 0, 11), 0);
    EXPECT_EQ(ScrollForDrag(7, -100, n, 5, 16), -93);
}

TEST(TimeBarGradient, BandsRunFromTheBottomColourUpToTheTopColour) {
    const uint32_t top = 0x00686D7A, bottom = 0x002D3037;  // RGB(122,109,104) over RGB(55,48,45)
    auto bands = GradientBands(36, top, bottom);
    ASSERT_EQ(bands.size(), 36u);
    EXPECT_EQ(bands.front().top, 35);
    EXPECT_EQ(bands.back().top, 0);
    EXPECT_EQ(bands.back().colour, top);
    // Lowest band: one 36th of the way up.
    EXPECT_EQ(bands.front().colour & 0xFF, 55u + (122u - 55u) / 36u);

    // Height not a multiple of the band: the highest band starts above.
    bands = GradientBands(257, top, bottom);
    // Bands are 257 / 128 = 2 rows high, and 128 of them leave one row, so a 129th is needed and
    // starts at row -1.
    ASSERT_EQ(bands.size(), 129u);
    EXPECT_EQ(bands.front().height, 2);
    EXPECT_EQ(bands.back().top, -1);
    EXPECT_EQ(bands.back().colour, top);

    EXPECT_TRUE(GradientBands(0, top, bottom).empty());
    // A channel that grows towards the top and one that shrinks.
    bands = GradientBands(2, 0x0000FF, 0x00FF00);
    // Halfway up, red grows from 0 to 255 x 1 / 2 = 127 (0x7F), while green shrinks from 255 by
    // the same 127 to 128 (0x80).
    EXPECT_EQ(bands[0].colour, 0x00807Fu);
    EXPECT_EQ(bands[1].colour, 0x0000FFu);
}

Segment Seg(int h0, int m0, int h1, int m1, int day = 14) {
    Segment s;
    s.start = Stamp{2013, 5, day, h0, m0, 0};
    s.end = Stamp{2013, 5, day, h1, m1, 0};
    return s;
}

// What painting every segment in turn, each over its whole pixel range, leaves in
// each column of the client width: 0 for none, else the colour + 1.
std::vector<uint64_t> PaintedInTurn(const std::vector<PaintedSegment>& segments, int level, int cell, int scroll,
                                    int width) {
    // Adding 1 in 64 bits keeps black (0) apart from an unpainted column and cannot wrap for any
    // 32-bit colour.
    std::vector<uint64_t> columns(size_t(width), 0);
    for (const PaintedSegment& s : segments) {
        int xs = kLeftMargin + scroll + TimeToOffset(level, cell, s.startHour, s.startMinute, s.startSecond);
        int xe = kLeftMargin + scroll + TimeToOffset(level, cell, s.endHour, s.endMinute, s.endSecond);
        // Widening comes before the cut, as in RowSpans. Cutting first would turn a recording from
        // 50 to 80 into one from 80 to 80 and give it a pixel at the margin that it does not
        // cover.
        if (xs == xe) xe = xs + 1;
        if (xs < kLeftMargin) xs = kLeftMargin;
        for (int x = xs; x < xe; ++x)
            if (x >= 0 && x < width) columns[size_t(x)] = uint64_t(s.colour) + 1;
    }
    return columns;
}

// Uses the same encoding as PaintedInTurn so that the two results compare column by column.
// Overlapping spans would go unnoticed here, since the later one simply overwrites.
std::vector<uint64_t> PaintedBySpans(const std::vector<Span>& spans, int width) {
    std::vector<uint64_t> columns(size_t(width), 0);
    for (const Span& s : spans)
        for (int x = s.left; x < s.right; ++x)
            if (x >= 0 && x < width) columns[size_t(x)] = uint64_t(s.colour) + 1;
    return columns;
}

PaintedSegment Rec(int h0, int m0, int s0, int h1, int m1, int s1, uint32_t colour) {
    return PaintedSegment{h0, m0, s0, h1, m1, s1, colour};
}

TEST(TimeBarRowSpans, FillTheColumnsThatPaintingEverySegmentInTurnFills) {
    constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00AA10;
    struct Case {
        const char* name;
        int level, scroll;
        std::vector<PaintedSegment> segments;
    } cases[] = {
        {"a later colour covers an earlier one",
         0,
         0,
         {Rec(8, 0, 0, 10, 0, 0, kRed), Rec(9, 0, 0, 9, 30, 0, kGreen), Rec(9, 15, 0, 11, 0, 0, kRed)}},
        {"touching and overlapping runs of one colour",
         2,
         -400,
         {Rec(8, 0, 0, 9, 0, 0, kRed), Rec(9, 0, 0, 10, 0, 0, kRed), Rec(9, 30, 0, 10, 30, 0, kRed)}},
        {"shorter than a pixel, one pixel each",
         0,
         0,
         {Rec(10, 0, 0, 10, 0, 1, kRed), Rec(10, 0, 2, 10, 0, 3, kGreen)}},
        {"a gap between two", 1, 0, {Rec(8, 0, 0, 8, 10, 0, kGreen), Rec(12, 0, 0, 12, 10, 0, kGreen)}},
        {"scrolled: cut at the left margin", 3, -1200, {Rec(0, 0, 0, 6, 0, 0, kRed), Rec(5, 0, 0, 5, 0, 0, kGreen)}},
        {"past the client's right edge", 3, 0, {Rec(2, 0, 0, 23, 59, 59, kGreen), Rec(1, 0, 0, 4, 0, 0, kRed)}},
        {"an end before its start paints nothing", 0, 0, {Rec(10, 0, 0, 9, 0, 0, kRed), Rec(9, 0, 0, 9, 1, 0, kGreen)}},
    };
    // (575 - 90) / 12 gives a cell of 40 and drops 5 pixels. At level 0 a pixel is then 180
    // seconds, so the one-second recordings at 10:00:00 and 10:00:02 both land on column 280 and
    // the later colour takes it.
    const int width = 575, cell = CellWidth(width);
    for (const Case& c : cases) {
        const std::vector<Span> spans = RowSpans(c.segments, c.level, cell, c.scroll, width);
        EXPECT_EQ(PaintedBySpans(spans, width), PaintedInTurn(c.segments, c.level, cell, c.scroll, width)) << c.name;
        // PaintedBySpans ignores empty spans and columns past the width, so the comparison above
        // would not notice either; the bounds are checked here.
        for (const Span& s : spans) {
            EXPECT_GE(s.left, kLeftMargin) << c.name;
            EXPECT_LE(s.right, width) << c.name;
            EXPECT_LT(s.left, s.right) << c.name;
        }
    }
}

// A day of short recordings (motion events) in two colours: the spans stay within
// the row's columns, one span per column at most, and paint what the segments paint.
TEST(TimeBarRowSpans, ADayOfShortRecordingsGivesOneSpanPerColumnAtMost) {
    std::vector<PaintedSegment> segments;
    for (int i = 0; i < 20000; ++i) {
        // Starts are about 4.3 seconds apart, from 0 to 86394, and the largest product, 19999 x
        // 86399, still fits a 32-bit int.
        const int t = i * 86399 / 20000;
        // A start at second 59 gets an end equal to it instead of second 60, so that recording has
        // zero length and must still fill one pixel.
        segments.push_back(Rec(t / 3600, t / 60 % 60, t % 60, t / 3600, t / 60 % 60, t % 60 + (t % 60 < 59 ? 1 : 0),
                               i % 3 == 0 ? 0x0000FFu : 0x00AA10u));
    }
    // The cell width is 75, so at level 0 a pixel is 96 seconds and about 22 recordings compete
    // for each column.
    const int width = 1000, cell = CellWidth(width);
    for (int level : {0, 2}) {
        const std::vector<Span> spans = RowSpans(segments, level, cell, 0, width);
        EXPECT_LE(spans.size(), size_t(width - kLeftMargin)) << "level " << level;
        for (size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].right, spans[i].left) << "level " << level;
        EXPECT_EQ(PaintedBySpans(spans, width), PaintedInTurn(segments, level, cell, 0, width)) << "level " << level;
    }
}

TEST(TimeBarSeek, OnlyAClickInsideASegmentFindsATime) {
    struct Case {
        std::vector<Segment> segments;
        int h, m;
        bool found;
        int expectH, expectM;
    };
    const std::vector<Segment> two = {Seg(8, 0, 9, 0), Seg(10, 0, 11, 0)};
    const std::vector<Segment> three = {Seg(8, 0, 9, 0), Seg(10, 0, 11, 0), Seg(12, 0, 13, 0)};
    const Case cases[] = {
        {{}, 8, 0, false, 0, 0},
        {{Seg(8, 0, 9, 0)}, 7, 0, false, 0, 0},
        {{Seg(8, 0, 9, 0)}, 8, 0, true, 8, 0},  // both ends count
        {{Seg(8, 0, 9, 0)}, 9, 0, true, 9, 0},
        {two, 7, 0, false, 0, 0},  // every gap alike
        {two, 9, 30, false, 0, 0},
        {three, 9, 30, false, 0, 0},
        {three, 11, 30, false, 0, 0},
        {three, 13, 1, false, 0, 0},
        {three, 10, 45, true, 10, 45},
        {three, 12, 59, true, 12, 59},
    };
    for (const auto& c : cases) {
        Stamp out;
        ASSERT_EQ(FindSeekTime(c.segments, c.h, c.m, 0, &out), c.found) << c.h << ":" << c.m;
        if (c.found) {
            EXPECT_EQ(out.hour, c.expectH);
            EXPECT_EQ(out.minute, c.expectM);
            EXPECT_EQ(out.day, 14);
        }
    }
}

TEST(TimeBarSeek, TheTimeTakesTheDateOfTheSegmentThatHoldsIt) {
    std::vector<Segment> segs = {Seg(8, 0, 9, 0, 14), Seg(20, 0, 21, 0, 15)};
    Stamp out;
    // On the 14th, 20:30:05 lies after the first recording's end, so the search goes on and takes
    // the 15th from the second.
    ASSERT_TRUE(FindSeekTime(segs, 20, 30, 5, &out));
    EXPECT_EQ(out.day, 15);
    EXPECT_EQ(out.second, 5);
    // Across midnight the click is compared on the start's date.
    Segment night;
    night.start = Stamp{2013, 5, 14, 23, 50, 0};
    night.end = Stamp{2013, 5, 15, 0, 10, 0};
    ASSERT_TRUE(FindSeekTime({night}, 23, 55, 0, &out));
    EXPECT_EQ(out.day, 14);
}

}  // namespace
