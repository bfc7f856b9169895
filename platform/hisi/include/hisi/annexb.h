// Splitting of Annex B H.264 byte streams, for tools and tests that hand a stream to a
// decoder one access unit at a time. Pure functions over caller-owned bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hisi {

struct ByteRange {
    size_t offset;
    size_t size;
};

struct NalUnit {
    size_t offset;  // of the first byte after the start code
    size_t size;    // up to the next start code (trailing zero bytes included)
    int type;       // nal_unit_type, 0 to 31
};

// NAL units in stream order. Bytes before the first start code belong to no unit.
std::vector<NalUnit> FindNalUnits(const uint8_t* data, size_t size);

// Access units, split in front of each access-unit delimiter (type 9). Each range starts at
// the delimiter's start code and runs to the next one; NAL units before the first delimiter
// form a unit of their own, bytes before the first start code are left out.
std::vector<ByteRange> SplitAtDelimiters(const uint8_t* data, size_t size);

// True when the access unit holds an IDR slice (type 5).
bool HasIdrSlice(const uint8_t* data, size_t size);

}  // namespace hisi
