// The live stream's portable parts: the frame parser in any split, the fifo's edges, the drop
// rule with its RSL_2_4 levels, the fluency list, the render pass (key-frame gating, channel
// filter, recording, silence and reconnection under a scaled clock) and the colour converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sorvik/device_stream.h"
#include "sorvik/ps_file.h"
#include "sorvik/stream_parser.h"
#include "sorvik/yv12.h"
#include "vistrel/bytes.h"
#include "vistrel/held_clock.h"
#include "vistrel/helper_env.h"

namespace sorvik {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds the 24-byte header that frames, fifo records and recorded packets share here: channel at
// byte 0, type at 7, kind at 11, ltime at 16, payload length at 20. The other bytes stay zero, so
// a test that finds one of them set knows the code under test wrote it. The length is whatever the
// caller passes, which lets a test announce a payload it does not send.
Bytes Header(uint32_t channel, uint8_t type, uint8_t kind, uint32_t length, uint32_t ltime = 0) {
    Bytes h(24, 0);
    vistrel::StoreU32(h.data(), channel);
    h[7] = type;
    h[11] = kind;
    vistrel::StoreU32(h.data() + 16, ltime);
    vistrel::StoreU32(h.data() + 20, length);
    return h;
}

// "QDSY", header, payload, tail (the tail may be spoilt).
Bytes Frame(uint32_t channel, uint8_t type, uint8_t kind, const Bytes& payload, const char* tail = "qdsy") {
    // A frame is 32 bytes longer than its payload: 4 of magic, 24 of header and 4 of tail. A
    // payload of 100 bytes thus makes 132.
    Bytes f = {'Q', 'D', 'S', 'Y'};
    Bytes h = Header(channel, type, kind, uint32_t(payload.size()));
    f.insert(f.end(), h.begin(), h.end());
    f.insert(f.end(), payload.begin(), payload.end());
    f.insert(f.end(), tail, tail + 4);
    return f;
}

// Neighbouring bytes differ by 7 modulo 256, while 'D' lies 13 below 'Q' and 'd' 13 below 'q'.
// Neither the magic nor the tail can therefore turn up inside a fill, whatever its seed, so the
// same bytes serve as payload and as garbage.
Bytes Fill(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
}

// Joins the parts without separators; what arrives in one receive is decided by how the result is
// cut into chunks.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Payloads stand in the order of delivery; the two counters tell a frame given up for its tail
// from one given up for its length.
struct Parsed {
    std::vector<Bytes> payloads;
    int lost = 0, tooLarge = 0;
};

// Calls Next until it wants more bytes. LostTail and TooLarge are counted and the loop goes on,
// because more frames may lie behind the bad one.
void Drain(StreamParser& p, Parsed* out) {
    StreamParser::Record r;
    for (;;) {
        const auto res = p.Next(&r);
        if (res == StreamParser::Result::NeedMore) return;
        if (res == StreamParser::Result::LostTail) ++out->lost;
        if (res == StreamParser::Result::TooLarge) ++out->tooLarge;
        if (res == StreamParser::Result::Frame) {
            // The record is the frame without its tail: a length word in the first 4 bytes, then
            // header and payload. For 100 payload bytes r.length is 128 and the word holds 124,
            // since it does not count itself.
            EXPECT_EQ(vistrel::LoadU32(r.data), r.length - 4);
            const uint32_t n = vistrel::LoadU32(r.data + 4 + 20);
            EXPECT_EQ(r.length, 28 + n);
            // The payload is copied out at once, so the later comparison does not depend on r.data
            // staying valid past the next call of Next or Feed.
            out->payloads.emplace_back(r.data + 28, r.data + 28 + n);
        }
    }
}

// Feeds the chunks (each chunk maybe larger than the parser takes at once).
Parsed Parse(const std::vector<Bytes>& chunks) {
    StreamParser p;
    Parsed out;
    for (const Bytes& c : chunks) {
        size_t done = 0;
        // The loop body runs at least once, so an empty chunk is fed too; the split test produces
        // such chunks at its first and last cut. Feed may take less than it is offered, and the
        // Drain after it makes room for the rest. The loop ends only if Feed then takes at least
        // one byte.
        do {
            done += p.Feed(c.data() + done, c.size() - done);
            Drain(p, &out);
        } while (done < c.size());
    }
    return out;
}

TEST(StreamParser, FindsFramesInTheReceivedBytes) {
    const Bytes a = Fill(100, 1), b = Fill(3000, 2), c = Fill(5, 3);
    const Bytes fa = Frame(0, 2, 0, a), fb = Frame(1, 2, 1, b), fc = Frame(0, 3, 0, c);
    const Bytes garbage = Fill(70000, 9);
    // The largest payload the parser accepts. The cases place it first in a receive, behind
    // another frame, and one byte over the limit.
    const Bytes big = Fill(kMaxStreamPayload, 4);
    const Bytes bad = Frame(0, 2, 1, b, "qdsx");
    // A refused length costs the bytes buffered at that moment, and the expected payloads show
    // which those are. With 0x200000 the frame fa sits in the same small receive and is lost, so
    // only b arrives. With one byte too many, the oversize payload is longer than one Feed takes,
    // so fa comes in later, behind bytes skipped as garbage, and is delivered.
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
        std::vector<Bytes> payloads;
        int lost, tooLarge;
    } cases[] = {
        {"garbage first", {Cat({garbage, fa})}, {a}, 0, 0},
        {"garbage in its own receives", {garbage, garbage, fa, Bytes{'Q', 'D'}, fb}, {a, b}, 0, 0},
        {"magic split over two receives",
         {Cat({Fill(10, 5), Bytes(fa.begin(), fa.begin() + 2)}), Bytes(fa.begin() + 2, fa.end())},
         {a},
         0,
         0},
        {"body over several receives",
         {Bytes(fb.begin(), fb.begin() + 40), Bytes(fb.begin() + 40, fb.begin() + 1000),
          Bytes(fb.begin() + 1000, fb.end() - 1), Bytes(fb.end() - 1, fb.end())},
         {b},
         0,
         0},
        {"missing tail dropped, search resumes behind it", {Cat({bad, fc})}, {c}, 1, 0},
        {"largest payload that fits", {Frame(0, 2, 0, big), fa}, {big, a}, 0, 0},
        {"largest payload behind another frame of its receive",
         {Cat({fa, Frame(0, 2, 0, big)}), fb},
         {a, big, b},
         0,
         0},
        {"one byte more is dropped with what is buffered",
         {Cat({Frame(0, 2, 0, Cat({big, Bytes{1}})), fa}), fc},
         {a, c},
         0,
         1},
        {"body above 2 MiB throws the buffer away",
         {Cat({Bytes{'Q', 'D', 'S', 'Y'}, Header(0, 2, 0, 0x200000), fa}), fb},
         {b},
         0,
         1},
        {"length word of all ones throws the buffer away",
         {Cat({Bytes{'Q', 'D', 'S', 'Y'}, Header(0, 2, 0, 0xFFFFFFFF), fa}), fb},
         {b},
         0,
         1},
        {"oversize length behind a frame held in part",
         {Cat({fa, Bytes(fb.begin(), fb.begin() + 100)}),
          Cat({Bytes(fb.begin() + 100, fb.end()), Bytes{'Q', 'D', 'S', 'Y'},
               Header(0, 2, 0, kMaxStreamPayload + 1), fc}),
          fa},
         {a, b, a},
         0,
         1},
        {"three frames in one receive", {Cat({fa, fb, fc})}, {a, b, c}, 0, 0},
        {"cut in the middle of a frame", {Cat({fa, fb}), Bytes(fc.begin(), fc.end() - 3)}, {a, b}, 0, 0},
    };
    // The order of the payloads is compared as well as their content, so a frame delivered twice
    // or out of turn fails the case.
    for (const Case& c : cases) {
        const Parsed got = Parse(c.chunks);
        EXPECT_EQ(got.payloads, c.payloads) << c.name;
        EXPECT_EQ(got.lost, c.lost) << c.name;
        EXPECT_EQ(got.tooLarge, c.tooLarge) << c.name;
    }
}

