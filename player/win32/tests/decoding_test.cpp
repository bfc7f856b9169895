// The library's decoders under Wine: the imported plain kit, the watermark kit and FFmpeg
// loaded at start, and the watermark exports. In-process (the library's objects are linked in).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

// A kit whose decoders never give a picture; counts the decoders it is asked to free.
struct CountingKit {
    static std::atomic<int> destroyed;
    static HI_HDL HI_CALL Create(const Hi264DecAttr*) {
        static int handle;
        return &handle;
    }
    static int32_t HI_CALL Frame(HI_HDL, const uint8_t*, uint32_t, uint64_t, PictureDesc*, uint32_t) {
        return HI_H264DEC_NEED_MORE;
    }
    static void HI_CALL Destroy(HI_HDL) { ++destroyed; }
};
std::atomic<int> CountingKit::destroyed{0};

bool FeedKitFrame(StreamDecoder& dec, const Bytes& unit, uint16_t side) {
    NetFrameHeader h = MakeFrameHeader(kFrameI, uint32_t(unit.size()));
    h.codec = 1;
    h.width = h.height = side;
    PictureDesc pic;
    dec.Decode(h, unit.data(), uint32_t(unit.size()), &pic);
    return dec.hasKitDecoder();
}

// A decoder may end after the library's end (its instance held by a capture worker): it still
// frees its watermark kit decoder, with the kit's library loaded until then.
TEST_F(DecodingTest, ADecoderEndingAfterTheLibraryFreesItsWatermarkKitDecoder) {
    ASSERT_EQ(InitPlayLib(), kOk);
    Lib().decoders.watermark = HiKit{&CountingKit::Create, &CountingKit::Frame, &CountingKit::Destroy};
    QDUseWaterMarkDecorder(1);
    const int before = CountingKit::destroyed;
    {
        StreamDecoder dec(Lib().decoders);
        ASSERT_TRUE(FeedKitFrame(dec, Bytes{0, 0, 0, 1, 0x65}, 16));
        DeinitPlayLib();
    }
    EXPECT_EQ(CountingKit::destroyed, before + 1) << "the kit decoder was left allocated";
}

TEST_F(DecodingTest, TheWatermarkKitStaysLoadedForADecoderMadeBeforeTheLibraryStarted) {
    ASSERT_FALSE(GetModuleHandleW(L"hi_h264dec_w1.dll"));
    auto dec = std::make_unique<StreamDecoder>(Lib().decoders);
    ASSERT_EQ(InitPlayLib(), kOk);
    QDUseWaterMarkDecorder(1);
    const Bytes clip = hisi_test::ReadMedia("watermark2.h264");
    bool made = false;
    for (const Bytes& unit : hisi_test::AccessUnits(clip))
        if ((made = FeedKitFrame(*dec, unit, 176))) break;
    ASSERT_TRUE(made);
    DeinitPlayLib();
    const bool loaded = GetModuleHandleW(L"hi_h264dec_w1.dll") != nullptr;
    EXPECT_TRUE(loaded) << "the watermark kit went while a decoder of it lived";
    if (!loaded) dec.release();  // ending it would call into the unloaded library
    dec.reset();
    EXPECT_FALSE(GetModuleHandleW(L"hi_h264dec_w1.dll")) << "the watermark kit stayed after its last decoder";
}

}  // namespace
}  // namespace qdplay
