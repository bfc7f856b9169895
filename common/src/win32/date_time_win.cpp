/*
 * Converts packed times between local time and UTC through the Windows time zone functions. A
 * packed time is unpacked to SystemTime, copied into a SYSTEMTIME, converted by the system and
 * packed again in place. The overloads without a zone fetch the machine's current one first.
 */
#include "vistrel/date_time_win.h"

#include <cstring>

namespace vistrel {
namespace {

SYSTEMTIME ToWin(const SystemTime& t) {
    SYSTEMTIME s;
    // The byte copy also relies on both structs having their fields in the same order, which this
    // size check does not cover. FromWin depends on it too.
    static_assert(sizeof s == sizeof t, "SYSTEMTIME layout");
    std::memcpy(&s, &t, sizeof s);
    return s;
}

SystemTime FromWin(const SYSTEMTIME& s) {
    SystemTime t;
    std::memcpy(&t, &s, sizeof t);
    return t;
}

}  // namespace

TIME_ZONE_INFORMATION ToTimeZoneInformation(const TimeZoneRule& z) {
    // Zeroing leaves the two zone names empty, as no name is filled in here.
    TIME_ZONE_INFORMATION tzi{};
    tzi.Bias = z.bias;
    tzi.StandardBias = z.standardBias;
    tzi.StandardDate = ToWin(z.standardDate);
    tzi.DaylightBias = z.daylightBias;
    tzi.DaylightDate = ToWin(z.daylightDate);
    return tzi;
}

// The result is written to *time and also returned. A value that is no real date, or one the
// system cannot convert, stays as it was; null gives a default value.
PackedDateTime PackedTimeLocalToUtc(PackedDateTime* time, const TIME_ZONE_INFORMATION& zone) {
    if (!time) return PackedDateTime{};
    if (!IsRealPackedDate(*time)) return *time;
    SYSTEMTIME local = ToWin(ToSystemTime(*time)), utc;
    if (TzSpecificLocalTimeToSystemTime(&zone, &local, &utc)) FromSystemTime(FromWin(utc), time);
    return *time;
}

PackedDateTime PackedTimeUtcToLocal(PackedDateTime* time, const TIME_ZONE_INFORMATION& zone) {
    if (!time) return PackedDateTime{};
    if (!IsRealPackedDate(*time)) return *time;
    SYSTEMTIME utc = ToWin(ToSystemTime(*time)), local;
    if (SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) FromSystemTime(FromWin(local), time);
    return *time;
}

PackedDateTime PackedTimeLocalToUtc(PackedDateTime* time) {
    TIME_ZONE_INFORMATION tzi;
    // Without a zone the time is handed back unconverted. Null needs no test on the other path, as
    // the overload called there handles it.
    if (GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID) return time ? *time : PackedDateTime{};
    return PackedTimeLocalToUtc(time, tzi);
}

PackedDateTime PackedTimeUtcToLocal(PackedDateTime* time) {
    TIME_ZONE_INFORMATION tzi;
    if (GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID) return time ? *time : PackedDateTime{};
    return PackedTimeUtcToLocal(time, tzi);
}

}  // namespace vistrel
