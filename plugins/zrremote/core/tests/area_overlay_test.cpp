// Coordinates of the preview overlays: record rectangles to the drawing
// surface, drawn rectangles back to the record, clamps, the motion grid's
// cells, and the page values of the motion, mask and tampering records.
#include <gtest/gtest.h>

#include "zrremote/alarm_user_pages.h"
#include "zrremote/area_overlay.h"

using namespace zrremote;
using vistrel::devcfg::RemoteMaskCfg;
using vistrel::devcfg::RemoteMotionCfg;
using vistrel::devcfg::RemoteRect;

namespace {

// The stored rectangle is x, y, width, height at twice the preview's scale; the expected one is
// left, top, right, bottom in surface pixels. Edges are halved, not sizes: x 101 with width 201
// gives a right edge of 302 / 2 = 151, where halving each part first would give 150. Scaling by
// surface over preview comes after that and truncates again, so in the 1.5 case an edge at 5
// becomes 2 and then 3.
struct SurfaceCase {
    const char* name;
    RemoteRect stored;
    int surfaceW, surfaceH;  // preview 352 x 288
    AreaRect expected;
};

}  // namespace

TEST(AreaOverlay, ReadRectanglesReachTheSurface) {
    const SurfaceCase cases[] = {
        {"ratio 2", {100, 50, 200, 100}, 704, 576, {100, 50, 300, 150}},
        {"ratio 1", {100, 50, 200, 100}, 352, 288, {50, 25, 150, 75}},
        {"odd values halve down", {101, 51, 201, 101}, 352, 288, {50, 25, 151, 76}},
        {"odd values at ratio 2", {101, 51, 201, 101}, 704, 576, {100, 50, 302, 152}},
        {"ratio 1.5 truncates", {3, 3, 2, 2}, 528, 432, {1, 1, 3, 3}},
        {"empty", {0, 0, 0, 0}, 704, 576, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        AreaOverlay o(4);
        o.SetPreviewSize(352, 288);
        o.SetShown({PreviewRectOf(c.stored)});
        // The surface size reaches the overlay through Take, so RatioX is only meaningful
        // afterwards.
        AreaOverlay::Snapshot s = o.Take(uint32_t(c.surfaceW), uint32_t(c.surfaceH));
        ASSERT_EQ(s.shown.size(), 1u) << c.name;
        EXPECT_EQ(s.shown[0], c.expected) << c.name;
        EXPECT_DOUBLE_EQ(o.RatioX(), double(c.surfaceW) / 352) << c.name;
    }
}

TEST(AreaOverlay, DrawnRectanglesAreNormalisedDoubledAndClamped) {
    AreaOverlay o(4);
    o.SetPreviewSize(352, 288);
    EXPECT_FALSE(o.Drag(10, 10)) << "a move before any press changes nothing";
    // A drag up and to the left.
    o.Press(200, 150, 1);
    // From (200,150) to (120,100) the corners are swapped into order, giving 120,100 to 200,150,
    // and then doubled: x 240, y 200, width 160, height 100.
    EXPECT_TRUE(o.Drag(120, 100));
    RemoteRect d = DeviceRectOf(o.Drawn().at(0));
    EXPECT_EQ((std::vector<int>{d.x, d.y, d.width, d.height}), (std::vector<int>{240, 200, 160, 100}));
    // Points outside the preview stop at its edges; negative ones at 0.
    o.Press(-30, -5, 1);
    // A press alone already makes a rectangle of one pixel, here at the corner the point was
    // clamped to.
    EXPECT_EQ(o.Drawn().at(1), (AreaRect{0, 0, 1, 1}));
    o.Drag(5000, 9000);
    EXPECT_EQ(o.Drawn().at(1), (AreaRect{0, 0, 352, 288}));
    d = DeviceRectOf(o.Drawn().at(1));
    EXPECT_EQ((std::vector<int>{d.x, d.y, d.width, d.height}), (std::vector<int>{0, 0, 704, 576}));
    // The far corner is measured from the pressed point, not from the last move, so dragging back
    // past the origin leaves an empty rectangle.
    o.Drag(-40, -1);
    d = DeviceRectOf(o.Drawn().at(1));
    EXPECT_EQ((std::vector<int>{d.x, d.y, d.width, d.height}), (std::vector<int>{0, 0, 0, 0}));
}

TEST(AreaOverlay, TheFifthRectangleReplacesTheFirst) {
    AreaOverlay o(4);
    o.SetPreviewSize(352, 288);
    // The fifth press, at 40, takes slot 0 and the other three keep their places.
    for (int i = 0; i < 5; ++i) o.Press(10 * i, 10 * i, 1);
    std::vector<AreaRect> drawn = o.Drawn();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0], (AreaRect{40, 40, 41, 41}));
    EXPECT_EQ(drawn[1], (AreaRect{10, 10, 11, 11}));
    o.Drag(60, 60);  // the last one pressed
    // Dragging follows the slot pressed last, which is now the first in the list and not its end.
    EXPECT_EQ(o.Drawn()[0], (AreaRect{40, 40, 60, 60}));
    o.ClearDrawn();
    EXPECT_TRUE(o.Drawn().empty());
    EXPECT_FALSE(o.Drag(1, 1));

    RemoteMaskCfg mask{};
    mask.areas[3] = {1, 2, 3, 4};
    // The second rectangle has its corners swapped: 30,20 to 50,40 after ordering, so x is 60 and
    // the height 40.
    ApplyMaskAreas(mask, {{10, 10, 20, 30}, {50, 40, 30, 20}});
    EXPECT_EQ(mask.areas[0].x, 20);
    EXPECT_EQ(mask.areas[1].x, 60);
    EXPECT_EQ(mask.areas[1].height, 40);
    EXPECT_EQ(mask.areas[2].width, 0);
    EXPECT_EQ(mask.areas[3].x, 0) << "areas after the drawn ones are cleared";
}

