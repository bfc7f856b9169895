/*
 * Feeds seeded random records and hand-made ones to the network record adapters and compares the
 * resulting members and rebuilt records byte by byte. The tables of offsets and widths state each
 * layout independently of the adapters, and the same tables later tell which bytes the password
 * zeroing must clear. A typical test makes an adapter through the factory table, parses a record,
 * perhaps changes a member, then builds into another buffer. The order matters: a build gives back
 * bytes no member holds, and those come from the earlier parse. Buffers prefilled with 0xEE reveal
 * writes past the end of a record.
 */
#include "vistrel/orxcfg/net_adapters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vistrel/orxcfg/records.h"
#include "vistrel/text_convert.h"

using namespace vistrel::orxcfg;

namespace {

// The standard fixes the output of mt19937 for a given seed, so a failing seed gives the same
// bytes on every run. The cast keeps the low 8 bits of each 32-bit number.
std::vector<uint8_t> RandomRecord(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> r(size);
    for (uint8_t& b : r) b = uint8_t(rng());
    return r;
}

// One row per record size under test. The factory is a plain function pointer, so the lambdas in
// the table can't capture anything.
struct Adapter {
    const char* name;
    size_t size;
    int dialModeAt;  // -1: the layout has no dial mode
    std::unique_ptr<NetBase> (*make)();
};

// The tests pick rows by index: 1 and 2 must stay layouts 2 and 3 for the dial number test, and
// the Case tables further down count on the whole order. The last two rows are the same class on
// either side of firmware 0x30020, where the record grows from 844 to 848 bytes.
const Adapter kAdapters[] = {
    {"layout 1", 484, -1, [] { return std::unique_ptr<NetBase>(new NetVerOne); }},
    {"layout 2", 564, 275, [] { return std::unique_ptr<NetBase>(new NetVerTwo); }},
    {"layout 3", 592, 291, [] { return std::unique_ptr<NetBase>(new NetVerThree); }},
    {"layout 4, 844", 844, 291, [] { return std::unique_ptr<NetBase>(new NetVerFour(5, 0x3001F)); }},
    {"layout 4, 848", 848, 291, [] { return std::unique_ptr<NetBase>(new NetVerFour(5, 0x30020)); }},
};

// Where a member lives in a record: offset and width.
struct Place {
    // More than a label for messages: the password test looks for "password" in it to decide which
    // bytes must be zeroed, so renaming a row can change what is expected there.
    const char* name;
    size_t offset;
    // Width in the record, which can be less than the member's size: layout 1 stores 16 bytes of
    // the 20-byte DDNS user.
    size_t width;
    // Returns an address inside the model it is given, so the result lives no longer than that
    // model.
    const void* (*member)(const NetBase&);
};

// Taking the address of an array member gives the start of the whole array, so one macro serves
// numbers, texts and arrays of texts alike.
#define M(expr) [](const NetBase& b) -> const void* { return &b.expr; }

// The part common to the layouts. The rows follow each other without a gap from 0 to 216, which is
// where the tables for the single layouts begin.
const Place kShared[] = {
    {"IP", 0, 4, M(m_dwIP)},                 {"mask", 4, 4, M(m_dwNetMask)},
    {"gateway", 8, 4, M(m_dwGateway)},       {"MAC", 12, 20, M(m_szMac)},
    {"NTP", 32, 4, M(m_dwNtpServer)},        {"HTTP port", 36, 4, M(m_nHttpPort)},
    {"media port", 40, 4, M(m_nMediaPort)},  {"reserved 1", 44, 8, M(m_byReserved1)},
    {"talk port", 52, 4, M(m_nTalkPort)},    {"IP mode", 56, 1, M(m_byIPMode)},
    {"UPnP", 57, 1, M(m_byUpnp)},            {"reserved 2", 58, 18, M(m_byReserved2)},
    {"sub quality", 76, 68, M(m_nSubQuality)}, {"sub frame rate", 144, 68, M(m_nSubFrameRate)},
    {"DDNS type", 212, 4, M(m_nDdnsType)},
};

// Gapless from 216 to the record's end at 484. There is a single dial user and password here and
// no dial mode, so byte 274 is reserved and "dial on" sits at 275.
const Place kLayout1[] = {
    {"DDNS user", 216, 16, M(m_szDdnsUser)},       {"DDNS password", 232, 8, M(m_szDdnsPassword)},
    {"DDNS host", 240, 32, M(m_szDdnsHost)},       {"DDNS on", 272, 1, M(m_byDdnsEnable)},
    {"mail on", 273, 1, M(m_byEmailEnable)},       {"reserved 3", 274, 1, M(m_byReserved3)},
    {"dial on", 275, 1, M(m_byDialEnable)},        {"dial user 0", 276, 32, M(m_szDialUser[0])},
    {"dial password 0", 308, 16, M(m_szDialPassword[0])}, {"sender", 324, 32, M(m_szMailSender)},
    {"mail password", 356, 16, M(m_szMailPassword)}, {"reserved 4", 372, 32, M(m_byReserved4)},
    {"receiver 1", 404, 32, M(m_szMailReceiver[0])}, {"SMTP server", 436, 32, M(m_szSmtpServer)},
    {"SMTP port", 468, 4, M(m_nSmtpPort)},         {"mobile port", 472, 4, M(m_nMobilePort)},
    {"DNS 1", 476, 4, M(m_dwDns1)},                {"DNS 2", 480, 4, M(m_dwDns2)},
};

// Bytes 276 to 307 are left out on purpose: they hold one dial number whose slot in the model
// depends on the dial mode, so no fixed member can be named for them. A separate test covers them.
const Place kLayout2[] = {
    {"DDNS user", 216, 16, M(m_szDdnsUser)},       {"DDNS password", 232, 8, M(m_szDdnsPassword)},
    {"DDNS host", 240, 32, M(m_szDdnsHost)},       {"DDNS on", 272, 1, M(m_byDdnsEnable)},
    {"mail on", 273, 1, M(m_byEmailEnable)},       {"dial on", 274, 1, M(m_byDialEnable)},
    {"dial mode", 275, 1, M(m_byDialMode)},        {"dial user 0", 308, 32, M(m_szDialUser[0])},
    {"dial user 1", 340, 32, M(m_szDialUser[1])},  {"dial password 0", 372, 16, M(m_szDialPassword[0])},
    {"dial password 1", 388, 16, M(m_szDialPassword[1])}, {"sender", 404, 32, M(m_szMailSender)},
    {"mail password", 436, 16, M(m_szMailPassword)}, {"reserved 4", 452, 32, M(m_byReserved4)},
    {"receiver 1", 484, 32, M(m_szMailReceiver[0])}, {"SMTP server", 516, 32, M(m_szSmtpServer)},
    {"SMTP port", 548, 4, M(m_nSmtpPort)},         {"mobile port", 552, 4, M(m_nMobilePort)},
    {"DNS 1", 556, 4, M(m_dwDns1)},                {"DNS 2", 560, 4, M(m_dwDns2)},
};

// Same order of fields as layout 2, but the DDNS user and the passwords are 20 bytes wide, which
// moves what follows. The unlisted dial number is at 292 to 323.
const Place kLayout3[] = {
    {"DDNS user", 216, 20, M(m_szDdnsUser)},       {"DDNS password", 236, 20, M(m_szDdnsPassword)},
    {"DDNS host", 256, 32, M(m_szDdnsHost)},       {"DDNS on", 288, 1, M(m_byDdnsEnable)},
    {"mail on", 289, 1, M(m_byEmailEnable)},       {"dial on", 290, 1, M(m_byDialEnable)},
    {"dial mode", 291, 1, M(m_byDialMode)},        {"dial user 0", 324, 32, M(m_szDialUser[0])},
    {"dial user 1", 356, 32, M(m_szDialUser[1])},  {"dial password 0", 388, 20, M(m_szDialPassword[0])},
    {"dial password 1", 408, 20, M(m_szDialPassword[1])}, {"sender", 428, 32, M(m_szMailSender)},
    {"mail password", 460, 20, M(m_szMailPassword)}, {"reserved 4", 480, 32, M(m_byReserved4)},
    {"receiver 1", 512, 32, M(m_szMailReceiver[0])}, {"SMTP server", 544, 32, M(m_szSmtpServer)},
    {"SMTP port", 576, 4, M(m_nSmtpPort)},         {"mobile port", 580, 4, M(m_nMobilePort)},
    {"DNS 1", 584, 4, M(m_dwDns1)},                {"DNS 2", 588, 4, M(m_dwDns2)},
};

// All three slots travel here, so each group is compared in one piece: 3 x 32 = 96 bytes of
// numbers and of users, 3 x 20 = 60 of passwords. The table stops at 804 because what follows
// depends on the firmware.
const Place kLayout4[] = {
    {"DDNS user", 216, 20, M(m_szDdnsUser)},       {"DDNS password", 236, 20, M(m_szDdnsPassword)},
    {"DDNS host", 256, 32, M(m_szDdnsHost)},       {"DDNS on", 288, 1, M(m_byDdnsEnable)},
    {"mail on", 289, 1, M(m_byEmailEnable)},       {"dial on", 290, 1, M(m_byDialEnable)},
    {"dial mode", 291, 1, M(m_byDialMode)},        {"dial numbers", 292, 96, M(m_szDialNumber)},
    {"dial users", 388, 96, M(m_szDialUser)},      {"dial passwords", 484, 60, M(m_szDialPassword)},
    {"APN", 544, 32, M(m_szApn)},                  {"sender", 576, 32, M(m_szMailSender)},
    {"mail password", 608, 20, M(m_szMailPassword)}, {"reserved 4", 628, 32, M(m_byReserved4)},
    {"receivers", 660, 96, M(m_szMailReceiver)},   {"SMTP server", 756, 32, M(m_szSmtpServer)},
    {"SMTP port", 788, 4, M(m_nSmtpPort)},         {"mobile port", 792, 4, M(m_nMobilePort)},
    {"DNS 1", 796, 4, M(m_dwDns1)},                {"DNS 2", 800, 4, M(m_dwDns2)},
};

// Kept apart from the table above because the 844-byte variant leaves both members alone, even
// though offset 839 lies inside its record.
const Place kLayout4Mail[] = {
    {"mail interval", 804, 2, M(m_wMailInterval)}, {"reserved 5", 839, 1, M(m_byReserved5)},
};

#undef M

// Members are compared as the bytes they hold (little-endian numbers).
template <size_t N>
void ExpectPlaces(const NetBase& model, const std::vector<uint8_t>& record, const Place (&places)[N],
                  const char* layout) {
    // Only the layout's width is compared, so whatever a wider member holds behind it goes
    // unchecked here. The record must reach to offset + width of the last row.
    for (const Place& p : places)
        EXPECT_EQ(std::memcmp(p.member(model), &record[p.offset], p.width), 0) << layout << ": " << p.name;
}

}  // namespace

