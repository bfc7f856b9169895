/*
 * Checks the helpers for text fields, device addresses, colours, dates, paths, image spans and
 * one-line titles against fixed inputs and results. Most are called directly with literals, but
 * DayOfYear takes its calendar from a process-wide helper environment, which its test replaces for
 * the rest of its scope. The edit-number cases share one lastGood string, so their order matters.
 * Title fitting receives its width measure as a function, which keeps the expected cuts
 * independent of fonts.
 */
#include "vistrel/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "test_env.h"
#include "vistrel/test_folder.h"
#include "vistrel/text_convert.h"

namespace {

using namespace vistrel;

TEST(TextChecks, CharsQuoteAndMid) {
    EXPECT_TRUE(IsTextOfChars(L"", L"0123456789"));
    EXPECT_TRUE(IsTextOfChars(L"8080", L"0123456789"));
    EXPECT_FALSE(IsTextOfChars(L"80a", L"0123456789"));
    EXPECT_FALSE(IsTextFreeOfQuote(L"O'Neil"));
    EXPECT_TRUE(IsTextFreeOfQuote(L"O\"Neil"));

    // Positions count from 1 and both ends are included, so 2 to 4 is "BCD". A start below 1 reads
    // from the first character, while an end past the text, or not above the start as given,
    // yields nothing.
    const struct { int start, end; const wchar_t* want; } mid[] = {
        {2, 4, L"BCD"}, {3, 3, L""}, {2, 6, L""}, {1, 5, L"ABCDE"}, {0, 2, L"AB"}, {-3, 1, L"A"},
        {4, 2, L""}, {-5, -1, L""},
    };
    for (const auto& c : mid) EXPECT_EQ(MidByPosition(L"ABCDE", c.start, c.end), c.want) << c.start << ' ' << c.end;
}

TEST(TextChecks, EditNumber) {
    const std::wstring digits = L"0123456789";
    // Passed to each call and updated by it: it holds the text to fall back on when an edit is
    // refused.
    std::wstring lastGood = L"6553";
    auto r = CheckEditNumberText(L"70000", digits, lastGood, 65535, 0, true, false, L"0");
    EXPECT_FALSE(r.result);
    EXPECT_TRUE(r.setText);
    EXPECT_EQ(r.newText, L"65535");
    EXPECT_EQ(lastGood, L"65535");

    lastGood = L"80";
    // A character outside the allowed set brings back the last good text, which stays as it was.
    r = CheckEditNumberText(L"80x", digits, lastGood, 65535, 0, true, false, L"0");
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.newText, L"80");
    EXPECT_EQ(lastGood, L"80");

    r = CheckEditNumberText(L"8081", digits, lastGood, 65535, 0, true, false, L"0");
    EXPECT_TRUE(r.result);
    EXPECT_FALSE(r.setText);
    EXPECT_EQ(lastGood, L"8081");

    r = CheckEditNumberText(L"", digits, lastGood, 65535, 0, true, false, L"0");
    EXPECT_TRUE(r.result);
    EXPECT_EQ(lastGood, L"");

    // With the second flag set, the leading zero is refused. lastGood is empty at this point, so
    // the "0" put in its place does not come from there.
    r = CheckEditNumberText(L"012", digits, lastGood, 65535, 0, true, true, L"0");
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.newText, L"0");

    // Below the minimum the result is false, yet the text is left alone and remembered, so typing
    // can go on from 5 to 50.
    r = CheckEditNumberText(L"5", digits, lastGood, 100, 10, true, false, L"0");
    EXPECT_FALSE(r.result);
    EXPECT_FALSE(r.setText);
    EXPECT_EQ(lastGood, L"5");

    // A number too long for an int is still above the maximum.
    r = CheckEditNumberText(L"99999999999999999999", digits, lastGood, 10080, 0, true, false, L"0");
    EXPECT_EQ(r.newText, L"10080");
}

TEST(DeviceTexts, IPv4) {
    // Each part is kept modulo 256, so 300 becomes 44 and -1 becomes 255. Missing parts are 0, a
    // fifth is ignored, and a part counts up to its first non-digit: "7x" is 7, "a" is 0.
    const struct { const char* text; uint8_t b[4]; } cases[] = {
        {"192.168.1.300", {192, 168, 1, 44}}, {"10.0", {10, 0, 0, 0}}, {"", {0, 0, 0, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}}, {"a.7x.-1.99999999999999", {0, 7, 255, 255}},
    };
    for (const auto& c : cases) {
        // Filled with 9 so that a part the parser leaves unwritten shows up instead of passing as
        // 0.
        uint8_t b[4] = {9, 9, 9, 9};
        ParseIPv4Text(c.text, &b[0], &b[1], &b[2], &b[3]);
        EXPECT_EQ(0, memcmp(b, c.b, 4)) << c.text;
    }
    // 99999999999999 mod 256 = 255.
    static_assert(99999999999999ULL % 256 == 255, "");
}

