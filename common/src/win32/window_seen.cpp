#include "vistrel/window_seen.h"

#include <atomic>
#include <utility>
#include <vector>

namespace vistrel {

namespace {

struct Walk {
    HWND top;
    std::vector<HWND> above;
    bool found = false;
    bool failed = false;  // out of memory: the list is not whole
};

// Called back from the system's frames: nothing may be thrown through them.
BOOL CALLBACK Collect(HWND w, LPARAM p) noexcept {
    Walk& k = *reinterpret_cast<Walk*>(p);
    if (w == k.top) {
        k.found = true;
        return FALSE;
    }
    try {
        k.above.push_back(w);
    } catch (...) {
        k.failed = true;
        return FALSE;
    }
    return TRUE;
}

// The top-level windows above top, nearest the screen first; empty when top is not among them
// or they could not all be listed.
// One question to the window server for the whole z-order (a GW_HWNDPREV walk asked once a
// window: on a wall of top-level windows that was most of a picture's time).
std::vector<HWND> WindowsAbove(HWND top) {
    Walk walk{top, {}};
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&walk));
    if (!walk.found || walk.failed) walk.above.clear();
    return std::move(walk.above);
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

bool WindowUnseen(HWND window) {
    if (!IsWindow(window)) return false;
    if (!IsWindowVisible(window)) return true;
    HWND top = GetAncestor(window, GA_ROOT);
    if (!top) return false;
    if (IsIconic(top)) return true;
    RECT client;
    if (!GetClientRect(window, &client)) return false;
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (HWND above : WindowsAbove(top)) {
        // The place first: few windows hold the whole area, and each call takes the window
        // manager's lock of the process. A top-level window's only parent is the desktop: its
        // own style says whether it is shown, and the compositor whether it reaches the screen.
        RECT r;
        if (!GetWindowRect(above, &r) || !Holds(r, client)) continue;
        const LONG style = GetWindowLongW(above, GWL_STYLE);
        if (!(style & WS_VISIBLE) || (style & WS_MINIMIZE)) continue;
        if (GetWindowLongW(above, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) continue;
        if (windowCloaked.load()(above)) continue;
        // The rectangle takes in borders only the mouse sees; a shaped window may leave holes.
        if (windowFrame.load()(above, &r) && !Holds(r, client)) continue;
        if (GetWindowRgnBox(above, &r) != ERROR) continue;
        return true;
    }
    return false;
}

bool UnseenWatch::Unseen(HWND window, DWORD now) {
    if (unseen_ || window != window_ || now - asked_ >= every_) {
        unseen_ = WindowUnseen(window);
        asked_ = now;
        window_ = window;
    }
    return unseen_;
}

}  // namespace vistrel
