// Windows face of the date-time helpers: shifts through the system's
// time-zone conversions on an explicit zone.
#pragma once
#include <windows.h>

#include "vistrel/date_time.h"

namespace vistrel {

TIME_ZONE_INFORMATION ToTimeZoneInformation(const TimeZoneRule& zone);
PackedDateTime PackedTimeLocalToUtc(PackedDateTime* time, const TIME_ZONE_INFORMATION& zone);
PackedDateTime PackedTimeUtcToLocal(PackedDateTime* time, const TIME_ZONE_INFORMATION& zone);

}  // namespace vistrel
