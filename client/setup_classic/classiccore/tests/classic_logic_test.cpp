// Version texts, number fields, MAC texts, DDNS blocks, protocols and users.
#include "classic_logic.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vistrel::classic;
using namespace vistrel::devcfg;

namespace {

// Pins the texts and stored values of the setup pages' logic with hand-made records. Most tests
// fill a zeroed record, call one function and compare its result; those for DDNS blocks and users
// also check that neighbouring data stays as it was. Failure cases matter as much as good ones,
// since a refused call must leave the record or the count unchanged.
TEST(ClassicVersions, SoftwareEncoderPanelHardware) {
    ClassicDeviceCfg c{};
    c.softwareVersion1 = 2;
    c.softwareVersion2 = 3;
    c.softwareVersion3 = 41;
    c.softwareBuildYear = 2015;
    c.softwareBuildMonth = 7;
    c.softwareBuildDay = 9;
    EXPECT_EQ(SoftwareVersionText(c), L"V2.3.41 build 20150709");
    c.softwareVersion1 = 0;  // two-number form
    EXPECT_EQ(SoftwareVersionText(c), L"V3.41 build 20150709");

    c.encoderVersion1 = 1;
    c.encoderVersion2 = 6;
    c.encoderBuildMonth = 3;
    c.encoderBuildDay = 1;
    c.encoderBuildYear = 2012;
    EXPECT_EQ(EncoderVersionText(c), L"V1.6 build 120301");
    c.encoderBuildYear = 2016;
    EXPECT_EQ(EncoderVersionText(c), L"V1.6 build 320301");

    c.panelVersion = 7;
    c.hardwareVersion = 0xBEEF;
    EXPECT_EQ(PanelVersionText(c), L"V7");
    EXPECT_EQ(HardwareVersionText(c), L"0xbeef");
}

TEST(ClassicNumbers, DecoderAddressAndPorts) {
    struct Case {
        const wchar_t* text;
        // 65536 is refused instead of being cut to 0, and the twenty nines are refused although
        // they would not fit 64 bits.
        int64_t min, max;
        bool ok;
        uint32_t value;
    } cases[] = {
        {L"300", 0, 65535, true, 300},
        {L"12ab", 0, 65535, true, 12},
        {L"abc", 0, 65535, true, 0},
        {L"70000", 0, 65535, false, 0},
        {L"-1", 0, 65535, false, 0},
        {L"65535", 0, 65535, true, 65535},
        {L"  80", 1, 65535, true, 80},
        {L"", 1, 65535, false, 0},
        {L"0", 1, 65535, false, 0},
        {L"65536", 1, 65535, false, 0},
        {L"99999999999999999999", 0, 65535, false, 0},
    };
    for (const Case& c : cases) {
        // The start value matches no expected number, so a successful call that forgot to store
        // would be noticed.
        uint32_t v = 12345;
        EXPECT_EQ(ParseNumberInRange(c.text, c.min, c.max, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(ClassicCombos, ValuesNoEntryShowsGoBackAsRead) {
    // The entries start at 1: value 5 sits at index 4, 0 lies below the base, and 256 - 1 = 255 is
    // one past the last index, 254.
    EXPECT_EQ(ComboIndexOfBased(5, 1, kDeviceNumbers), 4);
    EXPECT_EQ(ComboIndexOfBased(0, 1, kDeviceNumbers), -1);
    EXPECT_EQ(ComboIndexOfBased(256, 1, kDeviceNumbers), -1);
    EXPECT_EQ(ComboValueBased<uint32_t>(4, 1, 99), 5u);
    // With no selection the value read comes back untouched, even one like 300 that no entry can
    // show.
    EXPECT_EQ(ComboValueBased<uint32_t>(-1, 1, 300), 300u);
    EXPECT_EQ(ComboIndexOf(2, 3), 2);
    EXPECT_EQ(ComboIndexOf(3, 3), -1);
    EXPECT_EQ(ComboValue<uint8_t>(-1, 7), 7);
}

// Upper and lower case digits both pass. The bad texts cover wrong separators, a missing digit
// that shortens the text to 16 characters, a non-hexadecimal last digit and a trailing colon.
TEST(ClassicMac, TextCheck) {
    struct Case {
        const wchar_t* text;
        bool ok;
    } cases[] = {{L"00:00:00:00:00:00", true},  {L"aB:cD:eF:01:23:45", true}, {L"", false},
                 {L"00-11-22-33-44-55", false}, {L"0:11:22:33:44:55", false}, {L"00:11:22:33:44:5g", false},
                 {L"00:11:22:33:44:55:", false}};
    for (const Case& c : cases) EXPECT_EQ(CheckMacText(c.text), c.ok) << c.text;
    // Small bytes show that each is padded to two digits; without the padding the text would fail
    // CheckMacText.
    const uint8_t mac[6] = {0, 0x1a, 0xff, 3, 4, 5};
    EXPECT_EQ(MacText(mac), L"00:1a:ff:03:04:05");
}

TEST(ClassicDdns, EachProviderKeepsItsBlock) {
    DdnsCfg cfg{};
    // The port and the kept byte are set before the stores, so the later checks prove that storing
    // texts does not clear them.
    cfg.providers[1].port = 80;
    cfg.providers[2].kept[0] = 0x5A;
    ASSERT_TRUE(StoreDdnsBlock(cfg, 1, {L"dyn", L"p1", L"a.example", L"srv1"}));
    ASSERT_TRUE(StoreDdnsBlock(cfg, 2, {L"hua", L"p2", L"b.example", L"srv2"}));
    const DdnsTexts one = DdnsBlockTexts(cfg, 1), two = DdnsBlockTexts(cfg, 2);
    EXPECT_EQ(one.user, L"dyn");
    EXPECT_EQ(one.password, L"p1");
    EXPECT_EQ(two.domain, L"b.example");
    EXPECT_EQ(two.server, L"srv2");
    EXPECT_EQ(cfg.providers[1].port, 80u);
    EXPECT_EQ(cfg.providers[2].kept[0], 0x5A);
    // Block 9 is the last one; 10 and past have none.
    EXPECT_TRUE(StoreDdnsBlock(cfg, 9, {L"x", L"", L"", L""}));
    // The snapshot proves that the refused store changed nothing, not even in a neighbouring
    // block.
    DdnsCfg before = cfg;
    EXPECT_FALSE(StoreDdnsBlock(cfg, 10, {L"y", L"", L"", L""}));
    EXPECT_EQ(std::memcmp(&before, &cfg, sizeof cfg), 0);
    EXPECT_EQ(DdnsBlockTexts(cfg, 200).user, L"");
}

TEST(ClassicProtocols, SelectionAndStoredType) {
    PtzProtocolList list{};
    list.count = 2;
    list.entries[0].type = 7;
    list.entries[1].type = 0x1FFFF;  // cut to 16 bits when stored
    list.entries[2].type = 9;        // past the count
    // Type 9 stands in entry 2, but count is 2, so neither the lookup nor the selection of index 2
    // may reach it.
    EXPECT_EQ(ProtocolIndexOf(list, 7), 0);
    EXPECT_EQ(ProtocolIndexOf(list, 9), -1);
    // 0x1FFFF keeps its low 16 bits, 0xFFFF. The next two calls have no valid entry and give back
    // the 5 that was read.
    EXPECT_EQ(ProtocolToStore(list, 1, 5), 0xFFFF);
    EXPECT_EQ(ProtocolToStore(list, -1, 5), 5);
    EXPECT_EQ(ProtocolToStore(list, 2, 5), 5);
    list.count = 100000;  // a device count past the room is held at 200
    EXPECT_EQ(list.Count(), 200u);
}

// The entry starts zeroed and strncpy leaves its last byte alone, so the name stays terminated
// even when cut. The first letter is repeated in the kept bytes to show later that a whole entry
// moved, not just its name.
ClassicUserEntry Named(const char* name) {
    ClassicUserEntry e{};
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.kept775[0] = uint8_t(name[0]);
    return e;
}

TEST(ClassicUsers, AddAndDeleteShift) {
    ClassicUserCfg cfg{};
    size_t count = 0;
    for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(AddUser(cfg, count, Named(n)));
    EXPECT_EQ(count, 3u);

    // Deleting the first moves b and c up and clears entry 2.
    ClassicUserCfg first = cfg;
    // Each deletion works on its own copy of the list and the count, so both start from the same
    // three users.
    size_t n1 = count;
    // User b moves into entry 0 and takes the selection, so the answer is 0 again.
    EXPECT_EQ(DeleteUser(first, n1, 0), 0);
    EXPECT_EQ(n1, 2u);
    EXPECT_STREQ(first.users[0].name, "b");
    EXPECT_STREQ(first.users[1].name, "c");
    EXPECT_EQ(first.users[1].kept775[0], 'c');
    const ClassicUserEntry zero{};
    EXPECT_EQ(std::memcmp(&first.users[2], &zero, sizeof zero), 0);

    // Deleting the last selects the one before; deleting the only one selects none.
    ClassicUserCfg last = cfg;
    size_t n2 = count;
    EXPECT_EQ(DeleteUser(last, n2, 2), 1);
    EXPECT_EQ(std::memcmp(&last.users[2], &zero, sizeof zero), 0);
    size_t one = 1;
    ClassicUserCfg single{};
    single.users[0] = Named("x");
    EXPECT_EQ(DeleteUser(single, one, 0), -1);
    // The first call brought the count to 0, so index 0 is now outside the list.
    EXPECT_EQ(DeleteUser(single, one, 0), -1);  // nothing left to delete

    // A full list refuses another user.
    for (size_t i = count; i < ClassicUserCfg::kMaxUsers; ++i) ASSERT_TRUE(AddUser(cfg, count, Named("z")));
    EXPECT_FALSE(AddUser(cfg, count, Named("y")));
    // The refused add must not raise the count past the room in the array.
    EXPECT_EQ(count, ClassicUserCfg::kMaxUsers);
}

// The two pages differ only at index 14, and index 15 is the first one past the table.
TEST(ClassicBaud, SerialAndDecoderTexts) {
    EXPECT_EQ(SerialBaudText(0), L"50");
    EXPECT_EQ(SerialBaudText(13), L"76800");
    EXPECT_EQ(SerialBaudText(14), L"115.2k");
    EXPECT_EQ(std::wstring(g_BaudRates[14]), L"115200");
    EXPECT_EQ(SerialBaudText(15), L"");
}

}  // namespace
