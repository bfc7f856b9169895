// Zones as data and local/UTC pairs, checked against the shifts of every
// build and, natively, against the system's time-zone database.
#pragma once
#include <cstdio>
#include <string>

#include "vistrel/date_time.h"

namespace {

// Takes the parts from year to second, while the structure starts with the second. The casts
// narrow without a check, so callers must pass values that fit: 8 bits, or 16 for the year.
constexpr vistrel::PackedDateTime P(int y, int mo, int d, int h, int mi, int s) {
    return vistrel::PackedDateTime{uint8_t(s), uint8_t(mi), uint8_t(h), 0, uint8_t(d), uint8_t(mo), uint16_t(y)};
}

inline std::string Text(const vistrel::PackedDateTime& t) {
    char buf[40];
    // The longest text is 5 + 5 * 3 digits and 5 separators, 25 characters, so even out-of-range
    // fields fit the buffer.
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(t.year), unsigned(t.month),
                  unsigned(t.day), unsigned(t.hour), unsigned(t.minute), unsigned(t.second));
    return buf;
}

// Yearly rule: month, weekday (0 Sunday), week (5 = last), hour.
constexpr vistrel::SystemTime Rule(int month, int weekday, int week, int hour) {
    // Year 0 marks a rule that recurs yearly, as in Windows time zones; the day field then holds
    // the week, not a date.
    return vistrel::SystemTime{0, uint16_t(month), uint16_t(weekday), uint16_t(week), uint16_t(hour), 0, 0, 0};
}

// Bias is in minutes and is added to local time to get UTC, so zones east of Greenwich are
// negative: -480 turns 05:00 into 21:00 of the day before.
inline vistrel::TimeZoneRule Zone(int bias, vistrel::SystemTime standard = {}, vistrel::SystemTime daylight = {}) {
    vistrel::TimeZoneRule z;
    z.bias = bias;
    z.standardDate = standard;
    z.daylightDate = daylight;
    // Month 0 means the zone has no daylight time. Otherwise the 60 is added to the bias: Berlin's
    // summer is -60 - 60 = -120.
    z.daylightBias = daylight.wMonth ? -60 : 0;
    return z;
}

struct ZoneCase {
    const char* ianaName;
    vistrel::TimeZoneRule zone;
    vistrel::PackedDateTime local, utc;
};

const vistrel::TimeZoneRule kShanghai = Zone(-480);
const vistrel::TimeZoneRule kKolkata = Zone(-330);
// Each rule's hour is read on the clock in force before the change: 3 in daylight time in October,
// 2 in standard time in March.
const vistrel::TimeZoneRule kBerlin = Zone(-60, Rule(10, 0, 5, 3), Rule(3, 0, 5, 2));
const vistrel::TimeZoneRule kNewYork = Zone(300, Rule(11, 0, 1, 2), Rule(3, 0, 2, 2));
// Daylight time starts in October and ends in April, so it spans the turn of the year; code that
// expects the start before the end fails here.
const vistrel::TimeZoneRule kSydney = Zone(-600, Rule(4, 0, 1, 3), Rule(10, 0, 1, 2));

// Pairs stand on both sides of the shifts: Berlin's 01:59 and 03:00 on 30 March 2025 are 00:59 and
// 01:00 UTC, one minute apart. Local times inside a skipped or repeated hour are left out, since
// they have no UTC time or two.
const ZoneCase kZoneCases[] = {
    {"Asia/Shanghai", kShanghai, P(2012, 3, 1, 3, 10, 20), P(2012, 2, 29, 19, 10, 20)},
    {"Asia/Shanghai", kShanghai, P(2013, 1, 1, 5, 0, 0), P(2012, 12, 31, 21, 0, 0)},
    {"Asia/Shanghai", kShanghai, P(2013, 1, 1, 4, 0, 0), P(2012, 12, 31, 20, 0, 0)},
    {"Asia/Kolkata", kKolkata, P(2014, 5, 1, 0, 10, 0), P(2014, 4, 30, 18, 40, 0)},
    {"Europe/Berlin", kBerlin, P(2014, 1, 15, 12, 0, 0), P(2014, 1, 15, 11, 0, 0)},
    {"Europe/Berlin", kBerlin, P(2014, 7, 1, 0, 30, 0), P(2014, 6, 30, 22, 30, 0)},
    {"Europe/Berlin", kBerlin, P(2025, 3, 30, 1, 59, 0), P(2025, 3, 30, 0, 59, 0)},
    {"Europe/Berlin", kBerlin, P(2025, 3, 30, 3, 0, 0), P(2025, 3, 30, 1, 0, 0)},
    {"Europe/Berlin", kBerlin, P(2025, 10, 26, 1, 59, 7), P(2025, 10, 25, 23, 59, 7)},
    {"Europe/Berlin", kBerlin, P(2025, 10, 26, 3, 0, 0), P(2025, 10, 26, 2, 0, 0)},
    {"America/New_York", kNewYork, P(2013, 3, 10, 1, 59, 0), P(2013, 3, 10, 6, 59, 0)},
    {"America/New_York", kNewYork, P(2013, 3, 10, 3, 0, 0), P(2013, 3, 10, 7, 0, 0)},
    {"America/New_York", kNewYork, P(2013, 11, 3, 0, 30, 0), P(2013, 11, 3, 4, 30, 0)},
    {"America/New_York", kNewYork, P(2013, 11, 3, 2, 0, 0), P(2013, 11, 3, 7, 0, 0)},
    {"America/New_York", kNewYork, P(2016, 12, 31, 22, 0, 0), P(2017, 1, 1, 3, 0, 0)},
    {"America/New_York", kNewYork, P(2024, 2, 29, 20, 15, 0), P(2024, 3, 1, 1, 15, 0)},
    {"Australia/Sydney", kSydney, P(2020, 1, 1, 10, 0, 0), P(2019, 12, 31, 23, 0, 0)},
    {"Australia/Sydney", kSydney, P(2020, 7, 1, 9, 0, 0), P(2020, 6, 30, 23, 0, 0)},
    {"Australia/Sydney", kSydney, P(2020, 4, 5, 1, 59, 0), P(2020, 4, 4, 14, 59, 0)},
    {"Australia/Sydney", kSydney, P(2020, 4, 5, 3, 0, 0), P(2020, 4, 4, 17, 0, 0)},
    {"Australia/Sydney", kSydney, P(2020, 10, 4, 3, 0, 0), P(2020, 10, 3, 16, 0, 0)},
};

}  // namespace
