// What the classic alarm, record and exception pages compute apart from their
// windows: the check of one day's time segments, copying a day of a schedule or
// record plan, the handling word of a linkage, and the cover alarm's level.
//
// Portable and stateless; called by the pages and their dialogs on the
// user-interface thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lang_ids.h"
#include "vistrel/devcfg/classic_picture.h"

namespace vistrel::classic {

using devcfg::AlarmLinkage;
using devcfg::ArmSchedule;
using devcfg::RecordCfg;
using devcfg::TimeSegment;

enum class DayFault { kNone, kOrder, kOverlap };

// One day's segments: a used segment needs start < end (00:00-00:00 is empty);
// two used segments must not share a minute (touching is fine). The order
// check comes first: a day with both faults reports kOrder.
DayFault CheckDaySegments(const TimeSegment* segments, size_t count);

// Language strings of the faults, of the arming schedule and of the record plan.
constexpr int ArmFaultText(DayFault f) {
    return f == DayFault::kOrder ? lang::kStartTimePeriodMust : f == DayFault::kOverlap ? lang::kTimePeriodsMustNot : 0;
}
constexpr int PlanFaultText(DayFault f) {
    return f == DayFault::kOrder ? lang::kStartTimeMustNot : f == DayFault::kOverlap ? lang::kTimeSegmentsMustNot : 0;
}

// The copy-to combo: entry 0 the whole week, entry k day k - 1. Copying the
// shown day onto itself does nothing at all (no check either).
constexpr bool CopyDoesNothing(int shownDay, int target) { return target - 1 == shownDay; }
// Copies the shown day's segments to the target day(s); false when nothing was copied.
bool CopyScheduleDay(ArmSchedule& schedule, int shownDay, int target);
// The same for a record plan: the day entry and its 8 segments.
bool CopyPlanDay(RecordCfg& plan, int shownDay, int target);

// The handling check boxes of a linkage dialog or the exception page.
struct LinkageTicks {
    bool monitor = false, sound = false, centre = false, outputs = false, email = false, ftp = false;
};
LinkageTicks TicksOf(uint32_t handlingFlags);
// The word to store: the shown bits from the ticks, every other bit as read.
uint32_t CollectHandlingFlags(uint32_t read, uint32_t shownBits, const LinkageTicks& ticks);

// The cover page's enable combo: entry 1 when the level is nonzero.
constexpr int CoverEnableIndex(uint32_t level) { return level ? 1 : 0; }
// Level to store: off 0; on keeps a stored nonzero level, else 1; no selection keeps it.
constexpr uint32_t CoverLevelToStore(int selection, uint32_t read) {
    return selection == 0 ? 0u : selection == 1 ? (read ? read : 1u) : read;
}

}  // namespace vistrel::classic
