/*
 * Turns decoded I420 frames into BGR or BGRX pixels, adjusts and scales them, and packs pictures
 * and small H.264 units as bytes. The I420 paths share one fixed-point formula: on x86 it runs
 * eight pixels at a time through Bgrx and Half, otherwise pixel by pixel, with the same results. A
 * Picture holds BGR rows with no padding, top row first. The two scalers keep column and row
 * tables between calls and rebuild them when the geometry changes, so one scaler object must not
 * run on two threads at once. FamilyRecord and ReadFamilyRecord are a matching writer and parser.
 */
#include "dremsim/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vistrel/bytes.h"
#include "vistrel/file_io.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
// Guards the SSE2 helpers and their callers together. The target attribute lets these functions
// use SSE2 even where the rest of a 32-bit build is compiled without it.
#define DREMSIM_X86 1
#define DREMSIM_SSE2 __attribute__((target("sse2")))
#endif

namespace dremsim {

namespace {

inline uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Fixed point, 16 fractional bits, truncated as ffmpeg's own converter does.
constexpr int kY = 76309;    // 1.164
constexpr int kRv = 104597;  // 1.596
constexpr int kGu = 25675;   // 0.392
constexpr int kGv = 53279;   // 0.813
constexpr int kBu = 132201;  // 2.017

}  // namespace

// Plain form of the conversion, and the one used where SSE2 is not built in. The SSE2 code has to
// match it to the last bit, so a change to the arithmetic here must be repeated in Half and in the
// scalar tails.
void I420ToBgrPixelwise(const Planes& in, Picture& out) {
    out.width = in.width;
    out.height = in.height;
    out.bgr.resize(size_t(in.width) * size_t(in.height) * 3);
    for (int row = 0; row < in.height; ++row) {
        const uint8_t* y = in.y + size_t(row) * in.yStride;
        // Two rows share one chroma row, so an odd height still reads a chroma row for its last
        // line: height 5 uses chroma rows 0, 0, 1, 1, 2.
        const uint8_t* u = in.u + size_t(row / 2) * in.uStride;
        const uint8_t* v = in.v + size_t(row / 2) * in.vStride;
        uint8_t* o = out.bgr.data() + size_t(row) * in.width * 3;
        for (int x = 0; x < in.width; ++x, o += 3) {
            // The shift by 16 rounds down instead of to nearest. Luma 235 with neutral chroma
            // gives 219 * 76309 = 16711671, just under 255 * 65536, so the pixel becomes 254.
            const int l = (y[x] - 16) * kY;
            const int cu = u[x / 2] - 128, cv = v[x / 2] - 128;
            o[0] = Clamp((l + kBu * cu) >> 16);
            o[1] = Clamp((l - kGu * cu - kGv * cv) >> 16);
            o[2] = Clamp((l + kRv * cv) >> 16);
        }
    }
}

namespace {

#ifdef DREMSIM_X86
// Blue, green and red of four pixels (lanes of y, u and v), as 32-bit sums before clamping.
DREMSIM_SSE2 inline void Half(__m128i yy, __m128i uu, __m128i vv, bool high, __m128i* b, __m128i* g, __m128i* r) {
    // kY = 65536 + 10773, kBu = 2 * 65536 + 1129, kRv = 2 * 65536 - 26475,
    // -kGu = -25675, -kGv = -65536 + 12257.
    const __m128i cB = _mm_set1_epi32(int(uint32_t(uint16_t(1129)) << 16 | 10773));
    // The low half of each constant multiplies luma and the high half multiplies chroma, matching
    // the order in which the unpacks below interleave them.
    const __m128i cR = _mm_set1_epi32(int(uint32_t(uint16_t(int16_t(-26475))) << 16 | 10773));
    const __m128i cG = _mm_set1_epi32(int(uint32_t(uint16_t(int16_t(-25675))) << 16 | 10773));
    // Green has three terms but madd sums only two, so v is paired with zero and multiplied here
    // on its own. The high half of this constant is zero too.
    const __m128i cGv = _mm_set1_epi32(12257);
    const __m128i zero = _mm_setzero_si128();
    const __m128i yu = high ? _mm_unpackhi_epi16(yy, uu) : _mm_unpacklo_epi16(yy, uu);
    const __m128i yv = high ? _mm_unpackhi_epi16(yy, vv) : _mm_unpacklo_epi16(yy, vv);
    // Both green products are added before the shift. Shifting them separately would round down
    // twice and could come out one lower than the per-pixel formula.
    const __m128i v0 = high ? _mm_unpackhi_epi16(vv, zero) : _mm_unpacklo_epi16(vv, zero);
    // Signed 16-bit lanes 0-3 (or 4-7) widened to 32 bits.
    const __m128i y32 = _mm_srai_epi32(high ? _mm_unpackhi_epi16(yy, yy) : _mm_unpacklo_epi16(yy, yy), 16);
    // Unpacking a register with itself puts the sample in the upper half of each 32-bit lane, and
    // the arithmetic shift brings it down with its sign, which negative chroma needs.
    const __m128i u32 = _mm_srai_epi32(high ? _mm_unpackhi_epi16(uu, uu) : _mm_unpacklo_epi16(uu, uu), 16);
    const __m128i v32 = _mm_srai_epi32(high ? _mm_unpackhi_epi16(vv, vv) : _mm_unpacklo_epi16(vv, vv), 16);
    *b = _mm_add_epi32(_mm_add_epi32(y32, _mm_slli_epi32(u32, 1)), _mm_srai_epi32(_mm_madd_epi16(yu, cB), 16));
    *r = _mm_add_epi32(_mm_add_epi32(y32, _mm_slli_epi32(v32, 1)), _mm_srai_epi32(_mm_madd_epi16(yv, cR), 16));
    *g = _mm_add_epi32(_mm_sub_epi32(y32, v32),
                       _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yu, cG), _mm_madd_epi16(v0, cGv)), 16));
}

