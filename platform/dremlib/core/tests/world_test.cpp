/*
 * Checks how JSON text becomes a World and how its devices turn into the fixed-layout blocks a
 * client reads. The tests parse a text, then look at the fields, at byte offsets in InfoBlock's
 * output, or at the error text when the input is refused. They also cover entries with a count,
 * which expand into numbered devices, and the scrambling of uids. A refused text must leave the
 * target world as it was, while an accepted one replaces its earlier settings.
 */
#include "dremsim/world.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>

#include "vistrel/bytes.h"

using namespace dremsim;

namespace {

// Hands over the explicit length, so an empty string reaches the parser as zero bytes of input.
bool Parse(const std::string& text, World& w, std::string& error) {
    return ParseWorld(text.data(), text.size(), w, error);
}

// The first device sets most fields, and its info list patches raw values into the block by
// offset. The second leaves out the channel count and the patches, so it shows the defaults.
const char* kGood = R"({"devices":[
  {"name":"Gate","type":2,"address":"192.0.2.50","port":6000,"uid":"ABCD1234EFGH5678IJKL",
   "users":[{"name":"admin","password":"pw"}],"channels":8,"alarm_in":2,"alarm_out":1,
   "device_mode":1,"version":"2.6.25","build":"2422.7","firmware":133376,
   "info":[{"offset":36,"u32":1},{"offset":30,"u16":513}]},
  {"name":"Lobby","type":1,"address":"192.0.2.51","port":5002,"users":[{"name":"u","password":""}],
   "reachable":false}
]})";

}  // namespace

TEST(World, ParsesDevicesAndTheirInformation) {
    World w;
    std::string error;
    ASSERT_TRUE(Parse(kGood, w, error)) << error;
    ASSERT_EQ(w.devices.size(), 2u);
    const SimDevice& g = w.devices[0];
    EXPECT_EQ(g.type, 2);
    EXPECT_EQ(g.firmware, 133376u);
    // The lookups return an index into devices, or -1 when nothing matches; the right address with
    // another port is no match.
    EXPECT_EQ(w.FindByAddress("192.0.2.50", 6000), 0);
    EXPECT_EQ(w.FindByAddress("192.0.2.50", 6001), -1);
    EXPECT_EQ(w.FindByUid("ABCD1234EFGH5678IJKL"), 0);
    EXPECT_FALSE(w.devices[1].reachable);

    std::vector<uint8_t> info = InfoBlock(g);
    // The block size depends on the type: 300 bytes for type 2, kOrxInfoSize for type 1, and 80
    // for types 0 and 3. Asserting it first keeps the indexing below inside the vector.
    ASSERT_EQ(info.size(), 300u);
    EXPECT_EQ(info[0], 8);   // channels
    EXPECT_EQ(info[2], 2);   // alarm inputs
    EXPECT_EQ(info[3], 1);   // alarm outputs
    EXPECT_EQ(info[11], 1);  // device mode
    // The patch wrote the 32-bit value 1 at offset 36; finding the 1 in the first byte shows the
    // low byte comes first.
    EXPECT_EQ(info[36], 1);  // capability patch
    EXPECT_EQ(vistrel::LoadU16(&info[30]), 513);
    // The texts are read up to their zero byte, the version from offset 164 and the build from
    // 128.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info[164])), "2.6.25");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info[128])), "2422.7");

    std::vector<uint8_t> orx = InfoBlock(w.devices[1]);
    ASSERT_EQ(orx.size(), kOrxInfoSize);
    EXPECT_EQ(orx[401], 4);  // default channel count
}

