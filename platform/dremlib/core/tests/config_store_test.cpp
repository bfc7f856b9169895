/*
 * Exercises the simulated configuration store: its command catalogue, reads and writes, faults and
 * scripts, and the JSON that feeds it. Tests build a device by hand or from a parsed world and
 * pass it with each call to a ConfigService, which derives default records from the device's
 * fields and keeps written records and faults itself. A refused read answers 0, leaves the buffer
 * as it was and puts a warning in the shared log, which the tests search. Writes to type 2 devices
 * need an open Enter on the same connection. Held calls run on a worker thread and must be let go
 * before the join.
 */
#include "dremsim/config_store.h"
#include "dremsim/config_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "log_warning.h"
#include "vistrel/bytes.h"

using namespace dremsim;

namespace {

bool Parse(const std::string& text, World& w, std::string& error) { return ParseWorld(text.data(), text.size(), w, error); }

// The counts set the limits that the refusal tests probe: four channels, two alarm inputs, one
// alarm output. The names matter too, since faults can be matched by device name and default
// records carry it.
SimDevice Device(int type) {
    SimDevice d;
    d.name = type == 2 ? "Gate" : "Hall";
    d.type = type;
    d.address = "192.0.2.50";
    d.port = 6000;
    d.channels = 4;
    d.alarmIn = 2;
    d.alarmOut = 1;
    d.version = "2.6.25";
    d.users = {{"admin", "pw", {}}, {"guest", "g", {}}};
    return d;
}

// Each test starts with its own log, service and devices, so no record, bracket or fault carries
// over. log must stay declared before cfg, because members are built in declaration order and cfg
// is constructed from it.
struct ConfigStore : ::testing::Test {
    CallLog log;
    ConfigService cfg{log};
    SimDevice classic = Device(0);
    SimDevice newer = Device(2);

    // Reads as connection 7 and passes the device type as the device index, so a Set whose record
    // is to be read back here must use that same number. The buffer starts as 0xEE throughout,
    // which lets callers tell an untouched buffer from one filled with zeros.
    std::vector<uint8_t> Get(const SimDevice& d, uint32_t cmd, int32_t ch, size_t size, int32_t* result = nullptr) {
        std::vector<uint8_t> b(size, 0xEE);
        uint32_t returned = 0;
        int32_t r = cfg.Get(7, d.type, d, cmd, ch, b.data(), size, &returned);
        if (result) *result = r;
        if (r == 1) {
            EXPECT_EQ(returned, size);
        }
        return b;
    }
};

}  // namespace

TEST(ConfigCatalogue, SizesScopesAndDirections) {
    struct Row {
        // Chooses the catalogue, as command numbers have meaning only within their space: 0 for
        // the classic device, 2 for the newer one.
        int space;
        uint32_t command;
        size_t size;
        bool read, write;
        // Decides what the channel argument of a call counts: nothing, channels, alarm inputs,
        // alarm outputs or users.
        CfgScope scope;
    };
    // In space 0 reading and writing have separate numbers, such as 1100 and 1101 for the same 180
    // bytes. In space 2 one number usually does both; here 0x105 and 0x106 are only written, and
    // 0xF01 and 0x107 only read.
    const Row rows[] = {
        {0, 1100, 180, true, false, CfgScope::Device},     {0, 1101, 180, false, true, CfgScope::Device},
        {0, 1000, 1956, true, false, CfgScope::Device},    {0, 1006, 25348, true, false, CfgScope::Device},
        {0, 1036, 492, true, false, CfgScope::Device},     {0, 1037, 152, false, true, CfgScope::Device},
        {0, 1042, 784, true, false, CfgScope::Channel},    {0, 1002, 7752, true, false, CfgScope::Channel},
        {0, 1004, 508, true, false, CfgScope::Channel},    {0, 1054, 4760, true, false, CfgScope::Device},
        {0, 1056, 1224, true, false, CfgScope::Device},    {0, 224, 80, true, false, CfgScope::Device},
        {0, 128, 68, true, false, CfgScope::Device},       {0, 1034, 3204, true, false, CfgScope::Device},
        {2, 0xF01, 4, true, false, CfgScope::Device},      {2, 0x701, 476, true, true, CfgScope::User},
        {2, 0x102, 136, true, true, CfgScope::Device},     {2, 0x105, 136, false, true, CfgScope::Device},
        {2, 0x106, 136, false, true, CfgScope::Device},    {2, 0x107, 116, true, false, CfgScope::Device},
        {2, 0x103, 272, true, true, CfgScope::Device},     {2, 0x104, 28, true, true, CfgScope::Device},
        {2, 0x602, 28, true, true, CfgScope::Device},      {2, 0x301, 140, true, true, CfgScope::Channel},
        {2, 0x303, 188, true, true, CfgScope::Channel},    {2, 0x901, 2056, true, true, CfgScope::Channel},
        {2, 0x902, 1344, true, true, CfgScope::Channel},   {2, 0x802, 1344, true, true, CfgScope::AlarmIn},
        {2, 0xC02, 1344, true, true, CfgScope::AlarmOut},  {2, 0x505, 1344, true, true, CfgScope::Channel},
        {2, 0x801, 140, true, true, CfgScope::AlarmIn},    {2, 0xC01, 136, true, true, CfgScope::AlarmOut},
        {2, 0xC03, 4, true, true, CfgScope::Device},       {2, 0x803, 12, true, true, CfgScope::AlarmIn},
        {2, 0x904, 32, true, true, CfgScope::Channel},     {2, 0xB04, 64, true, true, CfgScope::Channel},
        {2, 0xA05, 56, true, true, CfgScope::Device},
    };
    for (const Row& r : rows) {
        const CfgCommand* c = FindCfgCommand(r.space, r.command);
        ASSERT_NE(c, nullptr) << r.command;
        EXPECT_EQ(c->size, r.size) << r.command;
        EXPECT_EQ(c->read, r.read) << r.command;
        EXPECT_EQ(c->write, r.write) << r.command;
        EXPECT_EQ(c->scope, r.scope) << r.command;
    }
    EXPECT_EQ(FindCfgCommand(0, 1055), nullptr);  // the disk record has no write
    // 1100 exists in space 0 and 0x102 in space 2, so each must be missing from the other space.
    EXPECT_EQ(FindCfgCommand(2, 1100), nullptr);
    EXPECT_EQ(FindCfgCommand(0, 0x102), nullptr);
}

