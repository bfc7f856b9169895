/*
 * Checks the conversions between newer device records and the controls of a settings page, in both
 * directions. PTZ values become list indexes, MAC bytes become dashed text, and channel bitmaps
 * and user rights become check boxes. The cases follow one order of calls: load the controls from
 * the record, change some, store them over the same record. Record bytes that the controls do not
 * cover must come through as read.
 */
#include "vistrel/devcfg/newer_page_records.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vistrel::devcfg;

TEST(NewPtzCodec, EntriesAreIndexesOfTheValues) {
    NewPtzCfg c{};
    c.enabled = 1;
    c.address = 255;
    c.protocol = 2;
    c.baudRate = 6;
    PtzEntries e = PtzEntriesOf(c);
    EXPECT_EQ(e.enabled, 1);
    // Addresses and protocols count from 1 but their entries from 0, so address 255 is entry 254
    // and protocol 2 is entry 1. A baud rate is its own index.
    EXPECT_EQ(e.address, 254);
    EXPECT_STREQ(kPtzProtocolNames[e.protocol], "PELCOD");
    EXPECT_STREQ(kPtzBaudNames[e.baudRate], "9600");
    c.address = 1;
    EXPECT_EQ(PtzEntriesOf(c).address, 0);

    NewPtzCfg taken = c;
    TakePtzEntries({0, 9, 11, 13}, &taken);
    EXPECT_EQ(taken.enabled, 0);
    EXPECT_EQ(taken.address, 10);
    EXPECT_EQ(taken.protocol, 12u);
    EXPECT_EQ(taken.baudRate, 13u);
    EXPECT_TRUE(PtzChanged(c, taken));
}

TEST(NewPtzCodec, ValuesWithoutAnEntryGoBackAsRead) {
    struct Case {
        const char* name;
        uint8_t address;
        uint32_t protocol, baud;
    } cases[] = {{"address 0", 0, 2, 6}, {"protocol 0", 3, 0, 6}, {"protocol 13", 3, 13, 6}, {"baud 14", 3, 2, 14}};
    // Addresses and protocols start at 1, while 13 and 14 are one past the last protocol and baud
    // rate. Storing untouched entries must not turn such a value into a neighbouring valid one.
    for (const auto& c : cases) {
        NewPtzCfg r{};
        std::memset(r.reserved16, 0xA5, sizeof r.reserved16);
        r.address = c.address;
        r.protocol = c.protocol;
        r.baudRate = c.baud;
        const NewPtzCfg before = r;
        TakePtzEntries(PtzEntriesOf(r), &r);
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.name;
    }
}

