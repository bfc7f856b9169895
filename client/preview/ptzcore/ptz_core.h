// The PTZ panel's rule, apart from any window: which DVR_PTZControl call a
// pad press or release makes per device type. The panel calls it on the
// user-interface thread; plain data.
#pragma once
#include <cstdint>

#include "vistrel/devcfg/ptz_records.h"

namespace ptzcore {

using vistrel::devcfg::kPadEntries;
using vistrel::devcfg::kPtzCommandTable;

constexpr int kPadRelease = 14;  // lParam of a release; also the stop entry
constexpr int kPadAutoPan = 15;
constexpr int kPadAutoPanStop = 16;

struct PadCall {
    bool send = false;
    bool liveHandle = false;  // link argument: the channel's live handle, else the login id
    int32_t channel = 0;      // as sent
    uint32_t command = 0;
    int32_t stop = 0;
};
// The call for a press or release of pad index pad on channel channelNo (from
// 0). Nothing is sent for a type outside 0-3 or a pad outside 0-16.
PadCall PadCallFor(int devType, int pad, bool release, int32_t channelNo);

// How the preset panel reaches a DevType's presets.
enum class PresetStore : int8_t {
    None,
    Commands,  // PTZ commands; the list shows which of 255 presets the cruise record holds
    Names,     // the preset-name record (enabled flags and names); the device user's PTZ right is asked
};
struct PresetRules {
    PresetStore store;
    uint32_t gotoCommand, setCommand;  // DVR_PTZControl's
    int32_t base;                      // channel and preset numbers are sent from this (0 or 1)
};
inline constexpr PresetRules kPresetTable[4] = {
    {PresetStore::None, 0, 0, 0},
    {PresetStore::Commands, vistrel::devcfg::kPtz1GotoPreset, vistrel::devcfg::kPtz1SetPreset, 1},
    {PresetStore::Names, vistrel::devcfg::kPtz2GotoPreset, vistrel::devcfg::kPtz2SetPreset, 0},
    {PresetStore::None, 0, 0, 0},
};
// The row of a DevType; the None row outside 0-3.
inline const PresetRules& PresetRulesOf(int devType) {
    return devType >= 0 && devType < 4 ? kPresetTable[devType] : kPresetTable[0];
}

// How the cruise panel reaches a DevType's cruises.
enum class CruiseStore : int8_t {
    None,
    Record,  // one default route: the cruise record's points (DVR_PTZGetCruise, PTZ request commands)
    Lines,   // the channel's cruise line table (DVR_GetCruise, DVR_SetCruise, DVR_DeleteCruise)
};
inline constexpr CruiseStore kCruiseTable[4] = {CruiseStore::None, CruiseStore::Record, CruiseStore::Lines,
                                                CruiseStore::None};
inline CruiseStore CruiseStoreOf(int devType) {
    return devType >= 0 && devType < 4 ? kCruiseTable[devType] : CruiseStore::None;
}

}  // namespace ptzcore
