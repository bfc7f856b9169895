// Parameters to and from the bit buffer (one entry of 0 or 1 per bit), and
// the decoder's homing-frame tests.
#pragma once

#include "tables.h"

namespace amrnb {

void Bits2prm(Mode mode, const Word16* bits, Word16* prm);
void Prm2bits(Mode mode, const Word16* prm, Word16* bits);
Word16 Bin2int(Word16 no_of_bits, const Word16* bits);
void Int2bin(Word16 value, Word16 no_of_bits, Word16* bits);

// 1 when all parameters of the speech mode equal its decoder homing frame.
Word16 decoder_homing_frame_test(const Word16* bits, Mode mode);
// The same for the parameters of the first subframe.
Word16 decoder_homing_frame_test_first(const Word16* bits, Mode mode);

}  // namespace amrnb
