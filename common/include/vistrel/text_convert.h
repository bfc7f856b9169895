// Text conversions between the client's wide text, code page 936 (GBK, the
// narrow text of the device library) and UTF-8 (names in newer device records).
//
// Wide text is UTF-16 where wchar_t has 16 bits (Windows) and UTF-32 elsewhere.
// One behaviour on every platform: a character outside code page 936 becomes
// '?', byte 0x80 is U+20AC both ways, bytes that form no character become '?'
// (GBK) or U+FFFD (UTF-8), and a lone surrogate becomes '?' (GBK) or U+FFFD
// (UTF-8). Code page 936 goes through the system's code page in the Windows
// build (which also maps the user-defined areas to private-use characters) and
// through tables taken from iconv at build time elsewhere; UTF-8 through the
// portable codec everywhere.
//
// Conversions into a caller's buffer take its size (in elements), always
// terminate it when the size is not 0, and cut a text that does not fit after
// the last whole character that fits (never half a GBK pair, UTF-8 sequence or
// surrogate pair).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vistrel {

// Into a caller's buffer. The counts include the terminating zero; 0 when the
// source or destination is missing or the destination size is 0.
int WideToGbk(const wchar_t* source, char* destination, size_t destinationSize);
int GbkToWide(const char* source, wchar_t* destination, size_t destinationCount);
wchar_t* Utf8ToWide(const char* source, wchar_t* destination, size_t destinationCount);
void WideToUtf8(const wchar_t* source, char* destination, size_t destinationSize);
// Converts the GBK text in buffer to UTF-8 in place; the result is cut to the
// buffer's size.
void GbkToUtf8(char* buffer, size_t bufferSize);

// Whole texts (a zero inside the source ends it).
std::string WideToGbk(std::wstring_view source);
std::wstring GbkToWide(std::string_view source);
std::string WideToUtf8(std::wstring_view source);
std::wstring Utf8ToWide(std::string_view source);

// The text of a fixed-size narrow field that need not be terminated.
inline std::string_view FieldText(const char* field, size_t size) {
    size_t n = 0;
    while (field && n < size && field[n]) ++n;
    return std::string_view(field ? field : "", n);
}

// Longest prefix of s, at most room units, that ends on a character boundary.
size_t FitGbk(std::string_view s, size_t room);
size_t FitUtf8(std::string_view s, size_t room);
size_t FitWide(std::wstring_view s, size_t room);

// The table conversions (what the non-Windows builds use; built everywhere so
// the Windows tests can compare them with the system's code page).
namespace cp936 {
std::string Encode(std::wstring_view wide);
std::wstring Decode(std::string_view gbk);
// One code point to its bytes (1 or 2); 0 when code page 936 has no such character.
int EncodeChar(char32_t c, unsigned char out[2]);
}  // namespace cp936

namespace utf {
std::string EncodeUtf8(std::wstring_view wide);
std::wstring DecodeUtf8(std::string_view utf8);
}  // namespace utf

}  // namespace vistrel
