/*
 * Encodes alarms with EncodeAlarms and reads the bytes back through a ByteReader, which pins the
 * entry layout: five 32-bit integers, kind first and state last.
 */
#include "dremsim/alarm.h"

#include <gtest/gtest.h>

#include "vistrel/bytes.h"

using namespace dremsim;

TEST(Alarm, ChannelSitsAtTheOffsetOfItsKindWithADecoyAtTheOther) {
    struct Case {
        int kind, channel, state;
        // The decoy is the channel plus one: channel 0 of kind 2 gives 1 at offset 4 and 0 at
        // offset 8.
        int at4, at8;
    } cases[] = {
        {1, 3, 1, 3, 4},   // kind 1: offset 4, decoy at 8
        {0, 3, 1, 4, 3},   // kinds 0 and 2: offset 8, decoy at 4
        {2, 0, 0, 1, 0},
        {7, 5, 9, 6, 5},   // unknown kinds are sent as given
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b = EncodeAlarms({Alarm{c.kind, c.channel, c.state}});
        ASSERT_EQ(b.size(), kAlarmEntrySize);
        vistrel::ByteReader r(b.data(), b.size());
        EXPECT_EQ(r.i32(), c.kind);
        EXPECT_EQ(r.i32(), c.at4) << "kind " << c.kind;
        EXPECT_EQ(r.i32(), c.at8) << "kind " << c.kind;
        EXPECT_EQ(r.i32(), 0);
        EXPECT_EQ(r.i32(), c.state);
    }
}

TEST(Alarm, EntriesFollowEachOther) {
    std::vector<uint8_t> b = EncodeAlarms({{0, 1, 1}, {1, 2, 0}});
    ASSERT_EQ(b.size(), 40u);
    vistrel::ByteReader r(b.data(), b.size());
    // The second entry begins straight after the 20 bytes of the first.
    r.seek(20);
    EXPECT_EQ(r.i32(), 1);
    EXPECT_EQ(r.i32(), 2);
}
