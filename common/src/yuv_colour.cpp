/*
 * Converts planar YUV to BGR surfaces of 16, 24 or 32 bits, either pixel by pixel or eight pixels
 * at a time with SSE2. ConvertPicture takes one chroma sample for each two by two pixels,
 * ConvertRowFullChroma one for each pixel. The SSE2 path handles whole groups of eight and leaves
 * the rest of the row to scalar code. Both paths must do the same arithmetic with the same
 * rounding, or a seam would show where they meet in a row.
 */
#include "vistrel/yuv_colour.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define VISTREL_X86 1
// Allows SSE2 in these functions even when the build's baseline lacks it, so simd may be true only
// on a processor that has it.
#define VISTREL_SSE2 __attribute__((target("sse2")))
#endif

namespace vistrel {
namespace {

// Coefficients in units of 1/8192; inputs are scaled by 8 and products keep their high 16 bits.
constexpr int kY = 9576, kRv = 13123, kGu = -3218, kGv = -6686, kBu = 16591;

int16_t Sat16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }
// The shift rounds down, as _mm_mulhi_epi16 does: v = 127 gives -8 * 13123 >> 16 = -2 for red.
int MulHigh(int a, int c) { return (a * c) >> 16; }
uint8_t Sat8(int v) { return uint8_t(std::clamp(v, 0, 255)); }

void RowScalar(const uint8_t* y, const uint8_t* u, const uint8_t* v, int from, int to, uint8_t* dst,
               SurfaceDepth depth) {
    int bpp = int(depth);
    for (int x = from; x < to; ++x) StorePixel(dst + x * bpp, YuvToBgr(y[x], u[x / 2], v[x / 2]), depth);
}

#ifdef VISTREL_X86
// Converts 8 pixels from their samples as 16-bit lanes; writes 8 * bytes-per-pixel bytes
// (24-bit: 32 bytes, as 32-bit).
VISTREL_SSE2 void Lanes8(__m128i yy, __m128i uu, __m128i vv, uint8_t* out, SurfaceDepth depth) {
    const __m128i zero = _mm_setzero_si128();
    // The unsigned saturating subtraction stops at 0 for luma below 16, matching the max in
    // YuvToBgr. Chroma may go negative and uses the plain one.
    yy = _mm_slli_epi16(_mm_subs_epu16(yy, _mm_set1_epi16(16)), 3);
    uu = _mm_slli_epi16(_mm_sub_epi16(uu, _mm_set1_epi16(128)), 3);
    vv = _mm_slli_epi16(_mm_sub_epi16(vv, _mm_set1_epi16(128)), 3);
    __m128i py = _mm_mulhi_epi16(yy, _mm_set1_epi16(kY));
    __m128i r = _mm_adds_epi16(py, _mm_mulhi_epi16(vv, _mm_set1_epi16(kRv)));
    __m128i g = _mm_adds_epi16(_mm_adds_epi16(py, _mm_mulhi_epi16(uu, _mm_set1_epi16(int16_t(kGu)))),
                               _mm_mulhi_epi16(vv, _mm_set1_epi16(int16_t(kGv))));
    __m128i b = _mm_adds_epi16(py, _mm_mulhi_epi16(uu, _mm_set1_epi16(int16_t(kBu))));
    if (depth == SurfaceDepth::k16) {
        // Saturate to bytes first, then take the top five bits of each.
        r = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), zero);
        g = _mm_unpacklo_epi8(_mm_packus_epi16(g, g), zero);
        b = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), zero);
        // Red goes to bits 11-15, green to 6-10 and blue to 0-4; bit 5 stays 0, so white is
        // 0xFFDF.
        __m128i w = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(r, 3), 11),
                                              _mm_slli_epi16(_mm_srli_epi16(g, 3), 6)),
                                 _mm_srli_epi16(b, 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), w);
        return;
    }
    // Pairing blue with green bytes and red with zeros, then interleaving those pairs, gives B, G,
    // R, 0 for each pixel: four pixels in each store.
    __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), _mm_packus_epi16(g, g));
    __m128i r0 = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, r0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, r0));
}

