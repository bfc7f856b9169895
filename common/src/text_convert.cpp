// Portable parts of the text conversions: the code page 936 tables, UTF-8,
// character-boundary cuts and the buffer forms over the whole-text forms.
#include "vistrel/text_convert.h"

#include "text_convert_internal.h"

#include <array>
#include <cstring>

namespace vistrel {
namespace {

#include "cp936_table.inc"

// True where wchar_t holds UTF-16 units, as on Windows; elsewhere one wchar_t holds a whole code
// point and surrogates are invalid.
constexpr bool kWide16 = sizeof(wchar_t) == 2;
constexpr char32_t kBad = 0xFFFFFFFF;  // a lone surrogate or a value beyond Unicode

// Next code point of wide text; kBad for a unit that is no character.
char32_t NextCodePoint(std::wstring_view s, size_t& i) {
    // At least one unit is consumed on every call, so loops over the text always advance.
    char32_t c = static_cast<char32_t>(s[i++]);
    if (kWide16) {
        c &= 0xFFFF;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i < s.size()) {
                char32_t lo = static_cast<char32_t>(s[i]) & 0xFFFF;
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    ++i;
                    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    return 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                }
            }
            // Only the high surrogate is consumed; the unit after it is read afresh by the next
            // call.
            return kBad;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) return kBad;
        return c;
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kBad;
    return c;
}

// Reverses NextCodePoint: splits a value above 0xFFFF into a surrogate pair where wchar_t is 16
// bits, and stores it whole otherwise.
void AppendCodePoint(std::wstring& out, char32_t c) {
    if (kWide16 && c > 0xFFFF) {
        c -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(c));
    }
}

bool IsGbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
// Trail bytes overlap ASCII from 0x40 up, backslash included, so a byte's role is known only by
// walking the text from its start.
bool IsGbkTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Inverts the decoding tables into a lookup from code point to GBK code, where 0 means no code. It
// is built once, on first use, and then shared; initialization of a local static is thread-safe.
const std::array<uint16_t, 0x10000>& EncodeTable() {
    static const std::array<uint16_t, 0x10000> table = [] {
        std::array<uint16_t, 0x10000> t{};
        // The first code found for a character wins here and in the next loop, so single bytes
        // take precedence over double ones.
        for (unsigned i = 0; i < 128; ++i)
            if (kCp936Single[i] && !t[kCp936Single[i]]) t[kCp936Single[i]] = uint16_t(0x80 + i);
        for (unsigned i = 0; i < 126 * 191; ++i) {
            uint16_t cp = kCp936Double[i];
            // Each lead byte has 191 trail slots, 0x40 to 0xFE. Index 191 is therefore the first
            // slot of the second lead, code 0x8240.
            if (cp && !t[cp]) t[cp] = uint16_t((0x81 + i / 191) << 8 | (0x40 + i % 191));
        }
        // Extra pairs overwrite what the loops stored, so they must come last. A zero code point
        // ends the list.
        for (auto* e = kCp936EncodeExtra; e[0][0]; ++e) t[e[0][0]] = e[0][1];
        return t;
    }();
    return table;
}

}  // namespace

namespace cp936 {

// Returns the number of bytes put in out, or 0 when the character has no code, in which case out
// is untouched.
int EncodeChar(char32_t c, unsigned char out[2]) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c > 0xFFFF) return 0;
    uint16_t code = EncodeTable()[c];
    if (!code) return 0;
    if (code < 0x100) {
        out[0] = static_cast<unsigned char>(code);
        return 1;
    }
    out[0] = static_cast<unsigned char>(code >> 8);
    out[1] = static_cast<unsigned char>(code);
    return 2;
}

std::string Encode(std::wstring_view wide) {
    const std::array<uint16_t, 0x10000>& table = EncodeTable();
    std::string out;
    out.reserve(wide.size() * 2);
    for (size_t i = 0; i < wide.size();) {
        char32_t c = NextCodePoint(wide, i);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // kBad lies above 0xFFFF, so it skips the table and becomes '?' like other characters
        // without a code. A valid surrogate pair gives one '?', not two.
        uint16_t code = c <= 0xFFFF ? table[c] : 0;
        if (code == 0) {
            out.push_back('?');
        } else if (code < 0x100) {
            out.push_back(static_cast<char>(code));
        } else {
            out.push_back(static_cast<char>(code >> 8));
            out.push_back(static_cast<char>(code & 0xFF));
        }
    }
    return out;
}

std::wstring Decode(std::string_view gbk) {
    std::wstring out;
    out.reserve(gbk.size());
    for (size_t i = 0; i < gbk.size();) {
        unsigned char b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
        } else if (IsGbkLead(b) && i + 1 < gbk.size() && IsGbkTrail(static_cast<unsigned char>(gbk[i + 1]))) {
            unsigned char t = static_cast<unsigned char>(gbk[i + 1]);
            // The same layout as in EncodeTable: lead 0x81 with trail 0x40 is entry 0.
            uint16_t cp = kCp936Double[(b - 0x81) * 191 + (t - 0x40)];
            out.push_back(cp ? static_cast<wchar_t>(cp) : L'?');
            i += 2;
        } else {
            // A byte of 0x80 or above that starts no valid pair is looked up alone, and the next
            // byte is then decoded on its own.
            uint16_t cp = kCp936Single[b - 0x80];
            out.push_back(cp ? static_cast<wchar_t>(cp) : L'?');
            ++i;
        }
    }
    return out;
}

}  // namespace cp936

