/*
 * Turns an Annex B clip and PCM samples into one byte stream of headers and payloads. Each access
 * unit is decoded only to learn its picture size; its original bytes become the payload. Before a
 * picture is written, audioUntil writes the voice frames due by then. The decoder, the voice
 * encoder's state and the audio counter run through the whole clip, so frames must be made in
 * order. The result is assigned only at the end, so a failure leaves *out untouched.
 */
#include "frame_file.h"

#include "h264_decoder.h"
#include "hisi/annexb.h"
#include "hisi/hi_voice.h"
#include "qdplay/net_frame.h"
#include "vistrel/bytes.h"

namespace hisi {

namespace {

// The header as the player's callers hand it in; the host is little-endian on every build.
void Append(vistrel::ByteWriter& w, const qdplay::NetFrameHeader& h, const uint8_t* payload) {
    // h.length must already be the payload's true size, as that many bytes are read from it.
    w.bytes(&h, sizeof h);
    w.bytes(payload, h.length);
}

}  // namespace

bool MakeFrameFile(const std::vector<uint8_t>& clip, const std::vector<int16_t>& pcm, const FrameFileOptions& options,
                   std::vector<uint8_t>* out, std::string* error) {
    std::vector<ByteRange> units = SplitAtDelimiters(clip.data(), clip.size());
    if (units.empty()) {
        *error = "no access unit in the clip";
        return false;
    }
    std::unique_ptr<H264Decoder> decoder = H264Decoder::Open(false);
    if (!decoder) {
        *error = "no H.264 decoder";
        return false;
    }
    const uint32_t rate = options.frameRate ? options.frameRate : 25;
    const uint64_t videoEnd = uint64_t(units.size()) * 1000000 / rate;

    uint8_t voiceState[HI_VOICE_STATE_SIZE];
    HI_VOICE_EncReset(voiceState, HI_VOICE_ADPCM);
    // Only whole frames count: a tail of fewer than 1600 samples is dropped.
    const size_t audioFrames = pcm.size() / kAudioSamplesPerFrame;
    size_t nextAudio = 0;
    vistrel::ByteWriter w;
    auto audioUntil = [&](uint64_t micros) {
        for (; nextAudio < audioFrames; ++nextAudio) {
            uint64_t t = uint64_t(nextAudio) * kAudioSamplesPerFrame * 1000000 / 8000;
            // A voice frame at the same time as a picture goes before it. Leaving here keeps
            // nextAudio, so the next call goes on with this frame.
            if (t > micros || t >= videoEnd) return;
            uint8_t payload[5 * HI_VOICE_FRAME_BYTES];
            for (int k = 0; k < 5; ++k) {
                HI_VOICE_EncodeFrame(voiceState, &pcm[nextAudio * kAudioSamplesPerFrame + k * 320],
                                     payload + k * HI_VOICE_FRAME_BYTES, HI_VOICE_FRAME_SAMPLES);
            }
            qdplay::NetFrameHeader h = qdplay::MakeFrameHeader(qdplay::kFrameAudio, sizeof payload);
            h.codec = HI_VOICE_ADPCM;
            h.number = uint32_t(nextAudio);
            h.time = h.time2 = options.startMicros + t;
            h.setSampleRate(8000);
            h.rateOrChannels = 1;
            h.bits = 16;
            h.subFrameLength = HI_VOICE_FRAME_BYTES;
            Append(w, h, payload);
        }
    };

    for (size_t i = 0; i < units.size(); ++i) {
        const uint8_t* unit = clip.data() + units[i].offset;
        size_t size = units[i].size;
        PictureDesc picture;
        if (decoder->Decode(unit, size, &picture) != HI_H264DEC_OK) {
            *error = "access unit " + std::to_string(i) + " gives no picture";
            return false;
        }
        // A picture that is a single field has half the lines: 288 becomes 576.
        uint32_t height = picture.pictureFlag == HI_PICTURE_FRAME ? picture.height : picture.height * 2;
        // Computed from the index so that rounding does not add up: at 12 fps unit 1 is at 83333
        // and unit 12 at exactly 1000000.
        uint64_t t = uint64_t(i) * 1000000 / rate;
        audioUntil(t);
        qdplay::NetFrameHeader h =
            qdplay::MakeFrameHeader(HasIdrSlice(unit, size) ? qdplay::kFrameI : qdplay::kFrameP, uint32_t(size));
        h.codec = options.videoCodec;
        h.number = uint32_t(i);
        h.time = h.time2 = options.startMicros + t;
        h.width = uint16_t(picture.width);
        h.height = uint16_t(height);
        h.rateOrChannels = uint8_t(rate);
        Append(w, h, unit);
    }
    // Voice after the last picture's start is still due: with 8 units at 12 fps that picture is at
    // 583333 and the video ends at 666666, so the voice frame at 600000 is written here.
    audioUntil(videoEnd);
    *out = w.take();
    return true;
}

}  // namespace hisi
