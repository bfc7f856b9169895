// Classic device records of the device, network, serial, PTZ, user, exception
// and disk pages (DevType 0 devices). Texts are GBK; read and write them with
// the accessors of vistrel/cfg_record.h (ReadGbk / WriteGbk on the member).
//
// Each record is its wire bytes: members carry raw values, kept members are
// the device's bytes to send back unchanged. Accessors bound every device
// value used as an index. Plain data, no locking.
#pragma once
#include "vistrel/cfg_record.h"
#include "vistrel/devcfg/classic_picture.h"

#include <cstddef>
#include <cstdint>

namespace vistrel::devcfg {

struct ClassicDeviceCfg {
    static constexpr int kGetCommand = 1100;
    static constexpr int kSetCommand = 1101;

    uint8_t kept0[4];
    char deviceName[32];
    uint32_t deviceNumber;
    uint32_t recordOverwrite;  // 0 off, 1 on
    char serialNumber[48];
    uint16_t softwareVersion3;
    uint8_t softwareVersion2;
    uint8_t softwareVersion1;  // 0 = two-number form
    uint8_t softwareBuildDay;
    uint8_t softwareBuildMonth;
    uint16_t softwareBuildYear;
    uint16_t encoderVersion2;
    uint16_t encoderVersion1;
    uint8_t encoderBuildDay;
    uint8_t encoderBuildMonth;
    uint16_t encoderBuildYear;
    uint32_t panelVersion;
    uint32_t hardwareVersion;
    uint8_t alarmInputs;
    uint8_t alarmOutputs;
    uint8_t kept118[4];
    uint8_t diskCount;
    uint8_t kept123[1];
    uint8_t channelCount;
    uint8_t kept125[15];
    char deviceTypeName[40];
};
VISTREL_CFG_RECORD(ClassicDeviceCfg, 180);
VISTREL_CFG_FIELD(ClassicDeviceCfg, deviceName, 4);
VISTREL_CFG_FIELD(ClassicDeviceCfg, serialNumber, 44);
VISTREL_CFG_FIELD(ClassicDeviceCfg, softwareVersion3, 92);
VISTREL_CFG_FIELD(ClassicDeviceCfg, encoderBuildYear, 106);
VISTREL_CFG_FIELD(ClassicDeviceCfg, hardwareVersion, 112);
VISTREL_CFG_FIELD(ClassicDeviceCfg, diskCount, 122);
VISTREL_CFG_FIELD(ClassicDeviceCfg, channelCount, 124);
VISTREL_CFG_FIELD(ClassicDeviceCfg, deviceTypeName, 140);

// Daylight saving. The classic page stores an index (0-3 for 30-120 minutes)
// in offsetValue; the plug-in stores minutes there. The meaning stays with them.
struct DstCfg {
    static constexpr int kGetCommand = 128;
    static constexpr int kSetCommand = 129;
    static constexpr int kRemoteGetCommand = 115;  // DevType 3 (remote_records.h)
    static constexpr int kRemoteSetCommand = 215;

    uint8_t kept0[20];
    uint32_t enabled;
    uint8_t offsetValue;
    uint8_t kept25[3];
    uint32_t startMonth;    // 0-11
    uint32_t startWeek;     // 0-4
    uint32_t startWeekday;  // 0-6
    uint32_t startHour;     // 0-23
    uint8_t kept44[4];
    uint32_t endMonth;
    uint32_t endWeek;
    uint32_t endWeekday;
    uint32_t endHour;
    uint8_t kept64[4];
};
VISTREL_CFG_RECORD(DstCfg, 68);
VISTREL_CFG_FIELD(DstCfg, enabled, 20);
VISTREL_CFG_FIELD(DstCfg, offsetValue, 24);
VISTREL_CFG_FIELD(DstCfg, startMonth, 28);
VISTREL_CFG_FIELD(DstCfg, startHour, 40);
VISTREL_CFG_FIELD(DstCfg, endMonth, 48);
VISTREL_CFG_FIELD(DstCfg, endHour, 60);

// Address fields: dotted text in the first 16 bytes (ReadAddressText /
// WriteAddressText), the other 128 bytes kept.
constexpr size_t kAddressFieldBytes = 144;

struct ClassicNetCfg {
    static constexpr int kGetCommand = 1000;
    static constexpr int kSetCommand = 1001;

