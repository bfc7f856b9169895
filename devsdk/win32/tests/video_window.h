// A video window for the Wine tests of Sorvik.dll, alone so that tests without the
// simulator can use it too.
#pragma once
#include <windows.h>

namespace sorvik_test {

// A visible top-level window whose client area is w x h, at x, y.
inline HWND VideoWindow(int w, int h, const char* title, int x = 0, int y = 0) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = "SorvikVideo";
        RegisterClassA(&wc);
        registered = true;
    }
    RECT r = {0, 0, w, h};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND wnd = CreateWindowExA(0, "SorvikVideo", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    UpdateWindow(wnd);
    return wnd;
}

}  // namespace sorvik_test
