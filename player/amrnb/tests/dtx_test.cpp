// Transmit DTX without a reference: the hangover before comfort noise, the
// SID parameters, and SID frames through our own decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "amr_decoder.h"
#include "amr_encoder.h"
#include "bits.h"
#include "enc_dtx.h"
#include "enc_vad.h"
#include "frame_format.h"

using namespace amrnb;

namespace {

// Runs tx_dtx_handler over VAD flags ('0'/'1') from the reset state; the
// result has 'S' for a speech frame, 'D' for comfort noise with a new SID
// allowed and 'd' for comfort noise that repeats the last SID.
std::string run_handler(const std::string& vad) {
  dtx_encState st;
  dtx_enc_reset(&st);
  std::string out;
  for (char v : vad) {
    Mode used = MR122;
    Word16 sid = tx_dtx_handler(&st, v == '1' ? 1 : 0, &used);
    EXPECT_TRUE(sid == 0 || used == MRDTX);
    out += used != MRDTX ? 'S' : (sid != 0 ? 'D' : 'd');
  }
  return out;
}

TEST(TxDtxHandler, HangoverBeforeComfortNoise) {
  struct Case {
    const char* what;
    std::string vad;
    std::string used;
  };
  const Case cases[] = {
      {"no speech from the reset: frame 8 is the first comfort-noise frame", "0000000000",
       "SSSSSSSDDD"},
      {"a speech flag restarts the hangover at 7", "0001000000000000", "SSSSSSSSSSSDDDDD"},
      {"speech flags in the hangover keep it going", "0100100000000", "SSSSSSSSSSSSD"},
      // Soon after the last SID no extra hangover is added: the burst ends in
      // comfort noise at once (without a new SID until the hangover ran out).
      {"short burst inside a pause", "00000000001000000000", "SSSSSSSDDDSdddddddDD"},
      // A burst that ends 30 or more frames after the last SID (elapsed
      // frames plus the hangover left) keeps the hangover.
      {"burst long enough for the hangover", "00000000" + std::string(23, '1') + "00000000",
       "SSSSSSSD" + std::string(23, 'S') + "SSSSSSSD"},
      {"burst one frame too short", "00000000" + std::string(22, '1') + "00000000",
       "SSSSSSSD" + std::string(22, 'S') + "dddddddD"},
  };
  for (const Case& c : cases) EXPECT_EQ(run_handler(c.vad), c.used) << c.what;
}

// White noise frames at the given level for dtx_buffer.
std::vector<Word16> noise_frame(std::mt19937& rng, double level) {
  std::normal_distribution<double> n(0.0, level);
  std::vector<Word16> v(L_FRAME);
  for (auto& s : v) s = static_cast<Word16>(std::max(-32768.0, std::min(32767.0, n(rng))));
  return v;
}

// SID parameters after eight frames of the same LSPs and noise level.
std::vector<Word16> sid_params(double level, const Word16* lsp, gc_predState* pred) {
  dtx_encState st;
  dtx_enc_reset(&st);
  Q_plsfState q;
  Q_plsf_reset(&q);
  std::mt19937 rng(3);
  Flag overflow = 0;
  for (int i = 0; i < DTX_HIST_SIZE; i++) {
    std::vector<Word16> s = noise_frame(rng, level);
    dtx_buffer(&st, lsp, s.data(), &overflow);
  }
  Word16 prm[5];
  Word16* ana = prm;
  dtx_enc(&st, 1, &q, pred, &ana, &overflow);
  EXPECT_EQ(ana, prm + 5);
  return std::vector<Word16>(prm, prm + 5);
}

TEST(DtxEnc, EnergyIndexFollowsTheLevelAndIsClamped) {
  gc_predState pred;
  // Silence gives the lowest index and the lowest predictor memory.
  std::vector<Word16> quiet = sid_params(0, lsp_init_data, &pred);
  EXPECT_EQ(quiet[4], 0);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(pred.past_qua_en[i], -2560 - 9000);
    EXPECT_EQ(pred.past_qua_en_MR122[i], mult(5443, -2560 - 9000));
  }
  // Half a unit of log2 energy per step: 6 dB is four steps.
  Word16 prev = -1;
  for (double level : {100.0, 200.0, 400.0, 800.0, 1600.0}) {
    std::vector<Word16> p = sid_params(level, lsp_init_data, &pred);
    if (prev >= 0) {
      EXPECT_NEAR(p[4] - prev, 4, 1) << level;
    }
    EXPECT_LE(p[4], 63);
    prev = p[4];
    EXPECT_LE(pred.past_qua_en[0], 0);
    EXPECT_GE(pred.past_qua_en[0], -14436);
  }
}

