// The AMR_Decode_ calls beside the encoder's: cdecl, plain names, 0 or an error code.
#include "amr_decoder.h"
#include "amr_encoder.h"
#include "frame_format.h"
#include "qdplay/qdplay.h"

namespace {
constexpr uint32_t kDecoderFailed = 0xB1222103u;
}

int __cdecl AMR_Decode_Init(void** state) {
    if (!state) return int(AMR_ERR_INIT);
    *state = nullptr;
    amrnb::AmrDecoder* d = amrnb::amr_decoder_create();
    if (!d) return int(AMR_ERR_INIT);
    *state = d;
    return 0;
}

// The frame's length comes from its header byte: the caller steps through a stream by it.
int __cdecl AMR_Decode_Frame(void* state, unsigned char* frame, short* samples, int format) {
    if (!state) return int(AMR_ERR_STATE);
    if (!frame) return int(AMR_ERR_INPUT);
    if (!samples) return int(AMR_ERR_OUTPUT);
    if (format < amrnb::FORMAT_MMS || format > amrnb::FORMAT_IF2) return int(AMR_ERR_FORMAT);
    if (amrnb::amr_decoder_next(static_cast<amrnb::AmrDecoder*>(state), frame, format, samples) != amrnb::AMR_DEC_OK) {
        return int(kDecoderFailed);
    }
    return 0;
}

int __cdecl AMR_Decode_Exit(void** state) {
    if (!state || !*state) return 0;
    amrnb::amr_decoder_destroy(static_cast<amrnb::AmrDecoder*>(*state));
    *state = nullptr;
    return 0;
}
