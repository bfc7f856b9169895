// Stream instances playing a clip into a window under Wine, through the exports: direct and
// paced play, stop, and picture captures from the window and without one. The captures and a
// picture of what was expected are left in screenshots\ for capture_files.sh (ImageMagick).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clip_frames.h"
#include "library.h"
#include "play_instance.h"
#include "media.h"
#include "qdplay/capture.h"
#include "qdplay/colour.h"
#include "qdplay/qdplay.h"
#include "vistrel/high_place.h"
#include "winrig.h"

// A thread's allocations: counted, and the n-th from now fails when t_failNewAt is set to n.
static thread_local int t_newCount = 0;
static thread_local int t_failNewAt = 0;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // they pair with each other
void* operator new(size_t size) {
    ++t_newCount;
    if (t_failNewAt > 0 && --t_failNewAt == 0) throw std::bad_alloc();
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace qdplay {
namespace {

using hisi_test::Bytes;

constexpr int kW = kClipWidth, kH = kClipHeight;

// Picture n (from 1) of the clip as the conversion formula colours it, 0x00RRGGBB top-down.
rig::Image Expected(int n) {
    StreamDecoder dec(Lib().decoders);
    rig::Image img;
    int seen = 0;
    for (const Bytes& f : ClipFrames()) {
        NetFrameHeader h;
        std::memcpy(&h, f.data(), sizeof h);
        PictureDesc pic;
        if (!dec.Decode(h, f.data() + sizeof h, h.length, &pic) || ++seen < n) continue;
        img.width = int(pic.width);
        img.height = int(pic.height);
        img.pixels.resize(size_t(img.width) * img.height);
        YuvPlanes planes{pic.y, pic.u, pic.v, int(pic.yStride), int(pic.uvStride)};
        ConvertPicture(planes, img.width, img.height, reinterpret_cast<uint8_t*>(img.pixels.data()), img.width * 4,
                       SurfaceDepth::k32);
        break;
    }
    return img;
}

HWND MakeWindow(int left = 20) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PlayTestWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassW(&wc);
        registered = true;
    }
    RECT r{0, 0, kW + 2, kH + 2};
    AdjustWindowRect(&r, WS_POPUP, FALSE);
    HWND w = CreateWindowW(L"PlayTestWindow", L"play", WS_POPUP | WS_VISIBLE, left, 20, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    rig::PumpUntil([] { return false; }, 100);
    return w;
}

// Pixels of the picture inside the window's one-pixel border that differ from want.
int WrongPixels(const rig::Image& shot, const rig::Image& want) {
    int wrong = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) wrong += (shot.At(x + 1, y + 1) & 0xFFFFFF) != (want.At(x, y) & 0xFFFFFF);
    return wrong;
}

rig::Image ShotShowing(HWND w, const rig::Image& want) {
    rig::Image shot;
    rig::PumpUntil(
        [&] {
            shot = rig::Capture(w, rig::From::Screen);
            return shot.width >= want.width + 2 && WrongPixels(shot, want) == 0;
        },
        3000);
    return shot;
}

int Input(unsigned h, const Bytes& f) {
    return QDPlayInputNetFrame(h, const_cast<unsigned char*>(f.data()), int(f.size()));
}

// The pixels of a 32-bit BMP, top-down.
rig::Image ReadBmp(const Bytes& bmp) {
    rig::Image img;
    if (bmp.size() < kBmpHeaderSize || bmp[0] != 'B' || bmp[1] != 'M') return img;
    uint32_t w, h;
    uint16_t bits;
    std::memcpy(&w, &bmp[18], 4);
    std::memcpy(&h, &bmp[22], 4);
    std::memcpy(&bits, &bmp[28], 2);
    if (bits != 32 || bmp.size() < kBmpHeaderSize + size_t(w) * h * 4) return img;
    img.width = int(w);
    img.height = int(h);
    img.pixels.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(&img.pixels[size_t(y) * w], &bmp[kBmpHeaderSize + size_t(h - 1 - y) * w * 4], w * 4);
    return img;
}

Bytes ReadFile(const std::string& path) {
    Bytes b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return b;
}

bool Same(const rig::Image& a, const rig::Image& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if ((a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF)) return false;
    return true;
}

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QDPlayInitPlayLib(), kOk);
        CreateDirectoryW(L"screenshots", nullptr);
        frames = ClipFrames();
        ASSERT_EQ(frames.size(), 20u);
    }
    void TearDown() override { QDPlayDeinitPlayLib(); }
    std::vector<Bytes> frames;
};

TEST_F(PlayTest, DirectModeShowsPicturesBeforeStartAndStopForgetsTheWindows) {
    HWND w = MakeWindow();
    unsigned h = QDPlayCreatePlayInstance(2);
    ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Input(h, frames[i]), kOk) << i;
    EXPECT_EQ(QDPlayGetListFrameNum(h), 0) << "decoded as they came";
    rig::Image shot = ShotShowing(w, Expected(10));
    rig::SavePng(shot, L"screenshots\\qdplay_direct_before_start.png");
    EXPECT_EQ(WrongPixels(shot, Expected(10)), 0);

    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    for (int i = 10; i < 20; ++i) ASSERT_EQ(Input(h, frames[i]), kOk) << i;
    shot = ShotShowing(w, Expected(20));
    rig::SavePng(shot, L"screenshots\\qdplay_direct_playing.png");
    EXPECT_EQ(WrongPixels(shot, Expected(20)), 0);
    EXPECT_EQ(QDPlayGetCurrentFrameNo(h), 20);
    EXPECT_EQ(QDPlayGetCurPlayedTime(h), 20u * 40000);

    EXPECT_EQ(QDPlayStopPlay(h), kOk);
    EXPECT_EQ(QDPlayGetPlayWndCount(h), 0);
    EXPECT_EQ(QDPlayGetCurrentFrameNo(h), 0);
    QDPlayDestroyPlayInstance(h);
    DestroyWindow(w);
}

struct DrawLog {
    unsigned handle = 0;
    std::mutex m;
    std::vector<int> frames;
    static void __stdcall Draw(HDC, unsigned, unsigned, void* user) {
        auto* self = static_cast<DrawLog*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        self->frames.push_back(QDPlayGetCurrentFrameNo(self->handle));
    }
};

