/*
 * Provides fixed-point division, roots, logarithm and power without floating point. The table
 * functions share one scheme: normalise the input, take the top bits as a table index and the next
 * 15 as a fraction, interpolate between neighbouring entries, then account for the normalisation
 * through an exponent or a final shift.
 */
#include "oper_32b.h"

#include "tables.h"

namespace amrnb {

Word16 div_s(Word16 num, Word16 denom) {
  if (denom == 0) return 0;
  if (num > denom || num < 0 || denom < 0) return 0x1001;
  if (num == 0) return 0;
  // The quotient would be 32768, one more than a Word16 holds.
  if (num == denom) return MAX_16;
  // Fifteen steps of restoring division give the truncated quotient.
  return static_cast<Word16>((static_cast<Word32>(num) << 15) / denom);
}

// Refines a 16-bit reciprocal by one Newton step. With approx near 0.5/d, 1 - d * approx is near
// 0.5, and times approx gives 0.25/d; the final shift by 2 restores the factor 4. The denominator
// must be normalised (denom_hi at least 0x4000), or div_s rejects it.
Word32 Div_32(Word32 L_num, Word16 denom_hi, Word16 denom_lo, Flag* pOverflow) {
  Word16 approx = div_s(0x3fff, denom_hi);
  Word32 L = Mpy_32_16(denom_hi, denom_lo, approx, pOverflow);
  L = L_sub(MAX_32, L, pOverflow);
  Word16 hi, lo;
  L_Extract(L, &hi, &lo, pOverflow);
  L = Mpy_32_16(hi, lo, approx, pOverflow);
  L_Extract(L, &hi, &lo, pOverflow);
  Word16 n_hi, n_lo;
  L_Extract(L_num, &n_hi, &n_lo, pOverflow);
  L = Mpy_32(n_hi, n_lo, hi, lo, pOverflow);
  return L_shl(L, 2);
}

// Linear interpolation in a table of 16-bit values: tab[i] - (tab[i] - tab[i+1]) * a.
static Word32 interpolate(const Word16* tab, Word16 i, Word16 a, Flag* pOverflow) {
  // L_msu doubles its product, which brings the Q15 fraction a to the scale of the entry in the
  // high word.
  Word32 L = L_deposit_h(tab[i]);
  Word16 d = sub(tab[i], tab[i + 1]);
  return L_msu(L, d, a, pOverflow);
}

Word32 Inv_sqrt(Word32 L_x, Flag* pOverflow) {
  if (L_x <= 0) return 0x3fffffff;
  Word16 exp = norm_l(L_x);
  L_x = L_shl(L_x, exp);
  exp = sub(30, exp);
  // Makes the remaining exponent even so that it can be halved exactly. The index then runs from 0
  // to 47: 16 to 31 before the subtraction for a halved value, 32 to 63 otherwise.
  if ((exp & 1) == 0) L_x = L_shr(L_x, 1);
  exp = add(shr(exp, 1, pOverflow), 1);
  L_x = L_shr(L_x, 9);
  Word16 i = extract_h(L_x);
  L_x = L_shr(L_x, 1);
  Word16 a = static_cast<Word16>(extract_l(L_x) & 0x7fff);
  i = sub(i, 16);
  return L_shr(interpolate(inv_sqrt_tbl, i, a, pOverflow), exp);
}

void Log2_norm(Word32 L_x, Word16 exp, Word16* exponent, Word16* fraction, Flag* pOverflow) {
  if (L_x <= 0) {
    *exponent = 0;
    *fraction = 0;
    return;
  }
  *exponent = sub(30, exp);
  Word16 i = sub(extract_l(L_shr(L_x, 25)), 32);
  Word16 a = static_cast<Word16>(extract_l(L_shr(L_x, 10)) & 0x7fff);
  *fraction = extract_h(interpolate(log2_tbl, i, a, pOverflow));
}

void Log2(Word32 L_x, Word16* exponent, Word16* fraction, Flag* pOverflow) {
  Word16 exp = norm_l(L_x);
  Log2_norm(L_shl(L_x, exp), exp, exponent, fraction, pOverflow);
}

Word32 Pow2(Word16 exponent, Word16 fraction, Flag* pOverflow) {
  // Splits the fraction into a 5-bit index and a 10-bit remainder: 16384 gives i = 16 and a = 0.
  Word32 L_x = L_mult(fraction, 32, pOverflow);
  Word16 i = extract_h(L_x);
  L_x = L_shr(L_x, 1);
  Word16 a = static_cast<Word16>(extract_l(L_x) & 0x7fff);
  L_x = interpolate(pow2_tbl, i, a, pOverflow);
  return L_shr_r(L_x, sub(30, exponent));
}

Word32 sqrt_l_exp(Word32 L_x, Word16* exp, Flag* pOverflow) {
  if (L_x <= 0) {
    *exp = 0;
    return 0;
  }
  // An even shift e scales the root by exactly 2^(e/2), which the caller can undo with a whole
  // shift.
  Word16 e = static_cast<Word16>(norm_l(L_x) & 0xfffe);
  L_x = L_shl(L_x, e);
  *exp = e;
  L_x = L_shr(L_x, 9);
  Word16 i = extract_h(L_x);
  L_x = L_shr(L_x, 1);
  Word16 a = static_cast<Word16>(extract_l(L_x) & 0x7fff);
  i = sub(i, 16);
  return interpolate(sqrt_l_tbl, i, a, pOverflow);
}

}  // namespace amrnb
