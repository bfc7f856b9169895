// Voice activity detection: filter bank, level and noise estimation, tone,
// pitch and complex-signal detection, hangover.
#include "enc_vad.h"

namespace amrnb {

namespace {

constexpr int FRAME_LEN = 160;
constexpr int LOOKAHEAD = 40;

// Adaptation speeds of the noise estimate and the level averages.
constexpr Word16 ALPHA_UP1 = static_cast<Word16>((1.0 - 0.95) * MAX_16);
// The casts truncate to Q15, so 0.064 becomes 2097. A larger value follows the new level faster.
constexpr Word16 ALPHA_DOWN1 = static_cast<Word16>((1.0 - 0.936) * MAX_16);
constexpr Word16 ALPHA_UP2 = static_cast<Word16>((1.0 - 0.985) * MAX_16);
constexpr Word16 ALPHA_DOWN2 = static_cast<Word16>((1.0 - 0.943) * MAX_16);
constexpr Word16 ALPHA3 = static_cast<Word16>((1.0 - 0.95) * MAX_16);
constexpr Word16 ALPHA4 = static_cast<Word16>((1.0 - 0.9) * MAX_16);
constexpr Word16 ALPHA5 = static_cast<Word16>((1.0 - 0.5) * MAX_16);

// Decision threshold, falling linearly with the noise level.
constexpr Word16 VAD_THR_HIGH = 1260;
constexpr Word16 VAD_THR_LOW = 720;
constexpr Word16 VAD_P1 = 0;
constexpr Word16 VAD_P2 = 6300;
// Works out to -2808 in Q15, a drop of 540 over a noise range of 6300.
constexpr Word16 VAD_SLOPE = static_cast<Word16>(
    MAX_16 * static_cast<float>(VAD_THR_LOW - VAD_THR_HIGH) / static_cast<float>(VAD_P2 - VAD_P1));

// Stationarity estimate.
constexpr Word16 STAT_COUNT = 20;
// Levels below this are raised to it before the ratio is formed, so small fluctuations in quiet
// bands do not look like a change.
constexpr Word16 STAT_THR_LEVEL = 184;
// The ratios are scaled by 64, so nine unchanged bands sum to 576. Exceeding 1000 takes an average
// ratio of about 1.74.
constexpr Word16 STAT_THR = 1000;
constexpr Word16 CAD_MIN_STAT_COUNT = 5;

// Noise estimate limits.
constexpr Word16 NOISE_MIN = 40;
constexpr Word16 NOISE_MAX = 16000;
constexpr Word16 NOISE_INIT = 150;

// Hangover after speech bursts.
constexpr Word16 HANG_NOISE_THR = 100;
constexpr Word16 BURST_LEN_HIGH_NOISE = 4;
constexpr Word16 HANG_LEN_HIGH_NOISE = 7;
constexpr Word16 BURST_LEN_LOW_NOISE = 5;
constexpr Word16 HANG_LEN_LOW_NOISE = 4;

// Frame power thresholds.
constexpr Word32 VAD_POW_LOW = 15000;
constexpr Word32 POW_PITCH_THR = 343040;
constexpr Word32 POW_COMPLEX_THR = 15000;

// Filter bank coefficients.
constexpr Word16 COEFF3 = 13363;
constexpr Word16 COEFF5_1 = 21955;
constexpr Word16 COEFF5_2 = 6390;

constexpr Word16 UNIRSHFT = 6;
constexpr Word16 INV_COMPLEN = 3641;  // 1/9 in Q15

// Pitch detection.
constexpr Word16 LTHRESH = 4;
// A frame contributes at most two matching lags, so reaching 4 takes two consecutive frames in
// which both lags match.
constexpr Word16 NTHRESH = 4;

constexpr Word16 TONE_THR = static_cast<Word16>(0.65 * MAX_16);

// Complex-signal detection.
constexpr Word16 CVAD_THRESH_ADAPT_HIGH = static_cast<Word16>(0.6 * MAX_16);
constexpr Word16 CVAD_THRESH_ADAPT_LOW = static_cast<Word16>(0.5 * MAX_16);
constexpr Word16 CVAD_THRESH_IN_NOISE = static_cast<Word16>(0.65 * MAX_16);
constexpr Word16 CVAD_THRESH_HANG = static_cast<Word16>(0.70 * MAX_16);
constexpr Word16 CVAD_HANG_LIMIT = 100;   // two seconds
constexpr Word16 CVAD_HANG_LENGTH = 250;  // five seconds
constexpr Word16 CVAD_LOWPOW_RESET = static_cast<Word16>(0.40 * MAX_16);
constexpr Word16 CVAD_MIN_CORR = static_cast<Word16>(0.40 * MAX_16);
constexpr Word16 CVAD_ADAPT_SLOW = static_cast<Word16>((1.0 - 0.98) * MAX_16);
constexpr Word16 CVAD_ADAPT_FAST = static_cast<Word16>((1.0 - 0.92) * MAX_16);
constexpr Word16 CVAD_ADAPT_REALLY_FAST = static_cast<Word16>((1.0 - 0.80) * MAX_16);

// Scales the input down by two bits and splits it with the fifth-order
// half-band pair, decimating: out[] alternates low and high band.
void first_filter_stage(const Word16* in, Word16* out, Word16* data) {
  // Even samples run through one all-pass section and odd samples through the other; the sum of
  // the two paths is the low band and the difference the high band. The memories are held in
  // locals and written back after the loop.
  Word16 data0 = data[0];
  Word16 data1 = data[1];
  for (int i = 0; i < FRAME_LEN / 4; i++) {
    Word16 temp0 = sub(shr_pos(in[4 * i + 0], 2), mult(COEFF5_1, data0));
    Word16 temp1 = add(data0, mult(COEFF5_1, temp0));
    Word16 temp3 = sub(shr_pos(in[4 * i + 1], 2), mult(COEFF5_2, data1));
    Word16 temp2 = add(data1, mult(COEFF5_2, temp3));
    out[4 * i + 0] = add(temp1, temp2);
    out[4 * i + 1] = sub(temp1, temp2);

    // Second half of an unrolled pair of steps: temp0 and temp3 now act as the old memories, and
    // data0 and data1 receive the new ones. Both old values were used up by the lines above, so
    // the overwrite is harmless.
    data0 = sub(shr_pos(in[4 * i + 2], 2), mult(COEFF5_1, temp0));
    temp1 = add(temp0, mult(COEFF5_1, data0));
    data1 = sub(shr_pos(in[4 * i + 3], 2), mult(COEFF5_2, temp3));
    temp2 = add(temp3, mult(COEFF5_2, data1));
    out[4 * i + 2] = add(temp1, temp2);
    out[4 * i + 3] = sub(temp1, temp2);
  }
  data[0] = data0;
  data[1] = data1;
}

// Fifth-order half-band pair: *in0 becomes the low band, *in1 the high band.
void filter5(Word16* in0, Word16* in1, Word16* data) {
  // Works in place, so both inputs are read before either output is written. data[0] belongs to
  // the *in0 path and data[1] to the *in1 path. Halving the sum and difference keeps the level
  // from growing with every stage.
  Word16 temp0 = sub(*in0, mult(COEFF5_1, data[0]));
  Word16 temp1 = add(data[0], mult(COEFF5_1, temp0));
  data[0] = temp0;
  temp0 = sub(*in1, mult(COEFF5_2, data[1]));
  Word16 temp2 = add(data[1], mult(COEFF5_2, temp0));
  data[1] = temp0;
  *in0 = shr_pos(add(temp1, temp2), 1);
  *in1 = shr_pos(sub(temp1, temp2), 1);
}

// Third-order half-band pair.
void filter3(Word16* in0, Word16* in1, Word16* data) {
  // Only *in1 passes through an all-pass section; *in0 is used directly. Both outputs need the old
  // *in0, which is why *in1 is written first.
  Word16 temp1 = sub(*in1, mult(COEFF3, *data));
  Word16 temp2 = add(*data, mult(COEFF3, temp1));
  *data = temp1;
  *in1 = shr_pos(sub(*in0, temp2), 1);
  *in0 = shr_pos(add(*in0, temp2), 1);
}

// Sum of magnitudes of data[ind_m * i + ind_a] for i < count2, with the
// part from count1 on taken from the previous frame (*sub_level) and kept
// for the next one.
Word16 level_calculation(const Word16* data, Word16* sub_level, int count1, int count2, int ind_m,
                         int ind_a, Word16 scale, Flag* pOverflow) {
  // Sums the tail of this frame first, since it is needed twice: as the saved part for the next
  // call and, through the old *sub_level, in its place now. The measured window thus lags the
  // frame by count2 - count1 band samples.
  Word32 l_temp1 = 0;
  for (int i = count1; i < count2; i++)
    l_temp1 = L_mac(l_temp1, 1, abs_s(data[ind_m * i + ind_a]), pOverflow);
  // The saved value was reduced by the output scaling, so it is shifted back to the scale of the
  // running sum. It must be read here, before the next line replaces it.
  Word32 l_temp2 = L_add(l_temp1, L_shl(*sub_level, static_cast<Word16>(16 - scale)), pOverflow);
  *sub_level = extract_h(L_shl(l_temp1, scale));
  for (int i = 0; i < count1; i++)
    l_temp2 = L_mac(l_temp2, 1, abs_s(data[ind_m * i + ind_a]), pOverflow);
  // L_mac doubles, so scale 16 returns twice the sum of magnitudes and scale 15 the plain sum. Ten
  // values of 50 at scale 16 give 1000.
  return extract_h(L_shl(l_temp2, scale));
}

// Splits the frame into nine bands and measures the level of each.
void filter_bank(vadState1* st, const Word16* in, Word16* level, Flag* pOverflow) {
  // Every stage writes its bands back interleaved into this buffer, so a band is addressed by a
  // stride and an offset. Each filter pair owns its memory in a_data5 or a_data3; sharing one
  // would mix the bands.
  Word16 tmp_buf[FRAME_LEN];
  first_filter_stage(in, tmp_buf, st->a_data5[0]);
  for (int i = 0; i < FRAME_LEN / 4; i++) {
    // Splits the lower half into 0-1000 Hz at offset 0 and 1000-2000 Hz at offset 2.
    filter5(&tmp_buf[4 * i], &tmp_buf[4 * i + 2], st->a_data5[1]);
    // Decimation mirrors the upper half, so its low output at offset 1 is 3000-4000 Hz and offset
    // 3 holds 2000-3000 Hz. The same mirroring explains the unordered offsets in the band table.
    filter5(&tmp_buf[4 * i + 1], &tmp_buf[4 * i + 3], st->a_data5[2]);
  }
  // Offset 1 is not split further. That band keeps 40 samples per frame, which is why the table
  // gives it the smaller scale.
  for (int i = 0; i < FRAME_LEN / 8; i++) {
    filter3(&tmp_buf[8 * i + 0], &tmp_buf[8 * i + 4], &st->a_data3[0]);
    filter3(&tmp_buf[8 * i + 2], &tmp_buf[8 * i + 6], &st->a_data3[1]);
    filter3(&tmp_buf[8 * i + 3], &tmp_buf[8 * i + 7], &st->a_data3[4]);
  }
  // Only the lowest 1000 Hz are split a third time, into four bands of 250 Hz with ten samples
  // each.
  for (int i = 0; i < FRAME_LEN / 16; i++) {
    filter3(&tmp_buf[16 * i + 0], &tmp_buf[16 * i + 8], &st->a_data3[2]);
    filter3(&tmp_buf[16 * i + 4], &tmp_buf[16 * i + 12], &st->a_data3[3]);
  }

  // count1 and count2 delimit the tail carried to the next frame. It spans 2 * 16, 4 * 8 or 8 * 4
  // input samples, so the windows of all bands are shifted by the same 32 samples.
  struct Band {
    int count1, count2, ind_m, ind_a;
    Word16 scale;
  };
  // From the top band (3000-4000 Hz) down to 0-250 Hz.
  static constexpr Band bands[COMPLEN] = {
      {FRAME_LEN / 16 - 2, FRAME_LEN / 16, 16, 0, 16},   // 0 - 250 Hz
      {FRAME_LEN / 16 - 2, FRAME_LEN / 16, 16, 8, 16},   // 250 - 500 Hz
      {FRAME_LEN / 16 - 2, FRAME_LEN / 16, 16, 12, 16},  // 500 - 750 Hz
      {FRAME_LEN / 16 - 2, FRAME_LEN / 16, 16, 4, 16},   // 750 - 1000 Hz
      {FRAME_LEN / 8 - 4, FRAME_LEN / 8, 8, 6, 16},      // 1000 - 1500 Hz
      {FRAME_LEN / 8 - 4, FRAME_LEN / 8, 8, 2, 16},      // 1500 - 2000 Hz
      {FRAME_LEN / 8 - 4, FRAME_LEN / 8, 8, 3, 16},      // 2000 - 2500 Hz
      {FRAME_LEN / 8 - 4, FRAME_LEN / 8, 8, 7, 16},      // 2500 - 3000 Hz
      {FRAME_LEN / 4 - 8, FRAME_LEN / 4, 4, 1, 15},      // 3000 - 4000 Hz
  };
  for (int b = COMPLEN - 1; b >= 0; b--)
    level[b] = level_calculation(tmp_buf, &st->sub_level[b], bands[b].count1, bands[b].count2,
                                 bands[b].ind_m, bands[b].ind_a, bands[b].scale, pOverflow);
}

// Decides how fast the noise estimate may follow (stat_count) and updates
// the level averages.
void update_cntrl(vadState1* st, const Word16* level, Flag* pOverflow) {
  // A complex signal for some time keeps the update slow for a while.
  if (st->complex_warning != 0 && st->stat_count < CAD_MIN_STAT_COUNT)
    st->stat_count = CAD_MIN_STAT_COUNT;

  // The masks test the two newest pitch flags and the five newest tone flags. Such sounds can be
  // steady without being noise, so the counter goes back to its full value and holds off the
  // adaptation that needs stat_count 0.
  if ((st->pitch & 0x6000) == 0x6000 || (st->tone & 0x7c00) == 0x7c00) {
    st->stat_count = STAT_COUNT;
  } else if ((st->vadreg & 0x7f80) == 0) {
    // eight decisions of no speech
    st->stat_count = STAT_COUNT;
  } else {
    // Adds up, per band, the larger of level and average divided by the smaller, so a rise and a
    // fall count alike.
    Word16 stat_rat = 0;
    for (int i = 0; i < COMPLEN; i++) {
      Word16 num, denom;
      if (level[i] > st->ave_level[i]) {
        num = level[i];
        denom = st->ave_level[i];
      } else {
        num = st->ave_level[i];
        denom = level[i];
      }
      if (num < STAT_THR_LEVEL) num = STAT_THR_LEVEL;
      if (denom < STAT_THR_LEVEL) denom = STAT_THR_LEVEL;
      // Normalising puts denom at 16384 or more, while the halved num stays below 16384. This
      // meets the div_s requirement that the numerator not exceed the denominator.
      Word16 exp = norm_s(denom);
      denom = shl(denom, exp, pOverflow);
      // num / denom * 64
      Word16 temp = div_s(shr_pos(num, 1), denom);
      // Removes the normalisation. With both values at 184, exp is 7, the quotient 128 and the
      // term 128 >> 1 = 64, which stands for a ratio of 1.
      stat_rat = add(stat_rat, shr(temp, static_cast<Word16>(8 - exp), pOverflow));
    }
    if (stat_rat > STAT_THR) {
      st->stat_count = STAT_COUNT;
    } else if ((st->vadreg & 0x4000) != 0 && st->stat_count != 0) {
      // Counts down only in frames whose raw decision is speech. Twenty steady frames of that kind
      // bring it from 20 to 0, after which noise_estimate_update treats the sound as background.
      st->stat_count = sub(st->stat_count, 1);
    }
  }

  // The averages move by a tenth of the difference during speech and by half without it. At a full
  // stat_count they practically jump to the current levels, so the next comparison starts from
  // this frame.
  Word16 alpha = ALPHA4;
  if (st->stat_count == STAT_COUNT)
    alpha = 32767;
  else if ((st->vadreg & 0x4000) == 0)
    alpha = ALPHA5;
  for (int i = 0; i < COMPLEN; i++)
    st->ave_level[i] = add(st->ave_level[i], mult_r(alpha, sub(level[i], st->ave_level[i])));
}

// Final decision: hangover after speech bursts and for complex signals.
Word16 hangover_addition(vadState1* st, Word16 noise_level, Word16 low_power) {
  Word16 burst_len, hang_len;
  // High noise needs a shorter burst to earn a hangover and gets a longer one: 4 frames earn 7,
  // against 5 earning 4.
  if (noise_level > HANG_NOISE_THR) {
    burst_len = BURST_LEN_HIGH_NOISE;
    hang_len = HANG_LEN_HIGH_NOISE;
  } else {
    burst_len = BURST_LEN_LOW_NOISE;
    hang_len = HANG_LEN_LOW_NOISE;
  }

  // Very low power: no speech, and every counter starts again.
  if (low_power != 0) {
    st->burst_count = 0;
    st->hang_count = 0;
    st->complex_hang_count = 0;
    st->complex_hang_timer = 0;
    return 0;
  }

  // While the timer stays above its limit the counter is topped up in each frame, so the 250
  // frames start to run out only once the timer has been reset.
  if (st->complex_hang_timer > CVAD_HANG_LIMIT && st->complex_hang_count < CVAD_HANG_LENGTH)
    st->complex_hang_count = CVAD_HANG_LENGTH;

  // A long very complex signal overrides the decision.
  if (st->complex_hang_count != 0) {
    // Preloading 4 means that the next speech frame raises the count to 5, which reaches either
    // burst length and starts a hangover at once.
    st->burst_count = BURST_LEN_HIGH_NOISE;
    st->complex_hang_count = sub(st->complex_hang_count, 1);
    return 1;
  }
  // A complex signal rising out of a pause counts as speech.
  if ((st->vadreg & 0x3ff0) == 0 && st->corr_hp_fast > CVAD_THRESH_IN_NOISE) return 1;

  if ((st->vadreg & 0x4000) != 0) {
    st->burst_count = add(st->burst_count, 1);
    // In low noise the fifth speech frame in a row sets hang_count to 4, so up to four later
    // non-speech frames still return 1. A shorter burst leaves hang_count unchanged.
    if (st->burst_count >= burst_len) st->hang_count = hang_len;
    return 1;
  }
  st->burst_count = 0;
  if (st->hang_count > 0) {
    st->hang_count = sub(st->hang_count, 1);
    return 1;
  }
  return 0;
}

// Moves the background noise estimate towards the previous frame's levels.
void noise_estimate_update(vadState1* st, const Word16* level, Flag* pOverflow) {
  // Must run first, because the choice of speed below reads the stat_count it updates.
  update_cntrl(st, level, pOverflow);

  Word16 alpha_up, alpha_down, bckr_add = 2;
  // Normal speed needs four decisions without speech, four without pitch and no complex hangover.
  // The second branch accepts a steady sound despite those flags but rises more slowly.
  if ((st->vadreg & 0x7800) == 0 && (st->pitch & 0x7800) == 0 && st->complex_hang_count == 0) {
    alpha_up = ALPHA_UP1;
    alpha_down = ALPHA_DOWN1;
  } else if (st->stat_count == 0 && st->complex_hang_count == 0) {
    alpha_up = ALPHA_UP2;
    alpha_down = ALPHA_DOWN2;
  } else {
    // The estimate cannot rise in this case: factor and constant are both zero, so only a quieter
    // frame can change it.
    alpha_up = 0;
    alpha_down = ALPHA3;
    bckr_add = 0;
  }

  for (int i = 0; i < COMPLEN; i++) {
    // Works from the levels stored by the previous call; the current ones are saved after the loop
    // and take effect one frame later.
    Word16 temp = sub(st->old_level[i], st->bckr_est[i]);
    if (temp < 0) {
      // The extra -2 keeps the estimate falling when the scaled difference rounds to zero. The
      // floor also keeps it positive for the division in vad_decision.
      st->bckr_est[i] = add(-2, add(st->bckr_est[i], mult_r(alpha_down, temp)));
      if (st->bckr_est[i] < NOISE_MIN) st->bckr_est[i] = NOISE_MIN;
    } else {
      // From 150 towards a level of 1150 at ALPHA_UP1, mult_r gives 50 and bckr_add 2, so the
      // estimate becomes 202.
      st->bckr_est[i] = add(bckr_add, add(st->bckr_est[i], mult_r(alpha_up, temp)));
      if (st->bckr_est[i] > NOISE_MAX) st->bckr_est[i] = NOISE_MAX;
    }
  }
  Copy(level, st->old_level, COMPLEN);
}

// Smooths the high-passed correlation into corr_hp_fast.
void complex_estimate_adapt(vadState1* st, Word16 low_power, Flag* pOverflow) {
  Word16 alpha;
  // Above 0.6 the average climbs slowly and drops quickly, so staying there takes a lasting high
  // correlation and a short dip undoes much of it.
  if (st->best_corr_hp < st->corr_hp_fast) {  // falling
    alpha = st->corr_hp_fast < CVAD_THRESH_ADAPT_HIGH ? CVAD_ADAPT_FAST : CVAD_ADAPT_REALLY_FAST;
  } else {  // rising
    alpha = st->corr_hp_fast < CVAD_THRESH_ADAPT_HIGH ? CVAD_ADAPT_FAST : CVAD_ADAPT_SLOW;
  }
  // Computes old + alpha * (new - old) in 32 bits and rounds once at the end. With alpha 0.08, an
  // average of 0.40 and an input of 0.90 give 0.44.
  Word32 L_tmp = L_deposit_h(st->corr_hp_fast);
  L_tmp = L_msu(L_tmp, alpha, st->corr_hp_fast, pOverflow);
  L_tmp = L_mac(L_tmp, alpha, st->best_corr_hp, pOverflow);
  st->corr_hp_fast = round(L_tmp, pOverflow);
  if (st->corr_hp_fast < CVAD_MIN_CORR) st->corr_hp_fast = CVAD_MIN_CORR;
  // A frame of very low power discards the history and restarts from the floor.
  if (low_power != 0) st->corr_hp_fast = CVAD_MIN_CORR;
}

// 1 when the background has been complex for a while.
Word16 complex_vad(vadState1* st, Word16 low_power) {
  // Shifting first leaves bit 14 clear, so a low-power frame is recorded as not complex.
  st->complex_high = shr_pos(st->complex_high, 1);
  st->complex_low = shr_pos(st->complex_low, 1);
  if (low_power == 0) {
    if (st->corr_hp_fast > CVAD_THRESH_ADAPT_HIGH) st->complex_high |= 0x4000;
    if (st->corr_hp_fast > CVAD_THRESH_ADAPT_LOW) st->complex_low |= 0x4000;
  }
  // Counts consecutive frames; a single one at or below 0.70 starts it again from zero.
  if (st->corr_hp_fast > CVAD_THRESH_HANG)
    st->complex_hang_timer = add(st->complex_hang_timer, 1);
  else
    st->complex_hang_timer = 0;
  // The higher threshold must have held for the eight newest frames, the lower one for the full
  // history of 15.
  return ((st->complex_high & 0x7f80) == 0x7f80 || (st->complex_low & 0x7fff) == 0x7fff) ? 1 : 0;
}

// Compares the band levels with the noise estimate for a raw decision in vadreg, then refines it
// with the complex-signal state and the hangover. snr_sum and the threshold use the noise estimate
// as it stood before this frame's update.
Word16 vad_decision(vadState1* st, const Word16* level, Word32 pow_sum, Flag* pOverflow) {
  // Sum of squared level-to-noise ratios.
  Word32 L_temp = 0;
  for (int i = 0; i < COMPLEN; i++) {
    // bckr_est never falls below NOISE_MIN, so the divisor is positive. Halving level keeps the
    // numerator below the normalised divisor.
    Word16 exp = norm_s(st->bckr_est[i]);
    Word16 temp = shl(st->bckr_est[i], exp, pOverflow);
    temp = div_s(shr_pos(level[i], 1), temp);
    // Scales the ratio so that 512 stands for 1. For level and noise both 150, exp is 7, the
    // quotient 128 and the result 128 << 2 = 512.
    temp = shl(temp, static_cast<Word16>(exp - (UNIRSHFT - 1)), pOverflow);
    L_temp = L_mac(L_temp, temp, temp, pOverflow);
  }
  Word16 snr_sum = extract_h(L_shl(L_temp, 6));
  // The mean of the squared ratios keeps 512 as unity: levels equal to the noise give 512, and
  // twice the noise gives 2048, well above the highest threshold of 1260.
  snr_sum = mult(snr_sum, INV_COMPLEN);

  // Average background noise level.
  L_temp = 0;
  for (int i = 0; i < COMPLEN; i++) L_temp = L_add(L_temp, st->bckr_est[i], pOverflow);
  // The shift divides the sum of nine bands by 8, so nine estimates of 150 yield 168.
  Word16 noise_level = extract_h(L_shl(L_temp, 13));

  // At a noise level of 1000 the product is -86 and the threshold 1174. From 6300 upwards the
  // lower limit of 720 applies.
  Word16 vad_thr = add(mult(VAD_SLOPE, sub(noise_level, VAD_P1)), VAD_THR_HIGH);
  if (vad_thr < VAD_THR_LOW) vad_thr = VAD_THR_LOW;

  st->vadreg = shr_pos(st->vadreg, 1);
  if (snr_sum > vad_thr) st->vadreg |= 0x4000;

  Word16 low_power_flag = pow_sum < VAD_POW_LOW ? 1 : 0;
  // The order of these calls matters: complex_vad reads the average updated here, the noise update
  // reads the new complex_warning and vadreg, and hangover_addition comes last because it changes
  // the complex_hang_count that the noise update tests.
  complex_estimate_adapt(st, low_power_flag, pOverflow);
  st->complex_warning = complex_vad(st, low_power_flag);
  noise_estimate_update(st, level, pOverflow);
  st->speech_vad_decision = hangover_addition(st, noise_level, low_power_flag);
  return st->speech_vad_decision;
}

}  // namespace

void vad1_reset(vadState1* st) {
  st->oldlag_count = 0;
  st->oldlag = 0;
  st->pitch = 0;
  st->tone = 0;
  st->complex_high = 0;
  st->complex_low = 0;
  st->complex_hang_timer = 0;
  st->vadreg = 0;
  st->stat_count = 0;
  st->burst_count = 0;
  st->hang_count = 0;
  st->complex_hang_count = 0;
  for (auto& d : st->a_data5) d[0] = d[1] = 0;
  Set_zero(st->a_data3, 5);
  for (int i = 0; i < COMPLEN; i++) {
    // Starting the three level arrays at one common value makes the first frame be judged against
    // a plausible noise floor. sub_level is zero because no earlier tail exists.
    st->bckr_est[i] = NOISE_INIT;
    st->old_level[i] = NOISE_INIT;
    st->ave_level[i] = NOISE_INIT;
    st->sub_level[i] = 0;
  }
  st->best_corr_hp = CVAD_LOWPOW_RESET;
  st->speech_vad_decision = 0;
  st->complex_warning = 0;
  st->sp_burst_count = 0;
  st->corr_hp_fast = CVAD_LOWPOW_RESET;
}

Word16 vad1(vadState1* st, const Word16* in_buf, Flag* pOverflow) {
  // L_mac doubles, so this is twice the sum of squares and sticks at the maximum for loud frames.
  // A constant amplitude of 32 gives 327680, below POW_PITCH_THR, while 33 gives 348480 and
  // passes.
  Word32 pow_sum = 0;
  for (int i = 0; i < FRAME_LEN; i++)
    pow_sum = L_mac(pow_sum, in_buf[i - LOOKAHEAD], in_buf[i - LOOKAHEAD], pOverflow);

  // Too little power for pitch or a complex signal in this frame.
  if (pow_sum < POW_PITCH_THR) st->pitch &= 0x3fff;
  // Clears the newest stored flag. complex_vad shifts the history afterwards, so the cleared bit
  // is the one from the previous frame.
  if (pow_sum < POW_COMPLEX_THR) st->complex_low &= 0x3fff;

  Word16 level[COMPLEN];
  filter_bank(st, in_buf, level, pOverflow);
  return vad_decision(st, level, pow_sum, pOverflow);
}

void vad_tone_detection(vadState1* st, Word32 t0, Word32 t1, Flag* pOverflow) {
  // A zero or negative energy is rejected before the comparison. The function only sets the flag,
  // so several calls within one half frame combine as a logical or.
  Word16 temp = round(t1, pOverflow);
  if (temp > 0 && L_msu(t0, temp, TONE_THR, pOverflow) > 0) st->tone |= 0x4000;
}

void vad_tone_detection_update(vadState1* st, Word16 one_lag_per_frame) {
  // Leaves bit 14 clear for the detection that follows. With one lag per frame, a history of
  // 0x4000 moves to 0x1000 and the skipped half adds 0x2000, giving 0x3000.
  st->tone = shr_pos(st->tone, 1);
  if (one_lag_per_frame != 0) {
    st->tone = shr_pos(st->tone, 1);
    st->tone |= 0x2000;
  }
}

void vad_pitch_detection(vadState1* st, const Word16* T_op) {
  Word16 lagcount = 0;
  for (int i = 0; i < 2; i++) {
    // Each lag is compared with the one just before it, across the frame boundary too, because
    // oldlag is kept. After 49, the lags 50 and 52 both match; a step of 4 no longer does.
    if (abs_s(sub(st->oldlag, T_op[i])) < LTHRESH) lagcount = add(lagcount, 1);
    st->oldlag = T_op[i];
  }
  st->pitch = shr_pos(st->pitch, 1);
  // Adds this frame's matches to those of the previous frame, so the old count must be read before
  // it is replaced below.
  if (add(st->oldlag_count, lagcount) >= NTHRESH) st->pitch |= 0x4000;
  st->oldlag_count = lagcount;
}

void vad_complex_detection_update(vadState1* st, Word16 best_corr_hp) {
  st->best_corr_hp = best_corr_hp;
}

Word16 hp_max(const Word32* corr, const Word16* scal_sig, Word16 L_frame, Word16 lag_max,
              Word16 lag_min, Flag* pOverflow) {
  Word32 max = MIN_32;
  // Both end lags are skipped because the filter needs a neighbour on either side, and comp_corr
  // fills nothing beyond lag_min and lag_max.
  for (int i = lag_max - 1; i > lag_min; i--) {
    // high-pass filtered correlation
    Word32 t0 = L_sub(L_sub(L_shl(corr[-i], 1), corr[-i - 1], pOverflow), corr[-i + 1], pOverflow);
    t0 = L_abs(t0);
    if (t0 >= max) max = t0;
  }

  // The same filter over the energy and the lag-1 correlation.
  Word32 t0 = 0, t1 = 0;
  for (int i = 0; i < L_frame; i++) t0 = L_mac(t0, scal_sig[i], scal_sig[i], pOverflow);
  // Reads scal_sig[-1], so at least one sample of history must precede the signal.
  for (int i = 0; i < L_frame; i++) t1 = L_mac(t1, scal_sig[i], scal_sig[i - 1], pOverflow);
  // At lag zero both neighbours equal the lag-1 correlation, so the filter reduces to twice the
  // energy minus twice that correlation.
  t0 = L_sub(L_shl(t0, 1), L_shl(t1, 1), pOverflow);
  t0 = L_abs(t0);

  // One bit less than full normalisation keeps max16 below 16384, and so below any nonzero t016,
  // as div_s requires.
  Word16 shift1 = sub(norm_l(max), 1);
  Word16 max16 = extract_h(L_shl(max, shift1));
  Word16 shift2 = norm_l(t0);
  Word16 t016 = extract_h(L_shl(t0, shift2));
  Word16 cor_max = t016 != 0 ? div_s(max16, t016) : 0;
  // Undoes the unequal normalisation. For max 2^20 and t0 2^21 both shifts are 9, the quotient
  // 8192 / 16384 is 16384 in Q15, and no correction is needed for the result of 0.5.
  Word16 shift = sub(shift1, shift2);
  if (shift >= 0) return shr_pos(cor_max, shift);
  return shl(cor_max, negate(shift), pOverflow);
}

}  // namespace amrnb
