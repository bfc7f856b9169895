/*
 * Feeds recorded clips, forced kit results and hand-made pictures to the stream decoder and the
 * watermark check, and looks at the pictures, the decoders created and destroyed, and the log. An
 * environment object supplies the decoder with function tables for a plain and a watermark kit,
 * and optionally with a symbol lookup for FFmpeg. The two kits are shared by the whole process and
 * keep counts, so the fixture resets them before each test and afterwards checks that no decoder
 * is left alive. Clips are split into access units, and each unit goes in with a header whose
 * codec and size the test chooses.
 */
#include "qdplay/stream_decoder.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <string>
#include <vector>

#include "h264_decoder.h"
#include "media.h"

namespace qdplay {
namespace {

using hisi_test::Bytes;

// Built at first use and kept for the whole process, so the free functions in the call table and
// the tests reach the same counts.
hisi::DecoderKit& PlainKit() {
    static hisi::DecoderKit kit(hisi::KitVariant::Plain);
    return kit;
}
hisi::DecoderKit& WatermarkKit() {
    static hisi::DecoderKit kit(hisi::KitVariant::Watermark);
    return kit;
}
// The kit is a template argument, not a captured value, so the lambdas below capture nothing and
// each kit gets its own set of functions.
template <hisi::DecoderKit& (*K)()>
HiKit KitCalls() {
    HiKit k;
    k.create = [](const Hi264DecAttr* a) { return K().Create(a); };
    // The two unnamed number arguments are part of the call's signature, but the kit's Frame has
    // no use for them.
    k.frame = [](HI_HDL h, const uint8_t* d, uint32_t n, uint64_t, PictureDesc* o, uint32_t) {
        return K().Frame(h, d, n, o);
    };
    k.destroy = [](HI_HDL h) { K().Destroy(h); };
    return k;
}

Hi264DecCounts Counts(hisi::DecoderKit& kit) {
    Hi264DecCounts c{};
    kit.Control(HI_TEST_READ_COUNTS, 0, 0, &c);
    return c;
}

#ifndef _WIN32
void* LibAvcodec() {
    // The result of the first attempt is kept, even a null one, so a missing library is not
    // searched for again.
    static void* lib = dlopen("libavcodec.so.59", RTLD_NOW | RTLD_LOCAL);
    return lib;
}
void* LibAvutil() {
    static void* lib = dlopen("libavutil.so.57", RTLD_NOW | RTLD_LOCAL);
    return lib;
}
// The null check matters: with glibc a null handle means the default search scope, so dlsym could
// find a symbol from some other loaded library.
void* Symbol(void* lib, const char* name) { return lib ? dlsym(lib, name) : nullptr; }
#else  // the DLLs beside the test, as the player library loads them
void* LibAvcodec() { return LoadLibraryW(L"avcodec-59.dll"); }
void* LibAvutil() { return LoadLibraryW(L"avutil-57.dll"); }
void* Symbol(void* lib, const char* name) {
    return lib ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name)) : nullptr;
}
#endif

// The log callback holds this object's address, so an Env must not be copied or moved. Tests
// change its fields after a StreamDecoder was made from it and expect the decoder to follow, so it
// has to be declared before the decoder and outlive it.
struct Env : DecoderEnv {
    explicit Env(bool ffmpeg = false) {
        plain = KitCalls<PlainKit>();
        watermark = KitCalls<WatermarkKit>();
        if (ffmpeg) {
            // One lookup serves both libraries: a name not found in libavcodec is tried in
            // libavutil.
            ffmpegSymbol = [](const char* name) {
                void* p = Symbol(LibAvcodec(), name);
                return p ? p : Symbol(LibAvutil(), name);
            };
        }
        log = [this](const char* text) { logged.push_back(text); };
    }
    std::vector<std::string> logged;
};

NetFrameHeader Header(uint8_t codec, uint16_t width, uint16_t height, const Bytes& unit) {
    NetFrameHeader h = MakeFrameHeader(kFrameI, uint32_t(unit.size()));
    h.codec = codec;
    h.width = width;
    h.height = height;
    return h;
}

class StreamDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlainKit().Control(HI_TEST_RESET, 0, 0, nullptr);
        WatermarkKit().Control(HI_TEST_RESET, 0, 0, nullptr);
    }
    // The decoders are locals of the test body and are gone by now, so a live count above 0 means
    // a StreamDecoder did not destroy its kit decoder.
    void TearDown() override {
        EXPECT_EQ(Counts(PlainKit()).live, 0u);
        EXPECT_EQ(Counts(WatermarkKit()).live, 0u);
    }
};

std::vector<Bytes> Units(const char* clip) { return hisi_test::AccessUnits(hisi_test::ReadMedia(clip)); }

TEST_F(StreamDecoderTest, SizeChangeAtTheSameMagicRecreatesTheDecoderFirst) {
    Env env;
    auto units = Units("d1.h264");
    StreamDecoder dec(env);
    PictureDesc pic;
    ASSERT_TRUE(dec.Decode(Header(0, 704, 576, units[0]), units[0].data(), uint32_t(units[0].size()), &pic));
    EXPECT_EQ(pic.width, 704u);
    EXPECT_EQ(Counts(PlainKit()).created, 1u);
    ASSERT_TRUE(dec.Decode(Header(0, 704, 576, units[1]), units[1].data(), uint32_t(units[1].size()), &pic));
    EXPECT_EQ(Counts(PlainKit()).created, 1u);
    // The header says 352 x 288: a new decoder takes the frame.
    EXPECT_TRUE(dec.Decode(Header(0, 352, 288, units[10]), units[10].data(), uint32_t(units[10].size()), &pic));
    EXPECT_EQ(Counts(PlainKit()).created, 2u);
    // dec is still alive here, so the one destroyed decoder was dropped because of the size change
    // and not by the destructor.
    EXPECT_EQ(Counts(PlainKit()).destroyed, 1u);
}

TEST_F(StreamDecoderTest, DecoderResultsKeepOrDestroyTheDecoder) {
    struct Case {
        const char* name;
        // value2 is used for the forced height; the forced results leave it at 0.
        int op, value, value2;
        bool kept;
    } cases[] = {
        {"needs more data", HI_TEST_FORCE_RESULT, HI_H264DEC_NEED_MORE, 0, true},
        {"handle error", HI_TEST_FORCE_RESULT, HI_H264DEC_ERR_HANDLE, 0, false},
        {"data error", HI_TEST_FORCE_RESULT, HI_H264DEC_ERR_DATA, 0, false},
        {"10001 wide", HI_TEST_FORCE_SIZE, 10001, 0, false},
        {"10001 tall", HI_TEST_FORCE_SIZE, 176, 10001, false},
    };
    auto units = Units("cif.h264");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts are compared as absolute numbers in each case, so they must start again from
        // 0.
        PlainKit().Control(HI_TEST_RESET, 0, 0, nullptr);
        Env env;
        StreamDecoder dec(env);
        PictureDesc pic;
        ASSERT_TRUE(dec.Decode(Header(0, 352, 288, units[0]), units[0].data(), uint32_t(units[0].size()), &pic));
        // The result is forced only after the first frame, so that it meets a decoder that already
        // exists.
        PlainKit().Control(c.op, c.value, c.value2, nullptr);
        EXPECT_FALSE(dec.Decode(Header(0, 352, 288, units[1]), units[1].data(), uint32_t(units[1].size()), &pic));
        EXPECT_EQ(dec.hasKitDecoder(), c.kept);
        EXPECT_EQ(Counts(PlainKit()).destroyed, c.kept ? 0u : 1u);
        // The next frame goes on, with a new decoder when the old one was destroyed.
        EXPECT_TRUE(
            dec.Decode(Header(0, 352, 288, units[10]), units[10].data(), uint32_t(units[10].size()), &pic));
        // Unit 10 has to be decodable without the units before it, because after a destroyed
        // decoder it is the first one the new decoder sees. The forced result no longer applies by
        // then.
        EXPECT_TRUE(dec.hasKitDecoder());
        EXPECT_EQ(Counts(PlainKit()).created, c.kept ? 1u : 2u);
    }
}

