// Field accessors of the binary configuration records.
#include "vistrel/cfg_record.h"

#include "vistrel/text_convert.h"

namespace vistrel::cfg {

std::string GbkBytes(const char* field, size_t size) { return std::string(FieldText(field, size)); }

std::wstring ReadGbk(const char* field, size_t size) { return GbkToWide(FieldText(field, size)); }

// Cuts the text at its first zero and after the last whole character that fits, then clears the
// rest, so the field ends up terminated: four 2-byte characters in an 8-byte field keep three,
// followed by two zeros.
size_t WriteGbkBytes(char* field, size_t size, std::string_view gbk) {
    if (!field || size == 0) return 0;
    // FieldText also turns a null data() into an empty text, so memcpy gets a valid pointer.
    gbk = FieldText(gbk.data(), gbk.size());
    size_t n = FitGbk(gbk, size - 1);
    std::memcpy(field, gbk.data(), n);
    std::memset(field + n, 0, size - n);
    return n;
}

size_t WriteGbk(char* field, size_t size, std::wstring_view text) {
    return WriteGbkBytes(field, size, WideToGbk(text));
}

// Unlike WriteGbk, leaves the bytes behind the terminator as they were.
size_t WriteGbkTerminated(char* field, size_t size, std::wstring_view text) {
    if (!field || size == 0) return 0;
    std::string gbk = WideToGbk(text);
    size_t n = FitGbk(FieldText(gbk.data(), gbk.size()), size - 1);
    std::memcpy(field, gbk.data(), n);
    field[n] = 0;
    return n;
}

std::wstring ReadUtf8(const char* field, size_t size) { return Utf8ToWide(FieldText(field, size)); }

// May use all count bytes, so a text that fills them has no terminator; ReadUtf8 with the same
// size still stops at the field's end.
size_t WriteUtf8Exact(char* field, size_t count, std::wstring_view text) {
    if (!field) return 0;
    std::string u = WideToUtf8(text);
    size_t n = FitUtf8(FieldText(u.data(), u.size()), count);
    std::memcpy(field, u.data(), n);
    std::memset(field + n, 0, count - n);
    return n;
}

size_t WriteUtf8Terminated(char* field, size_t size, std::wstring_view text) {
    if (!field || size == 0) return 0;
    std::string u = WideToUtf8(text);
    size_t n = FitUtf8(FieldText(u.data(), u.size()), size - 1);
    std::memcpy(field, u.data(), n);
    field[n] = 0;
    return n;
}

std::string ReadAddressText(const char* field, size_t size) {
    return std::string(FieldText(field, size < kAddressTextBytes ? size : kAddressTextBytes));
}

// Bytes of the field from kAddressTextBytes on are neither changed here nor read by
// ReadAddressText.
void WriteAddressText(char* field, size_t size, std::string_view dotted) {
    WriteGbkBytes(field, size < kAddressTextBytes ? size : kAddressTextBytes, dotted);
}

// Bits count from the lowest of each byte: bit 10 is mask 0x04 of byte 1. A null mask or a bit
// past the end reads as false.
bool GetBit(const uint8_t* mask, size_t size, size_t bit) {
    return mask && bit / 8 < size && (mask[bit / 8] >> (bit % 8) & 1);
}

void SetBit(uint8_t* mask, size_t size, size_t bit, bool on) {
    if (!mask || bit / 8 >= size) return;
    uint8_t m = uint8_t(1u << (bit % 8));
    mask[bit / 8] = on ? uint8_t(mask[bit / 8] | m) : uint8_t(mask[bit / 8] & ~m);
}

// Bit first + k lands in bit k of the result. The limit of 64 keeps the shift within the width of
// v.
uint64_t GetBits(const uint8_t* mask, size_t size, size_t first, size_t count) {
    uint64_t v = 0;
    for (size_t k = 0; k < count && k < 64; ++k)
        if (GetBit(mask, size, first + k)) v |= uint64_t(1) << k;
    return v;
}

// Writes zeros as well as ones; bits of values from count on are ignored, and positions past the
// mask are dropped by SetBit.
void SetBits(uint8_t* mask, size_t size, size_t first, size_t count, uint64_t values) {
    for (size_t k = 0; k < count && k < 64; ++k) SetBit(mask, size, first + k, values >> k & 1);
}

GridShape MakeGrid(size_t rows, size_t columns, size_t maskSize) {
    GridShape g;
    if (rows == 0 || columns == 0) return g;
    // Rows start on a byte boundary: 10 columns take 2 bytes, so a 7-byte mask holds at most 3
    // rows. Adding the remainder test cannot overflow, as columns + 7 could.
    g.stride = columns / 8 + (columns % 8 != 0);
    g.columns = columns;
    g.rows = rows < maskSize / g.stride ? rows : maskSize / g.stride;
    if (g.rows == 0) g.columns = 0;
    return g;
}

static bool CellBit(const GridShape& g, size_t size, size_t row, size_t column, size_t* bit) {
    if (row >= g.rows || column >= g.columns) return false;
    size_t byte = row * g.stride + column / 8;
    // The size given here can be smaller than the one the grid was made with.
    if (byte >= size) return false;
    *bit = byte * 8 + column % 8;
    return true;
}

bool GetCell(const uint8_t* mask, size_t size, const GridShape& grid, size_t row, size_t column) {
    size_t bit = 0;
    return CellBit(grid, size, row, column, &bit) && GetBit(mask, size, bit);
}

void SetCell(uint8_t* mask, size_t size, const GridShape& grid, size_t row, size_t column, bool on) {
    size_t bit = 0;
    if (CellBit(grid, size, row, column, &bit)) SetBit(mask, size, bit, on);
}

static bool MinuteBit(size_t size, size_t day, size_t hour, size_t minute, size_t* bit) {
    size_t slots = size / kMinuteMaskBytes;
    // Checking day first keeps day * 24 from overflowing. A day equal to slots / 24 passes,
    // because a last, partial day may exist: with 30 slots, day 1 has hours 0 to 5, and the slot
    // check refuses hour 6.
    if (hour >= 24 || minute >= 60 || day > slots / 24) return false;
    size_t slot = day * 24 + hour;
    if (slot >= slots) return false;
    *bit = slot * kMinuteMaskBytes * 8 + minute;
    return true;
}

bool GetMinute(const uint8_t* masks, size_t size, size_t day, size_t hour, size_t minute) {
    size_t bit = 0;
    return MinuteBit(size, day, hour, minute, &bit) && GetBit(masks, size, bit);
}

void SetMinute(uint8_t* masks, size_t size, size_t day, size_t hour, size_t minute, bool on) {
    size_t bit = 0;
    if (MinuteBit(size, day, hour, minute, &bit)) SetBit(masks, size, bit, on);
}

uint64_t GetHourMinutes(const uint8_t* masks, size_t size, size_t day, size_t hour) {
    size_t bit = 0;
    return MinuteBit(size, day, hour, 0, &bit) ? GetBits(masks, size, bit, 60) : 0;
}

// Bit k of minutes is minute k; bits 60 to 63 are ignored.
void SetHourMinutes(uint8_t* masks, size_t size, size_t day, size_t hour, uint64_t minutes) {
    size_t bit = 0;
    if (MinuteBit(size, day, hour, 0, &bit)) SetBits(masks, size, bit, 60, minutes);
}

}  // namespace vistrel::cfg
