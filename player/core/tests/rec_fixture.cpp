/*
 * Builds recordings in memory, with the tone that goes in them. ClipFrames tags access units as
 * "00vi" or "00vb" and slots in audio from VoicePayload; WriteRecording works out every frame's
 * offset first and then writes the linked frames; DecodeAudio turns the audio frames back into
 * samples. No state outlives a call: each codec state starts zeroed and is reset.
 */
#include "rec_fixture.h"

#include <cmath>
#include <cstring>

#include "hisi/hi_voice.h"
#include "vistrel/bytes.h"

namespace qdplay_test {

using vistrel::StoreU32;
using vistrel::StoreU64;

namespace {

constexpr uint32_t kHeader = 128, kVideoBlock = 40, kAudioBlock = 18, kEntry = 32, kFrameHead = 32;

// Looks for the start code 00 00 01 followed by a unit whose low five bits are 5, anywhere in the
// access unit, so parameter sets in front do not hide it. A four-byte start code matches from its
// second byte.
bool IsIdr(const Bytes& unit) {
    for (size_t i = 0; i + 3 < unit.size(); ++i)
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && (unit[i + 3] & 0x1F) == 5) return true;
    return false;
}

}  // namespace

Bytes WriteRecording(const std::vector<RecFrame>& frames, const RecLayout& layout, RecPlaces* places) {
    uint32_t iFrames = 0;
    for (const RecFrame& f : frames) iFrames += f.id == "00vi";
    const uint32_t videoAt = kHeader, audioAt = videoAt + kVideoBlock, indexAt = audioAt + kAudioBlock;
    const uint32_t indexSize = layout.complete ? iFrames * kEntry : 65536;
    Bytes out(indexAt + indexSize, 0);

    uint8_t* h = out.data();
    std::memcpy(h + 8, "H264", 4);
    StoreU32(h + 12, kFrameHead);
    StoreU32(h + 20, layout.complete ? 0 : 1);
    StoreU32(h + 36, layout.indexCount >= 0 ? uint32_t(layout.indexCount) : iFrames);
    StoreU32(h + 40, videoAt);
    StoreU32(h + 44, audioAt);
    StoreU32(h + 48, indexAt);
    // out holds no frames yet, so its size is the offset of the first one.
    StoreU32(h + 52, uint32_t(out.size()));
    if (!frames.empty()) {
        StoreU64(h + 112, frames.front().time);
        if (layout.complete) StoreU64(h + 120, frames.back().time);
    }
    StoreU32(h + videoAt, kVideoBlock);
    StoreU32(h + videoAt + 4, layout.width);
    StoreU32(h + videoAt + 8, layout.height);
    vistrel::StoreU16(h + audioAt, 1);
    vistrel::StoreU16(h + audioAt + 2, layout.channels);
    StoreU32(h + audioAt + 4, layout.sampleRate);
    vistrel::StoreU16(h + audioAt + 14, layout.bits);

    std::vector<uint32_t> at;
    // Offsets are needed before any frame is written, because each head also links to the next
    // frame.
    uint32_t offset = uint32_t(out.size());
    for (const RecFrame& f : frames) {
        at.push_back(offset);
        offset += kFrameHead + uint32_t(f.payload.size());
    }
    uint32_t entry = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const RecFrame& f = frames[i];
        Bytes head(kFrameHead, 0);
        std::memcpy(head.data(), f.id.data(), 4);
        StoreU64(&head[8], f.time);
        StoreU32(&head[16], uint32_t(f.payload.size()));
        StoreU32(&head[20], i ? at[i - 1] : 0);
        StoreU32(&head[24], i + 1 < frames.size() ? at[i + 1] : 0);
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), f.payload.begin(), f.payload.end());
        if (f.id == "00vi") {
            // The pointer is taken afresh each time because the inserts above can move the buffer;
            // h must not be used from here on. The 64 KiB index has room for 2048 entries.
            uint8_t* e = &out[indexAt + entry++ * kEntry];
            std::memcpy(e, "00vi", 4);
            StoreU64(e + 4, f.time);
            StoreU32(e + 16, at[i]);
        }
    }
    if (places) {
        places->index = indexAt;
        places->frames = at;
    }
    return out;
}

Bytes VoicePayload(uint32_t first) {
    uint8_t state[HI_VOICE_STATE_SIZE] = {};
    HI_VOICE_EncReset(state, HI_VOICE_ADPCM);
    Bytes out(5 * HI_VOICE_FRAME_BYTES);
    for (uint32_t k = 0; k < 5; ++k) {
        int16_t pcm[HI_VOICE_FRAME_SAMPLES];
        for (uint32_t i = 0; i < HI_VOICE_FRAME_SAMPLES; ++i) {
            // Counting from first keeps the tone's phase running on from one payload to the next.
            const double n = double(first + k * HI_VOICE_FRAME_SAMPLES + i);
            pcm[i] = int16_t(12000 * std::cos(n * 2 * 3.14159265358979 * 440 / 8000));  // no zero at frame starts
        }
        HI_VOICE_EncodeFrame(state, pcm, &out[k * HI_VOICE_FRAME_BYTES], HI_VOICE_FRAME_SAMPLES);
    }
    return out;
}

std::vector<int16_t> DecodeAudio(const std::vector<RecFrame>& frames) {
    uint8_t state[HI_VOICE_STATE_SIZE] = {};
    HI_VOICE_DecReset(state, HI_VOICE_ADPCM);
    std::vector<int16_t> out;
    for (const RecFrame& f : frames) {
        if (f.id != "00ai") continue;
        // Takes whole voice frames only, five at most: a 500-byte payload gives two, as a third
        // would need 504 bytes.
        for (size_t k = 0; k + HI_VOICE_FRAME_BYTES <= f.payload.size() && k < 5 * HI_VOICE_FRAME_BYTES;
             k += HI_VOICE_FRAME_BYTES) {
            int16_t pcm[HI_VOICE_FRAME_SAMPLES];
            int32_t n = 0;
            if (HI_VOICE_DecodeFrame(state, &f.payload[k], pcm, &n) == 0) out.insert(out.end(), pcm, pcm + n);
        }
    }
    return out;
}

std::vector<RecFrame> ClipFrames(const std::vector<Bytes>& units, uint64_t start, bool audio) {
    std::vector<RecFrame> out;
    uint32_t sample = 0;
    for (size_t n = 0; n < units.size(); ++n) {
        const uint64_t t = start + n * 40000;
        out.push_back({IsIdr(units[n]) ? "00vi" : "00vb", t, units[n]});
        if (audio && n % 5 == 0) {
            out.push_back({"00ai", t, VoicePayload(sample)});
            sample += 5 * HI_VOICE_FRAME_SAMPLES;
        }
    }
    return out;
}

}  // namespace qdplay_test
