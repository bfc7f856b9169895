// Plain pictures through the window's DC: what reaches the screen equals what the DirectDraw
// path shows for the same picture, in odd window sizes; GDI stays inside the window's visible
// part; a window destroyed or hidden after the drawing fails cleanly; every other picture keeps
// DirectDraw.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library.h"
#include "media.h"
#include "play_instance.h"
#include "window_renderer.h"
#include "winrig.h"

namespace qdplay {
namespace {

// A top-level window at (x, y) with the client size asked, on a black or white background.
HWND MakeWindow(int x, int y, int clientWidth, int clientHeight, bool white = false) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"GdiTestBlack";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassW(&wc);
        wc.lpszClassName = L"GdiTestWhite";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&wc);
        registered = true;
    }
    HWND w = CreateWindowW(white ? L"GdiTestWhite" : L"GdiTestBlack", L"gdi", WS_POPUP | WS_VISIBLE, x, y,
                           clientWidth, clientHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Painted (its background erased) before anything is drawn into it.
    rig::PumpUntil([&] { return !GetUpdateRect(w, nullptr, FALSE); }, 3000);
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

// Draws and presents; an erase the drawing asked for happens when the window paints, so the
// picture is drawn once more after it. beforeDraw (if set) runs before each draw.
bool Show(WindowRenderer& r, HWND w, const PictureDesc& pic, RenderSettings& settings,
          const std::function<void()>& beforeDraw = {}) {
    if (beforeDraw) beforeDraw();
    if (!r.Draw(w, pic, settings) || !r.Present(settings)) return false;
    rig::PumpUntil([&] { return !GetUpdateRect(w, nullptr, FALSE); }, 3000);
    if (beforeDraw) beforeDraw();
    return r.Draw(w, pic, settings) && r.Present(settings);
}

// The largest difference of one colour channel between two shots of the same size.
int MaxChannelDifference(const rig::Image& a, const rig::Image& b) {
    int most = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF));
            most = std::max(most, d);
        }
    return most;
}

// The one-pass scaled conversion of the whole picture at w x h (0xRRGGBB).
std::vector<unsigned> Scaled(const PictureDesc& pic, int w, int h) {
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    YuvPlanes planes{pic.y, pic.u, pic.v, int(pic.yStride), int(pic.uvStride)};
    ScaledConverter().Convert(planes, int(pic.width), int(pic.height), Rect{0, 0, int(pic.width), int(pic.height)},
                              bytes.data(), w * 4, w, h, SurfaceDepth::k32);
    std::vector<unsigned> out(size_t(w) * h);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = unsigned(bytes[4 * i + 2]) << 16 | unsigned(bytes[4 * i + 1]) << 8 | bytes[4 * i];
    return out;
}

class GdiPresentTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitPlayLib(), kOk); }
    void TearDown() override { DeinitPlayLib(); }
};