namespace utf {

std::string EncodeUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size() * 3);
    for (size_t i = 0; i < wide.size();) {
        char32_t c = NextCodePoint(wide, i);
        // UTF-8 cannot carry surrogates, so a bad unit becomes the replacement character.
        if (c == kBad) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+4E2D becomes E4 B8 AD.
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | c >> 18));
            out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Each maximal ill-formed part becomes one U+FFFD.
std::wstring DecodeUtf8(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        }
        // Number of continuation bytes that must follow the first.
        int need;
        char32_t c;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        // C0 and C1 are left out because they could only start overlong forms of ASCII.
        if (b >= 0xC2 && b <= 0xDF) { need = 1; c = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) {
            need = 2; c = b & 0x0F;
            // After E0 a smaller second byte would be an overlong form; after ED a larger one
            // would encode a surrogate.
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3; c = b & 0x07;
            // After F0 a smaller second byte would be overlong; after F4 a larger one would pass
            // U+10FFFF.
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= s.size()) { ok = false; break; }
            unsigned char t = static_cast<unsigned char>(s[j]);
            unsigned char tl = k == 0 ? lo : 0x80, th = k == 0 ? hi : 0xBF;
            if (t < tl || t > th) { ok = false; break; }
            c = c << 6 | (t & 0x3F);
        }
        if (ok) AppendCodePoint(out, c);
        else out.push_back(L'\xFFFD');
        // On failure j rests on the byte that did not fit, so decoding resumes there: E4 B8 41
        // gives one U+FFFD and then A.
        i = j;
    }
    return out;
}

}  // namespace utf

// Returns the length of the longest prefix that fits in room without splitting a character. Two
// double-byte characters with room 3 give 2.
size_t FitGbk(std::string_view s, size_t room) {
    size_t i = 0;
    while (i < s.size()) {
        size_t len = IsGbkLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        if (i + len > room) break;
        i += len;
    }
    return i;
}

size_t FitUtf8(std::string_view s, size_t room) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        size_t len = b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC0 && b <= 0xDF ? 2 : 1;
        size_t j = i + 1;  // a sequence ends early at a byte that does not continue it
        while (j < s.size() && j < i + len && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
        if (j > room) break;
        i = j;
    }
    return i;
}

// Counts in wchar_t units and keeps a surrogate pair together where wchar_t is 16 bits.
size_t FitWide(std::wstring_view s, size_t room) {
    size_t i = 0;
    while (i < s.size()) {
        size_t j = i;
        NextCodePoint(s, j);
        if (j > room) break;
        i = j;
    }
    return i;
}

// Returns the units written including the terminating zero, or 0 for a missing argument or an
// empty destination. Text that is too long is cut at a character boundary.
int WideToGbk(const wchar_t* source, char* destination, size_t destinationSize) {
    if (!destination || destinationSize == 0) return 0;
    // Emptied before source is read, so a null source leaves an empty string, and source must not
    // be the same buffer.
    destination[0] = 0;
    if (!source) return 0;
    std::string r = WideToGbk(std::wstring_view(source));
    size_t n = FitGbk(r, destinationSize - 1);
    std::memcpy(destination, r.data(), n);
    destination[n] = 0;
    return static_cast<int>(n + 1);
}

int GbkToWide(const char* source, wchar_t* destination, size_t destinationCount) {
    if (!destination || destinationCount == 0) return 0;
    destination[0] = 0;
    if (!source) return 0;
    std::wstring r = GbkToWide(std::string_view(source));
    size_t n = FitWide(r, destinationCount - 1);
    std::wmemcpy(destination, r.data(), n);
    destination[n] = 0;
    return static_cast<int>(n + 1);
}

wchar_t* Utf8ToWide(const char* source, wchar_t* destination, size_t destinationCount) {
    if (!destination || destinationCount == 0) return destination;
    destination[0] = 0;
    if (!source) return destination;
    std::wstring r = Utf8ToWide(std::string_view(source));
    size_t n = FitWide(r, destinationCount - 1);
    std::wmemcpy(destination, r.data(), n);
    destination[n] = 0;
    return destination;
}

void WideToUtf8(const wchar_t* source, char* destination, size_t destinationSize) {
    if (!destination || destinationSize == 0) return;
    destination[0] = 0;
    if (!source) return;
    std::string r = WideToUtf8(std::wstring_view(source));
    size_t n = FitUtf8(r, destinationSize - 1);
    std::memcpy(destination, r.data(), n);
    destination[n] = 0;
}

// Converts in place through a separate string, so the buffer can be overwritten. Text may grow, as
// a two-byte GBK character can need three bytes in UTF-8, and whatever no longer fits is dropped
// in whole characters.
void GbkToUtf8(char* buffer, size_t bufferSize) {
    if (!buffer || bufferSize == 0) return;
    std::string r = WideToUtf8(GbkToWide(FieldText(buffer, bufferSize)));
    size_t n = FitUtf8(r, bufferSize - 1);
    std::memcpy(buffer, r.data(), n);
    buffer[n] = 0;
}

// Without a zero, find returns npos and substr keeps the whole text.
std::string_view TextUpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }
std::wstring_view TextUpToZero(std::wstring_view s) { return s.substr(0, s.find(L'\0')); }

// UTF-8 goes through the codec above on every build.
std::string WideToUtf8(std::wstring_view source) { return utf::EncodeUtf8(TextUpToZero(source)); }
std::wstring Utf8ToWide(std::string_view source) { return utf::DecodeUtf8(TextUpToZero(source)); }

}  // namespace vistrel
