// What a device login brings back: the eight device counts of the device record
// (LoginDeviceInfo bytes 48-55), copied after a login from where the device's
// kind says (what the login asks is the kind's login plan, device_kind.h). Pure
// code, used by the device tree's sessions on the user-interface thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "device_kind.h"

namespace vistrel::session {

// The login plan of a device is its kind's (KindOf(devType).login.plan).
using vistrel::model::kDeviceCounts;
using vistrel::model::kDeviceCountsOffset;
using vistrel::model::LoginInfo;
using vistrel::model::LoginPlan;

// Copies the device counts of a login from the kind's device information (info,
// size bytes: OrxDeviceInfo for type 1, NewDeviceInfo for 2, LoginDeviceInfo for
// 3) into counts, by the kind's count sources; counts the kind does not report
// keep their value. Type 0's login writes the counts itself: nothing to copy,
// true. False, counts unchanged, for a kind that does not log in or an info
// shorter than the kind's last byte read.
bool TakeLoginCounts(int devType, const uint8_t* info, size_t size, uint8_t (&counts)[kDeviceCounts]);

}  // namespace vistrel::session
