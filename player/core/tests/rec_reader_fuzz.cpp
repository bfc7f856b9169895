// Fuzzes the recording reader: Open, then reads, seeks and fast reads driven by the input's
// last bytes. Properties: nothing is written past the payload capacity, a handed-out length
// fits it, and reading ends.
#include <cstdint>
#include <cstring>
#include <vector>

#include "qdplay/rec_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qdplay;
    vistrel::MemoryFileSystem fs;
    fs.Put("f", std::vector<uint8_t>(data, data + size));
    CRecReader reader(fs);
    if (!reader.Open("f")) return 0;
    // A small capacity with a guard behind it.
    constexpr uint32_t kCapacity = 4096;
    std::vector<uint8_t> payload(kCapacity + 16, 0xA5);
    NetFrameHeader h{};
    const uint8_t steer = size ? data[size - 1] : 0;
    int frames = 0;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 5000; ++i) {
            const int r = (steer >> round) & 1 ? reader.ReadIFrameAhead(&h, payload.data(), kCapacity, 1 + round)
                                               : reader.ReadFrame(&h, payload.data(), kCapacity, round == 3);
            if (r == 1 || r == kAheadFound) {
                if (h.length >= kCapacity) __builtin_trap();
                ++frames;
            } else if (r != kAheadNone) {
                break;
            }
        }
        for (size_t k = kCapacity; k < payload.size(); ++k)
            if (payload[k] != 0xA5) __builtin_trap();
        reader.SeekTime(uint64_t(steer) * 1000000);
        reader.Seek(round + 2, steer % 7 - 2);
        reader.GetIndexTime(steer);
        reader.FindIndexByTime(steer);
    }
    return frames >= 0 ? 0 : 1;
}
