// Shifts in the current zone through the C library's time-zone database.
#include <ctime>

#include "vistrel/date_time.h"

namespace vistrel {

PackedDateTime PackedTimeLocalToUtc(PackedDateTime* time) {
    if (!time) return PackedDateTime{};
    if (!IsRealPackedDate(*time)) return *time;
    std::tm tm{};
    tm.tm_year = time->year - 1900;
    tm.tm_mon = time->month - 1;
    tm.tm_mday = time->day;
    tm.tm_hour = time->hour;
    tm.tm_min = time->minute;
    tm.tm_sec = time->second;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    std::tm out{};
    if (t == std::time_t(-1) || !gmtime_r(&t, &out)) return *time;
    SystemTime st{uint16_t(out.tm_year + 1900), uint16_t(out.tm_mon + 1), 0, uint16_t(out.tm_mday),
                  uint16_t(out.tm_hour), uint16_t(out.tm_min), uint16_t(out.tm_sec), 0};
    FromSystemTime(st, time);
    return *time;
}

PackedDateTime PackedTimeUtcToLocal(PackedDateTime* time) {
    if (!time) return PackedDateTime{};
    if (!IsRealPackedDate(*time)) return *time;
    std::tm tm{};
    tm.tm_year = time->year - 1900;
    tm.tm_mon = time->month - 1;
    tm.tm_mday = time->day;
    tm.tm_hour = time->hour;
    tm.tm_min = time->minute;
    tm.tm_sec = time->second;
    std::time_t t = timegm(&tm);
    std::tm out{};
    if (t == std::time_t(-1) || !localtime_r(&t, &out)) return *time;
    SystemTime st{uint16_t(out.tm_year + 1900), uint16_t(out.tm_mon + 1), 0, uint16_t(out.tm_mday),
                  uint16_t(out.tm_hour), uint16_t(out.tm_min), uint16_t(out.tm_sec), 0};
    FromSystemTime(st, time);
    return *time;
}

}  // namespace vistrel
