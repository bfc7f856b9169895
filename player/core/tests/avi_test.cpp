// AVI recording and reading: the header the writer lays out, its chunk rules, round trips of
// both kinds through the reader, foreign files made by ffmpeg, hostile files, and (natively)
// ffprobe and ffmpeg reading what the writer made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "media.h"
#include "qdplay/avi_reader.h"
#include "qdplay/avi_writer.h"
#include "qdplay/rec_reader.h"
#include "vistrel/bytes.h"

namespace qdplay {
namespace {

using Bytes = std::vector<uint8_t>;
using vistrel::LoadU16;
using vistrel::LoadU32;

// One frame as the tests feed it to the writer. The header's length must match the payload's size,
// because Record passes the payload as a bare pointer and the header is what tells how many bytes
// belong to it.
struct Fed {
    NetFrameHeader header;
    Bytes payload;
};

// Payload byte i of frame n is (n * 7 + i) mod 256, so two neighbouring frames differ and a mix-up
// shows in a compare. Times start at 1000000 and step by 40000, which fits rate 25 (1000000 / 25):
// frame 3 has time 1120000.
Fed Video(uint8_t type, uint32_t n, uint32_t length, uint8_t rate = 25) {
    Fed f{MakeFrameHeader(type, length), Bytes(length)};
    for (uint32_t i = 0; i < length; ++i) f.payload[i] = uint8_t(n * 7 + i);
    f.header.number = n;
    f.header.time = 1000000 + uint64_t(n) * 40000;
    f.header.width = 352;
    f.header.height = 288;
    f.header.rateOrChannels = rate;
    f.header.codec = 1;
    return f;
}

// Uses the same clock as Video, so Audio(1, ...) carries the time of video frame 1. The sub
// argument is the length of the pieces the writer cuts the payload into: 3200 bytes at 640 become
// 5 chunks.
Fed Audio(uint32_t n, uint32_t length, uint16_t sub, uint8_t codec = 0) {
    Fed f{MakeFrameHeader(kFrameAudio, length), Bytes(length)};
    for (uint32_t i = 0; i < length; ++i) f.payload[i] = uint8_t(n + i * 3);
    f.header.time = 1000000 + uint64_t(n) * 40000;
    f.header.codec = codec;
    f.header.setSampleRate(8000);
    f.header.rateOrChannels = 1;
    f.header.bits = 16;
    f.header.subFrameLength = sub;
    return f;
}

// Runs frames through the writer and returns the bytes of the finished file. What WriteFrame
// returns is not looked at here, so tests that care about a refused frame drive the writer
// themselves.
Bytes Record(vistrel::IFileSystem& fs, uint16_t kind, const std::vector<Fed>& frames, const std::string& path = "r.avi",
             int* closed = nullptr) {
    QDAVIFileWriter w(fs);
    EXPECT_TRUE(w.Open(path));
    w.SetKind(kind);
    for (const Fed& f : frames) w.WriteFrame(f.header, f.payload.data());
    // Close has to come before the file is read back: the tests look for the index and for sizes
    // that cover the whole file.
    const int r = w.Close();
    if (closed) *closed = r;
    Bytes out;
    vistrel::ReadWholeFile(fs, path, uint64_t(1) << 31, &out);
    return out;
}

// Chunk ids and size fields of the movi list, in order.
std::vector<std::pair<std::string, uint32_t>> Chunks(const Bytes& avi, uint16_t kind) {
    std::vector<std::pair<std::string, uint32_t>> out;
    // The writer pads its headers so that the first chunk of the movi list starts at this fixed
    // offset.
    size_t at = 2048;
    while (at + 8 <= avi.size()) {
        std::string id(reinterpret_cast<const char*>(&avi[at]), 4);
        const uint32_t size = LoadU32(&avi[at + 4]);
        if (id == "idx1") break;
        out.push_back({id, size});
        // In kind 2 a header is stored behind the payload, 40 bytes for video and 48 for audio,
        // and the chunk's size field does not count it. Leaving it out would put the walk in the
        // middle of stored bytes.
        const size_t stored = kind == 2 ? (id == "01wb" ? 48 : 40) : 0;
        // The pad follows the parity of payload and stored header together. A video payload of
        // 1001 bytes takes 8 + 1001 + 1 = 1010 bytes in kind 1, and 8 + 1001 + 40 + 1 = 1050 in
        // kind 2.
        at += 8 + size + stored + ((size + stored) & 1);
    }
    return out;
}

// Checks header fields at absolute file offsets, with and without audio. A field added to or
// dropped from any header list shifts everything behind it and breaks these numbers.
TEST(AviWriter, HeaderLayoutOfBothKinds) {
    struct Case {
        uint16_t kind;
        bool audio;
        uint32_t e, listSize, flags, streams;
    };
    // Here e is where the header list ends and the JUNK filler begins. The list's size is counted
    // from offset 20, so it is e - 20: 212 gives 192, 314 gives 294, 320 gives 300. With audio,
    // the two kinds differ by 6 bytes.
    const Case cases[] = {
        {1, false, 212, 192, 0x810, 1},
        {2, false, 212, 192, 0x10030, 1},
        {1, true, 314, 294, 0x810, 2},
        {2, true, 320, 300, 0x10030, 2},
    };
    for (const Case& c : cases) {
        vistrel::MemoryFileSystem fs;
        std::vector<Fed> frames = {Video(kFrameI, 0, 100), Video(kFrameP, 1, 51)};
        if (c.audio) frames.push_back(Audio(1, 3200, 640));
        const Bytes avi = Record(fs, c.kind, frames);
        const std::string what = std::to_string(c.kind) + (c.audio ? " with audio" : "");
        ASSERT_GT(avi.size(), 2048u) << what;
        EXPECT_EQ(0, std::memcmp(&avi[0], "RIFF", 4));
        // The RIFF size covers everything behind its own 8-byte chunk header.
        EXPECT_EQ(LoadU32(&avi[4]), avi.size() - 8) << what;
        EXPECT_EQ(LoadU32(&avi[16]), c.listSize) << what;
        EXPECT_EQ(LoadU32(&avi[32]), 40000u) << what;
        EXPECT_EQ(LoadU32(&avi[44]), c.flags) << what;
        // Two video frames, also in the cases with audio: audio pieces do not count here.
        EXPECT_EQ(LoadU32(&avi[48]), 2u) << what;
        EXPECT_EQ(LoadU32(&avi[56]), c.streams) << what;
        EXPECT_EQ(LoadU32(&avi[176]), 352u);
        EXPECT_EQ(LoadU16(&avi[186]), 12);
        EXPECT_EQ(0, std::memcmp(&avi[c.e], "JUNK", 4)) << what;
        // The filler's 8-byte header sits at e, so its body ends at e + 8 + 2028 - e = 2036. The
        // movi list header starts there, and its 12 bytes bring the first chunk to 2048.
        EXPECT_EQ(LoadU32(&avi[c.e + 4]), 2028 - c.e) << what;
        EXPECT_EQ(0, std::memcmp(&avi[2036], "LIST", 4));
        EXPECT_EQ(0, std::memcmp(&avi[2044], "movi", 4));
        if (c.audio && c.kind == 1) {
            // The audio stream's length is counted in pieces, not in bytes: 5 here.
            EXPECT_EQ(LoadU32(&avi[264]), 3200u / 640);
            EXPECT_EQ(LoadU16(&avi[296]), 1) << "PCM";
            EXPECT_EQ(LoadU32(&avi[304]), 16000u);
        }
        if (c.audio && c.kind == 2) {
            // In kind 2 an audio chunk counts 4 bytes less than the sub-frame it came from, so 640
            // gives 636.
            EXPECT_EQ(LoadU32(&avi[252]), 636u) << "scale: block alignment";
            EXPECT_EQ(LoadU32(&avi[256]), 16000u) << "bytes per second of 16-bit PCM";
            EXPECT_EQ(LoadU16(&avi[304]), 1);
            EXPECT_EQ(LoadU32(&avi[312]), 16000u);
            EXPECT_EQ(LoadU16(&avi[318]), 16) << "bits per sample";
        }
    }
}

// The rate written to the header is found by counting the frames' own rates, not by taking the
// first or the last one.
TEST(AviWriter, TheFrameRateIsTheMostCommonOne) {
    vistrel::MemoryFileSystem fs;
    std::vector<Fed> frames;
    // 250 frames at rate 25 and then 10 at rate 12. The majority gives 1000000 / 25 = 40000;
    // following the last frame would give 83333.
    for (uint32_t n = 0; n < 260; ++n) frames.push_back(Video(n % 50 ? kFrameP : kFrameI, n, 20, n < 250 ? 25 : 12));
    const Bytes avi = Record(fs, 1, frames);
    EXPECT_EQ(LoadU32(&avi[32]), 40000u);
    EXPECT_EQ(LoadU32(&avi[128]), 40000u);
    // All 260 frames count in the stream's length, including those at the less common rate.
    EXPECT_EQ(LoadU32(&avi[140]), 260u);
}

TEST(AviWriter, ChunkRules) {
    struct Case {
        const char* name;
        uint16_t kind;
        std::vector<Fed> frames;
        std::vector<std::pair<std::string, uint32_t>> chunks;
    };
    const std::vector<std::pair<std::string, uint32_t>> fivePieces(5, {"01wb", 640});
    std::vector<std::pair<std::string, uint32_t>> withAudio = {{"00db", 10}};
    withAudio.insert(withAudio.end(), fivePieces.begin(), fivePieces.end());
    // 3200 / 168 is 19 whole pieces (3192 bytes); the 8 bytes left over make no chunk.
    std::vector<std::pair<std::string, uint32_t>> nineteen = {{"00db", 10}};
    nineteen.insert(nineteen.end(), 19, {"01wb", 168});
    // The same 19 pieces in kind 2, each counted 4 bytes shorter: 168 - 4 = 164.
    std::vector<std::pair<std::string, uint32_t>> nineteen2 = {{"00db", 10}};
    nineteen2.insert(nineteen2.end(), 19, {"01wb", 164});
    const Case cases[] = {
        {"P frames and audio before the first I frame",
         1,
         {Video(kFrameP, 0, 10), Audio(0, 840, 168), Video(kFrameI, 1, 11), Video(kFrameP, 2, 12)},
         {{"00db", 11}, {"00dc", 12}}},
        {"3200 bytes at 640", 1, {Video(kFrameI, 0, 10), Audio(1, 3200, 640)}, withAudio},
        {"3200 bytes at 168", 1, {Video(kFrameI, 0, 10), Audio(1, 3200, 168)}, nineteen},
        {"3200 bytes at 168, kind 2", 2, {Video(kFrameI, 0, 10), Audio(1, 3200, 168)}, nineteen2},
        {"sub-frames of 4 bytes", 2, {Video(kFrameI, 0, 10), Audio(1, 3200, 4)}, {{"00db", 10}}},
        {"odd sizes, kind 1", 1, {Video(kFrameI, 0, 1001), Video(kFrameP, 1, 3)}, {{"00db", 1001}, {"00dc", 3}}},
        {"odd sizes, kind 2", 2, {Video(kFrameI, 0, 1001), Video(kFrameP, 1, 3)}, {{"00db", 1001}, {"00dc", 3}}},
    };
    for (const Case& c : cases) {
        vistrel::MemoryFileSystem fs;
        const Bytes avi = Record(fs, c.kind, c.frames);
        EXPECT_EQ(Chunks(avi, c.kind), c.chunks) << c.name;
    }
    // The pad byte: behind 1001 payload bytes (kind 1), behind payload and header (kind 2).
    vistrel::MemoryFileSystem fs;
    // The second frame shows where the writer went on: its id must follow directly behind the pad
    // byte.
    const Bytes one = Record(fs, 1, {Video(kFrameI, 0, 1001), Video(kFrameP, 1, 2)});
    EXPECT_EQ(one[2048 + 8 + 1001], 0);
    EXPECT_EQ(0, std::memcmp(&one[2048 + 8 + 1002], "00dc", 4));
    // Here 1001 + 40 is odd, so the pad comes behind the stored header and none stands between
    // payload and header.
    const Bytes two = Record(fs, 2, {Video(kFrameI, 0, 1001), Video(kFrameP, 1, 2)});
    EXPECT_EQ(0, std::memcmp(&two[2048 + 8 + 1001], "QDFm", 4)) << "the stored header behind the payload";
    EXPECT_EQ(0, std::memcmp(&two[2048 + 8 + 1001 + 40 + 1], "00dc", 4));
}

// The index entry and the frame count may grow only once the chunk is in the file. Otherwise the
// index would name bytes that were never written.
TEST(AviWriter, AFailedChunkLeavesNoIndexEntry) {
    vistrel::MemoryFileSystem fs;
    QDAVIFileWriter w(fs);
    ASSERT_TRUE(w.Open("f.avi"));
    const Fed i = Video(kFrameI, 0, 100), p = Video(kFrameP, 1, 100);
    w.WriteFrame(i.header, i.payload.data());
    // From here on every write fails, so the P frame and all that Close tries to write are lost.
    fs.FailWritesAfter(0);
    w.WriteFrame(p.header, p.payload.data());
    EXPECT_EQ(w.file()->indexEntries(), 1u);
    EXPECT_EQ(w.file()->frames, 1u);
    // Close must still report the failure, although the failing call was an earlier one.
    EXPECT_EQ(w.Close(), -1);
}

// Every write of a recording fails in turn, once or for good: the writer reports success
// (every frame taken, Close 0) exactly when the file is the one a run without failures makes.
TEST(AviWriter, WriteFailureSweepReportsEveryLoss) {
    std::vector<Fed> frames;
    for (uint32_t n = 0; n < 8; ++n) {
        frames.push_back(Video(n % 4 ? kFrameP : kFrameI, n, 51 + n));
        if (n % 3 == 1) frames.push_back(Audio(n, 1280, 640));
    }
    // Open is expected to succeed whichever write fails, so a loss has to come out through
    // WriteFrame or Close.
    auto record = [&](vistrel::MemoryFileSystem& fs, uint16_t kind, Bytes* bytes) {
        QDAVIFileWriter w(fs);
        EXPECT_TRUE(w.Open("r.avi"));
        w.SetKind(kind);
        bool taken = true;
        // WriteFrame stands left of && so that it runs for every frame, even after one was
        // refused. The other way round, the first failure would end the recording and later writes
        // would go untested.
        for (const Fed& f : frames) taken = w.WriteFrame(f.header, f.payload.data()) && taken;
        const bool closed = w.Close() == 0;
        vistrel::ReadWholeFile(fs, "r.avi", uint64_t(1) << 31, bytes);
        return taken && closed;
    };
    for (uint16_t kind : {1, 2}) {
        vistrel::MemoryFileSystem counting;
        Bytes clean;
        // A run without failures gives both the reference bytes and the number of writes to sweep
        // over.
        ASSERT_TRUE(record(counting, kind, &clean));
        const uint64_t writes = counting.WriteCount();
        for (bool andAfter : {false, true}) {
            // Writes are numbered from 1. The frames are the same in each run, so write k hits the
            // same step of the recording as in the counting run.
            for (uint64_t k = 1; k <= writes; ++k) {
                vistrel::MemoryFileSystem fs;
                fs.FailWrite(k, andAfter);
                Bytes bytes;
                const bool reported = record(fs, kind, &bytes);
                // Works in both directions: a lost write must not pass as success, and a failure
                // whose damage was made good later must not be reported as a loss.
                EXPECT_EQ(reported, bytes == clean)
                    << "kind " << kind << ", write " << k << " of " << writes << (andAfter ? " and after" : " once");
            }
        }
    }
}

// Every frame written comes back; kind 2 exactly, header and all.
TEST(AviReader, RoundTripsOfBothKinds) {
    std::vector<Fed> frames;
    for (uint32_t n = 0; n < 30; ++n) {
        frames.push_back(Video(n % 10 ? kFrameP : kFrameI, n, 50 + n));
        if (n % 5 == 1) frames.push_back(Audio(n, 1280, 640));
    }
    for (uint16_t kind : {1, 2}) {
        vistrel::MemoryFileSystem fs;
        Record(fs, kind, frames);
        QDAVIFileReader r(fs);
        ASSERT_TRUE(r.Open("r.avi")) << kind;
        EXPECT_EQ(r.GetKind(), kind);
        EXPECT_EQ(r.frameCount(), 30u);
        EXPECT_EQ(r.GetIFrameCount(), 3u);
        uint64_t start = 0, end = 0;
        r.GetTimeRange(&start, &end);
        EXPECT_EQ(start, frames.front().header.time);
        // The range ends with the last video frame, number 29: 1000000 + 29 * 40000 = 2160000.
        EXPECT_EQ(end, 1000000u + 29 * 40000);
        NetFrameHeader h;
        Bytes payload(kFilePayloadCapacity);
        // Counts frames as they were fed, not reads: an audio frame takes two reads but one step
        // of k.
        size_t k = 0;
        while (r.ReadFrame(&h, payload.data(), uint32_t(payload.size()), false) == 1) {
            // Stops the loop if the reader hands out frames without end.
            ASSERT_LT(k, frames.size() * 2) << kind;
            // If more frames come back than were fed, the index falls back to 0 so that the vector
            // is not read past its end; the count check behind the loop then fails.
            const Fed& want = frames[k < frames.size() ? k : 0];
            EXPECT_EQ(h.raw, 1);
            if (want.header.type == kFrameAudio) {
                // Audio comes back in its pieces.
                for (int piece = 0; piece < 2; ++piece) {
                    if (piece) {
                        ASSERT_EQ(r.ReadFrame(&h, payload.data(), uint32_t(payload.size()), false), 1);
                    }
                    EXPECT_EQ(h.type, kFrameAudio);
                    ASSERT_EQ(h.length, 640u);
                    // All 640 bytes of the piece are back in both kinds, although the kind 2 chunk
                    // counts 636 of them.
                    EXPECT_EQ(0, std::memcmp(payload.data(), want.payload.data() + piece * 640, 640)) << kind;
                }
            } else {
                EXPECT_EQ(h.type, want.header.type) << kind << " frame " << k;
                ASSERT_EQ(h.length, want.header.length);
                EXPECT_EQ(0, std::memcmp(payload.data(), want.payload.data(), h.length));
                if (kind == 2) {
                    // The stored header must match byte for byte apart from raw, which the reader
                    // sets to 1 on every frame it hands out.
                    NetFrameHeader stored = want.header;
                    stored.raw = 1;
                    EXPECT_EQ(0, std::memcmp(&h, &stored, sizeof h)) << "frame " << k;
                } else {
                    // Kind 1 stores no frame headers, so the rate has to come from the file's
                    // header: 40000 microseconds per frame give 25.
                    EXPECT_EQ(h.rateOrChannels, 25);
                }
            }
            ++k;
        }
        EXPECT_EQ(k, frames.size()) << kind;
    }
}

// The key frame number counts the key frames in front of the reading position. A backward read
// returns the nearest of them and moves in front of it.
TEST(AviReader, KeyFramesBackwardAheadAndByTime) {
    std::vector<Fed> frames;
    for (uint32_t n = 0; n < 50; ++n) frames.push_back(Video(n % 10 ? kFrameP : kFrameI, n, 30));
    vistrel::MemoryFileSystem fs;
    Record(fs, 2, frames);
    QDAVIFileReader r(fs);
    ASSERT_TRUE(r.Open("r.avi"));
    NetFrameHeader h;
    Bytes payload(kFilePayloadCapacity);
    const auto number = [&] { return h.number; };
    // Backward from the fifth key frame: the fourth, then the third.
    r.SeekTime(1000000 + 45 * 40000);
    // Frame 45 belongs to the group of key frame 40. The number 4 stands for the four key frames
    // before it (0, 10, 20, 30), so the backward read gives 30.
    EXPECT_EQ(r.GetCurrentIFrameNo(), 4u);
    ASSERT_EQ(r.ReadFrame(&h, payload.data(), kFilePayloadCapacity, true), 1);
    EXPECT_EQ(number(), 30u);
    ASSERT_EQ(r.ReadFrame(&h, payload.data(), kFilePayloadCapacity, true), 1);
    EXPECT_EQ(number(), 20u);
    // Ahead by 10 entries from frame 0: the I frame among them.
    r.SeekTime(0);
    // One call passes as many index entries as it is asked for: first entries 0 to 9, then 10 to
    // 19.
    ASSERT_EQ(r.ReadIFrameAhead(&h, payload.data(), kFilePayloadCapacity, 10), kAheadFound);
    EXPECT_EQ(number(), 0u);
    ASSERT_EQ(r.ReadIFrameAhead(&h, payload.data(), kFilePayloadCapacity, 10), kAheadFound);
    EXPECT_EQ(number(), 10u);
    // The position is now entry 20, and 40 more entries would lead to 60 in a file of 50, so the
    // call reports the end instead of a key frame.
    EXPECT_EQ(r.ReadIFrameAhead(&h, payload.data(), kFilePayloadCapacity, 40), kAheadEnd);
    r.SeekTime(0);
    r.Seek(5, 2);
    EXPECT_EQ(r.GetCurrentIFrameNo(), 1u) << "from key frame 0 to the second one";
    ASSERT_EQ(r.ReadFrame(&h, payload.data(), kFilePayloadCapacity, false), 1);
    EXPECT_EQ(number(), 10u);
    // Reading frame 10 raised the number from 1 to 2, and the refused jump leaves it there.
    r.Seek(5, 3);
    EXPECT_EQ(r.GetCurrentIFrameNo(), 2u) << "the fifth and last key frame is out of reach";
    EXPECT_EQ(r.GetLastIFrameTime(), 1000000u + 40 * 40000);
}

// Fast play over several key frames leaves the reader where plain reading of the same frames
// does: the key frame number and the way back count every frame passed.
TEST(AviReader, AheadOverSeveralKeyFramesKeepsThePosition) {
    // 100 frames with a key frame every 10, so a step of 45 entries passes four or five of them at
    // once.
    std::vector<Fed> frames;
    for (uint32_t n = 0; n < 100; ++n) frames.push_back(Video(n % 10 ? kFrameP : kFrameI, n, 30));
    vistrel::MemoryFileSystem fs;
    Record(fs, 2, frames);
    QDAVIFileReader r(fs);
    ASSERT_TRUE(r.Open("r.avi"));
    NetFrameHeader h;
    Bytes payload(kFilePayloadCapacity);
    r.SeekTime(0);
    // The first call passes entries 0 to 44 and returns the last key frame among them, 40. The
    // second passes 45 to 89 and returns 80.
    for (uint32_t want : {40u, 80u}) {
        ASSERT_EQ(r.ReadIFrameAhead(&h, payload.data(), kFilePayloadCapacity, 45), kAheadFound);
        EXPECT_EQ(h.number, want);
    }
    // Plain reading goes on at entry 90, behind the whole second step, not directly behind the key
    // frame that was returned.
    ASSERT_EQ(r.ReadFrame(&h, payload.data(), kFilePayloadCapacity, false), 1);
    ASSERT_EQ(h.number, 90u);
    EXPECT_EQ(r.GetCurrentIFrameNo(), 10u) << "as after reading frames 0 to 90";
    // Ten key frames (0 to 90) are passed, so going back starts with the tenth. If fast play
    // counted just the frames it returned, this read would land several groups too early.
    ASSERT_EQ(r.ReadFrame(&h, payload.data(), kFilePayloadCapacity, true), 1);
    EXPECT_EQ(h.number, 90u) << "back from frame 90";
}

// The kind argument goes in as a wish and 0 leaves the choice to the reader. A given kind wins
// over what the file looks like.
TEST(AviReader, TheReaderChoiceTakesAviFirstAndForcesAGivenKind) {
    vistrel::MemoryFileSystem fs;
    Record(fs, 2, {Video(kFrameI, 0, 10), Audio(0, 1280, 640), Video(kFrameP, 1, 10)});
    Record(fs, 2, {Video(kFrameI, 0, 10), Video(kFrameP, 1, 10)}, "noaudio.avi");
    struct Case {
        const char* path;
        uint16_t given, found;
    };
    // The same kind 2 file comes out as 2 when asked with 0 and as 1 when asked with 1. The file
    // without audio shows that detection does not depend on an audio stream.
    for (const Case& c : {Case{"r.avi", 0, 2}, Case{"r.avi", 1, 1}, Case{"noaudio.avi", 0, 2}}) {
        uint16_t kind = c.given;
        auto reader = OpenFileReader(fs, c.path, &kind);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetKind(), c.found) << c.path << " " << c.given;
    }
}

// ---- foreign and hostile files ----

Bytes Put(uint8_t* p, const char* s) {
    // Copies the four characters without a terminator, which suits chunk ids. Both pointers need
    // at least 4 bytes behind them.
    std::memcpy(p, s, 4);
    return {};
}

// Each case damages a fresh copy of one good recording. Files that still open are read, searched
// and sought through, with a buffer that shows writes past its capacity.
TEST(AviReader, HostileFilesAreRefusedOrReadInsideTheirBounds) {
    std::vector<Fed> frames;
    for (uint32_t n = 0; n < 12; ++n) frames.push_back(Video(n % 6 ? kFrameP : kFrameI, n, 40));
    frames.push_back(Audio(3, 1280, 640));
    vistrel::MemoryFileSystem base;
    const Bytes good = Record(base, 2, frames);
    // Searches byte by byte for the index; 0 means it was not found, which cannot be a real
    // position because the search starts at 2048.
    const size_t idx1 = [&] {
        for (size_t at = 2048; at + 4 <= good.size(); ++at)
            if (std::memcmp(&good[at], "idx1", 4) == 0) return at;
        return size_t(0);
    }();
    ASSERT_NE(idx1, 0u);
    struct Case {
        const char* name;
        // Changes the copy in place; the offsets it uses are those of the good file.
        std::function<void(Bytes&)> spoil;
        // What Open has to return. Damage to the index or to single chunks still lets the file
        // open, while a broken stream header, a frame count of 0 or a missing movi list does not.
        bool opens;
    };
    const Case cases[] = {
        {"not RIFF", [](Bytes& b) { Put(&b[0], "RIFX"); }, false},
        {"header list larger than the file", [](Bytes& b) { vistrel::StoreU32(&b[16], 0x7FFFFFF0); }, false},
        {"header list of 77788", [](Bytes& b) { vistrel::StoreU32(&b[16], 77792); }, false},
        {"strh larger than its list", [](Bytes& b) { vistrel::StoreU32(&b[104], 5000); }, false},
        {"strf larger than its list", [](Bytes& b) { vistrel::StoreU32(&b[168], 0xFFFFFFF0); }, true},
        {"video frame count 0", [](Bytes& b) { vistrel::StoreU32(&b[140], 0); }, false},
        // As a recording whose closing was cut leaves them: read without them.
        {"idx1 larger than the file", [&](Bytes& b) { vistrel::StoreU32(&b[idx1 + 4], 0x7FFFFFF0); }, true},
        {"time table larger than the file",
         [&](Bytes& b) { vistrel::StoreU32(&b[idx1 + 8 + LoadU32(&b[idx1 + 4]) + 4], 0x7FFFFFF0); }, true},
        {"index entries past the end",
         [&](Bytes& b) {
             for (size_t e = idx1 + 8; e + 16 <= idx1 + 8 + LoadU32(&b[idx1 + 4]); e += 16)
                 if (std::memcmp(&b[e], "00dc", 4) == 0) vistrel::StoreU32(&b[e + 12], 0x7FFFFFF0);
         },
         true},
        {"a chunk whose size runs past the end",
         [](Bytes& b) { vistrel::StoreU32(&b[2048 + 4 + 48 + 48], 0x7FFFFFF0); }, true},
        {"a stored frame length that lies", [](Bytes& b) { vistrel::StoreU32(&b[2048 + 8 + 40 + 12], 0xFFFFFFF0); },
         true},
        {"no movi list", [](Bytes& b) { Put(&b[2044], "mova"); }, false},
    };
    for (const Case& c : cases) {
        Bytes file = good;
        c.spoil(file);
        vistrel::MemoryFileSystem fs;
        fs.Put("h.avi", file);
        QDAVIFileReader r(fs);
        ASSERT_EQ(r.Open("h.avi"), c.opens) << c.name;
        if (!c.opens) continue;
        constexpr uint32_t kCapacity = 2048;
        // The 64 bytes behind the announced capacity are filled with a pattern, so a write beyond
        // the limit changes it and is seen below.
        Bytes payload(kCapacity + 64, 0xA5);
        NetFrameHeader h;
        int frames = 0;
        // The file holds 14 chunks, so 100 reads mean that the reader is going round in circles.
        while (frames < 100 && r.ReadFrame(&h, payload.data(), kCapacity, false) == 1) {
            EXPECT_LT(h.length, kCapacity) << c.name;
            ++frames;
        }
        EXPECT_LT(frames, 100) << c.name;
        for (size_t i = kCapacity; i < payload.size(); ++i) ASSERT_EQ(payload[i], 0xA5) << c.name;
        // Nothing is expected of these results. The calls make the reader search its damaged
        // tables from both ends, with a time and a count far out of range.
        r.SeekTime(uint64_t(-1));
        r.ReadFrame(&h, payload.data(), kCapacity, true);
        r.Seek(0, 1000);
        r.GetLastIFrameTime();
    }
}

// ---- recordings cut before their index, and files laid out by hand ----

size_t Even(size_t n) { return n + (n & 1); }

// One item of a recording as the write layer gets it: a video frame, or an audio piece.
struct Item {
    bool video;
    bool key;
    uint32_t n;  // video: frame number, also kept in the payload's length (40 + n)
};

// A recording written through the write layer and never closed (no idx1, no time table),
// as a program that died, a lost power or a full disk leave it. Video frame n has 40 + n
// payload bytes, odd for odd n; audio pieces hold 164 or 168 bytes.
Bytes Unclosed(uint16_t kind, const std::vector<Item>& items) {
    // Drives the write layer directly, so the fields that describe the recording have to be set by
    // hand before the first chunk.
    vistrel::MemoryFileSystem fs;
    std::unique_ptr<AviWriteFile> w = AviWriteFile::Open(fs, "cut.avi");
    EXPECT_TRUE(w);
    if (!w) return {};
    w->kind = kind;
    w->width = 352;
    w->height = 288;
    w->channels = 1;
    w->sampleRate = 8000;
    w->blockAlign = 164;
    for (const Item& it : items) {
        if (it.video) {
            // The length 40 + n is what lets a reader test tell frame n from its neighbours, even
            // in kind 1, where no frame number is stored.
            const Fed f = Video(it.key ? kFrameI : kFrameP, it.n, 40 + it.n);
            EXPECT_TRUE(w->WriteVideo(f.payload.data(), f.header.length, it.key, f.header));
        } else {
            const Fed a = Audio(it.n, 168, 168);
            EXPECT_TRUE(w->WriteAudio(a.payload.data(), 168, a.header));
        }
    }
    // The bytes are taken while the write layer still has the file open: the return value is made
    // before w is destroyed, so nothing its destructor might do can get into the result.
    return fs.Get("cut.avi");
}

// An audio piece first, then five groups of a key frame and three P frames, audio between.
std::vector<Item> CutItems() {
    // Key frames are 0, 4, 8, 12 and 16. Audio comes first and then behind frames 1, 4, 7, 10, 13
    // and 16, which makes 27 chunks.
    std::vector<Item> items = {{false, false, 0}};
    for (uint32_t n = 0; n < 20; ++n) {
        items.push_back({true, n % 4 == 0, n});
        // Frame 19 would get audio too; leaving it out makes that P frame the last chunk, as the
        // tests that cut the file's end expect.
        if (n % 3 == 1 && n < 19) items.push_back({false, false, n});
    }
    return items;
}

// The reader calls with one buffer kept between them. Number describes the frame of the last
// successful call, so it must not be used after a failed one.
struct Reading {
    NetFrameHeader h;
    Bytes payload = Bytes(kFilePayloadCapacity);
    int Forward(QDAVIFileReader& r) { return r.ReadFrame(&h, payload.data(), kFilePayloadCapacity, false); }
    int Backward(QDAVIFileReader& r) { return r.ReadFrame(&h, payload.data(), kFilePayloadCapacity, true); }
    int Ahead(QDAVIFileReader& r, uint32_t n) { return r.ReadIFrameAhead(&h, payload.data(), kFilePayloadCapacity, n); }
    // The video frame's number (from its length), or -1 for audio.
    int Number() const { return h.type == kFrameAudio ? -1 : int(h.length) - 40; }
};

// The frames forward reading hands out: video numbers, -1 for each audio piece.
std::vector<int> ReadAll(QDAVIFileReader& r, size_t bound, Reading& g) {
    // The bound ends the loop if the reader never stops; callers pass more than the file can hold.
    std::vector<int> got;
    while (got.size() < bound && g.Forward(r) == 1) got.push_back(g.Number());
    return got;
}

TEST(AviReaderCut, UnclosedRecordingsPlayEveryWholeFrame) {
    const std::vector<Item> items = CutItems();
    for (uint16_t kind : {1, 2}) {
        const Bytes whole = Unclosed(kind, items);
        ASSERT_GT(whole.size(), 2048u);
        // Where the last chunk (P frame 19) starts: its payload and stored header end the file.
        const size_t last = whole.size() - Even(40 + 19 + (kind == 2 ? 40 : 0)) - 8;
        ASSERT_EQ(std::memcmp(&whole[last], "00dc", 4), 0) << kind;
        struct Cut {
            const char* name;
            size_t size;
            bool lastWhole;
        };
        // In kind 2 the last cut leaves 20 of the 40 stored header bytes, so frame 19 is lost. In
        // kind 1 the same offset lies behind the file's end and the frame stays whole.
        const Cut cuts[] = {
            {"every chunk whole", whole.size(), true},
            {"in the last chunk's header", last + 5, false},
            {"in the last chunk's payload", last + 8 + 30, false},
            {"in the last chunk's stored header", last + 8 + 59 + 20, kind == 1},
        };
        for (const Cut& c : cuts) {
            const std::string what = "kind " + std::to_string(kind) + ", cut " + c.name;
            vistrel::MemoryFileSystem fs;
            // The smaller of the two sizes is taken because the last cut would reach 19 bytes past
            // the end of a kind 1 file.
            fs.Put("c.avi", Bytes(whole.begin(), whole.begin() + std::min(c.size, whole.size())));
            QDAVIFileReader r(fs);
            ASSERT_TRUE(r.Open("c.avi")) << what;
            EXPECT_EQ(r.GetKind(), kind) << what;
            const uint32_t frames = c.lastWhole ? 20 : 19;
            EXPECT_EQ(r.frameCount(), frames) << what;
            EXPECT_EQ(r.GetIFrameCount(), 5u) << what;
            std::vector<int> want;
            // Audio pieces all lie before frame 19, so no cut removes one of them.
            for (const Item& it : items)
                if (!it.video || it.n < frames) want.push_back(it.video ? int(it.n) : -1);
            Reading g;
            EXPECT_EQ(ReadAll(r, 1000, g), want) << what;

            // Backward from frame 18: the key frames before it, then nothing.
            ASSERT_TRUE(r.Open("c.avi"));
            // Stops when frame 17 has been read, so the position is in front of frame 18 and the
            // five key frames 0 to 16 lie behind it.
            while (g.Forward(r) == 1 && g.Number() != 17) {}
            std::vector<int> back;
            while (back.size() < 10 && g.Backward(r) == 1) back.push_back(g.Number());
            EXPECT_EQ(back, (std::vector<int>{16, 12, 8, 4, 0})) << what;

            // Ahead by 4 entries at a time, from the start: each run's key frame, then the end.
            ASSERT_TRUE(r.Open("c.avi"));
            std::vector<int> ahead;
            int result = kAheadNone;
            // A step without a key frame in it is no end: the loop goes on until kAheadEnd, with
            // 100 calls as a limit.
            for (int i = 0; i < 100 && (result = g.Ahead(r, 4)) != kAheadEnd; ++i)
                if (result == kAheadFound) ahead.push_back(g.Number());
            EXPECT_EQ(result, kAheadEnd) << what;
            EXPECT_EQ(ahead, (std::vector<int>{0, 4, 8, 12, 16})) << what;
        }
    }
}

// A closed recording cut at every byte behind its header (power lost while it was copied, or
// while its index and time table were written): it opens while a video frame is whole, and
// hands out exactly the frames whose payload and stored header are in the file, in order.
TEST(AviReaderCut, AClosedRecordingCutAnywhereGivesItsWholeFrames) {
    // Video frames 0 to 7 with key frames 0 and 4, and audio behind frames 1 and 5. Sub-frame and
    // payload are both 640 bytes, so one fed frame makes one chunk.
    std::vector<Fed> frames;
    for (uint32_t n = 0; n < 8; ++n) {
        frames.push_back(Video(n % 4 ? kFrameP : kFrameI, n, 40 + n));
        if (n % 4 == 1) frames.push_back(Audio(n, 640, 640));
    }
    for (uint16_t kind : {1, 2}) {
        vistrel::MemoryFileSystem base;
        const Bytes full = Record(base, kind, frames);
        // Each chunk's number (-1 audio) and the end of its payload and stored header.
        std::vector<std::pair<int, size_t>> chunks;
        size_t at = 2048;
        for (const auto& [id, size] : Chunks(full, kind)) {
            const size_t stored = kind == 2 ? (id == "01wb" ? 48 : 40) : 0;
            // The end leaves out the pad byte, so a frame whose last missing byte is its pad still
            // counts as whole. The next line does count the pad to reach the next chunk.
            chunks.push_back({id == "01wb" ? -1 : int(size) - 40, at + 8 + size + stored});
            at += 8 + Even(size + stored);
        }
        ASSERT_EQ(chunks.size(), frames.size());
        Reading g;
        // Begins with a file that holds just the first chunk's header. Frame 0 becomes whole at
        // 2048 + 8 + 40 = 2096 in kind 1, and 40 bytes later in kind 2. Cuts behind the last chunk
        // go through the index and the time table, where all ten frames are expected.
        for (size_t cut = 2048 + 8; cut <= full.size(); ++cut) {
            std::vector<int> want;
            bool video = false;
            for (const auto& [number, end] : chunks)
                if (end <= cut) {
                    want.push_back(number);
                    video = video || number >= 0;
                }
            vistrel::MemoryFileSystem fs;
            fs.Put("c.avi", Bytes(full.begin(), full.begin() + long(cut)));
            QDAVIFileReader r(fs);
            // The first chunk is a video frame, so from the moment it is whole the file must open.
            ASSERT_EQ(r.Open("c.avi"), video) << "kind " << kind << ", cut at " << cut << " of " << full.size();
            if (video) {
                ASSERT_EQ(ReadAll(r, 100, g), want) << "kind " << kind << ", cut at " << cut << " of " << full.size();
            }
        }
    }
}

// Every write of a recording fails in turn, once or for good (a full disk): the file, once it
// holds two video frames, opens and hands out exactly the frames the writer took, in order.
// Even sizes: a chunk whose only missing byte is its pad would be whole, and read.
TEST(AviReaderCut, AfterAnyWriteFailureTheFramesTakenAreRead) {
    // The lengths 40 + 2n, from 40 to 54, stay even with the 40 stored bytes added. Number
    // therefore gives 2n here, which does no harm because both lists are made from the same
    // lengths.
    std::vector<Fed> frames;
    for (uint32_t n = 0; n < 8; ++n) {
        frames.push_back(Video(n % 4 ? kFrameP : kFrameI, n, 40 + 2 * n));
        if (n % 4 == 1) frames.push_back(Audio(n, 640, 640));
    }
    for (uint16_t kind : {1, 2}) {
        vistrel::MemoryFileSystem counting;
        Record(counting, kind, frames);
        const uint64_t writes = counting.WriteCount();
        Reading g;
        for (bool andAfter : {false, true}) {
            for (uint64_t k = 1; k <= writes; ++k) {
                const std::string what = "kind " + std::to_string(kind) + ", write " + std::to_string(k) +
                                         (andAfter ? " and after" : " once");
                vistrel::MemoryFileSystem fs;
                fs.FailWrite(k, andAfter);
                std::vector<int> taken;
                int videos = 0;
                {
                    // The inner block destroys the writer before a reader opens the file.
                    QDAVIFileWriter w(fs);
                    ASSERT_TRUE(w.Open("w.avi"));
                    w.SetKind(kind);
                    for (const Fed& f : frames) {
                        // A refused frame is left out of the expected list, but the recording goes
                        // on, so frames taken behind the gap must be read as well.
                        if (!w.WriteFrame(f.header, f.payload.data())) continue;
                        const bool video = f.header.type != kFrameAudio;
                        taken.push_back(video ? int(f.header.length) - 40 : -1);
                        videos += video;
                    }
                    w.Close();
                }
                QDAVIFileReader r(fs);
                const bool opens = r.Open("w.avi");
                // With fewer than two video frames the file may open or not. If it does open, the
                // frames still have to match.
                if (videos >= 2) {
                    ASSERT_TRUE(opens) << what;
                }
                if (opens) {
                    EXPECT_EQ(ReadAll(r, 100, g), taken) << what;
                }
            }
        }
    }
}

// Fast play from wherever normal play stopped: on a chunk the index does not list, or behind
// the last entry, it goes on from the next entry or ends; it never stays where it is.
TEST(AviReaderCut, AheadGoesOnFromAChunkTheIndexDoesNotList) {
    // Key frames 0, 4 and 8, with one audio piece between frames 2 and 3.
    std::vector<Item> items;
    for (uint32_t n = 0; n < 12; ++n) {
        items.push_back({true, n % 4 == 0, n});
        if (n == 2) items.push_back({false, false, n});
    }
    Bytes file = Unclosed(1, items);
    // The audio piece behind frame 2 becomes a chunk no index lists.
    size_t junk = 0;
    // Stops at the first match, which is the only audio piece of this recording.
    for (size_t at = 2048; at + 4 <= file.size() && !junk; ++at)
        if (std::memcmp(&file[at], "01wb", 4) == 0) junk = at;
    ASSERT_NE(junk, 0u);
    // The size field stays as it is, so reading in file order can still step over the chunk.
    Put(&file[junk], "JUNK");
    vistrel::MemoryFileSystem fs;
    fs.Put("j.avi", file);
    QDAVIFileReader r(fs);
    ASSERT_TRUE(r.Open("j.avi"));
    Reading g;
    // The position is now the offset of the JUNK chunk, which equals no index entry's offset. A
    // search for an exact match would find nothing.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(g.Forward(r), 1);
    ASSERT_EQ(g.Number(), 2) << "normal play stopped in front of the JUNK chunk";
    std::vector<int> ahead;
    int result = kAheadNone;
    // Steps of two entries pass 3 and 4 (key frame 4), 5 and 6, 7 and 8 (key frame 8), 9 and 10,
    // and then find fewer than two left.
    for (int i = 0; i < 20 && (result = g.Ahead(r, 2)) != kAheadEnd; ++i)
        if (result == kAheadFound) ahead.push_back(g.Number());
    EXPECT_EQ(result, kAheadEnd);
    EXPECT_EQ(ahead, (std::vector<int>{4, 8}));
    // Behind every entry: the end at once.
    ASSERT_TRUE(r.Open("j.avi"));
    while (g.Forward(r) == 1) {}
    EXPECT_EQ(g.Ahead(r, 1), kAheadEnd);
}

// A hand-made AVI: chunks and lists with their sizes and pad bytes.
Bytes Chunk(const char* id, const Bytes& body) {
    // The size field counts the body without its pad: a body of 3 bytes gives size 3 and a chunk
    // of 12 bytes.
    Bytes c(8);
    Put(&c[0], id);
    vistrel::StoreU32(&c[4], uint32_t(body.size()));
    c.insert(c.end(), body.begin(), body.end());
    if (body.size() & 1) c.push_back(0);
    return c;
}

// The list type is part of the body, so an empty list has size 4.
Bytes List(const char* type, const std::vector<Bytes>& parts) {
    Bytes body(4);
    Put(&body[0], type);
    for (const Bytes& p : parts) body.insert(body.end(), p.begin(), p.end());
    return Chunk("LIST", body);
}

// A stream header of a type with scale 1, rate 25 and a length; a video format of 352 x 288;
// an audio format of one channel at 8000 Hz.
Bytes StreamHeader(const char* type, uint32_t length) {
    // Scale is at 20, rate at 24 and length at 32 of the body. Rate over scale is 25 frames per
    // second.
    Bytes b(56);
    Put(&b[0], type);
    vistrel::StoreU32(&b[20], 1);
    vistrel::StoreU32(&b[24], 25);
    vistrel::StoreU32(&b[32], length);
    return Chunk("strh", b);
}

// The audio stream's length stays 0 and the main header is all zeros, so what a reader learns
// about the streams has to come from the stream lists and the chunks.
Bytes HeaderList(bool audioFirst, uint32_t frames) {
    Bytes vf(40), af(16);
    vistrel::StoreU32(&vf[4], 352);
    vistrel::StoreU32(&vf[8], 288);
    vistrel::StoreU16(&af[2], 1);
    vistrel::StoreU32(&af[4], 8000);
    const Bytes video = List("strl", {StreamHeader("vids", frames), Chunk("strf", vf)});
    const Bytes audio = List("strl", {StreamHeader("auds", 0), Chunk("strf", af)});
    // The order of the two stream lists gives the stream numbers: with audio first, audio chunks
    // are named 00 and video chunks 01.
    return List("hdrl", {Chunk("avih", Bytes(56)), audioFirst ? audio : video, audioFirst ? video : audio});
}

// RIFF AVI of a header list, a movi list of the chunks and, when asked, an idx1 with offsets
// relative to the movi list.
Bytes HandMade(const Bytes& header, const std::vector<Bytes>& movi, bool index) {
    // Starts with the form type, so offsets in this buffer are 8 less than those in the finished
    // file, where the RIFF chunk header goes in front.
    Bytes body(4);
    Put(&body[0], "AVI ");
    body.insert(body.end(), header.begin(), header.end());
    const Bytes list = List("movi", movi);
    const size_t moviType = body.size() + 8;  // the list type "movi", from which offsets count
    body.insert(body.end(), list.begin(), list.end());
    if (index) {
        Bytes idx;
        // Walks the chunks just laid out by their own size fields. The entries' flags stay 0, so a
        // key frame can be known by its chunk id and not by a flag.
        for (size_t at = moviType + 4; at + 8 <= body.size();) {
            Bytes e(16);
            std::memcpy(&e[0], &body[at], 4);
            // Counted from the list type, the first chunk has offset 4. Behind a first frame of 40
            // bytes the next one has 4 + 8 + 40 = 52.
            vistrel::StoreU32(&e[8], uint32_t(at - moviType));
            vistrel::StoreU32(&e[12], LoadU32(&body[at + 4]));
            idx.insert(idx.end(), e.begin(), e.end());
            at += 8 + Even(LoadU32(&body[at + 4]));
        }
        const Bytes c = Chunk("idx1", idx);
        body.insert(body.end(), c.begin(), c.end());
    }
    return Chunk("RIFF", body);
}

// Video frame n of a hand-made file: 40 + n bytes of its number.
Bytes HandFrame(uint32_t n) { return Bytes(40 + n, uint8_t(n)); }

// Chunk ids begin with the stream number, so key frames are 01db here. A reader that looks for
// 00db would find none.
TEST(AviReaderCut, VideoAsTheSecondStreamHasItsKeyFramesFoundAhead) {
    std::vector<Bytes> movi;
    for (uint32_t n = 0; n < 12; ++n) {
        movi.push_back(Chunk(n % 4 ? "01dc" : "01db", HandFrame(n)));
        if (n % 2) movi.push_back(Chunk("00wb", Bytes(64, 0x11)));
    }
    // With idx1 the reader can use the given index; without it the entries have to come from
    // walking the chunks. Both ways must give the same answers.
    for (bool index : {true, false}) {
        vistrel::MemoryFileSystem fs;
        fs.Put("s.avi", HandMade(HeaderList(true, 12), movi, index));
        QDAVIFileReader r(fs);
        ASSERT_TRUE(r.Open("s.avi")) << index;
        EXPECT_EQ(r.frameCount(), 12u);
        EXPECT_EQ(r.GetIFrameCount(), 3u);
        // Audio follows the six odd frames with 64 bytes each. The sum comes from the data, as the
        // audio stream header says 0.
        EXPECT_EQ(r.audioBytes(), 6u * 64);
        Reading g;
        std::vector<int> ahead;
        int result = kAheadNone;
        for (int i = 0; i < 40 && (result = g.Ahead(r, 3)) != kAheadEnd; ++i)
            if (result == kAheadFound) ahead.push_back(g.Number());
        EXPECT_EQ(result, kAheadEnd) << index;
        EXPECT_EQ(ahead, (std::vector<int>{0, 4, 8})) << "index " << index;
    }
}

// Hostile chunks, in files without idx1 and with one: opening, reading forward, backward and
// ahead all end, inside the file and the buffer.
TEST(AviReaderCut, HostileChunksEndEveryWalk) {
    // The header announces 8 video frames, which stays so when a case puts hundreds of chunks
    // among them.
    const Bytes header = HeaderList(false, 8);
    std::vector<Bytes> frames;
    for (uint32_t n = 0; n < 8; ++n) frames.push_back(Chunk(n % 4 ? "00dc" : "00db", HandFrame(n)));
    // Puts the extra chunks in front of frame at; 8 puts them behind the last frame.
    const auto with = [&](size_t at, const std::vector<Bytes>& extra) {
        std::vector<Bytes> movi = frames;
        movi.insert(movi.begin() + long(at), extra.begin(), extra.end());
        return movi;
    };
    Bytes past = Chunk("00dc", HandFrame(3));
    // The size is overwritten after the chunk is built, so the file holds 43 payload bytes where
    // nearly 2 GB are announced.
    vistrel::StoreU32(&past[4], 0x7FFFFFF0);
    // Frame 1 has 41 bytes. Without the pad, the chunks behind it start one byte earlier than a
    // walk in even steps expects.
    Bytes odd = Chunk("00dc", HandFrame(1));
    odd.pop_back();  // an odd size without its pad byte
    // Such a chunk is nothing but its 8-byte header, so a walk that moves on by the size alone
    // would stay in place.
    const std::vector<Bytes> zeros(300, Chunk("JUNK", {}));
    const std::vector<Bytes> emptyLists(300, Bytes{'L', 'I', 'S', 'T', 4, 0, 0, 0, 'r', 'e', 'c', ' '});
    std::vector<Bytes> zeroFrames(300, Chunk("00dc", {}));
    struct Case {
        const char* name;
        std::vector<Bytes> movi;
        bool index = false;
        // Renames the second key frame's chunk: the index names what is not there.
        bool renameKey = false;
        // Every index entry made the first one's: the index names one chunk many times.
        bool oneEntry = false;
    };
    // The flags behind the chunk list are, in order, index, renameKey and oneEntry; left out, they
    // are false.
    const Case cases[] = {
        {"a frame whose size runs past the end", with(3, {past})},
        {"a frame whose size runs past the end, last", with(8, {past})},
        {"zero-size chunks", with(2, zeros)},
        {"empty lists", with(5, emptyLists)},
        {"zero-size frames", with(4, zeroFrames)},
        {"an odd size without its pad", with(6, {odd})},
        {"an indexed key frame that is not there", frames, true, true},
        {"zero-size frames, indexed", with(4, zeroFrames), true},
        {"an index naming one chunk many times", frames, true, false, true},
    };
    for (const Case& c : cases) {
        Bytes file = HandMade(header, c.movi, c.index);
        // The search starts behind the RIFF header and meets the movi list before the index. The
        // second match is therefore frame 4's chunk itself, and its index entry keeps the old
        // name.
        for (size_t at = 12, keys = 0; c.renameKey && at + 4 <= file.size(); ++at)
            if (std::memcmp(&file[at], "00db", 4) == 0 && ++keys == 2) {
                Put(&file[at], "JUNK");
                break;
            }
        for (size_t at = 12; c.oneEntry && at + 8 <= file.size(); ++at)
            if (std::memcmp(&file[at], "idx1", 4) == 0) {
                // The first entry is at at + 8 and stays; the copies start with the second one at
                // at + 24.
                for (size_t e = at + 24; e + 16 <= file.size(); e += 16) std::memcpy(&file[e], &file[at + 8], 16);
                break;
            }
        vistrel::MemoryFileSystem fs;
        fs.Put("h.avi", file);
        for (uint16_t kind : {1, 2}) {
            QDAVIFileReader r(fs);
            ASSERT_TRUE(r.Open("h.avi")) << c.name;
            // Forces each kind on the same bytes. These files hold no stored headers, so kind 2
            // meets chunks that do not have the shape it is made for.
            r.SetKind(kind);
            constexpr uint32_t kCapacity = 2048;
            Bytes payload(kCapacity + 64, 0xA5);
            NetFrameHeader h;
            int reads = 0;
            while (reads < 1000 && r.ReadFrame(&h, payload.data(), kCapacity, false) == 1) ++reads;
            // The largest case has 308 frame chunks, so 1000 reads mean that the walk does not
            // end.
            EXPECT_LT(reads, 1000) << c.name;
            reads = 0;
            while (reads < 1000 && r.ReadFrame(&h, payload.data(), kCapacity, true) == 1) ++reads;
            EXPECT_LT(reads, 1000) << c.name;
            // Both walks before may have left the reader anywhere, so the file is opened again for
            // fast play. The kind is set again too, since Open finds one of its own.
            ASSERT_TRUE(r.Open("h.avi"));
            r.SetKind(kind);
            reads = 0;
            while (reads < 1000 && r.ReadIFrameAhead(&h, payload.data(), kCapacity, 2) != kAheadEnd) ++reads;
            EXPECT_LT(reads, 1000) << c.name << ": ahead ends";
            for (size_t i = kCapacity; i < payload.size(); ++i) ASSERT_EQ(payload[i], 0xA5) << c.name;
        }
    }
}

// A real recording's head (up to its idx1), then an index and a time table longer than the
// reader keeps, made up as they are read: every entry names the first frame, time i is i.
class LongIndexFile : public vistrel::IFile {
public:
    // The 16 bytes of the entry are copied, so the caller's pointer need not live longer than this
    // call.
    LongIndexFile(Bytes head, const uint8_t* entry, uint64_t count) : head_(std::move(head)), count_(count) {
        std::memcpy(entry_, entry, 16);
    }
    size_t ReadAt(uint64_t off, void* buf, size_t n) override {
        auto* out = static_cast<uint8_t*>(buf);
        // Reads past the end are cut to the file's size, and the return value is the number of
        // bytes really delivered.
        const uint64_t end = std::min<uint64_t>(off + n, Size());
        // Where the index entries and the times begin. With a head of 100 bytes and 2 entries,
        // entries start at 108, times at 108 + 32 + 8 = 148, and the file ends at 164.
        const uint64_t entries = head_.size() + 8, times = entries + count_ * 16 + 8;
        for (uint64_t at = off; at < end;) {
            // A whole entry is copied only at an entry's start and if all 16 bytes lie inside both
            // the request and the index. Anything else, such as a read that begins in mid-entry,
            // goes through Byte one byte at a time.
            if (at >= entries && at % 16 == entries % 16 && at + 16 <= std::min(end, entries + count_ * 16)) {
                std::memcpy(out, entry_, 16);  // whole entries at once: the reader asks for blocks
                out += 16, at += 16;
            } else if (at >= times && (at - times) % 8 == 0 && at + 8 <= end) {
                // The same short cut for the times: 8 bytes at once if the position is on a time's
                // first byte. It must give what Byte gives for the same offsets.
                vistrel::StoreU64(out, (at - times) / 8);
                out += 8, at += 8;
            } else {
                *out++ = Byte(at++);
            }
        }
        // An offset behind the end gives 0; the comparison keeps the unsigned subtraction from
        // wrapping.
        return size_t(end > off ? end - off : 0);
    }
    bool WriteAt(uint64_t, const void*, size_t) override { return false; }
    // Head, index header and entries, time table header and times, in the order in which Byte
    // takes them off.
    uint64_t Size() override { return head_.size() + 8 + count_ * 16 + 8 + count_ * 8; }

private:
    // The slow path for any offset: subtracts one region after the other until the offset falls
    // inside one.
    uint8_t Byte(uint64_t at) const {
        if (at < head_.size()) return head_[size_t(at)];
        at -= head_.size();
        if (at < 8) return Tag("idx1", uint32_t(count_ * 16), at);
        at -= 8;
        if (at < count_ * 16) return entry_[at % 16];
        at -= count_ * 16;
        if (at < 8) return Tag("JUNK", uint32_t(count_ * 8), at);
        at -= 8;
        // Time i is the number i in little-endian order: for i = 258 the first two bytes are 2 and
        // 1, the rest 0.
        return uint8_t((at / 8) >> (8 * (at % 8)));
    }
    // Byte at of an 8-byte chunk header: four id characters, then the size in little-endian order.
    static uint8_t Tag(const char* id, uint32_t size, uint64_t at) {
        return at < 4 ? uint8_t(id[at]) : uint8_t(size >> (8 * (at - 4)));
    }
    Bytes head_;
    uint8_t entry_[16];
    uint64_t count_;
};

// Gives the same made-up file for any path. Each open for reading calls make_ anew, so the files
// handed out share no object.
class OneFileSystem : public vistrel::IFileSystem {
public:
    explicit OneFileSystem(std::function<std::unique_ptr<vistrel::IFile>()> make) : make_(std::move(make)) {}
    std::unique_ptr<vistrel::IFile> Open(const std::string&, vistrel::FileMode mode) override {
        return mode == vistrel::FileMode::Read ? make_() : nullptr;
    }
    bool Remove(const std::string&) override { return false; }

private:
    std::function<std::unique_ptr<vistrel::IFile>()> make_;
};

// The index and the time table are 100 items longer than the cap. The reader must stop at the cap
// instead of growing with the file or refusing it.
TEST(AviReader, KeepsNoMoreIndexEntriesAndTimesThanItsCap) {
    std::vector<Fed> frames;
    for (uint32_t n = 0; n < 3; ++n) frames.push_back(Video(n ? kFrameP : kFrameI, n, 40));
    vistrel::MemoryFileSystem base;
    const Bytes good = Record(base, 2, frames);
    size_t idx1 = 0;
    for (size_t at = 2048; at + 4 <= good.size() && !idx1; ++at)
        if (std::memcmp(&good[at], "idx1", 4) == 0) idx1 = at;
    ASSERT_NE(idx1, 0u);
    // The repeated entry has to name a real key frame's chunk, or the made-up index would point at
    // nothing readable.
    ASSERT_EQ(std::memcmp(&good[idx1 + 8], "00db", 4), 0);
    // Derived from the reader's own constant, so the test still goes past the cap when that
    // changes.
    const uint64_t count = QDAVIFileReader::kMaxIndexEntries + 100;
    // The head ends right in front of the recording's own idx1, and LongIndexFile puts its made-up
    // one in that place.
    OneFileSystem fs([&] {
        return std::make_unique<LongIndexFile>(Bytes(good.begin(), good.begin() + idx1), &good[idx1 + 8], count);
    });
    QDAVIFileReader r(fs);
    ASSERT_TRUE(r.Open("long.avi"));
    EXPECT_EQ(r.frameCount(), QDAVIFileReader::kMaxIndexEntries);
    // Start values that differ from the expected ones, so a range that is never filled in cannot
    // pass.
    uint64_t start = 1, end = 0;
    r.GetTimeRange(&start, &end);
    EXPECT_EQ(start, 0u);
    // Time i is i, so the last one kept is the cap less 1. A reader that took all of them would
    // report 100 more.
    EXPECT_EQ(end, QDAVIFileReader::kMaxIndexEntries - 1u);
    NetFrameHeader h;
    Bytes payload(1024);
    EXPECT_EQ(r.ReadFrame(&h, payload.data(), 1000, false), 1) << "reading in file order is not cut";
}

#ifdef FFMPEG_CLI
// Runs a command and collects its output. Binary output goes into out when that is given, and the
// returned text is then empty on success; otherwise the text is the output itself.
std::string Shell(const std::string& command, Bytes* out = nullptr) {
    std::string text;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "cannot run";
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        if (out)
            out->insert(out->end(), buf, buf + n);
        else
            text.append(buf, n);
    }
    const int status = pclose(p);
    // A failed command returns a text that starts with its status, so it can match neither an
    // expected listing nor the empty string.
    return status == 0 ? text : "exit " + std::to_string(status) + ": " + text;
}

