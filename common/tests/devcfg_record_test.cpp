// Device configuration records: whole-record bytes, accessors that touch only
// their own bytes, bounded device indexes, builders, command tables and the
// network-test payloads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "test_text.h"
#include "vistrel/devcfg/classic_picture.h"
#include "vistrel/devcfg/classic_records.h"
#include "vistrel/devcfg/commands.h"
#include "vistrel/devcfg/net_test.h"
#include "vistrel/devcfg/newer_records.h"

using namespace vistrel;
using namespace vistrel::devcfg;

namespace {

// Bytes that are odd and differ from their neighbours, such as 7, 139, 13, so a field read or
// written one byte off shows up. The sequence repeats after 256 bytes.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + 7) | 1;  // never 0: texts read as unterminated
    return v;
}

// A record whose every byte, reserved ones included, holds the pattern. EXPECT is used because the
// ASSERT macros need a function that returns void.
template <class R>
R Patterned() {
    R r;
    auto p = Pattern(sizeof(R));
    EXPECT_TRUE(cfg::FromBytes(p.data(), p.size(), &r));
    return r;
}

// Pins the record's size to a literal, then copies pattern bytes in and out, so a byte lost in any
// field, named or reserved, fails the comparison. One byte too many, one too few and none at all
// must each be refused. A failed ASSERT leaves this helper only, and the caller goes on with its
// next record.
template <class R>
void ExpectRoundTrip(const char* name, size_t size) {
    EXPECT_EQ(sizeof(R), size) << name;
    auto bytes = Pattern(sizeof(R));
    R r;
    ASSERT_TRUE(cfg::FromBytes(bytes.data(), bytes.size(), &r)) << name;
    EXPECT_EQ(cfg::ToBytes(r), bytes) << name;
    bytes.push_back(0);
    EXPECT_FALSE(cfg::FromBytes(bytes.data(), bytes.size(), &r)) << name;
    EXPECT_FALSE(cfg::FromBytes(bytes.data(), sizeof(R) - 1, &r)) << name;
    EXPECT_FALSE(cfg::FromBytes(bytes.data(), 0, &r)) << name;
}

