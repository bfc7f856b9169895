// Frame decoding of packed AMR-NB frames: unpacking, mode bookkeeping,
// decoder homing and the core.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder.h"

namespace amrnb {

struct AmrDecoder {
  Speech_Decode_FrameState* speech;
  Word16 prev_homed;  // the previous frame was a decoder homing frame (1 at start)
  Word16 cur_homed;
};

// Results of amr_decoder_frame.
constexpr int AMR_DEC_OK = 0;
constexpr int AMR_DEC_BAD_FORMAT = -1;  // format outside 0..2
constexpr int AMR_DEC_SHORT = -2;       // fewer bytes than the frame header announces

// nullptr when the state cannot be allocated.
AmrDecoder* amr_decoder_create();
void amr_decoder_destroy(AmrDecoder* d);
// Decodes one frame of len bytes in the given format into 160 samples. On an
// error nothing is written and the state is unchanged.
int amr_decoder_frame(AmrDecoder* d, const uint8_t* frame, size_t len, int format, Word16* pcm);
// Decodes the frame at `frame` whose size its first byte gives in that format (the caller
// steps through a stream by it): reads exactly that many bytes and writes 160 samples.
int amr_decoder_next(AmrDecoder* d, const uint8_t* frame, int format, Word16* pcm);

}  // namespace amrnb
