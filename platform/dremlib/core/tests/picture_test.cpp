/*
 * Checks the path from decoded I420 planes to pixels, BMP files and recordings. The fast converter
 * is first held to stored reference frames within a tolerance, then to the plain per-pixel
 * converter byte for byte. The scalers are compared with slower ways to the same picture: a pick
 * worked out in the test, or converting the whole frame before picking. Output buffers start
 * filled with 0xAB, so a byte written outside the pixels shows up. The last part writes real files
 * and needs ffprobe to read them.
 */
#include "dremsim/picture.h"
#include "dremsim/recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "vistrel/bytes.h"
#include "scratch_name.h"

namespace dremsim {
namespace {

// A file that cannot be opened gives an empty vector, so callers check a size or count before they
// use the bytes.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Picture, ConverterMatchesFfmpegWithinTwo) {
    const int w = 352, h = 288;
    // A 352 x 288 frame has 101376 luma bytes and 25344 for each chroma plane, 152064 in all; the
    // stored file must hold three of them.
    const size_t ySize = size_t(w) * h, cSize = ySize / 4;
    auto yuv = ReadFile(std::string(DREMSIM_PICTURE_DATA) + "/cif.yuv");
    auto bgr = ReadFile(std::string(DREMSIM_PICTURE_DATA) + "/cif.bgr");
    const size_t frames = yuv.size() / (ySize + 2 * cSize);
    ASSERT_EQ(frames, 3u);
    ASSERT_EQ(bgr.size(), frames * ySize * 3);
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t* base = yuv.data() + f * (ySize + 2 * cSize);
        // The planes lie one after another without row padding: luma, then u, then v.
        Planes in{base, base + ySize, base + ySize + cSize, w, w / 2, w / 2, w, h};
        Picture out;
        I420ToBgr(in, out);
        ASSERT_EQ(out.bgr.size(), ySize * 3);
        const uint8_t* want = bgr.data() + f * ySize * 3;
        int worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < out.bgr.size(); ++i) {
            int d = std::abs(int(out.bgr[i]) - int(want[i]));
            // Keeps the largest difference and its byte index, so that a failure names one pixel:
            // at / 3 is the pixel number, split into column and row by the width.
            if (d > worst) worst = d, at = i;
        }
        EXPECT_LE(worst, 2) << "frame " << f << " pixel " << at / 3 % w << "," << at / 3 / w;
    }
}

TEST(Picture, OddSizesUseTheirLastChromaSample) {
    // 3 x 3 luma, 2 x 2 chroma: the last column and row take chroma sample 1.
    const uint8_t y[9] = {16, 16, 235, 16, 16, 235, 235, 235, 235};
    // Pixel 2 (right column, top row) takes chroma index 1, and pixel 8 (right column, bottom row)
    // takes index 3. Only those samples differ from the neutral 128, so a wrong choice changes the
    // colours checked below.
    const uint8_t u[4] = {128, 255, 128, 128};
    const uint8_t v[4] = {128, 128, 128, 255};
    Picture p;
    I420ToBgr(Planes{y, u, v, 3, 2, 2, 3, 3}, p);
    ASSERT_EQ(p.bgr.size(), 27u);
    // Luma 16 with neutral chroma is black in the limited range, as 235 is white.
    EXPECT_EQ(p.bgr[0], 0);  // black
    EXPECT_EQ(p.bgr[2 * 3 + 0], 255) << "blue from u[1]";
    EXPECT_EQ(p.bgr[8 * 3 + 2], 255) << "red from v[3]";
    // White's 255 less 0.813 * (255 - 128) is about 151.7, and the fraction is dropped.
    EXPECT_EQ(p.bgr[8 * 3 + 1], 151) << "green lowered by v[3]";
}

