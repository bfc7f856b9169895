// Day checks, day copies and linkage words of the classic alarm and record pages.
#include "classic_alarm_logic.h"

#include <cstring>

namespace vistrel::classic {

// The order check covers every segment before overlaps are looked at, so a day with both faults
// reports kOrder. Equal start and end pass just for a segment that counts as Empty.
DayFault CheckDaySegments(const TimeSegment* segments, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const TimeSegment& s = segments[i];
        if (s.StartMinutes() > s.EndMinutes() || (s.StartMinutes() == s.EndMinutes() && !s.Empty()))
            return DayFault::kOrder;
    }
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = i + 1; j < count; ++j) {
            const TimeSegment &a = segments[i], &b = segments[j];
            if (a.Empty() || b.Empty()) continue;
            // Ends are exclusive, so touching segments are accepted: for 480-720 and 720-1080
            // minutes, 720 < 720 fails and there is no overlap.
            if (a.StartMinutes() < b.EndMinutes() && b.StartMinutes() < a.EndMinutes()) return DayFault::kOverlap;
        }
    }
    return DayFault::kNone;
}

namespace {
// shownDay counts from 0, but target is 0 for all days or a day number from 1, so target 3 copies
// to index 2. False means nothing was copied.
template <class Copy>
bool CopyDay(int shownDay, int target, int days, Copy copy) {
    if (CopyDoesNothing(shownDay, target) || shownDay < 0 || shownDay >= days || target < 0 || target > days)
        return false;
    for (int d = 0; d < days; ++d)
        if (target == 0 || d == target - 1) copy(d);
    return true;
}
}  // namespace

bool CopyScheduleDay(ArmSchedule& schedule, int shownDay, int target) {
    return CopyDay(shownDay, target, int(ArmSchedule::kDays), [&](int d) {
        // Target 0 also visits the shown day, and memcpy must not get the same memory as source
        // and destination.
        if (d != shownDay) std::memcpy(schedule.segments[d], schedule.segments[shownDay], sizeof schedule.segments[d]);
    });
}

bool CopyPlanDay(RecordCfg& plan, int shownDay, int target) {
    return CopyDay(shownDay, target, int(RecordCfg::kDays), [&](int d) {
        if (d == shownDay) return;
        // A plan day has two parts, its own settings and its segments; both must move together.
        plan.days[d] = plan.days[shownDay];
        std::memcpy(plan.segments[d], plan.segments[shownDay], sizeof plan.segments[d]);
    });
}

LinkageTicks TicksOf(uint32_t f) {
    LinkageTicks t;
    t.monitor = f & devcfg::kHandleMonitor;
    t.sound = f & devcfg::kHandleSound;
    t.centre = f & devcfg::kHandleUploadToCentre;
    t.outputs = f & devcfg::kHandleAlarmOutputs;
    t.email = f & devcfg::kHandleEmail;
    t.ftp = f & devcfg::kHandleFtpSnapshot;
    return t;
}

uint32_t CollectHandlingFlags(uint32_t read, uint32_t shownBits, const LinkageTicks& t) {
    const uint32_t ticked = (t.monitor ? devcfg::kHandleMonitor : 0u) | (t.sound ? devcfg::kHandleSound : 0u) |
                            (t.centre ? devcfg::kHandleUploadToCentre : 0u) |
                            (t.outputs ? devcfg::kHandleAlarmOutputs : 0u) | (t.email ? devcfg::kHandleEmail : 0u) |
                            (t.ftp ? devcfg::kHandleFtpSnapshot : 0u);
    // Bits the page does not show keep their read value. With read 0x21, shownBits 0x03 and ticked
    // 0x06, the result is 0x20 | 0x02 = 0x22.
    return (read & ~shownBits) | (ticked & shownBits);
}

}  // namespace vistrel::classic
