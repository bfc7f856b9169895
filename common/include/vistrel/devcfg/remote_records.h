// Records of the remote-parameter plug-in (DevType 3 devices): the command
// catalogue (get and set numbers, sizes, which channel argument a record
// takes) and the layouts the plug-in and the stand-in both read. DstCfg,
// RecordCfg, DdnsCfg, TimeSegment and ArmSchedule are shared with the classic
// setup (classic_records.h, classic_picture.h) under the numbers below.
//
// Each record is its wire bytes (see vistrel/cfg_record.h). Texts are code
// page 936. Plain data and constant tables; safe from any thread.
#pragma once
#include "vistrel/cfg_record.h"
#include "vistrel/devcfg/classic_picture.h"

#include <cstddef>
#include <cstdint>

namespace vistrel::devcfg {

// Which channel argument a remote record takes: 0 (device-wide), the first
// channel number + the channel's position, or the 0-based alarm index.
enum class RemoteScope : uint8_t { Device, Channel, AlarmIn, AlarmOut };

struct RemoteCommand {
    const char* name;
    int get;
    int set;  // kRemoteReadOnly for records that are only read
    uint32_t size;
    RemoteScope scope;
};
constexpr int kRemoteReadOnly = -1;

constexpr RemoteCommand kRemoteCommands[] = {
    {"RemoteDeviceCfg", 101, 201, 132, RemoteScope::Device},
    {"RemoteCompressionCfg", 104, 204, 116, RemoteScope::Channel},
    {"RecordCfg", 105, 205, 508, RemoteScope::Channel},
    {"RemoteAlarmOutCfg", 109, 209, 280, RemoteScope::AlarmOut},
    {"RemoteExceptionCfg", 114, 214, 260, RemoteScope::Device},
    {"DstCfg", 115, 215, 68, RemoteScope::Device},
    {"DdnsCfg", 142, 242, 1900, RemoteScope::Device},
    {"RemoteEmailCfg", 143, 243, 564, RemoteScope::Device},
    {"RemoteDiskCfg", 158, kRemoteReadOnly, 1160, RemoteScope::Device},
    {"RemoteNetCfg", 180, 279, 3848, RemoteScope::Device},
    {"RemoteWifiCfg", 195, 293, 296, RemoteScope::Device},
    {"RemoteWifiModeCfg", 196, kRemoteReadOnly, 8, RemoteScope::Device},
    {"Remote3gCfg", 197, 295, 240, RemoteScope::Device},
    {"RemoteUserCfg", 302, 502, 6724, RemoteScope::Device},
    {"RemoteAlarmInCfg", 303, 503, 928, RemoteScope::AlarmIn},
    {"RemoteMotionCfg", 306, 506, 6396, RemoteScope::Channel},
    {"RemoteMaskCfg", 308, 508, 36, RemoteScope::Channel},
    {"RemoteTamperCfg", 309, 509, 244, RemoteScope::Channel},
    {"RemoteVideoLossCfg", 310, 510, 236, RemoteScope::Channel},
    {"RemoteDisplayCfg", 311, 511, 56, RemoteScope::Channel},
};
constexpr size_t kRemoteCommandCount = sizeof(kRemoteCommands) / sizeof(kRemoteCommands[0]);

// The entry whose get or set number is command; null when none.
constexpr const RemoteCommand* FindRemoteCommand(int command) {
    for (const RemoteCommand& c : kRemoteCommands)
        if (c.get == command || (c.set != kRemoteReadOnly && c.set == command)) return &c;
    return nullptr;
}
// The set number the general rule gives for a get number (+100 for 101-199,
// +200 for 301-399); the catalogue lists the exceptions.
constexpr int RemoteRuleSet(int get) { return get >= 301 ? get + 200 : get + 100; }

// The channel argument of entry position (0-based) of a record's list.
constexpr int32_t RemoteChannelArg(RemoteScope scope, int firstChannel, int position) {
    return scope == RemoteScope::Channel ? firstChannel + position : scope == RemoteScope::Device ? 0 : position;
}

// The device record of the device and system information pages.
struct RemoteDeviceCfg {
    static constexpr int kGetCommand = 101;
    static constexpr int kSetCommand = 201;
    static constexpr size_t kNameBytes = 32;

