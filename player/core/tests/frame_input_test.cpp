/*
 * Drives a frame input entirely through fakes and checks what comes out at each end. Encoded
 * frames are built as byte buffers, handed to the input, and then leave by three ways: the waiting
 * queue, which the take step drains; the sound output, for audio met while taking; and file
 * writers, which record frames as they arrive. A fake host supplies the window, refusal and
 * capture answers and collects posted messages, while the fake writers share one event log, so the
 * order of opens, writes and closes across files can be compared as a list. Results often depend
 * on earlier calls, because queue, overflow mark, end-of-input mark and pending file switches
 * persist between them.
 */
#include "qdplay/frame_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hisi/hi_voice.h"

namespace qdplay {
namespace {

// Filled by position in FakeHost::Post, so the field order matters: the message comes last here
// although it is the second argument there.
struct Posted {
    uintptr_t window, wParam, lParam;
    uint32_t message;
};

// The flags are read at each call, so a test can change the host's answers between two frames.
struct FakeHost : StreamHost {
    bool window = true, refuses = false, capture = false;
    std::vector<Posted> posted;
    std::vector<std::string> traces;
    bool HasWindow() const override { return window; }
    bool RefusesFrames() const override { return refuses; }
    bool CaptureWaiting() const override { return capture; }
    void Post(uintptr_t w, uint32_t m, uintptr_t wp, uintptr_t lp) override { posted.push_back({w, wp, lp, m}); }
    void Trace(const char* t) override { traces.push_back(t); }
};

// Every writer appends to one log: "open:<path>", "kind:<k>", "<type><number>@<path>", "close:<path>".
struct WriterLog {
    std::vector<std::string> events;
    bool failOpen = false;
    // The default matches none of the frame numbers used here, so by default every write succeeds.
    uint32_t failFrame = UINT32_MAX;  // the number of the frame whose write fails
    // Left empty it fails nothing, because Close returns before the comparison when no path is
    // open.
    std::string failClose;            // the path whose completion fails
};

// The destructor closes too, so a writer dropped without an explicit Close still shows up in the
// log. Close clears the path, which keeps an explicit Close followed by destruction from being
// logged twice.
struct FakeWriter : IFileWriter {
    explicit FakeWriter(WriterLog* log) : log_(log) {}
    ~FakeWriter() override { Close(); }
    bool Open(const std::string& path) override {
        // Returns before the path is stored: a writer that failed to open logs neither an open
        // nor, later, a close.
        if (log_->failOpen) return false;
        path_ = path;
        log_->events.push_back("open:" + path);
        return true;
    }
    void SetKind(uint16_t kind) override { log_->events.push_back("kind:" + std::to_string(kind)); }
    bool WriteFrame(const NetFrameHeader& h, const uint8_t*) override {
        // A failed write leaves no event, so a lost frame is simply absent from the log.
        if (h.number == log_->failFrame) return false;
        log_->events.push_back(std::string(1, char(h.type)) + std::to_string(h.number) + "@" + path_);
        return true;
    }
    int Close() override {
        if (path_.empty()) return 0;
        log_->events.push_back("close:" + path_);
        // Compared before the path is cleared; the close is logged even when it is reported as
        // failed.
        const bool failed = path_ == log_->failClose;
        path_.clear();
        return failed ? -1 : 0;
    }
    WriterLog* log_;
    std::string path_;
};

struct FakeSound : ISoundOutput {
    std::vector<uint32_t> lengths;
    std::vector<uint8_t> codecs;
    void Play(const Frame& f) override {
        lengths.push_back(f.header.length);
        codecs.push_back(f.header.codec);
    }
};

// Builds header and payload in one contiguous buffer, as the input expects them. The whole buffer
// is filled first and the header copied over its start, so the fill value remains in the payload
// only.
std::vector<uint8_t> MakeFrame(uint8_t type, uint32_t number, uint32_t length, uint8_t fill = 0x5A) {
    NetFrameHeader h = MakeFrameHeader(type, length);
    h.number = number;
    std::vector<uint8_t> out(kFrameHeaderSize + length, fill);
    std::memcpy(out.data(), &h, sizeof h);
    return out;
}

// Five 168-byte voice frames of a 440 Hz-ish ramp, then tail bytes.
std::vector<uint8_t> MakeAudioFrame(uint32_t tail = 0) {
    // 840 is 5 voice frames of 168 bytes. Tail bytes keep the 0xEE fill, which lets a test
    // recognise them after decoding.
    std::vector<uint8_t> f = MakeFrame('A', 0, 840 + tail, 0xEE);
    f[5] = HI_VOICE_ADPCM;
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    // The encoder state is reset once and carried through all five frames, so a decoder has to run
    // through them in the same order with one state as well.
    HI_VOICE_EncReset(state.data(), HI_VOICE_ADPCM);
    for (int k = 0; k < 5; ++k) {
        int16_t pcm[320];
        // Samples stay within -2000 to 1999: for k = 0, i = 0 gives -2000 and i = 42 gives 4074 %
        // 4000 - 2000 = -1926. The k term makes the five frames differ.
        for (int i = 0; i < 320; ++i) pcm[i] = int16_t((i * 97 + k * 11) % 4000 - 2000);
        HI_VOICE_EncodeFrame(state.data(), pcm, f.data() + kFrameHeaderSize + k * 168, 320);
    }
    return f;
}

// The input is declared last and therefore destroyed first, while the log its writers append to
// and the host it points to still exist. The key is fetched through a lambda, so a test can set it
// after the input was built.
class FrameInputTest : public ::testing::Test {
protected:
    FakeHost host;
    WriterLog log;
    const AesDecryptor* key = nullptr;
    FrameInput input{&host, 50, [this] { return std::make_unique<FakeWriter>(&log); }, [this] { return key; }};

