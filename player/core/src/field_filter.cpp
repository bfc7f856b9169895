/*
 * Turns pairs of interlaced fields into full frames. Process takes the first field with flag 1,
 * which is only stored, then the second with flag 2, which produces the frame; the calls have to
 * alternate, since field roles follow from position in a ring of four. The first field supplies
 * the even luma lines and all the chroma. Lines between are built per pixel: from the second
 * fields where the picture has been still for a while, otherwise from neighbouring first-field
 * lines. An SSE2 path and a scalar path share the per-pixel stillness counters.
 */
#include "qdplay/field_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#define QDPLAY_X86 1
#define QD_SSE2 __attribute__((target("sse2")))
#endif

namespace qdplay {
namespace {

size_t Round16(size_t n) { return (n + 15) & ~size_t(15); }
// Rounds halves up, exactly as _mm_avg_epu8 does, which the two paths need to agree.
int Avg(int a, int b) { return (a + b + 1) >> 1; }

}  // namespace

// Levels build on each other: 1 is MMX, 2 adds CMOV, 3 SSE, 4 SSE2 and 5 SSE3. The first missing
// feature ends the climb, and other processors give 0.
int ProcessorLevel() {
#ifdef QDPLAY_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    if (!(d & bit_MMX)) return 0;
    if (!(d & bit_CMOV)) return 1;
    // SSE needs fast state saving (FXSR, bit 24) and an OS that preserves the SSE registers; every
    // system this library runs on does (the OS bit shows it).
    if (!(d & bit_SSE) || !(d & (1u << 24))) return 2;
    if (!(d & bit_SSE2)) return 3;
    if (!(c & bit_SSE3)) return 4;
    return 5;
#else
    return 0;
#endif
}

// On failure out is left empty, unless it was null itself. A failed allocation is reported as
// kNoCpu too.
int FieldFilter::Create(int width, int fieldHeight, int inYStride, int inUvStride, int outYStride, int outUvStride,
                        std::unique_ptr<FieldFilter>* out, Impl impl) {
    if (!out) return kNoPlace;
    out->reset();
    int level = ProcessorLevel();
#ifdef QDPLAY_X86
    if (impl != Impl::kScalar && level < 3) return kNoCpu;
#endif
    if (width < 128 || fieldHeight < 4 || inYStride < width || outYStride < width || inUvStride < width / 2 ||
        outUvStride < width / 2 || width > 16384 || fieldHeight > 16384 || inYStride > 65536 || outYStride > 65536)
        return kBadSize;
    std::unique_ptr<FieldFilter> f(new (std::nothrow) FieldFilter);
    if (!f) return kNoCpu;
    f->width_ = width;
    f->fieldHeight_ = fieldHeight;
    f->inY_ = inYStride;
    f->inUv_ = inUvStride;
    f->outY_ = outYStride;
    f->outUv_ = outUvStride;
    // An input stride of 720 gives 736. Ring rows and counter rows use the same stride.
    f->stride_ = int(Round16(size_t(inYStride) + 16));  // room for the 8-byte groups past the row
    f->uvStride_ = int(Round16(size_t(width / 2) + 16));
#ifdef QDPLAY_X86
    f->sse2_ = impl == Impl::kSse2 || (impl == Impl::kAuto && level >= 4);
#endif
    size_t plane = size_t(fieldHeight) * f->stride_;
    size_t uvPlane = Round16(size_t(fieldHeight / 2 + 1) * f->uvStride_);
    // One block holds four ring fields, the counters and two chroma planes; the 16 spare bytes
    // allow its start to be aligned. The pointers set below all point into storage_ and live as
    // long as it does.
    size_t total = 5 * plane + 2 * uvPlane + 16;
    f->storage_.reset(new (std::nothrow) uint8_t[total]);
    if (!f->storage_) return kNoCpu;
    uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(f->storage_.get()) + 15) & ~uintptr_t(15));
    for (auto& r : f->ring_) {
        r = p;
        // Mid-grey stands in for fields not yet received, since the first frames already compare
        // against all four ring slots.
        std::memset(r, 0x80, plane);
        p += plane;
    }
    f->counters_ = p;
    std::memset(p, 0, plane);
    p += plane;
    f->keptU_ = p;
    f->keptV_ = p + uvPlane;
    std::memset(f->keptU_, 0x80, 2 * uvPlane);
    *out = std::move(f);
    return kOk;
}

FieldFilter::~FieldFilter() = default;

