// Decoder output against Debian's libopencore-amrnb for the same frames.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "amr_decoder.h"
#include "bits.h"
#include "frame_format.h"
#include "oracle.h"
#include "test_signals.h"

using namespace amrnb;
using oracle::Frame;

namespace {

std::vector<int16_t> decode_ours(const std::vector<Frame>& frames, int format = FORMAT_MMS) {
  AmrDecoder* d = amr_decoder_create();
  std::vector<int16_t> out(frames.size() * L_FRAME);
  for (size_t i = 0; i < frames.size(); i++) {
    EXPECT_EQ(amr_decoder_frame(d, frames[i].data(), frames[i].size(), format, &out[i * L_FRAME]),
              AMR_DEC_OK);
  }
  amr_decoder_destroy(d);
  for (size_t i = 0; i < out.size(); i++) {
    if ((out[i] & 7) != 0) {
      ADD_FAILURE() << "sample " << i << " keeps low bits: " << out[i];
      break;
    }
  }
  return out;
}

::testing::AssertionResult same_pcm(const std::vector<int16_t>& ours,
                                    const std::vector<int16_t>& ref) {
  if (ours.size() != ref.size()) return ::testing::AssertionFailure() << "length differs";
  for (size_t i = 0; i < ours.size(); i++) {
    if (ours[i] != ref[i]) {
      return ::testing::AssertionFailure() << "frame " << i / L_FRAME << " sample " << i % L_FRAME
                                           << ": " << ours[i] << " != " << ref[i];
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult matches_oracle(const std::vector<Frame>& frames) {
  return same_pcm(decode_ours(frames), oracle::decode(frames));
}

int ft_of(const Frame& f) { return (f[0] >> 3) & 15; }

Frame no_data() { return Frame{0x7C}; }

// A storage-format frame carrying the parameters of a decoder homing frame.
Frame homing_frame(Mode mode, bool first_subframe_only = false) {
  Word16 prm[MAX_PRM_SIZE];
  for (int i = 0; i < prmno[mode]; i++) prm[i] = dhf(mode)[i];
  if (first_subframe_only) prm[prmno[mode] - 1] ^= 1;
  Word16 bits[MAX_SERIAL_SIZE] = {0};
  Prm2bits(mode, prm, bits);
  Frame f(40);
  f.resize(static_cast<size_t>(pack_frame(mode, mode, TX_SPEECH_GOOD, bits, f.data(), FORMAT_MMS)));
  return f;
}

std::vector<int16_t> silence(int frames) { return std::vector<int16_t>(frames * L_FRAME, 0); }

// Speech, then six seconds of noise 20 dB down: comfort noise with a level.
std::vector<int16_t> speech_then_noise() {
  auto pcm = oracle::load_signal("speech");
  auto noise = oracle::load_signal("noise");
  for (int r = 0; r < 3; r++)
    for (auto v : noise) pcm.push_back(static_cast<int16_t>(v / 10));
  return pcm;
}

// Index of the first SID update at or after frame `from`.
size_t sid_update_from(const std::vector<Frame>& frames, size_t from) {
  size_t k = from;
  while (k < frames.size() && !(ft_of(frames[k]) == 8 && (frames[k][5] & 0x10) != 0)) k++;
  return k;
}

double energy(const std::vector<int16_t>& pcm, int from, int to) {
  double e = 0;
  for (int i = from * L_FRAME; i < to * L_FRAME; i++) e += static_cast<double>(pcm[i]) * pcm[i];
  return e / ((to - from) * L_FRAME);
}

}  // namespace

TEST(OracleDecoder, EncodedSignalsAllModesDtxOffAndOn) {
  const char* signals[] = {"speech", "tone", "noise", "sweep", "loud", "speech_pause", "silence"};
  for (const char* name : signals) {
    auto pcm = std::string(name) == "silence" ? silence(60) : oracle::load_signal(name);
    for (int mode : oracle::modes()) {
      for (bool dtx : {false, true}) {
        EXPECT_TRUE(matches_oracle(oracle::encode(pcm, mode, dtx)))
            << name << " mode " << mode << " dtx " << dtx;
      }
    }
  }
}

TEST(OracleDecoder, ModeChangesFromFrameToFrame) {
  auto pcm = oracle::load_signal("speech_pause");
  const std::vector<std::vector<int>> patterns = {
      {7, 0, 5, 2, 6, 1, 4, 3}, {0, 0, 7, 7, 1, 6, 2, 5, 3, 4, 4}, {2, 7}};
  for (const auto& modes : patterns) {
    for (bool dtx : {false, true}) {
      EXPECT_TRUE(matches_oracle(oracle::encode_modes(pcm, modes, dtx))) << modes.size() << dtx;
    }
  }
}

TEST(OracleDecoder, If1AndIf2DecodeLikeStorageFormat) {
  auto pcm = oracle::load_signal("speech_pause");
  for (int mode : oracle::modes()) {
    auto frames = oracle::encode(pcm, mode, true);
    auto ref = oracle::decode(frames);
    for (int format : {FORMAT_IF1, FORMAT_IF2}) {
      std::vector<Frame> other;
      for (const auto& f : frames) {
        Word16 bits[MAX_SERIAL_SIZE];
        RXFrameType type;
        Mode m = MR475;
        ASSERT_TRUE(unpack_frame(f.data(), f.size(), FORMAT_MMS, bits, &type, &m));
        Mode used = type == RX_SID_FIRST || type == RX_SID_UPDATE || type == RX_NO_DATA ? MRDTX : m;
        TXFrameType tx = type == RX_SID_FIRST    ? TX_SID_FIRST
                         : type == RX_SID_UPDATE ? TX_SID_UPDATE
                         : type == RX_NO_DATA    ? TX_NO_DATA
                                                 : TX_SPEECH_GOOD;
        Frame g(40);
        g.resize(static_cast<size_t>(pack_frame(used, m, tx, bits, g.data(), format)));
        other.push_back(g);
      }
      EXPECT_TRUE(same_pcm(decode_ours(other, format), ref)) << "mode " << mode << " format " << format;
    }
  }
}

TEST(OracleDecoder, LostFrames) {
  struct Loss {
    const char* what;
    std::function<bool(size_t, const Frame&)> lost;
  };
  const Loss losses[] = {
      {"every seventh frame", [](size_t i, const Frame&) { return i % 7 == 2; }},
      {"a burst of twelve", [](size_t i, const Frame&) { return i >= 20 && i < 32; }},
      {"a burst of seventy", [](size_t i, const Frame&) { return i >= 40 && i < 110; }},
      {"every SID frame", [](size_t, const Frame& f) { return ft_of(f) == 8; }},
      {"every second frame", [](size_t i, const Frame&) { return i % 2 == 1; }},
  };
  for (const char* name : {"speech_pause", "noise"}) {
    auto pcm = oracle::load_signal(name);
    for (int mode : oracle::modes()) {
      for (bool dtx : {false, true}) {
        auto clean = oracle::encode(pcm, mode, dtx);
        for (const auto& l : losses) {
          auto frames = clean;
          for (size_t i = 0; i < frames.size(); i++)
            if (l.lost(i, frames[i])) frames[i] = no_data();
          EXPECT_TRUE(matches_oracle(frames)) << l.what << " lost, " << name << " mode " << mode
                                              << " dtx " << dtx;
        }
      }
    }
  }
}

TEST(OracleDecoder, BadSpeechFramesAreConcealedWithTheirParameters) {
  // The library turns a frame marked bad into a frame without data, which is
  // concealed with parameters from the no-data generator. A bad frame here is
  // concealed with its own parameters; giving each bad frame exactly the
  // parameters the generator produces at that point must therefore decode
  // like the reference's frames without data.
  auto pcm = oracle::load_signal("speech_pause");
  for (int m : oracle::modes()) {
    const Mode mode = static_cast<Mode>(m);
    auto frames = oracle::encode(pcm, m, false);
    auto ref = frames;
    Word16 seed = 21845;
    Flag ov = 0;
    for (size_t i = 0; i < frames.size(); i++) {
      if (!(i % 5 == 3 || (i >= 40 && i < 49))) continue;
      Word16 prm[MAX_PRM_SIZE];
      build_CN_param(&seed, prmno[mode], bitno(mode), prm, &ov);
      Word16 bits[MAX_SERIAL_SIZE] = {0};
      Prm2bits(mode, prm, bits);
      pack_frame(mode, mode, TX_SPEECH_GOOD, bits, frames[i].data(), FORMAT_MMS);
      frames[i][0] &= static_cast<uint8_t>(~0x04);
      ref[i] = no_data();
    }
    EXPECT_TRUE(same_pcm(decode_ours(frames), oracle::decode(ref))) << "mode " << m;
  }
}

TEST(OracleDecoder, BadSidFramesKeepComfortNoiseAndStillMute) {
  const auto pcm = speech_then_noise();
  const size_t noise_start = oracle::load_signal("speech").size() / L_FRAME;
  for (int mode : oracle::modes({0, 7})) {
    auto frames = oracle::encode(pcm, mode, true);
    const size_t k = sid_update_from(frames, noise_start + 60);
    ASSERT_LT(k, frames.size());
    frames.resize(k + 1);
    // Then only bad SID updates, every eighth frame, and no data between.
    Frame bad_sid = frames[k];
    bad_sid[0] &= static_cast<uint8_t>(~0x04);
    for (int i = 1; i <= 100; i++) frames.push_back(i % 8 == 0 ? bad_sid : no_data());
    auto ours = decode_ours(frames);
    // Up to the first bad SID the stream is the reference's (the library
    // reads a bad SID as a frame without data).
    const int s = static_cast<int>(k) + 1;
    std::vector<Frame> head(frames.begin(), frames.begin() + s + 7);
    EXPECT_TRUE(same_pcm(std::vector<int16_t>(ours.begin(), ours.begin() + (s + 7) * L_FRAME),
                         oracle::decode(head)));
    double before = energy(ours, s + 5, s + 45);
    double muted = energy(ours, s + 80, s + 100);
    EXPECT_GT(before, 1000) << mode;
    EXPECT_LT(muted * 100, before) << "mode " << mode;
  }
}

TEST(OracleDecoder, FrameTypesNineToFourteenAreFramesWithoutData) {
  // The library skips such frames altogether; here they are frames without
  // data, so the reference decodes FT 15 in their place.
  auto pcm = oracle::load_signal("speech_pause");
  for (int mode : oracle::modes({0, 5, 7})) {
    for (bool dtx : {false, true}) {
      auto frames = oracle::encode(pcm, mode, dtx);
      auto ref = frames;
      for (size_t i = 1; i < frames.size(); i += 6) {
        frames[i] = Frame{static_cast<uint8_t>((9 + i % 6) << 3 | 4)};
        ref[i] = no_data();
      }
      EXPECT_TRUE(same_pcm(decode_ours(frames), oracle::decode(ref))) << mode << " " << dtx;
    }
  }
}

TEST(OracleDecoder, DecoderHomingFrames) {
  // The library has no decoder homing. A homing frame resets the decoder,
  // so what follows it must decode as in a new reference decoder; a homing
  // frame that arrives while homed gives 160 samples of 0x0008.
  auto pcm = oracle::load_signal("speech");
  for (int m : oracle::modes()) {
    const Mode mode = static_cast<Mode>(m);
    auto frames = oracle::encode(pcm, m, false);
    frames.resize(60);
    const auto homing = homing_frame(mode);
    const auto first_only = homing_frame(mode, true);
    const auto other = homing_frame(static_cast<Mode>((m + 3) % 8));

    std::vector<Frame> stream;
    std::vector<int> ehf;                         // frames that give 0x0008
    std::vector<std::pair<int, int>> segments;    // [from, to) decoded from reset
    auto add = [&](const Frame& f) { stream.push_back(f); };
    ehf.push_back(0), add(homing);                // homed from the start
    ehf.push_back(1), add(first_only);            // homed: the first subframe decides
    segments.push_back({2, 23});
    for (int i = 0; i < 20; i++) add(frames[i]);
    add(homing);                                  // decoded, then reset
    ehf.push_back(23), add(homing);
    segments.push_back({24, 45});
    for (int i = 20; i < 40; i++) add(frames[i]);
    add(other);                                   // another mode's homing frame
    ehf.push_back(45), add(first_only);
    ehf.push_back(46), add(first_only);
    segments.push_back({47, 69});
    for (int i = 40; i < 50; i++) add(frames[i]);
    add(first_only);                              // not homed: an ordinary frame
    for (int i = 50; i < 60; i++) add(frames[i]);
    add(no_data());
    ASSERT_EQ(stream.size(), 69u);

    auto ours = decode_ours(stream);
    for (int f : ehf) {
      for (int i = 0; i < L_FRAME; i++) ASSERT_EQ(ours[f * L_FRAME + i], 8) << m << " " << f;
    }
    for (auto seg : segments) {
      std::vector<Frame> part(stream.begin() + seg.first, stream.begin() + seg.second);
      std::vector<int16_t> got(ours.begin() + seg.first * L_FRAME, ours.begin() + seg.second * L_FRAME);
      EXPECT_TRUE(same_pcm(got, oracle::decode(part))) << "mode " << m << " from " << seg.first;
    }
  }
}

TEST(OracleDecoder, ComfortNoiseMutesAfterFiftyFramesWithoutSid) {
  const auto pcm = speech_then_noise();
  const size_t noise_start = oracle::load_signal("speech").size() / L_FRAME;
  for (int mode : oracle::modes({0, 4, 7})) {
    auto frames = oracle::encode(pcm, mode, true);
    // Keep the stream up to a SID update in the noise, then send only
    // frames without data.
    const size_t k = sid_update_from(frames, noise_start + 60);
    ASSERT_LT(k, frames.size());
    frames.resize(k + 1);
    for (int i = 0; i < 100; i++) frames.push_back(no_data());
    auto ours = decode_ours(frames);
    EXPECT_TRUE(same_pcm(ours, oracle::decode(frames))) << "mode " << mode;
    const int s = static_cast<int>(k) + 1;
    double before = energy(ours, s + 5, s + 45);
    double muted = energy(ours, s + 80, s + 100);
    EXPECT_GT(before, 1000) << mode;
    EXPECT_LT(muted * 100, before) << "mode " << mode;  // more than 20 dB down
    // Nothing changes before the fiftieth frame without a SID.
    EXPECT_GT(energy(ours, s + 45, s + 50) * 2, before) << mode;
  }
}

TEST(OracleDecoder, MutingAfterASilentSid) {
  // A SID of energy index 0 stands for silence. When it grows too old the
  // library subtracts the muting step from the smallest 16-bit value and
  // wraps around to a loud noise (from the 53rd frame after the SID); here
  // the subtraction saturates, as every 16-bit sub does, and the comfort
  // noise stays faint.
  auto pcm = oracle::load_signal("speech_pause");
  for (int mode : oracle::modes({0, 7})) {
    auto frames = oracle::encode(pcm, mode, true);
    const size_t k = sid_update_from(frames, 0);
    ASSERT_LT(k, frames.size());
    frames.resize(k + 1);
    for (int b = 29; b < SID_BITS; b++)  // energy index (the last six SID bits) 0
      frames[k][1 + b / 8] &= static_cast<uint8_t>(~(0x80 >> (b % 8)));
    for (int i = 0; i < 100; i++) frames.push_back(no_data());
    auto ours = decode_ours(frames);
    auto ref = oracle::decode(frames);
    const size_t cut = (k + 52) * L_FRAME;
    EXPECT_TRUE(same_pcm(std::vector<int16_t>(ours.begin(), ours.begin() + cut),
                         std::vector<int16_t>(ref.begin(), ref.begin() + cut)));
    EXPECT_LT(energy(ours, static_cast<int>(k) + 52, static_cast<int>(k) + 100), 100) << mode;
  }
}

// Loud noise on a large DC offset after comfort noise: the sharpened
// excitation reaches full scale and its gain control has to saturate there.
TEST(OracleDecoder, FullScaleSharpenedExcitationAfterComfortNoise) {
  std::mt19937 rng(2038674);
  const signals::Signal s = signals::random(rng, true);
  EXPECT_TRUE(matches_oracle(oracle::encode(s.pcm, MR67, true))) << s.name;
}

// Random payloads reach parameter combinations no encoder makes: gains at
// their limits, full-scale synthesis, residuals and scaled samples beyond 16
// bits (which keep their low bits, as in the library).
TEST(OracleDecoder, RandomFramesAllModes) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 40; round++) {
    std::vector<Frame> frames;
    for (int i = 0; i < 300; i++) {
      int ft = static_cast<int>(rng() % 10);
      if (ft == 9) ft = 15;
      Frame f(static_cast<size_t>(frame_size(static_cast<uint8_t>(ft << 3), FORMAT_MMS)));
      f[0] = static_cast<uint8_t>(ft << 3 | 4);
      for (size_t j = 1; j < f.size(); j++) f[j] = static_cast<uint8_t>(rng());
      frames.push_back(f);
    }
    EXPECT_TRUE(matches_oracle(frames)) << "round " << round;
  }
}

TEST(OracleDecoder, RandomFramesOneMode) {
  std::mt19937 rng(99);
  for (int mode : oracle::modes()) {
    std::vector<Frame> frames;
    for (int i = 0; i < 2000; i++) {
      Frame f(static_cast<size_t>(frame_size(static_cast<uint8_t>(mode << 3), FORMAT_MMS)));
      f[0] = static_cast<uint8_t>(mode << 3 | 4);
      for (size_t j = 1; j < f.size(); j++) f[j] = static_cast<uint8_t>(rng());
      frames.push_back(f);
    }
    EXPECT_TRUE(matches_oracle(frames)) << "mode " << mode;
  }
}
