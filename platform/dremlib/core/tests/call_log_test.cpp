/*
 * Checks how the call log quotes caller texts within a length limit, and how it drops its oldest
 * lines at a line limit while a mirror function still receives each added line.
 */
#include "dremsim/call_log.h"

#include <gtest/gtest.h>

using namespace dremsim;

TEST(CallLog, QuotesTextsSafely) {
    struct Case {
        const char* text;
        size_t max;
        const char* want;
    } cases[] = {
        {nullptr, 8, "null"},
        {"abc", 8, "\"abc\""},
        {"a\"b\\c", 8, "\"a\\\"b\\\\c\""},
        {"\xC4\xE3\x0A", 8, "\"\\xC4\\xE3\\x0A\""},  // code page 936 bytes stay readable
        {"abcdefgh", 4, "\"abcd\"(unterminated)"},   // never reads past the field
    };
    for (const auto& c : cases) EXPECT_EQ(Quote(c.text, c.max), c.want);
}

TEST(CallLog, KeepsTheNewestLinesWhenFullAndMirrorsEach) {
    CallLog log(4);
    std::vector<std::string> mirrored;
    log.SetMirror([&](const std::string& l) { mirrored.push_back(l); });
    for (int i = 0; i < 6; ++i) log.Add("line " + std::to_string(i));
    // At 4 lines the oldest three go: lines 0 to 2.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"(3 older lines dropped)", "line 3", "line 4", "line 5"}));
    EXPECT_EQ(mirrored.size(), 6u);
    log.Warn("x");
    EXPECT_EQ(log.Lines().back(), "warning: x");
}