TEST(MotionGrid, CellsOnTheSurface) {
    // The grid has 22 columns and 18 rows, and the row comes first in the arguments: row 17,
    // column 21 starts at x 21 * 32 = 672 and y 17 * 32 = 544.
    EXPECT_EQ(CellRect(0, 0, 704, 576), (AreaRect{0, 0, 32, 32}));
    EXPECT_EQ(CellRect(17, 21, 704, 576), (AreaRect{672, 544, 704, 576}));
    // Unsigned division: a width that 22 does not divide.
    EXPECT_EQ(CellRect(1, 3, 300, 200), (AreaRect{40, 11, 53, 22}));
}

TEST(MotionGrid, DrawnRectanglesBecomeCells) {
    struct Case {
        const char* name;
        AreaRect r;
        int cells;
        int row, col;  // one cell that must be set
    };
    // Preview 352 x 288: cells of 16 x 16 pixels.
    const Case cases[] = {
        {"one cell", {20, 20, 28, 28}, 1, 1, 1},
        {"a click without a drag", {20, 20, 20, 20}, 1, 1, 1},
        {"on a cell border", {16, 16, 32, 32}, 1, 1, 1},
        {"one pixel over the border", {16, 16, 33, 32}, 2, 1, 2},
        {"dragged up and left", {32, 32, 16, 16}, 1, 1, 1},
        {"the whole preview", {0, 0, 352, 288}, 396, 17, 21},
        {"a column", {0, 0, 1, 288}, 18, 17, 0},
    };
    for (const auto& c : cases) {
        MotionGrid g{};
        MarkCells(g, c.r, 352, 288);
        // Right and bottom edges are exclusive: 16 to 32 stays in one cell, and 33 reaches the
        // next column. An empty rectangle still marks the cell it lies in. The exact count catches
        // cells marked by mistake.
        EXPECT_EQ(WatchedCells(g), c.cells) << c.name;
        EXPECT_TRUE(g[size_t(c.row)][size_t(c.col)]) << c.name;
    }
    MotionGrid g{};
    MarkCells(g, {0, 0, 300, 300}, 0, 0);
    EXPECT_EQ(WatchedCells(g), 0) << "no preview, no cells";
}

