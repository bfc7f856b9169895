// Renderers on the display their windows share: the windows' first pictures make one
// DirectDraw object between them; lost surfaces are restored and the picture drawn without a
// new object; after a mode change (the display retired) the next picture makes the surfaces
// again from a new display; many windows presenting from many threads at once each end
// showing their own last picture. These hold the renderers to DirectDraw, but where the
// window's DC is asked for.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ddpresent/display.h"
#include "library.h"
#include "qdplay/colour.h"
#include "window_renderer.h"
#include "winrig.h"

namespace qdplay {
namespace {

HWND MakeWindow(int x, int y, int clientWidth, int clientHeight) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SharedDisplayTestWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassW(&wc);
        registered = true;
    }
    return CreateWindowW(L"SharedDisplayTestWindow", L"shared", WS_POPUP | WS_VISIBLE, x, y, clientWidth,
                         clientHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// A picture of one colour (Y, U, V), its planes owned.
struct Solid {
    Solid(int width, int height, uint8_t y, uint8_t u, uint8_t v)
        : luma(size_t(width) * height, y), cb(size_t(width / 2) * (height / 2), u), cr(cb.size(), v) {
        desc.y = luma.data();
        desc.u = cb.data();
        desc.v = cr.data();
        desc.width = uint32_t(width);
        desc.height = uint32_t(height);
        desc.yStride = uint32_t(width);
        desc.uvStride = uint32_t(width / 2);
        const Bgr c = YuvToBgr(y, u, v);
        rgb = unsigned(c.r) << 16 | unsigned(c.g) << 8 | c.b;
    }
    std::vector<uint8_t> luma, cb, cr;
    PictureDesc desc{};
    unsigned rgb = 0;  // on the screen
};

// Pixels inside the window's one-pixel border that differ from rgb.
int WrongPixels(const rig::Image& shot, unsigned rgb) {
    int wrong = 0;
    for (int y = 1; y + 1 < shot.height; ++y)
        for (int x = 1; x + 1 < shot.width; ++x) wrong += (shot.At(x, y) & 0xFFFFFF) != rgb;
    return wrong;
}

// Waits until the window's inside shows rgb (or 3 s), and returns the pixels that differ.
int WrongOnScreen(HWND w, unsigned rgb) {
    int wrong = -1;
    rig::PumpUntil([&] {
        const rig::Image shot = rig::Capture(w, rig::From::Screen);
        wrong = shot.width > 2 && shot.height > 2 ? WrongPixels(shot, rgb) : -1;
        return wrong == 0;
    }, 3000);
    return wrong;
}

// Which way a picture reaches the window: a renderer made for one is switched to it, and a
// picture that went the other way counts as not shown.
enum class Way { kDirectDraw, kWindowDc };

std::unique_ptr<WindowRenderer> MakeRenderer(Way way = Way::kDirectDraw) {
    auto r = std::make_unique<WindowRenderer>(Lib().monitors);
    r->useGdiPresent(way == Way::kWindowDc);
    return r;
}

bool Show(WindowRenderer& r, HWND w, const Solid& picture, Way way = Way::kDirectDraw) {
    RenderSettings settings;
    return r.Draw(w, picture.desc, settings) && r.drawnForGdi() == (way == Way::kWindowDc) && r.Present(settings);
}

class SharedDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitPlayLib(), kOk); }
    void TearDown() override {
        for (HWND w : windows_) DestroyWindow(w);
        DeinitPlayLib();
    }
    HWND Window(int x, int y, int width, int height) {
        windows_.push_back(MakeWindow(x, y, width, height));
        return windows_.back();
    }
    std::vector<HWND> windows_;
};

