// The sound output's ring and format rules and the talk framer, without a device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qdplay/sound_core.h"

namespace qdplay {
namespace {

// The defaults are one channel and 16 bits, so each case below spells out only the field it
// changes.
NetFrameHeader Audio(uint8_t codec, uint32_t rate, uint8_t channels = 1, uint8_t bits = 16) {
    NetFrameHeader h = MakeFrameHeader(kFrameAudio, 0);
    h.codec = codec;
    h.setSampleRate(rate);
    h.rateOrChannels = channels;
    h.bits = bits;
    return h;
}

TEST(SoundFormat, ReopenOnlyWhenTheFormatChanges) {
    struct Case {
        const char* what;
        NetFrameHeader before, after;
        bool reopen;
    } cases[] = {
        {"codec 0 plays as 3", Audio(3, 8000), Audio(0, 8000), false},
        {"16000 Hz after 8000 Hz", Audio(3, 8000), Audio(3, 16000), true},
        {"two channels", Audio(3, 8000), Audio(3, 8000, 2), true},
        {"8 bits", Audio(3, 8000), Audio(3, 8000, 1, 8), true},
        {"AMR after voice", Audio(3, 8000), Audio(8, 8000), true},
    };
    // Each case compares the two formats rather than the raw headers, since a change of format is
    // what makes the device reopen.
    for (const Case& c : cases)
        EXPECT_EQ(FrameAudioFormat(c.before) != FrameAudioFormat(c.after), c.reopen) << c.what;
    // Codec 0 is turned into 3 inside the format itself, which is why the first case compares
    // equal.
    EXPECT_EQ(FrameAudioFormat(Audio(0, 8000)).codec, 3u);
}

TEST(SoundRing, WholeUnitsInRingOrder) {
    SoundRing ring;
    std::vector<uint8_t> pcm(3200 + 100);
    // Every byte holds the number of its 640-byte unit: 0 to 4 over the first 3200 bytes, then 5
    // in the 100 spare ones. A block's content therefore tells which unit it came from.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i / 640);
    EXPECT_EQ(ring.Fill(pcm.data(), 3200), 5) << "3200 bytes make 5 units";
    EXPECT_EQ(ring.Fill(pcm.data(), 168), 0) << "168 bytes make none";
    EXPECT_EQ(ring.Fill(pcm.data(), 3300), 5) << "the remainder is not played";
    std::vector<int> given;
    ring.HandOver([&](int i) {
        given.push_back(i);
        return true;
    });
    // The short fill of 168 bytes used up no block, so the two fills of five units lie next to
    // each other at 0 to 4 and 5 to 9.
    EXPECT_EQ(given, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(ring.Block(3)[0], 3);
    // Block 7 is the third unit of the last fill, so it holds 2. Reading byte 639 checks that the
    // unit was copied to its end.
    EXPECT_EQ(ring.Block(7)[639], 2);
    EXPECT_EQ(ring.filled(), 0);
}

TEST(SoundRing, BuffersTheDeviceStillHoldsAreNotOverwritten) {
    SoundRing ring;
    std::vector<uint8_t> pcm(640 * 120, 1);
    EXPECT_EQ(ring.Fill(pcm.data(), uint32_t(pcm.size())), 100) << "a full ring drops the rest";
    // Returning true tells the ring that the device took the block, which then stays reserved
    // until Returned names it.
    ring.HandOver([](int) { return true; });
    // All 100 queued: nothing more fits until the device gives buffers back, in order.
    EXPECT_EQ(ring.Fill(pcm.data(), 640), 0);
    // After 100 fills the next block to write is 0 again, so giving back block 1 alone makes no
    // room.
    ring.Returned(1);
    EXPECT_EQ(ring.Fill(pcm.data(), 640), 0) << "the next in ring order is still queued";
    ring.Returned(0);
    // Two units of 9s go into the returned blocks 0 and 1; the 1s from the first fill show which
    // blocks were left alone.
    std::memset(pcm.data(), 9, 1280);
    EXPECT_EQ(ring.Fill(pcm.data(), 1280), 2);
    EXPECT_EQ(ring.Block(0)[0], 9);
    EXPECT_EQ(ring.Block(2)[0], 1) << "a queued buffer keeps its samples";

    // A closed device takes nothing; the filled count still drops to 0.
    ring.HandOver([](int) { return false; });
    EXPECT_EQ(ring.filled(), 0);
    EXPECT_FALSE(ring.WithDevice(0));
}

// Feeds a TalkFramer from a fake encoder and clock and collects what it sends. The framer's
// callbacks hold this object's address, so a Talk must not be copied or moved.
struct Talk {
    std::vector<std::vector<uint8_t>> frames;
    uint64_t now = 1700000000123000ull;
    int32_t encodedSize = 168;
    TalkFramer framer{8000, 16,
                      [this](const int16_t* pcm, uint8_t* out, uint32_t) {
                          // A negative size would turn into a huge length in memset, so nothing is
                          // written for a failing encoder.
                          if (encodedSize > 0) {
                              std::memset(out, 0, size_t(encodedSize));
                              std::memcpy(out, pcm, 4);  // the first two samples, to follow them
                          }
                          return encodedSize;
                      },
                      [this](const uint8_t* f, uint32_t n) { frames.emplace_back(f, f + n); },
                      [this] { return now; }};
    // Each buffer is 80 samples that all carry the buffer's own number, counted from first, so
    // encoded data can be traced back to its input.
    void Buffers(int n, int16_t first = 0) {
        for (int i = 0; i < n; ++i) {
            int16_t pcm[80];
            for (int k = 0; k < 80; ++k) pcm[k] = int16_t(first + i);
            framer.Add(reinterpret_cast<const uint8_t*>(pcm));
        }
    }
};

TEST(TalkFramer, TwentyBuffersMakeOneTalkFrame) {
    Talk t;
    // Four buffers make a voice frame and five voice frames a talk frame, so nothing is sent
    // before the twentieth buffer.
    t.Buffers(19);
    EXPECT_TRUE(t.frames.empty());
    t.Buffers(1);
    ASSERT_EQ(t.frames.size(), 1u);
    t.now += 200000;
    t.Buffers(20, 20);
    ASSERT_EQ(t.frames.size(), 2u);

    const std::vector<uint8_t>& f = t.frames[1];
    ASSERT_EQ(f.size(), 40u + 5 * 168);
    NetFrameHeader h;
    std::memcpy(&h, f.data(), sizeof h);
    EXPECT_EQ(std::memcmp(h.magic, "QDFm", 4), 0);
    EXPECT_EQ(h.type, 'A');
    EXPECT_EQ(h.codec, 3);
    EXPECT_EQ(h.flags, 0);
    EXPECT_EQ(h.raw, 0);
    EXPECT_EQ(h.number, 1u) << "sequence 0, then 1";
    EXPECT_EQ(h.length, 5u * 168);
    EXPECT_EQ(h.time, 1700000000323000ull);
    EXPECT_EQ(h.time2, h.time);
    EXPECT_EQ(h.sampleRate(), 8000u);
    EXPECT_EQ(h.rateOrChannels, 1);
    EXPECT_EQ(h.bits, 16);
    EXPECT_EQ(h.subFrameLength, 168);
    NetFrameHeader first;
    std::memcpy(&first, t.frames[0].data(), sizeof first);
    EXPECT_EQ(first.number, 0u);
    // Each voice frame from its own four buffers, in order.
    int16_t s;
    // The offset skips the 40-byte header and two voice frames of 168 bytes, giving 376. The
    // second batch is numbered from 20, so its third voice frame starts at 20 + 2 * 4 = 28.
    std::memcpy(&s, f.data() + 40 + 2 * 168, 2);
    EXPECT_EQ(s, 28) << "the third voice frame of the second talk frame starts at buffer 28";
}

TEST(TalkFramer, RefusesVoiceFramesThatDoNotFitAndRestartsAtReset) {
    Talk t;
    t.encodedSize = int32_t(TalkFramer::kMaxVoiceBytes) + 1;
    t.Buffers(20);
    EXPECT_TRUE(t.frames.empty());
    EXPECT_EQ(t.framer.refused(), 5u);
    // A negative encoder result counts as a refusal as well: four buffers are one voice frame,
    // taking the count from 5 to 6.
    t.encodedSize = -1;
    t.Buffers(4);
    EXPECT_EQ(t.framer.refused(), 6u);

    t.encodedSize = int32_t(TalkFramer::kMaxVoiceBytes);
    // Twenty buffers give exactly one full frame, so the refused voice frames left nothing behind
    // in the framer.
    t.Buffers(20);
    ASSERT_EQ(t.frames.size(), 1u);
    EXPECT_EQ(t.frames[0].size(), 40u + 5 * TalkFramer::kMaxVoiceBytes) << "the largest that fits";
    t.framer.Reset();
    // Twenty of the 22 buffers complete one frame and two remain waiting, so the last frame
    // collected is the first one after Reset.
    t.Buffers(22);
    NetFrameHeader h;
    std::memcpy(&h, t.frames.back().data(), sizeof h);
    EXPECT_EQ(h.number, 0u) << "a new talk starts at 0";
}

}  // namespace
}  // namespace qdplay