TEST(World, InformationBlocksOfTypesZeroAndThreeCarryTheCounts) {
    World w = DemoWorld();
    for (const SimDevice& d : w.devices) {
        // Types 1 and 2 use other layouts, where these offsets mean something else.
        if (d.type != 0 && d.type != 3) continue;
        std::vector<uint8_t> b = InfoBlock(d);
        ASSERT_EQ(b.size(), 80u);
        EXPECT_EQ(b[48], d.alarmIn);
        EXPECT_EQ(b[49], d.alarmOut);
        EXPECT_EQ(b[52], d.channels);
        EXPECT_EQ(b[53], 1);  // first channel number by default
    }
    World ipc;
    std::string error;
    ASSERT_TRUE(Parse(
        R"({"devices":[{"name":"I","type":3,"address":"192.0.2.9","port":9000,"users":[{"name":"admin","password":"p"}],"first_channel":33}]})",
        ipc, error))
        << error;
    // The first channel number is a single byte at offset 53, so 33 is stored as it is, while 256
    // would not fit and the text below is refused.
    EXPECT_EQ(InfoBlock(ipc.devices[0])[53], 33);
    EXPECT_FALSE(Parse(
        R"({"devices":[{"name":"I","type":3,"address":"192.0.2.9","port":9000,"users":[{"name":"admin","password":"p"}],"first_channel":256}]})",
        ipc, error));
}

TEST(World, DemoWorldHasEveryKindOfDeviceOnDocumentationAddresses) {
    World w = DemoWorld();
    // One device per type, then a DevType 2 device whose version text chooses the V2 setup frame.
    ASSERT_EQ(w.devices.size(), 5u);
    for (size_t i = 0; i < w.devices.size(); ++i) {
        const SimDevice& d = w.devices[i];
        EXPECT_EQ(d.type, i < 4 ? int(i) : 2);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the address begins with this prefix.
        EXPECT_EQ(d.address.rfind("192.0.2.", 0), 0u);
        EXPECT_FALSE(d.users.empty());
        EXPECT_GT(d.channels, 0);
        EXPECT_GT(d.alarmIn, 0);
        EXPECT_FALSE(d.recordDays.empty());
    }
    const std::vector<uint8_t> v2 = InfoBlock(w.devices[4]);
    // The version text takes six characters and a zero byte, and these 7 bytes from offset 164
    // must exist before it is read as a C string.
    ASSERT_GE(v2.size(), 164u + 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v2.data() + 164)), "2.6.25");
    // The temporary block lives until the end of the statement, long enough for the string to copy
    // the text.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(InfoBlock(w.devices[2]).data() + 164)), "2.6.25");
}

// Commands are stored as JSON text, one string per command, in the order of the list. The check
// looks for the member without spaces, so it also depends on compact output.
TEST(World, ControlCommandsAreKeptInOrder) {
    World w;
    std::string error;
    ASSERT_TRUE(
        Parse(R"({"devices":[],"control":[{"op":"cfg_fault","call":"set","always":true},{"op":"cfg_clear_faults"}]})",
              w, error))
        << error;
    ASSERT_EQ(w.control.size(), 2u);
    EXPECT_NE(w.control[0].find("\"call\":\"set\""), std::string::npos) << w.control[0];
    EXPECT_NE(w.control[1].find("cfg_clear_faults"), std::string::npos) << w.control[1];
}

// One World is parsed into three times. The second text names none of the settings, and they fall
// back to false and 0, so a parse starts from defaults and does not merge with the previous
// contents.
TEST(World, ConnectionSettings) {
    World w;
    std::string error;
    ASSERT_TRUE(Parse("{\"devices\":[],\"info_events\":true,\"reconnect_ms\":250}", w, error)) << error;
    EXPECT_TRUE(w.infoEvents);
    EXPECT_EQ(w.reconnectMs, 250);
    ASSERT_TRUE(Parse("{\"devices\":[]}", w, error)) << error;
    EXPECT_FALSE(w.infoEvents);
    EXPECT_EQ(w.reconnectMs, 0);
    // 100 is the highest frame rate accepted; the refusal test uses 101.
    ASSERT_TRUE(Parse("{\"devices\":[],\"frame_rate\":100}", w, error)) << error;
    EXPECT_EQ(w.frameRate, 100);
}

