// Shifts in the current zone through the C library's time-zone database.
#include <ctime>

#include "vistrel/date_time.h"

namespace vistrel {

namespace {

std::tm ToTm(const PackedDateTime& time) {
    std::tm tm{};
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    return tm;
}

// Converts t with convert (gmtime_r or localtime_r) into *time; unchanged on failure.
PackedDateTime Store(std::time_t t, std::tm* (*convert)(const std::time_t*, std::tm*), PackedDateTime* time) {
    std::tm out{};
    if (t == std::time_t(-1) || !convert(&t, &out)) return *time;
    SystemTime st{uint16_t(out.tm_year + 1900), uint16_t(out.tm_mon + 1), 0, uint16_t(out.tm_mday),
                  uint16_t(out.tm_hour), uint16_t(out.tm_min), uint16_t(out.tm_sec), 0};
    FromSystemTime(st, time);
    return *time;
}

}  // namespace

PackedDateTime PackedTimeLocalToUtc(PackedDateTime* time) {
    if (!time) return PackedDateTime{};
    if (!IsRealPackedDate(*time)) return *time;
    std::tm tm = ToTm(*time);
    tm.tm_isdst = -1;
    return Store(std::mktime(&tm), gmtime_r, time);
}

PackedDateTime PackedTimeUtcToLocal(PackedDateTime* time) {
    if (!time) return PackedDateTime{};
    if (!IsRealPackedDate(*time)) return *time;
    std::tm tm = ToTm(*time);
    return Store(timegm(&tm), localtime_r, time);
}

}  // namespace vistrel