    int32_t In(const std::vector<uint8_t>& f) { return input.Input(f.data(), int32_t(f.size())); }
    // Empties the queue as a side effect. Audio does not appear in the string, since the take step
    // plays or drops it and goes on to the next frame.
    std::string Waiting() {  // types and numbers of the waiting frames, via the take step
        std::string s;
        while (FramePtr f = input.TakeNextFrame()) s += char(f->header.type) + std::to_string(f->header.number) + " ";
        return s;
    }
};

TEST_F(FrameInputTest, NullFrameMarksTheEndOfInputAndTheNextFrameClearsIt) {
    EXPECT_EQ(input.Input(nullptr, 0), kOk);
    EXPECT_TRUE(input.EndOfInput());
    EXPECT_EQ(In(MakeFrame('P', 1, 10)), kOk);
    EXPECT_FALSE(input.EndOfInput());
}

TEST_F(FrameInputTest, EndOfStreamIsPostedOnceWhenDrainedAndAWindowIsSet) {
    input.Input(nullptr, 0);
    EXPECT_FALSE(input.PostEndOfStream());  // no callback window
    input.SetCallbackMessage(0x77, 0x500, 9);
    In(MakeFrame('I', 1, 10));
    input.Input(nullptr, 0);
    EXPECT_FALSE(input.PostEndOfStream());  // a frame still waits
    Waiting();
    EXPECT_TRUE(input.PostEndOfStream());
    EXPECT_FALSE(input.PostEndOfStream());
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].wParam, kMsgEndOfStream);
    EXPECT_EQ(host.posted[0].lParam, 9u);
}

