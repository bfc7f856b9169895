// The encoder's frame loop: closed-loop pitch, gain quantisation, cod_amr
// and the frame function.
#pragma once

#include "decoder.h"
#include "enc_cb.h"
#include "enc_dtx.h"
#include "enc_vad.h"
#include "encoder.h"

namespace amrnb {

constexpr Word16 SHARPMIN = 0;
constexpr Word16 SHARPMAX = 13017;
constexpr Word16 GP_CLIP = 15565;  // pitch gain limit near a resonance (0.95)
constexpr int N_FRAME_GP = 7;      // pitch gains kept for the clipping test

// Closed-loop pitch.
struct Pitch_frState {
  Word16 T0_prev_subframe;
};
struct clLtpState {
  Pitch_frState pitchSt;
};
void cl_ltp_reset(clLtpState* st);

struct tonStabState {
  Word16 count;
  Word16 gp[N_FRAME_GP];
};
void ton_stab_reset(tonStabState* st);
// 1 after twelve frames in a row whose LSPs show a sharp resonance.
Word16 check_lsp(tonStabState* st, const Word16* lsp);
Word16 check_gp_clipping(const tonStabState* st, Word16 g_pitch);
void update_gp_clipping(tonStabState* st, Word16 g_pitch);

Word16 Enc_lag3(Word16 T0, Word16 T0_frac, Word16 T0_prev, Word16 T0_min, Word16 T0_max,
                Word16 delta_flag, Word16 flag4);
Word16 Enc_lag6(Word16 T0, Word16 T0_frac, Word16 T0_min, Word16 delta_flag);
// y = x * h over L samples (h is the impulse response).
void Convolve(const Word16* x, const Word16* h, Word16* y, int L, Flag* pOverflow);
// Pitch gain xn.y1 / y1.y1 (Q14, at most 1.2); g_coeff gets the two
// correlations as fraction/exponent pairs.
Word16 G_pitch(Mode mode, const Word16* xn, const Word16* y1, Word16* g_coeff, int L_subfr);
// Quantised pitch gain; for MR795 also the three candidates around it.
Word16 q_gain_pitch(Mode mode, Word16 gp_limit, Word16* gain, Word16* gain_cand,
                    Word16* gain_cind);
Word16 Interpol_3or6(const Word16* x, Word16 frac, Word16 flag3);
Word16 Pitch_fr(Pitch_frState* st, Mode mode, const Word16* T_op, const Word16* exc,
                const Word16* xn, const Word16* h, int L_subfr, int i_subfr, Word16* pit_frac,
                Word16* resu3, Word16* ana_index, Flag* pOverflow);
void cl_ltp(clLtpState* clSt, tonStabState* tonSt, Mode mode, int frameOffset, const Word16* T_op,
            const Word16* h1, Word16* exc, Word16* res2, const Word16* xn, Word16 lsp_flag,
            Word16* xn2, Word16* y1, Word16* T0, Word16* T0_frac, Word16* gain_pit,
            Word16* g_coeff, Word16** anap, Word16* gp_limit, Flag* pOverflow);

// Weighted filters, impulse response h1, residual res2 (also copied to exc)
// and target xn of one subframe.
void subframePreProc(Mode mode, const Word16* A, const Word16* Aq, const Word16* speech,
                     Word16* mem_err, Word16* mem_w0, Word16* zero, Word16* ai_zero, Word16* exc,
                     Word16* h1, Word16* xn, Word16* res2, Word16* error, Flag* pOverflow);
// Excitation, synthesis and filter memories of the subframe at i_subfr.
void subframePostProc(const Word16* speech, Mode mode, int i_subfr, Word16 gain_pit,
                      Word16 gain_code, const Word16* Aq, Word16* synth, const Word16* xn,
                      const Word16* code, const Word16* y1, const Word16* y2, Word16* mem_syn,
                      Word16* mem_err, Word16* mem_w0, Word16* exc, Word16* sharp,
                      Flag* pOverflow);

// Gain quantisation.
constexpr int LTPG_MEM_SIZE = 5;
struct GainAdaptState {
  Word16 onset;
  Word16 prev_alpha;
  Word16 prev_gc;
  Word16 ltpg_mem[LTPG_MEM_SIZE];
};
void gain_adapt_reset(GainAdaptState* st);
void gain_adapt(GainAdaptState* st, Word16 ltpg, Word16 gain_cod, Word16* alpha,
                Flag* pOverflow);

struct gainQuantState {
  Word16 sf0_exp_gcode0;
  Word16 sf0_frac_gcode0;
  Word16 sf0_exp_target_en;
  Word16 sf0_frac_target_en;
  Word16 sf0_exp_coeff[5];
  Word16 sf0_frac_coeff[5];
  Word16* gain_idx_ptr;  // where the MR475 pair's index goes
  gc_predState gc_predSt;
  gc_predState gc_predUnqSt;
  GainAdaptState adaptSt;
};
void gainQuant_reset(gainQuantState* st);
void gc_pred_copy(const gc_predState* from, gc_predState* to);

void calc_unfilt_energies(const Word16* res, const Word16* exc, const Word16* code,
                          Word16 gain_pit, int L_subfr, Word16* frac_en, Word16* exp_en,
                          Word16* ltpg, Flag* pOverflow);
void calc_filt_energies(Mode mode, const Word16* xn, const Word16* xn2, const Word16* y1,
                        const Word16* Y2, const Word16* g_coeff, Word16* frac_coeff,
                        Word16* exp_coeff, Word16* cod_gain_frac, Word16* cod_gain_exp,
                        Flag* pOverflow);
void calc_target_energy(const Word16* xn, Word16* en_exp, Word16* en_frac);
Word16 G_code(const Word16* xn2, const Word16* y2, Flag* pOverflow);
Word16 q_gain_code(Mode mode, Word16 exp_gcode0, Word16 frac_gcode0, Word16* gain,
                   Word16* qua_ener_MR122, Word16* qua_ener, Flag* pOverflow);
Word16 Qua_gain(Mode mode, Word16 exp_gcode0, Word16 frac_gcode0, const Word16* frac_coeff,
                const Word16* exp_coeff, Word16 gp_limit, Word16* gain_pit, Word16* gain_cod,
                Word16* qua_ener_MR122, Word16* qua_ener, Flag* pOverflow);
void MR475_update_unq_pred(gc_predState* pred_st, Word16 exp_gcode0, Word16 frac_gcode0,
                           Word16 cod_gain_exp, Word16 cod_gain_frac, Flag* pOverflow);
Word16 MR475_gain_quant(gc_predState* pred_st, Word16 sf0_exp_gcode0, Word16 sf0_frac_gcode0,
                        const Word16* sf0_exp_coeff, const Word16* sf0_frac_coeff,
                        Word16 sf0_exp_target_en, Word16 sf0_frac_target_en,
                        const Word16* sf1_code_nosharp, Word16 sf1_exp_gcode0,
                        Word16 sf1_frac_gcode0, const Word16* sf1_exp_coeff,
                        const Word16* sf1_frac_coeff, Word16 sf1_exp_target_en,
                        Word16 sf1_frac_target_en, Word16 gp_limit, Word16* sf0_gain_pit,
                        Word16* sf0_gain_cod, Word16* sf1_gain_pit, Word16* sf1_gain_cod,
                        Flag* pOverflow);
void MR795_gain_quant(GainAdaptState* adapt_st, const Word16* res, const Word16* exc,
                      const Word16* code, const Word16* frac_coeff, const Word16* exp_coeff,
                      Word16 exp_code_en, Word16 frac_code_en, Word16 exp_gcode0,
                      Word16 frac_gcode0, int L_subfr, Word16 cod_gain_frac,
                      Word16 cod_gain_exp, Word16 gp_limit, Word16* gain_pit, Word16* gain_cod,
                      Word16* qua_ener_MR122, Word16* qua_ener, Word16** anap, Flag* pOverflow);
// Quantises the gains of one subframe (for MR475 the pair, in the odd
// subframe) and updates the gain predictor.
void gainQuant(gainQuantState* st, Mode mode, const Word16* res, const Word16* exc,
               const Word16* code, const Word16* xn, const Word16* xn2, const Word16* y1,
               const Word16* Y2, const Word16* g_coeff, Word16 even_subframe, Word16 gp_limit,
               Word16* sf0_gain_pit, Word16* sf0_gain_cod, Word16* gain_pit, Word16* gain_cod,
               Word16** anap, Flag* pOverflow);

// The encoder core.
struct cod_amrState {
  Word16 old_speech[L_TOTAL];
  Word16* speech;
  Word16* p_window;
  Word16* p_window_12k2;
  Word16* new_speech;
  Word16 old_wsp[L_FRAME + PIT_MAX];
  Word16* wsp;
  Word16 old_lags[5];
  Word16 ol_gain_flg[2];
  Word16 old_exc[L_FRAME + PIT_MAX + L_INTERPOL];
  Word16* exc;
  Word16 ai_zero[L_SUBFR + MP1];
  Word16* zero;
  Word16* h1;
  Word16 hvec[L_SUBFR * 2];  // h1 with 40 zeros before it
  lpcState lpcSt;
  lspState lspSt;
  clLtpState clLtpSt;
  gainQuantState gainQuantSt;
  pitchOLWghtState pitchOLWghtSt;
  tonStabState tonStabSt;
  Flag dtx;  // VAD and comfort noise on
  vadState1 vadSt;
  dtx_encState dtxEncSt;
  Word16 mem_syn[M];
  Word16 mem_w0[M];
  Word16 mem_w[M];
  Word16 mem_err[M + L_SUBFR];
  Word16* error;
  Word16 sharp;
};

void cod_amr_reset(cod_amrState* st);
// Encodes the 160 pre-processed samples of new_speech into ana; *usedMode
// gets the mode coded. synth receives the local synthesis.
void cod_amr(cod_amrState* st, Mode mode, const Word16* new_speech, Word16* ana, Mode* usedMode,
             Word16* synth, Flag* pOverflow);

struct Speech_Encode_FrameState {
  Pre_ProcessState pre_state;
  cod_amrState cod_amr_state;
  Flag dtx;
  Flag overflow;  // the arithmetic's overflow flag of this encoder
};

// -1 when the state cannot be allocated.
int Speech_Encode_Frame_init(Speech_Encode_FrameState** st, Flag dtx);
void Speech_Encode_Frame_reset(Speech_Encode_FrameState* st);
void Speech_Encode_Frame_exit(Speech_Encode_FrameState** st);
// Masks, pre-processes (in place) and encodes 160 samples into the 244-entry
// bit buffer.
int Speech_Encode_Frame(Speech_Encode_FrameState* st, Mode mode, Word16* new_speech,
                        Word16* serial, Mode* usedMode);

}  // namespace amrnb
