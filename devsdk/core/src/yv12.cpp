#include "sorvik/yv12.h"

#include <cstring>
#include <new>

#include "vistrel/yuv_colour.h"

namespace sorvik {

// The shared conversion over the whole groups of eight pixels of each row.
void ConvertYV12ToRgb32(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                        int height, uint8_t* dst, int pitch) {
    const vistrel::YuvPlanes planes{y, u, v, yStride, uvStride};
    vistrel::ConvertPicture(planes, width & ~7, height, dst, pitch, vistrel::SurfaceDepth::k32);
}

bool PictureCopy::Take(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                       int height) {
    if (!y || !u || !v || width <= 0 || height <= 0 || yStride < width || uvStride < (width + 1) / 2) {
        Clear();
        return false;
    }
    const size_t ySize = size_t(yStride) * size_t(height);
    const size_t uvSize = size_t(uvStride) * size_t((height + 1) / 2);
    // Every byte is written below: the buffer is sized anew only when the picture's size changes.
    if (bytes_.size() != ySize + 2 * uvSize) {
        try {
            bytes_.resize(ySize + 2 * uvSize);
        } catch (const std::bad_alloc&) {
            Clear();
            return false;
        }
    }
    std::memcpy(bytes_.data(), y, ySize);
    std::memcpy(bytes_.data() + ySize, u, uvSize);
    std::memcpy(bytes_.data() + ySize + uvSize, v, uvSize);
    ySize_ = ySize;
    uvSize_ = uvSize;
    yStride_ = yStride;
    uvStride_ = uvStride;
    width_ = width;
    height_ = height;
    return true;
}

void PictureCopy::Clear() {
    bytes_.clear();
    ySize_ = uvSize_ = 0;
    yStride_ = uvStride_ = width_ = height_ = 0;
}

}  // namespace sorvik
