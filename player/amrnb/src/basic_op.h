// Fixed-point operators of the AMR-NB codec.
//
// 16-bit results (add, sub, mult, mult_r, abs_s, negate) saturate quietly.
// 32-bit additions (L_add, L_sub and everything built on them), L_mult of
// -32768 * -32768 and shl out of range saturate and raise *pOverflow.
// L_shl saturates without raising it. The flag belongs to the codec state
// that makes the call, so two states never disturb each other.
#pragma once

#include <cstdint>

namespace amrnb {

typedef int16_t Word16;
typedef int32_t Word32;
typedef int Flag;

constexpr Word16 MAX_16 = 0x7fff;
constexpr Word16 MIN_16 = -0x8000;
constexpr Word32 MAX_32 = 0x7fffffff;
constexpr Word32 MIN_32 = -0x7fffffff - 1;

inline Word16 sat16(Word32 v) {
  return v > MAX_16 ? MAX_16 : (v < MIN_16 ? MIN_16 : static_cast<Word16>(v));
}

inline Word16 add(Word16 a, Word16 b) { return sat16(static_cast<Word32>(a) + b); }
inline Word16 sub(Word16 a, Word16 b) { return sat16(static_cast<Word32>(a) - b); }
inline Word16 mult(Word16 a, Word16 b) { return sat16((static_cast<Word32>(a) * b) >> 15); }
inline Word16 mult_r(Word16 a, Word16 b) {
  return sat16((static_cast<Word32>(a) * b + 0x4000) >> 15);
}
inline Word16 abs_s(Word16 a) { return a == MIN_16 ? MAX_16 : (a < 0 ? static_cast<Word16>(-a) : a); }
inline Word16 negate(Word16 a) { return a == MIN_16 ? MAX_16 : static_cast<Word16>(-a); }
inline Word16 extract_h(Word32 L) { return static_cast<Word16>(L >> 16); }
inline Word16 extract_l(Word32 L) { return static_cast<Word16>(L & 0xffff); }
inline Word32 L_deposit_h(Word16 a) { return static_cast<Word32>(static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16); }
inline Word32 L_deposit_l(Word16 a) { return a; }
inline Word32 L_abs(Word32 L) { return L == MIN_32 ? MAX_32 : (L < 0 ? -L : L); }
inline Word32 L_negate(Word32 L) { return L == MIN_32 ? MAX_32 : -L; }

// A sum or difference leaves the range only towards the side of a.
inline Word32 L_add(Word32 a, Word32 b, Flag* pOverflow) {
  Word32 s;
  if (__builtin_add_overflow(a, b, &s)) {
    *pOverflow = 1;
    return a < 0 ? MIN_32 : MAX_32;
  }
  return s;
}
inline Word32 L_sub(Word32 a, Word32 b, Flag* pOverflow) {
  Word32 s;
  if (__builtin_sub_overflow(a, b, &s)) {
    *pOverflow = 1;
    return a < 0 ? MIN_32 : MAX_32;
  }
  return s;
}
inline Word32 L_mult(Word16 a, Word16 b, Flag* pOverflow) {
  Word32 p = static_cast<Word32>(a) * b;
  if (p == 0x40000000) { *pOverflow = 1; return MAX_32; }
  return p * 2;
}
inline Word32 L_mac(Word32 acc, Word16 a, Word16 b, Flag* pOverflow) {
  return L_add(acc, L_mult(a, b, pOverflow), pOverflow);
}
inline Word32 L_msu(Word32 acc, Word16 a, Word16 b, Flag* pOverflow) {
  return L_sub(acc, L_mult(a, b, pOverflow), pOverflow);
}
inline Word16 round(Word32 L, Flag* pOverflow) { return extract_h(L_add(L, 0x8000, pOverflow)); }
inline Word16 mac_r(Word32 acc, Word16 a, Word16 b, Flag* pOverflow) {
  return round(L_mac(acc, a, b, pOverflow), pOverflow);
}
inline Word16 msu_r(Word32 acc, Word16 a, Word16 b, Flag* pOverflow) {
  return round(L_msu(acc, a, b, pOverflow), pOverflow);
}

inline Word16 shr_pos(Word16 v, Word16 n) {  // 0 <= n
  if (n >= 15) return v < 0 ? -1 : 0;
  return static_cast<Word16>(v >> n);
}
inline Word16 shl(Word16 v, Word16 n, Flag* pOverflow) {
  if (n < 0) return shr_pos(v, n < -16 ? 16 : static_cast<Word16>(-n));
  if (v == 0) return 0;
  if (n > 15) { *pOverflow = 1; return v > 0 ? MAX_16 : MIN_16; }
  Word32 r = static_cast<Word32>(v) * (1 << n);
  if (r != static_cast<Word16>(r)) { *pOverflow = 1; return v > 0 ? MAX_16 : MIN_16; }
  return static_cast<Word16>(r);
}
inline Word16 shr(Word16 v, Word16 n, Flag* pOverflow) {
  if (n < 0) return shl(v, n < -16 ? 16 : static_cast<Word16>(-n), pOverflow);
  return shr_pos(v, n);
}
inline Word16 shr_r(Word16 v, Word16 n, Flag* pOverflow) {
  if (n > 15) return 0;
  Word16 r = shr(v, n, pOverflow);
  if (n > 0 && (v & (1 << (n - 1))) != 0) r++;
  return r;
}

inline Word32 L_shr_pos(Word32 L, int n) {  // 0 <= n
  if (n >= 31) return L < 0 ? -1 : 0;
  return L >> n;
}
inline Word32 L_shl(Word32 L, Word16 n) {
  if (n <= 0) return L_shr_pos(L, -static_cast<int>(n));
  if (L == 0) return 0;
  if (n >= 32) return L > 0 ? MAX_32 : MIN_32;
  int64_t r = static_cast<int64_t>(L) * (static_cast<int64_t>(1) << n);
  if (r > MAX_32 || r < MIN_32) return L > 0 ? MAX_32 : MIN_32;
  return static_cast<Word32>(r);
}
inline Word32 L_shr(Word32 L, Word16 n) {
  if (n < 0) return L_shl(L, static_cast<Word16>(n < -32 ? 32 : -n));
  return L_shr_pos(L, n);
}
inline Word32 L_shr_r(Word32 L, Word16 n) {
  if (n > 31) return 0;
  Word32 r = L_shr(L, n);
  if (n > 0 && (L & (static_cast<Word32>(1) << (n - 1))) != 0) r++;
  return r;
}

inline Word16 norm_s(Word16 v) {
  if (v == 0) return 0;
  if (v == -1) return 15;
  uint32_t x = static_cast<uint32_t>(v < 0 ? ~static_cast<Word32>(v) : v);  // 1 .. 0x7fff
  return static_cast<Word16>(__builtin_clz(x) - 17);
}
// A negative value is normalised by its magnitude, so -2^n gives 30 - n
// (-1 gives 30, and -2^n normalises to -2^30, not -2^31).
inline Word16 norm_l(Word32 L) {
  if (L == 0 || L == MIN_32) return 0;
  uint32_t x = static_cast<uint32_t>(L < 0 ? -L : L);  // 1 .. 0x7fffffff
  return static_cast<Word16>(__builtin_clz(x) - 1);
}

// 16-bit division num / denom for 0 <= num <= denom; other operands give 0.
Word16 div_s(Word16 num, Word16 denom);

}  // namespace amrnb
