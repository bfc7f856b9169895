#include "qdplay/scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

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
void Halve(const uint8_t* in, int stride, int w, int h, bool simd, uint8_t* out);
}

void ScaledConverter::MakeFilter(double from, double to, int size, int out, Filter* f) {
    out = std::max(out, 0);
    f->first.assign(size_t(out), 0);
    f->weights.clear();
    const int a = std::clamp(int(std::floor(from)), 0, size - 1);
    const int b = std::clamp(int(std::ceil(to)), a + 1, size);
    const double scale = (to - from) / out;
    const double radius = std::max(scale, 1.0);
    // Each pixel's nonzero weights first, packed (offsets into packed), then laid out at the
    // fixed tap count.
    std::vector<double> w;
    std::vector<int16_t> packed;
    std::vector<size_t> offsets(size_t(out) + 1, 0);
    int widest = 1;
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
            packed.push_back(int16_t(kOne));
        } else {
            // Zero weights at either end are left out; the rounding rest goes to the largest.
            size_t lo = 0, hi = w.size();
            while (w[lo] == 0) ++lo;
            while (w[hi - 1] == 0) --hi;
            first = k0 + int(lo);
            const size_t start = packed.size();
            int total = 0;
            size_t largest = start;
            for (size_t i = lo; i < hi; ++i) {
                int q = int(std::lround(w[i] / sum * kOne));
                packed.push_back(int16_t(q));
                total += q;
                if (q > packed[largest]) largest = packed.size() - 1;
            }
            packed[largest] = int16_t(packed[largest] + kOne - total);
        }
        offsets[size_t(j) + 1] = packed.size();
        widest = std::max(widest, int(packed.size() - offsets[size_t(j)]));
    }
    // Every pixel's taps lie inside [a, b), so widest <= size and the window fits once moved left.
    f->taps = std::min((widest + 3) / 4 * 4, size);
    f->weights.assign(size_t(out) * size_t(f->taps), 0);
    f->begin = size, f->end = 0;
    for (int j = 0; j < out; ++j) {
        int& first = f->first[size_t(j)];
        const int shift = std::max(0, first + f->taps - size);
        first -= shift;
        std::copy(packed.begin() + ptrdiff_t(offsets[size_t(j)]), packed.begin() + ptrdiff_t(offsets[size_t(j) + 1]),
                  f->weights.begin() + ptrdiff_t(size_t(j) * size_t(f->taps) + size_t(shift)));
        f->begin = std::min(f->begin, first);
        f->end = std::max(f->end, first + f->taps);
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
#define QDPLAY_SSE2 1
#endif

// Halves w x h samples into ((w + 1) / 2) x ((h + 1) / 2), each the rounded mean of a 2 x 2
// block; an odd last column or row is taken twice.
void Halve(const uint8_t* in, int stride, int w, int h, bool simd, uint8_t* out) {
    const int ow = (w + 1) / 2, oh = (h + 1) / 2;
    for (int y = 0; y < oh; ++y) {
        const uint8_t* a = in + ptrdiff_t(2 * y) * stride;
        const uint8_t* b = 2 * y + 1 < h ? a + stride : a;
        uint8_t* o = out + size_t(y) * size_t(ow);
        const int pairs = w / 2;
        int x = 0;
#ifdef QDPLAY_SSE2
        if (simd)
            for (; x + 8 <= pairs; x += 8) Halve16(a + 2 * x, b + 2 * x, o + x);
#endif
        (void)simd;
        for (; x < pairs; ++x) o[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
        if (w & 1) o[pairs] = uint8_t((a[w - 1] + b[w - 1] + 1) >> 1);
    }
}

// One row filtered across, in units of 1/128 (at most 255 * 128 in 16 bits).
void AcrossScalar(const uint8_t* in, const ScaledConverter::Filter& f, int from, int out, uint16_t* row) {
    for (int x = from; x < out; ++x) {
        const uint8_t* p = in + f.first[size_t(x)];
        const int16_t* w = f.at(x);
        int sum = 0;
        for (int i = 0; i < f.taps; ++i) sum += p[i] * w[i];
        row[x] = uint16_t((sum + (1 << 6)) >> 7);
    }
}

// One output row from the filtered rows (rows at stride, the first of the row's taps at base):
// the sums of columns [from, out) into o.
void DownScalar(const uint16_t* base, size_t stride, const int16_t* w, int taps, int from, int out, int* sums,
                uint8_t* o) {
    std::fill(sums + from, sums + out, 0);
    for (int i = 0; i < taps; ++i) {
        const int k = w[i];
        if (!k) continue;
        const uint16_t* p = base + size_t(i) * stride;
        for (int x = from; x < out; ++x) sums[x] += p[x] * k;
    }
    for (int x = from; x < out; ++x) o[x] = uint8_t(std::min(255, (sums[x] + (1 << 20)) >> 21));
}

#ifdef QDPLAY_SSE2
// One pixel's products, summed in four 32-bit lanes: taps (a multiple of 4) samples at p.
__attribute__((target("sse2"))) inline __m128i Dot(const uint8_t* p, const int16_t* w, int taps) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    int i = 0;
    for (; i + 8 <= taps; i += 8) {
        const __m128i s = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)), zero);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i))));
    }
    if (i < taps) {  // four left: no load past them
        uint32_t four;
        std::memcpy(&four, p + i, 4);
        const __m128i s = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(s, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + i))));
    }
    return acc;
}

