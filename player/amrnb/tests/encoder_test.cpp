// Encoder behaviour that needs no reference: lag coding against the
// decoder's lag decoding, homing, and the argument checks of the AMR_ calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "amr_encoder.h"
#include "bits.h"
#include "decoder.h"

using namespace amrnb;

namespace {

using Frame = std::vector<uint8_t>;

std::vector<Word16> test_tone(int frames, int seed) {
  std::vector<Word16> pcm(static_cast<size_t>(frames) * L_FRAME);
  for (size_t i = 0; i < pcm.size(); i++)
    pcm[i] = static_cast<Word16>(6000 * std::sin(0.05 * seed * static_cast<double>(i)) +
                                 3000 * std::sin(0.31 * static_cast<double>(i)));
  return pcm;
}

Frame encode_one(AmrEncoder* e, const Word16* samples, Mode mode, int format = FORMAT_MMS) {
  Word16 work[L_FRAME];
  Copy(samples, work, L_FRAME);
  Frame f(MAX_FRAME_BYTES[format]);
  f.resize(static_cast<size_t>(amr_encoder_frame(e, work, mode, format, f.data())));
  return f;
}

}  // namespace

// Every lag the closed-loop search can choose comes back from the decoder's
// lag decoding (the 4-bit code keeps fractions only next to the previous lag).
TEST(EncoderLags, ThirdResolutionRoundTrips) {
  struct Case {
    const char* what;
    Word16 delta, flag4, t0_min, t0_max, t0_prev;
  };
  const Case cases[] = {
      {"subframe 1 (8 bits)", 0, 0, 20, 143, 0},
      {"delta, 5 bits", 1, 0, 40, 49, 45},
      {"delta, 6 bits (MR795)", 1, 0, 60, 79, 70},
      {"delta at the lower end", 1, 0, 20, 29, 20},
      {"delta at the upper end", 1, 0, 134, 143, 143},
      {"delta, 4 bits", 1, 1, 40, 49, 45},
      {"delta, 4 bits, previous lag at the edge", 1, 1, 20, 29, 21},
      {"delta, 4 bits, previous lag far above", 1, 1, 134, 143, 150},
  };
  for (const Case& c : cases) {
    for (Word16 T0 = c.t0_min; T0 <= c.t0_max; T0++) {
      for (Word16 frac = -1; frac <= 1; frac++) {
        if (c.delta == 0 && T0 > 85 && frac != 0) continue;  // integers only
        if (c.delta == 0 && T0 == 85 && frac == 1) continue;
        Word16 index = Enc_lag3(T0, frac, c.t0_prev, c.t0_min, c.t0_max, c.delta, c.flag4);
        Word16 dT0, dfrac;
        Dec_lag3(index, c.t0_min, c.t0_max, c.delta != 0 ? 40 : 0, c.t0_prev, &dT0, &dfrac,
                 c.flag4);
        if (c.flag4 != 0) {
          ASSERT_GE(index, 0);
          ASSERT_LT(index, 16);
          // Outside the fractional window the lag comes back as an integer.
          Word16 got = static_cast<Word16>(3 * dT0 + dfrac);
          if (got != 3 * T0 + frac) {
            ASSERT_EQ(dfrac, 0) << c.what << " T0 " << T0 << " frac " << frac;
            ASSERT_EQ(dT0, T0) << c.what << " frac " << frac;
            continue;
          }
        }
        ASSERT_EQ(dT0, T0) << c.what << " frac " << frac;
        ASSERT_EQ(dfrac, frac) << c.what << " T0 " << T0;
      }
    }
  }
}

TEST(EncoderLags, SixthResolutionRoundTrips) {
  for (Word16 T0 = PIT_MIN_MR122; T0 <= PIT_MAX; T0++) {
    for (Word16 frac = -2; frac <= 3; frac++) {
      if (T0 > 94 && frac != 0) continue;
      if (T0 == 18 && frac < 0) continue;
      Word16 dT0, dfrac;
      Dec_lag6(Enc_lag6(T0, frac, 0, 0), PIT_MIN_MR122, PIT_MAX, 0, &dT0, &dfrac);
      ASSERT_EQ(6 * dT0 + dfrac, 6 * T0 + frac) << "subframe 1, T0 " << T0 << " frac " << frac;
    }
  }
  const Word16 t0_min = 60;
  for (Word16 T0 = t0_min; T0 <= t0_min + 9; T0++) {
    for (Word16 frac = -2; frac <= 3; frac++) {
      if (T0 == t0_min && frac < 0) continue;
      Word16 index = Enc_lag6(T0, frac, t0_min, 1);
      ASSERT_LT(index, 64);
      Word16 dT0, dfrac;
      Dec_lag6(index, t0_min, t0_min + 9, 40, &dT0, &dfrac);
      ASSERT_EQ(6 * dT0 + dfrac, 6 * T0 + frac) << "delta, T0 " << T0 << " frac " << frac;
    }
  }
}

