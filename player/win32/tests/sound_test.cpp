// Sound output, two-way talk and the mixer exports: under Wine through its one sound device
// (ALSA's file plugin: what is played lands in the file VISTREL_SOUND_FILE names; capture
// gives silence), and with the fake device where captured content or mixer values matter.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dual_talk.h"
#include "file_play.h"
#include "fake_wave.h"
#include "hisi/hi_voice.h"
#include "play_instance.h"
#include "qdplay/qdplay.h"
#include "rec_fixture.h"
#include "sound_output.h"
#include "vistrel/high_place.h"
#include "wave_api.h"
#include "winrig.h"

namespace qdplay {
namespace {

// Samples without runs of 16 or more zeros: the silence Wine plays while the device runs dry
// (before, between and after what was queued, in 10 ms steps).
std::vector<int16_t> WithoutSilence(const std::vector<int16_t>& samples) {
    std::vector<int16_t> kept;
    size_t i = 0;
    while (i < samples.size()) {
        size_t run = 0;
        while (i + run < samples.size() && samples[i + run] == 0) ++run;
        // A run of zeros shorter than 16 samples stays, because a tone itself crosses zero: 15
        // zeros in a row are kept, 16 are dropped. Tests pass the expected samples through the
        // same filter where these may hold longer runs, so both sides of the comparison lose the
        // same silence.
        if (run >= 16) {
            i += run;
        } else if (run > 0) {
            kept.insert(kept.end(), samples.begin() + i, samples.begin() + i + run);
            i += run;
        } else {
            kept.push_back(samples[i++]);
        }
    }
    return kept;
}

// The sound file named by VISTREL_SOUND_FILE, as a Windows path; empty when unset.
std::string SoundFile() {
    char unixPath[1024] = {};
    if (!GetEnvironmentVariableA("VISTREL_SOUND_FILE", unixPath, sizeof unixPath)) return {};
    // Wine shows the Unix root as drive Z:, so /tmp/a.raw becomes Z:\tmp\a.raw after the slashes
    // are turned.
    std::string path = std::string("Z:") + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Empties the sound file, so that Played() holds only what a test plays after it. A device
// that is still open writes on at its old offset: the hole before reads as silence.
void ClearPlayed() {
    const std::string path = SoundFile();
    // Opening for writing cuts the file to length 0, and nothing needs to be written. With the
    // variable unset the path is empty, no file is opened and the call does nothing.
    if (FILE* f = path.empty() ? nullptr : fopen(path.c_str(), "wb")) fclose(f);
}

// What was played: the sound file named by VISTREL_SOUND_FILE, without silence.
std::vector<int16_t> Played() {
    const std::string path = SoundFile();
    std::vector<int16_t> samples;
    // The file is read from its start on each call, as raw 16-bit samples without a header, so
    // tests can poll this while the device is still writing. A missing file gives an empty result,
    // and half a sample at the end is left out until its second byte is there.
    if (FILE* f = path.empty() ? nullptr : fopen(path.c_str(), "rb")) {
        int16_t s;
        while (fread(&s, 2, 1, f) == 1) samples.push_back(s);
        fclose(f);
    }
    return WithoutSilence(samples);
}

// Builds one audio frame as a header followed directly by mono 16-bit samples. The header states
// the payload in bytes, not samples: 1600 samples give a length of 3200.
std::vector<uint8_t> PcmFrame(const std::vector<int16_t>& pcm, uint8_t codec = 0, uint32_t rate = 8000) {
    NetFrameHeader h = MakeFrameHeader(kFrameAudio, uint32_t(pcm.size() * 2));
    h.codec = codec;
    h.setSampleRate(rate);
    h.rateOrChannels = 1;
    h.bits = 16;
    std::vector<uint8_t> f(sizeof h + pcm.size() * 2);
    std::memcpy(f.data(), &h, sizeof h);
    std::memcpy(f.data() + sizeof h, pcm.data(), pcm.size() * 2);
    return f;
}

// A sine at 8000 samples a second. The phase is counted from sample number from, so a tone made in
// pieces joins without a jump when each piece starts where the last one ended. The amplitude must
// stay within 32767, or the cast to 16 bits would not hold the value.
std::vector<int16_t> Tone(size_t samples, double hz = 440, double amplitude = 8000, size_t from = 0) {
    std::vector<int16_t> s(samples);
    for (size_t i = 0; i < samples; ++i)
        s[i] = int16_t(std::lround(amplitude * std::sin(2 * 3.14159265358979 * hz * double(from + i) / 8000)));
    return s;
}

// Received talk audio: five voice frames of the tone per frame.
std::vector<std::vector<uint8_t>> TalkFramesOf(const std::vector<int16_t>& pcm) {
    // One encoder state runs through all the frames, because ADPCM codes each sample relative to
    // the ones before it. The frames therefore decode correctly only in this order and from a
    // freshly reset decoder.
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    HI_VOICE_EncReset(state.data(), HI_VOICE_ADPCM);
    std::vector<std::vector<uint8_t>> frames;
    // Only whole frames of 1600 samples (0.2 s) are made and a shorter rest is dropped: 8000
    // samples give five frames, 1700 give one.
    for (size_t at = 0; at + 1600 <= pcm.size(); at += 1600) {
        NetFrameHeader h = MakeFrameHeader(kFrameAudio, 840);
        h.codec = 3;
        h.setSampleRate(8000);
        h.rateOrChannels = 1;
        h.bits = 16;
        // 40 bytes of header, then five voice frames of 168 bytes, each holding 320 samples: 5 *
        // 168 = 840 bytes for 1600 samples.
        std::vector<uint8_t> f(40 + 840);
        std::memcpy(f.data(), &h, sizeof h);
        for (int k = 0; k < 5; ++k)
            HI_VOICE_EncodeFrame(state.data(), pcm.data() + at + k * 320, f.data() + 40 + k * 168, 320);
        frames.push_back(f);
    }
    return frames;
}

// The expected sound of a list of talk frames: their voice frames decoded in order through one
// state. As the decoder's result is exact, tests can compare what was played sample for sample,
// although the codec itself loses detail.
std::vector<int16_t> DecodeTalk(const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    HI_VOICE_DecReset(state.data(), HI_VOICE_ADPCM);
    std::vector<int16_t> pcm;
    for (const auto& f : frames) {
        NetFrameHeader h;
        std::memcpy(&h, f.data(), sizeof h);
        // A header that gives no sub-frame length is read as holding voice frames of 168 bytes.
        // The loop below takes whole voice frames only, so a payload of 840 bytes gives five and a
        // remainder is ignored.
        const uint32_t size = h.subFrameLength ? h.subFrameLength : 168;
        for (uint32_t at = 0; at + size <= h.length; at += size) {
            int16_t out[320];
            int32_t n = 0;
            // A voice frame that fails to decode adds nothing, so it shows up as a result that is
            // too short.
            if (HI_VOICE_DecodeFrame(state.data(), f.data() + 40 + at, out, &n) == 0) pcm.insert(pcm.end(), out, out + n);
        }
    }
    return pcm;
}

// Signal to noise ratio in decibels over the length both sides share. A result that is too short
// is not punished here, so the sizes must be compared first.
double SnrDb(const std::vector<int16_t>& want, const std::vector<int16_t>& got) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
        signal += double(want[i]) * want[i];
        noise += double(want[i] - got[i]) * (want[i] - got[i]);
    }
    // The noise is taken as at least 1, so that identical samples give a large finite number
    // instead of a division by zero. 20 dB means the signal has 100 times the energy of the error.
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

// Talk frames a callback collected. The talk's user word has 32 bits: it carries the object's
// number (UserWord), as an address may not fit.
struct Frames {
    vistrel_test::UserWord word{this};
    std::mutex m;
    std::vector<std::vector<uint8_t>> got;
    // Called from the talk's capture thread while the test thread reads the list, hence the lock.
    // The frame is copied, so the list does not depend on the caller's buffer after the return.
    static int __stdcall Collect(int length, unsigned char* frame, unsigned int user) {
        auto* self = vistrel_test::UserWord::Of<Frames>(user);
        std::lock_guard<std::mutex> lock(self->m);
        self->got.emplace_back(frame, frame + length);
        return 0;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(m);
        return got.size();
    }
};

AudioTalkConfig_t Config(unsigned rate = 8000, unsigned bits = 16) { return AudioTalkConfig_t{rate, bits, 0, {0, 0}}; }

// Messages of this thread are pumped while it waits. The result is false when the time runs out,
// so a condition that does not come true fails the test instead of hanging it.
bool WaitFor(const std::function<bool()>& cond, DWORD ms = 10000) { return rig::PumpUntil(cond, ms); }

// Callback objects above 4 GiB in a 64-bit process, as a 64-bit Windows places them.
using vistrel_test::HighPlaced;

// ---- Wine's device ----

TEST(SoundDevice, AnOutputFedPcmFramesPlaysExactlyThoseSamples) {
    ClearPlayed();
    std::vector<int16_t> want;
    SoundOutput out;
    for (int k = 0; k < 15; ++k) {  // 3 s, queued ahead of the device
        std::vector<int16_t> pcm(1600);
        // The values run from 1000 to 1499 and contain no zero, so the silence filter takes
        // nothing from them. The ramp has a period of 500 and goes on across frames: frame 0
        // starts at 1000, frame 1 at 1100. Neighbouring frames that were swapped, or one that was
        // lost, would therefore show.
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(1000 + (k * 1600 + i) % 500);
        std::vector<uint8_t> f = PcmFrame(pcm, k % 2 ? 3 : 0);  // codec 0 plays as 3: one opening
        NetFrameHeader h;
        std::memcpy(&h, f.data(), sizeof h);
        ASSERT_TRUE(out.Write(h, f.data() + sizeof h)) << k;
        want.insert(want.end(), pcm.begin(), pcm.end());
    }
    // The wait lets the queue play out before the output is closed. The comparison after Close
    // then also finds wrong samples and samples too many, which the count alone would let pass.
    EXPECT_TRUE(WaitFor([&] { return Played().size() >= want.size(); }));
    out.Close();
    EXPECT_TRUE(Played() == want) << Played().size() << " samples played of " << want.size();
}

TEST(SoundDevice, TalkDeliversFramesFromTheSilentCaptureAndPlaysWhatItReceives) {
    ClearPlayed();
    CDualTalk talk;
    AudioTalkConfig_t config = Config();
    ASSERT_EQ(talk.StartDualTalk(&config), kOk);
    HighPlaced<Frames> frames;
    // The callback can be registered only once the talk is running; before the start it is
    // refused.
    ASSERT_EQ(talk.RegisterSetDualCallback(&Frames::Collect, frames->word.value()), kOk);
    EXPECT_TRUE(WaitFor([&] { return frames->count() >= 3; }));
    {
        // The capture goes on during these checks and may append to the list, so the lock is held
        // while its elements are read.
        std::lock_guard<std::mutex> lock(frames->m);
        for (size_t i = 0; i < frames->got.size() && i < 3; ++i) {
            ASSERT_EQ(frames->got[i].size(), 40u + 5 * 168);
            NetFrameHeader h;
            std::memcpy(&h, frames->got[i].data(), sizeof h);
            // Numbering starts at 0 with the first frame the callback gets, although the talk was
            // already running when it was registered.
            EXPECT_EQ(h.number, uint32_t(i));
        }
    }

    const auto received = TalkFramesOf(Tone(8000));  // 1 s in five frames
    const auto kept = received;
    for (const auto& f : received) EXPECT_EQ(talk.InputNetFrame(f.data(), int(f.size())), kOk);
    EXPECT_TRUE(received == kept) << "the caller's buffers stay unchanged";
    // The test decodes the same frames itself from a fresh state. The talk must do the same with
    // its own decoder, or the samples would differ from the first deviation on.
    const std::vector<int16_t> want = WithoutSilence(DecodeTalk(received));
    EXPECT_TRUE(WaitFor([&] { return Played().size() >= want.size(); }));
    EXPECT_EQ(talk.StopDualTalk(), kOk);
    EXPECT_TRUE(Played() == want) << Played().size() << " samples played of " << want.size();
}

// A stream instance with its sound open plays the voice frames it is fed, decoded.
TEST(SoundDevice, AStreamPlaysItsAudioFramesWhenItsSoundIsOpen) {
    ClearPlayed();
    HWND window = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    CNetStreamPlay stream;
    ASSERT_EQ(stream.SetPlayWnd(window, 0), kOk);
    const auto frames = TalkFramesOf(Tone(16000, 300, 6000));
    // The refused frame must leave no trace in the stream's decoder: frames[0] is fed again below,
    // and the expected samples come from decoding the list once from a fresh state.
    EXPECT_EQ(stream.InputNetFrame(frames[0].data(), int(frames[0].size())), kFail) << "nobody listens";
    ASSERT_EQ(stream.OpenSound(), kOk);
    ASSERT_EQ(stream.StartPlay(), kOk);
    for (const auto& f : frames) EXPECT_EQ(stream.InputNetFrame(f.data(), int(f.size())), kOk);
    const std::vector<int16_t> want = WithoutSilence(DecodeTalk(frames));
    // StopPlay comes only after the expected count has arrived, so that stopping does not cut off
    // sound still queued.
    EXPECT_TRUE(WaitFor([&] { return Played().size() >= want.size(); }));
    EXPECT_EQ(stream.StopPlay(), kOk);
    EXPECT_EQ(stream.CloseSound(), kOk);
    EXPECT_TRUE(Played() == want) << Played().size() << " samples played of " << want.size();
    DestroyWindow(window);
}

// A local file's recorded voice frames reach the sound device decoded, at the file's pace.
TEST(SoundDevice, ALocalFilePlaysItsRecordedAudio) {
    ClearPlayed();
    ASSERT_EQ(QDPlayInitPlayLib(), kOk);
    std::vector<qdplay_test::Bytes> units;
    // Each unit is an H.264 start code and a NAL header: 0x65 marks a key picture, 0x41 a
    // dependent one. With i % 10, units 0, 10 and 20 are key pictures.
    for (int i = 0; i < 25; ++i)  // stand-ins for pictures: they pace the file and decode to nothing
        units.push_back({0, 0, 0, 1, uint8_t(i % 10 ? 0x41 : 0x65), 0x88, 0x84, 0x21, 0xA0});
    const std::vector<qdplay_test::RecFrame> frames = qdplay_test::ClipFrames(units, 1000000, true);
    const qdplay_test::Bytes file = qdplay_test::WriteRecording(frames);
    const char* path = "sound_file_play.h264";
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    {
        // The inner block ends the player's life before the file is removed and the library is
        // shut down below.
        CLocalFilePlay play;
        ASSERT_EQ(play.OpenPlayFile(path, 0), kOk);
        ASSERT_EQ(play.OpenSound(), kOk);
        ASSERT_EQ(play.StartPlay(), kOk);
        const std::vector<int16_t> want = WithoutSilence(qdplay_test::DecodeAudio(frames));
        // Five audio frames of 1600 samples each. The full count after filtering also shows that
        // the recorded sound holds no silence the filter would remove.
        ASSERT_EQ(want.size(), 5u * 1600);
        EXPECT_TRUE(WaitFor([&] { return Played().size() >= want.size(); }));
        EXPECT_EQ(play.StopPlay(), kOk);
        EXPECT_EQ(play.CloseSound(), kOk);
        const std::vector<int16_t> played = Played();
        // Finds the first sample that differs, for the failure message only. If one side is merely
        // shorter, this is the length of the shorter side.
        size_t diff = 0;
        while (diff < played.size() && diff < want.size() && played[diff] == want[diff]) ++diff;
        EXPECT_TRUE(played == want) << played.size() << " samples played of " << want.size() << ", first difference at "
                                    << diff;
    }
    std::remove(path);
    QDPlayDeinitPlayLib();
}

// The speaker volume it sets scales what the other sound tests play: it is put back.
TEST(SoundDevice, MixerSpeakerVolumeIsSetAndTheMicrophoneIsMissing) {
    const int before = QDPlayGetPlayVolume();
    // The test stops here if the volume cannot be read: -1 would otherwise be written back at the
    // end as the volume to restore.
    ASSERT_GE(before, 0);
    EXPECT_EQ(QDPlaySetPlayVolume(50), 0);
    EXPECT_EQ(QDPlaySetPlayVolume(before), 0);
    // For a missing microphone line the setters fail and the volume reads -1, but the mute state
    // reads 0, the same as not muted.
    EXPECT_EQ(QDPlaySetMicPlayVolume(50), kFail);
    EXPECT_EQ(QDPlayGetMicPlayVolume(), -1);
    EXPECT_EQ(QDPlaySetMicMute(1), kFail);
    EXPECT_EQ(QDPlayGetMicMute(), 0);
}

// ---- the fake device ----

class FakeDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // The starting values matter to the tests: the microphone is at full volume and muted, the
        // speakers are at 0 and not muted, and the recording source is Line In, so that a switch
        // to the microphone can be seen.
        fake.lines = {
            {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, L"Speakers",
             {{MIXERCONTROL_CONTROLTYPE_VOLUME, 65535}, {MIXERCONTROL_CONTROLTYPE_MUTE, 1}}},
            {MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, L"Microphone",
             {{MIXERCONTROL_CONTROLTYPE_VOLUME, 65535, 65535}, {MIXERCONTROL_CONTROLTYPE_MUTE, 1, 1}}},
            {MIXERLINE_COMPONENTTYPE_DST_WAVEIN, L"Recording",
             {{MIXERCONTROL_CONTROLTYPE_VOLUME, 65535},
              {MIXERCONTROL_CONTROLTYPE_MUX, 1, 0, true, {L"Line In", L"Microphone", L"Stereo Mix"}, {1, 0, 0}}}},
        };
        SetWaveApi(&fake);
    }
    // Runs after the test's own objects are gone and before the fixture's fake is destroyed, so no
    // pointer to a dead fake is left behind.
    void TearDown() override { SetWaveApi(nullptr); }
    FakeWave fake;
};

