// What a device login asks of the network library and what it brings back, by
// device type: the login block's port offset and flag, the device-information
// record the library fills, and where the eight device counts of the device
// record (LoginDeviceInfo bytes 48-55) come from after a login. Pure code, used
// by the device tree's sessions on the user-interface thread.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vistrel::session {

// The device-information record a login hands to the library.
enum class LoginInfo {
    kNone,        // none: the counts are read after the login (DVR_GetDeviceInfo)
    kLoginInfo,   // LoginDeviceInfo, the device record's own counts
    kNewInfo,     // NewDeviceInfo
    kRemoteInfo,  // LoginDeviceInfo kept apart (RemoteDevInfo)
};

struct LoginPlan {
    bool known = false;  // false: no protocol; the login is not asked for
    int startLog = 0;    // language string logged as the login starts, 0 for none
    int portOffset = 0;  // added to the stored port of an address login
    int flag = 0;        // the login block's flag
    LoginInfo info = LoginInfo::kNone;
};
LoginPlan PlanLogin(int devType);

// The number of device counts and their place in LoginDeviceInfo.
constexpr size_t kDeviceCounts = 8;
constexpr size_t kDeviceCountsOffset = 48;

// Copies the device counts of a login from the type's device information (info,
// size bytes: OrxDeviceInfo for type 1, NewDeviceInfo for 2, LoginDeviceInfo for
// 3) into counts; counts the type does not report keep their value. Type 0's
// login writes the counts itself: nothing to copy, true. False, counts unchanged,
// for an unknown type or an info shorter than the type's last byte read.
bool TakeLoginCounts(int devType, const uint8_t* info, size_t size, uint8_t (&counts)[kDeviceCounts]);

}  // namespace vistrel::session