// The sizes of nested records fit those of their parents: the user table is 4 + 32 * 792 = 25348
// bytes and the exception table 4 + 32 * 100 = 3204. Changing an entry's layout therefore moves
// both figures.
TEST(DeviceRecords, BytesToRecordToBytesIsTheIdentityAndOtherLengthsAreRefused) {
    ExpectRoundTrip<ClassicDeviceCfg>("ClassicDeviceCfg", 180);
    ExpectRoundTrip<DstCfg>("DstCfg", 68);
    ExpectRoundTrip<ClassicNetCfg>("ClassicNetCfg", 1956);
    ExpectRoundTrip<DdnsCfg>("DdnsCfg", 1900);
    ExpectRoundTrip<ClassicNtpCfg>("ClassicNtpCfg", 80);
    ExpectRoundTrip<ClassicPictureCfg>("ClassicPictureCfg", 7752);
    ExpectRoundTrip<MotionGrid>("MotionGrid", 6144);
    ExpectRoundTrip<AlarmLinkage>("AlarmLinkage", 100);
    ExpectRoundTrip<ArmSchedule>("ArmSchedule", 224);
    ExpectRoundTrip<TimeSegment>("TimeSegment", 4);
    ExpectRoundTrip<CoverArea>("CoverArea", 8);
    ExpectRoundTrip<ClassicSerialCfg>("ClassicSerialCfg", 492);
    ExpectRoundTrip<ClassicDecoderCfg>("ClassicDecoderCfg", 784);
    ExpectRoundTrip<PtzProtocolList>("PtzProtocolList", 4016);
    ExpectRoundTrip<RecordCfg>("RecordCfg", 508);
    ExpectRoundTrip<RecordSegment>("RecordSegment", 8);
    ExpectRoundTrip<ClassicUserCfg>("ClassicUserCfg", 25348);
    ExpectRoundTrip<ClassicUserEntry>("ClassicUserEntry", 792);
    ExpectRoundTrip<ClassicExceptionCfg>("ClassicExceptionCfg", 3204);
    ExpectRoundTrip<ClassicDiskCfg>("ClassicDiskCfg", 4760);
    ExpectRoundTrip<ClassicDiskGroupCfg>("ClassicDiskGroupCfg", 1224);
    ExpectRoundTrip<ClassicDiskGroup>("ClassicDiskGroup", 76);
    ExpectRoundTrip<NewModelCode>("NewModelCode", 4);
    ExpectRoundTrip<NewUserCfg>("NewUserCfg", 476);
    ExpectRoundTrip<NewDeviceCfg>("NewDeviceCfg", 136);
    ExpectRoundTrip<NewOutputCfg>("NewOutputCfg", 136);
    ExpectRoundTrip<NewVideoSystemCfg>("NewVideoSystemCfg", 116);
    ExpectRoundTrip<NewVideoStandardCfg>("NewVideoStandardCfg", 136);
    ExpectRoundTrip<NewDateTimeCfg>("NewDateTimeCfg", 272);
    ExpectRoundTrip<NewDstCfg>("NewDstCfg", 28);
    ExpectRoundTrip<NewNetPortCfg>("NewNetPortCfg", 28);
    ExpectRoundTrip<NewChannelNameCfg>("NewChannelNameCfg", 140);
    ExpectRoundTrip<NewOsdMaskCfg>("NewOsdMaskCfg", 188);
    ExpectRoundTrip<MaskRect>("MaskRect", 12);
    ExpectRoundTrip<NewMotionCfg>("NewMotionCfg", 2056);
    ExpectRoundTrip<NewScheduleCfg>("NewScheduleCfg", 1344);
    ExpectRoundTrip<NewSensorCfg>("NewSensorCfg", 140);
    ExpectRoundTrip<NewAlarmOutCfg>("NewAlarmOutCfg", 136);
    ExpectRoundTrip<NewBuzzerCfg>("NewBuzzerCfg", 4);
    ExpectRoundTrip<NewAlarmLinkCfg>("NewAlarmLinkCfg", 12);
    ExpectRoundTrip<NewAlarmTriggerCfg>("NewAlarmTriggerCfg", 32);
    ExpectRoundTrip<NewAlarmPtzCfg>("NewAlarmPtzCfg", 64);
    ExpectRoundTrip<NewExceptionAlarmCfg>("NewExceptionAlarmCfg", 56);
}

// A setter applied to a pattern-filled record, and the bytes it may change.
struct SetterCase {
    const char* name;
    // Counted from the record's first byte. A change may fall only in offset to offset + width -
    // 1, but not all of those bytes have to change.
    size_t offset, width;
    std::function<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>()> run;  // before, after
};

// Hides the record type behind std::function, so one table can hold cases for different records. R
// has to be spelled out at the call, since it cannot be deduced from a lambda. The record is built
// when the case runs, so each run starts from a fresh pattern and no case sees another's edit.
template <class R>
SetterCase On(const char* name, size_t offset, size_t width, void (*edit)(R&)) {
    return {name, offset, width, [edit] {
                R r = Patterned<R>();
                auto before = cfg::ToBytes(r);
                edit(r);
                return std::make_pair(before, cfg::ToBytes(r));
            }};
}

