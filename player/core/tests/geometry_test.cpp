/*
 * Checks the rectangle arithmetic between a decoded picture and the screen: which part of the
 * picture is taken, where it lands in the window and which monitors draw it. Most checks are
 * tables of exact integers, so a change in rounding shows up as a failure. Rectangles list left,
 * top, right, bottom, whereas AdjustViewArea takes left, right, top, bottom.
 */
#include "qdplay/geometry.h"

#include <gtest/gtest.h>

namespace qdplay {
namespace {

TEST(Geometry, AdjustViewArea) {
    ViewArea view;
    EXPECT_TRUE(AdjustViewArea(10, 100, 20, 80, &view));
    EXPECT_TRUE(view.on);
    struct Case {
        int l, r, t, b;
        bool changes, on;
    } cases[] = {
        {10, 10, 20, 30, false, true},  // no width, left and top set: ignored
        {10, 50, 20, 20, false, true},  // no height
        {0, 0, 20, 30, true, true},     // left zero: kept
        {0, 0, 0, 0, true, false},      // all zeros: off
    };
    // The rows share one view, so their order matters: each starts from the state the previous one
    // left, and a refused call must leave the area as it was.
    for (const Case& c : cases) {
        ViewArea before = view;
        EXPECT_EQ(AdjustViewArea(c.l, c.r, c.t, c.b, &view), c.changes) << c.l << "," << c.r << "," << c.t;
        EXPECT_EQ(view.on, c.on);
        if (!c.changes) {
            EXPECT_TRUE(view.area == before.area);
        }
    }
}

TEST(Geometry, SourceTakesViewEdgesStrictlyInsideThePicture) {
    struct Case {
        Rect area;
        Rect want;
    } cases[] = {
        {{10, 20, 300, 200}, {10, 20, 300, 200}},
        {{10, 20, 352, 288}, {10, 20, 352, 288}},  // right at the picture width keeps the edge
        {{0, 0, 400, 300}, {0, 0, 352, 288}},
        {{-5, -5, 100, 100}, {0, 0, 100, 100}},
    };
    for (const Case& c : cases) {
        ViewArea view{true, c.area};
        EXPECT_TRUE(SourceRect(352, 288, view) == c.want) << c.area.left << "," << c.area.right;
    }
    // A view that is off is ignored, whatever area it still holds.
    EXPECT_TRUE(SourceRect(352, 288, ViewArea{false, {10, 20, 30, 40}}) == (Rect{0, 0, 352, 288}));
}

// Margins are cut from both sides and sizes truncate. For the kept wide window, 300 * 352 / 288
// gives a width of 366, so (800 - 366) / 2 = 217 is cut left and right. In the last row the 4:3
// margin of 200 and the kept margin of 250 are each worked out from the full 1600x900 window and
// then added, giving 450.
TEST(Geometry, Destination) {
    struct Case {
        const char* name;
        Rect window;
        int type;
        bool keep;
        int pw, ph;
        Rect want;
    } cases[] = {
        {"plain", {0, 0, 640, 480}, 0, false, 352, 288, {0, 0, 640, 480}},
        {"704x288 kept in 704x576 fills", {0, 0, 704, 576}, 0, true, 704, 288, {0, 0, 704, 576}},
        {"704x288 kept in 704x288 narrowed", {0, 0, 704, 288}, 0, true, 704, 288, {176, 0, 528, 288}},
        {"kept, wide window", {0, 0, 800, 300}, 0, true, 352, 288, {217, 0, 583, 300}},
        {"kept, tall window", {0, 0, 352, 600}, 0, true, 352, 288, {0, 156, 352, 444}},
        {"4:3 in 1600x900", {0, 0, 1600, 900}, 1, false, 352, 288, {200, 0, 1400, 900}},
        {"16:9 in 800x600 (800 / 1.7777778 truncates)", {0, 0, 800, 600}, 2, false, 352, 288, {0, 75, 800, 524}},
        {"picture ratio", {10, 10, 410, 210}, 3, false, 400, 400, {110, 10, 310, 210}},
        {"picture ratio unknown", {10, 10, 410, 210}, 3, false, 0, 0, {10, 10, 410, 210}},
        {"no height", {0, 0, 100, 0}, 1, false, 352, 288, {0, 0, 100, 0}},
        {"4:3 and kept", {0, 0, 1600, 900}, 1, true, 352, 288, {450, 0, 1150, 900}},  // amounts from the window
    };
    for (const Case& c : cases) {
        Rect d = DestinationRect(c.window, c.type, c.keep, c.pw, c.ph);
        EXPECT_TRUE(d == c.want) << c.name << ": " << d.left << "," << d.top << "," << d.right << "," << d.bottom;
    }
}

TEST(Geometry, WindowAcrossTwoMonitorsThenMovedToTheSecond) {
    std::vector<Rect> monitors{{0, 0, 1024, 768}, {1024, 0, 2048, 768}};
    auto spans = PlaceOnMonitors({900, 100, 1200, 400}, monitors);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_TRUE(spans[0].drawn && spans[1].drawn);
    EXPECT_TRUE(spans[0].window == (Rect{900, 100, 1200, 400}));
    // Each span is relative to its own monitor and is not clipped to it: 900 - 1024 = -124 and
    // 1200 - 1024 = 176.
    EXPECT_TRUE(spans[1].window == (Rect{-124, 100, 176, 400}));
    auto moved = PlaceOnMonitors({1100, 100, 1400, 400}, monitors);
    EXPECT_FALSE(moved[0].drawn);  // its target is released
    EXPECT_TRUE(moved[1].drawn);
    EXPECT_TRUE(moved[1].window == (Rect{76, 100, 376, 400}));
    auto edge = PlaceOnMonitors({1024, 0, 1300, 300}, monitors);  // touching is not overlapping
    EXPECT_FALSE(edge[0].drawn);
}

}  // namespace
}  // namespace qdplay
