// Play benchmarks under Wine, figures measured in one run:
//  1. Pipeline overhead: a D1 Main-profile stream without B-frames through QDPlayInputNetFrame
//     in direct mode into a window, against a bare decode loop over the same packets with the
//     same decoder settings, both in the process's CPU time; then the split of that pass on its
//     one thread (decode, keeping the picture, set-up, conversion, copy, present and the parts
//     of the present, the rest), from the library's own spans on one clock, so the parts add up.
//     Then the same without a draw callback, in that window and in one that shows the picture
//     1:1 (through the window's DC).
//  2. 4, 16 and 64 D1 streams at 25 fps in direct mode on walls of 2 x 2, 4 x 4 and 8 x 8
//     windows, fed from up to 8 threads, shown frames counted by the instances' own presents (no
//     draw callback, so plain pictures go through the window's DC as in the client): frames shown
//     per stream and second, then the process CPU time per shown frame against the bare decode's,
//     and against the same streams decoded bare on the wall's threads (as many decoders and
//     threads, the same pace and seconds, nothing shown; run before each wall), with that bare
//     wall's own CPU per frame: how much of the gap is the decode's own contention and how much
//     is showing. Then the frames' threads' time by part. Before them, presentation alone into
//     the wall's windows from 1 and 8 threads.
//  3. The same converted pixels shown through GDI (SetDIBitsToDevice into the window's DC, 1:1,
//     the picture converted and scaled to the window in one pass) next to DirectDraw's copy into
//     the surface and blit: for one window of a wall's, a quarter screen's and the picture's
//     own size, and for the 64 wall windows from 1 and 8 threads.
// Both for codec byte 0 (the decoder kit's stand-in) and 2 (FFmpeg).
// play_bench.exe [seconds of the wall run, default 5; 0 leaves the wall out]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "library.h"
#include "media.h"
#include "play_instance.h"
#include "qdplay/qdplay.h"
#include "qdplay/scale.h"
#include "window_renderer.h"

using namespace qdplay;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kW = 704, kH = 576;

