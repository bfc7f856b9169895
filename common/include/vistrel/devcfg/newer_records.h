// Records of the newer device setup (DevType 2 devices): device, video,
// date/time, ports, channel name, privacy masks, motion, weekly schedules,
// sensor/output/buzzer, alarm linkage, trigger, PTZ linkage and exceptions.
// One command number per record (kCommand) for both directions; channel -1
// for device-wide records, else the 0-based item (see commands.h).
//
// Each record is its wire bytes (vistrel/cfg_record.h): members carry raw
// values, reserved members are the device's bytes to send back unchanged.
// Names are UTF-8 except the NTP server (GBK). Plain data, no locking.
#pragma once
#include "vistrel/cfg_record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vistrel::devcfg {

// Read with 0xF01, channel -1, when the setup opens.
struct NewModelCode {
    static constexpr int kCommand = 0xF01;
    uint32_t code;
};
VISTREL_CFG_RECORD(NewModelCode, 4);

// A device user's record (0x701, users 0-15 as the channel argument); the
// rights copy holds the logged-in user's. Right bytes and enable bytes are
// nonzero when granted; channel c of a map is bit c % 8 of byte c / 8.
struct NewUserCfg {
    static constexpr int kCommand = 0x701;
    static constexpr size_t kUsers = 16;
    static constexpr size_t kTextBytes = 132;
    static constexpr size_t kChannelRights = 10;  // rights 10-19
    uint8_t reserved0[8];
    uint32_t bindMac;
    uint32_t group;  // 1, 2 or 4
    uint8_t mac[6];
    uint8_t reserved22[2];
    char userName[kTextBytes];  // UTF-8; empty ends the user list
    char password[kTextBytes];  // UTF-8
    uint8_t right0;
    uint8_t right1;
    uint8_t rights2to5[4];
    uint8_t reserved294[2];
    uint8_t rights6to7[2];
    uint8_t reserved298[2];
    uint8_t channelRightEnable[kChannelRights];
    uint8_t reserved310[2];
    uint8_t channelRightMap[kChannelRights][16];
    uint8_t right8;
    uint8_t right9;
    uint8_t reserved474[2];
};
VISTREL_CFG_RECORD(NewUserCfg, 476);
VISTREL_CFG_FIELD(NewUserCfg, bindMac, 8);
VISTREL_CFG_FIELD(NewUserCfg, group, 12);
VISTREL_CFG_FIELD(NewUserCfg, mac, 16);
VISTREL_CFG_FIELD(NewUserCfg, userName, 24);
VISTREL_CFG_FIELD(NewUserCfg, password, 156);
VISTREL_CFG_FIELD(NewUserCfg, right0, 288);
VISTREL_CFG_FIELD(NewUserCfg, right1, 289);
VISTREL_CFG_FIELD(NewUserCfg, rights6to7, 296);
VISTREL_CFG_FIELD(NewUserCfg, channelRightEnable, 300);
VISTREL_CFG_FIELD(NewUserCfg, channelRightMap, 312);
VISTREL_CFG_FIELD(NewUserCfg, right8, 472);
VISTREL_CFG_FIELD(NewUserCfg, right9, 473);

struct NewDeviceCfg {
    static constexpr int kCommand = 0x102;
    static constexpr size_t kNameBytes = 32;

    uint8_t reserved0[12];
    uint32_t outputResolution;  // one OutputResolution bit value
    uint8_t reserved16[4];
    uint32_t screenSaverSeconds;
    uint8_t reserved24[4];
    uint32_t permissionCheck;
    uint32_t recordOverwrite;
    uint8_t reserved36[8];
    uint32_t supportedOutputs;  // bits 0-8
    uint8_t reserved48[4];
    char name[kNameBytes];  // UTF-8, NUL-padded, no terminator when full
    uint8_t reserved84[32];
    uint32_t startupWizard;
    uint8_t reserved120[4];
    uint32_t timeDisplay;
    uint32_t maxNetUsers;
    uint8_t reserved132[2];
    uint16_t maxNetUsersLimit;

