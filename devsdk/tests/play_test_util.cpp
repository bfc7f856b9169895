#include "play_test_util.h"

#include <cmath>

#include "hisi/hi_voice.h"

namespace sorvik::test {

std::vector<uint8_t> VoiceFrame(int frameNumber) {
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    HI_VOICE_EncReset(state.data(), HI_VOICE_ADPCM);
    int16_t pcm[HI_VOICE_FRAME_SAMPLES];
    for (int i = 0; i < HI_VOICE_FRAME_SAMPLES; ++i) {
        const double t = double(frameNumber * HI_VOICE_FRAME_SAMPLES + i) / 8000.0;
        pcm[i] = int16_t(8000 * std::sin(2 * 3.14159265358979 * 500 * t));
    }
    std::vector<uint8_t> frame(HI_VOICE_FRAME_BYTES);
    HI_VOICE_EncodeFrame(state.data(), pcm, frame.data(), HI_VOICE_FRAME_SAMPLES);
    return frame;
}

}  // namespace sorvik::test
