/*
 * Checks how raw device records become the texts and list positions a settings page shows, and how
 * edits are written back. A record is filled with one repeated byte, given the fields under test,
 * then passed to a Show or Apply function. Where a write has to stay limited, the record's bytes
 * are captured before and after the call and compared, so a stray write in any field shows up.
 */
#include "zrremote/device_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zrremote;
using namespace vistrel::devcfg;

namespace {

template <class R>
R Filled(uint8_t byte) {
    R r;
    // Writes over the whole record, reserved fields such as kept0 included, so R has to be
    // trivially copyable.
    std::memset(&r, byte, sizeof r);
    return r;
}

template <class R>
std::vector<uint8_t> Bytes(const R& r) {
    return vistrel::cfg::ToBytes(r);
}

}  // namespace

TEST(DeviceInfoPage, ShowsTheRecord) {
    auto r = Filled<RemoteDeviceCfg>(0);
    // Copies seven bytes without a terminator; the zero fill already supplies the one after them.
    std::memcpy(r.deviceName, "Gate \xb6\xab", 7);  // "Gate" and one GBK character
    r.deviceNumber = 255;
    r.loopRecord = 1;
    r.deviceType = 3;
    r.firstChannel = 1;
    r.channelCount = 4;
    r.alarmInputs = 2;
    r.alarmOutputs = 1;
    r.diskCount = 2;
    std::memcpy(r.serialNumber, "SN-42", 5);
    DeviceInfoView v = ShowDeviceInfo(r);
    EXPECT_EQ(v.name, L"Gate \u4e1c");
    EXPECT_EQ(v.number, L"255");
    // The view holds a position in kDeviceTypes, not the stored value: type 3 is at position 2.
    EXPECT_EQ(v.typePosition, 2);
    EXPECT_EQ(std::wstring(kDeviceTypes[v.typePosition].text), L"K4_IPC");
    EXPECT_EQ(v.loopPosition, 1);
    EXPECT_EQ(v.firstChannel, L"1");
    EXPECT_EQ(v.channels, L"4");
    EXPECT_EQ(v.alarmIns, L"2");
    EXPECT_EQ(v.alarmOuts, L"1");
    EXPECT_EQ(v.disks, L"2");
    EXPECT_EQ(v.serial, L"SN-42");

    // Neither 5 nor 7 has a list entry, so both positions become -1, which stands for no
    // selection.
    r.deviceType = 5;
    r.loopRecord = 7;
    v = ShowDeviceInfo(r);
    EXPECT_EQ(v.typePosition, -1);
    EXPECT_EQ(v.loopPosition, -1);
}

TEST(DeviceInfoPage, TextsWithoutTerminatorStayInsideTheirFields) {
    auto r = Filled<RemoteDeviceCfg>('A');  // no zero anywhere
    DeviceInfoView v = ShowDeviceInfo(r);
    EXPECT_EQ(v.name, std::wstring(32, L'A'));
    EXPECT_EQ(v.serial, std::wstring(48, L'A'));
}

TEST(DeviceInfoPage, SetWritesNameNumberAndLoopOnly) {
    struct Case {
        const wchar_t* number;
        bool ok;
        uint32_t stored;
    };
    // Leading digits count and the rest is ignored, so "12ab" stores 12 and "abc" stores 0. The
    // result must lie in 0 to 255. 4294967296 has to be refused before narrowing, since its low 32
    // bits are 0 and would pass as a valid number.
    const Case cases[] = {{L"255", true, 255}, {L"256", false, 0},  {L"-1", false, 0},        {L"abc", true, 0},
                          {L"0", true, 0},     {L"12ab", true, 12}, {L"4294967296", false, 0}};
    for (const Case& c : cases) {
        auto r = Filled<RemoteDeviceCfg>(0x5A);
        auto before = Bytes(r);
        DeviceSetResult res = ApplyDeviceInfo(r, L"Hall", c.number, 0);
        EXPECT_EQ(res == DeviceSetResult::Ok, c.ok) << c.number;
        auto after = Bytes(r);
        if (!c.ok) {
            // A refused number must leave the name and loop choice alone too, so the check has to
            // come before the first write.
            EXPECT_EQ(after, before) << c.number << ": nothing changes";
            continue;
        }
        EXPECT_EQ(r.deviceNumber, c.stored) << c.number;
        EXPECT_EQ(r.loopRecord, 0);
        EXPECT_STREQ(r.deviceName, "Hall");
        // Every byte outside name, number and loop as read (the name's tail after its zero too).
        for (size_t i = 0; i < after.size(); ++i) {
            // Bytes 4 to 8 are "Hall" and its zero; bytes 36 to 40 hold the number and the loop
            // choice. The rest must still carry the 0x5A fill.
            bool touched = (i >= 4 && i <= 8) || (i >= 36 && i < 41);
            if (!touched) {
                EXPECT_EQ(after[i], before[i]) << "byte " << i;
            }
        }
    }
}

