// The stand-in DLLs as their callers meet them: loaded by name beside the program, called
// through their exports with the stack checked after every call.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "hisi/hi_h264dec.h"
#include "hisi/hi_voice.h"
#include "media.h"
#include "stack_check.h"

using namespace hisi_test;

namespace {

using CreateFn = HI_HDL(HI_CALL*)(const Hi264DecAttr*);
using FrameFn = int32_t(HI_CALL*)(HI_HDL, const uint8_t*, uint32_t, uint64_t, PictureDesc*, uint32_t);
using DestroyFn = void(HI_CALL*)(HI_HDL);
using ControlFn = int32_t(HI_CALL*)(int32_t, int32_t, int32_t, Hi264DecCounts*);

// A missing export is recorded as a failure, but nullptr is still returned, so callers must test
// the pointer before using it.
template <class F>
F Proc(HMODULE m, const char* name) {
    // The step through void* avoids a direct cast between unrelated function pointer types, which
    // compilers may warn about.
    F f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    EXPECT_NE(f, nullptr) << name;
    return f;
}

const char kKey[8] = {'V', 'S', 'T', 'R', 'E', 'L', 0, 0};
// The 8 is the length of kKey and must change with it. The malformed-key test passes 6 here and
// expects a refusal.
const Hi264UserKey kUserKey = {0, 8, kKey, 0};

// Owns the loaded module for its lifetime. Handles must be destroyed before this object goes,
// because the code that destroys them is unloaded with it.
struct DecoderDll {
    explicit DecoderDll(const wchar_t* name) {
        module = LoadLibraryW(name);
        EXPECT_NE(module, nullptr) << "error " << GetLastError();
        // On a failed load the function pointers stay null, which ok() then reports.
        if (!module) return;
        create = Proc<CreateFn>(module, "Hi264DecCreate");
        frame = Proc<FrameFn>(module, "Hi264DecFrame");
        destroy = Proc<DestroyFn>(module, "Hi264DecDestroy");
        control = Proc<ControlFn>(module, "Hi264DecTestControl");
    }
    ~DecoderDll() {
        if (module) FreeLibrary(module);
    }
    // The wrappers below call through these pointers unchecked, so each test asserts this first.
    bool ok() const { return create && frame && destroy && control; }

    // Each call checks the stack; a failure is a test failure.
    HI_HDL Create(const Hi264DecAttr* attr) {
        // Starts as false, so the expectation holds only if CallCdecl reports a balanced stack.
        bool balanced = false;
        HI_HDL h = rig::CallCdecl(create, &balanced, attr);
        EXPECT_TRUE(balanced) << "Hi264DecCreate";
        return h;
    }
    int32_t Frame(HI_HDL h, const uint8_t* data, uint32_t length, PictureDesc* out) {
        bool balanced = false;
        // The casts give the constants the widths FrameFn declares, 64 and 32 bits, which matters
        // when the argument bytes on the stack are checked.
        int32_t r = rig::CallCdecl(frame, &balanced, h, data, length, uint64_t(0), out, uint32_t(0));
        EXPECT_TRUE(balanced) << "Hi264DecFrame";
        return r;
    }
    void Destroy(HI_HDL h) {
        bool balanced = false;
        rig::CallCdecl(destroy, &balanced, h);
        EXPECT_TRUE(balanced) << "Hi264DecDestroy";
    }
    int32_t Control(int32_t op, int32_t value, int32_t value2, Hi264DecCounts* counts) {
        bool balanced = false;
        int32_t r = rig::CallCdecl(control, &balanced, op, value, value2, counts);
        EXPECT_TRUE(balanced) << "Hi264DecTestControl";
        return r;
    }

