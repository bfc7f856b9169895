// Fuzzes the AVI reader: Open, then forward, backward and fast reads and seeks steered by the
// input's last byte. Properties: nothing is written past the payload capacity, a handed-out
// length fits it, and reading ends.
#include <cstdint>
#include <vector>

#include "qdplay/avi_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qdplay;
    vistrel::MemoryFileSystem fs;
    fs.Put("f", std::vector<uint8_t>(data, data + size));
    QDAVIFileReader reader(fs);
    if (!reader.Open("f")) return 0;
    const uint8_t steer = size ? data[size - 1] : 0;
    if (steer & 0x80) reader.SetKind(steer & 1 ? 1 : 2);
    constexpr uint32_t kCapacity = 4096;
    std::vector<uint8_t> payload(kCapacity + 16, 0xA5);
    NetFrameHeader h{};
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 5000; ++i) {
            const int r = (steer >> round) & 1 ? reader.ReadIFrameAhead(&h, payload.data(), kCapacity, 1 + round)
                                               : reader.ReadFrame(&h, payload.data(), kCapacity, round == 3);
            if (r == 1 || r == kAheadFound) {
                if (h.length >= kCapacity) __builtin_trap();
            } else if (r != kAheadNone) {
                break;
            }
            if (r == kAheadNone && ((steer >> round) & 1) && i > 50) break;
        }
        for (size_t k = kCapacity; k < payload.size(); ++k)
            if (payload[k] != 0xA5) __builtin_trap();
        reader.SeekTime(uint64_t(steer) * 40000);
        reader.Seek(0, steer % 7 - 2);
        uint64_t a, b;
        reader.GetTimeRange(&a, &b);
        reader.GetLastIFrameTime();
        reader.GetCurrentIFrameNo();
    }
    return 0;
}
