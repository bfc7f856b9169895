/*
 * Compares the wall's page, geometry, hit-test, text-placement and picture-panel arithmetic with
 * fixed expected numbers. Most tests walk a local table of cases and name the failing input in the
 * message, because many cases share one test body. The helpers called here compute from their
 * arguments alone, so rows and tests do not depend on their order. Many expected values follow
 * from the 64 windows and the 46-pixel tool bar, so changing either constant means working the
 * tables out again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "wall_pages.h"

using namespace wallcore;

TEST(WallPages, PageCountAndTheWindowsOfALastPage) {
    struct Case {
        int split, pages;
        // The full contents of the last page, in cell order. An empty list means that just the
        // page count is compared for that split.
        std::vector<int> lastPage;
    } cases[] = {
        {1, 64, {63}},
        {4, 16, {60, 61, 62, 63}},
        {6, 11, {60, 61, 62, 63, 0, 1}},
        {7, 10, {63, 0, 1, 2, 3, 4, 5}},
        {9, 8, {63, 0, 1, 2, 3, 4, 5, 6, 7}},
        {13, 5, {52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 0}},
        {20, 4, {60, 61, 62, 63, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {49, 2, {}},
        {64, 1, {}},
    };
    for (const Case& c : cases) {
        // Adds the split to any failure below, which the vector comparison would not show by
        // itself.
        SCOPED_TRACE(c.split);
        EXPECT_EQ(PageCount(c.split), c.pages);
        if (c.lastPage.empty()) continue;
        std::vector<int> shown;
        // For split 6 the last page is 10 and starts at 10 * 6 = 60. Cells 4 and 5 reach 64 and
        // 65, which wrap to windows 0 and 1.
        for (int cell = 0; cell < c.split; ++cell) shown.push_back(WindowAtCell(c.pages - 1, c.split, cell));
        EXPECT_EQ(shown, c.lastPage);
    }
    // 5 is not a wall size, so it has no pages, although 64 / 5 could be computed.
    EXPECT_EQ(PageCount(5), 0);
    EXPECT_EQ(WindowAtCell(11, 6, 0), -1);  // past the last page
    EXPECT_EQ(WindowAtCell(0, 6, 6), -1);
    // Stands in for the list left out of the table: page 1 of split 49 starts at 49, so cell 14
    // shows 63 and cell 15 is the first to wrap.
    EXPECT_EQ(WindowAtCell(1, 49, 14), 63);
    EXPECT_EQ(WindowAtCell(1, 49, 15), 0);
    EXPECT_EQ(CellOfWindow(10, 6, 1), 5);
    // Page 10 of split 6 ends with window 1, so window 2 has no cell there.
    EXPECT_EQ(CellOfWindow(10, 6, 2), -1);
}

TEST(WallPages, HitTestFindsTheCellsWindowOrNothing) {
    // Cells start 2 pixels inside the wall area at the left and top. That is why x = 0 and y = 1
    // hit nothing, while y = 620 misses because the area ends at 600. Full screen has no strip,
    // and the same point falls in the lower row.
    const WallRect client = {0, 0, 800, 646};  // wall area 0,1 - 799,600
    struct Case {
        const char* name;
        int split, page;
        bool zoomed, full;
        int x, y, expected;
    } cases[] = {
        {"first cell", 4, 0, false, false, 100, 100, 0},
        {"last cell", 4, 0, false, false, 700, 500, 3},
        {"second page", 4, 1, false, false, 700, 500, 7},
        {"left margin", 4, 0, false, false, 0, 100, -1},
        {"top gap", 4, 0, false, false, 100, 1, -1},
        {"tool bar strip", 4, 0, false, false, 100, 620, -1},
        {"tool bar strip, full screen", 4, 0, false, true, 100, 620, 2},
        {"split 6 big cell, wrapped page", 6, 10, false, false, 100, 100, 60},
        {"split 6 last cell wraps to 1", 6, 10, false, false, 790, 590, 1},
        {"split 7 last page wraps", 7, 9, false, false, 790, 590, 5},
        {"zoomed: anywhere in the area", 16, 2, true, false, 790, 590, 37},
        {"zoomed: not on the tool bar", 16, 2, true, false, 100, 620, -1},
        {"outside the wall", 4, 0, false, false, 900, 100, -1},
    };
    // 37 is passed as the selected window in each case, but just the zoomed rows may return it.
    // Those rows ignore split and page.
    for (const Case& c : cases)
        EXPECT_EQ(HitTest(client, c.full, c.split, c.page, c.zoomed, 37, c.x, c.y), c.expected) << c.name;
}

TEST(WallPages, AreaZoomAndFrameRectangles) {
    const WallRect client = {0, 0, 800, 646};
    EXPECT_EQ(WallArea(client, false), (WallRect{0, 1, 799, 600}));
    EXPECT_EQ(WallArea(client, true), client);
    // The bottom is 646 - 47 = 599, one pixel above the end of the wall area at 600.
    EXPECT_EQ(ZoomRect(client, false), (WallRect{1, 1, 799, 599}));
    EXPECT_EQ(ZoomRect(client, true), (WallRect{2, 2, 798, 644}));
    EXPECT_EQ(ZoomedLayoutRect(WallArea(client, false)), (WallRect{2, 3, 797, 598}));
    EXPECT_EQ(ZoomedFrameRect(client, false), (WallRect{1, 1, 799, 599}));
    EXPECT_EQ(ZoomedFrameRect(client, true), (WallRect{1, 1, 799, 645}));
    // Cells keep the margins 2, 2, 0, 0 of the layout they come from.
    WallRect cells[kWindows], raw[kWindows];
    const WallRect area = WallArea(client, false);
    // The assertion stops the test if no layout was made, since both arrays would otherwise be
    // compared uninitialised.
    ASSERT_TRUE(PageCells(area, 9, cells));
    ASSERT_TRUE(vistrel::CalcWallLayout(area, 9, WallRect{0, 0, 0, 0}, raw));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(cells[i], (WallRect{raw[i].left + 2, raw[i].top + 2, raw[i].right, raw[i].bottom}));
    EXPECT_FALSE(PageCells(area, 10, cells));
}

TEST(WallPages, LiveStartArgumentsByDeviceType) {
    struct Case {
        int type;
        int32_t stream;
        uint8_t mode;
        uint32_t wantStream;
        int32_t wantLast;
    } cases[] = {
        {0, 0, 1, 0, 0}, {0, 1, 0, 0x80000000u, 0}, {0, 2, 0, 0x80000000u, 0}, {1, 1, 1, 0, 0}, {2, 0, 0, 0, 0},
        {2, 1, 1, 1, 1}, {2, 2, 2, 2, 0},           {3, 1, 1, 0x80000000u, 0}, {3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Both fields start at 7, a value that no row expects, so a field left unwritten shows up
        // as a failure.
        RealPlayArgs args = {7, 7};
        ASSERT_TRUE(RealPlayArguments(c.type, c.stream, c.mode, &args)) << c.type;
        EXPECT_EQ(args.stream, c.wantStream) << c.type << " stream " << c.stream;
        EXPECT_EQ(args.last, c.wantLast) << c.type << " mode " << int(c.mode);
    }
    RealPlayArgs args;
    // Types on either side of 0 to 3 are refused. Just the return value is compared, as args holds
    // nothing defined here.
    EXPECT_FALSE(RealPlayArguments(4, 0, 0, &args));
    EXPECT_FALSE(RealPlayArguments(-1, 0, 0, &args));
}

TEST(WallPages, OverlayTextFollowsThePictureWidth) {
    struct Case {
        int width, height, x, y;
    } cases[] = {{0, 25, 0, 10}, {299, 25, 222, 10}, {352, 25, 264, 10}, {704, 50, 528, 20}, {1920, 150, 1440, 60}};
    for (const Case& c : cases) {
        OverlayText t = OverlayTextType2(c.width);
        EXPECT_EQ(t.fontHeight, c.height) << c.width;
        EXPECT_EQ(t.x, c.x) << c.width;
        EXPECT_EQ(t.y, c.y) << c.width;
    }
    OverlayText t3 = OverlayTextType3(704);
    EXPECT_EQ(t3.fontHeight, 50);
    EXPECT_EQ(t3.x, 110);
    EXPECT_EQ(t3.y, 15);
    int x = 350, y = 200;
    // 350 * 704 / 700 = 352 and 200 * 576 / 400 = 288. The point is changed in place, so the next
    // call starts from these results.
    ScaleToPicture(700, 400, 704, 576, &x, &y);
    EXPECT_EQ(x, 352);
    EXPECT_EQ(y, 288);
    ScaleToPicture(0, 400, 704, 576, &x, &y);  // no area yet: unchanged
    EXPECT_EQ(x, 352);
}

TEST(WallPages, LowerTabsShareTheirRow) {
    struct Case {
        int w;
        TabPlace want[4];
    } cases[] = {{500, {{0, 134}, {134, 116}, {250, 116}, {366, 134}}},
                 {244, {{0, 65}, {65, 56}, {122, 56}, {178, 65}}},
                 {0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}}};
    // At width 244 the cuts leave a gap: the first two tabs end at 65 + 56 = 121, while the third
    // starts at 122.
    for (const Case& c : cases) {
        TabPlace got[4];
        LowerTabPlaces(c.w, got);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got[i].x, c.want[i].x) << c.w << " tab " << i;
            EXPECT_EQ(got[i].width, c.want[i].width) << c.w << " tab " << i;
        }
    }
}

TEST(WallPages, SquareSplitsForWindowsAndChannels) {
    struct Case {
        int n, forCount, forChannels;
    } cases[] = {{-1, 0, 0}, {0, 0, 1},  {1, 1, 1},   {2, 4, 4},   {4, 4, 4},   {5, 9, 9},   {9, 9, 9},
                 {10, 16, 16}, {16, 16, 16}, {17, 25, 25}, {26, 36, 36}, {37, 49, 49}, {50, 64, 64},
                 {64, 64, 64}, {65, 0, 0}, {1000, 0, 0}};
    // The two functions differ at 0: no windows means no change, but no channels still gives a
    // split of 1. An exact square such as 4 stays at 4 and does not move up to 9.
    for (const Case& c : cases) {
        EXPECT_EQ(SplitForCount(c.n), c.forCount) << c.n;
        EXPECT_EQ(SplitForChannels(c.n), c.forChannels) << c.n;
    }
}

TEST(WallPages, PicturePanelRules) {
    struct Plausible {
        int b, c, s;
        bool sent;
    } values[] = {{255, 19, 255, false}, {60, 40, 50, false}, {80, 40, 50, true}, {0, 20, 0, false},
                  {0, 71, 0, true}, {100, 20, 0, true}};
    // The row 80, 40, 50 meets the limit exactly: 6400 + 3200 + 400 = 10000. The first row fails
    // on its contrast of 19 alone, however large the other values are.
    for (const Plausible& v : values) EXPECT_EQ(PicturePlausible(v.b, v.c, v.s), v.sent) << v.b << " " << v.c;
    struct Label {
        int type, position;
        const char* text;
    } labels[] = {{1, 255, "100%"}, {1, 128, "50%"}, {1, 0, "0%"}, {1, 2, "0%"}, {0, 128, "128"}, {2, 255, "255"},
                  {3, 7, "7"}};
    // 128 * 100 / 255 is 50 and 2 * 100 / 255 is 0, both with the remainder dropped.
    for (const Label& l : labels) EXPECT_EQ(PictureLabel(l.type, l.position), l.text);
    for (int code : {8406, 8407, 10400, 10404, 10800, 11400, 11405, 11800, 11803, 11809, 11904, 11905})
        EXPECT_TRUE(PictureModelListed(code)) << code;
    // These codes lie next to the listed ones, or in the gaps between them, to pin both ends of
    // each range.
    for (int code : {0, 8405, 8408, 10405, 11406, 11804, 11808, 11903, 11906})
        EXPECT_FALSE(PictureModelListed(code)) << code;
}
