// Records of the newer setup's recording, PTZ and user pages (DevType 2):
// recording parameters per channel (0x502), the PTZ line per channel (0xD01),
// and the rules for editing a device user's record (NewUserCfg, 0x701): its
// MAC text, its channel maps, the groups' rights and the change test.
// Plain data and pure functions; any thread.
#pragma once
#include "vistrel/cfg_record.h"
#include "vistrel/devcfg/newer_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vistrel::devcfg {

struct NewRecordCfg {
    static constexpr int kCommand = 0x502;
    uint8_t reserved0[4];
    uint8_t recordOn;
    uint8_t audioOn;
    uint8_t reserved6[2];
    uint16_t preAlarmSeconds;
    uint16_t postAlarmSeconds;
    uint16_t expiryDays;  // 0: never
    uint8_t reserved14[2];
};
VISTREL_CFG_RECORD(NewRecordCfg, 16);
VISTREL_CFG_FIELD(NewRecordCfg, recordOn, 4);
VISTREL_CFG_FIELD(NewRecordCfg, preAlarmSeconds, 8);
VISTREL_CFG_FIELD(NewRecordCfg, expiryDays, 12);

struct NewPtzCfg {
    static constexpr int kCommand = 0xD01;
    static constexpr size_t kProtocols = 12;
    static constexpr size_t kBaudRates = 14;
    static constexpr size_t kAddresses = 255;
    uint8_t reserved0[4];
    uint8_t enabled;
    uint8_t address;  // 1-255
    uint8_t reserved6[2];
    uint32_t protocol;  // 1-12
    uint32_t baudRate;  // index 0-13
    uint8_t reserved16[16];
};
VISTREL_CFG_RECORD(NewPtzCfg, 32);
VISTREL_CFG_FIELD(NewPtzCfg, enabled, 4);
VISTREL_CFG_FIELD(NewPtzCfg, protocol, 8);
VISTREL_CFG_FIELD(NewPtzCfg, baudRate, 12);
VISTREL_CFG_FIELD(NewPtzCfg, reserved16, 16);

extern const char* const kPtzProtocolNames[NewPtzCfg::kProtocols];  // protocol p at p - 1
extern const char* const kPtzBaudNames[NewPtzCfg::kBaudRates];      // by index

// The list entries of a record's values; -1 when a value has no entry.
struct PtzEntries {
    int enabled;
    int address;
    int protocol;
    int baudRate;
};
PtzEntries PtzEntriesOf(const NewPtzCfg& cfg);
// The record's values from the entries; an entry of -1 (no selection) keeps the value read.
void TakePtzEntries(const PtzEntries& entries, NewPtzCfg* cfg);
// The four fields the page edits differ.
bool PtzChanged(const NewPtzCfg& a, const NewPtzCfg& b);

// ---- Device users

// "00-1a-2b-3c-4d-5e".
std::string MacText(const uint8_t (&mac)[6]);
// Exactly 17 characters, '-' at 2, 5, 8, 11 and 14, hexadecimal digits (either
// case) elsewhere; false (mac untouched) otherwise.
bool ParseMacText(std::string_view text, uint8_t (&mac)[6]);

// Channel rights 11 to 15 are the ones the page shows, with 16 channels at a time: block b
// shows channels 16b to 16b + 15 of the 128 a map holds.
constexpr size_t kShownChannelRights = 5;
constexpr size_t kFirstShownChannelRight = 1;  // map index of right 11
constexpr size_t kShownChannels = 16;
constexpr size_t kChannelBlocks = 8;
using ChannelBoxes = std::array<bool, kShownChannels>;
// Blocks that hold a channel below the count (1 for none, at most 8).
size_t ChannelBlocks(int channelCount);
// Bytes of a block that hold a channel below the count.
size_t ShownMapBytes(int channelCount, size_t block = 0);
// The boxes of a block: every bit of its shown bytes; the other boxes keep theirs.
void ShowChannelMap(const uint8_t (&map)[16], int channelCount, ChannelBoxes* boxes, size_t block = 0);
// Each shown byte of the block rebuilt from its eight boxes; the other bytes as they are.
void StoreChannelMap(const ChannelBoxes& boxes, int channelCount, uint8_t (&map)[16], size_t block = 0);

// The page's thirteen right boxes, in the order: rights 0, 1, 6, 2, 3, 4, 8, 9,
// then the enables of rights 11 to 15.
constexpr size_t kUserRightBoxes = 13;
using RightBoxes = std::array<bool, kUserRightBoxes>;
RightBoxes RightBoxesOf(const NewUserCfg& user);
void StoreRightBoxes(const RightBoxes& boxes, NewUserCfg* user);
// The boxes a group gives in the V2 form: code 2 all, code 4 rights 0 and 4 and
// the enables of 12, 14 and 15; other codes: none (false).
bool GroupRightBoxes(uint32_t group, RightBoxes* boxes);

// What a Save would change: in any slot the name, password, group, binding,
// the 16 bytes from offset 16, rights 0-6, 8, 9 or the maps of rights 11-15; in
// the selected slot also the enables of rights 11-15.
bool UserTableChanged(const NewUserCfg* work, const NewUserCfg* shadow, size_t slots, size_t selected);

}  // namespace vistrel::devcfg
