// YUV 4:2:0 converted and scaled in one pass to the RGB surface of a window smaller than the
// picture: each plane is halved by 2 x 2 means while it stays four times the window's size or more,
// then resampled with a triangle filter (as wide as the remaining scale factor when shrinking,
// so every source pixel counts), then converted by the same formula as ConvertPicture. The
// filter and the conversion have an SSE2 path on x86 and a per-pixel one (the reference of the
// tests); both give the same bytes. A converter keeps its filters and buffers between pictures:
// one thread at a time; the caller owns the pictures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qdplay/colour.h"
#include "qdplay/geometry.h"

namespace qdplay {

class ScaledConverter {
public:
    // simd = false: the per-pixel path everywhere.
    explicit ScaledConverter(bool simd = true) : simd_(simd) {}

    // Converts the part of a width x height picture (clipped to the picture) into
    // outWidth x outHeight pixels at dst, rows at pitch. Nothing is written past a row's last
    // pixel; nothing at all when a size is not positive or the part is empty.
    void Convert(const YuvPlanes& src, int width, int height, const Rect& part, uint8_t* dst, int pitch,
                 int outWidth, int outHeight, SurfaceDepth depth);

    // One axis's filter for a source span [from, to) of a plane of size samples resampled to
    // out pixels: output pixel j takes taps weights (sum 1 << 14) from source index first[j] on,
    // zero for sources outside the span. taps is the same for every pixel (the widest pixel's,
    // padded with zero weights to a multiple of 4 unless that would pass the plane's size), and
    // first[j] + taps never passes size.
    struct Filter {
        int taps = 0;
        std::vector<int> first;
        std::vector<int16_t> weights;  // out * taps: pixel j's start at j * taps
        int begin = 0, end = 0;        // the source indices some pixel's taps cover
        const int16_t* at(int j) const { return weights.data() + size_t(j) * size_t(taps); }
    };
    // Makes the filter into f, reusing its storage.
    static void MakeFilter(double from, double to, int size, int out, Filter* f);

private:
    // A filter and what it was made for: made again only when one of them changes, so steady
    // sizes allocate nothing.
    struct CachedFilter {
        double from = 0, to = 0;
        int size = 0, out = 0;  // out 0: not made
        Filter filter;
    };
    static const Filter& FilterFor(double from, double to, int size, int out, CachedFilter* c);

    // Resamples one plane's span into out (outWidth x outHeight bytes) through the filters of
    // its kind (luma or chroma).
    void Resample(const uint8_t* plane, int stride, int planeWidth, int planeHeight, double x0, double x1,
                  double y0, double y1, int outWidth, int outHeight, CachedFilter (&filters)[2], uint8_t* out);

    bool simd_;
    CachedFilter luma_[2], chroma_[2];  // across, down
    std::vector<uint16_t> rows_;        // the horizontally filtered rows
    std::vector<int> sums_;             // one output row's sums
    std::vector<uint8_t> halves_[2];
    std::vector<uint8_t> y_, u_, v_;
};

}  // namespace qdplay