TEST_F(ConfigStore, DefaultsAgreeWithTheWorld) {
    auto dev = Get(classic, 1100, 0, 180);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dev.data() + 4)), "Hall");
    EXPECT_EQ(dev[116], 2);  // alarm inputs
    EXPECT_EQ(dev[117], 1);  // alarm outputs
    EXPECT_EQ(dev[122], 2);  // disks
    EXPECT_EQ(dev[124], 4);  // channels
    auto net = Get(classic, 1000, 0, 1956);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(net.data() + 4)), "192.0.2.50");
    EXPECT_EQ(vistrel::LoadU16(net.data() + 296), 6000);
    auto users = Get(classic, 1006, 0, 25348);
    // User entries begin after the first 4 bytes and take 792 bytes each, so 25348 bytes hold 32
    // of them and the second user's name is at 796.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(users.data() + 4)), "admin");
    EXPECT_EQ(users[4 + 774], 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(users.data() + 4 + 792)), "guest");
    // The classic device counts channels from 1, so channel 3 is CH03. The newer device counts
    // from 0, and its channel 0 below is CH01.
    auto pic = Get(classic, 1002, 3, 7752);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pic.data() + 4)), "CH03");
    auto groups = Get(classic, 1056, 0, 1224);
    EXPECT_EQ(vistrel::LoadU32(groups.data() + 4), 2u);

    EXPECT_EQ(vistrel::LoadU32(Get(newer, 0xF01, -1, 4).data()), newer.modelCode);
    auto port = Get(newer, 0x602, -1, 28);
    EXPECT_EQ(vistrel::LoadU16(port.data() + 10), 6000);
    auto name = Get(newer, 0x301, 0, 140);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name.data() + 8)), "CH01");
    auto motion = Get(newer, 0x901, 1, 2056);
    EXPECT_EQ(vistrel::LoadU16(motion.data() + 12), 22);
    EXPECT_EQ(vistrel::LoadU16(motion.data() + 14), 18);
    // This word holds the video standard, 1 by default. The write test turns it to 0 through
    // command 0x105.
    EXPECT_EQ(vistrel::LoadU32(Get(newer, 0x107, -1, 116).data() + 112), 1u);
    auto device = Get(newer, 0x102, -1, 136);
    EXPECT_NE(vistrel::LoadU32(device.data() + 44), 0u);
    EXPECT_NE(vistrel::LoadU32(device.data() + 128), 0u);
    // An untouched record is all zero.
    auto dst = Get(newer, 0x104, -1, 28);
    EXPECT_EQ(dst, std::vector<uint8_t>(28, 0));
}

TEST_F(ConfigStore, NetworkRecordDefaults) {
    auto net = Get(newer, 0x601, -1, 492);
    EXPECT_EQ(vistrel::LoadU32(net.data() + 4), 0u);  // a fixed address
    EXPECT_EQ(std::vector<uint8_t>(net.begin() + 8, net.begin() + 28),
              (std::vector<uint8_t>{192, 0, 2, 50, 255, 255, 255, 0, 192, 0, 2, 1, 192, 0, 2, 1, 192, 0, 2, 2}));
    auto ddns = Get(newer, 0x603, -1, 636);
    EXPECT_EQ(std::vector<uint8_t>(ddns.begin() + 604, ddns.begin() + 610), (std::vector<uint8_t>{4, 5, 13, 14, 15, 0}));
    auto mail = Get(newer, 0x605, -1, 1484);
    EXPECT_EQ(mail[1452], 0);  // "no pictures" first
    EXPECT_EQ(mail[1453], 1);
    EXPECT_EQ(mail[1468], 1);
    EXPECT_EQ(Get(newer, 0x606, -1, 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(vistrel::LoadU16(Get(newer, 0x607, -1, 476).data() + 10), 21);
}

TEST_F(ConfigStore, UserRecordsComeFromTheWorldsUsers) {
    newer.users[1].rights = {0, 1};  // right 0 refused, right 1 granted, the rest zero
    auto admin = Get(newer, 0x701, 0, 476);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(admin.data() + 24)), "admin");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(admin.data() + 156)), "pw");
    // Each right takes one byte from 288 on, so right 17 is at 305. For admin, whose rights this
    // test leaves alone, both are 1. The guest's list {0, 1} gives 0 at 288 and 1 at 289, and
    // right 17, past the end of the list, reads 0.
    EXPECT_EQ(admin[288], 1);
    EXPECT_EQ(admin[305], 1);
    EXPECT_EQ(admin[392], 0xFF);
    EXPECT_EQ(admin[473], 1);
    auto guest = Get(newer, 0x701, 1, 476);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(guest.data() + 24)), "guest");
    EXPECT_EQ(guest[288], 0);
    EXPECT_EQ(guest[289], 1);
    EXPECT_EQ(guest[305], 0);
    // For this command the channel argument is a user index. Index 2 is past the two users but
    // still a valid slot, so the read succeeds with zeros; index 16 is refused outright in the
    // refusal test.
    EXPECT_EQ(Get(newer, 0x701, 2, 476), std::vector<uint8_t>(476, 0));  // the list ends
}

