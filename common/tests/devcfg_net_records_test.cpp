// The newer network records: field offsets as the protocol gives them, the slot
// rules of the dial-up texts, the DDNS provider walk and derived hosts, and the
// e-mail choice lists.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "mac_host_cases.inc"
#include "vistrel/devcfg/newer_net_records.h"

using namespace vistrel::devcfg;

namespace {

// The macro below fills the members by position, with the hand-typed numbers first and the
// compiler's second.
struct NetFieldCase {
    const char* name;
    size_t offset, width;          // the protocol's numbers
    size_t realOffset, realWidth;  // the record's
};

#define F(T, m, off, width) \
    { #T "::" #m, off, width, offsetof(T, m), sizeof(T::m) }

// Reserved bytes have no rows, so gaps between rows are expected: NewFtpCfg goes from enable,
// ending at 4, to ftpPort at 10. The size checks in the first test cover the ends of the records.
const NetFieldCase kNetFields[] = {
    F(NewNetCfg, netType, 4, 4),
    F(NewNetCfg, ipAddress, 8, 4),
    F(NewNetCfg, subnetMask, 12, 4),
    F(NewNetCfg, gateway, 16, 4),
    F(NewNetCfg, dns1, 20, 4),
    F(NewNetCfg, dns2, 24, 4),
    F(NewNetCfg, pppoeUser, 28, 132),
    F(NewNetCfg, pppoePassword, 160, 132),
    F(NewNetCfg, modem3gType, 292, 4),
    F(NewNetCfg, wcdmaApn, 296, 24),
    F(NewNetCfg, cdmaApn, 320, 24),
    F(NewNetCfg, wcdmaDial, 344, 8),
    F(NewNetCfg, cdmaDial, 352, 8),
    F(NewNetCfg, wcdmaUser, 360, 33),
    F(NewNetCfg, wcdmaPassword, 393, 33),
    F(NewNetCfg, cdmaUser, 426, 33),
    F(NewNetCfg, cdmaPassword, 459, 33),
    F(NewUpnpCfg, enable, 0, 4),
    F(NewDdnsCfg, enable, 4, 2),
    F(NewDdnsCfg, updatePeriod, 6, 2),
    F(NewDdnsCfg, provider, 8, 4),
    F(NewDdnsCfg, userName, 16, 132),
    F(NewDdnsCfg, password, 148, 132),
    F(NewDdnsCfg, hostName, 280, 260),
    F(NewDdnsCfg, email, 540, 64),
    F(NewDdnsCfg, providers, 604, 32),
    F(NewEmailCfg, smtpPort, 4, 2),
    F(NewEmailCfg, ssl, 6, 2),
    F(NewEmailCfg, smtpServer, 8, 260),
    F(NewEmailCfg, sender, 268, 260),
    F(NewEmailCfg, password, 528, 136),
    F(NewEmailCfg, receiver1, 664, 260),
    F(NewEmailCfg, receiver2, 924, 260),
    F(NewEmailCfg, receiver3, 1184, 260),
    F(NewEmailCfg, attachments, 1444, 4),
    F(NewEmailCfg, captureInterval, 1448, 4),
    F(NewEmailCfg, attachmentChoices, 1452, 16),
    F(NewEmailCfg, intervalChoices, 1468, 16),
    F(NewFtpCfg, enable, 0, 4),
    F(NewFtpCfg, ftpPort, 10, 2),
    F(NewFtpCfg, activeMode, 12, 2),
    F(NewFtpCfg, ftpServer, 16, 64),
    F(NewFtpCfg, userName, 80, 132),
    F(NewFtpCfg, password, 212, 132),
    F(NewFtpCfg, remoteDir, 344, 132),
    F(DdnsTestBlock, one0, 0, 1),
    F(DdnsTestBlock, one1, 1, 1),
    F(DdnsTestBlock, provider, 2, 2),
    F(DdnsTestBlock, userName, 4, 132),
    F(DdnsTestBlock, password, 136, 132),
    F(DdnsTestBlock, hostName, 268, 132),
    F(EmailTestBlock, ssl, 0, 4),
    F(EmailTestBlock, port, 4, 4),
    F(EmailTestBlock, server, 8, 68),
    F(EmailTestBlock, sender, 76, 68),
    F(EmailTestBlock, password, 144, 36),
    F(EmailTestBlock, receiver1, 180, 68),
    F(EmailTestBlock, receiver2, 248, 68),
    F(EmailTestBlock, receiver3, 316, 68),
};

#undef F

// memset also sets the reserved bytes, which the change tests and whole-slot comparisons depend
// on. It suits only plain records without constructors or owning members.
template <class R>
R Filled(uint8_t byte) {
    R r;
    std::memset(&r, byte, sizeof r);
    return r;
}

// The explicit length keeps zeros inside the text; building the string from the pointer alone
// would stop at the first one.
std::string Bytes(const char* p, size_t n) { return std::string(p, n); }

}  // namespace

TEST(NetRecords, FieldsSitWhereTheProtocolPutsThem) {
    for (const NetFieldCase& c : kNetFields) {
        EXPECT_EQ(c.realOffset, c.offset) << c.name;
        EXPECT_EQ(c.realWidth, c.width) << c.name;
    }
    // The field rows cannot show extra bytes at the end of a record. Each size equals the end of
    // the last field, for example 459 + 33 = 492 for NewNetCfg.
    EXPECT_EQ(sizeof(NewNetCfg), 492u);
    EXPECT_EQ(sizeof(NewUpnpCfg), 4u);
    EXPECT_EQ(sizeof(NewDdnsCfg), 636u);
    EXPECT_EQ(sizeof(NewEmailCfg), 1484u);
    EXPECT_EQ(sizeof(NewFtpCfg), 476u);
    EXPECT_EQ(sizeof(DdnsTestBlock), 400u);
    EXPECT_EQ(sizeof(EmailTestBlock), 384u);
}

TEST(NetRecords, SlotRuleWritesTextThenZerosUpToTheCountAndNothingOutsideTheSlot) {
    struct Case {
        const char* name;
        size_t slot, count;
        std::wstring text;
        std::string want;  // the whole slot after the write, over a slot of 'x'
    };
    const std::wstring apn24 = L"internet.example.net.apn";  // 24 bytes
    // Count limits the text and the zero fill, while slot is the room available. A text that fills
    // count gets one more zero only if the slot is longer: 32 in 33 does, 24 in 24 does not. In
    // the last row the final letter takes two bytes, so cutting at 8 would split it; seven bytes
    // and a zero remain.
    const Case cases[] = {
        {"a full APN has no terminator", 24, 24, apn24, "internet.example.net.apn"},
        {"a dial number is cut to 8 bytes", 8, 8, L"123456789012", "12345678"},
        {"short text, zeros up to the count", 33, 32, L"ab", "ab" + std::string(30, '\0') + "x"},
        {"32 bytes in a 33-byte slot end with a zero", 33, 32, std::wstring(32, L'u'), std::string(32, 'u') + '\0'},
        {"32 bytes in a 132-byte slot: byte 32 is zero, the rest kept", 132, 32, std::wstring(32, L'p'),
         std::string(32, 'p') + '\0' + std::string(99, 'x')},
        {"a cut never splits a character", 8, 8, L"1234567\u00C4", std::string("1234567") + '\0'},
    };
    for (const Case& c : cases) {
        // One guard byte on each side of the slot reveals a write that starts too early or runs
        // too far.
        std::vector<char> buf(c.slot + 2, 'x');
        WriteUtf8Slot(buf.data() + 1, c.slot, c.count, c.text);
        EXPECT_EQ(buf.front(), 'x') << c.name;
        EXPECT_EQ(buf.back(), 'x') << c.name;
        EXPECT_EQ(Bytes(buf.data() + 1, c.slot), c.want) << c.name;
    }
}

TEST(NetRecords, ThreeGSetsAreWrittenApartAndAFullApnReadsBackWhole) {
    NewNetCfg cfg = Filled<NewNetCfg>(0);
    const std::wstring apn24 = L"internet.example.net.apn";
    Write3gSet(&cfg, 0, {L"user", L"secret", L"*99#123456789", apn24});
    const NewNetCfg wcdmaOnly = cfg;
    EXPECT_EQ(Read3gSet(cfg, 0).apn, apn24);
    // The dial slot holds 8 bytes, so the 13-character number comes back as its first eight.
    EXPECT_EQ(Read3gSet(cfg, 0).dial, L"*99#1234");
    // cdmaApn starts at 320, exactly where the full, unterminated wcdmaApn ends.
    EXPECT_EQ(Bytes(cfg.cdmaApn, 24), std::string(24, '\0'));  // the APN did not run into the next slot
    Write3gSet(&cfg, 1, {L"c", L"d", L"#777", L"cdma"});
    EXPECT_EQ(Read3gSet(cfg, 0).user, L"user");
    EXPECT_EQ(Read3gSet(cfg, 1).apn, L"cdma");
    EXPECT_TRUE(NetCfgChanged(cfg, wcdmaOnly));
    // An unknown type must neither write to one of the two sets nor fail; reading it gives empty
    // texts.
    Write3gSet(&cfg, 5, {L"z", L"z", L"z", L"z"});  // no set of that type
    EXPECT_EQ(Read3gSet(cfg, 1).user, L"c");
    EXPECT_TRUE(Read3gSet(cfg, 5).user.empty());
}

TEST(NetRecords, ChangeTestsIgnoreReservedBytesAndBytesAfterTheText) {
    NewNetCfg a = Filled<NewNetCfg>(0), b = a;
    b.reserved0[0] = 9;
    b.pppoeUser[40] = 'x';  // after the text's zero
    EXPECT_FALSE(NetCfgChanged(a, b));
    b.dns2[3] = 1;
    EXPECT_TRUE(NetCfgChanged(a, b));

    NewFtpCfg f = Filled<NewFtpCfg>(0), g = f;
    g.reserved4[0] = 1;
    EXPECT_FALSE(FtpCfgChanged(f, g));
    g.activeMode = 1;
    EXPECT_TRUE(FtpCfgChanged(f, g));

    NewDdnsCfg d = Filled<NewDdnsCfg>(0), e = d;
    // The provider list on its own does not count as a change, although it is not a reserved
    // field.
    e.providers[0] = 4;
    EXPECT_FALSE(DdnsCfgChanged(d, e));
    // With 64 bytes and no zero, the comparison has to stop at the width of the slot.
    std::memset(e.email, 'm', sizeof e.email);  // a full e-mail slot has no terminator
    EXPECT_TRUE(DdnsCfgChanged(d, e));
}

TEST(NetRecords, ProviderWalkListsTheFiveKnownCodesInTheDevicesOrder) {
    struct Case {
        const char* name;
        std::vector<uint8_t> providers;
        std::vector<uint8_t> want;
    };
    // Code 7 is not one of the five, so only the 15 in the last byte can be listed, and only if
    // the walk reads all 32 bytes.
    std::vector<uint8_t> full(32, 7);
    full[31] = 15;  // the last byte of a list without terminator
    const Case cases[] = {
        {"none of the five", {1, 2, 3, 6, 12, 16, 200}, {}},
        {"device order, unknown codes skipped", {15, 1, 4, 13, 9, 5, 14}, {15, 4, 13, 5, 14}},
        {"a zero ends the list", {4, 0, 5}, {4}},
        {"32 nonzero codes read to the end", full, {15}},
    };
    for (const Case& c : cases) {
        NewDdnsCfg cfg = Filled<NewDdnsCfg>(0);
        // Bytes after the copied codes stay zero and so end the list. A row may hold at most 32
        // codes, or the copy would leave the field.
        std::memcpy(cfg.providers, c.providers.data(), c.providers.size());
        EXPECT_EQ(ListedDdnsProviders(cfg), c.want) << c.name;
    }
    for (uint8_t code : kDdnsListed) EXPECT_NE(DdnsProviderText(code), nullptr);
    EXPECT_EQ(DdnsProviderText(3), nullptr);
}

TEST(NetRecords, DerivedHostsMatchZlibsChecksumOfTheMacText) {
    for (const MacHostCase& c : kMacHostCases) {
        EXPECT_EQ(MacText(static_cast<const uint8_t*>(c.mac)), c.text);
        // Eight digits and the final zero. The padding in %08lx matters for checksums with leading
        // zeros, because the host text is split after exactly nine characters, the dot included.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08lx", c.checksum);
        const std::string crcHost = DdnsCrcHost(c.mac);
        EXPECT_EQ(crcHost.substr(0, 9), std::string(hex) + ".") << c.text;
        EXPECT_EQ(crcHost.substr(9), DdnsProviderText(kDdnsCrcProvider));
    }
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // The MAC is written in upper case without separators, and each byte keeps two digits, so the
    // leading 0x00 appears as "00".
    EXPECT_EQ(DdnsMacHost(mac), std::string("001A2B3C4D5E.") + DdnsProviderText(kDdnsMacProvider));
}

TEST(NetRecords, EmailChoiceLists) {
    struct Case {
        const char* name;
        std::vector<int8_t> attachments, intervals;
        std::vector<int> wantAttachments, wantIntervals;  // values shown
    };
    // Sixteen nonzero entries fill the whole field, so the list has to end by its length and not
    // by a zero.
    std::vector<int8_t> sixteen(16);
    std::vector<int> sixteenShown;
    for (int i = 0; i < 16; ++i) sixteen[i] = int8_t(i + 1), sixteenShown.push_back(i + 1);
    // A zero counts as a choice only in first place; a later one ends the list, which is why the 5
    // in the first row is not shown.
    const Case cases[] = {
        {"a first 0 is 'no pictures'", {0, 1, 2, 0, 5}, {0}, {kNoPictures, 1, 2}, {0}},
        {"16 entries without terminator", sixteen, sixteen, sixteenShown, sixteenShown},
        {"all zeros give one entry", {}, {}, {kNoPictures}, {0}},
    };
    for (const Case& c : cases) {
        NewEmailCfg cfg = Filled<NewEmailCfg>(0);
        for (size_t i = 0; i < c.attachments.size(); ++i) cfg.attachmentChoices[i] = c.attachments[i];
        for (size_t i = 0; i < c.intervals.size(); ++i) cfg.intervalChoices[i] = c.intervals[i];
        std::vector<int> shown;
        std::vector<ChoiceEntry> list = AttachmentChoiceList(cfg);
        for (size_t i = 0; i < list.size(); ++i) {
            shown.push_back(list[i].value);
            // The two lists use data differently: an attachment entry carries its position, an
            // interval entry its value. Swapping them would select the wrong choice.
            EXPECT_EQ(list[i].data, i) << c.name;  // the position
        }
        EXPECT_EQ(shown, c.wantAttachments) << c.name;
        shown.clear();
        for (const ChoiceEntry& e : IntervalChoiceList(cfg)) {
            shown.push_back(e.value);
            EXPECT_EQ(e.data, uint32_t(e.value)) << c.name;  // the value
        }
        EXPECT_EQ(shown, c.wantIntervals) << c.name;
    }
}

TEST(NetRecords, ReplacedTextsClearTheSlotAndCutOnACharacterBoundary) {
    char slot[132];
    std::memset(slot, 'x', sizeof slot);
    // The limit is 31 bytes, but the whole slot is cleared: 31 letters are followed by 101 zeros,
    // so nothing of the old text remains.
    EXPECT_EQ(ReplaceSlotText(slot, 31, std::wstring(32, L's')), 31u);
    EXPECT_EQ(Bytes(slot, 132), std::string(31, 's') + std::string(101, '\0'));
    // GBK: two bytes per letter, so 31 bytes hold 15 letters.
    EXPECT_EQ(ReplaceSlotText(slot, 31, std::wstring(20, L'\u4E2D'), false), 30u);
    // Fifteen letters fill 30 bytes, and the sixteenth would need bytes 31 and 32, so the result
    // stays one below the limit.
    EXPECT_EQ(ReplaceSlotText(slot, 31, std::wstring(20, L'\u00C4')), 30u);  // UTF-8, two bytes each
}
