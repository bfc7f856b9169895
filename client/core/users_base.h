// The device-user rights of one device record. The record owns it and frees it
// through its virtual destructor. The rights refresh (device tree, user-interface
// thread) fills it from the device's user records with LoadRights; the asking code
// reads it with CheckRight. Each device keeps its own copy of its account's record.
#pragma once
#include "device_connection_rules.h"

struct _SERVER_INFO__;

// The right that lets an account watch a channel live.
constexpr int kRightLiveView = 15;

class CUsersBase {
public:
    virtual ~CUsersBase() = default;

    // Reads the device's user records 0-15 (command 0x701) and keeps the one of
    // the device's login name, compared in UTF-8 byte for byte. False when a read
    // fails; the copy then keeps what it held.
    bool LoadRights(const _SERVER_INFO__* server);
    // Non-zero when the account holds the right (0-19) for the 0-based channel.
    int CheckRight(int right, int channel) const { return m_copy.Check(right, channel); }
    // Forgets the account (the device logged out).
    void ClearRights() { m_copy.Clear(); }
    const vistrel::model::RightsCopy& Copy() const { return m_copy; }

private:
    vistrel::model::RightsCopy m_copy;
};
