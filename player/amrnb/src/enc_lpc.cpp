// Encoder front end: input filter, LPC analysis, LSP conversion and the LSF
// quantisers.
#include "encoder.h"
#include "oper_32b.h"
#include "sum_bounds.h"

namespace amrnb {

namespace {
// Turns a frame of speech into interpolated LPC filters and quantiser indices. Pre_Process filters
// the samples in place; lpc windows the speech, takes autocorrelations and runs the Levinson
// recursion; lsp converts the resulting filters to LSPs, interpolates filters for the other
// subframes and quantises the LSPs as LSFs. lsp reads its filters at the offsets where lpc stores
// them, so lpc has to run first. State carried between calls is the input filter's memory, the
// last stable A(z), the previous LSPs, both plain and quantised, and the past quantised LSF
// residual, and the reset functions must set it before the first frame.
constexpr Word16 pre_a[3] = {4096, 7807, -3733};
// Both coefficient sets are in Q12, where 4096 is 1.0. The three numerator values add up to 0, so
// a constant offset in the input is filtered out.
constexpr Word16 pre_b[3] = {1899, -3798, 1899};
constexpr int NC = M / 2;
constexpr int GRID_POINTS = 60;
constexpr Word16 LSP_PRED_FAC_MR122 = 21299;
}  // namespace

void Pre_Process_reset(Pre_ProcessState* st) {
  st->y2_hi = st->y2_lo = st->y1_hi = st->y1_lo = st->x0 = st->x1 = 0;
}

// Second-order recursive filter that overwrites signal with its output. The past outputs are kept
// as hi/lo pairs taken before the rounding to 16 bits, so the rounding error is not fed back.
// Because the state carries over, a signal can be filtered in consecutive blocks.
void Pre_Process(Pre_ProcessState* st, Word16* signal, int lg, Flag* pOverflow) {
  for (int i = 0; i < lg; i++) {
    Word16 x2 = st->x1;
    st->x1 = st->x0;
    st->x0 = signal[i];
    Word32 L = Mpy_32_16(st->y1_hi, st->y1_lo, pre_a[1], pOverflow);
    L = L_add(L, Mpy_32_16(st->y2_hi, st->y2_lo, pre_a[2], pOverflow), pOverflow);
    L = L_mac(L, st->x0, pre_b[0], pOverflow);
    L = L_mac(L, st->x1, pre_b[1], pOverflow);
    // The L_mac and L_mult operations double their product, so a sample times a Q12 coefficient is
    // in Q13 here. The shift by 3 brings it to Q16, which leaves the output sample in the high
    // word.
    L = L_mac(L, x2, pre_b[2], pOverflow);
    // The shift and the rounding wrap: a step of full-scale input turns the
    // output over, and so does an output that rounds up past 32767.
    L = static_cast<Word32>(static_cast<uint32_t>(L) << 3);
    signal[i] = static_cast<Word16>((static_cast<uint32_t>(L) + 0x8000u) >> 16);
    // y1 has to move to y2 before L_Extract overwrites it with the new output.
    st->y2_hi = st->y1_hi;
    st->y2_lo = st->y1_lo;
    L_Extract(L, &st->y1_hi, &st->y1_lo, pOverflow);
  }
}

// Writes lags 0 to m as hi/lo pairs, scaled so that lag 0 is normalised. The return value is the
// net left shift applied: one scaling pass followed by a norm of 3 gives 3 - 4 = -1.
Word16 Autocorr(const Word16* x, Word16 m, Word16* r_h, Word16* r_l, const Word16* wind,
                Flag* pOverflow) {
  Word16 y[L_WINDOW];
  for (int i = 0; i < L_WINDOW; i++) y[i] = mult_r(x[i], wind[i]);
  Word16 overfl_shft = 0;
  Word32 sum;
  for (;;) {
    // The first energy saturates exactly when it reaches MAX_32 (its terms
    // are non-negative and it is even). After a scaling only the sign of the
    // sum wrapped to 32 bits counts: an energy just past 2^32 passes with
    // its low bits, and so do the correlations below.
    const int64_t e = 2 * energy(y, L_WINDOW);
    const Word32 wrapped = static_cast<Word32>(static_cast<uint32_t>(e));
    if (overfl_shft == 0 ? e < MAX_32 : wrapped >= 0) {
      sum = wrapped;
      break;
    }
    // Shifting the samples right by 2 divides the energy by 16, hence 4 bits per pass.
    overfl_shft = add(overfl_shft, 4);
    for (int i = 0; i < L_WINDOW; i++) y[i] = shr_pos(y[i], 2);
  }
  // The added 1 keeps the energy nonzero for a silent window. norm_l(1) is 30, so lag 0 becomes
  // 2^30 and can still serve as the normalised divisor in Levinson.
  sum = L_add(sum, 1, pOverflow);
  Word16 norm = norm_l(sum);
  sum = L_shl(sum, norm);
  L_Extract(sum, &r_h[0], &r_l[0], pOverflow);
  for (int i = 1; i <= m; i++) {
    // Wrapping sum and shift; with an energy that fits they cannot wrap.
    uint32_t u = 0;
    for (int j = 0; j < L_WINDOW - i; j++)
      u += static_cast<uint32_t>(static_cast<Word32>(y[j]) * y[j + i]);
    // These lags take the shift found for lag 0, not one of their own, since the recursion depends
    // on their ratios to lag 0.
    sum = static_cast<Word32>((u << 1) << norm);
    L_Extract(sum, &r_h[i], &r_l[i], pOverflow);
  }
  return sub(norm, overfl_shft);
}

// Scales lags 1 to m in place. Lag 0 stays as it is and has no table entry, which is why the
// tables are read at i - 1.
void Lag_window(Word16 m, Word16* r_h, Word16* r_l, Flag* pOverflow) {
  for (int i = 1; i <= m; i++) {
    Word32 x = Mpy_32(r_h[i], r_l[i], lag_h[i - 1], lag_l[i - 1], pOverflow);
    L_Extract(x, &r_h[i], &r_l[i], pOverflow);
  }
}

void Levinson_reset(LevinsonState* st) {
  // Sets A(z) = 1 (4096 in Q12) as the filter to fall back on until a first stable one has been
  // found.
  st->old_A[0] = 4096;
  for (int i = 1; i < MP1; i++) st->old_A[i] = 0;
}

// Levinson-Durbin recursion in hi/lo double precision. Rh[0] must be normalised, as Autocorr
// leaves it, because it is a divisor. The prediction error alp is renormalised after each order
// and alp_exp sums up those shifts. old_A is replaced only when the recursion runs to the end.
void Levinson(LevinsonState* st, const Word16* Rh, const Word16* Rl, Word16* A, Word16* rc,
              Flag* pOverflow) {
  Word16 hi, lo, Kh, Kl, alp_h, alp_l, alp_exp;
  Word16 Ah[MP1], Al[MP1], Anh[MP1], Anl[MP1];

  Word32 t1 = L_Comp(Rh[1], Rl[1], pOverflow);
  Word32 t2 = L_abs(t1);
  Word32 t0 = Div_32(t2, Rh[0], Rl[0], pOverflow);
  // The first reflection coefficient is -R[1] / R[0]. The division works on magnitudes, so the
  // sign is put back afterwards; the loop below does the same.
  if (t1 > 0) t0 = L_negate(t0);
  L_Extract(t0, &Kh, &Kl, pOverflow);
  rc[0] = round(t0, pOverflow);
  // Predictor coefficients can exceed 1.0, so they are held in Q27 rather than Q31, which leaves a
  // range of -16 to 16.
  t0 = L_shr(t0, 4);
  L_Extract(t0, &Ah[1], &Al[1], pOverflow);

  t0 = Mpy_32(Kh, Kl, Kh, Kl, pOverflow);
  t0 = L_abs(t0);
  // MAX_32 acts as 1.0 in Q31: the prediction error is multiplied by 1 - K * K.
  t0 = L_sub(MAX_32, t0, pOverflow);
  L_Extract(t0, &hi, &lo, pOverflow);
  t0 = Mpy_32(Rh[0], Rl[0], hi, lo, pOverflow);
  alp_exp = norm_l(t0);
  t0 = L_shl(t0, alp_exp);
  L_Extract(t0, &alp_h, &alp_l, pOverflow);

  for (int i = 2; i <= M; i++) {
    t0 = 0;
    for (int j = 1; j < i; j++)
      t0 = L_add(t0, Mpy_32(Rh[j], Rl[j], Ah[i - j], Al[i - j], pOverflow), pOverflow);
    // A Q31 lag times a Q27 coefficient gives Q27; the shift by 4 matches the sum to R[i].
    t0 = L_shl(t0, 4);
    t1 = L_Comp(Rh[i], Rl[i], pOverflow);
    t0 = L_add(t0, t1, pOverflow);

    t1 = L_abs(t0);
    t2 = Div_32(t1, alp_h, alp_l, pOverflow);
    if (t0 > 0) t2 = L_negate(t2);
    // The divisor had been scaled up by alp_exp bits, so the quotient is scaled up by the same
    // amount to get the true K.
    t2 = L_shl(t2, alp_exp);
    L_Extract(t2, &Kh, &Kl, pOverflow);
    // The caller's rc has four entries, so only the first four reflection coefficients are stored.
    if (i < 5) rc[i - 1] = round(t2, pOverflow);
    // An unstable filter keeps the previous A(z).
    if (abs_s(Kh) > 32750) {
      // Reached when K exceeds about 0.9995 in magnitude (32750 / 32768). old_A is left alone, so
      // several unstable frames in a row repeat the same filter.
      for (int j = 0; j <= M; j++) A[j] = st->old_A[j];
      for (int j = 0; j < 4; j++) rc[j] = 0;
      return;
    }
    // The update of coefficient j needs the old values at both j and i - j. The results therefore
    // go to Anh/Anl and are copied back only once the order is complete.
    for (int j = 1; j < i; j++) {
      t0 = Mpy_32(Kh, Kl, Ah[i - j], Al[i - j], pOverflow);
      t0 = L_add(t0, L_Comp(Ah[j], Al[j], pOverflow), pOverflow);
      L_Extract(t0, &Anh[j], &Anl[j], pOverflow);
    }
    t2 = L_shr(t2, 4);
    L_Extract(t2, &Anh[i], &Anl[i], pOverflow);

    t0 = Mpy_32(Kh, Kl, Kh, Kl, pOverflow);
    t0 = L_abs(t0);
    t0 = L_sub(MAX_32, t0, pOverflow);
    L_Extract(t0, &hi, &lo, pOverflow);
    t0 = Mpy_32(alp_h, alp_l, hi, lo, pOverflow);
    Word16 j = norm_l(t0);
    t0 = L_shl(t0, j);
    L_Extract(t0, &alp_h, &alp_l, pOverflow);
    alp_exp = add(alp_exp, j);
    for (int k = 1; k <= i; k++) {
      Ah[k] = Anh[k];
      Al[k] = Anl[k];
    }
  }
  A[0] = 4096;
  for (int i = 1; i <= M; i++) {
    t0 = L_Comp(Ah[i], Al[i], pOverflow);
    // Doubling takes Q27 to Q28, and the rounded high word is then Q12.
    st->old_A[i] = A[i] = round(L_shl(t0, 1), pOverflow);
  }
}

void lpc_reset(lpcState* st) { Levinson_reset(&st->levinsonSt); }

// a holds four filters of MP1 coefficients, one per subframe. MR122 analyses x_12k2 with two
// windows and fills the second and fourth; the other modes analyse x once and fill the fourth. The
// remaining slots are left for the interpolation in lsp. Both MR122 analyses share one Levinson
// state, so an unstable second one repeats the first one's filter. The scaling returned by
// Autocorr is not needed, as a common factor on the lags does not change A(z).
void lpc(lpcState* st, Mode mode, const Word16* x, const Word16* x_12k2, Word16* a,
         Flag* pOverflow) {
  Word16 rh[MP1], rl[MP1], rc[4];
  if (mode == MR122) {
    Autocorr(x_12k2, M, rh, rl, window_160_80, pOverflow);
    Lag_window(M, rh, rl, pOverflow);
    Levinson(&st->levinsonSt, rh, rl, &a[MP1], rc, pOverflow);
    Autocorr(x_12k2, M, rh, rl, window_232_8, pOverflow);
    Lag_window(M, rh, rl, pOverflow);
    Levinson(&st->levinsonSt, rh, rl, &a[MP1 * 3], rc, pOverflow);
  } else {
    Autocorr(x, M, rh, rl, window_200_40, pOverflow);
    Lag_window(M, rh, rl, pOverflow);
    Levinson(&st->levinsonSt, rh, rl, &a[MP1 * 3], rc, pOverflow);
  }
}

// Chebyshev polynomial of f at x, all in Q24 internally.
static Word16 Chebps(Word16 x, const Word16* f, int n, Flag* pOverflow) {
  Word16 b0_h, b0_l, b1_h, b1_l;
  // The value 256 in the high word is 1.0 in Q24, the leading coefficient. The first step below
  // forms 2x + f[1], where multiplying by 512 gives 2x in Q24.
  Word16 b2_h = 256, b2_l = 0;
  Word32 t0 = L_mult(x, 512, pOverflow);
  t0 = L_mac(t0, f[1], 8192, pOverflow);
  L_Extract(t0, &b1_h, &b1_l, pOverflow);
  int i;
  for (i = 2; i < n; i++) {
    t0 = Mpy_32_16(b1_h, b1_l, x, pOverflow);
    t0 = L_shl(t0, 1);
    // Multiplying by MIN_16, together with the next line, subtracts the whole hi/lo value b2. The
    // step computes b0 = 2 * x * b1 - b2 + f[i].
    t0 = L_mac(t0, b2_h, MIN_16, pOverflow);
    t0 = L_msu(t0, b2_l, 1, pOverflow);
    t0 = L_mac(t0, f[i], 8192, pOverflow);
    L_Extract(t0, &b0_h, &b0_l, pOverflow);
    b2_l = b1_l;
    b2_h = b1_h;
    b1_l = b0_l;
    b1_h = b0_h;
  }
  // The last step differs from the loop: x * b1 is not doubled and f[n] counts half, hence 4096
  // instead of 8192. i equals n here. The result is returned in Q14.
  t0 = Mpy_32_16(b1_h, b1_l, x, pOverflow);
  t0 = L_mac(t0, b2_h, MIN_16, pOverflow);
  t0 = L_msu(t0, b2_l, 1, pOverflow);
  t0 = L_mac(t0, f[i], 4096, pOverflow);
  t0 = L_shl(t0, 6);
  return extract_h(t0);
}

// Finds the LSPs as the roots, in the cosine domain, of the sum and difference polynomials of
// A(z). It walks the grid until a sign change brackets a root, then refines it. lsp and old_lsp
// must be different arrays, because lsp may already be partly written when the fallback copy is
// made.
void Az_lsp(const Word16* a, Word16* lsp, const Word16* old_lsp, Flag* pOverflow) {
  Word16 f1[NC + 1], f2[NC + 1];
  f1[0] = 1024;
  f2[0] = 1024;
  for (int i = 0; i < NC; i++) {
    Word32 t0 = L_mult(a[i + 1], 8192, pOverflow);
    t0 = L_mac(t0, a[M - i], 8192, pOverflow);
    // The coefficients go from Q12 to Q10, where 1024 is 1.0. Subtracting f1[i] here, and adding
    // f2[i] below, divides out the fixed roots of the two polynomials at z = -1 and z = 1.
    f1[i + 1] = sub(extract_h(t0), f1[i]);
    t0 = L_mult(a[i + 1], 8192, pOverflow);
    t0 = L_msu(t0, a[M - i], 8192, pOverflow);
    f2[i + 1] = add(extract_h(t0), f2[i]);
  }
  int nf = 0, ip = 0, j = 0;
  const Word16* coef = f1;
  Word16 xlow = grid[0];
  Word16 ylow = Chebps(xlow, coef, NC, pOverflow);
  while (nf < M && j < GRID_POINTS) {
    j++;
    Word16 xhigh = xlow, yhigh = ylow;
    xlow = grid[j];
    ylow = Chebps(xlow, coef, NC, pOverflow);
    if (L_mult(ylow, yhigh, pOverflow) <= 0) {
      // Four halvings narrow the bracket to a sixteenth of a grid step before the linear
      // interpolation.
      for (int i = 0; i < 4; i++) {
        // Halving both ends before adding keeps the sum within 16 bits.
        Word16 xmid = add(shr_pos(xlow, 1), shr_pos(xhigh, 1));
        Word16 ymid = Chebps(xmid, coef, NC, pOverflow);
        if (L_mult(ylow, ymid, pOverflow) <= 0) {
          yhigh = ymid;
          xhigh = xmid;
        } else {
          ylow = ymid;
          xlow = xmid;
        }
      }
      Word16 x = sub(xhigh, xlow);
      Word16 y = sub(yhigh, ylow);
      Word16 xint;
      // Equal values at both ends give no slope to divide by, so the end point is taken as the
      // root.
      if (y == 0) {
        xint = xlow;
      } else {
        Word16 sign = y;
        y = abs_s(y);
        Word16 exp = norm_s(y);
        y = shl(y, exp, pOverflow);
        // y is normalised to at least 16384, so the numerator 16383 stays below it, as div_s
        // requires.
        y = div_s(16383, y);
        Word32 t0 = L_mult(x, y, pOverflow);
        // Leaves the slope x / y in Q10; the doubling in L_mult below makes it Q11, which the
        // shift by 11 removes. With x = 80, ylow = 100 and yhigh = -220, y is -320, the slope
        // comes out as -255 and the root as xlow + 25.
        t0 = L_shr(t0, sub(20, exp));
        y = extract_l(t0);
        if (sign < 0) y = negate(y);
        t0 = L_mult(ylow, y, pOverflow);
        t0 = L_shr(t0, 11);
        xint = sub(xlow, extract_l(t0));
      }
      lsp[nf] = xint;
      // Roots of the two polynomials alternate, so the search goes on from this root with the
      // other polynomial. ylow has to be evaluated again because it belonged to the previous one.
      xlow = xint;
      nf++;
      ip = 1 - ip;
      coef = ip ? f2 : f1;
      ylow = Chebps(xlow, coef, NC, pOverflow);
    }
  }
  // With fewer than M roots the whole previous set is used; a mixture of new and old roots might
  // not be in order.
  if (nf < M) Copy(old_lsp, lsp, M);
}

// Fills the first three subframe filters by moving from the old LSPs to the new in quarters; the
// fourth is not touched. For 1000 and 2000 the three values are 1250, 1500 and 1750. Three
// quarters is formed as v - v / 4, which stays within 16 bits.
void Int_lpc_1to3_2(const Word16* lsp_old, const Word16* lsp_new, Word16* Az, Flag* pOverflow) {
  Word16 lsp[M];
  for (int i = 0; i < M; i++)
    lsp[i] = add(shr_pos(lsp_new[i], 2), sub(lsp_old[i], shr_pos(lsp_old[i], 2)));
  Lsp_Az(lsp, Az, pOverflow);
  for (int i = 0; i < M; i++) lsp[i] = add(shr_pos(lsp_old[i], 1), shr_pos(lsp_new[i], 1));
  Lsp_Az(lsp, Az + MP1, pOverflow);
  for (int i = 0; i < M; i++)
    lsp[i] = add(shr_pos(lsp_old[i], 2), sub(lsp_new[i], shr_pos(lsp_new[i], 2)));
  Lsp_Az(lsp, Az + 2 * MP1, pOverflow);
}

// Writes only the first and third filters, each halfway between neighbouring LSP sets. The second
// and fourth slots keep the filters that lpc put there.
void Int_lpc_1and3_2(const Word16* lsp_old, const Word16* lsp_mid, const Word16* lsp_new,
                     Word16* Az, Flag* pOverflow) {
  Word16 lsp[M];
  for (int i = 0; i < M; i++) lsp[i] = add(shr_pos(lsp_mid[i], 1), shr_pos(lsp_old[i], 1));
  Lsp_Az(lsp, Az, pOverflow);
  for (int i = 0; i < M; i++) lsp[i] = add(shr_pos(lsp_mid[i], 1), shr_pos(lsp_new[i], 1));
  Lsp_Az(lsp, Az + 2 * MP1, pOverflow);
}

// Derives a weight from the distance between an LSF's two neighbours: the closer they are, the
// larger the weight. The missing neighbours at the ends are taken as 0 and 16384. A distance of
// 1000 gives 3427 - 859 = 2568, and 20544 after the final shift; a distance of 3000 gives 1843 -
// 220 = 1623, then 12984.
void Lsf_wt(const Word16* lsf, Word16* wf) {
  wf[0] = lsf[1];
  for (int i = 1; i < 9; i++) wf[i] = sub(lsf[i + 1], lsf[i - 1]);
  wf[9] = sub(16384, lsf[8]);
  for (int i = 0; i < M; i++) {
    Word16 temp = sub(wf[i], 1843);
    // A distance of exactly 1843 takes the steep segment.
    if (temp <= 0)
      wf[i] = sub(3427, mult(wf[i], 28160));
    else
      wf[i] = sub(1843, mult(temp, 6242));
    // Saturation in this shift is kept out of the caller's overflow flag.
    Flag dummy = 0;
    wf[i] = shl(wf[i], 3, &dummy);
  }
}

namespace {

// One weighted squared difference, undoubled; the searches add these with
// plain 32-bit wrap-around and double the sum once at the end.
inline uint32_t wdist(Word16 r, Word16 c, Word16 w, uint32_t acc) {
  // The weight is applied before squaring, so it enters the distance squared. A difference of 100
  // with weight 20544 gives 62 and adds 3844.
  Word16 t = mult(w, sub(r, c));
  return acc + static_cast<uint32_t>(static_cast<Word32>(t) * t);
}
inline Word32 doubled(uint32_t sum) { return static_cast<Word32>(sum << 1); }

// Three-entry search; with use_half only every other vector is tried.
Word16 Vq_subvec3(Word16* lsf_r1, const Word16* dico, const Word16* wf1, int dico_size,
                  int use_half, Flag* pOverflow) {
  // dico_size counts the vectors tried, not those in the table: 256 tries at half density span 512
  // vectors. The returned index counts tries too, so index 10 then means vector 20, at offset 60.
  const int step = use_half ? 6 : 3;
  const Word16 r0 = lsf_r1[0], r1 = lsf_r1[1], r2 = lsf_r1[2];
  const Word16 w0 = wf1[0], w1 = wf1[1], w2 = wf1[2];
  Word32 dist_min = MAX_32;
  Word16 index = 0;
  for (int i = 0; i < dico_size; i++) {
    const Word16* p = &dico[i * step];
    uint32_t sum = wdist(r0, p[0], w0, 0);
    sum = wdist(r1, p[1], w1, sum);
    sum = wdist(r2, p[2], w2, sum);
    const Word32 dist = doubled(sum);
    // The strict comparison keeps the earliest of several equally close vectors.
    if (dist < dist_min) {
      dist_min = dist;
      index = static_cast<Word16>(i);
    }
  }
  // The chosen vector replaces the residual in place; the callers rebuild the quantised LSFs from
  // it.
  Copy(&dico[index * step], lsf_r1, 3);
  return index;
}

// Four-entry counterpart of Vq_subvec3, also replacing the residual by the chosen vector.
Word16 Vq_subvec4(Word16* lsf_r1, const Word16* dico, const Word16* wf1, int dico_size,
                  Flag* pOverflow) {
  const Word16 r0 = lsf_r1[0], r1 = lsf_r1[1], r2 = lsf_r1[2], r3 = lsf_r1[3];
  const Word16 w0 = wf1[0], w1 = wf1[1], w2 = wf1[2], w3 = wf1[3];
  Word32 dist_min = MAX_32;
  Word16 index = 0;
  for (int i = 0; i < dico_size; i++) {
    const Word16* p = &dico[i * 4];
    uint32_t sum = wdist(r0, p[0], w0, 0);
    sum = wdist(r1, p[1], w1, sum);
    sum = wdist(r2, p[2], w2, sum);
    sum = wdist(r3, p[3], w3, sum);
    const Word32 dist = doubled(sum);
    if (dist < dist_min) {
      dist_min = dist;
      index = static_cast<Word16>(i);
    }
  }
  Copy(&dico[index * 4], lsf_r1, 4);
  return index;
}

// Two entries of each of two LSF vectors.
Word16 Vq_subvec(Word16* lsf_r1, Word16* lsf_r2, const Word16* dico, const Word16* wf1,
                 const Word16* wf2, int dico_size, Flag* pOverflow) {
  const Word16 r0 = lsf_r1[0], r1 = lsf_r1[1], r2 = lsf_r2[0], r3 = lsf_r2[1];
  const Word16 w0 = wf1[0], w1 = wf1[1], w2 = wf2[0], w3 = wf2[1];
  Word32 dist_min = MAX_32;
  Word16 index = 0;
  for (int i = 0; i < dico_size; i++) {
    const Word16* p = &dico[i * 4];
    uint32_t sum = wdist(r0, p[0], w0, 0);
    sum = wdist(r1, p[1], w1, sum);
    sum = wdist(r2, p[2], w2, sum);
    sum = wdist(r3, p[3], w3, sum);
    const Word32 dist = doubled(sum);
    if (dist < dist_min) {
      dist_min = dist;
      index = static_cast<Word16>(i);
    }
  }
  // The first half of a codebook entry belongs to the first LSF vector, the second half to the
  // second.
  const Word16* p = &dico[index * 4];
  lsf_r1[0] = p[0];
  lsf_r1[1] = p[1];
  lsf_r2[0] = p[2];
  lsf_r2[1] = p[3];
  return index;
}

// As Vq_subvec, also trying each vector negated; the sign is the index's
// lowest bit.
Word16 Vq_subvec_s(Word16* lsf_r1, Word16* lsf_r2, const Word16* dico, const Word16* wf1,
                   const Word16* wf2, int dico_size, Flag* pOverflow) {
  const Word16 r0 = lsf_r1[0], r1 = lsf_r1[1], r2 = lsf_r2[0], r3 = lsf_r2[1];
  const Word16 w0 = wf1[0], w1 = wf1[1], w2 = wf2[0], w3 = wf2[1];
  Word32 dist_min = MAX_32;
  Word16 index = 0, sign = 0;
  for (int i = 0; i < dico_size; i++) {
    const Word16* p = &dico[i * 4];
    uint32_t sum = wdist(r0, p[0], w0, 0);
    sum = wdist(r1, p[1], w1, sum);
    sum = wdist(r2, p[2], w2, sum);
    sum = wdist(r3, p[3], w3, sum);
    Word32 dist = doubled(sum);
    if (dist < dist_min) {
      dist_min = dist;
      index = static_cast<Word16>(i);
      sign = 0;
    }
    // The negated vector is tried after the plain one, so on a tie the plain one stays.
    sum = wdist(r0, negate(p[0]), w0, 0);
    sum = wdist(r1, negate(p[1]), w1, sum);
    sum = wdist(r2, negate(p[2]), w2, sum);
    sum = wdist(r3, negate(p[3]), w3, sum);
    dist = doubled(sum);
    if (dist < dist_min) {
      dist_min = dist;
      index = static_cast<Word16>(i);
      sign = 1;
    }
  }
  const Word16* p = &dico[index * 4];
  if (sign == 0) {
    lsf_r1[0] = p[0];
    lsf_r1[1] = p[1];
    lsf_r2[0] = p[2];
    lsf_r2[1] = p[3];
  } else {
    lsf_r1[0] = negate(p[0]);
    lsf_r1[1] = negate(p[1]);
    lsf_r2[0] = negate(p[2]);
    lsf_r2[1] = negate(p[3]);
  }
  // Vector 100 negated gives 201. With 256 vectors the index runs from 0 to 511.
  return static_cast<Word16>(index * 2 + sign);
}

}  // namespace

// With a zero past residual the first prediction is just the mean LSF vector.
void Q_plsf_reset(Q_plsfState* st) { Set_zero(st->past_rq, M); }

// Quantises one LSP set with a predictive split quantiser: the residual against the predicted LSFs
// is coded as parts of 3, 3 and 4 entries, giving three indices. pred_init_i is written only for
// MRDTX and must be valid then.
void Q_plsf_3(Q_plsfState* st, Mode mode, const Word16* lsp1, Word16* lsp1_q, Word16* indice,
              Flag* pOverflow, Word16* pred_init_i) {
  Word16 lsf1[M], wf1[M], lsf_p[M], lsf_r1[M], lsf1_q[M];
  Lsp_lsf(lsp1, lsf1, M, pOverflow);
  Lsf_wt(lsf1, wf1);
  if (mode != MRDTX) {
    for (int i = 0; i < M; i++) {
      lsf_p[i] = add(mean_lsf_3[i], mult(st->past_rq[i], pred_fac_3[i]));
      lsf_r1[i] = sub(lsf1[i], lsf_p[i]);
    }
  } else {
    // Comfort noise: the predictor starts from the stored past residual
    // that leaves the least prediction error.
    constexpr int PAST_RQ_INIT_SIZE = 8;
    *pred_init_i = 0;
    Word32 L_min_pred_init_err = MAX_32;
    for (int j = 0; j < PAST_RQ_INIT_SIZE; j++) {
      Word16 temp_p[M], temp_r1[M];
      Word32 L_pred_init_err = 0;
      for (int i = 0; i < M; i++) {
        // The stored residuals are added to the mean as they stand, without the pred_fac_3 factor
        // used in the other modes.
        temp_p[i] = add(mean_lsf_3[i], past_rq_init[j * M + i]);
        temp_r1[i] = sub(lsf1[i], temp_p[i]);
        L_pred_init_err = L_mac(L_pred_init_err, temp_r1[i], temp_r1[i], pOverflow);
      }
      if (L_pred_init_err < L_min_pred_init_err) {
        L_min_pred_init_err = L_pred_init_err;
        Copy(temp_r1, lsf_r1, M);
        Copy(temp_p, lsf_p, M);
        Copy(&past_rq_init[j * M], st->past_rq, M);
        *pred_init_i = static_cast<Word16>(j);
      }
    }
  }
  // The table sizes fix the index widths: 8, 8 and 7 bits for MR475 and MR515, 9, 9 and 9 for
  // MR795, and 8, 9 and 9 otherwise.
  if (mode == MR475 || mode == MR515) {
    indice[0] = Vq_subvec3(&lsf_r1[0], dico1_lsf_3, &wf1[0], 256, 0, pOverflow);
    indice[1] = Vq_subvec3(&lsf_r1[3], dico2_lsf_3, &wf1[3], 256, 1, pOverflow);
    indice[2] = Vq_subvec4(&lsf_r1[6], mr515_3_lsf, &wf1[6], 128, pOverflow);
  } else if (mode == MR795) {
    indice[0] = Vq_subvec3(&lsf_r1[0], mr795_1_lsf, &wf1[0], 512, 0, pOverflow);
    indice[1] = Vq_subvec3(&lsf_r1[3], dico2_lsf_3, &wf1[3], 512, 0, pOverflow);
    indice[2] = Vq_subvec4(&lsf_r1[6], dico3_lsf_3, &wf1[6], 512, pOverflow);
  } else {
    indice[0] = Vq_subvec3(&lsf_r1[0], dico1_lsf_3, &wf1[0], 256, 0, pOverflow);
    indice[1] = Vq_subvec3(&lsf_r1[3], dico2_lsf_3, &wf1[3], 512, 0, pOverflow);
    indice[2] = Vq_subvec4(&lsf_r1[6], dico3_lsf_3, &wf1[6], 512, pOverflow);
  }
  for (int i = 0; i < M; i++) {
    lsf1_q[i] = add(lsf_r1[i], lsf_p[i]);
    // lsf_r1 now holds the codebook vectors, so the predictor remembers the quantised residual,
    // which can be rebuilt from the indices. It is saved before the reordering, whose corrections
    // therefore do not enter the prediction.
    st->past_rq[i] = lsf_r1[i];
  }
  Reorder_lsf(lsf1_q, LSF_GAP, M);
  Lsf_lsp(lsf1_q, lsp1_q, M, pOverflow);
}

// Quantises the two LSP sets of an MR122 frame together. Both are predicted from the same past
// residual, and each index covers two neighbouring LSFs of both sets. The five indices take 7, 8,
// 9, 8 and 6 bits, the third including a sign.
void Q_plsf_5(Q_plsfState* st, const Word16* lsp1, const Word16* lsp2, Word16* lsp1_q,
              Word16* lsp2_q, Word16* indice, Flag* pOverflow) {
  Word16 lsf1[M], lsf2[M], wf1[M], wf2[M], lsf_p[M], lsf_r1[M], lsf_r2[M];
  Word16 lsf1_q[M], lsf2_q[M];
  Lsp_lsf(lsp1, lsf1, M, pOverflow);
  Lsp_lsf(lsp2, lsf2, M, pOverflow);
  Lsf_wt(lsf1, wf1);
  Lsf_wt(lsf2, wf2);
  for (int i = 0; i < M; i++) {
    lsf_p[i] = add(mean_lsf_5[i], mult(st->past_rq[i], LSP_PRED_FAC_MR122));
    lsf_r1[i] = sub(lsf1[i], lsf_p[i]);
    lsf_r2[i] = sub(lsf2[i], lsf_p[i]);
  }
  indice[0] = Vq_subvec(&lsf_r1[0], &lsf_r2[0], dico1_lsf_5, &wf1[0], &wf2[0], 128, pOverflow);
  indice[1] = Vq_subvec(&lsf_r1[2], &lsf_r2[2], dico2_lsf_5, &wf1[2], &wf2[2], 256, pOverflow);
  indice[2] = Vq_subvec_s(&lsf_r1[4], &lsf_r2[4], dico3_lsf_5, &wf1[4], &wf2[4], 256, pOverflow);
  indice[3] = Vq_subvec(&lsf_r1[6], &lsf_r2[6], dico4_lsf_5, &wf1[6], &wf2[6], 256, pOverflow);
  indice[4] = Vq_subvec(&lsf_r1[8], &lsf_r2[8], dico5_lsf_5, &wf1[8], &wf2[8], 64, pOverflow);
  for (int i = 0; i < M; i++) {
    lsf1_q[i] = add(lsf_r1[i], lsf_p[i]);
    lsf2_q[i] = add(lsf_r2[i], lsf_p[i]);
    // Only the second set's residual is carried over, as it is the later of the two.
    st->past_rq[i] = lsf_r2[i];
  }
  Reorder_lsf(lsf1_q, LSF_GAP, M);
  Reorder_lsf(lsf2_q, LSF_GAP, M);
  Lsf_lsp(lsf1_q, lsp1_q, M, pOverflow);
  Lsf_lsp(lsf2_q, lsp2_q, M, pOverflow);
}

void lsp_reset(lspState* st) {
  Copy(lsp_init_data, st->lsp_old, M);
  Copy(lsp_init_data, st->lsp_old_q, M);
  Q_plsf_reset(&st->qSt);
}

// req_mode picks the kind of analysis and used_mode decides whether anything is quantised. When
// quantising, anap moves on by the number of indices written, 5 or 3; for MRDTX neither azQ nor
// anap changes.
void lsp(lspState* st, Mode req_mode, Mode used_mode, Word16* az, Word16* azQ, Word16* lsp_new,
         Word16** anap, Flag* pOverflow) {
  Word16 lsp_new_q[M], lsp_mid[M], lsp_mid_q[M];
  if (req_mode == MR122) {
    Az_lsp(&az[MP1], lsp_mid, st->lsp_old, pOverflow);
    // The middle LSPs just found are the fallback here, being more recent than those of the last
    // frame.
    Az_lsp(&az[MP1 * 3], lsp_new, lsp_mid, pOverflow);
    Int_lpc_1and3_2(st->lsp_old, lsp_mid, lsp_new, az, pOverflow);
    if (used_mode != MRDTX) {
      Q_plsf_5(&st->qSt, lsp_mid, lsp_new, lsp_mid_q, lsp_new_q, *anap, pOverflow);
      Int_lpc_1and3(st->lsp_old_q, lsp_mid_q, lsp_new_q, azQ, pOverflow);
      *anap += 5;
    }
  } else {
    Az_lsp(&az[MP1 * 3], lsp_new, st->lsp_old, pOverflow);
    Int_lpc_1to3_2(st->lsp_old, lsp_new, az, pOverflow);
    if (used_mode != MRDTX) {
      Q_plsf_3(&st->qSt, req_mode, lsp_new, lsp_new_q, *anap, pOverflow);
      Int_lpc_1to3(st->lsp_old_q, lsp_new_q, azQ, pOverflow);
      *anap += 3;
    }
  }
  // This has to follow the interpolations above, which still need the previous frame's LSPs. It is
  // done for comfort-noise frames as well.
  Copy(lsp_new, st->lsp_old, M);
  // A comfort-noise frame quantises nothing here; the encoder resets the
  // quantised LSPs itself.
  if (used_mode != MRDTX) Copy(lsp_new_q, st->lsp_old_q, M);
}

}  // namespace amrnb
