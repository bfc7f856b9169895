// Fuzzes the portable part of the dual talk's input: the check of a received talk frame and
// the voice decode behind it, on any bytes. Each input is one frame in a block of exactly its
// length. Properties: a frame is taken only when it is an audio frame whose stated payload
// fits the block; a taken frame of at least five voice frames decodes into 3200 PCM bytes
// followed by the payload's rest unchanged, with zeroed padding behind.
#include <cstring>
#include <memory>
#include <vector>

#include "hisi/hi_voice.h"
#include "qdplay/frame_input.h"

using namespace qdplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
    std::memcpy(block.get(), data, size);
    NetFrameHeader h;
    const bool taken = CheckTalkFrame(size ? block.get() : nullptr, int32_t(size), &h) == kOk;
    if (size < kFrameHeaderSize) {
        if (taken) __builtin_trap();
        return 0;
    }
    uint32_t stated;
    std::memcpy(&stated, data + 12, 4);
    const bool want = data[4] == kFrameAudio && stated <= kMaxPayload && stated <= size - kFrameHeaderSize;
    if (taken != want) __builtin_trap();
    if (!taken) return 0;

    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    if (HI_VOICE_DecReset(state.data(), HI_VOICE_ADPCM) != 0) __builtin_trap();
    FramePtr out;
    const int32_t r = DecodeVoiceFrame(state.data(), h, block.get() + kFrameHeaderSize, &out);
    constexpr uint32_t kIn = 5 * HI_VOICE_FRAME_BYTES, kPcm = 5 * HI_VOICE_FRAME_SAMPLES * 2;
    if (h.length < kIn) {
        if (r == kOk) __builtin_trap();
        return 0;
    }
    if (r != kOk) return 0;  // a voice frame the codec refused
    if (out->header.length != h.length - kIn + kPcm || out->header.type != kFrameAudio) __builtin_trap();
    if (std::memcmp(out->payload.get() + kPcm, data + kFrameHeaderSize + kIn, h.length - kIn) != 0) __builtin_trap();
    for (size_t i = 0; i < kPayloadPadding; ++i)
        if (out->payload[out->header.length + i] != 0) __builtin_trap();
    return 0;
}
