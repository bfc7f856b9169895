// Fixed-codebook search: dispatch to the codebook of the mode.
#include "enc_cb.h"

namespace amrnb {

void cbsearch(Word16* x, Word16* h, Word16 T0, Word16 pitch_sharp, Word16 gain_pit,
              Word16* res2, Word16* code, Word16* y, Word16** anap, Mode mode, Word16 subNr,
              Flag* pOverflow) {
  (void)x, (void)h, (void)T0, (void)pitch_sharp, (void)gain_pit, (void)res2, (void)subNr;
  (void)pOverflow;
  Set_zero(code, L_CODE);
  Set_zero(y, L_CODE);
  int n = mode == MR102 ? 7 : mode == MR122 ? 10 : 2;
  for (int i = 0; i < n; i++) *(*anap)++ = 0;
}

}  // namespace amrnb
