#include "login_rules.h"

#include "lang_ids.h"

namespace vistrel::session {

LoginPlan PlanLogin(int devType) {
    switch (devType) {
    case 0: return {true, lang::kLoggingIn, 0, 0, LoginInfo::kLoginInfo};
    case 1: return {true, 0, 2, 1, LoginInfo::kNone};
    case 2: return {true, lang::kLoggingIn, 0, 1, LoginInfo::kNewInfo};
    case 3: return {true, lang::kLoggingIn, 0, 0, LoginInfo::kRemoteInfo};
    default: return {};
    }
}

namespace {

constexpr int kKeep = -1;
// Byte of the type's device information for each count, or kKeep.
constexpr int kCountSources[4][kDeviceCounts] = {
    {kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep},
    {403, 404, 405, 407, 401, kKeep, 402, 401},
    {2, 3, kKeep, kKeep, 0, kKeep, 1, kKeep},
    {48, 49, 50, 51, 52, kKeep, 54, 55},
};

}  // namespace

bool TakeLoginCounts(int devType, const uint8_t* info, size_t size, uint8_t (&counts)[kDeviceCounts]) {
    if (devType < 0 || devType >= int(sizeof kCountSources / sizeof kCountSources[0])) return false;
    const int* from = kCountSources[devType];
    for (size_t i = 0; i < kDeviceCounts; ++i)
        if (from[i] != kKeep && (!info || size_t(from[i]) >= size)) return false;
    for (size_t i = 0; i < kDeviceCounts; ++i)
        if (from[i] != kKeep) counts[i] = info[from[i]];
    return true;
}

}  // namespace vistrel::session
