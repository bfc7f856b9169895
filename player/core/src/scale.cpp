#include "qdplay/scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace qdplay {
namespace {

constexpr int kOne = 1 << 14;  // weight units
// A plane is halved while its span is at least this many times the output each way.
constexpr double kHalveFrom = 4.0;

}  // namespace

namespace {
void Halve(const uint8_t* in, int stride, int w, int h, uint8_t* out);
}

void ScaledConverter::MakeFilter(double from, double to, int size, int out, Filter* f) {
    out = std::max(out, 0);
    f->first.assign(size_t(out), 0);
    f->offset.assign(size_t(out) + 1, 0);
    f->weights.clear();
    const int a = std::clamp(int(std::floor(from)), 0, size - 1);
    const int b = std::clamp(int(std::ceil(to)), a + 1, size);
    const double scale = (to - from) / out;
    const double radius = std::max(scale, 1.0);
    std::vector<double> w;
    f->begin = size, f->end = 0;
    for (int j = 0; j < out; ++j) {
        const double centre = from + (j + 0.5) * scale;
        const int k0 = std::max(a, int(std::floor(centre - radius)));
        const int k1 = std::min(b - 1, int(std::ceil(centre + radius)));
        w.clear();
        double sum = 0;
        for (int k = k0; k <= k1; ++k) {
            double v = std::max(0.0, 1.0 - std::fabs(k + 0.5 - centre) / radius);
            w.push_back(v);
            sum += v;
        }
        int& first = f->first[size_t(j)];
        if (sum <= 0) {  // the centre outside the span: its nearest sample
            first = std::clamp(int(centre), a, b - 1);
            f->weights.push_back(int16_t(kOne));
        } else {
            // Zero weights at either end are left out; the rounding rest goes to the largest.
            size_t lo = 0, hi = w.size();
            while (w[lo] == 0) ++lo;
            while (w[hi - 1] == 0) --hi;
            first = k0 + int(lo);
            const size_t start = f->weights.size();
            int total = 0;
            size_t largest = start;
            for (size_t i = lo; i < hi; ++i) {
                int q = int(std::lround(w[i] / sum * kOne));
                f->weights.push_back(int16_t(q));
                total += q;
                if (q > f->weights[largest]) largest = f->weights.size() - 1;
            }
            f->weights[largest] = int16_t(f->weights[largest] + kOne - total);
        }
        f->offset[size_t(j) + 1] = f->weights.size();
        f->begin = std::min(f->begin, first);
        f->end = std::max(f->end, first + f->taps(j));
    }
}

const ScaledConverter::Filter& ScaledConverter::FilterFor(double from, double to, int size, int out,
                                                          CachedFilter* c) {
    if (c->out != out || c->size != size || c->from != from || c->to != to) {
        c->out = 0;  // a remake cut short by an exception leaves no key to match
        MakeFilter(from, to, size, out, &c->filter);
        c->from = from, c->to = to, c->size = size, c->out = out;
    }
    return c->filter;
}

namespace {

#if defined(__i386__) || defined(__x86_64__)
// 16 samples of two rows into 8 means.
__attribute__((target("sse2"))) void Halve16(const uint8_t* a, const uint8_t* b, uint8_t* o) {
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    __m128i sum = _mm_add_epi16(_mm_and_si128(ra, low), _mm_srli_epi16(ra, 8));
    sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_and_si128(rb, low), _mm_srli_epi16(rb, 8)));
    sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(2)), 2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(sum, sum));
}
#define QDPLAY_HALVE16 1
#endif

// Halves w x h samples into ((w + 1) / 2) x ((h + 1) / 2), each the rounded mean of a 2 x 2
// block; an odd last column or row is taken twice.
void Halve(const uint8_t* in, int stride, int w, int h, uint8_t* out) {
    const int ow = (w + 1) / 2, oh = (h + 1) / 2;
    for (int y = 0; y < oh; ++y) {
        const uint8_t* a = in + ptrdiff_t(2 * y) * stride;
        const uint8_t* b = 2 * y + 1 < h ? a + stride : a;
        uint8_t* o = out + size_t(y) * size_t(ow);
        const int pairs = w / 2;
        int x = 0;
#ifdef QDPLAY_HALVE16
        for (; x + 8 <= pairs; x += 8) Halve16(a + 2 * x, b + 2 * x, o + x);
#endif
        for (; x < pairs; ++x) o[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
        if (w & 1) o[pairs] = uint8_t((a[w - 1] + b[w - 1] + 1) >> 1);
    }
}

}  // namespace

