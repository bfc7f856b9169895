// The renderer with windows smaller than the picture, and with windows nobody sees: a window
// showing the picture at a quarter of its size gets the scaled conversion on the screen; a
// hidden, minimised or covered window keeps the picture but converts and presents nothing,
// until it is seen again or a capture waits.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library.h"
#include "media.h"
#include "play_instance.h"
#include "qdplay/qdplay.h"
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
    void TearDown() override {
        if (h_) QDPlayDestroyPlayInstance(h_);
        DeinitPlayLib();
    }
    unsigned h_ = 0;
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
        // A seen window is asked again within 100 ms.
        EXPECT_TRUE(rig::PumpUntil([&] { return !renderer.Draw(wnd, pic, settings, false); }, 3000));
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
        EXPECT_TRUE(renderer.Draw(wnd, pic, settings, true)) << "drawn as soon as it is seen again";
        EXPECT_GT(RenderClock().converted, converted);
        DestroyWindow(top);
    }
}

// A stream whose window is minimised decodes every frame it gets, the key frame too, and shows
// nothing; restored, the next frames (no key frame among them) show the right picture.
TEST_F(UnseenTest, AMinimisedStreamDecodesOnAndShowsTheRightPictureWhenRestored) {
    constexpr int kW = 352, kH = 288;
    std::vector<hisi_test::Bytes> frames;
    uint32_t n = 0;
    for (const auto& unit : hisi_test::AccessUnits(hisi_test::ReadMedia("cif.h264"))) {
        NetFrameHeader h = MakeFrameHeader(n == 0 ? kFrameI : kFrameP, uint32_t(unit.size()));
        h.number = ++n;
        h.time = uint64_t(n) * 40000;
        h.width = kW;
        h.height = kH;
        h.rateOrChannels = 25;
        hisi_test::Bytes f(sizeof h + unit.size());
        std::memcpy(f.data(), &h, sizeof h);
        std::memcpy(f.data() + sizeof h, unit.data(), unit.size());
        frames.push_back(std::move(f));
    }
    ASSERT_GE(frames.size(), 20u);
    // Picture 20 by the conversion formula.
    std::vector<uint8_t> want(size_t(kW) * kH * 4);
    {
        StreamDecoder dec(Lib().decoders);
        int seen = 0;
        for (const auto& f : frames) {
            NetFrameHeader h;
            std::memcpy(&h, f.data(), sizeof h);
            PictureDesc pic;
            if (!dec.Decode(h, f.data() + sizeof h, h.length, &pic) || ++seen < 20) continue;
            YuvPlanes planes{pic.y, pic.u, pic.v, int(pic.yStride), int(pic.uvStride)};
            ConvertPicture(planes, kW, kH, want.data(), kW * 4, SurfaceDepth::k32);
            break;
        }
        ASSERT_EQ(seen, 20);
    }
    auto wrongPixels = [&](const rig::Image& shot) {
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = want.data() + (size_t(y) * kW + x) * 4;
                wrong += (shot.At(x + 1, y + 1) & 0xFFFFFF) != (unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0]);
            }
        return wrong;
    };
    auto input = [&](int i) {
        return QDPlayInputNetFrame(h_, const_cast<unsigned char*>(frames[size_t(i)].data()), int(frames[size_t(i)].size()));
    };

    HWND top = MakeWindow(WS_OVERLAPPEDWINDOW, 30, 30, kW + 20, kH + 20);
    HWND wnd = MakeWindow(WS_CHILD, 5, 5, kW + 2, kH + 2, top);
    h_ = QDPlayCreatePlayInstance(2);
    DrawSeen seen;
    ASSERT_EQ(QDPlaySetPlayWnd(h_, wnd, 0), kOk);
    ASSERT_EQ(QDPlayRegisterDrawFun(h_, &OnDraw, &seen, 0), kOk);
    ASSERT_EQ(QDPlayStartPlay(h_), kOk);
    ShowWindow(top, SW_MINIMIZE);
    ASSERT_TRUE(rig::PumpUntil([&] { return IsIconic(top) != FALSE; }, 3000));
    for (int i = 0; i < 10; ++i) ASSERT_EQ(input(i), kOk) << i;
    EXPECT_EQ(QDPlayGetCurrentFrameNo(h_), 10);
    EXPECT_EQ(seen.calls, 0) << "nothing presented while minimised";

    ShowWindow(top, SW_RESTORE);
    ASSERT_TRUE(rig::PumpUntil([&] { return !IsIconic(top); }, 3000));
    for (int i = 10; i < 20; ++i) ASSERT_EQ(input(i), kOk) << i;
    EXPECT_GT(seen.calls, 0);
    rig::Image shot;
    rig::PumpUntil([&] {
        shot = rig::Capture(wnd, rig::From::Screen);
        return shot.width >= kW + 2 && wrongPixels(shot) == 0;
    }, 3000);
    rig::SavePng(shot, L"renderer_restored.png");
    ASSERT_GE(shot.width, kW + 2);
    EXPECT_EQ(wrongPixels(shot), 0);
    QDPlayStopPlay(h_);
    QDPlayDestroyPlayInstance(h_);
    h_ = 0;
    DestroyWindow(top);
}

}  // namespace
}  // namespace qdplay
