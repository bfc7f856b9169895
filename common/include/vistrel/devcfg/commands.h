// Command numbers and channel arguments of the device configuration calls
// (DVR_GetDVRConfig / DVR_SetDVRConfig), as data for the setup pages.
//
// Classic devices: a record is read with command N and written with N + 1;
// the channel is 0 for a device-wide record and index + 1 for a per-channel one.
// Newer devices: one command number for both directions; the channel is -1 for
// a device-wide record and the 0-based item (channel, input or output) otherwise.
// Each record type carries its own numbers (kGetCommand / kSetCommand or
// kCommand); this header holds the conventions and the per-kind tables.
#pragma once
#include <cstdint>

namespace vistrel::devcfg {

constexpr int kNoCommand = -1;

constexpr int ClassicSetCommand(int getCommand) { return getCommand + 1; }
constexpr int32_t kClassicDeviceWide = 0;
constexpr int32_t ClassicChannel(int index) { return index + 1; }

constexpr int32_t kNewDeviceWide = -1;
constexpr int32_t NewItem(int index) { return index; }

// The weekly schedule page's kind (any other value has no command).
enum ScheduleKind : int {
    kScheduleAlarmOutput = 0,
    kScheduleMotion = 1,
    kScheduleSensor = 2,
    kScheduleRecord3 = 3,
    kScheduleRecord4 = 4,
    kScheduleRecord5 = 5,
};
// The command of a schedule kind; kNoCommand for any other kind.
constexpr int ScheduleCommand(int kind) {
    switch (kind) {
    case kScheduleAlarmOutput: return 0xC02;
    case kScheduleMotion: return 0x902;
    case kScheduleSensor: return 0x802;
    case kScheduleRecord3: return 0x503;
    case kScheduleRecord4: return 0x504;
    case kScheduleRecord5: return 0x505;
    default: return kNoCommand;
    }
}

// The alarm whose linkage, trigger and PTZ pages are shown.
enum AlarmLinkKind : int {
    kAlarmLinkSensor = 0,
    kAlarmLinkMotion = 1,
    kAlarmLinkThird = 2,  // the camera alarm of command group 0xB
};
struct AlarmLinkCommands {
    int linkage;
    int trigger;
    int ptz;
};
// Commands of an alarm kind; all kNoCommand for any other kind.
constexpr AlarmLinkCommands AlarmLinkCommandsOf(int kind) {
    switch (kind) {
    case kAlarmLinkSensor: return {0x803, 0x804, 0x805};
    case kAlarmLinkMotion: return {0x903, 0x904, 0x905};
    case kAlarmLinkThird: return {0xB02, 0xB03, 0xB04};
    default: return {kNoCommand, kNoCommand, kNoCommand};
    }
}

}  // namespace vistrel::devcfg
