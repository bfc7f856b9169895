/*
 * Compares computed window rectangles of a video wall with expected ones. Expected merged windows
 * are built from the corner cells of a SplitRectGrid grid, so the table test needs no pixel
 * numbers. The Layout helper wraps CalcWallLayout and also detects a write beyond the asked number
 * of windows.
 */
#include "vistrel/wall_layout.h"

#include <gtest/gtest.h>

#include <vector>

using vistrel::WallRect;

namespace {

// Allocates one rectangle more than asked and fills all of them with -7, which no layout here
// yields. If the last one changed, the call wrote too many entries. The marker is popped, so
// callers get exactly size rectangles.
std::vector<WallRect> Layout(WallRect rect, int size, WallRect margins = {0, 0, 0, 0}) {
    std::vector<WallRect> out(size_t(size) + 1, WallRect{-7, -7, -7, -7});
    EXPECT_TRUE(vistrel::CalcWallLayout(rect, size, margins, out.data()));
    EXPECT_EQ(out.back(), (WallRect{-7, -7, -7, -7})) << "wrote past the layout";
    out.pop_back();
    return out;
}

// 100 / 3 gives cells of 33 that start at 0, 33 and 66. The last column and row end at 98, 2
// before the area's edge, so they measure 32 here.
TEST(WallLayout, GridGivesTheRemainderToTheLastColumnAndRow) {
    WallRect cells[9];
    vistrel::SplitRectGrid({0, 0, 100, 100}, 3, 3, cells);
    EXPECT_EQ(cells[0], (WallRect{0, 0, 33, 33}));
    EXPECT_EQ(cells[1], (WallRect{33, 0, 66, 33}));
    EXPECT_EQ(cells[2], (WallRect{66, 0, 98, 33}));
    EXPECT_EQ(cells[6], (WallRect{0, 66, 33, 98}));
    EXPECT_EQ(cells[8], (WallRect{66, 66, 98, 98}));
}

TEST(WallLayout, MergedWindowsOfSixAndTwenty) {
    auto six = Layout({0, 0, 300, 300}, 6);
    EXPECT_EQ(six[0], (WallRect{0, 0, 200, 200}));
    EXPECT_EQ(six[1], (WallRect{200, 0, 298, 100}));
    EXPECT_EQ(six[5], (WallRect{200, 200, 298, 298}));

    auto twenty = Layout({0, 0, 600, 500}, 20);
    EXPECT_EQ(twenty[0], (WallRect{0, 0, 300, 200}));
    EXPECT_EQ(twenty[1], (WallRect{300, 0, 598, 200}));
    for (int i = 2; i < 20; ++i) {
        // Windows 0 and 1 hold cells 0 to 11 of the 5 by 6 grid, so window 2 is cell 12: r = 2, c
        // = 0 gives {0, 200, 100, 300}. Window 19 is cell 29, in the last row and column, with
        // both sides 98.
        int cell = i + 10, r = cell / 6, c = cell % 6;
        EXPECT_EQ(twenty[size_t(i)], (WallRect{c * 100, r * 100, c * 100 + (c == 5 ? 98 : 100),
                                               r * 100 + (r == 4 ? 98 : 100)}))
            << "window " << i;
    }
}

// Window i of each merged layout: {first cell, last cell} of its grid.
TEST(WallLayout, EveryLayoutFollowsItsTable) {
    struct Case {
        int size, rows, cols;
        std::vector<std::pair<int, int>> windows;
    };
    auto singles = [](std::initializer_list<int> cells, std::vector<std::pair<int, int>> head = {}) {
        for (int c : cells) head.push_back({c, c});
        return head;
    };
    const Case cases[] = {
        {7, 4, 4, singles({10, 11, 14, 15}, {{0, 5}, {2, 7}, {8, 13}})},
        {8, 4, 4, singles({3, 7, 11, 12, 13, 14, 15}, {{0, 10}})},
        {13, 4, 4, singles({7, 8, 11, 12, 13, 14, 15}, singles({0, 1, 2, 3, 4}, {}))},
    };
    WallRect area{10, 20, 810, 620};
    for (const Case& c : cases) {
        std::vector<WallRect> cells(size_t(c.rows * c.cols));
        vistrel::SplitRectGrid(area, c.rows, c.cols, cells.data());
        auto got = Layout(area, c.size);
        std::vector<std::pair<int, int>> want = c.windows;
        // The window from cell 5 to cell 10 comes sixth, between the singles 4 and 7: 5 + 1 + 7 =
        // 13 windows.
        if (c.size == 13) want.insert(want.begin() + 5, {5, 10});
        ASSERT_EQ(want.size(), size_t(c.size));
        for (size_t i = 0; i < want.size(); ++i) {
            // A merged window runs from the top left of its first cell to the bottom right of its
            // last: {0, 5} on 4 columns covers cells 0, 1, 4 and 5.
            const WallRect& a = cells[size_t(want[i].first)];
            const WallRect& b = cells[size_t(want[i].second)];
            EXPECT_EQ(got[i], (WallRect{a.left, a.top, b.right, b.bottom})) << "size " << c.size << " window " << i;
        }
    }
    // The plain grids are their cells in order.
    for (auto [size, n] : {std::pair{1, 1}, {4, 2}, {9, 3}, {16, 4}, {25, 5}, {36, 6}, {49, 7}, {64, 8}}) {
        std::vector<WallRect> cells(static_cast<size_t>(size));
        vistrel::SplitRectGrid(area, n, n, cells.data());
        EXPECT_EQ(Layout(area, size), cells) << "size " << size;
    }
}

TEST(WallLayout, MarginsShrinkEveryWindow) {
    auto plain = Layout({0, 0, 400, 400}, 7);
    auto inset = Layout({0, 0, 400, 400}, 7, {1, 2, 3, 4});
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(inset[i], (WallRect{plain[i].left + 1, plain[i].top + 2, plain[i].right - 3, plain[i].bottom - 4}));
}

TEST(WallLayout, UnknownSizeWritesNothing) {
    WallRect out[64] = {};
    for (int size : {0, 2, 5, 10, 65, -1}) EXPECT_FALSE(vistrel::CalcWallLayout({0, 0, 100, 100}, size, {}, out));
    EXPECT_EQ(out[0], (WallRect{0, 0, 0, 0}));
}

TEST(WallLayout, SizeForCount) {
    // A count goes up to the next size that has a layout: 10 gives 13, 17 gives 20. Counts below 1
    // give 1, counts above 64 give 64.
    const std::pair<int, int> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 4},  {4, 4},   {5, 6},   {7, 7},  {8, 8},
                                         {9, 9},  {10, 13}, {13, 13}, {14, 16}, {17, 20}, {21, 25}, {26, 36},
                                         {37, 49}, {49, 49}, {50, 64}, {64, 64}, {100, 64}};
    for (auto [count, size] : cases) EXPECT_EQ(vistrel::GetWallSizeForCount(count), size) << count;
}

}  // namespace