TEST(StreamParser, DeliversTheSameFramesAtEverySplit) {
    const Bytes a = Fill(37, 1), b = Fill(90, 2);
    // 205 bytes: 11 of garbage, frames of 69 and 122 bytes, and three bytes of a magic that is
    // never completed and must yield nothing. The cuts from 0 to 205 therefore fall inside every
    // field of both frames, and at both ends, where one chunk is empty.
    const Bytes all = Cat({Fill(11, 8), Frame(0, 2, 0, a), Frame(2, 3, 0, b), Bytes{'Q', 'D', 'S'}});
    for (size_t cut = 0; cut <= all.size(); ++cut) {
        const Parsed got = Parse({Bytes(all.begin(), all.begin() + cut), Bytes(all.begin() + cut, all.end())});
        EXPECT_EQ(got.payloads, (std::vector<Bytes>{a, b})) << "cut at " << cut;
    }
    // Single bytes make the parser keep its state across many calls in a row, which one cut does
    // not show.
    std::vector<Bytes> bytes;
    for (uint8_t x : all) bytes.push_back(Bytes{x});
    EXPECT_EQ(Parse(bytes).payloads, (std::vector<Bytes>{a, b})) << "one byte at a time";
}

// Frames of every size up to the largest, in receives of many sizes: frames that reach past the
// end of the receive buffer are completed where they lie or moved to its front, never lost.
TEST(StreamParser, FramesAcrossTheBufferEndArriveWholeInReceivesOfAnySize) {
    const size_t sizes[] = {60000, 1, 200000, 65483, kMaxStreamPayload, 7, 131072, 300000, 24, 60000};
    std::vector<Bytes> payloads;
    Bytes stream;
    for (int round = 0; round < 3; ++round) {
        for (size_t n : sizes) {
            // The seed is the number of payloads so far, taken before this one is added. Frames of
            // equal length, such as the two of 60000 bytes in a round, therefore differ, and one
            // delivered in place of another is noticed.
            payloads.push_back(Fill(n, uint8_t(payloads.size())));
            const Bytes f = Frame(0, 3, 0, payloads.back());
            stream.insert(stream.end(), f.begin(), f.end());
        }
    }
    struct Case {
        const char* name;
        size_t chunk;
    } cases[] = {
        {"1000 bytes", 1000},
        {"a frame and a bit", 60033},
        {"64 KiB", 65536},
        {"one less than 128 KiB", 131071},
        {"the buffer's size", kStreamBufferSize},
        {"everything at once", stream.size()},
    };
    // The sizes do not divide evenly into the chunks, so frame starts land at changing places in
    // the buffer over the three rounds. The last chunk is cut to what is left of the stream.
    for (const Case& c : cases) {
        std::vector<Bytes> chunks;
        for (size_t at = 0; at < stream.size(); at += c.chunk)
            chunks.emplace_back(stream.begin() + at, stream.begin() + std::min(stream.size(), at + c.chunk));
        const Parsed got = Parse(chunks);
        // An assertion that ends the test, because the loop below indexes got.payloads up to the
        // expected count.
        ASSERT_EQ(got.payloads.size(), payloads.size()) << c.name;
        for (size_t i = 0; i < payloads.size(); ++i)
            EXPECT_TRUE(got.payloads[i] == payloads[i]) << c.name << ", frame " << i;
        EXPECT_EQ(got.lost + got.tooLarge, 0) << c.name;
    }
    // A cut inside a frame delivers none of it and keeps its bytes for the rest.
    const size_t held = kFrameRecordHead + sizes[0] + 4 - 1;
    const Bytes cut(stream.begin(), stream.begin() + held);
    StreamParser p;
    Parsed out;
    // Feed has to take the whole cut in one call; otherwise the buffered count checked below would
    // fall short for a reason that has nothing to do with keeping the bytes.
    ASSERT_EQ(p.Feed(cut.data(), cut.size()), cut.size());
    Drain(p, &out);
    EXPECT_TRUE(out.payloads.empty());
    EXPECT_EQ(p.buffered(), held);
}