// The end-of-input mark is set before each case, which shows that a frame refused for its length
// or size is turned away before it can clear the mark.
TEST_F(FrameInputTest, RefusedFramesChangeNothing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        int32_t length;  // kOwnSize: the frame's size
        int32_t result;
        bool refused;  // for its length or size: the end of input stands
    };
    // A separate marker is needed because 0 means an unknown length and small negative values are
    // cases of their own.
    constexpr int32_t kOwnSize = INT32_MIN;
    std::vector<uint8_t> huge = MakeFrame('I', 0, 0);
    // The buffer holds just a header and is passed with length 0, so the claimed payload size
    // alone must cause the refusal, before any payload is read.
    reinterpret_cast<NetFrameHeader*>(huge.data())->length = kMaxPayload + 1;
    std::vector<uint8_t> lying = MakeFrame('I', 0, 10);
    // The claim is within the payload limit, so only the length argument can expose it. Treating
    // -1 as unknown would copy far beyond the 10 bytes present.
    reinterpret_cast<NetFrameHeader*>(lying.data())->length = kMaxPayload;
    // With a 40-byte header, 39 is one byte short of the header and 49 one byte short of header
    // plus 10 payload bytes. A frame of unknown type is ignored with kOk, not reported as an
    // error.
    const Case cases[] = {
        {"type X", MakeFrame('X', 0, 10), kOwnSize, kOk, false},
        {"payload above 1 MiB", huge, 0, kFail, true},
        {"length below the header", MakeFrame('I', 0, 10), 39, kInvalidArg, true},
        {"length below header plus payload", MakeFrame('I', 0, 10), 49, kInvalidArg, true},
        {"negative length, the header claiming more than the buffer", lying, -1, kInvalidArg, true},
        {"negative length of a whole frame", MakeFrame('I', 0, 10), -50, kInvalidArg, true},
        {"audio with no sound and no recording", MakeAudioFrame(), kOwnSize, kFail, false},
    };
    for (const Case& c : cases) {
        int32_t len = c.length == kOwnSize ? int32_t(c.frame.size()) : c.length;
        input.Input(nullptr, 0);
        EXPECT_EQ(input.Input(c.frame.data(), len), c.result) << c.name;
        EXPECT_EQ(input.Count(), 0) << c.name;
        if (c.refused) EXPECT_TRUE(input.EndOfInput()) << c.name << ": end of input";
    }
    EXPECT_EQ(In(MakeFrame('I', 0, 10)), kOk) << "exact length";
    EXPECT_EQ(input.Input(MakeFrame('I', 0, 10).data(), 0), kOk) << "length 0 is unknown";
}

TEST_F(FrameInputTest, FramesWithoutAWindowAreRecordedButNotQueued) {
    host.window = false;
    ASSERT_EQ(input.StartRecord("a.avi", 2, 0), kOk);
    EXPECT_EQ(In(MakeFrame('I', 1, 10)), kOk);
    EXPECT_EQ(input.Count(), 0);
    EXPECT_EQ(log.events.back(), "I1@a.avi");
}

TEST_F(FrameInputTest, AWindowlessCaptureGetsVideoQueued) {
    host.window = false;
    host.capture = true;
    In(MakeFrame('P', 1, 10));
    EXPECT_EQ(input.Count(), 1);
}

TEST_F(FrameInputTest, ARefusingMemberFailsTheFrame) {
    host.refuses = true;
    EXPECT_EQ(In(MakeFrame('I', 1, 10)), kFail);
    EXPECT_EQ(input.Count(), 0);
}

TEST_F(FrameInputTest, QueuedCopiesCarryZeroPaddingAndLeaveTheCallersBufferAlone) {
    std::vector<uint8_t> f = MakeFrame('I', 3, 100, 0xAB);
    In(f);
    std::fill(f.begin(), f.end(), 0);  // the caller reuses its buffer at once
    FramePtr got = input.TakeNextFrame();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->header.number, 3u);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(got->payload[i], 0xAB);
    for (size_t i = 100; i < 100 + kPayloadPadding; ++i) ASSERT_EQ(got->payload[i], 0);
}

// The queue holds no key frame to stop at, so all 50 go. The new frame is still queued:
// kOutOfMemory reports that older frames were lost, not that this one was refused.
TEST_F(FrameInputTest, FiftyPFramesAreAllDroppedForTheNext) {
    for (uint32_t i = 0; i < 50; ++i) ASSERT_EQ(In(MakeFrame('P', i, 4)), kOk);
    EXPECT_EQ(In(MakeFrame('P', 50, 4)), kOutOfMemory);
    EXPECT_EQ(input.Count(), 1);
    EXPECT_TRUE(input.Overflow());
    EXPECT_EQ(Waiting(), "P50 ");
}

