// YV12 (4:2:0 planes) to 32-bit RGB as the renderer writes it into its picture surface: BT.601
// limited-range coefficients in 16-bit fixed point, 8 pixels at a time, pixels B, G, R, 0.
// Pure function; any thread.
#pragma once
#include <cstdint>
#include <vector>

namespace sorvik {

// Converts width x |height| pixels into dst (pitch bytes per row). A negative height writes the
// picture upside down. Pixels beyond the last whole group of 8 in a row are not written.
void ConvertYV12ToRgb32(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                        int height, uint8_t* dst, int pitch);

// A copy of a picture's planes that the holder owns: a decoder's own planes are valid only
// until its next call, a redraw may come later. Rows are kept compact: yStride() is the width,
// uvStride() (width + 1) / 2; height rows of Y and (height + 1) / 2 of U and V.
class PictureCopy {
public:
    // Copies the planes; false (and nothing kept) when they are missing or no memory was had.
    bool Take(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
              int height);
    void Clear();
    bool empty() const { return bytes_.empty(); }
    const uint8_t* y() const { return empty() ? nullptr : bytes_.data(); }
    const uint8_t* u() const { return empty() ? nullptr : bytes_.data() + ySize_; }
    const uint8_t* v() const { return empty() ? nullptr : bytes_.data() + ySize_ + uvSize_; }
    int yStride() const { return yStride_; }
    int uvStride() const { return uvStride_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::vector<uint8_t> bytes_;
    size_t ySize_ = 0, uvSize_ = 0;
    int yStride_ = 0, uvStride_ = 0, width_ = 0, height_ = 0;
};

}  // namespace sorvik
