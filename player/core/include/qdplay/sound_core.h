// The bookkeeping of the sound output and of the talk capture, without a device: the format an
// audio frame is played in, the ring of wave buffers, and the framer that turns captured
// microphone buffers into talk frames. Portable; the DLL puts the wave devices around them.
// Not thread-safe: each owner serialises its calls (sound lock, talk lock, capture thread).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "qdplay/net_frame.h"

namespace qdplay {

struct AudioFormat {
    uint32_t codec = 0;
    uint32_t rate = 8000;
    uint8_t channels = 1;
    uint8_t bits = 16;
    bool operator==(const AudioFormat& o) const {
        return codec == o.codec && rate == o.rate && channels == o.channels && bits == o.bits;
    }
    bool operator!=(const AudioFormat& o) const { return !(*this == o); }
};

// The format an audio frame is played in: its codec byte (0 plays as 3), rate, channels, bits.
AudioFormat FrameAudioFormat(const NetFrameHeader& h);

// 100 wave buffers handed to the device in ring order, one unit of bytes each. A buffer is
// refilled only once the device has given it back: while the device holds the next one, the
// ring counts as full and further units are dropped.
class SoundRing {
public:
    static constexpr int kBuffers = 100;
    static constexpr uint32_t kBlockSize = 962;

    explicit SoundRing(uint32_t unit = 640);
    uint32_t unit() const { return unit_; }
    // Whole units of a payload of this length; a shorter remainder is not played.
    uint32_t Units(uint32_t length) const { return length / unit_; }
    // Copies whole units of the payload into the ring; the number of units taken.
    int Fill(const uint8_t* payload, uint32_t length);
    // Hands every filled buffer over in ring order: give(index) says whether the device took it.
    // Nothing stays filled afterwards, also when the device took none.
    void HandOver(const std::function<bool(int index)>& give);
    // The device gave the buffer back.
    void Returned(int index);
    bool WithDevice(int index) const { return withDevice_[index]; }
    uint8_t* Block(int index) { return blocks_.data() + size_t(index) * kBlockSize; }
    int filled() const { return filled_; }
    int next() const { return next_; }
    void Reset();

private:
    std::vector<uint8_t> blocks_;
    bool withDevice_[kBuffers] = {};
    int next_ = 0, filled_ = 0;
    uint32_t unit_;
};

// Talk frames from captured microphone buffers: 4 buffers of 160 bytes make 320 samples that
// are encoded into one voice frame; 5 voice frames make a talk frame (a frame header and the
// five encoded frames) that is delivered.
class TalkFramer {
public:
    static constexpr uint32_t kBufferBytes = 160;
    static constexpr uint32_t kBuffersPerVoice = 4;
    static constexpr uint32_t kVoicesPerTalk = 5;
    static constexpr uint32_t kTalkBytes = 2048;
    static constexpr uint32_t kMaxVoiceBytes = (kTalkBytes - kFrameHeaderSize) / kVoicesPerTalk;
    static constexpr uint8_t kTalkCodec = 3;

    // Encodes 320 samples into out (room bytes); the encoded size, or a negative value.
    using Encode = std::function<int32_t(const int16_t* pcm, uint8_t* out, uint32_t room)>;
    // The talk frame, header included, valid only during the call.
    using Deliver = std::function<void(const uint8_t* frame, uint32_t length)>;
    // Microseconds since 1970-01-01 UTC.
    using Clock = std::function<uint64_t()>;

    TalkFramer(uint32_t rate, uint8_t bits, Encode encode, Deliver deliver, Clock clock);
    // One captured buffer of kBufferBytes.
    void Add(const uint8_t* buffer);
    // Counters and the sequence back to 0.
    void Reset();
    uint32_t sequence() const { return sequence_; }
    // Voice frames refused: an encoder error, or larger than kMaxVoiceBytes.
    uint32_t refused() const { return refused_; }

private:
    uint32_t rate_;
    uint8_t bits_;
    Encode encode_;
    Deliver deliver_;
    Clock clock_;
    uint8_t collect_[kBufferBytes * kBuffersPerVoice] = {};
    uint32_t collected_ = 0;
    uint8_t talk_[kTalkBytes] = {};
    uint32_t encoded_ = 0, offset_ = 0, voiceSize_ = 0;
    uint32_t sequence_ = 0, refused_ = 0;
};

// Milliseconds of the system clock as microseconds since 1970 (the talk frame's time).
uint64_t TalkClockNow();

}  // namespace qdplay
