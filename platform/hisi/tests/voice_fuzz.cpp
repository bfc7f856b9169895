// Voice decoder: the fuzz input is a frame (and its first byte picks the reset type). The frame
// is copied into a buffer of exactly the length its header states, and the output holds exactly
// 320 samples, so the sanitizer catches any read or write past them.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hisi/hi_voice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    static const int32_t kTypes[] = {3, 3, 3, 1, 35, 0};
    int32_t type = kTypes[data[0] % 6];
    ++data;
    --size;
    std::vector<uint8_t> frame(4 + 2 * size_t(data[2]), 0);
    for (size_t i = 0; i < frame.size() && i < size; ++i) frame[i] = data[i];
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    HI_VOICE_DecReset(state.data(), type);
    std::vector<int16_t> pcm(HI_VOICE_FRAME_SAMPLES);
    int32_t samples = -1;
    int32_t r = HI_VOICE_DecodeFrame(state.data(), frame.data(), pcm.data(), &samples);
    if (r == HI_VOICE_OK ? samples != HI_VOICE_FRAME_SAMPLES : samples != 0) std::abort();
    if (r == HI_VOICE_OK && (type != 3 || frame.size() != HI_VOICE_FRAME_BYTES)) std::abort();
    return 0;
}