int FieldFilter::Process(const uint8_t* y, const uint8_t* u, const uint8_t* v, int flag, uint8_t* outY,
                         uint8_t* outU, uint8_t* outV) {
    if (flag != 1 && flag != 2) return kBadFlag;
    if (!y || !u || !v || (flag == 2 && (!outY || !outU || !outV))) return kNoPlace;
    uint8_t* newest = ring_[cur_];
    for (int i = 0; i < fieldHeight_; ++i) std::memcpy(newest + size_t(i) * stride_, y + size_t(i) * inY_, width_);
    int uvWidth = width_ / 2, uvLines = fieldHeight_ / 2;
    // The chroma of the first field is kept for the coming frame; that of the second field is not
    // used.
    if (flag == 1) {
        for (int k = 0; k < uvLines; ++k) {
            std::memcpy(keptU_ + size_t(k) * uvStride_, u + size_t(k) * inUv_, uvWidth);
            std::memcpy(keptV_ + size_t(k) * uvStride_, v + size_t(k) * inUv_, uvWidth);
        }
    } else {
        for (int k = 0; k < uvLines; ++k) {
            // Each chroma line is written twice, which turns fieldHeight / 2 lines into the height
            // a full frame needs.
            for (int twice = 0; twice < 2; ++twice) {
                std::memcpy(outU + size_t(2 * k + twice) * outUv_, keptU_ + size_t(k) * uvStride_, uvWidth);
                std::memcpy(outV + size_t(2 * k + twice) * outUv_, keptV_ + size_t(k) * uvStride_, uvWidth);
            }
        }
        // cur_ is the second field just stored, so three steps on, modulo 4, is the first field
        // stored before it.
        const uint8_t* first = ring_[(cur_ + 3) & 3];
        auto line = [&](int n) { return outY + size_t(n) * outY_; };
        std::memcpy(line(0), first, width_);
        std::memcpy(line(1), first, width_);
        int last = fieldHeight_ - 1;
        std::memcpy(line(2 * last), first + size_t(last) * stride_, width_);
        std::memcpy(line(2 * last + 1), first + size_t(last) * stride_, width_);
        for (int i = 1; i <= fieldHeight_ - 2; ++i) {
            std::memcpy(line(2 * i), first + size_t(i) * stride_, width_);
            InterpolateLine(i, line(2 * i + 1));
        }
    }
    // Must come last, because the interpolation finds the four fields relative to cur_. A rejected
    // call returns earlier and leaves the ring as it was.
    cur_ = (cur_ + 1) & 3;
    return kOk;
}

void FieldFilter::InterpolateLine(int i, uint8_t* out) {
    const uint8_t* a = ring_[(cur_ + 3) & 3] + size_t(i) * stride_;
    // Two pixels at each side are copied, as the diagonal tests need neighbours left and right;
    // starting at 2 also keeps pixel pairs on even positions.
    out[0] = a[0];
    out[1] = a[1];
    out[width_ - 2] = a[width_ - 2];
    out[width_ - 1] = a[width_ - 1];
    int from = 2, to = width_ - 2;  // pixels [from, to) are interpolated
    if (sse2_) {
        // With a width of 720, 89 groups cover pixels 2 to 713 and the scalar code does the last
        // four.
        int groups = (to - from) / 8;
        InterpolateSse2(i, from, from + 8 * groups, out);
        from += 8 * groups;
    }
    InterpolateScalar(i, from, to, out);
}

// The reference: every other path gives the same bytes.
void FieldFilter::InterpolateScalar(int i, int from, int to, uint8_t* out) {
    const uint8_t* f[4];  // newest first: second field, first field, and the two before them
    for (int k = 0; k < 4; ++k) f[k] = ring_[(cur_ + 4 - k) & 3] + size_t(i) * stride_;
    const size_t s = size_t(stride_);
    uint8_t* counters = counters_ + size_t(i) * s;
    for (int x = from; x < to; ++x) {
        int p = x & ~1;  // the pair's left pixel
        auto sum4 = [&](const uint8_t* r) { return r[p] + r[p + 1] + r[p + s] + r[p + 1 + s]; };
        // Motion is measured over 2 by 2 blocks between fields of the same kind, first with first
        // and second with second, so the line offset between the kinds does not count as motion.
        int d = std::max(std::abs(sum4(f[1]) - sum4(f[3])), std::abs(sum4(f[0]) - sum4(f[2])));
        int j = 0;
        for (auto* r : f) j = std::max(j, std::abs(r[p] - r[p + s]) + std::abs(r[p] - r[p + 1]));
        // Detailed areas tolerate more change: j = 44 gives a limit of 40, j = 45 gives 130. A d
        // equal to the limit already counts as motion.
        int t = j < 45 ? 40 : 130;
        bool still = d < t;
        int n = still ? counters[x] : 0;
        // The counter rises to 3 and any motion resets it. The decision uses n from before the
        // increase, so a pixel is averaged from its fourth still frame in a row.
        counters[x] = uint8_t(n < 3 && still ? n + 1 : n);
        if (n == 3) {
            out[x] = uint8_t(Avg(f[0][x], f[2][x]));
            continue;
        }
        const uint8_t* a = f[1];
        const uint8_t* b = f[1] + s;
        int d0 = std::abs(b[x] - a[x]), d1 = std::abs(b[x - 1] - a[x + 1]), d2 = std::abs(b[x + 1] - a[x - 1]);
        // Picks the direction with the smallest step, vertical first on a tie. If a is 10, 10, 200
        // around x and b is 200 throughout, d1 is 0 and the result is 200.
        if (d0 <= d1 && d0 <= d2)
            out[x] = uint8_t(Avg(a[x], b[x]));
        else if (d1 <= d2)
            out[x] = uint8_t(Avg(b[x - 1], a[x + 1]));
        else
            out[x] = uint8_t(Avg(b[x + 1], a[x - 1]));
    }
}

