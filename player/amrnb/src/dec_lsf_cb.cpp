// LSF dequantisation with concealment, LSP averaging, lag decoding and the
// algebraic codebooks of the decoder.
#include "decoder.h"
#include "oper_32b.h"

namespace amrnb {

namespace {
// ALPHA and ONE_ALPHA are 0.9 and 0.1 in Q15 and add up to 32768; change them together.
constexpr Word16 ALPHA = 29491;
constexpr Word16 ONE_ALPHA = 3277;
constexpr Word16 LSP_PRED_FAC_MR122 = 21299;
// The 12.2 kbit/s concealment moves the LSFs more slowly towards the mean.
constexpr Word16 ALPHA_MR122 = 31128;
constexpr Word16 ONE_ALPHA_MR122 = 1639;
// 0.16 in Q15, the share of the new vector in lsp_avg.
constexpr Word16 EXPCONST = 5243;
}  // namespace

// Starts past_lsf_q at the mean, so a bad first frame still conceals from a plausible spectrum.
void D_plsf_reset(D_plsfState* st) {
  Set_zero(st->past_r_q, M);
  Copy(mean_lsf_5, st->past_lsf_q, M);
}

// Loads one of eight preset residual vectors; the mask wraps larger indices.
void Init_D_plsf_3(D_plsfState* st, Word16 index) {
  Copy(&past_rq_init[(index & 7) * M], st->past_r_q, M);
}

// Decodes one LSF vector as mean plus prediction plus codebook residual, or conceals it when bfi
// is set, and returns it as LSPs. past_r_q and past_lsf_q carry over to the next frame and are
// updated on both paths.
void D_plsf_3(D_plsfState* st, Mode mode, Word16 bfi, const Word16* indice, Word16* lsp1_q,
              Flag* pOverflow) {
  Word16 lsf1_r[M], lsf1_q[M];
  if (bfi != 0) {
    // Pulls the last LSFs a tenth of the way to the mean: 8000 with a mean of 6000 becomes 7799
    // after truncation.
    for (int i = 0; i < M; i++)
      lsf1_q[i] = add(mult(st->past_lsf_q[i], ALPHA), mult(mean_lsf_3[i], ONE_ALPHA));
    if (mode != MRDTX) {
      for (int i = 0; i < M; i++) {
        // Works out the residual that would have produced the concealed LSFs, so the next good
        // frame predicts from what was really used. MRDTX predicts with the full past residual, so
        // its branch has no factor.
        Word16 temp = add(mean_lsf_3[i], mult(st->past_r_q[i], pred_fac_3[i]));
        st->past_r_q[i] = sub(lsf1_q[i], temp);
      }
    } else {
      for (int i = 0; i < M; i++) {
        Word16 temp = add(mean_lsf_3[i], st->past_r_q[i]);
        st->past_r_q[i] = sub(lsf1_q[i], temp);
      }
    }
  } else {
    const Word16 *cb1, *cb2, *cb3;
    if (mode == MR475 || mode == MR515) {
      cb1 = dico1_lsf_3;
      cb2 = dico2_lsf_3;
      cb3 = mr515_3_lsf;
    } else if (mode == MR795) {
      cb1 = mr795_1_lsf;
      cb2 = dico2_lsf_3;
      cb3 = dico3_lsf_3;
    } else {
      cb1 = dico1_lsf_3;
      cb2 = dico2_lsf_3;
      cb3 = dico3_lsf_3;
    }
    // Indices come from the bit widths of the mode, so they stay inside
    // their codebooks: 8/9 bits for the first, 9 (or 8, doubled) for the
    // second, 9 (or 7 for MR515) for the third.
    int index = indice[0];
    const Word16* p = &cb1[index * 3];
    lsf1_r[0] = p[0];
    lsf1_r[1] = p[1];
    lsf1_r[2] = p[2];
    index = indice[1];
    // The doubled index reaches the even rows alone: index 5 reads row 10, starting at word 30.
    if (mode == MR475 || mode == MR515) index <<= 1;
    p = &cb2[index * 3];
    lsf1_r[3] = p[0];
    lsf1_r[4] = p[1];
    lsf1_r[5] = p[2];
    index = indice[2];
    p = &cb3[index * 4];
    lsf1_r[6] = p[0];
    lsf1_r[7] = p[1];
    lsf1_r[8] = p[2];
    lsf1_r[9] = p[3];
    if (mode != MRDTX) {
      for (int i = 0; i < M; i++) {
        // The prediction needs the previous residual, so it is taken before past_r_q[i] is
        // overwritten.
        Word16 temp = add(mean_lsf_3[i], mult(st->past_r_q[i], pred_fac_3[i]));
        lsf1_q[i] = add(lsf1_r[i], temp);
        st->past_r_q[i] = lsf1_r[i];
      }
    } else {
      for (int i = 0; i < M; i++) {
        Word16 temp = add(mean_lsf_3[i], st->past_r_q[i]);
        lsf1_q[i] = add(lsf1_r[i], temp);
        st->past_r_q[i] = lsf1_r[i];
      }
    }
  }
  // Spacing is enforced before the vector is saved and converted, so concealment also starts from
  // ordered LSFs. past_r_q keeps the residual as it was before the reordering.
  Reorder_lsf(lsf1_q, LSF_GAP, M);
  Copy(lsf1_q, st->past_lsf_q, M);
  Lsf_lsp(lsf1_q, lsp1_q, M, pOverflow);
}

// The MR122 form decodes two LSF vectors per frame. Each codebook row holds two values for the
// first vector and two for the second, and both share one prediction. Only the second vector feeds
// the state for the next frame.
void D_plsf_5(D_plsfState* st, Word16 bfi, const Word16* indice, Word16* lsp1_q, Word16* lsp2_q,
              Flag* pOverflow) {
  Word16 lsf1_r[M], lsf2_r[M], lsf1_q[M], lsf2_q[M];
  if (bfi != 0) {
    for (int i = 0; i < M; i++) {
      lsf1_q[i] = add(mult(st->past_lsf_q[i], ALPHA_MR122), mult(mean_lsf_5[i], ONE_ALPHA_MR122));
      lsf2_q[i] = lsf1_q[i];
    }
    for (int i = 0; i < M; i++) {
      Word16 temp = add(mean_lsf_5[i], mult(st->past_r_q[i], LSP_PRED_FAC_MR122));
      st->past_r_q[i] = sub(lsf2_q[i], temp);
    }
  } else {
    const Word16* p = &dico1_lsf_5[indice[0] * 4];
    lsf1_r[0] = p[0];
    lsf1_r[1] = p[1];
    lsf2_r[0] = p[2];
    lsf2_r[1] = p[3];
    p = &dico2_lsf_5[indice[1] * 4];
    lsf1_r[2] = p[0];
    lsf1_r[3] = p[1];
    lsf2_r[2] = p[2];
    lsf2_r[3] = p[3];
    // The low bit of the third index is a sign and the rest selects the row: 7 reads row 3 and
    // negates its four values.
    int sign = indice[2] & 1;
    p = &dico3_lsf_5[(indice[2] >> 1) * 4];
    if (sign == 0) {
      lsf1_r[4] = p[0];
      lsf1_r[5] = p[1];
      lsf2_r[4] = p[2];
      lsf2_r[5] = p[3];
    } else {
      lsf1_r[4] = negate(p[0]);
      lsf1_r[5] = negate(p[1]);
      lsf2_r[4] = negate(p[2]);
      lsf2_r[5] = negate(p[3]);
    }
    p = &dico4_lsf_5[indice[3] * 4];
    lsf1_r[6] = p[0];
    lsf1_r[7] = p[1];
    lsf2_r[6] = p[2];
    lsf2_r[7] = p[3];
    p = &dico5_lsf_5[indice[4] * 4];
    lsf1_r[8] = p[0];
    lsf1_r[9] = p[1];
    lsf2_r[8] = p[2];
    lsf2_r[9] = p[3];
    for (int i = 0; i < M; i++) {
      Word16 temp = add(mean_lsf_5[i], mult(st->past_r_q[i], LSP_PRED_FAC_MR122));
      lsf1_q[i] = add(lsf1_r[i], temp);
      lsf2_q[i] = add(lsf2_r[i], temp);
      st->past_r_q[i] = lsf2_r[i];
    }
  }
  Reorder_lsf(lsf1_q, LSF_GAP, M);
  Reorder_lsf(lsf2_q, LSF_GAP, M);
  Copy(lsf2_q, st->past_lsf_q, M);
  Lsf_lsp(lsf1_q, lsp1_q, M, pOverflow);
  Lsf_lsp(lsf2_q, lsp2_q, M, pOverflow);
}

void lsp_avg_reset(lsp_avgState* st) { Copy(mean_lsf_5, st->lsp_meanSave, M); }

// Moves the mean 16 percent of the way to the new vector. From 1000 towards 2000, the 32-bit sum
// is 76022000, which rounds to 1160. Rounding once at the end keeps the low bits of both products.
void lsp_avg(lsp_avgState* st, const Word16* lsp, Flag* pOverflow) {
  for (int i = 0; i < M; i++) {
    Word32 L_tmp = L_deposit_h(st->lsp_meanSave[i]);
    L_tmp = L_msu(L_tmp, EXPCONST, st->lsp_meanSave[i], pOverflow);
    L_tmp = L_mac(L_tmp, EXPCONST, lsp[i], pOverflow);
    st->lsp_meanSave[i] = round(L_tmp, pOverflow);
  }
}

// Decodes a pitch lag in thirds of a sample, T0 + T0_frac / 3 with T0_frac from -1 to 1.
// Multiplying by 10923 in Q15 stands in for a division by 3.
void Dec_lag3(Word16 index, Word16 t0_min, Word16 t0_max, Word16 i_subfr, Word16 T0_prev,
              Word16* T0, Word16* T0_frac, Word16 flag4) {
  if (i_subfr == 0) {
    // Index 0 gives 19 and 1/3, index 196 gives 85 - 1/3, and from 197 on the lags are whole,
    // starting at 85.
    if (index < 197) {
      *T0 = add(mult(add(index, 2), 10923), 19);
      Word16 i = add(add(*T0, *T0), *T0);
      *T0_frac = add(sub(index, i), 58);
    } else {
      *T0 = sub(index, 112);
      *T0_frac = 0;
    }
  } else if (flag4 == 0) {
    Word16 i = sub(mult(add(index, 2), 10923), 1);
    *T0 = add(i, t0_min);
    i = add(add(i, i), i);
    *T0_frac = sub(sub(index, 2), i);
  } else {
    // The 4-bit form codes around the previous lag, moved if needed so that the range stays within
    // t0_min and t0_max. Steps are whole samples at the ends and thirds near the centre; index 9
    // gives tmp_lag itself.
    Word16 tmp_lag = T0_prev;
    if (sub(sub(tmp_lag, t0_min), 5) > 0) tmp_lag = add(t0_min, 5);
    if (sub(sub(t0_max, tmp_lag), 4) > 0) tmp_lag = sub(t0_max, 4);
    if (index < 4) {
      *T0 = add(sub(tmp_lag, 5), index);
      *T0_frac = 0;
    } else if (index < 12) {
      Word16 i = sub(mult(sub(index, 5), 10923), 1);
      *T0 = add(i, tmp_lag);
      i = add(add(i, i), i);
      *T0_frac = sub(sub(index, 9), i);
    } else {
      *T0 = add(sub(index, 11), tmp_lag);
      *T0_frac = 0;
    }
  }
}

// Decodes a lag in sixths of a sample, with 5462 in Q15 as the division by 6. When i_subfr is not
// 0, *T0 is also an input and must hold the previous lag.
void Dec_lag6(Word16 index, Word16 pit_min, Word16 pit_max, Word16 i_subfr, Word16* T0,
              Word16* T0_frac) {
  if (i_subfr == 0) {
    // Index 0 gives 17 and 3/6, index 462 gives 94 and 3/6, and 463 starts the whole lags at 95.
    if (index < 463) {
      *T0 = add(mult(add(index, 5), 5462), 17);
      Word16 i = add(add(*T0, *T0), *T0);
      *T0_frac = add(sub(index, add(i, i)), 105);
    } else {
      *T0 = sub(index, 368);
      *T0_frac = 0;
    }
  } else {
    // Places a window of ten lags around the previous one and slides it back inside the limits
    // without shrinking it.
    Word16 T0_min = sub(*T0, 5);
    if (T0_min < pit_min) T0_min = pit_min;
    Word16 T0_max = add(T0_min, 9);
    if (T0_max > pit_max) {
      T0_max = pit_max;
      T0_min = sub(T0_max, 9);
    }
    Word16 i = sub(mult(add(index, 5), 5462), 1);
    *T0 = add(i, T0_min);
    i = add(add(i, i), i);
    *T0_frac = sub(sub(index, 3), add(i, i));
  }
}

namespace {

// Takes sign bits from the lowest upwards, a set bit meaning positive. Pulses are assigned, not
// added, so when two positions coincide the later one stands.
void set_signs(Word16 sign, const Word16* pos, int n, Word16* cod) {
  Set_zero(cod, L_SUBFR);
  for (int j = 0; j < n; j++) {
    cod[pos[j]] = (sign & 1) != 0 ? 8191 : -8192;
    sign = static_cast<Word16>(sign >> 1);
  }
}

}  // namespace

void decode_2i40_9bits(Word16 subNr, Word16 sign, Word16 index, Word16* cod) {
  Word16 pos[2];
  // Bit 6 becomes an offset of 0 or 8 and so selects the half of startPos; subNr picks a pair
  // within it.
  int j = (index & 64) >> 3;
  int i = index & 7;
  pos[0] = static_cast<Word16>(i * 5 + startPos[subNr * 2 + j]);
  i = (index >> 3) & 7;
  pos[1] = static_cast<Word16>(i * 5 + startPos[subNr * 2 + j + 1]);
  set_signs(sign, pos, 2, cod);
}

void decode_2i40_11bits(Word16 sign, Word16 index, Word16* cod) {
  Word16 pos[2];
  int j = index & 1;
  index = static_cast<Word16>(index >> 1);
  int i = index & 7;
  pos[0] = static_cast<Word16>(i * 5 + 1 + j * 2);
  index = static_cast<Word16>(index >> 3);
  j = index & 3;
  index = static_cast<Word16>(index >> 2);
  i = index & 7;
  // The two-bit field names tracks 0, 1, 2 and 4; value 3 skips to 4.
  pos[1] = static_cast<Word16>(j == 3 ? i * 5 + 4 : i * 5 + j);
  set_signs(sign, pos, 2, cod);
}

// Fields are read from the low end: pulse one on track 0, pulse two on 1 or 3, pulse three on 2 or
// 4, where a track is the position modulo 5.
void decode_3i40_14bits(Word16 sign, Word16 index, Word16* cod) {
  Word16 pos[3];
  int i = index & 7;
  pos[0] = static_cast<Word16>(i * 5);
  index = static_cast<Word16>(index >> 3);
  int j = index & 1;
  index = static_cast<Word16>(index >> 1);
  i = index & 7;
  pos[1] = static_cast<Word16>(i * 5 + 1 + j * 2);
  index = static_cast<Word16>(index >> 3);
  j = index & 1;
  index = static_cast<Word16>(index >> 1);
  i = index & 7;
  pos[2] = static_cast<Word16>(i * 5 + 2 + j * 2);
  set_signs(sign, pos, 3, cod);
}

void decode_4i40_17bits(Word16 sign, Word16 index, Word16* cod) {
  Word16 pos[4];
  // The three-bit fields are Gray coded, so dgray has to map them before they are scaled to
  // positions.
  int i = dgray[index & 7];
  pos[0] = static_cast<Word16>(i * 5);
  index = static_cast<Word16>(index >> 3);
  i = dgray[index & 7];
  pos[1] = static_cast<Word16>(i * 5 + 1);
  index = static_cast<Word16>(index >> 3);
  i = dgray[index & 7];
  pos[2] = static_cast<Word16>(i * 5 + 2);
  index = static_cast<Word16>(index >> 3);
  int j = index & 1;
  index = static_cast<Word16>(index >> 1);
  i = dgray[index & 7];
  pos[3] = static_cast<Word16>(i * 5 + 3 + j);
  set_signs(sign, pos, 4, cod);
}

namespace {

// Three positions (0..9 each) from a 7-bit and a 3-bit part of a codeword.
void decompress10(Word16 MSBs, Word16 LSBs, int index1, int index2, int index3,
                  Word16* pos_indx) {
  // Seven bits reach 127, but three base-5 digits end at 124; the cap keeps the last position
  // within 9. For MSBs = 38 and LSBs = 5, the positions are 7, 4 and 3.
  if (MSBs > 124) MSBs = 124;
  int ia = MSBs % 25;
  int ib = (ia % 5) * 2;
  int ic = LSBs & 3;
  pos_indx[index1] = static_cast<Word16>(ib + (ic & 1));
  pos_indx[index2] = static_cast<Word16>((ia / 5) * 2 + (ic >> 1));
  pos_indx[index3] = static_cast<Word16>((MSBs / 25) * 2 + (LSBs >> 2));
}

// Splits seven codewords into four signs and eight positions; the three groups below fill slots 0
// to 7 once each.
void decompress_code(const Word16* indx, Word16* sign_indx, Word16* pos_indx) {
  for (int i = 0; i < 4; i++) sign_indx[i] = indx[i];
  decompress10(static_cast<Word16>(indx[4] >> 3), static_cast<Word16>(indx[4] & 7), 0, 4, 1,
               pos_indx);
  decompress10(static_cast<Word16>(indx[5] >> 3), static_cast<Word16>(indx[5] & 7), 2, 6, 5,
               pos_indx);
  int MSBs = indx[6] >> 2;
  int LSBs = indx[6] & 3;
  // Maps 0..31 onto 0..24. MSBs = 10 gives 8, so ia = 1 and ib = 3, which the reversal on odd rows
  // turns into 1.
  int MSBs0_24 = (MSBs * 25 + 12) >> 5;
  int ia = MSBs0_24 / 5;
  int ib = MSBs0_24 % 5;
  if ((ia & 1) == 1) ib = 4 - ib;
  pos_indx[3] = static_cast<Word16>(ib * 2 + (LSBs & 1));
  pos_indx[7] = static_cast<Word16>(ia * 2 + (LSBs >> 1));
}

}  // namespace

void dec_8i40_31bits(const Word16* index, Word16* cod) {
  Word16 signs[4], pos[8];
  Set_zero(cod, L_SUBFR);
  decompress_code(index, signs, pos);
  for (int j = 0; j < 4; j++) {
    int pos1 = pos[j] * 4 + j;
    Word16 sign = signs[j] == 0 ? 8191 : -8191;
    cod[pos1] = sign;
    int pos2 = pos[j + 4] * 4 + j;
    // One sign bit serves two pulses: the order of the positions tells whether the second has the
    // opposite sign. Positions 20 and 8 with sign 0 give 8191 and -8191. Equal positions add up to
    // a double pulse.
    if (pos2 < pos1) sign = negate(sign);
    cod[pos2] = add(cod[pos2], sign);
  }
}

// Places two pulses on each of five tracks. The first five words carry a Gray-coded position and a
// sign in bit 3, the last five a position alone, with the second sign implied as in
// dec_8i40_31bits.
void dec_10i40_35bits(const Word16* index, Word16* cod) {
  Set_zero(cod, L_SUBFR);
  for (int j = 0; j < 5; j++) {
    Word16 tmp = index[j];
    int pos1 = dgray[tmp & 7] * 5 + j;
    Word16 sign = ((tmp >> 3) & 1) == 0 ? 4096 : -4096;
    cod[pos1] = sign;
    int pos2 = dgray[index[j + 5] & 7] * 5 + j;
    if (pos2 < pos1) sign = negate(sign);
    cod[pos2] = add(cod[pos2], sign);
  }
}

}  // namespace amrnb
