/*
 * Computes a table-driven, reflected CRC-32 over a block of bytes and writes it as eight hex
 * digits.
 */
#include "vistrel/host_checksum.h"

#include <array>

namespace vistrel {
namespace {

std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

}  // namespace

uint32_t HostChecksum(const void* data, size_t size) {
    static const std::array<uint32_t, 256> table = MakeTable();
    const auto* p = static_cast<const uint8_t*>(data);
    // Starts at 0 and is not inverted at the end, unlike the common CRC-32, so the values differ
    // and leading zero bytes leave no trace.
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::string HostChecksumText(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    const uint32_t crc = HostChecksum(bytes.data(), bytes.size());
    std::string s(8, '0');
    // Highest digit first: 0x1A becomes "0000001a".
    for (int i = 0; i < 8; ++i) s[i] = digits[(crc >> (28 - 4 * i)) & 0xF];
    return s;
}

}  // namespace vistrel