TEST(World, BadInputIsRefusedWithAClearReasonAndChangesNothing) {
    // Most cases differ from a valid text in one point, and reason is the part of the message that
    // names it. Several sit on a limit: a type 0 block has 80 bytes, so a 32-bit patch at 79 would
    // need bytes 79 to 82, and an offset of 80 is already outside.
    struct Case {
        const char* text;
        const char* reason;  // part of the error
    } cases[] = {
        {"", "not valid JSON"},
        {"{\"devices\":[", "not valid JSON"},
        {"[1,2]", "JSON object"},
        {"{}", "devices"},
        {"{\"devices\":{}}", "devices"},
        {"{\"devices\":[],\"extra\":1}", "unknown key \"extra\""},
        {"{\"devices\":[],\"reconnect_ms\":10001}", "reconnect_ms"},
        {"{\"devices\":[],\"frame_rate\":101}", "frame_rate"},
        {"{\"devices\":[],\"info_events\":1}", "info_events must be true or false"},
        {"{\"devices\":[],\"control\":{}}", "control: must be a list"},
        {"{\"devices\":[],\"control\":[{\"op\":\"cfg_clear_faults\"},{\"call\":\"set\"}]}",
         "control[1]: must be an object with an op"},
        {"{\"devices\":[7]}", "devices[0]: must be an object"},
        {"{\"devices\":[{\"type\":4,\"address\":\"a\",\"port\":1,\"users\":[{\"name\":\"a\",\"password\":\"\"}]}]}",
         "devices[0].type: must lie in 0..3"},
        {"{\"devices\":[{\"type\":\"0\",\"address\":\"a\",\"port\":1,\"users\":[]}]}",
         "devices[0].type: must be a whole number"},
        {"{\"devices\":[{\"type\":0,\"port\":1,\"users\":[{\"name\":\"a\",\"password\":\"\"}]}]}",
         "needs an address or a uid"},
        {"{\"devices\":[{\"type\":0,\"address\":\"a\",\"port\":0,\"users\":[{\"name\":\"a\",\"password\":\"\"}]}]}",
         "devices[0].port: must lie in 1..65535"},
        {"{\"devices\":[{\"type\":0,\"address\":\"a\",\"port\":18446744073709551615,\"users\":[{\"name\":\"a\","
         "\"password\":\"\"}]}]}",
         "devices[0].port: must lie"},
        {"{\"devices\":[{\"type\":0,\"address\":\"a\",\"port\":1}]}", "devices[0].users: missing"},
        {"{\"devices\":[{\"type\":0,\"address\":\"a\",\"port\":1,\"users\":[]}]}", "users: must be a list"},
        {"{\"devices\":[{\"type\":0,\"address\":\"a\",\"port\":1,\"users\":[{\"name\":"
         "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\",\"password\":\"\"}]}]}",
         "users[0].name: longer than 31 bytes"},
        {"{\"devices\":[{\"type\":0,\"address\":\"a\\u0000b\",\"port\":1,\"users\":[{\"name\":\"a\",\"password\":\"\"}]"
         "}]}",
         "address: holds a zero byte"},
        {"{\"devices\":[{\"type\":0,\"address\":\"a\",\"port\":1,\"users\":[{\"name\":\"a\",\"password\":\"\"}],"
         "\"info\":[{\"offset\":79,\"u32\":1}]}]}",
         "runs past the block's end"},
        {"{\"devices\":[{\"type\":0,\"address\":\"a\",\"port\":1,\"users\":[{\"name\":\"a\",\"password\":\"\"}],"
         "\"info\":[{\"offset\":80,\"u8\":1}]}]}",
         "info[0].offset: must lie in 0..79"},
        {"{\"devices\":[{\"type\":0,\"address\":\"a\",\"port\":1,\"users\":[{\"name\":\"a\",\"password\":\"\"}],"
         "\"info\":[{\"offset\":1,\"u8\":1,\"u16\":1}]}]}",
         "exactly one of"},
        {"{\"devices\":[{\"type\":0,\"address\":\"a\",\"port\":1,\"users\":[{\"name\":\"a\",\"password\":\"\"}]},"
         "{\"type\":1,\"address\":\"a\",\"port\":1,\"users\":[{\"name\":\"a\",\"password\":\"\"}]}]}",
         "devices[1]: a second device at a:1"},
        {"{\"devices\":[{\"type\":0,\"address\":\"a\",\"port\":1,\"reachable\":1,\"users\":[{\"name\":\"a\","
         "\"password\":\"\"}]}]}",
         "reachable: must be true or false"},
        {"{\"devices\":[{\"type\":3,\"address\":\"a\",\"port\":1,\"sub_size\":[704],\"users\":[{\"name\":\"a\","
         "\"password\":\"\"}]}]}",
         "sub_size: must be [width, height]"},
        {"{\"devices\":[{\"type\":3,\"address\":\"a\",\"port\":1,\"sub_size\":[704,0],\"users\":[{\"name\":\"a\","
         "\"password\":\"\"}]}]}",
         "sub_size: must be [width, height]"},
    };
    for (const auto& c : cases) {
        // Starts from a filled world, so a refused parse that cleared the device list or added to
        // it shows up as a changed count.
        World w = DemoWorld();
        std::string error;
        EXPECT_FALSE(Parse(c.text, w, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(w.devices.size(), DemoWorld().devices.size()) << "world changed by " << c.text;
    }
}

// Numbers count from 1. {n} is replaced by the plain number and {n:16} by the number padded with
// zeros to 16 digits, so "SITE{n:16}" gives a uid of 20 characters. The address goes up by 1 for
// each device unless address_step says otherwise, and the port stays the same unless port_step is
// given.
TEST(World, ACountedEntryStandsForNumberedDevices) {
    World w;
    std::string error;
    ASSERT_TRUE(Parse(R"({"devices":[
  {"name":"Gate","type":0,"address":"192.0.2.9","port":8000,"users":[{"name":"admin","password":"pw"}]},
  {"name":"Site {n}","type":2,"address":"10.0.0.254","port":6000,"uid":"SITE{n:16}","count":3,
   "users":[{"name":"admin","password":"pw"}],"channels":16,"lan":{"mac":"00-12-34-56-78-ff"}},
  {"name":"Cam {n:3}","type":3,"address":"192.0.2.200","address_step":0,"port":9000,"port_step":10,"count":2,
   "users":[{"name":"admin","password":"pw"}],"lan":true},
  {"name":"One","type":1,"address":"192.0.2.201","port":5000,"count":1,"users":[{"name":"u","password":""}]}
]})",
                      w, error))
        << error;
    struct Want {
        const char* name;
        const char* address;
        int port;
        const char* uid;
    } want[] = {
        {"Gate", "192.0.2.9", 8000, ""},
        {"Site 1", "10.0.0.254", 6000, "SITE0000000000000001"},
        {"Site 2", "10.0.0.255", 6000, "SITE0000000000000002"},
        {"Site 3", "10.0.1.0", 6000, "SITE0000000000000003"},  // across the octet
        {"Cam 001", "192.0.2.200", 9000, ""},
        {"Cam 002", "192.0.2.200", 9010, ""},
        {"One", "192.0.2.201", 5000, ""},
    };
    // One, three, two and one devices make seven. The size must hold before the loop uses the same
    // index for both lists.
    ASSERT_EQ(w.devices.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(w.devices[i].name, want[i].name) << i;
        EXPECT_EQ(w.devices[i].address, want[i].address) << i;
        EXPECT_EQ(w.devices[i].port, want[i].port) << i;
        EXPECT_EQ(w.devices[i].uid, want[i].uid) << i;
    }
    // Index 3 is the last of the three Site devices, so this shows that the final copy still has
    // the entry's shared fields.
    EXPECT_EQ(w.devices[3].channels, 16) << "the rest of the entry in every device";
    EXPECT_EQ(w.devices[3].users[0].password, "pw");

    // Each numbered device answers a search as itself; a MAC the entry gives steps along.
    ASSERT_EQ(w.lan.size(), 5u);
    // The step carries into the next byte: 78-ff is followed by 79-00, then 79-01.
    const std::array<uint8_t, 6> macs[] = {{0x00, 0x12, 0x34, 0x56, 0x78, 0xff},
                                           {0x00, 0x12, 0x34, 0x56, 0x79, 0x00},
                                           {0x00, 0x12, 0x34, 0x56, 0x79, 0x01}};
    for (size_t k = 0; k < 3; ++k) {
        // Gate is device 0 and has no LAN entry, so LAN entry k belongs to expected device k + 1.
        EXPECT_EQ(w.lan[k].name, want[k + 1].name);
        EXPECT_EQ(w.lan[k].uid, want[k + 1].uid);
        EXPECT_EQ(w.lan[k].mac, macs[k]) << k;
    }
    EXPECT_EQ(w.lan[2].ip, (std::array<uint8_t, 4>{10, 0, 1, 0}));
    EXPECT_EQ(w.lan[4].name, "Cam 002");
    EXPECT_EQ(w.lan[4].mediaPort, 9010);
}