    HMODULE module = nullptr;
    CreateFn create = nullptr;
    FrameFn frame = nullptr;
    DestroyFn destroy = nullptr;
    ControlFn control = nullptr;
};

struct Variant {
    const wchar_t* dll;
    Hi264DecAttr attr;
};
// Tests pick entries by position: 0 is the plain DLL, 1 the watermark DLL with its key. Keep the
// order.
const Variant kVariants[] = {
    {L"hi_h264dec_w.dll", {0, 0, 22, 18, 6, 0, nullptr, 0}},
    {L"hi_h264dec_w1.dll", {0, 0, 22, 18, 16, 3, &kUserKey, 0}},
};

// GetModuleHandleW looks up modules already in the process and loads nothing, so the check cannot
// itself cause what it looks for.
bool FfmpegDllsLoaded() { return GetModuleHandleW(L"avcodec-59.dll") || GetModuleHandleW(L"avutil-57.dll"); }

}  // namespace

TEST(DecoderDlls, LoadWithoutFfmpegsDllsAndDecodeAClip) {
    for (const Variant& v : kVariants) {
        // Comparing pointers is enough, since v refers to an element of kVariants itself.
        SCOPED_TRACE(testing::Message() << "dll " << (v.dll == kVariants[0].dll ? "w" : "w1"));
        DecoderDll dll(v.dll);
        ASSERT_TRUE(dll.ok());
        EXPECT_FALSE(FfmpegDllsLoaded());
        HI_HDL h = dll.Create(&v.attr);
        ASSERT_NE(h, nullptr);
        // The clip is split into access units, and the lambda passes each one to this DLL's frame
        // call.
        std::vector<Picture> pictures = DecodeUnits(AccessUnits(ReadMedia("cif.h264")),
            [&](const uint8_t* d, uint32_t n, PictureDesc* out) { return dll.Frame(h, d, n, out); });
        ASSERT_EQ(pictures.size(), 20u);
        EXPECT_EQ(pictures[0].width, 352u);
        // EXPECT_TRUE on the comparison prints the short message on a mismatch, where EXPECT_EQ
        // would try to print the picture data.
        EXPECT_TRUE(Frames(pictures) == ReadMedia("cif.yuv")) << "pictures differ from ffmpeg's";
        dll.Destroy(h);
    }
}

TEST(DecoderDlls, InterlacedClipComesInFieldsAndWatermarkDllReportsUserData) {
    DecoderDll dll(L"hi_h264dec_w1.dll");
    ASSERT_TRUE(dll.ok());
    HI_HDL h = dll.Create(&kVariants[1].attr);
    ASSERT_NE(h, nullptr);
    std::vector<Picture> fields = DecodeUnits(AccessUnits(ReadMedia("d1_interlaced.h264")),
        [&](const uint8_t* d, uint32_t n, PictureDesc* out) { return dll.Frame(h, d, n, out); });
    ASSERT_EQ(fields.size(), 16u);
    // The second output is the bottom field, so the 16 outputs are single fields and not whole
    // frames.
    EXPECT_EQ(fields[1].flag, uint32_t(HI_PICTURE_BOTTOM_FIELD));
    EXPECT_TRUE(Frames(fields) == ReadMedia("d1_interlaced.yuv"));
    dll.Destroy(h);

    // A fresh handle keeps decoder state of the interlaced clip out of this one.
    h = dll.Create(&kVariants[1].attr);
    std::vector<Picture> marked = DecodeUnits(AccessUnits(ReadMedia("watermark2.h264")),
        [&](const uint8_t* d, uint32_t n, PictureDesc* out) { return dll.Frame(h, d, n, out); });
    ASSERT_FALSE(marked.empty());
    // The terminating zero is part of the reported data, so it is appended explicitly: 11
    // characters plus one make 12 bytes.
    std::string mark = std::string("VistrelMark") + '\0';
    EXPECT_EQ(marked[0].userData, (std::vector<std::string>{mark, mark}));
    dll.Destroy(h);
}

