// Our codec in the same form as the reference's helpers in oracle.h, and the
// comparison of our frames with the reference's.
#pragma once

#include <string>
#include <vector>

#include "oracle.h"

namespace ours {

// Storage-format frames, one per 160 samples, with a mode per frame
// (modes[i % modes.size()]).
std::vector<oracle::Frame> encode_modes(const std::vector<int16_t>& pcm, const std::vector<int>& modes,
                                        bool dtx);

// Our decoder's samples for storage-format frames, 160 per frame.
std::vector<int16_t> decode(const std::vector<oracle::Frame>& frames);

// True when our decoder takes a frame of the stream for a decoder homing
// frame (the first by its first subframe): the library has no decoder homing.
bool homes_decoder(const std::vector<oracle::Frame>& frames);

// Empty when both streams are the same; else the first differing frame with
// its requested mode and the parameters of both frames.
std::string first_difference(const std::vector<oracle::Frame>& ours, const std::vector<oracle::Frame>& ref,
                             const std::vector<int>& modes);

}  // namespace ours
