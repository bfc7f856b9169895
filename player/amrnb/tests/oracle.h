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

// Frames in the storage format, one per 160 samples. Each stream is encoded
// once per run: a second call with the same samples, modes and DTX setting
// returns the first call's frames.
std::vector<Frame> encode(const std::vector<int16_t>& pcm, int mode, bool dtx);

// The same with a mode per frame (modes[i % modes.size()]).
std::vector<Frame> encode_modes(const std::vector<int16_t>& pcm, const std::vector<int>& modes,
                                bool dtx);

// The samples as the library's encoder leaves them in its input buffer:
// masked to 13 bits and through the input filter.
std::vector<int16_t> encoder_input(const std::vector<int16_t>& pcm, int mode);

// The modes first..last an oracle test runs. Where the build has the
// sanitizers (AMRNB_ORACLE_ONE_MODE) one of them, chosen by the running
// test's name so that the tests together still cover every mode.
std::vector<int> modes(const std::vector<int>& set);
std::vector<int> modes(int first = 0, int last = 7);
// The same for mode sequences (a single mode or one per frame): all of them,
// or one with the sanitizers.
std::vector<std::vector<int>> sequences(const std::vector<std::vector<int>>& set);

// Decodes storage-format frames, 160 samples each; a frame whose quality bit
// is 0 is decoded as a bad frame.
std::vector<int16_t> decode(const std::vector<Frame>& frames);

}  // namespace oracle