TEST(DeviceInfoPage, LongNamesAreCutOnACharacterBoundary) {
    auto r = Filled<RemoteDeviceCfg>(0);
    ApplyDeviceInfo(r, std::wstring(40, L'x'), L"1", 1);
    // The 32-byte field keeps one byte for the terminator, so 40 characters are cut to 31.
    EXPECT_EQ(std::strlen(r.deviceName), 31u);
    // 16 two-byte characters: 15 fit in 31 bytes, never half of the 16th.
    ApplyDeviceInfo(r, std::wstring(16, L'\u4e1c'), L"1", 1);
    EXPECT_EQ(std::strlen(r.deviceName), 30u);
    EXPECT_EQ(ShowDeviceInfo(r).name, std::wstring(15, L'\u4e1c'));
    EXPECT_EQ(r.loopRecord, 1);
    r.loopRecord = 1;
    ApplyDeviceInfo(r, L"n", L"1", -1);  // no loop choice: the byte stays
    EXPECT_EQ(r.loopRecord, 1);
}

TEST(SystemInfoPage, VersionsAndDates) {
    auto r = Filled<RemoteDeviceCfg>(0);
    r.softwareMajor = 2;
    r.softwareMinor = 10;
    r.softwareYear = 2014;
    r.softwareMonth = 3;
    r.softwareDay = 5;
    r.dspMajor = 300;
    r.dspMinor = 7;
    r.dspYear = 2013;
    r.dspMonth = 11;
    r.dspDay = 17;
    r.hardwareMajor = 1;
    r.hardwareMinor = 2;
    r.panelMajor = 65535;
    r.panelMinor = 0;
    SystemInfoView v = ShowSystemInfo(r);
    EXPECT_EQ(v.software, L"V2.10");
    // Month and day are padded to two digits, while version parts are not padded.
    EXPECT_EQ(v.softwareDate, L"2014-03-05");
    EXPECT_EQ(v.dsp, L"V300.7");
    EXPECT_EQ(v.dspDate, L"2013-11-17");
    EXPECT_EQ(v.hardware, L"V1.2");
    EXPECT_EQ(v.panel, L"V65535.0");
}

