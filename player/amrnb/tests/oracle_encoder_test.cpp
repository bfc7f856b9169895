// Encoder stages against Debian's libopencore-amrnb: the parameters our
// stages compute must equal those in the library's frames of the same input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bits.h"
#include "decoder.h"
#include "encoder.h"
#include "frame_format.h"
#include "oracle.h"
#include "ours.h"

using namespace amrnb;
using oracle::Frame;

namespace {

const char* const kSignals[] = {"speech", "tone", "noise", "sweep", "loud", "speech_pause"};

std::vector<Word16> params_of(const Frame& f, Mode* mode) {
  Word16 bits[MAX_SERIAL_SIZE];
  RXFrameType type;
  std::vector<Word16> prm(MAX_PRM_SIZE, 0);
  EXPECT_TRUE(unpack_frame(f.data(), f.size(), FORMAT_MMS, bits, &type, mode));
  EXPECT_EQ(type, RX_SPEECH_GOOD);
  Bits2prm(*mode, bits, prm.data());
  return prm;
}

// Input filtering, LPC analysis and LSF quantisation of whole frames, as the
// encoder runs them.
struct FrontEnd {
  Pre_ProcessState pre;
  lpcState lpcSt;
  lspState lspSt;
  Word16 old_speech[L_TOTAL] = {};
  Word16 old_wsp[L_FRAME + PIT_MAX] = {};
  Word16 mem_w[M] = {};
  Word16 T_op[2] = {};  // open-loop lags of the last frame's halves
  pitchOLWghtState olSt;
  Word16 old_lags[5] = {40, 40, 40, 40, 40};
  Word16 ol_gain_flg[2] = {};
  Flag overflow = 0;

  FrontEnd() {
    Pre_Process_reset(&pre);
    Pitch_ol_wgh_reset(&olSt);
    lpc_reset(&lpcSt);
    lsp_reset(&lspSt);
  }

