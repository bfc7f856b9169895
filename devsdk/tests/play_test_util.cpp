/*
 * Makes voice frames of a 500 Hz tone and measures how much of some samples' energy lies at a
 * given frequency, so that a test can recognise the tone in what was played.
 */
#include "play_test_util.h"

#include <cmath>

#include "hisi/hi_voice.h"

namespace sorvik::test {

std::vector<uint8_t> VoiceFrame(int frameNumber) {
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    HI_VOICE_EncReset(state.data(), HI_VOICE_ADPCM);
    int16_t pcm[HI_VOICE_FRAME_SAMPLES];
    for (int i = 0; i < HI_VOICE_FRAME_SAMPLES; ++i) {
        // Time runs on across frames, so consecutive ones join without a jump, although the
        // encoder state starts afresh for each.
        const double t = double(frameNumber * HI_VOICE_FRAME_SAMPLES + i) / 8000.0;
        pcm[i] = int16_t(8000 * std::sin(2 * 3.14159265358979 * 500 * t));
    }
    std::vector<uint8_t> frame(HI_VOICE_FRAME_BYTES);
    HI_VOICE_EncodeFrame(state.data(), pcm, frame.data(), HI_VOICE_FRAME_SAMPLES);
    return frame;
}

double ToneShare(const int16_t* samples, size_t count, double hz) {
    // Goertzel at hz against the total energy, per voice frame (frames may repeat or skip, so
    // the phase is kept only within one), averaged.
    const size_t block = 320;
    const double w = 2 * 3.14159265358979 * hz / 8000, c = 2 * std::cos(w);
    double sum = 0;
    size_t blocks = 0;
    for (size_t at = 0; at + block <= count; at += block) {
        double s1 = 0, s2 = 0, total = 0;
        for (size_t i = at; i < at + block; ++i) {
            const double s0 = samples[i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
            total += double(samples[i]) * samples[i];
        }
        // A pure tone of amplitude A over N samples has power (A*N/2)^2 and total N*A*A/2, so the
        // share below comes to 1. A silent block counts as 0; an incomplete last block is ignored.
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        sum += total > 0 ? 2 * power / (double(block) * total) : 0;
        ++blocks;
    }
    return blocks ? sum / double(blocks) : 0;
}

}  // namespace sorvik::test