// Each window drawn once through DirectDraw and once through the window's DC, in a fresh window
// at the same place each time: the whole client area, border and bars included, is the same
// within 2 levels a channel (the same converted pixels either way; GDI's copy to the screen
// may round differently from DirectDraw's blit).
TEST_F(GdiPresentTest, ScreenMatchesTheDirectDrawPath) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, &pic));
    const int W = int(pic.width), H = int(pic.height);
    struct Case {
        const char* name;
        int clientWidth, clientHeight;
        bool scaled;           // the one-pass conversion switched on
        bool proportions;      // the picture kept in proportion, bars beside it
        bool gdi;              // the plain path is taken
    } cases[] = {
        {"the picture's own size", W + 2, H + 2, false, false, true},
        {"157 x 113 inside the border", 159, 115, true, false, true},
        {"wider than tall", 303, 43, true, false, true},
        {"wider than tall, kept in proportion", 303, 43, true, true, true},
        {"taller than wide", 41, 203, true, false, true},
        {"one pixel inside the border", 3, 3, true, false, true},
        {"no room inside the border", 1, 1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig::Image shots[2];
        for (int way = 0; way < 2; ++way) {
            HWND w = MakeWindow(30, 30, c.clientWidth, c.clientHeight);
            WindowRenderer renderer(Lib().monitors);
            renderer.useScaledConversion(c.scaled);
            renderer.useGdiPresent(way == 1);
            RenderSettings settings;
            settings.KeepProportions(c.proportions);
            const long gdi0 = RenderClock().gdi;
            ASSERT_TRUE(Show(renderer, w, pic, settings));
            EXPECT_EQ(renderer.drawnForGdi(), way == 1 && c.gdi);
            EXPECT_EQ(RenderClock().gdi - gdi0, way == 1 && c.gdi ? 2 : 0);
            shots[way] = rig::CaptureSettled(w);
            DestroyWindow(w);
        }
        ASSERT_EQ(shots[0].width, c.clientWidth);
        ASSERT_EQ(shots[1].width, c.clientWidth);
        ASSERT_EQ(shots[1].height, c.clientHeight);
        EXPECT_LE(MaxChannelDifference(shots[0], shots[1]), 2);
        if (c.clientWidth > 2 && c.clientHeight > 2 && !c.proportions) {
            // Not the window's background: the picture is there.
            const rig::Image& s = shots[1];
            EXPECT_NE(s.At(c.clientWidth / 2, c.clientHeight / 2) & 0xFFFFFF, 0u);
            EXPECT_EQ(s.At(0, 0) & 0xFFFFFF, 0u) << "the border stays the background";
            EXPECT_EQ(s.At(c.clientWidth - 1, c.clientHeight - 1) & 0xFFFFFF, 0u);
        }
    }
}

// A window half covered by another, above it or a child of its own (the window clipping its
// children): its seen part shows the picture, the covering window keeps its own pixels.
TEST_F(GdiPresentTest, CoveredPartIsLeftToTheWindowAbove) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, &pic));
    const int w = 159, h = 115;
    const std::vector<unsigned> want = Scaled(pic, w - 2, h - 2);
    for (bool child : {false, true}) {
        SCOPED_TRACE(child ? "a child window" : "a window above");
        HWND wnd = MakeWindow(40, 40, w, h), above;
        if (child) {  // over the right half
            SetWindowLongW(wnd, GWL_STYLE, GetWindowLongW(wnd, GWL_STYLE) | WS_CLIPCHILDREN);
            above = CreateWindowW(L"GdiTestWhite", L"child", WS_CHILD | WS_VISIBLE, w / 2, 0, w - w / 2, h, wnd,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
            rig::PumpUntil([&] { return !GetUpdateRect(above, nullptr, FALSE); }, 3000);
        } else {
            above = MakeWindow(40 + w / 2, 40, w, h, true);
        }
        WindowRenderer renderer(Lib().monitors);
        renderer.useScaledConversion(true);
        RenderSettings settings;
        ASSERT_TRUE(Show(renderer, wnd, pic, settings));
        EXPECT_TRUE(renderer.drawnForGdi());
        const rig::Image seen = rig::CaptureSettled(wnd);
        const rig::Image covered = rig::CaptureSettled(above);
        ASSERT_EQ(seen.width, w);
        ASSERT_GT(covered.width, 0);
        int wrong = 0, painted = 0;
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w / 2; ++x)
                wrong += (seen.At(x, y) & 0xFFFFFF) != want[size_t(y - 1) * (w - 2) + x - 1];
        for (unsigned p : covered.pixels) painted += (p & 0xFFFFFF) != 0xFFFFFFu;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(painted, 0) << "pixels of the covering window painted over";
        if (!child) DestroyWindow(above);
        DestroyWindow(wnd);
    }
}

