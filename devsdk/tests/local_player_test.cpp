// The local file player driven cycle by cycle on a fake clock, with fake views and sound.
#include <gtest/gtest.h>

#include <cstring>

#include "play_test_util.h"
#include "sorvik/local_player.h"
#include "sorvik/ps_writer.h"
#include "vistrel/file_io.h"

namespace sorvik {
namespace {

using test::FakeSound;
using test::FakeSystem;
using test::FakeView;
using test::ViewLog;

constexpr uint32_t kBegin = 1700000000;
// Key frames are 0, 5, 10 and 15, so each begins a new second of the recording.
constexpr int kFrames = 20;  // per channel, 200 ms apart, a key frame every 5

// Two channels: video of 0 and 1 per frame, then a voice frame of channel 0. The first payload
// byte of a video frame is frame * 2 + channel.
std::vector<uint8_t> Packet(uint32_t channel, uint8_t type, uint8_t kind, int frame, const std::vector<uint8_t>& body,
                            uint8_t audioLink = 0) {
    PesPacketHeader h;
    h.channel = channel;
    h.type = type;
    h.frameKind = kind;
    h.timeStamp = uint32_t(frame * 200);
    // Five frames of 200 ms make one second: frame 7 carries kBegin + 1 and a time stamp of 1400.
    h.ltime = kBegin + uint32_t(frame / 5);
    h.audioLink = audioLink;
    // The length covers the body alone; the packet on disk is longer by the header.
    h.length = uint32_t(body.size());
    std::vector<uint8_t> p(kPesPacketHeaderSize);
    WritePesPacketHeader(h, p.data());
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

// Writes the file the player tests use. Its assertions end only this helper and not the calling
// test, though the test is still marked as failed. A mask of 0 makes a file whose header names no
// channels, while its packets stay the same.
void WriteFile(vistrel::MemoryFileSystem& fs, const char* path, uint32_t mask = 3) {
    std::vector<uint8_t> header(kPsFileHeaderSize);
    StoreU32(&header[kHdrFormatTag], kPsFormatTag);
    StoreU32(&header[kHdrChannelMask], mask);
    StoreU32(&header[kHdrSlotMask], 3);
    // One resolution byte for each channel, so that the two slots must open with different sizes.
    header[kHdrResolution] = 0;
    header[kHdrResolution + 1] = 1;  // CIF
    header[kHdrVideoStandard] = 1;
    std::memcpy(&header[kHdrChannelNames], "Gate", 4);
    StoreU32(&header[kHdrTimeBegin], kBegin);
    StoreU32(&header[kHdrTimeEnd], kBegin + 3);
    PSWriter w(fs);
    ASSERT_EQ(w.Open(path, header.data(), kPsFileHeaderSize, 1, 0, 0, 0), 1);
    for (int i = 0; i < kFrames; ++i) {
        const uint8_t kind = i % 5 == 0 ? 0 : 1;
        for (uint32_t ch = 0; ch < 2; ++ch) {
            // Every byte of the body is frame * 2 + channel, at most 39, so a shown picture tells
            // which frame and channel it came from: 11 is frame 5 of channel 1.
            std::vector<uint8_t> body(50, uint8_t(i * 2 + int(ch)));
            const auto p = Packet(ch, kPacketVideo, kind, i, body, ch == 0 ? 1 : 0);
            ASSERT_TRUE(w.PushPacket(p.data(), uint32_t(p.size())));
        }
        const auto a = Packet(0, kPacketAudio, 0, i, test::VoiceFrame(i));
        ASSERT_TRUE(w.PushPacket(a.data(), uint32_t(a.size())));
    }
    w.Close(false);
}

// A player with fake surroundings. The player is declared after the file system, the logs and the
// sound state, so it is destroyed before the things its factories refer to.
struct Rig {
    vistrel::MemoryFileSystem fs;
    ViewLog views;
    FakeSound::State sound;
    std::vector<std::pair<bool, int>> labels;
    std::unique_ptr<LocalFilePlayer> player;
    // Borrowed from the player, which owns the object; valid only while the player lives.
    FakeSystem* sys = nullptr;
    // Made-up handles that are never null. Their values 1 and 2 reappear in the view log and show
    // which window each slot got.
    void* windows[2] = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(2)};

    explicit Rig(uint32_t mask = 3) {
        WriteFile(fs, "a.ps", mask);
        PlayDeps deps;
        // No thread of its own: playback advances only when a test calls Cycle(), which makes the
        // order of events repeatable.
        deps.thread = false;
        deps.makeView = [this](int slot) { return std::make_unique<FakeView>(&views, slot); };
        deps.makeOut = [this] { return std::make_unique<FakeSound>(&sound); };
        deps.makeSystem = [this] {
            auto s = std::make_unique<FakeSystem>();
            sys = s.get();
            return s;
        };
        deps.speedLabel = [this](bool on, int speed) { labels.push_back({on, speed}); };
        player = std::make_unique<LocalFilePlayer>(fs, deps);
        // Must follow the player's construction, because sys is null until the player has called
        // the system factory.
        views.clock = sys;
    }
    bool Open() {
        uint32_t mask = 0;
        return player->Open("a.ps", windows, 2, &mask);
    }
    // Runs cycles until n pictures were shown (or 200 cycles passed).
    std::vector<test::Shown> Show(size_t n) {
        // A cycle's pictures are all kept, and the cap of 200 cycles ends the loop when nothing
        // more is shown. Fewer than n pictures can come back, so callers check the size.
        std::vector<test::Shown> out;
        for (int k = 0; k < 200 && out.size() < n; ++k) {
            player->Cycle();
            for (auto& s : views.Take()) out.push_back(s);
        }
        return out;
    }
    // Adds the bytes still queued in the player to those already played, so the total does not
    // depend on how far the output has got.
    uint32_t SoundBytes() {
        const uint32_t queued = player->audioBytes();  // not under the device's lock: the player takes it
        std::lock_guard<std::mutex> g(sound.lock);
        return uint32_t(sound.played.size()) + queued;
    }
};

TEST(LocalPlayer, OpensEachSlotWithItsSizeAndWindow) {
    Rig r;
    ASSERT_TRUE(r.Open());
    // Channel 1 is CIF with a nonzero video standard byte: 352 x 288.
    EXPECT_EQ(r.views.events, (std::vector<std::string>{"0 init 720x576 1", "1 init 352x288 2"}));
    uint32_t begin = 0, end = 0;
    EXPECT_TRUE(r.player->Duration(&begin, &end));
    EXPECT_EQ(begin, kBegin);
    EXPECT_EQ(end, kBegin + 3);
}

TEST(LocalPlayer, NothingPlaysBeforeTheFirstCodeThenCode3StartsAtTheFirstKeyFrame) {
    Rig r;
    ASSERT_TRUE(r.Open());
    // Runs the full 200 cycles and must still show nothing.
    EXPECT_TRUE(r.Show(1).empty());
    ASSERT_TRUE(r.player->Control(3));
    const auto shown = r.Show(4);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].first, 0);  // frame 0 of channel 0, the first key frame
    EXPECT_EQ(shown[1].first, 1);
    EXPECT_EQ(shown[2].first, 2);
    EXPECT_EQ(shown[3].first, 3);
}

