// Draws decoded pictures into one window of an instance through DirectDraw 7: per monitor the
// window overlaps, the monitor's shared display (one DirectDraw object and primary surface for
// every window, ddpresent::Display), a clipper to the window and an off-screen surface of the
// picture in the display's format; the picture is converted, then blitted scaled into the
// window. Called under the instance's render lock on the drawing thread; only the blit onto
// the primary takes a lock that other windows share. Owns its clipper and surfaces (released
// by Release, on a DirectDraw failure that restoring does not mend and when the window leaves
// a monitor).
// A plain picture (converted at the size it shows, 32 bits, one monitor, no mirror, texts,
// draw callback or capture) is put into the window's DC with SetDIBitsToDevice instead: under
// Wine that costs a quarter to a half of the surface's Lock, copy and Unlock and the blit.
// The surfaces stay made, so a picture that is no longer plain goes through DirectDraw again.
#pragma once
#include <windows.h>
#include <ddraw.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ddpresent/display.h"
#include "library.h"
#include "qdplay/colour.h"
#include "qdplay/geometry.h"
#include "qdplay/render_settings.h"
#include "qdplay/scale.h"
#include "vistrel/window_seen.h"

namespace qdplay {

// Wall time every stream instance and renderer spent, summed over their threads, in
// performance-counter ticks: decoding, keeping the picture for repaints, asking whether the
// window is there and seen, setting up displays, clippers and surfaces (of which asking the
// window's place, and asking the surface's format), converting, copying into the surfaces (of
// which the surface's calls), and
// presenting (of which drawing texts and the caller's drawing; the blit onto the primary and
// the wait for it are ddpresent::PresentClock's). The spans of one thread never overlap, but
// for the parts marked "of which". For benchmarks.
struct RenderTimes {
    std::atomic<int64_t> decode{0}, save{0}, check{0}, prepare{0}, convert{0}, copy{0}, present{0}, overlay{0};
    std::atomic<int64_t> geometry{0}, format{0};  // of prepare
    std::atomic<int64_t> lock{0};                 // of copy: the surface's IsLost, Lock and Unlock
    std::atomic<long> decoded{0}, created{0}, converted{0}, presented{0}, unseen{0}, restored{0};
    std::atomic<long> overlaid{0};  // presents that took the surface's DC for texts or the callback
    std::atomic<long> formats{0};   // surface formats asked
    std::atomic<long> gdi{0};       // presents through the window's DC
    void Reset() {
        decode = save = check = prepare = convert = copy = present = overlay = geometry = format = lock = 0;
        decoded = created = converted = presented = unseen = restored = overlaid = formats = gdi = 0;
    }
};
RenderTimes& RenderClock();

// Adds the wall time from its making to its end to a counter of RenderClock().
class RenderSpan {
public:
    explicit RenderSpan(std::atomic<int64_t>& to) : to_(to), t0_(Now()) {}
    ~RenderSpan() { to_ += Now() - t0_; }
    RenderSpan(const RenderSpan&) = delete;
    RenderSpan& operator=(const RenderSpan&) = delete;
    static int64_t Now() {
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        return t.QuadPart;
    }

private:
    std::atomic<int64_t>& to_;
    int64_t t0_;
};

class WindowRenderer {
public:
    explicit WindowRenderer(const std::vector<Monitor>& monitors);
    ~WindowRenderer();
    WindowRenderer(const WindowRenderer&) = delete;
    WindowRenderer& operator=(const WindowRenderer&) = delete;

    // Converts the picture into the surfaces of every monitor the window is on; with save, keeps
    // a copy for repaints and captures. With the scaled conversion on, where the window shows
    // the picture at half its pixels or fewer, the picture is converted to the window's size;
    // otherwise (and for captures) at its own.
    // False when nothing was drawn (window hidden, minimised or covered by other windows unless
    // a capture waits, DirectDraw failure: everything is released). Clears the settings'
    // relayout flag, may set erase. Lost surfaces are restored and written again.
    bool Draw(HWND window, const PictureDesc& picture, RenderSettings& settings, bool save = false);
    // Draws the saved copy again into the window drawn into last, without saving; false when
    // there is none.
    bool DrawSaved(RenderSettings& settings);
    // Erases the window when asked, runs the capture hook, then blits the converted picture into
    // the window; lost surfaces are restored, refilled and blitted again once; false on a
    // DirectDraw failure (everything is released). A plain picture goes into the window's DC
    // instead; false when the window has no DC any more (destroyed: everything is released) or
    // GDI set nothing.
    bool Present(RenderSettings& settings);
    // Forgets the window and picture and releases its clippers and surfaces and its hold on the
    // displays (the saved copy stays).
    void Release();
    // The owner's mark of a stop asked from a draw function: once it is set, Present calls the
    // draw function no more (not for a further monitor of the window, nor for a lost surface's
    // second try) and presents on no further monitor. Null: none.
    void SetStopMark(const std::atomic<bool>* stopping) { stopping_ = stopping; }
    // Whether the caller's draw function runs: the picture surface's DC is out, so Draw, DrawSaved
    // and Present called from that function return false and change nothing.
    bool overlaying() const { return overlaying_; }

