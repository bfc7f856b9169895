// The overlay state shared by a draw callback's thread and the dialog's
// thread: one side takes scaled copies while the other edits (run under
// ThreadSanitizer in the tsan build).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "zrremote/area_overlay.h"

using namespace zrremote;

TEST(AreaOverlayThreads, DrawingWhileTheDialogEdits) {
    AreaOverlay o(4);
    o.SetPreviewSize(352, 288);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread drawer([&] {
        while (!stop) {
            AreaOverlay::Snapshot s = o.Take(704, 576);
            // Whatever the edits, a copy is whole: inside the surface, at most four rectangles.
            EXPECT_LE(s.drawn.size(), 4u);
            for (const AreaRect& r : s.drawn) EXPECT_TRUE(r.right <= 704 && r.bottom <= 576);
            ++frames;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        o.Press(i % 400, i % 300, 1);
        o.Drag(i % 500, i % 350);
        if (i % 7 == 0) o.SetShown({{i % 352, 0, 352, 288}});
        if (i % 11 == 0) {
            MotionGrid g{};
            MarkCells(g, {0, 0, i % 352, i % 288}, 352, 288);
            o.SetGrid(g);
        }
        if (i % 13 == 0) o.ClearDrawn();
        if (i % 100 == 0) std::this_thread::yield();
    }
    while (frames < 10) std::this_thread::yield();
    stop = true;
    drawer.join();
    EXPECT_DOUBLE_EQ(o.RatioX(), 2.0);
}
