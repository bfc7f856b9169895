/*
 * Moves audio in two directions. SoundRing cuts received payloads into fixed units and cycles them
 * through a ring of blocks, where a block stays blocked while the device holds it. TalkFramer
 * works the other way: it gathers captured buffers, encodes them into voice frames and packs
 * several of those behind one header before delivering the result.
 */
#include "qdplay/sound_core.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qdplay {

AudioFormat FrameAudioFormat(const NetFrameHeader& h) {
    AudioFormat f;
    f.codec = h.codec == 0 ? 3 : h.codec;
    f.rate = h.sampleRate();
    f.channels = h.rateOrChannels;
    f.bits = h.bits;
    return f;
}

// The unit is clamped to between 1 and kBlockSize, so one unit cannot overrun its block.
SoundRing::SoundRing(uint32_t unit)
    : blocks_(size_t(kBuffers) * kBlockSize), unit_(std::min(std::max(unit, 1u), kBlockSize)) {}

void SoundRing::Reset() {
    std::fill(blocks_.begin(), blocks_.end(), 0);
    std::fill(std::begin(withDevice_), std::end(withDevice_), false);
    next_ = filled_ = 0;
}

// Returns how many units were taken, which can be fewer than the payload holds; the remainder is
// not stored.
int SoundRing::Fill(const uint8_t* payload, uint32_t length) {
    int taken = 0;
    for (uint32_t u = 0; u < Units(length); ++u) {
        if (filled_ == kBuffers) break;
        const int slot = (next_ + filled_) % kBuffers;
        if (withDevice_[slot]) break;  // not given back yet: full
        std::memcpy(Block(slot), payload + size_t(u) * unit_, unit_);
        ++filled_;
        ++taken;
    }
    return taken;
}

void SoundRing::HandOver(const std::function<bool(int)>& give) {
    while (filled_ > 0) {
        // The result of give decides ownership: true keeps the slot blocked until Returned names
        // it, false leaves it free for Fill at once.
        withDevice_[next_] = give(next_);
        next_ = (next_ + 1) % kBuffers;
        --filled_;
    }
}

void SoundRing::Returned(int index) {
    if (index >= 0 && index < kBuffers) withDevice_[index] = false;
}

TalkFramer::TalkFramer(uint32_t rate, uint8_t bits, Encode encode, Deliver deliver, Clock clock)
    : rate_(rate), bits_(bits), encode_(std::move(encode)), deliver_(std::move(deliver)), clock_(std::move(clock)) {}

void TalkFramer::Reset() {
    collected_ = encoded_ = offset_ = voiceSize_ = 0;
    sequence_ = 0;
    std::memset(talk_, 0, sizeof talk_);
}

void TalkFramer::Add(const uint8_t* buffer) {
    std::memcpy(collect_ + collected_ * kBufferBytes, buffer, kBufferBytes);
    if (++collected_ < kBuffersPerVoice) return;
    collected_ = 0;

    int16_t pcm[kBufferBytes * kBuffersPerVoice / 2];
    std::memcpy(pcm, collect_, sizeof pcm);
    uint8_t voice[kTalkBytes];
    const int32_t size = encode_(pcm, voice, sizeof voice);
    // A frame that would not leave room for five in the talk frame is refused.
    if (size <= 0 || uint32_t(size) > kMaxVoiceBytes) {
        ++refused_;
        return;
    }
    // Voice frames are packed back to back at their actual sizes, behind space kept for the
    // header, which is written last because it needs the total.
    std::memcpy(talk_ + kFrameHeaderSize + offset_, voice, size_t(size));
    offset_ += uint32_t(size);
    voiceSize_ = uint32_t(size);
    if (++encoded_ < kVoicesPerTalk) return;

    NetFrameHeader h = MakeFrameHeader(kFrameAudio, offset_);
    h.codec = kTalkCodec;
    h.number = sequence_++;
    h.time = h.time2 = clock_();
    h.setSampleRate(rate_);
    h.rateOrChannels = 1;
    h.bits = bits_;
    h.subFrameLength = uint16_t(voiceSize_);
    std::memcpy(talk_, &h, sizeof h);
    const uint32_t length = uint32_t(kFrameHeaderSize) + offset_;
    // The callback gets a pointer into talk_, which is cleared right afterwards, so the bytes must
    // be used or copied before it returns.
    if (deliver_) deliver_(talk_, length);
    encoded_ = offset_ = 0;
    std::memset(talk_, 0, sizeof talk_);
}

uint64_t TalkClockNow() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Microseconds, but in whole-millisecond steps.
    return uint64_t(ms) * 1000;
}

}  // namespace qdplay
