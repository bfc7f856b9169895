// The algebraic (fixed) codebook searches of the encoder.
#pragma once

#include "common.h"

namespace amrnb {

constexpr int L_CODE = 40;

// Searches the mode's fixed codebook for subframe subNr.
//   x      target of the subframe (40)
//   h      impulse response of the weighted synthesis filter (40); the pitch
//          sharpening of the mode is added into it in place
//   T0     integer pitch lag of the subframe
//   pitch_sharp  last quantised pitch gain (sharpening for all modes but MR122)
//   gain_pit     unquantised pitch gain of the subframe (sharpening of MR122)
//   res2   long-term prediction residual (40, used by MR102 and MR122)
//   code   innovative vector, sharpened (40)
//   y      filtered innovative vector (40)
//   anap   the codebook parameters are written there and it is advanced past them
void cbsearch(Word16* x, Word16* h, Word16 T0, Word16 pitch_sharp, Word16 gain_pit,
              Word16* res2, Word16* code, Word16* y, Word16** anap, Mode mode, Word16 subNr,
              Flag* pOverflow);

}  // namespace amrnb