// Windows whose class keeps a DC of its own or one for the class, in a state their owner left
// it in: the picture still lands inside the border, all of it, and nowhere else.
TEST_F(GdiPresentTest, TheHostWindowsOwnDcStateDoesNotMoveThePicture) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, &pic));
    const int w = 159, h = 115;
    const std::vector<unsigned> want = Scaled(pic, w - 2, h - 2);
    struct Case {
        const wchar_t* className;
        UINT classStyle;
        std::function<void(HDC)> set;  // what the owner did to the DC
    } cases[] = {
        {L"GdiTestOwnDcOrigin", CS_OWNDC, [](HDC dc) { SetViewportOrgEx(dc, 40, 30, nullptr); }},
        {L"GdiTestOwnDcMetric", CS_OWNDC, [](HDC dc) { SetMapMode(dc, MM_LOMETRIC); }},
        {L"GdiTestOwnDcClip", CS_OWNDC,
         [](HDC dc) {
             HRGN corner = CreateRectRgn(0, 0, 20, 20);
             SelectClipRgn(dc, corner);
             DeleteObject(corner);
         }},
        {L"GdiTestClassDcOrigin", CS_CLASSDC, [](HDC dc) { SetViewportOrgEx(dc, 40, 30, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.className);
        WNDCLASSW wc{};
        wc.style = c.classStyle;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = c.className;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        ASSERT_NE(RegisterClassW(&wc), 0);
        HWND wnd = CreateWindowW(c.className, L"gdi", WS_POPUP | WS_VISIBLE, 40, 40, w, h, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        rig::PumpUntil([&] { return !GetUpdateRect(wnd, nullptr, FALSE); }, 3000);
        HDC dc = GetDC(wnd);
        c.set(dc);
        ReleaseDC(wnd, dc);
        WindowRenderer renderer(Lib().monitors);
        renderer.useScaledConversion(true);
        RenderSettings settings;
        ASSERT_TRUE(Show(renderer, wnd, pic, settings));
        EXPECT_TRUE(renderer.drawnForGdi());
        const rig::Image shot = rig::CaptureSettled(wnd);
        ASSERT_EQ(shot.width, w);
        int wrong = 0;
        for (int y = 0; y < h - 2; ++y)
            for (int x = 0; x < w - 2; ++x)
                wrong += (shot.At(x + 1, y + 1) & 0xFFFFFF) != want[size_t(y) * (w - 2) + x];
        EXPECT_EQ(wrong, 0) << "the picture moved, cut or missing";
        EXPECT_EQ(shot.At(0, 0) & 0xFFFFFF, 0u) << "the border stays the background";
        EXPECT_EQ(shot.At(w - 1, h - 1) & 0xFFFFFF, 0u);
        DestroyWindow(wnd);
        UnregisterClassW(c.className, GetModuleHandleW(nullptr));
    }
}

// Destroyed between two pictures: the next draw fails; destroyed between a draw and its
// present: the present fails and lets go of everything. Hidden between a draw and its present:
// nothing lands on the window that shows underneath. The renderer then draws into a new window.
TEST_F(GdiPresentTest, WindowGoneOrHiddenBeforeThePresentFailsCleanly) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, &pic));
    const int w = 159, h = 115;
    WindowRenderer renderer(Lib().monitors);
    renderer.useScaledConversion(true);
    RenderSettings settings;

    HWND first = MakeWindow(40, 40, w, h);
    ASSERT_TRUE(Show(renderer, first, pic, settings));
    DestroyWindow(first);
    EXPECT_FALSE(renderer.Draw(first, pic, settings)) << "destroyed between pictures";

    HWND second = MakeWindow(40, 40, w, h);
    ASSERT_TRUE(renderer.Draw(second, pic, settings, true));
    ASSERT_TRUE(renderer.drawnForGdi());
    DestroyWindow(second);
    EXPECT_FALSE(renderer.Present(settings)) << "destroyed between the draw and its present";
    EXPECT_EQ(renderer.directDraw(), nullptr) << "everything let go";
    EXPECT_FALSE(renderer.drawnForGdi()) << "still waiting for the window's DC";
    EXPECT_TRUE(renderer.hasSavedPicture()) << "the saved copy went with the window";

    HWND under = MakeWindow(40, 40, w, h, true);
    HWND third = MakeWindow(40, 40, w, h);
    ASSERT_TRUE(Show(renderer, third, pic, settings));
    ASSERT_TRUE(renderer.Draw(third, pic, settings));
    ShowWindow(third, SW_HIDE);
    rig::PumpUntil([&] { return !GetUpdateRect(under, nullptr, FALSE); }, 3000);
    renderer.Present(settings);  // either way, nothing shows
    const rig::Image shot = rig::CaptureSettled(under);
    int painted = 0;
    for (unsigned p : shot.pixels) painted += (p & 0xFFFFFF) != 0xFFFFFFu;
    EXPECT_EQ(painted, 0) << "drawn through a hidden window";

    HWND fourth = MakeWindow(40, 40, w, h);
    EXPECT_TRUE(Show(renderer, fourth, pic, settings));
    EXPECT_TRUE(renderer.drawnForGdi());
    for (HWND gone : {third, under, fourth}) DestroyWindow(gone);
}

