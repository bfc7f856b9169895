// Fuzzes the packet checks and the size table with arbitrary received bytes.
#include <cstring>
#include <vector>

#include "sorvik/qdsy_packet.h"

using namespace sorvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PacketHead head;
    const PacketCheck c = CheckPacket(data, size, &head);
    if (c == PacketCheck::Ok && (head.totalSize < kPacketOverhead || head.totalSize > size)) __builtin_trap();
    if (CheckPacketHead(data, size, &head) == PacketCheck::Ok && head.totalSize > kMaxPacketSize) __builtin_trap();

    // The bytes as a request the library frames: the size table decides the length.
    static std::vector<uint8_t> buf(kMaxPacketSize);
    if (size >= 12) {
        uint32_t type, version, firmware;
        std::memcpy(&type, data, 4);
        std::memcpy(&version, data + 4, 4);
        std::memcpy(&firmware, data + 8, 4);
        const uint32_t total = FrameRequest(type % 64, 5, data + 12, uint32_t(size - 12), version % 6, firmware, buf.data());
        if (total && CheckPacket(buf.data(), total) != PacketCheck::Ok) __builtin_trap();
        // The PTZ data and setup sizes read words of the packet: an arbitrary packet too.
        std::vector<uint8_t> copy(data, data + size);
        const uint32_t t = TotalSize(type % 64, version % 6, firmware, copy.data(), copy.size());
        if (t && (t < kPacketOverhead || t > kMaxPacketSize)) __builtin_trap();
    }

    // Built packets always check.
    std::vector<uint8_t> out(size + kPacketOverhead);
    const uint32_t built = BuildPacket(data, uint32_t(size), 41, 7, out.data(), out.size());
    if (built && CheckPacket(out.data(), out.size()) != PacketCheck::Ok) __builtin_trap();
    return 0;
}