    std::wstring Name() const { return cfg::ReadUtf8(name); }
    void SetName(std::wstring_view text) { cfg::WriteUtf8Exact(name, text); }
};
VISTREL_CFG_RECORD(NewDeviceCfg, 136);
VISTREL_CFG_FIELD(NewDeviceCfg, outputResolution, 12);
VISTREL_CFG_FIELD(NewDeviceCfg, screenSaverSeconds, 20);
VISTREL_CFG_FIELD(NewDeviceCfg, permissionCheck, 28);
VISTREL_CFG_FIELD(NewDeviceCfg, recordOverwrite, 32);
VISTREL_CFG_FIELD(NewDeviceCfg, supportedOutputs, 44);
VISTREL_CFG_FIELD(NewDeviceCfg, name, 52);
VISTREL_CFG_FIELD(NewDeviceCfg, startupWizard, 116);
VISTREL_CFG_FIELD(NewDeviceCfg, timeDisplay, 124);
VISTREL_CFG_FIELD(NewDeviceCfg, maxNetUsers, 128);
VISTREL_CFG_FIELD(NewDeviceCfg, maxNetUsersLimit, 134);

// The outputs a device can report, in the order the output list shows them.
struct OutputResolution {
    uint32_t value;  // bit value in NewDeviceCfg
    const char* text;
};
constexpr size_t kOutputResolutions = 9;
extern const OutputResolution kOutputResolutionList[kOutputResolutions];

// Set only (0x106), built from NewDeviceCfg after that record was written.
struct NewOutputCfg {
    static constexpr int kCommand = 0x106;
    uint32_t outputResolution;
    uint8_t deviceBytes16[120];  // NewDeviceCfg bytes 16-135
    uint8_t deviceBytes0[12];    // NewDeviceCfg bytes 0-11
};
VISTREL_CFG_RECORD(NewOutputCfg, 136);
VISTREL_CFG_FIELD(NewOutputCfg, deviceBytes16, 4);
VISTREL_CFG_FIELD(NewOutputCfg, deviceBytes0, 124);
NewOutputCfg MakeOutputCfg(const NewDeviceCfg& device);

// Read only (0x107).
struct NewVideoSystemCfg {
    static constexpr int kCommand = 0x107;
    uint8_t reserved0[112];
    uint32_t videoStandard;  // 0 NTSC, 1 PAL
};
VISTREL_CFG_RECORD(NewVideoSystemCfg, 116);
VISTREL_CFG_FIELD(NewVideoSystemCfg, videoStandard, 112);

// Write only (0x105): the new standard, then the system record as last known
// on the device, then 16 reserved bytes (zero).
struct NewVideoStandardCfg {
    static constexpr int kCommand = 0x105;
    uint32_t videoStandard;
    NewVideoSystemCfg system;
    uint8_t reserved120[16];
};
VISTREL_CFG_RECORD(NewVideoStandardCfg, 136);
VISTREL_CFG_FIELD(NewVideoStandardCfg, system, 4);
VISTREL_CFG_FIELD(NewVideoStandardCfg, reserved120, 120);
NewVideoStandardCfg MakeVideoStandardCfg(uint32_t standard, const NewVideoSystemCfg& shadow);

struct NewDateTimeCfg {
    static constexpr int kCommand = 0x103;
    uint8_t reserved0[4];
    uint8_t dateFormat;
    uint8_t timeFormat;
    uint8_t timeZone;  // index into the time-zone table
    uint8_t ntpEnabled;
    uint8_t reserved8[4];
    char ntpServer[260];  // GBK; written with its terminator, later bytes kept

    std::wstring NtpServer() const { return cfg::ReadGbk(ntpServer); }
    void SetNtpServer(std::wstring_view text) { cfg::WriteGbkTerminated(ntpServer, text); }
};
VISTREL_CFG_RECORD(NewDateTimeCfg, 272);
VISTREL_CFG_FIELD(NewDateTimeCfg, dateFormat, 4);
VISTREL_CFG_FIELD(NewDateTimeCfg, ntpEnabled, 7);
VISTREL_CFG_FIELD(NewDateTimeCfg, ntpServer, 12);

