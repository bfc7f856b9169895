/*
 * Checks how the configuration service serves a simulated device's stream tables. A device speaks
 * one of three table forms, picked from its model code and flag word, and a request in another
 * form returns 0 and logs a warning. A read returns the main half followed by the sub half, while
 * a write replaces the leading entries of one half. The fixture builds a fresh log and service for
 * each test, so no write carries over.
 */
#include "dremsim/config_store.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "log_warning.h"
#include "vistrel/bytes.h"
#include "vistrel/devcfg/stream_records.h"

using namespace dremsim;
using namespace vistrel::devcfg;

namespace {

SimDevice Newer(uint32_t model, uint32_t flags, int channels = 4) {
    SimDevice d;
    d.name = "Gate";
    d.type = 2;
    d.address = "192.0.2.50";
    d.port = 6000;
    d.channels = channels;
    d.modelCode = model;
    std::vector<uint8_t> word(4);
    vistrel::StoreU32(word.data(), flags);
    d.info.push_back({36, word});
    return d;
}

struct StreamStore : ::testing::Test {
    CallLog log;
    ConfigService cfg{log};
    int32_t Get(const SimDevice& d, uint32_t cmd, std::vector<uint8_t>& out) {
        uint32_t returned = 0;
        return cfg.Get(7, 0, d, cmd, -1, out.data(), out.size(), &returned);
    }
};

}  // namespace

TEST_F(StreamStore, ADeviceAnswersOnlyTheFormItSpeaks) {
    // Bit 0 of the flags wins over the model: 5400 alone speaks 0x10A, yet 5400 with flags 1
    // speaks 0x109, just as 5000 with flags 1 does.
    const struct {
        const char* name;
        uint32_t model, flags, speaks;
    } cases[] = {
        {"plain", 5000, 0, 0x108},
        {"wide", 5000, 1, 0x109},
        {"listed", 5400, 0, 0x10A},
        {"listed with flag bit 0", 5400, 1, 0x109},
    };
    for (const auto& c : cases) {
        const SimDevice d = Newer(c.model, c.flags);
        for (uint32_t cmd : {0x108u, 0x109u, 0x10Au}) {
            std::vector<uint8_t> b(cmd == 0x10A ? 5888 : 3584);
            EXPECT_EQ(Get(d, cmd, b), cmd == c.speaks ? 1 : 0) << c.name << " " << cmd;
        }
    }
    EXPECT_TRUE(HasWarning(log, "speaks the stream form of 0x109"));
}

TEST_F(StreamStore, DefaultsFitTheBudgetOfTheWorldsStandard) {
    SimDevice d = Newer(5000, 0, 3);
    d.videoStandard = 0;
    std::vector<uint8_t> sys(116), table(3584);
    ASSERT_EQ(Get(d, 0x107, sys), 1);
    ASSERT_EQ(Get(d, 0x108, table), 1);
    NewVideoSystemCfg s;
    std::memcpy(&s, sys.data(), sizeof s);
    EXPECT_EQ(s.videoStandard, 0u);
    const NewStreamCaps main = StreamCapsOf(s, false);
    NewStreamTable t;
    std::memcpy(&t, table.data(), sizeof t);
    int used = 0;
    // A frame at this resolution counts as 4 units, so three channels at 30 frames would use 3 *
    // 30 * 4 = 360 of the budget for standard 0.
    for (int c = 0; c < 3; ++c) used += t.entries[c].frameRate * 4;  // D1
    EXPECT_EQ(t.entries[0].resolution, 8);
    EXPECT_EQ(t.entries[0].frameRate, 30);
    EXPECT_LE(used, main.frameBudget[0]);
    EXPECT_EQ(t.entries[3].frameRate, 0);  // no fourth channel
    EXPECT_EQ(t.entries[32].resolution, 2);
}

TEST_F(StreamStore, WritesUpdateOneHalfAndRefuseOtherSizes) {
    const SimDevice wide = Newer(5000, 1), ext = Newer(5400, 0);
    ASSERT_EQ(cfg.Enter(7, wide), 0);
    std::vector<uint8_t> two(2 * 56, 0x5A);
    ASSERT_EQ(cfg.Set(7, 0, wide, 0x407, -1, two.data(), two.size()), 1);
    std::vector<uint8_t> table(3584);
    ASSERT_EQ(Get(wide, 0x109, table), 1);
    // The sub half starts after 32 main entries of 56 bytes, at 32 * 56 = 1792. Two written
    // entries cover 112 bytes, so 1792 + 111 is the last byte changed.
    EXPECT_EQ(table[1792], 0x5A);
    EXPECT_EQ(table[1792 + 111], 0x5A);
    EXPECT_NE(table[1792 + 112], 0x5A);  // the third sub entry stays
    EXPECT_NE(table[0], 0x5A);           // the main half stays

    const struct {
        const SimDevice* d;
        uint32_t cmd;
        size_t size;
        const char* why;
    } refused[] = {
        {&wide, 0x407, 57, "not 1 to 32 entries"}, {&wide, 0x407, 33 * 56, "not 1 to 32 entries"},
        {&wide, 0x406, 0, "not 1 to 32 entries"},  {&wide, 0x405, 56, "stream form of 0x109"},
        {&ext, 0x409, 56, "not 1 to 32 entries"},  {&ext, 0x404, 56, "stream form of 0x10A"},
    };
    for (const auto& r : refused) {
        // The spare byte gives the zero-size case a real buffer, so its refusal rests on the size
        // and not on a null pointer.
        std::vector<uint8_t> b(r.size + 1, 1);
        EXPECT_EQ(cfg.Set(7, 0, *r.d, r.cmd, -1, b.data(), r.size), 0) << r.cmd << "/" << r.size;
        EXPECT_TRUE(HasWarning(log, r.why)) << r.why;
    }
    std::vector<uint8_t> one(44, 0x33);
    ASSERT_EQ(cfg.Set(7, 0, ext, 0x408, -1, one.data(), one.size()), 1);
    std::vector<uint8_t> t(5888);
    ASSERT_EQ(Get(ext, 0x10A, t), 1);
    EXPECT_EQ(t[3072], 0x33);
    EXPECT_NE(t[3072 + 44], 0x33);
}
