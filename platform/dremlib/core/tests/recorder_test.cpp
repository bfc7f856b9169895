#include "dremsim/recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "dremsim/media.h"
#include "vistrel/bytes.h"

using namespace dremsim;
using namespace std::chrono_literals;

namespace {

// A finished recording: chunks back to back to the end, and the header's size
// words patched to the file's size (or, when the disk was full at the stop,
// left at zero: never a wrong size).
void ExpectWellFormed(const std::vector<uint8_t>& file, uint64_t size, const std::string& what, bool diskFull = false) {
    ASSERT_EQ(file.size(), size) << what;
    vistrel::ByteReader r(file.data(), file.size());
    EXPECT_EQ(r.u32(), 0x46464952u) << what;
    const uint32_t riff = r.u32();
    r.skip(8);
    const uint32_t movi = r.u32();
    r.skip(4);
    if (!diskFull || riff) {
        EXPECT_EQ(riff, RiffSize(size)) << what;
    }
    if (!diskFull || movi) {
        EXPECT_EQ(movi, MoviSize(size)) << what;
    }
    uint32_t index = 0;
    while (r.remaining()) {
        EXPECT_EQ(r.u32(), 0x63643030u) << what << " chunk " << index;
        r.skip(4 + r.u32() - 4);
        ++index;
    }
    EXPECT_TRUE(r.ok()) << what;
    EXPECT_GE(index, 1u) << what;
}

// Waits until the file has grown past a size (the writer's period is short).
bool GrowsPast(vistrel::MemoryFileSystem& fs, const std::string& path, size_t size) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        if (fs.Get(path).size() > size) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(Recorder, GrowsWhileOpenAndIsPatchedAtStop) {
    vistrel::MemoryFileSystem fs;
    Recorder rec(fs, 1ms);
    ASSERT_EQ(rec.Begin(7, "a.avi", {2, 40000, 1000}), Recorder::Start::Started);
    const size_t first = fs.Get("a.avi").size();
    EXPECT_GE(first, 40000u) << "header and first chunk at once";
    ASSERT_TRUE(GrowsPast(fs, "a.avi", first));
    auto done = rec.Stop(7);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->path, "a.avi");
    ExpectWellFormed(fs.Get("a.avi"), done->size, "stopped");
    const auto after = fs.Get("a.avi");
    std::this_thread::sleep_for(5ms);  // nothing more happens
    EXPECT_EQ(fs.Get("a.avi"), after) << "the writer ended with the stop";
    EXPECT_FALSE(rec.Stop(7)) << "nothing records any more";
}

TEST(Recorder, OnePerPlayerAndRefusalsLeaveNoTrace) {
    vistrel::MemoryFileSystem fs;
    Recorder rec(fs, 1h);
    ASSERT_EQ(rec.Begin(1, "one.avi", {0, 100, 0}), Recorder::Start::Started);
    const auto one = fs.Get("one.avi");
    EXPECT_EQ(rec.Begin(1, "other.avi", {0, 100, 0}), Recorder::Start::AlreadyRecording);
    EXPECT_FALSE(fs.Exists("other.avi"));
    EXPECT_EQ(rec.Begin(1, "one.avi", {0, 100, 0}), Recorder::Start::AlreadyRecording);
    EXPECT_EQ(fs.Get("one.avi"), one) << "the open recording is not truncated";

    fs.FailCreate(true);
    EXPECT_EQ(rec.Begin(2, "dir/missing.avi", {0, 100, 0}), Recorder::Start::CannotCreate);
    EXPECT_FALSE(rec.Stop(2));
    fs.FailCreate(false);
    EXPECT_EQ(rec.Begin(2, "two.avi", {0, 100, 0}), Recorder::Start::Started) << "a refused start frees the player";
    EXPECT_FALSE(rec.Stop(3));
}

