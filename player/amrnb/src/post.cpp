// Post-filter, gain control and the output high-pass filter.
#include "decoder.h"
#include "oper_32b.h"

#include <cstdint>

namespace amrnb {

namespace {

constexpr int L_H = 22;
// 26214 / 32768 = 0.8 in Q15, the share of the measured tilt that is compensated.
constexpr Word16 MU = 26214;
constexpr Word16 AGC_FAC = 29491;

// Quarters each sample first, so the squares shrink by 16 and the result has the same scale as the
// L_shr(s, 4) in energy_new.
Word32 energy_old(const Word16* in, int l_trm, Flag* pOverflow) {
  Word16 temp = shr_pos(in[0], 2);
  Word32 s = L_mult(temp, temp, pOverflow);
  for (int i = 1; i < l_trm; i++) {
    temp = shr_pos(in[i], 2);
    s = L_mac(s, temp, temp, pOverflow);
  }
  return s;
}

Word32 energy_new(const Word16* in, int l_trm, Flag* pOverflow) {
  Flag ov_save = *pOverflow;
  Word32 s = L_mult(in[0], in[0], pOverflow);
  for (int i = 1; i < l_trm; i++) s = L_mac(s, in[i], in[i], pOverflow);
  // The terms are never negative, so a sum that saturates stays at MAX_32 and this test catches
  // it. The flag is put back because the saturation is handled here by the scaled-down retry.
  if (s == MAX_32) {
    *pOverflow = ov_save;
    return energy_old(in, l_trm, pOverflow);
  }
  return L_shr(s, 4);
}

// x * gain / 4096 with a plain shift: a product beyond 16 bits keeps its
// low 16 bits (it is not limited).
Word16 scale_by_gain(Word16 x, Word16 gain, Flag* pOverflow) {
  return extract_h(static_cast<Word32>(static_cast<uint32_t>(L_mult(x, gain, pOverflow)) << 3));
}

// sqrt(gain_in / gain_out) of the two signals' energies; *out_zero when the
// output has no energy.
Word16 gain_ratio(const Word16* sig_in, const Word16* sig_out, int l_trm, bool* out_zero,
                  Flag* pOverflow) {
  Word32 s = energy_new(sig_out, l_trm, pOverflow);
  *out_zero = s == 0;
  if (s == 0) return 0;
  // One bit less than full normalisation keeps gain_out at or below 16384 and so not above
  // gain_in, as div_s requires.
  Word16 exp = sub(norm_l(s), 1);
  Word16 gain_out = round(L_shl(s, exp), pOverflow);
  s = energy_new(sig_in, l_trm, pOverflow);
  if (s == 0) return 0;
  Word16 i = norm_l(s);
  Word16 gain_in = round(L_shl(s, i), pOverflow);
  exp = sub(exp, i);
  // The quotient is output over input energy, and Inv_sqrt turns it into the wanted gain. For
  // equal energies exp is -1 and the quotient 16384; the shifts make it 2^22, its inverse root is
  // about 2^19, and the result is about 4096, which scale_by_gain treats as 1.0.
  s = L_deposit_l(div_s(gain_out, gain_in));
  s = L_shl(s, 7);
  s = L_shr(s, exp);
  s = Inv_sqrt(s, pOverflow);
  // The shift wraps: a ratio past 8 (an output near silence) gives a
  // negative gain.
  return round(static_cast<Word32>(static_cast<uint32_t>(s) << 9), pOverflow);
}

// Moves the gain towards g0 sample by sample, about 0.9 of the old gain plus 0.1 of the target, to
// avoid steps between subframes. With past_gain 4096 and g0 8192 the first sample uses 3686 + 819
// = 4505. An output without energy is left alone and resets the gain to 0, so the next subframe
// ramps up from there.
void agc(agcState* st, const Word16* sig_in, Word16* sig_out, Word16 agc_fac, int l_trm,
         Flag* pOverflow) {
  bool out_zero;
  Word16 g0 = gain_ratio(sig_in, sig_out, l_trm, &out_zero, pOverflow);
  if (out_zero) {
    st->past_gain = 0;
    return;
  }
  g0 = mult(g0, sub(32767, agc_fac));
  Word16 gain = st->past_gain;
  for (int i = 0; i < l_trm; i++) {
    gain = mult(gain, agc_fac);
    gain = add(gain, g0);
    sig_out[i] = scale_by_gain(sig_out[i], gain, pOverflow);
  }
  st->past_gain = gain;
}

// Subtracts g times the previous sample, working backwards so that each step still reads an
// unfiltered predecessor. The last input sample is saved before it is overwritten, as the
// predecessor of the next block.
void preemphasis(preemphasisState* st, Word16* signal, Word16 g, int L) {
  Word16* p1 = signal + L - 1;
  Word16* p2 = p1 - 1;
  Word16 temp = *p1;
  for (int i = 0; i <= L - 2; i++) {
    *p1 = sub(*p1, mult(g, *p2--));
    p1--;
  }
  *p1 = sub(*p1, mult(g, st->mem_pre));
  st->mem_pre = temp;
}

}  // namespace

void agc2(const Word16* sig_in, Word16* sig_out, int l_trm, Flag* pOverflow) {
  bool out_zero;
  Word16 g0 = gain_ratio(sig_in, sig_out, l_trm, &out_zero, pOverflow);
  if (out_zero) return;
  // Unlike agc's, this scaling saturates: a full-scale sample with a gain
  // above 1 stays at full scale.
  for (int i = 0; i < l_trm; i++) sig_out[i] = sat16((static_cast<Word32>(sig_out[i]) * g0) >> 12);
}

void Post_Filter_reset(Post_FilterState* st) {
  Set_zero(st->mem_syn_pst, M);
  Set_zero(st->res2, L_SUBFR);
  Set_zero(st->synth_buf, L_FRAME + M);
  // 4096 is a gain of 1.0, so the first subframe starts unscaled.
  st->agc_state.past_gain = 4096;
  st->preemph_state.mem_pre = 0;
}

// Filters each subframe with A(z) weighted by one factor set, over A(z) weighted by another, with
// tilt compensation in between, then restores the level with agc. syn is overwritten in place, so
// syn_work keeps the unfiltered speech, both as the filter history of Residu and as the level
// reference.
void Post_Filter(Post_FilterState* st, Mode mode, Word16* syn, const Word16* Az_4,
                 Flag* pOverflow) {
  Word16 Ap3[MP1], Ap4[MP1], h[L_H];
  Word16* syn_work = &st->synth_buf[M];
  Copy(syn, syn_work, L_FRAME);
  const Word16* Az = Az_4;
  for (int i_subfr = 0; i_subfr < L_FRAME; i_subfr += L_SUBFR) {
    if (mode == MR122 || mode == MR102) {
      Weight_Ai(Az, gamma3_MR122, Ap3, pOverflow);
      Weight_Ai(Az, gamma4_MR122, Ap4, pOverflow);
    } else {
      Weight_Ai(Az, gamma3, Ap3, pOverflow);
      Weight_Ai(Az, gamma4, Ap4, pOverflow);
    }
    Residu(Ap3, &syn_work[i_subfr], st->res2, L_SUBFR, pOverflow);

    // Computes the first 22 samples of the combined filter's impulse response. The zeroed tail of
    // h also serves as the filter memory: its 11 zeros cover the M = 10 values needed.
    Copy(Ap3, h, M + 1);
    Set_zero(&h[M + 1], L_H - M - 1);
    Syn_filt(Ap4, h, h, L_H, &h[M + 1], 0, pOverflow);

    Word32 L_tmp = L_mult(h[0], h[0], pOverflow);
    for (int i = 1; i < L_H; i++) L_tmp = L_mac(L_tmp, h[i], h[i], pOverflow);
    Word16 temp1 = extract_h(L_tmp);
    L_tmp = L_mult(h[0], h[1], pOverflow);
    for (int i = 1; i < L_H - 1; i++) L_tmp = L_mac(L_tmp, h[i], h[i + 1], pOverflow);
    Word16 temp2 = extract_h(L_tmp);
    // temp1 and temp2 are the response's correlations at lags 0 and 1. A lag-1 value of zero or
    // less turns the compensation off; otherwise scaling by MU before the division keeps the
    // numerator within temp1.
    if (temp2 <= 0) {
      temp2 = 0;
    } else {
      temp2 = mult(temp2, MU);
      temp2 = div_s(temp2, temp1);
    }
    preemphasis(&st->preemph_state, st->res2, temp2, L_SUBFR);
    Syn_filt(Ap4, st->res2, &syn[i_subfr], L_SUBFR, st->mem_syn_pst, 1, pOverflow);
    agc(&st->agc_state, &syn_work[i_subfr], &syn[i_subfr], AGC_FAC, L_SUBFR, pOverflow);
    Az += MP1;
  }
  // The last M samples become the history in front of the next frame.
  Copy(&syn_work[L_FRAME - M], &syn_work[-M], M);
}

void Post_Process_reset(Post_ProcessState* st) {
  st->y2_hi = st->y2_lo = st->y1_hi = st->y1_lo = 0;
  st->x0 = st->x1 = 0;
}

void Post_Process(Post_ProcessState* st, Word16* signal, int lg, Flag* pOverflow) {
  static const Word16 b[3] = {7699, -15398, 7699};
  // Q13 coefficients; a[0] is the implied 1.0 and is not used below. The b values sum to zero, so
  // a constant input decays to nothing.
  static const Word16 a[3] = {8192, 15836, -7667};
  for (int i = 0; i < lg; i++) {
    Word16 x2 = st->x1;
    st->x1 = st->x0;
    st->x0 = signal[i];
    Word32 L_tmp = Mpy_32_16(st->y1_hi, st->y1_lo, a[1], pOverflow);
    L_tmp = L_add(L_tmp, Mpy_32_16(st->y2_hi, st->y2_lo, a[2], pOverflow), pOverflow);
    L_tmp = L_mac(L_tmp, st->x0, b[0], pOverflow);
    L_tmp = L_mac(L_tmp, st->x1, b[1], pOverflow);
    L_tmp = L_mac(L_tmp, x2, b[2], pOverflow);
    L_tmp = L_shl(L_tmp, 2);
    // Only the output is doubled; the recursion keeps the undoubled L_tmp, so the extra gain does
    // not feed back.
    signal[i] = round(L_shl(L_tmp, 1), pOverflow);
    st->y2_hi = st->y1_hi;
    st->y2_lo = st->y1_lo;
    L_Extract(L_tmp, &st->y1_hi, &st->y1_lo, pOverflow);
  }
}

}  // namespace amrnb