// Eight pixels' lanes (luma and chroma less their bias, 16 bits each) as BGRX: pixels 0-3 in
// *lo, 4-7 in *hi.
DREMSIM_SSE2 inline void Bgrx(__m128i yy, __m128i uu, __m128i vv, __m128i* lo, __m128i* hi) {
    const __m128i zero = _mm_setzero_si128();
    __m128i b0, g0, r0, b1, g1, r1;
    Half(yy, uu, vv, false, &b0, &g0, &r0);
    Half(yy, uu, vv, true, &b1, &g1, &r1);
    // The two saturating packs stand in for Clamp: the first narrows the sums to signed 16 bits,
    // the second limits them to 0..255. For example -20 becomes 0 and 300 becomes 255.
    const __m128i b = _mm_packus_epi16(_mm_packs_epi32(b0, b1), zero);
    const __m128i g = _mm_packus_epi16(_mm_packs_epi32(g0, g1), zero);
    const __m128i r = _mm_packus_epi16(_mm_packs_epi32(r0, r1), zero);
    // Interleaving b with g and r with zero, then the 16-bit pairs, yields the byte order B, G, R,
    // 0. Bgr8 relies on the fourth byte being one it may overwrite.
    const __m128i bg = _mm_unpacklo_epi8(b, g), rz = _mm_unpacklo_epi8(r, zero);
    *lo = _mm_unpacklo_epi16(bg, rz);
    *hi = _mm_unpackhi_epi16(bg, rz);
}

// Eight pixels at x (even) of one row, the same sums as the per-pixel formula: each
// coefficient k is split into hi * 65536 + lo with lo in 16 bits, so that
// (a * k + ...) >> 16 == a * hi + ... + ((a * lo + ...) >> 16) exactly, the low parts summed
// in pairs by madd. Writes 8 * 3 bytes, and one more unless last (the next group's first).
DREMSIM_SSE2 void Bgr8(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* o, bool last) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i yy = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)), zero),
                                     _mm_set1_epi16(16));
    uint32_t u4, v4;
    // Copies exactly four chroma bytes, enough for eight pixels, without needing alignment or
    // reading past them.
    std::memcpy(&u4, u, 4);
    std::memcpy(&v4, v, 4);
    __m128i uu = _mm_cvtsi32_si128(int(u4)), vv = _mm_cvtsi32_si128(int(v4));
    // Unpacking the chroma with itself repeats each sample, so u0 u1 u2 u3 becomes u0 u0 u1 u1 u2
    // u2 u3 u3. That is why a group has to start at an even x.
    uu = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(uu, uu), zero), _mm_set1_epi16(128));
    vv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(vv, vv), zero), _mm_set1_epi16(128));
    alignas(16) uint32_t px[8];
    __m128i lo, hi;
    Bgrx(yy, uu, vv, &lo, &hi);
    _mm_store_si128(reinterpret_cast<__m128i*>(px), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(px + 4), hi);
    // Each four-byte copy spills a zero into the next pixel's blue, which the following copy then
    // overwrites. The copies must therefore run in ascending order.
    for (int k = 0; k < 7; ++k) std::memcpy(o + 3 * k, &px[k], 4);
    // The last pixel of a row may end the buffer, so there only three bytes are written. Otherwise
    // the spilled byte lands where the next group or the scalar tail writes afterwards.
    std::memcpy(o + 21, &px[7], last ? 3 : 4);
}
#endif

}  // namespace

