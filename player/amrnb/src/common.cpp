#include "common.h"

#include <algorithm>
#include <cstdlib>

#include "oper_32b.h"

namespace amrnb {

namespace {

// Sum of the coefficients' magnitudes.
Word32 coeff_weight(const Word16* a) {
  Word32 w = 0;
  for (int j = 0; j <= M; j++) w += a[j] < 0 ? -static_cast<Word32>(a[j]) : a[j];
  return w;
}

Word32 max_abs(const Word16* x, int n) {
  Word32 m = 0;
  for (int i = 0; i < n; i++) {
    Word32 v = x[i] < 0 ? -static_cast<Word32>(x[i]) : x[i];
    m = v > m ? v : m;
  }
  return m;
}

// Residu of one subframe when no partial sum can saturate.
void residu_subframe(const Word16* a, const Word16* x, Word16* y) {
  Word32 s[L_SUBFR];
  for (int i = 0; i < L_SUBFR; i++) s[i] = static_cast<Word32>(x[i]) * a[0];
  for (int j = 1; j <= M; j++) {
    const Word16 aj = a[j];
    for (int i = 0; i < L_SUBFR; i++) s[i] += static_cast<Word32>(aj) * x[i - j];
  }
  for (int i = 0; i < L_SUBFR; i++) y[i] = static_cast<Word16>((s[i] + 0x800) >> 12);
}

}  // namespace

void Syn_filt(const Word16* a, const Word16* x, Word16* y, int lg, Word16* mem, int update,
              Flag* pOverflow) {
  Word16 tmp[2 * L_FRAME + M];
  Word16* yy = tmp;
  for (int i = 0; i < M; i++) *yy++ = mem[i];
  bool products_fit = true;  // no coefficient is -32768: no product saturates
  for (int j = 0; j <= M; j++) products_fit = products_fit && a[j] != MIN_16;
  // When the magnitudes of a sample's products add up to less than 2^30,
  // no partial sum of that sample can saturate. Cheap test first: the
  // coefficients' magnitudes times the largest sample seen.
  Word16 mag[M + 1];  // |a[j]|, up to 32768 as Word32 below
  for (int j = 0; j <= M; j++) mag[j] = a[j] < 0 ? static_cast<Word16>(-a[j]) : a[j];
  const Word32 weight = coeff_weight(a);
  Word32 peak = max_abs(mem, M);
  static_assert(M == 10, "the filter below has ten taps");
  const Word32 a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3], a4 = a[4], a5 = a[5], a6 = a[6],
               a7 = a[7], a8 = a[8], a9 = a[9], a10 = a[10];
  Word32 y1 = mem[9], y2 = mem[8], y3 = mem[7], y4 = mem[6], y5 = mem[5], y6 = mem[4], y7 = mem[3],
         y8 = mem[2], y9 = mem[1], y10 = mem[0];
  // Stores an output and shifts it into the registers of the last ten.
  auto push = [&](Word16 out) {
    *yy++ = out;
    y10 = y9;
    y9 = y8;
    y8 = y7;
    y7 = y6;
    y6 = y5;
    y5 = y4;
    y4 = y3;
    y3 = y2;
    y2 = y1;
    y1 = out;
  };
  int i = 0;
  // While no sample exceeds lim (weight * lim < 2^30) every sum fits, and
  // the test needs no running peak. Past lim the loop below takes over; lim
  // stands in for the peak so far, as both give the same tests from then on.
  const Word32 lim = weight > 0 ? ((static_cast<Word32>(1) << 30) - 1) / weight : MAX_32;
  if (products_fit && peak <= lim) {
    peak = lim;
    for (; i < lg; i++) {
      const Word32 xi = x[i];
      if ((xi < 0 ? -xi : xi) > lim) break;
      const Word32 s = xi * a0 - a2 * y2 - a3 * y3 - a4 * y4 - a5 * y5 - a6 * y6 - a7 * y7 -
                       a8 * y8 - a9 * y9 - a10 * y10 - a1 * y1;
      const Word16 out = sat16((s + 0x800) >> 12);
      push(out);
      const Word32 oa = out < 0 ? -static_cast<Word32>(out) : out;
      if (oa > lim) {
        peak = oa;
        i++;
        break;
      }
    }
  }
  for (; i < lg; i++) {
    Word32 s;
    const Word32 xi = x[i];
    const Word32 xa = xi < 0 ? -xi : xi;
    if (xa > peak) peak = xa;
    bool fits =
        products_fit && static_cast<int64_t>(weight) * peak < (static_cast<int64_t>(1) << 30);
    if (products_fit && !fits) {
      int64_t b = static_cast<int64_t>(xa) * static_cast<uint16_t>(mag[0]);
      for (int j = 1; j <= M; j++) {
        const Word32 v = yy[-j];
        b += static_cast<int64_t>(v < 0 ? -v : v) * static_cast<uint16_t>(mag[j]);
      }
      fits = b < (static_cast<int64_t>(1) << 30);
    }
    Word16 out;
    if (fits) {
      // The last outputs from registers: a vector load of the samples just
      // stored would stall on the store. With s the undoubled sum,
      // (2 * s * 8 + 0x8000) >> 16 is (s + 0x800) >> 12.
      s = xi * a0 - a2 * y2 - a3 * y3 - a4 * y4 - a5 * y5 - a6 * y6 - a7 * y7 - a8 * y8 - a9 * y9 -
          a10 * y10 - a1 * y1;
      out = sat16((s + 0x800) >> 12);
    } else {
      if (products_fit) {
        // The saturating sum of the operators, with plain products.
        s = static_cast<Word32>(x[i]) * a[0] * 2;
        for (int j = 1; j <= M; j++) {
          int64_t t = static_cast<int64_t>(s) - static_cast<Word32>(a[j]) * yy[-j] * 2;
          if (t > MAX_32) {
            t = MAX_32;
            *pOverflow = 1;
          } else if (t < MIN_32) {
            t = MIN_32;
            *pOverflow = 1;
          }
          s = static_cast<Word32>(t);
        }
      } else {
        s = L_mult(x[i], a[0], pOverflow);
        for (int j = 1; j <= M; j++) s = L_msu(s, a[j], yy[-j], pOverflow);
      }
      // The output is rounded and limited to 16 bits without raising the
      // overflow flag: only a saturating sum reports an overflow. Limiting
      // s * 8 + 0x8000 to 32 bits and then taking the high word is the same
      // as limiting its high word to 16 bits.
      out = sat16(static_cast<Word32>((static_cast<int64_t>(s) * 8 + 0x8000) >> 16));
    }
    push(out);
    const Word32 oa = out < 0 ? -static_cast<Word32>(out) : out;
    if (oa > peak) peak = oa;
  }
  for (int i = 0; i < lg; i++) y[i] = tmp[i + M];
  if (update != 0)
    for (int i = 0; i < M; i++) mem[i] = y[lg - M + i];
}

