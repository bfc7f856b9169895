// Remote playback page rules: paging, button sets, bit-rate texts, the mark,
// the zoom region and the window menu.
#include <gtest/gtest.h>

#include <vector>

#include "pb_page_core.h"

namespace {

using namespace vistrel::pbcore;

// Slots are asked for in order, so each expected vector shows which window sits where on the page.
std::vector<int> Page(int page, int perPage) {
    std::vector<int> w;
    for (int slot = 0; slot < perPage; ++slot) w.push_back(WindowInSlot(page, perPage, slot));
    return w;
}

// LastPage counts from 0 and rounds the page count up: 16 windows at seven a page need three
// pages, so the answer is 2. Slots beyond window 15 start again at window 0; on page 1 of 13, slot
// 3 is 13 + 3 = 16, hence window 0.
TEST(PbPageCore, PagesWrapToTheFirstWindows) {
    EXPECT_EQ(LastPage(6), 2);
    EXPECT_EQ(Page(0, 6), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Page(1, 6), (std::vector<int>{6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(Page(2, 6), (std::vector<int>{12, 13, 14, 15, 0, 1}));
    EXPECT_EQ(LastPage(13), 1);
    EXPECT_EQ(Page(1, 13), (std::vector<int>{13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(LastPage(16), 0) << "16 per page: no next page";
    EXPECT_EQ(LastPage(1), 15);
    EXPECT_EQ(LastPage(7), 2);
    // The arguments are window, page and windows per page. Window 0 counts as being on page 2
    // because that page's slot 4 wraps round to it, while window 2 is not reached.
    EXPECT_TRUE(OnPage(0, 2, 6));
    EXPECT_FALSE(OnPage(2, 2, 6));
}

// An open download turns the play button's On into Keep in the Stopped and PlayOnly sets, so
// applying the set leaves that button alone. The Paused set still answers On for play with a
// download open.
TEST(PbPageCore, ButtonSets) {
    const Btn O = Btn::Off, I = Btn::On, K = Btn::Keep;
    struct Case {
        ButtonSet set;
        bool downloadOpen;
        ButtonStates want;
    } const cases[] = {
        {ButtonSet::AllDisabled, false, {O, O, O, O, O, O, O, O, K}},
        {ButtonSet::Stopped, false, {I, O, O, O, O, I, O, O, O}},
        {ButtonSet::Stopped, true, {K, O, O, O, O, I, O, O, O}},
        {ButtonSet::Playing, false, {O, I, I, O, I, O, I, I, K}},
        {ButtonSet::Paused, true, {I, O, I, I, I, O, I, I, K}},
        {ButtonSet::Downloading, false, {O, O, O, O, O, K, O, O, I}},
        {ButtonSet::PlayOnly, true, {K, O, O, O, O, O, O, O, O}},
        {ButtonSet::DownloadOnly, false, {O, O, O, O, O, I, O, O, O}},
    };
    for (const Case& c : cases) {
        const ButtonStates s = StatesOf(c.set, c.downloadOpen);
        // Same order as the members in the table's initialisers; keep all of them in step, because
        // a failure names a column by its index alone.
        const Btn got[] = {s.play, s.pause, s.stop, s.frame, s.zoom, s.download, s.capture, s.clip, s.downloadActive};
        const Btn want[] = {c.want.play,     c.want.pause,   c.want.stop, c.want.frame,         c.want.zoom,
                            c.want.download, c.want.capture, c.want.clip, c.want.downloadActive};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], want[i]) << int(c.set) << " column " << i;
    }
}

// The window's state is looked at first: a playing or paused window gets its set whatever the
// segments and flags say, and single frame counts as paused. For a stopped window no segments
// means everything off; with segments, r12 alone allows playing, r13 alone downloading, and both
// together give Stopped.
TEST(PbPageCore, SelectionToSet) {
    struct Case {
        int state;
        bool frame;
        int segments;
        bool r12, r13;
        ButtonSet want;
    } const cases[] = {
        {kWndPlaying, false, 0, false, false, ButtonSet::Playing},
        {kWndPlaying, true, 1, true, true, ButtonSet::Paused},
        {kWndPaused, false, 1, true, true, ButtonSet::Paused},
        {kWndStopped, false, 0, true, true, ButtonSet::AllDisabled},
        {kWndStopped, false, 2, true, true, ButtonSet::Stopped},
        {kWndStopped, false, 2, true, false, ButtonSet::PlayOnly},
        {kWndStopped, false, 2, false, true, ButtonSet::DownloadOnly},
        {kWndStopped, false, 2, false, false, ButtonSet::AllDisabled},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetForWindow(c.state, c.frame, c.segments, c.r12, c.r13), c.want)
            << c.state << " " << c.frame << " " << c.segments << " " << c.r12 << c.r13;
}

// The code that ends single frame differs between kinds, 3 for kinds 1 and 2 and 7 for kinds 0 and
// 3, so it has to be read from the kind's entry and not shared as one constant.
TEST(PbPageCore, LeavingSingleFrameUsesEachTypesPlayCode) {
    using vistrel::model::KindOf;
    EXPECT_EQ(KindOf(1).play.leaveFrame, 3) << "7 would pause a DevType 1 playback";
    EXPECT_EQ(KindOf(2).play.leaveFrame, 3);
    EXPECT_EQ(KindOf(0).play.leaveFrame, 7);
    EXPECT_EQ(KindOf(3).play.leaveFrame, 7);
}

// The input is in bits, hence the factors of 8. From 1024 bytes on the text changes to KB, and
// whole KB are taken before formatting: 1500 bytes show 1.0, not 1.5.
TEST(PbPageCore, BitRateTexts) {
    EXPECT_EQ(BitRateText(1023 * 8), "1023 Byte/S");
    EXPECT_EQ(BitRateText(1024 * 8), "1.0 KB/S");
    EXPECT_EQ(BitRateText(1500 * 8), "1.0 KB/S");
    EXPECT_EQ(BitRateText(0), "0 Byte/S");
    // 2^40 bits are 2^37 bytes, more than 32 bits hold, so the sum has to stay in 64 bits; divided
    // by 1024 that is 134217728.
    EXPECT_EQ(BitRateText(uint64_t(1) << 40), "134217728.0 KB/S");
}

// The mark comes in two sizes here, and its height and top offset double together from the small
// picture to the wide one. The x of 528 is three quarters of 704.
TEST(PbPageCore, MarkScale) {
    const MarkPlace small = MarkOf(299);
    EXPECT_EQ(small.height, 25);
    EXPECT_EQ(small.y, 20);
    const MarkPlace d1 = MarkOf(704);
    EXPECT_EQ(d1.height, 50);
    EXPECT_EQ(d1.x, 528);
    EXPECT_EQ(d1.y, 40);
}

// Each corner is scaled from the video area to the picture and cut to whole pixels: left is 10 *
// 704 / 200 = 35.2, so 35, and bottom is 70 * 576 / 100 = 403.2, so 403. Dragging up and to the
// left has to give the same region as dragging down and to the right.
TEST(PbPageCore, ZoomRegion) {
    Region fwd{}, back{};
    ASSERT_TRUE(ZoomRegion({10, 20}, {110, 70}, 200, 100, 704, 576, &fwd));
    ASSERT_TRUE(ZoomRegion({110, 70}, {10, 20}, 200, 100, 704, 576, &back));
    EXPECT_EQ(fwd.left, 35);
    EXPECT_EQ(fwd.top, 115);
    EXPECT_EQ(fwd.right, 387);
    EXPECT_EQ(fwd.bottom, 403);
    EXPECT_EQ(back.left, fwd.left);
    EXPECT_EQ(back.top, fwd.top);
    EXPECT_EQ(back.right, fwd.right);
    EXPECT_EQ(back.bottom, fwd.bottom);
    // Filled with recognisable values, so that a refused call which still wrote to its output
    // would show.
    Region none{1, 2, 3, 4};
    EXPECT_FALSE(ZoomRegion({50, 50}, {50, 50}, 200, 100, 704, 576, &none)) << "a click zooms nothing";
    EXPECT_FALSE(ZoomRegion({0, 0}, {5, 5}, 0, 100, 704, 576, &none)) << "empty video area";
    EXPECT_FALSE(RubberBand({0, 0}, {5, 5}, 100, 0, 704, 576, &none));
    EXPECT_EQ(none.left, 1) << "left untouched";
    // The rubber band yields the same right edge as the zoom for the same drag.
    ASSERT_TRUE(RubberBand({10, 20}, {110, 70}, 200, 100, 704, 576, &fwd));
    EXPECT_EQ(fwd.right, 387);
}

// Greyed entries appear as negative ids, so one vector checks order and state together; the 0 is
// an entry without a command id.
TEST(PbPageCore, MenuItemsPerState) {
    auto ids = [](const std::vector<MenuItem>& items) {
        std::vector<int> v;
        for (const MenuItem& m : items) v.push_back(m.greyed ? -m.id : m.id);
        return v;
    };
    MenuInput stopped;
    EXPECT_EQ(ids(PlaybackMenu(stopped)),
              (std::vector<int>{-30028, -30029, -30038, -30061, 0, -30077, 30078, 30032}));
    // Clipping replaces 30029 by 30030, and a zoomed region enables 30061. Page 3 is the last in
    // the default layout, so the step back is live and the step forward greyed, the reverse of the
    // stopped case on its first page.
    MenuInput playing;
    playing.stopped = false;
    playing.clipping = true;
    playing.regionZoomed = true;
    playing.page = 3;
    EXPECT_EQ(ids(PlaybackMenu(playing)),
              (std::vector<int>{30028, 30030, 30038, 30061, 0, 30077, -30078, 30032}));
    // With 16 windows a page both page steps are greyed.
    MenuInput full = playing;
    full.fullScreen = true;
    full.bitRateShown = false;
    full.perPage = 16;
    full.page = 0;
    EXPECT_EQ(ids(PlaybackMenu(full)), (std::vector<int>{30028, 30030, -30038, 30061, 0, -30077, -30078, 30033}));
    // In full screen the hidden bit rate leaves 30038 greyed; showing it puts 30039, enabled, in
    // the same place.
    full.bitRateShown = true;
    EXPECT_EQ(PlaybackMenu(full)[2].id, 30039);
    EXPECT_FALSE(PlaybackMenu(full)[2].greyed);
}

}  // namespace
