// The DirectDraw renderer under Wine: decoded clips drawn into a window 2 pixels larger than
// the picture; the screen inside the one-pixel border equals the picture converted by the
// colour formula. Held to DirectDraw where a plain picture would go into the window's DC, but
// in the rows that ask for that way.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library.h"
#include "play_instance.h"
#include "media.h"
#include "window_renderer.h"
#include "winrig.h"

namespace qdplay {
namespace {

HWND MakeWindow(int clientWidth, int clientHeight) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"RendererTestWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassW(&wc);
        registered = true;
    }
    RECT r{0, 0, clientWidth, clientHeight};
    AdjustWindowRect(&r, WS_POPUP, FALSE);
    HWND w = CreateWindowW(L"RendererTestWindow", L"renderer", WS_POPUP | WS_VISIBLE, 20, 20, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    rig::PumpUntil([] { return false; }, 100);
    return w;
}

// The first picture of a clip, decoded with the given codec byte.
bool FirstPicture(StreamDecoder& dec, const char* clip, uint8_t codec, PictureDesc* pic) {
    for (const auto& unit : hisi_test::AccessUnits(hisi_test::ReadMedia(clip))) {
        NetFrameHeader h = MakeFrameHeader(kFrameI, uint32_t(unit.size()));
        h.codec = codec;
        h.width = 352;
        h.height = 288;
        if (dec.Decode(h, unit.data(), uint32_t(unit.size()), pic)) return true;
    }
    return false;
}

// The screen colour of a picture pixel by the conversion formula (0xRRGGBB).
unsigned PixelOf(const PictureDesc& pic, uint32_t x, uint32_t y) {
    Bgr m = YuvToBgr(pic.y[y * pic.yStride + x], pic.u[(y / 2) * pic.uvStride + x / 2],
                     pic.v[(y / 2) * pic.uvStride + x / 2]);
    return unsigned(m.r) << 16 | unsigned(m.g) << 8 | m.b;
}

// The window's client area once the screen shows want at (x, y), or after 3 s.
rig::Image ShotWhen(HWND w, int x, int y, unsigned want) {
    rig::Image shot;
    rig::PumpUntil([&] {
        shot = rig::Capture(w, rig::From::Screen);
        return shot.width > x && shot.height > y && (shot.At(x, y) & 0xFFFFFF) == want;
    }, 3000);
    return shot;
}

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitPlayLib(), kOk); }
    void TearDown() override { DeinitPlayLib(); }
};

TEST_F(RendererTest, DecodedPictureShowsInsideTheBorder) {
    struct Case {
        const wchar_t* name;
        uint8_t codec;
        bool stretchSurface;
        bool windowDc;  // the plain picture goes into the window's DC
    } cases[] = {{L"kit", 0, false, false},
                 {L"ffmpeg", 2, false, false},
                 {L"stretch_surface", 0, true, false},
                 {L"kit_window_dc", 0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name);
        StreamDecoder dec(Lib().decoders);
        PictureDesc pic;
        ASSERT_TRUE(FirstPicture(dec, "cif.h264", c.codec, &pic));
        HWND w = MakeWindow(int(pic.width) + 2, int(pic.height) + 2);
        WindowRenderer renderer(Lib().monitors);
        renderer.forceStretchSurface(c.stretchSurface);
        renderer.useGdiPresent(c.windowDc);
        RenderSettings settings;
        ASSERT_TRUE(renderer.Draw(w, pic, settings));
        EXPECT_EQ(renderer.drawnForGdi(), c.windowDc);
        ASSERT_TRUE(renderer.Present(settings));
        EXPECT_EQ(renderer.bytesPerPixel(), 4);
        // The blit reaches the screen when the window surface is flushed.
        auto expected = [&](uint32_t x, uint32_t y) { return PixelOf(pic, x, y); };
        rig::Image shot = ShotWhen(w, 101, 101, expected(100, 100));
        rig::SavePng(shot, std::wstring(L"renderer_") + c.name + L".png");
        ASSERT_EQ(shot.width, int(pic.width) + 2);
        int wrong = 0;
        for (uint32_t y = 0; y < pic.height; ++y) {
            for (uint32_t x = 0; x < pic.width; ++x) {
                wrong += shot.At(int(x) + 1, int(y) + 1) != expected(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
        DestroyWindow(w);
    }
}

// Mirrors: the screen inside the border against the picture's pixels, flipped.
TEST_F(RendererTest, MirrorsFlipThePicture) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, "cif.h264", 0, &pic));
    auto expected = [&](uint32_t x, uint32_t y) { return PixelOf(pic, x, y); };
    const uint32_t W = pic.width, H = pic.height;
    struct Case {
        const wchar_t* name;
        int effect;
        std::function<unsigned(uint32_t, uint32_t)> want;  // screen pixel inside the border
    } cases[] = {
        {L"mirror_left_right", 1, [&](uint32_t x, uint32_t y) { return expected(W - 1 - x, y); }},
        {L"mirror_top_bottom", 2, [&](uint32_t x, uint32_t y) { return expected(x, H - 1 - y); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name);
        HWND w = MakeWindow(int(W) + 2, int(H) + 2);
        WindowRenderer renderer(Lib().monitors);
        RenderSettings settings;
        settings.effect = c.effect;
        ASSERT_TRUE(renderer.Draw(w, pic, settings));
        ASSERT_TRUE(renderer.Present(settings));
        rig::Image shot = ShotWhen(w, 101, 101, c.want(100, 100));
        rig::SavePng(shot, std::wstring(L"renderer_") + c.name + L".png");
        int wrong = 0;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) wrong += shot.At(int(x) + 1, int(y) + 1) != c.want(x, y);
        EXPECT_EQ(wrong, 0);
        DestroyWindow(w);
    }
}