TEST(DeviceRecords, EachSetterChangesOnlyItsOwnBytes) {
    // Offsets into arrays are written as sums of header, entries skipped and place within the
    // entry. Provider 9's server is at 4 + 188 * 9 + 112 = 1808. Motion cell (63, 95) is at 768 +
    // 63 * 96 + 95 = 6911, the last byte of the 6144-byte grid. Minute 59 of Saturday 23h is in
    // byte (6 * 24 + 23) * 8 + 7 = 1343, the last of its record, as an hour takes eight bytes with
    // one bit a minute.
    const SetterCase cases[] = {
        On<ClassicDeviceCfg>("device name", 4, 32, [](ClassicDeviceCfg& r) { cfg::WriteGbk(r.deviceName, L"Gate"); }),
        On<DstCfg>("dst start month", 28, 4, [](DstCfg& r) { r.startMonth = 11; }),
        On<ClassicNetCfg>("ip address text", 4, 16,
                          [](ClassicNetCfg& r) { cfg::WriteAddressText(r.ipAddress, "192.168.1.10"); }),
        On<ClassicNetCfg>("gateway text", 1552, 16,
                          [](ClassicNetCfg& r) { cfg::WriteAddressText(r.gateway, "10.0.0.1"); }),
        On<ClassicNetCfg>("pppoe password", 1732, 16,
                          [](ClassicNetCfg& r) { cfg::WriteGbk(r.pppoePassword, L"secret"); }),
        On<DdnsCfg>("provider 9 server", 4 + 188 * 9 + 112, 64,
                    [](DdnsCfg& r) { cfg::WriteGbk(r.Provider(9)->server, L"ddns.example"); }),
        On<ClassicNtpCfg>("ntp server", 0, 64, [](ClassicNtpCfg& r) { cfg::WriteGbk(r.server, L"pool"); }),
        On<ClassicPictureCfg>("osd channel name", 4, 32,
                              [](ClassicPictureCfg& r) { cfg::WriteGbk(r.channelName, L"Hall"); }),
        On<ClassicPictureCfg>("motion cell (63, 95)", 768 + 63 * 96 + 95, 1,
                              [](ClassicPictureCfg& r) { r.motionGrid.SetWatched(63, 95, false); }),
        On<ClassicPictureCfg>("motion handling flags", 6916, 4, [](ClassicPictureCfg& r) {
            // The old word is passed in with the mask of shown flags, so flags outside the mask
            // come from the device's value and not from the page.
            r.motionLinkage.handlingFlags = cfg::MergeBits<uint32_t>(r.motionLinkage.handlingFlags,
                                                                    kLinkageShownFlags, kHandleSound);
        }),
        On<ClassicPictureCfg>("privacy mask 3", 7644 + 24, 8, [](ClassicPictureCfg& r) { r.privacyMasks[3] = {}; }),
        On<ClassicUserCfg>("user 2 remote shutdown", 4 + 792 * 2 + 93, 1,
                           [](ClassicUserCfg& r) { r.User(2)->SetRight(kRightRemoteShutdown, false); }),
        On<ClassicUserCfg>("user 2 local backup of channel 32", 4 + 792 * 2 + 560 + 31, 1,
                           [](ClassicUserCfg& r) { r.User(2)->SetChannelRight(kChannelLocalBackup, 31, false); }),
        On<ClassicUserCfg>("user 31 name", 4 + 792 * 31, 32,
                           [](ClassicUserCfg& r) { cfg::WriteGbk(r.User(31)->name, L"guest"); }),
        On<ClassicExceptionCfg>("exception 31 flags", 4 + 100 * 31, 4, [](ClassicExceptionCfg& r) {
            r.Type(31)->handlingFlags = cfg::MergeBits<uint32_t>(r.Type(31)->handlingFlags, kExceptionShownFlags, 0);
        }),
        On<NewDeviceCfg>("device name", 52, 32, [](NewDeviceCfg& r) { r.SetName(L"NVR"); }),
        On<NewDateTimeCfg>("ntp server and terminator", 12, 12,
                           [](NewDateTimeCfg& r) { r.SetNtpServer(L"ntp.example"); }),
        On<NewChannelNameCfg>("channel name", 8, 12, [](NewChannelNameCfg& r) { r.SetName(L"Lobby"); }),
        On<NewScheduleCfg>("minute 59 of Saturday 23h", (6 * 24 + 23) * 8 + 7, 1,
                           [](NewScheduleCfg& r) { r.SetMinute(6, 23, 59, !r.Minute(6, 23, 59)); }),
        On<NewScheduleCfg>("hour 0 of day 0", 0, 8, [](NewScheduleCfg& r) { r.SetHourMinutes(0, 0, 0); }),
        On<NewAlarmOutCfg>("output name", 4, 32, [](NewAlarmOutCfg& r) { r.SetName(L"Siren"); }),
        On<NewAlarmTriggerCfg>("snapshot channels 0-15", 0, 2,
                               [](NewAlarmTriggerCfg& r) { cfg::SetBits(r.snapshot, 0, 16, 0); }),
        On<NewAlarmTriggerCfg>("record channels 0-15", 16, 2,
                               [](NewAlarmTriggerCfg& r) { cfg::SetBits(r.record, 0, 16, 0); }),
        On<NewAlarmLinkCfg>("outputs 1-16", 4, 2, [](NewAlarmLinkCfg& r) {
            // The field has 32 bits but only its two low bytes may change: outputs above 16 must
            // survive the merge.
            r.outputs = cfg::MergeBits<uint32_t>(r.outputs, NewAlarmLinkCfg::kShownOutputs, 0);
        }),
        On<NewExceptionAlarmCfg>("ip conflict outputs 1-4", 24, 1, [](NewExceptionAlarmCfg& r) {
            // Here one byte of a 64-bit field may change, so the seven bytes above it have to come
            // back as read.
            r.ipConflictOutputs = cfg::MergeBits<uint64_t>(r.ipConflictOutputs, NewExceptionAlarmCfg::kShownOutputs, 0);
        }),
    };
    for (const SetterCase& c : cases) {
        auto [before, after] = c.run();
        bool changed = false;
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i] == after[i]) continue;
            changed = true;
            EXPECT_TRUE(i >= c.offset && i < c.offset + c.width) << c.name << ": byte " << i;
        }
        // A setter that did nothing would pass the loop above. The pattern has no zero byte and
        // bit 0 is set in each, so a case that writes zeros is sure to show a difference.
        EXPECT_TRUE(changed) << c.name << " changed nothing";
    }
}

