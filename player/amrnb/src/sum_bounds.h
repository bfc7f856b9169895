// Proofs that a chain of saturating additions cannot saturate, so that the
// chain may be computed with plain integer arithmetic and give the same value.
//
// By Cauchy-Schwarz, any partial sum of products x[i]*y[i] is bounded by
// sqrt(sum x^2 * sum y^2); when that bound stays below 2^31 no partial sum
// of a saturating chain over those products (doubled or not, as the
// energies are taken) can leave the 32-bit range.
#pragma once

#include "basic_op.h"

namespace amrnb {

// Sum of x[i]^2 over n samples, exact.
inline int64_t energy(const Word16* x, int n) {
  int64_t e = 0;
  for (int i = 0; i < n; i++) e += static_cast<Word32>(x[i]) * x[i];
  return e;
}

// True when sqrt(ex * ey) < 2^31 with margin for the rounding of doubles.
inline bool products_fit(int64_t ex, int64_t ey) {
  return static_cast<double>(ex) * static_cast<double>(ey) < 4.0e18;  // 2^62 = 4.61e18
}

inline Word32 sat32(int64_t v) {
  return v > MAX_32 ? MAX_32 : (v < MIN_32 ? MIN_32 : static_cast<Word32>(v));
}

}  // namespace amrnb