struct DrawSeen {
    unsigned width = 0, height = 0;
    int calls = 0;
};
void __stdcall OnDraw(HDC dc, unsigned width, unsigned height, void* user) {
    auto* seen = static_cast<DrawSeen*>(user);
    seen->width = width;
    seen->height = height;
    ++seen->calls;
    RECT box{300, 250, 340, 280};
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

OsdInfo Text(const char* text, int left, int top, uint8_t r, uint8_t g, uint8_t b) {
    OsdInfo o{};
    std::strcpy(o.face, "Arial");
    o.height = 40;
    o.red = r, o.green = g, o.blue = b;
    o.left = left, o.top = top, o.right = left + 300, o.bottom = top + 60;
    std::strcpy(o.text, text);
    return o;
}

// Scaled to twice the size, text slots over the picture in order and the caller's drawing
// last; the screenshot is looked at, and the slots' overlap shows slot 4 on top.
TEST_F(RendererTest, TextSlotsAndTheDrawCallbackLandOnThePicture) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, "cif.h264", 0, &pic));
    HWND w = MakeWindow(2 * int(pic.width) + 2, 2 * int(pic.height) + 2);
    WindowRenderer renderer(Lib().monitors);
    RenderSettings settings;
    OsdInfo red = Text("\xdb\xdb\xdb\xdb", 20, 100, 255, 0, 0), blue = Text("\xdb\xdb\xdb\xdb", 20, 100, 0, 0, 255);
    settings.SetOsd(0, &red);
    settings.SetOsd(4, &blue);
    DrawSeen seen;
    settings.drawFun = reinterpret_cast<void*>(&OnDraw);
    settings.drawUser = &seen;
    ASSERT_TRUE(renderer.Draw(w, pic, settings));
    ASSERT_TRUE(renderer.Present(settings));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.width, pic.width);
    EXPECT_EQ(seen.height, pic.height);
    rig::Image shot;
    // The callback's white box at (300..340, 250..280) in the picture, scaled by 2.
    rig::PumpUntil([&] {
        shot = rig::Capture(w, rig::From::Screen);
        return shot.width > 700 && shot.At(641, 531) == 0xFFFFFFu;
    }, 3000);
    rig::SavePng(shot, L"renderer_osd.png");
    EXPECT_EQ(shot.At(641, 531) & 0xFFFFFF, 0xFFFFFFu);
    int blueSeen = 0, redSeen = 0;
    for (int y = 200; y < 320; ++y)
        for (int x = 40; x < 400; ++x) {
            blueSeen += shot.At(x, y) == 0x0000FFu;
            redSeen += shot.At(x, y) == 0xFF0000u;
        }
    EXPECT_GT(blueSeen, 100) << "slot 4 drawn over slot 0";
    DestroyWindow(w);
}

