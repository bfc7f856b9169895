// Our encoder in the same form as the reference's helpers in oracle.h.
#pragma once

#include <vector>

#include "oracle.h"

namespace ours {

// Storage-format frames, one per 160 samples, with a mode per frame
// (modes[i % modes.size()]).
std::vector<oracle::Frame> encode_modes(const std::vector<int16_t>& pcm, const std::vector<int>& modes,
                                        bool dtx);

}  // namespace ours