// Random bytes also fill the reserved areas and leave texts without a terminator, so equality
// demands that a build neither tidies up texts nor drops bytes that have no member.
TEST(NetAdapters, ParseThenBuildGivesBackRandomRecordsByteForByte) {
    for (const Adapter& a : kAdapters) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            std::vector<uint8_t> record = RandomRecord(a.size, seed);
            // A random mode byte is mostly beyond the three slots, so odd seeds force a valid one:
            // seed 1 gives 1, seed 3 gives 0, seed 5 gives 2. Even seeds keep the random byte.
            if (a.dialModeAt >= 0 && seed % 2) record[a.dialModeAt] = uint8_t(seed % 3);
            auto model = a.make();
            EXPECT_EQ(model->RecordSize(), a.size) << a.name;
            // As long as the longest layout, so for the shorter ones there are filler bytes left
            // behind the record in which an overrun would show.
            std::vector<uint8_t> buffer(848, 0xEE);
            model->ParseRecord(record.data(), record.size());
            ASSERT_EQ(model->BuildRecord(buffer.data(), buffer.size()), a.size) << a.name;
            EXPECT_TRUE(std::equal(record.begin(), record.end(), buffer.begin())) << a.name << " seed " << seed;
            for (size_t i = a.size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << a.name << " " << i;
        }
    }
}

