// Transmit DTX: hangover handling, history buffer and SID parameters.
#include "enc_dtx.h"

#include "oper_32b.h"

namespace amrnb {

void dtx_enc_reset(dtx_encState* st) {
  st->hist_ptr = 0;
  st->log_en_index = 0;
  st->init_lsf_vq_index = 0;
  Set_zero(st->lsp_index, 3);
  for (int i = 0; i < DTX_HIST_SIZE; i++) Copy(lsp_init_data, &st->lsp_hist[i * M], M);
  Set_zero(st->log_en_hist, DTX_HIST_SIZE);
  st->dtxHangoverCount = DTX_HANG_CONST;
  st->decAnaElapsedCount = 32767;
}

Word16 tx_dtx_handler(dtx_encState* st, Word16 vad_flag, Mode* usedMode) {
  st->decAnaElapsedCount = add(st->decAnaElapsedCount, 1);
  Word16 compute_new_sid_possible = 0;
  if (vad_flag != 0) {
    st->dtxHangoverCount = DTX_HANG_CONST;
  } else if (st->dtxHangoverCount == 0) {
    // past the hangover
    st->decAnaElapsedCount = 0;
    *usedMode = MRDTX;
    compute_new_sid_possible = 1;
  } else {
    st->dtxHangoverCount = sub(st->dtxHangoverCount, 1);
    // Soon after the decoder's last analysis no hangover is needed; else the
    // frame stays speech so the decoder can analyse the noise.
    if (add(st->decAnaElapsedCount, st->dtxHangoverCount) < DTX_ELAPSED_FRAMES_THRESH)
      *usedMode = MRDTX;
  }
  return compute_new_sid_possible;
}

void dtx_buffer(dtx_encState* st, const Word16* lsp_new, const Word16* speech, Flag* pOverflow) {
  st->hist_ptr = add(st->hist_ptr, 1);
  if (st->hist_ptr == DTX_HIST_SIZE) st->hist_ptr = 0;
  Copy(lsp_new, &st->lsp_hist[st->hist_ptr * M], M);

  Word32 L_frame_en = 0;
  for (int i = 0; i < L_FRAME; i++) L_frame_en = L_mac(L_frame_en, speech[i], speech[i], pOverflow);
  Word16 log_en_e, log_en_m;
  Log2(L_frame_en, &log_en_e, &log_en_m, pOverflow);
  Word16 log_en = shl(log_en_e, 10, pOverflow);  // Q10
  log_en = add(log_en, shr_pos(log_en_m, 15 - 10));
  log_en = sub(log_en, 8521);  // per sample: less log2(160)
  st->log_en_hist[st->hist_ptr] = shr_pos(log_en, 1);
}

void dtx_enc(dtx_encState* st, Word16 computeSidFlag, Q_plsfState* qSt, gc_predState* predState,
             Word16** anap, Flag* pOverflow) {
  // An energy index of 0 (after a reset, or in silence) is always renewed.
  if (computeSidFlag != 0 || st->log_en_index == 0) {
    // Mean energy and LSPs of the history.
    Word16 log_en = 0;
    Word32 L_lsp[M] = {};
    for (int i = 0; i < DTX_HIST_SIZE; i++) {
      log_en = add(log_en, shr_pos(st->log_en_hist[i], 2));
      for (int j = 0; j < M; j++) L_lsp[j] = L_add(L_lsp[j], st->lsp_hist[i * M + j], pOverflow);
    }
    log_en = shr(log_en, 1, pOverflow);
    Word16 lsp[M], lsf[M], lsp_q[M];
    for (int j = 0; j < M; j++) lsp[j] = extract_l(L_shr(L_lsp[j], 3));

    // Energy to six bits.
    Word16 index = add(log_en, 2560);  // + 2.5 in Q10
    index = add(index, 128);           // rounding
    index = shr(index, 8, pOverflow);
    if (index > 63) index = 63;
    if (index < 0) index = 0;
    st->log_en_index = index;

    // The gain predictor continues from the comfort-noise energy.
    log_en = shl(index, -2 + 10, pOverflow);  // Q11, divided by 4
    log_en = sub(log_en, 2560);
    log_en = sub(log_en, 9000);
    if (log_en > 0) log_en = 0;
    if (log_en < -14436) log_en = -14436;
    for (int i = 0; i < 4; i++) predState->past_qua_en[i] = log_en;
    log_en = mult(5443, log_en);  // 20 * log10(2)
    for (int i = 0; i < 4; i++) predState->past_qua_en_MR122[i] = log_en;

    // Ordered LSPs, quantised with the best predictor start.
    Lsp_lsf(lsp, lsf, M, pOverflow);
    Reorder_lsf(lsf, LSF_GAP, M);
    Lsf_lsp(lsf, lsp, M, pOverflow);
    Q_plsf_3(qSt, MRDTX, lsp, lsp_q, st->lsp_index, pOverflow, &st->init_lsf_vq_index);
  }
  *(*anap)++ = st->init_lsf_vq_index;  // 3 bits
  *(*anap)++ = st->lsp_index[0];       // 8 bits
  *(*anap)++ = st->lsp_index[1];       // 9 bits
  *(*anap)++ = st->lsp_index[2];       // 9 bits
  *(*anap)++ = st->log_en_index;       // 6 bits
}

}  // namespace amrnb