TEST_F(FakeDevice, ATonePassesThroughTheTalkFramesWithinTheCodecsNoise) {
    CDualTalk talk;
    AudioTalkConfig_t config = Config();
    ASSERT_EQ(talk.StartDualTalk(&config), kOk);
    // The start of the talk moves the selection from Line In, {1, 0, 0}, to the second item.
    EXPECT_EQ(fake.Find(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERCONTROL_CONTROLTYPE_MUX)->itemValues,
              (std::vector<DWORD>{0, 1, 0}))
        << "the microphone is the recording source";
    HighPlaced<Frames> frames;
    ASSERT_EQ(talk.RegisterSetDualCallback(&Frames::Collect, frames->word.value()), kOk);
    const std::vector<int16_t> tone = Tone(8000, 697, 12000);
    // The tone is handed over only after the callback is registered, so that no frame is lost:
    // 8000 samples give five talk frames of 1600.
    fake.Capture(tone);
    ASSERT_TRUE(WaitFor([&] { return frames->count() == 5; }));
    EXPECT_EQ(talk.StopDualTalk(), kOk);
    // The list is read without its lock, which is fine only because the talk has been stopped and
    // the callback is no longer called.
    std::vector<int16_t> decoded = DecodeTalk(frames->got);
    ASSERT_EQ(decoded.size(), tone.size());
    EXPECT_GT(SnrDb(tone, decoded), 20.0);
    for (size_t i = 0; i < frames->got.size(); ++i) {
        NetFrameHeader h;
        std::memcpy(&h, frames->got[i].data(), sizeof h);
        EXPECT_EQ(h.number, uint32_t(i));
    }
}

