// Geometry of the area editors and the newer mask and motion pages.
#include "vistrel/devcfg/area_geometry.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vistrel::devcfg;

// Position and size are scaled separately, each truncated, and then added: in a 352-wide window x
// = 101 gives 50 and width = 201 gives 100, so the right edge is 150. Scaling the edge 302 as one
// value would give 151. The expected rectangles hold left, top, right, bottom, while an area holds
// x, y, width, height.
TEST(AreaGeometry, CoverAreaScalesToTheWindowAndBack) {
    struct Case {
        const char* name;
        CoverArea area;
        int w, h;
        PixelRect window;
    } cases[] = {
        {"same size", {100, 50, 200, 100}, 704, 576, {100, 50, 300, 150}},
        {"half size truncates", {101, 51, 201, 101}, 352, 288, {50, 25, 150, 75}},
        {"whole space", {0, 0, 704, 576}, 353, 289, {0, 0, 353, 289}},
        {"no window", {1, 1, 1, 1}, 0, 288, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleAreaToWindow(c.area, c.w, c.h), c.window) << c.name;

    // Back: normalised first, truncated, and the whole window is the whole space at any size.
    for (int w : {200, 352, 353, 704, 1000}) {
        // Left is passed as w and right as 0, so the corners must be put in order before the width
        // is taken.
        CoverArea a = ScaleWindowToArea({w, 0, 0, w * 3 / 4}, w, w * 3 / 4);
        EXPECT_EQ(a.x, 0) << w;
        EXPECT_EQ(a.width, 704) << w;
        EXPECT_EQ(a.height, 576) << w;
    }
    // In order, this drag runs from (100, 50) to (300, 150); the window is half of 704 x 576, so
    // position and size double.
    CoverArea a = ScaleWindowToArea({300, 150, 100, 50}, 352, 288);
    EXPECT_EQ(a.x, 200);
    EXPECT_EQ(a.y, 100);
    EXPECT_EQ(a.width, 400);
    EXPECT_EQ(a.height, 200);
    a = ScaleWindowToArea({0, 0, 10, 10}, 0, 0);
    EXPECT_TRUE(a.Empty());
}

TEST(AreaGeometry, MotionDragMarksWholeCellsBelowItsEnds) {
    struct Case {
        const char* name;
        PixelRect drag;
        int cells;  // count of marked cells
        int lastRow, lastColumn;
    } cases[] = {
        {"(5,5) to (40,20) snapped: row 0, columns 0 and 1", {0, 0, 32, 16}, 2, 0, 1},
        {"the same drag up and to the left", {32, 16, 0, 0}, 2, 0, 1},
        {"a click without movement", {16, 16, 16, 16}, 0, -1, -1},
        {"past the window's edge stops at it", {320, 272, 999, 999}, 2 * 1, 17, 21},
    };
    for (const Case& c : cases) {
        MotionGrid g{};
        // Cells are 16 x 16 pixels and the far end is exclusive: 0 to 32 covers columns 0 and 1.
        // An end beyond the window is cut, so 320 to 999 marks columns 20 and 21.
        MarkMotionCells(g, c.drag, 352, 288);
        int n = 0, lastRow = -1, lastColumn = -1;
        // The scan goes beyond the 18 x 22 cells of the window, so that a mark placed outside them
        // is counted too.
        for (int r = 0; r < 64; ++r)
            for (int col = 0; col < 96; ++col)
                if (g.Watched(r, col)) {
                    ++n;
                    lastRow = r;
                    lastColumn = col;
                }
        EXPECT_EQ(n, c.cells) << c.name;
        EXPECT_EQ(lastRow, c.lastRow) << c.name;
        EXPECT_EQ(lastColumn, c.lastColumn) << c.name;
    }
    // Snapping rounds down to a multiple of 16; 352 is 22 x 16 and stays.
    EXPECT_EQ(SnapToCell(5), 0);
    EXPECT_EQ(SnapToCell(40), 32);
    EXPECT_EQ(SnapToCell(352), 352);
}

TEST(AreaGeometry, MaskThousandthsFromADrag) {
    struct Case {
        const char* name;
        int sx, sy, ex, ey;
        MaskRect mask;
    } cases[] = {
        {"a click stores one pixel", 100, 50, 101, 51, {1, 284, 173, 2, 3}},
        {"down and right", 35, 29, 211, 173, {1, 99, 100, 500, 500}},
        {"up and left gives the same", 211, 173, 35, 29, {1, 99, 100, 500, 500}},
        {"to the edge keeps x + width within 1000", 351, 0, 352, 288, {1, 997, 0, 2, 1000}},
        {"whole window", 0, 0, 352, 288, {1, 0, 0, 1000, 1000}},
    };
    for (const Case& c : cases) {
        // Each value is pixels x 1000 / window size, truncated: x = 100 gives 100000 / 352 = 284,
        // and a width of one pixel gives 1000 / 352 = 2.
        MaskRect m = MaskFromDrag(c.sx, c.sy, c.ex, c.ey, 352, 288);
        EXPECT_EQ(m.inUse, c.mask.inUse) << c.name;
        EXPECT_EQ(m.x, c.mask.x) << c.name;
        EXPECT_EQ(m.y, c.mask.y) << c.name;
        EXPECT_EQ(m.width, c.mask.width) << c.name;
        EXPECT_EQ(m.height, c.mask.height) << c.name;
        EXPECT_LE(m.x + m.width, 1000) << c.name;
    }
    EXPECT_EQ(MaskFromDrag(0, 0, 5, 5, 0, 288).inUse, 0u);
    // Thousandths back to pixels: left is 250 x 704 / 1000 = 176, and the width of 500 adds 352 to
    // reach 528.
    EXPECT_EQ(MaskInPicture({1, 250, 500, 500, 250}, 704, 576), (PixelRect{176, 288, 528, 432}));
    EXPECT_EQ(WindowRectInPicture({10, 20, 176, 144}, 352, 288, 704, 576), (PixelRect{20, 40, 352, 288}));
}

namespace {
NewMotionCfg Grid(int rows, int columns) {
    NewMotionCfg c{};
    c.rows = uint16_t(rows);
    c.columns = uint16_t(columns);
    return c;
}
}  // namespace

TEST(AreaGeometry, MotionCellsFollowTheDevicesGrid) {
    // 22 columns: a stride of 3 bytes; cell (2, 9) is bit 1 of byte 7.
    NewMotionCfg c = Grid(18, 22);
    c.SetCell(2, 9, true);
    EXPECT_EQ(c.cells[7], 0x02);

    // The index is the pixel times the columns over the window width. The window's edge gives 22,
    // one past the last column, because the result also serves as an exclusive end.
    EXPECT_EQ(CellIndexAt(352, 22, 0), 0);
    EXPECT_EQ(CellIndexAt(352, 22, 15), 0);
    EXPECT_EQ(CellIndexAt(352, 22, 16), 1);
    EXPECT_EQ(CellIndexAt(352, 22, 352), 22);
    EXPECT_EQ(CellIndexAt(352, 22, 9999), 22);
    EXPECT_EQ(CellIndexAt(352, 22, -1), -1);
    // Cells of 3.6 pixels: the window's edge is the end of the last one, not short of it.
    EXPECT_EQ(CellIndexAt(288, 80, 288), 80);
    // 287 x 80 / 288 is 79.7. Dividing by a whole cell width of 3 pixels would already be past the
    // grid here.
    EXPECT_EQ(CellIndexAt(288, 80, 287), 79);
    EXPECT_EQ(CellIndexAt(300, 22, 300), 22);
    EXPECT_EQ(MotionCellInPicture(1, 2, 18, 22, 704, 576), (PixelRect{64, 32, 96, 64}));
}

TEST(AreaGeometry, MotionDragTogglesItsRangeAsTheFirstCellDecides) {
    // A 352 x 288 window over 22 x 18 cells: 16 x 16 pixels each.
    struct Case {
        const char* name;
        int sx, sy, ex, ey;
        int rows, columns;  // size of the range toggled, 0 none
    } cases[] = {
        {"(0,0) to inside (2,3): rows 0-1, columns 0-2", 5, 5, 55, 40, 2, 3},
        {"left", 100, 100, 20, 120, 0, 0},
        {"up", 100, 100, 120, 20, 0, 0},
        {"within one cell", 100, 100, 110, 110, 0, 0},
        {"past the corner reaches the last cell", 340, 280, 999, 999, 1, 1},
    };
    for (const Case& c : cases) {
        NewMotionCfg cfg = Grid(18, 22);
        // The end cell is left out: x = 55 lies in column 3, so columns 0 to 2 are taken. Unlike
        // MarkMotionCells, a drag to the left or up is not turned round but gives an empty range.
        const CellRange r = MotionDragCells(cfg, c.sx, c.sy, c.ex, c.ey, 352, 288);
        EXPECT_EQ(ToggleMotionCells(cfg, r), c.rows != 0) << c.name;
        int n = 0;
        for (int row = 0; row < 18; ++row)
            for (int col = 0; col < 22; ++col) n += cfg.Cell(row, col);
        EXPECT_EQ(n, c.rows * c.columns) << c.name;
    }
    // The first cell decides: set, the whole range is cleared.
    NewMotionCfg cfg = Grid(18, 22);
    cfg.SetCell(0, 0, true);
    cfg.SetCell(1, 2, false);
    CellRange r = MotionDragCells(cfg, 5, 5, 55, 40, 352, 288);
    ToggleMotionCells(cfg, r);
    EXPECT_FALSE(cfg.Cell(0, 0));
    EXPECT_FALSE(cfg.Cell(1, 2));
    // One cell is set while (0,0) is clear, so the next toggle must set the whole range; flipping
    // cell by cell would clear (1,1).
    cfg.SetCell(1, 1, true);
    r = MotionDragCells(cfg, 5, 5, 55, 40, 352, 288);
    ToggleMotionCells(cfg, r);
    EXPECT_TRUE(cfg.Cell(0, 0) && cfg.Cell(1, 1) && cfg.Cell(1, 2));
}

TEST(AreaGeometry, AGridTooLargeOrEmptyStaysWithinTheMask) {
    // 0 rows or columns: nothing toggles.
    for (auto shape : {std::pair<int, int>{0, 22}, {18, 0}}) {
        NewMotionCfg cfg = Grid(shape.first, shape.second);
        EXPECT_TRUE(MotionDragCells(cfg, 0, 0, 352, 288, 352, 288).Empty());
    }
    // 100 rows of 64 columns (8-byte stride) would need 800 bytes: cut to 80 rows.
    NewMotionCfg cfg = Grid(100, 64);
    const CellRange r = MotionDragCells(cfg, 0, 0, 352, 288, 352, 288);
    EXPECT_EQ(r.endRow, 80);
    EXPECT_TRUE(ToggleMotionCells(cfg, r));
    // 64 columns fill their 8 bytes without spare bits, so setting each cell of the 80 rows leaves
    // no zero bit in the mask.
    for (uint8_t b : cfg.cells) EXPECT_EQ(b, 0xFF);
    for (uint8_t b : cfg.reserved656) EXPECT_EQ(b, 0);
}
