/*
 * Checks on small hand-made byte arrays how an H.264 Annex B stream is cut into NAL units and
 * access units.
 */
#include "hisi/annexb.h"

#include <gtest/gtest.h>

using hisi::ByteRange;

// A unit's offset is that of its header byte, after the start code, and its type is the low five
// bits: 0x67 gives 7.
TEST(AnnexB, FindsUnitsWithThreeAndFourByteStartCodes) {
    const uint8_t s[] = {0xAA, 0, 0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x65, 7};
    std::vector<hisi::NalUnit> units = hisi::FindNalUnits(s, sizeof s);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].type, 9);
    EXPECT_EQ(units[0].offset, 5u);
    EXPECT_EQ(units[0].size, 2u);
    EXPECT_EQ(units[1].type, 7);
    EXPECT_EQ(units[1].size, 3u);  // the zero before the next start code belongs to it
    EXPECT_EQ(units[2].type, 5);
    EXPECT_EQ(units[2].size, 2u);
}

TEST(AnnexB, SplitsAccessUnitsAtDelimiters) {
    const uint8_t s[] = {0, 0, 0, 1, 0x67, 5,           // parameter set before any delimiter
                         0, 0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x65, 8,
                         0, 0, 0, 1, 0x09, 0x30, 0, 0, 1, 0x41, 9};
    std::vector<ByteRange> units = hisi::SplitAtDelimiters(s, sizeof s);
    ASSERT_EQ(units.size(), 3u);
    // The first delimiter's start code is at byte 6, so the parameter set forms a unit of bytes 0
    // to 5.
    EXPECT_EQ(units[0].offset, 0u);
    EXPECT_EQ(units[0].size, 6u);
    EXPECT_EQ(units[1].offset, 6u);
    EXPECT_EQ(units[1].size, 11u);
    EXPECT_EQ(units[2].offset, 17u);
    EXPECT_EQ(units[2].size, sizeof s - 17);
    EXPECT_TRUE(hisi::HasIdrSlice(s + 6, 11));
    EXPECT_FALSE(hisi::HasIdrSlice(s + 17, sizeof s - 17));
}

TEST(AnnexB, BytesWithoutStartCodeOrCutShortHoldNoUnit) {
    const uint8_t junk[] = {1, 2, 3, 0, 0};
    const uint8_t bare[] = {0, 0, 1};
    EXPECT_TRUE(hisi::FindNalUnits(junk, sizeof junk).empty());
    // A start code at the very end has no header byte after it, so it yields nothing.
    EXPECT_TRUE(hisi::FindNalUnits(bare, sizeof bare).empty());
    EXPECT_TRUE(hisi::SplitAtDelimiters(nullptr, 10).empty());
}