VISTREL_SSE2 __m128i Load8(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// Converts 8 pixels at x (x even), each chroma sample serving two.
VISTREL_SSE2 void Group8(const uint8_t* y, const uint8_t* u, const uint8_t* v, int x, uint8_t* out, SurfaceDepth depth) {
    const __m128i zero = _mm_setzero_si128();
    uint32_t u4, v4;
    // Just the four samples these pixels use are read, as an 8-byte load could run past the end of
    // the chroma row.
    std::memcpy(&u4, u + x / 2, 4);
    std::memcpy(&v4, v + x / 2, 4);
    __m128i uu = _mm_cvtsi32_si128(int(u4)), vv = _mm_cvtsi32_si128(int(v4));
    uu = _mm_unpacklo_epi8(_mm_unpacklo_epi8(uu, uu), zero);  // each chroma sample twice
    vv = _mm_unpacklo_epi8(_mm_unpacklo_epi8(vv, vv), zero);
    Lanes8(Load8(y + x), uu, vv, out, depth);
}

// Converts 8 pixels at x, a chroma sample each.
VISTREL_SSE2 void FullChroma8(const uint8_t* y, const uint8_t* u, const uint8_t* v, int x, uint8_t* out,
                              SurfaceDepth depth) {
    Lanes8(Load8(y + x), Load8(u + x), Load8(v + x), out, depth);
}

// Runs convert(x, out) over the row's whole groups of 8, the 24-bit ones through a scratch;
// returns where the groups end.
template <typename Group>
int Groups(int width, uint8_t* dst, SurfaceDepth depth, Group convert) {
    int whole = width / 8 * 8;
    if (depth == SurfaceDepth::k24) {
        // Lanes8 writes 32 bytes where 24-bit pixels take 24; written straight to dst, the last
        // group could overrun the row. Three of every four bytes are then copied.
        uint8_t scratch[32];
        for (int x = 0; x < whole; x += 8) {
            convert(x, scratch);
            for (int k = 0; k < 8; ++k) std::memcpy(dst + (x + k) * 3, scratch + k * 4, 3);
        }
    } else {
        for (int x = 0; x < whole; x += 8) convert(x, dst + x * int(depth));
    }
    return whole;
}

void RowSimd(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* dst, SurfaceDepth depth) {
    int whole = Groups(width, dst, depth, [&](int x, uint8_t* out) { Group8(y, u, v, x, out, depth); });
    // whole is a multiple of 8 and therefore even, so the tail begins on a fresh chroma sample. A
    // width of 21 leaves pixels 16 to 20 to RowScalar.
    RowScalar(y, u, v, whole, width, dst, depth);
}

void FullChromaSimd(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* dst,
                    SurfaceDepth depth) {
    int whole = Groups(width, dst, depth,
                       [&](int x, uint8_t* out) { FullChroma8(y, u, v, x, out, depth); });
    const int bpp = int(depth);
    // RowScalar cannot finish this row, because it halves x for the chroma index.
    for (int x = whole; x < width; ++x) StorePixel(dst + x * bpp, YuvToBgr(y[x], u[x], v[x]), depth);
}
#endif

}  // namespace

// Saturates step by step in the order Lanes8 does. White, y = 235 with u and v at 128, gives 219 *
// 8 * 9576 >> 16 = 255 in each channel.
Bgr YuvToBgr(uint8_t y, uint8_t u, uint8_t v) {
    int yy = std::max(y - 16, 0) * 8, uu = (u - 128) * 8, vv = (v - 128) * 8;
    int py = MulHigh(yy, kY);
    int r = Sat16(py + MulHigh(vv, kRv));
    int g = Sat16(Sat16(py + MulHigh(uu, kGu)) + MulHigh(vv, kGv));
    int b = Sat16(py + MulHigh(uu, kBu));
    return Bgr{Sat8(b), Sat8(g), Sat8(r)};
}

void ConvertPicture(const YuvPlanes& src, int width, int height, uint8_t* dst, int pitch, SurfaceDepth depth,
                    bool simd) {
    if (width <= 0 || height == 0 || !dst) return;
    int rows = height < 0 ? -height : height;
    for (int row = 0; row < rows; ++row) {
        int line = height < 0 ? rows - 1 - row : row;
        const uint8_t* y = src.y + size_t(line) * src.yStride;
        const uint8_t* u = src.u + size_t(line / 2) * src.uvStride;
        const uint8_t* v = src.v + size_t(line / 2) * src.uvStride;
        // The offset is signed, so a negative pitch walks upwards from dst.
        uint8_t* out = dst + ptrdiff_t(row) * pitch;
#ifdef VISTREL_X86
        if (simd) {
            RowSimd(y, u, v, width, out, depth);
            continue;
        }
#endif
        (void)simd;
        RowScalar(y, u, v, 0, width, out, depth);
    }
}

// Converts a single row whose u and v hold width samples each, as many as y.
void ConvertRowFullChroma(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* dst,
                          SurfaceDepth depth, bool simd) {
    if (width <= 0 || !dst) return;
#ifdef VISTREL_X86
    if (simd) {
        FullChromaSimd(y, u, v, width, dst, depth);
        return;
    }
#endif
    (void)simd;
    const int bpp = int(depth);
    for (int x = 0; x < width; ++x) StorePixel(dst + x * bpp, YuvToBgr(y[x], u[x], v[x]), depth);
}

}  // namespace vistrel