TEST(LocalPlayer, ControlCodesSetTheirState) {
    struct Case {
        int code;
        int state;
        bool pause, stepping, backward, keyMode;
        double speed;
    };
    const Case cases[] = {
        {1, LocalFilePlayer::kBackward, false, false, true, false, 2},
        {2, LocalFilePlayer::kBackward, false, false, true, false, 1},
        {3, LocalFilePlayer::kForward, false, false, false, false, 1},
        {5, LocalFilePlayer::kBackward, false, true, false, false, 1},
        {6, LocalFilePlayer::kForward, false, true, false, false, 1},
        {7, LocalFilePlayer::kForward, true, true, false, false, 1},
        {8, LocalFilePlayer::kToStart, true, true, false, false, 1},
        {11, LocalFilePlayer::kForward, false, false, false, true, 0.5},
        {14, LocalFilePlayer::kForward, false, false, false, true, 0.0625},
        {15, LocalFilePlayer::kForward, false, false, false, true, 2},
        {18, LocalFilePlayer::kForward, false, false, false, true, 16},
    };
    for (const Case& c : cases) {
        // A fresh player for each code, so the state checked comes from that code alone.
        Rig r;
        ASSERT_TRUE(r.Open());
        EXPECT_TRUE(r.player->Control(c.code)) << c.code;
        EXPECT_EQ(r.player->state(), c.state) << c.code;
        EXPECT_EQ(r.player->paused(), c.pause) << c.code;
        EXPECT_EQ(r.player->stepping(), c.stepping) << c.code;
        EXPECT_EQ(r.player->backward(), c.backward) << c.code;
        EXPECT_EQ(r.player->keyFrameMode(), c.keyMode) << c.code;
        // Speeds are compared exactly; all values in the table are powers of two, which a double
        // holds without rounding.
        EXPECT_EQ(r.player->speed(), c.speed) << c.code;
        EXPECT_EQ(r.player->lastCode(), c.code);
    }
}

