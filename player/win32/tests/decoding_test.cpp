// The library's decoders under Wine: the imported plain kit, the watermark kit and FFmpeg
// loaded at start, and the watermark exports. In-process (the library's objects are linked in).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library.h"
#include "media.h"
#include "qdplay/qdplay.h"

namespace qdplay {
namespace {

using hisi_test::Bytes;

// Decodes a clip with the given codec byte; returns how many pictures came out, checking the
// watermark after each (as the decode step does for codec byte 1 in watermark mode).
int DecodeClip(const char* clip, uint8_t codec, uint16_t width, uint16_t height) {
    StreamDecoder dec(Lib().decoders);
    int shown = 0;
    for (const Bytes& unit : hisi_test::AccessUnits(hisi_test::ReadMedia(clip))) {
        NetFrameHeader h = MakeFrameHeader(kFrameI, uint32_t(unit.size()));
        h.codec = codec;
        h.width = width;
        h.height = height;
        PictureDesc pic;
        if (!dec.Decode(h, unit.data(), uint32_t(unit.size()), &pic)) continue;
        EXPECT_EQ(pic.width, width);
        ++shown;
        if (codec == 1 && Lib().decoders.watermarkMode) CheckWatermark(Lib().decoders, pic);
    }
    return shown;
}

class DecodingTest : public ::testing::Test {
protected:
    void TearDown() override {
        QDUseWaterMarkDecorder(0);
        Lib().decoders.watermarkSeen = 0;
        DeinitPlayLib();
        SetOptionalLibraries({L"hi_h264dec_w1.dll", L"avutil-57.dll", L"avcodec-59.dll"});
    }
};

TEST_F(DecodingTest, BothPathsDecode) {
    ASSERT_EQ(InitPlayLib(), kOk);
    EXPECT_EQ(DecodeClip("cif.h264", 0, 352, 288), 20);
    EXPECT_EQ(DecodeClip("cif.h264", 2, 352, 288), 20);
}

TEST_F(DecodingTest, WatermarkExports) {
    ASSERT_EQ(InitPlayLib(), kOk);
    QDUseWaterMarkDecorder(1);
    EXPECT_GT(DecodeClip("watermark2.h264", 1, 176, 144), 0);
    EXPECT_EQ(QDShowWaterMark(), 1);
    EXPECT_GT(DecodeClip("watermark1.h264", 1, 176, 144), 0);  // one entry: unchanged
    EXPECT_EQ(QDShowWaterMark(), 1);
    QDUseWaterMarkDecorder(0);
    EXPECT_EQ(QDShowWaterMark(), 0) << "the mode is off";
    QDUseWaterMarkDecorder(1);
    EXPECT_GT(DecodeClip("user_data_order.h264", 1, 176, 144), 0);
    EXPECT_EQ(QDShowWaterMark(), 0);
}

TEST_F(DecodingTest, WithoutTheWatermarkKitNoKitPicturesInWatermarkMode) {
    SetOptionalLibraries({L"no_such_decoder.dll", L"avutil-57.dll", L"avcodec-59.dll"});
    ASSERT_EQ(InitPlayLib(), kOk);
    QDUseWaterMarkDecorder(1);
    EXPECT_EQ(DecodeClip("watermark2.h264", 1, 176, 144), 0);
    EXPECT_EQ(DecodeClip("cif.h264", 2, 352, 288), 20);  // FFmpeg frames still decode
    QDUseWaterMarkDecorder(0);
    EXPECT_EQ(DecodeClip("watermark2.h264", 1, 176, 144), 12);
}

TEST_F(DecodingTest, WithoutFfmpegOnlyKitFramesDecode) {
    SetOptionalLibraries({L"hi_h264dec_w1.dll", L"no_such_avutil.dll", L"no_such_avcodec.dll"});
    ASSERT_EQ(InitPlayLib(), kOk);
    EXPECT_EQ(DecodeClip("cif.h264", 2, 352, 288), 0);
    EXPECT_EQ(DecodeClip("cif.h264", 0, 352, 288), 20);
}

}  // namespace
}  // namespace qdplay
