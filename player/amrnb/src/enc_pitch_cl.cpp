// Closed-loop pitch search, lag coding, pitch gain and the subframe pre- and
// post-processing of the encoder.
#include "cod_amr.h"
#include "oper_32b.h"

namespace amrnb {

namespace {

constexpr int L_INTER_SRCH = 4;
constexpr int UP_SAMP_MAX = 6;
constexpr int NB_QUA_PITCH = 16;

struct ModeParm {
  Word16 max_frac_lag;     // fractions are searched up to this lag
  Word16 flag3;            // 1/3 resolution (else 1/6)
  Word16 first_frac;
  Word16 last_frac;
  Word16 delta_int_low;    // full search: integer lags below the open-loop lag
  Word16 delta_int_range;
  Word16 delta_frc_low;    // differential search around the previous lag
  Word16 delta_frc_range;
  Word16 pit_min;
};

constexpr ModeParm mode_dep_parm[MRDTX] = {
    {84, 1, -2, 2, 5, 10, 5, 9, PIT_MIN},        // MR475
    {84, 1, -2, 2, 5, 10, 5, 9, PIT_MIN},        // MR515
    {84, 1, -2, 2, 3, 6, 5, 9, PIT_MIN},         // MR59
    {84, 1, -2, 2, 3, 6, 5, 9, PIT_MIN},         // MR67
    {84, 1, -2, 2, 3, 6, 5, 9, PIT_MIN},         // MR74
    {84, 1, -2, 2, 3, 6, 10, 19, PIT_MIN},       // MR795
    {84, 1, -2, 2, 3, 6, 5, 9, PIT_MIN},         // MR102
    {94, 0, -3, 3, 3, 6, 5, 9, PIT_MIN_MR122}};  // MR122

void getRange(Word16 T0, Word16 delta_low, Word16 delta_range, Word16 pitmin, Word16 pitmax,
              Word16* T0_min, Word16* T0_max) {
  *T0_min = sub(T0, delta_low);
  if (*T0_min < pitmin) *T0_min = pitmin;
  *T0_max = add(*T0_min, delta_range);
  if (*T0_max > pitmax) {
    *T0_max = pitmax;
    *T0_min = sub(*T0_max, delta_range);
  }
}

// Normalised correlation of the target with the filtered past excitation
// for the lags t_min..t_max (corr_norm[0] is lag t_min). The energies and
// correlations are 32-bit sums that wrap, and the normalised value keeps the
// low 16 bits: with a loud input a sum turns over and the scaling chosen, the
// normalisation and the lag found follow from the wrapped values.
void Norm_Corr(const Word16* exc, const Word16* xn, const Word16* h, int L_subfr, int t_min,
               int t_max, Word16* corr_norm, Flag* pOverflow) {
  Word16 buf[2][L_SUBFR];
  int k = -t_min;
  Word16* excf = buf[0];
  Convolve(&exc[k], h, excf, L_subfr, pOverflow);
  uint32_t u = 0;  // undoubled energy
  for (int j = 0; j < L_subfr; j++) u += static_cast<uint32_t>(excf[j] * excf[j]);
  Word16 h_fac, scaling;
  if (static_cast<Word32>(u) <= 33554432L) {  // 2^25
    h_fac = 15 - 12;
    scaling = 0;
  } else {
    for (int j = 0; j < L_subfr; j++) excf[j] = shr_pos(excf[j], 2);
    h_fac = 15 - 12 - 2;
    scaling = 2;
  }
  // exc[k] * h[j] * 2^(1 + h_fac), high word; the shift wraps (a product
  // past 32 bits is not limited).
  const int m = 1 + h_fac;
  Word16* s_excf = excf;
  Word16* next = buf[1];
  for (int i = t_min; i <= t_max; i++) {
    uint32_t e = 0, c = 0;
    for (int j = 0; j < L_subfr; j++) {
      e += static_cast<uint32_t>(s_excf[j] * s_excf[j]);
      c += static_cast<uint32_t>(xn[j] * s_excf[j]);
    }
    Word32 s = Inv_sqrt(static_cast<Word32>(e << 1), pOverflow);
    Word16 norm_h, norm_l, corr_h, corr_l;
    L_Extract(s, &norm_h, &norm_l, pOverflow);
    L_Extract(static_cast<Word32>(c << 1), &corr_h, &corr_l, pOverflow);
    s = Mpy_32(corr_h, corr_l, norm_h, norm_l, pOverflow);
    corr_norm[i - t_min] = extract_l(s);
    if (i != t_max) {
      // Filtered excitation of the next lag from this one; the addition
      // wraps to 16 bits.
      k--;
      const Word32 ex = exc[k];
      for (int j = 1; j < L_subfr; j++) {
        const Word32 p = static_cast<Word32>(static_cast<uint32_t>(ex * h[j]) << m);
        next[j] = static_cast<Word16>((p >> 16) + s_excf[j - 1]);
      }
      next[0] = shr_pos(exc[k], scaling);
      Word16* t = s_excf;
      s_excf = next;
      next = t;
    }
  }
}

// corr_lag points at the correlation of the integer lag.
void searchFrac(Word16* lag, Word16* frac, Word16 last_frac, const Word16* corr_lag,
                Word16 flag3) {
  Word16 max = Interpol_3or6(corr_lag, *frac, flag3);
  for (Word16 i = add(*frac, 1); i <= last_frac; i++) {
    Word16 corr_int = Interpol_3or6(corr_lag, i, flag3);
    if (corr_int > max) {
      max = corr_int;
      *frac = i;
    }
  }
  if (flag3 == 0) {
    // Fractions -2..3 of 1/6.
    if (*frac == -3) {
      *frac = 3;
      *lag = sub(*lag, 1);
    }
  } else {
    // Fractions -1..1 of 1/3.
    if (*frac == -2) {
      *frac = 1;
      *lag = sub(*lag, 1);
    }
    if (*frac == 2) {
      *frac = -1;
      *lag = add(*lag, 1);
    }
  }
}

}  // namespace

void cl_ltp_reset(clLtpState* st) { st->pitchSt.T0_prev_subframe = 0; }

void ton_stab_reset(tonStabState* st) {
  st->count = 0;
  Set_zero(st->gp, N_FRAME_GP);
}

// The distances are plain 16-bit differences that wrap around, as the
// reference coder computes them: a gap of more than half the range counts as
// a narrow one.
static Word16 lsp_dist(Word16 a, Word16 b) { return static_cast<Word16>(a - b); }

Word16 check_lsp(tonStabState* st, const Word16* lsp) {
  Word16 dist_min1 = MAX_16;
  for (int i = 3; i < M - 2; i++) {
    Word16 dist = lsp_dist(lsp[i], lsp[i + 1]);
    if (dist < dist_min1) dist_min1 = dist;
  }
  Word16 dist_min2 = MAX_16;
  for (int i = 1; i < 3; i++) {
    Word16 dist = lsp_dist(lsp[i], lsp[i + 1]);
    if (dist < dist_min2) dist_min2 = dist;
  }
  Word16 dist_th;
  if (lsp[1] > 32000)
    dist_th = 600;
  else if (lsp[1] > 30500)
    dist_th = 800;
  else
    dist_th = 1100;
  if (dist_min1 < 1500 || dist_min2 < dist_th)
    st->count = add(st->count, 1);
  else
    st->count = 0;
  if (st->count >= 12) {
    st->count = 12;
    return 1;
  }
  return 0;
}

Word16 check_gp_clipping(const tonStabState* st, Word16 g_pitch) {
  Word16 sum = shr_pos(g_pitch, 3);
  for (int i = 0; i < N_FRAME_GP; i++) sum = add(sum, st->gp[i]);
  return sum > GP_CLIP ? 1 : 0;
}

void update_gp_clipping(tonStabState* st, Word16 g_pitch) {
  for (int i = 0; i < N_FRAME_GP - 1; i++) st->gp[i] = st->gp[i + 1];
  st->gp[N_FRAME_GP - 1] = shr_pos(g_pitch, 3);
}

Word16 Enc_lag3(Word16 T0, Word16 T0_frac, Word16 T0_prev, Word16 T0_min, Word16 T0_max,
                Word16 delta_flag, Word16 flag4) {
  if (delta_flag == 0) {
    // Subframes 1 and 3: 1/3 resolution up to lag 85, integers above.
    if (T0 <= 85) return add(sub(add(add(T0, T0), T0), 58), T0_frac);
    return add(T0, 112);
  }
  if (flag4 == 0) {
    Word16 i = sub(T0, T0_min);
    i = add(add(i, i), i);
    return add(add(i, 2), T0_frac);
  }
  // Four bits: integers at the edges, thirds next to the previous lag.
  Word16 tmp_lag = T0_prev;
  if (sub(tmp_lag, T0_min) > 5) tmp_lag = add(T0_min, 5);
  if (sub(T0_max, tmp_lag) > 4) tmp_lag = sub(T0_max, 4);
  Word16 uplag = add(add(add(T0, T0), T0), T0_frac);
  Word16 i = sub(tmp_lag, 2);
  Word16 tmp_ind = add(add(i, i), i);
  if (tmp_ind >= uplag) return add(sub(T0, tmp_lag), 5);
  i = add(tmp_lag, 1);
  i = add(add(i, i), i);
  if (i > uplag) return add(sub(uplag, tmp_ind), 3);
  return add(sub(T0, tmp_lag), 11);
}

Word16 Enc_lag6(Word16 T0, Word16 T0_frac, Word16 T0_min, Word16 delta_flag) {
  if (delta_flag == 0) {
    if (T0 <= 94) {
      Word16 i = add(add(add(T0, T0), T0), add(add(T0, T0), T0));
      return add(sub(i, 105), T0_frac);
    }
    return add(T0, 368);
  }
  Word16 i = sub(T0, T0_min);
  i = add(add(add(i, i), i), add(add(i, i), i));
  return add(add(i, 3), T0_frac);
}

void Convolve(const Word16* x, const Word16* h, Word16* y, int L, Flag* /*pOverflow*/) {
  // The sum and the shift by 3 that follows wrap: a sum past 32 bits keeps
  // its low bits.
  for (int n = 0; n < L; n++) {
    uint32_t s = 0;
    for (int i = 0; i <= n; i++) s += static_cast<uint32_t>(x[i] * h[n - i]);
    y[n] = static_cast<Word16>(static_cast<Word32>(s << 4) >> 16);
  }
}

Word16 G_pitch(Mode mode, const Word16* xn, const Word16* y1, Word16* g_coeff, int L_subfr) {
  Word16 scaled_y1[L_SUBFR];
  for (int i = 0; i < L_subfr; i++) scaled_y1[i] = shr_pos(y1[i], 2);

  // y1.y1 is a wrapping sum of the undoubled squares, taken again (and
  // wrapping again) from the scaled vector when doubling it would leave
  // 32 bits.
  Flag ovf = 0;
  Word32 s;
  Word16 exp_yy, yy;
  uint32_t uy = 0;
  for (int i = 0; i < L_subfr; i++) uy += static_cast<uint32_t>(y1[i] * y1[i]);
  if (uy < 0x40000000u) {
    s = static_cast<Word32>(uy * 2 + 1);
    exp_yy = norm_l(s);
    yy = round(L_shl(s, exp_yy), &ovf);
  } else {
    uint32_t u = 1;
    for (int i = 0; i < L_subfr; i++) u += static_cast<uint32_t>(scaled_y1[i] * scaled_y1[i]) << 1;
    s = static_cast<Word32>(u);
    exp_yy = norm_l(s);
    yy = round(L_shl(s, exp_yy), &ovf);
    exp_yy = sub(exp_yy, 4);
  }

  // xn.y1 sums the undoubled products; doubling wraps. When a partial sum
  // leaves 32 bits it is taken, again wrapping, from the scaled vector, and
  // its exponent is lowered by 4 as the energy's is (not by 2).
  Word32 sx = 0;
  bool sx_ovf = false;
  for (int i = 0; i < L_subfr; i++) sx_ovf |= __builtin_add_overflow(sx, xn[i] * y1[i], &sx);
  Word16 exp_xy, xy;
  if (!sx_ovf) {
    s = static_cast<Word32>(static_cast<uint32_t>(sx) * 2 + 1);
    exp_xy = norm_l(s);
    xy = round(L_shl(s, exp_xy), &ovf);
  } else {
    uint32_t u = 0;
    for (int i = 0; i < L_subfr; i++) u += static_cast<uint32_t>(xn[i] * scaled_y1[i]);
    s = static_cast<Word32>(u * 2 + 1);
    exp_xy = norm_l(s);
    xy = round(L_shl(s, exp_xy), &ovf);
    exp_xy = sub(exp_xy, 4);
  }

  g_coeff[0] = yy;
  g_coeff[1] = sub(15, exp_yy);
  g_coeff[2] = xy;
  g_coeff[3] = sub(15, exp_xy);

  if (xy < 4) return 0;
  xy = shr_pos(xy, 1);  // xy < yy
  Word16 gain = div_s(xy, yy);
  gain = shr(gain, sub(exp_xy, exp_yy), &ovf);
  if (gain > 19661) gain = 19661;  // 1.2
  if (mode == MR122) gain = static_cast<Word16>(gain & 0xfffc);
  return gain;
}

Word16 q_gain_pitch(Mode mode, Word16 gp_limit, Word16* gain, Word16* gain_cand,
                    Word16* gain_cind) {
  Word16 err_min = abs_s(sub(*gain, qua_gain_pitch[0]));
  Word16 index = 0;
  for (int i = 1; i < NB_QUA_PITCH; i++) {
    if (qua_gain_pitch[i] <= gp_limit) {
      Word16 err = abs_s(sub(*gain, qua_gain_pitch[i]));
      if (err < err_min) {
        err_min = err;
        index = static_cast<Word16>(i);
      }
    }
  }
  if (mode == MR795) {
    // Three candidates: the index found and its neighbours within the limit.
    Word16 ii;
    if (index == 0)
      ii = index;
    else if (index == NB_QUA_PITCH - 1 || qua_gain_pitch[index + 1] > gp_limit)
      ii = sub(index, 2);
    else
      ii = sub(index, 1);
    for (int i = 0; i < 3; i++) {
      gain_cind[i] = ii;
      gain_cand[i] = qua_gain_pitch[ii];
      ii = add(ii, 1);
    }
    *gain = qua_gain_pitch[index];
  } else if (mode == MR122) {
    *gain = static_cast<Word16>(qua_gain_pitch[index] & 0xfffc);
  } else {
    *gain = qua_gain_pitch[index];
  }
  return index;
}

Word16 Interpol_3or6(const Word16* x, Word16 frac, Word16 flag3) {
  if (flag3 != 0) frac = static_cast<Word16>(frac * 2);
  if (frac < 0) {
    frac = add(frac, UP_SAMP_MAX);
    x--;
  }
  const Word16* x1 = &x[0];
  const Word16* x2 = &x[1];
  const Word16* c1 = &inter_6[frac];
  const Word16* c2 = &inter_6[UP_SAMP_MAX - frac];
  // A 32-bit sum that wraps, and so does its rounding: a sum just below
  // 2^31 rounds to -32768.
  uint32_t s = 0;
  for (int i = 0, k = 0; i < L_INTER_SRCH; i++, k += UP_SAMP_MAX)
    s += (static_cast<uint32_t>(x1[-i] * c1[k]) << 1) + (static_cast<uint32_t>(x2[i] * c2[k]) << 1);
  return static_cast<Word16>((s + 0x8000u) >> 16);
}

Word16 Pitch_fr(Pitch_frState* st, Mode mode, const Word16* T_op, const Word16* exc,
                const Word16* xn, const Word16* h, int L_subfr, int i_subfr, Word16* pit_frac,
                Word16* resu3, Word16* ana_index, Flag* pOverflow) {
  const ModeParm& p = mode_dep_parm[mode];
  Word16 frac = p.first_frac;

  // Full search around the open-loop lag in subframes 1 and 3 (for MR475
  // and MR515 only in subframe 1), else around the previous lag.
  Word16 delta_search = 1;
  Word16 t0_min, t0_max;
  if (i_subfr == 0 || i_subfr == L_FRAME_BY2) {
    if ((mode != MR475 && mode != MR515) || i_subfr != L_FRAME_BY2) {
      delta_search = 0;
      getRange(T_op[i_subfr / L_FRAME_BY2], p.delta_int_low, p.delta_int_range, p.pit_min,
               PIT_MAX, &t0_min, &t0_max);
    } else {
      getRange(st->T0_prev_subframe, p.delta_frc_low, p.delta_frc_range, p.pit_min, PIT_MAX,
               &t0_min, &t0_max);
    }
  } else {
    getRange(st->T0_prev_subframe, p.delta_frc_low, p.delta_frc_range, p.pit_min, PIT_MAX,
             &t0_min, &t0_max);
  }

  Word16 corr[40];  // lags t_min..t_max
  int t_min = t0_min - L_INTER_SRCH;
  int t_max = t0_max + L_INTER_SRCH;
  Norm_Corr(exc, xn, h, L_subfr, t_min, t_max, corr, pOverflow);

  Word16 max = corr[t0_min - t_min];
  Word16 lag = t0_min;
  for (int i = t0_min + 1; i <= t0_max; i++) {
    if (corr[i - t_min] >= max) {
      max = corr[i - t_min];
      lag = static_cast<Word16>(i);
    }
  }
  Word16 flag4 = (mode == MR475 || mode == MR515 || mode == MR59 || mode == MR67) ? 1 : 0;
  Word16 tmp_lag = st->T0_prev_subframe;
  if (sub(tmp_lag, t0_min) > 5) tmp_lag = add(t0_min, 5);
  if (sub(t0_max, tmp_lag) > 4) tmp_lag = sub(t0_max, 4);
  if (delta_search == 0 && lag > p.max_frac_lag)
    frac = 0;  // integer lags only beyond max_frac_lag
  else if (delta_search != 0 && flag4 != 0 && (lag < tmp_lag - 2 || lag > tmp_lag + 1))
    frac = 0;  // the 4-bit code has fractions only next to the previous lag
  else {
    // Only fractions the 4-bit code can carry.
    Word16 last_frac = p.last_frac;
    if (delta_search != 0 && flag4 != 0) {
      if (lag == tmp_lag - 2) frac = 0;
      if (lag == tmp_lag + 1) last_frac = 0;
    }
    searchFrac(&lag, &frac, last_frac, &corr[lag - t_min], p.flag3);
  }

  if (p.flag3 != 0) {
    *ana_index = Enc_lag3(lag, frac, st->T0_prev_subframe, t0_min, t0_max, delta_search, flag4);
  } else {
    *ana_index = Enc_lag6(lag, frac, t0_min, delta_search);
  }
  st->T0_prev_subframe = lag;
  *resu3 = p.flag3;
  *pit_frac = frac;
  return lag;
}

void cl_ltp(clLtpState* clSt, tonStabState* tonSt, Mode mode, int frameOffset, const Word16* T_op,
            const Word16* h1, Word16* exc, Word16* res2, const Word16* xn, Word16 lsp_flag,
            Word16* xn2, Word16* y1, Word16* T0, Word16* T0_frac, Word16* gain_pit,
            Word16* g_coeff, Word16** anap, Word16* gp_limit, Flag* pOverflow) {
  Word16 resu3, index;
  *T0 = Pitch_fr(&clSt->pitchSt, mode, T_op, exc, xn, h1, L_SUBFR, frameOffset, T0_frac, &resu3,
                 &index, pOverflow);
  *(*anap)++ = index;

  Pred_lt_3or6(exc, *T0, *T0_frac, L_SUBFR, resu3, pOverflow);
  Convolve(exc, h1, y1, L_SUBFR, pOverflow);
  *gain_pit = G_pitch(mode, xn, y1, g_coeff, L_SUBFR);

  // Limit the gain where the LPC filter has a sharp resonance.
  Word16 gpc_flag = 0;
  *gp_limit = MAX_16;
  if (lsp_flag != 0 && *gain_pit > GP_CLIP) gpc_flag = check_gp_clipping(tonSt, *gain_pit);

  if (mode == MR475 || mode == MR515) {
    if (*gain_pit > 13926) *gain_pit = 13926;  // 0.85
    if (gpc_flag != 0) *gp_limit = GP_CLIP;
  } else {
    if (gpc_flag != 0) {
      *gp_limit = GP_CLIP;
      *gain_pit = GP_CLIP;
    }
    if (mode == MR122) *(*anap)++ = q_gain_pitch(MR122, *gp_limit, gain_pit, nullptr, nullptr);
  }

  // Targets of the codebook search: the pitch contribution (y1 * gain in
  // Q14) and the differences wrap to 16 bits.
  for (int i = 0; i < L_SUBFR; i++) {
    xn2[i] = static_cast<Word16>(xn[i] - ((y1[i] * *gain_pit) >> 14));
    res2[i] = static_cast<Word16>(res2[i] - ((exc[i] * *gain_pit) >> 14));
  }
}

void subframePreProc(Mode mode, const Word16* A, const Word16* Aq, const Word16* speech,
                     Word16* mem_err, Word16* mem_w0, Word16* zero, Word16* ai_zero, Word16* exc,
                     Word16* h1, Word16* xn, Word16* res2, Word16* error, Flag* pOverflow) {
  Word16 Ap1[MP1], Ap2[MP1];
  const Word16* g1 = (mode == MR122 || mode == MR102) ? gamma1_12k2 : gamma1;
  Weight_Ai(A, g1, Ap1, pOverflow);
  Weight_Ai(A, gamma2, Ap2, pOverflow);

  // Impulse response of the weighted synthesis filter.
  for (int i = 0; i <= M; i++) ai_zero[i] = Ap1[i];
  Syn_filt(Aq, ai_zero, h1, L_SUBFR, zero, 0, pOverflow);
  Syn_filt(Ap2, h1, h1, L_SUBFR, zero, 0, pOverflow);

  // LPC residual and the target of the pitch search.
  Residu(Aq, speech, res2, L_SUBFR, pOverflow);
  Copy(res2, exc, L_SUBFR);
  Syn_filt(Aq, res2, error, L_SUBFR, mem_err, 0, pOverflow);
  Residu(Ap1, error, xn, L_SUBFR, pOverflow);
  Syn_filt(Ap2, xn, xn, L_SUBFR, mem_w0, 0, pOverflow);
}

void subframePostProc(const Word16* speech, Mode mode, int i_subfr, Word16 gain_pit,
                      Word16 gain_code, const Word16* Aq, Word16* synth, const Word16* xn,
                      const Word16* code, const Word16* y1, const Word16* y2, Word16* mem_syn,
                      Word16* mem_err, Word16* mem_w0, Word16* exc, Word16* sharp,
                      Flag* pOverflow) {
  Word16 tempShift, kShift, pitch_fac;
  if (mode != MR122) {
    tempShift = 1;
    kShift = 2;
    pitch_fac = gain_pit;
  } else {
    tempShift = 2;
    kShift = 4;
    pitch_fac = shr_pos(gain_pit, 1);
  }
  *sharp = gain_pit;
  if (*sharp > SHARPMAX) *sharp = SHARPMAX;

  // Total excitation gain_pit * exc + gain_code * code; the shift wraps.
  for (int i = 0; i < L_SUBFR; i++) {
    Word32 L_temp = L_mult(exc[i + i_subfr], pitch_fac, pOverflow);
    L_temp = L_mac(L_temp, code[i], gain_code, pOverflow);
    L_temp = static_cast<Word32>(static_cast<uint32_t>(L_temp) << tempShift);
    exc[i + i_subfr] = round(L_temp, pOverflow);
  }
  Syn_filt(Aq, &exc[i_subfr], &synth[i_subfr], L_SUBFR, mem_syn, 1, pOverflow);

  // The error and weighted-error memories wrap to 16 bits, and so do the
  // filtered pitch and code contributions.
  for (int i = L_SUBFR - M, j = 0; i < L_SUBFR; i++, j++) {
    mem_err[j] = static_cast<Word16>(speech[i_subfr + i] - synth[i_subfr + i]);
    Word16 temp = static_cast<Word16>((y1[i] * gain_pit) >> 14);
    Word16 k = static_cast<Word16>(
        static_cast<Word32>(static_cast<uint32_t>(y2[i] * gain_code) << (kShift + 1)) >> 16);
    mem_w0[j] = static_cast<Word16>(xn[i] - (temp + k));
  }
}

}  // namespace amrnb
