/*
 * Decodes an alarm message buffer into entries and picks their kind texts; unknown kinds are not
 * filtered out, so ChannelAlarm() has to tell them apart.
 */
#include "alarm_entry.h"

#include "lang_ids.h"
#include "vistrel/bytes.h"

namespace vistrel::model {

std::vector<AlarmEntry> ReadAlarmEntries(const uint8_t* buffer, size_t length) {
    std::vector<AlarmEntry> out;
    if (!buffer) return out;
    out.reserve(length / kAlarmEntryBytes);
    // The subtraction cannot wrap, as at grows only past whole entries: 45 bytes give entries at 0
    // and 20, and 40 ends the loop.
    for (size_t at = 0; length - at >= kAlarmEntryBytes; at += kAlarmEntryBytes) {
        const uint8_t* p = buffer + at;
        AlarmEntry e;
        e.libraryKind = int32_t(LoadU32(p));
        e.channel = int32_t(LoadU32(e.libraryKind == 1 ? p + 4 : p + 8));
        e.state = int32_t(LoadU32(p + 16));
        out.push_back(e);
    }
    return out;
}

// Every kind but 0 and 2 gets the sensor text, unknown ones included.
int AlarmKindString(int32_t libraryKind) {
    return libraryKind == 0   ? lang::kMotionDetectionSetupTreeBranch
           : libraryKind == 2 ? lang::kVideoLossSetupTreeBranch
                              : lang::kSensorAlarmSetupTreeBranch;
}

}  // namespace vistrel::model