// The talk's callback ends the talk from the capture thread, as a caller whose send to the
// device failed does: by the stop export or by destroying the instance.
TEST_F(FakeDevice, TheTalkCallbackMayEndTheTalk) {
    struct Case {
        const char* name;
        bool destroy;
    };
    for (const Case& c : {Case{"stop", false}, Case{"destroy", true}}) {
        struct Caller {
            vistrel_test::UserWord word{this};
            unsigned int handle = 0;
            bool destroy = false;
            std::atomic<int> calls{0};
            std::atomic<bool> returned{false};
            std::atomic<int> result{-1};
            static int __stdcall OnFrame(int, unsigned char*, unsigned int user) {
                auto* self = vistrel_test::UserWord::Of<Caller>(user);
                // Only the first call ends the talk. Later calls would still be counted, which is
                // how the check for exactly one call finds a frame delivered after the stop.
                if (self->calls++ > 0) return 0;
                self->result =
                    self->destroy ? QDPlayDestroyPlayInstance(self->handle) : QDPlayStopDualTalk(self->handle);
                // Set after the result, so a test thread that sees this flag also sees the final
                // result.
                self->returned = true;
                return 0;
            }
        };
        HighPlaced<Caller> caller;
        caller->destroy = c.destroy;
        // The handle is stored before the callback is registered, as the callback uses it from
        // another thread.
        caller->handle = QDPlayCreatePlayInstance(3);
        ASSERT_NE(caller->handle, 0u) << c.name;
        AudioTalkConfig_t config = Config();
        ASSERT_EQ(QDPlayStartDualTalk(caller->handle, &config), kOk) << c.name;
        ASSERT_EQ(QDPlayRegisterSetDualCallback(caller->handle, &Caller::OnFrame, caller->word.value()), kOk);
        fake.Capture(Tone(1600));  // one talk frame
        EXPECT_TRUE(WaitFor([&] { return caller->returned.load(); }))
            << c.name << ": the call from the callback returned";
        EXPECT_EQ(caller->result, kOk) << c.name;
        EXPECT_EQ(caller->calls, 1) << c.name << ": no frame after the stop";
        // This is waited for instead of checked once, as the capture thread may still be cleaning
        // up after the callback has returned.
        EXPECT_TRUE(WaitFor([&] { return fake.queuedCapture() == 0; })) << c.name << ": the wave input was reset";
        // A stop leaves the instance alive: a second stop is accepted and the instance must still
        // be destroyed. After the destroy case the handle is no longer valid, so nothing more is
        // called on it.
        if (!c.destroy) {
            EXPECT_EQ(QDPlayStopDualTalk(caller->handle), kOk) << c.name;
            EXPECT_EQ(QDPlayDestroyPlayInstance(caller->handle), kOk) << c.name;
        }
        if (!caller->returned) return;  // the capture thread is stuck with the caller's state
    }
}