TEST(EncoderGains, PitchGainQuantiserRespectsTheLimit) {
  for (Mode mode : {MR475, MR795, MR122}) {
    for (Word16 limit : {MAX_16, GP_CLIP}) {
      for (int g = 0; g <= 19661; g += 97) {
        Word16 gain = static_cast<Word16>(g), cand[3] = {}, cind[3] = {};
        Word16 index = q_gain_pitch(mode, limit, &gain, cand, cind);
        ASSERT_LE(qua_gain_pitch[index], limit);
        if (index > 0) {
          ASSERT_LE(gain, limit);
        }
        if (mode == MR795) {
          // Three neighbouring candidates that include the choice.
          ASSERT_EQ(cind[1], cind[0] + 1);
          ASSERT_EQ(cind[2], cind[0] + 2);
          ASSERT_TRUE(index >= cind[0] && index <= cind[2]);
          for (int k = 0; k < 3; k++) ASSERT_EQ(cand[k], qua_gain_pitch[cind[k]]);
        }
        if (mode == MR122) {
          ASSERT_EQ(gain & 3, 0);
        }
      }
    }
  }
}

// The MR475 target energy (fraction and exponent) of a constant target: the
// sum of the squares is taken before doubling and wraps; a sum that ends
// negative counts as the largest energy.
TEST(EncoderGains, TargetEnergyWrapsBeforeDoubling) {
  struct Case {
    Word16 level;
    Word16 frac, exp;
  } cases[] = {
      {1000, 19531, 12},   // 2 * 40 * 1000^2, no overflow at all
      {7300, 32525, 17},   // 40 * 7300^2 fits, twice that would not
      {11000, 16633, 16},  // 40 * 11000^2 wraps to a small positive sum
      {32767, 32767, 17},  // wraps to a negative sum
      {-32768, 0, 17},     // 40 * 2^30 wraps to 0
  };
  for (const Case& c : cases) {
    const std::vector<Word16> xn(L_SUBFR, c.level);
    Word16 exp = 0, frac = 0;
    calc_target_energy(xn.data(), &exp, &frac);
    EXPECT_EQ(frac, c.frac) << c.level;
    EXPECT_EQ(exp, c.exp) << c.level;
  }
}

// MR122's optimum code gain from a correlation <xn2, y2/2> that starts at 0:
// with a 1 added in its low bit these would give 2, 16 and 72.
TEST(EncoderGains, CodeGainCorrelationStartsAtZero) {
  const struct {
    Word16 x0, y;  // xn2[0] (the rest 0), every y2
    Word16 gain;
  } cases[] = {
      {0, 4, 0},   // a correlation of 0 gives 0
      {1, 4, 12},  // 4, not 5
      {149, 106, 70},
  };
  for (const auto& c : cases) {
    std::vector<Word16> xn2(L_SUBFR, 0), y2(L_SUBFR, c.y);
    xn2[0] = c.x0;
    Flag overflow = 0;
    EXPECT_EQ(G_code(xn2.data(), y2.data(), &overflow), c.gain) << c.x0 << " " << c.y;
  }
}

// MR122's code gain index for a predicted gain of 32767 (exponent 12): the
// error to each entry wraps to 16 bits, so an optimum whose doubling wrapped
// negative is 32768 from entry 30 and takes it; one further from it does not.
TEST(EncoderGains, CodeGainErrorWrapsTo16Bits) {
  const struct {
    Word16 gain;  // the optimum as G_code returns it, doubled with wrap-around
    Word16 index;
  } cases[] = {
      {-23254, 30},  // half of it is -11627, and -11627 - 21141 is -32768
      {-27540, 0},   // the differences to the large entries wrap to positive errors
      {30000, 29},
  };
  for (const auto& c : cases) {
    Word16 gain = c.gain, qua_ener_MR122 = 0, qua_ener = 0;
    Flag overflow = 0;
    EXPECT_EQ(q_gain_code(MR122, 12, 9116, &gain, &qua_ener_MR122, &qua_ener, &overflow), c.index)
        << c.gain;
  }
}