// A tenth of the limit of 50 is 5. Dropping from the oldest reaches I47 with 4 frames waiting (47
// to 50), fewer than 5, and stops there; P51 then makes 5. The picture can thus restart from a key
// frame.
TEST_F(FrameInputTest, DroppingStopsAtAKeyFrameOnceFewerThanATenthWait) {
    for (uint32_t i = 1; i <= 50; ++i) In(MakeFrame(i == 47 ? 'I' : 'P', i, 4));
    EXPECT_EQ(In(MakeFrame('P', 51, 4)), kOutOfMemory);
    EXPECT_EQ(input.Count(), 5);
    EXPECT_EQ(Waiting(), "I47 P48 P49 P50 P51 ");
}

TEST_F(FrameInputTest, LimitZeroKeepsTheFrameAndReportsOverflow) {
    EXPECT_EQ(input.SetLimit(-1), kInvalidArg);
    EXPECT_EQ(input.Limit(), 50);
    EXPECT_EQ(input.SetLimit(0), kOk);
    // With nothing waiting there is nothing to drop, yet the limit counts as reached. The queue
    // can therefore hold one frame more than its limit.
    EXPECT_EQ(In(MakeFrame('I', 1, 4)), kOutOfMemory);
    EXPECT_EQ(input.Count(), 1);
}

TEST_F(FrameInputTest, DrainedBelowHalfAfterOverflowPostsOnce) {
    input.SetCallbackMessage(0x1234, 0x401, 0xBEEF);
    input.SetLimit(10);
    for (uint32_t i = 0; i < 11; ++i) In(MakeFrame('P', i, 4));  // the 11th overflows
    ASSERT_TRUE(input.Overflow());
    // Raising the limit does not clear the overflow. It moves the half mark to 25 and makes room
    // for 29 more frames on top of the one that survived.
    input.SetLimit(50);
    for (uint32_t i = 0; i < 29; ++i) In(MakeFrame('P', 100 + i, 4));
    ASSERT_EQ(input.Count(), 30);
    for (int i = 0; i < 6; ++i) input.TakeNextFrame();  // 30 down to 25 waiting at each look: not below half
    EXPECT_TRUE(host.posted.empty());
    // This call finds 24 waiting and posts; the next one must not post again, because the overflow
    // mark is cleared with the message.
    input.TakeNextFrame();  // 24 waiting
    input.TakeNextFrame();
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].window, 0x1234u);
    EXPECT_EQ(host.posted[0].message, 0x401u);
    EXPECT_EQ(host.posted[0].wParam, kMsgDrained);
    EXPECT_EQ(host.posted[0].lParam, 0xBEEFu);
    EXPECT_FALSE(input.Overflow());
}

TEST_F(FrameInputTest, AudioIsDecodedToPcmOnInput) {
    FakeSound sound;
    input.SetSoundOutput(&sound);
    std::vector<uint8_t> f = MakeAudioFrame(7);
    // Kept to show that decoding works on a copy and leaves the caller's buffer as it was.
    const std::vector<uint8_t> before = f;
    EXPECT_EQ(In(f), kOk);
    EXPECT_EQ(f, before);
    ASSERT_EQ(input.Count(), 1);
    EXPECT_EQ(input.TakeNextFrame(), nullptr);  // audio goes to the sound output
    ASSERT_EQ(sound.lengths.size(), 1u);
    // The 840 coded bytes become 5 x 320 samples of 2 bytes, 3200 in all, and the 7 tail bytes
    // follow unchanged.
    EXPECT_EQ(sound.lengths[0], 3200u + 7);
    EXPECT_EQ(sound.codecs[0], 0) << "the copy is PCM, not the voice codec's";
}

