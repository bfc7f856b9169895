#include "vistrel/window_seen.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace vistrel {

namespace {

// The top-level windows, nearest the screen first, as one question to the window server
// lists them (a GW_HWNDPREV walk asked once a window: on a wall of top-level windows that was
// most of a picture's time).
struct Listing {
    std::vector<HWND> windows;
    bool failed = false;  // out of memory: the list is not whole
};

// Called back from the system's frames: nothing may be thrown through them.
BOOL CALLBACK Collect(HWND w, LPARAM p) noexcept {
    Listing& k = *reinterpret_cast<Listing*>(p);
    try {
        k.windows.push_back(w);
    } catch (...) {
        k.failed = true;
        return FALSE;
    }
    return TRUE;
}

// False when the windows could not all be listed.
bool ListTopLevel(std::vector<HWND>& out) {
    Listing listing;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&listing));
    if (listing.failed) return false;
    out = std::move(listing.windows);
    return true;
}

// The windows of the list above top; false when top is not among them or out of memory.
bool ListedAbove(const std::vector<HWND>& list, HWND top, std::vector<HWND>& out) {
    const auto it = std::find(list.begin(), list.end(), top);
    if (it == list.end()) return false;
    try {
        out.assign(list.begin(), it);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    return true;
}

// The top-level windows above top, nearest the screen first; empty when top is not among them
// or they could not all be listed.
std::vector<HWND> WindowsAbove(HWND top) {
    std::vector<HWND> list, above;
    if (!ListTopLevel(list) || !ListedAbove(list, top, above)) above.clear();
    return above;
}

// One listing for every watch of the process, taken again once it is maxAge old (or when the
// window asked about is not in it): listing the windows was most of a watch's question, and
// every window of a wall asks ten times a second. The places and styles are asked afresh.
class SharedListing {
public:
    std::vector<HWND> Above(HWND top, DWORD now, DWORD maxAge) {
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<HWND> above;
        // A listing still young holds unless the window's own place in it changed (the wall
        // raised over a cover, say): an unseen window shows again at once.
        const bool fresh = valid_ && now - taken_ < maxAge;
        if (fresh && ListedAbove(list_, top, above) &&
            GetWindow(top, GW_HWNDPREV) == (above.empty() ? nullptr : above.back()))
            return above;
        valid_ = ListTopLevel(list_);
        taken_ = now;
        if (!valid_ || !ListedAbove(list_, top, above)) above.clear();
        return above;
    }

private:
    std::mutex mu_;
    std::vector<HWND> list_;
    DWORD taken_ = 0;
    bool valid_ = false;
};

// Never destroyed, as render threads may ask at exit; made in place, so that the first
// question needs no memory.
SharedListing& Shared() {
    alignas(SharedListing) static unsigned char storage[sizeof(SharedListing)];
    static SharedListing* const shared = new (storage) SharedListing;
    return *shared;
}

using GetAttribute = HRESULT(WINAPI*)(HWND, DWORD, void*, DWORD);

// The compositor's attribute question, from dwmapi loaded at the first call; null without it.
GetAttribute CompositorAttribute() {
    static const GetAttribute get = [] {
        HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
        return dwm ? reinterpret_cast<GetAttribute>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetWindowAttribute")))
                   : nullptr;
    }();
    return get;
}

bool CloakedByCompositor(HWND window) {
    constexpr DWORD kCloaked = 14;
    const GetAttribute get = CompositorAttribute();
    DWORD cloaked = 0;
    return get && SUCCEEDED(get(window, kCloaked, &cloaked, sizeof cloaked)) && cloaked != 0;
}

bool FrameByCompositor(HWND window, RECT* frame) {
    constexpr DWORD kExtendedFrameBounds = 9;
    const GetAttribute get = CompositorAttribute();
    return get && SUCCEEDED(get(window, kExtendedFrameBounds, frame, sizeof *frame));
}

std::atomic<WindowCloakedFn> windowCloaked{CloakedByCompositor};
std::atomic<WindowFrameFn> windowFrame{FrameByCompositor};

bool Holds(const RECT& r, const RECT& area) {
    return r.left <= area.left && r.top <= area.top && r.right >= area.right && r.bottom >= area.bottom;
}

}  // namespace

void SetWindowCloakedForTests(WindowCloakedFn fn) { windowCloaked = fn ? fn : CloakedByCompositor; }
void SetWindowFrameForTests(WindowFrameFn fn) { windowFrame = fn ? fn : FrameByCompositor; }

namespace {

// WindowUnseen with the windows above the window's top-level window from above(top).
template <class AboveFn>
bool UnseenWith(HWND window, AboveFn above) {
    if (!IsWindow(window)) return false;
    if (!IsWindowVisible(window)) return true;
    HWND top = GetAncestor(window, GA_ROOT);
    if (!top) return false;
    if (IsIconic(top)) return true;
    RECT client;
    if (!GetClientRect(window, &client)) return false;
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (HWND w : above(top)) {
        // The place first: few windows hold the whole area, and each call takes the window
        // manager's lock of the process. A top-level window's only parent is the desktop: its
        // own style says whether it is shown, and the compositor whether it reaches the screen.
        RECT r;
        if (!GetWindowRect(w, &r) || !Holds(r, client)) continue;
        const LONG style = GetWindowLongW(w, GWL_STYLE);
        if (!(style & WS_VISIBLE) || (style & WS_MINIMIZE)) continue;
        if (GetWindowLongW(w, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) continue;
        if (windowCloaked.load()(w)) continue;
        // The rectangle takes in borders only the mouse sees; a shaped window may leave holes.
        if (windowFrame.load()(w, &r) && !Holds(r, client)) continue;
        if (GetWindowRgnBox(w, &r) != ERROR) continue;
        return true;
    }
    return false;
}

}  // namespace

bool WindowUnseen(HWND window) { return UnseenWith(window, WindowsAbove); }

bool UnseenWatch::Unseen(HWND window, DWORD now) {
    if (unseen_ || window != window_ || now - asked_ >= every_) {
        const DWORD maxAge = every_ / 2;
        try {
            unseen_ = UnseenWith(window, [&](HWND top) { return Shared().Above(top, now, maxAge); });
        } catch (const std::exception&) {
            unseen_ = false;  // as when the windows cannot be listed
        }
        asked_ = now;
        window_ = window;
    }
    return unseen_;
}

}  // namespace vistrel
