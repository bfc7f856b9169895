/*
 * Provides the page tables and the text checks that the settings pages share. Tree item data is
 * resolved to a page number through kPages, while kGroups and kTreeLeaves arrange the same pages
 * in the tree. LeadingNumber turns typed text into numbers and underlies the schedule check; the
 * address checks scan their text directly. The functions keep no state, and the tables are
 * constant.
 */
#include "zrremote/page_services.h"

#include <climits>
#include <cstdint>

namespace zrremote {

// A page number is the group number times ten plus a place within the group, as in 31 to 35 for
// group 3. The rows aren't sorted by it, and kTreeLeaves refers to them by index, so moving a row
// means updating that table.
const PageEntry kPages[kPageCount] = {
    {11, 129, L"Device information"}, {12, 131, L"System information"},    {13, 132, L"Dst parameter"},
    {31, 134, L"Local net"},          {32, 136, L"WIFI parameter"},        {33, 137, L"3G parameter"},
    {34, 138, L"DDNS parameter"},     {35, 139, L"EMAIL parameter"},       {21, 141, L"Display settings"},
    {22, 143, L"Video config"},       {23, 145, L"Record config"},         {24, 147, L"Motion detection"},
    {25, 149, L"Video loss alarm"},   {26, 151, L"Tampering alarm"},       {27, 153, L"Mask"},
    {51, 154, L"User config"},        {52, 160, L"Users online"},          {41, 161, L"Alarm input"},
    {42, 166, L"Alarm output"},       {43, 168, L"Exception information"}, {61, 170, L"Disk parameter"},
};

// Lists kPages indexes in tree order. Each group below names its first leaf and a leaf count:
// group 3 has 10 and 5, so its leaves are indexes 3 to 7, pages 31 to 35.
const int kTreeLeaves[kPageCount] = {0, 1, 2, 8, 9, 10, 11, 12, 13, 14, 3, 4, 5, 6, 7, 17, 18, 19, 15, 16, 20};

const PageGroup kGroups[kGroupCount] = {
    {1, L"Device parameter", 0, 3},   {2, L"Channel parameter", 3, 7}, {3, L"Net parameter", 10, 5},
    {4, L"Exception & Alarm", 15, 3}, {5, L"User management", 18, 2},  {6, L"Disk management", 20, 1},
};

int PageIndex(int number) {
    for (int i = 0; i < kPageCount; ++i)
        if (kPages[i].number == number) return i;
    return -1;
}

int PageForItemData(intptr_t data) {
    // A group item leads to its first page: data 3 becomes 31. Other data must be a page number
    // itself, and 0 means no page.
    if (data >= 1 && data <= kGroupCount) data = data * 10 + 1;
    // Must come before the cast, since intptr_t can be wider than int.
    if (data < 0 || data > INT_MAX) return 0;
    return PageIndex(int(data)) >= 0 ? int(data) : 0;
}

namespace {

// Skips leading white space, takes one optional sign and stops at the first non-digit: " -12ab"
// gives -12. Text without a number gives 0, so callers can't tell it from a typed "0".
template <class Ch>
long long Leading(const Ch* p, const Ch* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    long long v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        int digit = int(*p - '0');
        // Tested before multiplying, because signed overflow is undefined. Once at LLONG_MAX the
        // value stays there, and its negation still fits.
        v = v > (LLONG_MAX - digit) / 10 ? LLONG_MAX : v * 10 + digit;
    }
    return negative ? -v : v;
}

}  // namespace

long long LeadingNumber(std::string_view t) { return Leading(t.data(), t.data() + t.size()); }
long long LeadingNumber(std::wstring_view t) { return Leading(t.data(), t.data() + t.size()); }

// Returns 1 for four numbers from 0 to 255 separated by dots, else 0. Empty text also gives 1, so
// callers that need an address must test for it.
int IsValidIPv4(std::string_view text) {
    if (text.size() > 19) return 0;
    if (text.empty()) return 1;
    int dots = 0;
    for (char c : text) {
        if (c == '.')
            ++dots;
        else if (c != ' ' && (c < '0' || c > '9'))
            return 0;
    }
    if (dots != 3) return 0;
    // "%d.%d.%d.%d": each number after optional blanks; a number the scan
    // does not reach stays -1.
    long long parts[4] = {-1, -1, -1, -1};
    size_t i = 0;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            // A dot must directly follow the number: "1 .2.3.4" stops here and fails, while "1.
            // 2.3.4" passes.
            if (i >= text.size() || text[i] != '.') break;
            ++i;
        }
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size() || text[i] < '0' || text[i] > '9') break;
        long long v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (v <= 255) v = v * 10 + (text[i] - '0');  // more digits only make it larger
            ++i;
        }
        parts[k] = v;
    }
    for (long long p : parts)
        if (p < 0 || p > 255) return 0;
    return 1;
}

bool IsValidEmail(std::string_view text) {
    if (text.empty()) return false;
    int ats = 0;
    size_t at = 0, dot = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c >= 0x7F) return false;  // not printable, or white space
        if (c == '@') {
            ++ats;
            at = i;
        } else if (c == '.') {
            dot = i;
        }
    }
    if (ats != 1) return false;
    size_t n = text.size();
    return n <= 64 && at >= 1 && dot >= at + 2 && n - dot >= 3 && n - dot <= 5;
}

// Checks eight periods of four texts and returns the first message, or nullptr when they are
// accepted. Empty texts read as 0, so an unused period is 00:00 to 00:00 and passes.
const wchar_t* CheckSchedulePeriods(const PeriodTexts& e) {
    long long v[32];
    for (size_t i = 0; i < 32; ++i) v[i] = LeadingNumber(e[i]);
    for (size_t k = 0; k < 8; ++k)
        for (size_t f : {0, 2})
            if (v[4 * k + f] < 0 || v[4 * k + f] > 24) return L"Hour between 0 - 24 ";
    for (size_t k = 0; k < 8; ++k)
        for (size_t f : {1, 3})
            if (v[4 * k + f] < 0 || v[4 * k + f] > 60) return L"Minute between 0 - 60 ";
    uint16_t s[8], t[8];
    for (size_t k = 0; k < 8; ++k) {
        // Hour times 100 plus minute compares in time order: 8:30 becomes 830. At most 2460 can
        // arise, so 16 bits are enough; 24:00 passes the next test as 2400 and 24:30 doesn't.
        s[k] = uint16_t(v[4 * k] * 100 + v[4 * k + 1]);
        t[k] = uint16_t(v[4 * k + 2] * 100 + v[4 * k + 3]);
    }
    for (size_t k = 0; k < 8; ++k) {
        if (s[k] > 2400 || t[k] > 2400) return L"Fortify time can not be more than 24:00";
        if (s[k] > t[k]) return L"Fortify start time can not be larger than the record to stop time";
        for (size_t j = 0; j < 8; ++j) {
            if (j == k) continue;
            // Strict comparisons let periods touch: 8:00 to 12:00 and 12:00 to 18:00 are accepted,
            // but a start at 11:00 is refused.
            if ((s[j] < s[k] && s[k] < t[j]) || (s[j] < t[k] && t[k] < t[j])) return L"time can not be repeated";
        }
    }
    return nullptr;
}

}  // namespace zrremote
