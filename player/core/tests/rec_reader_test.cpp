// The recording file reader on fixture files: opening, the frames it hands out, time and
// I-frame seeks, files still being written, and hostile files.
#include "qdplay/rec_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "rec_fixture.h"
#include "vistrel/bytes.h"

namespace qdplay {
namespace {

using qdplay_test::Bytes;
using qdplay_test::RecFrame;
using qdplay_test::RecLayout;
using qdplay_test::RecPlaces;
using qdplay_test::WriteRecording;

// A start time of 0 makes the reader refuse a file still being written, so the fixtures start
// later than that.
constexpr uint64_t kStart = 1000000;  // 1 s

// n video frames 40 ms apart from kStart, an I frame every gop; payload byte 0 is the frame's
// number.
std::vector<RecFrame> Frames(int n, int gop = 5) {
    // Payload lengths differ as well, 10 bytes for frame 0 and 11 for frame 1, so a length taken
    // from the wrong frame shows.
    std::vector<RecFrame> f;
    for (int i = 0; i < n; ++i)
        f.push_back({i % gop == 0 ? "00vi" : "00vb", kStart + uint64_t(i) * 40000, Bytes(10 + i, uint8_t(i))});
    return f;
}

// One reader with its own file system and buffers. fs is declared before reader because reader is
// constructed from it. Each Read reuses h and payload, so a test that needs several frames copies
// what it wants before the next call.
struct Opened {
    vistrel::MemoryFileSystem fs;
    CRecReader reader{fs};
    NetFrameHeader h{};
    std::vector<uint8_t> payload = std::vector<uint8_t>(kFilePayloadCapacity);

    bool Open(const Bytes& file) {
        fs.Put("x.h264", file);
        return reader.Open("x.h264");
    }
    int Read(bool backward = false) { return reader.ReadFrame(&h, payload.data(), uint32_t(payload.size()), backward); }
    // The numbers (payload byte 0) of the frames read until ReadFrame gives 0.
    std::vector<int> ReadAll(bool backward = false, int limit = 1000) {
        // The limit ends the loop even if damaged links make the reader go round for ever; the
        // list then comes out too long and the comparison fails.
        std::vector<int> seen;
        while (limit-- > 0 && Read(backward) == 1) seen.push_back(payload[0]);
        return seen;
    }
};

TEST(RecReader, RefusesWhatIsNotARecording) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
        RecLayout layout;
    };
    RecLayout count0, count2049;
    // The count is the header's only; the index itself stays right. 2049 is one more than the 2048
    // entries of 32 bytes that fit in 64 KiB.
    count0.indexCount = 0;
    count2049.indexCount = 2049;
    // Twelve frames give three index entries from offset 186. Swapping the four bytes at 202 and
    // 234 exchanges the frame offsets of the first two, so they no longer rise. The audio block
    // offset 0xFFFFFFF0 plus its 18 bytes wraps to 2 in 32 bits, so a plain 32-bit sum would look
    // in range.
    const Case cases[] = {
        {"not H264", [](Bytes& b) { std::memcpy(&b[8], "H265", 4); }, {}},
        {"index count 0", [](Bytes&) {}, count0},
        {"index count 2049", [](Bytes&) {}, count2049},
        {"frame header size 40", [](Bytes& b) { vistrel::StoreU32(&b[12], 40); }, {}},
        {"video block past the end", [](Bytes& b) { vistrel::StoreU32(&b[40], uint32_t(b.size()) - 20); }, {}},
        {"audio block past the end", [](Bytes& b) { vistrel::StoreU32(&b[44], 0xFFFFFFF0u); }, {}},
        {"index past the end", [](Bytes& b) { vistrel::StoreU32(&b[48], uint32_t(b.size()) - 16); }, {}},
        {"index out of file order", [](Bytes& b) { std::swap_ranges(&b[186 + 16], &b[186 + 20], &b[186 + 48]); }, {}},
        {"short header", [](Bytes& b) { b.resize(100); }, {}},
    };
    for (const Case& c : cases) {
        Bytes file = WriteRecording(Frames(12), c.layout);
        c.spoil(file);
        Opened o;
        EXPECT_FALSE(o.Open(file)) << c.name;
        // A refused file must also leave nothing to read, and OpenFileReader must not take it as
        // another kind of file.
        EXPECT_EQ(o.Read(), 0) << c.name;
        uint16_t kind = 0;
        o.fs.Put("y.h264", file);
        EXPECT_EQ(OpenFileReader(o.fs, "y.h264", &kind), nullptr) << c.name;
    }
    Opened missing;
    EXPECT_FALSE(missing.reader.Open("none.h264"));
}

