// Debian's libopencore-amrnb as the reference, and the build's test signals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oracle {

using Frame = std::vector<uint8_t>;

// 16-bit samples of a signal made at build time (speech, tone, noise, sweep,
// loud, speech_pause), whole frames only.
std::vector<int16_t> load_signal(const std::string& name);

// Frames in the storage format, one per 160 samples.
std::vector<Frame> encode(const std::vector<int16_t>& pcm, int mode, bool dtx);

// Decodes storage-format frames, 160 samples each.
std::vector<int16_t> decode(const std::vector<Frame>& frames);

}  // namespace oracle
