/*
 * Runs the dialog rules without a window, mostly from tables of inputs and expected results, so a
 * failed row names its case or its values. UID keys go one at a time through TypeInto, which feeds
 * each result of FormatUid back in as the field for the next key. Search records are built byte by
 * byte by Record, then taken through ReadSearchRecord, SearchRowTexts, WideToGbk and ExportLine,
 * the last result being compared with a golden file. Where a rule has several checks, the rows
 * break more than one field at once to prove which check comes first.
 */
#include "device_dialog_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "vistrel/bytes.h"
#include "vistrel/text_convert.h"

using namespace vistrel::devdlg;

namespace {

// Types text one character at a time at the caret, as the edit would, running the
// formatter after each change; "\b" is Backspace.
UidFormat TypeInto(UidFormat field, const std::wstring& keys) {
    for (wchar_t k : keys) {
        std::wstring raw = field.text;
        int caret = field.caret;
        bool backspace = k == L'\b';
        if (backspace) {
            // Nothing stands before the caret, so the text does not change and the formatter is
            // not run; caret - 1 would also turn into a huge position and make erase throw.
            if (caret == 0) continue;
            raw.erase(size_t(caret - 1), 1);
            --caret;
        } else {
            // Twenty characters make six full groups and a rest of two, which takes six dashes: 20
            // + 6 = 26. The length is tested before the key goes in, so a full field swallows the
            // key.
            if (raw.size() >= 26) continue;  // the edit's limit
            raw.insert(size_t(caret), 1, k);
            ++caret;
        }
        // The formatted text and caret are the start for the next key, so a caret that is off by
        // one puts the following letters in the wrong place and shows in the text too.
        field = FormatUid(raw, caret, backspace);
    }
    return field;
}

}  // namespace

// For "abcd" and two Backspaces the field goes "abc-d", "abc-", "abc": the dash comes with the
// fourth letter and needs its own Backspace. For X typed at caret 1 of "abc-def" the raw text is
// "aXbc-def" with caret 2; regrouping gives "aXb-cde-f" and the caret stays at 2, behind the X.
TEST(UidFormatter, TypingAndEditing) {
    struct Case {
        const char* name;
        std::wstring start;
        int caret;
        std::wstring keys;
        std::wstring text;
        int caretAfter;
    } cases[] = {
        {"twenty characters give twenty-six", L"", 0, L"ABCDEFGHIJKLMNOPQRST", L"ABC-DEF-GHI-JKL-MNO-PQR-ST", 26},
        {"a twenty-first is refused by the limit", L"", 0, L"ABCDEFGHIJKLMNOPQRSTU", L"ABC-DEF-GHI-JKL-MNO-PQR-ST", 26},
        {"case stays as typed", L"", 0, L"aBc1d", L"aBc-1d", 6},
        {"backspace never re-inserts a dash", L"", 0, L"abcd\b\b", L"abc", 3},
        {"backspace leaves the dash it reaches", L"", 0, L"abcd\b", L"abc-", 4},
        {"a dash typed inside a group goes, the caret behind the last letter", L"", 0, L"ab-", L"ab", 2},
        {"a dash at a group's end stays", L"", 0, L"abc-d", L"abc-d", 5},
        {"other characters are dropped", L"", 0, L"a!b c", L"abc", 3},
        {"typing in the middle keeps the caret behind the typed letter", L"abc-def", 1, L"X", L"aXb-cde-f", 2},
        {"a dash typed in the middle of a group", L"abc-def", 5, L"-", L"abc-def", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UidFormat r = TypeInto({c.start, c.caret}, c.keys);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.caret, c.caretAfter);
    }
}

