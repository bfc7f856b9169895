#include "qdplay/file_fetch.h"

#include <cstring>
#include <new>

#include "hisi/hi_voice.h"

namespace qdplay {

namespace {
constexpr uint32_t kVoiceInput = 5 * HI_VOICE_FRAME_BYTES;                    // 840
constexpr uint32_t kVoicePcm = 5 * HI_VOICE_FRAME_SAMPLES * sizeof(int16_t);  // 3200
}  // namespace

FileFetch::FileFetch(FetchHost* host) : host_(host), voiceState_(new (std::nothrow) uint8_t[HI_VOICE_STATE_SIZE]()) {
    FramePtr f(new (std::nothrow) Frame);
    if (!f || !voiceState_) return;
    f->payload.reset(new (std::nothrow) uint8_t[kFilePayloadCapacity + kPayloadPadding]);
    if (!f->payload) return;
    std::memset(&f->header, 0, sizeof f->header);
    frame_ = std::move(f);
    HI_VOICE_DecReset(voiceState_.get(), HI_VOICE_ADPCM);
}

FileFetch::~FileFetch() = default;

uint32_t ConversionPercent(uint32_t number, uint32_t count) {
    if (count == 0) return 0;
    const uint32_t percent = (number * 100 + 109) / count;
    return percent > 100 ? 100 : percent;
}

void FileFetch::SetVideoRate(NetFrameHeader& h, bool ahead) {
    h.codec = 1;
    h.bits = 80;
    if (ahead) {
        // The frames between are skipped: no rate (the play keeps its own).
        h.rateOrChannels = 0;
        return;
    }
    const uint64_t interval = (h.time - prevVideo_) / 1000;
    const bool first = !havePrev_;
    prevVideo_ = h.time;
    havePrev_ = true;
    // The first frame has no previous one: no rate (the play keeps its own).
    if (first)
        h.rateOrChannels = 0;
    else
        h.rateOrChannels = interval >= 1 && interval <= 1000 ? uint8_t(1000 / interval) : 25;
}

ConvertStep FileFetch::ConvertNext(IFileReader& reader, bool backward, uint32_t* number) {
    if (!frame_) return ConvertStep::Failed;
    NetFrameHeader& h = frame_->header;
    uint8_t* payload = frame_->payload.get();
    if (reader.ReadFrame(&h, payload, kFilePayloadCapacity, backward) != 1) return ConvertStep::End;
    if (h.raw) return ConvertStep::Failed;  // AVI files are not converted
    *number = h.number;
    if (h.type == kFrameAudio) {
        // Audio that does not hold five voice frames cannot be decoded: it is left out.
        if (h.length < kVoiceInput || h.length - kVoiceInput > kMaxPayload - kVoicePcm) return ConvertStep::Other;
        FramePtr pcm;
        if (DecodeVoiceFrame(voiceState_.get(), h, payload, &pcm) != kOk) return ConvertStep::Failed;
        return host_->PassOn(*pcm) ? ConvertStep::Passed : ConvertStep::Failed;
    }
    if (h.type != kFrameI && h.type != kFrameP) return ConvertStep::Other;
    std::memset(payload + h.length, 0, kPayloadPadding);
    SetVideoRate(h, false);
    // A frame the AVI file did not take leaves it truncated: the conversion has failed.
    return host_->PassOn(*frame_) ? ConvertStep::Passed : ConvertStep::Failed;
}

ConvertStep FileFetch::ConvertBatch(IFileReader& reader, bool backward, const std::function<uint32_t()>& nowMs,
                                    uint32_t budgetMs, const std::function<bool(uint32_t number)>& onPassed) {
    const uint32_t start = nowMs();
    for (;;) {
        uint32_t number = 0;
        const ConvertStep step = ConvertNext(reader, backward, &number);
        if (step == ConvertStep::End || step == ConvertStep::Failed) return step;
        if (step == ConvertStep::Passed && onPassed(number)) return step;
        if (uint32_t(nowMs() - start) >= budgetMs) return step;
    }
}

void FileFetch::Restart() {
    havePrev_ = false;
    ahead_ = false;
}

FetchResult FileFetch::Next(IFileReader& reader, uint32_t effectiveRate, uint32_t frameRate, bool backward) {
    if (!frame_) return FetchResult::None;
    NetFrameHeader& h = frame_->header;
    uint8_t* payload = frame_->payload.get();
    const bool ahead = frameRate && effectiveRate > frameRate;
    // The first frame after fast play has no previous frame to take its rate from.
    if (ahead != ahead_ && !ahead) havePrev_ = false;
    ahead_ = ahead;
    for (;;) {
        if (ahead) {
            const int r = reader.ReadIFrameAhead(&h, payload, kFilePayloadCapacity, effectiveRate / frameRate);
            if (r == kAheadEnd) return FetchResult::End;
            if (r != kAheadFound) return FetchResult::None;
        } else if (reader.ReadFrame(&h, payload, kFilePayloadCapacity, backward) != 1) {
            return FetchResult::End;
        }
        // Zeros behind the payload: the decoders' parsers read past its end.
        std::memset(payload + h.length, 0, kPayloadPadding);

        if (h.raw == 0 && h.type == kFrameAudio) {
            // Five voice frames become 3200 bytes of samples; anything else cannot be played.
            if (h.length < kVoiceInput || h.length - kVoiceInput > kMaxPayload - kVoicePcm) continue;
            FramePtr pcm;
            if (DecodeVoiceFrame(voiceState_.get(), h, payload, &pcm) != kOk) return FetchResult::None;
            if (host_->Recording() || host_->SoundOpen()) host_->PassOn(*pcm);
            continue;
        }
        if (h.raw == 0 && (h.type == kFrameI || h.type == kFrameP)) SetVideoRate(h, ahead);
        if (h.scrambled()) {
            if (Descramble(host_->Key(), &h, payload) == DescrambleResult::NoKey) continue;
        }
        const bool video = h.type == kFrameI || h.type == kFrameP;
        if (!video && !(h.type == kFrameAudio && host_->SoundOpen()) && !host_->Recording()) continue;
        host_->PassOn(*frame_);
        if (video) return FetchResult::Frame;
    }
}

}  // namespace qdplay
