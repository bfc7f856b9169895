/*
 * Checks the arithmetic and decisions behind the electronic map with plain values, so no window or
 * database is needed. The zoom tests build on one another: ScaledSize gives the picture's size,
 * PictureRect its place in the client, VisibleMapRect the part seen, and ViewToMap leads back to
 * map points. The others cover the room for pins, the climb of an alarm through linked maps, tree
 * placement, copy names, the list of maps to open and the folder check. The tests share no state.
 */
#include "emap_core.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vistrel::emap;

// The steps are uneven: 10 and 20, then from 60 on by 20 up to 200, so one multiplication cannot
// turn a level into a percentage. Level 2 of 640 x 480 is 20%, which gives 128 x 96.
TEST(EmapZoom, ScaleSteps) {
    const int expected[] = {10, 20, 60, 80, 100, 120, 140, 160, 180, 200};
    for (int level = 1; level <= 10; ++level) EXPECT_EQ(ZoomPercent(level), expected[level - 1]) << level;
    EXPECT_EQ(ScaledSize(640, 480, 2), (Point{128, 96}));
    EXPECT_EQ(ScaledSize(640, 480, 3), (Point{384, 288}));
    EXPECT_EQ(ScaledSize(333, 101, 1), (Point{33, 10}));  // truncated
    EXPECT_EQ(ScaledSize(640, 480, 10), (Point{1280, 960}));
}

// Each axis is settled on its own. A picture 400 wide in a client of 800 starts at (800 - 400) / 2
// = 200; in a client of 300 it starts at 0, not at -50, and keeps its full width.
TEST(EmapZoom, PictureIsCentredWhenSmallerAndAtTheCornerWhenLarger) {
    struct Case {
        const char* name;
        int cw, ch, w, h;
        Rect want;
    } cases[] = {
        {"smaller both ways", 800, 600, 400, 300, {200, 150, 600, 450}},
        {"odd difference truncates", 801, 601, 400, 300, {200, 150, 600, 450}},
        {"wider than the client", 300, 600, 400, 300, {0, 150, 400, 450}},
        {"larger both ways", 300, 200, 400, 300, {0, 0, 400, 300}},
        {"empty client", 0, 0, 40, 30, {0, 0, 40, 30}},
    };
    for (const auto& c : cases) EXPECT_EQ(PictureRect(c.cw, c.ch, c.w, c.h), c.want) << c.name;
}

TEST(EmapZoom, VisibleRectTakesTheClientOnAnAxisWhereThePictureIsLarger) {
    EXPECT_EQ(VisibleMapRect(800, 600, {200, 150, 600, 450}), (Rect{200, 150, 600, 450}));
    EXPECT_EQ(VisibleMapRect(300, 600, {0, 150, 400, 450}), (Rect{0, 150, 300, 450}));
    EXPECT_EQ(VisibleMapRect(300, 200, {0, 0, 400, 300}), (Rect{0, 0, 300, 200}));
}

TEST(EmapZoom, PlacedPinsConvertBackToTheirMapPointAtEveryLevel) {
    // A picture of 500 x 400 in a client of 700 x 500; a pin of 40 x 30 at map point (120, 80).
    for (int level = 1; level <= 10; ++level) {
        const Point size = ScaledSize(500, 400, level);
        const Rect pic = PictureRect(700, 500, size.x, size.y);
        const Point tl = PinTopLeft(120, 80, level, pic, 40, 30);
        const double s = ZoomPercent(level) / 100.0;
        // The top left is the scaled map point plus the picture's corner, less half the pin. At
        // level 1 the picture is 50 x 40 at (325, 230), so x is 12 + 325 - 20 = 317.
        EXPECT_NEAR(tl.x, 120 * s + pic.left - 20, 1) << level;
        EXPECT_NEAR(tl.y, 80 * s + pic.top - 15, 1) << level;
        // With the picture fully visible, the pin's centre converts back (to within the scale's rounding).
        const Point centre{tl.x + 20, tl.y + 15};
        const Point back = ViewToMap(centre, VisibleMapRect(700, 500, pic), {0, 0}, level);
        // The picture fits up to level 6 (600 x 480); level 7 is 700 x 560 and too high, so the
        // way back is checked for levels 1 to 6. One view pixel covers 1 / s map points, 10 at
        // level 1, hence the tolerance.
        if (size.x <= 700 && size.y <= 500) {
            EXPECT_NEAR(back.x, 120, 1 / s + 1) << level;
            EXPECT_NEAR(back.y, 80, 1 / s + 1) << level;
        }
    }
}