// From the reset state, the encoder homing frame codes to the mode's decoder
// homing frame.
TEST(EncoderHoming, HomingFrameCodesToTheDecoderHomingFrame) {
  const std::vector<Word16> homing(L_FRAME, 0x0008);
  for (int m = MR475; m <= MR122; m++) {
    const Mode mode = static_cast<Mode>(m);
    AmrEncoder* fresh = amr_encoder_create(0);
    ASSERT_NE(fresh, nullptr);
    Frame h = encode_one(fresh, homing.data(), mode);
    Word16 bits[MAX_SERIAL_SIZE];
    RXFrameType type;
    Mode got = MR475;
    ASSERT_TRUE(unpack_frame(h.data(), h.size(), FORMAT_MMS, bits, &type, &got));
    ASSERT_EQ(got, mode);
    EXPECT_EQ(decoder_homing_frame_test(bits, mode), 1) << "mode " << m;
    amr_encoder_destroy(fresh);
  }
}

// A homing frame, or one masked to it, resets nothing: after a tone the
// frames that follow differ from those of a new encoder.
TEST(EncoderHoming, HomingFramesResetNothing) {
  std::vector<Word16> almost(L_FRAME, 0x0008);
  almost[159] = 0x0009;  // masked to 0x0008
  std::vector<Word16> homing(L_FRAME, 0x0008);
  const std::vector<Word16> before = test_tone(6, 1), after = test_tone(4, 3);
  for (const std::vector<Word16>* frame : {&homing, &almost})
    for (int m = MR475; m <= MR122; m++) {
      const Mode mode = static_cast<Mode>(m);
      AmrEncoder* fresh = amr_encoder_create(0);
      AmrEncoder* used = amr_encoder_create(0);
      for (size_t i = 0; i < before.size(); i += L_FRAME) encode_one(used, &before[i], mode);
      encode_one(used, frame->data(), mode);
      encode_one(fresh, frame->data(), mode);
      bool differs = false;
      for (size_t i = 0; i < after.size(); i += L_FRAME)
        differs |= encode_one(used, &after[i], mode) != encode_one(fresh, &after[i], mode);
      EXPECT_TRUE(differs) << "mode " << m << (frame == &almost ? ", almost homing" : "");
      amr_encoder_destroy(fresh);
      amr_encoder_destroy(used);
    }
}

// Resonance detection: twelve frames in a row with two close LSPs raise the
// flag. Distances are 16-bit differences that wrap, so a gap wider than half
// the range counts as close.
TEST(EncoderPitch, ResonanceNeedsTwelveCloseFramesAndWidestGapsWrap) {
  const Word16 wide[M] = {32000, 29000, 26000, 23000, 20000, 10000, 0, -10000, -20000, -30000};
  Word16 close[M], wrapped[M];
  std::copy(wide, wide + M, close);
  close[2] = 28500;  // 500 below lsp[1]
  std::copy(wide, wide + M, wrapped);
  wrapped[4] = 21000;
  wrapped[5] = -12000;  // 33000 apart
  for (const Word16* lsp : {close, wrapped}) {
    tonStabState st;
    ton_stab_reset(&st);
    for (int i = 0; i < 11; i++) ASSERT_EQ(check_lsp(&st, lsp), 0) << i;
    EXPECT_EQ(check_lsp(&st, lsp), 1);
    EXPECT_EQ(check_lsp(&st, lsp), 1);
    EXPECT_EQ(check_lsp(&st, wide), 0);
  }
}

TEST(EncoderFrames, SpeechFramesOfTheRequestedModeInEveryFormat) {
  const std::vector<Word16> pcm = test_tone(4, 2);
  const int sizes[3][8] = {{13, 14, 16, 18, 20, 21, 27, 32},
                           {15, 16, 18, 20, 22, 23, 29, 34},
                           {13, 14, 16, 18, 19, 21, 26, 31}};
  for (int format : {FORMAT_MMS, FORMAT_IF1, FORMAT_IF2}) {
    for (int m = MR475; m <= MR122; m++) {
      AmrEncoder* e = amr_encoder_create(0);
      for (size_t i = 0; i < pcm.size(); i += L_FRAME) {
        Frame f = encode_one(e, &pcm[i], static_cast<Mode>(m), format);
        ASSERT_EQ(static_cast<int>(f.size()), sizes[format][m]) << format << " " << m;
        ASSERT_EQ(frame_size(f[0], format), sizes[format][m]);
        if (format == FORMAT_MMS) {
          ASSERT_EQ(f[0], 0x04 + 8 * m);
        }
      }
      amr_encoder_destroy(e);
    }
  }
}

