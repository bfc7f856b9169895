// Double-precision helpers (a 32-bit value as a high word and a 15-bit low
// word) and the table-driven functions Log2, Pow2, Inv_sqrt and sqrt_l_exp.
#pragma once

#include "basic_op.h"

namespace amrnb {

inline void L_Extract(Word32 L_32, Word16* hi, Word16* lo, Flag* pOverflow) {
  *hi = extract_h(L_32);
  *lo = extract_l(L_msu(L_shr(L_32, 1), *hi, 16384, pOverflow));
}

inline Word32 L_Comp(Word16 hi, Word16 lo, Flag* pOverflow) {
  return L_mac(L_deposit_h(hi), lo, 1, pOverflow);
}

inline Word32 Mpy_32(Word16 hi1, Word16 lo1, Word16 hi2, Word16 lo2, Flag* pOverflow) {
  Word32 L = L_mult(hi1, hi2, pOverflow);
  L = L_mac(L, mult(hi1, lo2), 1, pOverflow);
  return L_mac(L, mult(lo1, hi2), 1, pOverflow);
}

inline Word32 Mpy_32_16(Word16 hi, Word16 lo, Word16 n, Flag* pOverflow) {
  Word32 L = L_mult(hi, n, pOverflow);
  return L_mac(L, mult(lo, n), 1, pOverflow);
}
Word32 Div_32(Word32 L_num, Word16 denom_hi, Word16 denom_lo, Flag* pOverflow);

// 1/sqrt(L_x) in Q30 form; 0x3fffffff for L_x <= 0.
Word32 Inv_sqrt(Word32 L_x, Flag* pOverflow);
// log2 of L_x normalised by norm_l: integer part and Q15 fraction.
void Log2_norm(Word32 L_x, Word16 exp, Word16* exponent, Word16* fraction, Flag* pOverflow);
void Log2(Word32 L_x, Word16* exponent, Word16* fraction, Flag* pOverflow);
// 2^(exponent + fraction/32768).
Word32 Pow2(Word16 exponent, Word16 fraction, Flag* pOverflow);
// sqrt(L_x) with an even normalisation shift returned in *exp.
Word32 sqrt_l_exp(Word32 L_x, Word16* exp, Flag* pOverflow);

}  // namespace amrnb