TEST(EmapZoom, ViewToMapAtDoubleSizeHalvesTheOffsetAndCountsTheScroll) {
    const Rect visible{0, 0, 700, 500};
    EXPECT_EQ(ViewToMap({300, 200}, visible, {0, 0}, 10), (Point{150, 100}));
    // The visible corner is taken off, the scroll added and the sum divided by the scale: (300 +
    // 100 - 0) / 2 = 200 and (200 + 40 - 0) / 2 = 120.
    EXPECT_EQ(ViewToMap({300, 200}, visible, {100, 40}, 10), (Point{200, 120}));
    EXPECT_EQ(ViewToMap({300, 200}, {50, 20, 650, 480}, {0, 0}, 5), (Point{250, 180}));
    // A point outside the visible rectangle is converted all the same, not clamped to it.
    EXPECT_EQ(ViewToMap({13, 13}, {0, 0, 10, 10}, {0, 0}, 1), (Point{130, 130}));
}

// Pins 36 high: neighbours in a row share the distance between them; a pin far above or
// below, or alone, keeps the widest.
TEST(EmapPins, EachPinTakesAtMostTheDistanceToItsNearestNeighbourInARow) {
    // Two pins are in a row when twice their vertical distance is less than the sum of their
    // heights: at 36 high, 35 apart counts (70 < 72) and 36 apart does not.
    struct Case {
        const char* name;
        std::vector<PinBox> pins;
        std::vector<int> rooms;
    } cases[] = {
        {"alone", {{{100, 100}, 36}}, {96}},
        {"60 apart", {{{100, 100}, 36}, {{160, 100}, 36}}, {60, 60}},
        {"in a row, nearest counts", {{{100, 100}, 36}, {{160, 110}, 36}, {{190, 90}, 36}}, {60, 30, 30}},
        {"far apart", {{{100, 100}, 36}, {{300, 100}, 36}}, {96, 96}},
        {"one above the other", {{{100, 100}, 36}, {{110, 136}, 36}}, {96, 96}},
        {"heights just overlapping", {{{100, 100}, 36}, {{110, 135}, 36}}, {10, 10}},
        {"on one point", {{{100, 100}, 36}, {{100, 100}, 20}}, {0, 0}},
        {"a taller neighbour", {{{100, 100}, 20}, {{150, 125}, 40}}, {50, 50}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PinRooms(c.pins, 96), c.rooms) << c.name;
        // No two pins drawn as wide as their rooms overlap.
        for (size_t i = 0; i < c.pins.size(); ++i)
            for (size_t j = i + 1; j < c.pins.size(); ++j)
                if (2 * std::abs(c.pins[i].centre.y - c.pins[j].centre.y) < c.pins[i].height + c.pins[j].height)
                    EXPECT_LE(c.rooms[i] / 2 + c.rooms[j] / 2, std::abs(c.pins[i].centre.x - c.pins[j].centre.x))
                        << c.name;
    }
    EXPECT_TRUE(PinRooms({}, 96).empty());
}