// Replacing or removing the talk callback returns once a call in progress has returned, so
// the caller may then free what the old callback used. The call stays until the replacement
// waits for it, or has returned, which must not happen while it runs.
TEST_F(FakeDevice, ReplacingTheTalkCallbackWaitsForTheCallInProgress) {
    struct Slow {
        vistrel_test::UserWord word{this};
        CDualTalk* talk = nullptr;
        std::atomic<bool> entered{false}, replaced{false}, replacedDuringCall{false}, left{false};
        static int __stdcall OnFrame(int, unsigned char*, unsigned int user) {
            auto* self = vistrel_test::UserWord::Of<Slow>(user);
            self->entered = true;
            // Holds the call open until the other thread is seen waiting for it, or has wrongly
            // got past it. The limit of 10 s keeps a failure from blocking both threads for good.
            rig::PumpUntil(
                [&] { return self->replaced.load() || self->talk->CallbackReplacementsWaiting() > 0; }, 10000);
            // Read before left is set, while the call is still in progress: true here means the
            // replacement returned too early.
            self->replacedDuringCall = self->replaced.load();
            self->left = true;
            return 0;
        }
    };
    // Declared before the talk and so destroyed after it, also when an assertion leaves the test
    // early; the callback's state outlives the talk that calls it.
    HighPlaced<Slow> slow;
    CDualTalk talk;
    slow->talk = &talk;
    AudioTalkConfig_t config = Config();
    ASSERT_EQ(talk.StartDualTalk(&config), kOk);
    ASSERT_EQ(talk.RegisterSetDualCallback(&Slow::OnFrame, slow->word.value()), kOk);
    fake.Capture(Tone(1600));  // one talk frame
    ASSERT_TRUE(WaitFor([&] { return slow->entered.load(); }));
    // Expected course: this call blocks, the callback sees one replacement waiting and returns,
    // this call returns, and only then is replaced set.
    EXPECT_EQ(talk.RegisterSetDualCallback(nullptr, 0), kOk);
    slow->replaced = true;
    ASSERT_TRUE(WaitFor([&] { return slow->left.load(); }));
    EXPECT_FALSE(slow->replacedDuringCall);
    EXPECT_EQ(talk.StopDualTalk(), kOk);
}

