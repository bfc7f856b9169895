// Classic device records of the picture, alarm and record pages, and the
// types they share with the remote-parameter plug-in: TimeSegment,
// ArmSchedule, AlarmLinkage, MotionGrid, CoverArea, RecordSegment.
//
// Each record is its wire bytes (see vistrel/cfg_record.h): members carry raw
// values, kept members are the device's bytes to send back unchanged. Plain
// data, no locking; the page that owns a record uses it on its own thread.
#pragma once
#include "vistrel/cfg_record.h"

#include <cstddef>
#include <cstdint>

namespace vistrel::devcfg {

// One range of a day: minutes from start up to, not including, end. All four
// bytes zero is an empty segment.
struct TimeSegment {
    uint8_t startHour;
    uint8_t startMinute;
    uint8_t endHour;
    uint8_t endMinute;

    bool Empty() const { return !startHour && !startMinute && !endHour && !endMinute; }
    int StartMinutes() const { return startHour * 60 + startMinute; }
    int EndMinutes() const { return endHour * 60 + endMinute; }
};
VISTREL_CFG_RECORD(TimeSegment, 4);

// Seven days of eight segments, day-major.
struct ArmSchedule {
    static constexpr size_t kDays = 7;
    static constexpr size_t kSegments = 8;
    TimeSegment segments[kDays][kSegments];
};
VISTREL_CFG_RECORD(ArmSchedule, 224);

// Bits of AlarmLinkage::handlingFlags.
enum HandlingFlag : uint32_t {
    kHandleMonitor = 0x1,
    kHandleSound = 0x2,
    kHandleUploadToCentre = 0x4,
    kHandleAlarmOutputs = 0x8,
    kHandleEmail = 0x10,
    kHandleFtpSnapshot = 0x200,
};
// The bits the alarm linkage dialogs show, and those the exception page shows;
// a page rebuilds only these (MergeBits) and keeps every other bit as read.
constexpr uint32_t kLinkageShownFlags =
    kHandleMonitor | kHandleSound | kHandleUploadToCentre | kHandleAlarmOutputs | kHandleEmail | kHandleFtpSnapshot;
constexpr uint32_t kExceptionShownFlags =
    kHandleMonitor | kHandleSound | kHandleUploadToCentre | kHandleAlarmOutputs | kHandleEmail;

struct AlarmLinkage {
    static constexpr size_t kOutputs = 16;
    uint32_t handlingFlags;
    uint8_t outputs[kOutputs];  // byte k: 1 = alarm output k + 1 is driven
    uint8_t kept[80];
};
VISTREL_CFG_RECORD(AlarmLinkage, 100);
VISTREL_CFG_FIELD(AlarmLinkage, outputs, 4);
VISTREL_CFG_FIELD(AlarmLinkage, kept, 20);

// 64 x 96 cells, row-major, one byte per cell (1 = watched). Row 0 is the top.
struct MotionGrid {
    static constexpr size_t kRows = 64;
    static constexpr size_t kColumns = 96;
    uint8_t cells[kRows][kColumns];

    // Outside the grid: false / ignored.
    bool Watched(size_t row, size_t column) const {
        return row < kRows && column < kColumns && cells[row][column] != 0;
    }
    void SetWatched(size_t row, size_t column, bool on) {
        if (row < kRows && column < kColumns) cells[row][column] = on ? 1 : 0;
    }
};
VISTREL_CFG_RECORD(MotionGrid, 6144);

// A rectangle in a 704 x 576 picture space; all zero = no rectangle.
struct CoverArea {
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;

    bool Empty() const { return !x && !y && !width && !height; }
};
VISTREL_CFG_RECORD(CoverArea, 8);

// Per-channel picture record: OSD, privacy masks, video-loss, motion and cover alarms.
struct ClassicPictureCfg {
    static constexpr int kGetCommand = 1002;
    static constexpr int kSetCommand = 1003;
    static constexpr size_t kRecordChannels = 32;  // bytes of motionRecordChannels the pages use
    static constexpr size_t kPrivacyMasks = 4;

    uint8_t kept0[4];
    char channelName[32];  // GBK
    uint8_t kept36[68];
    uint32_t showChannelName;
    uint8_t kept108[4];
    uint8_t videoLossEnabled;
    uint8_t kept113[3];
    AlarmLinkage videoLossLinkage;
    ArmSchedule videoLossSchedule;
    uint8_t kept440[328];
    MotionGrid motionGrid;
    uint8_t motionSensitivity;
    uint8_t motionEnabled;
    uint8_t kept6914[2];
    AlarmLinkage motionLinkage;
    ArmSchedule motionSchedule;
    uint8_t motionRecordChannels[64];  // byte i (0-31): 1 = channel i + 1 records; 32-63 kept
    uint32_t coverLevel;
    CoverArea coverArea;
    AlarmLinkage coverLinkage;
    ArmSchedule coverSchedule;
    uint32_t privacyMaskEnabled;
    CoverArea privacyMasks[kPrivacyMasks];
    uint32_t showDateTime;
    uint8_t kept7680[4];
    uint8_t dateFormat;
    uint8_t showWeekday;
    uint8_t osdStyle;
    uint8_t timeFormat;
    uint8_t kept7688[64];