TEST(NewUserMac, TextBothWays) {
    uint8_t mac[6] = {};
    ASSERT_TRUE(ParseMacText("00-1a-2B-3c-4D-5e", mac));
    const uint8_t want[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(std::memcmp(mac, want, 6), 0);
    EXPECT_EQ(MacText(mac), "00-1a-2b-3c-4d-5e");
    // "0-01a-..." has the right length and five dashes, so a parser must check where the dashes
    // stand and not just count them.
    for (const char* bad : {"001a2b3c4d5e", "00:1a:2b:3c:4d:5e", "00-1a-2b-3c-4d-5", "00-1a-2b-3c-4d-5g",
                            "00-1a-2b-3c-4d-5e-", "0-01a-2b-3c-4d-5e", ""}) {
        uint8_t untouched[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(ParseMacText(bad, untouched)) << bad;
        EXPECT_EQ(untouched[0], 9) << bad;
    }
}

TEST(NewUserChannelMaps, OnlyTheBytesOfShownChannelsAreRebuilt) {
    struct Case {
        int channels;
        size_t bytes;
    } cases[] = {{0, 0}, {1, 1}, {4, 1}, {8, 1}, {9, 2}, {16, 2}, {32, 2}};
    for (const auto& c : cases) EXPECT_EQ(ShownMapBytes(c.channels), c.bytes) << c.channels;

    // Four channels: byte 0 with its hidden bits 4-7 through the boxes, byte 1 as read.
    uint8_t map[16] = {0xF5, 0x81, 0x42};
    ChannelBoxes boxes{};
    ShowChannelMap(map, 4, &boxes);
    // 0xF5 has bits 0, 2 and 4-7 set. Box 7 is on although four channels are shown, because the
    // whole byte is loaded; byte 1 is not, so box 8 stays off.
    EXPECT_TRUE(boxes[0] && !boxes[1] && boxes[2] && boxes[7]);
    EXPECT_FALSE(boxes[8]);
    boxes[0] = false;
    boxes[1] = true;
    // Boxes 4-7 still carry the loaded bits, so 1111 0101 becomes 1111 0110. Without loading
    // first, storing would clear those four.
    StoreChannelMap(boxes, 4, map);
    EXPECT_EQ(map[0], 0xF6);
    EXPECT_EQ(map[1], 0x81);
    EXPECT_EQ(map[2], 0x42);
    boxes.fill(false);
    StoreChannelMap(boxes, 16, map);
    EXPECT_EQ(map[0] | map[1], 0);
    EXPECT_EQ(map[2], 0x42);
}

// A 64-channel device: the page shows 16 channels at a time, block b holding map bytes 2b
// and 2b + 1; a short last block shows only its channels' bytes.
TEST(NewUserChannelMaps, BlocksOfSixteenReachEveryChannelOfTheMap) {
    struct Count {
        int channels;
        size_t blocks;
    } counts[] = {{0, 1}, {4, 1}, {16, 1}, {17, 2}, {64, 4}, {128, 8}, {255, 8}};
    // Sixteen channels to a block, rounded up, with at least one block and at most eight, since
    // the 16-byte map ends at channel 128.
    for (const auto& c : counts) EXPECT_EQ(ChannelBlocks(c.channels), c.blocks) << c.channels;
    struct Bytes {
        int channels;
        size_t block, bytes;
    } bytes[] = {{64, 0, 2}, {64, 3, 2}, {64, 4, 0}, {20, 1, 1}, {25, 1, 2}, {16, 1, 0}, {255, 7, 2}, {255, 8, 0}};
    // 20 channels leave 4 for block 1, hence one byte; 25 leave 9, hence two. Block 8 would start
    // past the map.
    for (const auto& b : bytes) EXPECT_EQ(ShownMapBytes(b.channels, b.block), b.bytes) << b.channels << "/" << b.block;

    uint8_t map[16] = {0xFF, 0xFF, 0, 0, 0, 0x01, 0, 0, 0x80};
    ChannelBoxes boxes{};
    ShowChannelMap(map, 64, &boxes, 2);  // channels 32-47: only 0-based 40
    for (size_t c = 0; c < kShownChannels; ++c) EXPECT_EQ(boxes[c], c == 8) << c;
    boxes.fill(false);
    boxes[9] = true;  // 0-based 41 instead
    StoreChannelMap(boxes, 64, map, 2);
    EXPECT_EQ(map[4], 0);
    EXPECT_EQ(map[5], 0x02);
    EXPECT_EQ(map[0] & map[1], 0xFF);  // other blocks as they were
    EXPECT_EQ(map[8], 0x80);
    // Twenty channels: block 1 rebuilds byte 2 only.
    boxes.fill(true);
    StoreChannelMap(boxes, 20, map, 1);
    EXPECT_EQ(map[2], 0xFF);
    EXPECT_EQ(map[3], 0);
}

TEST(NewUserRights, GroupsAndTheChangeTest) {
    NewUserCfg u{};
    RightBoxes boxes{};
    ASSERT_TRUE(GroupRightBoxes(4, &boxes));
    // Group 4 turns on right 4 and the per-channel enables 2, 4 and 5; one set of boxes carries
    // both kinds into the record.
    StoreRightBoxes(boxes, &u);
    EXPECT_EQ(u.right0, 1);
    EXPECT_EQ(u.rights2to5[2], 1);  // right 4
    EXPECT_EQ(u.right1 + u.rights2to5[0] + u.rights2to5[1] + u.rights6to7[0] + u.right8 + u.right9, 0);
    const uint8_t enables[10] = {0, 0, 1, 0, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(u.channelRightEnable, enables, 10), 0);
    EXPECT_EQ(RightBoxesOf(u), boxes);
    EXPECT_FALSE(GroupRightBoxes(1, &boxes));

    NewUserCfg work[3]{}, shadow[3]{};
    for (auto* t : {work, shadow}) std::strcpy(t[0].userName, "admin"), std::strcpy(t[1].userName, "op");
    EXPECT_FALSE(UserTableChanged(work, shadow, 3, 1));
    work[0].channelRightEnable[3] = 1;  // an enable of another slot than the selected one
    // The last argument is the selected slot, and enables count for that slot alone: the same edit
    // is a change once slot 0 is selected.
    EXPECT_FALSE(UserTableChanged(work, shadow, 3, 1));
    EXPECT_TRUE(UserTableChanged(work, shadow, 3, 0));
    work[0] = shadow[0];
    work[1].reserved0[0] = 7;  // not one of the compared bytes
    EXPECT_FALSE(UserTableChanged(work, shadow, 3, 1));
    // A shorter refresh clears a working slot whose shadow is stale.
    std::strcpy(shadow[2].userName, "gone");
    EXPECT_TRUE(UserTableChanged(work, shadow, 3, 0));
}