TEST_F(ConfigStore, UserGroupMacAndChannelDefaultsOfNewerDevices) {
    newer.users[1].group = 4;
    newer.users[1].bindMac = true;
    const uint8_t mac[6] = {0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(newer.users[1].mac, mac, 6);
    auto guest = Get(newer, 0x701, 1, 476);
    EXPECT_EQ(guest[8], 1);
    EXPECT_EQ(guest[12], 4);
    EXPECT_EQ(std::memcmp(guest.data() + 16, mac, 6), 0);
    // Byte 12 carries the user's group: 4 for the guest as set above, and 1 for admin, whose group
    // this test does not set.
    EXPECT_EQ(Get(newer, 0x701, 0, 476)[12], 1);
    auto record = Get(newer, 0x502, 1, 16);
    EXPECT_EQ(record[4], 1);
    EXPECT_EQ(record[8], 5);
    auto ptz = Get(newer, 0xD01, 2, 32);
    EXPECT_EQ(ptz[5], 3);  // address = channel + 1
    EXPECT_EQ(ptz[8], 2);
    EXPECT_EQ(ptz[12], 6);
}

TEST_F(ConfigStore, RefusalsLeaveTheBufferAndAnswerZero) {
    struct Case {
        const SimDevice* d;
        uint32_t cmd;
        int32_t ch;
        size_t size;
        // A piece of text that the logged warning must contain, chosen to show that the call was
        // refused for the intended reason.
        const char* warning;
    };
    // Each row breaks one rule and keeps the others. Limits come from the device: two alarm inputs
    // allow 0 and 1, so 2 is refused, and one output allows just 0. Device-wide records want
    // channel 0 on the classic device and -1 on the newer one.
    const Case cases[] = {
        {&classic, 1002, 0, 7752, "1..4"},       // per-channel record at channel 0
        {&classic, 1002, 5, 7752, "1..4"},       // channel count + 1
        {&classic, 1100, 1, 180, "channel 0"},   // device-wide record at a channel
        {&classic, 1100, 0, 179, "179 bytes"},   // wrong size
        {&classic, 1101, 0, 180, "write-only"},  // a write number read
        {&classic, 4242, 0, 16, "no such command"},
        {&newer, 0x801, 2, 140, "alarm input"},  // beyond the alarm inputs
        {&newer, 0xC01, 1, 136, "alarm output"},
        {&newer, 0x701, 16, 476, "user"},
        {&newer, 0x301, -1, 140, "0..3"},
        {&newer, 0x102, 0, 136, "channel -1"},
        {&newer, 0x105, -1, 136, "write-only"},
    };
    for (const Case& c : cases) {
        // Without this, a warning left by an earlier row could satisfy the search for this one.
        log.Clear();
        // Starts at a value that is neither success nor refusal, so the 0 checked below must have
        // come from the call.
        int32_t r = -5;
        auto b = Get(*c.d, c.cmd, c.ch, c.size, &r);
        EXPECT_EQ(r, 0) << c.cmd << " " << c.ch;
        EXPECT_EQ(b, std::vector<uint8_t>(c.size, 0xEE)) << c.cmd;
        EXPECT_TRUE(HasWarning(log, c.warning)) << c.cmd << " wants " << c.warning;
    }
}

TEST_F(ConfigStore, WritesStoreAndApplyTheirEffects) {
    // 1037 replaces the first 152 bytes of the 1036 record.
    auto serial = Get(classic, 1036, 0, 492);
    std::vector<uint8_t> head(152, 0x5A);
    ASSERT_EQ(cfg.Set(7, 0, classic, 1037, 0, head.data(), head.size()), 1);
    auto after = Get(classic, 1036, 0, 492);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), after.begin()));
    EXPECT_TRUE(std::equal(after.begin() + 152, after.end(), serial.begin() + 152));

    // Writes to the newer device are refused outside a bracket, so connection 7 has to enter
    // first. The classic write above needed none.
    ASSERT_EQ(cfg.Enter(7, newer), 0);
    // 0x105 sets the standard of 0x107; 0x106 the output of 0x102.
    std::vector<uint8_t> standard(136, 0);
    // The standard stands at the start of the written record but at byte 112 of the one that is
    // read, so the store must move the word and not copy the record.
    vistrel::StoreU32(standard.data(), 0);
    ASSERT_EQ(cfg.Set(7, 2, newer, 0x105, -1, standard.data(), standard.size()), 1);
    EXPECT_EQ(vistrel::LoadU32(Get(newer, 0x107, -1, 116).data() + 112), 0u);
    std::vector<uint8_t> output(136, 0);
    // The same kind of move: the word at 0 of the written record appears at byte 12 of record
    // 0x102.
    vistrel::StoreU32(output.data(), 0x40);
    ASSERT_EQ(cfg.Set(7, 2, newer, 0x106, -1, output.data(), output.size()), 1);
    auto device = Get(newer, 0x102, -1, 136);
    EXPECT_EQ(vistrel::LoadU32(device.data() + 12), 0x40u);
    EXPECT_EQ(device[52], 'G');  // the rest of the record stays

    // Schedules share one layout but each command keeps its own record.
    std::vector<uint8_t> week(1344, 0x11);
    ASSERT_EQ(cfg.Set(7, 2, newer, 0x902, 1, week.data(), week.size()), 1);
    // Records are kept by command and by channel. The week written to 0x902 for channel 1 shows up
    // neither in 0x503 for the same channel nor in 0x902 for channel 0.
    EXPECT_EQ(Get(newer, 0x902, 1, 1344), week);
    EXPECT_EQ(Get(newer, 0x503, 1, 1344), std::vector<uint8_t>(1344, 0));
    EXPECT_EQ(Get(newer, 0x902, 0, 1344), std::vector<uint8_t>(1344, 0));
    // The bracket is still open and 116 is the right size, so just the direction of the command
    // can cause this refusal.
    EXPECT_EQ(cfg.Set(7, 2, newer, 0x107, -1, week.data(), 116), 0);  // read only
    EXPECT_TRUE(HasWarning(log, "read-only"));
}