TEST(Picture, GroupsMatchThePixelwiseConverterByteForByte) {
    // Widths around the eight-pixel groups, odd ones with a last chroma sample of their own,
    // rows padded past their pixels, every sample value (below 16 and above 235 too).
    struct Case {
        int width, height, pad;
    };
    // 7, 8 and 9 stand below, at and above one group, 15 to 17 around two, and 705 leaves a single
    // pixel after 88 groups.
    const Case cases[] = {{1, 1, 0},  {2, 3, 5},  {7, 2, 1},   {8, 1, 0},  {8, 4, 8},  {9, 3, 3},
                          {15, 5, 0}, {16, 2, 7}, {17, 3, 16}, {33, 7, 2}, {704, 4, 0}, {705, 3, 11}};
    // A fixed seed gives the same samples on each run, so a failure can be repeated. The top byte
    // of the state is used.
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, uint8_t(seed >> 24); };
    for (const Case& c : cases) {
        // Rounded up, so that an odd last column or row has a chroma sample: width 7 takes 4.
        const int cw = (c.width + 1) / 2, ch = (c.height + 1) / 2;
        // Padding belongs to the stride and is filled with random bytes too, so a converter that
        // took it for pixels would differ from the reference.
        const int yStride = c.width + c.pad, cStride = cw + c.pad;
        std::vector<uint8_t> y(size_t(yStride) * c.height), u(size_t(cStride) * ch), v(size_t(cStride) * ch);
        for (auto* plane : {&y, &u, &v})
            for (uint8_t& b : *plane) b = next();
        const Planes in{y.data(), u.data(), v.data(), yStride, cStride, cStride, c.width, c.height};
        Picture want, got;
        I420ToBgrPixelwise(in, want);
        I420ToBgr(in, got);
        EXPECT_EQ(got.width, c.width);
        EXPECT_EQ(got.height, c.height);
        ASSERT_EQ(got.bgr.size(), want.bgr.size()) << c.width << " x " << c.height;
        // Walks to the first byte that differs; it ends at the full size when all are equal, and
        // otherwise the message turns it into a pixel position.
        size_t differ = 0;
        while (differ < want.bgr.size() && got.bgr[differ] == want.bgr[differ]) ++differ;
        EXPECT_EQ(differ, want.bgr.size()) << c.width << " x " << c.height << ": first difference at pixel "
                                           << differ / 3 % size_t(c.width) << "," << differ / 3 / size_t(c.width);
        // Into rows as a DIB pads them: the same pixels, the padding left as it was.
        const int stride = (c.width * 3 + 3) & ~3;
        // Rows are rounded up to four bytes: a width of 7 needs 21 and gets 24, which leaves three
        // bytes that must stay 0xAB.
        std::vector<uint8_t> rows(size_t(stride) * c.height, 0xAB);
        I420ToBgrRows(in, rows.data(), stride);
        size_t wrong = 0;
        for (int r = 0; r < c.height; ++r) {
            // A row with wrong pixels counts once, and each changed padding byte counts by itself.
            wrong += std::memcmp(rows.data() + size_t(r) * stride, want.bgr.data() + size_t(r) * c.width * 3,
                                 size_t(c.width) * 3) != 0;
            for (int i = c.width * 3; i < stride; ++i) wrong += rows[size_t(r) * stride + i] != 0xAB;
        }
        EXPECT_EQ(wrong, 0u) << c.width << " x " << c.height << " into padded rows";
    }
}

TEST(Picture, EffectsNeutralAtMidScaleAndMonotonic) {
    Picture base;
    base.width = 2;
    base.height = 1;
    base.bgr = {40, 90, 200, 128, 128, 128};
    // ApplyEffects changes the picture in place, so each case starts again from a copy of base.
    Picture p = base;
    ApplyEffects(Effects{}, p);
    EXPECT_EQ(p.bgr, base.bgr);

    p = base;
    // The first value shifts all components by its distance from 128, here 72, and the result
    // stops at 255: 200 becomes 255, not 272.
    ApplyEffects(Effects{200, 128, 128, 128}, p);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(p.bgr[i], std::min(255, base.bgr[i] + 72)) << i;

    p = base;
    // The third value at 0 takes all colour out. Rounding may leave the components one apart.
    ApplyEffects(Effects{128, 128, 0, 128}, p);
    EXPECT_NEAR(p.bgr[0], p.bgr[2], 1) << "no saturation: grey";
    EXPECT_NEAR(p.bgr[1], p.bgr[2], 1);

    p = base;
    // The second value scales the distance from 128, so at 0 every component lands on 128.
    ApplyEffects(Effects{128, 0, 128, 128}, p);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p.bgr[i], 128) << "no contrast: mid-grey";

    p = base;
    ApplyEffects(Effects{128, 128, 128, 255}, p);
    EXPECT_NE(p.bgr, base.bgr) << "hue turns the colour";
    // Index 3 is the blue of the second pixel. Turning the hue moves only colour, and a grey pixel
    // has none.
    EXPECT_EQ(p.bgr[3], 128) << "grey stays grey";
}