void I420ToBgr(const Planes& in, Picture& out) {
    out.width = in.width;
    out.height = in.height;
    out.bgr.resize(size_t(in.width) * size_t(in.height) * 3);
#ifdef DREMSIM_X86
    // The output has no row padding, so the stride is just three bytes a pixel.
    I420ToBgrRows(in, out.bgr.data(), in.width * 3);
#else
    // Calls the plain version directly, since I420ToBgrRows would go through a temporary picture
    // here.
    I420ToBgrPixelwise(in, out);
#endif
}

// Converts into rows the caller owns, stride bytes apart. Bytes between the end of a row's pixels
// and the next row are left as they were.
void I420ToBgrRows(const Planes& in, uint8_t* bgr, int stride) {
#ifdef DREMSIM_X86
    const int whole = in.width / 8 * 8;
    for (int row = 0; row < in.height; ++row) {
        const uint8_t* y = in.y + size_t(row) * in.yStride;
        const uint8_t* u = in.u + size_t(row / 2) * in.uStride;
        const uint8_t* v = in.v + size_t(row / 2) * in.vStride;
        uint8_t* o = bgr + size_t(row) * stride;
        // With width 20 the groups start at 0 and 8 and neither is last, because pixels 16 to 19
        // follow in the scalar loop and cover the spilled byte. With width 16 the group at 8 is
        // last and writes exactly to the end of the row.
        for (int x = 0; x < whole; x += 8) Bgr8(y + x, u + x / 2, v + x / 2, o + x * 3, x + 8 >= in.width);
        // Handles the up to seven pixels left over, with the same formula as I420ToBgrPixelwise.
        for (int x = whole; x < in.width; ++x) {
            const int l = (y[x] - 16) * kY;
            const int cu = u[x / 2] - 128, cv = v[x / 2] - 128;
            uint8_t* p = o + x * 3;
            p[0] = Clamp((l + kBu * cu) >> 16);
            p[1] = Clamp((l - kGu * cu - kGv * cv) >> 16);
            p[2] = Clamp((l + kRv * cv) >> 16);
        }
    }
#else
    Picture p;
    I420ToBgrPixelwise(in, p);
    for (int row = 0; row < in.height; ++row)
        std::memcpy(bgr + size_t(row) * stride, p.bgr.data() + size_t(row) * in.width * 3, size_t(in.width) * 3);
#endif
}