TEST_F(ConfigStore, TheBracket) {
    std::vector<uint8_t> rec(28, 1);
    EXPECT_EQ(cfg.Set(7, 2, newer, 0x602, -1, rec.data(), rec.size()), 0);
    EXPECT_TRUE(HasWarning(log, "outside DVR_EnterDVRConfig"));
    EXPECT_EQ(cfg.Enter(7, newer), 0);
    // A second Enter on the same connection fails with -1 but leaves the first bracket open, as
    // the successful write below shows.
    EXPECT_EQ(cfg.Enter(7, newer), -1);
    EXPECT_TRUE(HasWarning(log, "second Enter"));
    EXPECT_EQ(cfg.Enter(8, newer), 0);  // per connection
    EXPECT_EQ(cfg.Set(7, 2, newer, 0x602, -1, rec.data(), rec.size()), 1);
    // Exit closes the bracket once. Repeating it answers false and logs a warning, so Enter and
    // Exit must be paired.
    EXPECT_TRUE(cfg.Exit(7, newer));
    EXPECT_FALSE(cfg.Exit(7, newer));
    EXPECT_TRUE(HasWarning(log, "no Enter"));
    // Classic writes need no bracket.
    std::vector<uint8_t> ntp(80, 0);
    EXPECT_EQ(cfg.Set(9, 0, classic, 225, 0, ntp.data(), ntp.size()), 1);
    // A scripted answer.
    cfg.SetEnterAnswer(-3);
    // The scripted value is handed back as it is, and since it is not 0 no bracket opens for
    // connection 9.
    EXPECT_EQ(cfg.Enter(9, newer), -3);
    EXPECT_FALSE(cfg.InBracket(9));
}

TEST_F(ConfigStore, FaultsByCallCommandAndChannel) {
    // The fields are the call, device name, command, channel, the answer to give and how many
    // calls it lasts. This fault answers 0 to one read of 0x301 on channel 2 of Gate; the read of
    // channel 1 neither matches it nor uses it up.
    cfg.AddFault({"get", "Gate", 0x301u, 2, 0, 1});
    int32_t r = 1;
    Get(newer, 0x301, 1, 140, &r);
    EXPECT_EQ(r, 1);  // another channel
    auto b = Get(newer, 0x301, 2, 140, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, std::vector<uint8_t>(140, 0xEE));
    Get(newer, 0x301, 2, 140, &r);
    EXPECT_EQ(r, 1);  // once
    // An empty name and unset command and channel match any device and call details. A count of -1
    // never runs out, so the fault stays until ClearFaults.
    cfg.AddFault({"enter", "", std::nullopt, std::nullopt, -2, -1});
    EXPECT_EQ(cfg.Enter(7, newer), -2);
    EXPECT_EQ(cfg.Enter(7, newer), -2);  // always
    cfg.ClearFaults();
    EXPECT_EQ(cfg.Enter(7, newer), 0);
}

TEST(ConfigWorld, OverridesAndTheirRefusals) {
    // The text stops inside the first user object, so that a tail can still add that user's
    // rights. Each tail must then close the user, the users list, the device, the devices list and
    // the world.
    const std::string head = R"({"devices":[{"name":"Gate","type":2,"address":"192.0.2.50","port":6000,"channels":4,)"
                             R"("alarm_in":2,"users":[{"name":"admin","password":"pw")";
    World w;
    std::string error;
    // JSON has no hex numbers, so commands appear in decimal: 769 is 0x301 and 3075 is 0xC03. A
    // patch changes bytes at an offset of the default record, while a record entry supplies all of
    // its bytes.
    ASSERT_TRUE(Parse(head + R"(,"rights":"0001"}],"model_code":4660,"ptz_protocols":250,"cruise_lines":[0,3],)"
                                    R"("config_patches":[{"command":769,"channel":0,"offset":8,"hex":"4142"}],)"
                                    R"("config_records":[{"command":3075,"channel":-1,"hex":"01000500"}]}]})",
                      w, error))
        << error;
    const SimDevice& d = w.devices[0];
    CallLog log;
    ConfigService cfg(log);
    std::vector<uint8_t> b(476);
    uint32_t ret = 0;
    ASSERT_EQ(cfg.Get(1, 0, d, 0x701, 0, b.data(), 476, &ret), 1);
    // The rights text is hex with two digits per right, so 0001 refuses right 0 and grants right
    // 1.
    EXPECT_EQ(b[288], 0);
    EXPECT_EQ(b[289], 1);
    ASSERT_EQ(cfg.Get(1, 0, d, 0xF01, -1, b.data(), 4, &ret), 1);
    EXPECT_EQ(vistrel::LoadU32(b.data()), 4660u);
    ASSERT_EQ(cfg.Get(1, 0, d, 0x301, 0, b.data(), 140, &ret), 1);
    // The patch writes 0x41 0x42, the letters AB, at offset 8. They replace the CH of the default
    // name CH01 and leave 01 in place.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data() + 8)), "AB01");
    ASSERT_EQ(cfg.Get(1, 0, d, 0xC03, -1, b.data(), 4, &ret), 1);
    // The record bytes are 01 00 05 00, so the little-endian half word at 2 is 5.
    EXPECT_EQ(vistrel::LoadU16(b.data() + 2), 5);
    std::vector<uint8_t> list(kPtzProtocolBytes);
    ASSERT_EQ(cfg.PtzProtocols(d, list.data()), 1);
    // Entries are 20 bytes each after the first 4, so entry 200 starts at 3984 and ends at 4004.
    // The word there gives the configured total of 250, although the table itself stops at
    // PROTO-200.
    EXPECT_EQ(vistrel::LoadU32(list.data() + 4004), 250u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(list.data() + 4 + 199 * 20 + 4)), "PROTO-200");
    std::vector<uint8_t> table(kCruiseTableBytes);
    int32_t lines = -1;
    // cruise_lines is indexed by channel, so [0,3] gives channel 1 three lines. Table entries are
    // 48 bytes, which puts the third and last line at 96.
    ASSERT_EQ(cfg.Cruise(0, d, 1, &lines, table.data()), 1);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(vistrel::LoadU32(table.data() + 48 * 2), 2u);
    EXPECT_EQ(vistrel::LoadU32(table.data() + 48 * 2 + 44), 144u);
    // A channel without lines is a success with a count of 0, not a failure.
    ASSERT_EQ(cfg.Cruise(0, d, 0, &lines, table.data()), 1);
    EXPECT_EQ(lines, 0);

    struct Bad {
        const char* tail;
        // The path the error must name, so that whoever wrote the world can find the bad entry.
        const char* field;
    };
    // What each tail breaks, among others: five cruise counts for four channels; command 4660,
    // which is not in the catalogue; channel 4 where 0..3 exist; a patch of 2 bytes at 139, which
    // would end at 141 in a record of 140; and 1 byte for the whole 4-byte record 3075.
    const Bad bad[] = {
        {R"(,"rights":"0g"}]}]})", "users[0].rights"},
        {R"(}],"model_code":-1}]})", "model_code"},
        {R"(}],"cruise_lines":[1,1,1,1,1]}]})", "cruise_lines"},
        {R"(}],"cruise_lines":[22]}]})", "cruise_lines[0]"},
        {R"(}],"config_patches":[{"command":4660,"channel":-1,"offset":0,"hex":"00"}]}]})", "config_patches[0].command"},
        {R"(}],"config_patches":[{"command":769,"channel":4,"offset":0,"hex":"00"}]}]})", "config_patches[0].channel"},
        {R"(}],"config_patches":[{"command":769,"channel":0,"offset":139,"hex":"0000"}]}]})", "config_patches[0].hex"},
        {R"(}],"config_records":[{"command":3075,"channel":-1,"hex":"00"}]}]})", "config_records[0].hex"},
    };
    for (const Bad& c : bad) {
        World out;
        // Cleared so that the search below cannot find a field name left by the previous row.
        error.clear();
        EXPECT_FALSE(Parse(head + c.tail, out, error)) << c.tail;
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
    }
}

