// The stand-in's PTZ calls: pad commands and stops per device type, presets,
// the DevType 1 cruise requests and the DevType 2 cruise lines.
#include "dremsim/config_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vistrel/bytes.h"
#include "vistrel/devcfg/ptz_records.h"

using namespace dremsim;
using vistrel::devcfg::CruiseEntry;
using vistrel::devcfg::CruiseTable;

namespace {

SimDevice PtzDevice(int type) {
    SimDevice d;
    d.name = "Cam";
    d.type = type;
    d.address = "192.0.2.50";
    d.port = 6000;
    // Valid channels are 0 and 1, so the tests use channel 2 as the first bad one.
    d.channels = 2;
    return d;
}

// Builds a request block: a 12-byte header of channel, command and length, then 8 bytes per point,
// with the preset as a 32-bit word, one value byte and three bytes left zero. Two points give 28
// bytes with 16 in the length word, which leaves out the header; no points give the header alone.
std::vector<uint8_t> Request(uint32_t channel, uint32_t command, std::vector<std::pair<uint32_t, uint8_t>> pts) {
    std::vector<uint8_t> b(12 + 8 * pts.size(), 0);
    vistrel::StoreU32(b.data(), channel);
    vistrel::StoreU32(b.data() + 4, command);
    vistrel::StoreU32(b.data() + 8, uint32_t(8 * pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) {
        vistrel::StoreU32(b.data() + 12 + 8 * i, pts[i].first);
        b[12 + 8 * i + 4] = pts[i].second;
    }
    return b;
}

struct PtzStore : ::testing::Test {
    // Must stay above cfg, which is constructed with a reference to it; members are initialised in
    // declaration order.
    CallLog log;
    ConfigService cfg{log};
    std::string note;
    // Sends to device 0, so the tests read the result back with cfg.Ptz(0, channel). A null ex
    // means that no request block goes with the command.
    int32_t Ptz(const SimDevice& d, int32_t ch, uint32_t cmd, int32_t stop = 0, int64_t param = 0,
                const std::vector<uint8_t>* ex = nullptr) {
        return cfg.PtzControl(0, d, ch, cmd, stop, param, ex, &note);
    }
};

}  // namespace

TEST_F(PtzStore, PadCommandsMoveTheCameraAndEachTypeStopsItsWay) {
    struct Case {
        int type;
        uint32_t start, stop;
        // Types 0 and 3 stop by repeating the start command with this flag at 1; types 1 and 2
        // have a stop command of their own, 1 and 0, sent with the flag at 0.
        int32_t stopFlag;
        std::array<int, 5> after;
    } cases[] = {
        {0, 21, 21, 1, {0, 1, 0, 0, 0}},  // up
        {1, 2, 1, 0, {0, 1, 0, 0, 0}},   {2, 3, 0, 0, {0, 1, 0, 0, 0}},
        {3, 12, 12, 1, {0, 0, 1, 0, 0}},  // zoom in on DevType 3
        {0, 11, 11, 1, {0, 0, 1, 0, 0}},  // zoom in on DevType 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The cases share device 0 and channel 1, so without the reset a position left by one case
        // would count towards the next.
        cfg.Reset();
        const SimDevice d = PtzDevice(c.type);
        ASSERT_EQ(Ptz(d, 1, c.start), 1);
        EXPECT_GE(cfg.Ptz(0, 1).moving, 0);
        EXPECT_EQ(cfg.PtzCaption(0, 0), "");
        EXPECT_NE(cfg.PtzCaption(0, 1), "");
        ASSERT_EQ(Ptz(d, 1, c.stop, c.stopFlag), 1);
        EXPECT_EQ(cfg.Ptz(0, 1).moving, -1);
        EXPECT_EQ(cfg.Ptz(0, 1).position, c.after);
    }
    // Automatic pan of DevType 2 ends with 30; an unknown command and a bad channel are refused.
    const SimDevice d = PtzDevice(2);
    ASSERT_EQ(Ptz(d, 0, 29), 1);
    EXPECT_TRUE(cfg.Ptz(0, 0).autoPan);
    ASSERT_EQ(Ptz(d, 0, 30), 1);
    EXPECT_FALSE(cfg.Ptz(0, 0).autoPan);
    EXPECT_EQ(Ptz(d, 0, 99), 0);
    // Command 3 is accepted on channel 1 above, so it is the channel that is refused here.
    EXPECT_EQ(Ptz(d, 2, 3), 0);
    // The fault is used up by one call: the next command 3 gets 0 and the one after it gets 1.
    cfg.AddFault({"ptz", "Cam", 3u, std::nullopt, 0, 1});
    EXPECT_EQ(Ptz(d, 0, 3), 0);
    EXPECT_EQ(Ptz(d, 0, 3), 1);
}

TEST_F(PtzStore, PresetsStoreAndGoByEachTypesNumbering) {
    const SimDevice d2 = PtzDevice(2);
    ASSERT_EQ(Ptz(d2, 0, 2), 1);         // right
    ASSERT_EQ(Ptz(d2, 0, 15, 0, 4), 1);  // store index 4
    ASSERT_EQ(Ptz(d2, 0, 6), 1);         // left
    // Right took position[0] to 1 before the store and left moved it away again, so reading 1
    // afterwards proves that the preset was recalled.
    ASSERT_EQ(Ptz(d2, 0, 16, 0, 4), 1);  // go
    EXPECT_EQ(cfg.Ptz(0, 0).position[0], 1);
    EXPECT_EQ(Ptz(d2, 0, 16, 0, 128), 0);
    const SimDevice d1 = PtzDevice(1);
    EXPECT_EQ(Ptz(d1, 1, 10, 0, 0), 0);  // numbers start at 1
    EXPECT_EQ(Ptz(d1, 1, 10, 0, 5), 1);
    // The preset is kept under the number as sent, 5, not shifted to a zero-based 4.
    EXPECT_EQ(cfg.Ptz(0, 1).presets.count(5u), 1u);
}

TEST_F(PtzStore, DevType1RequestsSaveClearAndRunTheCruise) {
    const SimDevice d = PtzDevice(1);
    std::vector<uint8_t> rec(1032);
    ASSERT_EQ(cfg.PtzCruise(0, d, 0, rec.data()), 1);
    EXPECT_EQ(vistrel::LoadU32(rec.data() + 1028), 3u);  // the default cruise

    // The block counts channels from 1 while the call counts from 0, so a 1 here belongs to
    // channel 0 of the call.
    const auto save = Request(1, 31, {{4, 10}, {7, 60}});
    ASSERT_EQ(Ptz(d, 0, 31, 0, 0, &save), 1);
    ASSERT_EQ(cfg.PtzCruise(0, d, 0, rec.data()), 1);
    EXPECT_EQ(vistrel::LoadU32(rec.data() + 1028), 2u);
    // Bytes 8 and 9 hold the second point, {7, 60}. The record keeps the two values side by side,
    // whereas the request has them four bytes apart.
    EXPECT_EQ(rec[8], 7);
    EXPECT_EQ(rec[9], 60);

    const auto start = Request(1, 33, {}), stop = Request(1, 35, {}), clear = Request(1, 32, {});
    ASSERT_EQ(Ptz(d, 0, 33, 0, 0, &start), 1);
    EXPECT_EQ(cfg.Ptz(0, 0).cruise, 0);
    ASSERT_EQ(Ptz(d, 0, 35, 0, 0, &stop), 1);
    EXPECT_EQ(cfg.Ptz(0, 0).cruise, -1);
    ASSERT_EQ(Ptz(d, 0, 32, 0, 0, &clear), 1);
    ASSERT_EQ(cfg.PtzCruise(0, d, 0, rec.data()), 1);
    // A cleared cruise reads back as empty; the default of three points does not return.
    EXPECT_EQ(vistrel::LoadU32(rec.data() + 1028), 0u);

    // A block that does not match its call is refused.
    const auto wrongChannel = Request(2, 33, {}), wrongCommand = Request(1, 35, {});
    // Each block has one fault: the first names the call's channel 1, the second carries the stop
    // command 35 in a start call. The last call brings no block at all.
    EXPECT_EQ(Ptz(d, 0, 33, 0, 0, &wrongChannel), 0);
    EXPECT_EQ(Ptz(d, 0, 33, 0, 0, &wrongCommand), 0);
    EXPECT_EQ(Ptz(d, 0, 33), 0);
}

TEST_F(PtzStore, CruiseLinesAddReplaceAndDeleteInsideTheBracket) {
    const SimDevice d = PtzDevice(2);
    std::vector<uint8_t> raw(1024);
    int32_t lines = -1;
    ASSERT_EQ(cfg.Cruise(0, d, 0, &lines, raw.data()), 1);
    EXPECT_EQ(lines, 1);  // one line where the world names no count

    EXPECT_EQ(cfg.SetCruise(9, 0, d, 0, 1, {}, ""), 0);  // outside a bracket
    // Enter answers 0 on success, unlike the edits, which answer 1. The same SetCruise that was
    // just refused then passes under id 9.
    ASSERT_EQ(cfg.Enter(9, d), 0);
    // An index equal to the line count appends, so 1 adds a second line; index 0 then replaces the
    // first. With two lines, 3 is refused because it would leave a gap.
    ASSERT_EQ(cfg.SetCruise(9, 0, d, 0, 1, {}, ""), 1);
    ASSERT_EQ(cfg.SetCruise(9, 0, d, 0, 0, {{2, 1, 5}, {6, 1, 10}}, "North"), 1);
    EXPECT_EQ(cfg.SetCruise(9, 0, d, 0, 3, {}, ""), 0);  // past the end
    EXPECT_EQ(cfg.SetCruise(9, 0, d, 0, 0, std::vector<CruiseEntry>(17), ""), 0);
    ASSERT_EQ(cfg.Cruise(0, d, 0, &lines, raw.data()), 1);
    CruiseTable t;
    ASSERT_TRUE(t.Load(raw.data(), lines));
    ASSERT_EQ(t.Lines(), 2u);
    EXPECT_EQ(t.Name(0), "North");
    EXPECT_EQ(t.Points(0).size(), 2u);
    EXPECT_EQ(t.Points(0)[1].preset, 6);

    ASSERT_EQ(cfg.DeleteCruise(9, 0, d, 0, 0), 1);
    EXPECT_EQ(cfg.DeleteCruise(9, 0, d, 0, 5), 0);
    ASSERT_EQ(cfg.Cruise(0, d, 0, &lines, raw.data()), 1);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(vistrel::LoadU32(raw.data() + 44), 48u);

    // A patched table with a bad count is served as it stands and refuses edits.
    std::string why;
    ASSERT_TRUE(cfg.PatchCruise(0, d, 0, 30u, 0, {}, why));
    ASSERT_EQ(cfg.Cruise(0, d, 0, &lines, raw.data()), 1);
    EXPECT_EQ(lines, 30);
    EXPECT_FALSE(t.Load(raw.data(), lines));
    // The bracket of id 9 is still open, so the refusal comes from the table's count and not from
    // a missing Enter.
    EXPECT_EQ(cfg.SetCruise(9, 0, d, 0, 0, {}, ""), 0);
    // Eight bytes from offset 1020 would end at 1028, past the 1024 bytes of the table.
    EXPECT_FALSE(cfg.PatchCruise(0, d, 0, std::nullopt, 1020, std::vector<uint8_t>(8), why));
}
