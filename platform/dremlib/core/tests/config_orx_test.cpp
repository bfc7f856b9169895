// DevType 1 records of the configuration store: the size the device holds,
// the 101 answer for other catalogue sizes, defaults from the world and the
// time commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dremsim/config_control.h"
#include "dremsim/config_store.h"
#include "log_warning.h"
#include "vistrel/bytes.h"

using namespace dremsim;

namespace {

// A type 1 device with four channels and two users, admin first. Firmware, video standard, alarm
// counts and held sizes keep their SimDevice defaults until a test sets them.
SimDevice Orx() {
    SimDevice d;
    d.name = "Yard";
    d.type = 1;
    d.address = "192.0.2.60";
    d.port = 5000;
    d.channels = 4;
    d.users = {{"admin", "pw", {}}, {"guest", "g", {}}};
    return d;
}

struct OrxStore : ::testing::Test {
    CallLog log;
    ConfigService cfg{log};
    SimDevice dev = Orx();

    // Reads as connection 3 from device index 0. The length of b goes along as the caller's size,
    // so a test picks the form of a record by sizing its buffer.
    int32_t Get(uint32_t cmd, int32_t ch, std::vector<uint8_t>& b) {
        return cfg.Get(3, 0, dev, cmd, ch, b.data(), b.size(), nullptr);
    }
    int32_t Set(uint32_t cmd, int32_t ch, const std::vector<uint8_t>& b) {
        return cfg.Set(3, 0, dev, cmd, ch, b.data(), b.size());
    }
};

}  // namespace

TEST_F(OrxStore, HeldSizeAnswersAndOtherFormsAre101) {
    struct Case {
        const char* name;
        uint32_t command;
        uint32_t heldFor;  // base command whose held size is set (0: none)
        uint32_t held;
        uint32_t size;
        int32_t readChannel;
        int32_t expected;
    };
    // The size must match the form the device holds. Command 2001 is the 20-byte form of display
    // record 3: with 20 held, 2001 answers 1 and the 24-byte form answers 101; with nothing set it
    // is the other way round.
    const Case cases[] = {
        {"display full form", 3, 0, 0, 24, 0, 1},
        {"display small form while full held", 2001, 0, 0, 20, 0, 101},
        {"display full form while 20 held", 3, 3, 20, 24, 0, 101},
        {"display small form while 20 held", 2001, 3, 20, 20, 0, 1},
        {"system 80 while 76 held", 5, 5, 76, 80, 0, 101},
        {"system 76 while 76 held", 5, 5, 76, 76, 0, 1},
        {"network generation size", 4, 0, 0, 564, 0, 1},
        {"network 848 while 808 held", 4, 4, 808, 848, 0, 101},
        {"network 808 while 808 held", 4, 4, 808, 808, 0, 1},
        {"channel lite while full held", 2000, 0, 0, 680, 0, 101},
        {"recording", 0, 0, 0, 3132, -1, 1},
        {"display size outside the catalogue", 3, 0, 0, 23, 0, 0},
        {"wrong read channel", 3, 0, 0, 24, -1, 0},
    };
    for (const Case& c : cases) {
        // Rebuilding the device drops the held size of the row before, which would otherwise
        // change this row's answer.
        dev = Orx();
        dev.firmware = 0x20800;
        if (c.heldFor) dev.orxSizes[c.heldFor] = c.held;
        std::vector<uint8_t> b(c.size, 0xEE);
        EXPECT_EQ(Get(c.command, c.readChannel, b), c.expected) << c.name;
        if (c.expected == 0) {
            EXPECT_TRUE(HasWarning(log, "DVR_GetDVRConfig")) << c.name;
        }
        if (c.expected == 101) {
            EXPECT_EQ(b, std::vector<uint8_t>(c.size, 0xEE)) << c.name << ": buffer untouched";
        }
    }
}

TEST_F(OrxStore, WritesKeepTheBytesAndSharedSmallerForm) {
    dev.orxSizes[3] = 20;
    std::vector<uint8_t> w(20);
    for (size_t i = 0; i < w.size(); ++i) w[i] = uint8_t(i + 1);
    EXPECT_EQ(Set(2001, 0, w), 0) << "display writes go to channel -1";
    EXPECT_EQ(Set(2001, -1, w), 1);
    EXPECT_EQ(Set(3, -1, std::vector<uint8_t>(24)), 101);
    std::vector<uint8_t> r(20);
    EXPECT_EQ(Get(2001, 0, r), 1);
    EXPECT_EQ(r, w);
    std::string why;
    // Asked for 2001, Stored returns 24 bytes: the record is kept at the full form's size even
    // when the 20-byte form was written.
    auto stored = cfg.Stored(0, dev, 2001, 0, why);
    ASSERT_TRUE(stored) << why;
    EXPECT_EQ(stored->size(), 24u);
}

