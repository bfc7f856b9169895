/*
 * Keeps one DirectDraw object and primary surface per monitor GUID in a module-wide table. Of
 * finds or makes a Display through Init; callers make clippers and surfaces from it and hand them
 * to Present, which blits under that display's own lock. A primary that will not restore sets
 * retired_, which turns later Present calls away and makes the next Of replace the table entry. A
 * replaced display lives on until its last shared_ptr goes.
 */
#include "ddpresent/display.h"

#include <cstring>
#include <map>
#include <vector>

namespace ddpresent {
namespace {

int64_t Ticks() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// Any strict order serves the map; a GUID has no padding, so equal GUIDs have equal bytes.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

std::mutex g_tableLock;  // the table; held while a display is made, so each is made once
// Never destroyed: DirectDraw objects are not released while the module unloads.
std::map<GUID, std::shared_ptr<Display>, GuidLess>& g_table = *new std::map<GUID, std::shared_ptr<Display>, GuidLess>;
std::atomic<long> g_made{0};

}  // namespace

PresentTimes& PresentClock() {
    static PresentTimes times;
    return times;
}

std::shared_ptr<Display> Display::Of(const GUID& device) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    auto it = g_table.find(device);
    // A retired entry counts as absent. The iterator stays valid for the erase below because the
    // lock is held throughout.
    if (it != g_table.end() && !it->second->retired()) return it->second;
    std::shared_ptr<Display> d(new Display);
    // When Init fails part way, the destructor of d releases whatever it had made.
    if (!d->Init(device)) {
        if (it != g_table.end()) g_table.erase(it);
        return nullptr;
    }
    g_table[device] = d;
    return d;
}

void Display::ForgetAll() {
    // Declared outside the locked block, so the last references drop, and DirectDraw objects are
    // released, after g_tableLock is free.
    std::map<GUID, std::shared_ptr<Display>, GuidLess> gone;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        gone.swap(g_table);
    }
}

long Display::Made() { return g_made; }

bool Display::Init(const GUID& device) {
    static const GUID kNone = {};
    GUID id = device;
    void* dd = nullptr;
    if (FAILED(DirectDrawCreateEx(IsEqualGUID(id, kNone) ? nullptr : &id, &dd, IID_IDirectDraw7, nullptr)))
        return false;
    // Counted here, so an object whose later setup fails still adds to Made.
    ++g_made;
    dd_ = static_cast<IDirectDraw7*>(dd);
    DDCAPS caps{};
    caps.dwSize = sizeof caps;
    // Stays true when GetCaps fails; only a successful answer without the stretch bit clears it.
    canStretch_ = !(SUCCEEDED(dd_->GetCaps(&caps, nullptr)) && !(caps.dwCaps & DDCAPS_BLTSTRETCH));
    if (FAILED(dd_->SetCooperativeLevel(nullptr, DDSCL_NORMAL))) return false;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    return SUCCEEDED(dd_->CreateSurface(&desc, &primary_, nullptr));
}

Display::~Display() {
    SafeRelease(primary_);
    SafeRelease(dd_);
}

IDirectDrawSurface7* Display::CreateOffscreen(int width, int height, bool rgb32) const {
    if (width <= 0 || height <= 0) return nullptr;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    if (rgb32) {
        desc.dwFlags |= DDSD_PIXELFORMAT;
        desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = 32;
        desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        desc.ddpfPixelFormat.dwGBitMask = 0x00FF00;
        desc.ddpfPixelFormat.dwBBitMask = 0x0000FF;
    }
    IDirectDrawSurface7* s = nullptr;
    HRESULT hr = dd_->CreateSurface(&desc, &s, nullptr);
    if (FAILED(hr)) {
        desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
        hr = dd_->CreateSurface(&desc, &s, nullptr);
    }
    if (FAILED(hr)) {
        // The null return carries no reason, so the second attempt's HRESULT is left in the
        // thread's last error.
        SetLastError(DWORD(hr));
        return nullptr;
    }
    return s;
}

IDirectDrawClipper* Display::CreateClipper(HWND window) const {
    IDirectDrawClipper* c = nullptr;
    if (FAILED(dd_->CreateClipper(0, &c, nullptr))) return nullptr;
    // SafeRelease also nulls c, so the return below gives null on this failure.
    if (FAILED(c->SetHWnd(0, window))) SafeRelease(c);
    return c;
}

bool Display::RestorePrimary() {
    if (primary_->IsLost() != DDERR_SURFACELOST) return true;
    if (SUCCEEDED(primary_->Restore())) return true;
    retired_ = true;
    return false;
}

HRESULT Display::Present(IDirectDrawClipper* clipper, const RECT& to, IDirectDrawSurface7* source, const RECT* part,
                         DWORD flags, DDBLTFX* fx) {
    if (retired_) return DDERR_WRONGMODE;
    const int64_t t0 = Ticks();
    std::lock_guard<std::mutex> lock(present_);
    const int64_t t1 = Ticks();
    // Blt takes non-const rectangles, hence the copies.
    RECT d = to;
    RECT s = part ? *part : RECT{};
    // Some drivers blit onto a lost primary without a word, and nothing shows: asked first.
    HRESULT hr = RestorePrimary() ? primary_->SetClipper(clipper) : DDERR_WRONGMODE;
    if (SUCCEEDED(hr)) hr = primary_->Blt(&d, source, part ? &s : nullptr, flags, fx);
    // Blt reports the same code for either surface, so the primary is asked again; if only the
    // source is lost, hr goes back unchanged.
    if (hr == DDERR_SURFACELOST && primary_->IsLost() == DDERR_SURFACELOST)
        hr = RestorePrimary() ? primary_->Blt(&d, source, part ? &s : nullptr, flags, fx) : DDERR_WRONGMODE;
    const int64_t t2 = Ticks();
    // With t0 = 100, t1 = 130 and t2 = 180, wait grows by 30 and blit by 50.
    PresentClock().wait += t1 - t0;
    PresentClock().blit += t2 - t1;
    ++PresentClock().blits;
    return hr;
}

bool RestoreIfLost(IDirectDrawSurface7* surface) {
    if (!surface) return false;
    if (surface->IsLost() != DDERR_SURFACELOST) return true;
    return SUCCEEDED(surface->Restore());
}

}  // namespace ddpresent