TEST_F(SharedDisplayTest, WindowsShareOneDirectDrawObject) {
    const Solid picture(64, 48, 120, 90, 160);
    std::vector<std::unique_ptr<WindowRenderer>> renderers;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        HWND w = Window(10 + i * 80, 10, 66, 50);
        renderers.push_back(MakeRenderer());
        ASSERT_TRUE(Show(*renderers.back(), w, picture));
        ASSERT_NE(renderers.back()->directDraw(), nullptr);
        EXPECT_EQ(renderers.back()->directDraw(), renderers[0]->directDraw())
            << "a window's first picture made a DirectDraw object of its own";
        EXPECT_EQ(WrongOnScreen(w, picture.rgb), 0);
    }
}

// The library's monitor list is made anew each time the library starts, while renderers of
// open instances live on: a renderer keeps its own copy of the list it was given.
TEST_F(SharedDisplayTest, ARendererDoesNotHoldOnToTheMonitorListItWasGiven) {
    const Solid picture(64, 48, 60, 180, 100);
    HWND w = Window(30, 30, 66, 50);
    std::vector<Monitor> monitors = Lib().monitors;
    WindowRenderer renderer(monitors);
    renderer.useGdiPresent(false);
    for (Monitor& m : monitors) {  // what a freed and reused list could hold
        m.rect = RECT{-1, -1, -1, -1};
        m.device.Data1 = 0xDEADBEEF;
    }
    ASSERT_TRUE(Show(renderer, w, picture));
    EXPECT_EQ(WrongOnScreen(w, picture.rgb), 0);
}

// A spell of exclusive mode loses every surface of the object (under Wine it also makes the
// object's swap chain again, after which its primary no longer reaches the screen: the screen
// is not checked). The next picture restores them instead of being dropped.
TEST_F(SharedDisplayTest, LostSurfacesAreRestoredForTheNextPicture) {
    const Solid first(64, 48, 80, 200, 60), second(64, 48, 170, 70, 190);
    HWND w = Window(20, 20, 66, 50);
    WindowRenderer renderer(Lib().monitors);
    renderer.useGdiPresent(false);
    ASSERT_TRUE(Show(renderer, w, first));
    IDirectDraw7* dd = renderer.directDraw();
    ASSERT_NE(dd, nullptr);
    ASSERT_TRUE(SUCCEEDED(dd->SetCooperativeLevel(w, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)));
    ASSERT_TRUE(SUCCEEDED(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL)));
    EXPECT_TRUE(Show(renderer, w, second)) << "the picture after a loss was dropped";
    EXPECT_EQ(renderer.directDraw(), dd) << "the DirectDraw object was made again";
}

// What a failed restore of the primary after a mode change does: the next picture comes
// through a new display, and the old one goes with its last window's surfaces.
TEST_F(SharedDisplayTest, ARetiredDisplayIsReplacedAtTheNextPicture) {
    const Solid first(64, 48, 80, 200, 60), second(64, 48, 40, 128, 128);
    HWND w = Window(20, 20, 66, 50);
    WindowRenderer renderer(Lib().monitors);
    renderer.useGdiPresent(false);
    ASSERT_TRUE(Show(renderer, w, first));
    ASSERT_EQ(WrongOnScreen(w, first.rgb), 0);
    std::shared_ptr<ddpresent::Display> display = ddpresent::Display::Of(Lib().monitors[0].device);
    ASSERT_TRUE(display);
    ASSERT_EQ(display->dd(), renderer.directDraw());
    const long made = ddpresent::Display::Made();
    std::weak_ptr<ddpresent::Display> old = display;
    display->Retire();
    display.reset();
    EXPECT_TRUE(Show(renderer, w, second));
    EXPECT_EQ(WrongOnScreen(w, second.rgb), 0);
    EXPECT_EQ(ddpresent::Display::Made(), made + 1);
    EXPECT_TRUE(old.expired());
}

