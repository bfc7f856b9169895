/*
 * Converts codec parameters to and from a buffer with one bit per entry, and checks such a buffer
 * against a mode's homing frame. Both conversions and the homing test walk the mode's width table
 * in order, so they agree on where each parameter starts.
 */
#include "bits.h"

namespace amrnb {

Word16 Bin2int(Word16 no_of_bits, const Word16* bits) {
  Word16 value = 0;
  for (int i = 0; i < no_of_bits; i++) value = static_cast<Word16>((value << 1) | (bits[i] != 0));
  return value;
}

void Int2bin(Word16 value, Word16 no_of_bits, Word16* bits) {
  // Filling from the end puts the lowest bit last: 5 in four bits gives 0, 1, 0, 1, and higher
  // bits of value are dropped.
  for (int i = no_of_bits - 1; i >= 0; i--) {
    bits[i] = static_cast<Word16>(value & 1);
    value = static_cast<Word16>(value >> 1);
  }
}

void Bits2prm(Mode mode, const Word16* bits, Word16* prm) {
  const Word16* widths = bitno(mode);
  for (int i = 0; i < prmno[mode]; i++) {
    prm[i] = Bin2int(widths[i], bits);
    bits += widths[i];
  }
}

void Prm2bits(Mode mode, const Word16* prm, Word16* bits) {
  const Word16* widths = bitno(mode);
  for (int i = 0; i < prmno[mode]; i++) {
    Int2bin(prm[i], widths[i], bits);
    bits += widths[i];
  }
}

static Word16 homing_test(const Word16* bits, Mode mode, int count) {
  // Rejects modes outside the speech range before they index the tables.
  if (mode < MR475 || mode > MR122) return 0;
  const Word16* widths = bitno(mode);
  const Word16* ref = dhf(mode);
  for (int i = 0; i < count; i++) {
    if (Bin2int(widths[i], bits) != ref[i]) return 0;
    bits += widths[i];
  }
  return 1;
}

Word16 decoder_homing_frame_test(const Word16* bits, Mode mode) {
  return mode <= MR122 ? homing_test(bits, mode, prmno[mode]) : 0;
}

Word16 decoder_homing_frame_test_first(const Word16* bits, Mode mode) {
  return mode <= MR122 ? homing_test(bits, mode, prmnofsf[mode]) : 0;
}

}  // namespace amrnb