// Works in place on BGR or BGRX rows. Bytes of a pixel beyond the third are not touched, and
// settings that report themselves neutral leave the rows unchanged.
void ApplyEffectsRows(const Effects& e, uint8_t* rows, int stride, int width, int height, int pixelBytes) {
    if (e.Neutral() || !rows || pixelBytes < 3) return;
    // One 3 x 3 matrix (RGB order) and offset: hue rotation about the grey
    // axis, then saturation towards luma, then contrast about mid-grey and brightness.
    const double pi = 3.14159265358979323846;
    // A setting of 128 is the middle: hue 128 is no rotation, and 0 is minus half a turn.
    const double a = (e.hue - 128) / 128.0 * pi;
    const double c = std::cos(a), s = std::sin(a);
    const double lr = 0.299, lg = 0.587, lb = 0.114;
    const double hue[3][3] = {
        {lr + 0.701 * c + 0.168 * s, lg - 0.587 * c + 0.330 * s, lb - 0.114 * c - 0.497 * s},
        {lr - 0.299 * c - 0.328 * s, lg + 0.413 * c + 0.035 * s, lb - 0.114 * c + 0.292 * s},
        {lr - 0.300 * c + 1.250 * s, lg - 0.588 * c - 1.050 * s, lb + 0.886 * c - 0.203 * s},
    };
    // Saturation and contrast are factors with 128 as 1.0, so 0 removes the colour or flattens the
    // contrast, and 192 means 1.5.
    const double sat = e.saturation / 128.0, con = e.contrast / 128.0;
    int m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double luma = j == 0 ? lr : j == 1 ? lg : lb;
            double v = 0;
            for (int k = 0; k < 3; ++k) {
                // Entry (k, j) of the saturation matrix mixes the channel itself with the pixel's
                // luma. At factor 0 all three rows become the luma weights, which gives grey.
                const double satKj = (k == j ? sat : 0) + (1 - sat) * luma;
                v += hue[i][k] * satKj;
            }
            // Coefficients keep 8 fractional bits, so 1.0 is stored as 256 and the pixel loop
            // needs integers only.
            m[i][j] = int(std::lround(v * con * 256));
        }
    // Contrast pivots on 128, and the extra 128 rounds the later shift to nearest. With contrast
    // 192 and brightness 128 the offset is -16384 + 128 = -16256, and a grey of 128 gives (384 *
    // 128 - 16256) >> 8 = 128, unchanged.
    const int offset = int(std::lround((128 * (1 - con) + (e.brightness - 128)) * 256)) + 128;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = rows + size_t(y) * stride;
        for (int x = 0; x < width; ++x, p += pixelBytes) {
            // All three channels are read before any is written, since each result depends on all
            // of them.
            const int r = p[2], g = p[1], b = p[0];
            p[2] = Clamp((m[0][0] * r + m[0][1] * g + m[0][2] * b + offset) >> 8);
            p[1] = Clamp((m[1][0] * r + m[1][1] * g + m[1][2] * b + offset) >> 8);
            p[0] = Clamp((m[2][0] * r + m[2][1] * g + m[2][2] * b + offset) >> 8);
        }
    }
}

void ApplyEffects(const Effects& e, Picture& picture) {
    const size_t pixels = picture.bgr.size() / 3;
    // The byte count is passed on as an int stride, so larger pictures are left unchanged instead
    // of overflowing it.
    if (pixels == 0 || pixels > size_t(INT32_MAX / 3)) return;
    // The rows have no padding, so the whole picture can be handled as one long row.
    ApplyEffectsRows(e, picture.bgr.data(), int(pixels * 3), int(pixels), 1, 3);
}

// Nearest-sample scaling. A size that is not positive, an empty source or an unchanged size
// returns a copy of the picture as it is.
Picture Resized(const Picture& picture, int width, int height) {
    if (width <= 0 || height <= 0 || (width == picture.width && height == picture.height) || picture.width <= 0 ||
        picture.height <= 0)
        return picture;
    Picture out;
    out.width = width;
    out.height = height;
    out.bgr.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = picture.bgr.data() + size_t(int64_t(y) * picture.height / height) * picture.width * 3;
        uint8_t* to = out.bgr.data() + size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            // The position is rounded down, so it stays below the source width: going from 640 to
            // 320 columns, x = 5 reads column 10. The 64-bit product keeps large sizes from
            // overflowing.
            const uint8_t* from = row + size_t(int64_t(x) * picture.width / width) * 3;
            to[3 * x] = from[0];
            to[3 * x + 1] = from[1];
            to[3 * x + 2] = from[2];
        }
    }
    return out;
}