// The surface's DC (two calls into DirectDraw, each under Wine's lock) is taken for a present
// only when a text slot is on or a draw callback is set.
TEST_F(RendererTest, TheSurfaceDcIsTakenOnlyForTextsOrTheCallback) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, "cif.h264", 0, &pic));
    HWND w = MakeWindow(int(pic.width) + 2, int(pic.height) + 2);
    WindowRenderer renderer(Lib().monitors);
    renderer.useGdiPresent(false);
    RenderSettings settings;
    OsdInfo text = Text("12:00", 20, 100, 255, 0, 0);
    DrawSeen seen;
    struct Step {
        const char* name;
        std::function<void()> change;
        long dcs;
    };
    const Step steps[] = {
        {"nothing to draw", [] {}, 0},
        {"a text in slot 2", [&] { settings.SetOsd(2, &text); }, 1},
        {"the text and a callback", [&] { settings.drawFun = reinterpret_cast<void*>(&OnDraw), settings.drawUser = &seen; }, 1},
        {"a callback alone", [&] { settings.RemoveOsd(2); }, 1},
        {"nothing again", [&] { settings.drawFun = nullptr; }, 0},
    };
    for (const Step& s : steps) {
        s.change();
        const long before = RenderClock().overlaid;
        ASSERT_TRUE(renderer.Draw(w, pic, settings)) << s.name;
        ASSERT_TRUE(renderer.Present(settings)) << s.name;
        EXPECT_EQ(RenderClock().overlaid - before, s.dcs) << s.name;
    }
    EXPECT_EQ(seen.calls, 2) << "the callback ran while set";
    DestroyWindow(w);
}

// Geometry on the screen: a view area shown 1:1 in a window of its size; a picture kept in
// proportion in a window twice as wide, centred between bars of the window's background
// (erased, not the stretched picture of the drawing before), also through the window's DC; a
// picture scaled by 2.
TEST_F(RendererTest, ViewAreaProportionsAndScalingShowOnTheScreen) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, "cif.h264", 0, &pic));
    const int W = int(pic.width), H = int(pic.height);
    struct Case {
        const wchar_t* name;
        int clientWidth, clientHeight;
        std::function<void(RenderSettings&)> set;
        int x0, y0, w, h;                                 // the area of the screen checked
        std::function<unsigned(int, int)> want;           // its pixels, from the area's corner
        bool windowDc = false;                            // through the window's DC
    } cases[] = {
        {L"view_area", 202, 162, [](RenderSettings& s) { AdjustViewArea(100, 300, 50, 210, &s.view); }, 1, 1, 200,
         160, [&](int x, int y) { return PixelOf(pic, uint32_t(100 + x), uint32_t(50 + y)); }},
        {L"keep_proportions", 2 * W + 2, H + 2, [](RenderSettings& s) { s.KeepProportions(true); }, W / 2 + 1, 1, W,
         H, [&](int x, int y) { return PixelOf(pic, uint32_t(x), uint32_t(y)); }},
        {L"keep_proportions_bars", 2 * W + 2, H + 2, [](RenderSettings& s) { s.KeepProportions(true); }, 0, 0,
         W / 2, H + 2, [](int, int) { return 0u; }},
        {L"keep_proportions_window_dc", 2 * W + 2, H + 2, [](RenderSettings& s) { s.KeepProportions(true); },
         W / 2 + 1, 1, W, H, [&](int x, int y) { return PixelOf(pic, uint32_t(x), uint32_t(y)); }, true},
        {L"keep_proportions_bars_window_dc", 2 * W + 2, H + 2, [](RenderSettings& s) { s.KeepProportions(true); },
         0, 0, W / 2, H + 2, [](int, int) { return 0u; }, true},
        {L"scaled_by_two", 2 * W + 2, 2 * H + 2, [](RenderSettings&) {}, 1, 1, 2 * W, 2 * H,
         [&](int x, int y) { return PixelOf(pic, uint32_t(x / 2), uint32_t(y / 2)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name);
        HWND w = MakeWindow(c.clientWidth, c.clientHeight);
        WindowRenderer renderer(Lib().monitors);
        renderer.useGdiPresent(c.windowDc);
        RenderSettings settings;
        // First the whole window filled, then the settings under test.
        ASSERT_TRUE(renderer.Draw(w, pic, settings));
        ASSERT_TRUE(renderer.Present(settings));
        ShotWhen(w, 1, 1, PixelOf(pic, 0, 0));
        c.set(settings);
        ASSERT_TRUE(renderer.Draw(w, pic, settings));
        ASSERT_TRUE(renderer.Present(settings));
        EXPECT_FALSE(settings.erase);
        // The erase happens when the window paints; the next picture is drawn after it.
        rig::PumpUntil([&] { return !GetUpdateRect(w, nullptr, FALSE); }, 3000);
        ASSERT_TRUE(renderer.Draw(w, pic, settings));
        EXPECT_EQ(renderer.drawnForGdi(), c.windowDc);
        ASSERT_TRUE(renderer.Present(settings));
        const int mx = c.x0 + c.w / 2, my = c.y0 + c.h / 2;
        rig::Image shot = ShotWhen(w, mx, my, c.want(mx - c.x0, my - c.y0));
        rig::SavePng(shot, std::wstring(L"renderer_") + c.name + L".png");
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) wrong += (shot.At(c.x0 + x, c.y0 + y) & 0xFFFFFF) != c.want(x, y);
        EXPECT_EQ(wrong, 0);
        DestroyWindow(w);
    }
}

