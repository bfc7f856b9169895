// Gain prediction and decoding, substitution of bad gains, and the
// background-noise measures of the decoder.
#include "decoder.h"
#include "oper_32b.h"

#include <cstdint>

namespace amrnb {

namespace {
// Seeds the prediction sum in gc_pred and so shares its scale, where 2^17 stands for one doubling
// of the gain; 783741 is about 5.98 doublings.
constexpr Word32 MEAN_ENER_MR122 = 783741L;
constexpr Word16 MIN_ENERGY = -14336;
constexpr Word16 MIN_ENERGY_MR122 = -2381;
}  // namespace

// Fills both energy histories, because gc_pred reads one for MR122 and the other for the remaining
// modes, and a change of mode must find usable values in either.
void gc_pred_reset(gc_predState* st) {
  for (int i = 0; i < 4; i++) {
    st->past_qua_en[i] = MIN_ENERGY;
    st->past_qua_en_MR122[i] = MIN_ENERGY_MR122;
  }
}

// Predicts the innovation gain as a base-two logarithm, with the integer part in exp_gcode0 and a
// 15-bit fraction in frac_gcode0. The result is a weighted sum of four past energies less the
// energy of the present code vector. The history is read but not changed, so the caller runs
// gc_pred_update afterwards. exp_en and frac_en are written for MR795 alone and may be null.
void gc_pred(gc_predState* st, Mode mode, const Word16* code, Word16* exp_gcode0,
             Word16* frac_gcode0, Word16* exp_en, Word16* frac_en, Flag* pOverflow) {
  // Energy of the code vector: each square loses its three low bits before
  // the sum, which is then scaled to the doubled form. The scaling wraps; an
  // energy that ends negative counts as the largest.
  uint32_t sum = 0;
  for (int i = 0; i < L_SUBFR; i++) sum += static_cast<uint32_t>((code[i] * code[i]) >> 3);
  Word32 ener_code = static_cast<Word32>(sum << 4);
  if (ener_code < 0) ener_code = MAX_32;
  Word16 exp, frac;
  if (mode == MR122) {
    // 26214 is 1/40 scaled by 2^20, so the energy sum becomes a mean per sample of a 40-sample
    // subframe.
    ener_code = L_mult(round(ener_code, pOverflow), 26214, pOverflow);
    Log2(ener_code, &exp, &frac, pOverflow);
    ener_code = L_Comp(sub(exp, 30), frac, pOverflow);
    Word32 ener = MEAN_ENER_MR122;
    for (int i = 0; i < 4; i++) ener = L_mac(ener, st->past_qua_en_MR122[i], pred_MR122[i], pOverflow);
    // The halving moves the sum from 2^17 to 2^16 per doubling, which puts the integer part in the
    // high half where L_Extract takes it.
    ener = L_shr(L_sub(ener, ener_code, pOverflow), 1);
    L_Extract(ener, exp_gcode0, frac_gcode0, pOverflow);
  } else {
    // Normalising first keeps the full precision of the energy; exp_code carries the shift into
    // Log2_norm, which accounts for it in the exponent.
    Word16 exp_code = norm_l(ener_code);
    ener_code = L_shl(ener_code, exp_code);
    Log2_norm(ener_code, exp_code, &exp, &frac, pOverflow);
    Word32 L_tmp = Mpy_32_16(exp, frac, -24660, pOverflow);
    if (mode == MR102) {
      L_tmp = L_mac(L_tmp, 16678, 64, pOverflow);
    } else if (mode == MR795) {
      if (frac_en != nullptr) *frac_en = extract_h(ener_code);
      if (exp_en != nullptr) *exp_en = sub(-11, exp_code);
      L_tmp = L_mac(L_tmp, 17062, 64, pOverflow);
    } else if (mode == MR74) {
      L_tmp = L_mac(L_tmp, 32588, 32, pOverflow);
    } else if (mode == MR67) {
      L_tmp = L_mac(L_tmp, 32268, 32, pOverflow);
    } else {
      L_tmp = L_mac(L_tmp, 16678, 64, pOverflow);
    }
    // Lifts the energy and the constant to the scale of the pred products. It has to come before
    // the loop, or the history terms would be shifted as well.
    L_tmp = L_shl(L_tmp, 10);
    for (int i = 0; i < 4; i++) L_tmp = L_mac(L_tmp, pred[i], st->past_qua_en[i], pOverflow);
    Word16 gcode0 = extract_h(L_tmp);
    // Turns decibels into a base-two logarithm: 5443 / 32768 is about 0.1661, which is log2(10) /
    // 20. With gcode0 = 1541 (6.02 dB in steps of 1/256) the product is 16775326, and the shift by
    // 8 leaves 65528: exponent 0 and fraction 32764, a gain just under 2. MR74 has its own
    // slightly smaller factor, so merging the branches would change its output.
    if (mode == MR74)
      L_tmp = L_mult(gcode0, 5439, pOverflow);
    else
      L_tmp = L_mult(gcode0, 5443, pOverflow);
    L_tmp = L_shr(L_tmp, 8);
    L_Extract(L_tmp, exp_gcode0, frac_gcode0, pOverflow);
  }
}

// Puts the newest energies at index 0, where pred[0] and pred_MR122[0] weight them. It must follow
// gc_pred for the same subframe, or the subframe would be predicted from its own correction.
void gc_pred_update(gc_predState* st, Word16 qua_ener_MR122, Word16 qua_ener) {
  // Goes from the old end down; counting upwards would copy entry 0 over the whole history.
  for (int i = 3; i > 0; i--) {
    st->past_qua_en[i] = st->past_qua_en[i - 1];
    st->past_qua_en_MR122[i] = st->past_qua_en_MR122[i - 1];
  }
  st->past_qua_en_MR122[0] = qua_ener_MR122;
  st->past_qua_en[0] = qua_ener;
}

void gc_pred_average_limited(gc_predState* st, Word16* ener_avg_MR122, Word16* ener_avg) {
  Word16 av = 0;
  for (int i = 0; i < 4; i++) av = add(av, st->past_qua_en_MR122[i]);
  // 8192 is a quarter in Q15: four reset values of -2381 add up to -9524 and give -2381 back.
  av = mult(av, 8192);
  if (av < MIN_ENERGY_MR122) av = MIN_ENERGY_MR122;
  *ener_avg_MR122 = av;
  av = 0;
  for (int i = 0; i < 4; i++) av = add(av, st->past_qua_en[i]);
  av = mult(av, 8192);
  if (av < MIN_ENERGY) av = MIN_ENERGY;
  *ener_avg = av;
}

Word16 d_gain_pitch(Mode mode, Word16 index) {
  // MR122 drops the two low bits of the table value, so 9830 would become 9828.
  if (mode == MR122) return static_cast<Word16>((qua_gain_pitch[index] >> 2) << 2);
  return qua_gain_pitch[index];
}

// Decodes a gain that has its own index: the table row holds a correction factor for the predicted
// gain, followed by the two energies for the history. The prediction comes first and the history
// update last.
void d_gain_code(gc_predState* pred_state, Mode mode, Word16 index, const Word16* code,
                 Word16* gain_code, Flag* pOverflow) {
  Word16 exp, frac;
  gc_pred(pred_state, mode, code, &exp, &frac, nullptr, nullptr, pOverflow);
  // The mask keeps the row within 32 entries of three words, so index 33 would read row 1.
  const Word16* p = &qua_gain_code[(index & 31) * 3];
  if (mode == MR122) {
    Word16 gcode0 = extract_l(Pow2(exp, frac, pOverflow));
    gcode0 = shl(gcode0, 4, pOverflow);
    *gain_code = shl(mult(gcode0, p[0]), 1, pOverflow);
  } else {
    // Only the fraction goes through Pow2, with a fixed exponent of 14, which gives a mantissa of
    // full precision; the real exponent enters through the shift below. With p[0] = 2048, exp = 5
    // and frac = 0, the product 67108864 shifted right by 4 has 64 in its high half.
    Word16 gcode0 = extract_l(Pow2(14, frac, pOverflow));
    Word32 L_tmp = L_mult(p[0], gcode0, pOverflow);
    L_tmp = L_shr(L_tmp, sub(9, exp));
    *gain_code = extract_h(L_tmp);
  }
  gc_pred_update(pred_state, p[1], p[2]);
}

// Decodes pitch and code gain from one joint index. Rows hold pitch gain, code gain factor and the
// two history energies, except in MR475, where the energies are worked out from the factor.
// evenSubfr matters for MR475 alone and has to be 0 or 1.
void Dec_gain(gc_predState* pred_state, Mode mode, Word16 index, const Word16* code,
              Word16 evenSubfr, Word16* gain_pit, Word16* gain_cod, Flag* pOverflow) {
  Word16 g_code, qua_ener, qua_ener_MR122, exp, frac;
  int idx = index * 4;
  if (mode == MR102 || mode == MR74 || mode == MR67) {
    const Word16* p = &table_gain_highrates[idx];
    *gain_pit = p[0];
    g_code = p[1];
    qua_ener_MR122 = p[2];
    qua_ener = p[3];
  } else if (mode == MR475) {
    // An MR475 row of four words serves two subframes: evenSubfr = 1 reads the first pair and 0
    // the second.
    idx += (1 - evenSubfr) * 2;
    const Word16* p = &table_gain_MR475[idx];
    *gain_pit = p[0];
    g_code = p[1];
    // The logarithm of the factor replaces the missing table energies. A factor of 4096 is unity,
    // hence the 12 taken from the exponent. For 8192, exp becomes 1 and frac 0, giving
    // qua_ener_MR122 = 1024 and qua_ener = 6165, which is 6.02 dB in steps of 1/1024.
    Log2(L_deposit_l(g_code), &exp, &frac, pOverflow);
    exp = sub(exp, 12);
    qua_ener_MR122 = add(shr_r(frac, 5, pOverflow), shl(exp, 10, pOverflow));
    Word32 L_tmp = Mpy_32_16(exp, frac, 24660, pOverflow);
    qua_ener = round(L_shl(L_tmp, 13), pOverflow);
  } else {
    const Word16* p = &table_gain_lowrates[idx];
    *gain_pit = p[0];
    g_code = p[1];
    qua_ener_MR122 = p[2];
    qua_ener = p[3];
  }
  gc_pred(pred_state, mode, code, &exp, &frac, nullptr, nullptr, pOverflow);
  Word16 gcode0 = extract_l(Pow2(14, frac, pOverflow));
  Word32 L_tmp = L_mult(g_code, gcode0, pOverflow);
  // Shifts by one more than d_gain_code, since the factors here carry one more fractional bit.
  L_tmp = L_shr(L_tmp, sub(10, exp));
  *gain_cod = extract_h(L_tmp);
  gc_pred_update(pred_state, qua_ener_MR122, qua_ener);
}

// With past_gain_pit at 0, a concealment before the first update yields a gain of 0, whatever the
// median of pbuf.
void ec_gain_pitch_reset(ec_gain_pitchState* st) {
  for (int i = 0; i < 5; i++) st->pbuf[i] = 1640;
  st->past_gain_pit = 0;
  st->prev_gp = 16384;
}

// Conceals a lost pitch gain: the median of the last five, no higher than the latest one, scaled
// by pdown[state]. The median keeps a single outlier from steering the result. State must be a
// valid index of pdown. The history is not touched here; ec_gain_pitch_update does that.
void ec_gain_pitch(ec_gain_pitchState* st, Word16 state, Word16* gain_pitch) {
  Word16 tmp = gmed_n(st->pbuf, 5);
  if (tmp > st->past_gain_pit) tmp = st->past_gain_pit;
  *gain_pitch = mult(tmp, pdown[state]);
}

// Runs for good and bad frames alike, so concealed gains enter the history and a long loss keeps
// lowering the next estimate. It may change the caller's gain.
void ec_gain_pitch_update(ec_gain_pitchState* st, Word16 bfi, Word16 prev_bf, Word16* gain_pitch) {
  if (bfi == 0) {
    // The first good frame after a bad one may not exceed the last good gain: with prev_gp = 9000,
    // a decoded 15000 is cut to 9000.
    if (prev_bf != 0 && *gain_pitch > st->prev_gp) *gain_pitch = st->prev_gp;
    st->prev_gp = *gain_pitch;
  }
  st->past_gain_pit = *gain_pitch;
  // The history is held to 16384, unity in Q14, while prev_gp and the caller's gain keep the
  // larger value.
  if (st->past_gain_pit > 16384) st->past_gain_pit = 16384;
  for (int i = 1; i < 5; i++) st->pbuf[i - 1] = st->pbuf[i];
  st->pbuf[4] = st->past_gain_pit;
}

void ec_gain_code_reset(ec_gain_codeState* st) {
  for (int i = 0; i < 5; i++) st->gbuf[i] = 1;
  st->past_gain_code = 0;
  st->prev_gc = 1;
}

// Conceals a lost code gain in the way of ec_gain_pitch, and also advances the predictor, since
// neither d_gain_code nor Dec_gain does so for this subframe.
void ec_gain_code(ec_gain_codeState* st, gc_predState* pred_state, Word16 state,
                  Word16* gain_code) {
  Word16 tmp = gmed_n(st->gbuf, 5);
  if (tmp > st->past_gain_code) tmp = st->past_gain_code;
  *gain_code = mult(tmp, cdown[state]);
  Word16 qua_ener_MR122, qua_ener;
  gc_pred_average_limited(pred_state, &qua_ener_MR122, &qua_ener);
  gc_pred_update(pred_state, qua_ener_MR122, qua_ener);
}

// Mirrors ec_gain_pitch_update, but stores the gain without an upper limit.
void ec_gain_code_update(ec_gain_codeState* st, Word16 bfi, Word16 prev_bf, Word16* gain_code) {
  if (bfi == 0) {
    if (prev_bf != 0 && *gain_code > st->prev_gc) *gain_code = st->prev_gc;
    st->prev_gc = *gain_code;
  }
  st->past_gain_code = *gain_code;
  for (int i = 1; i < 5; i++) st->gbuf[i - 1] = st->gbuf[i];
  st->gbuf[4] = *gain_code;
}

void Bgn_scd_reset(Bgn_scdState* st) {
  Set_zero(st->frameEnergyHist, L_ENERGYHIST);
  st->bgHangover = 0;
}

// Judges whether the frame is background noise from its energy and the energy history, and then
// updates voicedHangover from the pitch gains. ltpGainHist must hold nine values. The return value
// and both counters steer the smoothing in Cb_gain_average and Ex_ctrl.
Word16 Bgn_scd(Bgn_scdState* st, const Word16* ltpGainHist, const Word16* speech,
               Word16* voicedHangover, Flag* pOverflow) {
  constexpr Word16 FRAMEENERGYLIMIT = 17578;
  constexpr Word16 LOWERNOISELIMIT = 20;
  constexpr Word16 UPPERNOISELIMIT = 1953;
  Word32 s = 0;
  for (int i = 0; i < L_FRAME; i++) s = L_mac(s, speech[i], speech[i], pOverflow);
  s = L_shl(s, 2);
  Word16 currEnergy = extract_h(s);
  Word16 frameEnergyMin = 32767;
  for (int i = 0; i < L_ENERGYHIST; i++)
    if (st->frameEnergyHist[i] < frameEnergyMin) frameEnergyMin = st->frameEnergyHist[i];
  // Sixteen times the quietest frame on record is the level below which a frame passes as noise; a
  // minimum of 100 gives 1600.
  Word16 noiseFloor = shl(frameEnergyMin, 4, pOverflow);
  Word16 maxEnergy = st->frameEnergyHist[0];
  // Leaves out the four newest frames, so the test below needs sound above the lower limit further
  // back.
  for (int i = 1; i < L_ENERGYHIST - 4; i++)
    if (maxEnergy < st->frameEnergyHist[i]) maxEnergy = st->frameEnergyHist[i];
  Word16 maxEnergyLastPart = st->frameEnergyHist[2 * L_ENERGYHIST / 3];
  for (int i = 2 * L_ENERGYHIST / 3 + 1; i < L_ENERGYHIST; i++)
    if (maxEnergyLastPart < st->frameEnergyHist[i]) maxEnergyLastPart = st->frameEnergyHist[i];
  Word16 inbgNoise = 0;
  if (maxEnergy > LOWERNOISELIMIT && currEnergy < FRAMEENERGYLIMIT &&
      currEnergy > LOWERNOISELIMIT &&
      (currEnergy < noiseFloor || maxEnergyLastPart < UPPERNOISELIMIT)) {
    // Counts noise frames in a row up to 30; one failing frame sets the count back to zero.
    if (add(st->bgHangover, 1) > 30)
      st->bgHangover = 30;
    else
      st->bgHangover = add(st->bgHangover, 1);
  } else {
    st->bgHangover = 0;
  }
  // Needs a second noise frame in a row, so one quiet frame does not switch the result.
  if (st->bgHangover > 1) inbgNoise = 1;
  // The history moves after the decision, so the frame has not been compared with its own energy.
  for (int i = 0; i < L_ENERGYHIST - 1; i++) st->frameEnergyHist[i] = st->frameEnergyHist[i + 1];
  st->frameEnergyHist[L_ENERGYHIST - 1] = currEnergy;
  // The longer the noise lasts, the higher the pitch gain must be to count as voiced: 0.85, 0.95,
  // then about 1.0 in Q14. Beyond 20 frames the median spans nine gains instead of five.
  Word16 ltpLimit = 13926;
  if (st->bgHangover > 8) ltpLimit = 15565;
  if (st->bgHangover > 15) ltpLimit = 16383;
  Word16 prevVoiced = 0;
  if (gmed_n(&ltpGainHist[4], 5) > ltpLimit) prevVoiced = 1;
  if (st->bgHangover > 20) prevVoiced = gmed_n(ltpGainHist, 9) > ltpLimit ? 1 : 0;
  if (prevVoiced) {
    *voicedHangover = 0;
  } else {
    Word16 temp = add(*voicedHangover, 1);
    *voicedHangover = temp > 10 ? 10 : temp;
  }
  return inbgNoise;
}

void Cb_gain_average_reset(Cb_gain_averageState* st) {
  Set_zero(st->cbGainHistory, L_CBGAINHIST);
  st->hangVar = 0;
  st->hangCount = 0;
}

// Smooths the code gain in stationary noise by blending it with its recent mean. The spectral
// distance from the average sets the blend. History and counters advance in modes that return the
// gain unchanged too, so they are current when the mode changes.
Word16 Cb_gain_average(Cb_gain_averageState* st, Mode mode, Word16 gain_code, const Word16* lsp,
                       const Word16* lspAver, Word16 bfi, Word16 prev_bf, Word16 pdfi,
                       Word16 prev_pdf, Word16 inBackgroundNoise, Word16 voicedHangover,
                       Flag* pOverflow) {
  Word16 cbGainMix = gain_code;
  for (int i = 0; i < L_CBGAINHIST - 1; i++) st->cbGainHistory[i] = st->cbGainHistory[i + 1];
  st->cbGainHistory[L_CBGAINHIST - 1] = gain_code;

  Word16 tmp[M];
  for (int i = 0; i < M; i++) {
    Word16 tmp1 = abs_s(sub(lspAver[i], lsp[i]));
    // One bit less than full normalisation keeps the numerator below the normalised divisor, as
    // div_s requires; lspAver[i] has to be positive.
    Word16 shift1 = sub(norm_s(tmp1), 1);
    tmp1 = shl(tmp1, shift1, pOverflow);
    Word16 shift2 = norm_s(lspAver[i]);
    Word16 tmp2 = shl(lspAver[i], shift2, pOverflow);
    tmp[i] = div_s(tmp1, tmp2);
    // Undoes both normalisations and leaves the ratio in Q13. For an average of 8000 and a
    // difference of 400, the shifts are 5 and 2, the quotient is 13107, and 13107 >> 5 = 409, or
    // 0.05.
    Word16 shift = sub(add(2, shift1), shift2);
    if (shift >= 0)
      tmp[i] = shr(tmp[i], shift, pOverflow);
    else
      tmp[i] = shl(tmp[i], negate(shift), pOverflow);
  }
  Word16 diff = tmp[0];
  for (int i = 1; i < M; i++) diff = add(diff, tmp[i]);

  if (diff > 5325)
    st->hangVar = add(st->hangVar, 1);
  else
    st->hangVar = 0;
  // More than ten distant spectra in a row count as a change of signal and restart the 40-call
  // wait before smoothing.
  if (st->hangVar > 10) st->hangCount = 0;

  const bool low_modes = mode == MR475 || mode == MR515 || mode == MR59;
  if (mode <= MR67 || mode == MR102) {
    Word16 bgMix;
    Word16 threshold =
        (((pdfi != 0 && prev_pdf != 0) || bfi != 0 || prev_bf != 0) && voicedHangover > 1 &&
         inBackgroundNoise != 0 && low_modes)
            ? 4506
            : 3277;
    // Builds a ramp in Q13: at the threshold or below, the mean alone is used, and from 2048 above
    // it the gain alone. A diff of 4301 against 3277 gives 1024 and bgMix = 4096, an even blend.
    Word16 tmp_diff = sub(diff, threshold);
    Word16 tmp1 = tmp_diff > 0 ? tmp_diff : 0;
    if (2048 < tmp1)
      bgMix = 8192;
    else
      bgMix = shl(tmp1, 2, pOverflow);
    if (st->hangCount < 40 || diff > 5325) bgMix = 8192;

    // The weights are 1/5 here and 1/7 below, in Q15. They add up to one for a history of seven
    // entries, so a new L_CBGAINHIST needs new weights.
    Word32 L_sum = L_mult(6554, st->cbGainHistory[2], pOverflow);
    for (int i = 3; i < L_CBGAINHIST; i++) L_sum = L_mac(L_sum, 6554, st->cbGainHistory[i], pOverflow);
    Word16 cbGainMean = round(L_sum, pOverflow);
    if ((bfi != 0 || prev_bf != 0) && inBackgroundNoise != 0 && low_modes) {
      L_sum = L_mult(4681, st->cbGainHistory[0], pOverflow);
      for (int i = 1; i < L_CBGAINHIST; i++)
        L_sum = L_mac(L_sum, 4681, st->cbGainHistory[i], pOverflow);
      cbGainMean = round(L_sum, pOverflow);
    }
    // Computes bgMix * gain + (1 - bgMix) * mean, with 8192 as one; the shift by 2 restores the
    // scale.
    L_sum = L_mult(bgMix, cbGainMix, pOverflow);
    L_sum = L_mac(L_sum, 8192, cbGainMean, pOverflow);
    L_sum = L_msu(L_sum, bgMix, cbGainMean, pOverflow);
    cbGainMix = round(L_shl(L_sum, 2), pOverflow);
  }
  st->hangCount = add(st->hangCount, 1);
  return cbGainMix;
}

// Raises the excitation of a subframe whose energy dips below the recent median, towards a capped
// target. exEnergyHist must hold nine values, of which index 8 is taken as the latest.
void Ex_ctrl(Word16* excitation, Word16 excEnergy, const Word16* exEnergyHist,
             Word16 voicedHangover, Word16 prevBFI, Word16 carefulFlag, Flag* pOverflow) {
  Word16 avgEnergy = gmed_n(exEnergyHist, 9);
  Word16 prevEnergy = shr_pos(add(exEnergyHist[7], exEnergyHist[8]), 1);
  if (exEnergyHist[8] < prevEnergy) prevEnergy = exEnergyHist[8];
  // Energies of 5 or less are left alone, which also keeps zero away from the division.
  if (excEnergy < avgEnergy && excEnergy > 5) {
    Word16 testEnergy = shl(prevEnergy, 2, pOverflow);
    // The target is held to four times the previous energy, or three times shortly after voicing
    // or a bad frame.
    if (voicedHangover < 7 || prevBFI != 0) testEnergy = sub(testEnergy, prevEnergy);
    if (avgEnergy > testEnergy) avgEnergy = testEnergy;
    Word16 exp = norm_s(excEnergy);
    excEnergy = shl(excEnergy, exp, pOverflow);
    // The divisor is at least 16384 after normalising, so 16383 meets the numerator limit of
    // div_s.
    excEnergy = div_s(16383, excEnergy);
    Word32 t0 = L_mult(avgEnergy, excEnergy, pOverflow);
    // Gives the factor in Q10. For energy 100 and target 200, exp is 8, the quotient 20970, and
    // 8388000 >> 12 = 2047, about 2.0. The careful limit of 3072 is thus a factor of 3.
    t0 = L_shr(t0, sub(20, exp));
    if (t0 > 32767) t0 = 32767;
    Word16 scaleFactor = extract_l(t0);
    if (carefulFlag != 0 && scaleFactor > 3072) scaleFactor = 3072;
    for (int i = 0; i < L_SUBFR; i++) {
      t0 = L_mult(scaleFactor, excitation[i], pOverflow);
      t0 = L_shr(t0, 11);
      excitation[i] = extract_l(t0);
    }
  }
}

void ph_disp_reset(ph_dispState* st) {
  Set_zero(st->gainMem, PHDGAINMEMSIZE);
  st->prevState = 0;
  st->prevCbGain = 0;
  st->lockFull = 0;
  st->onset = 0;
}

void ph_disp_lock(ph_dispState* st) { st->lockFull = 1; }
void ph_disp_release(ph_dispState* st) { st->lockFull = 0; }

// Spreads the sparse innovation pulses over the subframe when the pitch gain is low, then forms
// the total excitation in x. impNr selects the strength: 0 uses the low filter, 1 the middle one
// and 2 none. The state is updated before the mode test, so it stays current in modes without
// spreading.
void ph_disp(ph_dispState* st, Mode mode, Word16* x, Word16 cbGain, Word16 ltpGain, Word16* inno,
             Word16 pitch_fac, Word16 tmp_shift, Flag* pOverflow) {
  constexpr Word16 PHDTHR1LTP = 9830;
  constexpr Word16 PHDTHR2LTP = 14746;
  constexpr Word16 ONFACTPLUS1 = 16384;
  constexpr Word16 ONLENGTH = 2;
  for (int i = PHDGAINMEMSIZE - 1; i > 0; i--) st->gainMem[i] = st->gainMem[i - 1];
  st->gainMem[0] = ltpGain;

  Word16 impNr;
  if (ltpGain < PHDTHR2LTP)
    impNr = ltpGain > PHDTHR1LTP ? 1 : 0;
  else
    impNr = 2;

  // Yields twice the previous code gain: 300 gives 600, so 601 starts an onset, which then holds
  // for this call and the next.
  Word16 tmp1 = round(L_shl(L_mult(st->prevCbGain, ONFACTPLUS1, pOverflow), 2), pOverflow);
  if (cbGain > tmp1) {
    st->onset = ONLENGTH;
  } else if (st->onset > 0) {
    st->onset = sub(st->onset, 1);
  }
  if (st->onset == 0) {
    Word16 i1 = 0;
    for (int i = 0; i < PHDGAINMEMSIZE; i++)
      if (st->gainMem[i] < PHDTHR1LTP) i1 = add(i1, 1);
    if (i1 > 2) impNr = 0;
  }
  // Without an onset, impNr may climb by one step per call: from state 0, a wanted 2 becomes 1.
  if (impNr > add(st->prevState, 1) && st->onset == 0) impNr = sub(impNr, 1);
  if (impNr < 2 && st->onset > 0) impNr = add(impNr, 1);
  if (cbGain < 10) impNr = 2;
  // The lock comes last so that it overrides the choices above, even the one for a tiny code gain.
  if (st->lockFull == 1) impNr = 0;
  st->prevState = impNr;
  st->prevCbGain = cbGain;

  if (mode != MR122 && mode != MR102 && mode != MR74 && impNr < 2) {
    Word16 inno_sav[L_SUBFR];
    Word16 ps_poss[L_SUBFR];
    int nze = 0;
    for (int i = 0; i < L_SUBFR; i++) {
      if (inno[i] != 0) ps_poss[nze++] = static_cast<Word16>(i);
      inno_sav[i] = inno[i];
      // inno is cleared because it now collects the filtered output; the pulses live on in
      // inno_sav.
      inno[i] = 0;
    }
    const Word16* ph_imp;
    if (mode == MR795)
      ph_imp = impNr == 0 ? ph_imp_low_MR795 : ph_imp_mid_MR795;
    else
      ph_imp = impNr == 0 ? ph_imp_low : ph_imp_mid;
    for (int n = 0; n < nze; n++) {
      int ppos = ps_poss[n];
      int j = 0;
      // Circular convolution: a pulse at position 3 puts ph_imp[0] at sample 3, and samples 0 to 2
      // take the last three filter values. The filter therefore needs L_SUBFR entries.
      for (int i = ppos; i < L_SUBFR; i++) inno[i] = add(inno[i], mult(inno_sav[ppos], ph_imp[j++]));
      for (int i = 0; i < ppos; i++) inno[i] = add(inno[i], mult(inno_sav[ppos], ph_imp[j++]));
    }
  }
  for (int i = 0; i < L_SUBFR; i++) {
    // Both products share tmp_shift, so pitch_fac and cbGain must arrive in matching scales.
    Word32 L_temp = L_mult(x[i], pitch_fac, pOverflow);
    L_temp = L_mac(L_temp, inno[i], cbGain, pOverflow);
    L_temp = L_shl(L_temp, tmp_shift);
    x[i] = round(L_temp, pOverflow);
  }
}

}  // namespace amrnb