struct DrawSeen {
    int calls = 0;
    unsigned width = 0, height = 0;  // the last call's
};
void __stdcall OnDraw(HDC, unsigned width, unsigned height, void* user) {
    auto* seen = static_cast<DrawSeen*>(user);
    ++seen->calls;
    seen->width = width;
    seen->height = height;
}

// Which pictures take the window's DC and which keep DirectDraw; either way the picture
// reaches the screen. A picture that stops being plain between its draw and its present (a
// callback set in between) goes into the surface first and through DirectDraw.
TEST_F(GdiPresentTest, OnlyPlainPicturesTakeTheWindowDc) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, &pic));
    const int W = int(pic.width), H = int(pic.height);
    OsdInfo text{};
    std::strcpy(text.face, "Arial");
    text.height = 20;
    text.right = 100, text.bottom = 30;
    std::strcpy(text.text, "12:00");
    DrawSeen seen;
    int captured = 0;                        // calls of the capture hook
    int capturedWidth = 0, capturedHeight = 0;  // the size it got last
    auto capture = [&](WindowRenderer& r, RenderSettings&) {
        r.SetCapture([&](const uint8_t*, int, int width, int height, int) {
            ++captured;
            capturedWidth = width, capturedHeight = height;
        });
    };
    struct Case {
        const char* name;
        int clientWidth, clientHeight;
        bool scaled;
        std::function<void(WindowRenderer&, RenderSettings&)> set;
        bool gdi;
        bool captures = false;  // a capture waits for each present
    } cases[] = {
        {"1:1", W + 2, H + 2, false, [](WindowRenderer&, RenderSettings&) {}, true},
        {"1:1, the scaled conversion on", W + 2, H + 2, true, [](WindowRenderer&, RenderSettings&) {}, true},
        {"scaled conversion", 159, 115, true, [](WindowRenderer&, RenderSettings&) {}, true},
        {"smaller, the blit scales", 159, 115, false, [](WindowRenderer&, RenderSettings&) {}, false},
        {"larger than the picture", W + 12, H + 12, true, [](WindowRenderer&, RenderSettings&) {}, false},
        {"1:1 of a view area", 202, 162, false,
         [](WindowRenderer&, RenderSettings& s) { AdjustViewArea(100, 300, 50, 210, &s.view); }, false},
        {"a view area zoomed to the picture's size", W + 2, H + 2, false,
         [](WindowRenderer&, RenderSettings& s) { AdjustViewArea(100, 300, 50, 210, &s.view); }, false},
        {"mirrored", 159, 115, true, [](WindowRenderer&, RenderSettings& s) { s.effect = 1; }, false},
        {"upside down", 159, 115, true, [](WindowRenderer&, RenderSettings& s) { s.effect = 2; }, false},
        {"a text slot", 159, 115, true, [&](WindowRenderer&, RenderSettings& s) { s.SetOsd(3, &text); }, false},
        {"a draw callback", 159, 115, true,
         [&](WindowRenderer&, RenderSettings& s) { s.drawFun = reinterpret_cast<void*>(&OnDraw), s.drawUser = &seen; },
         false},
        {"a capture waiting, 1:1", W + 2, H + 2, false, capture, false, true},
        {"a capture waiting, smaller: converted at the picture's size", 159, 115, true, capture, false, true},
        {"a driver that cannot stretch", 159, 115, true,
         [](WindowRenderer& r, RenderSettings&) { r.forceStretchSurface(true); }, false},
        {"switched off", 159, 115, true, [](WindowRenderer& r, RenderSettings&) { r.useGdiPresent(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = MakeWindow(30, 30, c.clientWidth, c.clientHeight);
        WindowRenderer renderer(Lib().monitors);
        renderer.useScaledConversion(c.scaled);
        RenderSettings settings;
        captured = 0;
        // Drawn again once an erase asked for has happened; the settings set again (a capture
        // is taken by the present that runs it).
        c.set(renderer, settings);
        ASSERT_TRUE(renderer.Draw(w, pic, settings));
        ASSERT_TRUE(renderer.Present(settings));
        EXPECT_EQ(captured, c.captures ? 1 : 0);
        rig::PumpUntil([&] { return !GetUpdateRect(w, nullptr, FALSE); }, 3000);
        c.set(renderer, settings);
        ASSERT_TRUE(renderer.Draw(w, pic, settings));
        EXPECT_EQ(renderer.drawnForGdi(), c.gdi);
        ASSERT_TRUE(renderer.Present(settings));
        EXPECT_EQ(captured, c.captures ? 2 : 0) << "the capture hook ran once for each present";
        if (c.captures) {
            EXPECT_EQ(capturedWidth, W) << "a capture has the picture's size";
            EXPECT_EQ(capturedHeight, H);
        }
        const rig::Image shot = rig::CaptureSettled(w);
        ASSERT_EQ(shot.width, c.clientWidth);
        EXPECT_NE(shot.At(c.clientWidth / 2, c.clientHeight / 2) & 0xFFFFFF, 0u) << "the picture shows";
        DestroyWindow(w);
    }

    // Plain when drawn, a callback set before the present.
    HWND w = MakeWindow(30, 30, 159, 115);
    WindowRenderer renderer(Lib().monitors);
    renderer.useScaledConversion(true);
    RenderSettings settings;
    const long gdi0 = RenderClock().gdi;
    ASSERT_TRUE(renderer.Draw(w, pic, settings));
    ASSERT_TRUE(renderer.drawnForGdi());
    seen.calls = 0;
    settings.drawFun = reinterpret_cast<void*>(&OnDraw), settings.drawUser = &seen;
    ASSERT_TRUE(renderer.Present(settings));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(RenderClock().gdi, gdi0);
    EXPECT_FALSE(renderer.drawnForGdi());
    const std::vector<unsigned> want = Scaled(pic, 157, 113);
    const rig::Image shot = rig::CaptureSettled(w);
    int wrong = 0;
    for (int y = 0; y < 113; ++y)
        for (int x = 0; x < 157; ++x) wrong += (shot.At(x + 1, y + 1) & 0xFFFFFF) != want[size_t(y) * 157 + x];
    EXPECT_EQ(wrong, 0) << "the surface got the picture before the blit";
    DestroyWindow(w);
}

// By default the one pass (and so the window's DC) serves plain pictures in windows at most
// a quarter of the picture each way; a column or row more, a larger window, a draw callback,
// a text slot or a mirror keeps the full-size conversion and DirectDraw's blit, and the
// callback draws in picture pixels, and a capture gets the picture's size. Switched on it serves
// every window of at most half the picture's pixels; switched off, none.
TEST_F(GdiPresentTest, ByDefaultOnlyPlainPicturesInWindowsAQuarterOfThePictureAreConvertedAtTheirSize) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, &pic));
    const int W = int(pic.width), H = int(pic.height);
    OsdInfo text{};
    std::strcpy(text.face, "Arial");
    text.height = 20;
    text.right = 100, text.bottom = 30;
    std::strcpy(text.text, "12:00");
    DrawSeen seen;
    enum Mode { kDefault, kOn, kOff };
    const auto plain = [](RenderSettings&) {};
    const auto callback = [&](RenderSettings& s) {
        s.drawFun = reinterpret_cast<void*>(&OnDraw), s.drawUser = &seen;
    };
    struct Case {
        const char* name;
        int width, height;  // inside the border
        Mode mode;
        std::function<void(RenderSettings&)> set;
        bool scaled, gdi;
        bool capture = false;  // a capture waits for each present
    } cases[] = {
        {"a quarter each way", W / 4, H / 4, kDefault, plain, true, true},
        {"an eighth each way", W / 8, H / 8, kDefault, plain, true, true},
        {"smaller still", 5, 3, kDefault, plain, true, true},
        {"one column more", W / 4 + 1, H / 4, kDefault, plain, false, false},
        {"one row more", W / 4, H / 4 + 1, kDefault, plain, false, false},
        {"half each way", W / 2, H / 2, kDefault, plain, false, false},
        {"a quarter each way, a draw callback", W / 4, H / 4, kDefault, callback, false, false},
        {"a quarter each way, a text slot", W / 4, H / 4, kDefault, [&](RenderSettings& s) { s.SetOsd(3, &text); },
         false, false},
        {"a quarter each way, mirrored", W / 4, H / 4, kDefault, [](RenderSettings& s) { s.effect = 1; }, false,
         false},
        {"a quarter each way, a capture waiting", W / 4, H / 4, kDefault, plain, false, false, true},
        {"half each way, switched on", W / 2, H / 2, kOn, plain, true, true},
        {"half each way, switched on, a draw callback", W / 2, H / 2, kOn, callback, true, false},
        {"a quarter each way, switched off", W / 4, H / 4, kOff, plain, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = MakeWindow(30, 30, c.width + 2, c.height + 2);
        WindowRenderer renderer(Lib().monitors);
        if (c.mode != kDefault) renderer.useScaledConversion(c.mode == kOn);
        RenderSettings settings;
        c.set(settings);
        seen = DrawSeen{};
        int captures = 0, capturedWidth = 0, capturedHeight = 0;
        const auto arm = [&] {
            renderer.SetCapture([&](const uint8_t*, int, int width, int height, int) {
                ++captures;
                capturedWidth = width, capturedHeight = height;
            });
        };
        ASSERT_TRUE(Show(renderer, w, pic, settings, c.capture ? std::function<void()>(arm) : nullptr));
        if (c.capture) {
            EXPECT_EQ(captures, 2) << "the capture hook ran once for each present";
            EXPECT_EQ(capturedWidth, W) << "a capture has the picture's size";
            EXPECT_EQ(capturedHeight, H);
        }
        EXPECT_EQ(renderer.surfaceWidth(), c.scaled ? c.width : W);
        EXPECT_EQ(renderer.surfaceHeight(), c.scaled ? c.height : H);
        EXPECT_EQ(renderer.drawnForGdi(), c.gdi);
        if (settings.drawFun) {
            EXPECT_GT(seen.calls, 0);
            EXPECT_EQ(seen.width, unsigned(renderer.surfaceWidth())) << "the callback gets its DC's size";
            EXPECT_EQ(seen.height, unsigned(renderer.surfaceHeight()));
        }
        DestroyWindow(w);
    }
}

}  // namespace
}  // namespace qdplay
