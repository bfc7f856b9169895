/*
 * Pins down the packet layout and the size rules of requests. A packet is a 16-byte head (magic,
 * total size, a caller's number, type), the payload and a 4-byte tail magic, which makes 20 bytes
 * of overhead. BuildPacket sizes a packet from its payload, while FrameRequest takes the length
 * that TotalSize gives for the type, version and firmware, and cuts or pads the payload to match.
 * CheckPacket judges the result as a receiver would. The three size-returning functions report
 * refusal as 0.
 */
#include "sorvik/qdsy_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "vistrel/bytes.h"

using namespace sorvik;

namespace {

using vistrel::LoadU32;
using vistrel::StoreU32;

// The total is 16 + 5 + 4 = 25, so the buffer fits exactly and the tail starts at 21.
TEST(BuildPacket, WritesHeadPayloadAndTail) {
    const uint8_t payload[] = {1, 2, 3, 4, 5};
    std::vector<uint8_t> out(25, 0xEE);
    ASSERT_EQ(BuildPacket(payload, 5, KEEP_ALIVE, 0x11223344, out.data(), out.size()), 25u);
    EXPECT_EQ(std::memcmp(out.data(), "QDSY", 4), 0);
    EXPECT_EQ(LoadU32(&out[4]), 25u);
    EXPECT_EQ(LoadU32(&out[8]), 0x11223344u);
    EXPECT_EQ(LoadU32(&out[12]), uint32_t(KEEP_ALIVE));
    EXPECT_EQ(std::memcmp(&out[16], payload, 5), 0);
    EXPECT_EQ(std::memcmp(&out[21], "qdsy", 4), 0);
    EXPECT_EQ(CheckPacket(out.data(), out.size()), PacketCheck::Ok);

    // Empty payload: TotalSize 20, the tail at 16.
    ASSERT_EQ(BuildPacket(nullptr, 0, KEEP_ALIVE, 0, out.data(), out.size()), 20u);
    EXPECT_EQ(std::memcmp(&out[16], "qdsy", 4), 0);
}

TEST(BuildPacket, RefusesMissingOrSmallBuffers) {
    uint8_t payload[8] = {};
    std::vector<uint8_t> out(64);
    EXPECT_EQ(BuildPacket(payload, 8, 1, 0, out.data(), 28), 28u);  // exactly payload + 20
    EXPECT_EQ(BuildPacket(payload, 8, 1, 0, out.data(), 27), 0u);
    EXPECT_EQ(BuildPacket(nullptr, 0, 1, 0, out.data(), 15), 0u);
    EXPECT_EQ(BuildPacket(nullptr, 0, 1, 0, nullptr, 64), 0u);
    EXPECT_EQ(BuildPacket(nullptr, 8, 1, 0, out.data(), 64), 0u);  // length without payload
    // A payload length near 2^32 must not wrap the size check.
    EXPECT_EQ(BuildPacket(payload, 0xFFFFFFF0u, 1, 0, out.data(), 64), 0u);
}

// TotalSize of every request the library sends, and 0 for every other number.
TEST(TotalSize, FixedSizeTable) {
    // The sizes include the 20 bytes of overhead, so 24 means 4 payload bytes and 20 means none.
    const std::map<uint32_t, uint32_t> sizes = {
        {1, 40},  {7, 32},  {10, 28}, {14, 20}, {15, 20}, {16, 24}, {18, 40}, {19, 32},
        {20, 20}, {21, 24}, {22, 84}, {23, 28}, {24, 20}, {25, 84}, {27, 28}, {29, 48},
        {32, 20}, {33, 48}, {34, 20}, {35, 20}, {36, 20}, {37, 20}, {38, 20}, {39, 20},
        {40, 24}, {41, 20}, {42, 32}, {43, 28}, {44, 20}, {45, 20}, {46, 20}, {47, 20},
        {48, 20}, {49, 20}, {50, 20}, {51, 20}, {52, 20}, {53, 20}, {55, 28},
    };
    std::vector<uint8_t> packet(kMaxPacketSize);
    for (uint32_t type = 0; type < 70; ++type) {
        // These two take their size from words inside the packet, so they have tests of their own.
        if (type == SETUP_CHANGED || type == PTZ_DATA) continue;
        const auto it = sizes.find(type);
        EXPECT_EQ(TotalSize(type, 2, 0, packet.data(), packet.size()), it == sizes.end() ? 0u : it->second)
            << "InfoType " << type;
    }
    EXPECT_EQ(TotalSize(0xFFFFFFFFu, 2, 0, packet.data(), packet.size()), 0u);
}

// Rows hold payload sizes for versions 1 to 4, without the 20 bytes of overhead. A 0 here is not a
// refusal: an unlisted command such as 10 still yields a 20-byte packet. The command is the first
// payload word, at offset 16.
TEST(TotalSize, SetupChangedByVersionAndCommand) {
    struct Row { uint32_t command; uint32_t size[4]; };
    const Row rows[] = {
        {0, {3136, 3140, 3140, 3140}}, {1, {1640, 1640, 1640, 1640}}, {2, {688, 2300, 2300, 2300}},
        {3, {2296, 32, 32, 32}},       {4, {32, 572, 600, 852}},      {5, {28, 84, 84, 84}},
        {6, {488, 728, 728, 728}},     {7, {80, 96, 96, 1040}},       {8, {724, 12, 12, 12}},
        {9, {8, 0, 0, 0}},             {2000, {0, 688, 688, 688}},    {2001, {0, 28, 28, 28}},
        {10, {0, 0, 0, 0}},            {1999, {0, 0, 0, 0}},          {0xFFFFFFFF, {0, 0, 0, 0}},
    };
    uint8_t packet[24] = {};
    for (const Row& r : rows) {
        StoreU32(packet + 16, r.command);
        for (uint32_t v = 1; v <= 4; ++v)
            EXPECT_EQ(TotalSize(SETUP_CHANGED, v, 0x30010, packet, sizeof packet), 20 + r.size[v - 1])
                << "command " << r.command << " version " << v;
    }
    // Version 4, command 4 grows by 4 bytes from firmware 0x30020 on.
    StoreU32(packet + 16, 4);
    // The base is 852 + 20 = 872, and the firmware step makes it 876. Version 3 stays at 600 + 20
    // = 620 with the same firmware.
    EXPECT_EQ(TotalSize(SETUP_CHANGED, 4, 0x3001F, packet, sizeof packet), 872u);
    EXPECT_EQ(TotalSize(SETUP_CHANGED, 4, 0x30020, packet, sizeof packet), 876u);
    EXPECT_EQ(TotalSize(SETUP_CHANGED, 3, 0x30020, packet, sizeof packet), 620u);
    // Too short to hold the command word.
    EXPECT_EQ(TotalSize(SETUP_CHANGED, 2, 0, packet, 19), 0u);
}

// TotalSize also writes to the packet here: outside mode 31 it clears the length word, so that the
// header does not announce data that is not sent. The fixed part is 32 bytes: head, three payload
// words and tail.
TEST(TotalSize, PtzDataTravelsItsDataOnlyInMode31) {
    uint8_t packet[40] = {};
    StoreU32(packet + 20, 30);   // mode
    StoreU32(packet + 24, 100);  // data length
    EXPECT_EQ(TotalSize(PTZ_DATA, 2, 0, packet, sizeof packet), 32u);
    EXPECT_EQ(LoadU32(packet + 24), 0u);  // the length word travels as 0

    StoreU32(packet + 20, 31);
    // The length is stored again because the previous call zeroed it. The result is 32 + 100 = 132
    // although the buffer holds only 40 bytes, so the data itself need not be present.
    StoreU32(packet + 24, 100);
    EXPECT_EQ(TotalSize(PTZ_DATA, 2, 0, packet, sizeof packet), 132u);
    EXPECT_EQ(LoadU32(packet + 24), 100u);

    // Data that cannot fit in a packet gives no size rather than a wrapped one.
    StoreU32(packet + 24, kMaxPacketSize - 32);
    // This is the largest length that fits; one byte more gives 0.
    EXPECT_EQ(TotalSize(PTZ_DATA, 2, 0, packet, sizeof packet), kMaxPacketSize);
    StoreU32(packet + 24, kMaxPacketSize - 31);
    EXPECT_EQ(TotalSize(PTZ_DATA, 2, 0, packet, sizeof packet), 0u);
    // Adding 32 to this length in 32 bits would wrap to 16.
    StoreU32(packet + 24, 0xFFFFFFF0u);
    EXPECT_EQ(TotalSize(PTZ_DATA, 2, 0, packet, sizeof packet), 0u);
    EXPECT_EQ(TotalSize(PTZ_DATA, 2, 0, packet, 27), 0u);
}

TEST(FrameRequest, TableCutsOrPadsThePayload) {
    std::vector<uint8_t> buf(kMaxPacketSize, 0xEE);
    const uint8_t payload[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

    // Longer than the table: the tail overwrites the rest.
    ASSERT_EQ(FrameRequest(WANT_SYS_CONFIG, 7, payload, 12, 2, 0, buf.data()), 24u);
    EXPECT_EQ(CheckPacket(buf.data(), 24), PacketCheck::Ok);
    EXPECT_EQ(std::memcmp(&buf[16], payload, 4), 0);
    EXPECT_EQ(LoadU32(&buf[8]), 7u);

    // Shorter than the table: zero bytes follow.
    ASSERT_EQ(FrameRequest(ALARM_IN, 7, payload, 4, 2, 0, buf.data()), 32u);
    EXPECT_EQ(std::memcmp(&buf[16], payload, 4), 0);
    EXPECT_EQ(std::vector<uint8_t>(&buf[20], &buf[28]), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(std::memcmp(&buf[28], "qdsy", 4), 0);

    // The cruise read carries two words.
    ASSERT_EQ(FrameRequest(WANT_CRUISE_CONFIG, 7, payload, 8, 2, 0, buf.data()), 28u);
    EXPECT_EQ(std::memcmp(&buf[16], payload, 8), 0);

    // SETUP_CHANGED with command 9 at version 2 carries nothing.
    uint8_t setup[8] = {9, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    // With a payload size of 0 even the command word is cut. The tail takes its place at offset
    // 16, so the command must be read before the tail is written.
    ASSERT_EQ(FrameRequest(SETUP_CHANGED, 7, setup, 8, 2, 0, buf.data()), 20u);
    EXPECT_EQ(std::memcmp(&buf[16], "qdsy", 4), 0);

    // Numbers that are not sent, and payloads beyond a packet, give nothing.
    EXPECT_EQ(FrameRequest(3, 7, nullptr, 0, 2, 0, buf.data()), 0u);
    EXPECT_EQ(FrameRequest(RSL_2_4, 7, payload, 8, 2, 0, buf.data()), 0u);
    // A payload longer than the table is normally cut, but one above kMaxPayloadSize is refused
    // outright.
    std::vector<uint8_t> big(kMaxPayloadSize + 1);
    EXPECT_EQ(FrameRequest(KEEP_ALIVE, 7, big.data(), uint32_t(big.size()), 2, 0, buf.data()), 0u);
}

TEST(CheckPacket, SizesAndMagics) {
    // total is the size the head claims and have is the number of bytes present. The tail is
    // written only where the claimed end lies inside the buffer, and have must be at least 8 for
    // the two head fields.
    auto make = [](uint32_t total, size_t have) {
        std::vector<uint8_t> p(have);
        std::memcpy(p.data(), "QDSY", 4);
        StoreU32(&p[4], total);
        if (total >= 4 && total <= have) std::memcpy(&p[total - 4], "qdsy", 4);
        return p;
    };
    struct Case { uint32_t total; size_t have; PacketCheck want; };
    // The claimed size is judged before the bytes present: 0xFFFFFFFF with 32 bytes is TooLarge,
    // not Short. A claim of 16 covers the head but no tail, so it is TooSmall.
    const Case cases[] = {
        {20, 20, PacketCheck::Ok},
        {kMaxPacketSize, kMaxPacketSize, PacketCheck::Ok},
        {kMaxPacketSize + 1, kMaxPacketSize + 1, PacketCheck::TooLarge},
        {0xFFFFFFFF, 32, PacketCheck::TooLarge},
        {19, 32, PacketCheck::TooSmall},
        {16, 32, PacketCheck::TooSmall},
        {0, 32, PacketCheck::TooSmall},
        {40, 39, PacketCheck::Short},
        {40, 15, PacketCheck::Short},
    };
    for (const Case& c : cases) {
        const auto p = make(c.total, c.have);
        EXPECT_EQ(CheckPacket(p.data(), p.size()), c.want) << c.total << "/" << c.have;
    }
    auto p = make(30, 30);
    p[0] = 'q';
    EXPECT_EQ(CheckPacket(p.data(), p.size()), PacketCheck::BadHeadMagic);
    // The tail is found from the claimed size, at bytes 26 to 29, and not at the end of the 40
    // bytes received.
    p = make(30, 40);
    p[29] = 'Y';
    EXPECT_EQ(CheckPacket(p.data(), p.size()), PacketCheck::BadTailMagic);

    // The head alone is judged by its size; fields are handed back.
    p = make(kMaxPacketSize + 1, 16);
    PacketHead head;
    // The fields are filled in even when the size is rejected, so a caller can still see what was
    // claimed.
    EXPECT_EQ(CheckPacketHead(p.data(), 16, &head), PacketCheck::TooLarge);
    EXPECT_EQ(head.totalSize, kMaxPacketSize + 1);
    EXPECT_EQ(CheckPacketHead(nullptr, 16), PacketCheck::Short);
}

}  // namespace
