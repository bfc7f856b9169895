// The configuration records of a DevType 1 device: command numbers, sizes,
// the smaller forms a device may ask for, the channel values of reads and
// writes, the firmware generations and the firmware thresholds the pages use,
// and the size check of the device SDK (which accepts per protocol version).
//
// Pure tables and functions, usable from any thread. The configuration
// plug-in, the device SDK and the device library's stand-in all check
// requests against these tables.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vistrel::orxcfg {

// Command numbers of OrxConfigCommand.
enum OrxConfigCommand : uint32_t {
    ORX_RECORDCFG = 0,
    ORX_CHANNELCFG = 1,
    ORX_EVENTCFG = 2,
    ORX_DISPLAYCFG = 3,
    ORX_NETCFG = 4,
    ORX_SYSTEMCFG = 5,
    ORX_USERCFG = 6,
    ORX_PTZCRUISE = 7,
    ORX_TIMECFG = 8,
    ORX_TIMECFG_OLD = 9,          // the time command of firmware below 0x20800
    ORX_CHANNELCFG_LITE = 2000,   // smaller form of 1
    ORX_DISPLAYCFG_LITE = 2001,   // smaller form of 3
};

// Record sizes in bytes.
constexpr uint32_t kOrxRecordCfgSize = 3132;
constexpr uint32_t kOrxChannelCfgSize = 1632;
constexpr uint32_t kOrxChannelCfgLiteSize = 680;
constexpr uint32_t kOrxEventCfgSize = 2292;
constexpr uint32_t kOrxDisplayCfgSize = 24;
constexpr uint32_t kOrxDisplayCfgLiteSize = 20;
constexpr uint32_t kOrxSystemCfgSize = 80;
constexpr uint32_t kOrxSystemCfgLiteSize = 76;
constexpr uint32_t kOrxUserCfgSize = 720;
constexpr uint32_t kOrxTimeCfgSize = 4;
constexpr uint32_t kOrxNetCfgMaxSize = 848;  // the network page's buffer

// Firmware numbers (DVR_GetDvrVersion) at which behaviour changes.
constexpr uint32_t kOrxFirmwareGen2 = 0x20800;      // generation 2; time command 8; recording page's lists
constexpr uint32_t kOrxFirmwareGen3 = 0x2080B;      // generation 3
constexpr uint32_t kOrxFirmwareWideText = 0x30000;  // channel slider range 0-255; network text limits
constexpr uint32_t kOrxFirmwareGen4 = 0x3000B;      // generation 4 (844-byte network record)
constexpr uint32_t kOrxFirmwareMail = 0x30020;      // 848/840/808 network sizes; mail interval, receivers 2-3
constexpr uint32_t kOrxFirmwareDdnsAll = 0x30023;   // all six DDNS providers

// Channel argument of a read or write that names no channel.
constexpr int32_t kOrxNoChannel = -1;

// The records as the pages see them; each is read and written as one whole.
enum class OrxRecord { Recording, Channel, Event, Display, Network, System, User, Time };

// One line of the catalogue.
struct OrxCatalogueEntry {
    uint32_t command;
    const char* record;      // type name of the record
    uint32_t size;           // 0 for the network record: by firmware generation
    bool readable;           // false: write only (the time commands)
    int32_t readChannel;
    int32_t writeChannel;
    uint32_t smallerCommand; // the smaller form asked for after a refusal (same command when only the size
    uint32_t smallerSize;    //   shrinks); 0/0 when there is none
};

// The catalogue in command order of the table above; command 7 is not listed
// (the plug-in does not use it). Null when command is not in it.
const OrxCatalogueEntry* FindOrxCommand(uint32_t command);
size_t OrxCatalogueSize();
const OrxCatalogueEntry& OrxCatalogueAt(size_t index);

// 1 below 0x20800, 2 up to 0x2080A, 3 up to 0x3000A, 4 from 0x3000B. The
// device SDK's protocol version is the same number.
int OrxFirmwareGeneration(uint32_t firmware);

// Size of the network record at the given attempt (0, 1, 2): the
// generation's size three times, or 848, 840, 808 from firmware 0x30020.
// 0 for an attempt outside 0 to 2.
uint32_t OrxNetRecordSize(uint32_t firmware, int attempt);

// 8 from firmware 0x20800, 9 below.
uint32_t OrxTimeCommand(uint32_t firmware);

// One way of asking for a record: command and size.
struct OrxForm {
    uint32_t command = 0;
    uint32_t size = 0;
    bool operator==(const OrxForm& o) const { return command == o.command && size == o.size; }
};

// The forms a page tries in order, first the full one.
struct OrxAttempts {
    OrxForm form[3];
    int count = 0;
    int32_t readChannel = 0;
    int32_t writeChannel = 0;
};
// The read attempts of a record for a firmware; Time has none (write only):
// count 0, and form[0] holds the command and size it is written with.
OrxAttempts OrxReadAttempts(OrxRecord record, uint32_t firmware);

// Device SDK: the command word that travels for a command (2000 as 1, 2001
// as 3, any other as it is).
uint32_t OrxWireCommand(uint32_t command);
// Device SDK: whether a read or write of size bytes passes the size check at
// a protocol version (1 to 4; any other accepts no checked command). The
// firmware decides the network record's sizes at version 4. Commands outside
// the table (9 among them) pass with any size.
bool OrxSdkSizeAccepted(int protocolVersion, uint32_t firmware, uint32_t command, uint32_t size);

}  // namespace vistrel::orxcfg