TEST(RecReader, OpensAtTheFirstIndexedIFrameAndHandsOutEveryFrameToTheLast) {
    // Two P frames before the first I frame: the first-frame offset points at them.
    std::vector<RecFrame> f = {{"00vb", kStart, Bytes(4, 100)}, {"00vb", kStart + 40000, Bytes(4, 101)}};
    for (RecFrame& r : Frames(7)) {
        // Moves the clip two frame intervals later, behind the two leading frames, so the times
        // keep rising through the file.
        r.time += 80000;
        f.push_back(r);
    }
    Opened o;
    ASSERT_TRUE(o.Open(WriteRecording(f)));
    EXPECT_EQ(o.reader.GetIFrameCount(), 2u);
    // Reading begins at the first index entry, so the leading frames with bytes 100 and 101 are
    // never handed out.
    ASSERT_EQ(o.Read(), 1);
    EXPECT_EQ(o.h.type, kFrameI);
    EXPECT_EQ(o.payload[0], 0);
    EXPECT_EQ(o.h.length, 10u);
    EXPECT_EQ(o.payload[10], 0) << "a zero byte follows the payload";
    EXPECT_EQ(o.h.width, 352);
    EXPECT_EQ(o.h.height, 288);
    EXPECT_EQ(o.h.rateOrChannels, 25);
    EXPECT_EQ(o.h.time, kStart + 80000);
    // The last frame is handed out; only the call after it reports the end.
    EXPECT_EQ(o.ReadAll(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(o.Read(), 0);
    uint16_t kind = 0;
    EXPECT_NE(OpenFileReader(o.fs, "x.h264", &kind), nullptr);
    EXPECT_EQ(kind, kKindRecording);
}

TEST(RecReader, HandsOutAudioWithItsFormatAndTextAsTypeZero) {
    std::vector<RecFrame> f = Frames(3);
    // Both go in behind frame 0, which makes the order I, audio, text, P, P and fixes the
    // positions checked in seen.
    f.insert(f.begin() + 1, {"00ai", kStart, Bytes(840, 7)});
    f.insert(f.begin() + 2, {"text", kStart, Bytes(5, 'T')});
    RecLayout layout;
    layout.sampleRate = 16000;
    layout.channels = 2;
    Opened o;
    ASSERT_TRUE(o.Open(WriteRecording(f, layout)));
    std::vector<NetFrameHeader> seen;
    while (o.Read() == 1) seen.push_back(o.h);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[1].type, kFrameAudio);
    EXPECT_EQ(seen[1].codec, 0);
    EXPECT_EQ(seen[1].sampleRate(), 16000u);
    EXPECT_EQ(seen[1].rateOrChannels, 2);
    EXPECT_EQ(seen[1].bits, 16);
    // 840 bytes of audio are five voice frames of 168.
    EXPECT_EQ(seen[1].subFrameLength, 168);
    EXPECT_EQ(seen[1].length, 840u);
    EXPECT_EQ(seen[2].type, 0) << "text";
    EXPECT_EQ(seen[3].type, kFrameP);
}

TEST(RecReader, SeekTimeChoosesTheNearestIFrame) {
    // I frames every 4 s: 1 s, 5 s, 9 s; the file ends at 9.5 s.
    std::vector<RecFrame> f;
    for (int i = 0; i < 3; ++i) {
        f.push_back({"00vi", kStart + uint64_t(i) * 4000000, Bytes(4, uint8_t(10 * i))});
        f.push_back({"00vb", kStart + uint64_t(i) * 4000000 + 500000, Bytes(4, uint8_t(10 * i + 1))});
    }
    struct Case {
        const char* name;
        uint64_t t;
        int result;
        int frame;
    };
    const Case cases[] = {
        {"before the start", kStart - 1, kRecStart, 0},
        {"after the end", kStart + 9000000, kRecEnd, 20},
        {"at an I frame", kStart + 4000000, kRecDone, 10},
        {"2.5 s after one, 1.5 s before the next", kStart + 6500000, kRecDone, 20},
        {"1.5 s after one, 2.5 s before the next", kStart + 5500000, kRecDone, 10},
        {"same second as the next", kStart + 8100000, kRecDone, 20},
    };
    // The cases share one reader, so each result must hold whatever position the case before it
    // left behind.
    Opened o;
    ASSERT_TRUE(o.Open(WriteRecording(f)));
    for (const Case& c : cases) {
        EXPECT_EQ(o.reader.SeekTime(c.t), c.result) << c.name;
        ASSERT_EQ(o.Read(), 1) << c.name;
        EXPECT_EQ(o.payload[0], c.frame) << c.name;
    }
    EXPECT_EQ(o.reader.FindIndexByTime(kStart + 4000000), 2);
    EXPECT_EQ(o.reader.FindIndexByTime(kStart + 7900000), 2);
    EXPECT_EQ(o.reader.FindIndexByTime(kStart + 8000000), -1);
    EXPECT_EQ(o.reader.GetIndexTime(1), kStart + 4000000);
    EXPECT_EQ(o.reader.GetIndexTime(3), uint64_t(-1));
    EXPECT_EQ(o.reader.GetIndexTime(-1), uint64_t(-1));
    uint64_t start = 0, end = 0;
    o.reader.GetTimeRange(&start, &end);
    EXPECT_EQ(start, kStart);
    EXPECT_EQ(end, kStart + 8500000);
}

TEST(RecReader, SeeksByIFramesStayInsideTheIndex) {
    Opened o;
    ASSERT_TRUE(o.Open(WriteRecording(Frames(25))));  // I frames 0, 5, 10, 15, 20
    struct Step {
        int fromEntry, type, count, result, frame;  // frame -1: nothing current
    };
    const Step steps[] = {
        {0, kSeekForwardI, 1, kRecDone, 5},  {1, kSeekForwardI, 100, kRecDone, 20}, {4, kSeekForwardI, 1, kRecEnd, -1},
        {3, kSeekBackI, 1, kRecDone, 10},    {3, kSeekBackI, 100, kRecDone, 0},     {0, kSeekBackI, 1, kRecStart, -1},
        {2, kSeekLastI, 0, kRecDone, 20},    {2, kSeekFirstI, 0, kRecDone, 0},      {0, kSeekNextVideo, 0, kRecDone, 1},
        {1, kSeekPrevVideo, 0, kRecDone, 4}, {0, kSeekPrevVideo, 0, kRecStart, -1}, {0, 7, 0, kRecBadSeekType, -1},
    };
    for (const Step& s : steps) {
        o.reader.Seek(kSeekFirstI, 0);
        if (s.fromEntry) o.reader.Seek(kSeekForwardI, s.fromEntry);
        ASSERT_EQ(o.reader.GetCurrentIFrameNo(), uint32_t(s.fromEntry));
        EXPECT_EQ(o.reader.Seek(s.type, s.count), s.result) << s.type << "/" << s.count;
        if (s.frame < 0) {
            EXPECT_EQ(o.Read(), 0) << s.type << "/" << s.count;
            continue;
        }
        ASSERT_EQ(o.Read(), 1) << s.type << "/" << s.count;
        EXPECT_EQ(o.payload[0], s.frame) << s.type << "/" << s.count;
    }
}

TEST(RecReader, BackwardReadsEachIFrameOnceThenEnds) {
    Opened o;
    ASSERT_TRUE(o.Open(WriteRecording(Frames(23))));
    o.reader.Seek(kSeekLastI, 0);
    EXPECT_EQ(o.ReadAll(true), (std::vector<int>{20, 15, 10, 5, 0}));
}

TEST(RecReader, ReadIFrameAheadGivesTheLastIFramePassed) {
    Opened o;
    ASSERT_TRUE(o.Open(WriteRecording(Frames(12, 2))));  // I frames at even numbers
    std::vector<int> got;
    int r;
    while ((r = o.reader.ReadIFrameAhead(&o.h, o.payload.data(), kFilePayloadCapacity, 4)) != kAheadEnd) {
        ASSERT_EQ(r, kAheadFound);
        EXPECT_EQ(o.h.type, kFrameI);
        got.push_back(o.payload[0]);
    }
    EXPECT_EQ(got, (std::vector<int>{2, 6, 10}));

    Opened p;
    ASSERT_TRUE(p.Open(WriteRecording(Frames(12, 10))));
    p.reader.Seek(kSeekNextVideo, 0);  // at frame 1
    EXPECT_EQ(p.reader.ReadIFrameAhead(&p.h, p.payload.data(), kFilePayloadCapacity, 4), kAheadNone);
    ASSERT_EQ(p.Read(), 1);
    EXPECT_EQ(p.payload[0], 5) << "the reader stays where the frames passed left it";
}

TEST(RecReader, AFileStillBeingWrittenEndsAtItsLastReadableFrame) {
    // Five I frames indexed; the writer has not set a count or an end time yet.
    std::vector<RecFrame> f = Frames(23);
    RecLayout layout;
    layout.complete = false;
    RecPlaces places;
    Bytes file = WriteRecording(f, layout, &places);
    Opened o;
    ASSERT_TRUE(o.Open(file));
    EXPECT_FALSE(o.reader.complete());
    EXPECT_EQ(o.reader.GetIFrameCount(), 5u);
    uint64_t start = 0, end = 0;
    o.reader.GetTimeRange(&start, &end);
    EXPECT_EQ(end, f.back().time);

    // The last indexed I frame is not written yet: the one before it ends the file.
    Bytes torn = file;
    // Cuts the file exactly where frame 20 begins. Its index entry and the next link of frame 19
    // now point at the end of the file, so frame 19 is the last one left.
    torn.resize(places.frames[20]);
    Opened t;
    ASSERT_TRUE(t.Open(torn));
    EXPECT_EQ(t.reader.GetIFrameCount(), 4u);
    t.reader.GetTimeRange(&start, &end);
    EXPECT_EQ(end, f[19].time);

    Bytes noStart = file;
    vistrel::StoreU64(&noStart[112], 0);
    Opened n;
    EXPECT_FALSE(n.Open(noStart));
}

TEST(RecReader, HostileFramesAreSkippedOrEndTheFile) {
    RecPlaces places;
    const Bytes good = WriteRecording(Frames(10), RecLayout(), &places);
    // Fields are byte offsets in a frame's header: 16 is the payload length, 20 the link to the
    // previous frame and 24 the link to the next.
    auto frameField = [&](Bytes& b, int frame, int field, uint32_t v) {
        vistrel::StoreU32(&b[places.frames[size_t(frame)] + size_t(field)], v);
    };
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
        std::vector<int> forward;
    };
    // A bad length costs only that frame, since its next link still leads on to frame 3. A bad
    // next link ends reading after frame 3 itself was handed out. With the payload past the end, a
    // last frame still comes out, but its first byte reads 0 and not 9.
    const Case cases[] = {
        {"payload larger than the buffer",
         [&](Bytes& b) { frameField(b, 2, 16, kMaxPayload + 1); },
         {0, 1, 3, 4, 5, 6, 7, 8, 9}},
        {"length + 1 wraps", [&](Bytes& b) { frameField(b, 2, 16, 0xFFFFFFFFu); }, {0, 1, 3, 4, 5, 6, 7, 8, 9}},
        {"payload past the end", [&](Bytes& b) { frameField(b, 9, 16, 1000); }, {0, 1, 2, 3, 4, 5, 6, 7, 8, 0}},
        {"next link back to an earlier frame", [&](Bytes& b) { frameField(b, 3, 24, places.frames[1]); }, {0, 1, 2, 3}},
        {"next link to itself", [&](Bytes& b) { frameField(b, 3, 24, places.frames[3]); }, {0, 1, 2, 3}},
        {"next link past the end", [&](Bytes& b) { frameField(b, 3, 24, 0xFFFFFF00u); }, {0, 1, 2, 3}},
        {"next link into a payload", [&](Bytes& b) { frameField(b, 3, 24, places.frames[3] + 33); }, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Bytes file = good;
        c.spoil(file);
        Opened o;
        // The damage lies in frame headers only, so the file header and index still pass and the
        // fault must be met while reading.
        ASSERT_TRUE(o.Open(file)) << c.name;
        EXPECT_EQ(o.ReadAll(false, 100), c.forward) << c.name;
    }
    // Backward play over a previous link that points forward ends instead of looping.
    Bytes loop = good;
    frameField(loop, 5, 20, places.frames[7]);
    Opened o;
    ASSERT_TRUE(o.Open(loop));
    o.reader.Seek(kSeekLastI, 0);
    EXPECT_EQ(o.ReadAll(true, 100), (std::vector<int>{5}));
    o.reader.Seek(kSeekLastI, 0);
    EXPECT_EQ(o.reader.Seek(kSeekPrevVideo, 0), kRecStart);
}

}  // namespace
}  // namespace qdplay
