/*
 * Encodes 160 samples at a time into packed frames, first through C++ functions and then through
 * C-style calls that check their arguments before passing them on. A frame goes through the speech
 * core, which may change the mode, then SID synchronisation, then packing. Core and
 * synchronisation state live in one AmrEncoder and carry over between frames, so one encoder
 * serves one stream.
 */
#include "amr_encoder.h"

#include <new>

#include "bits.h"

namespace amrnb {

AmrEncoder* amr_encoder_create(Flag dtx) {
  auto* e = new (std::nothrow) AmrEncoder;
  if (e == nullptr) return nullptr;
  if (Speech_Encode_Frame_init(&e->speech, dtx) != 0) {
    delete e;
    return nullptr;
  }
  sid_sync_reset(&e->sid_state);
  e->dtx = dtx;
  return e;
}

void amr_encoder_destroy(AmrEncoder* e) {
  if (e == nullptr) return;
  Speech_Encode_Frame_exit(&e->speech);
  delete e;
}

int amr_encoder_frame(AmrEncoder* e, Word16* pcm, Mode mode, int format, uint8_t* out) {
  Word16 bits[MAX_SERIAL_SIZE];
  Mode used_mode = mode;
  Speech_Encode_Frame(e->speech, mode, pcm, bits, &used_mode);
  TXFrameType tx = sid_sync(&e->sid_state, used_mode);
  return pack_frame(used_mode, mode, tx, bits, out, format);
}

}  // namespace amrnb

using namespace amrnb;

int AMR_Encode_Init(void** state, int dtx) {
  if (state == nullptr) return static_cast<int>(AMR_ERR_INIT);
  *state = nullptr;
  // Only the low 16 bits count: 0x10000 leaves DTX off, 0x10001 turns it on.
  AmrEncoder* e = amr_encoder_create((dtx & 0xffff) != 0 ? 1 : 0);
  if (e == nullptr) return static_cast<int>(AMR_ERR_INIT);
  *state = e;
  return 0;
}

int AMR_Encode_Frame(void* state, short* samples, unsigned char* out, int mode, int format) {
  // The error codes have the top bit set, so as int they are negative and cannot be taken for a
  // frame size.
  if (state == nullptr) return static_cast<int>(AMR_ERR_STATE);
  if (samples == nullptr) return static_cast<int>(AMR_ERR_INPUT);
  if (out == nullptr) return static_cast<int>(AMR_ERR_OUTPUT);
  if (mode < MR475 || mode > MRDTX) return static_cast<int>(AMR_ERR_MODE);
  if (format < FORMAT_MMS || format > FORMAT_IF2) return static_cast<int>(AMR_ERR_FORMAT);
  return amr_encoder_frame(static_cast<AmrEncoder*>(state), samples, static_cast<Mode>(mode),
                           format, out);
}

int AMR_Encode_Exit(void** state) {
  if (state == nullptr || *state == nullptr) return 0;
  amr_encoder_destroy(static_cast<AmrEncoder*>(*state));
  *state = nullptr;
  return 0;
}
