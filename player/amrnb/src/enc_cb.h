// The algebraic (fixed) codebook searches of the encoder.
#pragma once

#include "common.h"

namespace amrnb {

constexpr int L_CODE = 40;

// Searches the mode's fixed codebook for subframe subNr.
//   x      target of the subframe (40)
//   h      impulse response of the weighted synthesis filter (40); the pitch
//          sharpening of the mode is added into it in place
//   T0     integer pitch lag of the subframe
//   pitch_sharp  last quantised pitch gain (sharpening for all modes but MR122)
//   gain_pit     unquantised pitch gain of the subframe (sharpening of MR122)
//   res2   long-term prediction residual (40, used by MR102 and MR122)
//   code   innovative vector, sharpened (40)
//   y      filtered innovative vector (40)
//   anap   the codebook parameters are written there and it is advanced past them
void cbsearch(Word16* x, Word16* h, Word16 T0, Word16 pitch_sharp, Word16 gain_pit,
              Word16* res2, Word16* code, Word16* y, Word16** anap, Mode mode, Word16 subNr,
              Flag* pOverflow);

// The codebooks. The low-rate ones return the position index and write the
// sign bits to *sign; the two large ones write 7 and 10 indices.
Word16 code_2i40_9bits(Word16 subNr, const Word16* x, Word16* h, Word16 T0, Word16 pitch_sharp,
                       Word16* code, Word16* y, Word16* sign, Flag* pOverflow);
Word16 code_2i40_11bits(const Word16* x, Word16* h, Word16 T0, Word16 pitch_sharp, Word16* code,
                        Word16* y, Word16* sign, Flag* pOverflow);
Word16 code_3i40_14bits(const Word16* x, Word16* h, Word16 T0, Word16 pitch_sharp, Word16* code,
                        Word16* y, Word16* sign, Flag* pOverflow);
Word16 code_4i40_17bits(const Word16* x, Word16* h, Word16 T0, Word16 pitch_sharp, Word16* code,
                        Word16* y, Word16* sign, Flag* pOverflow);
void code_8i40_31bits(const Word16* x, const Word16* cn, const Word16* h, Word16* cod, Word16* y,
                      Word16* indx, Flag* pOverflow);
void code_10i40_35bits(const Word16* x, const Word16* cn, const Word16* h, Word16* cod, Word16* y,
                       Word16* indx, Flag* pOverflow);

// Building blocks shared by the codebooks.
// Correlation of the target with h, scaled so that the track maxima leave
// sf bits of headroom (5 tracks of step 5). cor_h_x's rounding of the scaled
// values wraps, cor_h_x2's saturates.
void cor_h_x(const Word16* h, const Word16* x, Word16* dn, Word16 sf, Flag* pOverflow);
void cor_h_x2(const Word16* h, const Word16* x, Word16* dn, Word16 sf, int nb_track, int step,
              Flag* pOverflow);
// Autocorrelation matrix of h with the signs of sign[] applied.
void cor_h(const Word16* h, const Word16* sign, Word16 rr[][L_CODE], Flag* pOverflow);
// The squared correlation of the pulse searches, ps * ps in Q15; its 16-bit
// result wraps, so a correlation of -32768 gives -32768 and loses.
inline Word16 square_w(Word16 ps) { return static_cast<Word16>((ps * ps) >> 15); }

// Signs from dn (dn becomes |dn|); dn2 is |dn| with all but the n best
// positions of each track set to -1.
void set_sign(Word16* dn, Word16* sign, Word16* dn2, Word16 n);
// Signs from the normalised sum of dn and cn; the position of the maximum of
// each track and the track order starting at the best track.
void set_sign12k2(Word16* dn, const Word16* cn, Word16* sign, Word16* pos_max, int nb_track,
                  Word16* ipos, int step, Flag* pOverflow);
// y = the pulses at pos[0..n) with weights sgn[] filtered by h (the sum
// taken in the order of the pulses).
void filter_pulses(const Word16* h, const Word16* pos, const Word16* sgn, int n, Word16* y,
                   Flag* pOverflow);
void search_10and8i40(int nbPulse, int step, int nbTracks, const Word16* dn,
                      const Word16 rr[][L_CODE], Word16* ipos, const Word16* pos_max,
                      Word16* codvec, Flag* pOverflow);

// Packing of the pulses the searches found (codvec: positions, sign[]:
// +-32767 per position); cod and y as for the codebooks.
namespace c2_9pf {
Word16 build_code(Word16 subNr, const Word16* codvec, const Word16* dn_sign, Word16* cod,
                  const Word16* h, Word16* y, Word16* sign, Flag* pOverflow);
}
namespace c2_11pf {
Word16 build_code(const Word16* codvec, const Word16* dn_sign, Word16* cod, const Word16* h,
                  Word16* y, Word16* sign, Flag* pOverflow);
}
namespace c3_14pf {
Word16 build_code(const Word16* codvec, const Word16* dn_sign, Word16* cod, const Word16* h,
                  Word16* y, Word16* sign, Flag* pOverflow);
}
namespace c4_17pf {
Word16 build_code(const Word16* codvec, const Word16* dn_sign, Word16* cod, const Word16* h,
                  Word16* y, Word16* sign, Flag* pOverflow);
}
namespace c8_31pf {
// indx: 4 sign bits and 3 compressed position words.
void build_code(const Word16* codvec, const Word16* sign, Word16* cod, const Word16* h,
                Word16* y, Word16* indx, Flag* pOverflow);
}
namespace c1035pf {
// indx: 10 words, sign bit and Gray-coded position.
void build_code(const Word16* codvec, const Word16* sign, Word16* cod, const Word16* h,
                Word16* y, Word16* indx, Flag* pOverflow);
}

}  // namespace amrnb
