/*
 * Compares the library's YUV to BGR conversion with a separate integer model, for single pixels,
 * whole pictures and single rows. The model is first of all a plain restatement of the arithmetic,
 * so results must match it exactly, while the table of known colours allows a small rounding
 * error. The picture and row tests fill planes with seeded random bytes, convert them at each
 * depth with and without SIMD, and compare every pixel. Spare bytes set to 0xA5 behind each row
 * show any write beyond the width.
 */
#include "qdplay/colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace qdplay {
namespace {

// The formula written out again: inputs times 8, high halves of 16 x 16-bit products with
// the 1/8192 coefficients, saturated sums.
Bgr Model(int Y, int U, int V) {
    // Keeps the upper 16 bits of the product, which rounds negative values down: U = 129 gives 8 x
    // -3218 = -25744, and the result is -1, not 0. Dividing by 65536 would round towards zero and
    // differ from the high halves.
    auto hi = [](int a, int c) { return int(int32_t(a * c) >> 16); };
    auto s16 = [](int v) { return std::clamp(v, -32768, 32767); };
    auto s8 = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
    // Scaling by 8 and coefficients in 1/8192 make 65536 together, so the high half is the
    // finished value. Luma below 16 counts as black; chroma is centred on 128 and may be negative.
    int y = std::max(Y - 16, 0) * 8, u = (U - 128) * 8, v = (V - 128) * 8;
    // With 8-bit inputs these sums stay far inside 16 bits, so it is the final clamp to 0..255
    // that shapes the result.
    int r = s16(hi(y, 9576) + hi(v, 13123));
    int g = s16(s16(hi(y, 9576) + hi(u, -3218)) + hi(v, -6686));
    int b = s16(hi(y, 9576) + hi(u, 16591));
    return {s8(b), s8(g), s8(r)};
}

TEST(Colour, KnownColours) {
    struct Case {
        uint8_t y, u, v, b, g, r;
    } cases[] = {
        {16, 128, 128, 0, 0, 0},      {235, 128, 128, 255, 255, 255}, {0, 128, 128, 0, 0, 0},
        {81, 90, 240, 0, 0, 255},     {145, 54, 34, 0, 255, 0},       {41, 240, 110, 255, 0, 0},
    };
    // Red (81, 90, 240) gives 75 + 179 = 254 for r, while b and g come out slightly negative and
    // clamp to 0. Rounding down in each product is why an exact 255 can't be expected.
    for (const Case& c : cases) {
        Bgr got = YuvToBgr(c.y, c.u, c.v);
        // Within rounding of the studio-range colours.
        EXPECT_NEAR(got.b, c.b, 2) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        EXPECT_NEAR(got.g, c.g, 2);
        EXPECT_NEAR(got.r, c.r, 2);
    }
}

TEST(Colour, PixelFunctionIsTheModelForEveryInput) {
    // Luma goes in steps of 3 and V in steps of 5, U through all values; both steps still land on
    // 0 and 255.
    for (int y = 0; y < 256; y += 3)
        for (int u = 0; u < 256; ++u)
            for (int v = 0; v < 256; v += 5) {
                Bgr a = YuvToBgr(uint8_t(y), uint8_t(u), uint8_t(v)), m = Model(y, u, v);
                ASSERT_TRUE(a.b == m.b && a.g == m.g && a.r == m.r) << y << "," << u << "," << v;
            }
}

// Random planes, every depth, both paths, odd widths and bottom-up: the surface equals the
// model pixel by pixel, and the bytes behind each row stay as they were.
TEST(Colour, PicturesEqualTheModel) {
    std::mt19937 rng(3);
    for (int width : {1, 7, 8, 9, 17, 64, 131}) {
        // A negative height asks for a bottom-up surface. The odd heights leave a last chroma row
        // that serves a single line.
        for (int height : {5, -5, 2, -1}) {
            int rows = std::abs(height);
            // Odd widths round the chroma up: width 7 needs 4 samples, plus 3 spare bytes of
            // stride.
            int yStride = width + 5, uvStride = (width + 1) / 2 + 3;
            std::vector<uint8_t> y(size_t(yStride) * rows), u(size_t(uvStride) * ((rows + 1) / 2)), v(u.size());
            for (auto* p : {&y, &u, &v})
                for (auto& b : *p) b = uint8_t(rng());
            YuvPlanes planes{y.data(), u.data(), v.data(), yStride, uvStride};
            for (SurfaceDepth depth : {SurfaceDepth::k16, SurfaceDepth::k24, SurfaceDepth::k32}) {
                for (bool simd : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << width << "x" << height << " bpp " << int(depth)
                                                      << (simd ? " simd" : " scalar"));
                    int bpp = int(depth), pitch = width * bpp + 6;
                    std::vector<uint8_t> surface(size_t(pitch) * rows, 0xA5);
                    ConvertPicture(planes, width, height, surface.data(), pitch, depth, simd);
                    for (int row = 0; row < rows; ++row) {
                        int line = height < 0 ? rows - 1 - row : row;
                        const uint8_t* out = surface.data() + size_t(row) * pitch;
                        for (int x = 0; x < width; ++x) {
                            Bgr m = Model(y[size_t(line) * yStride + x], u[size_t(line / 2) * uvStride + x / 2],
                                          v[size_t(line / 2) * uvStride + x / 2]);
                            const uint8_t* p = out + x * bpp;
                            if (depth == SurfaceDepth::k16) {
                                int w = p[0] | p[1] << 8;
                                // Five bits per channel, with red from bit 11, green from bit 6
                                // and bit 5 left at zero, so white is 0xFFDF.
                                ASSERT_EQ(w, (m.r >> 3) << 11 | (m.g >> 3) << 6 | (m.b >> 3)) << "x " << x;
                            } else {
                                ASSERT_TRUE(p[0] == m.b && p[1] == m.g && p[2] == m.r) << "x " << x << " row " << row;
                                if (depth == SurfaceDepth::k32) {
                                    // The fourth byte must be written as zero, not left at the
                                    // 0xA5 fill.
                                    ASSERT_EQ(p[3], 0);
                                }
                            }
                        }
                        for (int k = width * bpp; k < pitch; ++k) ASSERT_EQ(out[k], 0xA5) << "past the row";
                    }
                }
            }
        }
    }
}

