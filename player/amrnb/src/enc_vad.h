// Voice activity detection of the encoder (used with DTX on): a nine-band
// filter bank compared against a background noise estimate, helped by the
// tone, pitch and complex-signal detectors fed from the open-loop pitch search.
#pragma once

#include "common.h"

namespace amrnb {

constexpr int COMPLEN = 9;  // sub-bands of the filter bank

struct vadState1 {
  Word16 bckr_est[COMPLEN];   // background noise estimate
  Word16 ave_level[COMPLEN];  // averaged levels for the stationarity estimate
  Word16 old_level[COMPLEN];  // levels of the previous frame
  Word16 sub_level[COMPLEN];  // levels of the end of the previous frame
  Word16 a_data5[3][2];       // filter bank memories
  Word16 a_data3[5];

  Word16 burst_count;  // length of the current speech burst
  Word16 hang_count;   // hangover counter
  Word16 stat_count;   // stationarity counter

  // Flag histories, one bit per decision, the newest in bit 14.
  Word16 vadreg;  // intermediate VAD decisions
  Word16 pitch;   // pitch detections
  Word16 tone;    // tone detections
  Word16 complex_high;
  Word16 complex_low;

  Word16 oldlag_count, oldlag;  // pitch detection

  Word16 complex_hang_count;  // complex-signal hangover
  Word16 complex_hang_timer;  // frames of strongly complex signal

  Word16 best_corr_hp;  // high-passed correlation of the last frame, Q15

  Word16 speech_vad_decision;
  Word16 complex_warning;

  Word16 sp_burst_count;
  Word16 corr_hp_fast;  // smoothed best_corr_hp, Q15
};

void vad1_reset(vadState1* st);
// VAD decision (0 or 1) for the 160 samples at in_buf; the 40 samples before
// in_buf must be readable (the frame energy looks that far back).
Word16 vad1(vadState1* st, const Word16* in_buf, Flag* pOverflow);

// Hooks of the open-loop pitch search.
// Sets the tone flag of this half frame when t0 > 0.65 * t1 (correlation
// maximum against energy).
void vad_tone_detection(vadState1* st, Word32 t0, Word32 t1, Flag* pOverflow);
// Moves the tone flags on by one half frame; with one lag per frame by two,
// taking the skipped half as tonal.
void vad_tone_detection_update(vadState1* st, Word16 one_lag_per_frame);
// Pitch flag from the open-loop lags of the two half frames.
void vad_pitch_detection(vadState1* st, const Word16* T_op);
void vad_complex_detection_update(vadState1* st, Word16 best_corr_hp);

// Largest high-pass filtered normalised correlation over the lags
// (corr[-lag], as comp_corr leaves it), Q15.
Word16 hp_max(const Word32* corr, const Word16* scal_sig, Word16 L_frame, Word16 lag_max,
              Word16 lag_min, Flag* pOverflow);

}  // namespace amrnb
