/*
 * Checks little-endian reading and writing of byte buffers. The reader moves through a buffer and
 * keeps a failure once a read, skip or seek does not fit, so callers can test ok() after a run of
 * reads. The writer appends values and can overwrite an earlier 32-bit slot, which the round trip
 * reads back through the reader. The free load and store functions are checked against the same
 * byte order.
 */
#include "vistrel/bytes.h"

#include <gtest/gtest.h>

using namespace vistrel;

TEST(ByteReader, ReadsLittleEndianAndFailsForGoodOnShortInput) {
    const uint8_t data[] = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA};
    ByteReader r(data, sizeof data);
    EXPECT_EQ(r.u8(), 0x01);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0x12345678u);
    EXPECT_EQ(r.remaining(), 1u);
    EXPECT_EQ(r.u16(), 0);  // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);  // stays failed even though a byte remains
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, HostileLengthsNeverOverread) {
    const uint8_t data[4] = {1, 2, 3, 4};
    struct Case {
        size_t skip;
        size_t seek;
        bool ok;
    };
    // Seek counts from the start, not from the current position: after skipping 4, seeking to 4 is
    // the end and still valid.
    const Case cases[] = {{0, 4, true}, {4, 4, true}, {5, 0, false}, {0, 5, false}, {SIZE_MAX, 0, false}};
    for (const auto& c : cases) {
        ByteReader r(data, sizeof data);
        r.skip(c.skip);
        if (r.ok()) r.seek(c.seek);
        EXPECT_EQ(r.ok(), c.ok) << c.skip << "/" << c.seek;
    }
    // A null pointer makes the reader empty, whatever length is given.
    ByteReader null(nullptr, 100);
    EXPECT_EQ(null.size(), 0u);
    EXPECT_FALSE(null.skip(1));
}

TEST(ByteWriter, RoundTripsAndPatchesCounts) {
    ByteWriter w;
    w.u32(0);
    w.u16(0xBEEF);
    w.u64(0x0102030405060708ull);
    w.put_u32_at(0, 0xCAFEF00D);
    ByteReader r(w.data().data(), w.size());
    EXPECT_EQ(r.u32(), 0xCAFEF00Du);
    EXPECT_EQ(r.u16(), 0xBEEF);
    EXPECT_EQ(r.u64(), 0x0102030405060708ull);
    EXPECT_TRUE(r.ok());
    // The buffer has 14 bytes; a patch at 12 would need 16, and patching does not grow it.
    EXPECT_THROW(w.put_u32_at(w.size() - 2, 1), std::out_of_range);
}

TEST(LittleEndian, LoadsAndStoresLowByteFirst) {
    const uint8_t bytes[8] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(LoadU16(bytes), 0x0708u);
    EXPECT_EQ(LoadU32(bytes), 0x05060708u);
    EXPECT_EQ(LoadU64(bytes), 0x0102030405060708ull);
    uint8_t out[8] = {};
    StoreU16(out, 0x0708);
    StoreU32(out + 2, 0x03040506);
    StoreU16(out + 6, 0x0102);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(bytes, bytes + 8));
    StoreU64(out, 0x0102030405060708ull);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(bytes, bytes + 8));
}