TEST_F(FrameInputTest, AudioDecodingMatchesTheVoiceCodecAndKeepsTheTail) {
    ASSERT_EQ(input.StartRecord("a.avi", 2, 0), kOk);
    // The input creates its writer through the factory, so the test cannot reach it directly; the
    // writer copies header and payload out through pointers set there.
    struct Capture : IFileWriter {
        std::vector<uint8_t>* out;
        NetFrameHeader* header;
        bool Open(const std::string&) override { return true; }
        void SetKind(uint16_t) override {}
        bool WriteFrame(const NetFrameHeader& h, const uint8_t* p) override {
            *header = h;
            out->assign(p, p + h.length);
            return true;
        }
        int Close() override { return 0; }
    };
    std::vector<uint8_t> got;
    NetFrameHeader gotHeader{};
    FakeHost h2;
    FrameInput in2(
        &h2, 50,
        [&] {
            auto c = std::make_unique<Capture>();
            c->out = &got;
            c->header = &gotHeader;
            return c;
        },
        [] { return nullptr; });
    ASSERT_EQ(in2.StartRecord("b.avi", 2, 1), kOk);
    std::vector<uint8_t> f = MakeAudioFrame(3);
    ASSERT_EQ(in2.Input(f.data(), int32_t(f.size())), kOk);
    ASSERT_EQ(got.size(), 3203u);
    EXPECT_EQ(gotHeader.subFrameLength, 640);
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    // An independent decoder run over the same bytes gives the expected samples. Its state also
    // runs on across the five frames, and each one must fill 640 bytes of the recorded payload.
    HI_VOICE_DecReset(state.data(), HI_VOICE_ADPCM);
    for (int k = 0; k < 5; ++k) {
        int16_t pcm[320];
        int32_t n = 0;
        ASSERT_EQ(HI_VOICE_DecodeFrame(state.data(), f.data() + kFrameHeaderSize + k * 168, pcm, &n), 0);
        EXPECT_EQ(std::memcmp(got.data() + k * 640, pcm, 640), 0) << k;
    }
    EXPECT_EQ(got[3200], 0xEE);
}

TEST_F(FrameInputTest, BadAudioIsRefused) {
    FakeSound sound;
    input.SetSoundOutput(&sound);
    // One byte short of five voice frames.
    std::vector<uint8_t> shortAudio = MakeFrame('A', 0, 839);
    EXPECT_EQ(In(shortAudio), kFail);
    std::vector<uint8_t> garbage = MakeAudioFrame();
    // The first two voice frames are still decodable, but one bad frame refuses the whole audio
    // frame; nothing of it is queued.
    garbage[kFrameHeaderSize + 2 * 168] = 0x99;  // third voice frame's header
    EXPECT_EQ(In(garbage), kFail);
    EXPECT_EQ(input.Count(), 0);
}

TEST_F(FrameInputTest, AudioIsDroppedWhenTheSoundClosedMeanwhile) {
    FakeSound sound;
    input.SetSoundOutput(&sound);
    In(MakeAudioFrame());
    In(MakeFrame('P', 1, 4));
    // The audio was accepted while the sound was open and is already queued, so the output has to
    // be checked again when the frame is taken.
    input.SetSoundOutput(nullptr);
    EXPECT_EQ(Waiting(), "P1 ");
    EXPECT_TRUE(sound.lengths.empty());
}

// The windowless capture holds the sound: audio is dropped while the output stays open.
TEST_F(FrameInputTest, HeldSoundDropsAudioAndKeepsTheOutput) {
    FakeSound sound;
    input.SetSoundOutput(&sound);
    input.HoldSound(true);
    In(MakeAudioFrame());
    In(MakeFrame('P', 1, 4));
    EXPECT_EQ(Waiting(), "P1 ");
    EXPECT_TRUE(sound.lengths.empty());
    EXPECT_TRUE(input.SoundOpen());
    input.HoldSound(false);
    In(MakeAudioFrame());
    EXPECT_EQ(Waiting(), "");
    // One, not two: audio that came while the sound was held is lost, not played after the
    // release.
    EXPECT_EQ(sound.lengths.size(), 1u);
}

TEST_F(FrameInputTest, ScrambledFramesAreDescrambledWhenTaken) {
    const AesKey k = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    AesDecryptor aes(k);
    key = &aes;
    struct Case {
        uint32_t length;
        bool changed;
    };
    for (Case c : {Case{40, false}, Case{63, false}, Case{64, true}, Case{200, true}}) {
        std::vector<uint8_t> f = MakeFrame('I', 0, c.length, 0x33);
        // Sets bit 7 of the flags, the scrambled mark, which must be gone from the taken frame
        // even when the payload was too short to change.
        f[6] = 0x80;
        In(f);
        FramePtr got = input.TakeNextFrame();
        ASSERT_TRUE(got) << c.length;
        EXPECT_EQ(got->header.flags, 0) << c.length;
        std::vector<uint8_t> expect(f.begin() + kFrameHeaderSize, f.end());
        // Only the first 64 bytes, four 16-byte blocks, are decrypted. At length 200 bytes 64 to
        // 199 stay as they came, and a payload of 63 bytes is left alone entirely.
        if (c.changed)
            for (int b = 0; b < 4; ++b) aes.DecryptBlock(expect.data() + 16 * b);
        EXPECT_EQ(std::vector<uint8_t>(got->payload.get(), got->payload.get() + c.length), expect) << c.length;
    }
    // The decryptor is local to this test while the fixture's input lives on, so the pointer is
    // withdrawn before it dangles.
    key = nullptr;
}