TEST_F(PlayTest, PacedPlayShowsEveryFrameOnceInOrderAndPostsTheEndOnce) {
    HWND w = MakeWindow();
    rig::MessageSink sink;
    unsigned h = QDPlayCreatePlayInstance(1);
    ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
    // Above 4 GiB on win64: the drawing and the end message carry its whole address.
    vistrel_test::HighPlaced<DrawLog> placed;
    DrawLog& log = *placed;
    log.handle = h;
    ASSERT_EQ(QDPlayRegisterDrawFun(h, &DrawLog::Draw, &log, 0), kOk);
    ASSERT_EQ(QDPlaySetCallbackMessage(h, sink.hwnd(), WM_USER + 5, &log), kOk);
    for (const Bytes& f : frames) ASSERT_EQ(Input(h, f), kOk);
    EXPECT_EQ(QDPlayGetListFrameNum(h), 20) << "paced: nothing decoded before the start";
    ASSERT_EQ(QDPlaySetPlayMode(h, 17), kOk);  // 4 x speed
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    QDPlayInputNetFrame(h, nullptr, 0);
    ASSERT_TRUE(sink.WaitFor(WM_USER + 5, 1, 10000));
    rig::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(sink.Seen(WM_USER + 5).size(), 1u);
    EXPECT_EQ(sink.Seen(WM_USER + 5)[0].wParam, 11u);
    EXPECT_EQ(sink.Seen(WM_USER + 5)[0].lParam, reinterpret_cast<LPARAM>(&log));
    {
        std::lock_guard<std::mutex> lock(log.m);
        std::vector<int> want;
        for (int n = 1; n <= 20; ++n) want.push_back(n);
        EXPECT_EQ(log.frames, want);
    }
    rig::Image shot = ShotShowing(w, Expected(20));
    rig::SavePng(shot, L"screenshots\\qdplay_paced_end.png");
    EXPECT_EQ(WrongPixels(shot, Expected(20)), 0);
    EXPECT_EQ(QDPlayStopPlay(h), kOk);
    EXPECT_EQ(QDPlayGetPlayWndCount(h), 0);
    QDPlayDestroyPlayInstance(h);
    DestroyWindow(w);
}

// A drawing callback that destroys its own instance: the destroy returns, the instance ends
// after the drawing, and the timer thread goes on drawing the other instances.
TEST_F(PlayTest, ADrawingCallbackMayDestroyItsInstance) {
    struct Caller {
        unsigned h = 0;
        std::atomic<int> draws{0}, result{-1};
        static void __stdcall Draw(HDC, unsigned, unsigned, void* user) {
            auto* self = static_cast<Caller*>(user);
            if (++self->draws == 3) self->result = QDPlayDestroyPlayInstance(self->h);
        }
    } caller;
    HWND w = MakeWindow(), otherWindow = MakeWindow(40 + kW);  // side by side: both seen
    caller.h = QDPlayCreatePlayInstance(1);
    const unsigned other = QDPlayCreatePlayInstance(1);
    ASSERT_EQ(QDPlaySetPlayWnd(caller.h, w, 0), kOk);
    ASSERT_EQ(QDPlayRegisterDrawFun(caller.h, &Caller::Draw, &caller, 0), kOk);
    ASSERT_EQ(QDPlaySetPlayWnd(other, otherWindow, 0), kOk);
    DrawLog log;
    log.handle = other;
    ASSERT_EQ(QDPlayRegisterDrawFun(other, &DrawLog::Draw, &log, 0), kOk);
    for (const Bytes& f : frames) {
        ASSERT_EQ(Input(caller.h, f), kOk);
        ASSERT_EQ(Input(other, f), kOk);
    }
    ASSERT_EQ(QDPlayStartPlay(caller.h), kOk);
    ASSERT_EQ(QDPlayStartPlay(other), kOk);
    EXPECT_TRUE(rig::PumpUntil([&] { return caller.result == kOk; }, 5000));
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            std::lock_guard<std::mutex> lock(log.m);
            return log.frames.size() == frames.size();
        },
        5000))
        << "the other instance stopped drawing";
    EXPECT_EQ(caller.draws, 3);
    EXPECT_EQ(QDPlayGetListFrameNum(caller.h), -1) << "the handle is gone";
    QDPlayDestroyPlayInstance(other);
    DestroyWindow(w);
    DestroyWindow(otherWindow);
}

// A drawing callback that repaints or captures its own window calls into the drawing in
// progress: the nested call is refused (a capture fails and writes nothing), the callback does
// not run inside itself, and the pictures go on being drawn.
TEST_F(PlayTest, ADrawingCallbackThatRepaintsOrCapturesItsWindowIsRefusedAndTheDrawingGoesOn) {
    std::vector<unsigned char> buffer(kBmpHeaderSize + kW * kH * 4, 0xCC);
    const char* path = "screenshots\\qdplay_capture_in_drawing.bmp";
    struct Case {
        const char* name;
        std::function<int(unsigned)> call;
    };
    const Case cases[] = {
        {"repaint",
         [](unsigned h) {
             QDPlayRePaint(h);
             return kFail;
         }},
        {"capture into a buffer", [&](unsigned h) { return QDPlayCapturePictureBuf(h, buffer.data()); }},
        {"capture into a file", [&](unsigned h) { return QDPlayCapturePicture(h, path); }},
    };
    HWND w = MakeWindow();
    for (const Case& c : cases) {
        struct Caller {
            unsigned h = 0;
            const std::function<int(unsigned)>* call = nullptr;
            std::atomic<int> draws{0}, depth{0}, deepest{0}, result{-1};
            static void __stdcall Draw(HDC, unsigned, unsigned, void* user) {
                auto* self = static_cast<Caller*>(user);
                const int depth = ++self->depth;
                if (depth > self->deepest) self->deepest = depth;
                if (++self->draws == 2) self->result = (*self->call)(self->h);
                --self->depth;
            }
        } caller;
        std::remove(path);
        caller.call = &c.call;
        caller.h = QDPlayCreatePlayInstance(1);
        ASSERT_EQ(QDPlaySetPlayWnd(caller.h, w, 0), kOk);
        ASSERT_EQ(QDPlayRegisterDrawFun(caller.h, &Caller::Draw, &caller, 0), kOk);
        for (const Bytes& f : frames) ASSERT_EQ(Input(caller.h, f), kOk);
        ASSERT_EQ(QDPlaySetPlayMode(caller.h, 17), kOk);  // 4 x speed
        ASSERT_EQ(QDPlayStartPlay(caller.h), kOk);
        EXPECT_TRUE(rig::PumpUntil([&] { return caller.draws >= int(frames.size()); }, 10000))
            << c.name << ": the drawing stopped after " << caller.draws;
        EXPECT_EQ(caller.result, kFail) << c.name;
        EXPECT_EQ(caller.deepest, 1) << c.name << ": the callback ran inside itself";
        EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << c.name;
        EXPECT_EQ(buffer[0], 0xCC) << c.name;
        EXPECT_EQ(QDPlayStopPlay(caller.h), kOk);
        QDPlayDestroyPlayInstance(caller.h);
    }
    DestroyWindow(w);
}