// Scales the rectangle at left, top of the source to width by height BGRX pixels by nearest
// sample. Invalid arguments leave the output untouched.
void BgrxScaler::Scale(const Source& in, uint8_t* bgrx, int stride, int width, int height) {
    if (!in.bgr || !bgrx || width <= 0 || height <= 0 || in.width <= 0 || in.height <= 0) return;
    const int key[6] = {in.left, in.top, in.width, in.height, width, height};
    // The tables depend only on these six numbers, so a new buffer or stride needs no rebuild. The
    // size check also forces a build on first use, when the column table is still empty.
    if (!std::equal(key, key + 6, key_) || columns_.size() != size_t(width)) {
        columns_.resize(size_t(width));
        rows_.resize(size_t(height));
        // Columns are stored as byte offsets, already multiplied by three, while rows are stored
        // as row numbers because the stride may change between calls.
        for (int x = 0; x < width; ++x) columns_[x] = uint32_t(in.left + int64_t(x) * in.width / width) * 3;
        for (int y = 0; y < height; ++y) rows_[y] = in.top + int(int64_t(y) * in.height / height);
        std::copy(key, key + 6, key_);
    }
    const uint32_t* cols = columns_.data();
    for (int y = 0; y < height; ++y) {
        uint8_t* out = bgrx + size_t(y) * stride;
        // Relies on rows being produced from top to bottom, so the output row above is already
        // complete.
        if (y > 0 && rows_[y] == rows_[y - 1]) {  // scaled up: the row above again
            std::memcpy(out, bgrx + size_t(y - 1) * stride, size_t(width) * 4);
            continue;
        }
        const size_t rowAt = size_t(rows_[y]) * in.stride;
        const uint8_t* row = in.bgr + rowAt;
        // Four bytes a pixel where a fourth is there to read (all but the very end of the buffer).
        int fast = width;
        while (fast > 0 && rowAt + cols[fast - 1] + 4 > in.bytes) --fast;
        int x = 0;
        // Column offsets never decrease along the row, so trimming the count from the right is
        // enough to keep each four-byte read inside the buffer.
        for (; x < fast; ++x) {
            uint32_t v;
            std::memcpy(&v, row + cols[x], 4);
            // Drops the fourth byte read, which belongs to the next source pixel, and leaves zero
            // in its place.
            v &= 0xFFFFFFu;
            std::memcpy(out + 4 * x, &v, 4);
        }
        for (; x < width; ++x) {
            const uint8_t* p = row + cols[x];
            const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            std::memcpy(out + 4 * x, &v, 4);
        }
    }
}

namespace {

#ifdef DREMSIM_X86
// Eight pixels of gathered samples (a chroma sample each) as BGRX, the sums of Bgr8.
// Eight samples less bias as 16-bit lanes.
DREMSIM_SSE2 inline __m128i Lanes(const uint8_t* p, short bias) {
    // Loads exactly eight bytes and widens them before subtracting, so results below zero, such as
    // 0 - 128, keep their sign.
    return _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128()),
                         _mm_set1_epi16(bias));
}

// Takes one chroma sample per pixel, already repeated by the gathering step, so nothing is doubled
// here as it is in Bgr8. It writes a full 32 bytes, with no alignment required.
DREMSIM_SSE2 void Bgrx8(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* o) {
    const __m128i yy = Lanes(y, 16), uu = Lanes(u, 128), vv = Lanes(v, 128);
    __m128i lo, hi;
    Bgrx(yy, uu, vv, &lo, &hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), hi);
}
#endif

// n pixels of gathered samples as BGRX.
void BgrxRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* o, int n) {
    int x = 0;
#ifdef DREMSIM_X86
    for (; x + 8 <= n; x += 8) Bgrx8(y + x, u + x, v + x, o + 4 * x);
    if (x < n) {  // the gathered rows are padded to eight samples
        alignas(16) uint8_t last[32];
        // Converts a full group into a local buffer and copies only the pixels that belong to the
        // row. For n = 13 the second group reads samples 8 to 15 but copies five pixels, 20 bytes.
        Bgrx8(y + x, u + x, v + x, last);
        std::memcpy(o + 4 * x, last, size_t(n - x) * 4);
        return;
    }
#endif
    for (; x < n; ++x) {
        const int l = (y[x] - 16) * kY;
        const int cu = u[x] - 128, cv = v[x] - 128;
        uint8_t* p = o + 4 * x;
        p[0] = Clamp((l + kBu * cu) >> 16);
        p[1] = Clamp((l - kGu * cu - kGv * cv) >> 16);
        p[2] = Clamp((l + kRv * cv) >> 16);
        p[3] = 0;
    }
}

}  // namespace

