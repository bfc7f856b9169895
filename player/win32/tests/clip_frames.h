// The CIF test clip as the network frames a device sends.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "media.h"
#include "qdplay/net_frame.h"

namespace qdplay {

constexpr int kClipWidth = 352, kClipHeight = 288;

// The clip's access units as frames numbered from 1, 25 frames a second.
inline std::vector<hisi_test::Bytes> ClipFrames() {
    std::vector<hisi_test::Bytes> frames;
    uint32_t n = 0;
    for (const hisi_test::Bytes& unit : hisi_test::AccessUnits(hisi_test::ReadMedia("cif.h264"))) {
        NetFrameHeader h = MakeFrameHeader(n == 0 ? kFrameI : kFrameP, uint32_t(unit.size()));
        h.number = ++n;
        h.time = uint64_t(n) * 40000;
        h.width = kClipWidth;
        h.height = kClipHeight;
        h.rateOrChannels = 25;
        hisi_test::Bytes f(sizeof h + unit.size());
        std::memcpy(f.data(), &h, sizeof h);
        std::memcpy(f.data() + sizeof h, unit.data(), unit.size());
        frames.push_back(std::move(f));
    }
    return frames;
}

}  // namespace qdplay