TEST(EncoderCalls, ArgumentsAreCheckedInOrder) {
  void* st = nullptr;
  ASSERT_EQ(AMR_Encode_Init(&st, 0), 0);
  ASSERT_NE(st, nullptr);
  short pcm[L_FRAME] = {};
  unsigned char out[40];
  struct Case {
    void* state;
    short* in;
    unsigned char* out;
    int mode, format;
    uint32_t want;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 9, 3, AMR_ERR_STATE},
      {st, nullptr, nullptr, 9, 3, AMR_ERR_INPUT},
      {st, pcm, nullptr, 9, 3, AMR_ERR_OUTPUT},
      {st, pcm, out, 9, 3, AMR_ERR_MODE},
      {st, pcm, out, -1, 0, AMR_ERR_MODE},
      {st, pcm, out, 7, 3, AMR_ERR_FORMAT},
      {st, pcm, out, 7, -1, AMR_ERR_FORMAT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(AMR_Encode_Frame(c.state, c.in, c.out, c.mode, c.format)),
              c.want);

  // The refused calls left the state alone.
  std::vector<Word16> tone = test_tone(3, 4);
  AmrEncoder* fresh = amr_encoder_create(0);
  for (size_t i = 0; i < tone.size(); i += L_FRAME) {
    Copy(&tone[i], pcm, L_FRAME);
    int n = AMR_Encode_Frame(st, pcm, out, MR67, FORMAT_MMS);
    ASSERT_EQ(Frame(out, out + n), encode_one(fresh, &tone[i], MR67));
  }
  amr_encoder_destroy(fresh);

  EXPECT_EQ(static_cast<uint32_t>(AMR_Encode_Init(nullptr, 0)), AMR_ERR_INIT);
  AMR_Encode_Exit(&st);
  EXPECT_EQ(st, nullptr);
  AMR_Encode_Exit(&st);  // a null pointer does nothing
  AMR_Encode_Exit(nullptr);
}

// Requested mode 8: a first SID frame, two frames without data, a SID update,
// then a SID update every eighth frame with frames without data between.
TEST(EncoderFrames, ComfortNoiseModeFollowsTheSidPattern) {
  const std::vector<Word16> pcm = test_tone(20, 6);
  AmrEncoder* e = amr_encoder_create(0);
  std::vector<uint8_t> headers;
  for (size_t i = 0; i < pcm.size(); i += L_FRAME) headers.push_back(encode_one(e, &pcm[i], MRDTX)[0]);
  amr_encoder_destroy(e);
  const uint8_t S = 0x44, N = 0x7C;
  const std::vector<uint8_t> want = {S, N, N, S, N, N, N, N, N, N, N, S, N, N, N, N, N, N, N, S};
  EXPECT_EQ(headers, want);
}

// Full-scale noise, square waves and clipped extremes in every mode, with
// the mode changing: the arithmetic saturates everywhere and every frame is
// still a speech frame of the requested mode.
TEST(EncoderFrames, ExtremeInputInEveryMode) {
  std::mt19937 rng(11);
  std::vector<Word16> pcm(200 * L_FRAME);
  for (size_t i = 0; i < pcm.size(); i++) {
    switch ((i / (20 * L_FRAME)) % 4) {
      case 0: pcm[i] = static_cast<Word16>(rng()); break;
      case 1: pcm[i] = (i / 7) % 2 != 0 ? MAX_16 : MIN_16; break;
      case 2: pcm[i] = (i / 61) % 2 != 0 ? MAX_16 : MIN_16; break;
      default: pcm[i] = static_cast<Word16>((rng() % 3) == 0 ? MIN_16 : 0); break;
    }
  }
  AmrEncoder* e = amr_encoder_create(0);
  for (size_t i = 0; i < pcm.size(); i += L_FRAME) {
    int m = static_cast<int>((i / L_FRAME * 5) % 8);
    Frame f = encode_one(e, &pcm[i], static_cast<Mode>(m));
    ASSERT_EQ(f[0], 0x04 + 8 * m) << "frame " << i / L_FRAME;
    ASSERT_EQ(static_cast<int>(f.size()), frame_size(f[0], FORMAT_MMS));
  }
  amr_encoder_destroy(e);
}