    // Called by Present, before any text or drawing lands on the picture, with the converted
    // picture of the first monitor (pixels at pitch, bytesPerPixel each); cleared after the call.
    using CaptureHook = std::function<void(const uint8_t* pixels, int pitch, int width, int height, int bytesPerPixel)>;
    void SetCapture(CaptureHook hook) { capture_ = std::move(hook); }

    // Of the first monitor's converted picture.
    int bytesPerPixel() const;
    int pictureWidth() const { return width_; }
    int pictureHeight() const { return height_; }
    // Size of the first monitor's converted picture: the window's part or the picture's own.
    int surfaceWidth() const;
    int surfaceHeight() const;
    bool hasSavedPicture() const { return !saved_.empty(); }
    const PictureDesc& savedPicture() const { return savedDesc_; }
    // Tests: the DirectDraw object the window is drawn through (of its first monitor); null
    // before its first picture.
    IDirectDraw7* directDraw() const;
    // Tests: behave as a driver that cannot stretch (through a surface of the destination size).
    void forceStretchSurface(bool on) { forceStretch_ = on; }
    // Converts and scales in one pass for every window showing at most half the picture's
    // pixels (on), or never (off). By default only for plain pictures (no draw callback or
    // text slot, which draw in picture pixels, and no mirror) in windows at most kScaledFrom
    // times smaller than the shown part each way (a window of a 4 x 4 wall of D1 or smaller):
    // there the one pass with the window's DC costs no more CPU than the full-size conversion
    // with DirectDraw's copy and blit, and the wall presents without the display's lock.
    static constexpr int kScaledFrom = 4;
    void useScaledConversion(bool on) { scaledConversion_ = on ? Scaling::kOn : Scaling::kOff; }
    // Plain pictures through the window's DC (on by default); off: every picture through
    // DirectDraw.
    void useGdiPresent(bool on) { gdiPresent_ = on; }
    // Whether the last Draw left its picture for the window's DC.
    bool drawnForGdi() const { return gdi_; }
    // Tests: makes the picture surface of the target-th monitor in place of the display.
    using SurfaceMaker = std::function<IDirectDrawSurface7*(ddpresent::Display& display, size_t target, int width,
                                                            int height)>;
    void makeSurfacesWith(SurfaceMaker maker) { makeSurface_ = std::move(maker); }

private:
    struct Target {
        Monitor monitor{};  // a copy: the library's list is replaced when it starts again
        std::shared_ptr<ddpresent::Display> display;
        IDirectDrawClipper* clipper = nullptr;
        IDirectDrawSurface7* picture = nullptr;
        IDirectDrawSurface7* stretch = nullptr;
        Rect stretchRect;
        Rect window;  // in the monitor's coordinates
        // What the picture surface holds: part of the picture scaled to out (scaled), or the
        // whole picture; its size.
        bool scaled = false;
        Rect part;
        int outWidth = 0, outHeight = 0;
        SurfaceDepth depth = SurfaceDepth::k32;  // of picture, asked when it is made
        // The monitor's depth is one the conversion cannot write: no surface until the display
        // is replaced or the window moves.
        bool unsupported = false;
        std::vector<uint8_t> pixels;  // the conversion, rows of outWidth pixels
    };
    // Where the target shows the picture: source part and destination in the monitor.
    void Place(const Target& t, const RenderSettings& settings, Rect* src, Rect* dst) const;
    bool Prepare(HWND window, int width, int height, RenderSettings& settings);
    void Save(const PictureDesc& picture);
    bool CreateTarget(Target& t, HWND window);
    static void ReleaseTarget(Target& t);
    // Writes the converted pixels into the picture surface, restoring it when lost.
    HRESULT Upload(Target& t);
    // Texts, capture and the blits of one target.
    HRESULT PresentTarget(Target& t, RenderSettings& settings, CaptureHook& capture);
    void Overlay(const Target& t, const RenderSettings& settings);
    // The one target a plain picture goes through to the window's DC; null when the picture is
    // not plain.
    const Target* GdiTarget(const RenderSettings& settings) const;
    bool PresentGdi(const Target& t, const RenderSettings& settings);

    std::vector<Target> targets_;
    HWND window_ = nullptr;
    Rect windowRect_;  // client area on the desktop
    int width_ = 0, height_ = 0;
    bool forceStretch_ = false;
    enum class Scaling { kSmallWindows, kOn, kOff } scaledConversion_ = Scaling::kSmallWindows;
    bool gdiPresent_ = true;
    const std::atomic<bool>* stopping_ = nullptr;
    bool Stopping() const { return stopping_ && *stopping_; }
    bool gdi_ = false;  // the last Draw converted for the window's DC and left the surface as it was
    bool overlaying_ = false;
    std::vector<uint8_t> saved_;  // Y, U and V planes of the last saved picture
    PictureDesc savedDesc_{};     // its description, planes pointing into saved_
    CaptureHook capture_;
    SurfaceMaker makeSurface_;
    ScaledConverter scaler_;
    vistrel::UnseenWatch unseen_;
};

}  // namespace qdplay