void Residu(const Word16* a, const Word16* x, Word16* y, int lg, Flag* pOverflow) {
  if (static_cast<int64_t>(coeff_weight(a)) * max_abs(x - M, lg + M) <= MAX_32 - 0x800) {
    // No partial sum (nor the rounding) can saturate, in any order: whole
    // subframes tap by tap, which vectorises.
    int i0 = 0;
    for (; i0 + L_SUBFR <= lg; i0 += L_SUBFR) residu_subframe(a, x + i0, y + i0);
    for (int i = i0; i < lg; i++) {
      Word32 s = static_cast<Word32>(x[i]) * a[0];
      for (int j = 1; j <= M; j++) s += static_cast<Word32>(a[j]) * x[i - j];
      y[i] = static_cast<Word16>((s + 0x800) >> 12);
    }
    return;
  }
  for (int i = 0; i < lg; i++) {
    Word32 s = static_cast<Word32>(x[i]) * a[0];
    for (int j = 1; j <= M; j++) s = L_add(s, static_cast<Word32>(a[j]) * x[i - j], pOverflow);
    // Plain shift by 4 and rounding: a residual beyond 16 bits keeps only
    // its low 16 bits (it is not limited).
    y[i] = extract_l(L_add(s, 0x800, pOverflow) >> 12);
  }
}