// Time-zone names by stored index; null outside the table.
constexpr size_t kTimeZones = 34;
const char* TimeZoneName(size_t index);

struct NewDstCfg {
    static constexpr int kCommand = 0x104;
    uint8_t startMonth;  // 0-11
    uint8_t startDay;
    uint8_t endMonth;
    uint8_t endDay;
    uint8_t startWeek;
    uint8_t startWeekday;
    uint8_t endWeek;
    uint8_t endWeekday;
    uint16_t reserved8;
    uint16_t reserved10;
    uint16_t enabled;
    uint16_t mode;  // 0 by week, 1 by date
    uint32_t startSeconds;
    uint32_t endSeconds;
    uint32_t offsetSeconds;
};
VISTREL_CFG_RECORD(NewDstCfg, 28);
VISTREL_CFG_FIELD(NewDstCfg, startWeek, 4);
VISTREL_CFG_FIELD(NewDstCfg, enabled, 12);
VISTREL_CFG_FIELD(NewDstCfg, mode, 14);
VISTREL_CFG_FIELD(NewDstCfg, startSeconds, 16);
VISTREL_CFG_FIELD(NewDstCfg, offsetSeconds, 24);

// Days of month 0-11 (February 28); 0 for any other month.
int DaysInMonth(size_t month);

struct NewNetPortCfg {
    static constexpr int kCommand = 0x602;
    uint8_t reserved0[8];
    uint16_t httpPort;
    uint16_t serverPort;
    uint8_t reserved12[16];
};
VISTREL_CFG_RECORD(NewNetPortCfg, 28);
VISTREL_CFG_FIELD(NewNetPortCfg, httpPort, 8);
VISTREL_CFG_FIELD(NewNetPortCfg, serverPort, 10);

struct NewChannelNameCfg {
    static constexpr int kCommand = 0x301;
    static constexpr size_t kNameWriteBytes = 12;
    uint8_t reserved0[4];
    uint32_t showName;
    char name[132];  // UTF-8; only the first 12 bytes are written

    std::wstring Name() const { return cfg::ReadUtf8(name); }
    void SetName(std::wstring_view text) { cfg::WriteUtf8Exact(name, kNameWriteBytes, text); }
};
VISTREL_CFG_RECORD(NewChannelNameCfg, 140);
VISTREL_CFG_FIELD(NewChannelNameCfg, showName, 4);
VISTREL_CFG_FIELD(NewChannelNameCfg, name, 8);

// Thousandths of the picture; the full picture is 0, 0, 1000, 1000.
struct MaskRect {
    uint32_t inUse;
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
};
VISTREL_CFG_RECORD(MaskRect, 12);

struct NewOsdMaskCfg {
    static constexpr int kCommand = 0x303;
    static constexpr size_t kMasks = 3;
    uint8_t reserved0[4];
    uint8_t osdShowsName;
    uint8_t osdShowsTime;
    uint8_t reserved6[146];
    MaskRect masks[kMasks];

    // Masks in use before the first one not in use.
    size_t MaskCount() const {
        size_t n = 0;
        while (n < kMasks && masks[n].inUse) ++n;
        return n;
    }
};
VISTREL_CFG_RECORD(NewOsdMaskCfg, 188);
VISTREL_CFG_FIELD(NewOsdMaskCfg, osdShowsName, 4);
VISTREL_CFG_FIELD(NewOsdMaskCfg, masks, 152);

struct NewMotionCfg {
    static constexpr int kCommand = 0x901;
    static constexpr size_t kMaskBytes = 640;
    uint8_t reserved0[4];
    uint8_t enabled;
    uint8_t reserved5;
    uint16_t delaySeconds;
    uint32_t sensitivity;  // 0-7
    uint16_t columns;      // set by the device
    uint16_t rows;
    uint8_t cells[kMaskBytes];
    uint8_t reserved656[1400];