TEST_F(StreamDecoderTest, CreationFailureShowsNothingAndTheNextFrameRetries) {
    Env env;
    auto units = Units("cif.h264");
    StreamDecoder dec(env);
    PictureDesc pic;
    // Only the next creation fails, so sending the same unit again can succeed.
    PlainKit().Control(HI_TEST_FAIL_CREATE, 0, 0, nullptr);
    EXPECT_FALSE(dec.Decode(Header(0, 352, 288, units[0]), units[0].data(), uint32_t(units[0].size()), &pic));
    EXPECT_FALSE(dec.hasKitDecoder());
    EXPECT_TRUE(dec.Decode(Header(0, 352, 288, units[0]), units[0].data(), uint32_t(units[0].size()), &pic));
}

// Decodes a whole clip as kit frames; returns the pictures' sizes.
std::vector<std::pair<uint32_t, uint32_t>> DecodeClip(StreamDecoder& dec, const char* clip, uint8_t codec,
                                                      uint16_t width, uint16_t height,
                                                      std::vector<Bytes>* planes = nullptr) {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for (const Bytes& unit : Units(clip)) {
        PictureDesc pic;
        // A unit that gives no picture is skipped, so the number of sizes returned is the number
        // of pictures shown.
        if (!dec.Decode(Header(codec, width, height, unit), unit.data(), uint32_t(unit.size()), &pic)) continue;
        sizes.emplace_back(pic.width, pic.height);
        if (planes) planes->push_back(hisi_test::Capture(pic).planes);
    }
    return sizes;
}

TEST_F(StreamDecoderTest, FieldsBecomeWholeFramesFromWidth128On) {
    Env env;
    {
        StreamDecoder dec(env);
        auto sizes = DecodeClip(dec, "d1_interlaced.h264", 0, 704, 576);
        ASSERT_EQ(sizes.size(), 8u);
        // A height of 576 means both fields were joined; a single field would have 288 lines.
        for (auto s : sizes) EXPECT_EQ(s, std::make_pair(704u, 576u));
    }
    {
        StreamDecoder dec(env);  // 96 wide: the filter refuses, nothing is shown
        EXPECT_TRUE(DecodeClip(dec, "narrow_interlaced.h264", 0, 96, 96).empty());
    }
}

TEST_F(StreamDecoderTest, FieldFilterPathsGiveTheSameFramesOnTheInterlacedClip) {
    if (ProcessorLevel() < 4) GTEST_SKIP() << "no SSE2";
    Env env;
    std::vector<Bytes> scalar, sse2;
    StreamDecoder a(env), b(env);
    // Fixing the implementation on each decoder makes the same clip run through both filter paths,
    // whatever the processor would select.
    a.setFilterImpl(FieldFilter::Impl::kScalar);
    b.setFilterImpl(FieldFilter::Impl::kSse2);
    DecodeClip(a, "d1_interlaced.h264", 0, 704, 576, &scalar);
    DecodeClip(b, "d1_interlaced.h264", 0, 704, 576, &sse2);
    // Without this check two empty lists would compare equal and the test would pass with nothing
    // decoded.
    ASSERT_EQ(scalar.size(), 8u);
    EXPECT_TRUE(scalar == sse2);
}

TEST_F(StreamDecoderTest, CodecTwoWithoutFfmpegShowsNothingWhileKitFramesDecode) {
    Env env;  // no FFmpeg
    StreamDecoder dec(env);
    auto units = Units("cif.h264");
    PictureDesc pic;
    EXPECT_FALSE(dec.Decode(Header(2, 352, 288, units[0]), units[0].data(), uint32_t(units[0].size()), &pic));
    EXPECT_TRUE(dec.Decode(Header(0, 352, 288, units[0]), units[0].data(), uint32_t(units[0].size()), &pic));
    EXPECT_EQ(pic.width, 352u);
    EXPECT_FALSE(dec.Decode(Header(2, 352, 288, units[1]), units[1].data(), uint32_t(units[1].size()), &pic));
    // Two codec 2 frames were refused, yet there is one line in the log. Making another decoder on
    // the same environment adds none either.
    ASSERT_EQ(env.logged.size(), 1u);  // logged once
    StreamDecoder other(env);
    EXPECT_EQ(env.logged.size(), 1u);
}

