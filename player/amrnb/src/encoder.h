// The AMR-NB encoder core: states and the analysis stages.
#pragma once

#include "common.h"

namespace amrnb {

struct Pre_ProcessState {
  Word16 y2_hi, y2_lo, y1_hi, y1_lo, x0, x1;
};

void Pre_Process_reset(Pre_ProcessState* st);
// High-pass filters and halves the signal in place.
void Pre_Process(Pre_ProcessState* st, Word16* signal, int lg, Flag* pOverflow);

constexpr int L_WINDOW = 240;  // LPC analysis window
constexpr int L_NEXT = 40;     // look-ahead
constexpr int L_TOTAL = 320;   // speech buffer

struct LevinsonState {
  Word16 old_A[MP1];
};

struct lpcState {
  LevinsonState levinsonSt;
};

struct Q_plsfState {
  Word16 past_rq[M];
};

struct lspState {
  Word16 lsp_old[M];
  Word16 lsp_old_q[M];
  Q_plsfState qSt;
};

// Returns the normalisation of r[]; r_h/r_l hold m + 1 values.
Word16 Autocorr(const Word16* x, Word16 m, Word16* r_h, Word16* r_l, const Word16* wind,
                Flag* pOverflow);
void Lag_window(Word16 m, Word16* r_h, Word16* r_l, Flag* pOverflow);
void Levinson_reset(LevinsonState* st);
void Levinson(LevinsonState* st, const Word16* Rh, const Word16* Rl, Word16* A, Word16* rc,
              Flag* pOverflow);
void Az_lsp(const Word16* a, Word16* lsp, const Word16* old_lsp, Flag* pOverflow);
void Int_lpc_1to3_2(const Word16* lsp_old, const Word16* lsp_new, Word16* Az, Flag* pOverflow);
void Int_lpc_1and3_2(const Word16* lsp_old, const Word16* lsp_mid, const Word16* lsp_new,
                     Word16* Az, Flag* pOverflow);

void lpc_reset(lpcState* st);
// A(z) of the frame: subframes 1 and 3 for MR122 (x_12k2 window), else 3.
void lpc(lpcState* st, Mode mode, const Word16* x, const Word16* x_12k2, Word16* a,
         Flag* pOverflow);

void Lsf_wt(const Word16* lsf, Word16* wf);
void Q_plsf_reset(Q_plsfState* st);
// With mode MRDTX the predictor start is searched among the stored ones and
// its index written to *pred_init_i.
void Q_plsf_3(Q_plsfState* st, Mode mode, const Word16* lsp1, Word16* lsp1_q, Word16* indice,
              Flag* pOverflow, Word16* pred_init_i = nullptr);
void Q_plsf_5(Q_plsfState* st, const Word16* lsp1, const Word16* lsp2, Word16* lsp1_q,
              Word16* lsp2_q, Word16* indice, Flag* pOverflow);

void lsp_reset(lspState* st);
// Unquantised (az) and quantised (azQ) A(z) of the four subframes; the LSF
// indices go to *anap, which is advanced past them.
void lsp(lspState* st, Mode req_mode, Mode used_mode, Word16* az, Word16* azQ, Word16* lsp_new,
         Word16** anap, Flag* pOverflow);

}  // namespace amrnb

namespace amrnb {

constexpr int L_FRAME_BY2 = 80;

// Weighted speech of two subframes (80 samples) from frameOffset.
void pre_big(Mode mode, const Word16* A_t, int frameOffset, const Word16* speech, Word16* mem_w,
             Word16* wsp, Flag* pOverflow);
struct vadState1;

// Open-loop lag of signal[0..L_frame), signal[-pit_max] being the oldest
// history sample. With a VAD state (DTX on) the search also feeds its tone
// detection and, for idx 1, its complex-signal detection.
Word16 Pitch_ol(vadState1* vadSt, Mode mode, const Word16* signal, Word16 pit_min, Word16 pit_max,
                Word16 L_frame, int idx, Flag* pOverflow);
struct pitchOLWghtState {
  Word16 old_T0_med;
  Word16 ada_w;
  Word16 wght_flg;
};
void Pitch_ol_wgh_reset(pitchOLWghtState* st);
// Open-loop lag with weighting towards short lags and towards the median of
// the previous lags; sets ol_gain_flg[idx].
Word16 Pitch_ol_wgh(pitchOLWghtState* st, vadState1* vadSt, const Word16* signal, Word16 pit_min,
                    Word16 pit_max, Word16 L_frame, Word16* old_lags, Word16* ol_gain_flg,
                    int idx, Flag* pOverflow);

// The open-loop search of half frame idx (or of the whole frame for MR475
// and MR515, idx 1). old_lags holds the last five lags of MR102. vadSt is
// the VAD state with DTX on, else null.
void ol_ltp(pitchOLWghtState* st, Mode mode, const Word16* wsp, Word16* T_op, Word16* old_lags,
            Word16* ol_gain_flg, int idx, Flag* pOverflow, vadState1* vadSt = nullptr);

}  // namespace amrnb