// 32 windows, 8 threads drawing 4 each, every picture a new colour; the last colours differ
// per window and per way. No lock of the test's keeps the threads apart. Through DirectDraw
// (the blits onto the shared primary under its lock) and through the windows' DCs.
TEST_F(SharedDisplayTest, ManyWindowsPresentFromManyThreads) {
    constexpr int kWindows = 32, kThreads = 8, kRounds = 40, kW = 48, kH = 32;
    std::vector<HWND> w;
    for (int i = 0; i < kWindows; ++i)
        w.push_back(Window(10 + (i % 8) * (kW + 6), 10 + (i / 8) * (kH + 6), kW + 2, kH + 2));
    for (Way way : {Way::kDirectDraw, Way::kWindowDc}) {
        SCOPED_TRACE(way == Way::kDirectDraw ? "DirectDraw" : "the windows' DCs");
        const int shade = way == Way::kDirectDraw ? 0 : 20;
        std::vector<std::vector<Solid>> pictures(kWindows);
        for (int i = 0; i < kWindows; ++i)
            for (int round = 0; round < kRounds; ++round)
                pictures[i].emplace_back(kW, kH, uint8_t(30 + 6 * i + shade), uint8_t(60 + 3 * round),
                                         uint8_t(200 - 4 * i));
        std::atomic<int> failed{0}, done{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                std::vector<std::unique_ptr<WindowRenderer>> mine;
                for (int i = t; i < kWindows; i += kThreads) mine.push_back(MakeRenderer(way));
                for (int round = 0; round < kRounds; ++round)
                    for (int k = 0, i = t; i < kWindows; i += kThreads, ++k)
                        failed += !Show(*mine[size_t(k)], w[size_t(i)], pictures[size_t(i)][size_t(round)], way);
                ++done;
            });
        rig::PumpUntil([&] { return done == kThreads; }, 60000);
        for (auto& t : threads) t.join();
        EXPECT_EQ(failed, 0);
        for (int i = 0; i < kWindows; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(WrongOnScreen(w[size_t(i)], pictures[size_t(i)].back().rgb), 0);
        }
    }
}

// A surface in memory the test owns, in the given format, with a guard after its last row.
struct OwnSurface {
    OwnSurface(IDirectDraw7* dd, int width, int height, int bits)
        : pitch(width * std::max(bits / 8, 1)), memory(size_t(pitch) * height + kGuard, kFill) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_LPSURFACE | DDSD_PITCH;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        d.dwWidth = DWORD(width);
        d.dwHeight = DWORD(height);
        d.lPitch = pitch;
        d.lpSurface = memory.data();
        DDPIXELFORMAT& f = d.ddpfPixelFormat;
        f.dwSize = sizeof f;
        f.dwRGBBitCount = DWORD(bits);
        if (bits == 8) {
            f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        } else {
            f.dwFlags = DDPF_RGB;
            f.dwRBitMask = bits == 16 ? 0xF800 : 0xFF0000;
            f.dwGBitMask = bits == 16 ? 0x07E0 : 0x00FF00;
            f.dwBBitMask = bits == 16 ? 0x001F : 0x0000FF;
        }
        if (FAILED(dd->CreateSurface(&d, &surface, nullptr))) surface = nullptr;
    }
    ~OwnSurface() { ddpresent::SafeRelease(surface); }
    // Bytes after the last row that were written.
    int GuardWritten() const {
        return int(std::count_if(memory.end() - kGuard, memory.end(), [](uint8_t b) { return b != kFill; }));
    }
    static constexpr size_t kGuard = 4096;
    static constexpr uint8_t kFill = 0xA5;
    int pitch;
    std::vector<uint8_t> memory;
    IDirectDrawSurface7* surface = nullptr;
};