TEST_F(FakeDevice, TalkRefusals) {
    CDualTalk talk;
    HighPlaced<Frames> frames;
    EXPECT_EQ(talk.RegisterSetDualCallback(&Frames::Collect, 0), kFail) << "before the start";
    AudioTalkConfig_t eight = Config(8000, 8), none{};
    EXPECT_EQ(talk.StartDualTalk(nullptr), kInvalidArg);
    EXPECT_EQ(talk.StartDualTalk(&eight), kInvalidArg);
    EXPECT_EQ(talk.StartDualTalk(&none), kInvalidArg);

    fake.inOpenFails = true;
    AudioTalkConfig_t config = Config();
    EXPECT_EQ(talk.StartDualTalk(&config), kFail) << "no wave input";
    // A failed start must leave the talk as it was before: registering a callback is refused just
    // as at the beginning.
    EXPECT_EQ(talk.RegisterSetDualCallback(&Frames::Collect, 0), kFail) << "nothing was left running";
    fake.inOpenFails = false;

    ASSERT_EQ(talk.StartDualTalk(&config), kOk);
    AudioTalkConfig_t other = Config(16000);
    // A second start reports success but changes nothing. The frame captured below still states
    // 8000 samples a second, not 16000.
    EXPECT_EQ(talk.StartDualTalk(&other), kOk) << "a second start";
    ASSERT_EQ(talk.RegisterSetDualCallback(&Frames::Collect, frames->word.value()), kOk);
    fake.Capture(std::vector<int16_t>(1600, 100));
    ASSERT_TRUE(WaitFor([&] { return frames->count() == 1; }));
    NetFrameHeader h;
    std::memcpy(&h, frames->got[0].data(), sizeof h);
    EXPECT_EQ(h.sampleRate(), 8000u) << "the first configuration holds";

    std::vector<uint8_t> audio = TalkFramesOf(Tone(1600))[0];
    std::vector<uint8_t> video = audio;
    video[4] = 'I';
    std::vector<uint8_t> shorter = audio;
    shorter.resize(40 + 839);
    // One byte below the 840 that five voice frames need, in the header as well as in the buffer,
    // so that only the short payload can be the reason for the refusal.
    reinterpret_cast<NetFrameHeader*>(shorter.data())->length = 839;
    std::vector<uint8_t> lying = audio;  // states more payload than the caller gave
    reinterpret_cast<NetFrameHeader*>(lying.data())->length = 2000;
    EXPECT_EQ(talk.InputNetFrame(video.data(), int(video.size())), kFail);
    EXPECT_EQ(talk.InputNetFrame(shorter.data(), int(shorter.size())), kFail);
    EXPECT_EQ(talk.InputNetFrame(lying.data(), int(lying.size())), kInvalidArg);
    EXPECT_EQ(talk.InputNetFrame(nullptr, 0), kFail);
    const size_t before = fake.played.size();
    EXPECT_EQ(talk.InputNetFrame(audio.data(), int(audio.size())), kOk);
    // The fake counts bytes: 1600 decoded samples of 2 bytes are 3200. The waits compare for
    // equality, so a frame played twice would fail too.
    EXPECT_TRUE(WaitFor([&] { return fake.played.size() == before + 3200; })) << "840 bytes play as 3200";
    // Length 0 is unknown: the header's payload length is taken, as the stream instances do.
    EXPECT_EQ(talk.InputNetFrame(audio.data(), 0), kOk);
    EXPECT_TRUE(WaitFor([&] { return fake.played.size() == before + 6400; })) << "length 0";
    EXPECT_EQ(talk.InputNetFrame(shorter.data(), 0), kFail) << "still below 840 bytes";
    EXPECT_EQ(talk.StopDualTalk(), kOk);
    EXPECT_EQ(talk.InputNetFrame(audio.data(), int(audio.size())), kFail) << "after the stop";
}

