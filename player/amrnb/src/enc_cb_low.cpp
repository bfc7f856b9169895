// The fixed codebooks of 2, 3 and 4 pulses (MR475 to MR795).
#include "enc_cb.h"

namespace amrnb {

namespace {

constexpr int STEP = 5;
constexpr Word16 _1_2 = 16384;
constexpr Word16 _1_4 = 8192;
constexpr Word16 _1_8 = 4096;
constexpr Word16 _1_16 = 2048;

// Adds the pitch sharpening into v (the impulse response or the code).
void sharpen(Word16* v, Word16 T0, Word16 sharp) {
  if (T0 <= 0) return;
  for (int i = T0; i < L_CODE; i++) v[i] = add(v[i], mult(v[i - T0], sharp));
}

// The best candidate of one search loop: its sq = ps^2 and energy alp, its
// correlation ps and its position ix.
struct Best {
  Word16 sq, alp, ps, ix;
};

// Position and track of a pulse: pos / 5 and pos % 5 as the fixed-point code
// computes them.
void split5(Word16 i, Word16* index, Word16* track, Flag* pOverflow) {
  *index = mult(i, 6554);
  *track = sub(i, extract_l(L_shr(L_mult(*index, 5, pOverflow), 1)));
}

// Signs, code vector and filtered code of n pulses; returns the sign bits
// (bit track_bit[k] set for a positive pulse k).
Word16 place_pulses(const Word16* codvec, const Word16* dn_sign, const Word16* track_bit, int n,
                    Word16* cod, const Word16* h, Word16* y, Flag* pOverflow) {
  Word16 sgn[4];
  Word16 rsign = 0;
  Set_zero(cod, L_CODE);
  for (int k = 0; k < n; k++) {
    Word16 i = codvec[k];
    if (dn_sign[i] > 0) {
      cod[i] = 8191;
      sgn[k] = 32767;
      rsign = add(rsign, static_cast<Word16>(1 << track_bit[k]));
    } else {
      cod[i] = -8192;
      sgn[k] = MIN_16;
    }
  }
  filter_pulses(h, codvec, sgn, n, y, pOverflow);
  return rsign;
}

// Gain-shape criterion: is sq/alp better than the best sqk/alpk so far?
// The standard's test alpk*sq*2 - sqk*alp*2 > 0 with saturating operators
// keeps the sign of the exact difference: the energies alp and alpk are
// never -32768, so neither product saturates.
inline bool better(Word16 sq, Word16 alp, Word16 sqk, Word16 alpk) {
  return static_cast<Word32>(alpk) * sq > static_cast<Word32>(sqk) * alp;
}

// b becomes c when c is better; without a branch, which the search could
// not predict.
inline void keep_better(Best* b, const Best& c) {
  const bool take = better(c.sq, c.alp, b->sq, b->alp);
  b->sq = take ? c.sq : b->sq;
  b->alp = take ? c.alp : b->alp;
  b->ps = take ? c.ps : b->ps;
  b->ix = take ? c.ix : b->ix;
}

// The entries of rr (cor_h) lie within +-32767, which bounds the energy
// sums below: the sums of two pulses stay below 32767 * 2^16 + 2^15 and
// cannot saturate, nor can their rounding.
inline Word16 round_plain(Word32 v) { return static_cast<Word16>((v + 0x8000) >> 16); }

// The best second pulse on the track from first for a fixed first pulse i0.
// The correlation ps of the pulses placed is a 16-bit sum that wraps (here
// with wrap, and in next_pulse), except in the 11-bit two-pulse search.
Best second_pulse(const Word16* dn, const Word16 rr[][L_CODE], Word16 i0, Word16 first,
                  bool wrap) {
  Word16 ps0 = dn[i0];
  const Word16* rr0 = rr[i0];
  const Word32 alp0 = static_cast<Word32>(rr0[i0]) * (2 * _1_4);
  Best b{-1, 1, 0, first};
  for (Word16 i1 = first; i1 < L_CODE; i1 += STEP) {
    Word16 ps1 = wrap ? static_cast<Word16>(ps0 + dn[i1]) : add(ps0, dn[i1]);
    Word32 alp1 = alp0 + static_cast<Word32>(rr[i1][i1]) * (2 * _1_4) +
                  static_cast<Word32>(rr0[i1]) * (2 * _1_2);
    Word16 sq1 = square_w(ps1);
    Word16 alp_16 = round_plain(alp1);
    keep_better(&b, Best{sq1, alp_16, ps1, i1});
  }
  return b;
}

// The best further pulse on the track from first, given the earlier pulses
// (their ps, their energy alp0 and the positions prev[0..n)).
Best next_pulse(const Word16* dn, const Word16 rr[][L_CODE], Word16 ps0, Word32 alp0,
                const Word16* prev, int n, Word16 first, Flag* pOverflow) {
  Best b{-1, 1, 0, first};
  const int64_t bound = (alp0 < 0 ? -static_cast<int64_t>(alp0) : alp0) +
                        static_cast<int64_t>(32767) * 2 * (_1_16 + n * _1_8) + 0x8000;
  if (bound <= MAX_32) {
    // No partial sum nor the rounding can saturate.
    for (Word16 i2 = first; i2 < L_CODE; i2 += STEP) {
      Word16 ps1 = static_cast<Word16>(ps0 + dn[i2]);
      Word32 alp1 = alp0 + static_cast<Word32>(rr[i2][i2]) * (2 * _1_16);
      for (int k = n - 1; k >= 0; k--) alp1 += static_cast<Word32>(rr[prev[k]][i2]) * (2 * _1_8);
      Word16 sq1 = square_w(ps1);
      Word16 alp_16 = round_plain(alp1);
      keep_better(&b, Best{sq1, alp_16, ps1, i2});
    }
    return b;
  }
  for (Word16 i2 = first; i2 < L_CODE; i2 += STEP) {
    Word16 ps1 = static_cast<Word16>(ps0 + dn[i2]);
    Word32 alp1 = L_mac(alp0, rr[i2][i2], _1_16, pOverflow);
    for (int k = n - 1; k >= 0; k--) alp1 = L_mac(alp1, rr[prev[k]][i2], _1_8, pOverflow);
    Word16 sq1 = square_w(ps1);
    Word16 alp_16 = round(alp1, pOverflow);
    if (better(sq1, alp_16, b.sq, b.alp)) b = Best{sq1, alp_16, ps1, i2};
  }
  return b;
}

// Search for 2 pulses, one per track pair of ipos0/ipos1 (positions of the
// first track start at ipos0, of the second at ipos1).
void search_pair(const Word16* dn, const Word16 rr[][L_CODE], Word16 ipos0, Word16 ipos1,
                 bool wrap, Word16* psk, Word16* alpk, Word16* codvec) {
  for (Word16 i0 = ipos0; i0 < L_CODE; i0 += STEP) {
    Best b = second_pulse(dn, rr, i0, ipos1, wrap);
    if (better(b.sq, b.alp, *psk, *alpk)) {
      *psk = b.sq;
      *alpk = b.alp;
      codvec[0] = i0;
      codvec[1] = b.ix;
    }
  }
}

}  // namespace

// 2 pulses in 9 bits: the subframe and one bit choose the two tracks.
namespace c2_9pf {

void search_2i40(Word16 subNr, const Word16* dn, const Word16 rr[][L_CODE], Word16* codvec,
                 Flag* pOverflow) {
  Word16 psk = -1, alpk = 1;
  codvec[0] = 0;
  codvec[1] = 1;
  for (int track1 = 0; track1 < 2; track1++) {
    search_pair(dn, rr, startPos[subNr * 2 + 8 * track1], startPos[subNr * 2 + 1 + 8 * track1],
                true, &psk, &alpk, codvec);
  }
}

Word16 build_code(Word16 subNr, const Word16* codvec, const Word16* dn_sign, Word16* cod,
                  const Word16* h, Word16* y, Word16* sign, Flag* pOverflow) {
  // Per subframe and track: 1 when the track belongs to the second track
  // pair, -1 for a track the subframe does not use.
  static const Word16 trackTable[4 * 5] = {0, 1, 0, 1, -1, 0, -1, 1, 0, 1,
                                           0, 1, 0, -1, 1, 0, -1, 1, 0, 1};
  const Word16* pt = &trackTable[subNr * 5];
  static const Word16 track_bit[2] = {0, 1};
  Word16 indx = 0;
  for (int k = 0; k < 2; k++) {
    Word16 index, track;
    split5(codvec[k], &index, &track, pOverflow);
    if (k == 0) {
      if (pt[track] != 0) index = add(index, 64);  // second track pair
    } else {
      index = shl(index, 3, pOverflow);
    }
    indx = add(indx, index);
  }
  *sign = place_pulses(codvec, dn_sign, track_bit, 2, cod, h, y, pOverflow);
  return indx;
}

}  // namespace c2_9pf

Word16 code_2i40_9bits(Word16 subNr, const Word16* x, Word16* h, Word16 T0, Word16 pitch_sharp,
                       Word16* code, Word16* y, Word16* sign, Flag* pOverflow) {
  Word16 codvec[2], dn[L_CODE], dn2[L_CODE], dn_sign[L_CODE];
  Word16 rr[L_CODE][L_CODE];
  subNr &= 3;
  Word16 sharp = shl(pitch_sharp, 1, pOverflow);
  sharpen(h, T0, sharp);
  cor_h_x(h, x, dn, 1, pOverflow);
  set_sign(dn, dn_sign, dn2, 8);
  cor_h(h, dn_sign, rr, pOverflow);
  c2_9pf::search_2i40(subNr, dn, rr, codvec, pOverflow);
  Word16 index = c2_9pf::build_code(subNr, codvec, dn_sign, code, h, y, sign, pOverflow);
  sharpen(code, T0, sharp);
  return index;
}

// 2 pulses in 11 bits: the first on track 1 or 3, the second on 0, 1, 2 or 4.
namespace c2_11pf {

void search_2i40(const Word16* dn, const Word16 rr[][L_CODE], Word16* codvec, Flag* pOverflow) {
  Word16 psk = -1, alpk = 1;
  codvec[0] = 0;
  codvec[1] = 1;
  for (int track1 = 0; track1 < 2; track1++)
    for (int track2 = 0; track2 < 4; track2++)
      search_pair(dn, rr, startPos1[track1], startPos2[track2], false, &psk, &alpk, codvec);
}

Word16 build_code(const Word16* codvec, const Word16* dn_sign, Word16* cod, const Word16* h,
                  Word16* y, Word16* sign, Flag* pOverflow) {
  static const Word16 track_bit[2] = {0, 1};
  Word16 indx = 0;
  for (int k = 0; k < 2; k++) {
    Word16 index, track;
    split5(codvec[k], &index, &track, pOverflow);
    if (k == 0) {
      // track 1 or 3
      index = add(shl(index, 1, pOverflow), track == 3 ? 1 : 0);
    } else {
      // track 0, 1, 2 or 4 as 0..3
      Word16 t = track == 4 ? 3 : track;
      index = add(shl(index, 6, pOverflow), static_cast<Word16>(t << 4));
    }
    indx = add(indx, index);
  }
  // Both pulses may sit at the same position (track 1): the code then holds
  // one pulse and y both, as in the reference.
  *sign = place_pulses(codvec, dn_sign, track_bit, 2, cod, h, y, pOverflow);
  return indx;
}

}  // namespace c2_11pf

Word16 code_2i40_11bits(const Word16* x, Word16* h, Word16 T0, Word16 pitch_sharp, Word16* code,
                        Word16* y, Word16* sign, Flag* pOverflow) {
  Word16 codvec[2], dn[L_CODE], dn2[L_CODE], dn_sign[L_CODE];
  Word16 rr[L_CODE][L_CODE];
  Word16 sharp = shl(pitch_sharp, 1, pOverflow);
  sharpen(h, T0, sharp);
  cor_h_x(h, x, dn, 1, pOverflow);
  set_sign(dn, dn_sign, dn2, 8);
  cor_h(h, dn_sign, rr, pOverflow);
  c2_11pf::search_2i40(dn, rr, codvec, pOverflow);
  Word16 index = c2_11pf::build_code(codvec, dn_sign, code, h, y, sign, pOverflow);
  sharpen(code, T0, sharp);
  return index;
}

namespace {

// Depth-first search of n pulses (3 or 4) on the tracks of ipos, trying
// each cyclic rotation of ipos; the first pulse only at positions kept in dn2.
void search_depth_first(const Word16* dn, const Word16* dn2, const Word16 rr[][L_CODE],
                        Word16* ipos, int n, Word16* psk, Word16* alpk, Word16* codvec,
                        Flag* pOverflow) {
  for (int rot = 0; rot < n; rot++) {
    for (Word16 i0 = ipos[0]; i0 < L_CODE; i0 += STEP) {
      if (dn2[i0] < 0) continue;
      Word16 cv[4];
      cv[0] = i0;
      Best b = second_pulse(dn, rr, i0, ipos[1], true);
      cv[1] = b.ix;
      // Third pulse: the energy so far at 1/16.
      b = next_pulse(dn, rr, b.ps, L_mult(b.alp, _1_4, pOverflow), cv, 2, ipos[2], pOverflow);
      cv[2] = b.ix;
      if (n == 4) {
        b = next_pulse(dn, rr, b.ps, L_deposit_h(b.alp), cv, 3, ipos[3], pOverflow);
        cv[3] = b.ix;
      }
      if (better(b.sq, b.alp, *psk, *alpk)) {
        *psk = b.sq;
        *alpk = b.alp;
        for (int k = 0; k < n; k++) codvec[k] = cv[k];
      }
    }
    Word16 pos = ipos[n - 1];
    for (int k = n - 1; k > 0; k--) ipos[k] = ipos[k - 1];
    ipos[0] = pos;
  }
}

}  // namespace

// 3 pulses in 14 bits: tracks 0, 1 or 3, and 2 or 4.
namespace c3_14pf {

void search_3i40(const Word16* dn, const Word16* dn2, const Word16 rr[][L_CODE], Word16* codvec,
                 Flag* pOverflow) {
  Word16 psk = -1, alpk = 1;
  for (int i = 0; i < 3; i++) codvec[i] = static_cast<Word16>(i);
  for (Word16 track1 = 1; track1 < 4; track1 += 2) {
    for (Word16 track2 = 2; track2 < 5; track2 += 2) {
      Word16 ipos[3] = {0, track1, track2};
      search_depth_first(dn, dn2, rr, ipos, 3, &psk, &alpk, codvec, pOverflow);
    }
  }
}

Word16 build_code(const Word16* codvec, const Word16* dn_sign, Word16* cod, const Word16* h,
                  Word16* y, Word16* sign, Flag* pOverflow) {
  Word16 track_bit[3];
  Word16 indx = 0;
  for (int k = 0; k < 3; k++) {
    Word16 index, track;
    split5(codvec[k], &index, &track, pOverflow);
    switch (track) {
      case 1: index = shl(index, 4, pOverflow); break;
      case 2: track = 2; index = shl(index, 8, pOverflow); break;
      case 3: track = 1; index = add(shl(index, 4, pOverflow), 8); break;
      case 4: track = 2; index = add(shl(index, 8, pOverflow), 128); break;
      default: break;
    }
    track_bit[k] = track;
    indx = add(indx, index);
  }
  *sign = place_pulses(codvec, dn_sign, track_bit, 3, cod, h, y, pOverflow);
  return indx;
}

}  // namespace c3_14pf

Word16 code_3i40_14bits(const Word16* x, Word16* h, Word16 T0, Word16 pitch_sharp, Word16* code,
                        Word16* y, Word16* sign, Flag* pOverflow) {
  Word16 codvec[3], dn[L_CODE], dn2[L_CODE], dn_sign[L_CODE];
  Word16 rr[L_CODE][L_CODE];
  Word16 sharp = shl(pitch_sharp, 1, pOverflow);
  sharpen(h, T0, sharp);
  cor_h_x(h, x, dn, 1, pOverflow);
  set_sign(dn, dn_sign, dn2, 6);
  cor_h(h, dn_sign, rr, pOverflow);
  c3_14pf::search_3i40(dn, dn2, rr, codvec, pOverflow);
  Word16 index = c3_14pf::build_code(codvec, dn_sign, code, h, y, sign, pOverflow);
  sharpen(code, T0, sharp);
  return index;
}

// 4 pulses in 17 bits: tracks 0, 1, 2, and 3 or 4.
namespace c4_17pf {

void search_4i40(const Word16* dn, const Word16* dn2, const Word16 rr[][L_CODE], Word16* codvec,
                 Flag* pOverflow) {
  Word16 psk = -1, alpk = 1;
  for (int i = 0; i < 4; i++) codvec[i] = static_cast<Word16>(i);
  for (Word16 track = 3; track < 5; track++) {
    Word16 ipos[4] = {0, 1, 2, track};
    search_depth_first(dn, dn2, rr, ipos, 4, &psk, &alpk, codvec, pOverflow);
  }
}

Word16 build_code(const Word16* codvec, const Word16* dn_sign, Word16* cod, const Word16* h,
                  Word16* y, Word16* sign, Flag* pOverflow) {
  Word16 track_bit[4];
  Word16 indx = 0;
  for (int k = 0; k < 4; k++) {
    Word16 index, track;
    split5(codvec[k], &index, &track, pOverflow);
    index = gray[index];
    switch (track) {
      case 1: index = shl(index, 3, pOverflow); break;
      case 2: index = shl(index, 6, pOverflow); break;
      case 3: index = shl(index, 10, pOverflow); break;
      case 4: track = 3; index = add(shl(index, 10, pOverflow), 512); break;
      default: break;
    }
    track_bit[k] = track;
    indx = add(indx, index);
  }
  *sign = place_pulses(codvec, dn_sign, track_bit, 4, cod, h, y, pOverflow);
  return indx;
}

}  // namespace c4_17pf

Word16 code_4i40_17bits(const Word16* x, Word16* h, Word16 T0, Word16 pitch_sharp, Word16* code,
                        Word16* y, Word16* sign, Flag* pOverflow) {
  Word16 codvec[4], dn[L_CODE], dn2[L_CODE], dn_sign[L_CODE];
  Word16 rr[L_CODE][L_CODE];
  Word16 sharp = shl(pitch_sharp, 1, pOverflow);
  sharpen(h, T0, sharp);
  cor_h_x(h, x, dn, 1, pOverflow);
  set_sign(dn, dn_sign, dn2, 4);
  cor_h(h, dn_sign, rr, pOverflow);
  c4_17pf::search_4i40(dn, dn2, rr, codvec, pOverflow);
  Word16 index = c4_17pf::build_code(codvec, dn_sign, code, h, y, sign, pOverflow);
  sharpen(code, T0, sharp);
  return index;
}

}  // namespace amrnb