TEST(Picture, BmpFileIsBottomUpWithPaddedRows) {
    Picture p;
    p.width = 3;
    p.height = 2;
    p.bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    auto bmp = BmpFile(p);
    // Three pixels take 9 bytes, padded to 12, so two rows and the 54 header bytes make 78.
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    EXPECT_EQ(vistrel::LoadU32(&bmp[2]), bmp.size());
    EXPECT_EQ(vistrel::LoadU32(&bmp[18]), 3u);
    // The height is stored as a positive number, which in a BMP means that the bottom row comes
    // first.
    EXPECT_EQ(vistrel::LoadU32(&bmp[22]), 2u);
    EXPECT_EQ(vistrel::LoadU16(&bmp[28]), 24);
    EXPECT_EQ(bmp[54], 10) << "first stored row is the bottom one";
    EXPECT_EQ(bmp[54 + 9], 0) << "padding";
    // The top row of the picture follows 12 bytes later, after the padding of the first stored
    // row.
    EXPECT_EQ(bmp[54 + 12], 1);
}

// A picture written whole, or no file: a full disk leaves no cut BMP under the name (an
// earlier capture of that name goes too, as its bytes were given up when it was opened).
TEST(Picture, APictureFileIsWrittenWholeOrNotAtAll) {
    Picture p;
    p.width = 16;
    p.height = 8;
    p.bgr.assign(16 * 8 * 3, 7);
    // 16 * 8 * 3 pixel bytes and 54 of headers make 438, so a budget of 100 runs out in the middle
    // of the file and a budget of 0 at its first byte.
    const auto bmp = BmpFile(p);
    const struct {
        const char* what;
        bool earlier;
        uint64_t budget;
        bool written;
    } cases[] = {
        {"room", false, UINT64_MAX, true},
        {"room, over an earlier capture", true, UINT64_MAX, true},
        {"full disk", false, 100, false},
        {"full disk, over an earlier capture", true, 100, false},
        {"no room at all", true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vistrel::MemoryFileSystem fs;
        // Longer than the new picture, so old bytes left behind it would show when the contents
        // are compared.
        if (c.earlier) fs.Put("shot.bmp", std::vector<uint8_t>(5000, 1));
        fs.FailWritesAfter(c.budget);
        EXPECT_EQ(WritePictureFile(fs, "shot.bmp", bmp), c.written);
        if (c.written) {
            EXPECT_EQ(fs.Get("shot.bmp"), bmp);
        } else {
            // After a failed write the name must be gone, even where an earlier capture stood
            // under it.
            EXPECT_FALSE(fs.Exists("shot.bmp"));
        }
    }
    vistrel::MemoryFileSystem fs;
    // A file that cannot be created is reported as false, like one that cannot be written.
    fs.FailCreate(true);
    EXPECT_FALSE(WritePictureFile(fs, "dir/shot.bmp", bmp));
}

TEST(Picture, ResizedTakesTheNearestPixel) {
    Picture p;
    p.width = 2;
    p.height = 1;
    p.bgr = {1, 2, 3, 4, 5, 6};
    // Column x takes source x * 2 / 4, which gives 0, 0, 1, 1, and both rows take the one source
    // row.
    Picture twice = Resized(p, 4, 2);
    ASSERT_EQ(twice.bgr.size(), 4u * 2 * 3);
    EXPECT_EQ(twice.bgr, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6, 1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}));
    // Halving takes columns 0 and 2, the first of each doubled pair, and so gives the first
    // picture back.
    Picture half = Resized(twice, 2, 1);
    EXPECT_EQ(half.bgr, p.bgr);
    EXPECT_EQ(Resized(p, 0, 5).width, 2) << "no size: as it is";
}

