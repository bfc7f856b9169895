// Field accessors for the fixed binary configuration records that setup pages
// read from devices and write back (device configuration records, orx records).
//
// A record is a plain struct (packed only where a field is not naturally
// aligned) whose bytes are the wire bytes: little-endian integers at fixed
// offsets, fixed text fields, masks; VISTREL_CFG_RECORD and VISTREL_CFG_FIELD
// check its layout in every build. It can be the buffer handed to the device
// library as it stands. Integer members carry raw values;
// what they mean stays with the pages. Bytes no accessor names (reserved
// members) are copied, never rebuilt, so a read-modify-write keeps them.
//
// Everything here is portable (standard C++ only), stateless and safe to call
// from any thread on distinct records. Accessors work on a caller's field
// (pointer + size, or an array member) and never touch a byte outside it; an
// index outside a field reads as 0 / false and is ignored on a write.
//
// Library: vistrel_cfgrec (links vistrel_helpers for the text conversions).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "configuration records are read in place as little-endian bytes; this host is big-endian"
#endif
#if !defined(__BYTE_ORDER__) && !defined(_WIN32)
#error "cannot tell this host's byte order; configuration records need a little-endian host"
#endif

// Size and layout checks of a record, next to its definition.
#define VISTREL_CFG_RECORD(Type, Size)                                                                 \
    static_assert(sizeof(Type) == (Size), #Type " has the wrong size");                                \
    static_assert(std::is_trivially_copyable<Type>::value && std::is_standard_layout<Type>::value,      \
                  #Type " must be plain bytes")
#define VISTREL_CFG_FIELD(Type, member, Offset) \
    static_assert(offsetof(Type, member) == (Offset), #Type "::" #member " is at the wrong offset")

namespace vistrel::cfg {

// ---- Whole records -------------------------------------------------------

// Copies exactly sizeof(R) bytes into *out. False (and *out untouched) when
// data is null or size is anything else.
template <class R>
bool FromBytes(const void* data, size_t size, R* out) {
    static_assert(std::is_trivially_copyable<R>::value, "records are plain bytes");
    if (!data || !out || size != sizeof(R)) return false;
    std::memcpy(out, data, sizeof(R));
    return true;
}

template <class R>
std::vector<uint8_t> ToBytes(const R& record) {
    static_assert(std::is_trivially_copyable<R>::value, "records are plain bytes");
    auto p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof(R));
}

// ---- Text fields ---------------------------------------------------------

// GBK (code page 936) text up to the first zero or the field's end.
std::string GbkBytes(const char* field, size_t size);
std::wstring ReadGbk(const char* field, size_t size);
// Writes text as GBK, cut after the last whole character that fits in size - 1
// bytes, and zero-fills the rest of the field. Returns the text bytes written.
size_t WriteGbk(char* field, size_t size, std::wstring_view text);
size_t WriteGbkBytes(char* field, size_t size, std::string_view gbk);
// Writes the text as GBK cut to size - 1 bytes and its terminator; the field's
// later bytes are left as they were. Returns the text bytes written.
size_t WriteGbkTerminated(char* field, size_t size, std::wstring_view text);

// UTF-8 text up to the first zero or the field's end.
std::wstring ReadUtf8(const char* field, size_t size);
// Writes exactly count bytes: the text cut on a character boundary to count
// bytes and NUL-padded, with no terminator when it fills them. Bytes of a
// larger field past count are not touched. Returns the text bytes written.
size_t WriteUtf8Exact(char* field, size_t count, std::wstring_view text);
// Writes the text cut to size - 1 bytes and its terminator; the field's later
// bytes are left as they were. Returns the text bytes written.
size_t WriteUtf8Terminated(char* field, size_t size, std::wstring_view text);

// Dotted address text kept in the first kAddressTextBytes bytes of a larger
// address field (read to the first zero; written cut to 15 bytes, zero-filled
// to 16; the field's later bytes are left as they were).
constexpr size_t kAddressTextBytes = 16;
std::string ReadAddressText(const char* field, size_t size);
void WriteAddressText(char* field, size_t size, std::string_view dotted);

// Array-member forms.
template <size_t N> std::wstring ReadGbk(const char (&f)[N]) { return ReadGbk(f, N); }
template <size_t N> std::string GbkBytes(const char (&f)[N]) { return GbkBytes(f, N); }
template <size_t N> size_t WriteGbk(char (&f)[N], std::wstring_view t) { return WriteGbk(f, N, t); }
template <size_t N> size_t WriteGbkBytes(char (&f)[N], std::string_view t) { return WriteGbkBytes(f, N, t); }
template <size_t N> size_t WriteGbkTerminated(char (&f)[N], std::wstring_view t) {
    return WriteGbkTerminated(f, N, t);
}
template <size_t N> std::wstring ReadUtf8(const char (&f)[N]) { return ReadUtf8(f, N); }
template <size_t N> size_t WriteUtf8Exact(char (&f)[N], std::wstring_view t) { return WriteUtf8Exact(f, N, t); }
template <size_t N> size_t WriteUtf8Terminated(char (&f)[N], std::wstring_view t) {
    return WriteUtf8Terminated(f, N, t);
}
template <size_t N> std::string ReadAddressText(const char (&f)[N]) { return ReadAddressText(f, N); }
template <size_t N> void WriteAddressText(char (&f)[N], std::string_view d) { WriteAddressText(f, N, d); }

// ---- Bit masks -------------------------------------------------------------

// Bit i of a mask is bit i % 8 of byte i / 8 (channel c of a trigger mask).
bool GetBit(const uint8_t* mask, size_t size, size_t bit);
void SetBit(uint8_t* mask, size_t size, size_t bit, bool on);
// count (at most 64) bits from bit first, bit k of the result = bit first + k.
uint64_t GetBits(const uint8_t* mask, size_t size, size_t first, size_t count);
// Writes bit k of values to bit first + k for k < count; every other bit kept.
void SetBits(uint8_t* mask, size_t size, size_t first, size_t count, uint64_t values);

template <size_t N> bool GetBit(const uint8_t (&m)[N], size_t bit) { return GetBit(m, N, bit); }
template <size_t N> void SetBit(uint8_t (&m)[N], size_t bit, bool on) { SetBit(m, N, bit, on); }
template <size_t N> uint64_t GetBits(const uint8_t (&m)[N], size_t first, size_t count) {
    return GetBits(m, N, first, count);
}
template <size_t N> void SetBits(uint8_t (&m)[N], size_t first, size_t count, uint64_t values) {
    SetBits(m, N, first, count, values);
}

// Bit n of an integer mask (output n + 1 of an output mask); false / unchanged
// for a bit past the word.
template <class T>
constexpr bool WordBit(T word, size_t bit) {
    return bit < sizeof(T) * 8 && (word >> bit & 1) != 0;
}
template <class T>
constexpr T WithWordBit(T word, size_t bit, bool on) {
    if (bit >= sizeof(T) * 8) return word;
    return on ? T(word | T(1) << bit) : T(word & ~(T(1) << bit));
}

// A flag word rebuilt from the bits a page shows: the shown bits from values,
// all other bits as they were.
template <class T>
constexpr T MergeBits(T old, T shown, T values) {
    return T((old & ~shown) | (values & shown));
}

// A rows x columns cell grid over a mask of size bytes: row r starts at byte
// r * stride, stride = (columns + 7) / 8, cell (r, c) is bit c % 8 of byte
// r * stride + c / 8. Rows that would pass the mask's end are dropped; 0 rows or
// columns address no cell.
struct GridShape {
    size_t rows = 0;
    size_t columns = 0;
    size_t stride = 0;
};
GridShape MakeGrid(size_t rows, size_t columns, size_t maskSize);
bool GetCell(const uint8_t* mask, size_t size, const GridShape& grid, size_t row, size_t column);
void SetCell(uint8_t* mask, size_t size, const GridShape& grid, size_t row, size_t column, bool on);

// Weekly minute masks: one little-endian u64 per hour, index day * 24 + hour,
// bits 0-59 the minutes; bits 60-63 are never changed.
constexpr size_t kMinuteMaskBytes = 8;
bool GetMinute(const uint8_t* masks, size_t size, size_t day, size_t hour, size_t minute);
void SetMinute(uint8_t* masks, size_t size, size_t day, size_t hour, size_t minute, bool on);
// The 60 minute bits of one hour.
uint64_t GetHourMinutes(const uint8_t* masks, size_t size, size_t day, size_t hour);
void SetHourMinutes(uint8_t* masks, size_t size, size_t day, size_t hour, uint64_t minutes);

}  // namespace vistrel::cfg