TEST_F(ConfigStore, HeldTestsWaitUntilReleased) {
    // From here a network test blocks inside its call, which is why it has to run on a second
    // thread.
    cfg.HoldTests();
    // NetTest does not answer -9 in this test, so the value staying here means that the worker's
    // call has not returned.
    int32_t answer = -9;
    std::thread worker([&] { answer = cfg.NetTest(newer); });
    while (cfg.HeldTests() == 0) std::this_thread::yield();
    // The store stays usable while a test waits.
    int32_t r = 0;
    // This read runs while the worker is still inside NetTest. It would hang if a waiting test
    // kept the store locked.
    Get(newer, 0xF01, -1, 4, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(answer, -9);
    // Must come before the join: the worker returns only once its test is released.
    cfg.ReleaseTests();
    worker.join();
    EXPECT_EQ(answer, 1);
    // A count of 1 makes the first Ntp call fail, and the next one gets the normal answer 1.
    cfg.AddFault({"ntp", "", std::nullopt, std::nullopt, 0, 1});
    EXPECT_EQ(cfg.Ntp(newer), 0);
    EXPECT_EQ(cfg.Ntp(newer), 1);
}

TEST_F(ConfigStore, SpeedScriptAndSteadyRate) {
    int64_t a = 0, b = 0;
    // Receiving needs a started speed test. Without one the answer is 0 with a warning, and
    // stopping fails as well.
    EXPECT_EQ(cfg.RecvSpeed(7, newer, &a, &b), 0);
    EXPECT_TRUE(HasWarning(log, "no DVR_StartTestNetSpeed"));
    EXPECT_FALSE(cfg.StopSpeed(7, newer));
    // Each step holds the bytes received and the start and end stamps of its interval. RecvSpeed
    // returns the first and writes the stamps to a and b, taking one step per call in the order
    // given.
    cfg.ScriptSpeed({{1000, 10, 20}, {3000, 20, 50}});
    ASSERT_TRUE(cfg.StartSpeed(7, newer));
    EXPECT_EQ(cfg.RecvSpeed(7, newer, &a, &b), 1000);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 20);
    EXPECT_EQ(cfg.RecvSpeed(7, newer, &a, &b), 3000);
    EXPECT_EQ(b, 50);
    // Then a steady generated rate with advancing stamps.
    EXPECT_GT(cfg.RecvSpeed(7, newer, &a, &b), 0);
    // Kept because the next call overwrites b. That call must start its interval exactly where
    // this one ended, so the generated steps join without a gap.
    int64_t end = b;
    EXPECT_GT(b, a);
    cfg.RecvSpeed(7, newer, &a, &b);
    EXPECT_EQ(a, end);
    EXPECT_TRUE(cfg.StopSpeed(7, newer));
}

TEST_F(ConfigStore, UpgradeProgressAndHandles) {
    EXPECT_EQ(cfg.Upgrade(newer, "C:\\none.bin", false), 0);
    // A started upgrade gets a handle above 0, while 0, as in the call before, means that none was
    // started.
    int32_t h = cfg.Upgrade(newer, "C:\\fw.bin", true);
    ASSERT_GT(h, 0);
    std::vector<int32_t> seen;
    // Progress moves with each query and not with time: five queries reach 100 in steps of 20, and
    // the sixth stays there.
    for (int i = 0; i < 6; ++i) seen.push_back(cfg.UpgradeProgress(h));
    EXPECT_EQ(seen, (std::vector<int32_t>{20, 40, 60, 80, 100, 100}));
    EXPECT_TRUE(cfg.CloseUpgrade(h));
    // Closing frees the handle, so a second close finds nothing and logs a warning.
    EXPECT_FALSE(cfg.CloseUpgrade(h));
    EXPECT_TRUE(HasWarning(log, "no upgrade"));
    // Later upgrades answer these values in order instead of the steps of 20. The -1 reaches the
    // caller unchanged.
    cfg.ScriptUpgrade({10, -1});
    h = cfg.Upgrade(newer, "C:\\fw.bin", true);
    EXPECT_EQ(cfg.UpgradeProgress(h), 10);
    EXPECT_EQ(cfg.UpgradeProgress(h), -1);
}

TEST_F(ConfigStore, UpgradeLeftOpenAtLogoutIsWarned) {
    int32_t other = cfg.Upgrade(newer, "C:\fw.bin", true, 8);
    int32_t mine = cfg.Upgrade(newer, "C:\fw.bin", true, 7);
    // Takes in just the upgrades started with connection 7 as their last argument. The one of
    // connection 8 gets no warning and can still be closed afterwards.
    cfg.EndUpgrades(7);
    EXPECT_TRUE(HasWarning(log, "DVR_Logout: upgrade " + std::to_string(mine) + " still open"));
    EXPECT_FALSE(HasWarning(log, "upgrade " + std::to_string(other) + " still"));
    EXPECT_TRUE(cfg.CloseUpgrade(other));
}

