/*
 * Makes frame files from test clips, takes them apart again and compares headers, order and
 * payloads with what the clips hold. Parse reads the header field by field instead of through the
 * library's struct, so a shifted field in the written bytes shows up in the checks. The first test
 * also joins the video payloads and decodes the voice, to prove that the contents survive and not
 * just the headers.
 */
#include "frame_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "hisi/hi_voice.h"
#include "media.h"
#include "vistrel/bytes.h"

using namespace hisi_test;

namespace {

// The fields stand in the order of the 40 header bytes. The fifth byte of magic stays zero, so
// that it can be compared as a string.
struct Frame {
    char magic[5] = {};
    uint8_t type, codec, flags, raw;
    uint32_t number, length;
    uint64_t micros, micros2;
    uint16_t width, height;
    uint8_t rate, bits;
    uint16_t subFrame;
    Bytes payload;
};

std::vector<Frame> Parse(const Bytes& file) {
    std::vector<Frame> frames;
    vistrel::ByteReader r(file.data(), file.size());
    while (r.ok() && r.remaining() > 0) {
        Frame f;
        r.bytes(f.magic, 4);
        f.type = r.u8();
        f.codec = r.u8();
        f.flags = r.u8();
        f.raw = r.u8();
        f.number = r.u32();
        f.length = r.u32();
        f.micros = r.u64();
        f.micros2 = r.u64();
        f.width = r.u16();
        f.height = r.u16();
        f.rate = r.u8();
        f.bits = r.u8();
        f.subFrame = r.u16();
        f.payload.resize(f.length);
        r.bytes(f.payload.data(), f.length);
        // A failed read also ends the loop, so a cut file is reported once, at its last frame.
        EXPECT_TRUE(r.ok()) << "frame " << frames.size() << " runs past the file";
        frames.push_back(f);
    }
    return frames;
}

std::vector<int16_t> Samples(const Bytes& raw) {
    std::vector<int16_t> pcm(raw.size() / 2);
    std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    return pcm;
}

}  // namespace

TEST(FrameFile, VideoAndVoiceFramesInTimeOrder) {
    Bytes clip = ReadMedia("cif.h264");
    std::vector<int16_t> tone = Samples(ReadMedia("tone.raw"));
    Bytes file;
    std::string error;
    ASSERT_TRUE(hisi::MakeFrameFile(clip, tone, hisi::FrameFileOptions{}, &file, &error)) << error;
    std::vector<Frame> frames = Parse(file);

    Bytes video;
    std::vector<int16_t> voice;
    size_t videoCount = 0, audioCount = 0;
    uint64_t last = 0;
    uint8_t state[HI_VOICE_STATE_SIZE];
    ASSERT_EQ(HI_VOICE_DecReset(state, HI_VOICE_ADPCM), HI_VOICE_OK);
    for (const Frame& f : frames) {
        EXPECT_STREQ(f.magic, "QDFm");
        EXPECT_EQ(f.flags | f.raw, 0);
        // Equal times are allowed: voice frame 1 and picture 5 are both at 200000.
        EXPECT_GE(f.micros, last);
        EXPECT_EQ(f.micros2, f.micros);
        last = f.micros;
        if (f.type == 'A') {
            EXPECT_EQ(f.number, audioCount);
            EXPECT_EQ(f.micros, audioCount * 200000);
            EXPECT_EQ(f.codec, 3);
            // An audio header keeps its sample rate where video has the picture size, with the low
            // 16 bits in width.
            EXPECT_EQ(f.width | f.height << 16, 8000);
            EXPECT_EQ(f.rate, 1);
            EXPECT_EQ(f.bits, 16);
            EXPECT_EQ(f.subFrame, 168);
            // Five voice frames of 168 bytes; the test stops on another length because the loop
            // below reads that many.
            ASSERT_EQ(f.length, 840u);
            for (int k = 0; k < 5; ++k) {
                int16_t pcm[320];
                int32_t n = 0;
                // One decoder state serves all the voice frames, so they must be decoded in file
                // order.
                ASSERT_EQ(HI_VOICE_DecodeFrame(state, &f.payload[k * 168], pcm, &n), HI_VOICE_OK);
                voice.insert(voice.end(), pcm, pcm + n);
            }
            ++audioCount;
            continue;
        }
        EXPECT_EQ(f.number, videoCount);
        EXPECT_EQ(f.micros, videoCount * 40000);
        // The clip has an IDR picture at every tenth unit, here 0 and 10.
        EXPECT_EQ(f.type, videoCount % 10 == 0 ? 'I' : 'P') << "frame " << videoCount;
        EXPECT_EQ(f.codec, 0);
        EXPECT_EQ(f.width, 352);
        EXPECT_EQ(f.height, 288);
        EXPECT_EQ(f.rate, 25);
        video.insert(video.end(), f.payload.begin(), f.payload.end());
        ++videoCount;
    }
    EXPECT_EQ(videoCount, 20u);
    // Equal bytes also mean that the splitting lost nothing before, between or after the units.
    EXPECT_TRUE(video == clip) << "the video payloads are the clip's access units";
    // 0.8 s of video: four audio frames of 0.2 s, decoding to the tone's start.
    ASSERT_EQ(audioCount, 4u);
    double signal = 0, noise = 0;
    for (size_t i = 0; i < voice.size(); ++i) {
        signal += double(tone[i]) * tone[i];
        noise += (double(tone[i]) - voice[i]) * (double(tone[i]) - voice[i]);
    }
    // The ratio of signal to error power in decibels: 25 dB allows the error about 1/316 of the
    // tone's power.
    EXPECT_GE(10 * std::log10(signal / noise), 25.0);  // measured: 26.5 dB (the first frame weighs in)
}

TEST(FrameFile, InterlacedClipStatesTheFrameSizeAndOptionsReachTheHeaders) {
    hisi::FrameFileOptions options;
    // 12 does not divide a second evenly, so frame 1 at 1000000 / 12 = 83333 also checks the
    // rounding down.
    options.frameRate = 12;
    options.videoCodec = 2;
    options.startMicros = 1767225600000000ull;
    Bytes file;
    std::string error;
    // Without samples there are no voice frames, so frames[1] is the second picture.
    ASSERT_TRUE(hisi::MakeFrameFile(ReadMedia("d1_interlaced.h264"), {}, options, &file, &error)) << error;
    std::vector<Frame> frames = Parse(file);
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames[1].width, 704);
    // The height of the full frame, even where a unit decodes to a field of 288 lines.
    EXPECT_EQ(frames[1].height, 576);
    EXPECT_EQ(frames[1].codec, 2);
    EXPECT_EQ(frames[1].rate, 12);
    EXPECT_EQ(frames[1].micros, options.startMicros + 83333);
}

TEST(FrameFile, ClipsWithoutPicturesAreRefused) {
    Bytes file;
    std::string error;
    EXPECT_FALSE(hisi::MakeFrameFile({}, {}, {}, &file, &error));
    EXPECT_FALSE(error.empty());
    // An access-unit delimiter followed by a slice of nonsense: the split finds one unit, so the
    // refusal comes from decoding and names unit 0, while the empty clip above fails before that.
    Bytes junk = {0, 0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x65, 1, 2, 3};
    // Cleared so that the check below cannot match the first call's message.
    error.clear();
    EXPECT_FALSE(hisi::MakeFrameFile(junk, {}, {}, &file, &error));
    EXPECT_NE(error.find("unit 0"), std::string::npos) << error;
}