// The stream's volume goes to both channels of its device (device 0 while closed); mute sets 0
// and restores the kept volume; volumes outside 0 to 100 are refused.
TEST_F(FakeDevice, StreamVolumeAndMute) {
    CNetStreamPlay stream;
    EXPECT_EQ(stream.GetPlayVolume_s(), 50);
    EXPECT_EQ(stream.SetPlayVolume_s(30), 0);
    ASSERT_EQ(fake.volumes.size(), 1u);
    // 0x028F is 655, a hundredth of 65535 rounded down, and it stands in both halves of the word,
    // one per channel. 30 gives 19650 for each; 100 gives 65500, which is 0xFFDC, so the low half
    // does not overflow into the high one.
    EXPECT_EQ(fake.volumes.back(), std::make_pair(HWAVEOUT(nullptr), DWORD(30 * 0x028F028F)));
    EXPECT_EQ(stream.GetPlayVolume_s(), 30);
    for (int bad : {101, -1, 0x7FFFFFFF}) EXPECT_EQ(stream.SetPlayVolume_s(bad), kInvalidArg) << bad;
    // The refused values did not reach the device: the list still holds the single call from
    // before.
    EXPECT_EQ(fake.volumes.size(), 1u);
    EXPECT_EQ(stream.GetPlayVolume_s(), 30);

    ASSERT_EQ(stream.OpenSound(), kOk);
    // Opening sound that is already open succeeds without opening a second device.
    ASSERT_EQ(stream.OpenSound(), kOk);
    EXPECT_EQ(fake.outOpens, 1);
    ASSERT_GE(fake.volumes.size(), 2u);
    EXPECT_NE(fake.volumes.back().first, HWAVEOUT(nullptr)) << "the opened device gets the volume";
    EXPECT_EQ(fake.volumes.back().second, DWORD(30 * 0x028F028F));
    EXPECT_EQ(stream.SetPlayVolume_s(100), 0);
    EXPECT_EQ(fake.volumes.back().second, 0xFFDCFFDCu);
    EXPECT_EQ(stream.SetMute_s(1), 0);
    EXPECT_EQ(fake.volumes.back().second, 0u);
    EXPECT_EQ(stream.GetMute_s(), 1);
    EXPECT_EQ(stream.SetMute_s(0), 0);
    EXPECT_EQ(fake.volumes.back().second, 0xFFDCFFDCu);
    EXPECT_EQ(stream.GetMute_s(), 0);
    // When the device refuses, mute answers 1 while the volume call passes on the device's own
    // error code. The refused 10 is not kept, so the volume still reads 100.
    fake.volumeResult = MMSYSERR_NOTSUPPORTED;
    EXPECT_EQ(stream.SetMute_s(1), 1);
    EXPECT_EQ(stream.SetPlayVolume_s(10), int(MMSYSERR_NOTSUPPORTED));
    EXPECT_EQ(stream.GetPlayVolume_s(), 100);
    EXPECT_EQ(stream.CloseSound(), kOk);
    EXPECT_EQ(stream.CloseSound(), kOk);
}

