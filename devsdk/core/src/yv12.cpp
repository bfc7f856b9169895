#include "sorvik/yv12.h"

#include "vistrel/yuv_colour.h"

namespace sorvik {

// The shared conversion over the whole groups of eight pixels of each row.
void ConvertYV12ToRgb32(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                        int height, uint8_t* dst, int pitch) {
    const vistrel::YuvPlanes planes{y, u, v, yStride, uvStride};
    vistrel::ConvertPicture(planes, width & ~7, height, dst, pitch, vistrel::SurfaceDepth::k32);
}

}  // namespace sorvik