TEST_F(FrameInputTest, WithoutAKeyScrambledFramesAreDroppedAndTracedOnce) {
    for (uint32_t i = 0; i < 2; ++i) {
        std::vector<uint8_t> f = MakeFrame('I', i, 64);
        f[6] = 0x80;
        In(f);
    }
    // Below 64 bytes nothing is encrypted, so this frame can be taken without a key.
    std::vector<uint8_t> shortOne = MakeFrame('P', 5, 10);
    shortOne[6] = 0x80;
    In(shortOne);
    EXPECT_EQ(Waiting(), "P5 ");
    EXPECT_LE(host.traces.size(), 1u);
}

TEST_F(FrameInputTest, StartingARecordingWritesTheWaitingFramesToItOnly) {
    In(MakeFrame('I', 1, 4));
    ASSERT_EQ(input.StartRecord("a.avi", 1, 0), kOk);
    In(MakeFrame('P', 2, 4));
    // Both frames are still waiting, since recording does not take them from the queue. The new
    // file gets both, and the first file does not get them a second time.
    ASSERT_EQ(input.StartRecord("b.avi", 2, 1), kOk);
    EXPECT_EQ(input.StartRecord("c.avi", 2, 1), kOk) << "already on: nothing changes";
    const std::vector<std::string> expect = {"open:a.avi", "kind:1", "I1@a.avi", "P2@a.avi",
                                             "open:b.avi", "kind:2", "I1@b.avi", "P2@b.avi"};
    EXPECT_EQ(log.events, expect);
    EXPECT_EQ(input.RecordType(), 2);
}

TEST_F(FrameInputTest, RecordCallsRefuseBadArguments) {
    const std::string longPath(260, 'x');
    // The longest path accepted has 259 characters; 260 are refused.
    const std::string okPath(259, 'x');
    EXPECT_EQ(input.StartRecord("a.avi", 2, 2), kInvalidArg);
    EXPECT_EQ(input.StartRecord(nullptr, 2, 0), kInvalidArg);
    EXPECT_EQ(input.StartRecord(longPath.c_str(), 2, 0), kInvalidArg);
    EXPECT_EQ(input.SwitchRecord(longPath.c_str(), 2, 0), kInvalidArg);
    EXPECT_EQ(input.SwitchRecord("a.avi", 2, 7), kInvalidArg);
    EXPECT_EQ(input.StopRecord(2), kInvalidArg);
    EXPECT_EQ(input.StartRecord("a.avi", 3, 0), kOutOfMemory);
    log.failOpen = true;
    EXPECT_EQ(input.StartRecord("a.avi", 2, 0), kFail);
    EXPECT_FALSE(input.Recording(0));
    log.failOpen = false;
    EXPECT_EQ(input.StartRecord(okPath.c_str(), 2, 0), kOk);
    EXPECT_EQ(input.StopRecord(1), kOk) << "stopping what is off";
}