std::string Temp(const std::string& name) { return std::string(testing::TempDir()) + "qdplay_avi_" + name; }

// What ffmpeg makes of the writer's files: streams listed without errors, the H.264 stream
// exactly the payloads, and for kind 1 the PCM exactly what was recorded.
TEST(AviOracle, FfmpegReadsWhatTheWriterWrites) {
    const std::vector<Bytes> units = hisi_test::AccessUnits(hisi_test::ReadMedia("cif.h264"));
    ASSERT_EQ(units.size(), 20u);
    std::vector<Fed> frames;
    Bytes h264, pcm;
    for (uint32_t n = 0; n < units.size(); ++n) {
        Fed f = Video(n % 10 ? kFrameP : kFrameI, n, 0);
        f.payload = units[n];
        f.header.length = uint32_t(units[n].size());
        frames.push_back(f);
        h264.insert(h264.end(), units[n].begin(), units[n].end());
        if (n % 5 == 0) {
            // 3200 is exactly five pieces of 640, so no rest is dropped and the recorded PCM can
            // be compared whole.
            Fed a = Audio(n, 3200, 640);
            frames.push_back(a);
            pcm.insert(pcm.end(), a.payload.begin(), a.payload.end());
        }
    }
    for (uint16_t kind : {1, 2}) {
        vistrel::StdFileSystem fs;
        const std::string path = Temp("kind" + std::to_string(kind) + ".avi");
        // A value that differs from both Close results the tests know, 0 and -1, so a missing
        // result would show.
        int closed = -2;
        Record(fs, kind, frames, path, &closed);
        EXPECT_EQ(closed, 0);
        // Error messages are sent into the same text, so a single complaint about the file makes
        // the comparison fail.
        EXPECT_EQ(
            Shell(std::string(FFPROBE_CLI) + " -v error -show_entries stream=codec_type -of csv=p=0 " + path + " 2>&1"),
            "video\naudio\n")
            << kind;
        Bytes video;
        // Copies the stream without decoding it, so the output must be the recorded access units
        // byte for byte.
        Shell(std::string(FFMPEG_CLI) + " -v error -i " + path + " -map 0:v -c copy -f h264 -", &video);
        EXPECT_TRUE(video == h264) << kind << ": " << video.size() << " bytes of " << h264.size();
        // PCM is compared for kind 1 alone, because kind 2 chunks count 4 bytes less than their
        // sub-frames and a foreign program sees just the counted bytes.
        if (kind == 1) {
            Bytes audio;
            Shell(std::string(FFMPEG_CLI) + " -v error -i " + path + " -map 0:a -f s16le -", &audio);
            EXPECT_TRUE(audio == pcm) << audio.size() << " bytes of " << pcm.size();
        }
        std::remove(path.c_str());
    }
}

