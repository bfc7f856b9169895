// The talk receiver and voice decode on any bytes in any chunks: every voice frame handed out
// has its tail behind it, fits the largest body, and decodes into the receive thread's buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hisi/hi_voice.h"
#include "sorvik/talk.h"

using namespace sorvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    if (HI_VOICE_DecReset(state.data(), HI_VOICE_ADPCM) != 0) std::abort();
    int16_t pcm[kTalkPcmBytes / 2];
    TalkReceiver r([&](const uint8_t* payload, uint32_t length) {
        if (length + 4 > kTalkMaxBody) std::abort();
        const uint8_t* tail = payload + length;
        if (tail[0] != 'q' || tail[1] != 'd' || tail[2] != 's' || tail[3] != 'y') std::abort();
        if (DecodeVoice(state.data(), payload, length, pcm, kTalkPcmBytes / 2) > kTalkPcmBytes / 2) std::abort();
    });
    size_t pos = 0;
    while (pos < size) {
        const size_t chunk = 1 + data[pos] * 53u % 8192;
        ++pos;
        const size_t take = size - pos < chunk ? size - pos : chunk;
        r.Feed(data + pos, take);
        pos += take;
        if (r.buffered() > 28 + kTalkMaxBody) std::abort();
    }
    return 0;
}
