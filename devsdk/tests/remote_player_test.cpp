// The remote file's reply handling and the remote player's control codes against a fake
// connection, then remote playback of simulator recordings through the device object.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <set>
#include <thread>

#include "play_test_util.h"
#include "sim_device.h"
#include "sorvik/device.h"
#include "sorvik/remote_player.h"

namespace sorvik {
namespace {

using test::FakeSystem;
using test::FakeView;
using test::ViewLog;

class FakeLink : public RemoteLink {
public:
    bool up = true;
    std::vector<uint8_t> header;  // the answer to WANT_PLAY_FILE_INFO (none when empty)
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sent;
    bool Send(uint32_t infoType, const void* payload, uint32_t size) override {
        const auto* p = static_cast<const uint8_t*>(payload);
        sent.push_back({infoType, std::vector<uint8_t>(p, p + (p ? size : 0))});
        return up;
    }
    bool Ask(uint32_t infoType, const void* payload, uint32_t size, int32_t, std::vector<uint8_t>* answer,
             int) override {
        Send(infoType, payload, size);
        *answer = header;
        return up && !header.empty();
    }
    bool online() const override { return up; }
    int wait = 50;  // one reply wait, ms
    int waitMs() const override { return wait; }
    // The play commands sent, as (command, argument).
    std::vector<std::pair<uint32_t, uint32_t>> Commands() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& s : sent)
            if (s.first == kStreamControl) out.push_back({LoadU32(&s.second[0]), LoadU32(&s.second[4])});
        return out;
    }
};

std::vector<uint8_t> Header(uint32_t indexCount, uint32_t mask = 3) {
    std::vector<uint8_t> h(kPsFileHeaderSize);
    StoreU32(&h[kHdrFormatTag], kPsFormatTag);
    StoreU32(&h[kHdrChannelMask], mask);
    StoreU32(&h[kHdrSlotMask], mask);
    StoreU32(&h[kHdrTimeBegin], 5000);
    StoreU32(&h[kHdrIndexCount], indexCount);
    return h;
}

// An index part: first and last (from 1) and items with time 5000 + i, offset 100 (i + 1).
std::vector<uint8_t> IndexPart(uint32_t first, uint32_t last, uint32_t held = UINT32_MAX) {
    std::vector<uint8_t> p(8);
    StoreU32(&p[0], first);
    StoreU32(&p[4], last);
    for (uint32_t i = first; i <= last && i - first < held; ++i) {
        uint8_t item[kIndexItemSize] = {};
        StoreU32(item, 5000 + i - 1);
        item[4] = uint8_t((i - 1) % 2);  // key frames of channels 0 and 1
        StoreU32(item + 6, 100 * i);
        p.insert(p.end(), item, item + kIndexItemSize);
    }
    return p;
}

bool Feed(RemotePSFile& f, uint32_t type, const std::vector<uint8_t>& p) { return f.Take(type, p.data(), p.size()); }

TEST(RemoteFile, TheIndexCompletesOnlyWithThePartStartingAtItemOne) {
    FakeLink link;
    link.header = Header(30);
    RemotePSFile f(&link);
    ASSERT_TRUE(f.OpenFile("rec"));
    EXPECT_FALSE(Feed(f, kPlayFileIndex, IndexPart(11, 20)));
    EXPECT_FALSE(Feed(f, kPlayFileIndex, IndexPart(21, 30)));
    EXPECT_FALSE(f.indexComplete());
    EXPECT_TRUE(Feed(f, kPlayFileIndex, IndexPart(1, 10)));
    EXPECT_TRUE(f.indexComplete());
    EXPECT_EQ(f.position(), 0u);
    // A part from a connection that is down completes nothing.
    link.up = false;
    RemotePSFile g(&link);
    link.up = true;
    ASSERT_TRUE(g.OpenFile("rec"));
    link.up = false;
    EXPECT_FALSE(Feed(g, kPlayFileIndex, IndexPart(1, 30)));
    EXPECT_FALSE(g.indexComplete());
}