// Compares the scaler with a plain nearest pick over whole pictures, regions and single pixels,
// scaled up and down, and checks that it writes nothing beyond the pixels of each row.
TEST(Picture, BgrxScalerMatchesAPixelByPixelNearestPick) {
    struct Case {
        const char* name;
        int pw, ph;             // the picture; rows padded to four bytes as a DIB's
        int left, top, sw, sh;  // the part shown
        int w, h;               // the window
    };
    const Case cases[] = {
        {"same size, padded rows", 7, 5, 0, 0, 7, 5, 7, 5},
        {"D1 into a 16-split window", 704, 576, 0, 0, 704, 576, 176, 144},
        {"D1 into an odd window", 704, 576, 0, 0, 704, 576, 97, 61},
        {"one pixel out", 704, 576, 0, 0, 704, 576, 1, 1},
        {"one pixel in", 1, 1, 0, 0, 1, 1, 5, 3},
        {"scaled up, odd sizes", 7, 5, 0, 0, 7, 5, 23, 17},
        {"a region", 704, 576, 100, 50, 300, 200, 181, 137},
        {"the bottom right corner, down", 704, 576, 600, 500, 104, 76, 33, 29},
        {"the bottom right corner, up", 704, 576, 650, 540, 54, 36, 150, 100},
        {"the last pixel alone", 704, 576, 703, 575, 1, 1, 3, 2},
        {"wider than high", 352, 288, 0, 0, 352, 288, 400, 9},
    };
    BgrxScaler scaler;  // one for all: its tables follow the geometry
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        const int srcStride = (c.pw * 3 + 3) & ~3;
        // Exactly the picture's bytes: a read past them is the sanitizer's to catch.
        std::vector<uint8_t> src(size_t(srcStride) * c.ph);
        for (uint8_t& b : src) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        // Eight bytes more than the pixels need, so a scaler that took the width for the stride
        // would put its rows in the wrong place.
        const int dstStride = c.w * 4 + 8;
        std::vector<uint8_t> out(size_t(dstStride) * c.h, 0xAB);
        BgrxScaler::Source in;
        in.bgr = src.data();
        in.stride = srcStride;
        // Gives the size of the whole source, which here ends exactly with its last row.
        in.bytes = src.size();
        in.left = c.left;
        in.top = c.top;
        in.width = c.sw;
        in.height = c.sh;
        scaler.Scale(in, out.data(), dstStride, c.w, c.h);
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // The division rounds down: for D1 into 97 columns, the last column, 96, takes
                // source column 96 * 704 / 97 = 696. The left and top of the part are added after
                // scaling.
                const uint8_t* p =
                    src.data() + size_t(c.top + y * c.sh / c.h) * srcStride + (c.left + x * c.sw / c.w) * 3;
                const uint8_t* o = out.data() + size_t(y) * dstStride + x * 4;
                // Blue, green and red are copied in their order, and the fourth byte must be
                // written as 0, not left at 0xAB.
                wrong += o[0] != p[0] || o[1] != p[1] || o[2] != p[2] || o[3] != 0;
            }
        EXPECT_EQ(wrong, 0) << c.name;
        int padding = 0;
        for (int y = 0; y < c.h; ++y)
            for (int i = c.w * 4; i < dstStride; ++i) padding += out[size_t(y) * dstStride + i] != 0xAB;
        EXPECT_EQ(padding, 0) << c.name << ": bytes past each row's pixels stay";
    }
    std::vector<uint8_t> out(16, 0xAB);
    // A source left at its defaults has no picture, and the window's bytes must stay as they were.
    BgrxScaler::Source empty;
    scaler.Scale(empty, out.data(), 16, 4, 1);
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0xAB)) << "no picture: nothing written";
}