    // Masks in use: those before the first empty entry.
    size_t PrivacyMaskCount() const {
        size_t n = 0;
        while (n < kPrivacyMasks && !privacyMasks[n].Empty()) ++n;
        return n;
    }
};
VISTREL_CFG_RECORD(ClassicPictureCfg, 7752);
VISTREL_CFG_FIELD(ClassicPictureCfg, channelName, 4);
VISTREL_CFG_FIELD(ClassicPictureCfg, showChannelName, 104);
VISTREL_CFG_FIELD(ClassicPictureCfg, videoLossEnabled, 112);
VISTREL_CFG_FIELD(ClassicPictureCfg, videoLossLinkage, 116);
VISTREL_CFG_FIELD(ClassicPictureCfg, videoLossSchedule, 216);
VISTREL_CFG_FIELD(ClassicPictureCfg, motionGrid, 768);
VISTREL_CFG_FIELD(ClassicPictureCfg, motionSensitivity, 6912);
VISTREL_CFG_FIELD(ClassicPictureCfg, motionEnabled, 6913);
VISTREL_CFG_FIELD(ClassicPictureCfg, motionLinkage, 6916);
VISTREL_CFG_FIELD(ClassicPictureCfg, motionSchedule, 7016);
VISTREL_CFG_FIELD(ClassicPictureCfg, motionRecordChannels, 7240);
VISTREL_CFG_FIELD(ClassicPictureCfg, coverLevel, 7304);
VISTREL_CFG_FIELD(ClassicPictureCfg, coverArea, 7308);
VISTREL_CFG_FIELD(ClassicPictureCfg, coverLinkage, 7316);
VISTREL_CFG_FIELD(ClassicPictureCfg, coverSchedule, 7416);
VISTREL_CFG_FIELD(ClassicPictureCfg, privacyMaskEnabled, 7640);
VISTREL_CFG_FIELD(ClassicPictureCfg, privacyMasks, 7644);
VISTREL_CFG_FIELD(ClassicPictureCfg, showDateTime, 7676);
VISTREL_CFG_FIELD(ClassicPictureCfg, dateFormat, 7684);
VISTREL_CFG_FIELD(ClassicPictureCfg, timeFormat, 7687);
VISTREL_CFG_FIELD(ClassicPictureCfg, kept7688, 7688);

struct RecordSegment {
    TimeSegment time;
    uint8_t recordType;  // 0-5
    uint8_t kept[3];
};
VISTREL_CFG_RECORD(RecordSegment, 8);

// Per-channel record plan. Day 0 is Monday.
struct RecordCfg {
    static constexpr int kGetCommand = 1004;
    static constexpr int kSetCommand = 1005;
    static constexpr int kRemoteGetCommand = 105;  // DevType 3 (remote_records.h)
    static constexpr int kRemoteSetCommand = 205;
    static constexpr size_t kDays = 7;
    static constexpr size_t kSegments = 8;

    struct DayEntry {
        uint16_t allDay;       // 0 no, 1 yes
        uint8_t allDayType;    // record type 0-5
        uint8_t kept;
    };

    uint8_t kept0[4];
    uint32_t scheduled;
    DayEntry days[kDays];
    RecordSegment segments[kDays][kSegments];
    uint32_t delayIndex;      // 0-6
    uint32_t preRecordIndex;  // 0-7
    uint32_t expiryDays;      // 0-30
    uint8_t redundant;
    uint8_t audio;
    uint8_t kept498[10];
};
VISTREL_CFG_RECORD(RecordCfg::DayEntry, 4);
VISTREL_CFG_RECORD(RecordCfg, 508);
VISTREL_CFG_FIELD(RecordCfg, scheduled, 4);
VISTREL_CFG_FIELD(RecordCfg, days, 8);
VISTREL_CFG_FIELD(RecordCfg, segments, 36);
VISTREL_CFG_FIELD(RecordCfg, delayIndex, 484);
VISTREL_CFG_FIELD(RecordCfg, preRecordIndex, 488);
VISTREL_CFG_FIELD(RecordCfg, expiryDays, 492);
VISTREL_CFG_FIELD(RecordCfg, redundant, 496);
VISTREL_CFG_FIELD(RecordCfg, audio, 497);

}  // namespace vistrel::devcfg
