// The language reader on fixtures made by make_lang_fixtures.py.
#include "orxconfig/lang_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "vistrel/text_convert.h"

using namespace orxlang;

namespace {

// Binary mode keeps carriage returns and the byte-order mark as they are, so that the reader under
// test handles them. A file that can't be opened fails the test but still returns an empty string.
std::string ReadFile(const std::string& name) {
    std::ifstream f(std::string(ORX_LANG_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(f.good()) << name;
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::wstring Gbk(std::string_view s) { return vistrel::GbkToWide(s); }

// Runs a fixture through the same two steps as the plug-in, ReadTextLines and then Load, so the
// lookup tests depend on the reader as well.
IniLines Load(const std::string& name) {
    IniLines ini;
    ini.Load(ReadTextLines(ReadFile(name), Gbk));
    return ini;
}

}  // namespace

TEST(LangLines, BothEncodingsGiveTheSameLines) {
    std::vector<std::wstring> unicode = ReadTextLines(ReadFile("lang_utf16_crlf.txt"), Gbk);
    std::vector<std::wstring> codePage = ReadTextLines(ReadFile("lang_cp936_lf.txt"), Gbk);
    // ASSERT rather than EXPECT: the indexes 1 and 17 below need all 18 lines to exist.
    ASSERT_EQ(unicode.size(), 18u);
    EXPECT_EQ(unicode, codePage);
    EXPECT_EQ(unicode[1], L"[DlgConfigMain]") << "no byte-order mark or line end in a line";
    EXPECT_EQ(unicode[17], L"\u663e\u793a\u8bbe\u7f6e=\u663e\u793a Display");
}

TEST(LangLines, LineEnds) {
    auto gbk = [](std::string_view s) { return Gbk(s); };
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::wstring> lines;
    };
    // The UTF-16 inputs pass their length explicitly, since the zero bytes inside would otherwise
    // end the string. The first has 10 bytes: two for the mark and two for each of four
    // characters.
    const Case cases[] = {
        {"empty file", "", {}},
        {"last line without end", "a\nb", {L"a", L"b"}},
        {"CR LF in code page text", "a\r\nb\r\n", {L"a", L"b"}},
        {"lone CR stays inside", "a\rb\n", {L"a\rb"}},
        {"trailing CR of a last line cut", "a\r", {L"a"}},
        {"empty lines", "\n\n", {L"", L""}},
        {"UTF-16 CR LF",
         std::string("\xff\xfe"
                     "a\0\r\0\n\0b\0",
                     10),
         {L"a", L"b"}},
        {"UTF-16 odd byte dropped",
         std::string("\xff\xfe"
                     "a\0b",
                     5),
         {L"a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadTextLines(c.bytes, gbk), c.lines) << c.name;
}

TEST(LangLines, LongCodePageLinesComeInPiecesOf4095Bytes) {
    // The 5000 x split into 4095 and 905, the second piece taking the line feed with it. The 4095
    // y fill a piece exactly, which leaves their line feed as a separate empty line before z.
    std::string bytes(5000, 'x');
    bytes += "\n" + std::string(4095, 'y') + "\nz";
    auto lines = ReadTextLines(bytes, [](std::string_view s) { return Gbk(s); });
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].size(), 4095u);
    EXPECT_EQ(lines[1].size(), 905u);
    EXPECT_EQ(lines[2].size(), 4095u);
    EXPECT_EQ(lines[3], L"") << "the line end of a full piece comes alone";
    EXPECT_EQ(lines[4], L"z");
}

TEST(LangLookup, SectionsKeysAndComments) {
    // Both encodings must give identical results, so one table of cases serves the two fixtures.
    for (const char* file : {"lang_utf16_crlf.txt", "lang_cp936_lf.txt"}) {
        IniLines ini = Load(file);
        struct Case {
            const wchar_t* section;
            const wchar_t* key;
            int line;
            const wchar_t* value;
        };
        // Line numbers are 1-based. The result -2 means that another header stopped the search, -1
        // that the header was missing or the file ended first; GetValue fails for both.
        const Case cases[] = {
            {L"DlgConfigMain", L"0", 3, L"Configuration"},
            {L"DlgConfigMain", L"1", 4, L"Exit"},
            {L"DlgConfigMain", L"1002", -2, nullptr},  // the space before "=" belongs to the key
            {L"DlgConfigMain", L"1002 ", 5, L"spaced key"},
            {L"DlgConfigMain", L"1003", 6, L" leading value space"},
            {L"DlgConfigMain", L"1004", -2, nullptr},  // "//" in the value makes a comment
            {L"DlgUser", L"1200", 9, L"Param value"},  // DlgUserParam comes first and wins
            {L"DlgUser", L"1201", -2, nullptr},        // stops at the next header
            {L"DlgUserParam", L"1201", -2, nullptr},
            {L"StringTable", L"9999", -1, nullptr},  // the file ends first
            {L"NoSuchDialog", L"1", -1, nullptr},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(ini.FindKey(c.section, c.key), c.line) << file << " " << c.section << "/" << c.key;
            // The preset text shows that a failed lookup leaves the caller's value alone; a null
            // value in the table marks such a case.
            std::wstring value = L"kept";
            EXPECT_EQ(ini.GetValue(c.section, c.key, value), c.value != nullptr);
            EXPECT_EQ(value, c.value ? c.value : L"kept");
        }
    }
    // A table that was never loaded answers -1, the same as a missing section.
    IniLines none;
    EXPECT_EQ(none.FindKey(L"DlgConfigMain", L"0"), -1);
    none.Load({L"[DlgConfigMain]"});
    EXPECT_EQ(none.FindKey(L"DlgConfigMain", L"0"), -1) << "a header on the last line opens nothing";
}

TEST(LangLookup, StringTableAndNewlines) {
    IniLines ini = Load("lang_cp936_lf.txt");
    EXPECT_EQ(TranslateText(ini, L"\u7cfb\u7edf\u914d\u7f6e"), L"System");
    // The text sought holds a real line feed while the file has backslash and n, so this covers
    // escaping the key and unescaping the result.
    EXPECT_EQ(TranslateText(ini, L"\u7b2c\u4e00\u884c\n\u7b2c\u4e8c\u884c"), L"Line one\nLine two");
    EXPECT_EQ(TranslateText(ini, L"\u672a\u8bd1"), L"\u672a\u8bd1") << "no entry: the text itself";
    EXPECT_EQ(TranslateText(IniLines(), L"x"), L"x");
    EXPECT_EQ(EscapeNewlines(L"a\nb\n"), L"a\\nb\\n");
    EXPECT_EQ(UnescapeNewlines(L"a\\nb\\n"), L"a\nb\n");
}

TEST(LangLookup, ListValues) {
    IniLines ini = Load("lang_utf16_crlf.txt");
    std::wstring value;
    ASSERT_TRUE(ini.GetValue(L"DlgShowInfo", L"1532", value));
    // The value begins with a separator, so dropping two characters and dropping the first part
    // come to the same list. The empty middle part must survive, as it keeps Z at index 2.
    EXPECT_EQ(ComboItems(value), (std::vector<std::wstring>{L"X", L"", L"Z"}));
    EXPECT_EQ(TitleParts(value), (std::vector<std::wstring>{L"X", L"", L"Z"}));
    // Here the two differ: characters 0 and 1 are "ab", so the rest starts with a separator and
    // gives an empty first item, whereas TitleParts drops "ab" as its first part.
    EXPECT_EQ(ComboItems(L"ab\\nc"), (std::vector<std::wstring>{L"", L"c"})) << "from character 2 on";
    EXPECT_EQ(TitleParts(L"ab\\nc"), (std::vector<std::wstring>{L"c"}));
    // One character is too short to skip two, and text without a separator has only the part that
    // is dropped; both give an empty list.
    EXPECT_TRUE(ComboItems(L"x").empty());
    EXPECT_TRUE(TitleParts(L"no separator").empty());
    EXPECT_EQ(LanguageFileName(4), L"DvrConfig4.txt");
}
