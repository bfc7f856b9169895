/*
 * Serialises alarms as back-to-back records of five 32-bit words, 20 bytes each.
 */
#include "dremsim/alarm.h"

#include "vistrel/bytes.h"

namespace dremsim {

void AppendAlarm(std::vector<uint8_t>& buffer, const Alarm& a) {
    uint32_t decoy = uint32_t(a.channel) + 1;
    vistrel::ByteWriter w;
    w.u32(uint32_t(a.kind));
    // Kind 1 has its channel second, other kinds third; the other slot gets channel + 1, so
    // channel 3 gives 3, 4 or 4, 3.
    w.u32(a.kind == 1 ? uint32_t(a.channel) : decoy);
    w.u32(a.kind == 1 ? decoy : uint32_t(a.channel));
    w.u32(0);
    w.u32(uint32_t(a.state));
    buffer.insert(buffer.end(), w.data().begin(), w.data().end());
}

std::vector<uint8_t> EncodeAlarms(const std::vector<Alarm>& alarms) {
    std::vector<uint8_t> b;
    for (const auto& a : alarms) AppendAlarm(b, a);
    return b;
}

}  // namespace dremsim