// A full disk: the file holds whole chunks only, and the size reported is the file's.
TEST(Recorder, FailedWritesKeepTheFileConsistent) {
    vistrel::MemoryFileSystem fs;
    Recorder rec(fs, 1ms);
    fs.FailWritesAfter(40000);
    ASSERT_EQ(rec.Begin(4, "full.avi", {0, 30000, 5000}), Recorder::Start::Started);
    ASSERT_TRUE(GrowsPast(fs, "full.avi", 30000));
    auto done = rec.Stop(4);
    ASSERT_TRUE(done);
    EXPECT_LE(done->size, 40000u);
    ExpectWellFormed(fs.Get("full.avi"), done->size, "full disk", true);
}

// A disk that fills while frames come, or at the stop: the stop says that the recording lost data.
TEST(Recorder, AStopReportsWritesThatFailed) {
    struct Case {
        const char* what;
        bool avi;
        uint64_t budget;  // bytes written after the start before writes fail
        bool failAtStop;  // instead: writes fail from the stop on
        bool lost;
    };
    const Case cases[] = {
        {"raw, whole", false, UINT64_MAX, false, false},
        {"avi, whole", true, UINT64_MAX, false, false},
        {"raw, full disk", false, 5000, false, true},
        {"avi, full disk", true, 5000, false, true},
        {"avi, full at the stop", true, UINT64_MAX, true, true},
    };
    const std::vector<uint8_t> key = {0, 0, 0, 1, 0x65, 1, 2, 3}, other = {0, 0, 0, 1, 0x41, 1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vistrel::MemoryFileSystem fs;
        Recorder rec(fs, 1h);
        const auto started = c.avi ? rec.BeginAvi(1, "r.avi", AviFormat{}) : rec.BeginFed(1, "r.264", {0, 0, 0, 1, 6});
        ASSERT_EQ(started, Recorder::Start::Started);
        fs.FailWritesAfter(c.budget);
        for (int i = 0; i < 20; ++i) {
            const auto& unit = i % 10 ? other : key;
            ASSERT_TRUE(rec.Append(1, unit.data(), unit.size(), i % 10 == 0, 500));
        }
        if (c.failAtStop) fs.FailWritesAfter(0);
        auto done = rec.Stop(1);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->lostData, c.lost);
    }
}

TEST(Recorder, RacingStartsOfOnePlayerGiveOneRecording) {
    vistrel::MemoryFileSystem fs;
    Recorder rec(fs, 1ms);
    std::atomic<int> started{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            auto s = rec.Begin(5, "race" + std::to_string(t) + ".avi", {1, 200, 100});
            (s == Recorder::Start::Started ? started : refused)++;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(refused, 7);
    auto all = rec.StopAll();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first.player, 5);
    ExpectWellFormed(fs.Get(all[0].second.path), all[0].second.size, "the winner");
}

TEST(Recorder, StopAllAndTheEndFinishEveryOpenRecording) {
    vistrel::MemoryFileSystem fs;
    {
        Recorder rec(fs, 1ms);
        for (int player : {3, 1, 2})
            ASSERT_EQ(rec.Begin(player, std::to_string(player), {player, 100, 64}), Recorder::Start::Started);
        std::thread stopper([&] { rec.Stop(2); });
        auto all = rec.StopAll();
        stopper.join();
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all[0].first.player, 1);
        for (const auto& [player, f] : all) ExpectWellFormed(fs.Get(f.path), f.size, f.path);
        EXPECT_TRUE(rec.StopAll().empty());
        ASSERT_EQ(rec.Begin(9, "left", {0, 100, 64}), Recorder::Start::Started);
    }
    auto left = fs.Get("left");
    ExpectWellFormed(left, left.size(), "finished by the recorder's end");
}

// Frames fed to a recording: a key frame every tenth, each followed by padding.
void Feed(Recorder& rec, RecordingKey key, int frames, uint32_t padding = 500) {
    const std::vector<uint8_t> keyFrame = {0, 0, 0, 1, 0x65, 1, 2, 3}, other = {0, 0, 0, 1, 0x41, 1, 2, 3};
    for (int i = 0; i < frames; ++i) {
        const auto& unit = i % 10 ? other : keyFrame;
        ASSERT_TRUE(rec.Append(key, unit.data(), unit.size(), i % 10 == 0, padding));
    }
}

