/*
 * Packs encoded voice into fixed-size talk frames, decodes voice payloads to PCM, and cuts a
 * received byte stream back into frames. Feed appends bytes to one buffer and runs Scan after each
 * piece. Scan hands complete payloads to the callback and moves the unfinished rest to the front,
 * so a frame may arrive split anywhere.
 */
#include "sorvik/talk.h"

#include <cstring>
#include <new>

#include "hisi/hi_voice.h"
#include "vistrel/bytes.h"

namespace sorvik {

namespace {
constexpr uint32_t kHead = 28;                       // magic + header
constexpr size_t kBufferSize = kHead + kTalkMaxBody;  // the largest frame
const uint8_t kMagic[4] = {'Q', 'D', 'S', 'Y'};
const uint8_t kTail[4] = {'q', 'd', 's', 'y'};
}  // namespace

void BuildTalkFrame(uint8_t out[kTalkFrameSize], const uint8_t* encoded, uint32_t tick, uint32_t unixTime) {
    std::memset(out, 0, kTalkFrameSize);
    std::memcpy(out, kMagic, 4);
    out[9] = 1;
    out[11] = 3;
    vistrel::StoreU32(out + 16, tick * 1000u);
    vistrel::StoreU32(out + 20, unixTime);
    vistrel::StoreU32(out + 24, kTalkPayload);
    std::memcpy(out + 28, encoded, kTalkPayload);
    std::memcpy(out + 28 + kTalkPayload, kTail, 4);
}

uint32_t DecodeVoice(void* state, const uint8_t* payload, uint32_t length, int16_t* pcm, uint32_t maxSamples) {
    if (!state || !payload || !pcm || length < 4) return 0;
    // payload[2] counts 16-bit words after a 4-byte header: 80 needs 4 + 160 = 164 bytes, and a
    // shorter payload is refused before decoding.
    if (4u + 2u * payload[2] > length) return 0;
    int16_t out[HI_VOICE_FRAME_SAMPLES];
    int32_t samples = 0;
    if (HI_VOICE_DecodeFrame(state, payload, out, &samples) != HI_VOICE_OK || samples <= 0) return 0;
    uint32_t n = static_cast<uint32_t>(samples);
    if (n > HI_VOICE_FRAME_SAMPLES) n = HI_VOICE_FRAME_SAMPLES;
    if (n > maxSamples) n = maxSamples;
    std::memcpy(pcm, out, n * 2);
    return n;
}

TalkReceiver::TalkReceiver(Voice voice) : voice_(std::move(voice)), buffer_(new (std::nothrow) uint8_t[kBufferSize]) {}

void TalkReceiver::Feed(const uint8_t* data, size_t size) {
    if (!buffer_) return;
    while (size > 0) {
        // Scan leaves less than a full buffer behind, so take is at least 1 and the loop ends.
        const size_t take = size < kBufferSize - filled_ ? size : kBufferSize - filled_;
        std::memcpy(buffer_.get() + filled_, data, take);
        filled_ += take;
        data += take;
        size -= take;
        Scan();
    }
}

void TalkReceiver::Scan() {
    uint8_t* b = buffer_.get();
    size_t pos = 0;
    for (;;) {
        // Find the head magic; keep a partial one at the end.
        while (pos + 4 <= filled_ && std::memcmp(b + pos, kMagic, 4) != 0) ++pos;
        if (pos + 4 > filled_) {
            if (pos > filled_) pos = filled_;
            break;
        }
        if (filled_ - pos < kHead) break;
        // Added in 64 bits: a stated length of 0xFFFFFFFF gives 0x100000003 and is dropped below,
        // where 32 bits would wrap to 3.
        const uint64_t body = static_cast<uint64_t>(vistrel::LoadU32(b + pos + 24)) + 4;
        if (body > kTalkMaxBody) {
            ++dropped_;
            filled_ = 0;
            return;
        }
        if (filled_ - pos < kHead + body) break;
        const uint8_t* frame = b + pos;
        const uint32_t payload = static_cast<uint32_t>(body - 4);
        // The callback gets a pointer into buffer_, valid only during the call. A frame with a
        // wrong tail or another value in byte 9 is skipped whole.
        if (std::memcmp(frame + kHead + payload, kTail, 4) == 0 && frame[9] == 2 && voice_)
            voice_(frame + kHead, payload);
        pos += kHead + body;
    }
    std::memmove(b, b + pos, filled_ - pos);
    filled_ -= pos;
}

}  // namespace sorvik
