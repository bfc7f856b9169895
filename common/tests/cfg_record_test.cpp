// The field-accessor toolkit of the binary configuration records: bounded
// text fields, bit masks, cell grids, weekly minute masks, whole records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_text.h"
#include "vistrel/cfg_record.h"

using namespace vistrel;

namespace {

// A field of `size` bytes inside a larger buffer filled with '#', so that a
// write past either end shows.
struct Field {
    // Four guard bytes lie before the field and four after it; the field itself gets another fill,
    // so bytes that a write left alone can be told from zeros.
    explicit Field(size_t size, char fill = '#') : size(size), buf(size + 8, '#') {
        std::memset(buf.data() + 4, fill, size);
    }
    char* data() { return buf.data() + 4; }
    std::string bytes() const { return std::string(buf.data() + 4, size); }
    bool GuardsIntact() const {
        return std::string(buf.data(), 4) == "####" && std::string(buf.data() + 4 + size, 4) == "####";
    }
    size_t size;
    std::vector<char> buf;
};

TEST(CfgText, GbkFieldsAreCutOnCharacterBoundariesAndZeroFilled) {
    const std::string zhong = "\xD6\xD0";  // U+4E2D in code page 936
    struct Case {
        const char* name;
        std::wstring text;
        size_t size;
        std::string expected;  // the field's bytes after the write
    } cases[] = {
        {"short text, zero-filled", L"ab", 6, std::string("ab\0\0\0\0", 6)},
        {"exactly size - 1", L"abcde", 6, std::string("abcde\0", 6)},
        {"ascii cut to size - 1", L"abcdefgh", 6, std::string("abcde\0", 6)},
        // 2 + 15 x 2 bytes: the 31st byte would be the first half of the last character.
        {"31 bytes ending inside a pair", L"ab" + std::wstring(15, wchar_t(0x4E2D)), 32,
         "ab" + [&] { std::string s; for (int i = 0; i < 14; ++i) s += zhong; return s; }() + std::string(2, '\0')},
        {"pair that just fits", L"a" + std::wstring(2, wchar_t(0x4E2D)), 6, "a" + zhong + zhong + std::string(1, '\0')},
        {"empty text clears the field", L"", 4, std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        Field f(c.size, 'x');
        // Text may use size - 1 bytes and the rest is zeroed. With size 32, "ab" and 14 pairs make
        // 30 bytes; a 15th pair would need 32, so the last two bytes are zero.
        size_t n = cfg::WriteGbk(f.data(), f.size, c.text);
        EXPECT_EQ(f.bytes(), c.expected) << c.name;
        // The result counts the text bytes without the terminator, which each expected field has.
        EXPECT_EQ(n, std::strlen(c.expected.c_str())) << c.name;
        EXPECT_TRUE(f.GuardsIntact()) << c.name;
    }
}

TEST(CfgText, GbkReadStopsAtTheFirstZeroOrTheFieldsEnd) {
    Field full(4, 'z');  // no terminator: read whole, not into the guard
    EXPECT_EQ(cfg::GbkBytes(full.data(), full.size), "zzzz");
    EXPECT_EQ(cfg::ReadGbk(full.data(), full.size), L"zzzz");
    Field half(6, 0);
    // The literal is split after \xD0 because a following "a" would be read as another hex digit
    // of the escape.
    std::memcpy(half.data(), "\xD6\xD0" "a\0bc", 6);
    EXPECT_EQ(cfg::ReadGbk(half.data(), half.size), W(U"\u4E2Da"));
}

TEST(CfgText, GbkBytesStopAtAnEmbeddedZero) {
    Field f(8, 'x');
    // The length is given so that the string really holds the inner zero and what follows it; the
    // write must drop "cd" and fill with zeros.
    cfg::WriteGbkBytes(f.data(), f.size, std::string("ab\0cd", 5));
    EXPECT_EQ(f.bytes(), std::string("ab\0\0\0\0\0\0", 8));
}

TEST(CfgText, GbkWithTerminatorKeepsTheLaterBytes) {
    Field f(10, 'x');
    // Text and one zero are written, nothing after them, in contrast to WriteGbk, which clears the
    // rest of the field.
    EXPECT_EQ(cfg::WriteGbkTerminated(f.data(), f.size, L"ntp"), 3u);
    EXPECT_EQ(f.bytes(), std::string("ntp\0xxxxxx", 10));
    // Ten bytes leave room for nine characters and the terminator.
    cfg::WriteGbkTerminated(f.data(), f.size, L"0123456789abc");
    EXPECT_EQ(f.bytes(), std::string("012345678\0", 10));
    EXPECT_TRUE(f.GuardsIntact());
}

TEST(CfgText, Utf8ExactFieldsArePaddedAndUnterminatedWhenFull) {
    const std::wstring fourCjk = W(U"\u76D1\u63A7\u901A\u9053");  // four three-byte characters
    struct Case {
        const char* name;
        std::wstring text;
        size_t count;
        std::string expected;
    } cases[] = {
        {"padded", L"cam", 6, std::string("cam\0\0\0", 6)},
        {"full, no terminator", L"camera", 6, "camera"},
        {"four three-byte characters fill 12", fourCjk, 12, "\xE7\x9B\x91\xE6\x8E\xA7\xE9\x80\x9A\xE9\x81\x93"},
        {"cut before a sequence that does not fit", L"abcdefghijk" + W(U"\u00E9"), 12,
         std::string("abcdefghijk\0", 12)},
        {"cut before a three-byte character", L"ab" + fourCjk, 6, std::string("ab\xE7\x9B\x91\0", 6)},
    };
    for (const Case& c : cases) {
        Field f(c.count + 3, 'x');
        // All count bytes may be text, so a full field has no terminator and readers must be given
        // its size. A character that does not fit is dropped whole: 11 letters plus a two-byte
        // character would make 13, so the twelfth byte is zero.
        cfg::WriteUtf8Exact(f.data(), c.count, c.text);
        EXPECT_EQ(f.bytes(), c.expected + "xxx") << c.name;  // bytes past count left as they were
        EXPECT_TRUE(f.GuardsIntact()) << c.name;
    }
}

TEST(CfgText, Utf8ReadOfAFullFieldStopsAtItsEnd) {
    Field f(32, 'A');
    EXPECT_EQ(cfg::ReadUtf8(f.data(), f.size), std::wstring(32, L'A'));
    Field g(12, 0);
    std::memcpy(g.data(), "\xE7\x9B\x91\xE6\x8E\xA7", 6);
    EXPECT_EQ(cfg::ReadUtf8(g.data(), g.size), W(U"\u76D1\u63A7"));
}

TEST(CfgText, Utf8WithTerminatorKeepsTheLaterBytes) {
    Field f(8, 'x');
    cfg::WriteUtf8Terminated(f.data(), f.size, W(U"\u76D1\u63A7\u901A"));  // 9 bytes: two fit in 7
    // Six bytes of text and the zero take seven; the eighth keeps its fill.
    EXPECT_EQ(f.bytes(), std::string("\xE7\x9B\x91\xE6\x8E\xA7\0x", 8));
}

TEST(CfgText, AddressTextUsesOnlyTheFirstSixteenBytes) {
    Field f(144, 'k');
    // The address has 12 characters, and zeros fill up to byte 16; the other 128 bytes belong to
    // the record and must come through unchanged.
    cfg::WriteAddressText(f.data(), f.size, "192.168.1.10");
    EXPECT_EQ(f.bytes().substr(0, 16), std::string("192.168.1.10\0\0\0\0", 16));
    EXPECT_EQ(f.bytes().substr(16), std::string(128, 'k'));
    EXPECT_EQ(cfg::ReadAddressText(f.data(), f.size), "192.168.1.10");
    Field unterminated(144, '1');
    // Without a zero, reading ends at 16 bytes and not at the field's size.
    EXPECT_EQ(cfg::ReadAddressText(unterminated.data(), unterminated.size), std::string(16, '1'));
}

TEST(CfgText, NullOrEmptyFieldsAreLeftAlone) {
    EXPECT_EQ(cfg::WriteGbk(nullptr, 8, L"x"), 0u);
    EXPECT_EQ(cfg::WriteUtf8Terminated(nullptr, 8, L"x"), 0u);
    // With size 0 the data pointer is valid but points at the rear guard, so even a lone
    // terminator would damage it.
    Field f(0);
    EXPECT_EQ(cfg::WriteGbk(f.data(), 0, L"x"), 0u);
    EXPECT_EQ(cfg::WriteGbkTerminated(f.data(), 0, L"x"), 0u);
    EXPECT_TRUE(f.GuardsIntact());
    EXPECT_EQ(cfg::ReadGbk(nullptr, 8), L"");
}

TEST(CfgMask, BitsAreChannelModEightOfByteChannelDivEight) {
    uint8_t m[4] = {};
    cfg::SetBit(m, sizeof m, 0, true);
    cfg::SetBit(m, sizeof m, 9, true);
    cfg::SetBit(m, sizeof m, 31, true);
    EXPECT_EQ(m[0], 0x01);
    EXPECT_EQ(m[1], 0x02);
    EXPECT_EQ(m[3], 0x80);
    EXPECT_TRUE(cfg::GetBit(m, sizeof m, 9));
    EXPECT_FALSE(cfg::GetBit(m, sizeof m, 10));
    // Bit 32 would be in byte 4, outside the array; writes there do nothing and reads give false.
    cfg::SetBit(m, sizeof m, 32, true);  // past the end: ignored
    EXPECT_FALSE(cfg::GetBit(m, sizeof m, 32));
    cfg::SetBit(m, sizeof m, 9, false);
    EXPECT_EQ(m[1], 0x00);
}

TEST(CfgMask, WritingARangeKeepsEveryOtherBit) {
    uint8_t m[16];
    std::memset(m, 0xFF, sizeof m);
    cfg::SetBits(m, 16, 0, 16, 0x0005);  // a page writes channels 0-15
    EXPECT_EQ(m[0], 0x05);
    EXPECT_EQ(m[1], 0x00);
    for (size_t i = 2; i < 16; ++i) EXPECT_EQ(m[i], 0xFF) << i;
    EXPECT_EQ(cfg::GetBits(m, 16, 0, 16), 0x0005u);
    // Bits 124 to 127 exist and are set, giving the low four bits; 128 to 131 do not.
    EXPECT_EQ(cfg::GetBits(m, 16, 124, 8), 0x0Fu);  // bits past the end read as 0
    uint8_t one[1] = {0xF0};
    // Bits 2 to 5 are 0x3C, and together with the old 0xF0 they make 0xFC.
    cfg::SetBits(one, 1, 2, 4, 0xF);  // a range across the nibble boundary
    EXPECT_EQ(one[0], 0xFC);
}

TEST(CfgMask, MergeBitsRebuildsOnlyTheShownBits) {
    // The old word keeps what is not shown, 0xFFFFFFFF without 0x21F = 0xFFFFFDE0, and takes the
    // new 0x2 for the shown part. Bits that a page does not display thus survive its saving.
    EXPECT_EQ(cfg::MergeBits<uint32_t>(0xFFFFFFFF, 0x21F, 0x2), 0xFFFFFDE2u);
    EXPECT_EQ(cfg::MergeBits<uint32_t>(0x80000000, 0xFFFF, 0x1234), 0x80001234u);
    EXPECT_EQ(cfg::MergeBits<uint64_t>(0xF0, 0xF, 0xFF), 0xFFu);  // values outside shown ignored
}

TEST(CfgMask, WordBitsOfOutputMasks) {
    uint64_t outputs = 0x8000000000000000ull;
    outputs = cfg::WithWordBit(outputs, 3, true);  // output 4
    EXPECT_EQ(outputs, 0x8000000000000008ull);
    EXPECT_TRUE(cfg::WordBit(outputs, 63));
    // The bit number has to be checked before shifting, as a shift by the full width of the word
    // is undefined in C++.
    EXPECT_EQ(cfg::WithWordBit(outputs, 64, true), outputs);  // past the word
    EXPECT_FALSE(cfg::WordBit(outputs, 64));
    uint32_t links = 0xFFFFFFFF;
    EXPECT_EQ(cfg::WithWordBit(links, 15, false), 0xFFFF7FFFu);
}

TEST(CfgGrid, StrideAndCellAddressing) {
    uint8_t mask[640] = {};
    cfg::GridShape g = cfg::MakeGrid(18, 22, sizeof mask);
    // Rows start on whole bytes: 22 columns need 3. Cell (2, 9) is therefore in byte 2 x 3 + 1 =
    // 7, at bit 9 - 8 = 1.
    EXPECT_EQ(g.stride, 3u);
    cfg::SetCell(mask, sizeof mask, g, 2, 9, true);
    EXPECT_EQ(mask[7], 0x02);
    for (size_t i = 0; i < sizeof mask; ++i) EXPECT_EQ(mask[i], i == 7 ? 0x02 : 0) << i;
    EXPECT_TRUE(cfg::GetCell(mask, sizeof mask, g, 2, 9));
    // Column 22 would be one of the spare bits of byte 8, inside the array, so the check has to be
    // against the grid's shape and not just the mask's size.
    cfg::SetCell(mask, sizeof mask, g, 2, 22, true);  // column past the grid
    cfg::SetCell(mask, sizeof mask, g, 18, 0, true);  // row past the grid
    EXPECT_EQ(mask[8], 0);
    EXPECT_EQ(mask[54], 0);
}

TEST(CfgGrid, GridsLargerThanTheMaskAreClamped) {
    struct Case {
        const char* name;
        size_t rows, columns, expectRows, expectColumns;
    } cases[] = {
        {"fits exactly", 40, 128, 40, 128},
        {"rows x stride above 640", 100, 96, 53, 96},
        {"no rows", 0, 22, 0, 0},
        {"no columns", 18, 0, 0, 0},
        {"one row wider than the mask", 1, 65535, 0, 0},
    };
    for (const Case& c : cases) {
        // Rows are cut to what fits and columns are kept: 96 columns take 12 bytes a row, and 640
        // / 12 gives 53 rows. If not even one row fits, both become 0, so loops over either do
        // nothing.
        cfg::GridShape g = cfg::MakeGrid(c.rows, c.columns, 640);
        EXPECT_EQ(g.rows, c.expectRows) << c.name;
        EXPECT_EQ(g.columns, c.expectColumns) << c.name;
        EXPECT_LE(g.rows * g.stride, 640u) << c.name;
    }
    uint8_t mask[640] = {};
    cfg::GridShape g = cfg::MakeGrid(100, 96, sizeof mask);
    cfg::SetCell(mask, sizeof mask, g, 52, 95, true);
    // The last cell that fits: byte 635, highest bit.
    EXPECT_EQ(mask[52 * 12 + 11], 0x80);
    cfg::SetCell(mask, sizeof mask, g, 53, 0, true);  // would be byte 636..647
    EXPECT_FALSE(cfg::GetCell(mask, sizeof mask, g, 53, 0));
    cfg::GridShape none = cfg::MakeGrid(0, 0, sizeof mask);
    cfg::SetCell(mask, sizeof mask, none, 0, 0, true);
    EXPECT_EQ(mask[0], 0);
}

TEST(CfgMinutes, HourMasksKeepBitsSixtyToSixtyThree) {
    uint8_t week[7 * 24 * 8];
    std::memset(week, 0xFF, sizeof week);
    // An hour is 8 bytes at (day x 24 + hour) x 8, with one bit per minute. Clearing the 60
    // minutes must leave the top four bits of the last byte, hence 0xF0.
    cfg::SetHourMinutes(week, sizeof week, 6, 23, 0);
    const uint8_t* last = week + (6 * 24 + 23) * 8;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(last[i], 0) << i;
    EXPECT_EQ(last[7], 0xF0);
    EXPECT_EQ(cfg::GetHourMinutes(week, sizeof week, 6, 23), 0u);
    // Reading masks the four spare bits out although they are set in the record.
    EXPECT_EQ(cfg::GetHourMinutes(week, sizeof week, 0, 0), (uint64_t(1) << 60) - 1);

    cfg::SetMinute(week, sizeof week, 6, 23, 59, true);
    // Minute 59 is bit 3 of byte 7, and 0xF0 with 0x08 is 0xF8.
    EXPECT_EQ(last[7], 0xF8);
    cfg::SetMinute(week, sizeof week, 6, 23, 60, false);  // not a minute
    cfg::SetMinute(week, sizeof week, 7, 0, 0, false);    // no such day
    // Hour 24 of day 0 would land on hour 0 of day 1, still inside the array; each index needs its
    // own check, and byte 24 x 8 below shows that it was not touched.
    cfg::SetMinute(week, sizeof week, 0, 24, 0, false);   // no such hour
    EXPECT_EQ(last[7], 0xF8);
    EXPECT_EQ(week[24 * 8], 0xFF);
    EXPECT_FALSE(cfg::GetMinute(week, sizeof week, 0, 0, 60));
    EXPECT_TRUE(cfg::GetMinute(week, sizeof week, 1, 0, 0));
}

// Eight bytes without padding, so its memory and its byte form have the same size.
struct Tiny {
    uint32_t a;
    uint8_t b[4];
};

TEST(CfgRecord, MadeFromBytesOnlyAtItsExactSize) {
    const uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Tiny t{0xAAAAAAAA, {9, 9, 9, 9}};
    // Longer input is refused like shorter input, not cut; the array has a ninth byte so that this
    // size can be offered.
    for (size_t n : {size_t(0), size_t(7), size_t(9)}) {
        EXPECT_FALSE(cfg::FromBytes(bytes, n, &t)) << n;
        EXPECT_EQ(t.a, 0xAAAAAAAAu) << n;  // untouched
    }
    EXPECT_FALSE(cfg::FromBytes(nullptr, 8, &t));
    ASSERT_TRUE(cfg::FromBytes(bytes, 8, &t));
    EXPECT_EQ(t.a, 0x04030201u);  // little-endian
    EXPECT_EQ(cfg::ToBytes(t), std::vector<uint8_t>(bytes, bytes + 8));
}

}  // namespace