void ScaledConverter::Resample(const uint8_t* plane, int stride, int planeWidth, int planeHeight, double x0,
                               double x1, double y0, double y1, int outWidth, int outHeight,
                               CachedFilter (&filters)[2], uint8_t* out) {
    // Down to the samples the span covers, then halved while it stays kHalveFrom times the
    // output each way; the filter does the rest.
    const int ax = std::clamp(int(std::floor(x0)), 0, planeWidth - 1);
    const int ay = std::clamp(int(std::floor(y0)), 0, planeHeight - 1);
    planeWidth = std::clamp(int(std::ceil(x1)), ax + 1, planeWidth) - ax;
    planeHeight = std::clamp(int(std::ceil(y1)), ay + 1, planeHeight) - ay;
    plane += ptrdiff_t(ay) * stride + ax;
    x0 -= ax, x1 -= ax, y0 -= ay, y1 -= ay;
    for (int k = 0; x1 - x0 >= kHalveFrom * outWidth && y1 - y0 >= kHalveFrom * outHeight && planeWidth > 1 &&
                    planeHeight > 1;
         ++k) {
        std::vector<uint8_t>& half = halves_[k & 1];
        half.resize(size_t((planeWidth + 1) / 2) * size_t((planeHeight + 1) / 2));
        Halve(plane, stride, planeWidth, planeHeight, half.data());
        planeWidth = (planeWidth + 1) / 2, planeHeight = (planeHeight + 1) / 2;
        plane = half.data(), stride = planeWidth;
        x0 /= 2, x1 /= 2, y0 /= 2, y1 /= 2;
    }
    const Filter& across = FilterFor(x0, x1, planeWidth, outWidth, &filters[0]);
    const Filter& down = FilterFor(y0, y1, planeHeight, outHeight, &filters[1]);
    // Rows filtered across once each, in units of 1/128 (at most 255 * 128 in 16 bits).
    const int firstRow = down.begin, endRow = down.end;
    rows_.resize(size_t(endRow - firstRow) * size_t(outWidth));
    for (int r = firstRow; r < endRow; ++r) {
        const uint8_t* in = plane + ptrdiff_t(r) * stride;
        uint16_t* row = rows_.data() + size_t(r - firstRow) * size_t(outWidth);
        for (int x = 0; x < outWidth; ++x) {
            const uint8_t* p = in + across.first[size_t(x)];
            const int16_t* w = across.at(x);
            const int n = across.taps(x);
            int sum = 0;
            for (int i = 0; i < n; ++i) sum += p[i] * w[i];
            row[x] = uint16_t((sum + (1 << 6)) >> 7);
        }
    }
    // Then down, a whole row of sums at a time.
    sums_.resize(size_t(outWidth));
    for (int y = 0; y < outHeight; ++y) {
        const uint16_t* base = rows_.data() + size_t(down.first[size_t(y)] - firstRow) * size_t(outWidth);
        const int16_t* w = down.at(y);
        const int n = down.taps(y);
        int* sums = sums_.data();
        std::fill(sums, sums + outWidth, 0);
        for (int i = 0; i < n; ++i) {
            const uint16_t* p = base + ptrdiff_t(i) * outWidth;
            const int k = w[i];
            for (int x = 0; x < outWidth; ++x) sums[x] += p[x] * k;
        }
        uint8_t* o = out + size_t(y) * size_t(outWidth);
        for (int x = 0; x < outWidth; ++x) o[x] = uint8_t(std::min(255, (sums[x] + (1 << 20)) >> 21));
    }
}

void ScaledConverter::Convert(const YuvPlanes& src, int width, int height, const Rect& part, uint8_t* dst,
                              int pitch, int outWidth, int outHeight, SurfaceDepth depth) {
    if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0 || !dst) return;
    const Rect p = Intersect(part, Rect{0, 0, width, height});
    if (p.empty()) return;
    const size_t n = size_t(outWidth) * size_t(outHeight);
    y_.resize(n), u_.resize(n), v_.resize(n);
    Resample(src.y, src.yStride, width, height, p.left, p.right, p.top, p.bottom, outWidth, outHeight, luma_,
             y_.data());
    // A chroma sample covers two luma samples each way.
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    Resample(src.u, src.uvStride, cw, ch, p.left / 2.0, p.right / 2.0, p.top / 2.0, p.bottom / 2.0, outWidth,
             outHeight, chroma_, u_.data());
    Resample(src.v, src.uvStride, cw, ch, p.left / 2.0, p.right / 2.0, p.top / 2.0, p.bottom / 2.0, outWidth,
             outHeight, chroma_, v_.data());
    const int bpp = int(depth);
    for (int y = 0; y < outHeight; ++y) {
        uint8_t* o = dst + ptrdiff_t(y) * pitch;
        const size_t row = size_t(y) * size_t(outWidth);
        for (int x = 0; x < outWidth; ++x)
            StorePixel(o + x * bpp, YuvToBgr(y_[row + x], u_[row + x], v_[row + x]), depth);
    }
}

}  // namespace qdplay