#ifdef QDPLAY_X86
namespace {

QD_SSE2 __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
QD_SSE2 __m128i Wide(const uint8_t* p) { return _mm_unpacklo_epi8(Load8(p), _mm_setzero_si128()); }
// Saturating subtraction leaves zero in one of the two directions, so the OR is the absolute
// difference.
QD_SSE2 __m128i AbsDiffU8(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
QD_SSE2 __m128i AbsDiff16(__m128i a, __m128i b) { return _mm_sub_epi16(_mm_max_epi16(a, b), _mm_min_epi16(a, b)); }
// SSE2 has no unsigned byte comparison; a is at most b exactly when it is the minimum.
QD_SSE2 __m128i LessEqU8(__m128i a, __m128i b) { return _mm_cmpeq_epi8(_mm_min_epu8(a, b), a); }
QD_SSE2 __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
// Each 32-bit lane gets the sum of its two 16-bit values, in both halves.
QD_SSE2 __m128i PairSum(__m128i v) {
    __m128i s = _mm_add_epi16(v, _mm_srli_epi32(v, 16));
    s = _mm_and_si128(s, _mm_set1_epi32(0xFFFF));
    return _mm_or_si128(s, _mm_slli_epi32(s, 16));
}
// Copies each pair's left value into its right half.
QD_SSE2 __m128i PairLeft(__m128i v) {
    __m128i l = _mm_and_si128(v, _mm_set1_epi32(0xFFFF));
    return _mm_or_si128(l, _mm_slli_epi32(l, 16));
}

}  // namespace

QD_SSE2 void FieldFilter::InterpolateSse2(int i, int from, int to, uint8_t* out) {
    const uint8_t* f[4];
    for (int k = 0; k < 4; ++k) f[k] = ring_[(cur_ + 4 - k) & 3] + size_t(i) * stride_;
    const size_t s = size_t(stride_);
    uint8_t* counters = counters_ + size_t(i) * s;
    const __m128i three = _mm_set1_epi8(3), one = _mm_set1_epi8(1);
    for (int x = from; x < to; x += 8) {  // x is even: lanes line up with pairs
        __m128i sums[4], j = _mm_setzero_si128();
        for (int k = 0; k < 4; ++k) {
            __m128i top = Wide(f[k] + x), bottom = Wide(f[k] + x + s), right = Wide(f[k] + x + 1);
            sums[k] = PairSum(_mm_add_epi16(top, bottom));
            j = _mm_max_epi16(j, _mm_add_epi16(AbsDiff16(top, bottom), AbsDiff16(top, right)));
        }
        __m128i d = _mm_max_epi16(AbsDiff16(sums[1], sums[3]), AbsDiff16(sums[0], sums[2]));
        // The scalar code measures detail at the pair's left pixel only, so the value computed for
        // the right one is replaced.
        j = PairLeft(j);
        __m128i small = _mm_cmplt_epi16(j, _mm_set1_epi16(45));
        __m128i t = Select(small, _mm_set1_epi16(40), _mm_set1_epi16(130));
        __m128i still16 = _mm_cmplt_epi16(d, t);
        // Signed packing narrows the 16-bit masks to bytes without changing them, as -1 stays -1.
        __m128i still = _mm_packs_epi16(still16, still16);
        __m128i n = _mm_and_si128(still, Load8(counters + x));
        // Adds one where the pixel is still and n is at most 2, so stored counters never pass 3.
        __m128i grow = _mm_and_si128(_mm_and_si128(still, _mm_cmpeq_epi8(_mm_min_epu8(n, _mm_set1_epi8(2)), n)), one);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(counters + x), _mm_add_epi8(n, grow));

        const uint8_t* a = f[1];
        const uint8_t* b = f[1] + s;
        __m128i ax = Load8(a + x), axl = Load8(a + x - 1), axr = Load8(a + x + 1);
        __m128i bx = Load8(b + x), bxl = Load8(b + x - 1), bxr = Load8(b + x + 1);
        __m128i d0 = AbsDiffU8(bx, ax), d1 = AbsDiffU8(bxl, axr), d2 = AbsDiffU8(bxr, axl);
        __m128i pick0 = _mm_and_si128(LessEqU8(d0, d1), LessEqU8(d0, d2));
        __m128i edge = Select(pick0, _mm_avg_epu8(ax, bx),
                              Select(LessEqU8(d1, d2), _mm_avg_epu8(bxl, axr), _mm_avg_epu8(bxr, axl)));
        __m128i kept = _mm_avg_epu8(Load8(f[0] + x), Load8(f[2] + x));
        // n is the count before growth, as in the scalar code; comparing the stored value would
        // switch one frame early.
        __m128i pixel = Select(_mm_cmpeq_epi8(n, three), kept, edge);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), pixel);
    }
}
#else
// Lets InterpolateLine build on other processors, where Create does not select this path.
void FieldFilter::InterpolateSse2(int, int, int, uint8_t*) {}
#endif

}  // namespace qdplay