TEST_F(StreamDecoderTest, FfmpegPicturesTakeTheirSizeFromTheDecodedFrame) {
    if (!LibAvcodec() || !LibAvutil()) GTEST_SKIP() << "FFmpeg's shared libraries missing";
    Env env(true);
    StreamDecoder ff(env), kit(env);
    std::vector<Bytes> viaFfmpeg, viaKit;
    // The header lies about the size; the pictures are 352 x 288 all the same.
    auto sizes = DecodeClip(ff, "cif.h264", 2, 1920, 1080, &viaFfmpeg);
    // The kit decoder gets the true size, since it is created from the header's width and height,
    // unlike the FFmpeg path.
    DecodeClip(kit, "cif.h264", 0, 352, 288, &viaKit);
    ASSERT_EQ(sizes.size(), 20u);
    for (auto s : sizes) EXPECT_EQ(s, std::make_pair(352u, 288u));
    // The planes of all 20 pictures must match byte for byte between the two decoders.
    EXPECT_TRUE(viaFfmpeg == viaKit);
    EXPECT_TRUE(ff.hasFfmpegContext());
    EXPECT_TRUE(env.logged.empty());
}

TEST_F(StreamDecoderTest, CreationRecordsOfBothLibraries) {
    // Static because the create function below captures nothing and needs somewhere to record.
    // They are cleared first, since their contents would survive into a repeated run of the test.
    static std::vector<Hi264DecAttr> attrs;
    static std::vector<std::string> keys;
    attrs.clear();
    keys.clear();
    Env env;
    auto create = [](const Hi264DecAttr* a) -> HI_HDL {
        attrs.push_back(*a);
        // The key's bytes are copied during the call, so the later check does not depend on how
        // long the record's pointer stays valid. The explicit length of 8 keeps zero bytes, which
        // a plain C string conversion would cut off.
        keys.push_back(a->userKey ? std::string(a->userKey->key, 8) : "");
        // Any handle that is not null will do, because the frame and destroy functions are
        // replaced too and never look at it.
        return reinterpret_cast<HI_HDL>(uintptr_t(1));
    };
    env.plain.create = create;
    env.plain.frame = [](HI_HDL, const uint8_t*, uint32_t, uint64_t, PictureDesc*, uint32_t) { return -1; };
    env.plain.destroy = [](HI_HDL) {};
    // Both libraries record into the same lists, so entry 0 comes from the first frame and entry 1
    // from the one sent in watermark mode.
    env.watermark = env.plain;
    Bytes unit(8, 0);
    PictureDesc pic;
    StreamDecoder dec(env);
    dec.Decode(Header(0, 705, 576, unit), unit.data(), 8, &pic);
    env.watermarkMode = 1;
    dec.Decode(Header(1, 352, 289, unit), unit.data(), 8, &pic);
    ASSERT_EQ(attrs.size(), 2u);
    // Sizes are counted in macroblocks of 16 and rounded up: 705 wide needs 45, as 44 cover only
    // 704, while 576 high is exactly 36.
    EXPECT_EQ(attrs[0].widthMbs, 45u);
    EXPECT_EQ(attrs[0].heightMbs, 36u);
    EXPECT_EQ(attrs[0].bufferCount, 6u);
    EXPECT_EQ(attrs[0].userDataMode, 0u);
    EXPECT_EQ(attrs[0].userKey, nullptr);
    EXPECT_EQ(attrs[1].widthMbs, 22u);
    // 289 lines need 19 macroblocks, since 18 cover only 288.
    EXPECT_EQ(attrs[1].heightMbs, 19u);
    EXPECT_EQ(attrs[1].bufferCount, 16u);
    EXPECT_EQ(attrs[1].userDataMode, 3u);
    EXPECT_EQ(keys[1], std::string("VsMark\0\0", 8));
}

