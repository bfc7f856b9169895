// The local-file fetch with a fake reader (rates, fast play, audio, what is passed on) and with
// the recording reader (backward play).
#include "qdplay/file_fetch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hisi/hi_voice.h"
#include "qdplay/avi_writer.h"
#include "qdplay/play_engine.h"
#include "qdplay/rec_reader.h"
#include "rec_fixture.h"
#include "vistrel/file_io.h"

namespace qdplay {
namespace {

using qdplay_test::Bytes;

struct FakeReader : IFileReader {
    struct Item {
        NetFrameHeader header;
        Bytes payload;
    };
    std::vector<Item> items;
    size_t next = 0;
    std::vector<uint32_t> aheadCounts;

    void Add(uint8_t type, uint64_t time, Bytes payload, uint8_t raw = 0) {
        NetFrameHeader h = MakeFrameHeader(type, uint32_t(payload.size()));
        h.time = time;
        h.raw = raw;
        h.rateOrChannels = 25;
        items.push_back({h, std::move(payload)});
    }
    bool Deliver(NetFrameHeader* h, uint8_t* payload, uint32_t capacity) {
        const Item& it = items[next++];
        if (it.payload.size() >= capacity) return false;
        *h = it.header;
        if (!it.payload.empty()) std::memcpy(payload, it.payload.data(), it.payload.size());
        return true;
    }
    bool Open(const std::string&) override { return true; }
    int SetKind(uint16_t) override { return 1; }
    uint16_t GetKind() override { return kKindRecording; }
    int ReadFrame(NetFrameHeader* h, uint8_t* payload, uint32_t capacity, bool) override {
        return next < items.size() && Deliver(h, payload, capacity) ? 1 : 0;
    }
    int ReadIFrameAhead(NetFrameHeader* h, uint8_t* payload, uint32_t capacity, uint32_t n) override {
        aheadCounts.push_back(n);
        if (next >= items.size()) return kAheadEnd;
        return Deliver(h, payload, capacity) ? kAheadFound : kAheadNone;
    }
    int SeekTime(uint64_t) override { return 0; }
    void Close() override {}
    void GetTimeRange(uint64_t*, uint64_t*) override {}
    uint64_t GetLastIFrameTime() override { return 0; }
    uint32_t GetIFrameCount() override { return 0; }
    uint32_t GetCurrentIFrameNo() override { return 0; }
    int FindIndexByTime(uint64_t) override { return -1; }
    uint64_t GetIndexTime(int) override { return 0; }
    int Seek(int, int32_t) override { return 0; }
};

struct Host : FetchHost {
    bool sound = false, recording = false;
    std::vector<NetFrameHeader> passed;
    std::vector<Bytes> payloads;
    bool SoundOpen() override { return sound; }
    bool Recording() override { return recording; }
    bool PassOn(const Frame& f) override {
        passed.push_back(f.header);
        payloads.emplace_back(f.payload.get(), f.payload.get() + f.header.length);
        return true;
    }
    const AesDecryptor* Key() override { return nullptr; }
};

TEST(FileFetch, VideoRatesComeFromTheTimeStamps) {
    struct Case {
        uint64_t interval;
        uint8_t rate;
    };
    const Case cases[] = {{40000, 25}, {1200000, 25}, {20000, 50}, {0, 25}, {1000000, 1}};
    for (const Case& c : cases) {
        FakeReader r;
        r.Add(kFrameI, 1000000, Bytes(8, 1));
        r.Add(kFrameP, 1000000 + c.interval, Bytes(8, 2));
        Host host;
        FileFetch fetch(&host);
        ASSERT_TRUE(fetch.ok());
        ASSERT_EQ(fetch.Next(r, 25, 25, false), FetchResult::Frame);
        FramePtr f = fetch.Lend();
        EXPECT_EQ(f->header.rateOrChannels, 0) << "the first frame has no interval to take a rate from";
        fetch.GiveBack(std::move(f));
        ASSERT_EQ(fetch.Next(r, 25, 25, false), FetchResult::Frame);
        f = fetch.Lend();
        EXPECT_EQ(f->header.rateOrChannels, c.rate) << c.interval;
        EXPECT_EQ(f->header.codec, 1);
        EXPECT_EQ(f->header.bits, 80);
        fetch.GiveBack(std::move(f));
        EXPECT_EQ(fetch.Next(r, 25, 25, false), FetchResult::End);
    }
}

TEST(FileFetch, FastPlayPassesEffectiveOverFrameRateFramesPerFetch) {
    FakeReader r;
    r.Add(kFrameI, 0, Bytes(8, 1));
    Host host;
    FileFetch fetch(&host);
    EXPECT_EQ(fetch.Next(r, 100, 25, false), FetchResult::Frame);
    EXPECT_EQ(fetch.Next(r, 100, 25, false), FetchResult::End);
    EXPECT_EQ(r.aheadCounts, (std::vector<uint32_t>{4, 4}));

    // With the recording reader: I frames every second frame, four passed per fetch.
    std::vector<qdplay_test::RecFrame> frames;
    for (int i = 0; i < 12; ++i)
        frames.push_back({i % 2 ? "00vb" : "00vi", 1000000 + uint64_t(i) * 40000, Bytes(9, uint8_t(i))});
    vistrel::MemoryFileSystem fs;
    fs.Put("r", qdplay_test::WriteRecording(frames));
    CRecReader rec(fs);
    ASSERT_TRUE(rec.Open("r"));
    std::vector<int> shown;
    FetchResult res;
    while ((res = fetch.Next(rec, 100, 25, false)) == FetchResult::Frame) {
        FramePtr f = fetch.Lend();
        shown.push_back(f->payload[0]);
        fetch.GiveBack(std::move(f));
    }
    EXPECT_EQ(res, FetchResult::End);
    EXPECT_EQ(shown, (std::vector<int>{2, 6, 10}));
}

// Fast play of a 25 fps recording with an I frame every second, paced as the play engine does:
// the I frames found ahead keep the file's frame rate, so the pictures come at the fast rate,
// and so does normal play after it.
TEST(FileFetch, FastPlayKeepsTheFileFrameRate) {
    std::vector<qdplay_test::RecFrame> frames;
    for (int i = 0; i < 100; ++i)
        frames.push_back({i % 25 ? "00vb" : "00vi", 1000000 + uint64_t(i) * 40000, Bytes(9, uint8_t(i))});
    vistrel::MemoryFileSystem fs;
    fs.Put("r", qdplay_test::WriteRecording(frames));
    CRecReader rec(fs);
    ASSERT_TRUE(rec.Open("r"));
    Host host;
    FileFetch fetch(&host);
    Pacing pacing;
    pacing.Restart();
    const auto setMode = [&](int32_t mode) {
        pacing.mode = mode;
        pacing.rateChanged = true;
        pacing.Update();
    };
    // A shown picture as the engine's steps take it: its rate byte, then the period.
    const auto show = [&]() -> int {
        FetchResult res;
        while ((res = fetch.Next(rec, pacing.effectiveRate, pacing.frameRate, false)) == FetchResult::None) {
        }
        if (res != FetchResult::Frame) return -1;
        FramePtr f = fetch.Lend();
        pacing.NoteRate(f->header.rateOrChannels);
        pacing.Update();
        const int n = f->payload[0];
        fetch.GiveBack(std::move(f));
        return n;
    };
    setMode(16);
    for (int want : {0, 25, 50}) {
        EXPECT_EQ(show(), want);
        EXPECT_EQ(pacing.frameRate, 25u) << want;
        EXPECT_LE(pacing.periodMs, 20u) << want;
    }
    setMode(kModeNormal);
    for (int i = 0; i < 5; ++i) {
        EXPECT_GT(show(), 50);
        EXPECT_EQ(pacing.frameRate, 25u) << i;
        EXPECT_EQ(pacing.periodMs, 40u) << i;
    }
}

TEST(FileFetch, BackwardPlayShowsEachIFrameOnceThenEnds) {
    std::vector<qdplay_test::RecFrame> frames;
    for (int i = 0; i < 16; ++i)
        frames.push_back({i % 4 ? "00vb" : "00vi", 1000000 + uint64_t(i) * 40000, Bytes(9, uint8_t(i))});
    vistrel::MemoryFileSystem fs;
    fs.Put("r", qdplay_test::WriteRecording(frames));
    CRecReader rec(fs);
    ASSERT_TRUE(rec.Open("r"));
    rec.Seek(kSeekLastI, 0);
    Host host;
    FileFetch fetch(&host);
    std::vector<int> shown;
    while (fetch.Next(rec, 25, 25, true) == FetchResult::Frame) {
        FramePtr f = fetch.Lend();
        EXPECT_EQ(f->header.type, kFrameI);
        shown.push_back(f->payload[0]);
        fetch.GiveBack(std::move(f));
    }
    EXPECT_EQ(shown, (std::vector<int>{12, 8, 4, 0}));
    EXPECT_EQ(fetch.Next(rec, 25, 25, true), FetchResult::End);
}

TEST(FileFetch, RecordingAudioIsDecodedOnlyWhenItHoldsFiveVoiceFrames) {
    FakeReader r;
    r.Add(kFrameAudio, 0, qdplay_test::VoicePayload(0));
    r.Add(kFrameAudio, 0, Bytes(839, 0));                // too short: skipped
    r.Add(kFrameAudio, 0, Bytes(kMaxPayload - 100, 0));  // its samples would not fit: skipped
    r.Add(kFrameAudio, 0, Bytes(640, 5), /*raw=*/1);     // PCM from an AVI file: as it is
    r.Add(0, 0, Bytes(4, 'T'));                          // text
    r.Add(kFrameI, 0, Bytes(8, 1));
    Host host;
    host.sound = true;
    FileFetch fetch(&host);
    ASSERT_EQ(fetch.Next(r, 25, 25, false), FetchResult::Frame);
    ASSERT_EQ(host.passed.size(), 3u);
    EXPECT_EQ(host.passed[0].length, 3200u);
    EXPECT_EQ(host.passed[0].codec, 0);
    const std::vector<int16_t> pcm = qdplay_test::DecodeAudio({{"00ai", 0, qdplay_test::VoicePayload(0)}});
    ASSERT_EQ(pcm.size(), 1600u);
    EXPECT_EQ(0, std::memcmp(host.payloads[0].data(), pcm.data(), 3200));
    EXPECT_EQ(host.passed[1].length, 640u);
    EXPECT_EQ(host.passed[2].type, kFrameI);

    // Sound closed and no recording: only the video frame goes on; a recording takes all.
    for (bool recording : {false, true}) {
        r.next = 0;
        host = Host();
        host.recording = recording;
        ASSERT_EQ(fetch.Next(r, 25, 25, false), FetchResult::Frame);
        EXPECT_EQ(host.passed.size(), recording ? 4u : 1u) << recording;
    }
}

TEST(FileFetch, ConversionStepsAndProgress) {
    FakeReader r;
    r.Add(kFrameI, 0, Bytes(8, 1));
    r.Add(kFrameAudio, 0, qdplay_test::VoicePayload(0));
    r.Add(0, 0, Bytes(4, 'T'));
    r.Add(kFrameP, 40000, Bytes(8, 2), /*raw=*/1);  // a frame of an AVI file
    Host host;
    FileFetch fetch(&host);
    uint32_t number = 0;
    EXPECT_EQ(fetch.ConvertNext(r, false, &number), ConvertStep::Passed);
    EXPECT_EQ(fetch.ConvertNext(r, false, &number), ConvertStep::Passed);
    EXPECT_EQ(host.passed.back().length, 3200u) << "audio as PCM";
    EXPECT_EQ(fetch.ConvertNext(r, false, &number), ConvertStep::Other);
    EXPECT_EQ(fetch.ConvertNext(r, false, &number), ConvertStep::Failed);
    EXPECT_EQ(fetch.ConvertNext(r, false, &number), ConvertStep::End);
    EXPECT_EQ(host.passed.size(), 2u);

    struct Case {
        uint32_t number, count, percent;
    };
    for (const Case& c : {Case{9, 10, 100}, Case{0, 1, 100}, Case{0, 10, 10}, Case{4, 10, 50}, Case{0, 0, 0}})
        EXPECT_EQ(ConversionPercent(c.number, c.count), c.percent) << c.number << " of " << c.count;
}

// A conversion into an AVI file as a file instance runs it: frames passed on to recording 0
// of a frame input, whose writer writes the file. A frame the file cannot take fails the
// conversion at that frame; a file that cannot be completed fails the recording's stop.
TEST(FileFetch, AConversionWhoseFileCannotBeWrittenFails) {
    struct Input : StreamHost, FetchHost {
        vistrel::MemoryFileSystem fs;
        FrameInput input{static_cast<StreamHost*>(this), 50, [this] { return std::make_unique<QDAVIFileWriter>(fs); },
                         [] { return nullptr; }};
        bool HasWindow() const override { return false; }
        void Post(uintptr_t, uint32_t, uintptr_t, uintptr_t) override {}
        bool SoundOpen() override { return false; }
        bool Recording() override { return input.AnyRecording(); }
        bool PassOn(const Frame& f) override { return input.PassOn(f); }
        const AesDecryptor* Key() override { return nullptr; }
    };
    struct Result {
        ConvertStep step;
        size_t framesRead;
        int32_t stopped;
    };
    // failedWrite: counted from the start, 0 none; lastWrites: the same, counted from the end.
    auto convert = [](uint64_t failedWrite, uint64_t lastWrites, uint64_t* writes) {
        FakeReader r;
        for (uint32_t i = 0; i < 10; ++i) r.Add(i % 5 == 0 ? kFrameI : kFrameP, i * 40000, Bytes(100, uint8_t(i)));
        Input in;
        FileFetch fetch(&in);
        EXPECT_EQ(in.input.StartRecord("out.avi", 1, 0), kOk);
        if (failedWrite) in.fs.FailWrite(failedWrite);
        if (lastWrites) in.fs.FailWrite(*writes - lastWrites + 1);
        ConvertStep step;
        uint32_t now = 0;
        do {
            step = fetch.ConvertBatch(
                r, false, [&] { return now++; }, 3, [](uint32_t) { return false; });
        } while (step != ConvertStep::End && step != ConvertStep::Failed);
        const Result result{step, r.next, in.input.StopRecord(0)};
        *writes = in.fs.WriteCount();
        return result;
    };
    uint64_t writes = 0;
    const Result clean = convert(0, 0, &writes);
    ASSERT_EQ(clean.step, ConvertStep::End);
    ASSERT_EQ(clean.stopped, kOk);
    // Writes: the header and a chunk's head and payload for each of the first two frames, the
    // chunk alone for the others; the file's completion writes last: the index's head and
    // entries, the time table, the header.
    struct Case {
        const char* name;
        uint64_t failedWrite, lastWrites;
        ConvertStep step;
        size_t framesRead;
    } cases[] = {
        {"the first frame's header", 1, 0, ConvertStep::Failed, 1},
        {"the fourth frame's chunk", 3 + 3 + 2 + 1, 0, ConvertStep::Failed, 4},
        {"the index", 0, 4, ConvertStep::End, 10},
        {"the time table", 0, 2, ConvertStep::End, 10},
        {"the closing header", 0, 1, ConvertStep::End, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t all = writes;
        const Result got = convert(c.failedWrite, c.lastWrites, &all);
        EXPECT_EQ(got.step, c.step);
        EXPECT_EQ(got.framesRead, c.framesRead) << "the conversion stops at the frame that failed";
        EXPECT_EQ(got.stopped, kFail);
    }
}

// A tick converts frames until its budget is spent (at least one), or the file ends or fails.
TEST(FileFetch, ConversionBatchesRunUntilTheBudgetIsSpent) {
    FakeReader r;
    for (uint32_t i = 0; i < 10; ++i) r.Add(i % 5 == 0 ? kFrameI : kFrameP, i * 40000, Bytes(8, uint8_t(i)));
    Host host;
    FileFetch fetch(&host);
    uint32_t now = 0;
    const auto clock = [&] { return now; };
    std::vector<uint32_t> numbers;
    const auto passed = [&](uint32_t number) {
        numbers.push_back(number);
        return false;
    };
    // Each frame costs 3 ms: a 7-ms budget is spent after the third.
    const auto costly = [&] { return now += 3, now; };
    EXPECT_EQ(fetch.ConvertBatch(r, false, costly, 7, passed), ConvertStep::Passed);
    EXPECT_EQ(numbers.size(), 3u);
    // A budget of 0 still converts one frame.
    EXPECT_EQ(fetch.ConvertBatch(r, false, clock, 0, passed), ConvertStep::Passed);
    EXPECT_EQ(numbers.size(), 4u);
    // With time to spare the rest goes in one batch, which reports the end.
    // A frame whose progress is to be reported ends the batch there.
    EXPECT_EQ(fetch.ConvertBatch(r, false, clock, 8, [&](uint32_t number) { return passed(number), true; }),
              ConvertStep::Passed);
    EXPECT_EQ(numbers.size(), 5u);
    EXPECT_EQ(fetch.ConvertBatch(r, false, clock, 8, passed), ConvertStep::End);
    EXPECT_EQ(numbers.size(), 10u);
    EXPECT_EQ(host.passed.size(), 10u);

    // A failure ends the batch at once.
    FakeReader avi;
    avi.Add(kFrameI, 0, Bytes(8, 1));
    avi.Add(kFrameP, 40000, Bytes(8, 2), /*raw=*/1);
    avi.Add(kFrameP, 80000, Bytes(8, 3));
    numbers.clear();
    EXPECT_EQ(fetch.ConvertBatch(avi, false, clock, 8, passed), ConvertStep::Failed);
    EXPECT_EQ(numbers.size(), 1u);
}

}  // namespace
}  // namespace qdplay