// The capture hook sees the converted picture before text and the caller's drawing land on it,
// once.
TEST_F(RendererTest, CaptureHookSeesThePictureWithoutTheText) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, "cif.h264", 0, &pic));
    HWND w = MakeWindow(int(pic.width) + 2, int(pic.height) + 2);
    WindowRenderer renderer(Lib().monitors);
    RenderSettings settings;
    OsdInfo white = Text("\xdb\xdb\xdb\xdb", 0, 0, 255, 255, 255);
    settings.SetOsd(0, &white);
    int calls = 0, wrong = 0;
    renderer.SetCapture([&](const uint8_t* pixels, int pitch, int width, int height, int bytes) {
        ++calls;
        EXPECT_EQ(width, int(pic.width));
        EXPECT_EQ(height, int(pic.height));
        ASSERT_EQ(bytes, 4);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x) {
                const uint8_t* p = pixels + y * pitch + x * 4;
                wrong += (unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0]) != PixelOf(pic, uint32_t(x), uint32_t(y));
            }
    });
    ASSERT_TRUE(renderer.Draw(w, pic, settings));
    ASSERT_TRUE(renderer.Present(settings));
    ASSERT_TRUE(renderer.Present(settings));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(wrong, 0);
    DestroyWindow(w);
}

// A stream instance as the render step drives it.
class DrawingStream : public CNetStreamPlay {
public:
    using CNetStreamPlay::DrawPicture;
    void SetPlaying(bool on) { on ? StartPlay() : StopPlay(); }
};

// Repaints come from the saved copy, which outlives the decoder's planes; the picture size
// answers once playing.
TEST_F(RendererTest, RepaintAndPictureSizeOfAStream) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic;
    ASSERT_TRUE(FirstPicture(dec, "cif.h264", 0, &pic));
    const int W = int(pic.width), H = int(pic.height);
    std::vector<uint8_t> y(pic.y, pic.y + pic.yStride * pic.height), u(pic.u, pic.u + pic.uvStride * pic.height / 2),
        v(pic.v, pic.v + pic.uvStride * pic.height / 2);
    PictureDesc first = pic;
    first.y = y.data(), first.u = u.data(), first.v = v.data();

    DrawingStream stream;
    int width = -1, height = -1;
    EXPECT_EQ(stream.GetPlayPicSize(nullptr, &height), kInvalidArg);
    EXPECT_EQ(stream.GetPlayPicSize(&width, nullptr), kInvalidArg);
    EXPECT_EQ(stream.GetPlayPicSize(&width, &height), kFail) << "not playing";
    stream.SetPlaying(true);
    EXPECT_EQ(stream.GetPlayPicSize(&width, &height), kOk);
    EXPECT_EQ(width, -1) << "no window: left as they were";
    stream.RePaint();  // nothing saved, no window: nothing happens

    HWND w = MakeWindow(W + 2, H + 2);
    ASSERT_EQ(stream.SetPlayWnd(w, 1), kOk);
    stream.DrawPicture(first);
    EXPECT_EQ(stream.GetPlayPicSize(&width, &height), kOk);
    EXPECT_EQ(width, W);
    EXPECT_EQ(height, H);
    // The caller's planes change after the drawing; the repaint shows the picture drawn.
    std::fill(y.begin(), y.end(), 0);
    std::fill(u.begin(), u.end(), 0);
    HDC dc = GetDC(w);
    RECT all{0, 0, W + 2, H + 2};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(w, dc);
    ShotWhen(w, 100, 100, 0xFFFFFF);
    stream.RePaint();
    rig::Image shot = ShotWhen(w, 101, 101, PixelOf(pic, 100, 100));
    rig::SavePng(shot, L"renderer_repaint.png");
    int wrong = 0;
    for (int yy = 0; yy < H; ++yy)
        for (int x = 0; x < W; ++x) wrong += (shot.At(x + 1, yy + 1) & 0xFFFFFF) != PixelOf(pic, uint32_t(x), uint32_t(yy));
    EXPECT_EQ(wrong, 0);
    DestroyWindow(w);
}

}  // namespace
}  // namespace qdplay
