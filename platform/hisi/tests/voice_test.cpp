/*
 * Exercises the voice codec through its exported calls: it encodes a tone and constant or square
 * signals, decodes them and measures the error, then tries altered frames, wrong types and
 * unprepared states. Encode carries one state through its frames, so the predictor runs on from
 * one to the next. Decode hands over exactly sized copies, which lets a sanitizer notice a read
 * past a frame. Where a frame must be refused or must not overrun, the output is prefilled to show
 * what was left alone.
 */
#include "hisi/hi_voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "media.h"

namespace {

// The array is 8-aligned, so bytes + 1 is an odd address; the extra byte keeps the full
// HI_VOICE_STATE_SIZE behind it.
struct Block {
    alignas(8) uint8_t bytes[HI_VOICE_STATE_SIZE + 1];
    void* state() { return bytes + 1; }  // callers' blocks need not be aligned
};

std::vector<int16_t> Tone() {
    hisi_test::Bytes raw = hisi_test::ReadMedia("tone.raw");
    std::vector<int16_t> pcm(raw.size() / 2);
    // The file holds little-endian samples: bytes 0x34, 0x12 give 0x1234 on any host.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(uint16_t(raw[2 * i] | raw[2 * i + 1] << 8));
    // Integer division cuts the tone to whole frames; 1000 samples would become 960.
    pcm.resize(pcm.size() / HI_VOICE_FRAME_SAMPLES * HI_VOICE_FRAME_SAMPLES);
    return pcm;
}

// pcm must hold a multiple of 320 samples: the output has room for whole frames only, while the
// loop would start one more for a remainder.
std::vector<uint8_t> Encode(const std::vector<int16_t>& pcm) {
    Block b;
    EXPECT_EQ(HI_VOICE_EncReset(b.state(), HI_VOICE_ADPCM), HI_VOICE_OK);
    std::vector<uint8_t> frames(pcm.size() / HI_VOICE_FRAME_SAMPLES * HI_VOICE_FRAME_BYTES);
    for (size_t f = 0; f * HI_VOICE_FRAME_SAMPLES < pcm.size(); ++f) {
        EXPECT_EQ(HI_VOICE_EncodeFrame(b.state(), &pcm[f * HI_VOICE_FRAME_SAMPLES], &frames[f * HI_VOICE_FRAME_BYTES],
                                       HI_VOICE_FRAME_SAMPLES),
                  HI_VOICE_OK);
    }
    return frames;
}

// Decodes each frame from its own exactly sized copy.
std::vector<int16_t> Decode(const std::vector<uint8_t>& frames, bool freshStatePerFrame = false) {
    Block b;
    EXPECT_EQ(HI_VOICE_DecReset(b.state(), HI_VOICE_ADPCM), HI_VOICE_OK);
    std::vector<int16_t> pcm;
    for (size_t at = 0; at < frames.size(); at += HI_VOICE_FRAME_BYTES) {
        // With a fresh state nothing carries over from the frame before, so equal output shows
        // that a frame holds all the decoder needs.
        if (freshStatePerFrame) HI_VOICE_DecReset(b.state(), HI_VOICE_ADPCM);
        std::vector<uint8_t> frame(frames.begin() + at, frames.begin() + at + HI_VOICE_FRAME_BYTES);
        std::vector<int16_t> out(HI_VOICE_FRAME_SAMPLES);
        int32_t n = -1;
        EXPECT_EQ(HI_VOICE_DecodeFrame(b.state(), frame.data(), out.data(), &n), HI_VOICE_OK);
        EXPECT_EQ(n, HI_VOICE_FRAME_SAMPLES);
        pcm.insert(pcm.end(), out.begin(), out.end());
    }
    return pcm;
}

// Signal energy over error energy in decibels: a ratio of 1000 gives 30 dB. got must be at least
// as long as ref. The small constant avoids a division by zero when both are equal.
double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        signal += double(ref[i]) * ref[i];
        noise += (double(ref[i]) - got[i]) * (double(ref[i]) - got[i]);
    }
    return 10 * std::log10(signal / (noise > 0 ? noise : 1e-9));
}

}  // namespace