TEST(LocalPlayer, FastBackwardStepsTheSpeedAndShowsTheLabel) {
    Rig r;
    ASSERT_TRUE(r.Open());
    std::vector<double> speeds;
    for (int k = 0; k < 6; ++k) {
        ASSERT_TRUE(r.player->Control(1));
        speeds.push_back(r.player->speed());
    }
    // Each repeat doubles the speed up to 32, and the sixth call wraps round to 2.
    EXPECT_EQ(speeds, (std::vector<double>{2, 4, 8, 16, 32, 2}));
    EXPECT_EQ(r.labels.back(), std::make_pair(true, 2));
    r.labels.clear();
    ASSERT_TRUE(r.player->Control(15));  // speeds 11 to 18 leave the label alone
    EXPECT_TRUE(r.labels.empty());
    ASSERT_TRUE(r.player->Control(3));
    // Returning to normal play turns the label off, with speed 0.
    EXPECT_EQ(r.labels, (std::vector<std::pair<bool, int>>{{false, 0}}));
}

TEST(LocalPlayer, RepeatedCodesDoNothing) {
    // Code 1 is left out because repeating it changes the speed.
    for (int code : {2, 3, 7, 8}) {
        Rig r;
        ASSERT_TRUE(r.Open());
        ASSERT_TRUE(r.player->Control(code));
        r.labels.clear();
        // Cleared after the first call, so a label or wake-up found below can come only from the
        // repeat.
        r.sys->signalled = false;
        EXPECT_TRUE(r.player->Control(code)) << code;
        EXPECT_TRUE(r.labels.empty()) << code;
        EXPECT_FALSE(r.sys->signalled) << code;
    }
}

TEST(LocalPlayer, UnknownCodesAreRefusedAndTurnTheLabelOff) {
    for (int code : {0, 4, 9, 10, 19}) {
        Rig r;
        ASSERT_TRUE(r.Open());
        EXPECT_FALSE(r.player->Control(code)) << code;
        EXPECT_EQ(r.labels, (std::vector<std::pair<bool, int>>{{false, 0}})) << code;
        // A refused code is not recorded: a new player still reports -1.
        EXPECT_EQ(r.player->lastCode(), -1);
    }
}

TEST(LocalPlayer, KeyFrameModeShowsOnlyKeyFramesPacedByTheSpeed) {
    Rig r;
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.player->Control(15));  // speed 2
    // Six pictures are key frames 0, 5 and 10 for each of the two channels.
    const auto shown = r.Show(6);
    ASSERT_EQ(shown.size(), 6u);
    std::vector<uint32_t> channel0;
    for (const auto& s : shown) {
        // Halving the marker drops the channel and leaves the frame: 20 and 21 both give 10, a
        // multiple of 5.
        EXPECT_EQ((s.first / 2) % 5, 0) << int(s.first);  // frames 0, 5, 10
        if (s.slot == 0) channel0.push_back(s.at);
    }
    ASSERT_EQ(channel0.size(), 3u);
    // Key frames 1000 ms apart at speed 2: the second waits 500 ms for the third.
    EXPECT_GE(channel0[2] - channel0[1], 500u);
    EXPECT_LE(channel0[2] - channel0[1], 510u);
    ASSERT_TRUE(r.player->Control(3));  // back to every frame
    const auto more = r.Show(2);
    ASSERT_EQ(more.size(), 2u);
    // Playback goes on with the very next frame and does not wait for key frame 15.
    EXPECT_EQ(more[0].first, 22);  // frame 11 of channel 0, after key frame 10
}

TEST(LocalPlayer, SoundOnlyInPlainForwardPlay) {
    struct Case {
        const char* name;
        int code;
        bool sound;
    };
    const Case cases[] = {{"normal play", 3, true},
                          {"key frames", 15, false},
                          {"stepping", 6, false},
                          {"backward", 2, false}};
    for (const Case& c : cases) {
        Rig r;
        ASSERT_TRUE(r.Open());
        r.player->StartAudio(0);
        ASSERT_TRUE(r.player->Control(c.code));
        // Nothing signals the stepping wait here, so it has to give up by itself for the 80 cycles
        // to finish.
        r.sys->giveUpAfter = 1;  // stepping: every wait ends
        for (int k = 0; k < 80; ++k) r.player->Cycle();
        // Every voice frame of channel 0 up to the last key frame: 15 of 320 samples.
        EXPECT_EQ(r.SoundBytes(), c.sound ? 15u * 640 : 0u) << c.name;
    }
}

TEST(LocalPlayer, SeekWhilePausedShowsOneFrameAndStaysPaused) {
    Rig r;
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.player->Control(3));
    r.Show(2);
    ASSERT_TRUE(r.player->Control(7));
    r.player->Cycle();  // shows a frame and waits, paused
    // Throws away the pictures from before the seek, so that only the new one is counted.
    r.views.Take();
    r.player->Seek(kBegin + 2);
    EXPECT_TRUE(r.sys->WaitWake(0));  // the paused wait ends
    // Counted after the first paused wait was ended, so the increase checked below must come from
    // the next cycle.
    const int waits = r.sys->pausedWaits;
    r.player->Cycle();
    const auto shown = r.views.Take();
    ASSERT_EQ(shown.size(), 1u);
    // Marker 11 is 5 * 2 + 1. The reader lands on a key frame from before the requested second,
    // not on frame 10.
    EXPECT_EQ(shown[0].first, 11);  // the reader's key frame for that time: frame 5 of channel 1
    EXPECT_GT(r.sys->pausedWaits, waits);  // and it waits again
    EXPECT_TRUE(r.player->paused());
}