    uint8_t kept0[4];
    char ipAddress[kAddressFieldBytes];
    char subnetMask[kAddressFieldBytes];
    uint32_t cardType;  // 1-5
    uint16_t serverPort;
    uint8_t kept298[2];
    uint8_t mac[6];
    uint8_t kept306[594];
    char alarmHostAddress[kAddressFieldBytes];
    uint8_t kept1044[4];
    uint16_t alarmHostPort;
    uint8_t dhcp;  // 0 off, 1 on
    uint8_t kept1051[1];
    char preferredDns[kAddressFieldBytes];
    char alternateDns[kAddressFieldBytes];
    uint8_t kept1340[66];
    uint16_t httpPort;
    char multicastAddress[kAddressFieldBytes];
    char gateway[kAddressFieldBytes];
    uint32_t pppoeEnabled;
    char pppoeUser[32];
    char pppoePassword[16];
    uint8_t kept1748[208];
};
VISTREL_CFG_RECORD(ClassicNetCfg, 1956);
VISTREL_CFG_FIELD(ClassicNetCfg, ipAddress, 4);
VISTREL_CFG_FIELD(ClassicNetCfg, subnetMask, 148);
VISTREL_CFG_FIELD(ClassicNetCfg, cardType, 292);
VISTREL_CFG_FIELD(ClassicNetCfg, mac, 300);
VISTREL_CFG_FIELD(ClassicNetCfg, alarmHostAddress, 900);
VISTREL_CFG_FIELD(ClassicNetCfg, alarmHostPort, 1048);
VISTREL_CFG_FIELD(ClassicNetCfg, dhcp, 1050);
VISTREL_CFG_FIELD(ClassicNetCfg, preferredDns, 1052);
VISTREL_CFG_FIELD(ClassicNetCfg, alternateDns, 1196);
VISTREL_CFG_FIELD(ClassicNetCfg, httpPort, 1406);
VISTREL_CFG_FIELD(ClassicNetCfg, multicastAddress, 1408);
VISTREL_CFG_FIELD(ClassicNetCfg, gateway, 1552);
VISTREL_CFG_FIELD(ClassicNetCfg, pppoeEnabled, 1696);
VISTREL_CFG_FIELD(ClassicNetCfg, pppoeUser, 1700);
VISTREL_CFG_FIELD(ClassicNetCfg, pppoePassword, 1732);

struct DdnsProvider {
    char user[32];
    char password[16];
    char domain[64];
    char server[64];
    uint32_t port;
    uint8_t kept[8];
};
VISTREL_CFG_RECORD(DdnsProvider, 188);
VISTREL_CFG_FIELD(DdnsProvider, password, 32);
VISTREL_CFG_FIELD(DdnsProvider, domain, 48);
VISTREL_CFG_FIELD(DdnsProvider, server, 112);
VISTREL_CFG_FIELD(DdnsProvider, port, 176);

struct DdnsCfg {
    static constexpr int kGetCommand = 1010;
    static constexpr int kSetCommand = 1011;
    static constexpr size_t kProviders = 10;

    uint8_t enabled;
    uint8_t provider;  // index of the block in use
    uint8_t kept2[2];
    DdnsProvider providers[kProviders];
    uint8_t kept1884[16];

    // Block i, or null when i has no block (10 or more).
    DdnsProvider* Provider(size_t i) { return i < kProviders ? &providers[i] : nullptr; }
    const DdnsProvider* Provider(size_t i) const { return i < kProviders ? &providers[i] : nullptr; }
    const DdnsProvider* Current() const { return Provider(provider); }
    DdnsProvider* Current() { return Provider(provider); }
};
VISTREL_CFG_RECORD(DdnsCfg, 1900);
VISTREL_CFG_FIELD(DdnsCfg, providers, 4);
VISTREL_CFG_FIELD(DdnsCfg, kept1884, 1884);

struct ClassicNtpCfg {
    static constexpr int kGetCommand = 224;
    static constexpr int kSetCommand = 225;