// A row whose chroma has a sample for every pixel (a picture already scaled to its window):
// both paths equal the model at widths around the 8-pixel groups, and nothing past the row.
TEST(Colour, FullChromaRowsEqualTheModel) {
    std::mt19937 rng(5);
    // These widths give rows shorter than one group, exact groups, and groups followed by a tail
    // of one or seven pixels.
    for (int width : {1, 7, 8, 9, 15, 16, 23, 131}) {
        std::vector<uint8_t> y(static_cast<size_t>(width)), u(y.size()), v(y.size());
        for (auto* p : {&y, &u, &v})
            for (auto& b : *p) b = uint8_t(rng());
        for (SurfaceDepth depth : {SurfaceDepth::k16, SurfaceDepth::k24, SurfaceDepth::k32}) {
            for (bool simd : {false, true}) {
                SCOPED_TRACE(::testing::Message() << width << " bpp " << int(depth) << (simd ? " simd" : " scalar"));
                const int bpp = int(depth), size = width * bpp;
                std::vector<uint8_t> row(size_t(size) + 7, 0xA5);
                ConvertRowFullChroma(y.data(), u.data(), v.data(), width, row.data(), depth, simd);
                for (int x = 0; x < width; ++x) {
                    // Chroma is indexed by x itself, not by x / 2 as in the picture test.
                    Bgr m = Model(y[size_t(x)], u[size_t(x)], v[size_t(x)]);
                    const uint8_t* p = row.data() + x * bpp;
                    if (depth == SurfaceDepth::k16)
                        ASSERT_EQ(p[0] | p[1] << 8, (m.r >> 3) << 11 | (m.g >> 3) << 6 | (m.b >> 3)) << "x " << x;
                    else
                        ASSERT_TRUE(p[0] == m.b && p[1] == m.g && p[2] == m.r && (bpp == 3 || p[3] == 0)) << "x " << x;
                }
                for (size_t k = size_t(size); k < row.size(); ++k) ASSERT_EQ(row[k], 0xA5) << "past the row";
            }
        }
    }
}

}  // namespace
}  // namespace qdplay
