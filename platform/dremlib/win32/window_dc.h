// The DC the stand-in's render threads draw into a caller's window with.
#pragma once
#include <windows.h>

namespace dremshell {

// A render thread's DC of a window it draws into, clipped to the window's client area where it
// is as the DC is taken. Wine can lose a move of the window that races the setup of a DC's
// visible region, and then draws with that DC (and with the cached one it hands out for the
// window next) where the window was: over the windows now there, after they painted. The
// region read afresh for every DC and the client area as a clip keep the pixels inside the
// window; a window that still moved while drawn gets the place it left painted again by
// its owners.
class WindowDc {
public:
    explicit WindowDc(HWND wnd) : wnd_(wnd) {
        if (!ClientOnScreen(wnd, &placed_) || IsRectEmpty(&placed_)) return;
        HRGN clip = CreateRectRgnIndirect(&placed_);  // screen coordinates; the DC owns it
        if (!clip) return;
        const bool children = (GetWindowLongW(wnd, GWL_STYLE) & WS_CLIPCHILDREN) != 0;
        dc_ = GetDCEx(wnd, clip, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_INTERSECTRGN | (children ? DCX_CLIPCHILDREN : 0));
        if (!dc_) DeleteObject(clip);
    }
    ~WindowDc() {
        if (!dc_) return;
        ReleaseDC(wnd_, dc_);
        RECT now{};
        if (ClientOnScreen(wnd_, &now) && EqualRect(&now, &placed_)) return;
        HWND root = GetAncestor(wnd_, GA_ROOT);
        POINT corners[2] = {{placed_.left, placed_.top}, {placed_.right, placed_.bottom}};
        if (!root || !ScreenToClient(root, &corners[0]) || !ScreenToClient(root, &corners[1])) return;
        const RECT left{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        RedrawWindow(root, &left, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    // Null when the window is gone or has no client area.
    HDC dc() const { return dc_; }
    int width() const { return placed_.right - placed_.left; }
    int height() const { return placed_.bottom - placed_.top; }

private:
    static bool ClientOnScreen(HWND wnd, RECT* r) {
        POINT origin{0, 0};
        if (!GetClientRect(wnd, r) || !ClientToScreen(wnd, &origin)) return false;
        OffsetRect(r, origin.x, origin.y);
        return true;
    }
    HWND wnd_;
    RECT placed_{};
    HDC dc_ = nullptr;
};

}  // namespace dremshell
