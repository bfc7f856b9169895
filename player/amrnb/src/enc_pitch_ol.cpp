// Weighted speech and the open-loop pitch search.
#include "enc_vad.h"
#include "encoder.h"
#include "oper_32b.h"
#include "sum_bounds.h"

namespace amrnb {

namespace {
// As a Q15 fraction this is 27853 / 32768, or 0.85.
constexpr Word16 THRESHOLD = 27853;  // favours the shorter of two lags

// corr[-i] = correlation of the signal with itself delayed by i.
void comp_corr(const Word16* scal_sig, int L_frame, int lag_max, int lag_min, Word32* corr) {
  // Reads scal_sig from -lag_max up to L_frame - 1, so the caller must supply lag_max samples of
  // history. Results go to negative offsets: corr has to point lag_max entries into its array,
  // which puts the longest lag at the front.
  for (int i = lag_max; i >= lag_min; i--) {
    const Word16* p = scal_sig;
    const Word16* p1 = &scal_sig[-i];
    uint32_t t0 = 0;  // undoubled; the scaling keeps it in range
    // The sum is unsigned so that a carry past 31 bits has defined behaviour; the shift below
    // supplies the doubling that L_mac would give.
    for (int j = 0; j < L_frame; j++) t0 += static_cast<uint32_t>(static_cast<Word32>(p[j]) * p1[j]);
    corr[-i] = static_cast<Word32>(t0 << 1);
  }
}

// Finds the strongest correlation in one lag section and divides it by the square root of the
// delayed signal's energy, so that sections with different energies can be compared. Returns the
// lag and leaves the normalised maximum in *cor_max.
Word16 Lag_max(vadState1* vadSt, const Word32* corr, const Word16* scal_sig, Word16 scal_fac,
               int scal_flag, int L_frame, int lag_max, int lag_min, Word16* cor_max,
               Flag* pOverflow) {
  Word32 max = MIN_32;
  int p_max = lag_max;
  for (int i = lag_max; i >= lag_min; i--) {
    // Lags run downwards, so >= gives a tie to the shorter lag.
    if (corr[-i] >= max) {
      max = corr[-i];
      p_max = i;
    }
  }
  // The energy wraps; one past 2^31 goes on negative.
  Word32 t0 = static_cast<Word32>(static_cast<uint32_t>(2 * energy(&scal_sig[-p_max], L_frame)));
  // Has to run before the next line, which replaces the energy in t0 with its inverse square root.
  if (vadSt != nullptr) vad_tone_detection(vadSt, max, t0, pOverflow);
  t0 = Inv_sqrt(t0, pOverflow);
  if (scal_flag) t0 = L_shl(t0, 1);
  Word16 max_h, max_l, ener_h, ener_l;
  L_Extract(max, &max_h, &max_l, pOverflow);
  L_Extract(t0, &ener_h, &ener_l, pOverflow);
  t0 = Mpy_32(max_h, max_l, ener_h, ener_l, pOverflow);
  if (scal_flag) {
    // scal_fac is 3, 0 or -3 and the same for the three sections of a search, so their maxima stay
    // comparable.
    t0 = L_shr(t0, scal_fac);
    *cor_max = extract_h(L_shl(t0, 15));
  } else {
    *cor_max = extract_l(t0);
  }
  return static_cast<Word16>(p_max);
}

}  // namespace

void pre_big(Mode mode, const Word16* A_t, int frameOffset, const Word16* speech, Word16* mem_w,
             Word16* wsp, Flag* pOverflow) {
  Word16 Ap1[MP1], Ap2[MP1];
  const Word16* g1 = mode <= MR795 ? gamma1 : gamma1_12k2;
  // A_t holds one set of MP1 coefficients per subframe; a later half frame starts at the third
  // set.
  int aOffset = frameOffset > 0 ? 2 * MP1 : 0;
  for (int i = 0; i < 2; i++) {
    Weight_Ai(&A_t[aOffset], g1, Ap1, pOverflow);
    Weight_Ai(&A_t[aOffset], gamma2, Ap2, pOverflow);
    Residu(Ap1, &speech[frameOffset], &wsp[frameOffset], L_SUBFR, pOverflow);
    // Filters in place: the residual just written to wsp is the input and is overwritten. mem_w
    // links one subframe to the next, so they must be processed in order.
    Syn_filt(Ap2, &wsp[frameOffset], &wsp[frameOffset], L_SUBFR, mem_w, 1, pOverflow);
    aOffset += MP1;
    frameOffset += L_SUBFR;
  }
}

Word16 Pitch_ol(vadState1* vadSt, Mode mode, const Word16* signal, Word16 pit_min, Word16 pit_max,
                Word16 L_frame, int idx, Flag* pOverflow) {
  // Shifts the tone history before the searches below, because Lag_max sets the newest bit and may
  // do so from any of the three sections.
  if (vadSt != nullptr) vad_tone_detection_update(vadSt, mode == MR475 || mode == MR515 ? 1 : 0);
  Word16 scaled_signal[L_FRAME + PIT_MAX];
  Word32 corr[PIT_MAX + 1];
  Word16* scal_sig = &scaled_signal[pit_max];
  // A sum of non-negative terms: saturation only limits its final value.
  Word32 t0 = sat32(2 * energy(signal - pit_max, pit_max + L_frame));
  Word16 scal_fac;
  // MAX_32 means that the energy hit the limit. Three bits less amplitude divide the energy by 64.
  if (t0 == MAX_32) {
    for (int i = -pit_max; i < L_frame; i++) scal_sig[i] = shr_pos(signal[i], 3);
    scal_fac = 3;
  } else if (t0 < 1048576) {
    // No sample can clip here: a doubled energy below 1048576 keeps each magnitude at or below
    // 724, and 724 * 8 is 5792.
    for (int i = -pit_max; i < L_frame; i++) scal_sig[i] = shl(signal[i], 3, pOverflow);
    scal_fac = -3;
  } else {
    for (int i = -pit_max; i < L_frame; i++) scal_sig[i] = signal[i];
    scal_fac = 0;
  }
  Word32* corr_ptr = &corr[pit_max];
  comp_corr(scal_sig, L_frame, pit_max, pit_min, corr_ptr);

  // Three sections without lag multiples; the maxima are compared favouring
  // short lags.
  int scal_flag = mode == MR122 ? 1 : 0;
  Word16 max1, max2, max3;
  // With pit_min 20 the sections are pit_max to 80, 79 to 40 and 39 to 20, so twice the shortest
  // lag of a lower section already lies in a higher one.
  int j = pit_min * 4;
  Word16 p_max1 = Lag_max(vadSt, corr_ptr, scal_sig, scal_fac, scal_flag, L_frame, pit_max, j,
                          &max1, pOverflow);
  int i = j - 1;
  j = pit_min * 2;
  Word16 p_max2 =
      Lag_max(vadSt, corr_ptr, scal_sig, scal_fac, scal_flag, L_frame, i, j, &max2, pOverflow);
  i = j - 1;
  Word16 p_max3 =
      Lag_max(vadSt, corr_ptr, scal_sig, scal_fac, scal_flag, L_frame, i, pit_min, &max3,
              pOverflow);
  // best_corr_hp is replaced only when idx is 1; other calls leave the previous value in place.
  if (vadSt != nullptr && idx == 1)
    vad_complex_detection_update(
        vadSt, hp_max(corr_ptr, scal_sig, L_frame, pit_max, pit_min, pOverflow));
  // A shorter lag wins once it exceeds 85% of the longer lag's maximum. With max1 10000 the
  // product is 8500, so max2 must be at least 8501. max1 then takes the winner's value, and the
  // third section is measured against that.
  if (sub(mult(max1, THRESHOLD), max2) < 0) {
    max1 = max2;
    p_max1 = p_max2;
  }
  if (sub(mult(max1, THRESHOLD), max3) < 0) p_max1 = p_max3;
  return p_max1;
}

namespace {

Word16 Lag_max_wgh(vadState1* vadSt, const Word32* corr, const Word16* scal_sig, int L_frame,
                   int lag_max, int lag_min, Word16 old_lag, Word16 wght_flg, Word16* gain_flg,
                   Flag* pOverflow) {
  const Word16* ww = &corrweight[250];
  // The index equals 123 + i - old_lag, so the entry at 123 falls on the previous lag. With lags
  // from 20 to 143, an old_lag in that range keeps the index between 0 and 246.
  const Word16* we = &corrweight[123 + lag_max - old_lag];
  Word32 max = MIN_32;
  int p_max = lag_max;
  for (int i = lag_max; i >= lag_min; i--) {
    Word16 t0_h, t0_l;
    L_Extract(corr[-i], &t0_h, &t0_l, pOverflow);
    Word32 t0 = Mpy_32_16(t0_h, t0_l, *ww--, pOverflow);
    if (wght_flg > 0) {
      // Favour the neighbourhood of the previous lags.
      L_Extract(t0, &t0_h, &t0_l, pOverflow);
      t0 = Mpy_32_16(t0_h, t0_l, *we--, pOverflow);
    }
    if (t0 >= max) {
      max = t0;
      p_max = i;
    }
  }
  const Word16* p = scal_sig;
  const Word16* p1 = &scal_sig[-p_max];
  // The weights only choose the lag. The gain is worked out again from the unweighted signal, so
  // the weighting cannot bias the voicing flag or the tone detector.
  const int64_t e1 = 2 * energy(p1, L_frame);
  Word32 t1 = sat32(e1);
  Word32 t0 = 0;
  if (products_fit(2 * energy(p, L_frame), e1)) {
    for (int j = 0; j < L_frame; j++) t0 += static_cast<Word32>(p[j]) * p1[j];
    // Matches the doubling built into L_mac, so both branches yield the same scale.
    t0 *= 2;
  } else {
    for (int j = 0; j < L_frame; j++) t0 = L_mac(t0, p[j], p1[j], pOverflow);
  }
  if (vadSt != nullptr) {
    // The shift must come first, as the detection sets the newest bit of the history.
    vad_tone_detection_update(vadSt, 0);
    vad_tone_detection(vadSt, t0, t1, pOverflow);
  }
  // Set when the open-loop gain t0/t1 exceeds 0.4.
  *gain_flg = round(L_msu(t0, round(t1, pOverflow), 13107, pOverflow), pOverflow);
  return static_cast<Word16>(p_max);
}

}  // namespace

void Pitch_ol_wgh_reset(pitchOLWghtState* st) {
  // With wght_flg at 0 this lag has no influence on the weighting; it just gives the table pointer
  // a valid start.
  st->old_T0_med = 40;
  st->ada_w = 0;
  st->wght_flg = 0;
}

Word16 Pitch_ol_wgh(pitchOLWghtState* st, vadState1* vadSt, const Word16* signal, Word16 pit_min,
                    Word16 pit_max, Word16 L_frame, Word16* old_lags, Word16* ol_gain_flg,
                    int idx, Flag* pOverflow) {
  Word16 scaled_signal[L_FRAME + PIT_MAX];
  Word32 corr[PIT_MAX + 1];
  Word16* scal_sig = &scaled_signal[pit_max];
  // A sum of non-negative terms: saturation only limits its final value.
  Word32 t0 = sat32(2 * energy(signal - pit_max, pit_max + L_frame));
  if (t0 == MAX_32) {
    for (int i = -pit_max; i < L_frame; i++) scal_sig[i] = shr_pos(signal[i], 3);
  } else if (t0 < 1048576) {
    for (int i = -pit_max; i < L_frame; i++) scal_sig[i] = shl(signal[i], 3, pOverflow);
  } else {
    for (int i = -pit_max; i < L_frame; i++) scal_sig[i] = signal[i];
  }
  Word32* corr_ptr = &corr[pit_max];
  comp_corr(scal_sig, L_frame, pit_max, pit_min, corr_ptr);
  Word16 p_max1 = Lag_max_wgh(vadSt, corr_ptr, scal_sig, L_frame, pit_max, pit_min, st->old_T0_med,
                              st->wght_flg, &ol_gain_flg[idx], pOverflow);
  // The flag is a rounded difference and not 0 or 1, hence the test for a positive value. Voiced
  // lags enter the five-entry history, and their median becomes the centre of the next weighting.
  if (ol_gain_flg[idx] > 0) {
    for (int i = 4; i > 0; i--) old_lags[i] = old_lags[i - 1];
    old_lags[0] = p_max1;
    st->old_T0_med = gmed_n(old_lags, 5);
    st->ada_w = 32767;
  } else {
    st->old_T0_med = p_max1;
    // Decays by 0.9 per unvoiced call. From 32767 it drops below 9830 (0.3) on the twelfth such
    // call in a row, which turns the neighbourhood weighting off.
    st->ada_w = mult(st->ada_w, 29491);
  }
  st->wght_flg = st->ada_w < 9830 ? 0 : 1;
  if (vadSt != nullptr && idx == 1)
    vad_complex_detection_update(
        vadSt, hp_max(corr_ptr, scal_sig, L_frame, pit_max, pit_min, pOverflow));
  return p_max1;
}

void ol_ltp(pitchOLWghtState* st, Mode mode, const Word16* wsp, Word16* T_op, Word16* old_lags,
            Word16* ol_gain_flg, int idx, Flag* pOverflow, vadState1* vadSt) {
  // MR102 is left out because its search writes the flag of the current idx itself.
  if (mode != MR102) {
    ol_gain_flg[0] = 0;
    ol_gain_flg[1] = 0;
  }
  // These two modes search the whole frame with one lag; the others work on half frames.
  if (mode == MR475 || mode == MR515)
    *T_op = Pitch_ol(vadSt, mode, wsp, PIT_MIN, PIT_MAX, L_FRAME, idx, pOverflow);
  else if (mode <= MR795)
    *T_op = Pitch_ol(vadSt, mode, wsp, PIT_MIN, PIT_MAX, L_FRAME_BY2, idx, pOverflow);
  else if (mode == MR102)
    *T_op = Pitch_ol_wgh(st, vadSt, wsp, PIT_MIN, PIT_MAX, L_FRAME_BY2, old_lags, ol_gain_flg, idx,
                         pOverflow);
  else
    *T_op = Pitch_ol(vadSt, mode, wsp, PIT_MIN_MR122, PIT_MAX, L_FRAME_BY2, idx, pOverflow);
}

}  // namespace amrnb
