/*
 * Runs two edit-field checks over tables of typed texts. Both take the new text, the allowed
 * characters and the last good text, which they update, and report whether the text is valid and
 * whether the control needs another text. CheckEditNumber applies its limits to the value,
 * CheckEditLength to the number of characters.
 */
#include "vistrel/orxcfg/edit_filters.h"

#include <gtest/gtest.h>

using namespace vistrel;
using namespace vistrel::orxcfg;

namespace {

const wchar_t kDigits[] = L"0123456789";
// There is no space in this set, which is why "ab c" is rejected below.
const wchar_t kTextChars[] =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@~!@#$%^&*():;<>,.'\"/?{}\\[]+-_=";
const wchar_t kMacChars[] = L"ABCDEFabcdef0123456789";

// One layout serves both tests; maximum and minimum are values in the first and lengths in the
// second.
struct Case {
    const char* name;
    const wchar_t* allowed;
    const wchar_t* lastGood;
    const wchar_t* text;
    int maximum, minimum;
    bool range, refuseZero;
    bool result;
    const wchar_t* newText;   // null: the control keeps its text
    const wchar_t* lastGoodAfter;
};

void Expect(const Case& c, const EditNumberCheck& r, const std::wstring& lastGood) {
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.setText, c.newText != nullptr) << c.name;
    // A null expectation has no text to compare with.
    if (c.newText) {
        EXPECT_EQ(r.newText, c.newText) << c.name;
    }
    EXPECT_EQ(lastGood, c.lastGoodAfter) << c.name;
}

}  // namespace

TEST(OrxEditFilters, CheckEditNumberTreatsAnEmptyTextAsInvalidUnderRangeChecking) {
    // Too large a number is replaced by the maximum: 300 becomes 255, also as last good text. Too
    // small a one, 80 under 1024, is invalid but stays in the control and becomes the last good
    // text. A refused leading zero puts in the fallback "1", while the last good text is "08". A
    // foreign character restores the last good text even without range checking.
    const Case cases[] = {
        {"empty with range check", kDigits, L"12", L"", 255, 0, true, false, false, nullptr, L""},
        {"empty without range check", kDigits, L"12", L"", 255, 0, false, false, true, nullptr, L""},
        {"in range", kDigits, L"1", L"12", 255, 0, true, false, true, nullptr, L"12"},
        {"above the maximum", kDigits, L"30", L"300", 255, 0, true, false, false, L"255", L"255"},
        {"below the minimum", kDigits, L"", L"80", 65535, 1024, true, false, false, nullptr, L"80"},
        {"foreign character", kDigits, L"1", L"1a", 255, 0, true, false, false, L"1", L"1"},
        {"leading zero refused", kDigits, L"", L"08", 65535, 1, true, true, false, L"1", L"08"},
        {"leading zero allowed", kDigits, L"", L"08", 255, 0, true, false, true, nullptr, L"08"},
        {"letters without range", kTextChars, L"ab", L"ab c", 0, 0, false, false, false, L"ab", L"ab"},
        {"name without range", kTextChars, L"ab", L"abc_1", 0, 0, false, false, true, nullptr, L"abc_1"},
    };
    for (const Case& c : cases) {
        // The check changes this text, so it gets a copy that can be compared afterwards.
        std::wstring lastGood = c.lastGood;
        const EditNumberCheck r =
            CheckEditNumber(c.text, c.allowed, lastGood, c.maximum, c.minimum, c.range, c.refuseZero, L"1");
        Expect(c, r, lastGood);
    }
}

TEST(OrxEditFilters, CheckEditLengthChecksTheLengthOfTheText) {
    // Too long a text goes back to the last good one and is not cut: "1A2" becomes "1A". An empty
    // text is valid here even with a minimum of 3, unlike in the number check.
    const Case cases[] = {
        {"seven allowed characters, at most five", kTextChars, L"ABCDE", L"ABCDEFG", 5, 0, true, false, false,
         L"ABCDE", L"ABCDE"},
        {"MAC field of three digits", kMacChars, L"1A", L"1A2", 2, 0, true, false, false, L"1A", L"1A"},
        {"MAC field of two", kMacChars, L"1", L"1A", 2, 0, true, false, true, nullptr, L"1A"},
        {"foreign character", kMacChars, L"1A", L"1G", 2, 0, true, false, false, L"1A", L"1A"},
        {"shorter than the minimum", kTextChars, L"", L"AB", 5, 3, true, false, false, nullptr, L"AB"},
        {"empty text", kTextChars, L"AB", L"", 5, 3, true, false, true, nullptr, L""},
        {"leading zero refused", kTextChars, L"", L"0AB", 5, 0, true, true, false, L"x", L"0AB"},
        {"no range check", kTextChars, L"", L"ABCDEFG", 5, 0, false, false, true, nullptr, L"ABCDEFG"},
    };
    for (const Case& c : cases) {
        std::wstring lastGood = c.lastGood;
        const EditNumberCheck r = CheckEditLength(c.text, c.allowed, lastGood, size_t(c.maximum), size_t(c.minimum),
                                                  c.range, c.refuseZero, L"x");
        Expect(c, r, lastGood);
    }
}