double ThreadCpu() {
    FILETIME c, e, k, u;
    GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
    auto v = [](FILETIME f) { return double(uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 1e7; };
    return v(k) + v(u);
}

double ProcessCpu() {
    FILETIME c, e, k, u;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
    auto v = [](FILETIME f) { return double(uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 1e7; };
    return v(k) + v(u);
}

// The clip's access units as network frames of the codec byte, payloads padded for FFmpeg.
std::vector<Bytes> Frames(const std::vector<Bytes>& units, uint8_t codec) {
    std::vector<Bytes> out;
    uint32_t n = 0;
    for (const Bytes& u : units) {
        NetFrameHeader h = MakeFrameHeader(n == 0 ? kFrameI : kFrameP, uint32_t(u.size()));
        h.codec = codec;
        h.number = ++n;
        h.width = kW;
        h.height = kH;
        h.rateOrChannels = 25;
        Bytes f(sizeof h + u.size() + kPayloadPadding, 0);
        std::memcpy(f.data(), &h, sizeof h);
        std::memcpy(f.data() + sizeof h, u.data(), u.size());
        out.push_back(std::move(f));
    }
    return out;
}

const NetFrameHeader& Header(const Bytes& f) { return *reinterpret_cast<const NetFrameHeader*>(f.data()); }

template <class F>
F Sym(const char* name) {
    return reinterpret_cast<F>(Lib().decoders.ffmpegSymbol(name));
}

// One stream's bare decoder: FFmpeg's send/receive with the library's settings (one thread, no
// frame-threading delay) for codec byte 2, else the kit's decode call; nothing is shown.
class BareDecoder {
public:
    explicit BareDecoder(uint8_t codec) : codec_(codec) {
        if (codec_ != 2) {
            Hi264DecAttr attr = {};
            attr.widthMbs = kW / 16;
            attr.heightMbs = kH / 16;
            attr.bufferCount = 6;
            if (kit_.create) handle_ = kit_.create(&attr);
            return;
        }
        auto find = Sym<const AVCodec* (*)(AVCodecID)>("avcodec_find_decoder");
        auto alloc = Sym<AVCodecContext* (*)(const AVCodec*)>("avcodec_alloc_context3");
        auto open = Sym<int (*)(AVCodecContext*, const AVCodec*, AVDictionary**)>("avcodec_open2");
        send_ = Sym<int (*)(AVCodecContext*, const AVPacket*)>("avcodec_send_packet");
        receive_ = Sym<int (*)(AVCodecContext*, AVFrame*)>("avcodec_receive_frame");
        freeContext_ = Sym<void (*)(AVCodecContext**)>("avcodec_free_context");
        frameFree_ = Sym<void (*)(AVFrame**)>("av_frame_free");
        packetFree_ = Sym<void (*)(AVPacket**)>("av_packet_free");
        auto frameAlloc = Sym<AVFrame* (*)()>("av_frame_alloc");
        auto packetAlloc = Sym<AVPacket* (*)()>("av_packet_alloc");
        if (!find || !alloc || !open || !send_ || !receive_ || !freeContext_ || !frameAlloc || !frameFree_ ||
            !packetAlloc || !packetFree_)
            return;
        const AVCodec* codecDesc = find(AV_CODEC_ID_H264);
        if (!codecDesc || !(ctx_ = alloc(codecDesc))) return;
        ctx_->width = kW;
        ctx_->height = kH;
        ctx_->thread_count = 1;
        if (open(ctx_, codecDesc, nullptr) < 0) freeContext_(&ctx_);
        frame_ = frameAlloc();
        packet_ = packetAlloc();
    }
    ~BareDecoder() {
        if (handle_) kit_.destroy(handle_);
        if (packet_) packetFree_(&packet_);
        if (frame_) frameFree_(&frame_);
        if (ctx_) freeContext_(&ctx_);
    }
    BareDecoder(const BareDecoder&) = delete;
    BareDecoder& operator=(const BareDecoder&) = delete;

    bool ok() const { return codec_ == 2 ? ctx_ && frame_ && packet_ : handle_ != nullptr; }
    // True when the frame gave a picture.
    bool Decode(const Bytes& f) {
        const uint8_t* payload = f.data() + sizeof(NetFrameHeader);
        if (codec_ != 2) {
            PictureDesc pic;
            return handle_ && kit_.frame(handle_, payload, Header(f).length, 0, &pic, 0) == 0;
        }
        if (!ok()) return false;
        packet_->data = const_cast<uint8_t*>(payload);
        packet_->size = int(Header(f).length);
        return send_(ctx_, packet_) >= 0 && receive_(ctx_, frame_) >= 0;
    }

private:
    const uint8_t codec_;
    const HiKit& kit_ = Lib().decoders.plain;
    HI_HDL handle_ = nullptr;
    int (*send_)(AVCodecContext*, const AVPacket*) = nullptr;
    int (*receive_)(AVCodecContext*, AVFrame*) = nullptr;
    void (*freeContext_)(AVCodecContext**) = nullptr;
    void (*frameFree_)(AVFrame**) = nullptr;
    void (*packetFree_)(AVPacket**) = nullptr;
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

// The bare loop: one decoder over the frames `rounds` times on this thread. Returns the thread's
// CPU seconds (-1 without a decoder); pictures counts what came out.
double BareDecode(const std::vector<Bytes>& frames, int rounds, uint8_t codec, int* pictures) {
    *pictures = 0;
    BareDecoder decoder(codec);
    if (!decoder.ok()) return -1;
    const double t0 = ThreadCpu();
    for (int r = 0; r < rounds; ++r)
        for (const Bytes& f : frames) *pictures += decoder.Decode(f);
    return ThreadCpu() - t0;
}

// A wall's feeding: streams frames at 25 fps each, stream i fed by thread i % threads, every
// stream the clip from its start; until stop. feed(stream, frame) takes one frame.
class PacedFeeders {
public:
    template <class Feed>
    PacedFeeders(const std::vector<Bytes>& frames, int streams, int threads, Feed feed) {
        for (int t = 0; t < threads; ++t)
            threads_.emplace_back([this, &frames, streams, threads, feed, t] {
                const DWORD start = GetTickCount();
                for (size_t n = 0; !stop_; ++n) {
                    const Bytes& f = frames[n % frames.size()];
                    for (int i = t; i < streams; i += threads) feed(i, f);
                    const DWORD due = start + DWORD((n + 1) * 40);
                    const DWORD now = GetTickCount();
                    if (int32_t(due - now) > 0) Sleep(due - now);
                }
            });
    }
    ~PacedFeeders() { Stop(); }
    void Stop() {
        stop_ = true;
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

HWND MakeWindow(int x, int y, int w, int h) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PlayBench";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassW(&wc);
        registered = true;
    }
    HWND wnd = CreateWindowW(L"PlayBench", L"", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    return wnd;
}

void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

std::atomic<long> g_shown{0};
void __stdcall Counted(HDC, unsigned, unsigned, void* user) {
    ++g_shown;
    if (user) ++*static_cast<std::atomic<long>*>(user);
}

// Pumps until `count` pictures were shown (by the counter), or none was for two seconds.
void WaitShown(long count, const std::atomic<long>& shown = g_shown) {
    long last = -1;
    DWORD since = GetTickCount();
    while (shown < count && GetTickCount() - since < 2000) {
        Pump();
        Sleep(5);
        if (shown != last) {
            last = shown;
            since = GetTickCount();
        }
    }
}

// The renderers' and the present lock's clocks, read at once.
struct Clocks {
    int64_t decode = 0, save = 0, check = 0, prepare = 0, geometry = 0, format = 0, convert = 0, copy = 0, present = 0,
            overlay = 0, blit = 0, wait = 0, lock = 0;
    long decoded = 0, created = 0, converted = 0, presented = 0, gdi = 0;
    static Clocks Read() {
        const RenderTimes& r = RenderClock();
        const ddpresent::PresentTimes& p = ddpresent::PresentClock();
        Clocks c;
        c.decode = r.decode, c.save = r.save, c.check = r.check, c.prepare = r.prepare, c.convert = r.convert;
        c.geometry = r.geometry, c.format = r.format, c.copy = r.copy, c.lock = r.lock;
        c.present = r.present, c.overlay = r.overlay, c.blit = p.blit, c.wait = p.wait;
        c.decoded = r.decoded, c.created = r.created, c.converted = r.converted, c.presented = r.presented;
        c.gdi = r.gdi;
        return c;
    }
    static void Reset() {
        RenderClock().Reset();
        ddpresent::PresentClock().Reset();
    }
    // The parts outside the present; with the present, every span of a frame's thread.
    int64_t Steps() const { return decode + save + check + prepare + convert + copy + present; }
};

double Seconds(int64_t ticks) {
    static const double hz = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    return double(ticks) / hz;
}

// GDI's side of the comparison, summed over threads in performance-counter ticks: the
// conversion, and GetDC, SetDIBitsToDevice and ReleaseDC.
std::atomic<int64_t> g_gdiConvert{0}, g_gdiPresent{0};

// The converted picture of one window for GDI: where the DirectDraw path puts it (the client
// area less its one-pixel border), converted and scaled to that size in one pass, or at the
// picture's own size where that is the window's.
struct GdiWindow {
    HWND window = nullptr;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ScaledConverter scaler;

    explicit GdiWindow(HWND w) : window(w) {
        RECT rc{};
        GetClientRect(w, &rc);
        width = std::max(0, int(rc.right) - 2);
        height = std::max(0, int(rc.bottom) - 2);
        pixels.resize(size_t(width) * height * 4);
    }
    void Convert(const PictureDesc& pic) {
        RenderSpan span(g_gdiConvert);
        const YuvPlanes planes{pic.y, pic.u, pic.v, int(pic.yStride), int(pic.uvStride)};
        if (width == int(pic.width) && height == int(pic.height))
            ConvertPicture(planes, width, height, pixels.data(), width * 4, SurfaceDepth::k32);
        else
            scaler.Convert(planes, int(pic.width), int(pic.height), Rect{0, 0, int(pic.width), int(pic.height)},
                           pixels.data(), width * 4, width, height, SurfaceDepth::k32);
    }
    // False when the window has no DC or nothing was set.
    bool Present() {
        RenderSpan span(g_gdiPresent);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height;  // top-down rows
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        HDC dc = GetDC(window);
        if (!dc) return false;
        const int rows = SetDIBitsToDevice(dc, 1, 1, DWORD(width), DWORD(height), 0, 0, 0, UINT(height),
                                           pixels.data(), &bi, DIB_RGB_COLORS);
        ReleaseDC(window, dc);
        return rows > 0;
    }
};

// The split of the time spent on the frames' threads, per shown frame in ms: every part is a sum of
// spans that never overlap on one thread, measured on one clock, so they add up to the total; in
// a single pass on one thread the rest is what lies between the spans (the frame's input,
// its list, the library's bookkeeping).
void PrintSplit(const char* indent, const Clocks& c, long shown, double total) {
    const double n = std::max(shown, 1L) / 1000.0;
    std::printf("%s%7.3f  decode\n", indent, Seconds(c.decode) / n);
    std::printf("%s%7.3f  keeping the picture for repaints\n", indent, Seconds(c.save) / n);
    std::printf("%s%7.3f  is the window there and seen (IsWindow, IsWindowVisible, unseen check)\n", indent,
                Seconds(c.check) / n);
    std::printf("%s%7.3f  window and surface set-up (%ld made), of which:\n", indent, Seconds(c.prepare) / n, c.created);
    std::printf("%s%7.3f    the window's place (GetClientRect, ClientToScreen)\n", indent, Seconds(c.geometry) / n);
    std::printf("%s%7.3f    the surface's format (GetPixelFormat)\n", indent, Seconds(c.format) / n);
    std::printf("%s%7.3f  conversion (%ld pictures)\n", indent, Seconds(c.convert) / n, c.converted);
    std::printf("%s%7.3f  copy into the surface (lock, copy, unlock)\n", indent, Seconds(c.copy) / n);
    std::printf("%s%7.3f    the surface's IsLost, Lock and Unlock\n", indent, Seconds(c.lock) / n);
    std::printf("%s%7.3f  present (%ld, %ld of them into the window's DC), of which:\n", indent, Seconds(c.present) / n,
                c.presented, c.gdi);
    std::printf("%s%7.3f    texts and draw callback (the surface's GetDC and ReleaseDC)\n", indent,
                Seconds(c.overlay) / n);
    std::printf("%s%7.3f    waiting for the display's present lock\n", indent, Seconds(c.wait) / n);
    std::printf("%s%7.3f    blit onto the primary (Wine's DirectDraw, under that lock)\n", indent,
                Seconds(c.blit) / n);
    if (total > 0)
        std::printf("%s%7.3f  the rest (input, frame list, bookkeeping)\n", indent,
                    std::max(0.0, total - Seconds(c.Steps())) / n);
}

// Returns the bare decode's CPU seconds per picture. oneToOne: the window 2 pixels larger than
// the picture, which shows it 1:1 inside its border. callback: shown pictures counted by a draw
// callback (which keeps every present on DirectDraw), else by the renderers' presents; without
// it a 1:1 picture goes into the window's DC.
double Pipeline(const std::vector<Bytes>& frames, uint8_t codec, bool oneToOne = false, bool callback = true) {
    const int rounds = 50;
    int bare = 0;
    const double tBare = BareDecode(frames, rounds, codec, &bare);

    // The whole pipeline through the export, the least of three passes by the process's CPU;
    // the clock starts once its first picture was shown (its DirectDraw objects made). In direct
    // mode every step runs on the feeding thread inside QDPlayInputNetFrame, so the split of
    // that pass is measured on this thread by the library's own spans: parts of one pass on one
    // clock, which add up to the pass's time. (Before, each part was the difference of separate
    // passes' CPU times, and the parts' noise made the remainder negative.)
    HWND wnd = oneToOne ? MakeWindow(0, 0, kW + 2, kH + 2) : MakeWindow(0, 0, kW, kH);
    double tPipe = 1e9, tWall = 0;
    long pipeShown = 0;
    Clocks split;
    for (int repeat = 0; repeat < 3; ++repeat) {
        unsigned h = QDPlayCreatePlayInstance(2);
        QDPlaySetPlayWnd(h, wnd, 0);
        std::atomic<long>& shown = callback ? g_shown : RenderClock().presented;
        if (callback) QDPlayRegisterDrawFun(h, &Counted, nullptr, 0);
        QDPlayStartPlay(h);
        shown = 0;
        for (size_t i = 0; i < frames.size() && shown == 0; ++i) {
            QDPlayInputNetFrame(h, const_cast<unsigned char*>(frames[i].data()), int(frames[i].size() - kPayloadPadding));
            WaitShown(1, shown);
        }
        shown = 0;
        Clocks::Reset();
        const double t0 = ProcessCpu();
        const int64_t w0 = RenderSpan::Now();
        for (int r = 0; r < rounds; ++r)
            for (const Bytes& f : frames)
                QDPlayInputNetFrame(h, const_cast<unsigned char*>(f.data()), int(f.size() - kPayloadPadding));
        const int64_t w1 = RenderSpan::Now();
        const Clocks c = Clocks::Read();
        WaitShown(bare, shown);
        const double t = ProcessCpu() - t0;
        if (t < tPipe) {
            tPipe = t;
            tWall = Seconds(w1 - w0);
            split = c;
            pipeShown = shown;
        }
        QDPlayStopPlay(h);
        QDPlayDestroyPlayInstance(h);
    }
    DestroyWindow(wnd);

    std::printf("pipeline codec %d%s%s: %d frames, %d pictures of the bare decode, %ld shown through the export\n",
                codec, oneToOne ? ", 1:1 window" : "", callback ? "" : ", no draw callback", int(frames.size()) * rounds,
                bare, pipeShown);
    std::printf("  bare decode %.3f s  pipeline %.3f s  ratio %.3f (goal <= 1.5)\n", tBare, tPipe,
                tBare > 0 ? tPipe / tBare : 0.0);
    std::printf("  split of that pass on the feeding thread, ms per shown frame (wall time, %.3f ms in all; bare "
                "decode's CPU %.3f ms):\n",
                1000 * tWall / std::max(pipeShown, 1L), 1000 * tBare / std::max(bare, 1));
    PrintSplit("  ", split, pipeShown, tWall);
    std::printf("  bare CPU per frame %.2f ms: %.2f cores for 64 x 25 frames/s\n", 1000 * tBare / std::max(bare, 1),
                1600 * tBare / std::max(bare, 1));
    return tBare / std::max(bare, 1);
}

// One D1 picture converted at full size, and converted and scaled in one pass to a window of
// the 8 x 8 wall (86 x 70 inside its border), of a 4 x 4 wall (174 x 142) and of a 2 x 2 split
// (350 x 286).
void Conversions(const std::vector<Bytes>& frames) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic{};
    bool got = false;
    for (const Bytes& f : frames)
        if ((got = dec.Decode(Header(f), f.data() + sizeof(NetFrameHeader), Header(f).length, &pic))) break;
    if (!got) return;
    const YuvPlanes planes{pic.y, pic.u, pic.v, int(pic.yStride), int(pic.uvStride)};
    const int n = 400;
    std::vector<uint8_t> out(size_t(kW) * kH * 4);
    double t0 = ThreadCpu();
    for (int i = 0; i < n; ++i) ConvertPicture(planes, kW, kH, out.data(), kW * 4, SurfaceDepth::k32);
    const double full = (ThreadCpu() - t0) / n;
    // The per-pixel reference of the same formula (the device SDK converted so before it shared
    // this conversion).
    t0 = ThreadCpu();
    for (int i = 0; i < n; ++i) ConvertPicture(planes, kW, kH, out.data(), kW * 4, SurfaceDepth::k32, false);
    const double pixelwise = (ThreadCpu() - t0) / n;
    std::printf("conversion of a D1 picture to 32 bits: per pixel %.3f ms, SSE2 %.3f ms (%.2f x)\n", 1000 * pixelwise,
                1000 * full, full / pixelwise);
    // The SSE2 path as the renderer takes it, and the per-pixel path it is tested against.
    ScaledConverter scaler, perPixel(false);
    double scaled[3], scaledPerPixel[3];
    const int sizes[3][2] = {{86, 70}, {174, 142}, {350, 286}};
    for (int k = 0; k < 3; ++k) {
        for (ScaledConverter* c : {&scaler, &perPixel}) {
            t0 = ThreadCpu();
            for (int i = 0; i < n; ++i)
                c->Convert(planes, kW, kH, Rect{0, 0, kW, kH}, out.data(), sizes[k][0] * 4, sizes[k][0], sizes[k][1],
                           SurfaceDepth::k32);
            (c == &scaler ? scaled : scaledPerPixel)[k] = (ThreadCpu() - t0) / n;
        }
    }
    std::printf("conversion of a D1 picture: full size %.3f ms; in one pass (SSE2; per pixel):\n", 1000 * full);
    for (int k = 0; k < 3; ++k)
        std::printf("  to %d x %d %.3f ms (%.2f x the full size); %.3f ms\n", sizes[k][0], sizes[k][1],
                    1000 * scaled[k], scaled[k] / full, 1000 * scaledPerPixel[k]);
    // Draw and present into windows of those sizes (and their borders), the thread's CPU: the
    // picture converted at its size and scaled by the blit, against the one pass.
    for (int k = 0; k < 3; ++k) {
        HWND wnd = MakeWindow(0, 0, sizes[k][0] + 2, sizes[k][1] + 2);
        double t[2];
        for (int mode = 0; mode < 2; ++mode) {
            WindowRenderer renderer(Lib().monitors);
            renderer.useScaledConversion(mode == 1);
            renderer.useGdiPresent(false);
            RenderSettings settings;
            if (renderer.Draw(wnd, pic, settings)) renderer.Present(settings);  // DirectDraw objects made
            t0 = ThreadCpu();
            for (int i = 0; i < n; ++i)
                if (renderer.Draw(wnd, pic, settings)) renderer.Present(settings);
            t[mode] = (ThreadCpu() - t0) / n;
            Pump();
        }
        // The same with a draw callback, which takes the surface's DC: what a present without
        // texts or callback no longer pays.
        double withCallback;
        {
            WindowRenderer renderer(Lib().monitors);
            RenderSettings settings;
            settings.drawFun = reinterpret_cast<void*>(&Counted);
            if (renderer.Draw(wnd, pic, settings)) renderer.Present(settings);
            t0 = ThreadCpu();
            for (int i = 0; i < n; ++i)
                if (renderer.Draw(wnd, pic, settings)) renderer.Present(settings);
            withCallback = (ThreadCpu() - t0) / n;
            Pump();
        }
        DestroyWindow(wnd);
        std::printf("  draw and present into %d x %d: full size and blit scaling %.3f ms, one pass %.3f ms (%.2f x); "
                    "full size with a draw callback (the surface's DC) %.3f ms (%.2f x without)\n",
                    sizes[k][0], sizes[k][1], 1000 * t[0], 1000 * t[1], t[1] / t[0], 1000 * withCallback,
                    withCallback / t[0]);
    }
}

// GDI against DirectDraw for one window at a time: wall windows (86 x 70 and 174 x 142 inside
// their borders), a quarter screen's (350 x 286) and one showing the picture at its own size (704 x 576), n
// pictures each, the least of three passes with the ways taken in turn: DirectDraw as the
// library draws by default (the picture converted at its size, the blit scales), DirectDraw with
// the one-pass scaled conversion (the surface and the blit at the window's size), and GDI with
// the same one-pass pixels. Per picture: the conversion, the copy and present (DirectDraw: the
// surface's Lock, copy and Unlock and the present with its blit; GDI: GetDC, SetDIBitsToDevice,
// ReleaseDC), both wall time on this thread, and the thread's CPU for all of it.
void GdiSingle(const std::vector<Bytes>& frames) {
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic{};
    bool got = false;
    for (const Bytes& f : frames)
        if ((got = dec.Decode(Header(f), f.data() + sizeof(NetFrameHeader), Header(f).length, &pic))) break;
    if (!got) return;
    const int n = 200;
    const int sizes[4][2] = {{86, 70}, {174, 142}, {350, 286}, {kW, kH}};
    struct Figures {
        double convert = 1e9, show = 1e9, cpu = 1e9;
        void Keep(double c, double s, double t) {
            convert = std::min(convert, c), show = std::min(show, s), cpu = std::min(cpu, t);
        }
    };
    for (const auto& size : sizes) {
        HWND wnd = MakeWindow(0, 0, size[0] + 2, size[1] + 2);
        const bool own = size[0] == kW && size[1] == kH;  // one pass is the full-size conversion here
        Figures f[3];  // DirectDraw full size, DirectDraw one pass, GDI one pass
        for (int pass = 0; pass < 3; ++pass) {
            for (int mode = 0; mode < 2; ++mode) {
                if (own && mode == 1) continue;
                WindowRenderer renderer(Lib().monitors);
                renderer.useScaledConversion(mode == 1);
                renderer.useGdiPresent(false);
                RenderSettings settings;
                if (renderer.Draw(wnd, pic, settings)) renderer.Present(settings);  // DirectDraw objects made
                Clocks::Reset();
                const double t0 = ThreadCpu();
                for (int i = 0; i < n; ++i)
                    if (renderer.Draw(wnd, pic, settings)) renderer.Present(settings);
                const double cpu = (ThreadCpu() - t0) / n;
                const Clocks c = Clocks::Read();
                f[mode].Keep(Seconds(c.convert) / n, Seconds(c.copy + c.present) / n, cpu);
                Pump();
            }
            GdiWindow gdi(wnd);
            gdi.Convert(pic);
            gdi.Present();
            g_gdiConvert = g_gdiPresent = 0;
            const double t0 = ThreadCpu();
            for (int i = 0; i < n; ++i) {
                gdi.Convert(pic);
                gdi.Present();
            }
            f[2].Keep(Seconds(g_gdiConvert) / n, Seconds(g_gdiPresent) / n, (ThreadCpu() - t0) / n);
            Pump();
        }
        if (own) f[1] = f[0];
        DestroyWindow(wnd);
        Pump();
        std::printf("GDI against DirectDraw, one window of %d x %d, ms a picture (conversion, copy and present, the "
                    "thread's CPU):\n",
                    size[0], size[1]);
        const char* names[3] = {"DirectDraw, full-size conversion, the blit scales", "DirectDraw, one-pass conversion",
                                "GDI SetDIBitsToDevice, one-pass conversion"};
        for (int m = 0; m < 3; ++m)
            if (!(own && m == 1))
                std::printf("  %-52s %.3f, %.3f, %.3f\n", names[m], 1e3 * f[m].convert, 1e3 * f[m].show, 1e3 * f[m].cpu);
        std::printf("  GDI's copy and present / DirectDraw's: %.2f x (one pass), %.2f x (full size); the thread's "
                    "CPU: %.2f x, %.2f x\n",
                    f[2].show / f[1].show, f[2].show / f[0].show, f[2].cpu / f[1].cpu, f[2].cpu / f[0].cpu);
    }
}

// Presentation alone: one decoded D1 picture drawn and presented over and over into the 64
// windows of the 8 x 8 wall, from 1 thread and from 8 (each with its share of the windows), 2 s
// each: pictures a second (the wall needs 1,600), the process's CPU per picture, and how much of
// the time the display's present lock was held. Whether presentation grows with threads.
void Presentation(const std::vector<Bytes>& frames) {
    constexpr int kSide = 8, kWindows = kSide * kSide;
    StreamDecoder dec(Lib().decoders);
    PictureDesc pic{};
    bool got = false;
    for (const Bytes& f : frames)
        if ((got = dec.Decode(Header(f), f.data() + sizeof(NetFrameHeader), Header(f).length, &pic))) break;
    if (!got) return;
    const int cw = kW / kSide, ch = kH / kSide;
    std::vector<HWND> windows;
    for (int i = 0; i < kWindows; ++i) windows.push_back(MakeWindow((i % kSide) * cw, (i / kSide) * ch, cw, ch));
    // What the process spends doing nothing (the library's timers, the window pump), part of
    // every CPU figure below.
    {
        const double cpu0 = ProcessCpu();
        const DWORD t0 = GetTickCount();
        while (GetTickCount() - t0 < 2000) {
            Pump();
            Sleep(10);
        }
        std::printf("process CPU while idle: %.3f cores\n", (ProcessCpu() - cpu0) / ((GetTickCount() - t0) / 1000.0));
    }
    // What asking about a window costs on this wall (the calls of every picture, and the unseen
    // check every 100 ms a window), each the least of three passes over the 64 windows.
    {
        auto each = [&](auto&& ask) {
            double best = 1e9;
            for (int pass = 0; pass < 3; ++pass) {
                const int64_t t0 = RenderSpan::Now();
                for (int r = 0; r < 20; ++r)
                    for (HWND w : windows) ask(w);
                best = std::min(best, Seconds(RenderSpan::Now() - t0) / (20.0 * kWindows));
            }
            return 1e3 * best;
        };
        RECT rc;
        POINT pt{};
        const double visible = each([](HWND w) { return IsWindow(w) && IsWindowVisible(w); });
        const double place = each([&](HWND w) { return GetClientRect(w, &rc) && ClientToScreen(w, &pt); });
        const double unseen = each([](HWND w) { return vistrel::WindowUnseen(w); });
        // As the renderers ask: a watch's question, the windows' listing shared between watches.
        const double watched = each([](HWND w) { return vistrel::UnseenWatch(100).Unseen(w, GetTickCount()); });
        std::printf("asking about a wall window: IsWindow and IsWindowVisible %.4f ms, GetClientRect and ClientToScreen "
                    "%.4f ms, the unseen check %.4f ms (a watch's, with the shared listing: %.4f ms)\n",
                    visible, place, unseen, watched);
    }
    LARGE_INTEGER hz;
    QueryPerformanceFrequency(&hz);
    // Four ways into the same windows: DirectDraw as the library draws by default (full-size
    // conversion, the blit scales), DirectDraw with the one-pass conversion, GDI with the same
    // one-pass pixels, and the renderer with the one-pass conversion through its own GDI path
    // (its checks and set-up included); each from 1 and 8 threads. Copy and present: DirectDraw's copy into
    // the surface and present spans, GDI's GetDC, SetDIBitsToDevice and ReleaseDC; wall time
    // summed over the threads.
    const char* names[4] = {"DirectDraw, full-size conversion", "DirectDraw, one-pass conversion",
                            "GDI SetDIBitsToDevice, one-pass conversion", "the renderer's GDI path, one-pass conversion"};
    double rate[4][2] = {}, show[4][2] = {}, cpu[4][2] = {};
    for (int mode = 0; mode < 4; ++mode)
        for (int k = 0; k < 2; ++k) {
            const int threads = k == 0 ? 1 : 8;
            std::vector<std::unique_ptr<WindowRenderer>> renderers;
            std::vector<std::unique_ptr<GdiWindow>> gdi;
            std::vector<RenderSettings> settings(kWindows);
            for (int i = 0; i < kWindows; ++i) {
                if (mode == 2) {
                    gdi.push_back(std::make_unique<GdiWindow>(windows[i]));
                    gdi[i]->Convert(pic);
                    gdi[i]->Present();
                    continue;
                }
                renderers.push_back(std::make_unique<WindowRenderer>(Lib().monitors));
                renderers[i]->useScaledConversion(mode == 1 || mode == 3);
                renderers[i]->useGdiPresent(mode == 3);
                if (renderers[i]->Draw(windows[i], pic, settings[i])) renderers[i]->Present(settings[i]);
            }
            std::atomic<bool> stop{false};
            std::atomic<long> shown{0};
            Clocks::Reset();
            g_gdiConvert = g_gdiPresent = 0;
            const double cpu0 = ProcessCpu();
            const DWORD t0 = GetTickCount();
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; ++t)
                pool.emplace_back([&, t] {
                    while (!stop)
                        for (int i = t; i < kWindows && !stop; i += threads) {
                            if (mode == 2) {
                                gdi[i]->Convert(pic);
                                if (gdi[i]->Present()) ++shown;
                            } else if (renderers[i]->Draw(windows[i], pic, settings[i]) &&
                                       renderers[i]->Present(settings[i])) {
                                ++shown;
                            }
                        }
                });
            while (GetTickCount() - t0 < 2000) {
                Pump();
                Sleep(10);
            }
            stop = true;
            for (auto& th : pool) th.join();
            const double wall = (GetTickCount() - t0) / 1000.0, used = ProcessCpu() - cpu0;
            const long pictures = std::max(1L, shown.load());
            const Clocks c = Clocks::Read();
            rate[mode][k] = shown / wall;
            cpu[mode][k] = 1000 * used / pictures;
            show[mode][k] = 1000 * (mode == 2 ? Seconds(g_gdiPresent) : Seconds(c.copy + c.present)) / pictures;
            const double convert = 1000 * (mode == 2 ? Seconds(g_gdiConvert) : Seconds(c.convert)) / pictures;
            if (mode == 0)
                std::printf("presentation alone into the 64 wall windows, %d thread%s: %.0f pictures a second (%.2f of "
                            "1,600), CPU %.3f ms a picture, present lock held %.2f s per s\n",
                            threads, threads == 1 ? "" : "s", rate[mode][k], rate[mode][k] / 1600, cpu[mode][k],
                            double(ddpresent::PresentClock().blit) / double(hz.QuadPart) / wall);
            std::printf("  %s, %d thread%s: %.0f pictures a second, CPU %.3f ms a picture; conversion %.3f, copy "
                        "and present %.3f ms a picture\n",
                        names[mode], threads, threads == 1 ? "" : "s", rate[mode][k], cpu[mode][k], convert,
                        show[mode][k]);
            Pump();
        }
    std::printf("  8 threads / 1 thread: %.2f x\n", rate[0][0] > 0 ? rate[0][1] / rate[0][0] : 0.0);
    for (int k = 0; k < 2; ++k)
        std::printf("  GDI against DirectDraw with the same pixels, %d thread%s: copy and present %.2f x, pictures a "
                    "second %.2f x, CPU a picture %.2f x (against full-size DirectDraw: %.2f x, %.2f x, %.2f x)\n",
                    k == 0 ? 1 : 8, k == 0 ? "" : "s", show[2][k] / show[1][k], rate[2][k] / rate[1][k],
                    cpu[2][k] / cpu[1][k], show[2][k] / show[0][k], rate[2][k] / rate[0][k], cpu[2][k] / cpu[0][k]);
    for (HWND w : windows) DestroyWindow(w);
    Pump();
}

// Pumps this thread's messages for `seconds`; returns the wall time taken and sets *cpu to the
// process's CPU seconds meanwhile.
double PumpFor(int seconds, double* cpu) {
    const double cpu0 = ProcessCpu();
    const DWORD wall0 = GetTickCount();
    while (GetTickCount() - wall0 < DWORD(seconds) * 1000) {
        Pump();
        Sleep(10);
    }
    *cpu = ProcessCpu() - cpu0;
    return (GetTickCount() - wall0) / 1000.0;
}

// The wall's decode alone: as many streams, each with its own bare decoder, fed from as many
// threads at the same pace for the same seconds, nothing shown. The clock starts once every
// stream has decoded a picture.
struct BareWallFigures {
    double perFrame = 0;  // the process's CPU seconds per decoded frame
    double cores = 0;
    double rate = 0;  // decoded frames per stream and second
};

BareWallFigures BareWall(const std::vector<Bytes>& frames, uint8_t codec, int seconds, int streams, int threads) {
    std::vector<std::unique_ptr<BareDecoder>> decoders;
    for (int i = 0; i < streams; ++i) {
        decoders.push_back(std::make_unique<BareDecoder>(codec));
        if (!decoders.back()->ok()) return {};
    }
    std::unique_ptr<std::atomic<long>[]> decoded(new std::atomic<long>[size_t(streams)]);
    for (int i = 0; i < streams; ++i) decoded[i] = 0;
    auto decodedSoFar = [&] {
        long n = 0;
        for (int i = 0; i < streams; ++i) n += decoded[i];
        return n;
    };
    PacedFeeders feeders(frames, streams, threads,
                         [&](int i, const Bytes& f) { decoded[i] += decoders[i]->Decode(f); });
    for (;;) {
        int waiting = 0;
        for (int i = 0; i < streams; ++i) waiting += decoded[i] == 0;
        if (!waiting) break;
        Pump();
        Sleep(10);
    }
    const long decoded0 = decodedSoFar();
    double cpu = 0;
    const double wall = PumpFor(seconds, &cpu);
    const long n = decodedSoFar() - decoded0;
    feeders.Stop();
    BareWallFigures f;
    f.perFrame = cpu / std::max(n, 1L);
    f.cores = cpu / wall;
    f.rate = n / wall / streams;
    return f;
}

// side x side D1 streams at 25 fps on a wall of as many windows (8 x 8: 88 x 72 each), fed from
// up to 8 threads: frames shown per stream and second first, then the process's CPU per shown
// frame against the bare decode's and against the bare wall's (BareWall, run first), then where
// the frames' threads spent their time.
void Wall(const std::vector<Bytes>& frames, uint8_t codec, int seconds, double barePerFrame, int side) {
    const int kStreams = side * side, kThreads = std::min(8, kStreams);
    const BareWallFigures bare = BareWall(frames, codec, seconds, kStreams, kThreads);
    const int cw = kW / side, ch = kH / side;
    std::vector<HWND> windows;
    std::vector<unsigned> handles;
    for (int i = 0; i < kStreams; ++i) {
        HWND w = MakeWindow((i % side) * cw, (i / side) * ch, cw, ch);
        unsigned h = QDPlayCreatePlayInstance(2);
        QDPlaySetPlayWnd(h, w, 0);
        QDPlayStartPlay(h);
        windows.push_back(w);
        handles.push_back(h);
    }
    PacedFeeders feeders(frames, kStreams, kThreads, [&](int i, const Bytes& f) {
        QDPlayInputNetFrame(handles[i], const_cast<unsigned char*>(f.data()), int(f.size() - kPayloadPadding));
    });
    // The clock starts once every window has shown a picture: a window's first drawing makes
    // its clipper and surfaces (and the first window the shared display), which is no part
    // of the steady wall.
    // Shown pictures are the instances' own presents: a draw callback would keep every present
    // on DirectDraw, which is not the way operators' windows go.
    std::vector<std::shared_ptr<CNetStreamPlay>> instances;
    for (unsigned h : handles) instances.push_back(std::dynamic_pointer_cast<CNetStreamPlay>(FindInstance(h)));
    auto shownSoFar = [&] {
        long n = 0;
        for (const auto& p : instances) n += p ? p->presentedPictures() : 0;
        return n;
    };
    const long made0 = ddpresent::Display::Made();
    const DWORD warm0 = GetTickCount();
    for (;;) {
        int waiting = 0;
        for (const auto& p : instances) waiting += !p || p->presentedPictures() == 0;
        if (!waiting) break;
        Pump();
        Sleep(10);
    }
    std::printf("wall codec %d, %d x %d: every window showed its first picture after %.1f s (%ld DirectDraw objects "
                "made)\n",
                codec, side, side, (GetTickCount() - warm0) / 1000.0, ddpresent::Display::Made() - made0);
    const long shown0 = shownSoFar();
    Clocks::Reset();
    double cpu = 0;
    const double wall = PumpFor(seconds, &cpu);
    const long shown = shownSoFar() - shown0;
    const Clocks c = Clocks::Read();
    feeders.Stop();
    instances.clear();
    for (int i = 0; i < kStreams; ++i) {
        QDPlayStopPlay(handles[i]);
        QDPlayDestroyPlayInstance(handles[i]);
        DestroyWindow(windows[i]);
    }
    Pump();
    const double perFrame = cpu / std::max(shown, 1L);
    std::printf("wall codec %d, %d streams, %.1f s: %.1f frames shown per stream and second (goal 25)\n", codec,
                kStreams, wall, shown / wall / kStreams);
    std::printf("  CPU per shown frame %.2f ms, %.2f x the bare decode's (goal <= 1.3); %.2f cores\n",
                1000 * perFrame, barePerFrame > 0 ? perFrame / barePerFrame : 0.0, cpu / wall);
    std::printf("  %.2f x the same streams decoded bare on the wall's threads (%.2f ms of CPU per decoded frame, "
                "%.2f x the bare decode's; %.2f cores, %.1f frames per stream and second); showing and the "
                "library's steps %.2f ms a frame\n",
                bare.perFrame > 0 ? perFrame / bare.perFrame : 0.0, 1000 * bare.perFrame,
                barePerFrame > 0 ? bare.perFrame / barePerFrame : 0.0, bare.cores, bare.rate,
                1000 * (perFrame - bare.perFrame));
    std::printf("  the frames' threads' wall time, ms per shown frame, summed over threads (%.3f in all):\n",
                1000 * Seconds(c.Steps()) / std::max(shown, 1L));
    PrintSplit("  ", c, shown, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (QDPlayInitPlayLib() != 0) {
        std::printf("the library did not start\n");
        return 1;
    }
    const std::vector<Bytes> units = hisi_test::AccessUnits(hisi_test::ReadMedia("d1.h264"));
    if (units.empty()) return 1;
    for (uint8_t codec : {uint8_t(0), uint8_t(2)}) {
        const std::vector<Bytes> frames = Frames(units, codec);
        if (codec == 0) Conversions(frames);
        if (codec == 0) Presentation(frames);
        if (codec == 0) GdiSingle(frames);
        const double barePerFrame = Pipeline(frames, codec);
        // Without the draw callback: a 1:1 window through the window's DC against DirectDraw.
        Pipeline(frames, codec, false, false);
        Pipeline(frames, codec, true, false);
        if (seconds > 0)
            for (int side : {2, 4, 8}) Wall(frames, codec, seconds, barePerFrame, side);
        std::fflush(stdout);
    }
    QDPlayDeinitPlayLib();
    return 0;
}
