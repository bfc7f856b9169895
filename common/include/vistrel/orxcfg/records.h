// The configuration records of a DevType 1 device as packed little-endian
// structs whose bytes are the wire bytes (see vistrel/cfg_record.h): display,
// system, time, event (alarm inputs, motion, event linkages), recording,
// channel and user records, and the motion area grid that the area editor
// works on. The network record has four layouts; net_adapters.h maps them.
//
// Text fields are code page 936, zero-padded, and not terminated when they
// fill their field: read them with ReadOrxText, write them with WriteOrxText.
// Bytes no member names are carried as read. Portable; any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vistrel/cfg_record.h"
#include "vistrel/orxcfg/catalogue.h"

namespace vistrel::orxcfg {

// The text of a fixed field, read no further than the field's end.
std::wstring ReadOrxText(const char* field, size_t size);
// Writes text as GBK over the whole field: cut after the last whole character
// that fits in size bytes (a full field has no terminator), zero-padded.
// Returns the text bytes written.
size_t WriteOrxText(char* field, size_t size, std::wstring_view text);
template <size_t N> std::wstring ReadOrxText(const char (&f)[N]) { return ReadOrxText(f, N); }
template <size_t N> size_t WriteOrxText(char (&f)[N], std::wstring_view t) { return WriteOrxText(f, N, t); }

// Number of per-channel blocks in the event, recording and channel records:
// channels 1 to 16 and the all-channels block (index = the channel count).
constexpr size_t kOrxBlocks = 17;

// ---- Display (command 3, 24 bytes; command 2001, 20 bytes) ---------------

struct OrxDisplayCfg {
    uint32_t mainSwitchIndex;  // index into the switch-time list, 0 off
    uint32_t spotSwitchIndex;
    uint8_t ignoreVideoLoss;   // 0 no, 1 yes
    uint8_t vgaResolution;     // 7, 8, 9; 2, 3, 4 (HD output)
    uint8_t reserved10[14];
};
VISTREL_CFG_RECORD(OrxDisplayCfg, kOrxDisplayCfgSize);
VISTREL_CFG_FIELD(OrxDisplayCfg, spotSwitchIndex, 4);
VISTREL_CFG_FIELD(OrxDisplayCfg, ignoreVideoLoss, 8);
VISTREL_CFG_FIELD(OrxDisplayCfg, vgaResolution, 9);

struct OrxDisplayCfgLite {
    uint32_t mainSwitchIndex;
    uint32_t spotSwitchIndex;
    uint8_t ignoreVideoLoss;
    uint8_t vgaResolution;
    uint8_t reserved10[10];
};
VISTREL_CFG_RECORD(OrxDisplayCfgLite, kOrxDisplayCfgLiteSize);
VISTREL_CFG_FIELD(OrxDisplayCfgLite, vgaResolution, 9);

// Seconds of the switch-time list entries 1 to 14 (entry 0 is "off").
constexpr int kOrxSwitchSeconds[14] = {2, 3, 5, 10, 15, 20, 30, 40, 50, 60, 120, 180, 300, 600};

// ---- System (command 5, 80 bytes; the smaller form is the first 76) ------

struct OrxSystemCfg {
    uint8_t reserved0[16];
    uint32_t dateFormat;       // 0 y/m/d, 1 d/m/y, 2 m/d/y
    uint8_t reserved20[16];
    uint32_t systemLanguage;   // language code 0 to 19
    uint8_t reserved40[4];
    uint32_t autoLockIndex;    // 0 off, 1 to 5: 1, 3, 5, 10, 30 minutes
    uint16_t timeZone;         // index into the time-zone list
    uint8_t reserved50;
    uint8_t deviceNumber;
    uint8_t reserved52[3];
    uint8_t videoStandard;     // 0 NTSC, 1 PAL
    uint8_t reserved56[24];    // 20 in the smaller form
};
VISTREL_CFG_RECORD(OrxSystemCfg, kOrxSystemCfgSize);
VISTREL_CFG_FIELD(OrxSystemCfg, dateFormat, 16);
VISTREL_CFG_FIELD(OrxSystemCfg, systemLanguage, 36);
VISTREL_CFG_FIELD(OrxSystemCfg, autoLockIndex, 44);
VISTREL_CFG_FIELD(OrxSystemCfg, timeZone, 48);
VISTREL_CFG_FIELD(OrxSystemCfg, deviceNumber, 51);
VISTREL_CFG_FIELD(OrxSystemCfg, videoStandard, 55);

// ---- Time (commands 8 and 9, 4 bytes) ------------------------------------

struct OrxTimeCfg {
    uint32_t deviceTime;  // seconds since 1970-01-01 00:00 UTC, low 32 bits
};
VISTREL_CFG_RECORD(OrxTimeCfg, kOrxTimeCfgSize);

// ---- Event (command 2, 2292 bytes) ---------------------------------------

struct OrxAlarmInBlock {
    uint8_t reserved0[16];
    uint32_t outputMask;       // bit k = alarm output k+1, k = 0 to 3
    uint32_t recordMask;       // bit k = channel k+1
    uint32_t workTime;         // index into EventWorkTime
    uint8_t sensorType;        // 0 normally closed, 1 normally open
    uint8_t reserved29;
    uint8_t mainSwitchChannel; // 0 off, k = channel k
    uint8_t spotSwitchChannel;
    uint8_t ptzChannel;
    uint8_t startPreset;
    uint8_t endPreset;
    uint8_t buzzer;
    uint8_t sendMail;
    uint8_t reserved37[3];
};
VISTREL_CFG_RECORD(OrxAlarmInBlock, 40);
VISTREL_CFG_FIELD(OrxAlarmInBlock, outputMask, 16);
VISTREL_CFG_FIELD(OrxAlarmInBlock, recordMask, 20);
VISTREL_CFG_FIELD(OrxAlarmInBlock, workTime, 24);
VISTREL_CFG_FIELD(OrxAlarmInBlock, sensorType, 28);
VISTREL_CFG_FIELD(OrxAlarmInBlock, mainSwitchChannel, 30);
VISTREL_CFG_FIELD(OrxAlarmInBlock, ptzChannel, 32);
VISTREL_CFG_FIELD(OrxAlarmInBlock, endPreset, 34);
VISTREL_CFG_FIELD(OrxAlarmInBlock, sendMail, 36);

constexpr size_t kOrxAreaRows = 18;
constexpr size_t kOrxAreaColumns = 22;
constexpr uint32_t kOrxAreaFullRow = 0x3FFFFF;

struct OrxMotionBlock {
    uint32_t areaRows[kOrxAreaRows];  // row 0 at the top; bit c = column c from the left
    uint32_t recordMask;
    uint32_t workTime;
    uint32_t outputMask;
    uint8_t sensitivity;        // 0 off, 1 low, 2 to 8, 9 high
    uint8_t mainSwitchChannel;
    uint8_t spotSwitchChannel;
    uint8_t buzzer;
    uint8_t sendMail;
    uint8_t reserved89[3];
};
VISTREL_CFG_RECORD(OrxMotionBlock, 92);
VISTREL_CFG_FIELD(OrxMotionBlock, recordMask, 72);
VISTREL_CFG_FIELD(OrxMotionBlock, workTime, 76);
VISTREL_CFG_FIELD(OrxMotionBlock, outputMask, 80);
VISTREL_CFG_FIELD(OrxMotionBlock, sensitivity, 84);
VISTREL_CFG_FIELD(OrxMotionBlock, sendMail, 88);

struct OrxEventLinkage {
    uint32_t workTime;
    uint32_t outputMask;
    uint8_t buzzer;
    uint8_t sendMail;
    uint8_t reserved10[2];
};
VISTREL_CFG_RECORD(OrxEventLinkage, 12);
VISTREL_CFG_FIELD(OrxEventLinkage, buzzer, 8);

struct OrxEventCfg {
    OrxAlarmInBlock alarmIn[kOrxBlocks];
    OrxMotionBlock motion[kOrxBlocks];
    OrxEventLinkage diskError;
    OrxEventLinkage videoLoss;
    OrxEventLinkage videoCover;
    OrxEventLinkage passwordError;
};
VISTREL_CFG_RECORD(OrxEventCfg, kOrxEventCfgSize);
VISTREL_CFG_FIELD(OrxEventCfg, motion, 680);
VISTREL_CFG_FIELD(OrxEventCfg, diskError, 2244);
VISTREL_CFG_FIELD(OrxEventCfg, videoLoss, 2256);
VISTREL_CFG_FIELD(OrxEventCfg, videoCover, 2268);
VISTREL_CFG_FIELD(OrxEventCfg, passwordError, 2280);

// EventWorkTime: the record stores the index, the list shows the seconds.
constexpr int kEventWorkTimeSeconds[12] = {3, 5, 10, 20, 30, 60, 120, 180, 300, 600, 900, 1200};
// "3s" to "1200s"; empty for an index outside the list.
std::wstring EventWorkTimeText(size_t index);

// ---- Recording (command 0, 3132 bytes) -----------------------------------

constexpr size_t kOrxScheduleDays = 7;
constexpr size_t kOrxScheduleHours = 24;

struct OrxRecordChannel {
    uint32_t quality;         // 0 lowest to 4 highest
    uint32_t frameRate;       // code 2 to 5
    uint32_t preEventRate;    // code 2 or 3
    uint8_t schedule[kOrxScheduleDays][kOrxScheduleHours];  // day 0 Sunday; 0 none, 2 timed, 3 alarm, 4 both
    uint8_t resolution;       // index into the page's resolution list
    uint8_t audio;            // 0 none, k = audio input k
    uint8_t reserved182[2];
};
VISTREL_CFG_RECORD(OrxRecordChannel, 184);
VISTREL_CFG_FIELD(OrxRecordChannel, preEventRate, 8);
VISTREL_CFG_FIELD(OrxRecordChannel, schedule, 12);
VISTREL_CFG_FIELD(OrxRecordChannel, resolution, 180);
VISTREL_CFG_FIELD(OrxRecordChannel, audio, 181);

struct OrxRecordCfg {
    uint8_t cyclicOverwrite;  // index into the cyclic-overwrite list
    uint8_t overlay;          // 0 no, 1 yes
    uint8_t reserved2[2];
    OrxRecordChannel channel[kOrxBlocks];
};
VISTREL_CFG_RECORD(OrxRecordCfg, kOrxRecordCfgSize);
VISTREL_CFG_FIELD(OrxRecordCfg, channel, 4);

// ---- Channel (command 1, 1632 bytes; command 2000, 680 bytes) ------------

struct OrxChannelBlock {
    char name[16];            // GBK, zero-padded
    uint32_t ptzProtocol;     // 3 PELCO-D, 6 PELCO-P
    uint32_t ptzBaudRate;     // 1200, 2400, 4800, 9600
    uint32_t ptzAddress;      // 0 to 255
    int16_t hue;              // slider position - 128
    uint16_t saturation;
    uint16_t contrast;
    int16_t brightness;       // slider position - 128
    uint8_t extra[4];         // carried along by the copy to other channels
};
VISTREL_CFG_RECORD(OrxChannelBlock, 40);
VISTREL_CFG_FIELD(OrxChannelBlock, ptzProtocol, 16);
VISTREL_CFG_FIELD(OrxChannelBlock, ptzAddress, 24);
VISTREL_CFG_FIELD(OrxChannelBlock, hue, 28);
VISTREL_CFG_FIELD(OrxChannelBlock, saturation, 30);
VISTREL_CFG_FIELD(OrxChannelBlock, contrast, 32);
VISTREL_CFG_FIELD(OrxChannelBlock, brightness, 34);
VISTREL_CFG_FIELD(OrxChannelBlock, extra, 36);

struct OrxChannelBlockLong {
    OrxChannelBlock head;
    uint8_t reserved40[56];
};
VISTREL_CFG_RECORD(OrxChannelBlockLong, 96);

struct OrxChannelCfg {
    OrxChannelBlockLong channel[kOrxBlocks];
};
VISTREL_CFG_RECORD(OrxChannelCfg, kOrxChannelCfgSize);

struct OrxChannelCfgLite {
    OrxChannelBlock channel[kOrxBlocks];
};
VISTREL_CFG_RECORD(OrxChannelCfgLite, kOrxChannelCfgLiteSize);

// ---- Users (command 6, 720 bytes) ----------------------------------------

constexpr size_t kOrxUsers = 15;

struct OrxUserEntry {
    uint8_t inUse;             // 1 in use, 0 free
    uint8_t reserved1[3];
    char name[8];              // GBK, not terminated when it fills the field
    char password[8];
    uint32_t recordSearch;     // rights: 0 or 1
    uint8_t systemSettings;
    uint8_t manualRecording;
    uint8_t logView;
    uint8_t ptzControl;
    uint8_t backup;
    uint8_t reserved29[3];
    uint32_t remotePlayback;
    uint32_t remoteChannels;
    uint8_t remoteSettings;
    uint8_t remoteLogView;
    uint8_t remotePtz;
    uint8_t remoteSystemInfo;
    uint8_t remoteMobile;
    uint8_t remoteFlags;       // bit 0 remote restart; bits 1-7 kept
    uint8_t reserved46[2];
};
VISTREL_CFG_RECORD(OrxUserEntry, 48);
VISTREL_CFG_FIELD(OrxUserEntry, name, 4);
VISTREL_CFG_FIELD(OrxUserEntry, password, 12);
VISTREL_CFG_FIELD(OrxUserEntry, recordSearch, 20);
VISTREL_CFG_FIELD(OrxUserEntry, systemSettings, 24);
VISTREL_CFG_FIELD(OrxUserEntry, backup, 28);
VISTREL_CFG_FIELD(OrxUserEntry, remotePlayback, 32);
VISTREL_CFG_FIELD(OrxUserEntry, remoteChannels, 36);
VISTREL_CFG_FIELD(OrxUserEntry, remoteSettings, 40);
VISTREL_CFG_FIELD(OrxUserEntry, remoteMobile, 44);
VISTREL_CFG_FIELD(OrxUserEntry, remoteFlags, 45);

struct OrxUserCfg {
    OrxUserEntry user[kOrxUsers];
};
VISTREL_CFG_RECORD(OrxUserCfg, kOrxUserCfgSize);

// ---- Motion area grid ----------------------------------------------------

// What the area editor works on. Vector k of cells holds screen column 21 - k
// (the rightmost column first); byte r of a vector is row r; 1 = detect.
struct AreaGridData {
    uint8_t zero;
    uint8_t sixteen;       // 16, not used by the editor
    uint8_t columns;       // 22
    uint8_t rows;          // 18, or 15 for an NTSC device
    uint8_t cells[kOrxAreaColumns][kOrxAreaRows];
};
static_assert(sizeof(AreaGridData) == 4 + 22 * 18, "AreaGridData");

// The grid of a motion block: rows 18, or 15 when ntsc; the cell of screen
// column c, row r is bit c of area row r.
AreaGridData MakeAreaGrid(const OrxMotionBlock& block, bool ntsc);
// The cell of screen column c, row r (0 outside the grid).
uint8_t AreaCell(const AreaGridData& grid, size_t column, size_t row);
void SetAreaCell(AreaGridData& grid, size_t column, size_t row, uint8_t value);
// Back into the block: all 18 rows cleared, then rows 0 to grid.rows - 1
// rebuilt (bit c set when the cell of screen column c is not 0; bits 22-31 0).
void StoreAreaGrid(const AreaGridData& grid, OrxMotionBlock& block);

}  // namespace vistrel::orxcfg