// Scaling straight from the planes must give the same bytes as converting the whole frame,
// resizing it and picking from the result, with effects and without.
TEST(Picture, OnePassScalingEqualsConvertingWholeThenPicking) {
    struct Case {
        const char* name;
        int fw, fh, pad;        // the frame, its rows padded
        int pw, ph;             // the picture it is resized to first (the frame's size: not resized)
        int left, top, sw, sh;  // the part shown
        int w, h;               // the window
    };
    const Case cases[] = {
        {"one pixel", 1, 1, 0, 1, 1, 0, 0, 1, 1, 1, 1},
        {"one pixel out of many", 97, 61, 0, 97, 61, 0, 0, 97, 61, 1, 1},
        {"D1 into a 16-split window", 704, 576, 32, 704, 576, 0, 0, 704, 576, 176, 144},
        {"D1 into an odd window", 704, 576, 0, 704, 576, 0, 0, 704, 576, 97, 61},
        {"odd frame, odd window", 17, 9, 3, 17, 9, 0, 0, 17, 9, 13, 7},
        {"same size", 33, 7, 5, 33, 7, 0, 0, 33, 7, 33, 7},
        {"scaled up", 7, 5, 1, 7, 5, 0, 0, 7, 5, 23, 17},
        {"a region", 176, 144, 0, 176, 144, 25, 13, 75, 51, 45, 34},
        {"the last pixel alone", 45, 37, 3, 45, 37, 44, 36, 1, 1, 3, 2},
        {"resized to the sub stream's size", 88, 72, 0, 80, 60, 0, 0, 80, 60, 40, 30},
        {"resized up, then a region", 88, 72, 4, 176, 144, 25, 19, 100, 75, 33, 23},
        {"resized to odd sizes", 31, 17, 0, 13, 11, 0, 0, 13, 11, 9, 5},
    };
    // All four values lie away from 128, so each effect takes part in the comparison.
    const Effects adjusted{150, 90, 200, 40};
    I420Scaler scaler;  // one for all: its tables follow the geometry
    uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, uint8_t(seed >> 24); };
    for (const Case& c : cases) {
        const int cw = (c.fw + 1) / 2, ch = (c.fh + 1) / 2;
        const int yStride = c.fw + c.pad, cStride = cw + c.pad;
        // Exactly the frame's bytes: a read past them is the sanitizer's to catch.
        std::vector<uint8_t> y(size_t(yStride) * c.fh), u(size_t(cStride) * ch), v(size_t(cStride) * ch);
        for (auto* plane : {&y, &u, &v})
            for (uint8_t& b : *plane) b = next();
        const Planes in{y.data(), u.data(), v.data(), yStride, cStride, cStride, c.fw, c.fh};
        for (const bool adjust : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (adjust ? ", adjusted" : ""));
            // Today's way: the whole frame converted, adjusted, resized, then the part picked.
            Picture whole;
            I420ToBgr(in, whole);
            if (adjust) ApplyEffects(adjusted, whole);
            // Gives the picture as it is when the sizes are equal; in the last rows it picks a
            // first time, so rounding happens twice on the way to the window.
            whole = Resized(whole, c.pw, c.ph);
            const int stride = c.w * 4 + 8;
            // Both buffers start with the same filler, so the comparison further down also covers
            // the bytes between rows.
            std::vector<uint8_t> want(size_t(stride) * c.h, 0xAB), got(want);
            // Made anew for each case, so the expected picture never depends on tables kept from
            // another geometry, while the scaler under test is shared on purpose.
            BgrxScaler picker;
            BgrxScaler::Source src;
            src.bgr = whole.bgr.data();
            // A Picture's rows are packed without padding, unlike the frame's planes.
            src.stride = whole.width * 3;
            src.bytes = whole.bgr.size();
            src.left = c.left;
            src.top = c.top;
            src.width = c.sw;
            src.height = c.sh;
            picker.Scale(src, want.data(), stride, c.w, c.h);

            I420Scaler::Part part;
            // The part is given in the coordinates of the resized picture, not of the frame: for
            // an 88 x 72 frame shown as 176 x 144, a left of 25 is frame column 12.
            part.pictureWidth = c.pw;
            part.pictureHeight = c.ph;
            part.left = c.left;
            part.top = c.top;
            part.width = c.sw;
            part.height = c.sh;
            scaler.Scale(in, part, got.data(), stride, c.w, c.h);
            // The effects come after scaling here and before it in the expected picture. The
            // results can agree because a nearest pick only copies pixels and the effects treat
            // each pixel alone. The 4 is the bytes per pixel, and the fourth byte must stay as the
            // scaler wrote it.
            if (adjust) ApplyEffectsRows(adjusted, got.data(), stride, c.w, c.h, 4);
            size_t wrong = 0, first = got.size();
            // Starts at the end so that min can lower it to the first byte that differs.
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i] != want[i]) {
                    ++wrong;
                    first = std::min(first, i);
                }
            EXPECT_EQ(wrong, 0u) << "first at row " << first / stride << ", byte " << first % stride
                                 << " (bytes past each row's pixels stay)";
        }
    }
    // A part outside the picture or no frame: nothing written.
    std::vector<uint8_t> y(4, 16), u(1, 128), v(1, 128), out(64, 0xAB);
    const Planes in{y.data(), u.data(), v.data(), 2, 1, 1, 2, 2};
    // Refused in turn: a part reaching column 3 of a picture 2 wide, a negative left, a picture of
    // no size and a part of no width.
    for (const I420Scaler::Part& part : {I420Scaler::Part{2, 2, 1, 1, 2, 2}, I420Scaler::Part{2, 2, -1, 0, 1, 1},
                                         I420Scaler::Part{0, 0, 0, 0, 1, 1}, I420Scaler::Part{2, 2, 0, 0, 0, 2}}) {
        scaler.Scale(in, part, out.data(), 16, 4, 4);
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0xAB)) << part.left << "," << part.top << " " << part.width;
    }
    // Here the part is valid but the planes are null with no size, so it is the frame that must be
    // checked.
    scaler.Scale(Planes{}, I420Scaler::Part{2, 2, 0, 0, 2, 2}, out.data(), 16, 4, 4);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xAB)) << "no frame";
}

