// Rules of device connections and device-user rights that need no window: the
// reaction to each connection event of the network library, the scrambling of a
// TUTK UID for the login block, and the device-user rights copy (its refresh from
// the device's user records and its checks). Pure code, called on the
// user-interface thread by the device tree; a RightsCopy belongs to one device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "device_tree_rules.h"
#include "vistrel/devcfg/newer_records.h"

namespace vistrel::model {

using vistrel::devcfg::NewUserCfg;

// What a connection event does to the device record and its tree items.
// Fields marked "keep" leave the record unchanged.
struct DeviceEventReaction {
    enum Kind { kIgnored, kInfo, kLoginOk, kLoginFailed, kLost, kClosed, kLoginError };
    Kind kind = kIgnored;
    int logString = 0;      // language string of the operation log line, 0 for none
    int deviceImage = -1;   // -1: keep
    int loggingIn = -1;     // -1: keep
    int loggedIn = -1;      // -1: keep
    bool clearLoginId = false;
    bool clearRestore = false;
};
// code: the event code; devType: the device's DevType.
DeviceEventReaction ReactToDeviceEvent(int code, int devType);

// Image of a channel item after a login success.
int ChannelImageAfterLogin(int devType, bool hasLiveHandle);

// Replaces digits, 'a'-'z' and 'A'-'Z' of a NUL-terminated UID by entries 0-9,
// 10-35 and 36-61 of the 62-character alphabet; other bytes are copied. At most
// outSize - 1 bytes are written, then a NUL. False (out empty) when the alphabet
// is not 62 characters long.
bool ScrambleUid(const char* uid, char* out, size_t outSize, const char* alphabet);

// One device's copy of the logged-in account's user record.
class RightsCopy {
public:
    // Reads the user record of index 0-15 into the buffer; false when the read fails.
    using Reader = std::function<bool(int index, NewUserCfg& record)>;

    // Walks the users 0-15 until an empty name, copying every record whose name
    // equals loginName (UTF-8) byte for byte; a later match wins. A failed read
    // returns false and keeps what the copy held. A walk that ends without the
    // account clears the copy (the device refuses every right) and returns true.
    bool Load(std::string_view loginName, const Reader& read);
    // Non-zero when granted. Rights 0-9 are bytes of the record; 10-19 hold per
    // channel 0-127 through their enable byte and 16-byte bit map (any other channel
    // is refused). Every right is refused while no record of the account was read.
    int Check(int right, int channel) const;
    void Clear();
    bool Found() const { return m_found; }
    const NewUserCfg& Record() const { return m_record; }

private:
    NewUserCfg m_record{};
    bool m_found = false;
};

}  // namespace vistrel::model
