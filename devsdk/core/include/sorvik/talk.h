// Two-way talk on the wire, without sockets: the 200-byte talk frames the library sends, the
// receiver that finds the device's voice frames in bytes received in any split, and the voice
// decode that hands a frame to the codec only when the length its header announces was received.
// A TalkReceiver belongs to one receive thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace sorvik {

constexpr uint32_t kTalkFrameSize = 200;
constexpr uint32_t kTalkPayload = 168;
constexpr uint32_t kTalkSamples = 320;
constexpr uint32_t kTalkMaxBody = 51200;  // payload + tail; a larger one drops everything buffered
constexpr uint32_t kTalkPcmBytes = 962;   // the receive thread's PCM buffer

// Writes one talk frame: magic, header (channel 0, byte 5 = 1, type 3, length 168), the first
// 168 bytes of `encoded`, tail. tick: milliseconds of the system tick count.
void BuildTalkFrame(uint8_t out[kTalkFrameSize], const uint8_t* encoded, uint32_t tick, uint32_t unixTime);

// Decodes one voice payload of `length` bytes with a decoder state reset for type 3. The frame
// reaches the codec only when its header's announced length fits `length`; at most maxSamples
// samples are written. Returns the samples written (0: nothing decoded).
uint32_t DecodeVoice(void* state, const uint8_t* payload, uint32_t length, int16_t* pcm, uint32_t maxSamples);

class TalkReceiver {
public:
    // voice(payload, length): a complete frame with its tail and header byte 5 = 2.
    using Voice = std::function<void(const uint8_t* payload, uint32_t length)>;
    explicit TalkReceiver(Voice voice);
    bool ok() const { return buffer_ != nullptr; }

    // Takes all bytes, reporting every voice frame they complete.
    void Feed(const uint8_t* data, size_t size);
    size_t buffered() const { return filled_; }
    uint32_t dropped() const { return dropped_; }  // oversize bodies seen

private:
    void Scan();

    Voice voice_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t filled_ = 0;
    uint32_t dropped_ = 0;
};

}  // namespace sorvik
