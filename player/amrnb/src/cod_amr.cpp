// The encoder's frame: LPC and LSP analysis, open-loop pitch, and per
// subframe the closed-loop pitch, codebook search and gain quantisation.
#include "cod_amr.h"

#include <new>

#include "bits.h"

namespace amrnb {

// The working pointers refer into the state's own arrays, so a cod_amrState copied or moved after
// this call would still point into the old object. The dtx field is left alone and is set by
// Speech_Encode_Frame_reset.
void cod_amr_reset(cod_amrState* st) {
  // The new frame takes the last L_FRAME samples of old_speech. The subframes are coded from
  // speech, L_NEXT samples earlier, which leaves that much look-ahead.
  st->new_speech = st->old_speech + L_TOTAL - L_FRAME;
  st->speech = st->new_speech - L_NEXT;
  st->p_window = st->old_speech + L_TOTAL - L_WINDOW;
  st->p_window_12k2 = st->p_window - L_NEXT;
  st->wsp = st->old_wsp + PIT_MAX;
  st->exc = st->old_exc + PIT_MAX + L_INTERPOL;
  st->zero = st->ai_zero + MP1;
  st->error = st->mem_err + M;
  st->h1 = &st->hvec[L_SUBFR];

  Set_zero(st->old_speech, L_TOTAL);
  Set_zero(st->old_exc, L_FRAME + PIT_MAX + L_INTERPOL);
  Set_zero(st->old_wsp, L_FRAME + PIT_MAX);
  Set_zero(st->ai_zero, L_SUBFR + MP1);
  Set_zero(st->hvec, 2 * L_SUBFR);
  Set_zero(st->mem_syn, M);
  Set_zero(st->mem_w, M);
  Set_zero(st->mem_w0, M);
  Set_zero(st->mem_err, M + L_SUBFR);
  for (int i = 0; i < 5; i++) st->old_lags[i] = 40;
  st->ol_gain_flg[0] = st->ol_gain_flg[1] = 0;

  lpc_reset(&st->lpcSt);
  lsp_reset(&st->lspSt);
  cl_ltp_reset(&st->clLtpSt);
  gainQuant_reset(&st->gainQuantSt);
  Pitch_ol_wgh_reset(&st->pitchOLWghtSt);
  ton_stab_reset(&st->tonStabSt);
  vad1_reset(&st->vadSt);
  dtx_enc_reset(&st->dtxEncSt);
  st->sharp = SHARPMIN;
}

// The stages share st and write their parameters through ana, which is passed by address so that
// each can go on where the one before stopped. LPC, LSP and open-loop pitch come first for the
// whole frame, then a loop handles the subframes. MR475 quantises gains for subframe pairs, so it
// codes the even one tentatively and redoes both once the gains are known.
void cod_amr(cod_amrState* st, Mode mode, const Word16* new_speech, Word16* ana, Mode* usedMode,
             Word16* synth, Flag* pOverflow) {
  Word16 A_t[AZ_SIZE], Aq_t[AZ_SIZE], lsp_new[M];
  Word16 xn[L_SUBFR], xn2[L_SUBFR], code[L_SUBFR], y1[L_SUBFR], y2[L_SUBFR];
  Word16 gCoeff[6], res[L_SUBFR], res2[L_SUBFR];
  // The even subframe of an MR475 pair, kept until the pair's gains are known.
  Word16 xn_sf0[L_SUBFR], y2_sf0[L_SUBFR], code_sf0[L_SUBFR], h1_sf0[L_SUBFR];
  Word16 mem_syn_save[M], mem_w0_save[M], mem_err_save[M];
  Word16 sharp_save = 0, T0_sf0 = 0, T0_frac_sf0 = 0, gain_pit_sf0 = 0, gain_code_sf0 = 0;
  int i_subfr_sf0 = 0;
  Word16 T_op[L_FRAME / L_FRAME_BY2];
  Word16 T0 = 0, T0_frac = 0, gain_pit = 0, gain_code = 0, gp_limit = MAX_16;
  Word16 lsp_flag = 0;

  Copy(new_speech, st->new_speech, L_FRAME);
  *usedMode = mode;
  // With DTX on the VAD and the DTX handler may turn the frame into comfort
  // noise.
  vadState1* vadSt = st->dtx ? &st->vadSt : nullptr;
  Word16 compute_sid_flag = 0;
  if (st->dtx) {
    Word16 vad_flag = vad1(&st->vadSt, st->new_speech, pOverflow);
    compute_sid_flag = tx_dtx_handler(&st->dtxEncSt, vad_flag, usedMode);
  }

  lpc(&st->lpcSt, mode, st->p_window, st->p_window_12k2, A_t, pOverflow);
  lsp(&st->lspSt, mode, *usedMode, A_t, Aq_t, lsp_new, &ana, pOverflow);
  // Kept with DTX off too: a requested comfort-noise frame codes its SID
  // from this history.
  dtx_buffer(&st->dtxEncSt, lsp_new, st->new_speech, pOverflow);
  if (*usedMode == MRDTX) {
    // SID parameters; the excitation, filter, LSP and closed-loop pitch
    // states start again.
    dtx_enc(&st->dtxEncSt, compute_sid_flag, &st->lspSt.qSt, &st->gainQuantSt.gc_predSt, &ana,
            pOverflow);
    Set_zero(st->old_exc, PIT_MAX + L_INTERPOL);
    Set_zero(st->mem_w0, M);
    Set_zero(st->mem_err, M);
    Set_zero(st->zero, L_SUBFR);
    Set_zero(st->hvec, L_SUBFR);
    lsp_reset(&st->lspSt);
    // After the reset the LSP history is set to this frame's values, so the next frame continues
    // from the current spectrum and not from the reset defaults.
    Copy(lsp_new, st->lspSt.lsp_old, M);
    Copy(lsp_new, st->lspSt.lsp_old_q, M);
    cl_ltp_reset(&st->clLtpSt);
    st->sharp = SHARPMIN;
  } else {
    lsp_flag = check_lsp(&st->tonStabSt, st->lspSt.lsp_old);
  }

  // The weighted speech is computed for comfort-noise frames too, because the next frame's pitch
  // search needs its history.
  for (int subfrNr = 0, i_subfr = 0; subfrNr < 2; subfrNr++, i_subfr += L_FRAME_BY2) {
    pre_big(mode, A_t, i_subfr, st->speech, st->mem_w, st->wsp, pOverflow);
    if (mode != MR475 && mode != MR515)
      ol_ltp(&st->pitchOLWghtSt, mode, &st->wsp[i_subfr], &T_op[subfrNr], st->old_lags,
             st->ol_gain_flg, subfrNr, pOverflow, vadSt);
  }
  // These two modes use one lag for the whole frame, so the search waits until both halves of the
  // weighted speech are ready.
  if (mode == MR475 || mode == MR515) {
    ol_ltp(&st->pitchOLWghtSt, mode, &st->wsp[0], &T_op[0], st->old_lags, st->ol_gain_flg, 1,
           pOverflow, vadSt);
    T_op[1] = T_op[0];
  }
  if (st->dtx) vad_pitch_detection(&st->vadSt, T_op);
  if (*usedMode == MRDTX) {
    // The frame ends here with the usual shift of speech and weighted speech. The excitation needs
    // none, as its history was cleared above.
    Copy(&st->old_wsp[L_FRAME], &st->old_wsp[0], PIT_MAX);
    Copy(&st->old_speech[L_FRAME], &st->old_speech[0], L_TOTAL - L_FRAME);
    return;
  }

  const Word16* A = A_t;
  const Word16* Aq = Aq_t;
  Word16 evenSubfr = 0;
  Word16 subfrNr = -1;
  for (int i_subfr = 0; i_subfr < L_FRAME; i_subfr += L_SUBFR) {
    subfrNr++;
    // Runs 1, 0, 1, 0 over the four subframes, so subframes 0 and 2 open an MR475 pair.
    evenSubfr = static_cast<Word16>(1 - evenSubfr);
    if (evenSubfr != 0 && *usedMode == MR475) {
      Copy(st->mem_syn, mem_syn_save, M);
      Copy(st->mem_w0, mem_w0_save, M);
      Copy(st->mem_err, mem_err_save, M);
      sharp_save = st->sharp;
    }

    if (*usedMode != MR475) {
      subframePreProc(*usedMode, A, Aq, &st->speech[i_subfr], st->mem_err, st->mem_w0, st->zero,
                      st->ai_zero, &st->exc[i_subfr], st->h1, xn, res, st->error, pOverflow);
    } else {
      // mem_w0_save equals st->mem_w0 in the even subframe. In the odd one it holds the memory
      // left by the tentative pass, while st->mem_w0 still waits at the start of the pair.
      subframePreProc(*usedMode, A, Aq, &st->speech[i_subfr], st->mem_err, mem_w0_save,
                      st->zero, st->ai_zero, &st->exc[i_subfr], st->h1, xn, res, st->error,
                      pOverflow);
      if (evenSubfr != 0) Copy(st->h1, h1_sf0, L_SUBFR);  // cbsearch sharpens h1
    }
    // cl_ltp and cbsearch work on this copy, since gainQuant needs the untouched residual.
    Copy(res, res2, L_SUBFR);

    cl_ltp(&st->clLtpSt, &st->tonStabSt, *usedMode, i_subfr, T_op, st->h1, &st->exc[i_subfr],
           res2, xn, lsp_flag, xn2, y1, &T0, &T0_frac, &gain_pit, gCoeff, &ana, &gp_limit,
           pOverflow);
    // Lag history of the weighted open-loop search.
    if (subfrNr == 0 && st->ol_gain_flg[0] > 0) st->old_lags[1] = T0;
    if (subfrNr == 3 && st->ol_gain_flg[1] > 0) st->old_lags[0] = T0;

    cbsearch(xn2, st->h1, T0, st->sharp, gain_pit, res2, code, y2, &ana, *usedMode, subfrNr,
             pOverflow);
    gainQuant(&st->gainQuantSt, *usedMode, res, &st->exc[i_subfr], code, xn, xn2, y1, y2, gCoeff,
              evenSubfr, gp_limit, &gain_pit_sf0, &gain_code_sf0, &gain_pit, &gain_code, &ana,
              pOverflow);
    update_gp_clipping(&st->tonStabSt, gain_pit);

    if (*usedMode != MR475) {
      subframePostProc(st->speech, *usedMode, i_subfr, gain_pit, gain_code, Aq, synth, xn, code,
                       y1, y2, st->mem_syn, st->mem_err, st->mem_w0, st->exc, &st->sharp,
                       pOverflow);
    } else if (evenSubfr != 0) {
      // Tentative synthesis with the unquantised gains, on saved memories.
      i_subfr_sf0 = i_subfr;
      Copy(xn, xn_sf0, L_SUBFR);
      Copy(y2, y2_sf0, L_SUBFR);
      Copy(code, code_sf0, L_SUBFR);
      T0_sf0 = T0;
      T0_frac_sf0 = T0_frac;
      // The saved copies have different roles: mem_syn_save and mem_w0_save are changed here and
      // spare the originals, while st->mem_err is changed directly and mem_err_save keeps its
      // starting value.
      subframePostProc(st->speech, *usedMode, i_subfr, gain_pit, gain_code, Aq, synth, xn, code,
                       y1, y2, mem_syn_save, st->mem_err, mem_w0_save, st->exc, &st->sharp,
                       pOverflow);
      // Undoes the tentative pass's update, so the odd subframe's codebook search starts from the
      // pair's original sharpening.
      st->sharp = sharp_save;
    } else {
      // Both subframes again with the pair's quantised gains.
      Copy(mem_err_save, st->mem_err, M);
      // The tentative pass left its total excitation in exc, so the adaptive part is rebuilt from
      // the stored lag and filtered again into y1.
      Pred_lt_3or6(&st->exc[i_subfr_sf0], T0_sf0, T0_frac_sf0, L_SUBFR, 1, pOverflow);
      Convolve(&st->exc[i_subfr_sf0], h1_sf0, y1, L_SUBFR, pOverflow);
      // Aq already points at the odd subframe's filter, hence Aq - MP1 for the even one. Its
      // sharpening goes to sharp_save, because the value left in st->sharp must come from the odd
      // subframe.
      subframePostProc(st->speech, *usedMode, i_subfr_sf0, gain_pit_sf0, gain_code_sf0, Aq - MP1,
                       synth, xn_sf0, code_sf0, y1, y2_sf0, st->mem_syn, st->mem_err, st->mem_w0,
                       st->exc, &sharp_save, pOverflow);
      // Target and unsharpened h1 of the odd subframe from the new memories.
      subframePreProc(*usedMode, A, Aq, &st->speech[i_subfr], st->mem_err, st->mem_w0, st->zero,
                      st->ai_zero, &st->exc[i_subfr], st->h1, xn, res, st->error, pOverflow);
      // subframePreProc has just put the residual into exc, so the prediction has to be formed
      // again.
      Pred_lt_3or6(&st->exc[i_subfr], T0, T0_frac, L_SUBFR, 1, pOverflow);
      Convolve(&st->exc[i_subfr], st->h1, y1, L_SUBFR, pOverflow);
      subframePostProc(st->speech, *usedMode, i_subfr, gain_pit, gain_code, Aq, synth, xn, code,
                       y1, y2, st->mem_syn, st->mem_err, st->mem_w0, st->exc, &st->sharp,
                       pOverflow);
    }
    A += MP1;
    Aq += MP1;
  }
  // Shifts the three histories back by one frame, so that the next frame finds its past directly
  // in front of the working pointers.
  Copy(&st->old_exc[L_FRAME], &st->old_exc[0], PIT_MAX + L_INTERPOL);
  Copy(&st->old_wsp[L_FRAME], &st->old_wsp[0], PIT_MAX);
  Copy(&st->old_speech[L_FRAME], &st->old_speech[0], L_TOTAL - L_FRAME);
}

int Speech_Encode_Frame_init(Speech_Encode_FrameState** st, Flag dtx) {
  if (st == nullptr) return -1;
  *st = nullptr;
  auto* s = new (std::nothrow) Speech_Encode_FrameState;
  if (s == nullptr) return -1;
  // Set before the reset, which copies it into the core.
  s->dtx = dtx;
  Speech_Encode_Frame_reset(s);
  *st = s;
  return 0;
}

void Speech_Encode_Frame_reset(Speech_Encode_FrameState* st) {
  Pre_Process_reset(&st->pre_state);
  cod_amr_reset(&st->cod_amr_state);
  st->cod_amr_state.dtx = st->dtx;
  st->overflow = 0;
}

void Speech_Encode_Frame_exit(Speech_Encode_FrameState** st) {
  if (st == nullptr || *st == nullptr) return;
  delete *st;
  *st = nullptr;
}

int Speech_Encode_Frame(Speech_Encode_FrameState* st, Mode mode, Word16* new_speech,
                        Word16* serial, Mode* usedMode) {
  Word16 prm[MAX_PRM_SIZE];
  Word16 syn[L_FRAME];
  Set_zero(serial, MAX_SERIAL_SIZE);
  Set_zero(prm, MAX_PRM_SIZE);
  // Clears the low three bits, so 0x000F becomes 0x0008 and -1 becomes -8.
  for (int i = 0; i < L_FRAME; i++) new_speech[i] = static_cast<Word16>(new_speech[i] & 0xfff8);
  Pre_Process(&st->pre_state, new_speech, L_FRAME, &st->overflow);
  cod_amr(&st->cod_amr_state, mode, new_speech, prm, usedMode, syn, &st->overflow);
  // The layout follows *usedMode, which DTX may have changed from the requested mode.
  Prm2bits(*usedMode, prm, serial);
  return 0;
}

}  // namespace amrnb