TEST(DeviceRecords, NamesOfNewerRecords) {
    // A 32-byte name with no terminator is read whole and not into the reserved bytes.
    auto out = Patterned<NewAlarmOutCfg>();
    std::memset(out.name, 'A', sizeof out.name);
    EXPECT_EQ(out.Name(), std::wstring(32, L'A'));
    // Forty characters are cut to the field's 32, with no room kept for a terminator. Byte 36 is
    // the first one after the name, which starts at 4.
    out.SetName(std::wstring(40, L'B'));
    EXPECT_EQ(out.Name(), std::wstring(32, L'B'));
    EXPECT_EQ(cfg::ToBytes(out)[36], Pattern(136)[36]);

    auto dev = Patterned<NewDeviceCfg>();
    dev.SetName(W(U"\u524D\u95E8"));
    EXPECT_EQ(dev.Name(), W(U"\u524D\u95E8"));
    // The two characters take three bytes each in UTF-8, so index 6 is the first byte after the
    // text.
    EXPECT_EQ(dev.name[6], 0);
    EXPECT_EQ(dev.name[31], 0);  // NUL-padded to the field's end

    // Four three-byte characters fill the 12 written bytes; bytes 20-139 stay as read.
    auto ch = Patterned<NewChannelNameCfg>();
    const std::wstring name = W(U"\u76D1\u63A7\u901A\u9053");
    ch.SetName(name);
    auto bytes = cfg::ToBytes(ch), pattern = Pattern(140);
    EXPECT_EQ(std::string(ch.name, 12), "\xE7\x9B\x91\xE6\x8E\xA7\xE9\x80\x9A\xE9\x81\x93");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20, bytes.end()),
              std::vector<uint8_t>(pattern.begin() + 20, pattern.end()));
    // The name filled its 12 written bytes and no terminator followed, so the reader would run on
    // into pattern bytes. The test sets the terminator by hand before reading back.
    ch.name[12] = 0;
    EXPECT_EQ(ch.Name(), name);
    std::memset(ch.name, 'n', sizeof ch.name);  // unterminated: read stops at 132 bytes
    EXPECT_EQ(ch.Name(), std::wstring(132, L'n'));
}

