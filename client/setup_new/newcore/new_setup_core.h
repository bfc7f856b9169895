// Portable rules of the newer device setup: which pages the frame's tree holds
// for a device user's rights and the device model, the status line's text for a
// page's report, the shadow rule every page follows on Refresh and Set, the
// bandwidth page's rate text and the ports page's check of typed ports.
// Pure functions and a small state record; the frame and its pages call them on
// the user-interface thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vistrel/devcfg/page_protocol.h"

namespace vistrel::newsetup {

// The frame's 41 page objects, numbered in declaration order.
enum class Page : int {
    None = 0,
    DeviceVideoFormat = 1,
    DeviceInfo,
    DeviceDate,
    DeviceDaylight,
    LiveBase,
    LiveShelter,
    RecordBase,
    RecordCodeStream,
    RecordOverlying,
    RecordRecycle,
    ScheduleRecord3,  // 11
    ScheduleRecord4,
    ScheduleRecord5,
    SensorBase,
    SensorLinkage,  // 15
    SensorTrigger,
    SensorSchedule,
    MotionPtz,  // 18
    MotionBase,
    MotionLinkage,
    MotionTrigger,
    MotionSchedule,
    SensorPtz,  // 23
    ThirdLinkage,
    ThirdTrigger,
    ThirdPtz,
    AlarmOutBase,  // 27
    AlarmOutVoice,
    AlarmOutSchedule,
    OtherAlarm,  // 30
    NetBase,
    NetAdvanced,
    NetCodeStream,
    NetEmail,
    NetFtp,
    NetDdns,
    UserBase,  // 37
    Ptz,
    Upgrade,
    BandwidthSpeed,
    NetUpnp,  // 41
};
constexpr int kPageCount = 41;

// What the tree depends on, read once when the frame opens.
struct TreeFacts {
    bool right1 = false;  // device, live, network, PTZ and upgrade settings
    bool right8 = false;  // recording
    bool right9 = false;  // alarms
    bool listedModel = false;
    bool sensorAlarms = false;
    uint32_t modelCode = 0;
    bool utcTimes = false;      // the device keeps its times in UTC
    bool testNetSpeed = false;  // the client's TestNetSpeed setting
};

// An item's text is a language string, or the literal when text is 0.
struct TreeChild {
    int text;
    const char* literal;
    Page page;
};
struct TreeBranch {
    int text;
    Page page;  // the page of its first child
    std::vector<TreeChild> children;
};

std::vector<TreeBranch> BuildTree(const TreeFacts& facts);
// The page and branch shown first: right 1 the device information, else right 8
// the record page, else right 9 the motion page, else the users page.
struct FirstChoice {
    Page page;
    int branchText;
};
FirstChoice FirstPage(const TreeFacts& facts);

bool HasVideoStandardPage(uint32_t modelCode);
// The models whose record-stream page keeps fixed resolutions.
bool IsStreamModel(uint32_t modelCode);

// ---- Status line

// Directions and results: the page protocol's (vistrel/devcfg/page_protocol.h).
using devcfg::CfgDirection;
using devcfg::CfgResult;
using devcfg::kCfgCheck;
using devcfg::kCfgFailure;
using devcfg::kCfgInProgress;
using devcfg::kCfgNoButtons;
using devcfg::kCfgRead;
using devcfg::kCfgRefused;
using devcfg::kCfgSuccess;
using devcfg::kCfgUnchanged;
using devcfg::kCfgWrite;

enum class Buttons { Keep, Enable, Hide };
struct StatusLine {
    std::wstring text;
    Buttons buttons;
};
// The status line for a report about the page titled pageTitle; lang gives a
// language string by number.
StatusLine ComposeStatus(int direction, int result, std::wstring_view pageTitle,
                         const std::function<std::wstring(int)>& lang);
// "branch--page".
std::wstring PageTitle(std::wstring_view branch, std::wstring_view page);

// ---- Shadow rule

// The page protocol's flow (PageSteps, RunRefresh, RunSave in
// vistrel/devcfg/page_protocol.h) with this frame's rules: refused values
// report (check, refused); a Set that finds nothing changed sends nothing.
using ShadowState = devcfg::PageState;
using devcfg::PageSteps;
inline constexpr devcfg::FlowRules kNewSetupFlow{false, kCfgCheck, kCfgRefused};
using devcfg::RunRefresh;
void RunSave(ShadowState& state, const PageSteps& steps);
// The users page: its edits live in the account list, so a read made before a
// write is shown and nothing sent; refused input reports a write failure.
inline constexpr devcfg::FlowRules kUserListFlow{true, kCfgWrite, kCfgFailure};

// ---- Bandwidth page

// Bytes per second of one measurement; 0 without two distinct stamps.
int SpeedRate(int bytes, int64_t firstUs, int64_t lastUs);
// "%d KB/s" of rate / 1024 above 1024, else "%d Byte/s".
std::wstring SpeedText(int rate);

// ---- Ports page

// A typed port: decimal digits, empty = 0. False (refused) for other text, a
// value above 65535, or 0 when the device did not already hold 0.
bool ParsePort(std::wstring_view text, uint16_t held, uint16_t* port);

// ---- Daylight saving

// One end of a daylight-saving period as the page's lists show it: month 0-11,
// week and weekday indexes (by week), day index (by date), time in seconds.
struct DstPoint {
    int month = 0;
    int week = 0;
    int weekday = 0;
    int day = 0;
    int seconds = 0;
};
// Mode 1 (by date): the start must come before the end, month then day; on the
// same day start + offset must not pass the end. Mode 0 (by week): any other
// month, week or weekday is accepted; all equal, the times decide as by date.
// Other modes are accepted.
bool DstRangeValid(int mode, const DstPoint& start, const DstPoint& end, int offsetSeconds);
// The day index kept when the month changes: the old one below count, else the
// last; -1 (none chosen) stays -1.
int ReselectDay(int index, int count);

// ---- Weekly schedules

// A run of set minutes of one day, both ends included (minutes after midnight).
struct MinuteSpan {
    int first;
    int last;
    bool operator==(const MinuteSpan& o) const { return first == o.first && last == o.last; }
};
// The day's runs of set minutes, from its 24 hour masks (bits 0-59; a run goes on
// across an hour boundary).
std::vector<MinuteSpan> DaySpans(const uint64_t (&hours)[24]);
// Sets or clears minutes first to last (included) of the day; bits 60-63 untouched.
void MarkSpan(uint64_t (&hours)[24], int first, int last, bool on);
// "%02d:%02d" of a minute of the day.
std::wstring MinuteText(int minuteOfDay);

// ---- Alarm pages

// Delays the alarm pages offer, in seconds; 65535 is known but has no entry.
constexpr int kAlarmDelayEntries = 6;
constexpr uint32_t kAlarmDelays[kAlarmDelayEntries + 1] = {5, 10, 20, 30, 60, 120, 65535};
// The delay list's entry for a stored delay; -1 for 65535 or a value not listed.
int AlarmDelayEntry(uint32_t seconds);

// Disk thresholds of the exception page's first seven entries, in MB; the eighth
// entry stands for kNoDiskThreshold.
constexpr int kDiskThresholdEntries = 7;
constexpr uint32_t kDiskThresholds[kDiskThresholdEntries] = {0, 128, 256, 384, 512, 1024, 2048};
constexpr uint32_t kNoDiskThreshold = 0xFFFFFFFF;
// The threshold list's entry for a stored value: 0-6, else 7.
int DiskThresholdEntry(uint32_t mb);

}  // namespace vistrel::newsetup