// A repaint's draw callback, on the caller's thread, stops or destroys its instance while the
// timer plays it: the repaint returns, the instance has stopped or gone by then, and the timer
// goes on drawing another instance.
TEST_F(PlayTest, ARepaintsDrawCallbackMayStopOrDestroyItsInstance) {
    struct Case {
        const char* name;
        bool destroy;
    };
    HWND w = MakeWindow(), otherWindow = MakeWindow(40 + kW);
    for (const Case& c : {Case{"stop", false}, Case{"destroy", true}}) {
        struct Caller {
            unsigned h = 0;
            bool destroy = false;
            DWORD repainter = 0;
            std::atomic<int> result{-1};
            static void __stdcall Draw(HDC, unsigned, unsigned, void* user) {
                auto* self = static_cast<Caller*>(user);
                if (GetCurrentThreadId() != self->repainter || self->result != -1) return;
                self->result = self->destroy ? QDPlayDestroyPlayInstance(self->h) : QDPlayStopPlay(self->h);
            }
        } caller;
        caller.destroy = c.destroy;
        caller.h = QDPlayCreatePlayInstance(1);
        const unsigned other = QDPlayCreatePlayInstance(1);
        DrawLog log;
        log.handle = other;
        ASSERT_EQ(QDPlaySetPlayWnd(caller.h, w, 0), kOk);
        ASSERT_EQ(QDPlayRegisterDrawFun(caller.h, &Caller::Draw, &caller, 0), kOk);
        ASSERT_EQ(QDPlaySetPlayWnd(other, otherWindow, 0), kOk);
        ASSERT_EQ(QDPlayRegisterDrawFun(other, &DrawLog::Draw, &log, 0), kOk);
        for (const Bytes& f : frames) {
            ASSERT_EQ(Input(caller.h, f), kOk);
            ASSERT_EQ(Input(other, f), kOk);
        }
        ASSERT_EQ(QDPlayStartPlay(caller.h), kOk);
        ASSERT_EQ(QDPlayStartPlay(other), kOk);
        ASSERT_TRUE(rig::PumpUntil([&] { return QDPlayGetCurrentFrameNo(caller.h) >= 2; }, 5000)) << c.name;
        caller.repainter = GetCurrentThreadId();
        QDPlayRePaint(caller.h);
        EXPECT_EQ(caller.result, kOk) << c.name << ": the repaint drew nothing";
        if (c.destroy)
            EXPECT_EQ(QDPlayGetListFrameNum(caller.h), -1) << c.name << ": the handle stayed";
        else
            EXPECT_EQ(QDPlayGetPlayWndCount(caller.h), 0) << c.name << ": not stopped";
        EXPECT_TRUE(rig::PumpUntil(
            [&] {
                std::lock_guard<std::mutex> lock(log.m);
                return log.frames.size() == frames.size();
            },
            5000))
            << c.name << ": the other instance stopped drawing";
        QDPlayDestroyPlayInstance(caller.h);
        QDPlayDestroyPlayInstance(other);
    }
    DestroyWindow(w);
    DestroyWindow(otherWindow);
}

// A destroy from another thread while the drawing callback runs returns after the callback:
// the caller may free what the callback draws with once the destroy has returned.
TEST_F(PlayTest, ADestroyFromAnotherThreadWaitsForTheDrawingInProgress) {
    struct Drawer {
        std::atomic<bool> inside{false}, destroyed{false}, destroyedWhileDrawing{false};
        std::atomic<int> drawsAfterDestroy{0};
        static void __stdcall Draw(HDC, unsigned, unsigned, void* user) {
            auto* self = static_cast<Drawer*>(user);
            if (self->destroyed) ++self->drawsAfterDestroy;
            if (self->inside.exchange(true)) return;
            // Held until the destroy returns; a destroy that waits lets this end by the bound.
            const DWORD start = GetTickCount();
            while (!self->destroyed && GetTickCount() - start < 1500) Sleep(1);
            self->destroyedWhileDrawing = self->destroyed.load();
        }
    } drawer;
    HWND w = MakeWindow();
    const unsigned h = QDPlayCreatePlayInstance(1);
    ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
    ASSERT_EQ(QDPlayRegisterDrawFun(h, &Drawer::Draw, &drawer, 0), kOk);
    for (const Bytes& f : frames) ASSERT_EQ(Input(h, f), kOk);
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    std::thread destroyer([&] {
        const DWORD start = GetTickCount();
        while (!drawer.inside && GetTickCount() - start < 10000) Sleep(1);
        QDPlayDestroyPlayInstance(h);
        drawer.destroyed = true;
    });
    EXPECT_TRUE(rig::PumpUntil([&] { return drawer.destroyed.load(); }, 20000));
    destroyer.join();
    EXPECT_TRUE(drawer.inside);
    EXPECT_FALSE(drawer.destroyedWhileDrawing) << "the destroy returned while its drawing ran";
    EXPECT_EQ(drawer.drawsAfterDestroy, 0);
    EXPECT_EQ(QDPlayGetListFrameNum(h), -1);
    DestroyWindow(w);
}

