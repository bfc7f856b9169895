// Alarm entries as the message callback carries them (20 bytes each,
// little-endian words: kind, channel for kind 1, channel for kinds 0 and 2,
// unused, state).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dremsim {

constexpr size_t kAlarmEntrySize = 20;

struct Alarm {
    int32_t kind = 0;
    int32_t channel = 0;  // 0-based
    int32_t state = 1;    // 0 ended
};

// The unused channel word holds a decoy (another channel), so that a reader
// taking the wrong offset gets a wrong channel rather than a lucky zero.
void AppendAlarm(std::vector<uint8_t>& buffer, const Alarm& alarm);
std::vector<uint8_t> EncodeAlarms(const std::vector<Alarm>& alarms);

}  // namespace dremsim
