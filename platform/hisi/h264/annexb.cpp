/*
 * Locates NAL units with one scan for start codes and derives the access-unit ranges and the IDR
 * test from that list, all as offsets into the caller's bytes.
 */
#include "hisi/annexb.h"

namespace hisi {

namespace {

// Offset of the start code (00 00 01) at or after from, or size when there is none.
size_t NextStartCode(const uint8_t* data, size_t size, size_t from) {
    for (size_t i = from; i + 3 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
    }
    return size;
}

// The start code's first byte, counting a leading zero of a 4-byte start code.
size_t StartOfCode(const uint8_t* data, size_t code) {
    return code > 0 && data[code - 1] == 0 ? code - 1 : code;
}

}  // namespace

std::vector<NalUnit> FindNalUnits(const uint8_t* data, size_t size) {
    std::vector<NalUnit> units;
    if (!data) return units;
    size_t code = NextStartCode(data, size, 0);
    while (code < size) {
        size_t begin = code + 3;
        size_t next = NextStartCode(data, size, begin);
        // In 00 00 00 01 09 10 00 00 00 01 65 the first unit begins at 4 and the next code is
        // found at 7; stepping back to 6 gives size 2.
        size_t end = next < size ? StartOfCode(data, next) : size;
        if (end < begin) end = begin;
        // A start code at the very end has no header byte to read a type from, so it yields no
        // unit.
        if (begin < size) units.push_back({begin, end - begin, data[begin] & 0x1F});
        code = next;
    }
    return units;
}

std::vector<ByteRange> SplitAtDelimiters(const uint8_t* data, size_t size) {
    std::vector<ByteRange> units;
    size_t start = 0;
    bool open = false;
    for (const NalUnit& nal : FindNalUnits(data, size)) {
        // Undoes the three bytes FindNalUnits added, so a range can begin at the code itself.
        size_t code = StartOfCode(data, nal.offset - 3);
        if (nal.type == 9 && open) {
            units.push_back({start, code - start});
            start = code;
        }
        if (!open) {
            start = code;
            open = true;
        }
    }
    if (open) units.push_back({start, size - start});
    return units;
}

bool HasIdrSlice(const uint8_t* data, size_t size) {
    for (const NalUnit& nal : FindNalUnits(data, size)) {
        if (nal.type == 5) return true;
    }
    return false;
}

}  // namespace hisi
