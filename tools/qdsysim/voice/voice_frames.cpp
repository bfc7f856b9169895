// Turns raw 8000 Hz 16-bit mono PCM into the simulator's audio payloads: one 168-byte voice
// frame per 320 samples, made by the voice codec's encoder (a trailing part frame is dropped).
// Usage: qdsysim_voice PCM_IN FRAMES_OUT
#include <cstdio>
#include <vector>

#include "hisi/hi_voice.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PCM_IN FRAMES_OUT\n", argv[0]);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<int16_t> pcm;
    int16_t block[HI_VOICE_FRAME_SAMPLES];
    size_t n;
    while ((n = std::fread(block, 2, HI_VOICE_FRAME_SAMPLES, in)) == HI_VOICE_FRAME_SAMPLES)
        pcm.insert(pcm.end(), block, block + n);
    std::fclose(in);
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    if (HI_VOICE_EncReset(state.data(), HI_VOICE_ADPCM) != HI_VOICE_OK) return 1;
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    uint8_t frame[HI_VOICE_FRAME_BYTES];
    for (size_t at = 0; at + HI_VOICE_FRAME_SAMPLES <= pcm.size(); at += HI_VOICE_FRAME_SAMPLES) {
        if (HI_VOICE_EncodeFrame(state.data(), &pcm[at], frame, HI_VOICE_FRAME_SAMPLES) != HI_VOICE_OK ||
            std::fwrite(frame, 1, sizeof frame, out) != sizeof frame) {
            std::fclose(out);
            return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