    // The device's grid cut to the mask (rows past its end are dropped).
    cfg::GridShape Grid() const { return cfg::MakeGrid(rows, columns, kMaskBytes); }
    bool Cell(size_t row, size_t column) const { return cfg::GetCell(cells, kMaskBytes, Grid(), row, column); }
    void SetCell(size_t row, size_t column, bool on) { cfg::SetCell(cells, kMaskBytes, Grid(), row, column, on); }
};
VISTREL_CFG_RECORD(NewMotionCfg, 2056);
VISTREL_CFG_FIELD(NewMotionCfg, enabled, 4);
VISTREL_CFG_FIELD(NewMotionCfg, delaySeconds, 6);
VISTREL_CFG_FIELD(NewMotionCfg, sensitivity, 8);
VISTREL_CFG_FIELD(NewMotionCfg, columns, 12);
VISTREL_CFG_FIELD(NewMotionCfg, rows, 14);
VISTREL_CFG_FIELD(NewMotionCfg, cells, 16);
VISTREL_CFG_FIELD(NewMotionCfg, reserved656, 656);

// One u64 minute mask per hour of the week (day x 24 + hour); the command
// comes from the page's ScheduleKind (commands.h).
struct NewScheduleCfg {
    static constexpr size_t kDays = 7;
    uint8_t masks[kDays * 24 * cfg::kMinuteMaskBytes];

    bool Minute(size_t day, size_t hour, size_t minute) const {
        return cfg::GetMinute(masks, sizeof masks, day, hour, minute);
    }
    void SetMinute(size_t day, size_t hour, size_t minute, bool on) {
        cfg::SetMinute(masks, sizeof masks, day, hour, minute, on);
    }
    uint64_t HourMinutes(size_t day, size_t hour) const { return cfg::GetHourMinutes(masks, sizeof masks, day, hour); }
    void SetHourMinutes(size_t day, size_t hour, uint64_t minutes) {
        cfg::SetHourMinutes(masks, sizeof masks, day, hour, minutes);
    }
};
VISTREL_CFG_RECORD(NewScheduleCfg, 1344);

struct NewSensorCfg {
    static constexpr int kCommand = 0x801;
    uint8_t reserved0[4];
    uint8_t enabled;
    uint8_t inputType;
    uint16_t delaySeconds;
    uint8_t reserved8[132];
};
VISTREL_CFG_RECORD(NewSensorCfg, 140);
VISTREL_CFG_FIELD(NewSensorCfg, inputType, 5);
VISTREL_CFG_FIELD(NewSensorCfg, delaySeconds, 6);

struct NewAlarmOutCfg {
    static constexpr int kCommand = 0xC01;
    uint8_t reserved0[2];
    uint16_t delaySeconds;
    char name[32];  // UTF-8, no terminator when full
    uint8_t reserved36[100];

    std::wstring Name() const { return cfg::ReadUtf8(name); }
    void SetName(std::wstring_view text) { cfg::WriteUtf8Exact(name, text); }
};
VISTREL_CFG_RECORD(NewAlarmOutCfg, 136);
VISTREL_CFG_FIELD(NewAlarmOutCfg, delaySeconds, 2);
VISTREL_CFG_FIELD(NewAlarmOutCfg, name, 4);
VISTREL_CFG_FIELD(NewAlarmOutCfg, reserved36, 36);

struct NewBuzzerCfg {
    static constexpr int kCommand = 0xC03;
    uint8_t enabled;
    uint8_t reserved1;
    uint16_t delaySeconds;
};
VISTREL_CFG_RECORD(NewBuzzerCfg, 4);
VISTREL_CFG_FIELD(NewBuzzerCfg, delaySeconds, 2);

