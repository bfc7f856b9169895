// Arithmetic of remote record search and playback by time, free of windows:
// the file-type codes of the three search roads, the spans they ask for, where
// a found file lands (time-bar row, calendar marks), the clamping and order of
// the FindFile road's segments, the playback condition's bytes, the DevType 1
// channel mask and the DevType 1 seek lookup. Called by the search thread and
// the playback windows; every function is pure but for the time-zone shifts,
// which read the zone given (or the system's when null).
//
// Dates: the chosen day is the calendar's date (Persian with the Persia
// setting). A device of device mode 2 keeps UTC: requests go local -> UTC and
// answers UTC -> local while their dates are still Gregorian.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "device_kind.h"
#include "timebar_math.h"
#include "vistrel/date_time.h"

namespace vistrel::pbcore {

using timebar::Stamp;

constexpr uint32_t kColourNormal = 0x10AA10;  // schedule, manual and event-less files
constexpr uint32_t kColourEvent = 0x0000FF;
constexpr int kMaxListItems = 1024;
constexpr int kMaxFindFileSegments = 20000;
constexpr int kFileTypeEntries = 6;

// The search road of a device is its kind's (KindOf(devType).play.road).
using Road = vistrel::model::SearchRoad;

// Combo entry 0..5 to the codes of each road.
int V40FileType(int entry);               // 0xFF for all, else entry - 1
bool ListFileType(int entry, int* code);  // false: entry 2, no search
uint32_t SegmentColour(int fileType);     // V40 and list roads

struct Day {
    int year = 0, month = 0, day = 0;
};

// What every road needs of the search: the chosen day and how dates travel.
struct DateRules {
    Day chosen;
    bool persia = false;
    bool utcDevice = false;              // device mode 2
    const TimeZoneRule* zone = nullptr;  // null: the system's zone
};

// Local <-> device time of one stamp (no change unless utcDevice).
Stamp ToDeviceTime(const DateRules& r, const Stamp& local);
Stamp FromDeviceTime(const DateRules& r, const Stamp& device);
// A Gregorian local stamp in the calendar in use (Persian with the setting).
Stamp ToCalendar(const DateRules& r, const Stamp& gregorian);
// The chosen day (or any calendar date) as a Gregorian date.
Day ToGregorian(const DateRules& r, const Day& calendar);

// The chosen month from day 1 00:00:00 to its last day 23:59:59, as the device
// is asked (Gregorian, device time): the V40 and FindFile roads.
void MonthSpan(const DateRules& r, Stamp* start, Stamp* end);
// The chosen day 00:00:00 to 23:59:59 as the device is asked: the list road.
void DaySpan(const DateRules& r, Stamp* start, Stamp* end);

// Where a V40 or list file lands, from its start in device time.
struct FilePlace {
    int mark = -1;       // calendar day index 0..30, -1 none (not in the shown month)
    bool inRow = false;  // starts on the chosen day: its segment goes to the row
    Stamp start, end;    // local time (Gregorian), what the row and list hold
};
FilePlace PlaceFile(const DateRules& r, const Stamp& deviceStart, const Stamp& deviceEnd);

// One FindFile record (device time, month 1-12, full year): marks every day of
// the shown month that it covers and, when it touches the chosen day, gives the
// segment clamped to that day (the calendar's date, 00:00:00 / 23:59:59 where it
// runs over). False when it lies wholly before or after the chosen day.
bool PlaceFindFileRecord(const DateRules& r, const Stamp& deviceStart, const Stamp& deviceEnd, bool marks[31],
                         Stamp* segStart, Stamp* segEnd);

struct DaySegment {
    Stamp start, end;
};
// Stable order by time of day of the start (the date is not compared).
void SortByStartTime(std::vector<DaySegment>* segments);

// The 116 bytes of a playback condition: field 0 (channel + 1 or a mask), the
// play day (calendar date) at h:m:s to the same day 23:59:59, in device time.
std::array<uint8_t, 116> PlaybackCondBytes(const DateRules& r, int32_t channelField, const Day& playDay, int hour,
                                           int minute, int second);

// Sum of 2^entry over the first four entries, in floating point truncated after
// each addition: an entry outside 0..31 adds nothing, equal entries add twice.
uint32_t DevTypeOneChannelMask(const int32_t table[4]);

// The bit of a channel (from 0) in the library's 32-bit channel masks; 0 for a
// channel no mask can name (below 0 or above 31).
uint32_t ChannelBit(int channel);
// How many channels the library's remote calls can name is the kind's
// (KindOf(devType).play.channelReach).
using vistrel::model::kAnyChannel;

// The first record whose start is not after at and whose end is not before it;
// -1 when none.
int FindRecordIndex(const std::vector<DaySegment>& records, const Stamp& at);

// The OSD time a device of the rules answers (device time) in local time; a
// value that is not a real date comes back unchanged.
PackedDateTime OsdToLocal(const DateRules& r, PackedDateTime osd);
// A seek target: the play day (calendar date) at h:m:s, packed in device time.
PackedDateTime SeekTarget(const DateRules& r, const Day& playDay, int hour, int minute, int second);

}  // namespace vistrel::pbcore