TEST(RemoteFile, RepliesAreCheckedBeforeTheyAreStored) {
    FakeLink link;
    link.header = Header(4);
    RemotePSFile f(&link);
    ASSERT_TRUE(f.OpenFile("rec"));
    // More items announced than held, and beyond the index count: only what fits is copied.
    Feed(f, kPlayFileIndex, IndexPart(1, 9, 2));
    EXPECT_TRUE(f.indexComplete());
    f.SetPacketMode(1);
    struct Case {
        const char* name;
        uint32_t lengthWord;
        uint32_t bytes;  // after the length word
        bool kept;
    };
    const Case cases[] = {
        {"whole packet", 24 + 10, 24 + 10, true},
        {"length beyond the reply", 24 + 11, 24 + 10, false},
        {"shorter than a packet header", 20, 20, false},
        {"above 512 KiB", 24 + kMaxReadPayload + 1, 24 + kMaxReadPayload + 1, false},
        {"at 512 KiB", 24 + kMaxReadPayload, 24 + kMaxReadPayload, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> r(4 + c.bytes);
        StoreU32(&r[0], c.lengthWord);
        if (c.bytes >= 24) {
            StoreU32(&r[4 + 20], c.bytes - 24);
            r[4 + 7] = kPacketVideo;
        }
        f.Request();
        EXPECT_TRUE(Feed(f, kPlayFilePacket, r)) << c.name;
        EXPECT_TRUE(f.requestAllowed()) << c.name;
        EXPECT_EQ(f.GetPayloadLength() != 0, c.kept) << c.name;
    }
    EXPECT_TRUE(Feed(f, kPlayFilePacket, {1, 2}));  // no length word
    EXPECT_EQ(f.GetPayloadLength(), 0u);
}

// A device still sending index parts after the wait gave up: they go nowhere.
TEST(RemoteFile, IndexPartsAfterTheWaitGaveUpAreNotTaken) {
    FakeLink link;
    link.header = Header(30);
    RemotePSFile f(&link);
    ASSERT_TRUE(f.OpenFile("rec"));
    EXPECT_FALSE(f.LoadIndex());
    EXPECT_FALSE(Feed(f, kPlayFileIndex, IndexPart(1, 30)));
    EXPECT_FALSE(f.indexComplete());
}

// Parts that keep coming but never complete the index: the wait still ends.
TEST(RemoteFile, AnIndexThatNeverCompletesEndsTheWait) {
    FakeLink link;
    link.header = Header(30);
    RemotePSFile f(&link);
    ASSERT_TRUE(f.OpenFile("rec"));
    std::atomic<bool> done{false};
    std::thread device([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < until) {
            Feed(f, kPlayFileIndex, IndexPart(2, 30));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(f.LoadIndex());
    const auto took = std::chrono::steady_clock::now() - start;
    done = true;
    device.join();
    // Normally ten reply waits (0.5 s).
    EXPECT_LT(took, std::chrono::seconds(5));
}

// A slow index that keeps bringing new items is waited for past ten reply waits.
TEST(RemoteFile, ASlowIndexThatKeepsComingCompletes) {
    FakeLink link;
    // Each gap (10 ms) far under one wait, so that a loaded machine's late wake-ups stay within
    // it; items 300 down to 2 take longer than ten waits.
    link.wait = 250;
    link.header = Header(300);
    RemotePSFile f(&link);
    ASSERT_TRUE(f.OpenFile("rec"));
    std::atomic<bool> done{false};
    std::thread device([&] {
        for (uint32_t i = 300; i >= 2 && !done; --i) {
            Feed(f, kPlayFileIndex, IndexPart(i, i));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Feed(f, kPlayFileIndex, IndexPart(1, 1));
    });
    const bool loaded = f.LoadIndex();
    done = true;
    device.join();
    EXPECT_TRUE(loaded);
}

TEST(RemoteFile, IndexRoomThatCannotBeHadFailsTheIndex) {
    for (uint32_t count : {0u, 0x1999999Au, 0x19999999u}) {
        FakeLink link;
        link.header = Header(count);
        RemotePSFile f(&link);
        ASSERT_TRUE(f.OpenFile("rec"));
        EXPECT_FALSE(f.LoadIndex()) << count;
    }
    FakeLink link;
    link.header = Header(4);
    link.header.pop_back();  // 1427 bytes: no header
    RemotePSFile f(&link);
    EXPECT_FALSE(f.OpenFile("rec"));
}

TEST(RemoteFile, PositionRepliesArePlacedByBinarySearch) {
    FakeLink link;
    link.header = Header(8);
    RemotePSFile f(&link);
    ASSERT_TRUE(f.OpenFile("rec"));
    Feed(f, kPlayFileIndex, IndexPart(1, 8));  // offsets 100 to 800
    f.SetPacketMode(1);
    const std::pair<uint64_t, uint32_t> cases[] = {{0, 0},   {100, 0}, {150, 0}, {200, 1}, {399, 2},
                                                   {400, 3}, {799, 6}, {800, 7}, {(1ull << 32) + 100, 7}};
    for (const auto& c : cases) {
        std::vector<uint8_t> p(8);
        StoreU32(&p[0], uint32_t(c.first >> 32));
        StoreU32(&p[4], uint32_t(c.first));
        Feed(f, kPlayPosition, p);
        EXPECT_EQ(f.position(), c.second) << c.first;
        EXPECT_TRUE(f.positionReceived());
    }
    f.SetPacketMode(0);  // only packet mode 1 follows the device
    Feed(f, kPlayPosition, {0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(f.position(), 7u);
}

TEST(RemoteFile, ASeekAfterTheLastItemLands100ItemsBeforeTheEnd) {
    FakeLink link;
    link.header = Header(300);
    RemotePSFile f(&link);
    ASSERT_TRUE(f.OpenFile("rec"));
    Feed(f, kPlayFileIndex, IndexPart(1, 300));
    f.SeekToTime(999999);
    EXPECT_EQ(f.position(), 199u);
    EXPECT_TRUE(f.seekMode());
    f.AllowRequest();
    f.SeekToTime(5000 + 42);
    EXPECT_EQ(f.position(), 42u);
    // The request of the seek went out with the item's offset.
    ASSERT_EQ(link.sent.back().first, kPlayFilePacket);
    EXPECT_EQ(LoadU32(&link.sent.back().second[4]), 100u * 43);
    // Three packets end the seek, counted by this file alone.
    RemotePSFile other(&link);
    std::vector<uint8_t> packet(4 + 24);
    StoreU32(&packet[0], 24);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(f.seekMode()) << k;
        Feed(f, kPlayFilePacket, packet);
        Feed(other, kPlayFilePacket, packet);
    }
    EXPECT_FALSE(f.seekMode());
}

struct PlayerRig {
    FakeLink link;
    ViewLog views;
    std::vector<std::pair<bool, int>> labels;
    std::unique_ptr<RemoteFilePlayer> player;
    void* windows[2] = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(2)};
    PlayerRig() {
        link.header = Header(8);
        PlayDeps deps;
        deps.thread = false;
        deps.makeView = [this](int slot) { return std::make_unique<FakeView>(&views, slot); };
        deps.makeSystem = [] { return std::make_unique<FakeSystem>(); };
        deps.speedLabel = [this](bool on, int speed) { labels.push_back({on, speed}); };
        player = std::make_unique<RemoteFilePlayer>(&link, deps);
        EXPECT_TRUE(player->file().OpenFile("rec"));
        Feed(player->file(), kPlayFileIndex, IndexPart(1, 8));
        uint32_t mask = 3;
        EXPECT_TRUE(player->Open(windows, &mask, 2));
        link.sent.clear();
    }
};

TEST(RemotePlayer, ControlCodesSendTheirPlayCommands) {
    using Commands = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case {
        int code;
        Commands sent;
        int state;
    };
    const Case cases[] = {
        {1, {{1, 0}}, RemoteFilePlayer::kBackward},
        {2, {{1, 0}}, RemoteFilePlayer::kBackward},
        {3, {{1, 0}, {8, 0}}, RemoteFilePlayer::kForward},
        {4, {{1, 0}}, RemoteFilePlayer::kForward},
        {5, {{1, 0}}, RemoteFilePlayer::kBackward},
        {6, {{8, 0}}, RemoteFilePlayer::kForward},
        {7, {}, RemoteFilePlayer::kNoCode},
        {8, {{2, 0}}, RemoteFilePlayer::kToStart},
        {9, {}, RemoteFilePlayer::kNoCode},
    };
    for (const Case& c : cases) {
        PlayerRig r;
        r.player->Control(c.code);
        EXPECT_EQ(r.link.Commands(), c.sent) << c.code;
        EXPECT_EQ(r.player->state(), c.state) << c.code;
        EXPECT_EQ(r.player->lastCode(), c.code <= 8 ? c.code : -1) << c.code;
        // Repeated: 2, 3, 7 and 8 do nothing; 5 and 6 no longer send.
        r.link.sent.clear();
        r.player->Control(c.code);
        if (c.code == 2 || c.code == 3 || c.code >= 5) {
            EXPECT_TRUE(r.link.Commands().empty()) << c.code;
        }
    }
}

TEST(RemotePlayer, FastCodesStepTheSpeedWithTheLabel) {
    for (int code : {1, 4}) {
        PlayerRig r;
        std::vector<int> speeds;
        for (int k = 0; k < 6; ++k) {
            r.player->Control(code);
            speeds.push_back(r.player->speed());
            EXPECT_EQ(r.labels.back(), std::make_pair(true, r.player->speed()));
        }
        EXPECT_EQ(speeds, (std::vector<int>{2, 4, 8, 16, 32, 2})) << code;
        EXPECT_EQ(r.player->keyFrameMode(), code == 4);
    }
}

TEST(RemotePlayer, SoundAndChannelChoiceSendTheirCommands) {
    PlayerRig r;
    r.player->StartAudio(2);
    r.player->StartAudio(2);  // the same channel: nothing new
    r.player->StopAudio();
    r.player->SetChannel(0xFFFE);  // only channel 1 of the file's 0 and 1
    r.player->SetChannel(0xFFFE);
    EXPECT_EQ(r.link.Commands(), (std::vector<std::pair<uint32_t, uint32_t>>{{28, 3}, {28, 3}, {29, 2}}));
    EXPECT_EQ(r.player->shownMask(), 2);
}

TEST(RemotePlayer, NothingIsAskedBeforeTheFirstCode) {
    PlayerRig r;
    for (int k = 0; k < 3; ++k) r.player->Cycle();
    EXPECT_TRUE(r.link.sent.empty());
}

// --- against the simulator ---------------------------------------------------------------

class BytesDecoder : public IStreamDecoder {
public:
    bool Decode(const uint8_t* data, uint32_t length, DecodedPicture* out) override {
        out->y = data;
        out->width = int(length & 0x7F);
        return length > 0;
    }
};

// The real clock; counts the play thread's 1 ms steps (its waits for a device reply).
class CountingSystem : public PlaySystem {
public:
    explicit CountingSystem(std::atomic<int>* steps) : steps_(steps) {}
    void SleepMs(int ms) override {
        if (ms == 1) ++*steps_;
        PlaySystem::SleepMs(ms);
    }

private:
    std::atomic<int>* steps_;
};

struct SimRig {
    ViewLog views;
    test::FakeSound::State sound;
    std::atomic<int> waitSteps{0};
    SimDevice sim;
    std::unique_ptr<DvsPro16> device;
    void* windows[4] = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(2), reinterpret_cast<void*>(3),
                        reinterpret_cast<void*>(4)};

    explicit SimRig(nlohmann::json settings, int replyWaitMs = 400, PlayDeps deps = PlayDeps{})
        : sim(std::move(settings)) {
        if (!deps.makeView) deps.makeView = [this](int slot) { return std::make_unique<FakeView>(&views, slot); };
        if (!deps.makeDecoder) deps.makeDecoder = [](int, int) { return std::make_unique<BytesDecoder>(); };
        deps.makeOut = [this] { return std::make_unique<test::FakeSound>(&sound, true); };
        deps.makeSystem = [this] { return std::make_unique<CountingSystem>(&waitSteps); };
        SetPlayDevices(deps);
        Timings t = FastTimings();
        t.replyWaitMs = replyWaitMs;
        LoginResult r = AttemptLogin(sim.Params(), t);
        EXPECT_EQ(r.code, kLoginAccepted);
        if (r.code != kLoginAccepted) return;
        device = std::make_unique<DvsPro16>(std::move(r.socket), sim.port(), r.idCode, r.ipv4, r.words, t);
        EXPECT_TRUE(device->WaitDeviceInfo(2000));
        SetPlayDevices(PlayDeps{});
    }
    int Open(const char* name, uint32_t mask = 0xFFFF) {
        char file[64] = {};
        std::strncpy(file, name, sizeof file - 1);
        return device->OpenRemotePlay(file, windows, &mask, 4);
    }
    std::set<int> ShownSlots() {
        std::set<int> slots;
        for (const auto& s : views.Take()) slots.insert(s.slot);
        return slots;
    }
};

nlohmann::json Recordings() {
    return {{"channels", 4},
            {"recordings",
             {{{"name", "two.ps"}, {"channels", {1, 3}}, {"seconds", 2}, {"audio", true}, {"index_part", 7}},
              {{"name", "one.ps"}, {"channels", {2}}, {"seconds", 1}},
              {{"name", "empty.ps"}, {"channels", {1}}, {"seconds", 0}}}}};
}

TEST(RemotePlaySim, FileInfoBeforeAndAfterAnOpen) {
    SimRig r(Recordings());
    ASSERT_TRUE(r.device);
    char two[64] = "two.ps", one[64] = "one.ps";
    EXPECT_FALSE(r.device->remotePlayer().file().fileOpened());
    EXPECT_EQ(r.device->GetRemoteFileInfo(two), 0x5);
    EXPECT_TRUE(r.device->remotePlayer().file().fileOpened());
    EXPECT_EQ(r.device->GetRemoteFileInfo(one), 0x2);
    // Later calls only read the mask: the stored header stays the first file's.
    EXPECT_EQ(LoadU32(r.device->remotePlayer().file().header() + kHdrChannelMask), 0x5u);
    char missing[64] = "missing.ps";
    EXPECT_EQ(r.device->GetRemoteFileInfo(missing), 0);
}

TEST(RemotePlaySim, OpenRefusals) {
    SimRig r(Recordings());
    ASSERT_TRUE(r.device);
    EXPECT_EQ(r.device->OpenRemotePlay("x", nullptr, nullptr, 0), 1);  // no windows
    EXPECT_EQ(r.Open("missing.ps"), 2);                                // no header: last error 7
    EXPECT_EQ(r.Open("empty.ps"), 3);                                  // no index: 18
    EXPECT_FALSE(r.device->remotePlayer().running());
}

TEST(RemotePlaySim, PlaysEveryChannelToTheEnd) {
    SimRig r(Recordings());
    ASSERT_TRUE(r.device);
    ASSERT_EQ(r.Open("two.ps"), 0);
    RemoteFilePlayer& p = r.device->remotePlayer();
    EXPECT_EQ(p.file().indexCount(), 200u);  // every packet of 2 channels, video and audio, 50 frames
    EXPECT_EQ(p.shownMask(), 0x5);
    EXPECT_TRUE(r.ShownSlots().empty());  // nothing before the first code
    r.device->StartRemotePlayAudio(0);
    r.device->RemotePlayControl(3);
    std::set<int> slots;
    ASSERT_TRUE(Eventually([&] {
        for (int s : r.ShownSlots()) slots.insert(s);
        return r.device->PlayIsEnd() == 1;
    }, 8000));
    EXPECT_EQ(slots, (std::set<int>{0, 2}));
    // The device's voice frames of its tone reach the sound output, decoded.
    std::vector<int16_t> pcm;
    {
        std::lock_guard<std::mutex> g(r.sound.lock);
        pcm.resize(r.sound.played.size() / 2);
        std::memcpy(pcm.data(), r.sound.played.data(), pcm.size() * 2);
    }
    ASSERT_GE(pcm.size(), 2000u);
    EXPECT_GT(test::ToneShare(pcm.data(), pcm.size(), 440), 0.8);
    uint32_t when[6] = {};
    EXPECT_TRUE(r.device->GetRemotePlayTime(when));
    EXPECT_GE(when[0], 2025u);
    r.device->CloseRemotePlay();
    EXPECT_FALSE(p.running());
}

TEST(RemotePlaySim, PlayTimeFrom2038On) {
    // A stamp past 2^31 seconds still breaks down into a date.
    SimRig r({{"channels", 1},
              {"recordings", {{{"name", "late.ps"}, {"channels", {1}}, {"seconds", 1}, {"start", 2147483648u}}}}});
    ASSERT_TRUE(r.device);
    ASSERT_EQ(r.Open("late.ps"), 0);
    r.device->RemotePlayControl(3);
    ASSERT_TRUE(Eventually([&] { return r.device->PlayIsEnd() == 1; }, 8000));
    uint32_t when[6] = {};
    EXPECT_TRUE(r.device->GetRemotePlayTime(when));
    EXPECT_EQ(when[0], 2038u);
    r.device->CloseRemotePlay();
}

TEST(RemotePlaySim, KeyFramesForwardAndASeekWhilePaused) {
    SimRig r(Recordings());
    ASSERT_TRUE(r.device);
    ASSERT_EQ(r.Open("two.ps"), 0);
    r.device->RemotePlayControl(4);  // key frames at speed 2
    std::vector<test::Shown> shown;
    ASSERT_TRUE(Eventually([&] {
        for (auto& s : r.views.Take()) shown.push_back(s);
        return shown.size() >= 2;
    }));
    r.device->RemotePlayControl(3);
    r.device->RemotePlayControl(7);
    // Paused once no picture came for 300 ms (a wake-up of code 3 may still show one).
    auto quietSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(Eventually([&] {
        if (!r.views.Take().empty()) quietSince = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(300);
    }, 5000));
    r.device->SeekRemotePlay(1);
    std::vector<test::Shown> after;
    auto take = [&] {
        for (auto& s : r.views.Take()) after.push_back(s);
    };
    ASSERT_TRUE(Eventually([&] {
        take();
        return !after.empty();
    }));
    // Still paused: nothing more in the next 400 ms.
    Eventually([&] {
        take();
        return false;
    }, 400);
    ASSERT_EQ(after.size(), 1u);  // one picture at the new place, then it stays paused
    EXPECT_EQ(after[0].ltime, 1765706400u + 1);
    r.device->CloseRemotePlay();
}

// A decoder whose picture lives only until its next call, as the device decoders' do: every
// call spoils the last picture's pixels (kept, so that a late read shows rather than crashes).
// Only the first call gives a picture.
class OnePictureDecoder : public IStreamDecoder {
public:
    static constexpr uint8_t kPixel = 0x40, kSpoilt = 0xDD;
    bool Decode(const uint8_t*, uint32_t, DecodedPicture* out) override {
        if (!planes_.empty()) std::memset(planes_.back().get(), kSpoilt, kBytes);
        if (++calls_ > 1) return false;
        planes_.emplace_back(new uint8_t[kBytes]);
        uint8_t* p = planes_.back().get();
        std::memset(p, kPixel, kBytes);
        *out = DecodedPicture{p, p + 16 * 16, p + 16 * 16 + 8 * 8, 16, 16, 16, 8};
        return true;
    }

private:
    static constexpr size_t kBytes = 16 * 16 + 2 * 8 * 8;
    int calls_ = 0;
    std::vector<std::unique_ptr<uint8_t[]>> planes_;
};

// A view that reads every pixel of the pictures it is asked to draw again.
class ReadingView : public FakeView {
public:
    ReadingView(ViewLog* log, int slot, std::atomic<int>* redraws, std::atomic<int>* spoilt)
        : FakeView(log, slot), redraws_(redraws), spoilt_(spoilt) {}
    void Redraw(const DecodedPicture* p) override {
        FakeView::Redraw(p);
        if (!p || !p->y) return;
        bool bad = false;
        for (int row = 0; row < p->height; ++row)
            for (int x = 0; x < p->width; ++x) bad |= p->y[row * p->yStride + x] != OnePictureDecoder::kPixel;
        for (int row = 0; row < p->height / 2; ++row)
            for (int x = 0; x < p->width / 2; ++x)
                bad |= p->u[row * p->uvStride + x] != OnePictureDecoder::kPixel ||
                       p->v[row * p->uvStride + x] != OnePictureDecoder::kPixel;
        if (bad) ++*spoilt_;
        ++*redraws_;
    }

private:
    std::atomic<int>* redraws_;
    std::atomic<int>* spoilt_;
};

// Frames that do not decode after a good one: the redraws at the end of the file draw the last
// good picture, never the pixels the decoder has taken back.
TEST(RemotePlaySim, RedrawsAfterAFailedDecodeDrawTheLastGoodPicture) {
    std::atomic<int> redraws{0}, spoilt{0};
    test::ViewLog log;
    PlayDeps deps;
    deps.makeView = [&](int slot) { return std::make_unique<ReadingView>(&log, slot, &redraws, &spoilt); };
    deps.makeDecoder = [](int, int) { return std::make_unique<OnePictureDecoder>(); };
    SimRig r(Recordings(), 400, deps);
    ASSERT_TRUE(r.device);
    ASSERT_EQ(r.Open("one.ps"), 0);
    r.device->RemotePlayControl(3);
    // 25 packets asked one at a time take as long as the machine's load makes them: the wait
    // lasts while the play moves on, and a play standing still for 3 s fails.
    const RemotePSFile& file = r.device->remotePlayer().file();
    ASSERT_TRUE(EventuallyWhileMoving([&] { return r.device->PlayIsEnd() == 1 && redraws > 0; },
                                      [&] { return int64_t(file.position()) << 32 | redraws; }, 3000, 15000))
        << "at packet " << file.position() << " of " << file.indexCount();
    r.device->CloseRemotePlay();
    EXPECT_EQ(spoilt, 0) << "of " << redraws << " redraws";
}

// A device that never reports its position: backward play waits for the report in vain, and
// neither a seek nor a channel choice queues behind that wait.
TEST(RemotePlaySim, AMissingPositionReportHoldsUpNoSeekOrChannelChoice) {
    // The report's wait outlasts the calls' deadline: only a wait outside the play lock lets them through.
    SimRig r(Recordings(), 20000);
    ASSERT_TRUE(r.device);
    ASSERT_EQ(r.Open("two.ps"), 0);
    r.sim.Faults({{{"kind", "drop"}, {"conn", "command"}, {"info_type", 26}, {"count", -1}}});
    r.device->SeekRemotePlay(1);  // away from the start
    r.device->RemotePlayControl(2);
    const int before = r.waitSteps;
    ASSERT_TRUE(Eventually([&] { return r.waitSteps > before + 50; })) << "the play thread waits for the position";
    const struct {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"seek", [&] { r.device->SeekRemotePlay(0); }},
        {"channel choice", [&] { r.device->SetRemotePlayChannel(0x1); }},
    };
    for (const auto& c : calls) {
        auto done = std::async(std::launch::async, c.call);
        const bool ended = done.wait_for(std::chrono::seconds(8)) == std::future_status::ready;
        EXPECT_TRUE(ended) << c.name;
        if (!ended) r.device->CloseRemotePlay();  // lets it end
    }
    r.device->CloseRemotePlay();
    EXPECT_FALSE(r.device->remotePlayer().running());
}

// A header or index that comes after its open gave up is no later open's.
TEST(RemotePlaySim, ALateAnswerGoesToNoLaterOpen) {
    const struct {
        const char* name;
        int infoType;  // the answer that comes late
        int refusal;   // of the first open
    } cases[] = {
        {"header", 25, 2},
        {"index", 24, 3},
    };
    for (const auto& c : cases) {
        SimRig r(Recordings());
        ASSERT_TRUE(r.device) << c.name;
        r.sim.Faults({{{"kind", "delay"}, {"conn", "command"}, {"info_type", c.infoType}, {"ms", 600}, {"count", 1}}});
        EXPECT_EQ(r.Open("one.ps"), c.refusal) << c.name;
        ASSERT_EQ(r.Open("two.ps"), 0) << c.name;
        const RemotePSFile& f = r.device->remotePlayer().file();
        EXPECT_EQ(LoadU32(f.header() + kHdrChannelMask), 0x5u) << c.name << ": the header of one.ps";
        EXPECT_EQ(f.indexCount(), 200u) << c.name;
        r.device->RemotePlayControl(3);
        std::set<int> slots;
        ASSERT_TRUE(Eventually(
            [&] {
                for (int s : r.ShownSlots()) slots.insert(s);
                return r.device->PlayIsEnd() == 1;
            },
            8000))
            << c.name;
        // Only two.ps's channels show (one.ps's is slot 1); a loaded machine may end the play
        // before one of them drew.
        EXPECT_FALSE(slots.empty()) << c.name;
        for (int s : slots) EXPECT_TRUE(s == 0 || s == 2) << c.name << ": slot " << s << " is not a channel of two.ps";
        r.device->CloseRemotePlay();
    }
}

// Two headers late in a row: the first comes while the second open waits, the second after
// that open gave up. Neither goes to a later open.
TEST(RemotePlaySim, TwoLateHeadersGoToNoLaterOpen) {
    SimRig r(Recordings());
    ASSERT_TRUE(r.device);
    r.sim.Faults({{{"kind", "delay"}, {"conn", "command"}, {"info_type", 25}, {"ms", 1000}, {"count", 1}},
                  {{"kind", "delay"}, {"conn", "command"}, {"info_type", 25}, {"ms", 400}, {"count", 1}, {"skip", 1}}});
    EXPECT_EQ(r.Open("one.ps"), 2);
    EXPECT_EQ(r.Open("one.ps"), 2);
    bool opened = false;
    for (int k = 0; k < 3 && !opened; ++k) {
        const int result = r.Open("two.ps");
        opened = result == 0;
        if (result != 2)  // a header was taken: it must be this recording's
            EXPECT_EQ(LoadU32(r.device->remotePlayer().file().header() + kHdrChannelMask), 0x5u)
                << "open " << k << " took the header of one.ps";
    }
    EXPECT_TRUE(opened);
    r.device->CloseRemotePlay();
}

// While a header is still due, the next header ask sends a keep-alive but does not wait for
// its answer: the ask costs its caller one reply wait at most, however late that answer is.
TEST(RemotePlaySim, AHeaderAskWaitsNoLongerWhileAnEarlierHeaderIsDue) {
    SimRig r(Recordings(), 1000);
    ASSERT_TRUE(r.device);
    char missing[64] = "missing.ps", two[64] = "two.ps";
    EXPECT_EQ(r.device->GetRemoteFileInfo(missing), 0);  // no answer: its header stays due
    r.sim.Faults({{{"kind", "delay"}, {"conn", "command"}, {"info_type", int(KEEP_ALIVE)}, {"ms", 1800}, {"count", 1}}});
    const auto start = std::chrono::steady_clock::now();
    r.device->GetRemoteFileInfo(two);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1500);
}

TEST(RemotePlaySim, ARebootDuringPlaybackThenCloseEndsCleanly) {
    SimRig r(Recordings());
    ASSERT_TRUE(r.device);
    ASSERT_EQ(r.Open("two.ps"), 0);
    r.device->RemotePlayControl(3);
    ASSERT_TRUE(Eventually([&] { return !r.ShownSlots().empty(); }));
    r.sim.Do({{"op", "reboot"}, {"down_ms", 300}});
    ASSERT_TRUE(Eventually([&] { return !r.device->IsOnline(); }, 5000));
    const size_t sent = r.sim.Log("packet").size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    r.device->RemotePlayControl(3);  // nothing goes out on a lost connection
    r.device->CloseRemotePlay();
    EXPECT_FALSE(r.device->remotePlayer().running());
    EXPECT_EQ(r.sim.Log("packet").size(), sent);
}

}  // namespace
}  // namespace sorvik