TEST(DecoderDlls, ControlEntryForcesResultsAndCountsHandles) {
    DecoderDll dll(L"hi_h264dec_w.dll");
    ASSERT_TRUE(dll.ok());
    // The counts checked below are absolute, so anything counted earlier in this process has to be
    // cleared first.
    ASSERT_EQ(dll.Control(HI_TEST_RESET, 0, 0, nullptr), 0);
    std::vector<Bytes> units = AccessUnits(ReadMedia("cif.h264"));
    HI_HDL h = dll.Create(&kVariants[0].attr);
    ASSERT_NE(h, nullptr);
    PictureDesc out;
    // A forced result lasts for one call: the next Frame returns -9, and the one after it returns
    // HI_H264DEC_OK without being reset.
    ASSERT_EQ(dll.Control(HI_TEST_FORCE_RESULT, -9, 0, nullptr), 0);
    EXPECT_EQ(dll.Frame(h, units[0].data(), uint32_t(units[0].size()), &out), -9);
    ASSERT_EQ(dll.Control(HI_TEST_FORCE_SIZE, 10001, 0, nullptr), 0);
    ASSERT_EQ(dll.Frame(h, units[0].data(), uint32_t(units[0].size()), &out), HI_H264DEC_OK);
    EXPECT_EQ(out.width, 10001u);
    // Makes the next Create fail. That attempt is not counted, which is why created is still 1
    // below.
    ASSERT_EQ(dll.Control(HI_TEST_FAIL_CREATE, 0, 0, nullptr), 0);
    EXPECT_EQ(dll.Create(&kVariants[0].attr), nullptr);

    Hi264DecCounts c{};
    ASSERT_EQ(dll.Control(HI_TEST_READ_COUNTS, 0, 0, &c), 0);
    EXPECT_EQ(c.created, 1u);
    EXPECT_EQ(c.live, 1u);
    dll.Destroy(h);
    // The second Destroy is deliberate. It must count as a bad handle and leave destroyed at 1 and
    // live at 0.
    dll.Destroy(h);
    ASSERT_EQ(dll.Control(HI_TEST_READ_COUNTS, 0, 0, &c), 0);
    EXPECT_EQ(c.destroyed, 1u);
    EXPECT_EQ(c.live, 0u);
    EXPECT_EQ(c.badHandles, 1u);
}

TEST(DecoderDlls, WatermarkDllRefusesAMalformedUserKey) {
    DecoderDll dll(L"hi_h264dec_w1.dll");
    ASSERT_TRUE(dll.ok());
    const Hi264UserKey badLength = {0, 6, kKey, 0};
    // Copies the watermark DLL's settings so that the key is the one thing that differs from a
    // working Create.
    Hi264DecAttr attr = kVariants[1].attr;
    attr.userKey = &badLength;
    EXPECT_EQ(dll.Create(&attr), nullptr);
    attr.userKey = nullptr;
    EXPECT_EQ(dll.Create(&attr), nullptr);
    // The plain DLL does not look at a key.
    DecoderDll plain(L"hi_h264dec_w.dll");
    // attr still has a null key here, which the watermark DLL has just refused.
    HI_HDL h = plain.Create(&attr);
    EXPECT_NE(h, nullptr);
    plain.Destroy(h);
}

