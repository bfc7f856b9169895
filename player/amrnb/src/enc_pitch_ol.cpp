// Weighted speech and the open-loop pitch search.
#include "encoder.h"
#include "oper_32b.h"

namespace amrnb {

namespace {
constexpr Word16 THRESHOLD = 27853;  // favours the shorter of two lags

// corr[-i] = correlation of the signal with itself delayed by i.
void comp_corr(const Word16* scal_sig, int L_frame, int lag_max, int lag_min, Word32* corr) {
  for (int i = lag_max; i >= lag_min; i--) {
    const Word16* p = scal_sig;
    const Word16* p1 = &scal_sig[-i];
    uint32_t t0 = 0;  // undoubled; the scaling keeps it in range
    for (int j = 0; j < L_frame; j++) t0 += static_cast<uint32_t>(static_cast<Word32>(p[j]) * p1[j]);
    corr[-i] = static_cast<Word32>(t0 << 1);
  }
}

Word16 Lag_max(const Word32* corr, const Word16* scal_sig, Word16 scal_fac, int scal_flag,
               int L_frame, int lag_max, int lag_min, Word16* cor_max, Flag* pOverflow) {
  Word32 max = MIN_32;
  int p_max = lag_max;
  for (int i = lag_max; i >= lag_min; i--) {
    if (corr[-i] >= max) {
      max = corr[-i];
      p_max = i;
    }
  }
  Word32 t0 = 0;
  const Word16* p = &scal_sig[-p_max];
  for (int i = 0; i < L_frame; i++) t0 = L_mac(t0, p[i], p[i], pOverflow);
  t0 = Inv_sqrt(t0, pOverflow);
  if (scal_flag) t0 = L_shl(t0, 1);
  Word16 max_h, max_l, ener_h, ener_l;
  L_Extract(max, &max_h, &max_l, pOverflow);
  L_Extract(t0, &ener_h, &ener_l, pOverflow);
  t0 = Mpy_32(max_h, max_l, ener_h, ener_l, pOverflow);
  if (scal_flag) {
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
  int aOffset = frameOffset > 0 ? 2 * MP1 : 0;
  for (int i = 0; i < 2; i++) {
    Weight_Ai(&A_t[aOffset], g1, Ap1, pOverflow);
    Weight_Ai(&A_t[aOffset], gamma2, Ap2, pOverflow);
    Residu(Ap1, &speech[frameOffset], &wsp[frameOffset], L_SUBFR, pOverflow);
    Syn_filt(Ap2, &wsp[frameOffset], &wsp[frameOffset], L_SUBFR, mem_w, 1, pOverflow);
    aOffset += MP1;
    frameOffset += L_SUBFR;
  }
}

Word16 Pitch_ol(Mode mode, const Word16* signal, Word16 pit_min, Word16 pit_max, Word16 L_frame,
                Flag* pOverflow) {
  Word16 scaled_signal[L_FRAME + PIT_MAX];
  Word32 corr[PIT_MAX + 1];
  Word16* scal_sig = &scaled_signal[pit_max];
  Word32 t0 = 0;
  for (int i = -pit_max; i < L_frame; i++) t0 = L_mac(t0, signal[i], signal[i], pOverflow);
  Word16 scal_fac;
  if (t0 == MAX_32) {
    for (int i = -pit_max; i < L_frame; i++) scal_sig[i] = shr_pos(signal[i], 3);
    scal_fac = 3;
  } else if (t0 < 1048576) {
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
  int j = pit_min * 4;
  Word16 p_max1 = Lag_max(corr_ptr, scal_sig, scal_fac, scal_flag, L_frame, pit_max, j, &max1,
                          pOverflow);
  int i = j - 1;
  j = pit_min * 2;
  Word16 p_max2 =
      Lag_max(corr_ptr, scal_sig, scal_fac, scal_flag, L_frame, i, j, &max2, pOverflow);
  i = j - 1;
  Word16 p_max3 =
      Lag_max(corr_ptr, scal_sig, scal_fac, scal_flag, L_frame, i, pit_min, &max3, pOverflow);
  if (sub(mult(max1, THRESHOLD), max2) < 0) {
    max1 = max2;
    p_max1 = p_max2;
  }
  if (sub(mult(max1, THRESHOLD), max3) < 0) p_max1 = p_max3;
  return p_max1;
}

void ol_ltp(Mode mode, const Word16* wsp, Word16* T_op, Word16* ol_gain_flg, Flag* pOverflow) {
  if (mode != MR102) {
    ol_gain_flg[0] = 0;
    ol_gain_flg[1] = 0;
  }
  if (mode == MR475 || mode == MR515)
    *T_op = Pitch_ol(mode, wsp, PIT_MIN, PIT_MAX, L_FRAME, pOverflow);
  else if (mode <= MR795)
    *T_op = Pitch_ol(mode, wsp, PIT_MIN, PIT_MAX, L_FRAME_BY2, pOverflow);
  else if (mode == MR122)
    *T_op = Pitch_ol(mode, wsp, PIT_MIN_MR122, PIT_MAX, L_FRAME_BY2, pOverflow);
}

}  // namespace amrnb
