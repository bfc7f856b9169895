/*
 * Checks conversion between wide text, GBK and UTF-8, both in the forms that return a string and
 * in those that fill a caller's buffer. Expected wide texts with characters beyond ASCII mostly go
 * through W, so that they hold for either width of wchar_t. The buffer cases pin down the contract
 * callers rely on: output is cut at a whole character, terminated within the given size, and
 * reduced to a bare terminator when the source is null. Malformed input must turn into replacement
 * characters without swallowing the valid text after it.
 */
#include "vistrel/text_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "test_text.h"

namespace {

using namespace vistrel;

// Decoding is compared with back rather than wide, so a row can hold characters that GBK cannot
// carry and that return as something else.
TEST(TextConvert, GoldenCp936Table) {
    for (const GoldenCp936& g : kGoldenCp936) {
        std::wstring wide = W(g.wide);
        EXPECT_EQ(WideToGbk(wide), g.gbk) << g.what;
        EXPECT_EQ(GbkToWide(std::string_view(g.gbk)), W(g.back)) << g.what;
        // The tables of every build give the same.
        EXPECT_EQ(cp936::Encode(wide), g.gbk) << g.what;
        EXPECT_EQ(cp936::Decode(g.gbk), W(g.back)) << g.what;

        // The returned count includes the terminator, so a row has to fit in 63 bytes and 63 wide
        // units; a longer one would be cut and fail the count.
        char buf[64];
        ASSERT_EQ(WideToGbk(wide.c_str(), buf, sizeof buf), int(std::strlen(g.gbk) + 1)) << g.what;
        EXPECT_STREQ(buf, g.gbk);
        wchar_t wbuf[64];
        ASSERT_EQ(GbkToWide(g.gbk, wbuf, 64), int(W(g.back).size() + 1)) << g.what;
        EXPECT_EQ(std::wstring(wbuf), W(g.back));
    }
}

TEST(TextConvert, ChineseDeviceNameRoundTrip) {
    std::wstring name = W(U"大厅摄像机A1");  // five Chinese characters, two ASCII
    char gbk[32];
    EXPECT_EQ(WideToGbk(name.c_str(), gbk, sizeof gbk), 5 * 2 + 2 + 1);
    wchar_t back[32];
    EXPECT_EQ(GbkToWide(gbk, back, 32), int(name.size() + 1));
    EXPECT_EQ(back, name);
}

TEST(TextConvert, Utf8RoundTrip) {
    std::wstring text = W(U"Cam 通道 Камера é € \U0001F600");
    char utf8[64];
    WideToUtf8(text.c_str(), utf8, sizeof utf8);
    EXPECT_STREQ(utf8, u8"Cam 通道 Камера é € \U0001F600");
    wchar_t back[64];
    // Compares addresses, not text: the function returns its destination buffer. The content is
    // checked on the next line.
    EXPECT_EQ(Utf8ToWide(utf8, back, 64), back);
    EXPECT_EQ(back, text);
}

// Source and destination are the same buffer, and the text grows from 4 bytes to 6 while it is
// converted, so input must not be overwritten before it is read.
TEST(TextConvert, GbkToUtf8InPlace) {
    char buf[16] = "\xD6\xD0\xCE\xC4";  // two Chinese characters
    GbkToUtf8(buf, sizeof buf);
    EXPECT_EQ(std::strlen(buf), 6u);
    EXPECT_STREQ(buf, u8"中文");
}

// A text that does not fit is cut after the last whole character, and the
// buffer is terminated; nothing beyond its size is touched.
TEST(TextConvert, CutsOnCharacterBoundaries) {
    const std::wstring text = W(U"中文ab");  // GBK: 2 + 2 + 1 + 1 bytes
    // Size 4 still yields one character: the second needs bytes 3 and 4, which leaves no room for
    // the terminator. The result is then 3, two bytes plus the terminator.
    const struct { size_t size; int result; const char* bytes; } gbkCases[] = {
        {1, 1, ""}, {2, 1, ""}, {3, 3, "\xD6\xD0"}, {4, 3, "\xD6\xD0"}, {5, 5, "\xD6\xD0\xCE\xC4"},
        {6, 6, "\xD6\xD0\xCE\xC4" "a"}, {7, 7, "\xD6\xD0\xCE\xC4" "ab"}, {9, 7, "\xD6\xD0\xCE\xC4" "ab"},
    };
    for (const auto& c : gbkCases) {
        // One element more than the size passed on, so the '#' at the end shows a write past the
        // limit.
        std::vector<char> buf(c.size + 1, '#');
        EXPECT_EQ(WideToGbk(text.c_str(), buf.data(), c.size), c.result) << c.size;
        EXPECT_STREQ(buf.data(), c.bytes) << c.size;
        EXPECT_EQ(buf[c.size], '#') << c.size;
    }
    // With size 0 there is no room even for a terminator, so nothing may be written.
    char untouched = '#';
    EXPECT_EQ(WideToGbk(text.c_str(), &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');

    const std::wstring mixed = W(U"a中\U0001F600");  // UTF-8: 1 + 3 + 4 bytes
    // The emoji needs 1 + 3 + 4 bytes and a terminator, so it first appears at size 9; size 8
    // stops after the Chinese character.
    const struct { size_t size; const char* bytes; } utf8Cases[] = {
        {1, ""}, {2, "a"}, {4, "a"}, {5, u8"a中"}, {8, u8"a中"}, {9, u8"a中\U0001F600"},
    };
    for (const auto& c : utf8Cases) {
        std::vector<char> buf(c.size + 1, '#');
        WideToUtf8(mixed.c_str(), buf.data(), c.size);
        EXPECT_STREQ(buf.data(), c.bytes) << c.size;
        EXPECT_EQ(buf[c.size], '#') << c.size;
    }

    // Wide buffers never end on half a surrogate pair.
    const size_t emojiUnits = sizeof(wchar_t) == 2 ? 2 : 1;
    // With 16-bit units the emoji takes two, so a count of 3 gives just "a" and 4 gives all; with
    // 32-bit units a count of 3 is enough.
    for (size_t count = 1; count <= 4; ++count) {
        std::vector<wchar_t> buf(count + 1, L'#');
        Utf8ToWide(u8"a\U0001F600", buf.data(), count);
        std::wstring want = count - 1 >= 1 + emojiUnits ? W(U"a\U0001F600") : count >= 2 ? L"a" : L"";
        EXPECT_EQ(std::wstring(buf.data()), want) << count;
        EXPECT_EQ(buf[count], L'#');
    }

    // GBK to UTF-8 grows: the result is cut to the buffer.
    char grow[5] = "\xD6\xD0\xCE\xC4";
    GbkToUtf8(grow, sizeof grow);
    EXPECT_STREQ(grow, u8"中");
}

TEST(TextConvert, UnterminatedGbkBufferIsReadWithinItsSize) {
    // No terminator in these four bytes, so the size alone ends the read. The result has room for
    // one three-byte character and its terminator.
    char buf[4] = {'\xD6', '\xD0', '\xCE', '\xC4'};
    GbkToUtf8(buf, sizeof buf);
    EXPECT_STREQ(buf, u8"中");
    EXPECT_EQ(GbkToWide(FieldText("\xD6\xD0" "abc", 3)), W(U"中a"));
}

TEST(TextConvert, MissingArgumentsWriteOnlyTheTerminator) {
    char buf[4] = "xyz";
    EXPECT_EQ(WideToGbk(nullptr, buf, sizeof buf), 0);
    EXPECT_EQ(buf[0], 0);
    wchar_t wbuf[4] = L"xyz";
    EXPECT_EQ(GbkToWide(nullptr, wbuf, 4), 0);
    EXPECT_EQ(wbuf[0], 0);
    EXPECT_EQ(GbkToWide("abc", nullptr, 4), 0);
    wbuf[0] = L'x';
    EXPECT_EQ(Utf8ToWide(nullptr, wbuf, 4), wbuf);
    EXPECT_EQ(wbuf[0], 0);
    buf[0] = 'x';
    WideToUtf8(nullptr, buf, sizeof buf);
    EXPECT_EQ(buf[0], 0);
    // Passes by returning without touching the null buffer, despite the nonzero size.
    GbkToUtf8(nullptr, 10);
}

TEST(TextConvert, BytesThatFormNoCharacter) {
    // The literals are split after an escape because a following "0" or "b" would otherwise be
    // read as another hex digit. A bad lead byte costs one '?', and the byte after it is kept.
    const struct { std::string gbk; std::wstring wide; } gbk[] = {
        {"\x81", L"?"},           // lead byte at the end
        {"\x81" "0", L"?0"},      // lead byte before a byte that cannot follow it
        {"a\xFF" "b", L"a?b"},
    };
    for (const auto& c : gbk) {
        EXPECT_EQ(GbkToWide(c.gbk), c.wide);
        EXPECT_EQ(cp936::Decode(c.gbk), c.wide);
    }
    // A cut but otherwise valid prefix gives one U+FFFD for all its bytes, while bytes that can
    // never start or continue a valid sequence give one each: two for the overlong form, three for
    // the surrogate.
    const struct { std::string utf8; std::wstring wide; } utf8[] = {
        {"a\xE4\xB8", L"a\xFFFD"},               // cut sequence
        {"\xC0\xAF" "b", L"\xFFFD\xFFFD" L"b"},  // overlong
        {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},  // encoded surrogate
        {"x\x80y", L"x\xFFFDy"},
    };
    for (const auto& c : utf8) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
        EXPECT_EQ(utf::DecodeUtf8(c.utf8), c.wide);
    }
    // Half a surrogate pair has no character of its own: GBK gets '?', UTF-8 gets the three bytes
    // of U+FFFD, and the "a" behind it survives.
    std::wstring lone(1, wchar_t(0xD800));
    lone += L"a";
    EXPECT_EQ(WideToGbk(lone), "?a");
    EXPECT_EQ(WideToUtf8(lone), "\xEF\xBF\xBD" "a");
}

}  // namespace