  // The LSF indices of one frame.
  std::vector<Word16> frame(const int16_t* pcm, Mode mode) {
    Word16* new_speech = &old_speech[L_TOTAL - L_FRAME];
    for (int i = 0; i < L_FRAME; i++) new_speech[i] = static_cast<Word16>(pcm[i] & 0xfff8);
    Pre_Process(&pre, new_speech, L_FRAME, &overflow);
    Word16 A_t[AZ_SIZE], Aq_t[AZ_SIZE], lsp_new[M], prm[MAX_PRM_SIZE];
    Word16* ana = prm;
    const Word16* p_window = &old_speech[L_TOTAL - L_WINDOW];
    lpc(&lpcSt, mode, p_window, p_window - L_NEXT, A_t, &overflow);
    lsp(&lspSt, mode, mode, A_t, Aq_t, lsp_new, &ana, &overflow);
    const Word16* speech = &old_speech[L_TOTAL - L_FRAME - L_NEXT];
    Word16* wsp = &old_wsp[PIT_MAX];
    for (int half = 0; half < 2; half++) {
      pre_big(mode, A_t, half * L_FRAME_BY2, speech, mem_w, wsp, &overflow);
      if (mode != MR475 && mode != MR515)
        ol_ltp(&olSt, mode, &wsp[half * L_FRAME_BY2], &T_op[half], old_lags, ol_gain_flg, half,
               &overflow);
    }
    if (mode == MR475 || mode == MR515) {
      ol_ltp(&olSt, mode, wsp, &T_op[0], old_lags, ol_gain_flg, 1, &overflow);
      T_op[1] = T_op[0];
    }
    Copy(&old_wsp[L_FRAME], &old_wsp[0], PIT_MAX);
    Copy(&old_speech[L_FRAME], &old_speech[0], L_TOTAL - L_FRAME);
    return std::vector<Word16>(prm, ana);
  }
};

void check_lsf_indices(const std::string& signal, const std::vector<int>& modes) {
  std::vector<int16_t> pcm = oracle::load_signal(signal);
  std::vector<Frame> frames = oracle::encode_modes(pcm, modes, false);
  FrontEnd fe;
  for (size_t i = 0; i < frames.size(); i++) {
    Mode mode = static_cast<Mode>(modes[i % modes.size()]);
    Mode got_mode;
    std::vector<Word16> ref = params_of(frames[i], &got_mode);
    ASSERT_EQ(got_mode, mode);
    std::vector<Word16> ours = fe.frame(&pcm[i * L_FRAME], mode);
    ref.resize(ours.size());
    ASSERT_EQ(ours, ref) << signal << " frame " << i << " mode " << mode;
  }
}

TEST(OracleEncoder, InputFilter) {
  for (const char* s : kSignals) {
    std::vector<int16_t> pcm = oracle::load_signal(s);
    std::vector<int16_t> ref = oracle::encoder_input(pcm, MR122);
    Pre_ProcessState st;
    Pre_Process_reset(&st);
    Flag overflow = 0;
    std::vector<Word16> ours(pcm.size());
    for (size_t i = 0; i < pcm.size(); i++) ours[i] = static_cast<Word16>(pcm[i] & 0xfff8);
    for (size_t i = 0; i < pcm.size(); i += L_FRAME) Pre_Process(&st, &ours[i], L_FRAME, &overflow);
    for (size_t i = 0; i < pcm.size(); i++)
      ASSERT_EQ(ours[i], ref[i]) << s << " sample " << i;
  }
}

// The closed-loop search of subframes 1 and 3 looks at ten (MR475, MR515:
// eleven) integer lags from five below the open-loop lag (fewer at the ends of the lag range) and at the
// fractions next to them, so the library's absolute lags of these subframes
// must lie there. This checks the weighted speech and the open-loop search
// until the closed loop exists to compare whole frames.
void check_open_loop_lags(const std::string& signal, Mode mode) {
  std::vector<int16_t> pcm = oracle::load_signal(signal);
  std::vector<Frame> frames = oracle::encode(pcm, mode, false);
  FrontEnd fe;
  const int first = mode == MR122 ? 5 : 3;
  const int per_subframe = prmnofsf[mode] - first;
  const int res = mode == MR122 ? 6 : 3;
  for (size_t i = 0; i < frames.size(); i++) {
    Mode got_mode;
    std::vector<Word16> ref = params_of(frames[i], &got_mode);
    fe.frame(&pcm[i * L_FRAME], mode);
    for (int half = 0; half < (mode <= MR515 ? 1 : 2); half++) {
      Word16 T0, frac;
      Word16 index = ref[first + 2 * half * per_subframe];
      if (mode == MR122)
        Dec_lag6(index, PIT_MIN_MR122, PIT_MAX, 0, &T0, &frac);
      else
        Dec_lag3(index, PIT_MIN, PIT_MAX, 0, 0, &T0, &frac, 0);
      int pit_min = mode == MR122 ? PIT_MIN_MR122 : PIT_MIN;
      int t0_min = fe.T_op[half] - 5 < pit_min ? pit_min : fe.T_op[half] - 5;
      const int range = mode <= MR515 ? 10 : 9;
      int t0_max = t0_min + range;
      if (t0_max > PIT_MAX) {
        t0_max = PIT_MAX;
        t0_min = t0_max - range;
      }
      int lag = res * T0 + frac;
      ASSERT_TRUE(lag > res * (t0_min - 1) && lag < res * (t0_max + 1))
          << signal << " frame " << i << " mode " << mode << " half " << half << ": lag " << T0
          << (frac < 0 ? "" : "+") << frac << "/" << res << ", open-loop lag " << fe.T_op[half];
    }
    if (mode == MR102) {
      // The weighted search keeps the closed-loop lags of subframes 1 and 4
      // in its history when the open-loop gain was high: take the library's.
      Word16 T0 = 0, frac = 0;
      for (int sf = 0; sf < 4; sf++) {
        Word16 index = ref[first + sf * per_subframe];
        Word16 t0_min = sub(T0, 5) < PIT_MIN ? PIT_MIN : sub(T0, 5);
        Word16 t0_max = add(t0_min, 9);
        if (t0_max > PIT_MAX) {
          t0_max = PIT_MAX;
          t0_min = sub(t0_max, 9);
        }
        Word16 delta = sf == 0 || sf == 2 ? 0 : 1;
        Dec_lag3(index, t0_min, t0_max, delta != 0 ? 40 : 0, T0, &T0, &frac, 0);
        if (sf == 0 && fe.ol_gain_flg[0] > 0) fe.old_lags[1] = T0;
        if (sf == 3 && fe.ol_gain_flg[1] > 0) fe.old_lags[0] = T0;
      }
    }
  }
}

TEST(OracleEncoder, OpenLoopLagsFitTheClosedLoopLags) {
  for (const char* s : kSignals)
    for (int mode : oracle::modes({MR475, MR515, MR59, MR67, MR74, MR795, MR122}))
      check_open_loop_lags(s, static_cast<Mode>(mode));
}

TEST(OracleEncoder, OpenLoopLagsFitTheClosedLoopLagsMR102) {
  for (const char* s : kSignals) check_open_loop_lags(s, MR102);
}

TEST(OracleEncoder, LsfIndicesInEveryMode) {
  for (const char* s : kSignals)
    for (int mode : oracle::modes()) check_lsf_indices(s, {mode});
}

TEST(OracleEncoder, LsfIndicesWithTheModeChangingEachFrame) {
  for (const char* s : kSignals) check_lsf_indices(s, {7, 0, 5, 1, 6, 2, 3, 7, 4, 7, 5, 0});
}

// Whole streams: our frames must equal the library's byte for byte (on a
// difference the parameters of both frames are printed), and both decoders
// give the same samples for our frames.
void check_stream(const std::string& signal, const std::vector<int>& modes) {
  std::vector<int16_t> pcm = oracle::load_signal(signal);
  std::vector<Frame> ours = ours::encode_modes(pcm, modes, false);
  EXPECT_EQ(ours::first_difference(ours, oracle::encode_modes(pcm, modes, false), modes), "") << signal;
  EXPECT_EQ(ours::decode(ours), oracle::decode(ours)) << signal;
}

const std::vector<int> kModeChanges = {7, 0, 5, 1, 6, 2, 3, 7, 4, 7, 5, 0};
const std::vector<int> kModeSteps = {7, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1, 2, 2, 2, 3, 4, 5, 6, 6, 7};

TEST(OracleEncoder, StreamsInEveryMode) {
  for (int mode : oracle::modes())
    for (const char* s : kSignals) check_stream(s, {mode});
}

TEST(OracleEncoder, StreamsWithTheModeChangingEachFrame) {
  for (const char* s : kSignals) check_stream(s, kModeChanges);
  for (const char* s : kSignals) check_stream(s, kModeSteps);
}

}  // namespace
