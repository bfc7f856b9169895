/*
 * Parses, checks and formats short texts (numbers in edit fields, IPv4 and MAC addresses, HTML
 * colours, paths), compares dates, works out image spans and shortens a line to a given width. The
 * functions keep no state of their own; an edit field's last accepted text lives with the caller
 * and is passed in as lastGood. CheckEditNumberText first runs KeepLastGoodText and then tests the
 * range on what that left in lastGood. The address and colour parsers report no error: what they
 * cannot read counts as zero or ends the value.
 */
#include "vistrel/text_helpers.h"

#include <climits>
#include <cstdio>

#include "vistrel/calendar.h"
#include "vistrel/helper_env.h"
#include "vistrel/text_convert.h"

namespace vistrel {
namespace {

// Leading decimal value as the C library's atoi reads it, saturated.
int LeadingInt(std::wstring_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == L' ' || (s[i] >= L'\t' && s[i] <= L'\r'))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) neg = s[i++] == L'-';
    long long v = 0;
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
        v = v * 10 + (s[i] - L'0');
        // Stopping at INT_MAX + 1 keeps v from overflowing on long input and still lets the
        // negated value reach INT_MIN exactly.
        if (v > INT_MAX) { v = INT_MAX + 1LL; break; }
    }
    if (neg) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// A position past the end counts as digit 0, so a short text still fills all six bytes in
