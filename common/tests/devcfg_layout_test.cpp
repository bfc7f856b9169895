// Every named field of the device configuration records at the offset and
// width the device protocol gives them (the numbers below are the protocol's
// tables, typed in by hand, not taken from the headers).
#include <gtest/gtest.h>

#include <cstddef>

#include "vistrel/devcfg/classic_picture.h"
#include "vistrel/devcfg/classic_records.h"
#include "vistrel/devcfg/newer_records.h"

using namespace vistrel::devcfg;

namespace {

// One row pairs two independent sources: the numbers typed in by hand and the numbers the compiler
// works out from the header. The F macro fills the members by position, so their order here must
// match the order in the macro. All four numbers have the same type, and a swapped pair would
// compile without complaint.
struct FieldCase {
    const char* name;
    size_t offset, width;          // the protocol's numbers
    size_t realOffset, realWidth;  // the record's
};

// The stringized names give a label such as "DstCfg::enabled" for failure messages. offsetof and
// sizeof(T::m) need no object and are fixed at compile time, so a renamed or removed member stops
// the build rather than the test. For an array member, sizeof gives the whole block: privacyMasks
// counts as 32 bytes, four masks of 8. The macro also takes nested types such as
// RecordCfg::DayEntry, because T is used only where a qualified name is allowed.
#define F(T, m, off, width) {#T "::" #m, off, width, offsetof(T, m), sizeof(T::m)}

// Where a record's kept bytes are listed too, the rows form a chain: offset plus width gives the
// next row's offset. In ClassicDeviceCfg, deviceName at 4 with 32 bytes leads to deviceNumber at
// 36, and the last row ends at 140 + 40 = 180. Some records are listed only in part: NewUserCfg
// starts at 8 and skips bytes 22 to 23 and 290 to 295. When a field is added, take its numbers
// from the protocol; copying them from the header would make the row compare the header with
// itself.
const FieldCase kFields[] = {
    // Shared classic types.
    F(TimeSegment, startHour, 0, 1), F(TimeSegment, startMinute, 1, 1), F(TimeSegment, endHour, 2, 1),
    F(TimeSegment, endMinute, 3, 1),
    F(AlarmLinkage, handlingFlags, 0, 4), F(AlarmLinkage, outputs, 4, 16), F(AlarmLinkage, kept, 20, 80),
    F(CoverArea, x, 0, 2), F(CoverArea, y, 2, 2), F(CoverArea, width, 4, 2), F(CoverArea, height, 6, 2),
    F(RecordSegment, time, 0, 4), F(RecordSegment, recordType, 4, 1), F(RecordSegment, kept, 5, 3),
    // ClassicDeviceCfg
    F(ClassicDeviceCfg, kept0, 0, 4), F(ClassicDeviceCfg, deviceName, 4, 32),
    F(ClassicDeviceCfg, deviceNumber, 36, 4), F(ClassicDeviceCfg, recordOverwrite, 40, 4),
    F(ClassicDeviceCfg, serialNumber, 44, 48), F(ClassicDeviceCfg, softwareVersion3, 92, 2),
    F(ClassicDeviceCfg, softwareVersion2, 94, 1), F(ClassicDeviceCfg, softwareVersion1, 95, 1),
    F(ClassicDeviceCfg, softwareBuildDay, 96, 1), F(ClassicDeviceCfg, softwareBuildMonth, 97, 1),
    F(ClassicDeviceCfg, softwareBuildYear, 98, 2), F(ClassicDeviceCfg, encoderVersion2, 100, 2),
    F(ClassicDeviceCfg, encoderVersion1, 102, 2), F(ClassicDeviceCfg, encoderBuildDay, 104, 1),
    F(ClassicDeviceCfg, encoderBuildMonth, 105, 1), F(ClassicDeviceCfg, encoderBuildYear, 106, 2),
    F(ClassicDeviceCfg, panelVersion, 108, 4), F(ClassicDeviceCfg, hardwareVersion, 112, 4),
    F(ClassicDeviceCfg, alarmInputs, 116, 1), F(ClassicDeviceCfg, alarmOutputs, 117, 1),
    F(ClassicDeviceCfg, kept118, 118, 4), F(ClassicDeviceCfg, diskCount, 122, 1), F(ClassicDeviceCfg, kept123, 123, 1),
    F(ClassicDeviceCfg, channelCount, 124, 1), F(ClassicDeviceCfg, kept125, 125, 15),
    F(ClassicDeviceCfg, deviceTypeName, 140, 40),
    // DstCfg
    F(DstCfg, kept0, 0, 20), F(DstCfg, enabled, 20, 4), F(DstCfg, offsetValue, 24, 1), F(DstCfg, kept25, 25, 3),
    F(DstCfg, startMonth, 28, 4), F(DstCfg, startWeek, 32, 4), F(DstCfg, startWeekday, 36, 4),
    F(DstCfg, startHour, 40, 4), F(DstCfg, kept44, 44, 4), F(DstCfg, endMonth, 48, 4), F(DstCfg, endWeek, 52, 4),
    F(DstCfg, endWeekday, 56, 4), F(DstCfg, endHour, 60, 4), F(DstCfg, kept64, 64, 4),
    // ClassicNetCfg
    F(ClassicNetCfg, kept0, 0, 4), F(ClassicNetCfg, ipAddress, 4, 144), F(ClassicNetCfg, subnetMask, 148, 144),
    F(ClassicNetCfg, cardType, 292, 4), F(ClassicNetCfg, serverPort, 296, 2), F(ClassicNetCfg, kept298, 298, 2),
    F(ClassicNetCfg, mac, 300, 6), F(ClassicNetCfg, kept306, 306, 594), F(ClassicNetCfg, alarmHostAddress, 900, 144),
    F(ClassicNetCfg, kept1044, 1044, 4), F(ClassicNetCfg, alarmHostPort, 1048, 2), F(ClassicNetCfg, dhcp, 1050, 1),
    F(ClassicNetCfg, kept1051, 1051, 1), F(ClassicNetCfg, preferredDns, 1052, 144),
    F(ClassicNetCfg, alternateDns, 1196, 144), F(ClassicNetCfg, kept1340, 1340, 66),
    F(ClassicNetCfg, httpPort, 1406, 2), F(ClassicNetCfg, multicastAddress, 1408, 144),
    F(ClassicNetCfg, gateway, 1552, 144), F(ClassicNetCfg, pppoeEnabled, 1696, 4),
    F(ClassicNetCfg, pppoeUser, 1700, 32), F(ClassicNetCfg, pppoePassword, 1732, 16),
    F(ClassicNetCfg, kept1748, 1748, 208),
    // DdnsCfg and its provider block
    F(DdnsCfg, enabled, 0, 1), F(DdnsCfg, provider, 1, 1), F(DdnsCfg, kept2, 2, 2), F(DdnsCfg, providers, 4, 1880),
    F(DdnsCfg, kept1884, 1884, 16),
    F(DdnsProvider, user, 0, 32), F(DdnsProvider, password, 32, 16), F(DdnsProvider, domain, 48, 64),
    F(DdnsProvider, server, 112, 64), F(DdnsProvider, port, 176, 4), F(DdnsProvider, kept, 180, 8),
    // ClassicNtpCfg
    F(ClassicNtpCfg, server, 0, 64), F(ClassicNtpCfg, intervalMinutes, 64, 2), F(ClassicNtpCfg, enabled, 66, 1),
    F(ClassicNtpCfg, kept67, 67, 3), F(ClassicNtpCfg, port, 70, 2), F(ClassicNtpCfg, kept72, 72, 8),
    // ClassicPictureCfg
    F(ClassicPictureCfg, kept0, 0, 4), F(ClassicPictureCfg, channelName, 4, 32), F(ClassicPictureCfg, kept36, 36, 68),
    F(ClassicPictureCfg, showChannelName, 104, 4), F(ClassicPictureCfg, kept108, 108, 4),
    F(ClassicPictureCfg, videoLossEnabled, 112, 1), F(ClassicPictureCfg, kept113, 113, 3),
    F(ClassicPictureCfg, videoLossLinkage, 116, 100), F(ClassicPictureCfg, videoLossSchedule, 216, 224),
    F(ClassicPictureCfg, kept440, 440, 328), F(ClassicPictureCfg, motionGrid, 768, 6144),
    F(ClassicPictureCfg, motionSensitivity, 6912, 1), F(ClassicPictureCfg, motionEnabled, 6913, 1),
    F(ClassicPictureCfg, kept6914, 6914, 2), F(ClassicPictureCfg, motionLinkage, 6916, 100),
    F(ClassicPictureCfg, motionSchedule, 7016, 224), F(ClassicPictureCfg, motionRecordChannels, 7240, 64),
    F(ClassicPictureCfg, coverLevel, 7304, 4), F(ClassicPictureCfg, coverArea, 7308, 8),
    F(ClassicPictureCfg, coverLinkage, 7316, 100), F(ClassicPictureCfg, coverSchedule, 7416, 224),
    F(ClassicPictureCfg, privacyMaskEnabled, 7640, 4), F(ClassicPictureCfg, privacyMasks, 7644, 32),
    F(ClassicPictureCfg, showDateTime, 7676, 4), F(ClassicPictureCfg, kept7680, 7680, 4),
    F(ClassicPictureCfg, dateFormat, 7684, 1), F(ClassicPictureCfg, showWeekday, 7685, 1),
    F(ClassicPictureCfg, osdStyle, 7686, 1), F(ClassicPictureCfg, timeFormat, 7687, 1),
    F(ClassicPictureCfg, kept7688, 7688, 64),
    // ClassicSerialCfg, ClassicDecoderCfg, PtzProtocolList
    F(ClassicSerialCfg, kept0, 0, 4), F(ClassicSerialCfg, baudIndex, 4, 4), F(ClassicSerialCfg, dataBitsIndex, 8, 1),
    F(ClassicSerialCfg, stopBitsIndex, 9, 1), F(ClassicSerialCfg, parityIndex, 10, 1),
    F(ClassicSerialCfg, flowControlIndex, 11, 1), F(ClassicSerialCfg, portUseIndex, 12, 4),
    F(ClassicSerialCfg, kept16, 16, 136), F(ClassicSerialCfg, unsent152, 152, 340),
    F(ClassicDecoderCfg, kept0, 0, 4), F(ClassicDecoderCfg, baudIndex, 4, 4),
    F(ClassicDecoderCfg, dataBitsIndex, 8, 1), F(ClassicDecoderCfg, stopBitsIndex, 9, 1),
    F(ClassicDecoderCfg, parityIndex, 10, 1), F(ClassicDecoderCfg, flowControlIndex, 11, 1),
    F(ClassicDecoderCfg, protocol, 12, 2), F(ClassicDecoderCfg, address, 14, 2), F(ClassicDecoderCfg, kept16, 16, 768),
    F(PtzProtocolList, unread0, 0, 4), F(PtzProtocolList, entries, 4, 4000), F(PtzProtocolList, count, 4004, 4),
    F(PtzProtocolList, unread4008, 4008, 8),
    F(PtzProtocolList::Entry, type, 0, 4), F(PtzProtocolList::Entry, name, 4, 16),
    // RecordCfg
    F(RecordCfg, kept0, 0, 4), F(RecordCfg, scheduled, 4, 4), F(RecordCfg, days, 8, 28),
    F(RecordCfg, segments, 36, 448), F(RecordCfg, delayIndex, 484, 4), F(RecordCfg, preRecordIndex, 488, 4),
    F(RecordCfg, expiryDays, 492, 4), F(RecordCfg, redundant, 496, 1), F(RecordCfg, audio, 497, 1),
    F(RecordCfg, kept498, 498, 10),
    F(RecordCfg::DayEntry, allDay, 0, 2), F(RecordCfg::DayEntry, allDayType, 2, 1), F(RecordCfg::DayEntry, kept, 3, 1),
    // ClassicUserCfg and its entries
    F(ClassicUserCfg, kept0, 0, 4), F(ClassicUserCfg, users, 4, 32 * 792),
    F(ClassicUserEntry, name, 0, 32), F(ClassicUserEntry, password, 32, 16), F(ClassicUserEntry, localRights, 48, 32),
    F(ClassicUserEntry, remoteRights, 80, 32), F(ClassicUserEntry, channelRights, 112, 512),
    F(ClassicUserEntry, kept624, 624, 144), F(ClassicUserEntry, mac, 768, 6), F(ClassicUserEntry, priority, 774, 1),
    F(ClassicUserEntry, kept775, 775, 17),
    // Exception, disk, disk groups
    F(ClassicExceptionCfg, kept0, 0, 4), F(ClassicExceptionCfg, types, 4, 3200),
    F(ClassicDiskCfg, bytes, 0, 4760),
    F(ClassicDiskGroupCfg, kept0, 0, 4), F(ClassicDiskGroupCfg, groupCount, 4, 4),
    F(ClassicDiskGroupCfg, groups, 8, 1216),
    F(ClassicDiskGroup, number, 0, 4), F(ClassicDiskGroup, channels, 4, 32), F(ClassicDiskGroup, kept, 36, 40),

    // Newer records.
    F(NewModelCode, code, 0, 4),
    F(NewUserCfg, bindMac, 8, 4), F(NewUserCfg, group, 12, 4), F(NewUserCfg, mac, 16, 6),
    F(NewUserCfg, userName, 24, 132), F(NewUserCfg, password, 156, 132), F(NewUserCfg, right0, 288, 1),
    F(NewUserCfg, right1, 289, 1), F(NewUserCfg, rights6to7, 296, 2), F(NewUserCfg, channelRightEnable, 300, 10),
    F(NewUserCfg, channelRightMap, 312, 160), F(NewUserCfg, right8, 472, 1), F(NewUserCfg, right9, 473, 1),
    F(NewDeviceCfg, reserved0, 0, 12), F(NewDeviceCfg, outputResolution, 12, 4), F(NewDeviceCfg, reserved16, 16, 4),
    F(NewDeviceCfg, screenSaverSeconds, 20, 4), F(NewDeviceCfg, reserved24, 24, 4),
    F(NewDeviceCfg, permissionCheck, 28, 4), F(NewDeviceCfg, recordOverwrite, 32, 4),
    F(NewDeviceCfg, reserved36, 36, 8), F(NewDeviceCfg, supportedOutputs, 44, 4), F(NewDeviceCfg, reserved48, 48, 4),
    F(NewDeviceCfg, name, 52, 32), F(NewDeviceCfg, reserved84, 84, 32), F(NewDeviceCfg, startupWizard, 116, 4),
    F(NewDeviceCfg, reserved120, 120, 4), F(NewDeviceCfg, timeDisplay, 124, 4), F(NewDeviceCfg, maxNetUsers, 128, 4),
    F(NewDeviceCfg, reserved132, 132, 2), F(NewDeviceCfg, maxNetUsersLimit, 134, 2),
    F(NewOutputCfg, outputResolution, 0, 4), F(NewOutputCfg, deviceBytes16, 4, 120),
    F(NewOutputCfg, deviceBytes0, 124, 12),
    F(NewVideoSystemCfg, reserved0, 0, 112), F(NewVideoSystemCfg, videoStandard, 112, 4),
    F(NewVideoStandardCfg, videoStandard, 0, 4), F(NewVideoStandardCfg, system, 4, 116),
    F(NewVideoStandardCfg, reserved120, 120, 16),
    F(NewDateTimeCfg, reserved0, 0, 4), F(NewDateTimeCfg, dateFormat, 4, 1), F(NewDateTimeCfg, timeFormat, 5, 1),
    F(NewDateTimeCfg, timeZone, 6, 1), F(NewDateTimeCfg, ntpEnabled, 7, 1), F(NewDateTimeCfg, reserved8, 8, 4),
    F(NewDateTimeCfg, ntpServer, 12, 260),
    F(NewDstCfg, startMonth, 0, 1), F(NewDstCfg, startDay, 1, 1), F(NewDstCfg, endMonth, 2, 1),
    F(NewDstCfg, endDay, 3, 1), F(NewDstCfg, startWeek, 4, 1), F(NewDstCfg, startWeekday, 5, 1),
    F(NewDstCfg, endWeek, 6, 1), F(NewDstCfg, endWeekday, 7, 1), F(NewDstCfg, reserved8, 8, 2),
    F(NewDstCfg, reserved10, 10, 2), F(NewDstCfg, enabled, 12, 2), F(NewDstCfg, mode, 14, 2),
    F(NewDstCfg, startSeconds, 16, 4), F(NewDstCfg, endSeconds, 20, 4), F(NewDstCfg, offsetSeconds, 24, 4),
    F(NewNetPortCfg, reserved0, 0, 8), F(NewNetPortCfg, httpPort, 8, 2), F(NewNetPortCfg, serverPort, 10, 2),
    F(NewNetPortCfg, reserved12, 12, 16),
    F(NewChannelNameCfg, reserved0, 0, 4), F(NewChannelNameCfg, showName, 4, 4), F(NewChannelNameCfg, name, 8, 132),
    F(NewOsdMaskCfg, reserved0, 0, 4), F(NewOsdMaskCfg, osdShowsName, 4, 1), F(NewOsdMaskCfg, osdShowsTime, 5, 1),
    F(NewOsdMaskCfg, reserved6, 6, 146), F(NewOsdMaskCfg, masks, 152, 36),
    F(MaskRect, inUse, 0, 4), F(MaskRect, x, 4, 2), F(MaskRect, y, 6, 2), F(MaskRect, width, 8, 2),
    F(MaskRect, height, 10, 2),
    F(NewMotionCfg, reserved0, 0, 4), F(NewMotionCfg, enabled, 4, 1), F(NewMotionCfg, reserved5, 5, 1),
    F(NewMotionCfg, delaySeconds, 6, 2), F(NewMotionCfg, sensitivity, 8, 4), F(NewMotionCfg, columns, 12, 2),
    F(NewMotionCfg, rows, 14, 2), F(NewMotionCfg, cells, 16, 640), F(NewMotionCfg, reserved656, 656, 1400),
    F(NewScheduleCfg, masks, 0, 1344),
    F(NewSensorCfg, reserved0, 0, 4), F(NewSensorCfg, enabled, 4, 1), F(NewSensorCfg, inputType, 5, 1),
    F(NewSensorCfg, delaySeconds, 6, 2), F(NewSensorCfg, reserved8, 8, 132),
    F(NewAlarmOutCfg, reserved0, 0, 2), F(NewAlarmOutCfg, delaySeconds, 2, 2), F(NewAlarmOutCfg, name, 4, 32),
    F(NewAlarmOutCfg, reserved36, 36, 100),
    F(NewBuzzerCfg, enabled, 0, 1), F(NewBuzzerCfg, reserved1, 1, 1), F(NewBuzzerCfg, delaySeconds, 2, 2),
    F(NewAlarmLinkCfg, buzzer, 0, 1), F(NewAlarmLinkCfg, fullScreenChannel, 1, 1), F(NewAlarmLinkCfg, email, 2, 1),
    F(NewAlarmLinkCfg, reserved3, 3, 1), F(NewAlarmLinkCfg, outputs, 4, 4), F(NewAlarmLinkCfg, ftp, 8, 4),
    F(NewAlarmTriggerCfg, snapshot, 0, 16), F(NewAlarmTriggerCfg, record, 16, 16),
    F(NewAlarmPtzCfg, entries, 0, 64), F(NewAlarmPtzCfg::Entry, actionType, 0, 1),
    F(NewAlarmPtzCfg::Entry, number, 1, 1), F(NewAlarmPtzCfg::Entry, reserved, 2, 2),
    F(NewExceptionAlarmCfg, diskThresholdMb, 0, 4), F(NewExceptionAlarmCfg, diskBuzzer, 4, 4),
    F(NewExceptionAlarmCfg, diskOutputs, 8, 8), F(NewExceptionAlarmCfg, diskEmail, 16, 4),
    F(NewExceptionAlarmCfg, ipConflictBuzzer, 20, 4), F(NewExceptionAlarmCfg, ipConflictOutputs, 24, 8),
    F(NewExceptionAlarmCfg, ipConflictEmail, 32, 4), F(NewExceptionAlarmCfg, connectionBuzzer, 36, 4),
    F(NewExceptionAlarmCfg, connectionOutputs, 40, 8), F(NewExceptionAlarmCfg, connectionEmail, 48, 4),
    F(NewExceptionAlarmCfg, reserved52, 52, 4),
};
#undef F

// A record is sent and received as raw bytes, so a shifted field would still compile and would
// quietly carry a neighbour's value. Checking the offset and the width separately tells a moved
// field from a resized one. This test sees an array only as one block; the order and step of its
// elements are checked in the next test.
TEST(DeviceRecordLayout, EveryFieldSitsWhereTheProtocolPutsIt) {
    for (const FieldCase& c : kFields) {
        // EXPECT rather than ASSERT lets the loop go on, so one run lists every wrong field. A
        // field with a wrong width usually moves all fields after it, so in a long list of
        // failures the first width mismatch in a record is the place to look.
        EXPECT_EQ(c.realOffset, c.offset) << c.name;
        EXPECT_EQ(c.realWidth, c.width) << c.name;
    }
}

// Elements of repeated blocks: the element's offset inside its record.
TEST(DeviceRecordLayout, RepeatedBlocksStepByTheirSize) {
    // The total width of an array does not prove its shape. A schedule takes 224 bytes both as 7
    // days of 8 segments and as 8 rows of 7. Only the address of an inner element tells them
    // apart: day 3, segment 5 lies at 7016 + 29 * 4 = 7132 in the first shape and at 7016 + 26 * 4
    // = 7120 in the second.
    struct Case {
        const char* name;
        // The measured value comes first here, the reverse of FieldCase, where the protocol's
        // numbers come before the record's.
        size_t real, expected;
    };
    // The objects exist only to supply addresses. Their contents are never looked at, so empty
    // initialization is enough.
    ClassicPictureCfg pic{};
    DdnsCfg ddns{};
    PtzProtocolList ptz{};
    RecordCfg rec{};
    ClassicUserCfg users{};
    ClassicExceptionCfg exc{};
    ClassicDiskGroupCfg groups{};
    NewOsdMaskCfg osd{};
    NewAlarmPtzCfg aptz{};
    // Casting to const char* makes the subtraction count bytes instead of elements. Both pointers
    // must lie in the same object, which is why each row passes a record together with an element
    // of that same record.
    auto at = [](const void* base, const void* p) {
        return size_t(static_cast<const char*>(p) - static_cast<const char*>(base));
    };
    // The expected values are left as sums so the parts can be read: start of the block, plus step
    // times index, plus the offset inside the element. For user 1, list 7, that is 4 + 792 + 112 +
    // 64 * 7 = 1356. The protocol entry starts from 8 because its name follows 4 unread bytes and
    // the entry's own 4-byte type. Most rows use the last element, where a wrong step adds up: one
    // byte too many per exception type would move type 31 by 31 bytes. The last grid cell lands on
    // 768 + 6048 + 95 = 6911, right before motionSensitivity at 6912.
    const Case cases[] = {
        {"ddns block 9", at(&ddns, &ddns.providers[9]), 4 + 188 * 9},
        {"ptz entry 199 name", at(&ptz, ptz.entries[199].name), 8 + 20 * 199},
        {"schedule day 3 segment 5", at(&pic, &pic.motionSchedule.segments[3][5]), 7016 + (3 * 8 + 5) * 4},
        {"grid row 63 column 95", at(&pic, &pic.motionGrid.cells[63][95]), 768 + 63 * 96 + 95},
        {"privacy mask 3", at(&pic, &pic.privacyMasks[3]), 7644 + 24},
        {"record day 6", at(&rec, &rec.days[6]), 8 + 4 * 6},
        {"record segment day 6 slot 7", at(&rec, &rec.segments[6][7]), 36 + 64 * 6 + 8 * 7},
        {"user 31", at(&users, &users.users[31]), 4 + 792 * 31},
        {"user 1 channel list 7", at(&users, users.users[1].channelRights[7]), 4 + 792 + 112 + 64 * 7},
        {"exception type 31", at(&exc, &exc.types[31]), 4 + 100 * 31},
        {"disk group 15", at(&groups, &groups.groups[15]), 8 + 76 * 15},
        {"osd mask 2", at(&osd, &osd.masks[2]), 152 + 24},
        {"ptz linkage channel 15", at(&aptz, &aptz.entries[15]), 60},
    };
    // The row's name is the only clue in a failure message to which element is meant, so each name
    // states its index.
    for (const Case& c : cases) EXPECT_EQ(c.real, c.expected) << c.name;
}

// A wrong command number would make the device answer with, or store, a different record, and the
// layout tests cannot notice that. The numbers are therefore repeated here by hand and compared
// with the constants in the record types.
TEST(DeviceRecordLayout, CommandNumbersOfEachRecord) {
    struct Case {
        const char* name;
        // The order is both actual numbers first and then both expected ones, not two get and set
        // pairs side by side. The members are all int, so a row filled in the wrong order still
        // compiles.
        int get, set, expectedGet, expectedSet;
    };
    // Classic records have separate commands for reading and writing. In every writable row the
    // write command is the read command plus one, such as 1100 and 1101, or 224 and 225 for the
    // time server. The disk record is the exception: its set command must be -1, the mark for a
    // record that cannot be written. A caller that sends kSetCommand has to allow for that value.
    const Case classic[] = {
        {"device", ClassicDeviceCfg::kGetCommand, ClassicDeviceCfg::kSetCommand, 1100, 1101},
        {"dst", DstCfg::kGetCommand, DstCfg::kSetCommand, 128, 129},
        {"network", ClassicNetCfg::kGetCommand, ClassicNetCfg::kSetCommand, 1000, 1001},
        {"ddns", DdnsCfg::kGetCommand, DdnsCfg::kSetCommand, 1010, 1011},
        {"ntp", ClassicNtpCfg::kGetCommand, ClassicNtpCfg::kSetCommand, 224, 225},
        {"picture", ClassicPictureCfg::kGetCommand, ClassicPictureCfg::kSetCommand, 1002, 1003},
        {"serial", ClassicSerialCfg::kGetCommand, ClassicSerialCfg::kSetCommand, 1036, 1037},
        {"decoder", ClassicDecoderCfg::kGetCommand, ClassicDecoderCfg::kSetCommand, 1042, 1043},
        {"record", RecordCfg::kGetCommand, RecordCfg::kSetCommand, 1004, 1005},
        {"users", ClassicUserCfg::kGetCommand, ClassicUserCfg::kSetCommand, 1006, 1007},
        {"exceptions", ClassicExceptionCfg::kGetCommand, ClassicExceptionCfg::kSetCommand, 1034, 1035},
        {"disk groups", ClassicDiskGroupCfg::kGetCommand, ClassicDiskGroupCfg::kSetCommand, 1056, 1057},
        {"disks (read only)", ClassicDiskCfg::kGetCommand, ClassicDiskCfg::kSetCommand, 1054, -1},
    };
    // Both numbers are checked in one pass, and the shared name with the failing expression shows
    // which of the two is wrong.
    for (const Case& c : classic) {
        EXPECT_EQ(c.get, c.expectedGet) << c.name;
        EXPECT_EQ(c.set, c.expectedSet) << c.name;
    }
    // These records have a single kCommand, so only the get column carries a value. The zeros
    // under set and expectedSet are fillers that let the rows reuse the same struct; they do not
    // mean that command 0 exists.
    const Case newer[] = {
        {"model code", NewModelCode::kCommand, 0, 0xF01, 0},
        {"device", NewDeviceCfg::kCommand, 0, 0x102, 0},
        {"date", NewDateTimeCfg::kCommand, 0, 0x103, 0},
        {"dst", NewDstCfg::kCommand, 0, 0x104, 0},
        {"video standard", NewVideoStandardCfg::kCommand, 0, 0x105, 0},
        {"output", NewOutputCfg::kCommand, 0, 0x106, 0},
        {"video system", NewVideoSystemCfg::kCommand, 0, 0x107, 0},
        {"channel name", NewChannelNameCfg::kCommand, 0, 0x301, 0},
        {"osd masks", NewOsdMaskCfg::kCommand, 0, 0x303, 0},
        {"ports", NewNetPortCfg::kCommand, 0, 0x602, 0},
        {"sensor", NewSensorCfg::kCommand, 0, 0x801, 0},
        {"motion", NewMotionCfg::kCommand, 0, 0x901, 0},
        {"exceptions", NewExceptionAlarmCfg::kCommand, 0, 0xA05, 0},
        {"alarm output", NewAlarmOutCfg::kCommand, 0, 0xC01, 0},
        {"buzzer", NewBuzzerCfg::kCommand, 0, 0xC03, 0},
    };
    // Only the get column is compared. Comparing the set column as well would check zero against
    // zero and prove nothing about the records.
    for (const Case& c : newer) EXPECT_EQ(c.get, c.expectedGet) << c.name;
    // The write size must end exactly where unsent152 begins: kept16 starts at 16 and is 136 bytes
    // wide, which gives 152. The record itself goes on for another 340 bytes, to 492, so sizeof
    // cannot stand in for this constant. If a field is added or resized before that point, this
    // number and the table rows have to change together.
    EXPECT_EQ(ClassicSerialCfg::kWriteBytes, 152u);
}

}  // namespace
