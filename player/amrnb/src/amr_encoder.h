// Frame encoding into packed AMR-NB frames: the core, SID synchronisation,
// packing; and the AMR_Encode_ calls on top of it.
#pragma once

#include <cstdint>

#include "cod_amr.h"
#include "frame_format.h"

namespace amrnb {

struct AmrEncoder {
  Speech_Encode_FrameState* speech;
  sid_syncState sid_state;
  Flag dtx;
};

// nullptr when the state cannot be allocated.
AmrEncoder* amr_encoder_create(Flag dtx);
void amr_encoder_destroy(AmrEncoder* e);
// Encodes 160 samples (changed in place: masked and pre-processed) with
// the requested mode (0..8) into one frame of the format; returns its size.
// A frame of 160 samples of 0x0008 (the encoder homing frame) is coded
// like any other: the state goes on, nothing is reset.
int amr_encoder_frame(AmrEncoder* e, Word16* pcm, Mode mode, int format, uint8_t* out);

}  // namespace amrnb

// Result codes of the AMR_ calls (32-bit values returned as int).
constexpr uint32_t AMR_ERR_MODE = 0xB1222001u;
constexpr uint32_t AMR_ERR_FORMAT = 0xB1222002u;
constexpr uint32_t AMR_ERR_STATE = 0xB1222011u;
constexpr uint32_t AMR_ERR_INPUT = 0xB1222012u;
constexpr uint32_t AMR_ERR_OUTPUT = 0xB1222013u;
constexpr uint32_t AMR_ERR_INIT = 0xB1222101u;

extern "C" {
// *state gets a new encoder (DTX on when the low 16 bits of dtx are set).
int AMR_Encode_Init(void** state, int dtx);
// Encodes 160 samples (used as work space) into out, which must hold the
// largest frame of the format; returns the frame's size or an error code.
int AMR_Encode_Frame(void* state, short* samples, unsigned char* out, int mode, int format);
// Frees the encoder and clears *state.
int AMR_Encode_Exit(void** state);
}