// ParseMacText.
int MacDigit(std::string_view s, size_t pos) {
    if (pos >= s.size()) return 0;
    char c = s[pos];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return 0;
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

bool IsTextOfChars(std::wstring_view text, std::wstring_view allowed) {
    for (wchar_t c : text)
        if (allowed.find(c) == std::wstring_view::npos) return false;
    return true;
}

bool IsTextFreeOfQuote(std::wstring_view text) { return text.find(L'\'') == std::wstring_view::npos; }

// Positions count from 1 and end is included: "abcdef" with 2 and 4 gives "bcd". A start below 1
// is raised to 1, but an end past the text gives an empty result instead of being clipped, and so
// does start equal to end.
std::wstring MidByPosition(std::wstring_view text, int start, int end) {
    if (!(start < end) || end < 0 || size_t(end) > text.size()) return {};
    int from = start < 1 ? 1 : start;
    return std::wstring(text.substr(size_t(from - 1), size_t(end - from + 1)));
}

// An empty text is accepted and clears lastGood. A text with a character outside allowed leaves
// lastGood alone and hands it back as newText, so the field can be set back to it.
EditNumberCheck KeepLastGoodText(const std::wstring& text, std::wstring_view allowed, std::wstring& lastGood) {
    EditNumberCheck r;
    if (text.empty()) {
        lastGood.clear();
    } else if (!IsTextOfChars(text, allowed)) {
        r.setText = true;
        r.newText = lastGood;
        r.result = false;
    } else {
        lastGood = text;
    }
    return r;
}

EditNumberCheck CheckEditNumberText(const std::wstring& text, std::wstring_view allowed, std::wstring& lastGood,
                                    int maximum, int minimum, bool checkRange, bool refuseLeadingZero,
                                    std::wstring_view zeroText) {
    EditNumberCheck r = KeepLastGoodText(text, allowed, lastGood);
    if (checkRange && !text.empty()) {
        if (refuseLeadingZero && text[0] == L'0') {
            r.setText = true;
            r.newText = std::wstring(zeroText);
            r.result = false;
            return r;
        }
        // The number comes from lastGood, not text: after a refused character it is the restored
        // text that has to be in range.
        int value = LeadingInt(lastGood);
        if (value > maximum) {
            // lastGood is clamped too, so a later refused character restores the maximum and not
            // the larger number.
            lastGood = std::to_wstring(maximum);
            r.setText = true;
            r.newText = lastGood;
            r.result = false;
        } else if (value < minimum) {
            // Too small a number only fails the check and the text stays: with a minimum of 10,
            // the "1" of a half-typed "15" must not be replaced.
            r.result = false;
        }
    }
    return r;
}

// Fields that are absent give 0, so "10.1" yields 10, 1, 0, 0. A null output is skipped, but its
// field is still consumed.
void ParseIPv4Text(std::string_view text, uint8_t* b0, uint8_t* b1, uint8_t* b2, uint8_t* b3) {
    uint8_t* out[4] = {b0, b1, b2, b3};
    size_t pos = 0;
    for (int f = 0; f < 4; ++f) {
        unsigned value = 0;
        if (pos <= text.size()) {
            size_t end = text.find('.', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view field = text.substr(pos, end - pos);
            size_t i = 0;
            while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
            bool neg = false;
            if (i < field.size() && (field[i] == '+' || field[i] == '-')) neg = field[i++] == '-';
            // Masking at each digit keeps the value modulo 256 however long the field is: "300"
            // goes 3, 30, 44.
            for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
                value = (value * 10 + unsigned(field[i] - '0')) & 0xFF;
            if (neg) value = (256 - value) & 0xFF;
            // After the last field this puts pos beyond text.size(), which makes the remaining
            // rounds store 0.
            pos = end + 1;
        }
        if (out[f]) *out[f] = static_cast<uint8_t>(value);
    }
}

// Each byte is read at a fixed place, three characters apart, and the separator is not looked at:
// in "00:1A" the second byte comes from positions 3 and 4, 1 * 16 + 10 = 26.
void ParseMacText(std::string_view text, uint8_t* b0, uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4,
                  uint8_t* b5) {
    uint8_t* out[6] = {b0, b1, b2, b3, b4, b5};
    for (size_t f = 0; f < 6; ++f)
        if (out[f]) *out[f] = static_cast<uint8_t>(MacDigit(text, f * 3) * 16 + MacDigit(text, f * 3 + 1));
}

// The first character is dropped whatever it is, and an odd last digit is ignored. The first pair
// ends up in the lowest byte, the order FormatHtmlColor writes back.
uint32_t ParseHtmlColor(std::wstring_view text) {
    if (text.empty() || text.size() > 7) return 0;
    std::wstring_view rest = text.substr(1);
    std::wstring joined;
    // Inserting each pair at the front reverses them: "#112233" becomes "332211" and then
    // 0x332211.
    for (size_t i = 0; i + 2 <= rest.size(); i += 2) joined.insert(0, rest.substr(i, 2));
    uint32_t value = 0;
    for (wchar_t c : joined) {
        int d = HexDigit(c);
        if (d < 0) break;
        value = value << 4 | uint32_t(d);
    }
    return value;
}

std::wstring FormatHtmlColor(uint32_t color) {
    // Seven characters and the terminating zero; the masks below keep each part to two digits.
    wchar_t buf[8];
    std::swprintf(buf, 8, L"#%02x%02x%02x", unsigned(color & 0xFF), unsigned(color >> 8 & 0xFF),
                  unsigned(color >> 16 & 0xFF));
    return buf;
}

// The first field that differs decides, from year down to second, so two times within the same
// second compare equal.
int CompareSystemTime(SystemTime a, SystemTime b) {
    const uint16_t av[] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond};
    const uint16_t bv[] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond};
    for (int i = 0; i < 6; ++i) {
        if (av[i] < bv[i]) return -1;
        if (av[i] > bv[i]) return 1;
    }
    return 0;
}

int DayOfYear(int year, int month, int day) {
    if (month < 1 || month > 12) return 0;
    if (GetHelperEnvironment().Persia()) {
        int doy = 0;
        // The day of the year comes out of the way back from the Julian day; the null outputs are
        // the parts not wanted here.
        JulianDayToPersian(PersianToJulianDay(year, month, day), nullptr, nullptr, nullptr, &doy);
        return doy;
    }
    static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // The table holds the days before each month of a common year; 1 March 2024 is 59 + 1 + 1 =
    // 61.
    return kBefore[month - 1] + day + (month > 2 && year % 4 == 0 ? 1 : 0);
}