void Weight_Ai(const Word16* a, const Word16* fac, Word16* a_exp, Flag* pOverflow) {
  a_exp[0] = a[0];
  for (int i = 1; i <= M; i++) a_exp[i] = round(L_mult(a[i], fac[i - 1], pOverflow), pOverflow);
}

void Lsf_lsp(const Word16* lsf, Word16* lsp, int m, Flag* pOverflow) {
  for (int i = 0; i < m; i++) {
    Word16 ind = static_cast<Word16>(lsf[i] >> 8);
    Word16 offset = static_cast<Word16>(lsf[i] & 0x00ff);
    Word32 L_tmp = L_mult(sub(lsp_lsf_table[ind + 1], lsp_lsf_table[ind]), offset, pOverflow);
    lsp[i] = add(lsp_lsf_table[ind], extract_l(L_shr(L_tmp, 9)));
  }
}

void Lsp_lsf(const Word16* lsp, Word16* lsf, int m, Flag* pOverflow) {
  int ind = 63;
  for (int i = m - 1; i >= 0; i--) {
    while (ind > 0 && lsp_lsf_table[ind] < lsp[i]) ind--;
    Word32 L_tmp = L_mult(sub(lsp[i], lsp_lsf_table[ind]), lsp_lsf_slope[ind], pOverflow);
    lsf[i] = round(L_shl(L_tmp, 3), pOverflow);
    lsf[i] = add(lsf[i], static_cast<Word16>(ind << 8));
  }
}

void Reorder_lsf(Word16* lsf, Word16 min_dist, int n) {
  Word16 lsf_min = min_dist;
  for (int i = 0; i < n; i++) {
    if (lsf[i] < lsf_min) lsf[i] = lsf_min;
    lsf_min = add(lsf[i], min_dist);
  }
}

static void Get_lsp_pol(const Word16* lsp, Word32* f, Flag* pOverflow) {
  *f = L_mult(4096, 2048, pOverflow);
  f++;
  *f = L_msu(0, *lsp, 512, pOverflow);
  f++;
  lsp += 2;
  for (int i = 2; i <= 5; i++) {
    *f = f[-2];
    for (int j = 1; j < i; j++, f--) {
      Word16 hi, lo;
      L_Extract(f[-1], &hi, &lo, pOverflow);
      Word32 t0 = Mpy_32_16(hi, lo, *lsp, pOverflow);
      t0 = L_shl(t0, 1);
      *f = L_add(*f, f[-2], pOverflow);
      *f = L_sub(*f, t0, pOverflow);
    }
    *f = L_msu(*f, *lsp, 512, pOverflow);
    f += i;
    lsp += 2;
  }
}

void Lsp_Az(const Word16* lsp, Word16* a, Flag* pOverflow) {
  Word32 f1[6], f2[6];
  Get_lsp_pol(&lsp[0], f1, pOverflow);
  Get_lsp_pol(&lsp[1], f2, pOverflow);
  for (int i = 5; i > 0; i--) {
    f1[i] = L_add(f1[i], f1[i - 1], pOverflow);
    f2[i] = L_sub(f2[i], f2[i - 1], pOverflow);
  }
  a[0] = 4096;
  for (int i = 1, j = 10; i <= 5; i++, j--) {
    Word32 t0 = L_add(f1[i], f2[i], pOverflow);
    a[i] = extract_l(L_shr_r(t0, 13));
    t0 = L_sub(f1[i], f2[i], pOverflow);
    a[j] = extract_l(L_shr_r(t0, 13));
  }
}

void Int_lpc_1to3(const Word16* lsp_old, const Word16* lsp_new, Word16* Az, Flag* pOverflow) {
  Word16 lsp[M];
  for (int i = 0; i < M; i++)
    lsp[i] = add(shr_pos(lsp_new[i], 2), sub(lsp_old[i], shr_pos(lsp_old[i], 2)));
  Lsp_Az(lsp, Az, pOverflow);
  Az += MP1;
  for (int i = 0; i < M; i++) lsp[i] = add(shr_pos(lsp_old[i], 1), shr_pos(lsp_new[i], 1));
  Lsp_Az(lsp, Az, pOverflow);
  Az += MP1;
  for (int i = 0; i < M; i++)
    lsp[i] = add(shr_pos(lsp_old[i], 2), sub(lsp_new[i], shr_pos(lsp_new[i], 2)));
  Lsp_Az(lsp, Az, pOverflow);
  Az += MP1;
  Lsp_Az(lsp_new, Az, pOverflow);
}

