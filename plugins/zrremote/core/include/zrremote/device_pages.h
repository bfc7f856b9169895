// What the device information, system information and daylight-saving pages
// show of their records and what "Set" writes back: RemoteDeviceCfg and
// DstCfg (vistrel/devcfg) to page values and back. Device texts are code page
// 936, read bounded by their field and written cut on a character boundary.
//
// Standard C++ only; the pages call it on the dialog's thread. Stateless.
#pragma once
#include <string>
#include <string_view>

#include "vistrel/devcfg/classic_records.h"
#include "vistrel/devcfg/remote_records.h"

namespace zrremote {

// ---- Device information ----------------------------------------------------

// Entries of the device type list with their item values.
struct DeviceTypeEntry {
    const wchar_t* text;
    int value;
};
constexpr DeviceTypeEntry kDeviceTypes[] = {{L"K4_DVR", 1}, {L"K4_NVR", 2}, {L"K4_IPC", 3}, {L"K4_DEC", 4}};
// Longest name the record takes (bytes before the terminator); the edit's limit.
constexpr int kDeviceNameChars = int(vistrel::devcfg::RemoteDeviceCfg::kNameBytes) - 1;

struct DeviceInfoView {
    std::wstring name, number, firstChannel, channels, alarmIns, alarmOuts, disks, serial;
    int typePosition = -1;  // position in kDeviceTypes of the type byte; -1 when none matches
    int loopPosition = -1;  // 0 "No", 1 "Yes"; -1 for any other byte
};
DeviceInfoView ShowDeviceInfo(const vistrel::devcfg::RemoteDeviceCfg& r);

enum class DeviceSetResult { Ok, IllegalId };
// Writes name (cut to 31 bytes), number and loop position into r; the other
// bytes stay. IllegalId (r untouched) when the number, taken as unsigned,
// exceeds 255.
DeviceSetResult ApplyDeviceInfo(vistrel::devcfg::RemoteDeviceCfg& r, std::wstring_view name, std::wstring_view number,
                                int loopPosition);

// ---- System information ----------------------------------------------------

struct SystemInfoView {
    std::wstring software, softwareDate, dsp, dspDate, hardware, panel;
};
SystemInfoView ShowSystemInfo(const vistrel::devcfg::RemoteDeviceCfg& r);

// ---- Daylight saving -------------------------------------------------------

// List positions of the page (-1: no selection). Months 0-11, weeks 0-4,
// weekdays 0-6, start hour 0-23, end hour position 0-23 (hour 1-24), offset
// 0-3 (30-120 minutes).
struct DstView {
    bool enabled = false;
    int startMonth = -1, startWeek = -1, startWeekday = -1, startHour = -1;
    int endMonth = -1, endWeek = -1, endWeekday = -1, endHour = -1;
    int offset = -1;
};
// The page's lists for a record; positions outside a list show no selection.
DstView ShowDst(const vistrel::devcfg::DstCfg& r);

enum class DstSetResult { Ok, RuleError };
// Enabled: refuses a rule whose start and end share a month with the start
// week not before the end week (r untouched); else writes the positions.
// Disabled: only the enable field changes.
DstSetResult ApplyDst(vistrel::devcfg::DstCfg& r, const DstView& page);

}  // namespace zrremote