TEST(VoiceDll, EncodesAndDecodesAToneThroughItsCalls) {
    HMODULE m = LoadLibraryW(L"lib_VoiceEngine_dll.dll");
    ASSERT_NE(m, nullptr);
    auto version = Proc<int32_t(HI_CALL*)(char*, int32_t)>(m, "HI_VOICE_GetVersion");
    auto encReset = Proc<int32_t(HI_CALL*)(void*, int32_t)>(m, "HI_VOICE_EncReset");
    auto decReset = Proc<int32_t(HI_CALL*)(void*, int32_t)>(m, "HI_VOICE_DecReset");
    auto encode = Proc<int32_t(HI_CALL*)(void*, const int16_t*, uint8_t*, int32_t)>(m, "HI_VOICE_EncodeFrame");
    auto decode = Proc<int32_t(HI_CALL*)(void*, const uint8_t*, int16_t*, int32_t*)>(m, "HI_VOICE_DecodeFrame");
    auto tcReset = Proc<int32_t(HI_CALL*)(void*, int32_t, int32_t)>(m, "HI_VOICE_TransCodeReset");
    auto tcFrame = Proc<int32_t(HI_CALL*)(void*, const uint8_t*, uint8_t*, int32_t*)>(m, "HI_VOICE_TransCodeFrame");
    ASSERT_TRUE(version && encReset && decReset && encode && decode && tcReset && tcFrame);

    bool balanced = false;
    // Reads the shared flag by reference, so it must run right after the call it names, before
    // another call overwrites it.
    auto check = [&](const char* call) { EXPECT_TRUE(balanced) << call; };
    char text[64] = {};
    EXPECT_EQ(rig::CallCdecl(version, &balanced, text, int32_t(sizeof text)), HI_VOICE_OK);
    check("GetVersion");
    EXPECT_NE(text[0], 0);

    // Each direction needs its own block, because a reset marks the block for encoding or for
    // decoding and the other direction rejects it.
    std::vector<uint8_t> enc(HI_VOICE_STATE_SIZE), dec(HI_VOICE_STATE_SIZE);
    EXPECT_EQ(rig::CallCdecl(encReset, &balanced, enc.data(), int32_t(3)), HI_VOICE_OK);
    check("EncReset");
    EXPECT_EQ(rig::CallCdecl(decReset, &balanced, dec.data(), int32_t(3)), HI_VOICE_OK);
    check("DecReset");

    Bytes raw = ReadMedia("tone.raw");
    // Halving drops an odd last byte, so the copy below takes its size from tone and not from raw.
    std::vector<int16_t> tone(raw.size() / 2);
    std::memcpy(tone.data(), raw.data(), tone.size() * 2);
    double signal = 0, noise = 0;
    // Walks whole frames; a remainder shorter than 320 samples is left out, as the encoder takes
    // no partial frame.
    for (size_t at = 0; at + HI_VOICE_FRAME_SAMPLES <= tone.size(); at += HI_VOICE_FRAME_SAMPLES) {
        uint8_t frame[HI_VOICE_FRAME_BYTES];
        ASSERT_EQ(rig::CallCdecl(encode, &balanced, enc.data(), &tone[at], frame, int32_t(320)), HI_VOICE_OK);
        check("EncodeFrame");
        int16_t pcm[HI_VOICE_FRAME_SAMPLES];
        int32_t n = 0;
        ASSERT_EQ(rig::CallCdecl(decode, &balanced, dec.data(), static_cast<const uint8_t*>(frame), pcm, &n),
                  HI_VOICE_OK);
        check("DecodeFrame");
        ASSERT_EQ(n, HI_VOICE_FRAME_SAMPLES);
        for (int i = 0; i < n; ++i) {
            double d = double(tone[at + i]) - pcm[i];
            signal += double(tone[at + i]) * tone[at + i];
            noise += d * d;
        }
    }
    // 27 dB means the signal energy is about 500 times the error energy, summed over all frames.
    // With no frames at all the ratio is 0 / 0, a NaN, and the check fails.
    EXPECT_GE(10 * std::log10(signal / noise), 27.0);

    int32_t length = 1;
    EXPECT_NE(rig::CallCdecl(tcReset, &balanced, enc.data(), int32_t(3), int32_t(1)), HI_VOICE_OK);
    check("TransCodeReset");
    // Null buffers are fine here because the call returns its error before looking at them. The
    // casts give the template typed pointers.
    EXPECT_NE(rig::CallCdecl(tcFrame, &balanced, enc.data(), static_cast<const uint8_t*>(nullptr),
                             static_cast<uint8_t*>(nullptr), &length),
              HI_VOICE_OK);
    check("TransCodeFrame");
    FreeLibrary(m);
}
