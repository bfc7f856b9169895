// What the display-region tests of Sorvik.dll share: a rectangle placed low or high in the
// address space, and a window's screen pixels compared with a part of a picture.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "winrig.h"

namespace sorvik_test {

// A rectangle in a page of its own: below 4 GiB, or as high as the system places it (above
// 4 GiB in a 64-bit process), for the region argument that carries its address.
struct PlacedRect {
    RECT* rect = nullptr;
    PlacedRect(bool high, const RECT& r) {
        if (high) {
            rect = static_cast<RECT*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE | MEM_TOP_DOWN, PAGE_READWRITE));
        } else {
            for (uintptr_t at = 0x10000000; !rect && at < 0xF0000000u; at += 0x01000000)
                rect = static_cast<RECT*>(
                    VirtualAlloc(reinterpret_cast<void*>(at), 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        }
        if (rect) *rect = r;
    }
    ~PlacedRect() {
        if (rect) VirtualFree(rect, 0, MEM_RELEASE);
    }
    PlacedRect(const PlacedRect&) = delete;
    PlacedRect& operator=(const PlacedRect&) = delete;
};

// Pixels of what the screen shows of a window more than 6 apart from the picture (rows of
// 0x00RRGGBB, `width` wide) from (x0, y0) on, every step-th pixel; for step 2 the fewest over
// the four phases, as the stretch may take either. All of them when the picture is too small.
inline int WindowApart(HWND w, const std::vector<unsigned>& picture, int width, int x0, int y0, int step) {
    const rig::Image shown = rig::Capture(w, rig::From::Screen);
    const int all = shown.width * shown.height;
    const int height = width > 0 ? int(picture.size() / size_t(width)) : 0;
    if (all == 0 || x0 + shown.width * step > width || y0 + shown.height * step > height) return all;
    int best = all;
    for (int py = 0; py < step; ++py)
        for (int px = 0; px < step; ++px) {
            int apart = 0;
            for (int y = 0; y < shown.height; ++y)
                for (int x = 0; x < shown.width; ++x) {
                    const unsigned a = shown.At(x, y);
                    const unsigned b = picture[size_t(y0 + y * step + py) * width + x0 + x * step + px];
                    for (int k = 0; k < 24; k += 8)
                        if (std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)) > 6) {
                            ++apart;
                            break;
                        }
                }
            best = std::min(best, apart);
        }
    return best;
}

}  // namespace sorvik_test
