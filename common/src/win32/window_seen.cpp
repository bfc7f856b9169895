#include "vistrel/window_seen.h"

namespace vistrel {

bool WindowUnseen(HWND window) {
    if (!IsWindow(window)) return false;
    if (!IsWindowVisible(window)) return true;
    HWND top = GetAncestor(window, GA_ROOT);
    if (!top) return false;
    if (IsIconic(top)) return true;
    RECT client;
    if (!GetClientRect(window, &client)) return false;
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (HWND above = GetWindow(top, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
        if (!IsWindowVisible(above) || IsIconic(above)) continue;
        if (GetWindowLongW(above, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) continue;
        RECT r;
        if (GetWindowRect(above, &r) && r.left <= client.left && r.top <= client.top && r.right >= client.right &&
            r.bottom >= client.bottom)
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
