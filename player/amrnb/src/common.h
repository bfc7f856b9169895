// Filters, LSP/LSF conversions and small helpers shared by the decoder and
// the encoder.
#pragma once

#include "tables.h"

namespace amrnb {

constexpr int MP1 = M + 1;
constexpr int PIT_MIN = 20;
constexpr int PIT_MIN_MR122 = 18;
constexpr int PIT_MAX = 143;
constexpr int L_INTERPOL = 11;
constexpr int LSF_GAP = 205;
constexpr int AZ_SIZE = 4 * MP1;

// Synthesis filter 1/A(z); x and y may be the same buffer. The memory is
// updated when update is not 0.
void Syn_filt(const Word16* a, const Word16* x, Word16* y, int lg, Word16* mem, int update,
              Flag* pOverflow);
// Residual through A(z); x has M samples of history before it.
void Residu(const Word16* a, const Word16* x, Word16* y, int lg, Flag* pOverflow);
void Weight_Ai(const Word16* a, const Word16* fac, Word16* a_exp, Flag* pOverflow);

void Lsf_lsp(const Word16* lsf, Word16* lsp, int m, Flag* pOverflow);
void Lsp_lsf(const Word16* lsp, Word16* lsf, int m, Flag* pOverflow);
void Reorder_lsf(Word16* lsf, Word16 min_dist, int n);
void Lsp_Az(const Word16* lsp, Word16* a, Flag* pOverflow);
void Int_lpc_1to3(const Word16* lsp_old, const Word16* lsp_new, Word16* Az, Flag* pOverflow);
void Int_lpc_1and3(const Word16* lsp_old, const Word16* lsp_mid, const Word16* lsp_new, Word16* Az,
                   Flag* pOverflow);
void Int_lsf(const Word16* lsf_old, const Word16* lsf_new, int i_subfr, Word16* lsf_out);
void A_Refl(const Word16* a, Word16* refl, Flag* pOverflow);

// Adaptive-codebook excitation at lag T0 + frac/3 (flag3) or frac/6, in place.
void Pred_lt_3or6(Word16* exc, Word16 T0, Word16 frac, int L_subfr, int flag3, Flag* pOverflow);

Word16 gmed_n(const Word16* ind, int n);
Word16 pseudonoise(Word32* shift_reg, int no_bits);
void build_CN_code(Word32* seed, Word16* cod, Flag* pOverflow);
void build_CN_param(Word16* seed, int n_param, const Word16* param_size_table, Word16* parm,
                    Flag* pOverflow);

inline void Copy(const Word16* x, Word16* y, int n) {
  for (int i = 0; i < n; i++) y[i] = x[i];
}
inline void Set_zero(Word16* x, int n) {
  for (int i = 0; i < n; i++) x[i] = 0;
}

}  // namespace amrnb