// A numbered device that cannot exist refuses the whole text, and the message gives both the
// entry's index and the number at fault.
TEST(World, CountedEntriesThatCannotBeNumberedAreRefused) {
    const std::string users = R"("users":[{"name":"a","password":""}])";
    // Builds a type 2 entry around the fields of a case, so those fields are the only part that
    // varies.
    auto entry = [&](const std::string& fields) { return R"({"type":2,)" + fields + "," + users + "}"; };
    struct Case {
        std::string text;
        const char* reason;
    } cases[] = {
        {entry(R"("address":"10.0.0.1","port":1,"count":0)"), "devices[0].count: must lie in 1..10000"},
        {entry(R"("address":"10.0.0.1","port":1,"count":10001)"), "devices[0].count: must lie in 1..10000"},
        {entry(R"("address":"10.0.0.1","port":1,"count":2,"address_step":-1)"), "devices[0].address_step"},
        {entry(R"("address":"nvr.example","port":1,"count":2)"), "devices[0] (number 2).address: must be an IPv4"},
        {entry(R"("address":"255.255.255.254","port":1,"count":3)"), "devices[0] (number 3).address"},
        {entry(R"("address":"10.0.0.1","port":65530,"port_step":10,"count":2)"),
         "devices[0] (number 2).port: must lie in 1..65535"},
        {entry(R"("address":"10.0.0.1","port":1,"uid":"SAME","count":2)"),
         "devices[0] (number 2): a second device with uid SAME"},
        {entry(R"("address":"10.0.0.1","port":1,"address_step":0,"count":2)"),
         "devices[0] (number 2): a second device at 10.0.0.1:1"},
        {entry(R"("name":")" + std::string(62, 'x') + R"({n}","address":"10.0.0.1","port":1,"count":10)"),
         "devices[0] (number 10).name: longer than 63 bytes"},
        {entry(R"("address":"10.0.0.1","port":1,"count":2,"lan":{"ip":"10.0.0.5:1"})"), "devices[0] (number 1).lan.ip"},
        {entry(R"("address":"10.0.0.1","port":1,"count":6000)") + "," +
             entry(R"("address":"10.1.0.1","port":1,"count":5000)"),
         "devices[1]: more than 10000 devices in the world"},
    };
    for (const auto& c : cases) {
        const std::string text = R"({"devices":[)" + c.text + "]}";
        World w = DemoWorld();
        std::string error;
        EXPECT_FALSE(Parse(text, w, error)) << text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << text << " -> " << error;
        EXPECT_EQ(w.devices.size(), DemoWorld().devices.size()) << "world changed by " << text;
    }
}

