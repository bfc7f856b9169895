/*
 * Copies device counts out of the login data at offsets set per device kind.
 */
#include "login_rules.h"

namespace vistrel::session {

bool TakeLoginCounts(int devType, const uint8_t* info, size_t size, uint8_t (&counts)[kDeviceCounts]) {
    const vistrel::model::LoginRules& login = vistrel::model::KindOf(devType).login;
    if (!login.plan.known) return false;
    const int16_t* from = login.counts;
    // Every offset is checked before any count is written, so a refusal leaves counts unchanged.
    for (size_t i = 0; i < kDeviceCounts; ++i)
        if (from[i] != vistrel::model::kCountKept && (!info || size_t(from[i]) >= size)) return false;
    for (size_t i = 0; i < kDeviceCounts; ++i)
        if (from[i] != vistrel::model::kCountKept) counts[i] = info[from[i]];
    return true;
}

}  // namespace vistrel::session
