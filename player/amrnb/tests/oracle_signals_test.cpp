// Our encoder against Debian's libopencore-amrnb on a wide set of signals
// (levels up to hard clipping, speech in noise, music, full-scale waves, DC,
// silence, abrupt transitions) and on random ones: every frame byte for byte,
// with DTX off and on, in every mode and with the mode changing per frame;
// and the library decodes our frames to the samples our decoder gives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "oracle.h"
#include "ours.h"
#include "test_signals.h"

namespace {

using oracle::Frame;

// Empty when our frames equal the reference's and both decoders agree on them.
std::string compare(const std::vector<int16_t>& pcm, const std::vector<int>& modes, bool dtx) {
  const std::vector<Frame> ours = ours::encode_modes(pcm, modes, dtx);
  std::string diff = ours::first_difference(ours, oracle::encode_modes(pcm, modes, dtx), modes);
  // A stream that homes our decoder decodes otherwise in the library, which
  // has no decoder homing (a DC input can start with such a frame).
  if (diff.empty() && !ours::homes_decoder(ours) && ours::decode(ours) != oracle::decode(ours))
    diff = "the decoders differ on our frames";
  return diff.empty() ? diff : (dtx ? "DTX on, " : "DTX off, ") + diff;
}

const std::vector<int> kModeChanges = {7, 0, 5, 1, 6, 2, 3, 7, 4, 7, 5, 0};
const std::vector<int> kModeSteps = {7, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1, 2, 2, 2, 3, 4, 5, 6, 6, 7};

TEST(OracleSignals, EveryModeAndModeChangesByteForByte) {
  std::mt19937 rng(7);
  std::vector<int> shuffled(97);
  for (int& m : shuffled) m = static_cast<int>(rng() % 8);
  std::vector<std::vector<int>> all;
  for (int mode = 0; mode <= 7; mode++) all.push_back({mode});
  for (const std::vector<int>& modes : {kModeChanges, kModeSteps, shuffled}) all.push_back(modes);
  const std::vector<std::vector<int>> sequences = oracle::sequences(all);
  for (const signals::Signal& s : signals::catalogue())
    for (const std::vector<int>& modes : sequences)
      for (bool dtx : {false, true}) {
        const std::string diff = compare(s.pcm, modes, dtx);
        EXPECT_TRUE(diff.empty()) << s.name << ", " << diff;
      }
}

// Encoder homing frames (160 samples of 0x0008) at the start, amid speech and
// twice in a row: the library codes them like any other frame and resets
// nothing.
TEST(OracleSignals, HomingFramesByteForByte) {
  const std::vector<int16_t> speech = oracle::load_signal("speech");
  const std::vector<int16_t> homing(160, 8);
  std::vector<int16_t> pcm = homing;
  pcm.insert(pcm.end(), speech.begin(), speech.begin() + 160 * 20);
  pcm.insert(pcm.end(), homing.begin(), homing.end());
  pcm.insert(pcm.end(), speech.begin() + 160 * 20, speech.begin() + 160 * 30);
  pcm.insert(pcm.end(), homing.begin(), homing.end());
  pcm.insert(pcm.end(), homing.begin(), homing.end());
  pcm.insert(pcm.end(), speech.begin() + 160 * 30, speech.begin() + 160 * 45);
  std::vector<std::vector<int>> all;
  for (int mode = 0; mode <= 7; mode++) all.push_back({mode});
  all.push_back(kModeChanges);
  for (const std::vector<int>& modes : oracle::sequences(all))
    for (bool dtx : {false, true}) {
      const std::string diff = compare(pcm, modes, dtx);
      EXPECT_TRUE(diff.empty()) << diff;
    }
}

// One random case: a short signal of random kind with random modes and DTX
// setting, all from the seed; a mode of 0..7 instead fixes the mode and DTX.
// Empty when byte for byte; the samples go to the file AMRNB_RANDOM_DUMP
// names when not.
std::string random_case(long seed, bool loud, long* frames, int mode = -1, bool fixed_dtx = false) {
  std::mt19937 rng(static_cast<uint32_t>(seed));
  const signals::Signal s = signals::random(rng, loud);
  std::vector<int> modes;
  switch (rng() % 4) {
    case 0:
    case 1:
      modes = {static_cast<int>(rng() % 8)};
      break;
    case 2:  // a new mode every frame, now and then a requested comfort-noise frame
      for (int i = 0; i < 50; i++) modes.push_back(rng() % 20 == 0 ? 8 : static_cast<int>(rng() % 8));
      break;
    default:  // runs of one mode
      for (int i = 0; i < 6; i++) {
        // In this order on every compiler: the run's length, then its mode.
        const size_t run = 1 + rng() % 12;
        modes.insert(modes.end(), run, static_cast<int>(rng() % 8));
      }
      break;
  }
  bool dtx = rng() % 2 == 0;
  if (mode >= 0) {
    modes = {mode};
    dtx = fixed_dtx;
  }
  const std::string diff = compare(s.pcm, modes, dtx);
  *frames += static_cast<long>(s.pcm.size() / 160);
  if (diff.empty()) return diff;
  if (const char* dump = std::getenv("AMRNB_RANDOM_DUMP")) {
    if (FILE* f = std::fopen(dump, "wb")) {
      std::fwrite(s.pcm.data(), sizeof(int16_t), s.pcm.size(), f);
      std::fclose(f);
    }
  }
  return s.name + "\n" + diff;
}

// Random short signals with random modes. AMRNB_RANDOM_SEED sets the first
// case's seed (default 1); AMRNB_RANDOM_SECONDS runs cases for that long
// instead of AMRNB_RANDOM_CASES (default 40); AMRNB_RANDOM_LOUD=0 keeps the
// signals below -6 dBFS (by default they reach full scale); AMRNB_RANDOM_MODE
// (0..7) fixes the mode, with DTX off. A failure names the case's seed, which
// reproduces it alone with AMRNB_RANDOM_SEED and AMRNB_RANDOM_CASES=1; the run
// stops at the first unless AMRNB_RANDOM_ALL=1.
TEST(OracleRandom, RandomSignalsByteForByte) {
  auto env = [](const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != 0 ? std::strtol(v, nullptr, 10) : fallback;
  };
  const long seed0 = env("AMRNB_RANDOM_SEED", 1);
  const long seconds = env("AMRNB_RANDOM_SECONDS", 0);
  const long cases = env("AMRNB_RANDOM_CASES", 40);
  const bool loud = env("AMRNB_RANDOM_LOUD", 1) != 0;
  const int mode = static_cast<int>(env("AMRNB_RANDOM_MODE", -1));
  const bool all = env("AMRNB_RANDOM_ALL", 0) != 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  long done = 0, frames = 0, failed = 0;
  for (long seed = seed0;; seed++) {
    if (seconds > 0 ? std::chrono::steady_clock::now() >= end : done >= cases) break;
    const std::string diff = random_case(seed, loud, &frames, mode);
    done++;
    if (!diff.empty()) {
      ADD_FAILURE() << "seed " << seed << ": " << diff;
      failed++;
      if (!all) break;
    }
  }
  std::printf("random differential run: %ld signals, %ld frames from seed %ld, %ld differ\n", done,
              frames, seed0, failed);
}

// Random cases that once differed from the reference, each for a class of
// difference that was mended.
TEST(OracleRandom, FoundCasesByteForByte) {
  const struct {
    long seed;
    int mode;
    bool dtx;
    const char* what;
  } cases[] = {
      {1523, 7, false, "MR122 code gain of low noise on a DC offset"},
      {2709, 7, true, "MR122 code gain near zero"},
      {2050, 7, false, "pitch gain of clipped speech on a DC offset, its correlation past 32 bits"},
      {2538, 7, false, "MR122 pulses of a loud square wave: pitch contribution past 16 bits"},
      {2379, 6, false, "MR102 pulses, loud sweep on a DC offset: pitch contribution past 16 bits"},
      {1974, 4, false, "MR74 pulses, loud square on a DC offset: pitch contribution past 16 bits"},
      {1165, 7, false, "MR122 pulses of a loud sweep: energy of the impulse response past 32 bits"},
      {2075, 7, false, "MR122 pulses of a loud sweep: sums of the correlation matrix past 32 bits"},
      {2148, 7, false, "MR122 lag after a quantised code gain past 16 bits, loud pink noise"},
      {1361, 6, false, "MR102 lag, loud tone: error memory from a pitch contribution past 16 bit"},
      {1984, 7, false, "MR122 lag, loud square: error memory from a code contribution past 16 bit"},
      {1662, 6, false, "MR102 pulses, loud sweep: sum of the track maxima past 32 bits"},
      {2020528, 5, false, "MR795 gains of a DC step: equal distances of two gain pairs"},
      {1442, 7, false, "MR122 pulses, loud chord: sum of track maxima, energy of dn past 32 bits"},
      {1605, 7, false, "MR122 pulses, loud DC step: correlation with the target past 32 bits"},
      {6569, 7, false, "MR122 pulses, quiet sweep: scaling of the impulse response past 32 bits"},
      {8969, 7, false, "MR122 pulses, quiet sweep: energy of the pulses past 32 bits"},
      {1840, 7, false, "MR122 code gain, sweep: energy of the filtered code wraps negative"},
      {4046, 6, false, "MR102 gains, loud speech on a DC offset: scaled pitch energy past 32 bits"},
      {3427, 6, false, "MR102 pulses after a scaled pitch energy past 32 bits, loud sine"},
      {4770, 7, false, "MR122 lag, loud white noise: interpolated correlation rounds past 16 bits"},
      {9204, 6, false, "MR102 gains, loud tone: energy of the sharpened code past 32 bits"},
      {6980, 7, false, "MR122 pulses, loud square on DC: scaled correlation rounds past 16 bits"},
      {19912, 7, false, "MR122 pulses, loud sweep on DC: scaled correlation rounds past 16 bits"},
      {4487, 6, false, "MR102 pulses, loud chord: its scaled correlation saturates when rounded"},
      {3003081, 0, false, "MR475 first LSF, loud tone: an LSF distance of 1843 in the weights"},
      {2485, 5, false, "MR795 first LSF, quiet tone on DC: an LSF distance of 1843 in the weights"},
      {2201, 3, false, "MR67 lag of loud speech: an interpolated correlation rounding past 32767"},
      {9956, 4, false, "MR74, loud sine: scaled LPC energy past 2^32, Levinson dividing by zero"},
      {1008732, 4, false, "MR74 pulses of a loud sweep: the pulses' correlation past 16 bits"},
      {20461, 5, false, "MR795 pulses of a loud low sine: the pulses' correlation past 16 bits"},
      {1067513, 0, false, "MR475 pulses, loud sine: the target correlation rounding past 32767"},
      {20461, 4, false, "MR74 pulses, loud low sine: the target correlation rounding past 32767"},
      {20926, 5, false, "MR795 code gain of loud white noise: excitation energy past 32 bits"},
      {1037381, 3, false, "MR67 LSF of a loud low sine: the input filter rounding past 32767"},
      {8278, 0, false, "MR475, loud sweep: scaled LPC energy past 2^32, Levinson dividing by zero"},
      {23972, 5, false, "MR795 gains, quiet speech: a negative gain term shifted by 31 bits or more"},
      {7072084, -1, false, "MR475 gains, low noise: a pitch correlation of -1 in the gain terms"},
      {21566, 5, false, "MR795 code gain, quiet music: a correlation of -2^n normalised to -0.5"},
      {6053834, -1, false, "MR122 decoding, quiet speech: the gain control's ratio past 8 wraps"},
      {9404696, -1, false, "MR67 lag of a loud square: the filtered excitation's shift wraps"},
      {8081208, 7, false, "MR122 code gain of a loud tone on DC: its target correlation wraps"},
      {9186736, -1, false, "MR515 after a DC of 8: an encoder homing frame resets nothing"},
      {8094351, -1, false, "MR122 code gain, very quiet speech: a correlation's low bit of 0"},
      {21015043, 1, false, "MR515 lag, loud sweep on DC: the first lag's convolution past 32 bits"},
      {21002007, -1, false, "MR795 lag, loud sweep on DC: first lag's convolution past 32 bits"},
      {53074354, 7, false, "MR122 pulses, quiet sweep: impulse response energy just below 2^31"},
      {53056205, -1, false, "MR122 code gain, loud sweep on DC: an error of -32768 wraps negative"},
      {83034602, 0, false, "MR475 gains, loud sweep: a target energy of 32767 plus 3, unlimited"},
      {81047523, -1, false, "MR475 pulses, loud square on DC: a correlation of -32768 squared"},
      {81055769, 6, false, "MR102 pulses of a loud chord: a correlation of -32768 squared"},
  };
  for (const auto& c : cases) {
    long frames = 0;
    const std::string diff = random_case(c.seed, true, &frames, c.mode, c.dtx);
    EXPECT_TRUE(diff.empty()) << c.what << ", seed " << c.seed << ": " << diff;
  }
}

}  // namespace
