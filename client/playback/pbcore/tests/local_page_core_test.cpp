// Local playback page rules: the speed slider and its codes, the page steps
// and the tool bar by the selected window's state.
#include "local_page_core.h"

#include <gtest/gtest.h>

#include <vector>

namespace vistrel::pbcore {
namespace {

// Snapping rounds to the nearest ten with halves going up, so 44 gives 40 and 45 gives 50, then
// holds the result within 0 to 120. The codes don't run in slider order: 0, 10, 20 and 30 give 7,
// 6, 5 and 4, 40 gives 1, and 50 to 120 give 16 to 23.
TEST(LocalPageCore, SpeedSliderSnapsAndMapsToCodes) {
    struct Case {
        int position, snapped, code;
    } const cases[] = {
        {47, 50, 16}, {44, 40, 1},  {45, 50, 16},   {0, 0, 7},      {4, 0, 7},      {5, 10, 6}, {26, 30, 4},
        {35, 40, 1},  {70, 70, 18}, {118, 120, 23}, {125, 120, 23}, {200, 120, 23}, {-3, 0, 7}, {-40, 0, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnapSpeedPosition(c.position), c.snapped) << c.position;
        EXPECT_EQ(SpeedCodeOfPosition(SnapSpeedPosition(c.position)), c.code) << c.position;
    }
    // Position 47 gets the code of position 40 rather than that of its neighbour 50, so callers
    // have to snap before they ask for a code.
    EXPECT_EQ(SpeedCodeOfPosition(47), 1) << "an unsnapped position is off the table";
}

// A code without a stop of its own lands on 40, the position of code 1; the gaps 2, 3 and 8 to 15
// are covered by their edges.
TEST(LocalPageCore, CodesTurnBackIntoSliderPositions) {
    struct Case {
        int code, position;
    } const cases[] = {
        {1, 40},   {4, 30}, {5, 20}, {6, 10}, {7, 0},  {16, 50}, {17, 60}, {18, 70}, {19, 80},
        {23, 120}, {0, 40}, {2, 40}, {3, 40}, {8, 40}, {15, 40}, {24, 40}, {-1, 40},
    };
    for (const Case& c : cases) EXPECT_EQ(SpeedPositionOfCode(c.code), c.position) << c.code;
    // The table is its own inverse on all thirteen stops, so a change to one direction needs the
    // same change in the other.
    for (int p = 0; p <= 120; p += 10) EXPECT_EQ(SpeedPositionOfCode(SpeedCodeOfPosition(p)), p) << p;
}

// Lists the windows in slot order, so a vector below reads as the page does.
std::vector<int> Windows(int page, int perPage) {
    std::vector<int> w;
    for (int slot = 0; slot < perPage; ++slot) w.push_back(WindowInSlot(page, perPage, slot));
    return w;
}

// Sixteen windows at six a page need three pages. Slot 4 of page 2 would be window 2 * 6 + 4 = 16,
// which wraps to window 0, so the last page is still full.
TEST(LocalPageCore, SixPerPageStepsThroughThreePagesAndStopsAtBothEnds) {
    struct Case {
        int page;
        bool next;
        int to;
        std::vector<int> windows;  // of the page stepped to
    } const cases[] = {
        {0, false, 0, {0, 1, 2, 3, 4, 5}},    {0, true, 1, {6, 7, 8, 9, 10, 11}},  {1, true, 2, {12, 13, 14, 15, 0, 1}},
        {2, true, 2, {12, 13, 14, 15, 0, 1}}, {2, false, 1, {6, 7, 8, 9, 10, 11}}, {1, false, 0, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        const int to = StepPage(c.page, 6, c.next);
        EXPECT_EQ(to, c.to) << c.page << (c.next ? " next" : " previous");
        EXPECT_EQ(Windows(to, 6), c.windows) << c.page;
    }
    EXPECT_EQ(StepPage(0, 16, true), 0) << "one page of 16";
    // One window a page gives pages 0 to 15, and a step past the last one stays there.
    EXPECT_EQ(StepPage(14, 1, true), 15);
    EXPECT_EQ(StepPage(15, 1, true), 15);
    EXPECT_EQ(StepPage(3, 4, true), 3);
}

// Keep is an answer of its own, distinct from On and Off: a paused window leaves the zoom button
// as it was. Stepping makes a playing window look paused, except that zoom is then On, and it
// changes nothing for a stopped window.
TEST(LocalPageCore, ToolBarFollowsTheSelectedWindow) {
    const Btn O = Btn::Off, I = Btn::On, K = Btn::Keep;
    struct Case {
        const char* name;
        int state;
        bool stepping;
        LocalToolStates want;  // zoom, play, pause, stop, frame, speed
    } const cases[] = {
        {"playing", kWndPlaying, false, {I, O, I, I, I, I}},
        {"stepping", kWndPlaying, true, {I, I, O, I, I, I}},
        {"paused", kWndPaused, false, {K, I, O, I, I, I}},
        {"paused, stepping", kWndPaused, true, {K, I, O, I, I, I}},
        {"stopped", kWndStopped, false, {O, O, O, O, O, O}},
        {"stopped, stepping", kWndStopped, true, {O, O, O, O, O, O}},
    };
    for (const Case& c : cases) {
        const LocalToolStates s = LocalToolbarFor(c.state, c.stepping);
        // Both arrays follow the order of the table's columns, since a failure reports just the
        // index.
        const Btn got[] = {s.zoom, s.play, s.pause, s.stop, s.frame, s.speed};
        const Btn want[] = {c.want.zoom, c.want.play, c.want.pause, c.want.stop, c.want.frame, c.want.speed};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], want[i]) << c.name << " column " << i;
    }
}

}  // namespace
}  // namespace vistrel::pbcore