TEST(StreamParser, GarbageNeverFillsTheReceiveBuffer) {
    StreamParser p;
    Parsed out;
    const Bytes junk = Fill(kStreamBufferSize, 3);
    for (int i = 0; i < 5; ++i) {
        size_t done = 0;
        while (done < junk.size()) {
            const size_t n = p.Feed(junk.data() + done, junk.size() - done);
            // Ends the test when nothing is taken, as the loop would otherwise spin for ever.
            ASSERT_GT(n, 0u) << "the buffer never fills";
            done += n;
            Drain(p, &out);
            // At most three bytes may stay behind after a drain, since they could be the start of
            // a magic; a fourth would settle the question. A parser that kept more would fill up
            // on a long run of garbage.
            EXPECT_LE(p.buffered(), 3u);
        }
    }
}

TEST(StreamFifo, PutsWholeRecordsOrNothing) {
    // stored() and the capacity count the length words too: 14 bytes here and 50 there fill the 64
    // exactly, so the ring has no spare slot that must stay free.
    StreamFifo f(64);
    const Bytes r1 = Cat({Bytes{10, 0, 0, 0}, Fill(10, 1)});  // 14 bytes
    EXPECT_EQ(f.Put(r1.data(), 14), 14u);
    const Bytes rest = Cat({Bytes{46, 0, 0, 0}, Fill(46, 2)});  // exactly the free 50 bytes
    // The vector holds just 50 bytes, so the size has to be refused before anything is copied from
    // it.
    EXPECT_EQ(f.Put(rest.data(), 51), 0u) << "one byte more than the free space";
    EXPECT_EQ(f.stored(), 14u) << "a refused put changes nothing";
    EXPECT_EQ(f.Put(rest.data(), 50), 50u);
    EXPECT_EQ(f.stored(), 64u);
    // Zero is the answer to an empty put as well as to a refused one, so a caller cannot tell the
    // two apart by the result.
    EXPECT_EQ(f.Put(r1.data(), 0), 0u);
    uint8_t out[64];
    // Get hands out the record without its length word and returns the length of what it copied:
    // 10 of the 14 bytes stored.
    ASSERT_EQ(f.Get(out, sizeof out), 10u);
    EXPECT_EQ(Bytes(out, out + 10), Fill(10, 1));
    // The first record's 14 bytes have just been freed and the write position stands at the end of
    // the ring, so this put must carry on at the front. The second Get then has to return the
    // 46-byte record first.
    ASSERT_EQ(f.Put(r1.data(), 14), 14u) << "wraps round the ring";
    ASSERT_EQ(f.Get(out, sizeof out), 46u);
    EXPECT_EQ(Bytes(out, out + 46), Fill(46, 2));
    ASSERT_EQ(f.Get(out, sizeof out), 10u);
    EXPECT_EQ(Bytes(out, out + 10), Fill(10, 1));
    EXPECT_EQ(f.Get(out, sizeof out), 0u);
}

TEST(StreamFifo, ALengthWordAboveTheStoredBytesClearsIt) {
    struct Case {
        const char* name;
        uint32_t word;
        uint32_t bufferSize;
    } cases[] = {{"above the stored bytes", 9, 64}, {"above the caller's buffer", 8, 4}};
    // The record carries 8 bytes behind its word. A word of 9 promises more than is stored; a word
    // of 8 is correct but does not fit a caller's buffer of 4. In both cases Get returns 0 and
    // empties the whole fifo, so later records go with the bad one.
    for (const Case& c : cases) {
        StreamFifo f(64);
        Bytes r = Cat({Bytes(4), Fill(8, 1)});
        vistrel::StoreU32(r.data(), c.word);
        // Put accepts the record although its word is wrong: the word is judged when the record is
        // taken out, not when it goes in.
        ASSERT_EQ(f.Put(r.data(), uint32_t(r.size())), r.size());
        uint8_t out[64];
        EXPECT_EQ(f.Get(out, c.bufferSize), 0u) << c.name;
        EXPECT_EQ(f.stored(), 0u) << c.name;
        const Bytes good = Cat({Bytes{2, 0, 0, 0}, Bytes{7, 8}});
        ASSERT_EQ(f.Put(good.data(), 6), 6u);
        EXPECT_EQ(f.Get(out, sizeof out), 2u) << c.name << ": usable again";
    }
}

// A record as the fifo and the list take it: the length word, 24 bytes of header, then the
// payload. The word counts header and payload but not itself, so 40 payload bytes give a word of
// 64 and 68 bytes in all.
Bytes Record(uint8_t channel, uint8_t type, uint8_t kind, size_t payload) {
    Bytes h = Header(channel, type, kind, uint32_t(payload));
    Bytes r(4);
    vistrel::StoreU32(r.data(), uint32_t(24 + payload));
    return Cat({r, h, Fill(payload, kind)});
}

TEST(DropRule, DropsPredictedFramesUntilAKeyFrameWhichWaits) {
    // Room for one record of 68 bytes but not for two, so a single queued record is enough to make
    // the next put fail.
    StreamFifo fifo(100);
    DropRule rule;
    std::vector<std::pair<int, uint32_t>> rsl;
    int pauses = 0;
    DropRule::Io io;
    io.sendRsl = [&](uint8_t ch, uint32_t level) { rsl.push_back({ch, level}); };
    io.stopped = [] { return false; };
    const Bytes p = Record(3, 2, 1, 40), key = Record(3, 2, 0, 40), audio = Record(3, 3, 0, 40);
    EXPECT_EQ(rule.Handle(p.data(), 68, fifo, io), DropRule::Outcome::Queued);
    EXPECT_EQ(rule.Handle(p.data(), 68, fifo, io), DropRule::Outcome::Dropped) << "full: a predicted frame";
    EXPECT_TRUE(rule.dropping());
    uint8_t out[100];
    ASSERT_GT(fifo.Get(out, sizeof out), 0u);
    // The fifo is empty here, so this refusal comes from the dropping state alone. It makes no
    // failed put, which matters for the count of five checked below.
    EXPECT_EQ(rule.Handle(p.data(), 68, fifo, io), DropRule::Outcome::Dropped) << "room, but still before a key frame";
    EXPECT_EQ(fifo.stored(), 0u);
    EXPECT_EQ(rule.Handle(audio.data(), 68, fifo, io), DropRule::Outcome::Queued) << "audio passes";
    // The key frame waits for room: the consumer takes the audio on the third pause.
    io.pause = [&] {
        if (++pauses == 3) fifo.Get(out, sizeof out);
    };
    // Each pause follows a failed put. The third one empties the fifo, so the fourth try succeeds,
    // and the queued key frame ends the dropping state.
    EXPECT_EQ(rule.Handle(key.data(), 68, fifo, io), DropRule::Outcome::Queued);
    EXPECT_EQ(pauses, 3);
    EXPECT_FALSE(rule.dropping());
    EXPECT_EQ(rule.Handle(p.data(), 68, fifo, io), DropRule::Outcome::Dropped);
    EXPECT_EQ(rsl, (std::vector<std::pair<int, uint32_t>>{{3, 3}})) << "the fifth failed put: 1 P, 3 key waits, 1 P";
    // The count starts again once the fifth failure has sent its request.
    EXPECT_EQ(rule.fullCount(), 0u);
    // A stopped connection gives up on a waiting frame.
    io.pause = nullptr;
    io.stopped = [] { return true; };
    // The key frame still fills the fifo, so the audio has to wait and meets the stop check
    // instead of room.
    EXPECT_EQ(rule.Handle(audio.data(), 68, fifo, io), DropRule::Outcome::Stopped);
}

