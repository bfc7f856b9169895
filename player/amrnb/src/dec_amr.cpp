// One frame of the decoder core: parameters to synthesised speech.
#include "decoder.h"
#include "oper_32b.h"

namespace amrnb {

namespace {
// Turns one frame's parameters into 160 speech samples and carries the history between frames in
// Decoder_amrState. A frame that is not SPEECH goes to the DTX decoder and returns early;
// otherwise the spectrum is decoded into four filters, and each 40-sample subframe builds its
// excitation from the past excitation plus a fixed code vector, then passes it to
// synthesize_subframe. Bad frames take the same path with concealed lags and gains.
// Decoder_amr_reset has to run first, because it sets the exc pointer used throughout.
constexpr Word16 SHARPMAX = 13017;
constexpr Word16 SHARPMIN = 0;
}  // namespace

// With MRDTX this is a partial reset: the filter memory, lsp_old, energy history, LSP average,
// gain predictor and DTX state survive, because the comfort-noise path continues from them. Other
// modes clear everything listed here.
void Decoder_amr_reset(Decoder_amrState* st, Mode mode) {
  // exc starts after 154 samples of history. Pred_lt_3or6 at lag 143 with a fraction steps back to
  // exc[-144] and reads nine further, to exc[-153], so a shorter history would be overrun.
  st->exc = st->old_exc + PIT_MAX + L_INTERPOL;
  Set_zero(st->old_exc, PIT_MAX + L_INTERPOL);
  if (mode != MRDTX) Set_zero(st->mem_syn, M);
  st->sharp = SHARPMIN;
  st->old_T0 = 40;
  if (mode != MRDTX) Copy(lsp_init_data, st->lsp_old, M);
  st->prev_bf = 0;
  st->prev_pdf = 0;
  st->state = 0;
  st->T0_lagBuff = 40;
  st->inBackgroundNoise = 0;
  st->voicedHangover = 0;
  if (mode != MRDTX) Set_zero(st->excEnergyHist, 9);
  Set_zero(st->ltpGainHistory, 9);
  Cb_gain_average_reset(&st->Cb_gain_averState);
  if (mode != MRDTX) lsp_avg_reset(&st->lsp_avg_st);
  D_plsf_reset(&st->lsfState);
  ec_gain_pitch_reset(&st->ec_gain_p_st);
  ec_gain_code_reset(&st->ec_gain_c_st);
  if (mode != MRDTX) gc_pred_reset(&st->pred_state);
  Bgn_scd_reset(&st->background_state);
  st->nodataSeed = 21845;
  ph_disp_reset(&st->ph_disp_st);
  if (mode != MRDTX) dtx_dec_reset(&st->dtxDecoderState);
}

// Filters one subframe and, if the filter reports saturation, repeats it at a quarter of the
// level. Returns true when the repeat was needed; synth and mem_syn are then those of the second
// pass.
bool synthesize_subframe(Decoder_amrState* st, const Word16* Az, Word16* exc_enhanced,
                         const Word16* exc_synth, Word16* synth, Flag* pOverflow) {
  *pOverflow = 0;
  // Update is 0 so that mem_syn still holds the previous subframe's end if the pass must be
  // repeated. Without overflow, the copy below does the update instead.
  Syn_filt(Az, exc_synth, synth, L_SUBFR, st->mem_syn, 0, pOverflow);
  if (*pOverflow == 0) {
    Copy(&synth[L_SUBFR - M], st->mem_syn, M);
    return false;
  }
  // The synthesis saturated: scale the excitation history and the
  // subframe's excitation down by 4 and synthesise the subframe again.
  for (int i = 0; i < PIT_MAX + L_INTERPOL + L_SUBFR; i++)
    st->old_exc[i] = shr_pos(st->old_exc[i], 2);
  // The repeat filters exc_enhanced even when exc_synth was another buffer, so pitch emphasis held
  // in excp is dropped for this subframe.
  for (int i = 0; i < L_SUBFR; i++) exc_enhanced[i] = shr_pos(exc_enhanced[i], 2);
  Syn_filt(Az, exc_enhanced, synth, L_SUBFR, st->mem_syn, 1, pOverflow);
  return true;
}

// Decodes one frame. A_t receives four sets of MP1 coefficients, one per subframe. parm is
// advanced as fields are consumed, so the order of reads below must match the parameter order of
// the mode, in bad frames too.
void Decoder_amr(Decoder_amrState* st, Mode mode, const Word16* parm_in, RXFrameType frame_type,
                 Word16* synth, Word16* A_t, Flag* pOverflow) {
  Word16 parm_buf[MAX_PRM_SIZE];
  const Word16* parm = parm_in;
  Word16 lsp_new[M], lsp_mid[M], prev_lsf[M], lsf_i[M];
  Word16 code[L_SUBFR], excp[L_SUBFR], exc_enhanced[L_SUBFR];
  Word16 T0 = 0, T0_frac = 0, index, index_mr475 = 0;
  Word16 gain_pit = 0, gain_code = 0, pit_sharp = 0;
  Word16 bfi = 0, pdfi = 0;

  // The new state stays local until the end of the frame, since dtxGlobalState must still tell the
  // code below what the previous frame was.
  DTXStateType newDTXState = rx_dtx_handler(&st->dtxDecoderState, frame_type);

  if (newDTXState != SPEECH) {
    Decoder_amr_reset(st, MRDTX);
    dtx_dec(&st->dtxDecoderState, st->mem_syn, &st->lsfState, &st->pred_state,
            &st->Cb_gain_averState, newDTXState, mode, parm, synth, A_t, pOverflow);
    // Leaves lsp_old matching the LSFs held after dtx_dec, so the next speech frame interpolates
    // from the comfort-noise spectrum.
    Lsf_lsp(st->lsfState.past_lsf_q, st->lsp_old, M, pOverflow);
    lsp_avg(&st->lsp_avg_st, st->lsfState.past_lsf_q, pOverflow);
    st->dtxDecoderState.dtxGlobalState = newDTXState;
    return;
  }

  // A bad speech frame still uses its received parameters, for instance for the fixed code vector.
  // With no data or an onset there are none to use, so pseudo-random ones are generated, each
  // masked to its bit width.
  if (frame_type == RX_SPEECH_BAD || frame_type == RX_NO_DATA || frame_type == RX_ONSET) {
    bfi = 1;
    if (frame_type == RX_NO_DATA || frame_type == RX_ONSET) {
      build_CN_param(&st->nodataSeed, prmno[mode], bitno(mode), parm_buf, pOverflow);
      parm = parm_buf;
    }
  } else if (frame_type == RX_SPEECH_DEGRADED) {
    pdfi = 1;
  }

  // state counts consecutive bad frames up to 6 and selects the concealment strength. From 6, the
  // first good frame gives 5 and the next gives 0; from lower values one good frame gives 0.
  if (bfi != 0)
    st->state = add(st->state, 1);
  else if (st->state == 6)
    st->state = 5;
  else
    st->state = 0;
  if (st->state > 6) st->state = 6;

  // dtxGlobalState is the previous frame's state here. The first speech frame after DTX therefore
  // starts at state 5 whatever the count above gave, and only after DTX_MUTE is the previous frame
  // treated as bad.
  if (st->dtxDecoderState.dtxGlobalState == DTX) {
    st->state = 5;
    st->prev_bf = 0;
  } else if (st->dtxDecoderState.dtxGlobalState == DTX_MUTE) {
    st->state = 5;
    st->prev_bf = 1;
  }

  // Saved before D_plsf is handed lsfState: Int_lsf later interpolates from this copy to the new
  // past_lsf_q.
  Copy(st->lsfState.past_lsf_q, prev_lsf, M);

  // MR122 carries two LSP sets per frame, so lsp_mid serves the second subframe directly; the
  // other modes interpolate the first three subframes from the old and new sets.
  if (mode != MR122) {
    D_plsf_3(&st->lsfState, mode, bfi, parm, lsp_new, pOverflow);
    parm += 3;
    Int_lpc_1to3(st->lsp_old, lsp_new, A_t, pOverflow);
  } else {
    D_plsf_5(&st->lsfState, bfi, parm, lsp_mid, lsp_new, pOverflow);
    parm += 5;
    Int_lpc_1and3(st->lsp_old, lsp_mid, lsp_new, A_t, pOverflow);
  }
  Copy(lsp_new, st->lsp_old, M);

  const Word16* Az = A_t;
  Word16 evenSubfr = 0;
  Word16 subfrNr = -1;
  const bool low_modes = mode == MR475 || mode == MR515 || mode == MR59;
  for (int i_subfr = 0; i_subfr < L_FRAME; i_subfr += L_SUBFR) {
    subfrNr = add(subfrNr, 1);
    evenSubfr = sub(1, evenSubfr);

    // pit_flag is 0 in the first subframe and, except in MR475 and MR515, in the third. Elsewhere
    // it is nonzero and the lag is coded relative to the previous one.
    Word16 pit_flag = static_cast<Word16>(i_subfr);
    if (i_subfr == L_FRAME / 2 && mode != MR475 && mode != MR515) pit_flag = 0;

    index = *parm++;

    if (mode != MR122) {
      Word16 flag4 = (mode == MR475 || mode == MR515 || mode == MR59 || mode == MR67) ? 1 : 0;
      Word16 delta_frc_low = 5;
      Word16 delta_frc_range = 9;
      if (mode == MR795) {
        delta_frc_low = 10;
        delta_frc_range = 19;
      }
      // The search window keeps its width when clamped. With old_T0 = 100 it is 95 to 104 (MR795:
      // 90 to 109); with old_T0 = 142 the top 146 becomes 143 and the bottom moves to 134.
      Word16 t0_min = sub(st->old_T0, delta_frc_low);
      if (t0_min < PIT_MIN) t0_min = PIT_MIN;
      Word16 t0_max = add(t0_min, delta_frc_range);
      if (t0_max > PIT_MAX) {
        t0_max = PIT_MAX;
        t0_min = sub(t0_max, delta_frc_range);
      }
      Dec_lag3(index, t0_min, t0_max, pit_flag, st->old_T0, &T0, &T0_frac, flag4);
      st->T0_lagBuff = T0;
      // The decoded lag is replaced by the previous one plus 1. As old_T0 is stored after each
      // subframe, a bad frame entered at 50 uses 51, 52, 53 and 54. In background noise the low
      // modes may take the decoded lag after all.
      if (bfi != 0) {
        if (st->old_T0 < PIT_MAX) st->old_T0 = add(st->old_T0, 1);
        T0 = st->old_T0;
        T0_frac = 0;
        if (st->inBackgroundNoise != 0 && st->voicedHangover > 4 && low_modes) T0 = st->T0_lagBuff;
      }
      Pred_lt_3or6(st->exc, T0, T0_frac, L_SUBFR, 1, pOverflow);
    } else {
      Dec_lag6(index, PIT_MIN_MR122, PIT_MAX, pit_flag, &T0, &T0_frac);
      // Even in a good frame, an index of 61 or more in a relative subframe gives no usable lag,
      // so the previous one is repeated, here without the increment.
      if (!(bfi == 0 && (pit_flag == 0 || index < 61))) {
        st->T0_lagBuff = T0;
        T0 = st->old_T0;
        T0_frac = 0;
      }
      Pred_lt_3or6(st->exc, T0, T0_frac, L_SUBFR, 0, pOverflow);
    }

    if (mode == MR475 || mode == MR515) {
      index = *parm++;
      Word16 i = *parm++;
      decode_2i40_9bits(subfrNr, i, index, code);
      // Gains hold 1.0 as 16384 while mult takes 1.0 as 32768, hence the doubling. sharp is at
      // most 13017, so this gives at most 26034 and cannot saturate.
      pit_sharp = shl(st->sharp, 1, pOverflow);
    } else if (mode == MR59) {
      index = *parm++;
      Word16 i = *parm++;
      decode_2i40_11bits(i, index, code);
      pit_sharp = shl(st->sharp, 1, pOverflow);
    } else if (mode == MR67) {
      index = *parm++;
      Word16 i = *parm++;
      decode_3i40_14bits(i, index, code);
      pit_sharp = shl(st->sharp, 1, pOverflow);
    } else if (mode <= MR795) {
      index = *parm++;
      Word16 i = *parm++;
      decode_4i40_17bits(i, index, code);
      pit_sharp = shl(st->sharp, 1, pOverflow);
    } else if (mode == MR102) {
      dec_8i40_31bits(parm, code);
      parm += 7;
      pit_sharp = shl(st->sharp, 1, pOverflow);
    } else {
      // The pitch gain is decoded before the code vector here, because sharpening uses this
      // subframe's own gain instead of st->sharp.
      index = *parm++;
      if (bfi != 0)
        ec_gain_pitch(&st->ec_gain_p_st, st->state, &gain_pit);
      else
        gain_pit = d_gain_pitch(mode, index);
      ec_gain_pitch_update(&st->ec_gain_p_st, bfi, st->prev_bf, &gain_pit);
      dec_10i40_35bits(parm, code);
      parm += 10;
      pit_sharp = shl(gain_pit, 1, pOverflow);
    }

    // Must run upwards in place: with T0 = 18, code[36] adds code[18], which is already sharpened.
    // A lag of 40 or more leaves the vector unchanged.
    for (int i = T0; i < L_SUBFR; i++) code[i] = add(code[i], mult(code[i - T0], pit_sharp));

    if (mode == MR475) {
      // evenSubfr runs 1, 0, 1, 0, so one gain index is read for each pair of subframes and kept
      // for the second.
      if (evenSubfr != 0) index_mr475 = *parm++;
      if (bfi == 0) {
        Dec_gain(&st->pred_state, mode, index_mr475, code, evenSubfr, &gain_pit, &gain_code,
                 pOverflow);
      } else {
        ec_gain_pitch(&st->ec_gain_p_st, st->state, &gain_pit);
        ec_gain_code(&st->ec_gain_c_st, &st->pred_state, st->state, &gain_code);
      }
      ec_gain_pitch_update(&st->ec_gain_p_st, bfi, st->prev_bf, &gain_pit);
      ec_gain_code_update(&st->ec_gain_c_st, bfi, st->prev_bf, &gain_code);
      pit_sharp = gain_pit;
      if (pit_sharp > SHARPMAX) pit_sharp = SHARPMAX;
    } else if (mode <= MR74 || mode == MR102) {
      index = *parm++;
      if (bfi == 0) {
        Dec_gain(&st->pred_state, mode, index, code, evenSubfr, &gain_pit, &gain_code, pOverflow);
      } else {
        ec_gain_pitch(&st->ec_gain_p_st, st->state, &gain_pit);
        ec_gain_code(&st->ec_gain_c_st, &st->pred_state, st->state, &gain_code);
      }
      ec_gain_pitch_update(&st->ec_gain_p_st, bfi, st->prev_bf, &gain_pit);
      ec_gain_code_update(&st->ec_gain_c_st, bfi, st->prev_bf, &gain_code);
      pit_sharp = gain_pit;
      if (pit_sharp > SHARPMAX) pit_sharp = SHARPMAX;
      // old_T0 is still the previous subframe's lag in a good frame. A quarter of at most 13017
      // doubles to no more than 6508, so the emphasis below stays off.
      if (mode == MR102 && st->old_T0 > L_SUBFR + 5) pit_sharp = shr_pos(pit_sharp, 2);
    } else {
      index = *parm++;
      if (mode == MR795) {
        if (bfi != 0)
          ec_gain_pitch(&st->ec_gain_p_st, st->state, &gain_pit);
        else
          gain_pit = d_gain_pitch(mode, index);
        ec_gain_pitch_update(&st->ec_gain_p_st, bfi, st->prev_bf, &gain_pit);
        index = *parm++;
        if (bfi == 0)
          d_gain_code(&st->pred_state, mode, index, code, &gain_code, pOverflow);
        else
          ec_gain_code(&st->ec_gain_c_st, &st->pred_state, st->state, &gain_code);
        ec_gain_code_update(&st->ec_gain_c_st, bfi, st->prev_bf, &gain_code);
        pit_sharp = gain_pit;
        if (pit_sharp > SHARPMAX) pit_sharp = SHARPMAX;
      } else {
        if (bfi == 0)
          d_gain_code(&st->pred_state, mode, index, code, &gain_code, pOverflow);
        else
          ec_gain_code(&st->ec_gain_c_st, &st->pred_state, st->state, &gain_code);
        ec_gain_code_update(&st->ec_gain_c_st, bfi, st->prev_bf, &gain_code);
        pit_sharp = gain_pit;
      }
    }

    // In MR475 the sharpening gain changes only after the second subframe of a pair, so both
    // subframes of a pair are sharpened with the same value.
    if (mode != MR475 || evenSubfr == 0) {
      st->sharp = gain_pit;
      if (st->sharp > SHARPMAX) st->sharp = SHARPMAX;
    }

    pit_sharp = shl(pit_sharp, 1, pOverflow);
    // After doubling, this means a pitch gain above 0.5: 10000 becomes 20000 and passes, 8000
    // becomes 16000 and does not. excp must be built now, while exc still holds only the adaptive
    // part.
    if (pit_sharp > 16384) {
      for (int i = 0; i < L_SUBFR; i++) {
        Word16 temp = mult(st->exc[i], pit_sharp);
        Word32 L_temp = L_mult(temp, gain_pit, pOverflow);
        if (mode == MR122) L_temp = L_shr(L_temp, 1);
        excp[i] = round(L_temp, pOverflow);
      }
    }

    // Only good frames enter the history read by Bgn_scd, and the gain is stored before the
    // limiting below.
    if (bfi == 0) {
      for (int i = 0; i < 8; i++) st->ltpGainHistory[i] = st->ltpGainHistory[i + 1];
      st->ltpGainHistory[8] = gain_pit;
    }

    if ((st->prev_bf != 0 || bfi != 0) && st->inBackgroundNoise != 0 && low_modes) {
      // Halves the part above 12288, then caps the result: 16384 becomes 14336, while 19660 would
      // give 15974 and is cut to 14745.
      if (gain_pit > 12288) gain_pit = add(shr_pos(sub(gain_pit, 12288), 1), 12288);
      if (gain_pit > 14745) gain_pit = 14745;
    }

    Int_lsf(prev_lsf, st->lsfState.past_lsf_q, i_subfr, lsf_i);
    Word16 gain_code_mix = Cb_gain_average(
        &st->Cb_gain_averState, mode, gain_code, lsf_i, st->lsp_avg_st.lsp_meanSave, bfi,
        st->prev_bf, pdfi, st->prev_pdf, st->inBackgroundNoise, st->voicedHangover, pOverflow);
    // Modes MR74, MR795 and MR122 discard the averaged gain, but the call above is made in all
    // modes, so its state follows every subframe.
    if (mode > MR67 && mode != MR102) gain_code_mix = gain_code;

    Word16 pitch_fac, tmp_shift;
    if (mode <= MR102) {
      pitch_fac = gain_pit;
      tmp_shift = 1;
    } else {
      // Half the gain with one more shift leaves the pitch part at the same scale and doubles the
      // weight of the code part.
      pitch_fac = shr_pos(gain_pit, 1);
      tmp_shift = 2;
    }

    for (int i = 0; i < L_SUBFR; i++) {
      // The adaptive part is saved before exc becomes the total excitation. exc uses the
      // unsmoothed gain_code and feeds later lags; the averaged gain and phase dispersion touch
      // only exc_enhanced.
      exc_enhanced[i] = st->exc[i];
      Word32 L_temp = L_mult(st->exc[i], pitch_fac, pOverflow);
      L_temp = L_mac(L_temp, code[i], gain_code, pOverflow);
      L_temp = L_shl(L_temp, tmp_shift);
      st->exc[i] = round(L_temp, pOverflow);
    }

    ph_disp_release(&st->ph_disp_st);
    if (low_modes && st->voicedHangover > 3 && st->inBackgroundNoise != 0 && bfi != 0)
      ph_disp_lock(&st->ph_disp_st);
    ph_disp(&st->ph_disp_st, mode, exc_enhanced, gain_code_mix, gain_pit, code, pitch_fac,
            tmp_shift, pOverflow);

    Word32 L_temp = 0;
    for (int i = 0; i < L_SUBFR; i++)
      L_temp = L_mac(L_temp, exc_enhanced[i], exc_enhanced[i], pOverflow);
    // Undoes the doubling in L_mac. The shifts after the root remove the normalisation exponent
    // returned in temp and scale the level to fit 16 bits.
    L_temp = L_shr(L_temp, 1);
    Word16 temp;
    L_temp = sqrt_l_exp(L_temp, &temp, pOverflow);
    L_temp = L_shr(L_temp, add(shr_pos(temp, 1), 15));
    L_temp = L_shr(L_temp, 2);
    Word16 excEnergy = extract_l(L_temp);

    // Ex_ctrl sees the history without the current subframe, and excEnergy was measured before it
    // alters the excitation.
    if (low_modes && st->voicedHangover > 5 && st->inBackgroundNoise != 0 && st->state < 4 &&
        ((pdfi != 0 && st->prev_pdf != 0) || bfi != 0 || st->prev_bf != 0)) {
      Word16 carefulFlag = (pdfi != 0 && bfi == 0) ? 1 : 0;
      Ex_ctrl(exc_enhanced, excEnergy, st->excEnergyHist, st->voicedHangover, st->prev_bf,
              carefulFlag, pOverflow);
    }

    // During background noise the history is frozen around bad frames while state is below 4, so
    // concealed levels do not become the reference.
    if (!(st->inBackgroundNoise != 0 && (bfi != 0 || st->prev_bf != 0) && st->state < 4)) {
      for (int i = 0; i < 8; i++) st->excEnergyHist[i] = st->excEnergyHist[i + 1];
      st->excEnergyHist[8] = excEnergy;
    }

    if (pit_sharp > 16384) {
      for (int i = 0; i < L_SUBFR; i++) excp[i] = add(excp[i], exc_enhanced[i]);
      agc2(exc_enhanced, excp, L_SUBFR, pOverflow);
    }
    // excp is filled only when pit_sharp exceeds 16384, so this test must match the two above.
    synthesize_subframe(st, Az, exc_enhanced, pit_sharp > 16384 ? excp : exc_enhanced,
                        &synth[i_subfr], pOverflow);

    // Moves the history on by one subframe. The regions overlap, which works because Copy runs
    // upwards. It must follow synthesis, which may have rescaled old_exc.
    Copy(&st->old_exc[L_SUBFR], &st->old_exc[0], PIT_MAX + L_INTERPOL);
    Az += MP1;
    st->old_T0 = T0;
  }

  // Needs the whole synthesised frame, so the noise decision and hangover take effect from the
  // next frame.
  st->inBackgroundNoise =
      Bgn_scd(&st->background_state, st->ltpGainHistory, synth, &st->voicedHangover, pOverflow);
  dtx_dec_activity_update(&st->dtxDecoderState, st->lsfState.past_lsf_q, synth, pOverflow);
  st->prev_bf = bfi;
  st->prev_pdf = pdfi;
  lsp_avg(&st->lsp_avg_st, st->lsfState.past_lsf_q, pOverflow);
  st->dtxDecoderState.dtxGlobalState = newDTXState;
}

}  // namespace amrnb
