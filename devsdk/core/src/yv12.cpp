#include "sorvik/yv12.h"

namespace sorvik {

namespace {

inline int16_t Sat16(int v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
// (x * 8 * c) >> 16 with x * 8 kept in 16 bits, as a packed multiply-high does it.
inline int16_t Product(int x, int c) { return int16_t((int(Sat16(x * 8)) * c) >> 16); }
inline uint8_t Clamp8(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void ConvertYV12ToRgb32(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                        int height, uint8_t* dst, int pitch) {
    const bool flip = height < 0;
    const int rows = flip ? -height : height;
    const int whole = width & ~7;
    for (int row = 0; row < rows; ++row) {
        const int src = flip ? rows - 1 - row : row;
        const uint8_t* yr = y + long(src) * yStride;
        const uint8_t* ur = u + long(src / 2) * uvStride;
        const uint8_t* vr = v + long(src / 2) * uvStride;
        uint8_t* out = dst + long(row) * pitch;
        for (int x = 0; x < whole; ++x) {
            const int luma = yr[x] > 16 ? yr[x] - 16 : 0;
            const int cu = ur[x / 2] - 128;
            const int cv = vr[x / 2] - 128;
            const int16_t l = Product(luma, 9576);
            out[4 * x + 0] = Clamp8(Sat16(l + Product(cu, 16591)));
            out[4 * x + 1] = Clamp8(Sat16(Sat16(l + Product(cu, -3218)) + Product(cv, -6686)));
            out[4 * x + 2] = Clamp8(Sat16(l + Product(cv, 13123)));
            out[4 * x + 3] = 0;
        }
    }
}

}  // namespace sorvik
