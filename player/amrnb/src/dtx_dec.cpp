// Comfort noise of the decoder: the receive-side DTX state machine and the
// comfort-noise synthesis.
#include "decoder.h"
#include "oper_32b.h"

namespace amrnb {

namespace {
// Replaces speech with synthetic noise during pauses and decides when to do so. For each frame
// rx_dtx_handler maps the frame type to speech, noise or muted noise and leaves flags and counters
// in dtx_decState; dtx_dec then reads them, updates the target spectrum and level, interpolates
// towards them and filters random pulses. dtx_dec_activity_update feeds the history from which
// noise parameters are averaged when a pause begins. The handler must run before dtx_dec on each
// frame, because it advances the SID distance used for interpolation.
constexpr Word16 DTX_ELAPSED_FRAMES_THRESH = 24 + 7 - 1;
constexpr Word16 DTX_HANG_CONST = 7;
constexpr Word16 DTX_MAX_EMPTY_THRESH = 50;
constexpr Word32 PN_INITIAL_SEED = 0x70816958L;
}  // namespace

// Start and target of the interpolation are set equal, so noise produced before any SID keeps a
// constant spectrum and level. The state starts as DTX, so a first frame without data yields noise
// rather than speech decoding.
void dtx_dec_reset(dtx_decState* st) {
  st->since_last_sid = 0;
  st->true_sid_period_inv = 1 << 13;
  st->log_en = 3500;
  st->old_log_en = 3500;
  st->L_pn_seed_rx = PN_INITIAL_SEED;
  Copy(lsp_init_data, st->lsp, M);
  Copy(lsp_init_data, st->lsp_old, M);
  st->lsf_hist_ptr = 0;
  st->log_pg_mean = 0;
  st->log_en_hist_ptr = 0;
  for (int i = 0; i < DTX_HIST_SIZE; i++) Copy(mean_lsf_5, &st->lsf_hist[i * M], M);
  Set_zero(st->lsf_hist_mean, M * DTX_HIST_SIZE);
  // Copies the level set above, so log_en must be assigned first.
  for (int i = 0; i < DTX_HIST_SIZE; i++) st->log_en_hist[i] = st->log_en;
  st->log_en_adjust = 0;
  st->dtxHangoverCount = DTX_HANG_CONST;
  // Far above the threshold, so the first pause counts as having a hangover unless it opens with a
  // SID update.
  st->decAnaElapsedCount = 32767;
  st->sid_frame = 0;
  st->valid_data = 0;
  st->dtxHangoverAdded = 0;
  st->dtxGlobalState = DTX;
  st->data_updated = 0;
}

DTXStateType rx_dtx_handler(dtx_decState* st, RXFrameType frame_type) {
  DTXStateType newState;
  const bool sid = frame_type == RX_SID_FIRST || frame_type == RX_SID_UPDATE ||
                   frame_type == RX_SID_BAD;
  // Without a SID, a lost or empty frame continues noise only if noise was already running; after
  // speech it stays with the speech decoder.
  const bool in_dtx = st->dtxGlobalState == DTX || st->dtxGlobalState == DTX_MUTE;
  if (sid || (in_dtx && (frame_type == RX_NO_DATA || frame_type == RX_SPEECH_BAD ||
                         frame_type == RX_ONSET))) {
    newState = DTX;
    // Muting persists through these types, since none of them brings new parameters; a SID update
    // ends it.
    if (st->dtxGlobalState == DTX_MUTE &&
        (frame_type == RX_SID_BAD || frame_type == RX_SID_FIRST || frame_type == RX_ONSET ||
         frame_type == RX_NO_DATA))
      newState = DTX_MUTE;
    st->since_last_sid = add(st->since_last_sid, 1);
    // The 51st frame in a row without a usable SID starts muting. An update is exempt because it
    // brings fresh parameters.
    if (frame_type != RX_SID_UPDATE && st->since_last_sid > DTX_MAX_EMPTY_THRESH)
      newState = DTX_MUTE;
  } else {
    newState = SPEECH;
    st->since_last_sid = 0;
  }

  // Before any noise data exists, the received parameters must win: left at its reset value, the
  // count would signal a hangover and make dtx_dec average the history.
  if (st->data_updated == 0 && frame_type == RX_SID_UPDATE) st->decAnaElapsedCount = 0;

  st->decAnaElapsedCount = add(st->decAnaElapsedCount, 1);
  st->dtxHangoverAdded = 0;

  DTXStateType encState;
  // Estimates the sender's state, which can differ from newState: a bad speech frame during a
  // pause continues the noise but counts as speech here.
  if (sid || frame_type == RX_ONSET || frame_type == RX_NO_DATA) {
    encState = DTX;
    if (frame_type == RX_NO_DATA && newState == SPEECH) encState = SPEECH;
  } else {
    encState = SPEECH;
  }

  if (encState == SPEECH) {
    // A pause that follows too soon counts this down instead. Example: the elapsed count was 0 at
    // the end of a pause; 30 speech frames and a SID bring it to 31, above 30, so a hangover is
    // assumed. With 29 speech frames it is 30, and the hangover count drops from 7 to 6.
    st->dtxHangoverCount = DTX_HANG_CONST;
  } else if (st->decAnaElapsedCount > DTX_ELAPSED_FRAMES_THRESH) {
    st->dtxHangoverAdded = 1;
    st->decAnaElapsedCount = 0;
    st->dtxHangoverCount = 0;
  } else if (st->dtxHangoverCount == 0) {
    st->decAnaElapsedCount = 0;
  } else {
    st->dtxHangoverCount = sub(st->dtxHangoverCount, 1);
  }

  if (newState != SPEECH) {
    st->sid_frame = 0;
    st->valid_data = 0;
    if (frame_type == RX_SID_FIRST) {
      st->sid_frame = 1;
    } else if (frame_type == RX_SID_UPDATE) {
      st->sid_frame = 1;
      st->valid_data = 1;
    } else if (frame_type == RX_SID_BAD) {
      st->sid_frame = 1;
      // A damaged SID must not trigger averaging of the history; dtx_dec then just holds its
      // present target.
      st->dtxHangoverAdded = 0;
    }
  }
  return newState;
}

void dtx_dec(dtx_decState* st, Word16* mem_syn, D_plsfState* lsfState, gc_predState* predState,
             Cb_gain_averageState* averState, DTXStateType new_state, Mode mode,
             const Word16* parm, Word16* synth, Word16* A_t, Flag* pOverflow) {
  // The sender's hangover frames describe the background noise, so their average becomes the new
  // target.
  if (st->dtxHangoverAdded != 0 && st->sid_frame != 0) {
    st->log_en_adjust = dtx_log_en_adjust[mode];
    int ptr = st->lsf_hist_ptr + M;
    if (ptr == 80) ptr = 0;
    // The newest entry is doubled over the oldest, and thus weighs twice. The pointers stay put,
    // so the next activity update overwrites the copy.
    Copy(&st->lsf_hist[st->lsf_hist_ptr], &st->lsf_hist[ptr], M);
    ptr = st->log_en_hist_ptr + 1;
    if (ptr == DTX_HIST_SIZE) ptr = 0;
    st->log_en_hist[ptr] = st->log_en_hist[st->log_en_hist_ptr];

    st->log_en = 0;
    Word32 L_lsf[M] = {0};
    for (int i = 0; i < DTX_HIST_SIZE; i++) {
      // Dividing each term by 8 before adding keeps the sum within 16 bits.
      st->log_en = add(st->log_en, shr_pos(st->log_en_hist[i], 3));
      for (int j = 0; j < M; j++)
        L_lsf[j] = L_add(L_lsf[j], L_deposit_l(st->lsf_hist[i * M + j]), pOverflow);
    }
    Word16 lsf[M];
    for (int j = 0; j < M; j++) lsf[j] = extract_l(L_shr(L_lsf[j], 3));
    Lsf_lsp(lsf, st->lsp, M, pOverflow);
    st->log_en = sub(st->log_en, st->log_en_adjust);

    Copy(st->lsf_hist, st->lsf_hist_mean, 80);
    for (int i = 0; i < M; i++) {
      Word32 L_lsf_mean = 0;
      for (int j = 0; j < 8; j++)
        L_lsf_mean = L_add(L_lsf_mean, L_deposit_l(st->lsf_hist_mean[i + j * M]), pOverflow);
      Word16 lsf_mean = extract_l(L_shr(L_lsf_mean, 3));
      for (int j = 0; j < 8; j++) {
        Word16& v = st->lsf_hist_mean[i + j * M];
        v = sub(v, lsf_mean);
        v = mult(v, lsf_hist_mean_scale[i]);
        bool negative = v < 0;
        v = abs_s(v);
        // Compresses large deviations before the hard limit: 1000 becomes 655 + 86 = 741, and 5000
        // would become 1741 and is cut to 1310.
        if (v > 655) v = add(655, shr_pos(sub(v, 655), 2));
        if (v > 1310) v = 1310;
        if (negative) v = negate(v);
      }
    }
  }

  if (st->sid_frame != 0) {
    // The old target becomes the starting point. After averaging, or for a SID without parameters,
    // both ends are equal and the noise stays steady.
    Copy(st->lsp, st->lsp_old, M);
    st->old_log_en = st->log_en;
    if (st->valid_data != 0) {
      Word16 tmp_int_length = st->since_last_sid;
      st->since_last_sid = 0;
      if (tmp_int_length > 32) tmp_int_length = 32;
      // Gives 1/length in Q15: 8 frames yield 1024/8192 = 4096. Lengths below 2 use a half
      // instead.
      if (tmp_int_length >= 2)
        st->true_sid_period_inv = div_s(1 << 10, shl(tmp_int_length, 10, pOverflow));
      else
        st->true_sid_period_inv = 1 << 14;

      Init_D_plsf_3(lsfState, parm[0]);
      D_plsf_3(lsfState, MRDTX, 0, &parm[1], st->lsp, pOverflow);
      Set_zero(lsfState->past_r_q, M);

      Word16 log_en_index = parm[4];
      // The index counts quarter steps in Q11, offset by 2.5: index 10 gives 5120 - 5120 = 0.
      // Index 0 means silence and takes the lowest value.
      st->log_en = shl(log_en_index, 11 - 2, pOverflow);
      st->log_en = sub(st->log_en, 2560 * 2);
      if (log_en_index == 0) st->log_en = MIN_16;
      // With no earlier noise to start from, begin directly at the target. dtxGlobalState still
      // describes the previous frame here.
      if (st->data_updated == 0 || st->dtxGlobalState == SPEECH) {
        Copy(st->lsp, st->lsp_old, M);
        st->old_log_en = st->log_en;
      }
    }
    // Presets the gain predictor from the noise level, so that speech does not resume with stale
    // energies. A level of 0 gives -9000; silence is limited to -14436.
    Word16 ma_pred_init = sub(shr_pos(st->log_en, 1), 9000);
    if (ma_pred_init > 0) ma_pred_init = 0;
    if (ma_pred_init < -14436) ma_pred_init = -14436;
    for (int i = 0; i < 4; i++) predState->past_qua_en[i] = ma_pred_init;
    ma_pred_init = mult(5443, ma_pred_init);
    for (int i = 0; i < 4; i++) predState->past_qua_en_MR122[i] = ma_pred_init;
  }

  st->log_en_adjust = add(mult(st->log_en_adjust, 29491),
                          shr_pos(mult(shl(dtx_log_en_adjust[mode], 5, pOverflow), 3277), 5));

  // Weight of the new target, reaching 1024 (1.0) after one SID distance. For a distance of 8, the
  // first frame gets 1024 * 4096 >> 15 = 128, an eighth. The shift by 4 then makes 1.0 equal
  // 16384.
  Word16 int_fac = shl(add(1, st->since_last_sid), 10, pOverflow);
  int_fac = mult(int_fac, st->true_sid_period_inv);
  if (int_fac > 1024) int_fac = 1024;
  int_fac = shl(int_fac, 4, pOverflow);

  Word32 L_log_en_int = L_mult(int_fac, st->log_en, pOverflow);
  Word16 lsp_int[M];
  for (int i = 0; i < M; i++) lsp_int[i] = mult(int_fac, st->lsp[i]);
  int_fac = sub(16384, int_fac);
  L_log_en_int = L_mac(L_log_en_int, int_fac, st->old_log_en, pOverflow);
  for (int i = 0; i < M; i++) {
    lsp_int[i] = add(lsp_int[i], mult(int_fac, st->lsp_old[i]));
    lsp_int[i] = shl(lsp_int[i], 1, pOverflow);
  }

  // Uses the mean of earlier frames, since it is updated further down. The higher it is, the less
  // the spectrum varies: 12457 gives 4096 - 2999 = 1097, or 8776 after the shift; 2457 or less
  // gives full variation.
  Word16 lsf_variab_factor = sub(st->log_pg_mean, 2457);
  lsf_variab_factor = sub(4096, mult(lsf_variab_factor, 9830));
  if (lsf_variab_factor > 4096) lsf_variab_factor = 4096;
  if (lsf_variab_factor < 0) lsf_variab_factor = 0;
  lsf_variab_factor = shl(lsf_variab_factor, 3, pOverflow);

  // Three random bits pick one of the eight deviation vectors. The seed is shared with
  // build_CN_code, so the order of these calls determines the noise.
  Word16 lsf_variab_index = pseudonoise(&st->L_pn_seed_rx, 3);

  Word16 lsf_int[M], lsf_int_variab[M], lsp_int_variab[M];
  Lsp_lsf(lsp_int, lsf_int, M, pOverflow);
  Copy(lsf_int, lsf_int_variab, M);
  for (int i = 0; i < M; i++)
    lsf_int_variab[i] = add(lsf_int_variab[i],
                            mult(lsf_variab_factor, st->lsf_hist_mean[i + lsf_variab_index * M]));
  // Restores order and minimum spacing, which the random offsets can destroy.
  Reorder_lsf(lsf_int, LSF_GAP, M);
  Reorder_lsf(lsf_int_variab, LSF_GAP, M);
  Copy(lsf_int, lsfState->past_lsf_q, M);
  Lsf_lsp(lsf_int, lsp_int, M, pOverflow);
  Lsf_lsp(lsf_int_variab, lsp_int_variab, M, pOverflow);

  Word16 acoeff[MP1], acoeff_variab[MP1];
  Lsp_Az(lsp_int, acoeff, pOverflow);
  Lsp_Az(lsp_int_variab, acoeff_variab, pOverflow);
  // The caller gets the steady filter; the varied one serves only the synthesis below.
  for (int k = 0; k < 4; k++) Copy(acoeff, &A_t[k * MP1], MP1);

  Word16 refl[M];
  A_Refl(&acoeff[1], refl, pOverflow);
  Word16 pred_err = MAX_16;
  // Product of 1 - k^2 over the reflection coefficients: the inverse of the filter's energy gain,
  // in Q15.
  for (int i = 0; i < M; i++) pred_err = mult(pred_err, sub(MAX_16, mult(refl[i], refl[i])));

  Word16 log_pg_e, log_pg_m;
  Log2(L_deposit_l(pred_err), &log_pg_e, &log_pg_m, pOverflow);
  Word16 log_pg = shl(sub(log_pg_e, 15), 12, pOverflow);
  // Negating and halving gives the log2 amplitude gain in Q12: an error of 8192 (1/4) gives 4096,
  // a gain of 2.
  log_pg = shr_pos(sub(0, add(log_pg, shr_pos(log_pg_m, 15 - 12))), 1);
  st->log_pg_mean = add(mult(29491, st->log_pg_mean), mult(3277, log_pg));

  // From Q26 to Q16. The filter's own gain is then subtracted, so the loudness does not depend on
  // the spectrum.
  L_log_en_int = L_shr(L_log_en_int, 10);
  L_log_en_int = L_add(L_log_en_int, 4 * 65536L, pOverflow);
  L_log_en_int = L_sub(L_log_en_int, L_shl(L_deposit_l(log_pg), 4), pOverflow);
  L_log_en_int = L_add(L_log_en_int, L_shl(L_deposit_l(st->log_en_adjust), 5), pOverflow);

  // Splits into integer and Q15 fraction for Pow2: 5.5 gives 5 and 16384.
  Word16 log_en_int_e = extract_h(L_log_en_int);
  Word16 log_en_int_m =
      extract_l(L_shr(L_sub(L_log_en_int, L_deposit_h(log_en_int_e), pOverflow), 1));
  Word16 level = extract_l(Pow2(log_en_int_e, log_en_int_m, pOverflow));

  for (int i = 0; i < 4; i++) {
    Word16 ex[L_SUBFR];
    build_CN_code(&st->L_pn_seed_rx, ex, pOverflow);
    for (int j = 0; j < L_SUBFR; j++) ex[j] = mult(level, ex[j]);
    Syn_filt(acoeff_variab, ex, &synth[i * L_SUBFR], L_SUBFR, mem_syn, 1, pOverflow);
  }

  averState->hangVar = 20;
  averState->hangCount = 0;

  // Runs after the synthesis, so the lowered target takes effect from the next frame. A length of
  // 0 becomes 8 to keep the divisor nonzero.
  if (new_state == DTX_MUTE) {
    Word16 tmp_int_length = st->since_last_sid;
    if (tmp_int_length > 32) tmp_int_length = 32;
    if (tmp_int_length <= 0) tmp_int_length = 8;
    st->true_sid_period_inv = div_s(1 << 10, shl(tmp_int_length, 10, pOverflow));
    st->since_last_sid = 0;
    Copy(st->lsp, st->lsp_old, M);
    st->old_log_en = st->log_en;
    // Muting steps down by 1/8 (Q11) per frame and stops at 0; the step
    // saturates, so a silent SID (log energy -32768) ends up at 0 as well.
    st->log_en = sub(st->log_en, 256);
    if (st->log_en < 0) st->log_en = 0;
  }

  // A first SID without hangover brings nothing new, so the distance keeps counting.
  if (st->sid_frame != 0 && (st->valid_data != 0 || st->dtxHangoverAdded != 0)) {
    st->since_last_sid = 0;
    st->data_updated = 1;
  }
}

void dtx_dec_activity_update(dtx_decState* st, const Word16* lsf, const Word16* frame,
                             Flag* pOverflow) {
  // Advances before writing, so the pointers stay on the newest entries, as dtx_dec expects.
  st->lsf_hist_ptr = add(st->lsf_hist_ptr, M);
  if (st->lsf_hist_ptr == 80) st->lsf_hist_ptr = 0;
  Copy(lsf, &st->lsf_hist[st->lsf_hist_ptr], M);

  Word32 L_frame_en = 0;
  for (int i = 0; i < L_FRAME; i++) L_frame_en = L_mac(L_frame_en, frame[i], frame[i], pOverflow);
  Word16 log_en_e, log_en_m;
  Log2(L_frame_en, &log_en_e, &log_en_m, pOverflow);
  // log2 of the energy in Q10, which read as Q11 is the log2 amplitude: exponent 20 and mantissa
  // 16384 give 20480 + 512 = 20992.
  Word16 log_en = shl(log_en_e, 10, pOverflow);
  log_en = add(log_en, shr_pos(log_en_m, 15 - 10));
  log_en = sub(log_en, 8521);
  st->log_en_hist_ptr = add(st->log_en_hist_ptr, 1);
  if (st->log_en_hist_ptr == DTX_HIST_SIZE) st->log_en_hist_ptr = 0;
  st->log_en_hist[st->log_en_hist_ptr] = log_en;
}

}  // namespace amrnb