    char server[64];
    uint16_t intervalMinutes;
    uint8_t enabled;
    uint8_t kept67[3];
    uint16_t port;
    uint8_t kept72[8];
};
VISTREL_CFG_RECORD(ClassicNtpCfg, 80);
VISTREL_CFG_FIELD(ClassicNtpCfg, intervalMinutes, 64);
VISTREL_CFG_FIELD(ClassicNtpCfg, enabled, 66);
VISTREL_CFG_FIELD(ClassicNtpCfg, port, 70);

// Read whole (492 bytes); only the first kWriteBytes are sent on a write.
struct ClassicSerialCfg {
    static constexpr int kGetCommand = 1036;
    static constexpr int kSetCommand = 1037;
    static constexpr size_t kWriteBytes = 152;

    uint8_t kept0[4];
    uint32_t baudIndex;  // 0-14
    uint8_t dataBitsIndex;
    uint8_t stopBitsIndex;
    uint8_t parityIndex;
    uint8_t flowControlIndex;
    uint32_t portUseIndex;
    uint8_t kept16[136];
    uint8_t unsent152[340];
};
VISTREL_CFG_RECORD(ClassicSerialCfg, 492);
VISTREL_CFG_FIELD(ClassicSerialCfg, baudIndex, 4);
VISTREL_CFG_FIELD(ClassicSerialCfg, flowControlIndex, 11);
VISTREL_CFG_FIELD(ClassicSerialCfg, portUseIndex, 12);
VISTREL_CFG_FIELD(ClassicSerialCfg, unsent152, ClassicSerialCfg::kWriteBytes);

struct ClassicDecoderCfg {
    static constexpr int kGetCommand = 1042;
    static constexpr int kSetCommand = 1043;

    uint8_t kept0[4];
    uint32_t baudIndex;
    uint8_t dataBitsIndex;
    uint8_t stopBitsIndex;
    uint8_t parityIndex;
    uint8_t flowControlIndex;
    uint16_t protocol;  // type value of a PtzProtocolList entry
    uint16_t address;
    uint8_t kept16[768];
};
VISTREL_CFG_RECORD(ClassicDecoderCfg, 784);
VISTREL_CFG_FIELD(ClassicDecoderCfg, protocol, 12);
VISTREL_CFG_FIELD(ClassicDecoderCfg, address, 14);

// Filled by DVR_GetPTZProtocol (not a configuration command).
struct PtzProtocolList {
    static constexpr size_t kMaxEntries = 200;
    struct Entry {
        uint32_t type;
        char name[16];  // GBK
    };

    uint8_t unread0[4];
    Entry entries[kMaxEntries];
    uint32_t count;
    uint8_t unread4008[8];

    // The valid entries: the device's count, at most kMaxEntries.
    size_t Count() const { return count < kMaxEntries ? count : kMaxEntries; }
    const Entry* At(size_t i) const { return i < Count() ? &entries[i] : nullptr; }
};
VISTREL_CFG_RECORD(PtzProtocolList::Entry, 20);
VISTREL_CFG_RECORD(PtzProtocolList, 4016);
VISTREL_CFG_FIELD(PtzProtocolList, entries, 4);
VISTREL_CFG_FIELD(PtzProtocolList, count, 4004);

// Byte offsets in ClassicUserEntry of the plain rights the users page shows.
enum ClassicUserRight : size_t {
    kRightLocalParameters = 51,
    kRightLocalLog = 52,
    kRightLocalAdvanced = 53,
    kRightLocalShutdown = 57,
    kRightRemoteParameters = 83,
    kRightRemoteLog = 84,
    kRightRemoteAdvanced = 85,
    kRightTalk = 86,
    kRightRemoteVideoOutput = 88,
    kRightRemoteAlarm = 89,
    kRightRemoteSerial = 90,
    kRightRemoteShutdown = 93,
};
// The per-channel right lists, in record order.
enum ClassicChannelRight : size_t {
    kChannelRemotePreview = 0,
    kChannelLocalPlayback,
    kChannelRemotePlayback,
    kChannelLocalRecord,
    kChannelRemoteRecord,
    kChannelLocalPtz,
    kChannelRemotePtz,
    kChannelLocalBackup,
    kChannelRightLists,
};

struct ClassicUserEntry {
    static constexpr size_t kChannels = 32;  // bytes of a channel list the pages use
    char name[32];
    char password[16];
    uint8_t localRights[32];
    uint8_t remoteRights[32];
    uint8_t channelRights[kChannelRightLists][64];
    uint8_t kept624[144];
    uint8_t mac[6];
    uint8_t priority;  // 0-2
    uint8_t kept775[17];

