// Gain quantisation of the encoder: the joint pitch/code gain quantisers, the
// MR475 subframe-pair quantiser, the MR795 quantisers with the gain adaptor,
// and the scalar code gain quantiser of MR122.
#include "cod_amr.h"
#include "oper_32b.h"

namespace amrnb {

namespace {

// Entry counts of the gain tables, not array lengths. A qua_gain_code entry is three words (gain
// factor, log2 error, 20*log10 error); entries of the other tables are four words, so each search
// multiplies its index by the matching stride.
constexpr int NB_QUA_CODE = 32;
constexpr int VQ_SIZE_HIGHRATES = 128;
constexpr int VQ_SIZE_LOWRATES = 64;
constexpr int MR475_VQ_SIZE = 256;

// Limits of the code gain prediction error (0.0251 .. 7.81), log2 and
// 20*log10 forms, Q10.
constexpr Word16 MIN_QUA_ENER_MR122 = -5443;
constexpr Word16 MIN_QUA_ENER = -32768;
constexpr Word16 MAX_QUA_ENER_MR122 = 3037;
constexpr Word16 MAX_QUA_ENER = 18284;

// The LTP coding gain compared with these is a log2 of an energy ratio in Q13, so 2721 / 8192 =
// 0.332 stands for 1 dB and 5443 for 2 dB.
constexpr Word16 LTP_GAIN_THR1 = 2721;  // 1 / (10 log10 2), Q13
constexpr Word16 LTP_GAIN_THR2 = 5443;  // 2 / (10 log10 2), Q13

// Adds (hi, lo) * n to L_32, where the pair stands for hi * 65536 + lo * 2. The low half adds only
// its truncated product, so the result depends on the order of these steps and must not be folded
// into one 64-bit multiplication.
Word32 Mac_32_16(Word32 L_32, Word16 hi, Word16 lo, Word16 n, Flag* pOverflow) {
  L_32 = L_mac(L_32, hi, n, pOverflow);
  return L_mac(L_32, mult(lo, n), 1, pOverflow);
}

// Distance of one gain table entry: Mpy_32_16(hi[0], lo[0], n[0]) followed
// by Mac_32_16 of the other terms.
template <int kTerms>
inline Word32 gain_dist(const Word16* hi, const Word16* lo, const Word16* n, Flag* pOverflow) {
  Word32 L = Mpy_32_16(hi[0], lo[0], n[0], pOverflow);
  for (int k = 1; k < kTerms; k++) L = Mac_32_16(L, hi[k], lo[k], n[k], pOverflow);
  return L;
}

// Adds the product of two split 32-bit numbers. The product of the two low halves is dropped,
// being below the precision kept here.
Word32 Mac_32(Word32 L_32, Word16 hi1, Word16 lo1, Word16 hi2, Word16 lo2, Flag* pOverflow) {
  L_32 = L_mac(L_32, hi1, hi2, pOverflow);
  L_32 = L_mac(L_32, mult(hi1, lo2), 1, pOverflow);
  return L_mac(L_32, mult(lo1, hi2), 1, pOverflow);
}

// Scales the five fractions to a common exponent (the largest plus one) in
// double precision.
void scale_coeffs(const Word16* frac, const Word16* exp_max, int n, Word16 e_max, Word16* coeff,
                  Word16* coeff_lo, Flag* pOverflow) {
  // With e_max one above the largest exponent, every fraction is shifted right by at least one
  // bit, which leaves headroom for the sum of the error terms. For exponents 3 and 1, e_max is 4
  // and the shifts are 1 and 3.
  for (int i = 0; i < n; i++) {
    Word16 j = sub(e_max, exp_max[i]);
    // A shift of 31 or more leaves 0, of a negative fraction too.
    Word32 L_tmp = j >= 31 ? 0 : L_shr(L_deposit_h(frac[i]), j);
    L_Extract(L_tmp, &coeff[i], &coeff_lo[i], pOverflow);
  }
}

// Exponents of the five error terms for a code gain scaled by 2^exp_code.
void term_exponents(const Word16* exp_coeff, Word16 exp_code, Word16* exp_max, Flag* pOverflow) {
  // The terms are, in order, pitch gain squared, pitch gain, code gain squared, code gain and the
  // product of both gains. Pitch gains are Q14 and mult() of two of them is Q13, hence 14 and 13.
  // The squared code gain takes exp_code twice, plus 15 for the bits mult() drops. An exp_code of
  // -3 adds 9, -3 and -2 to the last three.
  exp_max[0] = sub(exp_coeff[0], 13);
  exp_max[1] = sub(exp_coeff[1], 14);
  exp_max[2] = add(exp_coeff[2], add(15, shl(exp_code, 1, pOverflow)));
  exp_max[3] = add(exp_coeff[3], exp_code);
  exp_max[4] = add(exp_coeff[4], add(1, exp_code));
}

// Turns one subframe's half of the winning table entry into gains and feeds the quantised
// prediction error back into pred_st. It changes the predictor, so a later prediction from the
// same state sees this subframe.
void MR475_quant_store_results(gc_predState* pred_st, const Word16* p, Word16 gcode0,
                               Word16 exp_gcode0, Word16* gain_pit, Word16* gain_cod,
                               Flag* pOverflow) {
  *gain_pit = p[0];
  Word16 g_code = p[1];
  Word32 L_tmp = L_mult(g_code, gcode0, pOverflow);
  // The factor is Q12 and gcode0 a Q14 mantissa whose exponent is applied only here, which gives a
  // Q1 gain. Factor 4096 (1.0), gcode0 16384 and exp_gcode0 5 give 2^27, shifted by 5 to 2^22,
  // whose high word is 64, or 32 in Q1.
  L_tmp = L_shr(L_tmp, sub(10, exp_gcode0));
  *gain_cod = extract_h(L_tmp);

  // Predictor update: log2 and 20*log10 of the gain factor (Q12).
  Word16 exp, frac;
  Log2(L_deposit_l(g_code), &exp, &frac, pOverflow);
  // Taking off 12 removes the Q12 scale of the factor. A factor of 8192 (2.0) has log2 13, so exp
  // becomes 1 and the two Q10 errors are 1024 and 6165 (6.02 dB).
  exp = sub(exp, 12);
  Word16 qua_ener_MR122 = add(shr_r(frac, 5, pOverflow), shl(exp, 10, pOverflow));
  L_tmp = Mpy_32_16(exp, frac, 24660, pOverflow);
  Word16 qua_ener = round(L_shl(L_tmp, 13), pOverflow);
  gc_pred_update(pred_st, qua_ener_MR122, qua_ener);
}

// Joint search of three pitch gain candidates with all 32 code gain factors. It minimises the
// weighted error from the five terms and returns both gains, both indices and the two forms of the
// prediction error for the predictor update.
void MR795_gain_code_quant3(Word16 exp_gcode0, Word16 gcode0, const Word16* g_pitch_cand,
                            const Word16* g_pitch_cind, const Word16* frac_coeff,
                            const Word16* exp_coeff, Word16* gain_pit, Word16* gain_pit_ind,
                            Word16* gain_cod, Word16* gain_cod_ind, Word16* qua_ener_MR122,
                            Word16* qua_ener, Flag* pOverflow) {
  Word16 exp_max[5], coeff[5], coeff_lo[5];
  // The offset is 10 here and 11 in Qua_gain because the factors of qua_gain_code are Q11, not
  // Q12. The final shift of 9 instead of 10 follows from the same difference.
  term_exponents(exp_coeff, sub(exp_gcode0, 10), exp_max, pOverflow);
  Word16 e_max = exp_max[0];
  for (int i = 1; i < 5; i++)
    if (exp_max[i] > e_max) e_max = exp_max[i];
  e_max = add(e_max, 1);
  scale_coeffs(frac_coeff, exp_max, 5, e_max, coeff, coeff_lo, pOverflow);

  // A candidate must be strictly below the minimum to win. If every distance saturates at MAX_32,
  // pitch candidate 0 and code entry 0 stay selected.
  Word32 dist_min = MAX_32;
  int cod_ind = 0, pit_ind = 0;
  // Pitch candidates outermost: of equal distances the lower pitch gain wins.
  for (int j = 0; j < 3; j++) {
    for (int i = 0; i < NB_QUA_CODE; i++) {
      Word16 g_code = mult(qua_gain_code[3 * i], gcode0);
      Word16 g_pitch = g_pitch_cand[j];
      Word16 g2_pitch = mult(g_pitch, g_pitch);
      Word16 g2_code_h, g2_code_l, g_pit_cod_h, g_pit_cod_l;
      L_Extract(L_mult(g_code, g_code, pOverflow), &g2_code_h, &g2_code_l, pOverflow);
      L_Extract(L_mult(g_code, g_pitch, pOverflow), &g_pit_cod_h, &g_pit_cod_l, pOverflow);
      // The energy of the target itself is left out, as it is the same for every candidate. The
      // distance may therefore be negative, and only its order matters.
      Word32 L_tmp = Mpy_32_16(coeff[0], coeff_lo[0], g2_pitch, pOverflow);
      L_tmp = Mac_32_16(L_tmp, coeff[1], coeff_lo[1], g_pitch, pOverflow);
      L_tmp = Mac_32(L_tmp, coeff[2], coeff_lo[2], g2_code_h, g2_code_l, pOverflow);
      L_tmp = Mac_32_16(L_tmp, coeff[3], coeff_lo[3], g_code, pOverflow);
      L_tmp = Mac_32(L_tmp, coeff[4], coeff_lo[4], g_pit_cod_h, g_pit_cod_l, pOverflow);
      if (L_tmp < dist_min) {
        dist_min = L_tmp;
        cod_ind = i;
        pit_ind = j;
      }
    }
  }
  const Word16* p = &qua_gain_code[3 * cod_ind];
  Word16 g_code = p[0];
  *qua_ener_MR122 = p[1];
  *qua_ener = p[2];
  Word32 L_tmp = L_mult(g_code, gcode0, pOverflow);
  L_tmp = L_shr(L_tmp, sub(9, exp_gcode0));
  *gain_cod = extract_h(L_tmp);
  *gain_cod_ind = static_cast<Word16>(cod_ind);
  *gain_pit = g_pitch_cand[pit_ind];
  *gain_pit_ind = g_pitch_cind[pit_ind];
}

// Code gain quantiser of MR795 that balances the waveform match against the
// excitation energy (weighted by alpha).
Word16 MR795_gain_code_quant_mod(Word16 gain_pit, Word16 exp_gcode0, Word16 gcode0,
                                 const Word16* frac_en, const Word16* exp_en, Word16 alpha,
                                 Word16 gain_cod_unq, Word16* gain_cod, Word16* qua_ener_MR122,
                                 Word16* qua_ener, Flag* pOverflow) {
  // The measure is (sqrt(energy of the total excitation) - sqrt(residual energy))^2 weighted by
  // alpha, plus (1 - alpha) times the code energy times the squared deviation from the unquantised
  // gain. The arrays frac_en and exp_en hold, in order, the residual energy, the LTP excitation
  // energy, the excitation/code correlation and the code energy.
  Word16 coeff[5], coeff_lo[5], exp_coeff[5];
  Word16 exp;
  // The search stops at the pre-quantised gain, in Q(11 - exp_gcode0).
  Word16 gain_code = shl(*gain_cod, sub(10, exp_gcode0), pOverflow);
  Word16 g2_pitch = mult(gain_pit, gain_pit);
  // This is 32768 - alpha in Q15, done in two steps because 32768 does not fit in 16 bits. The
  // caller only comes here with alpha above 0.
  Word16 one_alpha = add(sub(32767, alpha), 1);

  // Alpha is at most 16384 (0.5), so it can be doubled here for one more bit of precision without
  // saturating. The same holds for coefficients 2 and 3.
  Word16 tmp = extract_h(L_shl(L_mult(alpha, frac_en[1], pOverflow), 1));
  Word32 L_t1 = L_mult(tmp, g2_pitch, pOverflow);
  exp_coeff[1] = sub(exp_en[1], 15);

  tmp = extract_h(L_shl(L_mult(alpha, frac_en[2], pOverflow), 1));
  coeff[2] = mult(tmp, gain_pit);
  exp = sub(exp_gcode0, 10);
  exp_coeff[2] = add(exp_en[2], exp);

  coeff[3] = extract_h(L_shl(L_mult(alpha, frac_en[3], pOverflow), 1));
  exp = sub(shl(exp_gcode0, 1, pOverflow), 7);
  exp_coeff[3] = add(exp_en[3], exp);

  coeff[4] = mult(one_alpha, frac_en[3]);
  // Coefficient 4 is weighted with one_alpha, which is not doubled like the alpha of the other
  // terms, so its exponent is one higher to compensate.
  exp_coeff[4] = add(exp_coeff[3], 1);

  // The root of the weighted residual energy does not depend on the code gain, so it is taken once
  // before the search.
  Word32 L_tmp = L_mult(alpha, frac_en[0], pOverflow);
  Word32 L_t0 = sqrt_l_exp(L_tmp, &exp, pOverflow);
  exp = add(exp, 47);
  exp_coeff[0] = sub(exp_en[0], exp);

  // Starting from exp_coeff[0] + 31 ensures that the later shift of the residual root is never to
  // the left.
  Word16 e_max = add(exp_coeff[0], 31);
  for (int i = 1; i <= 4; i++)
    if (exp_coeff[i] > e_max) e_max = exp_coeff[i];

  tmp = sub(e_max, exp_coeff[1]);
  L_t1 = L_shr(L_t1, tmp);
  for (int i = 2; i <= 4; i++) {
    tmp = sub(e_max, exp_coeff[i]);
    L_tmp = L_shr(L_deposit_h(coeff[i]), tmp);
    L_Extract(L_tmp, &coeff[i], &coeff_lo[i], pOverflow);
  }
  exp = sub(e_max, 31);
  // L_t0 is already a square root, so an exponent difference counts half. A difference of 5 means
  // a shift by 2 and then a factor of 0.7071 (23170 in Q15), together 2^-2.5.
  tmp = sub(exp, exp_coeff[0]);
  L_t0 = L_shr(L_t0, shr(tmp, 1, pOverflow));
  if ((tmp & 0x1) != 0) {
    // Odd exponent difference: correct by 1/sqrt(2).
    L_Extract(L_t0, &coeff[0], &coeff_lo[0], pOverflow);
    L_t0 = Mpy_32_16(coeff[0], coeff_lo[0], 23170, pOverflow);
  }

  Word32 dist_min = MAX_32;
  // Entry 0 is the result when the search ends at its first entry, which happens if even that gain
  // reaches the limit.
  Word16 index = 0;
  // Leaving the loop at the limit, rather than skipping the entry, makes the order of the entries
  // in qua_gain_code part of the algorithm.
  for (int i = 0; i < NB_QUA_CODE; i++) {
    Word16 g_code = mult(qua_gain_code[3 * i], gcode0);
    // Only gains below twice the unquantised one.
    if (g_code >= gain_code) break;
    Word16 g2_code_h, g2_code_l, d2_code_h, d2_code_l;
    L_Extract(L_mult(g_code, g_code, pOverflow), &g2_code_h, &g2_code_l, pOverflow);
    // Both gains are in Q(10 - exp_gcode0), the scale in which the caller prepares gain_cod_unq.
    // Changing one of them alone makes the deviation meaningless.
    tmp = sub(g_code, gain_cod_unq);
    L_Extract(L_mult(tmp, tmp, pOverflow), &d2_code_h, &d2_code_l, pOverflow);

    // L_t1, already aligned to e_max, is the part of the excitation energy that comes from the
    // pitch gain alone. Adding the linear and the squared code gain terms gives the energy of the
    // whole excitation.
    L_tmp = Mac_32_16(L_t1, coeff[2], coeff_lo[2], g_code, pOverflow);
    L_tmp = Mac_32(L_tmp, coeff[3], coeff_lo[3], g2_code_h, g2_code_l, pOverflow);
    L_tmp = sqrt_l_exp(L_tmp, &exp, pOverflow);
    // The root comes back normalised, so half of its exponent is undone to compare it with L_t0 on
    // one scale.
    L_tmp = L_shr(L_tmp, shr(exp, 1, pOverflow));
    tmp = round(L_sub(L_tmp, L_t0, pOverflow), pOverflow);
    L_tmp = L_mult(tmp, tmp, pOverflow);
    L_tmp = Mac_32(L_tmp, coeff[4], coeff_lo[4], d2_code_h, d2_code_l, pOverflow);
    if (L_tmp < dist_min) {
      dist_min = L_tmp;
      index = static_cast<Word16>(i);
    }
  }
  const Word16* p = &qua_gain_code[3 * index];
  Word16 g_code = p[0];
  *qua_ener_MR122 = p[1];
  *qua_ener = p[2];
  // *gain_cod is both input and output: its old value has set the search limit above and is now
  // replaced by the new gain, again in Q1.
  L_tmp = L_mult(g_code, gcode0, pOverflow);
  L_tmp = L_shr(L_tmp, sub(9, exp_gcode0));
  *gain_cod = extract_h(L_tmp);
  return index;
}

}  // namespace

// Copies the complete predictor state. gainQuant calls it on each even MR475 subframe, so that the
// tentative predictor starts from the quantised one and errors of earlier tentative updates do not
// build up.
void gc_pred_copy(const gc_predState* from, gc_predState* to) { *to = *from; }

// With prev_alpha at 0, the first nonzero alpha after a reset is halved by gain_adapt.
void gain_adapt_reset(GainAdaptState* st) {
  st->onset = 0;
  st->prev_alpha = 0;
  st->prev_gc = 0;
  Set_zero(st->ltpg_mem, LTPG_MEM_SIZE);
}

// Sets alpha, the Q15 weight of the energy match in the second MR795 code gain search. Alpha is
// above 0 only if the LTP coding gain is at most 1 dB and no onset is active. It must run once per
// subframe, as it keeps the gain history, the onset counter and the last alpha.
void gain_adapt(GainAdaptState* st, Word16 ltpg, Word16 gain_cod, Word16* alpha,
                Flag* pOverflow) {
  Word16 adapt;
  if (ltpg <= LTP_GAIN_THR1)
    adapt = 0;
  else if (ltpg <= LTP_GAIN_THR2)
    adapt = 1;
  else
    adapt = 2;

  // Onset: the code gain jumps above twice its last value (and 100).
  Word16 tmp = shl(st->prev_gc, 1, pOverflow);
  // Gains are Q1, so 200 stands for 100. The doubled old gain saturates at 32767, so no onset is
  // found after a gain above 16383.
  if (gain_cod > tmp && gain_cod > 200) {
    // The counter covers this subframe and the next seven, falling by one in each subframe without
    // a new onset.
    st->onset = 8;
  } else if (st->onset != 0) {
    st->onset = sub(st->onset, 1);
  }
  // Raising adapt from 0 to 1 is enough to force alpha to 0 during an onset.
  if (st->onset != 0 && adapt < 2) adapt = add(adapt, 1);

  // The newest value must be in slot 0 before the median is taken; the loop at the end of the
  // method then frees that slot again.
  st->ltpg_mem[0] = ltpg;
  Word16 filt = gmed_n(st->ltpg_mem, 5);
  Word16 result;
  if (adapt == 0) {
    if (filt > 5443) {
      result = 0;
    } else if (filt < 0) {
      result = 16384;
    } else {
      // 0.5 - 0.75257499 * filt
      filt = shl(filt, 2, pOverflow);
      // In Q15, so alpha falls from 0.5 at a filtered gain of 0 to 0 at 2 dB. For filt 2721, the
      // shift gives 10884, mult() gives 8190 and the result is 8194, about 0.25. At 5443 the
      // result is exactly 0, so there is no jump to the branch for larger gains.
      result = sub(16384, mult(24660, filt));
    }
  } else {
    result = 0;
  }
  // Alpha comes in at half strength after a subframe without it: a steady 16384 is given out as
  // 8192 first and as 16384 from the next subframe on.
  if (st->prev_alpha == 0) result = shr_pos(result, 1);
  *alpha = result;
  st->prev_alpha = result;
  st->prev_gc = gain_cod;
  // Runs from the end down so that each value is moved before its slot is overwritten.
  for (int i = LTPG_MEM_SIZE - 1; i > 0; i--) st->ltpg_mem[i] = st->ltpg_mem[i - 1];
}

// Computes energies of the unfiltered signals as mantissa and exponent pairs, and the LTP coding
// gain in ltpg. Slot 3 receives the energy of the LTP residual, which MR795_gain_quant later
// replaces by the code energy.
void calc_unfilt_energies(const Word16* res, const Word16* exc, const Word16* code,
                          Word16 gain_pit, int L_subfr, Word16* frac_en, Word16* exp_en,
                          Word16* ltpg, Flag* pOverflow) {
  // The residual energy is a 32-bit sum that wraps; a sum that ends negative
  // counts as the largest energy.
  uint32_t u = 0;
  for (int i = 0; i < L_subfr; i++) u += static_cast<uint32_t>(res[i] * res[i]) << 1;
  Word32 s = static_cast<Word32>(u);
  if (s < 0) s = MAX_32;
  // Residual energies below 200 count as 0.
  if (s < 400L) {
    // A zero mantissa is also a signal: it makes the coding gain 0 below and makes
    // MR795_gain_quant keep its first quantisation.
    frac_en[0] = 0;
    exp_en[0] = -15;
  } else {
    // The energy is frac * 2^exp, with the doubling of the sum taken out. A sum of 400 is shifted
    // by 22, which gives the mantissa 25600 and the exponent -7, that is 200.
    Word16 exp = norm_l(s);
    frac_en[0] = extract_h(L_shl(s, exp));
    exp_en[0] = sub(15, exp);
  }

  // So is the excitation energy.
  u = 0;
  for (int i = 0; i < L_subfr; i++) u += static_cast<uint32_t>(exc[i] * exc[i]) << 1;
  s = static_cast<Word32>(u);
  if (s < 0) s = MAX_32;
  Word16 exp = norm_l(s);
  frac_en[1] = extract_h(L_shl(s, exp));
  exp_en[1] = sub(15, exp);

  s = 0;
  // Unlike the two energies before it, this correlation saturates instead of wrapping. It may be
  // negative, and the mantissa keeps the sign.
  for (int i = 0; i < L_subfr; i++) s = L_mac(s, exc[i], code[i], pOverflow);
  exp = norm_l(s);
  frac_en[2] = extract_h(L_shl(s, exp));
  exp_en[2] = sub(16 - 14, exp);

  // Energy of the LTP residual.
  s = 0;
  for (int i = 0; i < L_subfr; i++) {
    // The pitch gain is Q14, so the product is shifted once more before rounding to get back to
    // the scale of res.
    Word32 L_temp = L_shl(L_mult(exc[i], gain_pit, pOverflow), 1);
    Word16 tmp = sub(res[i], round(L_temp, pOverflow));
    s = L_mac(s, tmp, tmp, pOverflow);
  }
  exp = norm_l(s);
  Word16 ltp_res_en = extract_h(L_shl(s, exp));
  exp = sub(15, exp);
  frac_en[3] = ltp_res_en;
  exp_en[3] = exp;

  // LTP coding gain: log2 of residual energy over LTP residual energy, Q13.
  if (ltp_res_en > 0 && frac_en[0] != 0) {
    // div_s needs a numerator no larger than the denominator. The halved mantissa is at most
    // 16383, while a positive normalised ltp_res_en is at least 16384.
    Word16 pred_gain = div_s(shr_pos(frac_en[0], 1), ltp_res_en);
    exp = sub(exp, exp_en[0]);
    Word32 L_temp = L_deposit_h(pred_gain);
    L_temp = L_shr(L_temp, add(exp, 3));
    Word16 ltpg_exp, ltpg_frac;
    Log2(L_temp, &ltpg_exp, &ltpg_frac, pOverflow);
    // The 27 removes the scale left by the halving, the division and the shift by 3. Equal
    // energies give a log2 of 27 and so a gain of 0; a residual energy twice the LTP residual
    // energy gives 28 and so 8192, which is 1.0 in Q13.
    L_temp = L_Comp(sub(ltpg_exp, 27), ltpg_frac, pOverflow);
    *ltpg = round(L_shl(L_temp, 13), pOverflow);
  } else {
    *ltpg = 0;
  }
}

// Fills the five error coefficients in the order that term_exponents expects. The optimum code
// gain outputs are written for MR795 and MR475 only; in other modes they keep the caller's values.
void calc_filt_energies(Mode mode, const Word16* xn, const Word16* xn2, const Word16* y1,
                        const Word16* Y2, const Word16* g_coeff, Word16* frac_coeff,
                        Word16* exp_coeff, Word16* cod_gain_frac, Word16* cod_gain_exp,
                        Flag* pOverflow) {
  Word16 y2[L_SUBFR];
  bool opt_gain = mode == MR795 || mode == MR475;
  // The sums start at 1 (never zero), except in the two modes that also
  // compute the optimum code gain.
  Word32 ener_init = opt_gain ? 0 : 1;
  // The shift gives the sums headroom. It leaves y2 in Q9, which is where the 18 (two factors of
  // y2) and the 9 (one factor) in the exponents below come from.
  for (int i = 0; i < L_SUBFR; i++) y2[i] = shr_pos(Y2[i], 3);

  // The first two coefficients are not computed again: g_coeff already holds y1.y1 and xn.y1, each
  // as a mantissa followed by its exponent.
  frac_coeff[0] = g_coeff[0];
  exp_coeff[0] = g_coeff[1];
  frac_coeff[1] = negate(g_coeff[2]);  // -2 xn.y1
  exp_coeff[1] = add(g_coeff[3], 1);

  Word32 s = ener_init;
  for (int i = 0; i < L_SUBFR; i++) s = L_mac(s, y2[i], y2[i], pOverflow);
  Word16 exp = norm_l(s);
  frac_coeff[2] = extract_h(L_shl(s, exp));
  exp_coeff[2] = sub(15 - 18, exp);

  s = ener_init;
  for (int i = 0; i < L_SUBFR; i++) s = L_mac(s, xn[i], y2[i], pOverflow);
  exp = norm_l(s);
  frac_coeff[3] = negate(extract_h(L_shl(s, exp)));
  // The + 1 is the factor 2 of the cross term and the negation gives its sign, so the term is -2
  // xn.y2. The y1.y2 term below is doubled in the same way but stays positive.
  exp_coeff[3] = sub(15 - 9 + 1, exp);

  s = ener_init;
  for (int i = 0; i < L_SUBFR; i++) s = L_mac(s, y1[i], y2[i], pOverflow);
  exp = norm_l(s);
  frac_coeff[4] = extract_h(L_shl(s, exp));
  exp_coeff[4] = sub(15 - 9 + 1, exp);

  if (opt_gain) {
    // Optimum code gain xn2.y2 / y2.y2.
    s = ener_init;
    for (int i = 0; i < L_SUBFR; i++) s = L_mac(s, xn2[i], y2[i], pOverflow);
    exp = norm_l(s);
    Word16 frac = extract_h(L_shl(s, exp));
    exp = sub(15 - 9, exp);
    // A correlation that is not positive gives an optimum gain of 0. Otherwise y2 cannot be all
    // zero, so the divisor is normalised, and halving frac keeps the quotient below 1 for div_s.
    if (frac <= 0) {
      *cod_gain_frac = 0;
      *cod_gain_exp = 0;
    } else {
      *cod_gain_frac = div_s(shr_pos(frac, 1), frac_coeff[2]);
      *cod_gain_exp = sub(sub(exp, exp_coeff[2]), 14);
    }
  }
}

// Gives the target energy as mantissa and exponent. MR475_gain_quant uses the values only to
// compare its two subframes, so both must come from this method.
void calc_target_energy(const Word16* xn, Word16* en_exp, Word16* en_frac) {
  // The sum of the squares wraps before it is doubled; a sum that ends
  // negative counts as the largest energy.
  uint32_t u = 0;
  for (int i = 0; i < L_SUBFR; i++) u += static_cast<uint32_t>(xn[i] * xn[i]);
  Word32 s = static_cast<Word32>(u);
  if (s < 0) s = MAX_32;
  Word16 exp = norm_l(s);
  *en_frac = extract_h(L_shl(s, exp));
  *en_exp = sub(17, exp);
}

// Optimum code gain of MR122, the ratio of xn2.y2 to y2.y2, which q_gain_code then quantises. A
// correlation that is zero or negative gives 0.
Word16 G_code(const Word16* xn2, const Word16* y2, Flag* pOverflow) {
  Word16 scal_y2[L_SUBFR];
  for (int i = 0; i < L_SUBFR; i++) scal_y2[i] = shr_pos(y2[i], 1);
  // <xn2, y2/2> wraps; it starts at 0, so its low bit is 0 and a sum of 0
  // gives a gain of 0.
  uint32_t u = 0;
  for (int i = 0; i < L_SUBFR; i++) u += static_cast<uint32_t>(xn2[i] * scal_y2[i]) << 1;
  Word32 s = static_cast<Word32>(u);
  Word16 exp_xy = norm_l(s);
  Word16 xy = extract_h(L_shl(s, exp_xy));
  if (xy <= 0) return 0;
  // <y2/2, y2/2> from each square cut to a quarter, the sum scaled back
  // (wrapping).
  u = 0;
  for (int i = 0; i < L_SUBFR; i++) u += static_cast<uint32_t>((scal_y2[i] * scal_y2[i]) >> 2);
  s = static_cast<Word32>(u << 3);
  Word16 exp_yy = norm_l(s);
  Word16 yy = extract_h(L_shl(s, exp_yy));
  // Halving keeps the numerator below a normalised yy, as div_s requires.
  xy = shr_pos(xy, 1);
  Word16 gain = div_s(xy, yy);
  // Combines both normalisation shifts with the fixed scale of the two sums. If xn2 equals y2, the
  // quotient is about 16384, the shift is 4 and the returned gain is about 2048.
  Word16 i = sub(add(exp_xy, 5), exp_yy);
  // The doubling wraps: an optimum gain past the 16-bit range turns negative.
  return static_cast<Word16>(shr(gain, i, pOverflow) * 2);
}

// Scalar quantiser: picks the factor whose product with the predicted gain is nearest to the
// wanted gain. *gain is read as the unquantised value in MR122 and then overwritten with the
// quantised one.
Word16 q_gain_code(Mode mode, Word16 exp_gcode0, Word16 frac_gcode0, Word16* gain,
                   Word16* qua_ener_MR122, Word16* qua_ener, Flag* pOverflow) {
  Word16 g_q0 = mode == MR122 ? shr_pos(*gain, 1) : 0;
  Word16 gcode0 = extract_l(Pow2(exp_gcode0, frac_gcode0, pOverflow));
  // Prepares for the Q11 factors, since mult() drops 15 bits. In MR122 a predicted gain of 100
  // becomes 1600, and the factor 2048 (1.0) gives 100 again, on the scale of the halved g_q0. The
  // result is doubled to 200 at the end, which is Q1.
  gcode0 = shl(gcode0, mode == MR122 ? 4 : 5, pOverflow);
  // The error's difference and magnitude wrap to 16 bits: a difference of
  // -32768 stays negative and beats every other.
  auto error = [g_q0](Word16 g) {
    const Word16 d = static_cast<Word16>(g_q0 - g);
    return static_cast<Word16>(d < 0 ? -d : d);
  };
  Word16 err_min = error(mult(gcode0, qua_gain_code[0]));
  Word16 index = 0;
  for (int i = 1; i < NB_QUA_CODE; i++) {
    Word16 err = error(mult(gcode0, qua_gain_code[3 * i]));
    // A strict comparison, so of equal errors the lower index wins.
    if (err < err_min) {
      err_min = err;
      index = static_cast<Word16>(i);
    }
  }
  const Word16* p = &qua_gain_code[3 * index];
  if (mode == MR122)
    *gain = static_cast<Word16>(mult(gcode0, p[0]) << 1);  // the doubling wraps
  else
    *gain = mult(gcode0, p[0]);
  *qua_ener_MR122 = p[1];
  *qua_ener = p[2];
  return index;
}

// Joint quantiser of pitch and code gain: tries each table entry within the pitch gain limit and
// returns the index with the least weighted error. It hands out the entry's prediction errors but
// leaves the predictor update to gainQuant.
Word16 Qua_gain(Mode mode, Word16 exp_gcode0, Word16 frac_gcode0, const Word16* frac_coeff,
                const Word16* exp_coeff, Word16 gp_limit, Word16* gain_pit, Word16* gain_cod,
                Word16* qua_ener_MR122, Word16* qua_ener, Flag* pOverflow) {
  // The table is part of the bit stream format: 128 entries need a 7-bit index and 64 entries a
  // 6-bit one.
  const Word16* table_gain;
  int table_len;
  if (mode == MR102 || mode == MR74 || mode == MR67) {
    table_len = VQ_SIZE_HIGHRATES;
    table_gain = table_gain_highrates;
  } else {
    table_len = VQ_SIZE_LOWRATES;
    table_gain = table_gain_lowrates;
  }
  // Only the fraction goes into the mantissa, which is thus between 16384 and 32767. The exponent
  // enters through term_exponents and the last shift, so the precision of the search does not
  // depend on the size of the gain.
  Word16 gcode0 = extract_l(Pow2(14, frac_gcode0, pOverflow));
  Word16 exp_max[5], coeff[5], coeff_lo[5];
  term_exponents(exp_coeff, sub(exp_gcode0, 11), exp_max, pOverflow);
  Word16 e_max = exp_max[0];
  for (int i = 1; i < 5; i++)
    if (exp_max[i] > e_max) e_max = exp_max[i];
  e_max = add(e_max, 1);
  scale_coeffs(frac_coeff, exp_max, 5, e_max, coeff, coeff_lo, pOverflow);

  Word32 dist_min = MAX_32;
  int index = 0;
  for (int i = 0; i < table_len; i++) {
    const Word16* p = &table_gain[4 * i];
    Word16 g_pitch = p[0];
    // Entries above the limit are skipped, not clipped. Entry 0 is used if no other is accepted,
    // even when its own pitch gain is above the limit.
    if (g_pitch > gp_limit) continue;
    Word16 g_code = mult(p[1], gcode0);
    const Word16 n[5] = {mult(g_pitch, g_pitch), g_pitch, mult(g_code, g_code), g_code,
                         mult(g_code, g_pitch)};
    Word32 L_tmp = gain_dist<5>(coeff, coeff_lo, n, pOverflow);
    if (L_tmp < dist_min) {
      dist_min = L_tmp;
      index = i;
    }
  }
  const Word16* p = &table_gain[4 * index];
  *gain_pit = p[0];
  Word16 g_code = p[1];
  *qua_ener_MR122 = p[2];
  *qua_ener = p[3];
  Word32 L_tmp = L_mult(g_code, gcode0, pOverflow);
  L_tmp = L_shr(L_tmp, sub(10, exp_gcode0));
  *gain_cod = extract_h(L_tmp);
  return static_cast<Word16>(index);
}

// The error is limited and stored as the reference coder does it, which
// encoders must match bit for bit: the log2 error is checked against the
// 20*log10 bounds (so it is in practice never limited) and the two bound
// pairs are stored crossed over.
void MR475_update_unq_pred(gc_predState* pred_st, Word16 exp_gcode0, Word16 frac_gcode0,
                           Word16 cod_gain_exp, Word16 cod_gain_frac, Flag* pOverflow) {
  Word16 qua_ener, qua_ener_MR122;
  // No usable optimum gain, so there is no logarithm to take and the error gets the lower bounds.
  if (cod_gain_frac <= 0) {
    qua_ener = MIN_QUA_ENER_MR122;
    qua_ener_MR122 = MIN_QUA_ENER;
  } else {
    // Prediction error gcu / gcode0.
    frac_gcode0 = extract_l(Pow2(14, frac_gcode0, pOverflow));
    // Brings the quotient below 1 for div_s. Equal mantissas are halved too: the quotient is then
    // exactly 16384 and its log2 exactly 14, where a direct division could only give 32767.
    if (cod_gain_frac >= frac_gcode0) {
      cod_gain_frac = shr_pos(cod_gain_frac, 1);
      cod_gain_exp = add(cod_gain_exp, 1);
    }
    Word16 frac = div_s(cod_gain_frac, frac_gcode0);
    // The 1 belongs to the Q15 scale of the quotient. An optimum gain of 32 (mantissa 16384,
    // exponent -9) against a prediction of 32 (fraction 0, exponent 5) gives tmp = -8 + -5 - 1 =
    // -14, which cancels the log2 of 14, so the error is 0.
    Word16 tmp = sub(sub(cod_gain_exp, exp_gcode0), 1);
    Word16 exp;
    Log2(L_deposit_l(frac), &exp, &frac, pOverflow);
    exp = add(exp, tmp);
    qua_ener_MR122 = add(shr_r(frac, 5, pOverflow), shl(exp, 10, pOverflow));
    if (qua_ener_MR122 < MIN_QUA_ENER) {
      qua_ener = MIN_QUA_ENER_MR122;
      qua_ener_MR122 = MIN_QUA_ENER;
    } else if (qua_ener_MR122 > MAX_QUA_ENER) {
      qua_ener = MAX_QUA_ENER_MR122;
      qua_ener_MR122 = MAX_QUA_ENER;
    } else {
      Word32 L_tmp = Mpy_32_16(exp, frac, 24660, pOverflow);
      qua_ener = round(L_shl(L_tmp, 13), pOverflow);
    }
  }
  gc_pred_update(pred_st, qua_ener_MR122, qua_ener);
}

// Searches one index for the gains of two subframes by adding the five error terms of each. It
// then updates pred_st twice, once per subframe, so the caller must not update it again.
Word16 MR475_gain_quant(gc_predState* pred_st, Word16 sf0_exp_gcode0, Word16 sf0_frac_gcode0,
                        const Word16* sf0_exp_coeff, const Word16* sf0_frac_coeff,
                        Word16 sf0_exp_target_en, Word16 sf0_frac_target_en,
                        const Word16* sf1_code_nosharp, Word16 sf1_exp_gcode0,
                        Word16 sf1_frac_gcode0, const Word16* sf1_exp_coeff,
                        const Word16* sf1_frac_coeff, Word16 sf1_exp_target_en,
                        Word16 sf1_frac_target_en, Word16 gp_limit, Word16* sf0_gain_pit,
                        Word16* sf0_gain_cod, Word16* sf1_gain_pit, Word16* sf1_gain_cod,
                        Flag* pOverflow) {
  Word16 exp_max[10], coeff[10], coeff_lo[10];
  Word16 sf0_gcode0 = extract_l(Pow2(14, sf0_frac_gcode0, pOverflow));
  Word16 sf1_gcode0 = extract_l(Pow2(14, sf1_frac_gcode0, pOverflow));
  term_exponents(sf0_exp_coeff, sub(sf0_exp_gcode0, 11), &exp_max[0], pOverflow);
  term_exponents(sf1_exp_coeff, sub(sf1_exp_gcode0, 11), &exp_max[5], pOverflow);

  // Weigh the subframe with much less target energy down (or the other up).
  Word16 exp = sub(sf0_exp_target_en, sf1_exp_target_en);
  // Puts both target mantissas on the larger exponent. In the other branch exp is zero or
  // negative, and shl() with a negative count shifts right.
  if (exp > 0)
    sf1_frac_target_en = shr(sf1_frac_target_en, exp, pOverflow);
  else
    sf0_frac_target_en = shl(sf0_frac_target_en, exp, pOverflow);
  exp = 0;
  Word16 tmp = shr_r(sf1_frac_target_en, 1, pOverflow);
  // The correction goes to subframe 0 alone. With targets of 10000 and 30000, 15000 exceeds 10000
  // and its error terms are doubled; with 30000 and 5000, 7500 exceeds 5000 and they are halved.
  if (tmp > sf0_frac_target_en) {
    exp = 1;
  } else {
    // The sum is not limited: 32767 + 3 gives 8192.
    tmp = static_cast<Word16>((sf0_frac_target_en + 3) >> 2);
    if (tmp > sf1_frac_target_en) exp = -1;
  }
  // Must come before the search for e_max, so that the common exponent already includes the
  // correction.
  for (int i = 0; i < 5; i++) exp_max[i] = add(exp_max[i], exp);

  Word16 e_max = exp_max[0];
  for (int i = 1; i < 10; i++)
    if (exp_max[i] > e_max) e_max = exp_max[i];
  e_max = add(e_max, 1);
  // Both subframes share e_max. With a separate scale for each, their terms could not be added
  // into one distance.
  scale_coeffs(sf0_frac_coeff, &exp_max[0], 5, e_max, &coeff[0], &coeff_lo[0], pOverflow);
  scale_coeffs(sf1_frac_coeff, &exp_max[5], 5, e_max, &coeff[5], &coeff_lo[5], pOverflow);

  Word32 dist_min = MAX_32;
  int index = 0;
  const Word16* p = table_gain_MR475;
  for (int i = 0; i < MR475_VQ_SIZE; i++, p += 4) {
    // Both subframes' gains within the limit.
    if (p[0] > gp_limit || p[2] > gp_limit) continue;
    Word16 g_code0 = mult(p[1], sf0_gcode0);
    Word16 g_code1 = mult(p[3], sf1_gcode0);
    const Word16 n[10] = {mult(p[0], p[0]), p[0], mult(g_code0, g_code0), g_code0,
                          mult(g_code0, p[0]), mult(p[2], p[2]), p[2], mult(g_code1, g_code1),
                          g_code1, mult(g_code1, p[2])};
    Word32 L_tmp = gain_dist<10>(coeff, coeff_lo, n, pOverflow);
    if (L_tmp < dist_min) {
      dist_min = L_tmp;
      index = i;
    }
  }

  // Subframe 0 keeps its prediction; subframe 1's is made again from the
  // predictor updated with the quantised gain.
  MR475_quant_store_results(pred_st, &table_gain_MR475[4 * index], sf0_gcode0, sf0_exp_gcode0,
                            sf0_gain_pit, sf0_gain_cod, pOverflow);
  // This must follow the update for subframe 0. The search used a prediction based on the
  // unquantised gain, whereas the final gain has to come from the quantised history, the only one
  // a decoder can rebuild.
  gc_pred(pred_st, MR475, sf1_code_nosharp, &sf1_exp_gcode0, &sf1_frac_gcode0, nullptr, nullptr,
          pOverflow);
  sf1_gcode0 = extract_l(Pow2(14, sf1_frac_gcode0, pOverflow));
  MR475_quant_store_results(pred_st, &table_gain_MR475[4 * index + 2], sf1_gcode0,
                            sf1_exp_gcode0, sf1_gain_pit, sf1_gain_cod, pOverflow);
  return static_cast<Word16>(index);
}

// Two-stage quantiser of MR795. A joint search first fixes the pitch gain; the code gain alone may
// then be chosen again with the energy-balancing measure. Two indices are written, pitch before
// code.
void MR795_gain_quant(GainAdaptState* adapt_st, const Word16* res, const Word16* exc,
                      const Word16* code, const Word16* frac_coeff, const Word16* exp_coeff,
                      Word16 exp_code_en, Word16 frac_code_en, Word16 exp_gcode0,
                      Word16 frac_gcode0, int L_subfr, Word16 cod_gain_frac,
                      Word16 cod_gain_exp, Word16 gp_limit, Word16* gain_pit, Word16* gain_cod,
                      Word16* qua_ener_MR122, Word16* qua_ener, Word16** anap, Flag* pOverflow) {
  Word16 frac_en[4], exp_en[4], g_pitch_cand[3], g_pitch_cind[3];
  Word16 gain_pit_index = q_gain_pitch(MR795, gp_limit, gain_pit, g_pitch_cand, g_pitch_cind);
  Word16 gcode0 = extract_l(Pow2(14, frac_gcode0, pOverflow));
  Word16 gain_cod_index;
  MR795_gain_code_quant3(exp_gcode0, gcode0, g_pitch_cand, g_pitch_cind, frac_coeff, exp_coeff,
                         gain_pit, &gain_pit_index, gain_cod, &gain_cod_index, qua_ener_MR122,
                         qua_ener, pOverflow);
  Word16 ltpg, alpha;
  calc_unfilt_energies(res, exc, code, *gain_pit, L_subfr, frac_en, exp_en, &ltpg, pOverflow);
  // Called even if the second search is skipped, because its history must advance in each
  // subframe. It sees the code gain of the first search, not the final one.
  gain_adapt(adapt_st, ltpg, *gain_cod, &alpha, pOverflow);
  // Very quiet subframes and alpha 0 keep the first quantisation.
  if (frac_en[0] != 0 && alpha > 0) {
    // The LTP residual energy in slot 3 has served its purpose in ltpg; the second search expects
    // the code energy there.
    frac_en[3] = frac_code_en;
    exp_en[3] = exp_code_en;
    // Brings the optimum gain to Q(10 - exp_gcode0). For 16384 * 2^-9 = 32 and exp_gcode0 5, the
    // shift is -4 and the result 1024, which is 32 in Q5.
    Word16 exp = add(sub(cod_gain_exp, exp_gcode0), 10);
    Word16 gain_cod_unq = shl(cod_gain_frac, exp, pOverflow);
    gain_cod_index = MR795_gain_code_quant_mod(*gain_pit, exp_gcode0, gcode0, frac_en, exp_en,
                                               alpha, gain_cod_unq, gain_cod, qua_ener_MR122,
                                               qua_ener, pOverflow);
  }
  *(*anap)++ = gain_pit_index;
  *(*anap)++ = gain_cod_index;
}

void gainQuant_reset(gainQuantState* st) {
  st->sf0_exp_gcode0 = 0;
  st->sf0_frac_gcode0 = 0;
  st->sf0_exp_target_en = 0;
  st->sf0_frac_target_en = 0;
  Set_zero(st->sf0_exp_coeff, 5);
  Set_zero(st->sf0_frac_coeff, 5);
  // The pointer is set by an even MR475 subframe and written through by the odd one, so after a
  // reset an even subframe has to come first.
  st->gain_idx_ptr = nullptr;
  gc_pred_reset(&st->gc_predSt);
  gc_pred_reset(&st->gc_predUnqSt);
  gain_adapt_reset(&st->adaptSt);
}

// Quantises the gains of one subframe, writes the indices to *anap and keeps the gain predictor up
// to date. MR475 works in pairs: the even subframe gives only a tentative code gain, and the odd
// one delivers the final gains of both through the sf0_ and plain outputs.
void gainQuant(gainQuantState* st, Mode mode, const Word16* res, const Word16* exc,
               const Word16* code, const Word16* xn, const Word16* xn2, const Word16* y1,
               const Word16* Y2, const Word16* g_coeff, Word16 even_subframe, Word16 gp_limit,
               Word16* sf0_gain_pit, Word16* sf0_gain_cod, Word16* gain_pit, Word16* gain_cod,
               Word16** anap, Flag* pOverflow) {
  Word16 exp_gcode0, frac_gcode0, qua_ener_MR122, qua_ener, exp_en, frac_en;
  Word16 frac_coeff[5], exp_coeff[5];
  // Set here because calc_filt_energies leaves them alone in most modes, while they are still
  // passed on.
  Word16 cod_gain_exp = 0, cod_gain_frac = 0;

  if (mode == MR475) {
    if (even_subframe != 0) {
      // Keep a place for the pair's index; predict with the "unquantised"
      // predictor and store what the odd subframe needs.
      st->gain_idx_ptr = (*anap)++;
      gc_pred_copy(&st->gc_predSt, &st->gc_predUnqSt);
      gc_pred(&st->gc_predUnqSt, mode, code, &st->sf0_exp_gcode0, &st->sf0_frac_gcode0, &exp_en,
              &frac_en, pOverflow);
      calc_filt_energies(mode, xn, xn2, y1, Y2, g_coeff, st->sf0_frac_coeff, st->sf0_exp_coeff,
                         &cod_gain_frac, &cod_gain_exp, pOverflow);
      // Optimum code gain (Q1) for this subframe's tentative synthesis.
      *gain_cod = shl(cod_gain_frac, add(cod_gain_exp, 1), pOverflow);
      calc_target_energy(xn, &st->sf0_exp_target_en, &st->sf0_frac_target_en);
      // Moves the tentative predictor on with the optimum gain, so that the odd subframe can be
      // predicted before the pair is quantised. The real predictor, gc_predSt, is not touched
      // here.
      MR475_update_unq_pred(&st->gc_predUnqSt, st->sf0_exp_gcode0, st->sf0_frac_gcode0,
                            cod_gain_exp, cod_gain_frac, pOverflow);
    } else {
      gc_pred(&st->gc_predUnqSt, mode, code, &exp_gcode0, &frac_gcode0, &exp_en, &frac_en,
              pOverflow);
      calc_filt_energies(mode, xn, xn2, y1, Y2, g_coeff, frac_coeff, exp_coeff, &cod_gain_frac,
                         &cod_gain_exp, pOverflow);
      // Reuses exp_en and frac_en: the code energy that gc_pred left in them is not needed in this
      // mode and is replaced by the target energy.
      calc_target_energy(xn, &exp_en, &frac_en);
      *st->gain_idx_ptr = MR475_gain_quant(
          &st->gc_predSt, st->sf0_exp_gcode0, st->sf0_frac_gcode0, st->sf0_exp_coeff,
          st->sf0_frac_coeff, st->sf0_exp_target_en, st->sf0_frac_target_en, code, exp_gcode0,
          frac_gcode0, exp_coeff, frac_coeff, exp_en, frac_en, gp_limit, sf0_gain_pit,
          sf0_gain_cod, gain_pit, gain_cod, pOverflow);
    }
    // Skips the common update at the end, since MR475_gain_quant has already updated gc_predSt for
    // both subframes.
    return;
  }

  gc_pred(&st->gc_predSt, mode, code, &exp_gcode0, &frac_gcode0, &exp_en, &frac_en, pOverflow);
  // MR122 quantises the code gain alone: *gain_cod carries the optimum gain into q_gain_code and
  // the quantised gain out. The pitch gain is not changed here.
  if (mode == MR122) {
    *gain_cod = G_code(xn2, Y2, pOverflow);
    *(*anap)++ =
        q_gain_code(mode, exp_gcode0, frac_gcode0, gain_cod, &qua_ener_MR122, &qua_ener, pOverflow);
  } else {
    calc_filt_energies(mode, xn, xn2, y1, Y2, g_coeff, frac_coeff, exp_coeff, &cod_gain_frac,
                       &cod_gain_exp, pOverflow);
    if (mode == MR795) {
      MR795_gain_quant(&st->adaptSt, res, exc, code, frac_coeff, exp_coeff, exp_en, frac_en,
                       exp_gcode0, frac_gcode0, L_SUBFR, cod_gain_frac, cod_gain_exp, gp_limit,
                       gain_pit, gain_cod, &qua_ener_MR122, &qua_ener, anap, pOverflow);
    } else {
      *(*anap)++ = Qua_gain(mode, exp_gcode0, frac_gcode0, frac_coeff, exp_coeff, gp_limit,
                            gain_pit, gain_cod, &qua_ener_MR122, &qua_ener, pOverflow);
    }
  }
  // Must come after quantisation, because the prediction for this subframe was made from the older
  // errors. The quantised errors are used so that the next prediction can be repeated from the
  // transmitted indices.
  gc_pred_update(&st->gc_predSt, qua_ener_MR122, qua_ener);
}

}  // namespace amrnb