TEST(NetAdapters, MembersComeFromTheirLayoutsOffsets) {
    // A pointer with a count, since the tables differ in length and can't share one array type.
    // ExpectPlaces needs the real array and therefore serves the shared table only.
    struct Case { size_t adapter; const Place* places; size_t count; };
    const Case cases[] = {{0, kLayout1, std::size(kLayout1)}, {1, kLayout2, std::size(kLayout2)},
                          {2, kLayout3, std::size(kLayout3)}, {3, kLayout4, std::size(kLayout4)},
                          {4, kLayout4, std::size(kLayout4)}};
    for (const Case& c : cases) {
        const Adapter& a = kAdapters[c.adapter];
        std::vector<uint8_t> record = RandomRecord(a.size, 99);
        // Fixes the mode on an existing slot, so this test doesn't depend on how a mode out of
        // range is treated.
        if (a.dialModeAt >= 0) record[a.dialModeAt] = 1;
        auto model = a.make();
        model->ParseRecord(record.data(), record.size());
        ExpectPlaces(*model, record, kShared, a.name);
        for (size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(std::memcmp(c.places[i].member(*model), &record[c.places[i].offset], c.places[i].width), 0)
                << a.name << ": " << c.places[i].name;
    }
}

// A parse writes the layout's width and leaves the rest of the member as it was. The 'x' and 'y'
// fill makes that visible: 16 of 20 bytes change in the user, 8 of 20 in the password.
TEST(NetAdapters, NarrowTextsFillTheFrontOfTheMember) {
    NetVerOne model;
    std::memset(model.m_szDdnsUser, 'x', sizeof model.m_szDdnsUser);
    std::memset(model.m_szDdnsPassword, 'y', sizeof model.m_szDdnsPassword);
    std::vector<uint8_t> record(484, 0);
    std::memcpy(&record[216], "user", 4);
    model.ParseRecord(record.data(), record.size());
    EXPECT_EQ(std::string(model.m_szDdnsUser, 20), std::string("user") + std::string(12, '\0') + "xxxx");
    EXPECT_EQ(std::string(model.m_szDdnsPassword, 20), std::string(8, '\0') + std::string(12, 'y'));
    // Read back within the layout's width, the stale tail is not part of the text.
    EXPECT_EQ(model.GetText(model.m_szDdnsUser), L"user");
    // Eight characters fill the width with no room for a terminator, and the next byte in the
    // member is a stale 'y'. GetText has to stop at the layout's width instead of searching for a
    // zero.
    std::memcpy(&record[232], "12345678", 8);
    model.ParseRecord(record.data(), record.size());
    EXPECT_EQ(model.GetText(model.m_szDdnsPassword), L"12345678");
    EXPECT_EQ(model.GetText(model.m_szApn), L"");  // not in layout 1: the member as it is
}

TEST(NetAdapters, LayoutsTwoAndThreeHoldTheDialNumberOfTheirMode) {
    for (size_t which : {1, 2}) {
        const Adapter& a = kAdapters[which];
        // The number field starts right behind the dial mode byte: 275 + 1 = 276 and 291 + 1 =
        // 292.
        const size_t numberAt = which == 1 ? 276 : 292;
        std::vector<uint8_t> record = RandomRecord(a.size, 3);
        record[a.dialModeAt] = 1;
        // Clears the random bytes first, so the four characters copied next are followed by zeros
        // and can be compared as a C string.
        std::memset(&record[numberAt], 0, 32);
        std::memcpy(&record[numberAt], "#777", 4);
        auto model = a.make();
        // Five bytes, to include the terminator. Slot 0 is set before the parse because a record
        // with mode 1 must fill slot 1 and leave this one as it is.
        std::memcpy(model->m_szDialNumber[0], "*99#", 5);
        model->ParseRecord(record.data(), record.size());
        EXPECT_STREQ(model->m_szDialNumber[1], "#777") << a.name;
        EXPECT_STREQ(model->m_szDialNumber[0], "*99#") << a.name;

        // The mode at the time of the build selects the slot, not the one that was parsed, so the
        // field now has to carry "*99#" from slot 0.
        model->m_byDialMode = 0;
        std::vector<uint8_t> built(a.size);
        model->BuildRecord(built.data(), built.size());
        EXPECT_EQ(built[a.dialModeAt], 0) << a.name;
        const std::string number(reinterpret_cast<char*>(&built[numberAt]), 32);
        EXPECT_EQ(number, std::string("*99#") + std::string(28, '\0')) << a.name;
    }
}

// The model has slots 0 to 2, so 3 is the first mode outside them and 255 the largest the byte can
// hold. Using such a mode as an index would reach past the array.
TEST(NetAdapters, ADialModeBeyondTheSlotsLeavesThemAloneAndBuildsBackAsRead) {
    for (const Adapter& a : kAdapters) {
        if (a.dialModeAt < 0) continue;
        for (uint8_t mode : {3, 200, 255}) {
            std::vector<uint8_t> record = RandomRecord(a.size, mode);
            record[a.dialModeAt] = mode;
            auto model = a.make();
            for (auto& slot : model->m_szDialNumber) std::memcpy(slot, "kept", 5);
            model->ParseRecord(record.data(), record.size());
            EXPECT_EQ(model->m_byDialMode, mode);
            // Layout 4 carries all three numbers whatever the mode says, so there the slots are
            // overwritten with the record's bytes.
            if (a.size < 844) {
                for (auto& slot : model->m_szDialNumber) EXPECT_STREQ(slot, "kept") << a.name;
            }
            // The record's 32 number bytes reached no slot in layouts 2 and 3, yet they must
            // reappear, so the build has to leave that field as it was parsed.
            std::vector<uint8_t> built(a.size);
            model->BuildRecord(built.data(), built.size());
            EXPECT_EQ(built, record) << a.name << " mode " << int(mode);
        }
    }
}

TEST(NetAdapters, TheMailIntervalTravelsOnlyFromFirmware0x30020) {
    std::vector<uint8_t> record = RandomRecord(848, 5);
    // Low byte first: 0x2C + 0x01 * 256 = 44 + 256 = 300.
    record[804] = 0x2C;  // 300 seconds
    record[805] = 0x01;
    record[839] = 0x5A;

    // One below the threshold. Both members get values that differ from the record, so a parse
    // that touched them would be noticed.
    NetVerFour older(1, 0x3001F);
    older.m_wMailInterval = 1234;
    older.m_byReserved5 = 9;
    older.ParseRecord(record.data(), record.size());
    EXPECT_EQ(older.m_wMailInterval, 1234);
    EXPECT_EQ(older.m_byReserved5, 9);
    // A change made after the parse must not reach the record either: bytes 804 and 805 still have
    // to read 300, not 60.
    older.m_wMailInterval = 60;
    std::vector<uint8_t> built(848, 0xEE);
    EXPECT_EQ(older.BuildRecord(built.data(), built.size()), 844u);
    EXPECT_TRUE(std::equal(record.begin(), record.begin() + 844, built.begin()));  // 804 as read
    EXPECT_EQ(built[844], 0xEE);

    NetVerFour newer(1, 0x30020);
    newer.ParseRecord(record.data(), record.size());
    EXPECT_EQ(newer.m_wMailInterval, 300);
    EXPECT_EQ(newer.m_byReserved5, 0x5A);
    // 600 is 0x0258, hence 0x58 at 804 and 0x02 at 805. Byte 839 comes along unchanged from the
    // parse.
    newer.m_wMailInterval = 600;
    newer.BuildRecord(built.data(), built.size());
    EXPECT_EQ(built[804], 0x58);
    EXPECT_EQ(built[805], 0x02);
    EXPECT_EQ(built[839], 0x5A);
    ExpectPlaces(newer, built, kLayout4Mail, "layout 4, 848");
}

// An 808-byte answer still includes the interval at 804 and 805, while reserved byte 839 falls
// into the zeros behind it. The adapter is handed all 848 bytes and can't tell where the answer
// ended.
TEST(NetAdapters, AShortAnswerInTheZeroedBufferKeepsTheIntervalAt804) {
    std::vector<uint8_t> buffer(848, 0);
    const std::vector<uint8_t> answer = RandomRecord(808, 11);
    std::copy(answer.begin(), answer.end(), buffer.begin());
    NetVerFour model(1, 0x30020);
    model.ParseRecord(buffer.data(), buffer.size());
    const uint16_t interval = uint16_t(answer[804] | answer[805] << 8);
    EXPECT_EQ(model.m_wMailInterval, interval);
    EXPECT_EQ(model.m_byReserved5, 0);
    std::vector<uint8_t> built(848, 0xEE);
    ASSERT_EQ(model.BuildRecord(built.data(), built.size()), 848u);
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), built.begin()));  // the 808 bytes that are sent
    for (size_t i = 808; i < 848; ++i) EXPECT_EQ(built[i], 0) << i;

    // A parse of fewer bytes than the layout reads zeros past them.
    NetVerFour cut(1, 0x30020);
    // The vector holds 808 bytes but 803 are announced, which ends just before the interval. The
    // zero shows that the given size counts, not what lies in memory behind it.
    cut.ParseRecord(answer.data(), 803);
    EXPECT_EQ(cut.m_wMailInterval, 0);
}

