// The simulated devices of the Dremlib stand-in: what answers at which
// address or UID, with which users, channels and device information.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dremsim/lan.h"
#include "dremsim/recordings.h"

namespace dremsim {

// A user logged into the device (DVR_GetLoginUserInfo).
struct SimOnlineUser {
    std::string name;
    uint32_t loginTime = 0;  // seconds since 1970, UTC
    bool local = false;
    std::string address;
};

struct SimUser {
    std::string name;
    std::string password;
    std::vector<uint8_t> rights;  // bytes from the user record's right bytes on; empty: all rights
    uint32_t group = 0;           // device-user group 1, 2 or 4; 0: 1 for the first user, else 2
    bool bindMac = false;         // a MAC was given
    uint8_t mac[6] = {};
};

// A configuration record set by the world: whole (bytes of the record's
// size) or a patch at offset.
struct CfgOverride {
    uint32_t record = 0;
    int32_t channel = 0;
    size_t offset = 0;
    bool whole = false;
    std::vector<uint8_t> bytes;
};

// One byte patch of a device information block.
struct InfoPatch {
    size_t offset = 0;
    std::vector<uint8_t> bytes;
};

struct SimDevice {
    std::string name;
    int type = 0;         // DevType 0-3
    std::string address;  // empty: reached by UID only
    int port = 0;
    std::string uid;  // empty: reached by address only
    std::vector<SimUser> users;
    int channels = 4;
    int firstChannel = 1;  // DevType 0 and 3 information byte 53
    int alarmIn = 0;
    int alarmOut = 0;
    int audioIn = 1;              // channels below this carry audio (DVR_GetRealBiAudio)
    bool talk = true;             // two-way talk
    int deviceMode = 0;           // DevType 2 information byte 11
    std::string version;          // firmware text (DevType 2)
    std::string build;            // build text (DevType 2)
    uint32_t firmware = 0x20800;  // DVR_GetDvrVersion
    bool reachable = true;
    std::vector<InfoPatch> info;
    std::vector<RecordEntry> recordings;
    std::vector<RecordDays> recordDays;
    bool playbackSub = false;         // playback shows the sub stream's clip (CIF)
    int subWidth = 0, subHeight = 0;  // live sub-stream pictures scaled to this size; 0: the clip's (CIF)
    // Configuration records (config_store.h).
    uint32_t modelCode = 0x2001;
    int ptzProtocols = 4;               // entries listed; a count past the list's room is written as it stands
    std::vector<uint32_t> cruiseLines;  // lines per channel
    std::vector<CfgOverride> records;
    // DevType 1: 0 NTSC, 1 PAL; the size the device holds a record in, by
    // command (absent: the catalogue's full form).
    int videoStandard = 1;
    std::map<uint32_t, uint32_t> orxSizes;
    // DevType 3 device calls (remote_device.cpp).
    int formatMs = 0;                         // DVR_FormatDisk blocks this long
    std::vector<uint32_t> unsupported;        // read numbers the device refuses (last error 23)
    std::vector<uint8_t> compressionAbility;  // raw DVR_GetDeviceAbility 0x400 reply; empty: the default
    std::vector<SimOnlineUser> onlineUsers;   // DVR_GetLoginUserInfo writes at most 16
    int onlineCount = -1;                     // the count it reports; -1: the list's size
    std::vector<std::string> ddnsProviders;   // DVR_GetDDNServiceAbility names; empty: the defaults
    std::vector<uint8_t> ddnsAbility;         // raw reply (zero-filled); empty: from the names
};

// The most devices a world holds, counted entries expanded.
constexpr long long kMaxWorldDevices = 10000;

struct World {
    std::vector<SimDevice> devices;
    int frameRate = 25;                // live pictures per second (tests lower it)
    uint32_t recordPadding = 0;        // filler bytes added to each recorded frame
    uint32_t recordBufferKiB = 0;      // the recordings' writes held until this many KiB are (0: none)
    bool infoEvents = false;           // 200 before each login answer, 205 at each reconnect attempt
    int reconnectMs = 0;               // delay of a reconnect after a loss (0: at once)
    std::vector<LanEntry> lan;         // what answers a LAN search, in order
    int searchGapMs = 200;             // between two search answers
    std::vector<std::string> control;  // control commands (JSON objects) run once the world is up

    // Index of the device at address and port, or by UID; -1 when none.
    int FindByAddress(const std::string& address, int port) const;
    int FindByUid(const std::string& uid) const;
    int FindByName(const std::string& name) const;
};

// Sizes of the device information block of each device type (0 for type 1,
// whose block is read later with DVR_GetDeviceInfo, see OrxInfoSize).
size_t LoginInfoSize(int type);
constexpr size_t kOrxInfoSize = 420;

// The block filled at login (types 0, 2, 3) or by DVR_GetDeviceInfo (type 1).
std::vector<uint8_t> InfoBlock(const SimDevice& device);

// Parses a world file. On failure returns false, leaves out unchanged and
// says in error what is wrong and where. A device entry with "count" stands for
// that many devices, numbered from 1: "{n}" (or "{n:W}", W digits, 1-20) in its name and
// UID is the number, its address steps by "address_step" (default 1) and its port
// by "port_step" (default 0) from one device to the next.
bool ParseWorld(const void* data, size_t size, World& out, std::string& error);

// One device of each type on documentation addresses, each with recordings
// on the seven days that end today.
World DemoWorld();

// Reverses the client's UID scrambling with its 62-entry alphabet
// (digits, then 'a'-'z', then 'A'-'Z'). Empty when the alphabet is unusable.
std::string UnscrambleUid(const std::string& scrambled, const char* alphabet);
std::string ScrambleUid(const std::string& uid, const char* alphabet);

}  // namespace dremsim
