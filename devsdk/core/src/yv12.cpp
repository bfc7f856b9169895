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
    // Rows are kept compact (stride = width): a row is read only to its width, so the last row
    // of a plane whose stride is wider than its pictures ends where its width does.
    const int uvWidth = (width + 1) / 2, uvRows = (height + 1) / 2;
    const size_t ySize = size_t(width) * size_t(height);
    const size_t uvSize = size_t(uvWidth) * size_t(uvRows);
    // Every byte is written below: the buffer is sized anew only when the picture's size changes.
    if (bytes_.size() != ySize + 2 * uvSize) {
        try {
            bytes_.resize(ySize + 2 * uvSize);
        } catch (const std::bad_alloc&) {
            Clear();
            return false;
        }
    }
    uint8_t* out = bytes_.data();
    for (int row = 0; row < height; ++row, out += width) std::memcpy(out, y + size_t(row) * yStride, size_t(width));
    for (const uint8_t* plane : {u, v})
        for (int row = 0; row < uvRows; ++row, out += uvWidth)
            std::memcpy(out, plane + size_t(row) * uvStride, size_t(uvWidth));
    ySize_ = ySize;
    uvSize_ = uvSize;
    yStride_ = width;
    uvStride_ = uvWidth;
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
