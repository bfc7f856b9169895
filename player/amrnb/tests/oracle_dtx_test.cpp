// Voice activity detection and comfort-noise parameters against Debian's
// libopencore-amrnb with DTX on. Which frames become SID or empty frames,
// and what a SID frame carries, depend only on the encoder's front end
// (input filter, LPC and LSP analysis, open-loop pitch search, VAD, DTX):
// they are checked on that front end alone and on our whole encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "amr_encoder.h"
#include "bits.h"
#include "enc_dtx.h"
#include "enc_vad.h"
#include "encoder.h"
#include "frame_format.h"
#include "oracle.h"
#include "ours.h"

using namespace amrnb;
using oracle::Frame;

namespace {

// The encoder's analysis up to the open-loop pitch search, with DTX on.
struct DtxFrontEnd {
  Pre_ProcessState pre;
  lpcState lpcSt;
  lspState lspSt;
  vadState1 vadSt;
  dtx_encState dtxSt;
  gc_predState predSt = {};
  sid_syncState sidSt;
  Word16 old_speech[L_TOTAL] = {};
  Word16 old_wsp[L_FRAME + PIT_MAX] = {};
  Word16 mem_w[M] = {};
  Word16 T_op[2] = {};
  pitchOLWghtState olSt;
  Word16 old_lags[5] = {40, 40, 40, 40, 40};
  Word16 ol_gain_flg[2] = {};
  Flag overflow = 0;

  DtxFrontEnd() {
    Pre_Process_reset(&pre);
    Pitch_ol_wgh_reset(&olSt);
    lpc_reset(&lpcSt);
    lsp_reset(&lspSt);
    vad1_reset(&vadSt);
    dtx_enc_reset(&dtxSt);
    sid_sync_reset(&sidSt);
  }

  struct Result {
    TXFrameType type;
    std::vector<Word16> prm;  // SID parameters, or the LSF indices of a speech frame
  };