// The family record and the filler are units within the H.264 stream, so a reader must tell them
// from each other and from key frames.
TEST(Picture, FamilyRecordRoundTripsAndOthersAreNot) {
    auto unit = FamilyRecord(2, {0, 5});
    EXPECT_EQ(ReadFamilyRecord(unit.data(), unit.size()), "DevType=2 channels=0,5");
    EXPECT_FALSE(IsKeyFrame(unit.data(), unit.size()));
    // 200 channels make a text of 418 characters, more than a single length byte can count.
    std::vector<int> many(200, 7);
    auto big = FamilyRecord(3, many);
    EXPECT_EQ(ReadFamilyRecord(big.data(), big.size()).substr(0, 21), "DevType=3 channels=7,");
    // Cut in the start code, soon after it and two bytes before the end: each gives an empty text,
    // not part of a record.
    for (size_t cut : {size_t(3), size_t(8), big.size() - 2})
        EXPECT_EQ(ReadFamilyRecord(big.data(), cut), "") << "cut at " << cut;
    auto filler = FillerUnit(100);
    EXPECT_EQ(filler.size(), 100u);
    EXPECT_EQ(ReadFamilyRecord(filler.data(), filler.size()), "");
    // A filler has a smallest size of 6 bytes, so asking for less still gives a whole unit.
    EXPECT_EQ(FillerUnit(1).size(), 6u);
    // The first unit is type 7 (0x67 & 0x1F), a parameter set; the key slice, type 5 (0x65 &
    // 0x1F), follows after a three-byte start code. The search must therefore go past the first
    // unit and know both start codes.
    const uint8_t idr[] = {0, 0, 0, 1, 0x67, 0x4D, 0, 0, 1, 0x65, 0x88};
    EXPECT_TRUE(IsKeyFrame(idr, sizeof idr));
    // Type 1 (0x41 & 0x1F) is a slice of a picture that is not a key frame.
    const uint8_t p[] = {0, 0, 0, 1, 0x41, 0x9A};
    EXPECT_FALSE(IsKeyFrame(p, sizeof p));
}

}  // namespace
}  // namespace dremsim

