// Fixed-codebook search: dispatch by mode and the correlations and sign
// decisions the codebooks share.
#include "enc_cb.h"
#include "oper_32b.h"
#include "sum_bounds.h"

namespace amrnb {

namespace {

// The target correlation scaled by the sum of its track maxima. The rounding
// of the scaled value wraps for cor_h_x (a saturated value gives -32768) and
// saturates for cor_h_x2.
void cor_h_x_scaled(const Word16* h, const Word16* x, Word16* dn, Word16 sf, int nb_track,
                    int step, bool round_wraps, Flag* pOverflow) {
  Word32 y32[L_CODE];
  Word32 tot = 5;
  for (int k = 0; k < nb_track; k++) {
    Word32 max = 0;
    for (int i = k; i < L_CODE; i += step) {
      // The correlation and its doubling wrap.
      uint32_t u = 0;
      for (int j = i; j < L_CODE; j++) u += static_cast<uint32_t>(x[j] * h[j - i]);
      Word32 s = static_cast<Word32>(u << 1);
      y32[i] = s;
      s = L_abs(s);
      if (s > max) max = s;
    }
    // The sum wraps.
    tot = static_cast<Word32>(static_cast<uint32_t>(tot) + static_cast<uint32_t>(max >> 1));
  }
  Word16 j = sub(norm_l(tot), sf);
  for (int i = 0; i < L_CODE; i++) {
    const Word32 v = L_shl(y32[i], j);
    dn[i] = round_wraps ? static_cast<Word16>((static_cast<uint32_t>(v) + 0x8000u) >> 16)
                        : round(v, pOverflow);
  }
}

// mult() for operands that are not both -32768, from the high and low
// halves of the product, which vectorises in 16 bits.
inline Word16 mult_16(Word16 a, Word16 b) {
  const Word32 p = static_cast<Word32>(a) * b;
  return static_cast<Word16>((static_cast<uint16_t>(p >> 16) << 1) |
                             (static_cast<uint16_t>(p) >> 15));
}

}  // namespace

void cor_h_x(const Word16* h, const Word16* x, Word16* dn, Word16 sf, Flag* pOverflow) {
  cor_h_x_scaled(h, x, dn, sf, 5, 5, true, pOverflow);
}

void cor_h_x2(const Word16* h, const Word16* x, Word16* dn, Word16 sf, int nb_track, int step,
              Flag* pOverflow) {
  cor_h_x_scaled(h, x, dn, sf, nb_track, step, false, pOverflow);
}

void cor_h(const Word16* h, const Word16* sign, Word16 rr[][L_CODE], Flag* pOverflow) {
  Word16 h2[L_CODE];
  // Scale h for the best precision of the matrix. Its energy is a wrapping
  // sum; only one that ends negative halves h, any other (even one just
  // below 2^31) scales it by its inverse root.
  Word32 s = static_cast<Word32>(static_cast<uint32_t>(2 + 2 * energy(h, L_CODE)));
  if (s < 0) {
    for (int i = 0; i < L_CODE; i++) h2[i] = shr_pos(h[i], 1);
  } else {
    s = L_shr(s, 1);
    Word16 k = extract_h(L_shl(Inv_sqrt(s, pOverflow), 7));
    k = mult(k, 32440);  // 0.99
    // The scaled product and its rounding wrap.
    for (int i = 0; i < L_CODE; i++)
      h2[i] = static_cast<Word16>((static_cast<uint32_t>(h[i] * k) * 1024u + 0x8000u) >> 16);
  }

  // When the energy of h2 fits, no partial sum of the matrix (bounded by
  // that energy) can leave 32 bits. When no sign is -32768 the product of
  // two signs cannot saturate, and it is never -32768 (the smallest product,
  // -32768 * 32767, gives -32767), so neither can an entry times it.
  bool signs_fit = true;
  for (int i = 0; i < L_CODE; i++) signs_fit = signs_fit && sign[i] != MIN_16;
  if (signs_fit && 2 * energy(h2, L_CODE) <= MAX_32) {
    // All diagonals at once: after step k, acc[x] is the sum over the first
    // k + 1 products of diagonal dec = 39 - x, which is entry (j, x - k)
    // with j = 39 - k. Indexed this way, the sums and the row run forwards.
    // The lower triangle is filled by rows, then mirrored. Products of
    // 16-bit operands throughout, which vectorise well.
    Word16 h2r[L_CODE];  // h2 backwards
    for (int y = 0; y < L_CODE; y++) h2r[y] = h2[L_CODE - 1 - y];
    Word32 acc[L_CODE] = {};
    for (int k = 0; k < L_CODE; k++) {
      const int j = L_CODE - 1 - k;
      const Word16 hk = h2[k];
      for (int x = k; x < L_CODE; x++) acc[x] += 2 * (static_cast<Word32>(hk) * h2r[x - k]);
      // round(): ((s >> 15) + 1) >> 1 is (s + 0x8000) >> 16, limited to 32767.
      Word32 r0 = ((acc[L_CODE - 1] >> 15) + 1) >> 1;
      rr[j][j] = static_cast<Word16>(r0 > MAX_16 ? MAX_16 : r0);
      const Word16 sj = sign[j];
      Word16* row = rr[j];
      for (int x = k; x < L_CODE - 1; x++) {
        Word32 r = ((acc[x] >> 15) + 1) >> 1;
        row[x - k] = static_cast<Word16>(r > MAX_16 ? MAX_16 : r);
      }
      // The signs in a second pass of 16-bit lanes.
      for (int i = 0; i < j; i++) row[i] = mult_16(row[i], mult_16(sign[i], sj));
    }
    for (int j = 0; j < L_CODE; j++)
      for (int i = 0; i < j; i++) rr[i][j] = rr[j][i];
    return;
  }
  // Past that the sums wrap, and so does their rounding.
  uint32_t u = 0;
  for (int k = 0, i = L_CODE - 1; k < L_CODE; k++, i--) {
    u += static_cast<uint32_t>(h2[k] * h2[k]) << 1;
    rr[i][i] = static_cast<Word16>((u + 0x8000) >> 16);
  }
  for (int dec = 1; dec < L_CODE; dec++) {
    u = 0;
    int j = L_CODE - 1;
    int i = j - dec;
    for (int k = 0; k < L_CODE - dec; k++, i--, j--) {
      u += static_cast<uint32_t>(h2[k] * h2[k + dec]) << 1;
      rr[j][i] = mult(static_cast<Word16>((u + 0x8000) >> 16), mult(sign[i], sign[j]));
      rr[i][j] = rr[j][i];
    }
  }
}

void set_sign(Word16* dn, Word16* sign, Word16* dn2, Word16 n) {
  for (int i = 0; i < L_CODE; i++) {
    Word16 val = dn[i];
    if (val >= 0) {
      sign[i] = 32767;
    } else {
      sign[i] = -32767;
      val = negate(val);
    }
    dn[i] = val;
    dn2[i] = val;
  }
  // Keep the n best positions of each track. When every remaining value of a
  // track is 32767 no new minimum is found and the last position found is
  // marked again, as the reference does.
  int pos = 0;
  for (int i = 0; i < 5; i++) {
    for (int k = 0; k < 8 - n; k++) {
      Word16 min = MAX_16;
      for (int j = i; j < L_CODE; j += 5) {
        if (dn2[j] >= 0 && dn2[j] < min) {
          min = dn2[j];
          pos = j;
        }
      }
      dn2[pos] = -1;
    }
  }
}

void set_sign12k2(Word16* dn, const Word16* cn, Word16* sign, Word16* pos_max, int nb_track,
                  Word16* ipos, int step, Flag* pOverflow) {
  Word16 en[L_CODE];
  // Normalisation of cn[] and dn[]. The energy of cn is a sum of
  // non-negative terms, which saturation only limits at the end.
  Word32 s = sat32(256 + 2 * energy(cn, L_CODE));
  s = Inv_sqrt(s, pOverflow);
  Word16 k_cn = extract_h(L_shl(s, 5));
  // The energy of dn wraps, and so does the shift of its inverse root: an
  // energy that ends negative gives k_dn = -1.
  uint32_t u = 256;
  for (int i = 0; i < L_CODE; i++) u += static_cast<uint32_t>(dn[i] * dn[i]) << 1;
  s = Inv_sqrt(static_cast<Word32>(u), pOverflow);
  Word16 k_dn = extract_h(static_cast<Word32>(static_cast<uint32_t>(s) << 5));

  for (int i = 0; i < L_CODE; i++) {
    Word16 val = dn[i];
    Word16 cor = round(L_shl(L_mac(L_mult(k_cn, cn[i], pOverflow), k_dn, val, pOverflow), 10),
                       pOverflow);
    if (cor >= 0) {
      sign[i] = 32767;
    } else {
      sign[i] = -32767;
      cor = negate(cor);
      val = negate(val);
    }
    dn[i] = val;
    en[i] = cor;
  }

  Word16 max_of_all = -1;
  int pos = 0;
  ipos[0] = 0;
  for (int i = 0; i < nb_track; i++) {
    Word16 max = -1;
    for (int j = i; j < L_CODE; j += step) {
      if (en[j] > max) {
        max = en[j];
        pos = j;
      }
    }
    pos_max[i] = static_cast<Word16>(pos);
    if (max > max_of_all) {
      max_of_all = max;
      ipos[0] = static_cast<Word16>(i);
    }
  }
  // Starting track of each pulse, twice round.
  pos = ipos[0];
  ipos[nb_track] = static_cast<Word16>(pos);
  for (int i = 1; i < nb_track; i++) {
    if (++pos >= nb_track) pos = 0;
    ipos[i] = static_cast<Word16>(pos);
    ipos[i + nb_track] = static_cast<Word16>(pos);
  }
}

void filter_pulses(const Word16* h, const Word16* pos, const Word16* sgn, int n, Word16* y,
                   Flag* pOverflow) {
  // When max|h| * sum|sgn| * 2 (and the rounding) fits, no partial sum can
  // saturate and the pulses may be added in any order.
  Word32 h_max = 0;
  for (int i = 0; i < L_CODE; i++) {
    const Word32 v = h[i] < 0 ? -static_cast<Word32>(h[i]) : h[i];
    h_max = v > h_max ? v : h_max;
  }
  int64_t sgn_sum = 0;
  for (int k = 0; k < n; k++) sgn_sum += sgn[k] < 0 ? -static_cast<int64_t>(sgn[k]) : sgn[k];
  if (2 * h_max * sgn_sum + 0x8000 <= MAX_32) {
    Word32 acc[L_CODE] = {};
    for (int k = 0; k < n; k++) {
      const Word32 g = 2 * static_cast<Word32>(sgn[k]);
      const int p = pos[k];
      for (int i = p; i < L_CODE; i++) acc[i] += h[i - p] * g;
    }
    for (int i = 0; i < L_CODE; i++) y[i] = static_cast<Word16>((acc[i] + 0x8000) >> 16);
    return;
  }
  for (int i = 0; i < L_CODE; i++) {
    Word32 s = 0;
    for (int k = 0; k < n; k++)
      if (i >= pos[k]) s = L_mac(s, h[i - pos[k]], sgn[k], pOverflow);
    y[i] = round(s, pOverflow);
  }
}

void cbsearch(Word16* x, Word16* h, Word16 T0, Word16 pitch_sharp, Word16 gain_pit,
              Word16* res2, Word16* code, Word16* y, Word16** anap, Mode mode, Word16 subNr,
              Flag* pOverflow) {
  Word16 index = 0;
  switch (mode) {
    case MR475:
    case MR515:
      *(*anap)++ = code_2i40_9bits(subNr, x, h, T0, pitch_sharp, code, y, &index, pOverflow);
      *(*anap)++ = index;
      return;
    case MR59:
      *(*anap)++ = code_2i40_11bits(x, h, T0, pitch_sharp, code, y, &index, pOverflow);
      *(*anap)++ = index;
      return;
    case MR67:
      *(*anap)++ = code_3i40_14bits(x, h, T0, pitch_sharp, code, y, &index, pOverflow);
      *(*anap)++ = index;
      return;
    case MR74:
    case MR795:
      *(*anap)++ = code_4i40_17bits(x, h, T0, pitch_sharp, code, y, &index, pOverflow);
      *(*anap)++ = index;
      return;
    default:
      break;
  }
  // MR102 sharpens with the last quantised pitch gain, MR122 with the
  // subframe's own; both into h before the search and into code after it.
  Word16 sharp = shl(mode == MR102 ? pitch_sharp : gain_pit, 1, pOverflow);
  int start = T0 > 0 ? T0 : L_SUBFR;
  for (int i = start; i < L_SUBFR; i++) h[i] = add(h[i], mult(h[i - T0], sharp));
  if (mode == MR102) {
    code_8i40_31bits(x, res2, h, code, y, *anap, pOverflow);
    *anap += 7;
  } else {
    code_10i40_35bits(x, res2, h, code, y, *anap, pOverflow);
    *anap += 10;
  }
  for (int i = start; i < L_SUBFR; i++) code[i] = add(code[i], mult(code[i - T0], sharp));
}

}  // namespace amrnb
