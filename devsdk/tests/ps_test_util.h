// Packets and recordings for the PS file tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vistrel/file_io.h"
#include "sorvik/ps_format.h"
#include "sorvik/ps_writer.h"

namespace sorvik::test {

struct PacketDesc {
    uint32_t channel = 0;
    uint8_t type = kPacketVideo;
    uint8_t frameKind = 1;
    uint32_t ltime = 0;
    uint32_t payload = 100;
    uint32_t timeStamp = 0;
    uint8_t audioLink = 0;
};

// A packet header and a payload whose bytes depend on its description (so reads can be checked).
std::vector<uint8_t> MakePacket(const PacketDesc& s);

// A stream of one channel: a video packet per second with a key frame every keyEvery
// seconds (0: none) and an audio packet after each; ltime runs from start.
std::vector<std::vector<uint8_t>> MakeStream(uint32_t start, uint32_t seconds, uint32_t keyEvery,
                                             uint32_t channel = 0);

// Pushes every packet; false when one was refused.
bool PushAll(PSWriter& w, const std::vector<std::vector<uint8_t>>& packets);

std::vector<uint8_t> LiveHeader(uint32_t channel = 0, uint32_t timeBegin = 1000);

}  // namespace sorvik::test
