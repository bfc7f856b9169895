// The renderer with windows smaller than the picture, and with windows nobody sees: a window
// showing the picture at a quarter of its size gets the scaled conversion on the screen; a
// hidden, minimised or covered window keeps the picture but converts and presents nothing,
// until it is seen again or a capture waits.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "library.h"
#include "media.h"
#include "play_instance.h"
#include "qdplay/scale.h"
#include "window_renderer.h"
#include "winrig.h"

namespace qdplay {
namespace {

HWND MakeWindow(DWORD style, int x, int y, int clientWidth, int clientHeight, HWND parent = nullptr) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"UnseenTestWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassW(&wc);
        registered = true;
    }
    RECT r{0, 0, clientWidth, clientHeight};
    AdjustWindowRect(&r, style, FALSE);
    HWND w = CreateWindowW(L"UnseenTestWindow", L"unseen", style | WS_VISIBLE, x, y, r.right - r.left,
                           r.bottom - r.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    rig::PumpUntil([] { return false; }, 100);
    return w;
}

bool FirstPicture(StreamDecoder& dec, PictureDesc* pic) {
    for (const auto& unit : hisi_test::AccessUnits(hisi_test::ReadMedia("cif.h264"))) {
        NetFrameHeader h = MakeFrameHeader(kFrameI, uint32_t(unit.size()));
        h.codec = 0;
        h.width = 352;
        h.height = 288;
        if (dec.Decode(h, unit.data(), uint32_t(unit.size()), pic)) return true;
    }
    return false;
}

struct DrawSeen {
    unsigned width = 0, height = 0;
    int calls = 0;
};
void __stdcall OnDraw(HDC, unsigned width, unsigned height, void* user) {
    auto* seen = static_cast<DrawSeen*>(user);
    seen->width = width;
    seen->height = height;
    ++seen->calls;
}

class UnseenTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitPlayLib(), kOk); }
    void TearDown() override { DeinitPlayLib(); }
};

// A CIF picture in a window of a quarter of its size, with the scaled conversion on: inside the
// border the screen shows the one-pass scaled conversion pixel for pixel, and the caller's
// drawing gets the window's size.
TEST_F(UnseenTest, SmallWindowShowsTheScaledConversion) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, &pic));
    const int w = int(pic.width) / 4 + 1, h = int(pic.height) / 4 + 1;  // odd, inside the border
    HWND wnd = MakeWindow(WS_POPUP, 20, 20, w + 2, h + 2);
    WindowRenderer renderer(Lib().monitors);
    renderer.useScaledConversion(true);
    RenderSettings settings;
    DrawSeen seen;
    settings.drawFun = reinterpret_cast<void*>(&OnDraw);
    settings.drawUser = &seen;
    ASSERT_TRUE(renderer.Draw(wnd, pic, settings));
    ASSERT_TRUE(renderer.Present(settings));
    EXPECT_EQ(renderer.surfaceWidth(), w);
    EXPECT_EQ(renderer.surfaceHeight(), h);
    EXPECT_EQ(seen.width, unsigned(w));
    EXPECT_EQ(seen.height, unsigned(h));

    std::vector<uint8_t> want(size_t(w) * h * 4);
    YuvPlanes planes{pic.y, pic.u, pic.v, int(pic.yStride), int(pic.uvStride)};
    ScaledConverter().Convert(planes, int(pic.width), int(pic.height), Rect{0, 0, int(pic.width), int(pic.height)},
                              want.data(), w * 4, w, h, SurfaceDepth::k32);
    auto at = [&](int x, int y) {
        const uint8_t* p = want.data() + (size_t(y) * w + x) * 4;
        return unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
    };
    rig::Image shot;
    rig::PumpUntil([&] {
        shot = rig::Capture(wnd, rig::From::Screen);
        return shot.width > w / 2 && (shot.At(w / 2 + 1, h / 2 + 1) & 0xFFFFFF) == at(w / 2, h / 2);
    }, 3000);
    rig::SavePng(shot, L"renderer_scaled.png");
    ASSERT_EQ(shot.width, w + 2);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) wrong += (shot.At(x + 1, y + 1) & 0xFFFFFF) != at(x, y);
    EXPECT_EQ(wrong, 0);
    DestroyWindow(wnd);
}

// Each way of not being seen: Draw converts nothing and reports nothing drawn, the picture is
// kept (for a hidden window as before: not at all); seen again, it draws; a waiting capture
// draws a minimised or covered window all the same.
TEST_F(UnseenTest, UnseenWindowsConvertNothingUntilSeen) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, &pic));
    struct Case {
        const char* name;
        bool keepsPicture, captureDraws;
        std::function<HWND(HWND top)> hide;  // returns what to undo
        std::function<void(HWND top, HWND undo)> show;
    } cases[] = {
        {"hidden page", false, false,
         [](HWND top) {
             ShowWindow(top, SW_HIDE);
             return top;
         },
         [](HWND, HWND undo) { ShowWindow(undo, SW_SHOWNA); }},
        {"minimised", true, true,
         [](HWND top) {
             ShowWindow(top, SW_MINIMIZE);
             return top;
         },
         [](HWND, HWND undo) { ShowWindow(undo, SW_RESTORE); }},
        {"covered", true, true,
         [](HWND) { return MakeWindow(WS_POPUP, 0, 0, 800, 600); },
         [](HWND, HWND undo) { DestroyWindow(undo); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The video window is a child of a page, as on the wall.
        HWND top = MakeWindow(WS_OVERLAPPEDWINDOW, 30, 30, 200, 160);
        HWND wnd = MakeWindow(WS_CHILD, 10, 10, 90, 74, top);
        WindowRenderer renderer(Lib().monitors);
        RenderSettings settings;
        ASSERT_TRUE(renderer.Draw(wnd, pic, settings, false));
        ASSERT_TRUE(renderer.Present(settings));

        HWND undo = c.hide(top);
        rig::PumpUntil([] { return false; }, 200);
        const long converted = RenderClock().converted;
        EXPECT_FALSE(renderer.Draw(wnd, pic, settings, true));
        EXPECT_EQ(RenderClock().converted, converted);
        EXPECT_EQ(renderer.hasSavedPicture(), c.keepsPicture);

        bool captured = false;
        renderer.SetCapture([&](const uint8_t*, int, int width, int height, int) {
            captured = width == int(pic.width) && height == int(pic.height);
        });
        if (renderer.Draw(wnd, pic, settings, false)) renderer.Present(settings);
        renderer.SetCapture(nullptr);
        EXPECT_EQ(captured, c.captureDraws) << "the capture drew the whole picture";

        c.show(top, undo);
        rig::PumpUntil([] { return false; }, 200);
        EXPECT_TRUE(renderer.Draw(wnd, pic, settings, true));
        EXPECT_GT(RenderClock().converted, converted);
        DestroyWindow(top);
    }
}

}  // namespace
}  // namespace qdplay
