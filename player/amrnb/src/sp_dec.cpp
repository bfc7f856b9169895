/*
 * Owns the decoder state and turns one frame of serial bits into 160 samples. Each frame passes
 * through parameter unpacking, the core decoder, the post-filter and the output high-pass, in that
 * order, since each stage works on what the one before left in synth or Az_dec. The stages keep
 * history between calls, so frames must arrive in sequence.
 */
#include <new>

#include "bits.h"
#include "decoder.h"

namespace amrnb {

int Speech_Decode_Frame_init(Speech_Decode_FrameState** st) {
  if (st == nullptr) return -1;
  *st = nullptr;
  auto* s = new (std::nothrow) Speech_Decode_FrameState;
  if (s == nullptr) return -1;
  Speech_Decode_Frame_reset(s);
  *st = s;
  return 0;
}

void Speech_Decode_Frame_reset(Speech_Decode_FrameState* st) {
  Decoder_amr_reset(&st->decoder_amrState, MR475);
  Post_Filter_reset(&st->post_state);
  Post_Process_reset(&st->postHP_state);
  st->prev_mode = MR475;
  st->overflow = 0;
}

void Speech_Decode_Frame_exit(Speech_Decode_FrameState** st) {
  if (st == nullptr) return;
  delete *st;
  *st = nullptr;
}

int Speech_Decode_Frame(Speech_Decode_FrameState* st, Mode mode, const Word16* serial,
                        RXFrameType frame_type, Word16* synth) {
  Word16 parm[MAX_PRM_SIZE + 1] = {0};
  Word16 Az_dec[AZ_SIZE];
  // Modes outside the speech modes never reach the core: the frame formats
  // only produce 0..7 (a SID frame carries its mode indication).
  if (mode < MR475 || mode > MR122) mode = MR475;
  // These two types carry comfort-noise parameters, so the bits follow the MRDTX layout although
  // mode holds a speech mode.
  if (frame_type == RX_SID_BAD || frame_type == RX_SID_UPDATE)
    Bits2prm(MRDTX, serial, parm);
  else
    Bits2prm(mode, serial, parm);
  Decoder_amr(&st->decoder_amrState, mode, parm, frame_type, synth, Az_dec, &st->overflow);
  Post_Filter(&st->post_state, mode, synth, Az_dec, &st->overflow);
  Post_Process(&st->postHP_state, synth, L_FRAME, &st->overflow);
  // Keeps the upper 13 bits, rounding down: 1005 becomes 1000 and -1 becomes -8.
  for (int i = 0; i < L_FRAME; i++) synth[i] = static_cast<Word16>(synth[i] & 0xfff8);
  st->prev_mode = mode;
  return 0;
}

}  // namespace amrnb