// Linkage of one alarm item; command from AlarmLinkCommandsOf.
struct NewAlarmLinkCfg {
    static constexpr uint32_t kShownOutputs = 0xFFFF;  // outputs 1-16
    static constexpr uint8_t kNoFullScreen = 0xFF;
    uint8_t buzzer;
    uint8_t fullScreenChannel;  // 0-based, kNoFullScreen = none
    uint8_t email;
    uint8_t reserved3;
    uint32_t outputs;  // bit n - 1 = alarm output n
    uint32_t ftp;
};
VISTREL_CFG_RECORD(NewAlarmLinkCfg, 12);
VISTREL_CFG_FIELD(NewAlarmLinkCfg, outputs, 4);
VISTREL_CFG_FIELD(NewAlarmLinkCfg, ftp, 8);

// Snapshot and record channel masks (channel c = bit c % 8 of byte c / 8).
struct NewAlarmTriggerCfg {
    static constexpr size_t kShownChannels = 16;  // the pages edit channels 0-15; the others are kept
    uint8_t snapshot[16];
    uint8_t record[16];
};
VISTREL_CFG_RECORD(NewAlarmTriggerCfg, 32);
VISTREL_CFG_FIELD(NewAlarmTriggerCfg, record, 16);

// One PTZ action per camera channel 0-15.
struct NewAlarmPtzCfg {
    static constexpr size_t kChannels = 16;
    struct Entry {
        uint8_t actionType;  // 0-3
        uint8_t number;      // 0-based index in the action's number list
        uint8_t reserved[2];
    };
    Entry entries[kChannels];
};
VISTREL_CFG_RECORD(NewAlarmPtzCfg::Entry, 4);
VISTREL_CFG_RECORD(NewAlarmPtzCfg, 64);

struct NewExceptionAlarmCfg {
    static constexpr int kCommand = 0xA05;
    static constexpr uint64_t kShownOutputs = 0xF;  // outputs 1-4; the others are kept
    uint32_t diskThresholdMb;  // 0xFFFFFFFF for the last entry
    uint32_t diskBuzzer;
    uint64_t diskOutputs;
    uint32_t diskEmail;
    uint32_t ipConflictBuzzer;
    uint64_t ipConflictOutputs;
    uint32_t ipConflictEmail;
    uint32_t connectionBuzzer;
    uint64_t connectionOutputs;
    uint32_t connectionEmail;
    uint8_t reserved52[4];
};
VISTREL_CFG_RECORD(NewExceptionAlarmCfg, 56);
VISTREL_CFG_FIELD(NewExceptionAlarmCfg, diskOutputs, 8);
VISTREL_CFG_FIELD(NewExceptionAlarmCfg, diskEmail, 16);
VISTREL_CFG_FIELD(NewExceptionAlarmCfg, ipConflictBuzzer, 20);
VISTREL_CFG_FIELD(NewExceptionAlarmCfg, ipConflictOutputs, 24);
VISTREL_CFG_FIELD(NewExceptionAlarmCfg, connectionBuzzer, 36);
VISTREL_CFG_FIELD(NewExceptionAlarmCfg, connectionOutputs, 40);
VISTREL_CFG_FIELD(NewExceptionAlarmCfg, connectionEmail, 48);
VISTREL_CFG_FIELD(NewExceptionAlarmCfg, reserved52, 52);

// A channel's 128 PTZ presets (0xD02, channel 0-based): entry i is preset i + 1.
struct NewPresetNameCfg {
    static constexpr int kCommand = 0xD02;
    static constexpr size_t kPresets = 128;
    static constexpr size_t kNameBytes = 36;
    static constexpr size_t kNameWriteBytes = 32;  // the client writes at most this and a zero
    uint8_t reserved0[4];
    char names[kPresets][kNameBytes];  // UTF-8, zero-ended
    uint8_t enabled[kPresets];         // nonzero: the preset is set
};
VISTREL_CFG_RECORD(NewPresetNameCfg, 4740);
VISTREL_CFG_FIELD(NewPresetNameCfg, names, 4);
VISTREL_CFG_FIELD(NewPresetNameCfg, enabled, 4612);

}  // namespace vistrel::devcfg