// Files ffmpeg makes: idx1 offsets relative to the movi list, every video chunk "00dc".
TEST(AviOracle, ForeignFilesFromFfmpeg) {
    const std::string path = Temp("foreign.avi");
    // The stream is copied and not encoded again, so the payloads can be compared with the access
    // units of the source file.
    ASSERT_EQ(Shell(std::string(FFMPEG_CLI) + " -v error -y -f h264 -r 25 -i " + HISI_MEDIA_DIR "/cif.h264 -c copy " +
                    path + " 2>&1"),
              "");
    vistrel::StdFileSystem disk;
    Bytes file;
    ASSERT_TRUE(vistrel::ReadWholeFile(disk, path, 1 << 26, &file));
    std::remove(path.c_str());
    const std::vector<Bytes> units = hisi_test::AccessUnits(hisi_test::ReadMedia("cif.h264"));
    // A second copy whose index is renamed, not removed: the sizes stay right, but the reader has
    // to find the chunks by itself.
    Bytes stripped = file;
    // Steps of 2 are enough because chunks are padded to even sizes and so begin at even offsets.
    for (size_t at = 12; at + 8 <= stripped.size(); at += 2) {
        if (std::memcmp(&stripped[at], "idx1", 4) == 0) {
            Put(&stripped[at], "JUNQ");  // any other chunk
            break;
        }
    }
    for (const Bytes* f : {&file, &stripped}) {
        vistrel::MemoryFileSystem fs;
        fs.Put("f.avi", *f);
        QDAVIFileReader r(fs);
        ASSERT_TRUE(r.Open("f.avi"));
        EXPECT_EQ(r.frameCount(), 20u);
        EXPECT_EQ(r.frameRateByte(), 25);
        EXPECT_EQ(r.GetIFrameCount(), 0u) << "no 00db chunk";
        NetFrameHeader h;
        Bytes payload(kFilePayloadCapacity);
        Bytes got, want;
        for (const Bytes& u : units) want.insert(want.end(), u.begin(), u.end());
        while (r.ReadFrame(&h, payload.data(), kFilePayloadCapacity, false) == 1) {
            // Without a 00db chunk every frame counts as a P frame, whatever its payload holds.
            EXPECT_EQ(h.type, kFrameP);
            got.insert(got.end(), payload.begin(), payload.begin() + h.length);
        }
        EXPECT_TRUE(got == want) << got.size() << " of " << want.size();
        // With no key frames to go to, seeking by time or by count must leave the number at 0, and
        // a backward read must end at once instead of searching on.
        r.SeekTime(5000000);
        EXPECT_EQ(r.GetCurrentIFrameNo(), 0u);
        r.Seek(0, 1);
        EXPECT_EQ(r.GetCurrentIFrameNo(), 0u);
        EXPECT_EQ(r.ReadFrame(&h, payload.data(), kFilePayloadCapacity, true), 0);
    }
}
#endif

}  // namespace
}  // namespace qdplay
