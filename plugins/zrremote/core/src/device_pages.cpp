/*
 * Fills the device, system and daylight saving time pages from records and stores the edited
 * device and DST settings. Stored numbers are turned into list positions for the page, and the
 * Apply functions do the reverse. They check their input before writing and report the outcome as
 * a result code, so a refused page leaves the record as it was. System information has no Apply
 * function because it is shown as read.
 */
#include "zrremote/device_pages.h"

#include <cwchar>

#include "zrremote/page_services.h"

namespace zrremote {

using vistrel::devcfg::DstCfg;
using vistrel::devcfg::RemoteDeviceCfg;

namespace {

std::wstring Decimal(long long v) { return std::to_wstring(v); }

// Serves both version and date formats: a format with two conversions ignores the extra argument
// c, as the printf rules allow.
std::wstring Format(const wchar_t* format, int a, int b, int c = 0) {
    wchar_t text[48];
    std::swprintf(text, 48, format, a, b, c);
    return text;
}

// A stored list position, or -1 when it lies outside the list.
int Position(uint32_t stored, int count) { return stored < uint32_t(count) ? int(stored) : -1; }

}  // namespace

DeviceInfoView ShowDeviceInfo(const RemoteDeviceCfg& r) {
    DeviceInfoView v;
    v.name = vistrel::cfg::ReadGbk(r.deviceName);
    v.number = Decimal(r.deviceNumber);
    v.firstChannel = Decimal(r.firstChannel);
    v.channels = Decimal(r.channelCount);
    v.alarmIns = Decimal(r.alarmInputs);
    v.alarmOuts = Decimal(r.alarmOutputs);
    v.disks = Decimal(r.diskCount);
    v.serial = vistrel::cfg::ReadGbk(r.serialNumber);
    // Runs over the whole table without stopping; a type that isn't in it leaves typePosition at
    // the view's initial value.
    for (int i = 0; i < int(sizeof kDeviceTypes / sizeof kDeviceTypes[0]); ++i)
        if (kDeviceTypes[i].value == r.deviceType) v.typePosition = i;
    v.loopPosition = r.loopRecord <= 1 ? int(r.loopRecord) : -1;
    return v;
}

DeviceSetResult ApplyDeviceInfo(RemoteDeviceCfg& r, std::wstring_view name, std::wstring_view number,
                                int loopPosition) {
    // An empty number text reads as 0 and is accepted, while "256" is refused. The test uses the
    // wide type, before the cast to 32 bits could hide a negative or very large number.
    long long id = LeadingNumber(number);
    if (id < 0 || id > 255) return DeviceSetResult::IllegalId;
    vistrel::cfg::WriteGbkTerminated(r.deviceName, name);
    r.deviceNumber = uint32_t(id);
    if (loopPosition == 0 || loopPosition == 1) r.loopRecord = uint8_t(loopPosition);  // none chosen: as read
    return DeviceSetResult::Ok;
}

SystemInfoView ShowSystemInfo(const RemoteDeviceCfg& r) {
    SystemInfoView v;
    v.software = Format(L"V%d.%d", r.softwareMajor, r.softwareMinor);
    v.softwareDate = Format(L"%d-%02d-%02d", r.softwareYear, r.softwareMonth, r.softwareDay);
    v.dsp = Format(L"V%d.%d", r.dspMajor, r.dspMinor);
    v.dspDate = Format(L"%d-%02d-%02d", r.dspYear, r.dspMonth, r.dspDay);
    v.hardware = Format(L"V%d.%d", r.hardwareMajor, r.hardwareMinor);
    v.panel = Format(L"V%d.%d", r.panelMajor, r.panelMinor);
    return v;
}

DstView ShowDst(const DstCfg& r) {
    DstView v;
    v.enabled = r.enabled != 0;
    // With DST off, the stored rule isn't shown and the positions keep the view's initial values.
    if (!v.enabled) return v;
    v.startMonth = Position(r.startMonth, 12);
    v.startWeek = Position(r.startWeek, 5);
    v.startWeekday = Position(r.startWeekday, 7);
    v.startHour = Position(r.startHour, 24);
    v.endMonth = Position(r.endMonth, 12);
    v.endWeek = Position(r.endWeek, 5);
    v.endWeekday = Position(r.endWeekday, 7);
    // The end hour is stored one higher than its position: 1 to 24 map to 0 to 23. A stored 0
    // wraps to a huge unsigned number and so gives -1.
    v.endHour = Position(r.endHour - 1, 24);
    // The offset is stored in steps of 30: 30, 60, 90 and 120 map to positions 0 to 3. Values
    // below 30 wrap and give -1, and those in between round down, so 45 shows like 30.
    v.offset = Position(uint32_t(r.offsetValue / 30) - 1, 4);
    return v;
}

DstSetResult ApplyDst(DstCfg& r, const DstView& p) {
    // Switching DST off clears just the flag; the stored rule remains for when it is switched on
    // again.
    if (!p.enabled) {
        r.enabled = 0;
        return DstSetResult::Ok;
    }
    // A list without a selection would store -1: refused like a bad rule.
    for (int pos : {p.startMonth, p.startWeek, p.startWeekday, p.startHour, p.endMonth, p.endWeek, p.endWeekday,
                    p.endHour, p.offset})
        if (pos < 0) return DstSetResult::RuleError;
    // Within one month the start week must come before the end week; weekday and hour don't settle
    // a tie. A start month after the end month is accepted, so the period may run over the turn of
    // the year.
    if (p.startMonth == p.endMonth && p.startWeek >= p.endWeek) return DstSetResult::RuleError;
    r.enabled = 1;
    r.startMonth = uint32_t(p.startMonth);
    r.startWeek = uint32_t(p.startWeek);
    r.startWeekday = uint32_t(p.startWeekday);
    r.startHour = uint32_t(p.startHour);
    r.endMonth = uint32_t(p.endMonth);
    r.endWeek = uint32_t(p.endWeek);
    r.endWeekday = uint32_t(p.endWeekday);
    // Inverse of the mapping in ShowDst: position 23 is stored as 24, and offset position 1 below
    // as 60.
    r.endHour = uint32_t(p.endHour + 1);
    r.offsetValue = uint8_t((p.offset + 1) * 30);
    return DstSetResult::Ok;
}

}  // namespace zrremote
