// The DirectDraw display a module's windows share: per monitor device one DirectDraw object
// and one primary surface, made at the first picture of the first window and used by every
// window after it; each window keeps its own clipper and off-screen surfaces made from it.
// Any thread may call; a window's own surfaces are its caller's to keep apart. The primary's
// clipper is chosen per blit, so a blit onto it takes the display's present lock, the only
// lock its windows share (under Wine's software DirectDraw each DirectDraw call is serialised
// in the process anyway).
// Lost surfaces: a blit onto a lost primary restores it once and blits again; a primary that
// cannot be restored (the display mode changed) retires the display, and Of makes a new one
// whose windows remake their surfaces.
#pragma once
#include <windows.h>
#include <ddraw.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ddpresent {

// Summed over every display and thread, in performance-counter ticks: waiting for a present
// lock, and blitting under it. For benchmarks.
struct PresentTimes {
    std::atomic<int64_t> wait{0}, blit{0};
    std::atomic<long> blits{0};
    void Reset() {
        wait = blit = 0;
        blits = 0;
    }
};
PresentTimes& PresentClock();

class Display {
public:
    // The display of a monitor device (all-zero GUID: the primary display); made on the first
    // call and after a retirement, then the same object. Null when DirectDraw fails (the next
    // call tries again).
    static std::shared_ptr<Display> Of(const GUID& device);
    // Lets go of every display; windows keep theirs until they let go.
    static void ForgetAll();
    // DirectDraw objects made in this module so far.
    static long Made();

    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    IDirectDraw7* dd() const { return dd_; }
    // False where the driver cannot stretch in a blit.
    bool canStretch() const { return canStretch_; }
    // Replaced by a new display: its windows let go of their surfaces and ask Of again.
    bool retired() const { return retired_; }
    void Retire() { retired_ = true; }

    // An off-screen surface in the display's format, or with rgb32 in B, G, R, 0 whatever the
    // display's depth; in system memory where the driver refuses the plain one. Null on failure.
    IDirectDrawSurface7* CreateOffscreen(int width, int height, bool rgb32 = false) const;
    // A clipper to the window; null on failure.
    IDirectDrawClipper* CreateClipper(HWND window) const;

    // Blits the source's part (null: all of it) to screen rectangle to, clipped by the clipper
    // (to its window). A lost primary is restored once and the blit repeated; DDERR_WRONGMODE
    // when it cannot be restored (the display is retired then); otherwise the blit's result
    // (DDERR_SURFACELOST when the source is lost: the caller restores and refills it).
    HRESULT Present(IDirectDrawClipper* clipper, const RECT& to, IDirectDrawSurface7* source, const RECT* part,
                    DWORD flags, DDBLTFX* fx);

private:
    Display() = default;
    bool Init(const GUID& device);
    // Under present_: restores the primary or retires the display.
    bool RestorePrimary();

    IDirectDraw7* dd_ = nullptr;
    IDirectDrawSurface7* primary_ = nullptr;
    bool canStretch_ = true;
    std::mutex present_;  // the primary's clipper and blits onto it
    std::atomic<bool> retired_{false};
};

// Restores a surface reported lost (its pixels must be written again). True when the surface
// is usable: it was not lost or is restored.
bool RestoreIfLost(IDirectDrawSurface7* surface);

template <class T>
void SafeRelease(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace ddpresent