    // A plain right by its byte offset in the entry (ClassicUserRight); false
    // / ignored for an offset outside the two rights arrays.
    bool Right(size_t entryOffset) const;
    void SetRight(size_t entryOffset, bool granted);
    bool ChannelRight(size_t list, size_t channel) const;
    void SetChannelRight(size_t list, size_t channel, bool granted);
};
VISTREL_CFG_RECORD(ClassicUserEntry, 792);
VISTREL_CFG_FIELD(ClassicUserEntry, password, 32);
VISTREL_CFG_FIELD(ClassicUserEntry, localRights, 48);
VISTREL_CFG_FIELD(ClassicUserEntry, remoteRights, 80);
VISTREL_CFG_FIELD(ClassicUserEntry, channelRights, 112);
VISTREL_CFG_FIELD(ClassicUserEntry, mac, 768);
VISTREL_CFG_FIELD(ClassicUserEntry, priority, 774);

struct ClassicUserCfg {
    static constexpr int kGetCommand = 1006;
    static constexpr int kSetCommand = 1007;
    static constexpr size_t kMaxUsers = 32;

    uint8_t kept0[4];
    ClassicUserEntry users[kMaxUsers];

    // Users in use: those before the first entry with an empty name.
    size_t UserCount() const {
        size_t n = 0;
        while (n < kMaxUsers && users[n].name[0]) ++n;
        return n;
    }
    ClassicUserEntry* User(size_t i) { return i < kMaxUsers ? &users[i] : nullptr; }
    const ClassicUserEntry* User(size_t i) const { return i < kMaxUsers ? &users[i] : nullptr; }
};
VISTREL_CFG_RECORD(ClassicUserCfg, 25348);
VISTREL_CFG_FIELD(ClassicUserCfg, users, 4);

struct ClassicExceptionCfg {
    static constexpr int kGetCommand = 1034;
    static constexpr int kSetCommand = 1035;
    static constexpr size_t kTypes = 32;

    uint8_t kept0[4];
    AlarmLinkage types[kTypes];

    AlarmLinkage* Type(size_t t) { return t < kTypes ? &types[t] : nullptr; }
    const AlarmLinkage* Type(size_t t) const { return t < kTypes ? &types[t] : nullptr; }
};
VISTREL_CFG_RECORD(ClassicExceptionCfg, 3204);
VISTREL_CFG_FIELD(ClassicExceptionCfg, types, 4);

// Read only; the client interprets none of it.
struct ClassicDiskCfg {
    static constexpr int kGetCommand = 1054;
    static constexpr int kSetCommand = -1;
    uint8_t bytes[4760];
};
VISTREL_CFG_RECORD(ClassicDiskCfg, 4760);

struct ClassicDiskGroup {
    static constexpr size_t kChannels = 32;
    uint32_t number;
    uint8_t channels[kChannels];  // byte i: 1 = channel i + 1 records to this group
    uint8_t kept[40];
};
VISTREL_CFG_RECORD(ClassicDiskGroup, 76);
VISTREL_CFG_FIELD(ClassicDiskGroup, channels, 4);

struct ClassicDiskGroupCfg {
    static constexpr int kGetCommand = 1056;
    static constexpr int kSetCommand = 1057;
    static constexpr size_t kMaxGroups = 16;

    uint8_t kept0[4];
    uint32_t groupCount;
    ClassicDiskGroup groups[kMaxGroups];

    // The device's count, at most kMaxGroups.
    size_t GroupCount() const { return groupCount < kMaxGroups ? groupCount : kMaxGroups; }
    ClassicDiskGroup* Group(size_t g) { return g < GroupCount() ? &groups[g] : nullptr; }
    const ClassicDiskGroup* Group(size_t g) const { return g < GroupCount() ? &groups[g] : nullptr; }
};
VISTREL_CFG_RECORD(ClassicDiskGroupCfg, 1224);
VISTREL_CFG_FIELD(ClassicDiskGroupCfg, groupCount, 4);
VISTREL_CFG_FIELD(ClassicDiskGroupCfg, groups, 8);

}  // namespace vistrel::devcfg