namespace dremsim {
namespace {

// Returns codec, width and height as ffprobe prints them, such as "h264,352,288". Its error output
// is dropped, so a missing tool or an unreadable file gives an empty or shorter text and the
// comparison fails.
std::string Probe(const std::string& path) {
    std::string cmd =
        "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 '" + path +
        "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A recording fed with the clip's groups of pictures (each led by its
// parameter sets), after a frame that is not a key frame.
TEST(FedRecording, FinishedAndCutOffFilesReadAsH264OfThePictureSize) {
    auto clip = ReadFile(std::string(DREMSIM_PICTURE_DATA) + "/cif.h264");
    ASSERT_GT(clip.size(), 1000u);
    // Each group begins at a type 7 unit behind a four-byte start code. The loop stops four bytes
    // early, as it also reads the byte after the start code.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 < clip.size(); ++i)
        if (clip[i] == 0 && clip[i + 1] == 0 && clip[i + 2] == 0 && clip[i + 3] == 1 && (clip[i + 4] & 0x1F) == 7)
            starts.push_back(i);
    ASSERT_FALSE(starts.empty());
    // The end of the clip closes the last group, so group g always runs from starts[g] to starts[g
    // + 1].
    starts.push_back(clip.size());

    const std::string dir = ::testing::TempDir();
    const std::string path = dir + ScratchName("fed_recording.h264");
    // A real file system, unlike the one in memory above, because ffprobe has to open the file by
    // its path.
    vistrel::StdFileSystem fs;
    {
        Recorder rec(fs);
        auto lead = FamilyRecord(2, {3});
        ASSERT_EQ(rec.BeginFed(7, path, lead), Recorder::Start::Started);
        const uint8_t p[] = {0, 0, 0, 1, 0x41, 0x9A, 0x02};
        // Append accepts the frame, yet nothing of it is written: a recording waits for its first
        // key frame, without which a player could not start decoding.
        EXPECT_TRUE(rec.Append(7, p, sizeof p, false));
        for (int loop = 0; loop < 3; ++loop)
            for (size_t g = 0; g + 1 < starts.size(); ++g) {
                const uint8_t* unit = clip.data() + starts[g];
                const size_t size = starts[g + 1] - starts[g];
                ASSERT_TRUE(rec.Append(7, unit, size, IsKeyFrame(unit, size)));
                auto filler = FillerUnit(500);
                rec.Append(7, filler.data(), filler.size(), false);
            }
        EXPECT_FALSE(rec.Append(8, clip.data(), 10, true)) << "player 8 does not record";
        auto done = rec.Stop(7);
        ASSERT_TRUE(done);
        // The record, then three loops of the whole clip with 500 filler bytes after each group.
        // The seven bytes of the early frame are not in the sum.
        EXPECT_EQ(done->size, lead.size() + 3 * (clip.size() + 500 * (starts.size() - 1)));
        EXPECT_FALSE(rec.Append(7, clip.data(), 10, true)) << "stopped";
    }
    auto bytes = ReadFile(path);
    EXPECT_EQ(ReadFamilyRecord(bytes.data(), bytes.size()), "DevType=2 channels=3");
    auto lead = FamilyRecord(2, {3});
    ASSERT_GT(bytes.size(), lead.size() + 5);
    // After the record come a four-byte start code and then the header byte of the first unit
    // kept, which must be a parameter set.
    EXPECT_EQ(bytes[lead.size() + 4] & 0x1F, 7) << "the frame before the first key frame is left out";
    EXPECT_EQ(Probe(path), "h264,352,288");

    const std::string cut = dir + ScratchName("fed_recording_cut.h264");
    {
        std::ofstream out(cut, std::ios::binary);
        // Keeps three fifths of the bytes, probably ending inside a unit, as a recording broken
        // off would. The parameter sets at the front still give the codec and the size.
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() * 3 / 5));
    }
    EXPECT_EQ(Probe(cut), "h264,352,288");
    std::remove(path.c_str());
    std::remove(cut.c_str());
}

}  // namespace
}  // namespace dremsim
