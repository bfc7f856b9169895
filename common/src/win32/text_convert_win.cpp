// Whole-text conversions through the system's code pages.
#include <windows.h>

#include <climits>

#include "vistrel/text_convert.h"

namespace vistrel {

std::string_view TextUpToZero(std::string_view s);
std::wstring_view TextUpToZero(std::wstring_view s);

namespace {

std::string ToNarrow(UINT codePage, DWORD flags, std::wstring_view s) {
    s = TextUpToZero(s);
    if (s.empty() || s.size() > INT_MAX / 4) return {};
    int len = static_cast<int>(s.size());
    int n = WideCharToMultiByte(codePage, flags, s.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    n = WideCharToMultiByte(codePage, flags, s.data(), len, &out[0], n, nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::wstring ToWide(UINT codePage, std::string_view s) {
    s = TextUpToZero(s);
    if (s.empty() || s.size() > INT_MAX / 2) return {};
    int len = static_cast<int>(s.size());
    int n = MultiByteToWideChar(codePage, 0, s.data(), len, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    n = MultiByteToWideChar(codePage, 0, s.data(), len, &out[0], n);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

}  // namespace

std::string WideToGbk(std::wstring_view source) { return ToNarrow(936, WC_NO_BEST_FIT_CHARS, source); }
std::wstring GbkToWide(std::string_view source) { return ToWide(936, source); }
std::string WideToUtf8(std::wstring_view source) { return ToNarrow(CP_UTF8, 0, source); }
std::wstring Utf8ToWide(std::string_view source) { return ToWide(CP_UTF8, source); }

}  // namespace vistrel
