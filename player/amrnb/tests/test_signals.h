// Signals for the oracle tests, built from the sounds made at build time
// (speech, white and pink noise, tones, a chord, plucked notes, a sweep) and
// from synthetic waves: levels up to hard clipping, mixes at several
// signal-to-noise ratios, full-scale waves, DC offsets, silences and abrupt
// transitions. Everything is deterministic: the random ones follow a seed.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace signals {

using Pcm = std::vector<int16_t>;

struct Signal {
  std::string name;
  Pcm pcm;  // whole frames
};

// The fixed set of the wide oracle test.
std::vector<Signal> catalogue();

// A short signal of random kind, level and length (whole frames); unless
// loud, scaled down where it would reach full scale.
Signal random(std::mt19937& rng, bool loud);

}  // namespace signals