TEST(VoiceCodec, RoundTripOfAToneReachesItsSnrAndRepeatsBitForBit) {
    std::vector<int16_t> tone = Tone();
    ASSERT_EQ(tone.size(), 50u * HI_VOICE_FRAME_SAMPLES);
    std::vector<uint8_t> frames = Encode(tone);
    std::vector<int16_t> decoded = Decode(frames);
    ASSERT_EQ(decoded.size(), tone.size());
    EXPECT_GE(SnrDb(tone, decoded), 27.0);  // measured: 28.1 dB, 29.6 dB after the first frame
    // Encode resets a new block on each call, so the same input must give the same bytes whatever
    // the block held before.
    EXPECT_TRUE(Encode(tone) == frames);
    EXPECT_TRUE(Decode(frames) == decoded);
    // Each frame carries its predictor: frames decode alike on their own.
    EXPECT_TRUE(Decode(frames, true) == decoded);
}

TEST(VoiceCodec, FrameIsHeaderPredictorAndCodes) {
    // At a constant level the first frame has to climb from 0 to 1000, and the second frame's
    // predictor shows how close it came.
    std::vector<int16_t> pcm(2 * HI_VOICE_FRAME_SAMPLES, 1000);
    std::vector<uint8_t> frames = Encode(pcm);
    const uint8_t header[4] = {0, 1, 82, 0};
    EXPECT_EQ(std::memcmp(frames.data(), header, 4), 0);
    EXPECT_EQ(frames[4] | frames[5] << 8, 0);  // the first frame starts from silence
    EXPECT_EQ(frames[6], 0);
    EXPECT_EQ(std::memcmp(&frames[HI_VOICE_FRAME_BYTES], header, 4), 0);
    // The second frame starts where the first ended, close to the level.
    int predictor = int16_t(frames[HI_VOICE_FRAME_BYTES + 4] | frames[HI_VOICE_FRAME_BYTES + 5] << 8);
    EXPECT_NEAR(predictor, 1000, 50);
}

TEST(VoiceCodec, FullScaleInputStaysInRange) {
    std::vector<int16_t> square(HI_VOICE_FRAME_SAMPLES);
    // Swings between the 16-bit limits every 8 samples. A predictor that wrapped instead of
    // stopping at the limits would flip its sign and ruin the ratio.
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 8) % 2 ? 32767 : -32768;
    std::vector<int16_t> back = Decode(Encode(square));
    EXPECT_GT(SnrDb(square, back), 3.0);  // measured: 8.3 dB
}

TEST(VoiceCodec, BadFramesAreRefusedWithoutWritingSamples) {
    std::vector<uint8_t> good = Encode(std::vector<int16_t>(HI_VOICE_FRAME_SAMPLES, 300));
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"81 words", 2, 81},        {"83 words", 2, 83},         {"0 words", 2, 0},        {"255 words", 2, 255},
        {"byte 0 set", 0, 1},       {"byte 1 clear", 1, 0},      {"byte 3 set", 3, 1},     {"step index 89", 6, 89},
        {"step index 255", 6, 255}, {"block byte 3 set", 7, 1},
    };
    // Each case changes one byte of a valid frame. With 255 words the header claims 4 + 510 = 514
    // bytes while the buffer has 168, so the refusal must come before the payload is read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> frame = good;
        frame[c.at] = c.value;
        Block b;
        ASSERT_EQ(HI_VOICE_DecReset(b.state(), HI_VOICE_ADPCM), HI_VOICE_OK);
        std::vector<int16_t> out(HI_VOICE_FRAME_SAMPLES, 0x5555);
        int32_t n = 7;
        EXPECT_EQ(HI_VOICE_DecodeFrame(b.state(), frame.data(), out.data(), &n), HI_VOICE_ERR_FRAME);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(out, std::vector<int16_t>(HI_VOICE_FRAME_SAMPLES, 0x5555));
    }
}

TEST(VoiceCodec, DeviceSdkBuffersTakeOneFrameAndNoMoreThan320Samples) {
    // The device SDK hands a frame at the start of a large buffer and a 962-byte PCM buffer.
    std::vector<uint8_t> frame = Encode(std::vector<int16_t>(HI_VOICE_FRAME_SAMPLES, -700));
    std::vector<uint8_t> buffer(51196, 0xEE);
    std::copy(frame.begin(), frame.end(), buffer.begin());
    // 481 samples make the 962 bytes; index 320 is the first past the decoded frame and 480 the
    // last.
    std::vector<int16_t> pcm(481, 0x1234);
    Block b;
    ASSERT_EQ(HI_VOICE_DecReset(b.state(), HI_VOICE_ADPCM), HI_VOICE_OK);
    int32_t n = 0;
    ASSERT_EQ(HI_VOICE_DecodeFrame(b.state(), buffer.data(), pcm.data(), &n), HI_VOICE_OK);
    EXPECT_EQ(n, 320);
    EXPECT_EQ(pcm[320], 0x1234);
    EXPECT_EQ(pcm[480], 0x1234);
}