// AcrossScalar four pixels at a time; the filter's taps a multiple of 4.
__attribute__((target("sse2"))) void AcrossSse2(const uint8_t* in, const ScaledConverter::Filter& f, int out,
                                                uint16_t* row) {
    const int taps = f.taps;
    int x = 0;
    if (taps == 4) {  // four pixels' samples in one register, their weights in two
        const __m128i zero = _mm_setzero_si128();
        for (; x + 4 <= out; x += 4) {
            uint32_t s[4];
            for (int k = 0; k < 4; ++k) std::memcpy(&s[k], in + f.first[size_t(x + k)], 4);
            const __m128i all = _mm_set_epi32(int(s[3]), int(s[2]), int(s[1]), int(s[0]));
            const int16_t* w = f.at(x);
            const __m128i ab = _mm_madd_epi16(_mm_unpacklo_epi8(all, zero),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
            const __m128i cd = _mm_madd_epi16(_mm_unpackhi_epi8(all, zero),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8)));
            // Lanes a0 a1 b0 b1 and c0 c1 d0 d1: the even lanes plus the odd ones.
            const __m128 abf = _mm_castsi128_ps(ab), cdf = _mm_castsi128_ps(cd);
            __m128i sum = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(abf, cdf, _MM_SHUFFLE(2, 0, 2, 0))),
                                        _mm_castps_si128(_mm_shuffle_ps(abf, cdf, _MM_SHUFFLE(3, 1, 3, 1))));
            sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 6)), 7);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), _mm_packs_epi32(sum, sum));
        }
    }
    for (; x + 4 <= out; x += 4) {
        const __m128i a = Dot(in + f.first[size_t(x)], f.at(x), taps);
        const __m128i b = Dot(in + f.first[size_t(x) + 1], f.at(x + 1), taps);
        const __m128i c = Dot(in + f.first[size_t(x) + 2], f.at(x + 2), taps);
        const __m128i d = Dot(in + f.first[size_t(x) + 3], f.at(x + 3), taps);
        // Each pixel's four lanes added into one lane of the result.
        const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
        const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
        __m128i sum = _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
        sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 6)), 7);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), _mm_packs_epi32(sum, sum));
    }
    AcrossScalar(in, f, x, out, row);
}

// DownScalar eight columns at a time, the taps taken in pairs (an odd last one with a zero).
__attribute__((target("sse2"))) void DownSse2(const uint16_t* base, size_t stride, const int16_t* w, int taps,
                                              int out, int* sums, uint8_t* o) {
    int x = 0;
    for (; x + 8 <= out; x += 8) {
        __m128i lo = _mm_set1_epi32(1 << 20), hi = lo;
        for (int i = 0; i < taps; i += 2) {
            const int k1 = i + 1 < taps ? w[i + 1] : 0;
            if (!w[i] && !k1) continue;
            const uint16_t* p = base + size_t(i) * stride + x;
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i r1 = k1 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride)) : r0;
            const __m128i k = _mm_set1_epi32(int(uint32_t(uint16_t(w[i])) | uint32_t(uint16_t(k1)) << 16));
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(r0, r1), k));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(r0, r1), k));
        }
        const __m128i v = _mm_packs_epi32(_mm_srai_epi32(lo, 21), _mm_srai_epi32(hi, 21));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(v, v));
    }
    DownScalar(base, stride, w, taps, x, out, sums, o);
}
#endif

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
        Halve(plane, stride, planeWidth, planeHeight, simd_, half.data());
        planeWidth = (planeWidth + 1) / 2, planeHeight = (planeHeight + 1) / 2;
        plane = half.data(), stride = planeWidth;
        x0 /= 2, x1 /= 2, y0 /= 2, y1 /= 2;
    }
    const Filter& across = FilterFor(x0, x1, planeWidth, outWidth, &filters[0]);
    const Filter& down = FilterFor(y0, y1, planeHeight, outHeight, &filters[1]);
    // Rows filtered across once each, then down a whole row at a time.
    const int firstRow = down.begin, endRow = down.end;
    const size_t width = size_t(outWidth);
    rows_.resize(size_t(endRow - firstRow) * width);
    sums_.resize(width);
#ifdef QDPLAY_SSE2
    const bool simd = simd_ && across.taps % 4 == 0;
#endif
    for (int r = firstRow; r < endRow; ++r) {
        const uint8_t* in = plane + ptrdiff_t(r) * stride;
        uint16_t* row = rows_.data() + size_t(r - firstRow) * width;
#ifdef QDPLAY_SSE2
        if (simd) {
            AcrossSse2(in, across, outWidth, row);
            continue;
        }
#endif
        AcrossScalar(in, across, 0, outWidth, row);
    }
    for (int y = 0; y < outHeight; ++y) {
        const uint16_t* base = rows_.data() + size_t(down.first[size_t(y)] - firstRow) * width;
        uint8_t* o = out + size_t(y) * width;
#ifdef QDPLAY_SSE2
        if (simd_) {
            DownSse2(base, width, down.at(y), down.taps, outWidth, sums_.data(), o);
            continue;
        }
#endif
        DownScalar(base, width, down.at(y), down.taps, 0, outWidth, sums_.data(), o);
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
    for (int y = 0; y < outHeight; ++y) {
        const size_t row = size_t(y) * size_t(outWidth);
        ConvertRowFullChroma(y_.data() + row, u_.data() + row, v_.data() + row, outWidth, dst + ptrdiff_t(y) * pitch,
                             depth, simd_);
    }
}

}  // namespace qdplay