TEST_F(StreamDecoderTest, WatermarkModeUsesTheWatermarkLibrary) {
    Env env;
    env.watermarkMode = 1;
    struct Case {
        const char* clip;
        // The flag before the clip and after it. Starting values of both 0 and 1 show whether a
        // clip sets the flag, clears it or leaves it alone.
        int32_t before, after;
    } cases[] = {
        {"watermark2.h264", 0, 1},
        {"watermark1.h264", 0, 0},  // one entry: the flag keeps its value
        {"watermark1.h264", 1, 1},
        {"user_data_order.h264", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        env.watermarkSeen = c.before;
        StreamDecoder dec(env);
        int shown = 0;
        for (const Bytes& unit : Units(c.clip)) {
            PictureDesc pic;
            if (!dec.Decode(Header(1, 176, 144, unit), unit.data(), uint32_t(unit.size()), &pic)) continue;
            ++shown;
            // The check runs on each shown picture before the next Decode call, while pic still
            // describes that picture.
            CheckWatermark(env, pic);
        }
        // In the cases where the flag stays the same, a clip that showed nothing would otherwise
        // pass.
        EXPECT_GT(shown, 0);
        EXPECT_EQ(ShowWatermark(env), c.after);
    }
    // The kits are reset only before the test, so these counts cover all four clips.
    EXPECT_GT(Counts(WatermarkKit()).created, 0u);
    EXPECT_EQ(Counts(PlainKit()).created, 0u);
    env.watermarkMode = 0;
    EXPECT_EQ(ShowWatermark(env), 0);
}

TEST_F(StreamDecoderTest, WatermarkModeWithoutItsLibraryShowsNoKitPictures) {
    Env env;
    // An empty table stands for a library that did not load. The plain table stays filled in, so
    // the empty result shows that there is no falling back to it.
    env.watermark = HiKit{};
    env.watermarkMode = 1;
    StreamDecoder dec(env);
    EXPECT_TRUE(DecodeClip(dec, "cif.h264", 0, 352, 288).empty());
    env.watermarkMode = 0;  // decoders made afterwards come from the plain library
    // The same StreamDecoder goes on after its failures and gives all 20 pictures once the mode is
    // off.
    EXPECT_EQ(DecodeClip(dec, "cif.h264", 0, 352, 288).size(), 20u);
}

// No kit is involved, so this test does without the fixture and links the user data by hand.
TEST(Watermark, EntriesAreReadOverTheirStatedSizeAtMost) {
    DecoderEnv env;
    const uint8_t exact[] = {'V', 'i', 's', 't', 'r', 'e', 'l', 'M', 'a', 'r', 'k'};  // no zero
    // sizeof counts the closing zero, so this entry is 12 bytes long where the one above has 11.
    const uint8_t zero[] = "VistrelMark";
    const uint8_t longer[] = "VistrelMarkVistrelMark";
    struct Case {
        const char* name;
        const uint8_t* data;
        uint32_t size;
        int32_t seen;
    } cases[] = {
        {"not terminated", exact, sizeof exact, 1},
        {"terminated", zero, sizeof zero, 1},
        {"size cuts the text", zero, 7, 0},
        {"longer than 16", longer, sizeof longer, 0},
        {"no data", nullptr, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry under test is the second in the list. The first is always complete, so the
        // outcome depends on the second alone.
        Hi264UserData second = {5, c.size, c.data, nullptr};
        Hi264UserData first = {5, sizeof zero, zero, &second};
        PictureDesc pic = {};
        pic.userData = &first;
        // The flag starts at the opposite of the expected value, so the check has to change it in
        // every case; a flag left alone fails.
        env.watermarkSeen = 1 - c.seen;
        env.watermarkMode = 1;
        CheckWatermark(env, pic);
        EXPECT_EQ(ShowWatermark(env), c.seen);
    }
}

}  // namespace
}  // namespace qdplay