TEST_F(PlayTest, CapturesFromTheWindowAreThePictureShown) {
    HWND w = MakeWindow();
    unsigned h = QDPlayCreatePlayInstance(2);
    ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    const char* path = "screenshots\\qdplay_capture.bmp";
    std::remove(path);
    EXPECT_EQ(QDPlayCapturePicture(h, path), kFail) << "no picture shown yet";
    EXPECT_EQ(QDPlayCapturePicture(h, nullptr), 1);

    OsdInfo osd{};  // text over the picture, which captures leave out
    std::strcpy(osd.face, "Arial");
    osd.height = 40;
    osd.red = osd.green = osd.blue = 255;
    osd.left = 10, osd.top = 10, osd.right = 310, osd.bottom = 70;
    std::strcpy(osd.text, "\xdb\xdb\xdb\xdb text");
    ASSERT_EQ(QDPlaySetOsdString(h, 0, reinterpret_cast<__osd_info_t*>(&osd)), kOk);
    for (int i = 0; i < 7; ++i) ASSERT_EQ(Input(h, frames[i]), kOk);
    const rig::Image want = Expected(7);
    rig::SavePng(want, L"screenshots\\qdplay_capture_want.png");

    // The window shows the last picture fed once its drawing caught up.
    int captured = kFail;
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            captured = QDPlayCapturePicture(h, path);
            return captured == kOk && Same(ReadBmp(ReadFile(path)), want);
        },
        3000))
        << "the picture without the text";
    ASSERT_EQ(captured, kOk);

    std::vector<unsigned char> buffer(kBmpHeaderSize + kW * kH * 4 + 16, 0xCC);
    ASSERT_EQ(QDPlayCapturePictureBuf(h, buffer.data()), kOk);
    EXPECT_EQ(buffer[kBmpHeaderSize + kW * kH * 4], 0xCC) << "nothing past the image";
    EXPECT_TRUE(Same(ReadBmp(buffer), want));
    if (FILE* f = std::fopen("screenshots\\qdplay_capture_buf.bmp", "wb")) {
        std::fwrite(buffer.data(), 1, kBmpHeaderSize + kW * kH * 4, f);
        std::fclose(f);
    }

    EXPECT_EQ(QDPlayCapturePicture(h, "Z:\\no\\such\\folder\\x.bmp"), kFail) << "the file cannot be created";
    EXPECT_EQ(QDPlayCapturePicture(h, std::string(260, 'x').c_str()), kFail);
    EXPECT_EQ(QDPlayCapturePicture(h, ""), kFail);
    // The window shows the picture with its text.
    QDPlayRePaint(h);
    rig::Image shot;
    auto textPixels = [&] {  // white on the window where the picture is not
        int n = 0;
        for (int y = 10; y < 70; ++y)
            for (int x = 10; x < 310; ++x)
                n += (shot.At(x + 1, y + 1) & 0xFFFFFF) == 0xFFFFFF && (want.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    rig::PumpUntil(
        [&] {
            shot = rig::Capture(w, rig::From::Screen);
            return shot.width >= kW + 2 && textPixels() > 100;
        },
        3000);
    rig::SavePng(shot, L"screenshots\\qdplay_capture_window.png");
    EXPECT_GT(textPixels(), 100) << "the text is on the window";
    QDPlayDestroyPlayInstance(h);
    DestroyWindow(w);
}

// Memory running out at each allocation of a capture from the window in turn: the capture
// fails and leaves no file, or gives the picture; the next capture works.
TEST_F(PlayTest, CapturesFromTheWindowSurviveMemoryRunningOutAnywhere) {
    HWND w = MakeWindow();
    const unsigned h = QDPlayCreatePlayInstance(2);
    ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    for (int i = 0; i < 7; ++i) ASSERT_EQ(Input(h, frames[i]), kOk);
    const rig::Image want = Expected(7);
    const char* path = "screenshots\\qdplay_capture_no_memory.bmp";
    ASSERT_TRUE(rig::PumpUntil(
        [&] { return QDPlayCapturePicture(h, path) == kOk && Same(ReadBmp(ReadFile(path)), want); }, 3000));
    std::vector<unsigned char> buffer(kBmpHeaderSize + kW * kH * 4);
    struct Case {
        const char* name;
        std::function<int()> capture;
        std::function<rig::Image()> got;
        std::function<bool()> nothingLeft;
    };
    const Case cases[] = {
        {"file", [&] { return QDPlayCapturePicture(h, path); }, [&] { return ReadBmp(ReadFile(path)); },
         [&] { return GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES; }},
        {"buffer", [&] { return QDPlayCapturePictureBuf(h, buffer.data()); },
         [&] { return ReadBmp(Bytes(buffer.begin(), buffer.end())); }, [] { return true; }},
    };
    for (const Case& c : cases) {
        t_newCount = 0;
        ASSERT_EQ(c.capture(), kOk) << c.name;
        const int allocations = t_newCount;
        for (int k = 1; k <= allocations; ++k) {
            std::remove(path);
            t_failNewAt = k;
            const int r = c.capture();
            t_failNewAt = 0;
            if (r == kOk)
                EXPECT_TRUE(Same(c.got(), want)) << c.name << " " << k;
            else
                EXPECT_TRUE(c.nothingLeft()) << c.name << " " << k << ": a partial file stayed";
            EXPECT_EQ(c.capture(), kOk) << c.name << " " << k << ": the next capture";
            EXPECT_TRUE(Same(c.got(), want)) << c.name << " " << k;
        }
    }
    QDPlayDestroyPlayInstance(h);
    DestroyWindow(w);
}

struct CaptureLog {
    std::mutex m;
    std::vector<std::string> calls;
    static void __stdcall Done(int ok, const char* path, void* user) {
        auto* self = static_cast<CaptureLog*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        self->calls.push_back(std::to_string(ok) + " " + path);
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(m);
        return calls.size();
    }
};

TEST_F(PlayTest, WindowlessCapturesDecodeTheFedStreamAndCallBack) {
    unsigned h = QDPlayCreatePlayInstance(2);
    vistrel_test::HighPlaced<CaptureLog> placed;  // above 4 GiB on win64
    CaptureLog& log = *placed;
    ASSERT_EQ(QDPlayRegisterBmpCapCallbackFun(h, &CaptureLog::Done, &log), kOk);
    const char* first = "screenshots\\qdplay_windowless_1.bmp";
    const char* second = "screenshots\\qdplay_windowless_2.bmp";
    EXPECT_EQ(QDPlayCapturePicture(h, first), kFail) << "not playing";
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    ASSERT_EQ(QDPlayCapturePicture(h, first), kOk);
    ASSERT_EQ(QDPlayCapturePicture(h, second), kOk);
    for (const Bytes& f : frames) {
        ASSERT_EQ(Input(h, f), kOk);
        if (log.count() == 2) break;
        Sleep(5);
    }
    EXPECT_TRUE(rig::PumpUntil([&] { return log.count() == 2; }, 5000));
    {
        std::lock_guard<std::mutex> lock(log.m);
        EXPECT_EQ(log.calls, (std::vector<std::string>{std::string("1 ") + first, std::string("1 ") + second}));
    }
    // Each is one of the clip's pictures, in 32 bits.
    for (const char* path : {first, second}) {
        rig::Image got = ReadBmp(ReadFile(path));
        bool found = false;
        for (int n = 1; n <= 20 && !found; ++n) found = Same(got, Expected(n));
        EXPECT_TRUE(found) << path;
    }
    // Requests that no decoded frame serves go without a callback at the stop.
    ASSERT_EQ(QDPlayCapturePicture(h, "screenshots\\qdplay_windowless_never.bmp"), kOk);
    EXPECT_EQ(QDPlayStopPlay(h), kOk);
    EXPECT_EQ(log.count(), 2u);
    QDPlayDestroyPlayInstance(h);
}

// Memory running out while a capture's file is written: no empty file stays, and the request
// waits for the next picture, as when the file cannot be written.
TEST_F(PlayTest, AWindowlessCaptureWhoseWritingRunsOutOfMemoryIsWrittenFromTheNextPicture) {
    static std::atomic<bool> failed{false};
    failed = false;
    CNetStreamPlay::capturePauseForTests = [] {
        if (!failed.exchange(true)) t_failNewAt = 1;
    };
    const char* path = "screenshots\\qdplay_windowless_no_memory.bmp";
    std::remove(path);
    const unsigned h = QDPlayCreatePlayInstance(2);
    CaptureLog log;
    ASSERT_EQ(QDPlayRegisterBmpCapCallbackFun(h, &CaptureLog::Done, &log), kOk);
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    ASSERT_EQ(QDPlayCapturePicture(h, path), kOk);
    for (const Bytes& f : frames) ASSERT_EQ(Input(h, f), kOk);
    EXPECT_TRUE(rig::PumpUntil([&] { return log.count() == 1; }, 5000)) << "the request went unanswered";
    EXPECT_EQ(QDPlayStopPlay(h), kOk);
    QDPlayDestroyPlayInstance(h);
    CNetStreamPlay::capturePauseForTests = nullptr;
    EXPECT_TRUE(failed);
    {
        std::lock_guard<std::mutex> lock(log.m);
        EXPECT_EQ(log.calls, (std::vector<std::string>{std::string("1 ") + path}));
    }
    rig::Image got = ReadBmp(ReadFile(path));
    bool found = false;
    for (int n = 1; n <= 20 && !found; ++n) found = Same(got, Expected(n));
    EXPECT_TRUE(found) << "no picture of the clip was written";
}

// A decoder kit whose pictures live in its decoders, as the real kit's do. A destroyed decoder's
// planes are marked and kept, so that a picture read after the destruction shows the mark
// rather than reading freed memory. Frames whose payload starts with kRefused fail to decode;
// the frames decoded on the capture worker's thread (once the gate saw it) are counted.
struct MarkingKit {
    static constexpr int kSide = 64;
    static constexpr uint8_t kGrey = 128, kMark = 255, kRefused = 0xEE;
    static std::mutex m;
    static std::vector<std::unique_ptr<std::vector<uint8_t>>> planes;  // by handle - 1: Y, U, V
    static std::atomic<int> destroyed;
    static std::atomic<DWORD> worker;
    static std::atomic<int> workerFrames;
    static HI_HDL HI_CALL Create(const Hi264DecAttr*) {
        std::lock_guard<std::mutex> lock(m);
        planes.push_back(std::make_unique<std::vector<uint8_t>>(kSide * kSide * 3 / 2, kGrey));
        return reinterpret_cast<HI_HDL>(uintptr_t(planes.size()));
    }
    static std::vector<uint8_t>& Of(HI_HDL h) {
        std::lock_guard<std::mutex> lock(m);
        return *planes[reinterpret_cast<uintptr_t>(h) - 1];
    }
    static int32_t HI_CALL Frame(HI_HDL h, const uint8_t* data, uint32_t length, uint64_t, PictureDesc* out,
                                 uint32_t) {
        if (!data) return HI_H264DEC_NEED_MORE;
        if (GetCurrentThreadId() == worker) ++workerFrames;
        if (length > 0 && data[0] == kRefused) return HI_H264DEC_ERR_DATA;
        Picture(Of(h).data(), out);
        return HI_H264DEC_OK;
    }
    static void HI_CALL Destroy(HI_HDL h) {
        std::vector<uint8_t>& p = Of(h);
        std::fill(p.begin(), p.end(), kMark);
        ++destroyed;
    }
    static void Picture(const uint8_t* planes, PictureDesc* out) {
        *out = PictureDesc{};
        out->y = planes;
        out->u = planes + kSide * kSide;
        out->v = out->u + kSide * kSide / 4;
        out->width = out->height = kSide;
        out->yStride = kSide;
        out->uvStride = kSide / 2;
        out->pictureFlag = HI_PICTURE_FRAME;
    }
};
std::mutex MarkingKit::m;
std::vector<std::unique_ptr<std::vector<uint8_t>>> MarkingKit::planes;
std::atomic<int> MarkingKit::destroyed{0};
std::atomic<DWORD> MarkingKit::worker{0};
std::atomic<int> MarkingKit::workerFrames{0};

// Holds the capture worker between decoding and writing until released.
struct WorkerGate {
    static HANDLE arrived, release;
    static void Pause() {
        MarkingKit::worker = GetCurrentThreadId();
        SetEvent(arrived);
        WaitForSingleObject(release, INFINITE);
    }
};
HANDLE WorkerGate::arrived = nullptr;
HANDLE WorkerGate::release = nullptr;

// The marking kit as the plain kit and the gate on the capture workers, while it lives.
class MarkingKitInstalled {
public:
    MarkingKitInstalled() : kit_(Lib().decoders.plain) {
        Lib().decoders.plain = HiKit{&MarkingKit::Create, &MarkingKit::Frame, &MarkingKit::Destroy};
        WorkerGate::arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        WorkerGate::release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        MarkingKit::worker = 0;
        MarkingKit::workerFrames = 0;
        CNetStreamPlay::capturePauseForTests = &WorkerGate::Pause;
    }
    // After the instances are gone: their decoders came from the marking kit.
    ~MarkingKitInstalled() {
        SetEvent(WorkerGate::release);
        CNetStreamPlay::capturePauseForTests = nullptr;
        Lib().decoders.plain = kit_;
        CloseHandle(WorkerGate::arrived);
        CloseHandle(WorkerGate::release);
    }
    // What a picture of the marking kit looks like when it was not marked.
    static rig::Image Grey() {
        const std::vector<uint8_t> grey(MarkingKit::kSide * MarkingKit::kSide * 3 / 2, MarkingKit::kGrey);
        PictureDesc pic;
        MarkingKit::Picture(grey.data(), &pic);
        rig::Image want;
        want.width = want.height = MarkingKit::kSide;
        want.pixels.resize(size_t(want.width) * want.height);
        YuvPlanes planes{pic.y, pic.u, pic.v, int(pic.yStride), int(pic.uvStride)};
        ConvertPicture(planes, want.width, want.height, reinterpret_cast<uint8_t*>(want.pixels.data()),
                       want.width * 4, SurfaceDepth::k32);
        return want;
    }

private:
    const HiKit kit_;
};

// The capture worker shares the decoder with the play engine, whose flush (on the timer thread)
// destroys it: the picture written is still the one the worker decoded.
TEST_F(PlayTest, AWindowlessCaptureWritesItsPictureThoughTheDecoderGoesMeanwhile) {
    const char* path = "screenshots\\qdplay_windowless_flushed.bmp";
    {
        MarkingKitInstalled kit;
        const unsigned h = QDPlayCreatePlayInstance(1);
        CaptureLog log;
        ASSERT_EQ(QDPlayRegisterBmpCapCallbackFun(h, &CaptureLog::Done, &log), kOk);
        ASSERT_EQ(QDPlayStartPlay(h), kOk);
        ASSERT_EQ(QDPlayCapturePicture(h, path), kOk);
        ASSERT_EQ(Input(h, frames[0]), kOk);
        const bool arrived = WaitForSingleObject(WorkerGate::arrived, 5000) == WAIT_OBJECT_0;
        EXPECT_TRUE(arrived) << "the worker decoded no picture";
        if (arrived) {
            const int before = MarkingKit::destroyed;
            EXPECT_EQ(QDPlaySetPlayMode(h, 2), kOk);
            EXPECT_TRUE(rig::PumpUntil([&] { return MarkingKit::destroyed > before; }, 5000)) << "no flush";
        }
        SetEvent(WorkerGate::release);
        EXPECT_TRUE(rig::PumpUntil([&] { return log.count() == 1; }, 5000));
        QDPlayDestroyPlayInstance(h);
    }
    EXPECT_TRUE(Same(ReadBmp(ReadFile(path)), MarkingKitInstalled::Grey()))
        << "the picture of a destroyed decoder was written";
}

// A window set while the worker runs hands the frames back to the play engine, which shows
// pictures of the same decoder, and shows them again while paused: the worker's end leaves that
// decoder alone.
TEST_F(PlayTest, AWindowSetDuringAWindowlessCaptureShowsItsPictureOnAfterTheCapture) {
    struct Draws {
        std::atomic<int> n{0};
        static void __stdcall Draw(HDC, unsigned, unsigned, void* user) { ++static_cast<Draws*>(user)->n; }
    } draws;
    HWND w = MakeWindow();
    std::vector<uint8_t> buffer(kBmpHeaderSize + MarkingKit::kSide * MarkingKit::kSide * 4);
    {
        MarkingKitInstalled kit;
        const unsigned h = QDPlayCreatePlayInstance(1);
        const auto instance = std::dynamic_pointer_cast<CNetStreamPlay>(FindInstance(h));
        ASSERT_TRUE(instance);
        CaptureLog log;
        ASSERT_EQ(QDPlayRegisterBmpCapCallbackFun(h, &CaptureLog::Done, &log), kOk);
        ASSERT_EQ(QDPlayStartPlay(h), kOk);
        ASSERT_EQ(QDPlayCapturePicture(h, "screenshots\\qdplay_windowless_then_window.bmp"), kOk);
        ASSERT_EQ(Input(h, frames[0]), kOk);
        EXPECT_EQ(WaitForSingleObject(WorkerGate::arrived, 5000), WAIT_OBJECT_0) << "the worker decoded no picture";
        ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
        ASSERT_EQ(QDPlayRegisterDrawFun(h, &Draws::Draw, &draws, 0), kOk);
        for (size_t i = 1; i < frames.size(); ++i) ASSERT_EQ(Input(h, frames[i]), kOk);
        EXPECT_TRUE(rig::PumpUntil([&] { return draws.n > 0; }, 5000)) << "the engine showed no picture";
        ASSERT_EQ(QDPlaySetPlayMode(h, kModePause), kOk);
        SetEvent(WorkerGate::release);
        EXPECT_TRUE(rig::PumpUntil([&] { return log.count() == 1 && !instance->CaptureWorkerRunning(); }, 5000));
        const int shown = draws.n;
        EXPECT_TRUE(rig::PumpUntil([&] { return draws.n >= shown + 2; }, 5000)) << "no picture shown again";
        EXPECT_EQ(QDPlayCapturePictureBuf(h, buffer.data()), kOk);
        QDPlayDestroyPlayInstance(h);
    }
    DestroyWindow(w);
    EXPECT_TRUE(Same(ReadBmp(buffer), MarkingKitInstalled::Grey())) << "a destroyed decoder's picture was shown";
}

// Once a window is set while the worker still has requests, the play engine alone takes the
// frames and decodes: the worker serves the rest from the picture the window shows. A frame that
// fails to decode, fed while the play is paused, then cannot destroy the decoder under the
// paused picture.
TEST_F(PlayTest, AWindowSetDuringAWindowlessCaptureLeavesTheFramesAndTheDecoderToThePlay) {
    struct Draws {
        std::atomic<int> n{0};
        static void __stdcall Draw(HDC, unsigned, unsigned, void* user) { ++static_cast<Draws*>(user)->n; }
    } draws;
    HWND w = MakeWindow();
    std::vector<uint8_t> buffer(kBmpHeaderSize + MarkingKit::kSide * MarkingKit::kSide * 4);
    const char* first = "screenshots\\qdplay_windowless_before_window.bmp";
    const char* second = "screenshots\\qdplay_windowless_after_window.bmp";
    Bytes refused = frames[1];
    refused[sizeof(NetFrameHeader)] = MarkingKit::kRefused;
    {
        MarkingKitInstalled kit;
        const unsigned h = QDPlayCreatePlayInstance(1);
        CaptureLog log;
        ASSERT_EQ(QDPlayRegisterBmpCapCallbackFun(h, &CaptureLog::Done, &log), kOk);
        ASSERT_EQ(QDPlayStartPlay(h), kOk);
        ASSERT_EQ(QDPlayCapturePicture(h, first), kOk);
        ASSERT_EQ(QDPlayCapturePicture(h, second), kOk);
        ASSERT_EQ(Input(h, frames[0]), kOk);
        EXPECT_EQ(WaitForSingleObject(WorkerGate::arrived, 5000), WAIT_OBJECT_0) << "the worker decoded no picture";
        const int before = MarkingKit::workerFrames;
        ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
        ASSERT_EQ(QDPlayRegisterDrawFun(h, &Draws::Draw, &draws, 0), kOk);
        ASSERT_EQ(Input(h, frames[1]), kOk);
        EXPECT_TRUE(rig::PumpUntil([&] { return draws.n > 0; }, 5000)) << "the engine showed no picture";
        ASSERT_EQ(QDPlaySetPlayMode(h, kModePause), kOk);
        SetEvent(WorkerGate::release);
        ASSERT_EQ(Input(h, refused), kOk);
        EXPECT_TRUE(rig::PumpUntil([&] { return log.count() == 2; }, 5000));
        const int shown = draws.n;
        EXPECT_TRUE(rig::PumpUntil([&] { return draws.n >= shown + 2; }, 5000)) << "no picture shown again";
        EXPECT_EQ(MarkingKit::workerFrames, before) << "the worker decoded after the window was set";
        EXPECT_EQ(QDPlayCapturePictureBuf(h, buffer.data()), kOk);
        QDPlayDestroyPlayInstance(h);
        std::lock_guard<std::mutex> lock(log.m);
        EXPECT_EQ(log.calls, (std::vector<std::string>{std::string("1 ") + first, std::string("1 ") + second}));
    }
    DestroyWindow(w);
    EXPECT_TRUE(Same(ReadBmp(buffer), MarkingKitInstalled::Grey())) << "a destroyed decoder's picture was shown";
    EXPECT_TRUE(Same(ReadBmp(ReadFile(second)), MarkingKitInstalled::Grey())) << "the window's picture";
}

// A draw callback stops or destroys its instance while a windowless capture's worker, started
// before the window was set, still runs: the call returns on the drawing thread, the worker ends
// and the instance goes.
TEST_F(PlayTest, ADrawingCallbackMayStopOrDestroyItsInstanceWhileTheCaptureWorkerRuns) {
    struct Case {
        const char* name;
        bool destroy;
    };
    HWND w = MakeWindow();
    for (const Case& c : {Case{"stop", false}, Case{"destroy", true}}) {
        struct Caller {
            unsigned h = 0;
            bool destroy = false;
            std::atomic<int> draws{0}, result{-1};
            std::atomic<bool> calling{false}, returned{false};
            static void __stdcall Draw(HDC, unsigned, unsigned, void* user) {
                auto* self = static_cast<Caller*>(user);
                if (++self->draws != 1) return;
                self->calling = true;
                self->result = self->destroy ? QDPlayDestroyPlayInstance(self->h) : QDPlayStopPlay(self->h);
                self->returned = true;
            }
        } caller;
        caller.destroy = c.destroy;
        MarkingKitInstalled kit;
        caller.h = QDPlayCreatePlayInstance(1);
        std::weak_ptr<CPlayInstance> alive = FindInstance(caller.h);
        ASSERT_EQ(QDPlayStartPlay(caller.h), kOk);
        ASSERT_EQ(QDPlayCapturePicture(caller.h, "screenshots\\qdplay_stopped_in_drawing_1.bmp"), kOk);
        ASSERT_EQ(QDPlayCapturePicture(caller.h, "screenshots\\qdplay_stopped_in_drawing_2.bmp"), kOk);
        ASSERT_EQ(Input(caller.h, frames[0]), kOk);
        EXPECT_EQ(WaitForSingleObject(WorkerGate::arrived, 5000), WAIT_OBJECT_0) << c.name << ": no picture";
        ASSERT_EQ(QDPlaySetPlayWnd(caller.h, w, 0), kOk);
        ASSERT_EQ(QDPlayRegisterDrawFun(caller.h, &Caller::Draw, &caller, 0), kOk);
        ASSERT_EQ(Input(caller.h, frames[1]), kOk);
        EXPECT_TRUE(rig::PumpUntil([&] { return caller.calling.load(); }, 5000)) << c.name << ": no drawing";
        SetEvent(WorkerGate::release);
        EXPECT_TRUE(rig::PumpUntil([&] { return caller.returned.load(); }, 5000)) << c.name;
        if (!caller.returned) return;  // the drawing thread and the worker wait for each other
        EXPECT_EQ(caller.result, kOk) << c.name;
        if (!c.destroy) QDPlayDestroyPlayInstance(caller.h);
        EXPECT_TRUE(rig::PumpUntil([&] { return alive.expired(); }, 5000)) << c.name << ": the instance stayed";
    }
    DestroyWindow(w);
}

// A paused play keeps showing its picture, which lives in the decoder. When its window goes, a
// capture runs without one and its end destroys that decoder: the engine forgets the picture,
// and once a window is set again the pause shows a picture decoded afresh.
TEST_F(PlayTest, APauseShowsNoPictureOfTheDecoderAWindowlessCaptureDestroyed) {
    struct Draws {
        std::atomic<int> n{0};
        static void __stdcall Draw(HDC, unsigned, unsigned, void* user) { ++static_cast<Draws*>(user)->n; }
    } draws;
    HWND w = MakeWindow();
    std::vector<uint8_t> buffer(kBmpHeaderSize + MarkingKit::kSide * MarkingKit::kSide * 4);
    {
        MarkingKitInstalled kit;
        SetEvent(WorkerGate::release);
        const unsigned h = QDPlayCreatePlayInstance(1);
        const auto instance = std::dynamic_pointer_cast<CNetStreamPlay>(FindInstance(h));
        ASSERT_TRUE(instance);
        CaptureLog log;
        ASSERT_EQ(QDPlayRegisterBmpCapCallbackFun(h, &CaptureLog::Done, &log), kOk);
        ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
        ASSERT_EQ(QDPlayRegisterDrawFun(h, &Draws::Draw, &draws, 0), kOk);
        ASSERT_EQ(QDPlayStartPlay(h), kOk);
        ASSERT_EQ(Input(h, frames[0]), kOk);
        EXPECT_TRUE(rig::PumpUntil([&] { return draws.n > 0; }, 5000)) << "the engine showed no picture";
        ASSERT_EQ(QDPlaySetPlayMode(h, kModePause), kOk);
        QDPlayInsertPlayWnd(h, w, 0, 0);
        const int destroyed = MarkingKit::destroyed;
        ASSERT_EQ(QDPlayCapturePicture(h, "screenshots\\qdplay_paused_windowless.bmp"), kOk);
        ASSERT_EQ(Input(h, frames[1]), kOk);
        EXPECT_TRUE(rig::PumpUntil([&] { return log.count() == 1 && !instance->CaptureWorkerRunning(); }, 5000));
        EXPECT_GT(MarkingKit::destroyed, destroyed) << "the capture's end left the decoder";
        const int shown = draws.n;
        ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
        ASSERT_EQ(Input(h, frames[2]), kOk);
        EXPECT_TRUE(rig::PumpUntil([&] { return draws.n > shown; }, 5000)) << "the pause showed no picture";
        EXPECT_EQ(QDPlayCapturePictureBuf(h, buffer.data()), kOk);
        QDPlayDestroyPlayInstance(h);
    }
    DestroyWindow(w);
    EXPECT_TRUE(Same(ReadBmp(buffer), MarkingKitInstalled::Grey())) << "a destroyed decoder's picture was shown";
}

// A caller that wants one snapshot ends the play from the capture callback: by the stop export
// or by destroying the instance. Both return on the worker, and the instance can still stop
// and go from another thread.
TEST_F(PlayTest, TheCaptureCallbackMayStopOrDestroyItsInstance) {
    struct Case {
        const char* name;
        bool destroy;
    };
    for (const Case& c : {Case{"stop", false}, Case{"destroy", true}}) {
        struct Caller {
            unsigned h = 0;
            bool destroy = false;
            std::atomic<int> calls{0};
            std::atomic<bool> returned{false};
            std::atomic<int> result{-1};
            static void __stdcall Done(int, const char*, void* user) {
                auto* self = static_cast<Caller*>(user);
                if (self->calls++ > 0) return;
                self->result = self->destroy ? QDPlayDestroyPlayInstance(self->h) : QDPlayStopPlay(self->h);
                self->returned = true;
            }
        } caller;
        caller.destroy = c.destroy;
        caller.h = QDPlayCreatePlayInstance(2);
        // The worker lets the instance go after the callback has returned.
        const std::weak_ptr<CPlayInstance> instance = FindInstance(caller.h);
        ASSERT_EQ(QDPlayRegisterBmpCapCallbackFun(caller.h, &Caller::Done, &caller), kOk);
        ASSERT_EQ(QDPlayStartPlay(caller.h), kOk);
        ASSERT_EQ(QDPlayCapturePicture(caller.h, "screenshots\\qdplay_snapshot_1.bmp"), kOk);
        ASSERT_EQ(QDPlayCapturePicture(caller.h, "screenshots\\qdplay_snapshot_2.bmp"), kOk);
        for (const Bytes& f : frames)
            if (caller.calls == 0) Input(caller.h, f);
        EXPECT_TRUE(rig::PumpUntil([&] { return caller.returned.load(); }, 5000)) << c.name;
        if (!caller.returned) return;  // the worker is stuck with the caller's state
        EXPECT_EQ(caller.result, kOk) << c.name;
        EXPECT_EQ(caller.calls, 1) << c.name << ": the second request went with the stop";
        if (!c.destroy) {
            EXPECT_EQ(QDPlayCapturePicture(caller.h, "screenshots\\qdplay_snapshot_3.bmp"), kFail) << "stopped";
            EXPECT_EQ(QDPlayStopPlay(caller.h), kOk);
            EXPECT_EQ(QDPlayDestroyPlayInstance(caller.h), kOk);
        }
        EXPECT_TRUE(rig::PumpUntil([&] { return instance.expired(); }, 5000)) << c.name << ": the instance stayed";
    }
}

// An instance may outlive its handle and the library's end: a capture worker or a step still
// holds it. Its decoder then frees what FFmpeg gave it, so FFmpeg stays loaded until then.
TEST_F(PlayTest, FfmpegStaysLoadedForAnInstanceThatOutlivesTheLibrary) {
    ASSERT_TRUE(GetModuleHandleW(L"avcodec-59.dll")) << "the library loads FFmpeg at start";
    const unsigned h = QDPlayCreatePlayInstance(2);
    std::shared_ptr<CPlayInstance> held = FindInstance(h);
    ASSERT_TRUE(held);
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    QDPlayDestroyPlayInstance(h);
    QDPlayDeinitPlayLib();
    const bool loaded = GetModuleHandleW(L"avcodec-59.dll") != nullptr;
    EXPECT_TRUE(loaded) << "FFmpeg went while an instance's decoder lived";
    // Ending the instance would call into the unloaded library: kept instead.
    if (!loaded) new std::shared_ptr<CPlayInstance>(std::move(held));
    held.reset();
    EXPECT_FALSE(GetModuleHandleW(L"avcodec-59.dll")) << "FFmpeg stayed after the last decoder";
}

// Replacing or removing the capture callback returns once a call in progress has returned.
// The call stays until the replacement waits for it, or has returned, which must not happen
// while it runs.
TEST_F(PlayTest, ReplacingTheCaptureCallbackWaitsForTheCallInProgress) {
    struct Slow {
        CNetStreamPlay* play = nullptr;
        std::atomic<bool> entered{false}, replaced{false}, replacedDuringCall{false}, left{false};
        static void __stdcall Done(int, const char*, void* user) {
            auto* self = static_cast<Slow*>(user);
            if (self->entered.exchange(true)) return;
            rig::PumpUntil(
                [&] { return self->replaced.load() || self->play->CaptureCallbackReplacementsWaiting() > 0; },
                10000);
            self->replacedDuringCall = self->replaced.load();
            self->left = true;
        }
    } slow;
    const unsigned h = QDPlayCreatePlayInstance(2);
    const std::shared_ptr<CPlayInstance> instance = FindInstance(h);
    slow.play = dynamic_cast<CNetStreamPlay*>(instance.get());
    ASSERT_NE(slow.play, nullptr);
    ASSERT_EQ(QDPlayRegisterBmpCapCallbackFun(h, &Slow::Done, &slow), kOk);
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    ASSERT_EQ(QDPlayCapturePicture(h, "screenshots\\qdplay_slow_callback.bmp"), kOk);
    for (const Bytes& f : frames)
        if (!slow.entered) Input(h, f);
    ASSERT_TRUE(rig::PumpUntil([&] { return slow.entered.load(); }, 5000));
    EXPECT_EQ(QDPlayRegisterBmpCapCallbackFun(h, nullptr, nullptr), kOk);
    slow.replaced = true;
    ASSERT_TRUE(rig::PumpUntil([&] { return slow.left.load(); }, 5000));
    EXPECT_FALSE(slow.replacedDuringCall);
    EXPECT_EQ(QDPlayStopPlay(h), kOk);
    QDPlayDestroyPlayInstance(h);
}

TEST_F(PlayTest, ASynchronisedMemberTakesFramesOnlyWhilePlaying) {
    HWND w = MakeWindow();
    unsigned h = QDPlayCreatePlayInstance(1);
    unsigned sync = QDPlayCreatePlayInstance(4);
    ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
    ASSERT_EQ(Input(h, frames[0]), kOk) << "not a member yet: queued before the start";
    ASSERT_EQ(QDPlayAddSyncPlayInstance(sync, h), kOk);
    EXPECT_EQ(Input(h, frames[1]), kFail) << "a member that does not play";
    EXPECT_EQ(QDPlayGetListFrameNum(h), 1);
    ASSERT_EQ(QDPlayStartPlay(sync), kOk);
    EXPECT_EQ(Input(h, frames[1]), kOk) << "playing";
    EXPECT_EQ(QDPlayStopPlay(sync), kOk);
    EXPECT_EQ(Input(h, frames[2]), kOk) << "the stop forgot the window: ignored";
    EXPECT_EQ(QDPlayGetListFrameNum(h), 0);
    ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
    EXPECT_EQ(Input(h, frames[2]), kFail) << "stopped again";
    QDPlayDestroyPlayInstance(sync);
    EXPECT_EQ(Input(h, frames[2]), kOk) << "no longer a member";
    QDPlayDestroyPlayInstance(h);
    DestroyWindow(w);
}

}  // namespace
}  // namespace qdplay
