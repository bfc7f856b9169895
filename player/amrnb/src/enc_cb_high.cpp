// The fixed codebooks of 8 pulses (MR102) and 10 pulses (MR122).
#include "enc_cb.h"

namespace amrnb {

namespace {

constexpr Word16 _1_2 = 16384;
constexpr Word16 _1_4 = 8192;
constexpr Word16 _1_8 = 4096;
constexpr Word16 _1_16 = 2048;
constexpr Word16 _1_32 = 1024;
constexpr Word16 _1_64 = 512;
constexpr Word16 _1_128 = 256;

// Scale factors of one pair of pulses of the search: the vector rrv of the
// second pulse (its energy and its correlation with the pulses already
// placed), the first pulse's energy and correlations, and how rrv and the
// correlation between the two enter the pair's energy.
struct PairScale {
  Word16 rrv_diag, rrv_cross;
  Word16 diag, cross;
  Word16 rrv;
};

// Pairs (i2,i3), (i4,i5), (i6,i7) and (i8,i9): the energy of 2k pulses
// is kept at 1/2^(k+2).
constexpr PairScale kPairScale[4] = {
    {_1_8, _1_4, _1_16, _1_8, _1_2},
    {_1_8, _1_4, _1_32, _1_16, _1_4},
    {_1_16, _1_8, _1_64, _1_32, _1_4},
    {_1_16, _1_8, _1_128, _1_64, _1_8},
};

// 16-bit sum and multiply-accumulate that wrap.
inline Word16 add_w(Word16 a, Word16 b) { return static_cast<Word16>(a + b); }
inline Word32 mac_w(Word32 acc, Word16 a, Word16 b) {
  return static_cast<Word32>(static_cast<uint32_t>(acc) + (static_cast<uint32_t>(a * b) << 1));
}

// Adds two rows of rr, and their magnitudes, to the sums of the pulses
// placed (or starts them). With a common factor f, when |first term| +
// 2 * f * magnitude fits in 32 bits no partial sum of a saturating chain
// over those pulses can saturate, and the chain equals first term +
// 2 * f * sum.
inline void add_rows(const Word16* a, const Word16* b, Word32* acc, Word32* acc_mag, bool start) {
  for (int i = 0; i < L_CODE; i++) {
    const Word32 va = a[i], vb = b[i];
    const Word32 s = va + vb;
    const Word32 m = (va < 0 ? -va : va) + (vb < 0 ? -vb : vb);
    acc[i] = start ? s : acc[i] + s;
    acc_mag[i] = start ? m : acc_mag[i] + m;
  }
}

// The best pulse of one row of the pair search, for a first pulse with
// correlation ps1 and energy alp1: the NB candidates n (positions tb +
// n*STEP) have dn_t[n], 2 * f.rrv * rrv (rrv2_t[n]) and rr against the first
// pulse (rr_row[n * STEP]). The caller has shown that neither the additions
// nor the rounding of the energy can leave 32 bits. The test
// 2 * (alp * sq2 - sq * alp_16) > 0 wraps when doubled. Returns the
// candidate taken, or -1, and updates the best sq, alp and ps.
//
// The candidates' values are taken for the whole row at once, and the row is
// gone through in turn only when one of them beats the best so far: the
// best changes only at such a candidate. (alp * sq2 - sq * alp_16 stays
// within 32 bits: each product lies in -2^30 + 2^15 .. 2^30.)
template <int NB, int STEP>
inline int best_in_row(Word16 ps1, Word32 alp1, Word32 cross2, const Word16* dn_t,
                       const Word32* rrv2_t, const Word16* rr_row, Word16* sq_io, Word16* alp_io,
                       Word16* ps_io) {
  Word16 ps2_t[NB], sq2_t[NB], alp16_t[NB];
  for (int n = 0; n < NB; n++) {
    const Word16 ps2 = add_w(ps1, dn_t[n]);
    ps2_t[n] = ps2;
    sq2_t[n] = square_w(ps2);
    const Word32 alp2 = alp1 + rrv2_t[n] + cross2 * rr_row[n * STEP];
    alp16_t[n] = static_cast<Word16>((alp2 + 0x8000) >> 16);
  }
  Word32 sq = *sq_io, alp = *alp_io;
  bool any = false;
  for (int n = 0; n < NB; n++)
    any |= static_cast<Word32>(static_cast<uint32_t>(alp * sq2_t[n] - sq * alp16_t[n]) << 1) > 0;
  if (!any) return -1;
  int best = -1;
  for (int n = 0; n < NB; n++) {
    const Word32 sq2 = sq2_t[n], alp_16 = alp16_t[n];
    if (static_cast<Word32>(static_cast<uint32_t>(alp * sq2 - sq * alp_16) << 1) > 0) {
      sq = sq2;
      alp = alp_16;
      best = n;
    }
  }
  *sq_io = static_cast<Word16>(sq);
  *alp_io = static_cast<Word16>(alp);
  *ps_io = ps2_t[best];
  return best;
}

}  // namespace

void search_10and8i40(int nbPulse, int step, int nbTracks, const Word16* dn,
                      const Word16 rr[][L_CODE], Word16* ipos, const Word16* pos_max,
                      Word16* codvec, Flag* pOverflow) {
  Word16 rrv[L_CODE];
  Word16 cv[10];
  const int pairs = (nbPulse - 2) / 2;

  // The first pulse sits at the maximum of the best track.
  cv[0] = pos_max[ipos[0]];
  Word16 psk = -1, alpk = 1;
  for (int i = 0; i < nbPulse; i++) codvec[i] = static_cast<Word16>(i);
  // The largest |rr|, for bounds that hold for every row.
  // (Largest and smallest in 16 bits over the rows as one array, which
  // vectorises; a nested loop is unrolled into branches instead.)
  Word16 rr_hi = 0, rr_lo = 0;
  const Word16* rr_all = rr[0];
  for (int k = 0; k < L_CODE * L_CODE; k++) {
    rr_hi = rr_all[k] > rr_hi ? rr_all[k] : rr_hi;
    rr_lo = rr_all[k] < rr_lo ? rr_all[k] : rr_lo;
  }
  const Word32 rr_gmax = -static_cast<Word32>(rr_lo) > rr_hi ? -static_cast<Word32>(rr_lo) : rr_hi;

  for (int t = 1; t < nbTracks; t++) {
    // The second at the maximum of the next track of this rotation.
    cv[1] = pos_max[ipos[1]];
    Word16 ps = add_w(dn[cv[0]], dn[cv[1]]);
    Word32 alp0 = mac_w(mac_w(mac_w(0, rr[cv[0]][cv[0]], _1_16), rr[cv[1]][cv[1]], _1_16),
                        rr[cv[0]][cv[1]], _1_8);
    Word16 sq = -1, alp = 1;
    // For every position, the sum and the sum of magnitudes of rr against
    // the pulses placed so far.
    Word32 acc[L_CODE], acc_mag[L_CODE];
    add_rows(rr[cv[0]], rr[cv[1]], acc, acc_mag, true);

    for (int p = 0; p < pairs; p++) {
      const PairScale& f = kPairScale[p];
      const int placed = 2 + 2 * p;
      const Word16 ta = ipos[placed], tb = ipos[placed + 1];
      if (p > 0) alp0 = L_mult(alp, _1_2, pOverflow);
      const Word16 ps0 = ps;

      for (int ib = tb; ib < L_CODE; ib += step) {
        const Word32 sum = acc[ib], mag = acc_mag[ib];
        const Word32 d = rr[ib][ib];
        if (2 * (static_cast<int64_t>(d < 0 ? -d : d) * f.rrv_diag +
                 static_cast<int64_t>(mag) * f.rrv_cross) + 0x8000 <= MAX_32) {
          const Word32 s = 2 * (d * f.rrv_diag + sum * f.rrv_cross);
          rrv[ib] = static_cast<Word16>((s + 0x8000) >> 16);
          continue;
        }
        // Past the bound the sum wraps.
        uint32_t s = static_cast<uint32_t>(rr[ib][ib] * f.rrv_diag) << 1;
        for (int k = 0; k < placed; k++) s += static_cast<uint32_t>(rr[cv[k]][ib] * f.rrv_cross) << 1;
        rrv[ib] = round(static_cast<Word32>(s), pOverflow);
      }

      Word32 rrv_max = 0;
      Word16 dn_t[L_CODE / 4];
      Word32 rrv2_t[L_CODE / 4];
      int nb = 0;
      for (int ib = tb; ib < L_CODE; ib += step, nb++) {
        const Word32 v = rrv[ib] < 0 ? -static_cast<Word32>(rrv[ib]) : rrv[ib];
        rrv_max = v > rrv_max ? v : rrv_max;
        dn_t[nb] = dn[ib];
        rrv2_t[nb] = 2 * f.rrv * static_cast<Word32>(rrv[ib]);
      }
      // Of the row bound below, all but |alp1|, with the largest |rr|.
      const int64_t pair_bound = 2 * static_cast<int64_t>(f.rrv) * rrv_max +
                                 2 * static_cast<int64_t>(f.cross) * rr_gmax + 0x8000;

      sq = -1;
      alp = 1;
      ps = 0;
      Word16 ia = ta, ibest = tb;
      for (int i2 = ta; i2 < L_CODE; i2 += step) {
        Word16 ps1 = add_w(ps0, dn[i2]);
        Word32 alp1;
        {
          const Word32 sum = acc[i2], mag = acc_mag[i2];
          const Word32 d = rr[i2][i2];
          if ((alp0 < 0 ? -static_cast<int64_t>(alp0) : alp0) +
                  2 * (static_cast<int64_t>(d < 0 ? -d : d) * f.diag +
                       static_cast<int64_t>(mag) * f.cross) <= MAX_32) {
            alp1 = alp0 + 2 * (d * f.diag + sum * f.cross);
          } else {
            alp1 = mac_w(alp0, rr[i2][i2], f.diag);
            for (int k = 0; k < placed; k++) alp1 = mac_w(alp1, rr[cv[k]][i2], f.cross);
          }
        }
        const Word16* rr2 = rr[i2];
        const int64_t alp1_mag = alp1 < 0 ? -static_cast<int64_t>(alp1) : alp1;
        bool fits = alp1_mag + pair_bound <= MAX_32;
        if (!fits) {
          // Again with the largest |rr| of this row.
          Word32 rr_max = 0;
          for (int i3 = tb; i3 < L_CODE; i3 += step) {
            const Word32 v = rr2[i3] < 0 ? -static_cast<Word32>(rr2[i3]) : rr2[i3];
            rr_max = v > rr_max ? v : rr_max;
          }
          fits = alp1_mag + 2 * static_cast<int64_t>(f.rrv) * rrv_max +
                     2 * static_cast<int64_t>(f.cross) * rr_max + 0x8000 <=
                 MAX_32;
        }
        if (fits) {
          const int n = step == 5 ? best_in_row<L_CODE / 5, 5>(ps1, alp1, 2 * f.cross, dn_t, rrv2_t,
                                                               rr2 + tb, &sq, &alp, &ps)
                                  : best_in_row<L_CODE / 4, 4>(ps1, alp1, 2 * f.cross, dn_t, rrv2_t,
                                                               rr2 + tb, &sq, &alp, &ps);
          if (n >= 0) {
            ia = static_cast<Word16>(i2);
            ibest = static_cast<Word16>(tb + n * step);
          }
          continue;
        }
        for (int i3 = tb; i3 < L_CODE; i3 += step) {
          Word16 ps2 = add_w(ps1, dn[i3]);
          Word32 alp2 = mac_w(mac_w(alp1, rrv[i3], f.rrv), rr[i2][i3], f.cross);
          Word16 sq2 = square_w(ps2);
          Word16 alp_16 = static_cast<Word16>((static_cast<uint32_t>(alp2) + 0x8000u) >> 16);
          if (mac_w(mac_w(0, alp, sq2), static_cast<Word16>(-sq), alp_16) > 0) {
            sq = sq2;
            ps = ps2;
            alp = alp_16;
            ia = static_cast<Word16>(i2);
            ibest = static_cast<Word16>(i3);
          }
        }
      }
      cv[placed] = ia;
      cv[placed + 1] = ibest;
      if (p + 1 < pairs) add_rows(rr[ia], rr[ibest], acc, acc_mag, false);
    }

    // Keep this combination if it beats the best so far.
    if (L_msu(L_mult(alpk, sq, pOverflow), psk, alp, pOverflow) > 0) {
      psk = sq;
      alpk = alp;
      for (int k = 0; k < nbPulse; k++) codvec[k] = cv[k];
    }

    // Rotate the tracks of pulses 1 .. nbPulse-1.
    Word16 pos = ipos[1];
    for (int j = 1; j < nbPulse - 1; j++) ipos[j] = ipos[j + 1];
    ipos[nbPulse - 1] = pos;
  }
}

namespace c8_31pf {

constexpr int NB_PULSE = 8;
constexpr int NB_TRACK = 4;

namespace {

// Three position indices (0..9) in 10 bits: 3 bits of parities and
// 7 bits for the three halves in base 5.
Word16 compress10(Word16 pos_indxA, Word16 pos_indxB, Word16 pos_indxC, Flag* pOverflow) {
  Word16 ia = shr_pos(pos_indxA, 1);
  Word16 ib = extract_l(L_shr(L_mult(shr_pos(pos_indxB, 1), 5, pOverflow), 1));
  Word16 ic = extract_l(L_shr(L_mult(shr_pos(pos_indxC, 1), 25, pOverflow), 1));
  Word16 indx = shl(add(ia, add(ib, ic)), 3, pOverflow);
  ia = pos_indxA & 1;
  ib = static_cast<Word16>((pos_indxB & 1) << 1);
  ic = static_cast<Word16>((pos_indxC & 1) << 2);
  return add(indx, add(ia, add(ib, ic)));
}

void compress_code(const Word16* sign_indx, const Word16* pos_indx, Word16* indx,
                   Flag* pOverflow) {
  for (int i = 0; i < NB_TRACK; i++) indx[i] = sign_indx[i];
  indx[NB_TRACK] = compress10(pos_indx[0], pos_indx[4], pos_indx[1], pOverflow);
  indx[NB_TRACK + 1] = compress10(pos_indx[2], pos_indx[6], pos_indx[5], pOverflow);
  // The last two positions in 7 bits: 2 parity bits and the two halves
  // (25 combinations, the first reflected on odd rows) scaled to 0..31.
  Word16 ib = shr_pos(pos_indx[7], 1) & 1;
  Word16 ia = ib == 1 ? sub(4, shr_pos(pos_indx[3], 1)) : shr_pos(pos_indx[3], 1);
  ib = extract_l(L_shr(L_mult(shr_pos(pos_indx[7], 1), 5, pOverflow), 1));
  ib = add(shl(add(ia, ib), 5, pOverflow), 12);
  Word16 ic = shl(mult(ib, 1311), 2, pOverflow);
  ia = pos_indx[3] & 1;
  ib = static_cast<Word16>((pos_indx[7] & 1) << 1);
  indx[NB_TRACK + 2] = add(ia, add(ib, ic));
}

}  // namespace

void build_code(const Word16* codvec, const Word16* sign, Word16* cod, const Word16* h,
                Word16* y, Word16* indx, Flag* pOverflow) {
  Word16 sgn[NB_PULSE], sign_indx[NB_TRACK], pos_indx[2 * NB_TRACK];
  Set_zero(cod, L_CODE);
  for (int i = 0; i < NB_TRACK; i++) {
    pos_indx[i] = -1;
    sign_indx[i] = -1;
  }
  for (int k = 0; k < NB_PULSE; k++) {
    Word16 i = codvec[k];
    Word16 pos_index = shr_pos(i, 2);
    int track = i & 3;
    Word16 sign_index;
    if (sign[i] > 0) {
      cod[i] = add(cod[i], 8191);
      sgn[k] = 32767;
      sign_index = 0;
    } else {
      cod[i] = sub(cod[i], 8191);
      sgn[k] = MIN_16;
      sign_index = 1;
    }
    if (pos_indx[track] < 0) {
      pos_indx[track] = pos_index;
      sign_indx[track] = sign_index;
      continue;
    }
    // The second pulse of a track: the decoder takes it with the first
    // pulse's sign when it lies at or after it, else with the other sign.
    bool same_sign = ((sign_index ^ sign_indx[track]) & 1) == 0;
    bool first_not_after = pos_indx[track] <= pos_index;
    if (same_sign == first_not_after) {
      pos_indx[track + NB_TRACK] = pos_index;
    } else {
      pos_indx[track + NB_TRACK] = pos_indx[track];
      pos_indx[track] = pos_index;
      sign_indx[track] = sign_index;
    }
  }
  filter_pulses(h, codvec, sgn, NB_PULSE, y, pOverflow);
  compress_code(sign_indx, pos_indx, indx, pOverflow);
}

}  // namespace c8_31pf

void code_8i40_31bits(const Word16* x, const Word16* cn, const Word16* h, Word16* cod, Word16* y,
                      Word16* indx, Flag* pOverflow) {
  using namespace c8_31pf;
  Word16 ipos[2 * NB_TRACK], pos_max[NB_TRACK], codvec[NB_PULSE];
  Word16 dn[L_CODE], sign[L_CODE];
  Word16 rr[L_CODE][L_CODE];
  cor_h_x2(h, x, dn, 2, NB_TRACK, 4, pOverflow);
  set_sign12k2(dn, cn, sign, pos_max, NB_TRACK, ipos, 4, pOverflow);
  cor_h(h, sign, rr, pOverflow);
  search_10and8i40(NB_PULSE, 4, NB_TRACK, dn, rr, ipos, pos_max, codvec, pOverflow);
  build_code(codvec, sign, cod, h, y, indx, pOverflow);
}

namespace c1035pf {

constexpr int NB_PULSE = 10;
constexpr int NB_TRACK = 5;

namespace {

// Gray code of the position; the first pulse of a track keeps its sign bit.
Word16 q_p(Word16 ind, int n) {
  return n < 5 ? static_cast<Word16>((ind & 0x8) | gray[ind & 0x7]) : gray[ind & 0x7];
}

}  // namespace

void build_code(const Word16* codvec, const Word16* sign, Word16* cod, const Word16* h,
                Word16* y, Word16* indx, Flag* pOverflow) {
  Word16 sgn[NB_PULSE];
  Set_zero(cod, L_CODE);
  for (int i = 0; i < NB_TRACK; i++) indx[i] = -1;
  for (int k = 0; k < NB_PULSE; k++) {
    Word16 i = codvec[k];
    Word16 index = mult(i, 6554);  // pos / 5
    Word16 track = sub(i, extract_l(L_shr(L_mult(index, 5, pOverflow), 1)));
    if (sign[i] > 0) {
      cod[i] = add(cod[i], 4096);
      sgn[k] = 8192;
    } else {
      cod[i] = sub(cod[i], 4096);
      sgn[k] = -8192;
      index = add(index, 8);
    }
    if (indx[track] < 0) {
      indx[track] = index;
      continue;
    }
    // Second pulse of the track, ordered as for the 8-pulse code.
    bool same_sign = ((index ^ indx[track]) & 8) == 0;
    if (same_sign ? indx[track] <= index : (indx[track] & 7) > (index & 7)) {
      indx[track + NB_TRACK] = index;
    } else {
      indx[track + NB_TRACK] = indx[track];
      indx[track] = index;
    }
  }
  filter_pulses(h, codvec, sgn, NB_PULSE, y, pOverflow);
  for (int i = 0; i < NB_PULSE; i++) indx[i] = q_p(indx[i], i);
}

}  // namespace c1035pf

void code_10i40_35bits(const Word16* x, const Word16* cn, const Word16* h, Word16* cod, Word16* y,
                       Word16* indx, Flag* pOverflow) {
  using namespace c1035pf;
  Word16 ipos[2 * NB_TRACK], pos_max[NB_TRACK], codvec[NB_PULSE];
  Word16 dn[L_CODE], sign[L_CODE];
  Word16 rr[L_CODE][L_CODE];
  cor_h_x(h, x, dn, 2, pOverflow);
  set_sign12k2(dn, cn, sign, pos_max, NB_TRACK, ipos, 5, pOverflow);
  cor_h(h, sign, rr, pOverflow);
  search_10and8i40(NB_PULSE, 5, NB_TRACK, dn, rr, ipos, pos_max, codvec, pOverflow);
  build_code(codvec, sign, cod, h, y, indx, pOverflow);
}

}  // namespace amrnb