TEST(VoiceCodec, ResetsAcceptTheKnownTypesAndOnlyType3IsCoded) {
    Block b;
    for (int32_t type : {1, 2, 3, 4, 5, 6, 7, 35}) {
        EXPECT_EQ(HI_VOICE_EncReset(b.state(), type), HI_VOICE_OK) << type;
        EXPECT_EQ(HI_VOICE_DecReset(b.state(), type), HI_VOICE_OK) << type;
    }
    // Includes the neighbours of the accepted values: 0 and 8 around 1 to 7, 34 and 36 around 35.
    for (int32_t type : {0, 8, 9, 34, 36, -1}) {
        EXPECT_EQ(HI_VOICE_EncReset(b.state(), type), HI_VOICE_ERR_TYPE) << type;
        EXPECT_EQ(HI_VOICE_DecReset(b.state(), type), HI_VOICE_ERR_TYPE) << type;
    }
    EXPECT_EQ(HI_VOICE_DecReset(nullptr, 3), HI_VOICE_ERR_ARG);

    std::vector<int16_t> pcm(HI_VOICE_FRAME_SAMPLES, 0);
    std::vector<uint8_t> frame = Encode(pcm);
    int32_t n = 5;
    // Type 1 passes the reset, so its refusal comes from the frame calls.
    ASSERT_EQ(HI_VOICE_DecReset(b.state(), 1), HI_VOICE_OK);
    EXPECT_EQ(HI_VOICE_DecodeFrame(b.state(), frame.data(), pcm.data(), &n), HI_VOICE_ERR_TYPE);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(HI_VOICE_EncReset(b.state(), 1), HI_VOICE_OK);
    EXPECT_EQ(HI_VOICE_EncodeFrame(b.state(), pcm.data(), frame.data(), 320), HI_VOICE_ERR_TYPE);
}

TEST(VoiceCodec, StatesAndArgumentsAreChecked) {
    std::vector<int16_t> pcm(HI_VOICE_FRAME_SAMPLES, 0);
    std::vector<uint8_t> frame = Encode(pcm);
    Block b;
    std::memset(b.bytes, 0xA7, sizeof b.bytes);  // never reset
    int32_t n = 5;
    EXPECT_EQ(HI_VOICE_DecodeFrame(b.state(), frame.data(), pcm.data(), &n), HI_VOICE_ERR_STATE);
    EXPECT_EQ(HI_VOICE_EncodeFrame(b.state(), pcm.data(), frame.data(), 320), HI_VOICE_ERR_STATE);
    // Reset for encoding only, so decoding with it is refused. The same state serves the two
    // encoder calls below, where only the arguments are wrong.
    ASSERT_EQ(HI_VOICE_EncReset(b.state(), 3), HI_VOICE_OK);
    EXPECT_EQ(HI_VOICE_DecodeFrame(b.state(), frame.data(), pcm.data(), &n), HI_VOICE_ERR_STATE);
    EXPECT_EQ(HI_VOICE_EncodeFrame(b.state(), pcm.data(), frame.data(), 160), HI_VOICE_ERR_ARG);
    EXPECT_EQ(HI_VOICE_EncodeFrame(b.state(), nullptr, frame.data(), 320), HI_VOICE_ERR_ARG);
    ASSERT_EQ(HI_VOICE_DecReset(b.state(), 3), HI_VOICE_OK);
    EXPECT_EQ(HI_VOICE_DecodeFrame(b.state(), nullptr, pcm.data(), &n), HI_VOICE_ERR_ARG);
    EXPECT_EQ(HI_VOICE_DecodeFrame(b.state(), frame.data(), pcm.data(), nullptr), HI_VOICE_ERR_ARG);

    int32_t length = 9;
    EXPECT_EQ(HI_VOICE_TransCodeReset(b.state(), 3, 1), HI_VOICE_ERR_UNSUPPORTED);
    EXPECT_EQ(HI_VOICE_TransCodeFrame(b.state(), frame.data(), frame.data(), &length), HI_VOICE_ERR_UNSUPPORTED);
    EXPECT_EQ(length, 0);

    // Eight bytes leave room for 7 characters and the terminator; a length of 7 shows that the
    // text fills the buffer.
    char text[8];
    EXPECT_EQ(HI_VOICE_GetVersion(text, sizeof text), HI_VOICE_OK);
    EXPECT_EQ(std::strlen(text), 7u);
    EXPECT_EQ(HI_VOICE_GetVersion(nullptr, 8), HI_VOICE_ERR_ARG);
}
