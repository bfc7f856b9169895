// YUV 4:2:0 converted and scaled in one pass to the RGB surface of a window smaller than the
// picture: each plane is halved by 2 x 2 means while it stays four times the window's size or more,
// then resampled with a triangle filter (as wide as the remaining scale factor when shrinking,
// so every source pixel counts), then converted by the same formula as ConvertPicture. Pure functions: any thread; the caller owns the buffers.
#pragma once
#include <cstdint>
#include <vector>

#include "qdplay/colour.h"
#include "qdplay/geometry.h"

namespace qdplay {

class ScaledConverter {
public:
    // Converts the part of a width x height picture (clipped to the picture) into
    // outWidth x outHeight pixels at dst, rows at pitch. Nothing is written past a row's last
    // pixel; nothing at all when a size is not positive or the part is empty.
    void Convert(const YuvPlanes& src, int width, int height, const Rect& part, uint8_t* dst, int pitch,
                 int outWidth, int outHeight, SurfaceDepth depth);

    // One output pixel's taps: the first source index and a weight per index (sum 1 << 14).
    struct Taps {
        int first = 0;
        std::vector<int16_t> weights;
    };
    // The taps of every output pixel for a source span [from, to) of a plane of size samples
    // resampled to out pixels; sources outside the span are not used.
    static std::vector<Taps> Weights(double from, double to, int size, int out);

private:
    // Resamples one plane's span into out (outWidth x outHeight bytes).
    void Resample(const uint8_t* plane, int stride, int planeWidth, int planeHeight, double x0, double x1,
                  double y0, double y1, int outWidth, int outHeight, uint8_t* out);

    std::vector<uint16_t> rows_;  // the horizontally filtered rows
    std::vector<uint8_t> halves_[2];
    std::vector<uint8_t> y_, u_, v_;
};

}  // namespace qdplay
