#include "qdplay/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media.h"

namespace qdplay {
namespace {

using Bytes = std::vector<uint8_t>;

struct Yuv {
    int width, height;
    Bytes y, u, v;
    YuvPlanes planes() const { return {y.data(), u.data(), v.data(), width, (width + 1) / 2}; }
};

Yuv Flat(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
    const size_t c = size_t((width + 1) / 2) * size_t((height + 1) / 2);
    return {width, height, Bytes(size_t(width) * height, y), Bytes(c, u), Bytes(c, v)};
}

#ifdef CONVERT_CLI
// The first picture of the D1 clip ffmpeg decoded at build time.
Yuv ClipPicture() {
    Yuv p{704, 576, {}, {}, {}};
    const Bytes all = hisi_test::ReadMedia("d1.yuv");
    const size_t ySize = size_t(p.width) * p.height, cSize = ySize / 4;
    if (all.size() < ySize + 2 * cSize) return p;
    p.y.assign(all.begin(), all.begin() + ptrdiff_t(ySize));
    p.u.assign(all.begin() + ptrdiff_t(ySize), all.begin() + ptrdiff_t(ySize + cSize));
    p.v.assign(all.begin() + ptrdiff_t(ySize + cSize), all.begin() + ptrdiff_t(ySize + 2 * cSize));
    return p;
}

// B, G, R rows without padding.
Bytes Scaled(const Yuv& p, const Rect& part, int w, int h) {
    Bytes out(size_t(w) * h * 3);
    ScaledConverter().Convert(p.planes(), p.width, p.height, part, out.data(), w * 3, w, h, SurfaceDepth::k24);
    return out;
}

void WritePpm(const std::string& path, const Bytes& bgr, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (size_t i = 0; i < bgr.size(); i += 3) {
        const uint8_t rgb[3] = {bgr[i + 2], bgr[i + 1], bgr[i]};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

// B, G, R of a binary PPM of w x h; empty when it is anything else.
Bytes ReadPpm(const std::string& path, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    int fw = 0, fh = 0, max = 0;
    Bytes out;
    if (std::fscanf(f, "P6 %d %d %d", &fw, &fh, &max) == 3 && fw == w && fh == h && max == 255 && std::fgetc(f) != EOF) {
        out.resize(size_t(w) * h * 3);
        if (std::fread(out.data(), 1, out.size(), f) != out.size()) out.clear();
        for (size_t i = 0; i < out.size(); i += 3) std::swap(out[i], out[i + 2]);
    }
    std::fclose(f);
    return out;
}

// The clip's picture (or the part of it), converted at full size and resized by ImageMagick's
// triangle filter, against the one-pass conversion: the mean difference over the channels and
// the difference 99 in 100 channel values stay within, in levels of 255:
// - 1.0 and 8 for windows smaller than the picture (the picture has burnt-in text, whose
//   edges differ most: the chroma is filtered at half resolution and halved first here);
// - 1.0 and 20 larger than the part shown (chroma interpolated from half resolution, where
//   the reference repeats each chroma sample);
// - 2.0 and 8 for 5 x 3, 6.0 and 12 for 1 x 1: a pixel standing for a whole picture is its
//   mean here, a mean weighted towards the middle there.
TEST(ScaledConversion, MatchesImageMagicksResize) {
    const Yuv p = ClipPicture();
    ASSERT_FALSE(p.y.empty());
    Bytes full(size_t(p.width) * p.height * 3);
    ConvertPicture(p.planes(), p.width, p.height, full.data(), p.width * 3, SurfaceDepth::k24);
    const std::string dir = ::testing::TempDir();
    const std::string in = dir + "scale_in.ppm", out = dir + "scale_out.ppm";
    WritePpm(in, full, p.width, p.height);
    struct Case {
        Rect part;
        int w, h;
        double mean;
        int p99;
    } cases[] = {
        {{0, 0, 704, 576}, 86, 70, 1.0, 8},      // a window of an 8 x 8 wall
        {{0, 0, 704, 576}, 351, 287, 1.0, 8},    // odd, just under half
        {{0, 0, 704, 576}, 173, 97, 1.0, 8},     // odd, another shape
        {{100, 60, 451, 347}, 117, 95, 1.0, 8},  // a view area at odd edges
        {{0, 0, 176, 144}, 352, 288, 1.0, 20},   // larger than the part shown
        {{0, 0, 704, 576}, 5, 3, 2.0, 8},
        {{0, 0, 704, 576}, 1, 1, 6.0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.part.left << "," << c.part.top << " " << c.part.width() << "x"
                                          << c.part.height() << " to " << c.w << "x" << c.h);
        const std::string cmd = std::string(CONVERT_CLI) + " " + in + " -crop " + std::to_string(c.part.width()) +
                                "x" + std::to_string(c.part.height()) + "+" + std::to_string(c.part.left) + "+" +
                                std::to_string(c.part.top) + " +repage -filter Triangle -resize " +
                                std::to_string(c.w) + "x" + std::to_string(c.h) + "! -depth 8 " + out;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const Bytes want = ReadPpm(out, c.w, c.h);
        ASSERT_FALSE(want.empty());
        const Bytes got = Scaled(p, c.part, c.w, c.h);
        std::vector<int> diff(got.size());
        double sum = 0;
        for (size_t i = 0; i < got.size(); ++i) sum += diff[i] = std::abs(got[i] - want[i]);
        std::sort(diff.begin(), diff.end());
        EXPECT_LE(sum / double(got.size()), c.mean);
        EXPECT_LE(diff[diff.size() * 99 / 100], c.p99);
    }
}
#endif

// Odd sizes, a picture of odd sides and windows larger than it: a flat picture stays exactly
// its colour, every pixel is written, and nothing beyond a row's last pixel.
TEST(ScaledConversion, OddSizesFillExactlyTheirPixels) {
    const Yuv p = Flat(7, 5, 120, 90, 200);
    const Bgr c = YuvToBgr(120, 90, 200);
    struct Case {
        Rect part;
        int w, h;
    } cases[] = {
        {{0, 0, 7, 5}, 1, 1},   {{0, 0, 7, 5}, 1, 5},     {{0, 0, 7, 5}, 7, 1}, {{0, 0, 7, 5}, 3, 2},
        {{0, 0, 7, 5}, 13, 9},  {{0, 0, 7, 5}, 700, 3},  {{6, 4, 7, 5}, 4, 4}, {{-3, -3, 100, 100}, 5, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.w << "x" << k.h);
        for (SurfaceDepth depth : {SurfaceDepth::k16, SurfaceDepth::k24, SurfaceDepth::k32}) {
            const int bpp = int(depth), pitch = k.w * bpp + 5;
            Bytes out(size_t(pitch) * k.h, 0xA5);
            ScaledConverter().Convert(p.planes(), p.width, p.height, k.part, out.data(), pitch, k.w, k.h, depth);
            for (int y = 0; y < k.h; ++y) {
                const uint8_t* row = out.data() + size_t(y) * pitch;
                for (int x = 0; x < k.w; ++x) {
                    const uint8_t* q = row + x * bpp;
                    if (depth == SurfaceDepth::k16)
                        ASSERT_EQ(q[0] | q[1] << 8, (c.r >> 3) << 11 | (c.g >> 3) << 6 | (c.b >> 3)) << x << "," << y;
                    else
                        ASSERT_TRUE(q[0] == c.b && q[1] == c.g && q[2] == c.r) << x << "," << y;
                }
                for (int i = k.w * bpp; i < pitch; ++i) ASSERT_EQ(row[i], 0xA5) << "row " << y;
            }
        }
    }
}

// Noise, so that every weight shows in the result.
Yuv Noise(int width, int height, unsigned seed) {
    Yuv p = Flat(width, height, 0, 0, 0);
    for (Bytes* plane : {&p.y, &p.u, &p.v})
        for (uint8_t& b : *plane) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    return p;
}

// One converter kept over pictures keeps its filters while the span and sizes stay: each step
// below changes one of them after the previous picture, and the pixels must be those of a fresh
// converter (a filter kept for the old span or size would shift or smear them).
TEST(ScaledConversion, AChangeAfterAKeptPictureGivesAFreshConvertersPixels) {
    const Yuv big = Noise(704, 576, 1), odd = Noise(351, 287, 2);
    struct Step {
        const char* name;
        const Yuv* picture;
        Rect part;
        int w, h;
    } steps[] = {
        {"first picture", &big, {0, 0, 704, 576}, 86, 70},
        {"the same again", &big, {0, 0, 704, 576}, 86, 70},
        {"one column wider", &big, {0, 0, 704, 576}, 87, 70},
        {"one row taller", &big, {0, 0, 704, 576}, 87, 71},
        {"span moved right", &big, {8, 0, 712, 576}, 87, 71},
        {"span moved down by one", &big, {8, 1, 712, 577}, 87, 71},
        {"span narrowed, same output", &big, {100, 60, 451, 347}, 87, 71},
        {"a width the chroma halves differently", &big, {101, 60, 451, 347}, 87, 71},
        {"larger than the part", &big, {0, 0, 176, 144}, 352, 288},
        {"a smaller picture, same span numbers", &odd, {0, 0, 176, 144}, 352, 288},
        {"the whole smaller picture", &odd, {0, 0, 351, 287}, 86, 70},
        {"back to the first", &big, {0, 0, 704, 576}, 86, 70},
    };
    ScaledConverter kept;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const Yuv& p = *s.picture;
        Bytes got(size_t(s.w) * s.h * 4), want(got.size());
        kept.Convert(p.planes(), p.width, p.height, s.part, got.data(), s.w * 4, s.w, s.h, SurfaceDepth::k32);
        ScaledConverter().Convert(p.planes(), p.width, p.height, s.part, want.data(), s.w * 4, s.w, s.h,
                                  SurfaceDepth::k32);
        ASSERT_EQ(got, want);
    }
}

// Sizes that draw nothing leave the buffer as it was.
TEST(ScaledConversion, EmptySizesWriteNothing) {
    const Yuv p = Flat(8, 8, 50, 128, 128);
    struct Case {
        Rect part;
        int w, h;
    } cases[] = {{{0, 0, 8, 8}, 0, 4}, {{0, 0, 8, 8}, 4, -1}, {{8, 0, 16, 8}, 4, 4}, {{3, 3, 3, 6}, 4, 4}};
    for (const Case& k : cases) {
        Bytes out(64, 0xA5);
        ScaledConverter().Convert(p.planes(), p.width, p.height, k.part, out.data(), 16, k.w, k.h, SurfaceDepth::k32);
        EXPECT_EQ(out, Bytes(64, 0xA5)) << k.w << "x" << k.h;
    }
}

// Every axis's filter keeps the same shape whatever the sizes: a fixed tap count (a multiple of
// 4 unless the plane is smaller), each pixel's window inside the plane, weights summing to one
// and none on a sample outside the span, and begin/end covering every window. The weights sit
// on the samples around the pixel's own centre, also where a window ends at the plane's edge
// and is moved left: each weighted sample lies within the filter's radius of it.
TEST(ScaledConversion, FiltersHaveAFixedTapCountInsideThePlane) {
    struct Case {
        double from, to;
        int size, out;
    } cases[] = {
        {0, 704, 704, 350},   {0, 704, 704, 351},  {0, 352, 352, 350},  {0, 176, 176, 87},  {0, 88, 88, 86},
        {0, 176, 176, 352},   {50, 225.5, 352, 117}, {0.5, 3.5, 4, 2}, {0, 7, 7, 3},      {0, 3, 3, 1},
        {0, 1, 1, 5},         {0, 2, 2, 700},       {3, 4, 4, 4},       {0, 704, 704, 1},  {351, 352, 352, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << ".." << c.to << " of " << c.size << " to " << c.out);
        ScaledConverter::Filter f;
        ScaledConverter::MakeFilter(c.from, c.to, c.size, c.out, &f);
        ASSERT_TRUE(f.taps % 4 == 0 || f.taps == c.size) << f.taps;
        ASSERT_GE(f.taps, 1);
        ASSERT_EQ(f.first.size(), size_t(c.out));
        ASSERT_EQ(f.weights.size(), size_t(c.out) * size_t(f.taps));
        const int a = std::clamp(int(std::floor(c.from)), 0, c.size - 1);
        const int b = std::clamp(int(std::ceil(c.to)), a + 1, c.size);
        const double scale = (c.to - c.from) / c.out, radius = std::max(scale, 1.0);
        for (int j = 0; j < c.out; ++j) {
            const int first = f.first[size_t(j)];
            ASSERT_GE(first, f.begin) << j;
            ASSERT_LE(first + f.taps, std::min(f.end, c.size)) << j;
            const double centre = c.from + (j + 0.5) * scale;
            int sum = 0;
            double weighted = 0;
            for (int i = 0; i < f.taps; ++i) {
                const int w = f.at(j)[i];
                ASSERT_GE(w, 0) << j << " tap " << i;
                if (first + i < a || first + i >= b) {
                    ASSERT_EQ(w, 0) << j << " tap " << i << " outside the span";
                }
                if (w > 0) {
                    ASSERT_LT(std::fabs(first + i + 0.5 - centre), radius + 1e-9)
                        << j << " tap " << i << " is far from the pixel's centre " << centre;
                }
                sum += w;
                weighted += w * (first + i + 0.5);
            }
            ASSERT_EQ(sum, 1 << 14) << j;
            EXPECT_LE(std::fabs(weighted / sum - centre), radius) << j << ": weighted centre " << weighted / sum;
        }
        ASSERT_GE(f.begin, 0);
    }
}

// The SSE2 filter and conversion against the per-pixel path: the same bytes for windows whose
// widths end inside and outside the 4- and 8-pixel groups, spans at odd edges, planes smaller
// than a padded filter, every depth, and nothing written past a row.
TEST(ScaledConversion, SimdGivesThePerPixelPathsBytes) {
    const Yuv d1 = Noise(704, 576, 7), odd = Noise(351, 287, 8), tiny = Noise(5, 3, 9);
    struct Case {
        const Yuv* picture;
        Rect part;
        int w, h;
    } cases[] = {
        {&d1, {0, 0, 704, 576}, 86, 70},     {&d1, {0, 0, 704, 576}, 174, 142},  {&d1, {0, 0, 704, 576}, 350, 286},
        {&d1, {0, 0, 704, 576}, 351, 287},   {&d1, {0, 0, 704, 576}, 177, 145},  {&d1, {101, 61, 452, 347}, 117, 95},
        {&d1, {3, 5, 704, 576}, 233, 191},   {&d1, {0, 0, 176, 144}, 352, 288},  {&d1, {0, 0, 704, 576}, 1, 1},
        {&odd, {0, 0, 351, 287}, 86, 70},    {&odd, {1, 1, 350, 286}, 173, 141}, {&odd, {0, 0, 351, 287}, 7, 300},
        {&tiny, {0, 0, 5, 3}, 2, 1},         {&tiny, {0, 0, 5, 3}, 13, 9},       {&tiny, {1, 0, 4, 3}, 3, 2},
    };
    for (const Case& c : cases) {
        const Yuv& p = *c.picture;
        for (SurfaceDepth depth : {SurfaceDepth::k16, SurfaceDepth::k24, SurfaceDepth::k32}) {
            SCOPED_TRACE(::testing::Message() << p.width << "x" << p.height << " part " << c.part.left << ","
                                              << c.part.top << " to " << c.w << "x" << c.h << " bpp " << int(depth));
            const int pitch = c.w * int(depth) + 5;
            Bytes want(size_t(pitch) * c.h, 0xA5), got(want);
            ScaledConverter(false).Convert(p.planes(), p.width, p.height, c.part, want.data(), pitch, c.w, c.h, depth);
            ScaledConverter(true).Convert(p.planes(), p.width, p.height, c.part, got.data(), pitch, c.w, c.h, depth);
            ASSERT_EQ(got, want);
        }
    }
}

}  // namespace
}  // namespace qdplay