// A window across two monitors of different depths: each monitor's surface gets the picture
// in its own format, nothing past its rows; a depth the conversion cannot write leaves only its
// own monitor out, and is not asked again for the next picture.
TEST_F(SharedDisplayTest, EachMonitorGetsThePictureInItsOwnFormat) {
    const int kW = 64, kH = 48;
    const Solid picture(kW, kH, 90, 70, 190);
    const int middle = GetSystemMetrics(SM_CXSCREEN) / 2, bottom = GetSystemMetrics(SM_CYSCREEN);
    const std::vector<Monitor> halves{{GUID{}, RECT{0, 0, middle, bottom}}, {GUID{}, RECT{middle, 0, 2 * middle, bottom}}};
    struct Case {
        int secondBits;
        bool secondDrawn;
    } cases[] = {{16, true}, {24, true}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondBits);
        HWND w = Window(middle - kW / 2, 40, kW, kH);
        std::vector<std::unique_ptr<OwnSurface>> surfaces;
        WindowRenderer renderer(halves);
        renderer.makeSurfacesWith([&](ddpresent::Display& display, size_t target, int width, int height) {
            surfaces.push_back(std::make_unique<OwnSurface>(display.dd(), width, height, target ? c.secondBits : 32));
            IDirectDrawSurface7* s = surfaces.back()->surface;
            if (s) s->AddRef();  // the renderer's own reference
            return s;
        });
        RenderSettings settings;
        EXPECT_TRUE(renderer.Draw(w, picture.desc, settings));
        const long asked = RenderClock().formats;
        EXPECT_TRUE(renderer.Draw(w, picture.desc, settings));
        EXPECT_EQ(RenderClock().formats, asked) << "the format asked again for the next picture";
        ASSERT_EQ(surfaces.size(), 2u);
        for (size_t i = 0; i < surfaces.size(); ++i) {
            SCOPED_TRACE(i);
            const OwnSurface& s = *surfaces[i];
            ASSERT_NE(s.surface, nullptr);
            EXPECT_EQ(s.GuardWritten(), 0) << "written past the surface's last row";
            if (i == 1 && !c.secondDrawn) continue;
            const SurfaceDepth depth = SurfaceDepth(s.pitch / kW);
            std::vector<uint8_t> want(size_t(s.pitch) * kH);
            const YuvPlanes planes{picture.desc.y, picture.desc.u, picture.desc.v, kW, kW / 2};
            ConvertPicture(planes, kW, kH, want.data(), s.pitch, depth);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), s.memory.begin())) << "not the picture at its depth";
        }
        renderer.Release();
        DestroyWindow(w);
        windows_.pop_back();
    }
}

// Asking a surface's format waits for every other window's blit: it is asked when a surface is
// made, not for every picture; again for a picture of another size, on another monitor and
// after a release.
TEST_F(SharedDisplayTest, TheSurfaceFormatIsAskedWhenASurfaceIsMade) {
    const Solid small(64, 48, 90, 70, 190), large(96, 64, 150, 100, 60);
    const int middle = GetSystemMetrics(SM_CXSCREEN) / 2, bottom = GetSystemMetrics(SM_CYSCREEN);
    const std::vector<Monitor> halves{{GUID{}, RECT{0, 0, middle, bottom}}, {GUID{}, RECT{middle, 0, 2 * middle, bottom}}};
    HWND w = Window(40, 40, 100, 70);
    WindowRenderer renderer(halves);
    struct Step {
        const char* name;
        std::function<void()> before;
        const Solid& picture;
        long asked;
    } const steps[] = {
        {"first picture", [] {}, small, 1},
        {"next picture", [] {}, small, 0},
        {"picture of another size", [] {}, large, 1},
        {"moved to the other monitor",
         [&] { SetWindowPos(w, nullptr, middle + 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }, large, 1},
        {"after a release", [&] { renderer.Release(); }, large, 1},
        {"next picture after it", [] {}, large, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.before();
        const long before = RenderClock().formats;
        RenderSettings settings;
        EXPECT_TRUE(renderer.Draw(w, s.picture.desc, settings));
        EXPECT_EQ(RenderClock().formats - before, s.asked);
    }
}

}  // namespace
}  // namespace qdplay