TEST(EmapAlarm, ClimbMarksTheAreasLeadingUpAndStopsInARing) {
    // Map 3 lies below map 2 (area 1 on map 2 opens 3), which lies below map 1 (area 2 on map 1 opens 2).
    const std::vector<PinLink> chain = {{0, 3, 0}, {1, 2, 3}, {1, 1, 2}, {1, 1, 7}};
    std::vector<int> visited;
    std::vector<size_t> marked;
    ClimbAlarm(chain, 3, &visited, [&](size_t i) { marked.push_back(i); });
    EXPECT_EQ(marked, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(visited, (std::vector<int>{3, 2, 1}));

    // Maps 1 and 2 open each other; an alarm on map 2 marks the area leading to it and ends at map 2 again.
    const std::vector<PinLink> ring = {{1, 1, 2}, {1, 2, 1}, {0, 2, 0}};
    visited.clear();
    marked.clear();
    // The visited list ends the ring: area 1 opens map 1 but lies on map 2, where the climb began,
    // so it is not marked.
    ClimbAlarm(ring, 2, &visited, [&](size_t i) { marked.push_back(i); });
    EXPECT_EQ(marked, (std::vector<size_t>{0}));
    EXPECT_EQ(visited, (std::vector<int>{2, 1}));

    // Nothing leads to a top map; a hot point never counts as a link.
    visited.clear();
    marked.clear();
    ClimbAlarm({{0, 5, 9}}, 9, &visited, [&](size_t i) { marked.push_back(i); });
    EXPECT_TRUE(marked.empty());
    EXPECT_EQ(visited, (std::vector<int>{9}));
}

TEST(EmapTree, RowsPlaceBelowRootParentOrAtTheTopLevel) {
    int shown = 0;
    // A parent counts only if its row came earlier: "early" names map 6, which follows it, and
    // lands at the top level just like "orphan", whose map 99 does not exist.
    const std::vector<MapRow> rows = {
        {1, L"site", L"-1", L"FALSE"}, {2, L"floor", L"1", L"TRUE"},  {3, L"orphan", L"99", L"FALSE"},
        {4, L"room", L"2", L"TRUE"},   {5, L"early", L"6", L"FALSE"}, {6, L"late", L"-1", L"true"},
        {7, L"junk", L"x", L"FALSE"},
    };
    const auto placed = PlaceMapRows(rows, &shown);
    const std::vector<int> parents = {kRootItem, 1, kTopLevel, 2, kTopLevel, kRootItem, kTopLevel};
    ASSERT_EQ(placed.size(), parents.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].mapId, rows[i].mapId);
        EXPECT_EQ(placed[i].parent, parents[i]) << i;
    }
    // The result is a row index, not a map id: row 3 is "room", map 4. The lower-case "true" in
    // row 5 does not count.
    EXPECT_EQ(shown, 3);  // the last exact "TRUE"

    // The 3 left from the call before must be overwritten when no row is marked.
    PlaceMapRows({{1, L"a", L"-1", L"FALSE"}}, &shown);
    EXPECT_EQ(shown, -1);
}

// Text without digits and a number too large for an int both give 0, so a caller cannot tell them
// from a real 0.
TEST(EmapTree, TextToIntReadsLeadingDigits) {
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {{L"-1", -1}, {L"42", 42}, {L" 7", 7}, {L"12ab", 12}, {L"", 0}, {L"x", 0}, {L"99999999999", 0}};
    for (const auto& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << c.value;
}

TEST(EmapCopyName, BaseTickAndExtension) {
    // The tick goes in front of the last dot, and characters that would make a path are replaced,
    // so the result stays a single file name.
    struct Case {
        const wchar_t* title;
        const wchar_t* want;
    } cases[] = {
        {L"plan.jpg", L"plan_1234.jpg"}, {L"site.plan.BMP", L"site.plan_1234.BMP"},
        {L"README", L"_1234README"},  // no dot: all of it is the extension
        {L"a:b.jpg", L"a_b_1234.jpg"},   {L"..\\up.bmp", L"_up_1234.bmp"},
    };
    for (const auto& c : cases) EXPECT_EQ(PictureCopyName(c.title, 1234), c.want);
    EXPECT_EQ(PictureCopyName(L"n.jpg", -5), L"n_-5.jpg");
}

TEST(EmapHotAreaDialog, OpenableMapsLeaveOutRootCurrentAndTaken) {
    // Pre-order: root, 1, 2 (current), 3 (taken, its child 4 still offered), 5.
    const std::vector<int> order = {-1, 1, 2, 3, 4, 5};
    // A taken id that is not in the tree, such as 9, has no effect.
    EXPECT_EQ(OpenableMaps(order, 2, {3, 9}), (std::vector<int>{1, 4, 5}));
    EXPECT_TRUE(OpenableMaps({-1, 1}, 1, {}).empty());
    EXPECT_EQ(OpenableMaps(order, -1, {}), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(EmapPictureFolder, OnlyPathsInsideMapAreInside) {
    const wchar_t* folder = L"C:\\Prog\\MAP\\";
    // Case and slash direction do not matter, and "." and ".." are resolved before comparing. The
    // folder name must match as a whole, so MAPS is outside, and the folder itself is not inside
    // itself.
    struct Case {
        const wchar_t* path;
        bool inside;
    } cases[] = {
        {L"C:\\Prog\\MAP\\plan_1.jpg", true},
        {L"c:/prog/map/plan_1.jpg", true},
        {L"C:\\Prog\\MAP\\.\\sub\\..\\plan.jpg", true},
        {L"C:\\Prog\\MAP\\..\\Vistrel.mdb", false},
        {L"C:\\Prog\\MAPS\\plan.jpg", false},
        {L"C:\\Prog\\MAP\\", false},
        {L"C:\\Prog\\MAP", false},
        {L"D:\\Other\\plan.jpg", false},
        {L"", false},
        {L"C:\\Prog\\MAP.\\plan.jpg", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsInsideFolder(c.path, folder), c.inside);
}