// Letters and digits are replaced through the alphabet, while other characters keep their place
// and value, so the length stays the same and unscrambling restores the text.
TEST(World, UidScramblingRoundTripsAndKeepsOtherBytes) {
    const char* alphabet = "MH9ztODV6rgkmwoGKudnlXjy7RUasCNFvSYbhZPW0p28L4fBcqxAI5eTiQ31EJ";
    std::string uid = "AbCd-0123-xyZ_9";
    std::string s = ScrambleUid(uid, alphabet);
    ASSERT_EQ(s.size(), uid.size());
    EXPECT_NE(s, uid);
    EXPECT_EQ(s[4], '-');
    EXPECT_EQ(s[13], '_');
    // Position 5 of the uid is the digit 0, which takes the first character of the alphabet.
    EXPECT_EQ(s[5], 'M');  // '0' is entry 0
    EXPECT_EQ(UnscrambleUid(s, alphabet), uid);
    // An alphabet that is not a permutation of letters and digits is refused.
    EXPECT_EQ(UnscrambleUid(s, "short"), "");
    // This alphabet has the right length, but a dash stands where the letter J was, so checking
    // the length alone would not refuse it.
    EXPECT_EQ(UnscrambleUid(s, "MH9ztODV6rgkmwoGKudnlXjy7RUasCNFvSYbhZPW0p28L4fBcqxAI5eTiQ31E-"), "");
}
