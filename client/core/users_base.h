// The device-user rights of one device record. The record owns it and frees it
// through its virtual destructor. The rights refresh (device tree, user-interface
// thread) fills it from the device's user records with LoadRights; the asking code
// reads it with CheckRight. Each device keeps its own copy of its account's record.
#pragma once
#include "device_connection_rules.h"

struct _SERVER_INFO__;

// The rights the client asks a device user for (CheckRight's right): 1 holds for the
// whole device, the others per channel.
enum UserRight : int {
    kRightPicture = 1,       // changing a channel's picture adjustment
    kRightLocalRecord = 11,  // recording a wall window on this computer
    kRightPlayback = 12,     // searching records and remote playback
    kRightDownload = 13,     // downloading and clipping a recording
    kRightPtz = 14,          // PTZ commands, presets and cruise
    kRightLiveView = 15,     // opening live video
};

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