// The result keeps its leading backslash, so GetFolderOfPath plus this gives the whole path again.
// Without a backslash both are empty.
std::wstring GetFileNameOfPath(std::wstring_view path) {
    size_t p = path.rfind(L'\\');
    return p == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(p));
}

std::wstring GetFolderOfPath(std::wstring_view path) {
    size_t p = path.rfind(L'\\');
    return p == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, p));
}

// Repeats the image until width is covered, each copy after the first starting 10 early to overlap
// the one before. With left 0, width 250 and imageWidth 100 the spans are 0-100, 90-200 and
// 190-300; the last may run past the width.
std::vector<std::pair<int, int>> ImageCopySpans(int left, int width, int imageWidth) {
    std::vector<std::pair<int, int>> spans;
    if (imageWidth <= 0 || width <= 0) return spans;
    spans.push_back({left, left + imageWidth});
    for (long long k = 1; k * imageWidth < width; ++k)
        spans.push_back({int(left + k * imageWidth - 10), int(left + (k + 1) * imageWidth)});
    return spans;
}

}  // namespace vistrel

namespace vistrel {
namespace {

bool IsHighSurrogateUnit(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogateUnit(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Marks drawn with the character before them: combining marks, variation selectors, the
// keycap mark and the skin-tone modifiers (as a code point, or the head of its pair).
bool IsTrailingMark(std::wstring_view t, size_t i) {
    // wchar_t may hold a UTF-16 unit or a whole code point, so the skin-tone modifiers are tested
    // below in both forms.
    const uint32_t c = uint32_t(t[i]);
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x20E3) return true;
    if (c >= 0x1F3FB && c <= 0x1F3FF) return true;
    return c == 0xD83C && i + 1 < t.size() && uint32_t(t[i + 1]) >= 0xDFFB && uint32_t(t[i + 1]) <= 0xDFFF;
}

// Whether the text may be cut before t[i].
bool MayCutBefore(std::wstring_view t, size_t i) {
    if (i == 0 || i >= t.size()) return true;
    if (IsLowSurrogateUnit(uint32_t(t[i])) && IsHighSurrogateUnit(uint32_t(t[i - 1]))) return false;
    if (t[i] == 0x200D || t[i - 1] == 0x200D) return false;  // a joined sequence stays whole
    return !IsTrailingMark(t, i);
}

}  // namespace

// Text that fits is returned unchanged. When no head fits, the result is the ellipsis alone, even
// if that is wider than width.
std::wstring FitOneLine(std::wstring_view text, int width, const std::function<int(std::wstring_view)>& measure,
                        std::wstring_view ellipsis) {
    if (measure(text) <= width) return std::wstring(text);
    std::vector<size_t> cuts;  // head lengths, growing; their widths grow with them
    for (size_t i = 1; i < text.size(); ++i)
        if (MayCutBefore(text, i)) cuts.push_back(i);
    auto withEllipsis = [&](size_t length) {
        // Blanks at the cut are dropped so that the ellipsis follows the last visible character.
        std::wstring_view head = text.substr(0, length);
        while (!head.empty() && (head.back() == L' ' || head.back() == L'\t')) head.remove_suffix(1);
        return std::wstring(head) + std::wstring(ellipsis);
    };
    // The longest head that fits, by halving.
    size_t lo = 0, hi = cuts.size();
    while (lo < hi) {
        // lo counts the cuts known to fit. Rounding up keeps mid above lo, otherwise lo = mid
        // could repeat forever once hi is lo + 1.
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (measure(withEllipsis(cuts[mid - 1])) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return withEllipsis(lo ? cuts[lo - 1] : 0);
}

}  // namespace vistrel