// A recorder that buffers as a device library does: the file stands still while less than the
// buffer is held and grows by whole buffers; the stop writes the rest, and the file it leaves is
// the one an unbuffered recorder writes of the same frames.
TEST(Recorder, ABufferedRecordingGrowsByWholeBuffersAndEndsAsAnUnbufferedOne) {
    for (bool avi : {false, true}) {
        SCOPED_TRACE(avi ? "avi" : "raw");
        vistrel::MemoryFileSystem plainFs, bufferedFs;
        Recorder plain(plainFs, 1h), buffered(bufferedFs, 1h);
        buffered.SetWriteBuffer(8192);
        const std::vector<uint8_t> lead = {0, 0, 0, 1, 6};
        for (Recorder* rec : {&plain, &buffered})
            ASSERT_EQ(avi ? rec->BeginAvi(1, "r", AviFormat{}) : rec->BeginFed(1, "r", lead), Recorder::Start::Started);
        EXPECT_EQ(bufferedFs.Get("r").size(), 0u) << "nothing written before a buffer is full";
        size_t last = 0;
        int growths = 0;
        for (int frame = 0; frame < 100; ++frame) {
            ASSERT_NO_FATAL_FAILURE(Feed(plain, 1, 1));
            ASSERT_NO_FATAL_FAILURE(Feed(buffered, 1, 1));
            const size_t now = bufferedFs.Get("r").size();
            if (now == last) continue;
            EXPECT_GE(now - last, 8192u) << "frame " << frame;
            last = now;
            ++growths;
        }
        EXPECT_GE(growths, 3);
        EXPECT_LT(last, plainFs.Get("r").size()) << "the rest is held";
        ASSERT_TRUE(plain.Stop(1));
        ASSERT_TRUE(buffered.Stop(1));
        EXPECT_EQ(bufferedFs.Get("r"), plainFs.Get("r"));
    }
}

// The first failed write of each recording is told once, from the thread that wrote; writes
// that fail only at the stop are the stop's to report.
TEST(Recorder, TheFirstFailedWriteOfARecordingIsToldOnce) {
    struct Case {
        const char* what;
        uint32_t buffer;
        bool failAtStop;
        int told;
    };
    const Case cases[] = {
        {"unbuffered", 0, false, 1},
        {"buffered", 2048, false, 1},
        {"failing at the stop", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vistrel::MemoryFileSystem fs;
        Recorder rec(fs, 1ms);
        rec.SetWriteBuffer(c.buffer);
        std::mutex mu;
        std::map<std::pair<int32_t, int>, int> told;
        rec.SetWriteFailed([&](RecordingKey key) {
            std::lock_guard<std::mutex> lock(mu);
            ++told[{key.player, key.channel}];
        });
        ASSERT_EQ(rec.BeginAvi({3000, 2}, "clip.avi", AviFormat{}), Recorder::Start::Started);
        ASSERT_EQ(rec.BeginFed(LiveRecordingKey(1000, true), "alarm.264", {0, 0, 0, 1, 6}), Recorder::Start::Started);
        std::vector<std::pair<int32_t, int>> keys = {{3000, 2}, {1000, -2}};
        if (!c.failAtStop) {
            // A generated recording's writer fails on its own thread.
            ASSERT_EQ(rec.Begin(LiveRecordingKey(1001, false), "live.avi", {0, 100, 64}), Recorder::Start::Started);
            keys.push_back({1001, -1});
            fs.FailWritesAfter(0);
            ASSERT_NO_FATAL_FAILURE(Feed(rec, {3000, 2}, 40));
            ASSERT_NO_FATAL_FAILURE(Feed(rec, LiveRecordingKey(1000, true), 40));
            for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
                {
                    std::lock_guard<std::mutex> lock(mu);
                    if (told.count({1001, -1})) break;
                }
                std::this_thread::sleep_for(1ms);
            }
        } else {
            ASSERT_NO_FATAL_FAILURE(Feed(rec, {3000, 2}, 40));
            fs.FailWritesAfter(0);
        }
        rec.StopAll();
        std::lock_guard<std::mutex> lock(mu);
        for (const auto& key : keys)
            EXPECT_EQ(told.count(key) ? told[key] : 0, c.told) << key.first << " " << key.second;
    }
}

}  // namespace