  Result frame(const int16_t* pcm, Mode mode) {
    Word16* new_speech = &old_speech[L_TOTAL - L_FRAME];
    for (int i = 0; i < L_FRAME; i++) new_speech[i] = static_cast<Word16>(pcm[i] & 0xfff8);
    Pre_Process(&pre, new_speech, L_FRAME, &overflow);

    Mode used = mode;
    Word16 vad_flag = vad1(&vadSt, new_speech, &overflow);
    Word16 compute_sid = tx_dtx_handler(&dtxSt, vad_flag, &used);

    Word16 A_t[AZ_SIZE], Aq_t[AZ_SIZE], lsp_new[M], prm[MAX_PRM_SIZE];
    Word16* ana = prm;
    const Word16* p_window = &old_speech[L_TOTAL - L_WINDOW];
    lpc(&lpcSt, mode, p_window, p_window - L_NEXT, A_t, &overflow);
    lsp(&lspSt, mode, used, A_t, Aq_t, lsp_new, &ana, &overflow);
    dtx_buffer(&dtxSt, lsp_new, new_speech, &overflow);
    if (used == MRDTX) {
      dtx_enc(&dtxSt, compute_sid, &lspSt.qSt, &predSt, &ana, &overflow);
      lsp_reset(&lspSt);
      Copy(lsp_new, lspSt.lsp_old, M);
      Copy(lsp_new, lspSt.lsp_old_q, M);
    }

    const Word16* speech = &old_speech[L_TOTAL - L_FRAME - L_NEXT];
    Word16* wsp = &old_wsp[PIT_MAX];
    for (int half = 0; half < 2; half++) {
      pre_big(mode, A_t, half * L_FRAME_BY2, speech, mem_w, wsp, &overflow);
      if (mode != MR475 && mode != MR515)
        ol_ltp(&olSt, mode, &wsp[half * L_FRAME_BY2], &T_op[half], old_lags, ol_gain_flg, half,
               &overflow, &vadSt);
    }
    if (mode == MR475 || mode == MR515) {
      ol_ltp(&olSt, mode, wsp, &T_op[0], old_lags, ol_gain_flg, 1, &overflow, &vadSt);
      T_op[1] = T_op[0];
    }
    vad_pitch_detection(&vadSt, T_op);
    Copy(&old_wsp[L_FRAME], &old_wsp[0], PIT_MAX);
    Copy(&old_speech[L_FRAME], &old_speech[0], L_TOTAL - L_FRAME);
    return {sid_sync(&sidSt, used), std::vector<Word16>(prm, ana)};
  }
};

const char* type_name(TXFrameType t) {
  static const char* const n[] = {"speech", "SID_FIRST", "SID_UPDATE", "NO_DATA"};
  return n[t];
}

TXFrameType type_of(const Frame& f, std::vector<Word16>* prm, Mode mode) {
  Word16 bits[MAX_SERIAL_SIZE];
  RXFrameType rx;
  Mode m = mode;
  EXPECT_TRUE(unpack_frame(f.data(), f.size(), FORMAT_MMS, bits, &rx, &m));
  prm->assign(MAX_PRM_SIZE, 0);
  switch (rx) {
    case RX_SPEECH_GOOD:
      Bits2prm(m, bits, prm->data());
      prm->resize(mode == MR122 ? 5 : 3);
      return TX_SPEECH_GOOD;
    case RX_SID_FIRST:
    case RX_SID_UPDATE:
      Bits2prm(MRDTX, bits, prm->data());
      prm->resize(5);
      return rx == RX_SID_FIRST ? TX_SID_FIRST : TX_SID_UPDATE;
    default:
      prm->clear();
      return TX_NO_DATA;
  }
}

struct Counts {
  int speech = 0, first = 0, update = 0, none = 0;
};

Counts check_dtx(const std::string& what, const std::vector<int16_t>& pcm,
                 const std::vector<int>& modes) {
  std::vector<Frame> frames = oracle::encode_modes(pcm, modes, true);
  DtxFrontEnd fe;
  Counts c;
  for (size_t i = 0; i < frames.size(); i++) {
    Mode mode = static_cast<Mode>(modes[i % modes.size()]);
    DtxFrontEnd::Result ours = fe.frame(&pcm[i * L_FRAME], mode);
    std::vector<Word16> ref_prm;
    TXFrameType ref = type_of(frames[i], &ref_prm, mode);
    EXPECT_EQ(type_name(ours.type), std::string(type_name(ref)))
        << what << " frame " << i << " mode " << mode;
    if (ours.type != ref) break;  // the states part from here on
    switch (ref) {
      case TX_SPEECH_GOOD:
        c.speech++;
        break;
      case TX_SID_FIRST:
        c.first++;
        break;
      case TX_SID_UPDATE:
        c.update++;
        break;
      case TX_NO_DATA:
        c.none++;
        break;
    }
    // A first SID frame carries no parameters the decoder uses.
    if (ref == TX_SID_UPDATE || ref == TX_SPEECH_GOOD) {
      ours.prm.resize(ref_prm.size());
      EXPECT_EQ(ours.prm, ref_prm)
          << what << " frame " << i << " mode " << mode << " " << type_name(ref);
      if (ours.prm != ref_prm) break;
    }
  }
  return c;
}

std::vector<int16_t> scaled(std::vector<int16_t> pcm, int num, int den) {
  for (auto& s : pcm) s = static_cast<int16_t>(s * num / den);
  return pcm;
}

std::vector<int16_t> mix(std::vector<int16_t> a, const std::vector<int16_t>& b, int den) {
  for (size_t i = 0; i < a.size(); i++) a[i] = static_cast<int16_t>(a[i] + b[i % b.size()] / den);
  return a;
}

std::vector<int16_t> sine(double hz, double amplitude, int frames) {
  std::vector<int16_t> v(static_cast<size_t>(frames) * L_FRAME);
  for (size_t i = 0; i < v.size(); i++)
    v[i] =
        static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / 8000));
  return v;
}

// Speech, silence, noise at several levels, speech over noise, tones:
// every transition of the VAD and the DTX handler, and a background the
// noise estimate has to learn.
std::vector<int16_t> mixed_signal() {
  const std::vector<int16_t> speech = oracle::load_signal("speech");
  const std::vector<int16_t> noise = oracle::load_signal("noise");
  const std::vector<int16_t> tone = oracle::load_signal("tone");
  std::vector<int16_t> out;
  auto append = [&](const std::vector<int16_t>& v) { out.insert(out.end(), v.begin(), v.end()); };
  append(speech);
  append(std::vector<int16_t>(L_FRAME * 120, 0));
  for (int den : {40, 12, 6, 12, 40}) append(scaled(noise, 1, den));
  append(oracle::load_signal("speech_pause"));
  append(mix(speech, noise, 10));
  append(scaled(noise, 1, 10));
  append(mix(speech, noise, 4));
  append(scaled(noise, 1, 4));
  append(mix(scaled(tone, 1, 2), noise, 20));
  // Long steady tones, which must not be learnt as background noise, and a
  // high one whose correlation looks complex.
  append(mix(sine(1000, 3000, 600), noise, 30));
  append(speech);
  append(mix(sine(3300, 2000, 400), noise, 30));
  append(mix(speech, sine(3300, 2000, 1), 1));
  // Noise of the top band only: correlated but without pitch.
  std::vector<int16_t> hiss(noise.size());
  for (size_t i = 2; i < noise.size(); i++)
    hiss[i] = static_cast<int16_t>((noise[i] - 2 * noise[i - 1] + noise[i - 2]) / 16);
  for (int k = 0; k < 4; k++) append(hiss);
  append(mix(speech, hiss, 1));
  append(std::vector<int16_t>(L_FRAME * 60, 0));
  append(noise);
  append(speech);
  return out;
}