TEST(DstPage, ShowsPositions) {
    auto r = Filled<DstCfg>(0);
    r.enabled = 1;
    r.offsetValue = 90;
    r.startMonth = 2;
    r.startWeek = 4;
    r.startWeekday = 0;
    r.startHour = 0;
    r.endMonth = 9;
    r.endWeek = 0;
    r.endWeekday = 6;
    r.endHour = 24;
    DstView v = ShowDst(r);
    EXPECT_TRUE(v.enabled);
    EXPECT_EQ(v.startMonth, 2);
    EXPECT_EQ(v.startWeek, 4);
    EXPECT_EQ(v.startHour, 0);
    // Start hours are stored from 0 but end hours from 1, so a stored 24 is position 23 and a
    // stored end hour of 0 is out of range.
    EXPECT_EQ(v.endHour, 23);  // "24"
    EXPECT_EQ(v.endWeekday, 6);
    EXPECT_EQ(v.offset, 2);  // "90 min"
    struct Bad {
        const char* name;
        void (*set)(DstCfg&);
        int DstView::*field;
    };
    // Each row spoils one field of a good record and names the view member that must turn to -1,
    // using a pointer to member.
    const Bad bad[] = {
        {"month 12", [](DstCfg& d) { d.startMonth = 12; }, &DstView::startMonth},
        {"week 5", [](DstCfg& d) { d.endWeek = 5; }, &DstView::endWeek},
        {"end hour 0", [](DstCfg& d) { d.endHour = 0; }, &DstView::endHour},
        {"end hour 25", [](DstCfg& d) { d.endHour = 25; }, &DstView::endHour},
        {"offset 0", [](DstCfg& d) { d.offsetValue = 0; }, &DstView::offset},
        {"offset 150", [](DstCfg& d) { d.offsetValue = 150; }, &DstView::offset},
    };
    for (const Bad& b : bad) {
        DstCfg copy = r;
        b.set(copy);
        EXPECT_EQ(ShowDst(copy).*(b.field), -1) << b.name;
    }
    r.enabled = 0;
    EXPECT_EQ(ShowDst(r).startMonth, -1);  // disabled: nothing selected
}

TEST(DstPage, SetWritesPositionsOrOnlyTheEnableField) {
    DstView p;
    p.enabled = true;
    p.startMonth = 2, p.startWeek = 1, p.startWeekday = 0, p.startHour = 0;
    p.endMonth = 9, p.endWeek = 4, p.endWeekday = 6, p.endHour = 23;
    p.offset = 3;
    auto r = Filled<DstCfg>(0x77);
    ASSERT_EQ(ApplyDst(r, p), DstSetResult::Ok);
    EXPECT_EQ(r.enabled, 1u);
    // The reverse of showing: end hour position 23 is stored as 24, and offset position 3 as 120
    // minutes.
    EXPECT_EQ(r.endHour, 24u);
    EXPECT_EQ(r.offsetValue, 120);
    EXPECT_EQ(r.startWeek, 1u);
    EXPECT_EQ(r.kept0[0], 0x77);
    EXPECT_EQ(r.kept44[0], 0x77);
    EXPECT_EQ(r.kept64[3], 0x77);

    struct Case {
        const char* name;
        int startMonth, startWeek, endMonth, endWeek;
        bool ok;
    };
    // Week positions count from 0, so startWeek 1 is week 2. Weeks are compared only when both
    // months are equal, and then the start week must be lower than the end week.
    const Case cases[] = {
        {"week 2 to week 1, same month", 3, 1, 3, 0, false},
        {"same week, same month", 3, 1, 3, 1, false},
        {"week 1 to week 2, same month", 3, 0, 3, 1, true},
        {"week 2 to week 1, other months", 3, 1, 4, 0, true},
    };
    for (const Case& c : cases) {
        DstView q = p;
        q.startMonth = c.startMonth, q.startWeek = c.startWeek, q.endMonth = c.endMonth, q.endWeek = c.endWeek;
        auto d = Filled<DstCfg>(0x11);
        auto before = Bytes(d);
        EXPECT_EQ(ApplyDst(d, q) == DstSetResult::Ok, c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(Bytes(d), before) << c.name;
        }
    }
    DstView none = p;
    none.offset = -1;
    auto d = Filled<DstCfg>(0x11);
    EXPECT_EQ(ApplyDst(d, none), DstSetResult::RuleError) << "a list without a choice";

    // Disabled: only the enable field changes.
    auto off = Filled<DstCfg>(0x33);
    auto before = Bytes(off);
    DstView disabled;
    ASSERT_EQ(ApplyDst(off, disabled), DstSetResult::Ok);
    auto after = Bytes(off);
    for (size_t i = 0; i < after.size(); ++i) {
        // The enable field takes bytes 20 to 23 and becomes 0; all other bytes keep the 0x33 fill.
        uint8_t want = i >= 20 && i < 24 ? 0 : before[i];
        EXPECT_EQ(after[i], want) << i;
    }
}
