/*
 * Checks the generated BMP and the pieces of a recording against their byte layouts. Fields are
 * read in file order, so each check depends on the reads before it.
 */
#include "dremsim/media.h"

#include <gtest/gtest.h>

#include "vistrel/bytes.h"

using namespace dremsim;

TEST(Media, PictureIsAWellFormedBmpAboveThirtyKiB) {
    auto bmp = PictureBmp(2, 0);
    ASSERT_GE(bmp.size(), 30u * 1024);
    vistrel::ByteReader r(bmp.data(), bmp.size());
    EXPECT_EQ(r.u8(), 'B');
    EXPECT_EQ(r.u8(), 'M');
    EXPECT_EQ(r.u32(), bmp.size());
    // Skips the reserved bytes; the pixel offset comes next, 14 + 40 = 54.
    r.skip(4);
    EXPECT_EQ(r.u32(), 54u);
    EXPECT_EQ(r.u32(), 40u);
    EXPECT_EQ(r.u32(), uint32_t(kPictureWidth));
    EXPECT_EQ(r.u32(), uint32_t(kPictureHeight));
    EXPECT_EQ(r.u16(), 1u);
    EXPECT_EQ(r.u16(), 24u);
    EXPECT_EQ(bmp.size(), 54u + kPictureWidth * 3 * kPictureHeight);
    EXPECT_NE(PictureBmp(3, 0), bmp) << "channels differ";
    EXPECT_EQ(PictureBmp(2, 0), bmp) << "deterministic";
}

TEST(Media, RecordingChunksAndSizes) {
    auto head = RecordingHeader();
    ASSERT_EQ(head.size(), kRecordingHeaderSize);
    EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(head.begin() + 20, head.end()), "movi");
    for (uint32_t want : {0u, 15u, 16u, 17u, 4096u}) {
        auto c = RecordingChunk(1, 7, want);
        // At least 16 bytes and always even: 17 gives 18, whose size field says 10, as it leaves
        // out the 8-byte chunk header.
        uint32_t expect = want < 16 ? 16 : (want + 1) & ~1u;
        ASSERT_EQ(c.size(), expect) << want;
        vistrel::ByteReader r(c.data(), c.size());
        EXPECT_EQ(r.u32(), 0x63643030u);
        EXPECT_EQ(r.u32(), expect - 8);
    }
    // Sizes leave out the bytes before their data, and stop at 0 when the file is shorter.
    EXPECT_EQ(RiffSize(40000), 39992u);
    EXPECT_EQ(MoviSize(40000), 39980u);
    EXPECT_EQ(RiffSize(3), 0u);
}
