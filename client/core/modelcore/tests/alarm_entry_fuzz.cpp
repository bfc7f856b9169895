// Fuzzes the alarm message's entries as the message callback reads them, from a buffer of any
// length and content in a block of exactly that size. Properties: every whole entry and only
// those come out; each carries the kind, the channel word its kind names and the state word
// of its own 20 bytes; a channel alarm's text is its kind's string (0 motion, 1 sensor,
// 2 video loss).
#include <cstring>
#include <memory>

#include "alarm_entry.h"

using namespace vistrel::model;

namespace {
int32_t Word(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
    std::memcpy(block.get(), data, size);
    const std::vector<AlarmEntry> entries = ReadAlarmEntries(block.get(), size);
    if (entries.size() != size / kAlarmEntryBytes) __builtin_trap();
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint8_t* p = data + i * kAlarmEntryBytes;
        const AlarmEntry& e = entries[i];
        if (e.libraryKind != Word(p) || e.state != Word(p + 16)) __builtin_trap();
        if (e.channel != Word(e.libraryKind == 1 ? p + 4 : p + 8)) __builtin_trap();
        if (e.ChannelAlarm() != (e.libraryKind == 0 || e.libraryKind == 1 || e.libraryKind == 2)) __builtin_trap();
        const int text = AlarmKindString(e.libraryKind);
        if (e.ChannelAlarm() && text != (e.libraryKind == 0 ? 834 : e.libraryKind == 2 ? 841 : 831)) __builtin_trap();
    }
    if (!ReadAlarmEntries(nullptr, size).empty()) __builtin_trap();
    return 0;
}
