// The AMR-NB decoder core: states and the frame function.
#pragma once

#include "common.h"

namespace amrnb {

// Declares the memories that AMR-NB decoding carries from frame to frame and the functions that
// work on them. The structs nest: Speech_Decode_FrameState holds the decoder core, the post filter
// and the post-processing, and the core holds one small struct for each decoding step, handed to
// that step's functions by pointer. They have no constructors or initialisers, so their contents
// are undefined until a reset has filled them. For comfort noise, rx_dtx_handler first picks the
// DTXStateType of the frame; dtx_dec then also writes into the LSF, gain prediction and gain
// averaging memories, which speech decoding shares.
enum DTXStateType { SPEECH = 0, DTX, DTX_MUTE };

// Frames averaged for comfort noise. dtx_dec divides by it with a shift of 3 and wraps the LSF
// offset at a literal 80, so neither this nor M can change alone.
constexpr int DTX_HIST_SIZE = 8;
constexpr int L_CBGAINHIST = 7;
constexpr int L_ENERGYHIST = 60;
constexpr int PHDGAINMEMSIZE = 5;

// Shared with comfort noise: dtx_dec clears past_r_q after a valid SID and stores the interpolated
// noise LSFs in past_lsf_q.
struct D_plsfState {
  Word16 past_r_q[M];
  Word16 past_lsf_q[M];
};

struct lsp_avgState {
  Word16 lsp_meanSave[M];
};

// The two memories use different scales. dtx_dec fills each with a single value, the MR122 one
// being 5443/32768 (about 0.166) of the other: -9000 goes with -1495.
struct gc_predState {
  Word16 past_qua_en[4];
  Word16 past_qua_en_MR122[4];
};

struct ec_gain_pitchState {
  Word16 pbuf[5];
  Word16 past_gain_pit;
  Word16 prev_gp;
};

struct ec_gain_codeState {
  Word16 gbuf[5];
  Word16 past_gain_code;
  Word16 prev_gc;
};

struct Bgn_scdState {
  Word16 frameEnergyHist[L_ENERGYHIST];
  Word16 bgHangover;
};

// dtx_dec sets hangVar to 20 and hangCount to 0 on each frame it synthesises, so speech after a
// pause starts averaging from a known point.
struct Cb_gain_averageState {
  Word16 cbGainHistory[L_CBGAINHIST];
  Word16 hangVar;
  Word16 hangCount;
};

struct ph_dispState {
  Word16 gainMem[PHDGAINMEMSIZE];
  Word16 prevState;
  Word16 prevCbGain;
  Word16 lockFull;
  Word16 onset;
};

// Filled from two sides: dtx_dec_activity_update records spectrum and level in the histories,
// rx_dtx_handler sets the counters and flags of the frame, and dtx_dec turns both into noise.
struct dtx_decState {
  // Raised by the handler before dtx_dec uses it, so on a SID it already equals the distance in
  // frames to the last one that counted. Muting restarts it too.
  Word16 since_last_sid;
  // Interpolation step per frame, 1 / SID distance in Q15: a distance of 8 frames gives 4096.
  Word16 true_sid_period_inv;
  // Target level in Q11. The noise moves from old_log_en to log_en, just as the spectrum moves
  // from lsp_old to lsp.
  Word16 log_en;
  Word16 old_log_en;
  Word32 L_pn_seed_rx;
  Word16 lsp[M];
  Word16 lsp_old[M];
  Word16 lsf_hist[M * DTX_HIST_SIZE];
  // Offset of the newest vector's first value, so it advances by M, while log_en_hist_ptr advances
  // by 1.
  Word16 lsf_hist_ptr;
  // Holds each history vector's deviation from their mean, scaled and limited to +-1310, not the
  // mean itself.
  Word16 lsf_hist_mean[M * DTX_HIST_SIZE];
  Word16 log_pg_mean;
  Word16 log_en_hist[DTX_HIST_SIZE];
  Word16 log_en_hist_ptr;
  Word16 log_en_adjust;
  Word16 dtxHangoverCount;
  // Frames since the count was last cleared; above the threshold, the handler takes it that a
  // hangover preceded the pause.
  Word16 decAnaElapsedCount;
  Word16 sid_frame;
  // Set only for RX_SID_UPDATE, the one type whose parameters dtx_dec reads; sid_frame is also set
  // for first and bad SIDs.
  Word16 valid_data;
  Word16 dtxHangoverAdded;
  // Still the previous frame's state while rx_dtx_handler and dtx_dec run. Neither stores the new
  // one, so the caller has to, after both.
  DTXStateType dtxGlobalState;
  // Becomes 1 once a SID has supplied usable noise data; until then dtx_dec does not interpolate
  // from the older values.
  Word16 data_updated;
};

struct Decoder_amrState {
  Word16 old_exc[L_SUBFR + PIT_MAX + L_INTERPOL];
  // A plain pointer: copying the struct copies the address, not what it points to.
  Word16* exc;
  Word16 lsp_old[M];
  Word16 mem_syn[M];
  Word16 sharp;
  Word16 old_T0;
  Word16 prev_bf;
  Word16 prev_pdf;
  Word16 state;
  Word16 excEnergyHist[9];
  Word16 T0_lagBuff;
  Word16 inBackgroundNoise;
  Word16 voicedHangover;
  Word16 ltpGainHistory[9];
  Bgn_scdState background_state;
  Word16 nodataSeed;
  Cb_gain_averageState Cb_gain_averState;
  lsp_avgState lsp_avg_st;
  D_plsfState lsfState;
  ec_gain_pitchState ec_gain_p_st;
  ec_gain_codeState ec_gain_c_st;
  gc_predState pred_state;
  ph_dispState ph_disp_st;
  dtx_decState dtxDecoderState;
};

struct preemphasisState {
  Word16 mem_pre;
};

struct agcState {
  Word16 past_gain;
};

struct Post_FilterState {
  Word16 res2[L_SUBFR];
  Word16 mem_syn_pst[M];
  preemphasisState preemph_state;
  agcState agc_state;
  Word16 synth_buf[M + L_FRAME];
};

struct Post_ProcessState {
  Word16 y2_hi, y2_lo, y1_hi, y1_lo, x0, x1;
};

struct Speech_Decode_FrameState {
  Decoder_amrState decoder_amrState;
  Post_FilterState post_state;
  Post_ProcessState postHP_state;
  Mode prev_mode;
  Flag overflow;  // the arithmetic's overflow flag of this decoder
};

// Parts of the decoder (also used by its tests).
void D_plsf_reset(D_plsfState* st);
void D_plsf_3(D_plsfState* st, Mode mode, Word16 bfi, const Word16* indice, Word16* lsp1_q,
              Flag* pOverflow);
void Init_D_plsf_3(D_plsfState* st, Word16 index);
void D_plsf_5(D_plsfState* st, Word16 bfi, const Word16* indice, Word16* lsp1_q, Word16* lsp2_q,
              Flag* pOverflow);
void lsp_avg_reset(lsp_avgState* st);
void lsp_avg(lsp_avgState* st, const Word16* lsp, Flag* pOverflow);

void Dec_lag3(Word16 index, Word16 t0_min, Word16 t0_max, Word16 i_subfr, Word16 T0_prev,
              Word16* T0, Word16* T0_frac, Word16 flag4);
void Dec_lag6(Word16 index, Word16 pit_min, Word16 pit_max, Word16 i_subfr, Word16* T0,
              Word16* T0_frac);
void decode_2i40_9bits(Word16 subNr, Word16 sign, Word16 index, Word16* cod);
void decode_2i40_11bits(Word16 sign, Word16 index, Word16* cod);
void decode_3i40_14bits(Word16 sign, Word16 index, Word16* cod);
void decode_4i40_17bits(Word16 sign, Word16 index, Word16* cod);
void dec_8i40_31bits(const Word16* index, Word16* cod);
void dec_10i40_35bits(const Word16* index, Word16* cod);

void gc_pred_reset(gc_predState* st);
void gc_pred(gc_predState* st, Mode mode, const Word16* code, Word16* exp_gcode0,
             Word16* frac_gcode0, Word16* exp_en, Word16* frac_en, Flag* pOverflow);
void gc_pred_update(gc_predState* st, Word16 qua_ener_MR122, Word16 qua_ener);
void gc_pred_average_limited(gc_predState* st, Word16* ener_avg_MR122, Word16* ener_avg);
Word16 d_gain_pitch(Mode mode, Word16 index);
void d_gain_code(gc_predState* pred_state, Mode mode, Word16 index, const Word16* code,
                 Word16* gain_code, Flag* pOverflow);
void Dec_gain(gc_predState* pred_state, Mode mode, Word16 index, const Word16* code,
              Word16 evenSubfr, Word16* gain_pit, Word16* gain_cod, Flag* pOverflow);
void ec_gain_pitch_reset(ec_gain_pitchState* st);
void ec_gain_pitch(ec_gain_pitchState* st, Word16 state, Word16* gain_pitch);
void ec_gain_pitch_update(ec_gain_pitchState* st, Word16 bfi, Word16 prev_bf, Word16* gain_pitch);
void ec_gain_code_reset(ec_gain_codeState* st);
void ec_gain_code(ec_gain_codeState* st, gc_predState* pred_state, Word16 state,
                  Word16* gain_code);
void ec_gain_code_update(ec_gain_codeState* st, Word16 bfi, Word16 prev_bf, Word16* gain_code);

void Bgn_scd_reset(Bgn_scdState* st);
Word16 Bgn_scd(Bgn_scdState* st, const Word16* ltpGainHist, const Word16* speech,
               Word16* voicedHangover, Flag* pOverflow);
void Cb_gain_average_reset(Cb_gain_averageState* st);
Word16 Cb_gain_average(Cb_gain_averageState* st, Mode mode, Word16 gain_code, const Word16* lsp,
                       const Word16* lspAver, Word16 bfi, Word16 prev_bf, Word16 pdfi,
                       Word16 prev_pdf, Word16 inBackgroundNoise, Word16 voicedHangover,
                       Flag* pOverflow);
void Ex_ctrl(Word16* excitation, Word16 excEnergy, const Word16* exEnergyHist,
             Word16 voicedHangover, Word16 prevBFI, Word16 carefulFlag, Flag* pOverflow);
void ph_disp_reset(ph_dispState* st);
void ph_disp_lock(ph_dispState* st);
void ph_disp_release(ph_dispState* st);
void ph_disp(ph_dispState* st, Mode mode, Word16* x, Word16 cbGain, Word16 ltpGain, Word16* inno,
             Word16 pitch_fac, Word16 tmp_shift, Flag* pOverflow);

void dtx_dec_reset(dtx_decState* st);
DTXStateType rx_dtx_handler(dtx_decState* st, RXFrameType frame_type);
// new_state must be the result of rx_dtx_handler for this same frame, since the flags it left in
// st are used here. synth receives four subframes and A_t four sets of MP1 coefficients.
void dtx_dec(dtx_decState* st, Word16* mem_syn, D_plsfState* lsfState, gc_predState* predState,
             Cb_gain_averageState* averState, DTXStateType new_state, Mode mode,
             const Word16* parm, Word16* synth, Word16* A_t, Flag* pOverflow);
void dtx_dec_activity_update(dtx_decState* st, const Word16* lsf, const Word16* frame,
                             Flag* pOverflow);

void Decoder_amr_reset(Decoder_amrState* st, Mode mode);
// Synthesis of one subframe from exc_synth; when it overflows, the excitation
// history and exc_enhanced are divided by 4 and the subframe is synthesised
// again from exc_enhanced. Returns true in that case.
bool synthesize_subframe(Decoder_amrState* st, const Word16* Az, Word16* exc_enhanced,
                         const Word16* exc_synth, Word16* synth, Flag* pOverflow);
void Decoder_amr(Decoder_amrState* st, Mode mode, const Word16* parm, RXFrameType frame_type,
                 Word16* synth, Word16* A_t, Flag* pOverflow);

void Post_Filter_reset(Post_FilterState* st);
void Post_Filter(Post_FilterState* st, Mode mode, Word16* syn, const Word16* Az_4,
                 Flag* pOverflow);
void agc2(const Word16* sig_in, Word16* sig_out, int l_trm, Flag* pOverflow);
void Post_Process_reset(Post_ProcessState* st);
void Post_Process(Post_ProcessState* st, Word16* signal, int lg, Flag* pOverflow);

// Frame level: -1 when the state cannot be allocated.
int Speech_Decode_Frame_init(Speech_Decode_FrameState** st);
void Speech_Decode_Frame_reset(Speech_Decode_FrameState* st);
void Speech_Decode_Frame_exit(Speech_Decode_FrameState** st);
// Decodes the bit buffer of one frame into 160 13-bit samples.
int Speech_Decode_Frame(Speech_Decode_FrameState* st, Mode mode, const Word16* serial,
                        RXFrameType frame_type, Word16* synth);

}  // namespace amrnb