TEST(NetAdapters, TextsAreCutToTheLayoutsWidthOfTheMember) {
    const std::wstring chinese = L"\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587\u4e2d";  // 11 x 2 bytes
    // The width is what TextWidth should report, with 0 for a member the layout doesn't carry; the
    // size is that of the member itself.
    struct Case { size_t adapter; char* (*member)(NetBase&); size_t width, size; };
    const Case cases[] = {
        {0, [](NetBase& b) { return b.m_szDdnsPassword; }, 8, 20},
        {1, [](NetBase& b) { return b.m_szDdnsUser; }, 16, 20},
        {3, [](NetBase& b) { return b.m_szDdnsPassword; }, 20, 20},
        {1, [](NetBase& b) { return b.m_szDialNumber[2]; }, 32, 32},
        {0, [](NetBase& b) { return b.m_szApn; }, 0, 32},  // layout 1 has no APN: the member's size
        {3, [](NetBase& b) { return b.m_szApn; }, 32, 32},
    };
    for (const Case& c : cases) {
        auto model = kAdapters[c.adapter].make();
        char* member = c.member(*model);
        EXPECT_EQ(model->TextWidth(member), c.width) << kAdapters[c.adapter].name;
        // Fills the member so that leftovers show: SetText must clear everything behind the text
        // up to the member's size, not merely up to the layout's width.
        std::memset(member, 'z', c.size);
        model->SetText(member, c.size, chinese);
        const size_t room = c.width ? c.width : c.size;
        // Rounds down to whole two-byte characters and stops at the text's 22 bytes. A room of 8
        // takes 4 characters, 20 takes 10, and 32 takes all 11. A text that fills the room gets no
        // terminator.
        const size_t bytes = std::min<size_t>(room / 2 * 2, 22);
        std::string expected = vistrel::WideToGbk(chinese).substr(0, bytes);
        expected.resize(c.size, '\0');
        EXPECT_EQ(std::string(member, c.size), expected) << kAdapters[c.adapter].name;
    }
}

