// Code page 936 through the system's code page, with malformed input made
// uniform first: one '?' per character outside the code page, one '?' per
// byte that starts no character.
#include <windows.h>

#include <climits>

#include "vistrel/text_convert.h"
#include "../text_convert_internal.h"

namespace vistrel {

namespace {

bool IsHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters beyond the Basic Multilingual Plane and lone surrogates become
// one '?' each: code page 936 has none of them.
std::wstring OnlyBmp(std::wstring_view s) {
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1])) {
            out.push_back(L'?');
            ++i;
        } else if (IsHigh(s[i]) || IsLow(s[i])) {
            out.push_back(L'?');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A lead byte without a trail byte and 0xFF become '?'; the byte after a lone
// lead byte is read again.
std::string WellFormedGbk(std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(out[i]);
        if (b == 0xFF) {
            out[i] = '?';
        } else if (b >= 0x81 && b <= 0xFE) {
            unsigned char t = i + 1 < out.size() ? static_cast<unsigned char>(out[i + 1]) : 0;
            if (t >= 0x40 && t <= 0xFE && t != 0x7F) ++i;
            else out[i] = '?';
        }
    }
    return out;
}

}  // namespace

std::string WideToGbk(std::wstring_view source) {
    std::wstring s = OnlyBmp(TextUpToZero(source));
    if (s.empty() || s.size() > INT_MAX / 4) return {};
    int len = static_cast<int>(s.size());
    int n = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, s.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    n = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, s.data(), len, &out[0], n, nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::wstring GbkToWide(std::string_view source) {
    std::string s = WellFormedGbk(TextUpToZero(source));
    if (s.empty() || s.size() > INT_MAX / 2) return {};
    int len = static_cast<int>(s.size());
    int n = MultiByteToWideChar(936, 0, s.data(), len, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    n = MultiByteToWideChar(936, 0, s.data(), len, &out[0], n);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}


}  // namespace vistrel