// Checks that the count of failed puts carries over a successful one, and that the level climbs
// from 3 to 5 and stays there.
TEST(DropRule, AsksForLowerRatesEveryFifthFailedPut) {
    StreamFifo fifo(32);
    // The filler takes 28 of the 32 bytes and the key frame needs all 32, so the key frame cannot
    // go in until a pause has removed the filler.
    const Bytes filler = Record(0, 3, 0, 0);
    const Bytes key = Record(5, 2, 0, 4);
    DropRule rule;
    std::vector<uint32_t> levels;
    std::vector<int> at;
    int failed = 0, freeAt = 0;
    uint8_t out[32];
    DropRule::Io io;
    io.sendRsl = [&](uint8_t ch, uint32_t level) {
        EXPECT_EQ(ch, 5);
        levels.push_back(level);
        // The request goes out before the pause that follows the same failed put, so failed has
        // not yet counted that put; hence the plus one.
        at.push_back(failed + 1);
    };
    io.pause = [&] {  // after each failed put
        if (++failed == freeAt) fifo.Get(out, sizeof out);
    };
    io.stopped = [] { return false; };
    // Two key frames wait for room: 7 failed puts, a successful one, then 13 more.
    for (int waits : {7, 13}) {
        ASSERT_EQ(fifo.Put(filler.data(), 28), 28u);
        // Names the pause that makes room: number 7 in the first run and 7 + 13 = 20 in the
        // second. The requests fall on 5, then on 10, 15 and 20, although a put succeeded after
        // the seventh failure.
        freeAt = failed + waits;
        EXPECT_EQ(rule.Handle(key.data(), 32, fifo, io), DropRule::Outcome::Queued);
        // Takes out the key frame, so the next run finds an empty fifo for its filler.
        fifo.Get(out, sizeof out);
    }
    EXPECT_EQ(failed, 20);
    EXPECT_EQ(levels, (std::vector<uint32_t>{3, 4, 5, 5}));
    EXPECT_EQ(at, (std::vector<int>{5, 10, 15, 20}));
}

// Follows both limits of the list through its size: GetFrame needs six queued frames, and an add
// that finds more than 72 cuts the list before it appends.
TEST(VideoDataList, HandsOutFramesOnlyWithSixQueuedAndCutsBackAbove72) {
    CVideoDataList list;
    for (int i = 0; i < 5; ++i) {
        const Bytes r = Record(uint8_t(i), 2, 1, 4);
        list.AddToVDList(r.data(), uint32_t(r.size()));
        EXPECT_EQ(list.GetFrame(), nullptr) << i + 1 << " queued";
    }
    Bytes r = Record(5, 2, 1, 4);
    list.AddToVDList(r.data(), uint32_t(r.size()));
    auto node = list.GetFrame();
    ASSERT_NE(node, nullptr);
    // The node leaves out the record's length word and adds one zero byte at the end: 24 + 4 + 1 =
    // 29 bytes.
    EXPECT_EQ(node->data.size(), 24u + 4 + 1) << "header, payload and a zero byte";
    EXPECT_EQ(node->data.back(), 0);
    EXPECT_EQ(vistrel::LoadU32(node->data.data()), 0u) << "the oldest first";
    EXPECT_EQ(list.GetFrame(), nullptr) << "five stay in reserve";

    list.Clear();
    // The last of these adds finds 72 frames and does not cut. The next one finds 73, keeps the
    // newest six, channels 67 to 72, and appends channel 200.
    for (int i = 0; i < 73; ++i) {
        r = Record(uint8_t(i), 2, 1, 4);
        list.AddToVDList(r.data(), uint32_t(r.size()));
    }
    EXPECT_EQ(list.size(), 73u) << "72 queued: no cut yet";
    r = Record(200, 2, 1, 4);
    list.AddToVDList(r.data(), uint32_t(r.size()));
    ASSERT_EQ(list.size(), 7u) << "cut to the newest 6, then appended";
    std::vector<uint32_t> channels;
    while (auto n = list.GetFrame()) channels.push_back(vistrel::LoadU32(n->data.data()));
    // Seven frames are queued, so two can be taken before the list is down to the five it holds
    // back.
    EXPECT_EQ(channels, (std::vector<uint32_t>{67, 68}));
    r = Record(1, 2, 1, 4);
    r[0] = 200;  // a length word beyond the record
    list.AddToVDList(r.data(), uint32_t(r.size()));
    // The record with the false length word is ignored and the five frames in reserve are left
    // alone.
    EXPECT_EQ(list.size(), 5u);
}

// --- the render pass -------------------------------------------------------------------

class FakeClock : public StreamClock {
public:
    uint64_t NowMs() override { return now; }
    // Moves the clock on instead of sleeping, so periods of silence pass without real waiting.
    // With a scale of 100 a pause of 10 ms counts as 1000 ms.
    void SleepMs(int ms) override { now += uint64_t(ms) * scale; }
    uint32_t UnixTime() override { return 1765700000; }
    uint64_t now = 1000;
    int scale = 1;
};

