// Date-time helpers of the client: the current local date split into parts,
// the 8-byte packed date-time of the device library's record search and its
// shifts between local time and UTC.
#pragma once
#include <cstdint>
#include <ctime>

namespace vistrel {

// Same layout as the Windows SYSTEMTIME.
struct SystemTime {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
static_assert(sizeof(SystemTime) == 16, "SystemTime layout");

#pragma pack(push, 1)
struct PackedDateTime {
    uint8_t second;    // 0-59
    uint8_t minute;    // 0-59
    uint8_t hour;      // 0-23
    uint8_t reserved;  // left untouched
    uint8_t day;       // 1-31
    uint8_t month;     // 1-12
    uint16_t year;     // little-endian on the wire
};
#pragma pack(pop)
static_assert(sizeof(PackedDateTime) == 8, "PackedDateTime is 8 bytes");

// A time-zone rule in the form of the Windows TIME_ZONE_INFORMATION (names
// left out): UTC = local time + bias + standardBias or daylightBias (minutes).
// daylightDate is when daylight time starts (in local standard time),
// standardDate when it ends (in local daylight time). With wYear 0 a date is a
// yearly rule: wDay is the week of the month (1-4, 5 = last) and wDayOfWeek
// the weekday (0 = Sunday); otherwise it is that one date. A wMonth of 0 in
// either date means the zone has no daylight time.
struct TimeZoneRule {
    int32_t bias = 0;
    int32_t standardBias = 0;
    SystemTime standardDate{};
    int32_t daylightBias = 0;
    SystemTime daylightDate{};
};

// Both return false for a date that is not a real date (years 1601-30827).
// Local times inside the hour skipped or repeated by a daylight change count
// as daylight time.
bool ZoneLocalToUtc(const TimeZoneRule& zone, const SystemTime& local, SystemTime* utc);
bool ZoneUtcToLocal(const TimeZoneRule& zone, const SystemTime& utc, SystemTime* local);

// Year, month, day, hour, minute and second of the current local time (from
// the helper environment's clock); with the Persia setting year, month and
// day are Persian. When the time cannot be broken down: 0, 0, 0, -1, -1, -1.
// Breaks seconds since 1970 UTC down into local time, through the same 64-bit
// path in every build. False (out untouched) when t cannot be broken down.
bool LocalTimeParts(int64_t t, std::tm* out);

void GetCurrentDateParts(int* year, int* month, int* day, int* hour, int* minute, int* second);

bool IsLeapYearGregorian(int year);

// Carries a day 0 back into the previous month or a day past the month's end
// into the next month (and year). Returns 1.
int NormalizePackedDate(PackedDateTime* time);

// Shift in place between local time and UTC with the bias in force at the
// date converted; both return the resulting value. A value that is not a real
// date (all zero, for example) is left unchanged. Without a zone: the
// system's current zone.
PackedDateTime PackedTimeLocalToUtc(PackedDateTime* time);
PackedDateTime PackedTimeUtcToLocal(PackedDateTime* time);
PackedDateTime PackedTimeLocalToUtc(PackedDateTime* time, const TimeZoneRule& zone);
PackedDateTime PackedTimeUtcToLocal(PackedDateTime* time, const TimeZoneRule& zone);

bool IsRealPackedDate(const PackedDateTime& time);
SystemTime ToSystemTime(const PackedDateTime& time);
// Copies the date and time fields; reserved stays as it is in time.
void FromSystemTime(const SystemTime& st, PackedDateTime* time);

}  // namespace vistrel