TEST_F(FakeDevice, TheOutputReopensOnlyForAnotherFormat) {
    SoundOutput out;
    auto write = [&](uint8_t codec, uint32_t rate, size_t samples) {
        std::vector<uint8_t> f = PcmFrame(std::vector<int16_t>(samples, 7), codec, rate);
        NetFrameHeader h;
        std::memcpy(&h, f.data(), sizeof h);
        return out.Write(h, f.data() + sizeof h);
    };
    EXPECT_TRUE(write(3, 8000, 1600));
    // Codec 0 has the same format as codec 3, so the device stays open. The write counts as a
    // success although nothing is played, and the total remains the 3200 bytes of the first frame.
    EXPECT_TRUE(write(0, 8000, 84));  // 168 bytes: nothing played
    EXPECT_EQ(fake.outOpens, 1);
    EXPECT_EQ(fake.played.size(), 3200u);
    EXPECT_TRUE(write(3, 16000, 320));
    EXPECT_EQ(fake.outOpens, 2);
    EXPECT_EQ(fake.lastOutFormat.nSamplesPerSec, 16000u);
    // Mono samples of 2 bytes: 16000 * 2 = 32000 bytes a second.
    EXPECT_EQ(fake.lastOutFormat.nAvgBytesPerSec, 32000u);
    EXPECT_FALSE(write(77, 8000, 320)) << "an unknown codec";
    // The failed write also closes the device that was open for the format before.
    EXPECT_FALSE(out.isOpen());
}