TEST(DtxEnc, WithoutComputeTheLastParametersRepeat) {
  gc_predState pred = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  dtx_encState st;
  dtx_enc_reset(&st);
  Q_plsfState q;
  Q_plsf_reset(&q);
  Flag overflow = 0;
  std::mt19937 rng(9);
  for (int i = 0; i < DTX_HIST_SIZE; i++)
    dtx_buffer(&st, lsp_init_data, noise_frame(rng, 500).data(), &overflow);
  Word16 first[5], again[5];
  Word16* ana = first;
  dtx_enc(&st, 1, &q, &pred, &ana, &overflow);
  // New history, no new SID: the parameters and the predictor stay.
  for (int i = 0; i < DTX_HIST_SIZE; i++)
    dtx_buffer(&st, lsp_init_data, noise_frame(rng, 5000).data(), &overflow);
  gc_predState kept = pred;
  ana = again;
  dtx_enc(&st, 0, &q, &pred, &ana, &overflow);
  EXPECT_EQ(std::vector<Word16>(first, first + 5), std::vector<Word16>(again, again + 5));
  EXPECT_EQ(std::vector<Word16>(kept.past_qua_en, kept.past_qua_en + 4),
            std::vector<Word16>(pred.past_qua_en, pred.past_qua_en + 4));
}

TEST(DtxEnc, AZeroEnergyIndexIsRenewedWithoutCompute) {
  gc_predState pred;
  dtx_encState st;
  dtx_enc_reset(&st);
  Q_plsfState q;
  Q_plsf_reset(&q);
  Flag overflow = 0;
  std::mt19937 rng(4);
  auto sid = [&](double level, Word16 compute) {
    for (int i = 0; i < DTX_HIST_SIZE; i++)
      dtx_buffer(&st, lsp_init_data, noise_frame(rng, level).data(), &overflow);
    Word16 prm[5];
    Word16* ana = prm;
    dtx_enc(&st, compute, &q, &pred, &ana, &overflow);
    return prm[4];
  };
  EXPECT_EQ(sid(0, 1), 0);             // silence
  const Word16 renewed = sid(800, 0);  // index 0 is renewed all the same
  EXPECT_GT(renewed, 0);
  EXPECT_EQ(sid(3200, 0), renewed);  // a real index is kept
}

TEST(DtxEnc, PredictorStartIsTheClosestStoredOne) {
  Flag overflow = 0;
  for (int j = 0; j < 8; j++) {
    Word16 lsf[M], lsp[M], lsp_q[M], indice[3], init = -1;
    for (int i = 0; i < M; i++) lsf[i] = add(mean_lsf_3[i], past_rq_init[j * M + i]);
    Lsf_lsp(lsf, lsp, M, &overflow);
    Q_plsfState q;
    Q_plsf_reset(&q);
    Q_plsf_3(&q, MRDTX, lsp, lsp_q, indice, &overflow, &init);
    EXPECT_EQ(init, j);
    EXPECT_GE(indice[0], 0);
    EXPECT_LT(indice[0], 256);
    EXPECT_LT(indice[1], 512);
    EXPECT_LT(indice[2], 512);
  }
}

double decoded_energy(const std::vector<Word16>& prm) {
  Word16 bits[MAX_SERIAL_SIZE] = {0};
  Prm2bits(MRDTX, prm.data(), bits);
  uint8_t f[MAX_FRAME_BYTES[FORMAT_MMS]];
  const int n = pack_frame(MRDTX, MR122, TX_SID_UPDATE, bits, f, FORMAT_MMS);
  AmrDecoder* d = amr_decoder_create();
  double e = 0;
  for (int i = 0; i < 40; i++) {
    Word16 pcm[L_FRAME];
    EXPECT_EQ(amr_decoder_frame(d, f, static_cast<size_t>(n), FORMAT_MMS, pcm), AMR_DEC_OK);
    if (i >= 20)
      for (Word16 s : pcm) e += static_cast<double>(s) * s;
  }
  amr_decoder_destroy(d);
  return e / (20 * L_FRAME);
}