TEST(DeviceTexts, Mac) {
    uint8_t b[6];
    ParseMacText("00-1A-2b-3C-4d-5E", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    const uint8_t want[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(0, memcmp(b, want, 6));
    // A short text: missing characters count as absent.
    char field[8] = {'0', '1', ':', 'F', 'F', ':', 'A', 'B'};  // not terminated
    ParseMacText(FieldText(field, sizeof field), &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    const uint8_t shortWant[6] = {0x01, 0xFF, 0xAB, 0, 0, 0};
    EXPECT_EQ(0, memcmp(b, shortWant, 6));
    // A lone digit is the high half of its byte, with the missing low half counted as 0.
    ParseMacText("1", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    EXPECT_EQ(b[0], 0x10);
    // Letters go on past F, so z counts as 35: 35 * 16 + 35 is 595, stored as 83. Outputs that are
    // not wanted may be null.
    ParseMacText("zz", &b[0], nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(b[0], (35 * 16 + 35) % 256);
}

TEST(ColourTexts, FormatAndParse) {
    // Red sits in the low byte, so the number is 0x201005 while the text, red first, reads 051020.
    const uint32_t rgb = 5 | 16 << 8 | 32 << 16;
    EXPECT_EQ(FormatHtmlColor(rgb), L"#051020");
    EXPECT_EQ(ParseHtmlColor(L"#051020"), rgb);
    EXPECT_EQ(FormatHtmlColor(0xFFFFFF), L"#ffffff");
    EXPECT_EQ(ParseHtmlColor(L"#FFa0B1"), 0xB1A0FFu);
    // The pairs 05 and 10 fill red and green; the single 2 has no partner, so blue stays 0.
    EXPECT_EQ(ParseHtmlColor(L"#05102"), 0x1005u);      // a last single character is ignored
    EXPECT_EQ(ParseHtmlColor(L"#05102000"), 0u);        // eight characters
    EXPECT_EQ(ParseHtmlColor(L""), 0u);
    EXPECT_EQ(ParseHtmlColor(L"#"), 0u);
    for (uint32_t c : {0u, 0x123456u, 0xABCDEFu}) EXPECT_EQ(ParseHtmlColor(FormatHtmlColor(c)), c);
}

TEST(TimeHelpers, CompareSystemTime) {
    SystemTime a{2014, 5, 4, 1, 10, 20, 30, 400};
    SystemTime b = a;
    // Weekday and milliseconds take no part in the comparison, so these two times count as equal.
    b.wDayOfWeek = 1;
    b.wMilliseconds = 999;
    EXPECT_EQ(CompareSystemTime(a, b), 0);
    b.wSecond = 31;
    EXPECT_EQ(CompareSystemTime(a, b), -1);
    EXPECT_EQ(CompareSystemTime(b, a), 1);
    b = a;
    // The earlier year decides, although its month is the later one.
    b.wYear = 2013;
    b.wMonth = 12;
    EXPECT_EQ(CompareSystemTime(a, b), 1);
}

TEST(TimeHelpers, DayOfYear) {
    // In a leap year 31 + 29 + 1 gives 61; the next year gives 60. A month outside 1 to 12 gives
    // 0.
    EXPECT_EQ(DayOfYear(2012, 3, 1), 61);
    EXPECT_EQ(DayOfYear(2013, 3, 1), 60);
    EXPECT_EQ(DayOfYear(1900, 3, 1), 61);
    EXPECT_EQ(DayOfYear(2013, 1, 1), 1);
    EXPECT_EQ(DayOfYear(2013, 0, 1), 0);
    EXPECT_EQ(DayOfYear(2013, 13, 1), 0);

    // Declared before the scope object, so it is still alive when that object's destructor takes
    // it out of use.
    FixedEnv persia(0, true);
    ScopedEnv scope(&persia);
    EXPECT_EQ(DayOfYear(1393, 1, 1), 1);
    // Six months of 31 days and five of 30 make 336, and day 30 of the twelfth month brings a leap
    // year to 366.
    EXPECT_EQ(DayOfYear(1391, 12, 30), 366);
    EXPECT_EQ(DayOfYear(1393, 13, 1), 0);
    // Grows by one from day to day through the whole Persian year, also
    // across the Gregorian new year (10 and 11 Dey).
    EXPECT_EQ(DayOfYear(1392, 10, 11), DayOfYear(1392, 10, 10) + 1);
}

TEST(PathHelpers, NameAndFolder) {
    // The name keeps its leading backslash, so folder and name joined give the path again. Without
    // a backslash both are empty.
    EXPECT_EQ(GetFileNameOfPath(L"D:\\a\\b.avi"), L"\\b.avi");
    EXPECT_EQ(GetFolderOfPath(L"D:\\a\\b.avi"), L"D:\\a");
    EXPECT_EQ(GetFileNameOfPath(L"b.avi"), L"");
    EXPECT_EQ(GetFolderOfPath(L"b.avi"), L"");
}

TEST(ImageCopies, OverlapByTenPixels) {
    using Spans = std::vector<std::pair<int, int>>;
    // The length is rounded up to whole copies, so 250 takes three and the last ends at 300. Each
    // copy after the first starts 10 pixels early, but its end stays on the 100-pixel grid.
    EXPECT_EQ(ImageCopySpans(0, 250, 100), (Spans{{0, 100}, {90, 200}, {190, 300}}));
    EXPECT_EQ(ImageCopySpans(5, 200, 100), (Spans{{5, 105}, {95, 205}}));
    EXPECT_EQ(ImageCopySpans(0, 50, 100), (Spans{{0, 100}}));
    EXPECT_TRUE(ImageCopySpans(0, 0, 100).empty());
    EXPECT_TRUE(ImageCopySpans(0, 100, 0).empty());
}

// Each UTF-16 unit 5 pixels wide, so a cut at a unit count is easy to aim at.
int FiveEach(std::wstring_view s) { return int(s.size()) * 5; }

TEST(OneLineTitles, CutWithAnEllipsisBetweenWholeCharacters) {
    // Written as separate UTF-16 halves, so each emoji is two units even where wchar_t has 32
    // bits.
    const std::wstring smile = L"\xD83D\xDE00";                                       // U+1F600 as a pair
    const std::wstring thumb = L"\xD83D\xDC4D\xD83C\xDFFD";                           // with a skin tone
    const std::wstring family = L"\xD83D\xDC68\x200D\xD83D\xDC69\x200D\xD83D\xDC67";  // joined by ZWJ
    struct Case {
        const char* what;
        std::wstring text;
        int width;
        std::wstring drawn;
    } cases[] = {
        {"fits exactly", L"Gate-Door", 45, L"Gate-Door"},
        {"empty", L"", 0, L""},
        {"a long word", L"Gate-Changer" + std::wstring(114, L'x'), 60, L"Gate-Chan..."},
        {"Chinese", L"\x5927\x95E8-\x901A\x9053\x4E00\x4E8C\x4E09", 35, L"\x5927\x95E8-\x901A..."},
        {"not inside a pair", L"ab" + smile + smile + L"cd", 30, L"ab..."},
        {"after a whole pair", L"ab" + smile + smile + L"cd", 35, L"ab" + smile + L"..."},
        {"not inside a joined sequence", L"a" + family + L"bc", 50, L"a..."},
        {"a mark stays with its letter", L"Cafe\x0301 Nord", 35, L"Caf..."},
        {"a skin tone stays with its emoji", L"a" + thumb + L"bcdef", 35, L"a..."},
        {"spaces before the cut dropped", L"Gate      Door", 45, L"Gate..."},
        {"no room for the ellipsis", L"Gate-Door", 10, L"..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FitOneLine(c.text, c.width, FiveEach), c.drawn);
    }
}

// A hostile 301-unit name at every width: what comes back fits, ends in the ellipsis, never
// ends on half a pair, and one more character would not have fitted.
TEST(OneLineTitles, EveryWidthGivesTheLongestFittingHead) {
    std::wstring name;
    const std::wstring parts[] = {L"\"Quote'", L"%s%n", L"\x5927\x95E8", L"\xD83D\xDE00", L"\xD83D\xDC4D\xD83C\xDFFD"};
    for (size_t i = 0; name.size() < 301; ++i) name += parts[i % 5];
    // One round of parts is 19 units, so unit 301 is the first half of the thumb emoji: the name
    // itself ends on a lone high surrogate.
    name.resize(301);
    // Surrogates lie above 0x3000, so each half counts 9 and a pair 18.
    auto width = [](std::wstring_view s) {  // CJK and pairs wider than Latin
        int w = 0;
        for (wchar_t c : s) w += c >= 0x3000 ? 9 : 5;
        return w;
    };
    // Runs one past the full width, so the cases where the name comes back whole are covered too.
    for (int room = 0; room <= width(name) + 1; ++room) {
        const std::wstring drawn = FitOneLine(name, room, width);
        if (drawn == name) {
            EXPECT_LE(width(name), room);
            continue;
        }
        ASSERT_GE(drawn.size(), 3u) << room;
        ASSERT_EQ(drawn.substr(drawn.size() - 3), L"...") << room;
        const std::wstring head = drawn.substr(0, drawn.size() - 3);
        EXPECT_EQ(name.compare(0, head.size(), head), 0) << room;
        // A bare ellipsis comes back even when the room is too small for it, so the width checks
        // apply from the first kept character on.
        if (head.empty()) continue;
        EXPECT_LE(width(drawn), room);
        EXPECT_FALSE(head.back() >= 0xD800 && head.back() <= 0xDBFF) << room;
        // For the thumb with its skin tone this starts after the first of four units, and the loop
        // then steps over the other three, since 0xD83C opens the tone's pair.
        size_t next = head.size() + 1;  // past the next character with its skin tone
        while (next < name.size() && ((name[next] >= 0xDC00 && name[next] <= 0xDFFF) || name[next] == 0xD83C)) ++next;
        // If the next character reaches the end of the name, the longer candidate would be the
        // whole name, which needs no ellipsis, so the comparison is left out.
        if (next < name.size()) {
            EXPECT_GT(width(name.substr(0, next) + L"..."), room) << room;
        }
    }
}

}  // namespace