void Int_lpc_1and3(const Word16* lsp_old, const Word16* lsp_mid, const Word16* lsp_new, Word16* Az,
                   Flag* pOverflow) {
  Word16 lsp[M];
  for (int i = 0; i < M; i++) lsp[i] = add(shr_pos(lsp_mid[i], 1), shr_pos(lsp_old[i], 1));
  Lsp_Az(lsp, Az, pOverflow);
  Az += MP1;
  Lsp_Az(lsp_mid, Az, pOverflow);
  Az += MP1;
  for (int i = 0; i < M; i++) lsp[i] = add(shr_pos(lsp_mid[i], 1), shr_pos(lsp_new[i], 1));
  Lsp_Az(lsp, Az, pOverflow);
  Az += MP1;
  Lsp_Az(lsp_new, Az, pOverflow);
}

void Int_lsf(const Word16* lsf_old, const Word16* lsf_new, int i_subfr, Word16* lsf_out) {
  for (int i = 0; i < M; i++) {
    switch (i_subfr) {
      case 0:
        lsf_out[i] = add(sub(lsf_old[i], shr_pos(lsf_old[i], 2)), shr_pos(lsf_new[i], 2));
        break;
      case 40:
        lsf_out[i] = add(shr_pos(lsf_old[i], 1), shr_pos(lsf_new[i], 1));
        break;
      case 80:
        lsf_out[i] = add(shr_pos(lsf_old[i], 2), sub(lsf_new[i], shr_pos(lsf_new[i], 2)));
        break;
      default:
        lsf_out[i] = lsf_new[i];
        break;
    }
  }
}

void A_Refl(const Word16* a, Word16* refl, Flag* pOverflow) {
  Word16 aState[M], bState[M];
  for (int i = 0; i < M; i++) aState[i] = a[i];
  for (int i = M - 1; i >= 0; i--) {
    if (abs_s(aState[i]) >= 4096) goto exit_refl;
    refl[i] = shl(aState[i], 3, pOverflow);
    {
      Word32 L_temp = L_mult(refl[i], refl[i], pOverflow);
      Word32 L_acc = L_sub(MAX_32, L_temp, pOverflow);
      Word16 normShift = norm_l(L_acc);
      Word16 scale = sub(15, normShift);
      L_acc = L_shl(L_acc, normShift);
      Word16 normProd = round(L_acc, pOverflow);
      Word16 mul = div_s(16384, normProd);
      for (int j = 0; j < i; j++) {
        L_acc = L_deposit_h(aState[j]);
        L_acc = L_msu(L_acc, refl[i], aState[i - j - 1], pOverflow);
        Word16 temp = round(L_acc, pOverflow);
        L_temp = L_mult(mul, temp, pOverflow);
        L_temp = L_shr_r(L_temp, scale);
        if (L_abs(L_temp) > 32767) goto exit_refl;
        bState[j] = extract_l(L_temp);
      }
      for (int j = 0; j < i; j++) aState[j] = bState[j];
    }
  }
  return;
exit_refl:
  for (int i = 0; i < M; i++) refl[i] = 0;
}