TEST(LocalPlayer, AtTheEndTheLastPictureIsRedrawnUntilASeekReadsAgain) {
    Rig r;
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.player->Control(3));
    // The file has only 40 pictures, so asking for 200 uses up all the cycles and runs into the
    // end.
    r.Show(200);
    ASSERT_TRUE(r.player->IsAtEnd());
    const int redraws = r.views.redraws;
    for (int k = 0; k < 3; ++k) r.player->Cycle();
    EXPECT_TRUE(r.views.Take().empty());
    // Redraws are counted apart from new pictures, which is why Take() is empty while this number
    // grows.
    EXPECT_GE(r.views.redraws - redraws, 3 * 2);  // both slots, every cycle
    r.player->Seek(kBegin + 1);
    const auto shown = r.Show(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, 1);  // frame 0 of channel 1
}

TEST(LocalPlayer, ChannelChoiceKeepsOnlyTheFilesChannels) {
    Rig r;
    ASSERT_TRUE(r.Open());
    r.player->SetChannel(0xFFFE);
    // The request 0xFFFE lacks channel 0, and of the rest the file holds only channel 1: 0xFFFE &
    // 3 is 2.
    EXPECT_EQ(r.player->shownMask(), 2);
    ASSERT_TRUE(r.player->Control(3));
    for (const auto& s : r.Show(3)) EXPECT_EQ(s.slot, 1);
}

TEST(LocalPlayer, AnUnreadableFileLeavesNothingRunning) {
    vistrel::MemoryFileSystem fs;
    // Empty dependencies suffice, since the player must not get as far as running.
    LocalFilePlayer p(fs, PlayDeps{});
    void* w[1] = {nullptr};
    uint32_t mask = 7;
    EXPECT_FALSE(p.Open("missing.ps", w, 1, &mask));
    EXPECT_FALSE(p.running());
}

TEST(LocalPlayer, AFileWithoutChannelsOpensAndLeavesAClosedPlayer) {
    vistrel::MemoryFileSystem fs;
    WriteFile(fs, "a.ps", 0);
    LocalFilePlayer p(fs, PlayDeps{});
    void* w[2] = {nullptr, nullptr};
    uint32_t mask = 7;
    // Open reports success here, so the caller has to look at the mask: it is overwritten from 7
    // to 0, and both player and reader end up closed.
    EXPECT_TRUE(p.Open("a.ps", w, 2, &mask));
    EXPECT_EQ(mask, 0u);
    EXPECT_FALSE(p.running());
    EXPECT_FALSE(p.reader().IsOpen());
}

// The wait is the stamp difference divided by the speed: 40 ms at speed 0.5 takes 80 ms, and 100
// ms at speed 3 takes 33. A step of 3000 ms is still waited out in full, but 3001 ms or a step
// backwards starts afresh without waiting.
TEST(FramePacer, WaitsForTheScaledStampAndResyncsOnJumps) {
    struct Case {
        const char* name;
        uint32_t first, second;
        double speed;
        bool whole;
        uint32_t waited;
    };
    const Case cases[] = {
        {"40 ms", 0, 40, 1, false, 40},
        {"half speed", 0, 40, 0.5, false, 80},
        {"double speed", 0, 40, 2, false, 20},
        {"a third, whole ms", 0, 100, 3, false, 33},
        {"whole division", 0, 100, 3, true, 33},
        {"jump of 3001 ms", 0, 3001, 1, false, 0},
        {"jump of 3000 ms", 0, 3000, 1, false, 3000},
        {"backwards", 1000, 500, 1, false, 0},
    };
    for (const Case& c : cases) {
        FakeSystem sys;
        std::atomic<bool> stop{false};
        FramePacer pacer(c.whole, 5000);
        pacer.Pace(0, c.first, c.speed, sys, stop);
        // Taken after the first stamp has set the base, so only the step to the second stamp is
        // measured.
        const uint32_t before = sys.now;
        pacer.Pace(0, c.second, c.speed, sys, stop);  // shown, then waits until the clock catches up
        pacer.Pace(0, c.second, c.speed, sys, stop);
        EXPECT_EQ(sys.now - before, c.waited) << c.name;
    }
}

}  // namespace
}  // namespace sorvik