TEST_F(OrxStore, DefaultsFromTheWorld) {
    dev.videoStandard = 0;
    std::vector<uint8_t> sys(80);
    ASSERT_EQ(Get(5, 0, sys), 1);
    EXPECT_EQ(sys[55], 0) << "NTSC";
    std::vector<uint8_t> users(720);
    ASSERT_EQ(Get(6, -1, users), 1);
    EXPECT_EQ(users[0], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&users[4])), "admin");
    EXPECT_EQ(users[48], 1);
    EXPECT_EQ(users[96], 0) << "two users only";
    std::vector<uint8_t> ch(1632);
    ASSERT_EQ(Get(1, 0, ch), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&ch[96 * 3])), "CH04");
    EXPECT_EQ(ch[96 * 4], 0);
    dev.alarmIn = 2;
    dev.alarmOut = 1;
    std::vector<uint8_t> ev(2292);
    ASSERT_EQ(Get(2, -1, ev), 1);
    // Input entries are 40 bytes, so input 2 starts at 40. The channels are a bit mask: channel 2
    // is bit 1, value 2; in the same way channel 4 below is 1 << 3 = 8.
    EXPECT_EQ(vistrel::LoadU32(&ev[40 + 20]), 2u) << "input 2 records channel 2";
    EXPECT_EQ(vistrel::LoadU32(&ev[40 + 16]), 1u) << "and sets output 1";
    EXPECT_EQ(vistrel::LoadU32(&ev[80 + 20]), 0u) << "two inputs only";
    EXPECT_EQ(vistrel::LoadU32(&ev[680 + 92 * 3 + 72]), 8u) << "motion of channel 4 records channel 4";
    EXPECT_EQ(ev[2256 + 8], 1) << "video loss sounds the buzzer";
    std::vector<uint8_t> rec(3132);
    ASSERT_EQ(Get(0, -1, rec), 1);
    // Recording entries are 184 bytes each after the first 4. Within one, the days start at 12
    // with Sunday and take one byte per hour, so Monday of channel 4 is at 4 + 552 + 12 + 24 =
    // 592. Hours 8 and 17 hold 2, while 7 and 18 just outside hold 3.
    const size_t monday = 4 + 184 * 3 + 12 + 24;
    EXPECT_EQ((std::vector<uint8_t>{rec[monday + 7], rec[monday + 8], rec[monday + 17], rec[monday + 18]}),
              (std::vector<uint8_t>{3, 2, 2, 3}));
    EXPECT_EQ(rec[4 + 12 + 8], 3) << "Sunday has no timed hours";
    dev.firmware = 0x30020;
    // Firmware picks the default size: command 4 answers 564 bytes at 0x20800 and 848 at 0x30020.
    std::vector<uint8_t> net(848);
    ASSERT_EQ(Get(4, 0, net), 1);
    EXPECT_EQ(vistrel::LoadU32(net.data()), 0x3C0200C0u) << "192.0.2.60";
}

TEST_F(OrxStore, TimeCommandsSetTheClockAndWarnOnTheOtherFirmware) {
    std::vector<uint8_t> t = {0x10, 0x20, 0x30, 0x40};
    dev.firmware = 0x20800;
    EXPECT_EQ(Set(8, -1, t), 1);
    EXPECT_FALSE(HasWarning(log, "time"));
    std::vector<uint8_t> r(4);
    EXPECT_EQ(Get(8, -1, r), 0) << "write only";
    std::string why;
    EXPECT_EQ(*cfg.Stored(0, dev, 8, 0, why), t);
    // One below 0x20800, the edge between the two time commands. The write still answers 1; the
    // mismatch shows only as a warning.
    dev.firmware = 0x207FF;
    EXPECT_EQ(Set(8, -1, t), 1);
    EXPECT_TRUE(HasWarning(log, "firmware 0x207FF takes the time with command 9"));
}

TEST_F(OrxStore, FaultsAnswerAnyResult) {
    cfg.AddFault({"get", "Yard", 5u, std::nullopt, 101, 2});
    std::vector<uint8_t> b80(80), b76(76);
    EXPECT_EQ(Get(5, 0, b80), 101);
    EXPECT_EQ(Get(5, 0, b76), 101);
    // The fault was given two uses. This 1 shows that the 76-byte read used one up, so a fault
    // matches whatever the buffer size.
    EXPECT_EQ(Get(5, 0, b80), 1);
}

TEST(OrxWorld, SizesAndVideoStandard) {
    // extra is placed inside the device object, so it must begin with a comma. On a parse failure
    // the caller gets an empty device and reads the reason from error.
    auto parse = [](const std::string& extra, std::string& error) {
        std::string text = R"({"devices":[{"name":"Yard","type":1,"address":"192.0.2.60","port":5000,)"
                           R"("users":[{"name":"admin","password":"pw"}])" +
                           extra + "}]}";
        World w;
        bool ok = ParseWorld(text.data(), text.size(), w, error);
        return ok ? w.devices[0] : SimDevice{};
    };
    std::string error;
    SimDevice d = parse(R"(,"video_standard":0,"orx_sizes":{"3":20,"5":76,"4":808})", error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(d.videoStandard, 0);
    EXPECT_EQ(OrxHeldSize(d, 3), 20u);
    EXPECT_EQ(OrxHeldSize(d, 4), 808u);
    EXPECT_EQ(OrxHeldSize(d, 6), 720u);
    // Held sizes are keyed by the base command: 2001 is refused although 20 is its size, because
    // the display record goes under 3.
    for (const char* bad : {R"(,"orx_sizes":{"3":21})", R"(,"orx_sizes":{"2001":20})", R"(,"orx_sizes":{"8":4})",
                            R"(,"video_standard":2)"}) {
        error.clear();
        parse(bad, error);
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST_F(OrxStore, UserTableListsAdminFirst) {
    // admin stands second here but must come first in the table; the other users keep their order.
    dev.users = {{"guest", "g", {}}, {"admin", "pw", {}}, {"gate", "x", {}}};
    std::vector<uint8_t> b(720);
    ASSERT_EQ(Get(6, -1, b), 1);
    const char* names[] = {"admin", "guest", "gate"};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(b[k * 48], 1) << k;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[k * 48 + 4])), names[k]) << k;
    }
    EXPECT_EQ(b[3 * 48], 0);
}