// Our encoder's frames against the library's: the same frame type in every
// frame, and SID and empty frames byte for byte (speech frames too when
// speech is set).
void check_stream(const std::string& what, const std::vector<int16_t>& pcm,
                  const std::vector<int>& modes, bool dtx, bool speech) {
  std::vector<Frame> ref = oracle::encode_modes(pcm, modes, dtx);
  std::vector<Frame> ours = ours::encode_modes(pcm, modes, dtx);
  ASSERT_EQ(ours.size(), ref.size());
  for (size_t i = 0; i < ref.size(); i++) {
    const int ft_ours = (ours[i][0] >> 3) & 15, ft_ref = (ref[i][0] >> 3) & 15;
    ASSERT_EQ(ft_ours, ft_ref) << what << " frame " << i << " mode " << modes[i % modes.size()];
    if (ft_ref >= MRDTX || speech)
      ASSERT_EQ(ours[i], ref[i]) << what << " frame " << i << " mode " << modes[i % modes.size()];
  }
}

const std::vector<int> kModeChanges = {7, 0, 5, 1, 6, 2, 3, 7, 4, 7, 5, 0};

// Every mode's front end is checked below; here a few modes go through the
// whole encoder.
TEST(OracleDtx, EncoderFrameTypesAndSidFrames) {
  const std::vector<int16_t> mixed = mixed_signal();
  for (const std::vector<int>& modes : oracle::sequences({{MR475}, {MR795}, {MR122}, kModeChanges}))
    check_stream("mixed", mixed, modes, true, false);
}

TEST(OracleDtx, EncoderRequestedComfortNoise) {
  const std::vector<int16_t> mixed = mixed_signal();
  check_stream("mixed", mixed, {MRDTX}, true, false);
  // Without DTX: the first SID of a pause is computed from the history, the
  // following ones repeat it.
  check_stream("speech", oracle::load_signal("speech_pause"), {MRDTX}, false, false);
  check_stream("speech", oracle::load_signal("speech_pause"),
               {7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 0}, false, false);
}

// Whole streams with DTX on, byte for byte (in two halves that run apart).
TEST(OracleDtx, EncoderStreamsWithDtxLowerModes) {
  const std::vector<int16_t> mixed = mixed_signal();
  for (int mode : oracle::modes(MR475, MR67)) check_stream("mixed", mixed, {mode}, true, true);
}

TEST(OracleDtx, EncoderStreamsWithDtxHigherModes) {
  const std::vector<int16_t> mixed = mixed_signal();
  for (const std::vector<int>& modes : oracle::sequences({{MR74}, {MR795}, {MR102}, {MR122}, kModeChanges}))
    check_stream("mixed", mixed, modes, true, true);
}

TEST(OracleDtx, FrameTypesAndSidParametersInEveryMode) {
  std::vector<int16_t> mixed = mixed_signal();
  for (int mode : oracle::modes()) {
    Counts c = check_dtx("mixed", mixed, {mode});
    // The signal must reach every kind of frame.
    EXPECT_GT(c.speech, 0) << mode;
    EXPECT_GT(c.first, 0) << mode;
    EXPECT_GT(c.update, 0) << mode;
    EXPECT_GT(c.none, 0) << mode;
  }
}

TEST(OracleDtx, FrameTypesOfTheTestSignals) {
  for (const char* s : {"speech", "tone", "noise", "sweep", "loud", "speech_pause"})
    for (int mode : oracle::modes({MR475, MR67, MR795, MR122})) check_dtx(s, oracle::load_signal(s), {mode});
}

TEST(OracleDtx, FrameTypesWithTheModeChangingEachFrame) {
  check_dtx("mixed", mixed_signal(), {7, 0, 5, 1, 6, 2, 3, 7, 4, 7, 5, 0});
}

}  // namespace