TEST(ConfigControl, ReadsWritesAndScripts) {
    World w = DemoWorld();
    CallLog log;
    ConfigService cfg(log);
    // Sends one JSON command the way a control client would. The return value tells success, and
    // reply then holds the JSON result or an error.
    auto run = [&](const std::string& text, std::string& reply) {
        return RunConfigControl(cfg, w, text.data(), text.size(), reply);
    };
    std::string reply;
    ASSERT_TRUE(run(R"({"op":"cfg_write","name":"Demo NVR","command":3841,"channel":-1,"hex":"78563412"})", reply))
        << reply;
    // 3841 is 0xF01, which the catalogue lists as read-only. Control writes still change it, and
    // they need no Enter. With an offset only the given bytes are replaced: byte 3 turns from 12
    // to 99.
    ASSERT_TRUE(run(R"({"op":"cfg_write","name":"Demo NVR","command":3841,"channel":-1,"offset":3,"hex":"99"})", reply));
    ASSERT_TRUE(run(R"({"op":"cfg_read","name":"Demo NVR","command":3841,"channel":-1})", reply));
    EXPECT_EQ(reply, R"({"hex":"78563499"})");
    int nvr = w.FindByName("Demo NVR");
    std::vector<uint8_t> b(4);
    uint32_t ret = 0;
    // The index and the device must belong together, as the control write stored its bytes for the
    // device found by name. Read as a little-endian word, 78 56 34 99 is 0x99345678.
    ASSERT_EQ(cfg.Get(1, nvr, w.devices[size_t(nvr)], 0xF01, -1, b.data(), 4, &ret), 1);
    EXPECT_EQ(vistrel::LoadU32(b.data()), 0x99345678u);
    // The classic device reads its records by the read number.
    ASSERT_TRUE(run(R"({"op":"cfg_read","name":"Demo DVR","command":1002,"channel":2})", reply));
    // The first 24 characters are 8 of JSON and 16 hex digits, that is 8 bytes: four zeros, then
    // 43 48 30 32, which spells CH02.
    EXPECT_EQ(reply.substr(0, 24), R"({"hex":"0000000043483032)");

    // Among the reasons for refusal: 2 bytes at offset 3 would end at 5 in a 4-byte record;
    // channel 0 is wrong for a device-wide record, which takes -1; 1100 is no command of the ORX
    // device; and progress may not pass 100.
    const char* refused[] = {
        R"({"op":"cfg_write","name":"Demo NVR","command":3841,"channel":-1,"hex":"7856"})",  // short whole record
        R"({"op":"cfg_write","name":"Demo NVR","command":3841,"channel":-1,"offset":3,"hex":"9999"})",
        R"({"op":"cfg_read","name":"Demo NVR","command":3841,"channel":0})",
        R"({"op":"cfg_read","name":"Nowhere","command":3841,"channel":-1})",
        R"({"op":"cfg_read","name":"Demo ORX","command":1100,"channel":0})",
        R"({"op":"cfg_fault","call":"teleport"})",
        R"({"op":"cfg_fault","call":"get","always":1002})",
        R"({"op":"upgrade_script","progress":[101]})",
        R"({"op":"speed_script","steps":[{"bytes":1}]})",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(run(text, reply)) << text;
        EXPECT_NE(reply.find("error"), std::string::npos);
    }
    // Two reads are tried because a fault without the always flag could end after the first. This
    // one lasts until cfg_clear_faults.
    ASSERT_TRUE(run(R"({"op":"cfg_fault","call":"get","name":"Demo NVR","command":3841,"always":true})", reply));
    EXPECT_EQ(cfg.Get(1, nvr, w.devices[size_t(nvr)], 0xF01, -1, b.data(), 4, &ret), 0);
    EXPECT_EQ(cfg.Get(1, nvr, w.devices[size_t(nvr)], 0xF01, -1, b.data(), 4, &ret), 0);
    ASSERT_TRUE(run(R"({"op":"cfg_clear_faults"})", reply));
    EXPECT_EQ(cfg.Get(1, nvr, w.devices[size_t(nvr)], 0xF01, -1, b.data(), 4, &ret), 1);
    ASSERT_TRUE(run(R"({"op":"enter_answer","value":-4})", reply));
    EXPECT_EQ(cfg.Enter(1, w.devices[size_t(nvr)]), -4);
    // null takes the scripted answer away. The 0 that follows, and not -1, also shows that the
    // scripted -4 had opened no bracket.
    ASSERT_TRUE(run(R"({"op":"enter_answer","value":null})", reply));
    EXPECT_EQ(cfg.Enter(1, w.devices[size_t(nvr)]), 0);
}

TEST_F(ConfigStore, ResetAnswersHeldTestsAndStartsClean) {
    // The test sets up one of each kind of state before the reset: a held call, an open bracket, a
    // written record and a lasting fault.
    cfg.HoldTests();
    int32_t answer = -9;
    std::thread worker([&] { answer = cfg.Ntp(newer); });
    while (cfg.HeldTests() == 0) std::this_thread::yield();
    std::vector<uint8_t> rec(28, 7);
    ASSERT_EQ(cfg.Enter(7, newer), 0);
    ASSERT_EQ(cfg.Set(7, 2, newer, 0x104, -1, rec.data(), rec.size()), 1);
    cfg.AddFault({"get", "", std::nullopt, std::nullopt, 0, -1});
    cfg.Reset();
    // Returns only because Reset let the waiting call go. That call ends with the normal answer 1.
    worker.join();
    EXPECT_EQ(answer, 1);
    // Called on the main thread, so the test would hang here if the hold had outlived the reset.
    EXPECT_EQ(cfg.NetTest(newer), 1);  // no longer held
    EXPECT_FALSE(cfg.InBracket(7));
    EXPECT_EQ(Get(newer, 0x104, -1, 28), std::vector<uint8_t>(28, 0));  // fault gone, default again
}