TEST(DeviceRecords, NtpServerIsWrittenWithItsTerminatorAndLaterBytesKept) {
    auto dt = Patterned<NewDateTimeCfg>();
    dt.SetNtpServer(L"ntp.example");
    auto bytes = cfg::ToBytes(dt), pattern = Pattern(272);
    // The explicit length of 12 brings the terminator into the comparison; a string built without
    // it would end after the 11 letters.
    EXPECT_EQ(std::string(dt.ntpServer, 12), std::string("ntp.example\0", 12));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.end()),
              std::vector<uint8_t>(pattern.begin() + 24, pattern.end()));
    EXPECT_EQ(dt.NtpServer(), L"ntp.example");
    dt.SetNtpServer(std::wstring(300, L'x'));  // cut to the field, terminated at its last byte
    EXPECT_EQ(dt.ntpServer[259], 0);
    EXPECT_EQ(dt.NtpServer(), std::wstring(259, L'x'));
}

TEST(DeviceRecords, DeviceIndexesAreBounded) {
    DdnsCfg ddns{};
    ddns.provider = 9;
    EXPECT_EQ(ddns.Current(), &ddns.providers[9]);
    for (uint8_t p : {10, 11, 255}) {
        ddns.provider = p;
        EXPECT_EQ(ddns.Current(), nullptr) << int(p);
    }

    PtzProtocolList ptz{};
    ptz.count = 0xFFFFFFFF;
    // A count from the device is cut to the array's capacity before it is used as a bound, so even
    // 0xFFFFFFFF cannot lead past entry 199.
    EXPECT_EQ(ptz.Count(), 200u);
    EXPECT_NE(ptz.At(199), nullptr);
    EXPECT_EQ(ptz.At(200), nullptr);
    ptz.count = 3;
    // The reported count bounds access too: entry 3 exists in the array but is refused when the
    // device reports three.
    EXPECT_EQ(ptz.At(3), nullptr);

    ClassicDiskGroupCfg groups{};
    groups.groupCount = 17;
    EXPECT_EQ(groups.GroupCount(), 16u);
    EXPECT_NE(groups.Group(15), nullptr);
    EXPECT_EQ(groups.Group(16), nullptr);
    groups.groupCount = 2;
    EXPECT_EQ(groups.Group(2), nullptr);

    ClassicUserCfg users{};
    EXPECT_EQ(users.UserCount(), 0u);
    for (auto& u : users.users) u.name[0] = 'u';
    EXPECT_EQ(users.UserCount(), 32u);
    users.users[5].name[0] = 0;
    // Users are counted up to the first empty name, so emptying entry 5 gives 5 although entries
    // 6-31 still have names.
    EXPECT_EQ(users.UserCount(), 5u);
    EXPECT_EQ(users.User(32), nullptr);
    EXPECT_FALSE(users.users[0].Right(112));  // past the rights arrays
    users.users[0].SetRight(47, true);        // before them: ignored
    // Right 47 falls just before the rights arrays, where a write would land in the last byte of
    // the password.
    EXPECT_EQ(users.users[0].password[15], 0);
    users.users[0].SetChannelRight(8, 0, true);
    users.users[0].SetChannelRight(0, 32, true);
    // Kind 8 is one past the last kind of channel right, and a write there would reach kept624.
    // Channel index 32 still lies within the stored row but past the 32 channels the setter
    // accepts, so it is ignored as well.
    EXPECT_EQ(users.users[0].kept624[0], 0);
    EXPECT_EQ(users.users[0].channelRights[0][32], 0);

    ClassicExceptionCfg exc{};
    EXPECT_EQ(exc.Type(32), nullptr);

    struct Month {
        size_t month;
        int days;
    } months[] = {{0, 31}, {1, 28}, {3, 30}, {11, 31}, {12, 0}, {255, 0}};
    // Months count from 0. February has 28 days whatever the year, and an index past December
    // gives 0 days.
    for (const Month& m : months) EXPECT_EQ(DaysInMonth(m.month), m.days) << m.month;

    EXPECT_STREQ(TimeZoneName(0), "GMT-12:00");
    // The index is not an hour offset: GMT is entry 14 although the list starts at GMT-12:00. The
    // last entry is 33.
    EXPECT_STREQ(TimeZoneName(14), "GMT");
    EXPECT_STREQ(TimeZoneName(33), "GMT+13:00");
    EXPECT_EQ(TimeZoneName(34), nullptr);
}