TEST(NetAdapters, BuildIntoATooSmallBufferWritesNothing) {
    NetVerThree model;
    // One byte less than the 592 that layout 3 needs. The build must refuse before its first
    // write, not stop halfway.
    std::vector<uint8_t> small(591, 0xEE);
    EXPECT_EQ(model.BuildRecord(small.data(), small.size()), 0u);
    EXPECT_EQ(model.BuildRecord(nullptr, 848), 0u);
    for (uint8_t b : small) ASSERT_EQ(b, 0xEE);
    // A null pointer counts as empty input even though a size is given with it.
    model.ParseRecord(nullptr, 592);  // reads as all zeros
    EXPECT_EQ(model.m_nHttpPort, 0u);
}

// What a log shows of a record: every password of the layout zeroed, every other byte as it
// was; the user record's eight-byte passwords likewise; sizes that tell no layout refused.
TEST(NetAdapters, PasswordsAreZeroedInEveryLayoutAndTheUserRecord) {
    struct Case { size_t adapter; const Place* places; size_t count; };
    const Case cases[] = {{0, kLayout1, std::size(kLayout1)}, {1, kLayout2, std::size(kLayout2)},
                          {2, kLayout3, std::size(kLayout3)}, {3, kLayout4, std::size(kLayout4)},
                          {4, kLayout4, std::size(kLayout4)}};
    for (const Case& c : cases) {
        const Adapter& a = kAdapters[c.adapter];
        const std::vector<uint8_t> record = RandomRecord(a.size, 7);
        std::vector<uint8_t> expect = record;
        // Only the layout's own table is searched, as the shared part up to 216 has no password
        // row. Layout 4 has three such rows, one of them covering all three dial passwords.
        for (size_t i = 0; i < c.count; ++i)
            if (std::string(c.places[i].name).find("password") != std::string::npos)
                std::fill_n(expect.begin() + c.places[i].offset, c.places[i].width, 0);
        std::vector<uint8_t> shown = record;
        // No adapter or firmware is passed, so the layout must be worked out from the record's
        // size alone.
        ASSERT_TRUE(ZeroOrxPasswords(ORX_NETCFG, shown.data(), shown.size())) << a.name;
        EXPECT_EQ(shown, expect) << a.name;
    }
    for (size_t size : {808u, 840u}) {  // the shorter answers of layout 4
        std::vector<uint8_t> shown = RandomRecord(size, 8);
        ASSERT_TRUE(ZeroOrxPasswords(ORX_NETCFG, shown.data(), size)) << size;
        // Bytes 608 to 627 are the mail password in layout 4's table.
        EXPECT_EQ(std::count(shown.begin() + 608, shown.begin() + 628, 0), 20) << "mail password, " << size;
    }
    // Just under layout 1, between layout 3 and the shortest accepted answer of layout 4, and just
    // over the longest; also no bytes at all. A refused record must come back unchanged.
    for (size_t size : {0u, 483u, 600u, 849u}) {
        std::vector<uint8_t> record = RandomRecord(size, 9), shown = record;
        EXPECT_FALSE(ZeroOrxPasswords(ORX_NETCFG, shown.data(), size)) << size;
        EXPECT_EQ(shown, record) << size;
    }

    const std::vector<uint8_t> users = RandomRecord(kOrxUserCfgSize, 10);
    std::vector<uint8_t> shown = users;
    ASSERT_TRUE(ZeroOrxPasswords(ORX_USERCFG, shown.data(), shown.size()));
    // Entries are 48 bytes long with the password at 12 to 19 of each. Byte 60 is 48 + 12, so it
    // opens the second entry's password and must be 0.
    for (size_t i = 0; i < users.size(); ++i)
        EXPECT_EQ(shown[i], i % 48 >= 12 && i % 48 < 20 ? 0 : users[i]) << "byte " << i;
    // One complete entry is still refused, since the size has to be that of the whole user record.
    std::vector<uint8_t> shortUsers(users.begin(), users.begin() + 48);
    EXPECT_FALSE(ZeroOrxPasswords(ORX_USERCFG, shortUsers.data(), shortUsers.size()));

    std::vector<uint8_t> display = RandomRecord(kOrxDisplayCfgSize, 11), shownDisplay = display;
    // True means that the kind and size were recognised, not that anything was zeroed.
    EXPECT_TRUE(ZeroOrxPasswords(ORX_DISPLAYCFG, shownDisplay.data(), shownDisplay.size()));
    EXPECT_EQ(shownDisplay, display) << "no password in it";
}