// Scales straight from the I420 frame, converting only the pixels that are shown. The part is a
// rectangle within a picture of pictureWidth by pictureHeight, onto which the frame is taken to be
// stretched.
void I420Scaler::Scale(const Planes& in, const Part& part, uint8_t* bgrx, int stride, int width, int height) {
    if (!in.y || !in.u || !in.v || !bgrx || width <= 0 || height <= 0 || in.width <= 0 || in.height <= 0) return;
    // The part must lie wholly inside the picture. Subtracting the size instead of adding it to
    // left or top avoids overflow.
    if (part.pictureWidth <= 0 || part.pictureHeight <= 0 || part.width <= 0 || part.height <= 0 || part.left < 0 ||
        part.top < 0 || part.left > part.pictureWidth - part.width || part.top > part.pictureHeight - part.height)
        return;
    const int key[10] = {in.width,  in.height, part.pictureWidth, part.pictureHeight, part.left,
                         part.top,  part.width, part.height,      width,              height};
    if (!std::equal(key, key + 10, key_) || columns_.size() != size_t(width)) {
        // Output pixel -> picture pixel (BgrxScaler's pick) -> frame pixel (Resized's pick).
        columns_.resize(size_t(width));
        rows_.resize(size_t(height));
        for (int x = 0; x < width; ++x) {
            const int64_t c = part.left + int64_t(x) * part.width / width;
            // Each step rounds down on its own, to pick the samples that Resized followed by
            // BgrxScaler would. With frame width 704, picture width 1408, part left 100 and width
            // 400, output width 200, x = 50 gives c = 200 and column 100.
            columns_[x] = int(c * in.width / part.pictureWidth);
        }
        for (int y = 0; y < height; ++y) {
            const int64_t r = part.top + int64_t(y) * part.height / height;
            rows_[y] = int(r * in.height / part.pictureHeight);
        }
        // Rounded up to a multiple of eight, 13 to 16 for instance, because BgrxRow reads whole
        // groups. The padding is valid black and its output is thrown away.
        const size_t padded = (size_t(width) + 7) / 8 * 8;
        y_.assign(padded, 16);
        u_.assign(padded, 128);
        v_.assign(padded, 128);
        std::copy(key, key + 10, key_);
    }
    // Plain pointers: stores through uint8_t may alias the vectors' own.
    const int* cols = columns_.data();
    const int* rows = rows_.data();
    uint8_t* ys = y_.data();
    uint8_t* us = u_.data();
    uint8_t* vs = v_.data();
    for (int y = 0; y < height; ++y) {
        uint8_t* out = bgrx + size_t(y) * stride;
        if (y > 0 && rows[y] == rows[y - 1]) {  // scaled up: the row above again
            std::memcpy(out, bgrx + size_t(y - 1) * stride, size_t(width) * 4);
            continue;
        }
        const uint8_t* yr = in.y + size_t(rows[y]) * in.yStride;
        for (int x = 0; x < width; ++x) ys[x] = yr[cols[x]];
        // Frame rows 4 and 5 share chroma row 2, so going from 4 to 5 regathers luma only, while
        // going from 5 to 6 reloads chroma. The gathered chroma survives repeated rows, which skip
        // this step.
        if (y == 0 || rows[y] / 2 != rows[y - 1] / 2) {  // else the chroma of the row above
            const uint8_t* ur = in.u + size_t(rows[y] / 2) * in.uStride;
            const uint8_t* vr = in.v + size_t(rows[y] / 2) * in.vStride;
            for (int x = 0; x < width; ++x) {
                const int c = cols[x] >> 1;
                us[x] = ur[c];
                vs[x] = vr[c];
            }
        }
        BgrxRow(ys, us, vs, out, width);
    }
}

// Builds a 24-bit uncompressed BMP in memory: a 14-byte file header, a 40-byte info header, then
// the pixels.
std::vector<uint8_t> BmpFile(const Picture& picture) {
    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16.
    const uint32_t stride = (uint32_t(picture.width) * 3 + 3) & ~3u;
    const uint32_t dataSize = stride * uint32_t(picture.height);
    vistrel::ByteWriter w;
    w.u8('B');
    w.u8('M');
    w.u32(14 + 40 + dataSize);
    w.u32(0);
    w.u32(14 + 40);
    w.u32(40);
    w.u32(uint32_t(picture.width));
    w.u32(uint32_t(picture.height));
    w.u16(1);
    w.u16(24);
    w.u32(0);
    w.u32(dataSize);
    w.u32(2835);
    w.u32(2835);
    w.u32(0);
    w.u32(0);
    std::vector<uint8_t> out = w.data();
    out.reserve(out.size() + dataSize);
    const size_t row = size_t(picture.width) * 3;
    // A positive height in the header means bottom-up, so the last row is written first.
    for (int y = picture.height - 1; y >= 0; --y) {
        const uint8_t* src = picture.bgr.data() + size_t(y) * row;
        out.insert(out.end(), src, src + row);
        out.insert(out.end(), stride - row, 0);
    }
    return out;
}