TEST(DeviceRecords, MotionCellsFollowTheDevicesGrid) {
    NewMotionCfg m{};
    m.columns = 22;
    m.rows = 18;
    m.SetCell(2, 9, true);
    // 22 columns need 3 whole bytes a row, so row 2 starts at byte 6. Column 9 is bit 1 of the
    // row's second byte, hence byte 7 with value 0x02.
    EXPECT_EQ(m.cells[7], 0x02);
    EXPECT_TRUE(m.Cell(2, 9));
    m.rows = 0;  // no rows: no cell
    // The bit set above is still in the mask, but the dimensions are checked before it is read.
    EXPECT_FALSE(m.Cell(2, 9));
    m.SetCell(0, 0, true);
    EXPECT_EQ(m.cells[0], 0);
    m.rows = 0xFFFF;
    m.columns = 0xFFFF;
    m.SetCell(0, 0, true);  // one row of 8192 bytes cannot fit the 640-byte mask
    EXPECT_EQ(m.cells[0], 0);
    EXPECT_EQ(m.reserved656[0], 0);
}

TEST(DeviceRecords, ListsOfMasksEndAtTheFirstUnusedEntry) {
    ClassicPictureCfg pic{};
    EXPECT_EQ(pic.PrivacyMaskCount(), 0u);
    pic.privacyMasks[0] = {1, 2, 3, 4};
    pic.privacyMasks[2] = {0, 0, 0, 1};
    EXPECT_EQ(pic.PrivacyMaskCount(), 1u);
    pic.privacyMasks[1] = {0, 0, 704, 576};
    // One non-zero field makes a mask count as used, so {0, 0, 0, 1} is an entry. It was left out
    // before because entry 1 was all zero; once that is filled, the count runs on to 3.
    EXPECT_EQ(pic.PrivacyMaskCount(), 3u);

    NewOsdMaskCfg osd{};
    osd.masks[0].inUse = 1;
    osd.masks[2].inUse = 1;
    EXPECT_EQ(osd.MaskCount(), 1u);
    osd.masks[1].inUse = 1;
    EXPECT_EQ(osd.MaskCount(), 3u);
}

TEST(DeviceRecords, TriggerChannelsPastSixteenAreKept) {
    NewAlarmTriggerCfg t;
    std::memset(&t, 0xFF, sizeof t);
    cfg::SetBits(t.snapshot, 0, NewAlarmTriggerCfg::kShownChannels, 0x0001);
    // Bit 15 is the top bit of the second byte, so 0x8000 leaves 0x00 and 0x80. Byte 2 holds
    // channel 16 onwards and keeps its 0xFF.
    cfg::SetBits(t.record, 0, NewAlarmTriggerCfg::kShownChannels, 0x8000);
    EXPECT_TRUE(cfg::GetBit(t.snapshot, 0));
    EXPECT_FALSE(cfg::GetBit(t.snapshot, 1));
    EXPECT_TRUE(cfg::GetBit(t.snapshot, 16));
    EXPECT_TRUE(cfg::GetBit(t.snapshot, 127));
    EXPECT_EQ(t.record[0], 0x00);
    EXPECT_EQ(t.record[1], 0x80);
    EXPECT_EQ(t.record[2], 0xFF);
}

