// YV12 (4:2:0 planes) to 32-bit RGB as the renderer writes it into its picture surface: BT.601
// limited-range coefficients in 16-bit fixed point, 8 pixels at a time, pixels B, G, R, 0.
// Pure function; any thread.
#pragma once
#include <cstdint>

namespace sorvik {

// Converts width x |height| pixels into dst (pitch bytes per row). A negative height writes the
// picture upside down. Pixels beyond the last whole group of 8 in a row are not written.
void ConvertYV12ToRgb32(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                        int height, uint8_t* dst, int pitch);

}  // namespace sorvik