// Both dashes of "ab--c" stand inside an unfinished group and go, while in "abc--d" the first one
// closes a full group and stays. A dash at the very start has no group before it and goes as well.
TEST(UidFormatter, RunsOfDashesAndStripping) {
    EXPECT_EQ(FormatUid(L"ab--c", 5, false).text, L"abc");
    EXPECT_EQ(FormatUid(L"abc--d", 6, false).text, L"abc-d");
    EXPECT_EQ(FormatUid(L"-", 1, false).text, L"");
    EXPECT_EQ(FormatUid(L"a-b-", 4, true).text, L"a-b-");  // Backspace copies as it stands
    EXPECT_EQ(StripUidDashes(L"ABC-DEF-GHI-JKL-MNO-PQR-ST"), L"ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(StripUidDashes(L"--"), L"");
}

// Reading sets no port range: 65536 is read as it is, and CheckDeviceEntry refuses it later. A
// number too large for 32 bits stops at 0xFFFFFFFF, the same value that "-1" wraps to.
TEST(DeviceDialog, PortReading) {
    struct Case {
        const wchar_t* text;
        bool ok;
        uint32_t port;
    } cases[] = {
        {L"9000", true, 9000},   {L" 65535", true, 65535},
        {L"65536", true, 65536}, {L"-1", true, 0xFFFFFFFFu},
        {L"+80", true, 80},      {L"80x", true, 80},
        {L"", false, 0},         {L"x80", false, 0},
        {L"-", false, 0},        {L"99999999999", true, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        uint32_t port = 7;
        EXPECT_EQ(ParsePort(c.text, &port), c.ok) << c.text;
        // The port is compared only after a successful read; what a refused text leaves in it is
        // not laid down here.
        if (c.ok) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// The rows fix the order name, address, port or UID, login name, password. "name empty" also
// clears the address and must give 342, not 346; the address of 32 units comes with port 70000 and
// must give 27 and 504, not 345. With login type 1 the address and port are passed over and the
// UID is asked for instead.
TEST(DeviceDialog, OkChecksInTheirOrder) {
    // A complete entry of login type 0 that passes all checks, so a refusal can come only from
    // what a case edits.
    DeviceEntry ok;
    ok.name = L"Gate";
    ok.address = L"192.0.2.7";
    ok.port = 9000;
    ok.loginName = L"admin";
    ok.password = L"pw";
    struct Case {
        const char* name;
        // The lambdas capture nothing, which lets them convert to a plain function pointer. The
        // camera sign beyond 16 bits takes two UTF-16 units, so 30 letters and that sign make 32,
        // one more than the record holds.
        void (*edit)(DeviceEntry&);
        Refusal expected;
    } cases[] = {
        {"accepted", [](DeviceEntry&) {}, {}},
        {"name empty", [](DeviceEntry& e) { e.name.clear(), e.address.clear(); }, {342}},
        {"name quote", [](DeviceEntry& e) { e.name = L"a'b", e.address.clear(); }, {344}},
        {"address empty for IP", [](DeviceEntry& e) { e.address.clear(), e.port = 70000; }, {346}},
        {"address quote", [](DeviceEntry& e) { e.address = L"1'2", e.port = 70000; }, {343}},
        {"port 65535", [](DeviceEntry& e) { e.port = 65535; }, {}},
        {"port 65536", [](DeviceEntry& e) { e.port = 65536, e.loginName.clear(); }, {345}},
        {"port -1", [](DeviceEntry& e) { e.port = 0xFFFFFFFFu; }, {345}},
        {"TUTK with 65536, no address",
         [](DeviceEntry& e) { e.loginType = 1, e.port = 65536, e.address.clear(), e.uidField = L"ABC"; },
         {}},
        {"TUTK -1", [](DeviceEntry& e) { e.loginType = 1, e.port = 0xFFFFFFFFu, e.uidField = L"A"; }, {}},
        {"TUTK without UID", [](DeviceEntry& e) { e.loginType = 1, e.loginName.clear(); }, {350}},
        {"login name empty", [](DeviceEntry& e) { e.loginName.clear(), e.password = L"'"; }, {333}},
        {"login name quote", [](DeviceEntry& e) { e.loginName = L"o'k", e.password = L"'"; }, {30, 918, false}},
        {"password quote", [](DeviceEntry& e) { e.password = L"p'w"; }, {31, 918, true}},
        {"password empty", [](DeviceEntry& e) { e.password.clear(); }, {}},
        {"host name passes", [](DeviceEntry& e) { e.address = L"camera.example"; }, {}},
        {"address of 31", [](DeviceEntry& e) { e.address = std::wstring(31, L'\x76D1'); }, {}},
        {"address of 32", [](DeviceEntry& e) { e.address.assign(32, L'a'), e.port = 70000; }, {27, 504, true}},
        {"a character beyond 16 bits counts two",
         [](DeviceEntry& e) { e.address = std::wstring(30, L'a') + vistrel::Utf8ToWide("\xF0\x9F\x93\xB7"); },
         {27, 504, true}},
        {"TUTK: the address does not count",
         [](DeviceEntry& e) { e.loginType = 1, e.address.assign(64, L'a'), e.uidField = L"A"; },
         {}},
    };
    for (const Case& c : cases) {
        // Each case edits its own copy; otherwise the faults of earlier rows would add up and hide
        // later ones.
        DeviceEntry e = ok;
        c.edit(e);
        Refusal r = CheckDeviceEntry(e);
        EXPECT_EQ(r.first, c.expected.first) << c.name;
        EXPECT_EQ(r.second, c.expected.second) << c.name;
        EXPECT_EQ(r.spaced, c.expected.spaced) << c.name;
    }
}

// Each login type compares only its own fields: a new UID is no change for type 0, and a new port
// or address is none for type 1. A change of the type itself always counts.
TEST(DeviceDialog, ConnectionChanges) {
    struct Case {
        const char* name;
        DeviceReach before, after;
        bool changed;
    } cases[] = {
        {"same address", {0, 80, L"a", L"U1"}, {0, 80, L"a", L"U2"}, false},
        {"port", {0, 80, L"a", L""}, {0, 81, L"a", L""}, true},
        {"address, exact comparison", {0, 80, L"a", L""}, {0, 80, L"A", L""}, true},
        {"login type", {0, 80, L"a", L""}, {1, 80, L"a", L""}, true},
        {"TUTK: port and address do not count", {1, 80, L"a", L"U1"}, {1, 81, L"b", L"U1"}, false},
        {"TUTK: another UID", {1, 80, L"a", L"U1"}, {1, 80, L"a", L"U2"}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ConnectionChanged(c.before, c.after), c.changed) << c.name;
}

namespace {

// Lays out a search record by offset: name 0, channels 36, media port 38, web port 40, address 44,
// MAC 60, UID 66. The copies are not bounded, so callers keep the name to 36 bytes and the UID to
// 20; a longer text would run into the bytes behind its field.
std::vector<uint8_t> Record(const std::string& name, uint16_t channels, std::array<uint8_t, 4> ip,
                            const std::string& uid) {
    // The zero fill ends a name or UID that is shorter than its field.
    std::vector<uint8_t> r(kSearchRecordSize, 0);
    std::memcpy(r.data(), name.data(), name.size());
    vistrel::StoreU16(r.data() + 36, channels);
    vistrel::StoreU16(r.data() + 38, 6000);
    vistrel::StoreU16(r.data() + 40, 80);
    std::memcpy(r.data() + 44, ip.data(), 4);
    const uint8_t mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    std::memcpy(r.data() + 60, mac, 6);
    std::memcpy(r.data() + 66, uid.data(), uid.size());
    return r;
}

}  // namespace

TEST(SearchRecord, FieldsAreReadBounded) {
    // Name and UID fill their whole fields: no terminating zero, the next field's byte is not taken.
    auto r = Record(std::string(36, 'N'), 0x0102, {192, 168, 1, 20}, std::string(20, 'U'));
    r[86] = 'X';  // the byte behind the UID field
    FoundDevice d;
    ASSERT_TRUE(ReadSearchRecord(r.data(), r.size(), &d));
    // Without the bound at 36 bytes the name would go on with 0x02, the low byte of the channel
    // count.
    EXPECT_EQ(d.name, std::string(36, 'N'));
    EXPECT_EQ(d.uid, std::string(20, 'U'));
    EXPECT_EQ(d.channels, 0x0102);
    EXPECT_TRUE(d.HasAddress());
    auto texts = SearchRowTexts(d);
    // 0x0102 is 256 + 2 = 258; with its two bytes swapped it would read 513.
    EXPECT_EQ(texts[1], L"258");
    EXPECT_EQ(texts[2], L"192.168.1.20");
    EXPECT_EQ(texts[3], L"6000");
    EXPECT_EQ(texts[4], L"80");
    EXPECT_EQ(texts[5], L"00-1a-2b-3c-4d-5e");
    EXPECT_EQ(texts[6], std::wstring(20, L'U'));
    EXPECT_EQ(SearchRowNumber(0), L"001");

    // A UTF-8 name cut inside its field is shown as far as it is whole.
    auto u = Record("\xE5\x89\x8D\xE9\x97\xA8", 4, {0, 0, 0, 0}, "");
    // Reads into the same d on purpose: the address and the 20-byte UID of the first record must
    // be gone afterwards, not left over where the new record has zeros.
    ASSERT_TRUE(ReadSearchRecord(u.data(), u.size(), &d));
    EXPECT_FALSE(d.HasAddress());
    EXPECT_FALSE(d.HasUid());
    EXPECT_EQ(SearchRowTexts(d)[0], L"\u524D\u95E8");
    // The channel count is padded with blanks to three places, so 4 becomes two blanks and the
    // digit, while 258 above fills the width.
    EXPECT_EQ(SearchRowTexts(d)[1], L"  4");

    FoundDevice untouched;
    untouched.name = "keep";
    // One byte short of a record is already refused, and so is a null pointer given with a full
    // size; neither may touch the result.
    EXPECT_FALSE(ReadSearchRecord(u.data(), kSearchRecordSize - 1, &untouched));
    EXPECT_FALSE(ReadSearchRecord(nullptr, kSearchRecordSize, &untouched));
    EXPECT_EQ(untouched.name, "keep");
}

TEST(SearchExport, LinesHaveFixedColumns) {
    std::string header = ExportLine(ExportHeader());
    ASSERT_EQ(header.size(), kExportLineBytes);
    // The length is given because the expected text holds a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(header.compare(0, 12, std::string("DECIVE NAME\0", 12)), 0);
    EXPECT_EQ(header.substr(143), "\r\n");
    // A GBK text is cut on a character boundary to its column less one byte.
    std::array<std::string, 7> cols{};
    cols[1] = std::string(17, 'c') + "\xC7\xB0";  // 17 bytes then a pair that would cross the column
    std::string line = ExportLine(cols);
    // The second column starts at byte 36 and is 18 wide, so 17 bytes of text fit before its zero
    // byte. The pair would need bytes 18 and 19 and is dropped whole, not split.
    EXPECT_EQ(line.substr(36, 18), std::string(17, 'c') + std::string(1, '\0'));
    // An empty text still gets its zero byte, at the column's first place, with spaces behind it.
    EXPECT_EQ(line[0], '\0');
    EXPECT_EQ(line[1], ' ');
}

// Writes the export of two found devices; compared with the golden file here and
// by cmp and iconv in the export check.
TEST(SearchExport, TwoDevicesGiveTheGoldenFile) {
    // The second name is exactly 36 bytes, which the record holds whole; the export column keeps
    // 35, so its final X is cut in the file.
    std::vector<std::vector<uint8_t>> records = {
        Record("\xE5\x89\x8D\xE9\x97\xA8 NVR", 4, {192, 168, 1, 20}, "ABCDEFGHIJKLMNOPQRST"),
        Record("Warehouse-east-camera-group-0123456X", 16, {0, 0, 0, 0}, ""),
    };
    // Replaces the fixed ports and MAC that Record writes, so the two lines differ in these
    // columns too.
    vistrel::StoreU16(records[1].data() + 38, 9000);
    vistrel::StoreU16(records[1].data() + 40, 8080);
    const uint8_t mac[6] = {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa};
    std::memcpy(records[1].data() + 60, mac, 6);
    std::string file = ExportLine(ExportHeader());
    for (const auto& r : records) {
        FoundDevice d;
        ASSERT_TRUE(ReadSearchRecord(r.data(), r.size(), &d));
        auto texts = SearchRowTexts(d);
        std::array<std::string, 7> gbk;
        // Converted before the line is made, because ExportLine measures and cuts in code page 936
        // bytes.
        for (size_t i = 0; i < 7; ++i) gbk[i] = vistrel::WideToGbk(texts[i]);
        file += ExportLine(gbk);
    }
    ASSERT_EQ(file.size(), 3 * kExportLineBytes);
    // Opened in binary mode, so each CR LF is compared as the two bytes it is.
    std::ifstream golden(DEVDLG_GOLDEN "/deviceinfo.txt", std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, expected);
    // The EXPECT above does not end the test, so the file is written even when it differs from the
    // golden one and can be looked at.
    if (const char* out = std::getenv("DEVDLG_EXPORT_OUT")) std::ofstream(out, std::ios::binary) << file;
}

// In "both slots set" the dragged type is also held already, yet 75 comes before 76. In the last
// row slot 1 holds a server of type 1: a dragged type 0 belongs in slot 1, so it gets 76 although
// the types differ.
TEST(P2PRules, SlotsTypesAndTexts) {
    EXPECT_EQ(SlotOfType(0), 1);
    EXPECT_EQ(SlotOfType(1), 2);
    EXPECT_EQ(SlotOfType(7), 2);
    EXPECT_EQ(ServerItemText(L"North", L"198.51.100.1", 0), L"North_198.51.100.1_stun");
    EXPECT_EQ(ServerItemText(L"South", L"x", 5), L"South_x_echa");
    struct Case {
        const char* name;
        bool hit;
        int slot1, slot2, type1, type2, dragged, refusal;
    } cases[] = {
        {"root or empty space", false, -1, -1, -1, -1, 0, 74},
        {"both slots set", true, 1, 2, 0, 1, 0, 75},
        {"same type, other slot empty", true, 1, -1, 0, -1, 0, 76},
        {"same type in slot 2", true, -1, 2, -1, 1, 1, 76},
        {"the same server twice", true, 3, -1, 0, -1, 0, 76},
        {"type 0 into an empty group", true, -1, -1, -1, -1, 0, 0},
        {"type 1 beside a type 0", true, 1, -1, 0, -1, 1, 0},
        {"slot of its type taken by a foreign type", true, 4, -1, 1, -1, 0, 76},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropRefusal(c.hit, c.slot1, c.slot2, c.type1, c.type2, c.dragged), c.refusal) << c.name;
}

// The first row has everything wrong, and each following row mends just what the one before was
// refused for, which walks through 53 to 58 in order. The last row shows that an empty user and
// password are accepted.
TEST(P2PRules, ServerAndGroupChecksInOrder) {
    struct Case {
        const wchar_t *name, *address, *user, *password;
        bool nameTaken, addressTaken;
        int refusal;
    } cases[] = {
        {L"", L"", L"'", L"'", true, true, 53},     {L"n", L"", L"'", L"'", true, true, 54},
        {L"n", L"", L"'", L"'", false, true, 55},   {L"n", L"a", L"'", L"'", false, true, 56},
        {L"n", L"a", L"'", L"'", false, false, 57}, {L"n", L"a", L"u", L"p'", false, false, 58},
        {L"n", L"a", L"", L"", false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerRefusal(c.name, c.nameTaken, c.address, c.addressTaken, c.user, c.password), c.refusal)
            << c.refusal;
    // An empty name that also counts as taken gives 61: emptiness is checked first.
    EXPECT_EQ(GroupRefusal(L"", true), 61);
    EXPECT_EQ(GroupRefusal(L"wlan", true), 62);
    EXPECT_EQ(GroupRefusal(L"wlan", false), 0);
}

// The limit counts bytes after conversion, not characters, and exactly 8 bytes still pass.
TEST(DeviceDialog, PasswordsThatAShortLoginWouldCut) {
    struct Case {
        int devType;
        const wchar_t* password;
        bool cut;
    };
    const Case cases[] = {
        {1, L"", false},
        {1, L"12345678", false},
        {1, L"123456789", true},
        {1, L"\u5BC6\u7801\u5BC6\u7801", false},     // 4 characters, 8 bytes in code page 936
        {1, L"\u5BC6\u7801\u5BC6\u7801x", true},     // 9 bytes
        {0, L"a much longer password", false},       // other types carry more
        {2, L"a much longer password", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordCutAtLogin(c.devType, c.password), c.cut) << c.devType << " " << c.password;
}