TEST(DeviceRecords, OutputAndVideoStandardBuilders) {
    auto dev = Patterned<NewDeviceCfg>();
    auto devBytes = cfg::ToBytes(dev);
    auto out = cfg::ToBytes(MakeOutputCfg(dev));
    // The output record is the device record with its first 12 bytes moved to the end: bytes
    // 12-135, then 0-11, 136 in all.
    std::vector<uint8_t> expected(devBytes.begin() + 12, devBytes.begin() + 16);
    expected.insert(expected.end(), devBytes.begin() + 16, devBytes.end());
    expected.insert(expected.end(), devBytes.begin(), devBytes.begin() + 12);
    EXPECT_EQ(out, expected);

    auto shadow = Patterned<NewVideoSystemCfg>();
    // The new standard as four bytes, low byte first, then the whole 116-byte shadow, then 16 zero
    // bytes. The variable named std does not get in the way of std:: below, as a name before :: is
    // looked up among namespaces and types only.
    auto std = cfg::ToBytes(MakeVideoStandardCfg(1, shadow));
    auto shadowBytes = cfg::ToBytes(shadow);
    // The slices below reach byte 120, so a shorter result has to end the test here.
    ASSERT_EQ(std.size(), 136u);
    EXPECT_EQ(std::vector<uint8_t>(std.begin(), std.begin() + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(std.begin() + 4, std.begin() + 120), shadowBytes);
    EXPECT_EQ(std::vector<uint8_t>(std.begin() + 120, std.end()), std::vector<uint8_t>(16, 0));
}

TEST(DeviceRecords, OutputResolutionList) {
    const uint32_t order[] = {1, 8, 16, 64, 2, 128, 4, 32, 256};
    // The list is not in numeric order: 128 stands at index 5. An index must be turned into a
    // value through the table, not by shifting.
    for (size_t i = 0; i < kOutputResolutions; ++i) EXPECT_EQ(kOutputResolutionList[i].value, order[i]) << i;
    EXPECT_STREQ(kOutputResolutionList[5].text, "1920 X 1080 (16:9)");
}

TEST(DeviceCommands, ChannelConventions) {
    EXPECT_EQ(ClassicSetCommand(ClassicPictureCfg::kGetCommand), ClassicPictureCfg::kSetCommand);
    EXPECT_EQ(kClassicDeviceWide, 0);
    // Classic commands number channels from 1, as 0 addresses the whole device; newer ones number
    // from 0 and use -1 for the device. A zero-based index passed unconverted to a classic command
    // would mean the device or the channel before.
    EXPECT_EQ(ClassicChannel(0), 1);
    EXPECT_EQ(ClassicChannel(15), 16);
    EXPECT_EQ(kNewDeviceWide, -1);
    EXPECT_EQ(NewItem(0), 0);
}

TEST(DeviceCommands, SchedulesAndAlarmKinds) {
    struct Sched {
        int kind, command;
    } sched[] = {{0, 0xC02}, {1, 0x902}, {2, 0x802}, {3, 0x503}, {4, 0x504}, {5, 0x505}, {6, -1}, {-1, -1}};
    // Kinds outside 0-5, negative ones included, give -1 and not a command.
    for (const Sched& s : sched) EXPECT_EQ(ScheduleCommand(s.kind), s.command) << s.kind;

    struct Link {
        int kind, linkage, trigger, ptz;
    } links[] = {{0, 0x803, 0x804, 0x805}, {1, 0x903, 0x904, 0x905}, {2, 0xB02, 0xB03, 0xB04},
                 {3, -1, -1, -1}, {-1, -1, -1, -1}};
    for (const Link& l : links) {
        // An unknown kind gives -1 for all three commands, so a caller can test any one of them.
        AlarmLinkCommands c = AlarmLinkCommandsOf(l.kind);
        EXPECT_EQ(c.linkage, l.linkage) << l.kind;
        EXPECT_EQ(c.trigger, l.trigger) << l.kind;
        EXPECT_EQ(c.ptz, l.ptz) << l.kind;
    }
}

TEST(NetTestPayloads, AddressTestAndUpnpIndex) {
    const uint8_t ip[4] = {192, 168, 1, 10}, gw[4] = {192, 168, 1, 1}, mask[4] = {255, 255, 255, 0};
    EXPECT_EQ(NetTestAddressPayload(ip, gw, mask),
              (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0xC0, 0xA8, 0x01, 0x0A, 0xC0, 0xA8, 0x01, 0x01, 0xFF,
                                    0xFF, 0xFF, 0x00}));
    EXPECT_EQ(NetTestUpnpPayload(2), (std::vector<uint8_t>{2, 0, 0, 0}));
}

}  // namespace
