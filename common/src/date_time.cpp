/*
 * Converts times between a zone's local time and UTC, reads the current date and repairs packed
 * dates. The zone conversions turn a date into seconds on the calendar's day number, add or
 * subtract the bias and turn the sum back into a date. Whether daylight time applies is worked out
 * from the zone's two rule dates for the year in question. The packed-time functions wrap these
 * conversions and change their argument in place.
 */
#include "vistrel/date_time.h"

#include <ctime>

#include "vistrel/calendar.h"
#include "vistrel/helper_env.h"

namespace vistrel {

namespace {
// Milliseconds are left out; the converters carry them over separately.
int64_t Seconds(const SystemTime& t) {
    return GregorianToJulianDay(t.wYear, t.wMonth, t.wDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 +
           t.wSecond;
}

SystemTime FromSeconds(int64_t s, uint16_t milliseconds) {
    int64_t n = s / 86400, rest = s % 86400;
    // Division rounds towards zero, so a negative remainder is moved into the day before.
    if (rest < 0) { rest += 86400; --n; }
    int y, m, d;
    JulianDayToGregorian(n, &y, &m, &d, nullptr);
    SystemTime t{};
    t.wYear = uint16_t(y);
    t.wMonth = uint16_t(m);
    t.wDay = uint16_t(d);
    t.wDayOfWeek = uint16_t(WeekdayOfJulianDay(n));
    t.wHour = uint16_t(rest / 3600);
    t.wMinute = uint16_t(rest / 60 % 60);
    t.wSecond = uint16_t(rest % 60);
    t.wMilliseconds = milliseconds;
    return t;
}

// The years are those a Windows FILETIME conversion accepts. The month is tested before its length
// is looked up; weekday and milliseconds are not looked at.
bool IsRealDate(const SystemTime& t) {
    return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= GregorianMonthDays(t.wMonth, t.wYear) && t.wHour < 24 && t.wMinute < 60 &&
           t.wSecond < 60;
}

// Seconds of the local time at which a rule date falls in year; false when it
// does not fall in that year.
bool TransitionIn(const SystemTime& rule, int year, int64_t* at) {
    if (rule.wMonth < 1 || rule.wMonth > 12) return false;
    int day;
    // A rule with a year is a fixed date of that year alone. With year 0, wDay is the week (1 to
    // 5, where 5 means the last) and wDayOfWeek the weekday.
    if (rule.wYear != 0) {
        if (rule.wYear != year) return false;
        day = rule.wDay;
    } else {
        int first = WeekdayOfJulianDay(GregorianToJulianDay(year, rule.wMonth, 1));
        int week = rule.wDay < 1 ? 1 : rule.wDay > 5 ? 5 : rule.wDay;
        // First matching weekday, then whole weeks on, then back while past the month's end. Last
        // Sunday of October 2014: the 1st is a Wednesday (3), so 1 + 4 + 28 = 33, and one step
        // back gives 26.
        day = 1 + (rule.wDayOfWeek % 7 - first + 7) % 7 + (week - 1) * 7;
        while (day > GregorianMonthDays(rule.wMonth, year)) day -= 7;
    }
    SystemTime t{};
    t.wYear = uint16_t(year);
    t.wMonth = rule.wMonth;
    t.wDay = uint16_t(day);
    t.wHour = rule.wHour;
    t.wMinute = rule.wMinute;
    t.wSecond = rule.wSecond;
    *at = Seconds(t);
    return true;
}

// Daylight period of year in local wall-clock seconds.
bool DaylightPeriod(const TimeZoneRule& z, int year, int64_t* start, int64_t* end) {
    // Month 0 in either rule means the zone has no daylight time.
    if (z.daylightDate.wMonth == 0 || z.standardDate.wMonth == 0) return false;
    return TransitionIn(z.daylightDate, year, start) && TransitionIn(z.standardDate, year, end);
}

// When the period starts later in the year than it ends, as in the southern hemisphere, it wraps
// round the new year. The end itself is outside.
bool Within(int64_t t, int64_t start, int64_t end) {
    return start < end ? (t >= start && t < end) : (t >= start || t < end);
}

}  // namespace

bool ZoneLocalToUtc(const TimeZoneRule& z, const SystemTime& local, SystemTime* utc) {
    if (!IsRealDate(local) || !utc) return false;
    int64_t l = Seconds(local), start, end;
    // start and end are set only when DaylightPeriod succeeds, so it must stay first. The end is
    // in daylight clock time, so an hour that occurs twice when clocks go back counts as daylight.
    bool daylight = DaylightPeriod(z, local.wYear, &start, &end) && Within(l, start, end);
    // Biases are minutes to add to local time to get UTC: with bias -60 and daylightBias -60,
    // 12:00 in summer is 10:00 UTC.
    int64_t bias = z.bias + (daylight ? z.daylightBias : z.standardBias);
    *utc = FromSeconds(l + bias * 60, local.wMilliseconds);
    return true;
}

bool ZoneUtcToLocal(const TimeZoneRule& z, const SystemTime& utc, SystemTime* local) {
    if (!IsRealDate(utc) || !local) return false;
    int64_t u = Seconds(utc), start, end;
    // The rules belong to the local year, which can differ from the UTC one: with a bias of -60,
    // 23:30 UTC on 31 December is already next year.
    int year = FromSeconds(u - int64_t(z.bias + z.standardBias) * 60, 0).wYear;
    bool daylight = false;
    // Each change is given in the clock time in force before it, so the start is moved to UTC by
    // the standard bias and the end by the daylight bias. With -60 and -120 in total, 02:00 and
    // 03:00 both become 01:00 UTC.
    if (DaylightPeriod(z, year, &start, &end))
        daylight = Within(u, start + int64_t(z.bias + z.standardBias) * 60, end + int64_t(z.bias + z.daylightBias) * 60);
    int64_t bias = z.bias + (daylight ? z.daylightBias : z.standardBias);
    *local = FromSeconds(u - bias * 60, utc.wMilliseconds);
    return true;
}

// On failure out is left untouched.
bool LocalTimeParts(int64_t t, std::tm* out) {
    std::tm tm{};
#ifdef _WIN32
    // Not localtime_s: with the 32-bit C library its time_t has 32 bits.
    const __time64_t t64 = t;
    if (_localtime64_s(&tm, &t64) != 0) return false;
#else
    static_assert(sizeof(std::time_t) == 8, "64-bit time_t");
    const std::time_t tt = std::time_t(t);
    if (!localtime_r(&tt, &tm)) return false;
#endif
    *out = tm;
    return true;
}

void GetCurrentDateParts(int* year, int* month, int* day, int* hour, int* minute, int* second) {
    const HelperEnvironment& env = GetHelperEnvironment();
    std::tm tm{};
    const bool ok = LocalTimeParts(env.Now(), &tm);
    // These values stay when the local time cannot be had; the time parts use -1 because 0 is a
    // valid hour.
    int y = 0, mo = 0, d = 0, h = -1, mi = -1, s = -1;
    if (ok) {
        y = tm.tm_year + 1900;
        mo = tm.tm_mon + 1;
        d = tm.tm_mday;
        h = tm.tm_hour;
        mi = tm.tm_min;
        s = tm.tm_sec;
        // The inputs go by value, so the same variables can take the results.
        if (env.Persia()) GregorianToPersian(y, mo, d, &y, &mo, &d);
    }
    if (year) *year = y;
    if (month) *month = mo;
    if (day) *day = d;
    if (hour) *hour = h;
    if (minute) *minute = mi;
    if (second) *second = s;
}

bool IsLeapYearGregorian(int year) { return IsLeapYearGregorianEx(year); }

// Repairs a date that is one day off either end of a month; the time of day stays. It is no
// general carry: any day past the end becomes the 1st. Returns 1 in each case, null included.
int NormalizePackedDate(PackedDateTime* t) {
    if (!t) return 1;
    if (t->day == 0) {
        if (t->month <= 1) {
            t->year = uint16_t(t->year - 1);
            t->month = 12;
            t->day = 31;
        } else {
            t->month = uint8_t(t->month - 1);
            // The month is already the previous one here: day 0 of March 2024 becomes 29 February.
            t->day = uint8_t(t->month > 12 ? 31 : GregorianMonthDays(t->month, t->year));
        }
        return 1;
    }
    int len = t->month >= 1 && t->month <= 12 ? GregorianMonthDays(t->month, t->year) : 31;
    if (t->day > len) {
        t->month = uint8_t(t->month + 1);
        t->day = 1;
    }
    // Also completes the step above: 32 December became month 13, day 1, and now turns into 1
    // January of the next year.
    if (t->month > 12) {
        t->year = uint16_t(t->year + 1);
        t->month = 1;
    }
    return 1;
}

bool IsRealPackedDate(const PackedDateTime& t) { return IsRealDate(ToSystemTime(t)); }

SystemTime ToSystemTime(const PackedDateTime& t) {
    SystemTime st{};
    st.wYear = t.year;
    st.wMonth = t.month;
    st.wDay = t.day;
    st.wHour = t.hour;
    st.wMinute = t.minute;
    st.wSecond = t.second;
    // A date that is not real keeps weekday 0, which is also Sunday's number.
    if (IsRealDate(st)) st.wDayOfWeek = uint16_t(WeekdayOfJulianDay(GregorianToJulianDay(t.year, t.month, t.day)));
    return st;
}

void FromSystemTime(const SystemTime& st, PackedDateTime* t) {
    t->year = st.wYear;
    t->month = uint8_t(st.wMonth);
    t->day = uint8_t(st.wDay);
    t->hour = uint8_t(st.wHour);
    t->minute = uint8_t(st.wMinute);
    t->second = uint8_t(st.wSecond);
}

// A time that is not a real date is left and returned unchanged; null gives a zeroed value.
PackedDateTime PackedTimeLocalToUtc(PackedDateTime* time, const TimeZoneRule& zone) {
    if (!time) return PackedDateTime{};
    SystemTime out;
    if (ZoneLocalToUtc(zone, ToSystemTime(*time), &out)) FromSystemTime(out, time);
    return *time;
}

PackedDateTime PackedTimeUtcToLocal(PackedDateTime* time, const TimeZoneRule& zone) {
    if (!time) return PackedDateTime{};
    SystemTime out;
    if (ZoneUtcToLocal(zone, ToSystemTime(*time), &out)) FromSystemTime(out, time);
    return *time;
}

}  // namespace vistrel
