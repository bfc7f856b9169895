/*
 * Turns packed frames into samples, with the decoder core and the homing flags held in one state
 * object. A frame is unpacked to bits, then decoded or, for a repeated homing frame, answered with
 * constant samples. prev_homed selects the homing test for the next frame, so frames must come in
 * stream order.
 */
#include "amr_decoder.h"

#include <new>

#include "bits.h"
#include "frame_format.h"

namespace amrnb {

AmrDecoder* amr_decoder_create() {
  auto* d = new (std::nothrow) AmrDecoder;
  if (d == nullptr) return nullptr;
  if (Speech_Decode_Frame_init(&d->speech) != 0) {
    delete d;
    return nullptr;
  }
  d->prev_homed = 1;
  d->cur_homed = 0;
  return d;
}

void amr_decoder_destroy(AmrDecoder* d) {
  if (d == nullptr) return;
  Speech_Decode_Frame_exit(&d->speech);
  delete d;
}

int amr_decoder_frame(AmrDecoder* d, const uint8_t* frame, size_t len, int format, Word16* pcm) {
  if (format < FORMAT_MMS || format > FORMAT_IF2) return AMR_DEC_BAD_FORMAT;
  Word16 bits[MAX_SERIAL_SIZE];
  RXFrameType type = RX_NO_DATA;
  Mode mode = d->speech->prev_mode;
  if (!unpack_frame(frame, len, format, bits, &type, &mode)) return AMR_DEC_SHORT;
  if (type == RX_NO_DATA) mode = d->speech->prev_mode;

  if (d->prev_homed != 0) d->cur_homed = decoder_homing_frame_test_first(bits, mode);
  if (d->prev_homed != 0 && d->cur_homed != 0) {
    for (int i = 0; i < L_FRAME; i++) pcm[i] = 0x0008;
  } else {
    Speech_Decode_Frame(d->speech, mode, bits, type, pcm);
  }
  // After a frame that was not homed, the comparison covers all parameters and follows decoding,
  // so the first homing frame still goes through the core before the state is reset.
  if (d->prev_homed == 0) d->cur_homed = decoder_homing_frame_test(bits, mode);
  if (d->cur_homed != 0) {
    Speech_Decode_Frame_reset(d->speech);
  } else {
    d->speech->prev_mode = mode;
  }
  d->prev_homed = d->cur_homed;
  return AMR_DEC_OK;
}

int amr_decoder_next(AmrDecoder* d, const uint8_t* frame, int format, Word16* pcm) {
  if (format < FORMAT_MMS || format > FORMAT_IF2) return AMR_DEC_BAD_FORMAT;
  return amr_decoder_frame(d, frame, size_t(frame_size(frame[0], format)), format, pcm);
}

}  // namespace amrnb
