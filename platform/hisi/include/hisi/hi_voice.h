// The voice codec: lib_VoiceEngine_dll.dll, also linked into the device SDK, which exports the
// same calls. One header for the codec and its callers (player library, device SDK).
//
// Calling convention: every call is caller-cleans (__cdecl) with an undecorated name.
// A state is a block of HI_VOICE_STATE_SIZE bytes that the caller owns (any alignment); a
// reset prepares it for one voice type, then one thread at a time encodes or decodes with it.
//
// Type 3 is coded: 320 16-bit samples at 8000 Hz <-> a 168-byte frame. A frame starts with a
// 4-byte header {0, 1, words, 0} whose byte 2 gives the payload's length in 16-bit words (82),
// then IMA ADPCM: the predictor (16-bit little-endian), the step index (0 to 88) and a zero
// byte, then 320 4-bit codes, the first sample in the low half of each byte. Every frame
// carries its predictor, so frames decode on their own.
#pragma once
#include <stdint.h>

#ifndef HI_CALL
#if defined(_WIN32)
#define HI_CALL __cdecl
#else
#define HI_CALL
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define HI_VOICE_STATE_SIZE     1024  // what callers reserve; the codec uses less
#define HI_VOICE_FRAME_SAMPLES  320
#define HI_VOICE_FRAME_BYTES    168
#define HI_VOICE_FRAME_WORDS    82    // header byte 2 of a type-3 frame
#define HI_VOICE_ADPCM          3     // the one coded type; the resets also accept 1-7 and 35

#define HI_VOICE_OK               0
#define HI_VOICE_ERR_ARG         -1   // missing pointer, or not 320 samples to encode
#define HI_VOICE_ERR_TYPE        -2   // a type the resets refuse, or one that is not coded
#define HI_VOICE_ERR_STATE       -3   // the state was not reset for this direction
#define HI_VOICE_ERR_FRAME       -4   // a frame header or predictor that is not a type-3 frame's
#define HI_VOICE_ERR_UNSUPPORTED -5   // transcoding

// Writes the codec's version text (cut to size - 1 characters, always terminated); 0, or
// HI_VOICE_ERR_ARG without a buffer.
int32_t HI_CALL HI_VOICE_GetVersion(char* text, int32_t size);

// Prepare a state for encoding or decoding the given type: 0 for types 1 to 7 and 35,
// HI_VOICE_ERR_TYPE for others (the state is then marked unusable).
int32_t HI_CALL HI_VOICE_EncReset(void* state, int32_t type);
int32_t HI_CALL HI_VOICE_DecReset(void* state, int32_t type);

// Encodes 320 samples (samples must be 320) into one 168-byte frame; 0 on success.
int32_t HI_CALL HI_VOICE_EncodeFrame(void* state, const int16_t* pcm, uint8_t* frame, int32_t samples);

// Decodes one frame, whose length the decoder takes from its header (it reads no further), into
// at most 320 samples: 0 and *samples = 320, or an error and *samples = 0 (nothing written).
int32_t HI_CALL HI_VOICE_DecodeFrame(void* state, const uint8_t* frame, int16_t* pcm, int32_t* samples);

// Transcoding between types is not offered: HI_VOICE_ERR_UNSUPPORTED (*length = 0).
int32_t HI_CALL HI_VOICE_TransCodeReset(void* state, int32_t fromType, int32_t toType);
int32_t HI_CALL HI_VOICE_TransCodeFrame(void* state, const uint8_t* in, uint8_t* out, int32_t* length);

#ifdef __cplusplus
}
#endif
