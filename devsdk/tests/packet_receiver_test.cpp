// The receive path takes packets in any split and finds its way back after framing faults.
#include "sorvik/packet_receiver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace sorvik {
namespace {

// Builds a whole packet around the payload. A size other than the expected one is recorded as a
// test failure, but the buffer is still returned.
std::vector<uint8_t> Packet(uint32_t infoType, const std::string& payload, uint32_t idCode = 7) {
    std::vector<uint8_t> out(payload.size() + kPacketOverhead);
    EXPECT_EQ(BuildPacket(payload.data(), uint32_t(payload.size()), infoType, idCode, out.data(), out.size()),
              out.size());
    return out;
}

std::vector<uint8_t> Cat(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Seen {
    std::vector<uint32_t> types;
    std::vector<std::string> payloads;
    int faults = 0;
};

// Takes out everything the receiver can give for now. A fault does not end the loop, since the
// next call has to go on searching behind it; only NeedMore does. Types and payloads grow
// together, so the same index means the same packet.
void Drain(PacketReceiver& r, Seen* seen) {
    ReceivedPacket p;
    for (;;) {
        auto res = r.Next(&p);
        if (res == PacketReceiver::Result::NeedMore) return;
        if (res == PacketReceiver::Result::Fault) {
            ++seen->faults;
            continue;
        }
        seen->types.push_back(p.head.infoType);
        seen->payloads.emplace_back(p.payload.begin(), p.payload.end());
    }
}

// Cuts are offsets into bytes, in ascending order and no larger than its size; otherwise c - prev
// would wrap around. One receiver serves all the pieces, so a packet begun in one can end in a
// later one.
Seen FeedInPieces(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts) {
    PacketReceiver r;
    Seen seen;
    size_t prev = 0;
    for (size_t c : cuts) {
        r.Feed(bytes.data() + prev, c - prev);
        Drain(r, &seen);
        prev = c;
    }
    r.Feed(bytes.data() + prev, bytes.size() - prev);
    Drain(r, &seen);
    return seen;
}

const std::vector<uint8_t> kStream = Cat({Packet(41, ""), Packet(14, std::string(420, 'i')), Packet(16, "cfg!")});

TEST(PacketReceiver, TakesPacketsOneByteAtATime) {
    std::vector<size_t> cuts;
    // Offsets 0 and size are left out because they would only add empty pieces: three bytes would
    // get the cuts 1 and 2, hence three pieces of one byte.
    for (size_t i = 1; i < kStream.size(); ++i) cuts.push_back(i);
    Seen seen = FeedInPieces(kStream, cuts);
    EXPECT_EQ(seen.types, (std::vector<uint32_t>{41, 14, 16}));
    EXPECT_EQ(seen.payloads[2], "cfg!");
    EXPECT_EQ(seen.faults, 0);
}

TEST(PacketReceiver, TakesPacketsAtEveryTwoWaySplit) {
    // Both ends are included, so the stream also arrives whole, with an empty piece before or
    // after it.
    for (size_t cut = 0; cut <= kStream.size(); ++cut) {
        Seen seen = FeedInPieces(kStream, {cut});
        ASSERT_EQ(seen.types, (std::vector<uint32_t>{41, 14, 16})) << "cut at " << cut;
        ASSERT_EQ(seen.faults, 0) << "cut at " << cut;
        ASSERT_EQ(seen.payloads[1], std::string(420, 'i'));
    }
}

// Changes only the size field at offset 4; the packet keeps its real length, so the two disagree.
std::vector<uint8_t> WithSize(std::vector<uint8_t> p, uint32_t total) {
    std::memcpy(p.data() + 4, &total, 4);
    return p;
}

std::vector<uint8_t> WithTail(std::vector<uint8_t> p, const char* tail) {
    std::memcpy(p.data() + p.size() - 4, tail, 4);
    return p;
}

// The head still announces the full size, so the receiver looks for the tail in the bytes of the
// packet that follows.
std::vector<uint8_t> Cut(std::vector<uint8_t> p, size_t keep) {
    p.resize(keep);
    return p;
}

// Each fault, then a good answer: the answer is still taken, and every split gives the same.
TEST(PacketReceiver, FindsTheNextHeadAfterEachFramingFault) {
    const std::vector<uint8_t> good = Packet(16, "answer");
    struct Case {
        const char* name;
        std::vector<uint8_t> spoiled;
        PacketCheck fault;
    } cases[] = {
        {"garbage before a head", std::vector<uint8_t>(7, 0xEE), PacketCheck::BadHeadMagic},
        {"garbage holding a partial magic", {'x', 'Q', 'D', 'S'}, PacketCheck::BadHeadMagic},
        {"TotalSize below 20", WithSize(Packet(41, ""), 19), PacketCheck::TooSmall},
        {"TotalSize above the largest packet", WithSize(Packet(41, ""), kMaxPacketSize + 1), PacketCheck::TooLarge},
        {"TotalSize zero", WithSize(Packet(41, "abcd"), 0), PacketCheck::TooSmall},
        {"wrong tail", WithTail(Packet(41, "abcd"), "qdsx"), PacketCheck::BadTailMagic},
        {"packet cut short, then the next", Cut(Packet(41, ""), 16), PacketCheck::BadTailMagic},
        {"TotalSize too long by a few bytes", WithSize(Packet(41, "abcd"), 26), PacketCheck::BadTailMagic},
    };
    // A spoiled size can reach into the answer behind it. The receiver must therefore search again
    // from within the failed bytes: skipping the whole announced size would lose the answer's
    // head.
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Cat({c.spoiled, good, Packet(41, "")});
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            PacketReceiver r;
            Seen seen;
            r.Feed(bytes.data(), cut);
            Drain(r, &seen);
            r.Feed(bytes.data() + cut, bytes.size() - cut);
            Drain(r, &seen);
            ASSERT_FALSE(seen.types.empty()) << c.name << ", cut at " << cut;
            // The spoiled packets carry type 41, so a first type of 16 also shows that none of
            // them was passed on as a good one.
            ASSERT_EQ(seen.types[0], 16u) << c.name << ", cut at " << cut;
            ASSERT_EQ(seen.payloads[0], "answer") << c.name;
            ASSERT_GE(seen.faults, 1) << c.name;
        }
        // The loop above only counts faults. A new receiver given all the bytes at once shows
        // which fault is reported first.
        PacketReceiver r;
        r.Feed(bytes.data(), bytes.size());
        ReceivedPacket p;
        ASSERT_EQ(r.Next(&p), PacketReceiver::Result::Fault) << c.name;
        EXPECT_EQ(r.fault(), c.fault) << c.name;
    }
}

TEST(PacketReceiver, WaitsForTheRestOfALargePacket) {
    const std::vector<uint8_t> big = Packet(23, std::string(kMaxPayloadSize, 'x'));
    PacketReceiver r;
    ReceivedPacket p;
    // Only the last byte of the tail is held back, so even a complete payload must not be handed
    // out yet.
    r.Feed(big.data(), big.size() - 1);
    EXPECT_EQ(r.Next(&p), PacketReceiver::Result::NeedMore);
    r.Feed(big.data() + big.size() - 1, 1);
    ASSERT_EQ(r.Next(&p), PacketReceiver::Result::Packet);
    EXPECT_EQ(p.payload.size(), kMaxPayloadSize);
    EXPECT_EQ(r.buffered(), 0u);
}

}  // namespace
}  // namespace sorvik