// DevType 3: the remote records' catalogue, channel rules, defaults, errors.
TEST(ConfigCatalogue, RemoteSpaceHasEveryRecordWithItsPair) {
    struct Row {
        uint32_t get;
        // The command number that writes the record, or -1 when the record can only be read.
        int set;
        size_t size;
        CfgScope scope;
    };
    // Write numbers mostly follow a rule: 100 above the read number below 300, and 200 above it
    // from 300 on. The exceptions are 180 with 279, 195 with 293 and 197 with 295, so the pair has
    // to be looked up and not computed.
    const Row rows[] = {
        {101, 201, 132, CfgScope::Device},    {104, 204, 116, CfgScope::Channel},  {105, 205, 508, CfgScope::Channel},
        {109, 209, 280, CfgScope::AlarmOut},  {114, 214, 260, CfgScope::Device},   {115, 215, 68, CfgScope::Device},
        {142, 242, 1900, CfgScope::Device},   {143, 243, 564, CfgScope::Device},   {158, -1, 1160, CfgScope::Device},
        {180, 279, 3848, CfgScope::Device},   {195, 293, 296, CfgScope::Device},   {196, -1, 8, CfgScope::Device},
        {197, 295, 240, CfgScope::Device},    {302, 502, 6724, CfgScope::Device},  {303, 503, 928, CfgScope::AlarmIn},
        {306, 506, 6396, CfgScope::Channel},  {308, 508, 36, CfgScope::Channel},   {309, 509, 244, CfgScope::Channel},
        {310, 510, 236, CfgScope::Channel},   {311, 511, 56, CfgScope::Channel},
    };
    for (const Row& r : rows) {
        const CfgCommand* g = FindCfgCommand(3, r.get);
        ASSERT_NE(g, nullptr) << r.get;
        EXPECT_TRUE(g->read && !g->write) << r.get;
        EXPECT_EQ(g->size, r.size) << r.get;
        EXPECT_EQ(g->scope, r.scope) << r.get;
        if (r.set < 0) {
            // Tries the number the rule would give, 258 for 158 and 296 for 196, to make sure that
            // no write command sits there.
            EXPECT_EQ(FindCfgCommand(3, r.get + (r.get >= 300 ? 200 : 100)), nullptr) << r.get << " is only read";
            continue;
        }
        const CfgCommand* s = FindCfgCommand(3, uint32_t(r.set));
        ASSERT_NE(s, nullptr) << r.set;
        EXPECT_TRUE(s->write && !s->read) << r.set;
        // The write command names the read number as its record, which is how bytes written with
        // 201 come back through 101.
        EXPECT_EQ(s->record, r.get) << r.set;
        EXPECT_EQ(s->size, r.size) << r.set;
    }
    EXPECT_EQ(CfgSpaceOf(3), 3);
    EXPECT_EQ(FindCfgCommand(3, 1100), nullptr);
    EXPECT_EQ(FindCfgCommand(0, 101), nullptr);
}

TEST_F(ConfigStore, RemoteChannelArgumentsFollowTheirScope) {
    SimDevice ipc = Device(3);
    ipc.firstChannel = 5;  // channels 5..8
    struct Case {
        uint32_t cmd;
        int32_t ch;
        size_t size;
        bool ok;
    };
    // Channel records use the device's own numbering, so with a first channel of 5 both 0 and 4
    // are refused. Alarm inputs and outputs still count from 0, and device-wide records take just
    // 0.
    const Case cases[] = {
        {101, 0, 132, true},  {101, 1, 132, false}, {105, 5, 508, true},  {105, 8, 508, true},
        {105, 4, 508, false}, {105, 9, 508, false}, {105, 0, 508, false}, {303, 0, 928, true},
        {303, 1, 928, true},  {303, 2, 928, false}, {109, 0, 280, true},  {109, 1, 280, false},
        {302, 0, 6724, true}, {311, 6, 56, true},
    };
    for (const Case& c : cases) {
        log.Clear();
        int32_t r = -5, err = -5;
        std::vector<uint8_t> b(c.size, 0xEE);
        // Calls the service directly because the fixture's Get does not pass on the error code.
        // The returned-size pointer may be null.
        r = cfg.Get(7, 3, ipc, c.cmd, c.ch, b.data(), c.size, nullptr, &err);
        EXPECT_EQ(r, c.ok ? 1 : 0) << c.cmd << " channel " << c.ch;
        EXPECT_EQ(err, c.ok ? kCfgErrNone : kCfgErrParameter) << c.cmd << " channel " << c.ch;
        if (!c.ok) {
            EXPECT_EQ(b, std::vector<uint8_t>(c.size, 0xEE)) << c.cmd;
            EXPECT_TRUE(HasWarning(log, "channel " + std::to_string(c.ch))) << c.cmd;
        }
    }
}