TEST_F(FakeDevice, MixerExportsScaleAndPickTheirLine) {
    EXPECT_EQ(QDPlaySetPlayVolume(50), 0);
    EXPECT_EQ(fake.Find(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME)->value, 32767u);
    // Both directions round down: 50 is stored as 32767 of 65535, which reads back as 49.
    EXPECT_EQ(QDPlayGetPlayVolume(), 49);
    EXPECT_EQ(QDPlayGetMicPlayVolume(), 100);
    EXPECT_EQ(QDPlayGetMute(), 0);
    EXPECT_EQ(QDPlayGetMicMute(), 1);
    // The speakers and the microphone start with opposite mute states and are both flipped, so an
    // export that picked the wrong line would be noticed.
    EXPECT_EQ(QDPlaySetMute(1), 0);
    EXPECT_EQ(QDPlaySetMicMute(0), 0);
    EXPECT_EQ(QDPlayGetMute(), 1);
    EXPECT_EQ(QDPlayGetMicMute(), 0);
    fake.Find(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME)->readable = false;
    fake.Find(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_MUTE)->readable = false;
    EXPECT_EQ(QDPlayGetPlayVolume(), -1);
    EXPECT_EQ(QDPlayGetMute(), 1) << "unreadable counts as muted";

    fake.mixerPresent = false;
    EXPECT_EQ(QDPlayGetPlayVolume(), -1);
    // Without a mixer the mute state reads 0, unlike the 1 for a control that exists but cannot be
    // read; the volume is -1 in both cases.
    EXPECT_EQ(QDPlayGetMute(), 0);
    EXPECT_EQ(QDPlaySetPlayVolume(10), kFail);
    EXPECT_EQ(QDPlaySetMicMute(1), kFail);
}

}  // namespace
}  // namespace qdplay