// Writes the whole file or leaves none: if the write or the flush fails, the partial file is
// removed. A file that cannot be opened is simply reported as false.
bool WritePictureFile(vistrel::IFileSystem& fs, const std::string& path, const std::vector<uint8_t>& bytes) {
    auto file = fs.Open(path, vistrel::FileMode::CreateReadWrite);
    if (!file) return false;
    if (file->WriteAt(0, bytes.data(), bytes.size()) && file->Flush()) return true;
    file.reset();  // closed before it goes
    fs.Remove(path);
    return false;
}

// Looks for a start code followed by an H.264 unit of type 5, an IDR slice. The type is the low
// five bits, so 0x65 matches while 0x67, a parameter set, does not and the scan goes on. Four-byte
// start codes match too, as they end in the three-byte one.
bool IsKeyFrame(const uint8_t* unit, size_t size) {
    for (size_t i = 0; i + 3 < size; ++i)
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && (unit[i + 3] & 0x1F) == 5) return true;
    return false;
}

// No zero bytes, so that no emulation prevention is needed around it.
const uint8_t kFamilyRecordId[16] = {0x44, 0x72, 0x65, 0x6D, 0x46, 0x61, 0x6D, 0x69,
                                     0x6C, 0x79, 0x52, 0x65, 0x63, 0x6F, 0x72, 0x64};

// Builds an H.264 SEI unit of the user data kind: start code, types, payload size, the 16-byte id,
// then text such as "DevType=2 channels=0,3".
std::vector<uint8_t> FamilyRecord(int devType, const std::vector<int>& channels) {
    std::string text = "DevType=" + std::to_string(devType) + " channels=";
    for (size_t i = 0; i < channels.size(); ++i) text += (i ? "," : "") + std::to_string(channels[i]);
    std::vector<uint8_t> out = {0, 0, 0, 1, 0x06, 0x05};
    size_t payload = sizeof kFamilyRecordId + text.size();
    // The size is coded as bytes of 255 plus a final smaller byte, so 300 is written as FF 2D and
    // exactly 255 as FF 00.
    for (; payload >= 255; payload -= 255) out.push_back(0xFF);
    out.push_back(uint8_t(payload));
    out.insert(out.end(), kFamilyRecordId, kFamilyRecordId + sizeof kFamilyRecordId);
    out.insert(out.end(), text.begin(), text.end());
    // Stop bit and alignment that end the unit; it is not counted in the payload size.
    out.push_back(0x80);
    return out;
}

// Reverses FamilyRecord and returns its text, or an empty string for a unit that is anything else
// or is cut short.
std::string ReadFamilyRecord(const uint8_t* unit, size_t size) {
    size_t i = 0;
    while (i < size && unit[i] == 0) ++i;
    // Two or more zeros followed by a one are accepted, so both start code lengths work.
    if (i < 2 || i >= size || unit[i] != 1) return {};
    ++i;
    if (i + 2 > size || unit[i] != 0x06 || unit[i + 1] != 0x05) return {};
    i += 2;
    size_t payload = 0;
    while (i < size && unit[i] == 0xFF) payload += unit[i++];
    if (i >= size) return {};
    payload += unit[i++];
    // Checked before the id is compared, so neither the comparison nor the text can run past the
    // unit.
    if (payload < sizeof kFamilyRecordId || payload > size - i) return {};
    if (std::memcmp(unit + i, kFamilyRecordId, sizeof kFamilyRecordId) != 0) return {};
    return std::string(reinterpret_cast<const char*>(unit + i + sizeof kFamilyRecordId),
                       payload - sizeof kFamilyRecordId);
}

// Builds an H.264 filler unit of the requested length. Six bytes is the least that holds the start
// code, the type and the end byte, so smaller requests are raised to that.
std::vector<uint8_t> FillerUnit(size_t size) {
    size = std::max<size_t>(size, 6);
    std::vector<uint8_t> out(size, 0xFF);
    out[0] = out[1] = out[2] = 0;
    out[3] = 1;
    out[4] = 0x0C;
    out[size - 1] = 0x80;
    return out;
}

}  // namespace dremsim
