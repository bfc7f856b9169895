// Fuzzes the live audio stream's frame handling: any frames, of any length, for any channel.
// Input: the chosen audio channel, then records of a 16-bit length and the frame's bytes.
// Properties: nothing is read past the frame (it lies in a block of exactly its length); a
// frame is changed only at its channel byte, and only when it is an audio frame of the chosen
// channel; the voice decode of its payload stays inside the PCM buffer.
#include <cstring>
#include <memory>
#include <vector>

#include "hisi/hi_voice.h"
#include "sorvik/audio_stream.h"
#include "sorvik/ps_format.h"
#include "sorvik/talk.h"

using namespace sorvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    AudioStream stream(AudioStream::Deps{});
    const uint8_t chosen = data[0] % 5;  // 0: none chosen
    stream.ChooseChannel(chosen);
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    if (HI_VOICE_DecReset(state.data(), HI_VOICE_ADPCM) != HI_VOICE_OK) __builtin_trap();
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t want = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        const size_t n = want < size - at ? want : size - at;
        std::unique_ptr<uint8_t[]> frame(new uint8_t[n ? n : 1]);
        std::memcpy(frame.get(), data + at, n);
        stream.HandleFrame(frame.get(), uint32_t(n));

        bool taken = false;
        if (n >= kPesPacketHeaderSize) {
            const uint32_t channel = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                                     uint32_t(data[at + 3]) << 24;
            taken = data[at + 7] == kPacketAudio && chosen != 0 && channel + 1 == chosen;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint8_t want8 = taken && i == 8 ? chosen : data[at + i];
            if (frame[i] != want8) __builtin_trap();
        }
        if (taken) {
            // The decode as the stream does it, into a buffer with a guard behind it.
            uint32_t payload = uint32_t(data[at + 20]) | uint32_t(data[at + 21]) << 8 | uint32_t(data[at + 22]) << 16 |
                               uint32_t(data[at + 23]) << 24;
            if (payload > n - kPesPacketHeaderSize) payload = uint32_t(n - kPesPacketHeaderSize);
            constexpr uint32_t kMax = AudioStream::kPcmBufferSize / 2;
            std::vector<int16_t> pcm(kMax + 16, 0x5A5A);
            const uint32_t samples = DecodeVoice(state.data(), frame.get() + kPesPacketHeaderSize, payload, pcm.data(), kMax);
            if (samples > kMax) __builtin_trap();
            for (uint32_t i = kMax; i < pcm.size(); ++i)
                if (pcm[i] != 0x5A5A) __builtin_trap();
        }
        at += n;
    }
    return 0;
}