    uint8_t kept0[4];
    char deviceName[32];    // at most 31 bytes and a zero
    uint32_t deviceNumber;  // 0-255
    uint8_t loopRecord;     // 0 no, 1 yes
    uint8_t kept41[3];
    char serialNumber[48];
    uint16_t softwareMinor;
    uint16_t softwareMajor;
    uint8_t softwareDay;
    uint8_t softwareMonth;
    uint16_t softwareYear;
    uint8_t dspMinor;
    uint8_t kept101;
    uint16_t dspMajor;
    uint8_t dspDay;
    uint8_t dspMonth;
    uint16_t dspYear;
    uint16_t panelMinor;
    uint16_t panelMajor;
    uint16_t hardwareMinor;
    uint16_t hardwareMajor;
    uint8_t alarmInputs;
    uint8_t alarmOutputs;
    uint8_t kept118[4];
    uint8_t diskCount;
    uint8_t deviceType;  // 1-4
    uint8_t channelCount;
    uint8_t firstChannel;
    uint8_t kept126[6];
};
VISTREL_CFG_RECORD(RemoteDeviceCfg, 132);
VISTREL_CFG_FIELD(RemoteDeviceCfg, deviceName, 4);
VISTREL_CFG_FIELD(RemoteDeviceCfg, deviceNumber, 36);
VISTREL_CFG_FIELD(RemoteDeviceCfg, loopRecord, 40);
VISTREL_CFG_FIELD(RemoteDeviceCfg, serialNumber, 44);
VISTREL_CFG_FIELD(RemoteDeviceCfg, softwareMinor, 92);
VISTREL_CFG_FIELD(RemoteDeviceCfg, softwareYear, 98);
VISTREL_CFG_FIELD(RemoteDeviceCfg, dspMinor, 100);
VISTREL_CFG_FIELD(RemoteDeviceCfg, dspMajor, 102);
VISTREL_CFG_FIELD(RemoteDeviceCfg, dspYear, 106);
VISTREL_CFG_FIELD(RemoteDeviceCfg, panelMinor, 108);
VISTREL_CFG_FIELD(RemoteDeviceCfg, hardwareMajor, 114);
VISTREL_CFG_FIELD(RemoteDeviceCfg, alarmInputs, 116);
VISTREL_CFG_FIELD(RemoteDeviceCfg, diskCount, 122);
VISTREL_CFG_FIELD(RemoteDeviceCfg, deviceType, 123);
VISTREL_CFG_FIELD(RemoteDeviceCfg, firstChannel, 125);

// On-screen channel name and time stamp of a channel.
struct RemoteDisplayCfg {
    static constexpr int kGetCommand = 311;
    static constexpr int kSetCommand = 511;
    uint8_t kept0[4];
    char channelName[32];  // at most 31 bytes and a zero
    uint32_t showName;     // 0 or 1
    uint8_t kept40[4];
    uint32_t showTime;  // 0 or 1
    uint16_t timeX;
    uint16_t timeY;
    uint8_t dateFormat;  // 0 Y-M-D, 1 M-D-Y, 2 D-M-Y
    uint8_t kept53[2];
    uint8_t timeFormat;  // 0 24 hours, 1 12 hours
};
VISTREL_CFG_RECORD(RemoteDisplayCfg, 56);
VISTREL_CFG_FIELD(RemoteDisplayCfg, showName, 36);
VISTREL_CFG_FIELD(RemoteDisplayCfg, showTime, 44);
VISTREL_CFG_FIELD(RemoteDisplayCfg, timeX, 48);
VISTREL_CFG_FIELD(RemoteDisplayCfg, dateFormat, 52);
VISTREL_CFG_FIELD(RemoteDisplayCfg, timeFormat, 55);

// Compression of a channel: four stream blocks; the plug-in edits the first
// (offset 4) and the last (offset 88).
struct RemoteStreamBlock {
    uint8_t streamMode;   // 0 video, 1 video and audio
    uint8_t resolution;   // an ability value
    uint8_t bitRateType;  // an ability value
    uint8_t quality;      // 0 best .. 5 worse
    uint32_t maxBitRate;  // an ability value, or kCustomBitRate | kbps * 1024
    uint32_t frameRate;   // an ability value
    uint8_t kept12[4];
    uint8_t videoFormat;
    uint8_t audioFormat;
    uint8_t kept18[10];
    static constexpr uint32_t kCustomBitRate = 0x80000000u;
};
VISTREL_CFG_RECORD(RemoteStreamBlock, 28);
VISTREL_CFG_FIELD(RemoteStreamBlock, frameRate, 8);
VISTREL_CFG_FIELD(RemoteStreamBlock, videoFormat, 16);
struct RemoteCompressionCfg {
    static constexpr int kGetCommand = 104;
    static constexpr int kSetCommand = 204;
    uint8_t kept0[4];
    RemoteStreamBlock streams[4];
};
VISTREL_CFG_RECORD(RemoteCompressionCfg, 116);
VISTREL_CFG_FIELD(RemoteCompressionCfg, streams, 4);

// The compression abilities reply (DVR_GetDeviceAbility 0x400): entries of a
// kind with up to 256 items (value and name).
struct RemoteAbilityItem {
    uint32_t value;
    char name[48];
};
VISTREL_CFG_RECORD(RemoteAbilityItem, 52);
struct RemoteAbilityEntry {
    static constexpr size_t kMaxItems = 256;
    uint32_t kind;  // 0 stream types, 1 and 2 resolutions, 4 frame rates, 5 bit-rate types, 6 maximum bit rates
    uint8_t kept4[32];
    uint32_t count;
    RemoteAbilityItem items[kMaxItems];
};
VISTREL_CFG_RECORD(RemoteAbilityEntry, 13352);
VISTREL_CFG_FIELD(RemoteAbilityEntry, count, 36);
struct RemoteCompressionAbility {
    static constexpr size_t kMaxEntries = 12;
    uint8_t kept0[4];
    uint32_t count;
    RemoteAbilityEntry entries[kMaxEntries];
};
VISTREL_CFG_RECORD(RemoteCompressionAbility, 160232);

// The disk list (read only).
struct RemoteDiskEntry {
    uint32_t number;
    uint32_t capacityMb;
    uint32_t freeMb;
    uint32_t state;  // 0 normal .. 8 unknown
    uint8_t kept16;
    uint8_t kind;  // 0 local .. 4 array
    uint8_t kept18[2];
    uint32_t group;
    uint8_t kept24[120];
};
VISTREL_CFG_RECORD(RemoteDiskEntry, 144);
struct RemoteDiskCfg {
    static constexpr int kGetCommand = 158;
    static constexpr size_t kMaxDisks = 8;
    uint8_t kept0[4];
    uint32_t count;  // at most kMaxDisks
    RemoteDiskEntry disks[kMaxDisks];
};
VISTREL_CFG_RECORD(RemoteDiskCfg, 1160);
VISTREL_CFG_FIELD(RemoteDiskCfg, disks, 8);

// The user accounts; an entry with an empty name is free.
struct RemoteUserEntry {
    char name[32];
    char password[16];
    uint8_t localRights[10];
    uint8_t kept58[22];
    uint8_t remoteRights[14];
    uint8_t kept94[18];
    uint8_t previewChannels[64];
    uint8_t playbackChannels[64];
    uint8_t channelLists[6][64];  // remote playback, recording, manual recording, PTZ (local, remote), backup
    char allowedAddress[144];
    uint8_t mac[6];
    uint8_t userType;  // 0 normal, 1 operator, 2 administrator
    uint8_t kept775[65];
};
VISTREL_CFG_RECORD(RemoteUserEntry, 840);
VISTREL_CFG_FIELD(RemoteUserEntry, allowedAddress, 624);
VISTREL_CFG_FIELD(RemoteUserEntry, userType, 774);
VISTREL_CFG_FIELD(RemoteUserEntry, remoteRights, 80);
VISTREL_CFG_FIELD(RemoteUserEntry, previewChannels, 112);
VISTREL_CFG_FIELD(RemoteUserEntry, playbackChannels, 176);
struct RemoteUserCfg {
    static constexpr int kGetCommand = 302;
    static constexpr int kSetCommand = 502;
    static constexpr size_t kUsers = 8;
    uint8_t kept0[4];
    RemoteUserEntry users[kUsers];
};
VISTREL_CFG_RECORD(RemoteUserCfg, 6724);
VISTREL_CFG_FIELD(RemoteUserCfg, users, 4);

// One alarm input: contact type, handling and what the device does when it fires.
struct RemoteAlarmInCfg {
    static constexpr int kGetCommand = 303;
    static constexpr int kSetCommand = 503;
    static constexpr size_t kRecordChannels = 16;
    static constexpr size_t kPtzChannels = 64;
    uint8_t kept0[36];
    uint8_t contactType;  // 0 normally open, 1 normally closed
    uint8_t handling;     // 0 or 1
    uint8_t kept38[2];
    uint32_t reactions;  // kReaction* bits
    uint8_t alarmOutputs[4];
    ArmSchedule guard;
    uint8_t recordChannels[kRecordChannels];
    uint8_t kept288[48];
    uint8_t presetOn[kPtzChannels];
    uint8_t preset[kPtzChannels];
    uint8_t kept464[192];
    uint8_t cruiseOn[kPtzChannels];
    uint8_t cruise[kPtzChannels];
    uint8_t trackOn[kPtzChannels];
    uint8_t track[kPtzChannels];
    uint8_t kept912[16];
};
VISTREL_CFG_RECORD(RemoteAlarmInCfg, 928);
VISTREL_CFG_FIELD(RemoteAlarmInCfg, reactions, 40);
VISTREL_CFG_FIELD(RemoteAlarmInCfg, guard, 48);
VISTREL_CFG_FIELD(RemoteAlarmInCfg, recordChannels, 272);
VISTREL_CFG_FIELD(RemoteAlarmInCfg, presetOn, 336);
VISTREL_CFG_FIELD(RemoteAlarmInCfg, cruiseOn, 656);
VISTREL_CFG_FIELD(RemoteAlarmInCfg, track, 848);

// Reaction bits of the alarm input and exception records.
enum RemoteReaction : uint32_t {
    kReactionMonitor = 0x1,
    kReactionAudio = 0x2,
    kReactionCenter = 0x4,
    kReactionAlarmOut = 0x8,
    kReactionEmail = 0x10,
};

// One alarm output: hold time and guard time.
struct RemoteAlarmOutCfg {
    static constexpr int kGetCommand = 109;
    static constexpr int kSetCommand = 209;
    uint8_t kept0[36];
    uint32_t delay;  // position 0-6 of the delay list
    ArmSchedule guard;
    uint8_t kept264[16];
};
VISTREL_CFG_RECORD(RemoteAlarmOutCfg, 280);
VISTREL_CFG_FIELD(RemoteAlarmOutCfg, delay, 36);
VISTREL_CFG_FIELD(RemoteAlarmOutCfg, guard, 40);

// Reactions to device exceptions, one entry per kind.
struct RemoteExceptionEntry {
    uint32_t reactions;
    uint8_t alarmOutputs[4];
};
VISTREL_CFG_RECORD(RemoteExceptionEntry, 8);
struct RemoteExceptionCfg {
    static constexpr int kGetCommand = 114;
    static constexpr int kSetCommand = 214;
    static constexpr size_t kEntries = 32;
    uint8_t kept0[4];
    RemoteExceptionEntry entries[kEntries];
};
VISTREL_CFG_RECORD(RemoteExceptionCfg, 260);
VISTREL_CFG_FIELD(RemoteExceptionCfg, entries, 4);

// A picture rectangle in device coordinates (twice the preview's pixels).
struct RemoteRect {
    uint16_t x, y, width, height;
};
VISTREL_CFG_RECORD(RemoteRect, 8);

// Motion detection of a channel: a 22 x 18 grid in the first rows of 96
// bytes, sensitivity, reactions and guard time.
struct RemoteMotionCfg {
    static constexpr int kGetCommand = 306;
    static constexpr int kSetCommand = 506;
    static constexpr size_t kRows = 64, kRowBytes = 96, kGridRows = 18, kGridColumns = 22;
    static constexpr uint8_t kSensitivityOff = 255;  // else 0 lowest .. 5 highest
    uint8_t grid[kRows][kRowBytes];  // 1: the cell is watched
    uint8_t sensitivity;
    uint8_t enabled;  // 0 or 1
    uint8_t kept6146[2];
    uint32_t reactions;  // kReaction* bits
    uint8_t alarmOutputs[4];
    ArmSchedule guard;
    uint8_t recordChannels[16];
};
VISTREL_CFG_RECORD(RemoteMotionCfg, 6396);
VISTREL_CFG_FIELD(RemoteMotionCfg, sensitivity, 6144);
VISTREL_CFG_FIELD(RemoteMotionCfg, reactions, 6148);
VISTREL_CFG_FIELD(RemoteMotionCfg, guard, 6156);
VISTREL_CFG_FIELD(RemoteMotionCfg, recordChannels, 6380);

// Privacy masks of a channel; an all-zero rectangle masks nothing.
struct RemoteMaskCfg {
    static constexpr int kGetCommand = 308;
    static constexpr int kSetCommand = 508;
    static constexpr size_t kAreas = 4;
    uint32_t enabled;  // 0 or 1
    RemoteRect areas[kAreas];
};
VISTREL_CFG_RECORD(RemoteMaskCfg, 36);

// Tampering (cover) alarm of a channel.
struct RemoteTamperCfg {
    static constexpr int kGetCommand = 309;
    static constexpr int kSetCommand = 509;
    uint32_t sensitivity;  // 0 off, 1 low, 2 medium, 3 high
    RemoteRect area;
    uint32_t reactions;  // kReaction* bits
    uint8_t alarmOutputs[4];
    ArmSchedule guard;
};
VISTREL_CFG_RECORD(RemoteTamperCfg, 244);
VISTREL_CFG_FIELD(RemoteTamperCfg, reactions, 12);
VISTREL_CFG_FIELD(RemoteTamperCfg, guard, 20);

// Video-loss alarm of a channel.
struct RemoteVideoLossCfg {
    static constexpr int kGetCommand = 310;
    static constexpr int kSetCommand = 510;
    uint8_t enabled;  // 0 or 1
    uint8_t kept1[3];
    uint32_t reactions;  // kReaction* bits
    uint8_t alarmOutputs[4];
    ArmSchedule guard;
};
VISTREL_CFG_RECORD(RemoteVideoLossCfg, 236);
VISTREL_CFG_FIELD(RemoteVideoLossCfg, guard, 12);

// One wired adapter of the local network record; addresses are dotted texts
// at the start of 144-byte fields.
struct RemoteNetAdapter {
    char ip[144];
    char mask[144];
    uint32_t type;  // position in the adapter type list
    uint8_t kept292[4];
    uint8_t mac[6];
    uint8_t kept302[2];
    uint8_t dhcp;  // 0 or 1
    uint8_t kept305[3];
    char gateway[144];
    char dns1[144];
    char dns2[144];
};
VISTREL_CFG_RECORD(RemoteNetAdapter, 740);
VISTREL_CFG_FIELD(RemoteNetAdapter, type, 288);
VISTREL_CFG_FIELD(RemoteNetAdapter, mac, 296);
VISTREL_CFG_FIELD(RemoteNetAdapter, dhcp, 304);
VISTREL_CFG_FIELD(RemoteNetAdapter, gateway, 308);
VISTREL_CFG_FIELD(RemoteNetAdapter, dns2, 596);

// The local network: adapters, ports, multicast, alarm host and PPPoE.
struct RemoteNetCfg {
    static constexpr int kGetCommand = 180;
    static constexpr int kSetCommand = 279;
    static constexpr size_t kAdapters = 4;
    uint8_t kept0[4];
    uint8_t defaultRoute;  // adapter position, 255 none
    uint8_t adapterCount;  // as the device says; at most kAdapters fit
    uint8_t upnp;
    uint8_t kept7;
    RemoteNetAdapter adapters[kAdapters];
    uint8_t kept2968[288];
    char alarmHost[144];
    uint8_t kept3400[4];
    uint16_t alarmHostPort;
    uint8_t kept3406[68];
    uint16_t devicePort;
    uint16_t httpPort;
    uint16_t httpsPort;
    uint16_t multicastPort;
    uint8_t kept3482[2];
    char multicastAddress[144];
    uint32_t pppoe;  // 0 or 1
    char pppoeUser[32];
    char pppoePassword[16];
    char pppoeAddress[144];  // obtained by PPPoE; read only
    uint8_t kept3824[24];
};
VISTREL_CFG_RECORD(RemoteNetCfg, 3848);
VISTREL_CFG_FIELD(RemoteNetCfg, adapters, 8);
VISTREL_CFG_FIELD(RemoteNetCfg, alarmHost, 3256);
VISTREL_CFG_FIELD(RemoteNetCfg, alarmHostPort, 3404);
VISTREL_CFG_FIELD(RemoteNetCfg, devicePort, 3474);
VISTREL_CFG_FIELD(RemoteNetCfg, multicastAddress, 3484);
VISTREL_CFG_FIELD(RemoteNetCfg, pppoe, 3628);
VISTREL_CFG_FIELD(RemoteNetCfg, pppoePassword, 3664);
VISTREL_CFG_FIELD(RemoteNetCfg, pppoeAddress, 3680);

// The wireless network.
struct RemoteWifiCfg {
    static constexpr int kGetCommand = 195;
    static constexpr int kSetCommand = 293;
    uint8_t kept0[4];
    char ip[16];
    char mask[16];
    uint8_t kept36[8];
    uint32_t dhcp;     // 0 or 1
    uint32_t autoDns;  // 0 or 1
    char dns1[16];
    char dns2[16];
    char gateway[16];
    uint8_t kept100[8];
    char ssid[32];
    uint8_t kept140[4];
    uint32_t encryption;  // position in the encryption list: 0 none, 1 long key, 2 short key
    uint8_t kept148[4];
    char shortKey[12];  // encryption 2
    char longKey[132];  // encryption 1
};
VISTREL_CFG_RECORD(RemoteWifiCfg, 296);
VISTREL_CFG_FIELD(RemoteWifiCfg, dhcp, 44);
VISTREL_CFG_FIELD(RemoteWifiCfg, gateway, 84);
VISTREL_CFG_FIELD(RemoteWifiCfg, ssid, 108);
VISTREL_CFG_FIELD(RemoteWifiCfg, encryption, 144);
VISTREL_CFG_FIELD(RemoteWifiCfg, shortKey, 152);
VISTREL_CFG_FIELD(RemoteWifiCfg, longKey, 164);

// The wireless work mode (read only): 0 is the wireless network in use.
struct RemoteWifiModeCfg {
    static constexpr int kGetCommand = 196;
    uint8_t kept0[4];
    uint32_t workMode;
};
VISTREL_CFG_RECORD(RemoteWifiModeCfg, 8);

// The mobile data connection.
struct Remote3gCfg {
    static constexpr int kGetCommand = 197;
    static constexpr int kSetCommand = 295;
    uint8_t kept0[4];
    uint32_t enabled;  // 0 or 1
    char apn[32];
    char dialNumber[32];
    char ip[32];
    uint32_t workMode;   // position in the work-mode list
    uint32_t modemType;  // position in the device-type list
    uint8_t kept112[128];
};
VISTREL_CFG_RECORD(Remote3gCfg, 240);
VISTREL_CFG_FIELD(Remote3gCfg, workMode, 104);

// The alarm mail account and its recipients.
struct RemoteEmailCfg {
    static constexpr int kGetCommand = 143;
    static constexpr int kSetCommand = 243;
    uint8_t kept0[36];
    char password[64];
    char sender[48];
    char server[128];
    char recipient1[80];
    char recipient2[80];
    char recipient3[50];
    uint8_t interval;  // seconds
    uint8_t ssl;       // 0 or 1
    uint16_t port;
    uint8_t kept490[74];
};
VISTREL_CFG_RECORD(RemoteEmailCfg, 564);
VISTREL_CFG_FIELD(RemoteEmailCfg, server, 148);
VISTREL_CFG_FIELD(RemoteEmailCfg, recipient3, 436);
VISTREL_CFG_FIELD(RemoteEmailCfg, interval, 486);
VISTREL_CFG_FIELD(RemoteEmailCfg, port, 488);

// The DDNS providers a device offers (DVR_GetDDNServiceAbility): a count at
// 4, then entries of a u32 code and a 100-byte name.
constexpr size_t kDdnsProviderListSize = 21064;
constexpr size_t kDdnsProviderEntry = 104;
constexpr size_t kDdnsProviderName = 100;
constexpr size_t kDdnsProviderMax = (kDdnsProviderListSize - 8) / kDdnsProviderEntry;  // 202

// One entry of the users-online list (DVR_GetLoginUserInfo, up to 16).
struct RemoteOnlineUser {
    static constexpr size_t kMax = 16;
    char name[32];
    uint32_t loginTime;  // seconds since 1970, UTC
    uint32_t loginMode;  // nonzero local, 0 network
    char address[144];
};
VISTREL_CFG_RECORD(RemoteOnlineUser, 184);
VISTREL_CFG_FIELD(RemoteOnlineUser, address, 40);

}  // namespace vistrel::devcfg