TEST(MotionGrid, RecordRoundTripTouchesOnlyTheGrid) {
    RemoteMotionCfg r{};
    r.grid[0][0] = 1;
    r.grid[17][21] = 1;
    r.grid[0][22] = 1;  // outside the 22 columns
    r.grid[18][0] = 1;  // outside the 18 rows
    r.grid[3][3] = 7;   // not a 1: not watched
    // Taken before ClearGrid wipes the record, so that StoreGrid has something to put back.
    MotionGrid g = GridOf(r);
    EXPECT_EQ(WatchedCells(g), 2);
    ClearGrid(r);
    EXPECT_EQ(r.grid[0][0], 0);
    // Clearing covers each cell inside 18 x 22, even one holding a value that does not count as
    // watched.
    EXPECT_EQ(r.grid[3][3], 0);
    EXPECT_EQ(r.grid[0][22], 1);
    EXPECT_EQ(r.grid[18][0], 1);
    StoreGrid(r, g);
    EXPECT_EQ(r.grid[17][21], 1);
}

TEST(AreaPages, SensitivityLevels) {
    struct Case {
        uint8_t stored;
        int position;
    };
    // 255 comes first in the list and levels 0 to 5 follow, so a level's position is one higher
    // than its value.
    for (const Case& c : {Case{255, 0}, Case{0, 1}, Case{5, 6}, Case{6, -1}, Case{100, -1}})
        EXPECT_EQ(MotionSensitivityPosition(c.stored), c.position) << int(c.stored);
    // The second argument is the byte now stored, used when nothing is selected.
    EXPECT_EQ(MotionSensitivityValue(0, 3), 255);
    EXPECT_EQ(MotionSensitivityValue(1, 3), 0);
    EXPECT_EQ(MotionSensitivityValue(6, 3), 5);
    EXPECT_EQ(MotionSensitivityValue(-1, 77), 77) << "no selection keeps the byte";

    // Level 0 means off yet still shows position 0; other levels show one less than their value,
    // so 3 is at position 2.
    EXPECT_FALSE(ShowTamperLevel(0).enabled);
    EXPECT_EQ(ShowTamperLevel(0).position, 0);
    EXPECT_TRUE(ShowTamperLevel(3).enabled);
    EXPECT_EQ(ShowTamperLevel(3).position, 2);
    EXPECT_EQ(ShowTamperLevel(9).position, -1);
    EXPECT_EQ(TamperLevelValue(true, 2, 0), 3u);
    // Off stores 0 whatever is selected. When on with no selection, the stored level is kept, even
    // one outside the list.
    EXPECT_EQ(TamperLevelValue(false, 2, 3), 0u);
    EXPECT_EQ(TamperLevelValue(true, -1, 9), 9u);
}

TEST(AreaPages, HandlingBitsInBoxOrder) {
    // Boxes: monitor, audio, report, e-mail, alarm output = bits 0, 1, 2, 4, 3.
    ReactionBoxes b = ShowReactions(0xFFFFFF08u);
    EXPECT_EQ(b, (ReactionBoxes{false, false, false, false, true}));
    // Monitor, report and e-mail: 1 + 4 + 16 = 0x15.
    EXPECT_EQ(ReactionBits({true, false, true, true, false}), 0x15u);
    EXPECT_EQ(ReactionBits(ShowReactions(0xFFFFFFFFu)), 0x1Fu) << "other bits are written as 0";
    // The number of output slots is held between 0 and 4.
    EXPECT_EQ(AlarmOutputSlots(2), 2);
    EXPECT_EQ(AlarmOutputSlots(9), 4);
    EXPECT_EQ(AlarmOutputSlots(-1), 0);
}