// The recording headers' clock reads the helper environment's 64-bit clock, so it goes on
// past 2038 in the 32-bit build too.
TEST(StreamClock, UnixTimeTakesTheHelperClock) {
    // 0x80000000 is the first second that a signed 32-bit time cannot hold. All three values still
    // fit the unsigned 32-bit result, so none may come back changed.
    for (int64_t now : {int64_t(1765700000), int64_t(0x80000000), int64_t(2208988800) /* 2040-01-01 */}) {
        vistrel_test::HeldClock env(now);
        StreamClock clock;
        EXPECT_EQ(clock.UnixTime(), uint32_t(now)) << now;
    }
}

class FakeDecoder : public IStreamDecoder {
public:
    bool Decode(const uint8_t* data, uint32_t length, DecodedPicture* out) override {
        decoded.emplace_back(data, data + length);
        // The planes point at four bytes although the picture claims 352 by 288. That holds as
        // long as no pixel is read, and FakeRenderer looks only at the ltime.
        out->y = out->u = out->v = plane;
        out->width = 352;
        out->height = 288;
        out->yStride = 352;
        out->uvStride = 176;
        return true;
    }
    std::vector<Bytes> decoded;
    uint8_t plane[4] = {};
};

// Records the calls it gets and has no lock of its own. In the renaming test two threads reach it
// through the stream, so its fields rely on DeviceStream letting in one call at a time.
class FakeRenderer : public IStreamRenderer {
public:
    bool Init(int, int, void*) override {
        ++inits;
        return true;
    }
    void Close() override { ++closes; }
    void Render(const DecodedPicture&, uint32_t ltime) override { shown.push_back(ltime); }
    void SetChannelName(const std::wstring& n) override {
        name.clear();
        for (wchar_t c : n) name += c;  // one character at a time: a name changed meanwhile shows torn
        names.insert(name);
    }
    void SetRecordMark(bool on) override { mark = on; }
    int inits = 0, closes = 0;
    std::vector<uint32_t> shown;
    std::wstring name;
    std::set<std::wstring> names;  // every name it was given
    bool mark = false;
};

// A DeviceStream on fakes, without a connection. The stream is the member declared after clock,
// renderer and file system, so it is destroyed before them and its pointers to them stay valid to
// the end.
struct StreamRig {
    FakeClock clock;
    FakeRenderer renderer;
    FakeDecoder* decoder = new FakeDecoder;
    vistrel::MemoryFileSystem fs;
    std::unique_ptr<DeviceStream> stream;
    explicit StreamRig(uint32_t silenceMs = DeviceStream::kSilenceMs) {
        DeviceStream::Deps deps;
        deps.silenceMs = silenceMs;
        deps.renderer = &renderer;
        // The stream owns the decoder from here on. The rig keeps the bare pointer for looking at
        // what was decoded, which is good only while the stream lives.
        deps.decoder.reset(decoder);
        deps.fs = &fs;
        deps.clock = &clock;
        stream.reset(new DeviceStream(std::move(deps)));
    }
    // The tag goes into the ltime, which the renderer notes, and into the first payload byte,
    // which ends up in the recording. One number thus identifies a frame on both ways out.
    void Put(uint32_t channel, uint8_t type, uint8_t kind, uint8_t tag) {
        Bytes r = Record(0, type, kind, 3);
        vistrel::StoreU32(r.data() + 4, channel);
        r[4 + 24] = tag;
        vistrel::StoreU32(r.data() + 4 + 16, tag);
        if (fluency) {
            stream->list().AddToVDList(r.data(), uint32_t(r.size()));
        } else {
            ASSERT_GT(stream->fifo().Put(r.data(), uint32_t(r.size())), 0u);
        }
    }
    bool fluency = false;
};

// The media packets of a recording file in file order (index packets left out).
std::vector<Bytes> MediaPackets(const Bytes& file) {
    std::vector<Bytes> out;
    size_t at = kPsFileHeaderSize;
    while (at + 24 <= file.size()) {
        const size_t n = vistrel::LoadU32(file.data() + at + 20);
        if (at + 24 + n > file.size()) break;
        if (file[at + 7] != kPacketIndex) out.emplace_back(file.begin() + at, file.begin() + at + 24 + n);
        at += 24 + n;
    }
    return out;
}

TEST(DeviceStreamRender, ShowsAndRecordsFromTheFirstKeyFrameOnlyItsOwnChannel) {
    StreamRig rig;
    // The mode counts channels from 1 and the packet headers from 0: channel 2 here is the 1 in
    // the frames below, and bit 1, value 2, in the recording's channel mask.
    rig.stream->SetModeForTest(2, false, 9);
    rig.stream->SetDeviceByte(1);
    // The failed start request does not stop rendering from being switched on, which is what lets
    // the tests feed frames without a device.
    ASSERT_EQ(rig.stream->PlayRealStream(nullptr), 0) << "no connection: the start request fails";
    EXPECT_TRUE(rig.stream->rendering());
    ASSERT_EQ(rig.stream->SaveRealDataStart("rec.ps"), 0);
    EXPECT_TRUE(rig.renderer.mark);
    struct Frame {
        uint32_t channel;
        uint8_t type, kind, tag;
    } frames[] = {
        {1, 2, 1, 1},                // predicted before any key frame: neither shown nor recorded
        {1, 3, 0, 2},                // audio key byte: opens the gate (any type, any channel)
        {1, 2, 1, 3},                // shown and recorded
        {0, 2, 0, 4},                // another channel: skipped
        {1, 2, 0, 5}, {1, 3, 0, 6},  // audio is not recorded by the video path
    };
    for (const Frame& f : frames) {
        // One frame per pass, so each is judged by the gate as its predecessors left it.
        rig.Put(f.channel, f.type, f.kind, f.tag);
        rig.stream->RenderPass();
    }
    EXPECT_EQ(rig.renderer.shown, (std::vector<uint32_t>{3, 5}));
    uint32_t w = 0, h = 0;
    EXPECT_EQ(rig.stream->GetPictureSize(&w, &h), 1);
    EXPECT_EQ(w, 352u);
    EXPECT_EQ(h, 288u);
    EXPECT_EQ(rig.stream->GetPictureSize(&w, nullptr), 0);
    EXPECT_TRUE(rig.stream->SaveRealDataStop());
    EXPECT_FALSE(rig.renderer.mark);

    const Bytes file = rig.fs.Get("rec.ps");
    ASSERT_GT(file.size(), kPsFileHeaderSize);
    EXPECT_EQ(vistrel::LoadU32(file.data() + kHdrChannelMask), 2u);
    EXPECT_EQ(file[kHdrVideoStandard], 1);
    std::vector<int> tags;
    // Header() leaves byte 8 at zero, so the 9 in it must have been put there by the stream on the
    // way to the file.
    for (const Bytes& packet : MediaPackets(file)) {
        tags.push_back(packet[24]);
        EXPECT_EQ(packet[8], 9) << "the stream's audio byte";
    }
    EXPECT_EQ(tags, (std::vector<int>{3, 5}));
}

