// Modes, frame types and the per-mode parameter and bit tables.
#pragma once

#include "amrnb_tables.h"
#include "basic_op.h"

namespace amrnb {

enum Mode { MR475 = 0, MR515, MR59, MR67, MR74, MR795, MR102, MR122, MRDTX, N_MODES };

enum TXFrameType { TX_SPEECH_GOOD = 0, TX_SID_FIRST, TX_SID_UPDATE, TX_NO_DATA };

enum RXFrameType {
  RX_SPEECH_GOOD = 0,
  RX_SPEECH_DEGRADED,
  RX_ONSET,
  RX_SPEECH_BAD,
  RX_SID_FIRST,
  RX_SID_UPDATE,
  RX_SID_BAD,
  RX_NO_DATA
};

constexpr int L_FRAME = 160;
constexpr int L_SUBFR = 40;
constexpr int M = 10;                 // LPC order
constexpr int MAX_SERIAL_SIZE = 244;  // bits of the largest frame
constexpr int MAX_PRM_SIZE = 57;      // parameters of the largest frame
constexpr int SID_BITS = 35;

// Parameters per mode (MRDTX last), and parameters of the first subframe.
constexpr Word16 prmno[N_MODES] = {17, 19, 19, 19, 19, 23, 39, 57, 5};
constexpr Word16 prmnofsf[MRDTX] = {7, 7, 7, 7, 7, 8, 12, 18};
// Bits per frame: speech modes, then a SID frame.
constexpr Word16 numOfBits[N_MODES] = {95, 103, 118, 134, 148, 159, 204, 244, 35};

inline const Word16* bitno(int mode) {
  static const Word16* const t[N_MODES] = {bitno_MR475, bitno_MR515, bitno_MR59,
                                           bitno_MR67,  bitno_MR74,  bitno_MR795,
                                           bitno_MR102, bitno_MR122, bitno_MRDTX};
  return t[mode];
}

// Transmission order of a speech mode: entry k is the bit sent k-th.
inline const Word16* reorderBits(int mode) {
  static const Word16* const t[MRDTX] = {reorderBits_MR475, reorderBits_MR515, reorderBits_MR59,
                                         reorderBits_MR67,  reorderBits_MR74,  reorderBits_MR795,
                                         reorderBits_MR102, reorderBits_MR122};
  return t[mode];
}

inline const Word16* dhf(int mode) {
  static const Word16* const t[MRDTX] = {dhf_MR475, dhf_MR515, dhf_MR59,  dhf_MR67,
                                         dhf_MR74,  dhf_MR795, dhf_MR102, dhf_MR122};
  return t[mode];
}

}  // namespace amrnb
