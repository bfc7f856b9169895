// YUV 4:2:0 to the display's RGB formats, for the renderers' surfaces of the player library and
// the device SDK (one fixed-point formula, an SSE2 path and the per-pixel reference). Pure
// functions: any thread; the caller owns both buffers.
#pragma once
#include <cstdint>

namespace vistrel {

struct YuvPlanes {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int yStride, uvStride;
};

// Bytes per pixel of the surface: 2 (5-5-5 in a 16-bit word, bit 5 clear), 3 (B, G, R) or
// 4 (B, G, R, 0).
enum class SurfaceDepth { k16 = 2, k24 = 3, k32 = 4 };

struct Bgr {
    uint8_t b, g, r;
};
// One pixel by the fixed-point formula every path uses.
Bgr YuvToBgr(uint8_t y, uint8_t u, uint8_t v);

// One pixel written in the surface's format.
inline void StorePixel(uint8_t* p, Bgr c, SurfaceDepth depth) {
    switch (depth) {
        case SurfaceDepth::k16: {
            uint16_t w = uint16_t((c.r >> 3) << 11 | (c.g >> 3) << 6 | (c.b >> 3));
            p[0] = uint8_t(w);
            p[1] = uint8_t(w >> 8);
            break;
        }
        case SurfaceDepth::k24:
            p[0] = c.b, p[1] = c.g, p[2] = c.r;
            break;
        case SurfaceDepth::k32:
            p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 0;
            break;
    }
}

// Converts width x |height| pixels into dst (rows at pitch). A negative height writes the
// picture bottom-up. Nothing is written past a row's last pixel. simd = false takes the
// per-pixel path (the reference of the tests).
void ConvertPicture(const YuvPlanes& src, int width, int height, uint8_t* dst, int pitch, SurfaceDepth depth,
                    bool simd = true);

// Converts one row of width pixels whose chroma has a sample for every pixel (planes already
// resampled to the row's size) into dst. Nothing is written past the row's last pixel; simd =
// false takes the per-pixel path.
void ConvertRowFullChroma(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* dst,
                          SurfaceDepth depth, bool simd = true);

}  // namespace vistrel