TEST(DtxEnc, SidFramesDecodeToComfortNoiseOfTheInputLevel) {
  gc_predState pred;
  const double quiet = decoded_energy(sid_params(300, lsp_init_data, &pred));
  const double loud = decoded_energy(sid_params(1200, lsp_init_data, &pred));
  EXPECT_GT(quiet, 0);
  EXPECT_NEAR(10 * std::log10(loud / quiet), 12.0, 1.5);
}

TEST(Vad1, SilenceIsNoSpeechAndLoudNoiseIsSpeech) {
  vadState1 st;
  vad1_reset(&st);
  Flag overflow = 0;
  std::vector<Word16> buf(40 + L_FRAME, 0);
  for (int i = 0; i < 20; i++) EXPECT_EQ(vad1(&st, &buf[40], &overflow), 0) << i;
  std::mt19937 rng(1);
  int speech = 0;
  for (int i = 0; i < 10; i++) {
    std::vector<Word16> s = noise_frame(rng, 4000);
    std::copy(buf.end() - 40, buf.end(), buf.begin());
    std::copy(s.begin(), s.end(), buf.begin() + 40);
    speech += vad1(&st, &buf[40], &overflow);
  }
  EXPECT_EQ(speech, 10);
}

// Frame types of our whole encoder: 'S' speech, 'F' first SID, 'U' SID
// update, '-' no data (storage-format headers).
std::string encoder_types(bool dtx, Mode mode, const std::vector<Word16>& pcm) {
  AmrEncoder* e = amr_encoder_create(dtx ? 1 : 0);
  std::string out;
  for (size_t i = 0; i + L_FRAME <= pcm.size(); i += L_FRAME) {
    Word16 work[L_FRAME];
    std::copy(&pcm[i], &pcm[i] + L_FRAME, work);
    uint8_t f[MAX_FRAME_BYTES[FORMAT_MMS]];
    const int n = amr_encoder_frame(e, work, mode, FORMAT_MMS, f);
    const int ft = (f[0] >> 3) & 15;
    if (ft < 8) {
      out += 'S';
      EXPECT_EQ(ft, mode);
    } else if (ft == 8) {
      EXPECT_EQ(n, 6);
      out += (f[5] & 0x10) != 0 ? 'U' : 'F';
      EXPECT_EQ((f[5] >> 1) & 7, mode & 7);  // the requested mode
    } else {
      EXPECT_EQ(n, 1);
      out += '-';
    }
  }
  amr_encoder_destroy(e);
  return out;
}

TEST(EncoderDtx, PausesBecomeSidAndEmptyFrames) {
  std::mt19937 rng(8);
  std::vector<Word16> silence(30 * L_FRAME, 0), loud;
  for (int i = 0; i < 30; i++) {
    std::vector<Word16> f = noise_frame(rng, 3000);
    loud.insert(loud.end(), f.begin(), f.end());
  }
  std::vector<Word16> talk_then_silence = loud;
  talk_then_silence.insert(talk_then_silence.end(), silence.begin(), silence.end());
  const std::string pause = "F--U-------U-------U";
  struct Case {
    const char* what;
    bool dtx;
    Mode mode;
    const std::vector<Word16>& pcm;
    std::string types;
  };
  const Case cases[] = {
      {"silence from the start: seven frames of hangover", true, MR122, silence,
       "SSSSSSS" + pause + "---"},
      // The VAD still hears the speech in the first silent frame (its energy
      // reaches 40 samples back), then seven frames of hangover follow.
      {"after speech", true, MR59, talk_then_silence,
       std::string(31, 'S') + "SSSSSSS" + pause + "--"},
      {"comfort noise requested without DTX", false, MRDTX, silence, pause + "-------U--"},
      {"DTX off: speech only", false, MR475, talk_then_silence, std::string(60, 'S')},
  };
  for (const Case& c : cases) EXPECT_EQ(encoder_types(c.dtx, c.mode, c.pcm), c.types) << c.what;
}

}  // namespace