void Pred_lt_3or6(Word16* exc, Word16 T0, Word16 frac, int L_subfr, int flag3, Flag* pOverflow) {
  constexpr int UP_SAMP_MAX = 6;
  constexpr int L_INTER10 = L_INTERPOL - 1;
  Word16* x0 = &exc[-T0];
  frac = negate(frac);
  if (flag3 != 0) frac = shl(frac, 1, pOverflow);
  if (frac < 0) {
    frac = add(frac, UP_SAMP_MAX);
    x0--;
  }
  // When the magnitudes of a phase's coefficients add up to little enough,
  // no sum of 16-bit samples can saturate and plain additions are exact.
  static const bool sums_fit = [] {
    int64_t worst = 0;
    for (int f = 0; f < UP_SAMP_MAX; f++) {
      int64_t sum = 0;
      for (int k = 0; k < L_INTER10 * UP_SAMP_MAX; k += UP_SAMP_MAX)
        sum += std::abs(inter_6_pred_lt[f + k]) + std::abs(inter_6_pred_lt[UP_SAMP_MAX - f + k]);
      worst = std::max(worst, sum);
    }
    return worst * 32768 + 0x4000 <= MAX_32;
  }();
  const Word16* c1 = &inter_6_pred_lt[frac];
  const Word16* c2 = &inter_6_pred_lt[UP_SAMP_MAX - frac];
  if (sums_fit) {
    for (int j = 0; j < L_subfr; j++) {
      const Word16* x1 = x0++;
      const Word16* x2 = x0;
      Word32 s = 0x4000;
      for (int i = 0, k = 0; i < L_INTER10; i++, k += UP_SAMP_MAX)
        s += static_cast<Word32>(x1[-i]) * c1[k] + static_cast<Word32>(x2[i]) * c2[k];
      exc[j] = extract_l(s >> 15);
    }
    return;
  }
  for (int j = 0; j < L_subfr; j++) {
    Word16* x1 = x0++;
    Word16* x2 = x0;
    // Undoubled products; the rounded result keeps its low 16 bits.
    Word32 s = 0;
    for (int i = 0, k = 0; i < L_INTER10; i++, k += UP_SAMP_MAX) {
      s = L_add(s, static_cast<Word32>(x1[-i]) * c1[k], pOverflow);
      s = L_add(s, static_cast<Word32>(x2[i]) * c2[k], pOverflow);
    }
    exc[j] = extract_l(L_add(s, 0x4000, pOverflow) >> 15);
  }
}

Word16 gmed_n(const Word16* ind, int n) {
  Word16 tmp[9], tmp2[9];
  int ix = 0;
  for (int i = 0; i < n; i++) tmp2[i] = ind[i];
  for (int i = 0; i < n; i++) {
    Word16 max = -32767;
    for (int j = 0; j < n; j++) {
      if (tmp2[j] >= max) {
        max = tmp2[j];
        ix = j;
      }
    }
    tmp2[ix] = -32768;
    tmp[i] = static_cast<Word16>(ix);
  }
  return ind[tmp[n >> 1]];
}

Word16 pseudonoise(Word32* shift_reg, int no_bits) {
  Word16 noise_bits = 0;
  for (int i = 0; i < no_bits; i++) {
    Word16 Sn = static_cast<Word16>(*shift_reg & 1);
    if ((*shift_reg & 0x10000000L) != 0) Sn ^= 1;
    noise_bits = static_cast<Word16>((noise_bits << 1) | (*shift_reg & 1));
    *shift_reg = L_shr(*shift_reg, 1);
    if (Sn & 1) *shift_reg |= 0x40000000L;
  }
  return noise_bits;
}

void build_CN_code(Word32* seed, Word16* cod, Flag* pOverflow) {
  Set_zero(cod, L_SUBFR);
  for (int k = 0; k < 10; k++) {
    Word16 i = pseudonoise(seed, 2);
    i = shr_pos(extract_l(L_mult(i, 10, pOverflow)), 1);
    i = add(i, static_cast<Word16>(k));
    Word16 j = pseudonoise(seed, 1);
    cod[i] = j > 0 ? 4096 : -4096;
  }
}

void build_CN_param(Word16* seed, int n_param, const Word16* param_size_table, Word16* parm,
                    Flag* pOverflow) {
  *seed = extract_l(L_add(L_shr(L_mult(*seed, 31821, pOverflow), 1), 13849L, pOverflow));
  const Word16* p = &window_200_40[*seed & 0x7F];
  for (int i = 0; i < n_param; i++)
    parm[i] = static_cast<Word16>(*p++ & ~(0xFFFF << param_size_table[i]));
}

}  // namespace amrnb
