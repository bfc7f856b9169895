// YUV 4:2:0 to the display's RGB formats, for the renderer's off-screen surfaces. Pure
// functions: any thread; the caller owns both buffers.
#pragma once
#include <cstdint>

namespace qdplay {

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

// Converts width x |height| pixels into dst (rows at pitch). A negative height writes the
// picture bottom-up. Nothing is written past a row's last pixel. simd = false takes the
// per-pixel path (the reference of the tests).
void ConvertPicture(const YuvPlanes& src, int width, int height, uint8_t* dst, int pitch, SurfaceDepth depth,
                    bool simd = true);

}  // namespace qdplay
