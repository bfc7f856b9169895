// The entries of the device library's alarm message (command 0): five little-endian words
// each (kind, channel of kind 1, channel of the other kinds, one unread, state).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrel::model {

constexpr size_t kAlarmEntryBytes = 20;

struct AlarmEntry {
    int32_t libraryKind = 0;  // 0 motion, 1 sensor, 2 video loss; others have no channel
    int32_t channel = 0;      // the channel number the kind names
    int32_t state = 0;        // nonzero: the alarm starts
    bool ChannelAlarm() const { return libraryKind >= 0 && libraryKind <= 2; }
};

// The whole entries of length bytes; the bytes of a last partial entry are not read.
std::vector<AlarmEntry> ReadAlarmEntries(const uint8_t* buffer, size_t length);
// The language string of a channel alarm's kind (motion, sensor, video loss).
int AlarmKindString(int32_t libraryKind);

}  // namespace vistrel::model