TEST_F(FrameInputTest, ASwitchHappensAtTheNextKeyFrame) {
    ASSERT_EQ(input.StartRecord("a.avi", 2, 0), kOk);
    EXPECT_EQ(input.SwitchRecord("b.avi", 1, 0), kOk);
    EXPECT_EQ(input.SwitchRecord("c.avi", 1, 0), kFail) << "second switch before a key frame";
    EXPECT_EQ(input.SwitchRecord("c.avi", 3, 1), kFail) << "kind 3";
    In(MakeFrame('P', 1, 4));
    // The pending switch is carried out here: the new file opens before the old one closes, and
    // this key frame becomes its first, so the new file can be decoded from its start. P1 still
    // went to the old file.
    In(MakeFrame('I', 2, 4));
    In(MakeFrame('P', 3, 4));
    EXPECT_EQ(input.StopRecord(0), kOk);
    const std::vector<std::string> expect = {"open:a.avi", "kind:2",   "P1@a.avi", "open:b.avi", "close:a.avi",
                                             "kind:1",     "I2@b.avi", "P3@b.avi", "close:b.avi"};
    EXPECT_EQ(log.events, expect);
    EXPECT_EQ(input.RecordType(), 1);
}

TEST_F(FrameInputTest, ASwitchWhoseFileDoesNotOpenKeepsTheOldFile) {
    ASSERT_EQ(input.StartRecord("a.avi", 2, 0), kOk);
    ASSERT_EQ(input.SwitchRecord("b.avi", 2, 0), kOk);
    // Set only now because SwitchRecord merely notes the path; the file is opened when the key
    // frame arrives. As the old file is not closed until the new one is open, it can go on.
    log.failOpen = true;
    In(MakeFrame('I', 1, 4));
    log.failOpen = false;
    EXPECT_EQ(log.events.back(), "I1@a.avi");
    EXPECT_EQ(input.SwitchRecord("b.avi", 2, 0), kOk) << "the failed switch is no longer pending";
}

// A recording that could not write a frame or complete a file (also one it switched away
// from) fails its stop; the frames written by the input and passed on by a file instance
// alike. The next recording starts without the failure.
TEST_F(FrameInputTest, StoppingARecordingThatLostAFrameOrAFileFails) {
    struct Case {
        const char* name;
        uint32_t failFrame;
        const char* failClose;
        int32_t stopped;
    } cases[] = {
        {"nothing fails", UINT32_MAX, "", kOk},
        {"a frame of the first file", 2, "", kFail},
        {"a frame of the second file", 5, "", kFail},
        {"the first file's completion", UINT32_MAX, "a.avi", kFail},
        {"the second file's completion", UINT32_MAX, "b.avi", kFail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, so the log pointer that the writer factory hands out stays valid
        // while events and failures start afresh.
        log = WriterLog();
        log.failFrame = c.failFrame;
        log.failClose = c.failClose;
        ASSERT_EQ(input.StartRecord("a.avi", 2, 0), kOk);
        In(MakeFrame('I', 1, 4));
        In(MakeFrame('P', 2, 4));
        ASSERT_EQ(input.SwitchRecord("b.avi", 2, 0), kOk);
        In(MakeFrame('I', 3, 4));
        const std::vector<uint8_t> read = MakeFrame('P', 5, 4);
        Frame frame;
        std::memcpy(&frame.header, read.data(), sizeof frame.header);
        // The payload is allocated with its padding and zeroed by the trailing parentheses,
        // matching the form of frames that the input makes itself.
        frame.payload.reset(new uint8_t[4 + kPayloadPadding]());
        EXPECT_EQ(input.PassOn(frame), c.failFrame != 5) << "a frame of a file instance";
        EXPECT_EQ(input.StopRecord(0), c.stopped);
        // A stop that reports a failure still closes the current file.
        EXPECT_EQ(log.events.back(), "close:b.avi");
        // Frames left in the queue would be written to a.avi when the next case starts its
        // recording, so it is drained first.
        Waiting();
    }
    ASSERT_EQ(input.StartRecord("c.avi", 2, 0), kOk);
    EXPECT_EQ(input.StopRecord(0), kOk);
}

TEST_F(FrameInputTest, RecordTypeTakesOnlyKindsOneAndTwo) {
    EXPECT_EQ(input.RecordType(), 2);
    // A refused kind returns 0 and leaves the current one in place, whereas an accepted kind is
    // returned itself.
    EXPECT_EQ(input.SetRecordType(3), 0);
    EXPECT_EQ(input.SetRecordType(0), 0);
    EXPECT_EQ(input.SetRecordType(1), 1);
    EXPECT_EQ(input.RecordType(), 1);
}

}  // namespace
}  // namespace qdplay