// PlayRealStream is not called here. The key frame still opens the gate for the recording, and the
// second frame stays out because it belongs to another channel.
TEST(DeviceStreamRender, NotRenderingDecodesNothingButStillRecords) {
    StreamRig rig;
    rig.stream->SetModeForTest(1, false);
    ASSERT_EQ(rig.stream->SaveRealDataStart("rec.ps"), 0);
    rig.Put(0, 2, 0, 1);
    rig.stream->RenderPass();
    rig.Put(1, 2, 1, 2);
    rig.stream->RenderPass();
    EXPECT_TRUE(rig.decoder->decoded.empty());
    rig.stream->SaveRealDataStop();
    EXPECT_EQ(MediaPackets(rig.fs.Get("rec.ps")).size(), 1u);
}

// A recording that could not write a frame, a packet of the stream's audio or its last index
// is reported as failed when it stops; what was written stays readable.
TEST(DeviceStreamRender, StoppingARecordingThatLostWritesReportsIt) {
    // Writes after the start: frames 1 to 3 (audio between 2 and 3), then the closing
    // index packet and header.
    struct Case {
        const char* name;
        uint64_t failedWrite;  // counted from the start of the recording, 0: none
        bool whole;
        size_t framesRead;
    } cases[] = {
        {"no write fails", 0, true, 4},      {"the second frame", 2, false, 3},
        {"the audio packet", 3, false, 3},   {"the closing index packet", 5, false, 0},
        {"the closing header", 6, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamRig rig;
        rig.stream->SetModeForTest(1, false);
        ASSERT_EQ(rig.stream->SaveRealDataStart("rec.ps"), 0);
        // FailWrite takes a number counted over the life of the file system, so the writes made by
        // SaveRealDataStart are added to the case's own count.
        if (c.failedWrite) rig.fs.FailWrite(rig.fs.WriteCount() + c.failedWrite);
        rig.Put(0, 2, 0, 1);
        rig.stream->RenderPass();
        rig.Put(0, 2, 1, 2);
        rig.stream->RenderPass();
        const Bytes audio = Cat({Header(0, 3, 0, 8), Fill(8, 0)});
        // This audio reaches the file directly and not through a render pass. Its place between
        // frames 2 and 3 makes it the third write, and its own failure shows at once in the result
        // of Push.
        EXPECT_EQ(current_recording::Push(audio.data(), uint32_t(audio.size())), c.failedWrite != 3);
        rig.Put(0, 2, 1, 3);
        rig.stream->RenderPass();
        // A write that failed earlier must still be remembered here, even though the writes after
        // it succeeded.
        EXPECT_EQ(rig.stream->SaveRealDataStop(), c.whole);
        EXPECT_FALSE(rig.stream->recording());
        EXPECT_FALSE(rig.renderer.mark);
        // Packets read back through the index: none while the only segment is unindexed.
        vistrel::MemoryFileSystem copy;
        copy.Put("rec.ps", rig.fs.Get("rec.ps"));
        CPSFile r(copy);
        size_t read = 0;
        // First() already stands on a packet, so the count starts at 1. With nothing lost it
        // reaches 4, three frames and the audio; index packets are passed over. If opening or
        // First() fails it stays 0.
        if (r.Open("rec.ps", nullptr) == 1 && r.First())
            for (read = 1; r.ReadNext();) read += r.GetFrameType() != kPacketIndex;
        EXPECT_EQ(read, c.framesRead);
    }
}

TEST(DeviceStreamRender, FluencyModeTakesFramesOnlyWithSixQueued) {
    StreamRig rig;
    rig.fluency = true;
    rig.stream->SetModeForTest(1, true);
    rig.stream->PlayRealStream(nullptr);
    // The oldest frame is a key frame, so when the sixth arrives the gate does not hold back the
    // one handed out.
    for (uint8_t i = 0; i < 5; ++i) rig.Put(0, 2, i == 0 ? 0 : 1, uint8_t(10 + i));
    rig.stream->RenderPass();
    EXPECT_TRUE(rig.renderer.shown.empty());
    rig.Put(0, 2, 1, 15);
    rig.stream->RenderPass();
    // The first pass took one of the six frames; the second finds five and must show nothing, so
    // only tag 10 appears.
    rig.stream->RenderPass();
    EXPECT_EQ(rig.renderer.shown, (std::vector<uint32_t>{10}));
}

TEST(DeviceStreamRender, ReconnectsAfterTenSecondsOfSilenceOnlyWhileRendering) {
    StreamRig rig;
    rig.clock.scale = 100;  // each 10 ms pause counts a second
    rig.stream->SetModeForTest(1, false);
    // Thirty passes without a frame move the clock by 30 s. They cause no reconnection now, but
    // the silence they build up makes the first pass after PlayRealStream reconnect at once.
    for (int i = 0; i < 30; ++i) rig.stream->RenderPass();
    EXPECT_EQ(rig.stream->reconnects(), 0) << "silent for 30 s while not rendering";
    rig.stream->PlayRealStream(nullptr);
    rig.stream->RenderPass();
    EXPECT_EQ(rig.stream->reconnects(), 1) << "silence counts from the last frame, not from the start of rendering";
    // A reconnection starts the period anew: ten passes bring it to 10 s without another one, and
    // the eleventh goes past the limit.
    for (int i = 0; i < 10; ++i) rig.stream->RenderPass();
    EXPECT_EQ(rig.stream->reconnects(), 1);
    rig.stream->RenderPass();
    EXPECT_EQ(rig.stream->reconnects(), 2) << "every 10 s while the silence lasts";
    rig.Put(0, 2, 0, 1);
    rig.stream->RenderPass();
    for (int i = 0; i < 10; ++i) rig.stream->RenderPass();
    EXPECT_EQ(rig.stream->reconnects(), 2) << "a frame restarts the period";
    rig.stream->StopRealStream();
    for (int i = 0; i < 30; ++i) rig.stream->RenderPass();
    EXPECT_EQ(rig.stream->reconnects(), 2);
}

TEST(DeviceStreamRender, ReconnectsAfterTheSilenceItIsGiven) {
    StreamRig rig(3000);
    rig.clock.scale = 100;  // each 10 ms pause counts a second
    rig.stream->SetModeForTest(1, false);
    rig.stream->PlayRealStream(nullptr);
    rig.Put(0, 2, 0, 1);
    rig.stream->RenderPass();
    // Three passes bring the clock to the 3 s limit itself, which is not enough; the fourth takes
    // it beyond.
    for (int i = 0; i < 3; ++i) rig.stream->RenderPass();
    EXPECT_EQ(rig.stream->reconnects(), 0) << "3 s after the frame";
    rig.stream->RenderPass();
    EXPECT_EQ(rig.stream->reconnects(), 1) << "4 s after the frame";
}

TEST(DeviceStreamRender, RefusesRecordingsOutsideTheHeadersChannels) {
    for (uint8_t channel : {0, 17, 200}) {
        StreamRig rig;
        rig.stream->SetModeForTest(channel, false);
        EXPECT_EQ(rig.stream->SaveRealDataStart("rec.ps"), 2) << int(channel);
        EXPECT_FALSE(rig.fs.Exists("rec.ps"));
    }
    StreamRig rig;
    rig.stream->SetModeForTest(16, false);
    // Channel 16 is next to the refused 17. A file that cannot be created gives the same result 2
    // as a refused channel, and no recording may be left running.
    rig.fs.FailCreate(true);
    EXPECT_EQ(rig.stream->SaveRealDataStart("rec.ps"), 2);
    EXPECT_FALSE(rig.stream->recording());
}

// A rename and a start of the view on other threads: the view gets one of the names whole, and
// after both the last one given.
TEST(DeviceStreamRender, RenamingWhileTheViewStartsHandsTheRendererWholeNames) {
    StreamRig rig;
    rig.stream->SetModeForTest(1, false);
    // Names past the string's inline buffer; the fake renderer copies them slowly.
    const std::wstring first(1024, L'\x6444'), second(1024, L'\x50cf');
    // A name is set before the threads start, so the first view cannot pass on an empty one, which
    // would count as torn.
    rig.stream->SetChannelName(first, "");
    constexpr int kCalls = 2000;
    // Relaxed counts: they stop both sides without ordering their calls.
    std::atomic<int> renames{0}, plays{0};
    auto more = [&] {
        // Both sides go on until each has made its 2000 calls, so the faster one keeps running and
        // the slower one does not finish alone.
        return renames.load(std::memory_order_relaxed) < kCalls || plays.load(std::memory_order_relaxed) < kCalls;
    };
    std::thread renamer([&] {
        for (int i = 0; more(); ++i) {
            rig.stream->SetChannelName(i % 2 ? second : first, "");
            renames.fetch_add(1, std::memory_order_relaxed);
        }
    });
    while (more()) {
        rig.stream->PlayRealStream(nullptr);
        rig.stream->StopRealStream();
        plays.fetch_add(1, std::memory_order_relaxed);
    }
    renamer.join();
    // The renamer has been joined, so the set can be read without a lock. It holds each distinct
    // name once, and anything but the two whole names is a mixture.
    const size_t torn = std::count_if(rig.renderer.names.begin(), rig.renderer.names.end(),
                                      [&](const std::wstring& n) { return n != first && n != second; });
    EXPECT_EQ(torn, 0u) << "names changed while the renderer copied them";
    rig.stream->SetChannelName(second, "");
    rig.stream->PlayRealStream(nullptr);
    EXPECT_EQ(rig.renderer.name, second);
}

// --- colour conversion -------------------------------------------------------------------

// The formula evaluated plainly, pixel by pixel.
void Expected(int Y, int U, int V, uint8_t out[4]) {
    // Each product is shifted down on its own before the sum, so the rounding happens per term and
    // a negative one rounds downwards. For the red case blue is 75 - 77 = -2, which is clamped to
    // 0; red is 75 + 179 = 254.
    auto p = [](int x, int c) { return (x * 8 * c) >> 16; };
    auto sat = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    const int y = Y - 16 > 0 ? Y - 16 : 0, u = U - 128, v = V - 128;
    // The bytes of a pixel are blue, green, red and a zero. U acts on blue and green, V on red and
    // green.
    out[0] = uint8_t(sat(p(y, 9576) + p(u, 16591)));
    out[1] = uint8_t(sat(p(y, 9576) + p(u, -3218) + p(v, -6686)));
    out[2] = uint8_t(sat(p(y, 9576) + p(v, 13123)));
    out[3] = 0;
}

TEST(Yv12Converter, FollowsTheFormula) {
    struct Case {
        const char* name;
        int y, u, v;
        int b, g, r;  // what the colour is near; -1: only the formula counts
    } cases[] = {
        {"black", 16, 128, 128, 0, 0, 0},          {"white", 235, 128, 128, 255, 255, 255},
        {"red", 81, 90, 240, 0, 0, 255},           {"green", 145, 54, 34, 0, 255, 0},
        {"blue", 41, 240, 110, 255, 0, 0},         {"below black", 0, 128, 128, 0, 0, 0},
        {"extremes", 255, 0, 255, -1, -1, -1},     {"extremes 2", 255, 255, 0, -1, -1, -1},
        {"dark chroma", 20, 255, 255, -1, -1, -1},
    };
    for (const Case& c : cases) {
        // Two rows of 16 pixels, two groups of 8 in each, with one row of 8 chroma samples for
        // both. All pixels share one colour, so all 32 must match.
        uint8_t Y[16 * 2], U[8], V[8], out[2 * 16 * 4];
        std::memset(Y, c.y, sizeof Y);
        std::memset(U, c.u, sizeof U);
        std::memset(V, c.v, sizeof V);
        ConvertYV12ToRgb32(Y, 16, U, V, 8, 16, 2, out, 64);
        uint8_t want[4];
        Expected(c.y, c.u, c.v, want);
        for (int i = 0; i < 32; ++i) ASSERT_EQ(Bytes(out + 4 * i, out + 4 * i + 4), Bytes(want, want + 4)) << c.name;
        if (c.b < 0) continue;
        // These bounds check the formula itself against the known colour, which comparing the
        // converter with the formula cannot do. The 3 allows for rounding, such as the 254 for
        // pure red.
        EXPECT_NEAR(want[0], c.b, 3) << c.name;
        EXPECT_NEAR(want[1], c.g, 3) << c.name;
        EXPECT_NEAR(want[2], c.r, 3) << c.name;
    }
}

TEST(Yv12Converter, ANegativeHeightTurnsThePictureOverAndPartialGroupsStayUnwritten) {
    const int w = 12, h = 4;  // one whole group of 8 per row
    uint8_t Y[w * h], U[6 * 2], V[6 * 2];
    // Each pixel has its own luma, from 20 to 208, so a row or column taken from the wrong place
    // changes the result.
    for (int i = 0; i < w * h; ++i) Y[i] = uint8_t(20 + i * 4);
    for (int i = 0; i < 12; ++i) {
        U[i] = uint8_t(60 + i * 9);
        V[i] = uint8_t(200 - i * 7);
    }
    for (int sign : {1, -1}) {
        // The fill shows which pixels were written; a converted one ends in a zero byte, not in
        // 0xAA.
        Bytes out(w * h * 4, 0xAA);
        ConvertYV12ToRgb32(Y, w, U, V, 6, w, sign * h, out.data(), w * 4);
        for (int row = 0; row < h; ++row) {
            // With a negative height output row 0 comes from source row 3. The chroma row follows
            // the source row, 3 / 2 = 1, and not the output row.
            const int src = sign > 0 ? row : h - 1 - row;
            for (int x = 0; x < w; ++x) {
                const uint8_t* px = out.data() + (row * w + x) * 4;
                if (x >= 8) {
                    EXPECT_EQ(Bytes(px, px + 4), Bytes(4, 0xAA)) << "pixel " << x;
                    continue;
                }
                uint8_t want[4];
                Expected(Y[src * w + x], U[(src / 2) * 6 + x / 2], V[(src / 2) * 6 + x / 2], want);
                EXPECT_EQ(Bytes(px, px + 4), Bytes(want, want + 4)) << "sign " << sign << " row " << row << " x " << x;
            }
        }
    }
}

// Bottom-field pictures have strides of twice the width: the last row of each plane ends at its
// width, so a copy reads no further, whatever the stride; a refused picture leaves nothing kept.
TEST(PictureCopy, CopiesEachRowToItsWidthOnlyAndKeepsNothingOnRefusal) {
    struct Case {
        const char* name;
        int width, height, yStride, uvStride;
    } cases[] = {
        {"compact", 16, 4, 16, 8},
        {"field", 16, 4, 32, 16},
        {"odd size", 15, 5, 40, 20},
    };
    // One object takes all the pictures in turn, so each Take also has to replace the size and
    // planes of the one before.
    PictureCopy copy;
    for (const Case& c : cases) {
        // Chroma sizes round up: 15 by 5 has 8 samples in each of 3 rows. Rounding down would lose
        // the last column and row of an odd picture.
        const int uvWidth = (c.width + 1) / 2, uvRows = (c.height + 1) / 2;
        // Each plane holds exactly what its rows need: no bytes after the last row's width.
        std::vector<uint8_t> y(size_t(c.yStride) * (c.height - 1) + c.width);
        std::vector<uint8_t> u(size_t(c.uvStride) * (uvRows - 1) + uvWidth), v(u.size());
        for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 7 + 1);
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = uint8_t(i * 5 + 2);
            v[i] = uint8_t(i * 3 + 9);
        }
        ASSERT_TRUE(copy.Take(y.data(), c.yStride, u.data(), v.data(), c.uvStride, c.width, c.height)) << c.name;
        EXPECT_EQ(copy.width(), c.width) << c.name;
        EXPECT_EQ(copy.height(), c.height) << c.name;
        // Rows are found by the copy's own strides, which may differ from the source's; only the
        // bytes within the width have to agree.
        for (int row = 0; row < c.height; ++row)
            EXPECT_EQ(Bytes(copy.y() + row * copy.yStride(), copy.y() + row * copy.yStride() + c.width),
                      Bytes(y.begin() + row * c.yStride, y.begin() + row * c.yStride + c.width))
                << c.name << " Y row " << row;
        for (int row = 0; row < uvRows; ++row) {
            EXPECT_EQ(Bytes(copy.u() + row * copy.uvStride(), copy.u() + row * copy.uvStride() + uvWidth),
                      Bytes(u.begin() + row * c.uvStride, u.begin() + row * c.uvStride + uvWidth))
                << c.name << " U row " << row;
            EXPECT_EQ(Bytes(copy.v() + row * copy.uvStride(), copy.v() + row * copy.uvStride() + uvWidth),
                      Bytes(v.begin() + row * c.uvStride, v.begin() + row * c.uvStride + uvWidth))
                << c.name << " V row " << row;
        }
    }
    uint8_t plane[64] = {};
    // A row of 8 pixels cannot lie in a stride of 4. The copy still holds the odd-sized picture at
    // this point, so the checks below show that a refusal also discards the earlier picture.
    EXPECT_FALSE(copy.Take(plane, 4, plane, plane, 4, 8, 2)) << "stride below the width";
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.y(), nullptr);
    EXPECT_EQ(copy.width(), 0);
}

}  // namespace
}  // namespace sorvik