TEST_F(ConfigStore, RemoteUnknownCommandsAndSizesAreNotSupported) {
    SimDevice ipc = Device(3);
    struct Case {
        const char* name;
        uint32_t cmd;
        size_t size;
        bool set;
    };
    // All rows use channel 0, which is valid for these device-wide records, so the error can only
    // stem from the command, its direction or its size. 280 is what the rule of adding 100 would
    // give for 180, whose real write number is 279.
    const Case cases[] = {
        {"unknown", 4242, 16, false}, {"wrong size", 101, 131, false}, {"larger", 101, 133, false},
        {"write number read", 201, 132, false}, {"read-only written", 158, 1160, true},
        {"196 written", 196, 8, true}, {"write number under the rule of the exceptions", 280, 3848, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b(c.size, 0xEE);
        int32_t err = -5;
        int32_t r = c.set ? cfg.Set(7, 3, ipc, c.cmd, 0, b.data(), c.size, &err)
                          : cfg.Get(7, 3, ipc, c.cmd, 0, b.data(), c.size, nullptr, &err);
        EXPECT_EQ(r, 0) << c.name;
        // A bad channel gives a parameter error instead, so a caller can tell the two kinds of
        // refusal apart.
        EXPECT_EQ(err, kCfgErrNotSupported) << c.name;
        EXPECT_EQ(b, std::vector<uint8_t>(c.size, 0xEE)) << c.name;
    }
}

TEST_F(ConfigStore, RemoteDefaultsMatchTheWorld) {
    SimDevice ipc = Device(3);
    ipc.channels = 2;
    ipc.firstChannel = 1;
    ipc.alarmIn = 3;
    ipc.alarmOut = 2;
    auto dev = Get(ipc, 101, 0, 132);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dev.data() + 4)), "Hall");
    EXPECT_EQ(dev[116], 3);
    EXPECT_EQ(dev[117], 2);
    EXPECT_EQ(dev[122], 2);  // disks, as 158 lists them
    EXPECT_EQ(dev[123], 3);
    EXPECT_EQ(dev[124], 2);
    EXPECT_EQ(dev[125], 1);
    EXPECT_EQ(vistrel::LoadU16(dev.data() + 94), 2);  // version 2.6 of the world
    EXPECT_EQ(vistrel::LoadU16(dev.data() + 92), 6);
    auto disks = Get(ipc, 158, 0, 1160);
    EXPECT_EQ(vistrel::LoadU32(disks.data() + 4), dev[122]);
    auto users = Get(ipc, 302, 0, 6724);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(users.data() + 4)), "admin");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(users.data() + 4 + 32)), "pw");
    EXPECT_EQ(users[4 + 774], 2);  // administrator
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(users.data() + 4 + 840)), "default");
    // Entries are 840 bytes, and 4 + 8 * 840 = 6724 leaves room for eight. The second one is named
    // default and is not among the world's users, so guest, second in the world, comes third.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(users.data() + 4 + 2 * 840)), "guest");

    // A write keeps its bytes; a scripted fault leaves its last error and the buffer as it was.
    dev[40] = 0;
    // Written through 201 and read back through 101. No Enter is needed for this type of device.
    ASSERT_EQ(cfg.Set(7, 3, ipc, 201, 0, dev.data(), dev.size()), 1);
    EXPECT_EQ(Get(ipc, 101, 0, 132), dev);
    // Just the call, the command and the error are set. The defaults of the other fields let the
    // fault match any device and channel, answer 0 and last for one call.
    CfgFault f;
    f.call = "get";
    f.command = 115;
    f.error = 7;
    cfg.AddFault(f);
    std::vector<uint8_t> b(68, 0xEE);
    int32_t err = 0;
    EXPECT_EQ(cfg.Get(7, 3, ipc, 115, 0, b.data(), b.size(), nullptr, &err), 0);
    EXPECT_EQ(err, 7);
    EXPECT_EQ(b, std::vector<uint8_t>(68, 0xEE));
    EXPECT_EQ(cfg.Get(7, 3, ipc, 115, 0, b.data(), b.size(), nullptr, &err), 1);  // once
    EXPECT_EQ(err, kCfgErrNone);
}

TEST_F(ConfigStore, RemoteRecordsTakeWorldPatchesByTheirReadNumber) {
    World w;
    std::string error;
    ASSERT_TRUE(Parse(R"({"devices":[{"name":"Cam","type":3,"address":"192.0.2.60","port":9000,
        "users":[{"name":"admin","password":"pw"}],"channels":2,"first_channel":3,
        "config_patches":[{"command":101,"channel":0,"offset":36,"hex":"2a000000"},
                          {"command":105,"channel":4,"offset":4,"hex":"01"}]}]})",
                      w, error))
        << error;
    const SimDevice& cam = w.devices[0];
    // The patch bytes 2a 00 00 00 are a little-endian 0x2A, which is 42.
    EXPECT_EQ(vistrel::LoadU32(Get(cam, 101, 0, 132).data() + 36), 42u);
    EXPECT_EQ(Get(cam, 105, 4, 508)[4], 1);
    // The patch was for channel 4 alone, so its neighbour still has the default 0.
    EXPECT_EQ(Get(cam, 105, 3, 508)[4], 0);
    // Patch channels follow the device's numbering as well: two channels from 3 on allow 3..4, so
    // channel 1 fails the parse and the error names that range.
    EXPECT_FALSE(Parse(R"({"devices":[{"name":"Cam","type":3,"address":"192.0.2.60","port":9000,
        "users":[{"name":"admin","password":"pw"}],"channels":2,"first_channel":3,
        "config_patches":[{"command":105,"channel":1,"offset":4,"hex":"01"}]}]})",
                       w, error));
    EXPECT_NE(error.find("3..4"), std::string::npos) << error;
}

TEST_F(ConfigStore, DdnsProvidersAndNetworkDefaults) {
    SimDevice ipc = Device(3);
    ipc.address = "192.0.2.40";
    std::vector<uint8_t> list(21064, 0xEE);
    int32_t err = -5;
    ASSERT_EQ(cfg.DdnsAbility(ipc, list.data(), &err), 1);
    EXPECT_EQ(vistrel::LoadU32(&list[4]), 3u);
    EXPECT_EQ(vistrel::LoadU32(&list[8]), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&list[12]), "3322");
    // Entries start at 8 and take 104 bytes, a code followed by the name at 4. The third one is at
    // 8 + 208 = 216.
    EXPECT_EQ(vistrel::LoadU32(&list[8 + 2 * 104]), 3u) << "codes 1, 2, 3 in list order";

    ipc.ddnsProviders = {"a", "b"};
    ASSERT_EQ(cfg.DdnsAbility(ipc, list.data(), &err), 1);
    EXPECT_EQ(vistrel::LoadU32(&list[4]), 2u);
    // Raw ability bytes win over the provider names, which are still set at this point. They are
    // returned unchanged, even a count that does not fit the list.
    ipc.ddnsAbility.assign(21064, 0);
    ipc.ddnsAbility[4] = 0xFF;  // a hostile count, as given
    ASSERT_EQ(cfg.DdnsAbility(ipc, list.data(), &err), 1);
    EXPECT_EQ(list[4], 0xFF);

    std::vector<uint8_t> net(3848, 0);
    ASSERT_EQ(cfg.Get(7, 3, ipc, 180, 0, net.data(), net.size(), nullptr, &err), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(&net[8]), "192.0.2.40");
    EXPECT_STREQ(reinterpret_cast<const char*>(&net[8 + 308]), "192.0.2.1") << "gateway on the device's network";
    EXPECT_EQ(net[5], 1) << "one adapter";
}
