// The local recording the Wine tests play: four channels from the simulator's main clips (two
// seconds, a key frame every second, names left empty) and, after each picture of channel 1,
// a voice frame of a 500 Hz tone.
#pragma once
#include <cstdint>
#include <string>

namespace sorvik_test {

constexpr uint32_t kBegin = 1765706400;
constexpr double kLocalToneHz = 500;

// Writes it into the output folder; returns its path.
std::string WriteFourChannels(const char* name, uint32_t channelMask = 0xF);

}  // namespace sorvik_test
