// Live audio against the run's device simulator: the audio stream connection, audio control 28,
// the chosen channel's voice frames decoded into the player, frames of other channels ignored,
// and the recording that keeps the device sending after the audio stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "hisi/hi_voice.h"
#include "sim_device.h"
#include "sorvik/audio_stream.h"
#include "sorvik/device_stream.h"
#include "sorvik/ps_format.h"
#include "vistrel/bytes.h"
#include "vistrel/file_io.h"

namespace sorvik {
namespace {

// A sound device that keeps what it is handed and never plays it.
class SilentOut : public IWaveOut {
public:
    bool Open(const PcmFormat&, std::function<void(int)>) override { return true; }
    bool Prepare(int i, uint8_t* data, uint32_t) override {
        data_[i] = data;
        return true;
    }
    bool Submit(int i, uint32_t length) override {
        std::lock_guard<std::mutex> g(lock);
        played.insert(played.end(), data_[i], data_[i] + length);
        submitted += length;
        return true;
    }
    void Reset() override {}
    void Close() override {}
    void SetVolume(uint16_t, uint16_t) override {}
    static std::atomic<uint32_t> submitted;
    static std::mutex lock;
    static std::vector<uint8_t> played;

private:
    uint8_t* data_[2] = {};
};
std::atomic<uint32_t> SilentOut::submitted{0};
std::mutex SilentOut::lock;
std::vector<uint8_t> SilentOut::played;

int16_t Tone(int i) { return int16_t(8000 * std::sin(i * 3.14159265358979 / 4)); }

// A live audio frame of a channel (0-based) carrying one voice frame of a 1 kHz tone.
std::vector<uint8_t> VoiceFrame(uint32_t channel, uint8_t type = kPacketAudio) {
    static std::vector<uint8_t> state = [] {
        std::vector<uint8_t> s(HI_VOICE_STATE_SIZE);
        HI_VOICE_EncReset(s.data(), HI_VOICE_ADPCM);
        return s;
    }();
    int16_t pcm[HI_VOICE_FRAME_SAMPLES];
    for (int i = 0; i < HI_VOICE_FRAME_SAMPLES; ++i) pcm[i] = Tone(i);
    std::vector<uint8_t> frame(kPesPacketHeaderSize + HI_VOICE_FRAME_BYTES);
    EXPECT_EQ(HI_VOICE_EncodeFrame(state.data(), pcm, frame.data() + kPesPacketHeaderSize, HI_VOICE_FRAME_SAMPLES),
              HI_VOICE_OK);
    vistrel::StoreU32(frame.data(), channel);
    frame[7] = type;
    vistrel::StoreU32(frame.data() + 20, HI_VOICE_FRAME_BYTES);
    return frame;
}

void PutFrames(AudioStream& s, uint32_t channel, int count, uint8_t type = kPacketAudio) {
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t> f = VoiceFrame(channel, type);
        std::vector<uint8_t> record(4 + f.size());
        vistrel::StoreU32(record.data(), uint32_t(f.size()));
        std::memcpy(record.data() + 4, f.data(), f.size());
        ASSERT_EQ(s.fifo().Put(record.data(), uint32_t(record.size())), record.size());
    }
}

AudioStream::Deps Deps() {
    AudioStream::Deps d;
    d.makeOut = [] { return std::unique_ptr<IWaveOut>(new SilentOut); };
    d.timings.connectWaitMs = 1000;
    d.timings.receiveExactWaitMs = 300;
    d.timings.readableWaitMs = 50;
    return d;
}

// STREAM_CONTROL packets of the audio connection with command 28 and this value.
size_t AudioControls(SimDevice& dev, uint32_t value) {
    uint8_t words[8];
    vistrel::StoreU32(words, 28);
    vistrel::StoreU32(words + 4, value);
    char hex[17];
    for (int i = 0; i < 8; ++i) snprintf(hex + 2 * i, 3, "%02x", words[i]);
    size_t n = 0;
    for (const auto& e : dev.Log("packet", 27))
        if (e.value("payload", "").compare(0, 16, hex) == 0) ++n;
    return n;
}

TEST(AudioStreamOpen, RefusesAMissingOrBadAddressAndAWrongLink) {
    SimDevice dev(nlohmann::json{{"channels", 2}});
    const uint16_t port = uint16_t(dev.port() - 2);
    AudioStream s(Deps());
    EXPECT_EQ(s.OpenAudioStream("", port), 0);
    EXPECT_EQ(s.OpenAudioStream("not.an.address", port), 0);
    s.SetLink(dev.idCode(), dev.linkWord() + 1);
    EXPECT_EQ(s.OpenAudioStream("127.0.0.1", port), 0);
    EXPECT_EQ(s.PlayRealAudio(1), 0) << "no connection: the control cannot go out";
    EXPECT_FALSE(s.playing());
}

// The device sends no audio of its own here: the tests count the frames they put in.
TEST(AudioStreamLive, PlaysTheDecodedToneOnceTwoBlocksAreQueued) {
    SimDevice dev(nlohmann::json{{"channels", 2}, {"live_audio", false}});
    AudioStream s(Deps());
    s.SetLink(dev.idCode(), dev.linkWord());
    ASSERT_EQ(s.OpenAudioStream("127.0.0.1", uint16_t(dev.port() - 2)), 1);
    {
        std::lock_guard<std::mutex> g(SilentOut::lock);
        SilentOut::played.clear();
        SilentOut::submitted = 0;
    }
    ASSERT_EQ(s.PlayRealAudio(1), 1);
    PutFrames(s, 0, 6);  // 3840 bytes: not yet two blocks
    EXPECT_TRUE(Eventually([&] { return s.queuedPcm() == 6u * 640; }));
    EXPECT_EQ(SilentOut::submitted, 0u);
    PutFrames(s, 0, 1);
    ASSERT_TRUE(Eventually([&] { return SilentOut::submitted == 4000u; }));
    {
        std::lock_guard<std::mutex> g(SilentOut::lock);
        const int16_t* played = reinterpret_cast<const int16_t*>(SilentOut::played.data());
        double error = 0;
        for (int i = 0; i < 2000; ++i) error += std::abs(played[i] - Tone(i % HI_VOICE_FRAME_SAMPLES));
        EXPECT_LT(error / 2000, 800.0) << "mean deviation from the tone";
    }
    s.StopRealAudio();
    s.CloseAudioStream();
}

TEST(AudioStreamLive, PlaysTheChosenChannelAndKeepsSendingWhileRecorded) {
    SimDevice dev(nlohmann::json{{"channels", 2}, {"pace", "realtime"}, {"live_audio", false}});
    AudioStream s(Deps());
    s.SetLink(dev.idCode(), dev.linkWord());
    ASSERT_EQ(s.OpenAudioStream("127.0.0.1", uint16_t(dev.port() - 2)), 1);

    // 0 with no previous channel asks for channel 0; later 0 keeps the channel.
    EXPECT_EQ(s.PlayRealAudio(0), 1);
    EXPECT_EQ(s.audioChannel(), 0);
    EXPECT_TRUE(Eventually([&] { return AudioControls(dev, 0) == 1; }));
    EXPECT_EQ(s.PlayRealAudio(2), 1);
    EXPECT_EQ(s.PlayRealAudio(0), 1);
    EXPECT_EQ(s.audioChannel(), 2);
    EXPECT_TRUE(Eventually([&] { return AudioControls(dev, 2) == 2; }));

    // Other channels and video frames are not played; each voice frame of channel 2 gives 320 samples.
    PutFrames(s, 0, 3);
    PutFrames(s, 1, 2, kPacketVideo);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(s.queuedPcm(), 0u);
    PutFrames(s, 1, 4);
    EXPECT_TRUE(Eventually([&] { return s.queuedPcm() >= 4u * 640; }));

    // With a recording current the audio frames go into it and stopping leaves the device sending.
    vistrel::MemoryFileSystem fs;
    auto writer = std::make_shared<PSWriter>(fs);
    uint8_t header[kPsFileHeaderSize];
    BuildLiveRecordingHeader(1, 0, "CH2", 0, 0, header);
    ASSERT_TRUE(writer->Open("live.ps", header, kPsFileHeaderSize, 1, 0, 0, 0));
    current_recording::Set(writer);
    PutFrames(s, 1, 2);
    EXPECT_TRUE(Eventually([&] { return s.recording(); }));
    s.StopRealAudio();
    EXPECT_FALSE(s.playing());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(AudioControls(dev, 0), 1u);
    PutFrames(s, 0, 2);
    current_recording::Clear(writer.get());
    PutFrames(s, 1, 1);
    EXPECT_TRUE(Eventually([&] { return !s.recording(); }));
    writer->Close(false);
    EXPECT_GT(fs.Get("live.ps").size(), size_t(kPsFileHeaderSize));

    // Without a recording the device is told to stop.
    s.StopRealAudio();
    EXPECT_TRUE(Eventually([&] { return AudioControls(dev, 0) == 2; }));
    s.CloseAudioStream();
    EXPECT_TRUE(Eventually([&] { return AudioControls(dev, 0) == 3; }));
}

}  // namespace
}  // namespace sorvik
