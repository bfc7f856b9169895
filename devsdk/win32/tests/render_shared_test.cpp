// Renderers of several windows on the display they share: the first picture of the first
// window makes the one DirectDraw object; other windows and a new picture size make none, and
// every window shows its own picture.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "render.h"
#include "video_window.h"
#include "winrig.h"

namespace {

using sorvik_dll::CRender;

// Luma `left` in the left half and `right` in the right half, neutral chroma.
struct Halves {
    int w, h;
    std::vector<uint8_t> y, u, v;
    Halves(int w_, int h_, uint8_t left, uint8_t right)
        : w(w_), h(h_), y(size_t(w_) * h_), u(size_t(w_) * h_ / 4, 128), v(u.size(), 128) {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) y[size_t(r) * w + c] = c < w / 2 ? left : right;
    }
    int Render(CRender& r) const { return r.RenderYV12(y.data(), w, u.data(), v.data(), w / 2, w, h, 0, 0); }
};

unsigned Green(unsigned c) { return c >> 8 & 0xFF; }

// Whether the window's screen shows a dark left and a light right half (or 3 s passed), the
// picture drawn again before each look as a stream does (a new size erases the window).
bool ShowsHalves(HWND w, CRender& r, const Halves& picture) {
    return rig::PumpUntil([&] {
        if (picture.Render(r) != 0) return false;
        const rig::Image shot = rig::Capture(w, rig::From::Screen);
        if (shot.width < 8 || shot.height < 8) return false;
        const int y = shot.height / 2;
        return Green(shot.At(shot.width / 4, y)) < 80 && Green(shot.At(shot.width * 3 / 4, y)) > 170;
    }, 3000);
}

TEST(RenderShared, WindowsAndNewSizesMakeNoFurtherDirectDrawObject) {
    const Halves cif(352, 288, 40, 210), small(176, 144, 40, 210);
    HWND windows[3];
    CRender renders[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        windows[i] = sorvik_test::VideoWindow(200, 150, "shared", 10 + i * 230, 10);
        ASSERT_EQ(renders[i].Init(352, 288, windows[i]), 1);
        EXPECT_TRUE(ShowsHalves(windows[i], renders[i], cif));
        ASSERT_NE(renders[i].directDraw(), nullptr);
        EXPECT_EQ(renders[i].directDraw(), renders[0].directDraw()) << "a window made a DirectDraw object";
    }
    // A new picture size makes the surfaces again, not the DirectDraw object.
    EXPECT_TRUE(ShowsHalves(windows[1], renders[1], small));
    EXPECT_EQ(renders[1].directDraw(), renders[0].directDraw()) << "a new size made a DirectDraw object";
    for (int i = 0; i < 3; ++i) {
        renders[i].Close();
        DestroyWindow(windows[i]);
    }
}

}  // namespace
