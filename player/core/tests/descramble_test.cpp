/*
 * Tests the path from a configured key to a decrypted payload. Settings text yields a key stored
 * row by row, which is turned into the standard's byte order before the AES decryptor uses it. The
 * decryptor is checked against a published example and, where the build names an openssl program,
 * against its output. Descramble then applies it to the start of a frame's payload and updates the
 * header flags. The settings tests also cover text encodings, defaults and the list of rejected
 * values.
 */
#include "qdplay/descramble.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "qdplay/settings.h"
#include "vistrel/test_folder.h"

namespace qdplay {
namespace {

// Only for text that ParseHexKey accepts, since the result is dereferenced without a check.
AesKey Hex16(const char* hex) { return *ParseHexKey(hex); }

TEST(Aes, DecryptsTheStandardsExample) {
    AesDecryptor aes(Hex16("000102030405060708090a0b0c0d0e0f"));
    AesKey block = Hex16("691f40f880bf48bf793a4bd923d220f5");
    aes.DecryptBlock(block.data());
    EXPECT_EQ(block, Hex16("00112233445566778899aabbccddeeff"));
}

TEST(Aes, StoredRowsAreTheTransposedKey) {
    // The four groups are the rows of a 4 x 4 table, and reading down its columns gives the key:
    // the first bytes 00, 01, 02, 03 become its first four. Spaces between whole bytes are
    // accepted.
    EXPECT_EQ(KeyFromRows(Hex16("0004080c 0105090d 02060a0e 03070b0f")), Hex16("000102030405060708090a0b0c0d0e0f"));
}

TEST(Aes, ParseHexKeyRefusesWhatIsNotSixteenBytes) {
    // In turn: nothing, one byte, 31 digits, 17 bytes, a non-hex pair, and 32 digits with a space
    // that splits a byte.
    for (const char* bad : {"", "00", "000102030405060708090a0b0c0d0e0", "000102030405060708090a0b0c0d0e0f00",
                            "zz0102030405060708090a0b0c0d0e0f", "0 00102030405060708090a0b0c0d0e0f"}) {
        EXPECT_FALSE(ParseHexKey(bad)) << bad;
    }
}

#ifdef OPENSSL_CLI
// openssl decrypts the same random blocks with the key given in the standard's order, while
// the library is configured with the stored (row by row) form.
TEST(Aes, AgreesWithOpensslOnRandomBlocks) {
    std::mt19937 rng(7);
    const auto dir = vistrel::testing::FreshTestFolder("aes_oracle");
    const std::string in = (dir / "in.bin").string(), out = (dir / "out.bin").string();
    for (int round = 0; round < 4; ++round) {
        AesKey rows;
        for (auto& b : rows) b = uint8_t(rng());
        const AesKey key = KeyFromRows(rows);
        std::vector<uint8_t> data(16 * 8);
        for (auto& b : data) b = uint8_t(rng());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before openssl reads it.
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
        char hex[33];
        // Each call writes two digits and a terminator that the next call overwrites; the last
        // terminator lands in hex[32].
        for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", key[i]);
        // ECB treats each block on its own, as DecryptBlock does. Without -nopad openssl would
        // look for padding in the random data and strip it or fail.
        std::string cmd =
            std::string(OPENSSL_CLI) + " enc -aes-128-ecb -d -nopad -K " + hex + " -in " + in + " -out " + out;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream f(out, std::ios::binary);
        std::vector<uint8_t> expect((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        AesDecryptor aes(key);
        for (size_t i = 0; i < data.size(); i += 16) aes.DecryptBlock(data.data() + i);
        EXPECT_EQ(data, expect) << round;
    }
    std::filesystem::remove_all(dir);
}
#endif

TEST(Descramble, TouchesOnlyTheFirstSixtyFourBytesOfLongPayloads) {
    AesDecryptor aes(Hex16("2b7e151628aed2a6abf7158809cf4f3c"));
    NetFrameHeader h = MakeFrameHeader('P', 80);
    h.flags = 0x81;
    std::vector<uint8_t> p(80);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i);
    std::vector<uint8_t> expect = p;
    // Four blocks of 16 make the 64 bytes that change; bytes 64 to 79 must keep their values.
    for (int b = 0; b < 4; ++b) aes.DecryptBlock(expect.data() + 16 * b);
    EXPECT_EQ(Descramble(&aes, &h, p.data()), DescrambleResult::Decrypted);
    EXPECT_EQ(p, expect);
    // Descramble clears bit 0x80 and keeps the others. The cleared bit makes the second call
    // return Plain, so the payload isn't decrypted twice.
    EXPECT_EQ(h.flags, 0x01);
    EXPECT_EQ(Descramble(&aes, &h, p.data()), DescrambleResult::Plain);
    EXPECT_EQ(p, expect);
}

TEST(Settings, ReadsTheKeyAndTheWatermarkTexts) {
    // Mixes a comment line, spaces around the equals sign and both kinds of line ending, all of
    // which must parse.
    PlayerSettings s = ParseSettings(
        "; deployment\r\nScrambleKey = 0004080c0105090d02060a0e03070b0f\r\nWatermarkKey=ABCDEF\nWatermarkText=Mine\n");
    ASSERT_TRUE(s.scrambleKey);
    EXPECT_EQ(*s.scrambleKey, Hex16("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(s.watermarkKey, "ABCDEF");
    EXPECT_EQ(s.watermarkText, "Mine");
    EXPECT_TRUE(s.problems.empty());
}

// Windows editors save with a byte-order mark; UTF-16 files carry one too.
TEST(Settings, ReadsFilesSavedWithAByteOrderMark) {
    const std::string ini = "ScrambleKey=0004080c0105090d02060a0e03070b0f\r\nWatermarkText=Mine\r\n";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    // For these ASCII characters the zero byte comes second in little-endian and first in
    // big-endian order.
    for (char c : ini) {
        le += c;
        le += '\0';
        be += '\0';
        be += c;
    }
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {{"UTF-8 with BOM", "\xEF\xBB\xBF" + ini}, {"UTF-16 LE", le}, {"UTF-16 BE", be}};
    for (const Case& c : cases) {
        PlayerSettings s = ParseSettings(c.text);
        ASSERT_TRUE(s.scrambleKey) << c.name;
        EXPECT_EQ(*s.scrambleKey, Hex16("000102030405060708090a0b0c0d0e0f")) << c.name;
        EXPECT_EQ(s.watermarkText, "Mine") << c.name;
        EXPECT_TRUE(s.problems.empty()) << c.name;
    }
    // Text beyond ASCII in UTF-16 arrives as UTF-8.
    std::string text = "\xFF\xFE";
    for (char c : std::string("WatermarkText=")) text += {c, '\0'};
    // 0xD83D and 0xDE00 combine as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four
    // bytes in UTF-8. The text also ends without a line break.
    text += {'\xE9', '\0', '\x3D', '\xD8', '\x00', '\xDE'};  // e-acute, then U+1F600 as a surrogate pair
    EXPECT_EQ(ParseSettings(text).watermarkText, "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Settings, DefaultsStandAndBadValuesAreNamedNotQuoted) {
    PlayerSettings s = ParseSettings("ScrambleKey=secret12\nWatermarkKey=toolong1\nOther=1\nnoequals\n");
    EXPECT_FALSE(s.scrambleKey);
    EXPECT_EQ(s.watermarkKey, "VsMark");
    EXPECT_EQ(s.watermarkText, "VistrelMark");
    // Problems hold setting names only, so a mistyped key isn't repeated in them. The unknown name
    // and the line without an equals sign add no entry.
    EXPECT_EQ(s.problems, (std::vector<std::string>{"ScrambleKey", "WatermarkKey"}));
}

}  // namespace
}  // namespace qdplay
