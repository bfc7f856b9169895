// The PTZ panel's rule, apart from any window: which DVR_PTZControl call a
// pad press or release makes per device type. The panel calls it on the
// user-interface thread; plain data.
#pragma once
#include <cstdint>

#include "device_kind.h"
#include "vistrel/devcfg/ptz_records.h"

namespace ptzcore {

using vistrel::devcfg::kPadEntries;
using vistrel::devcfg::kPtzCommandTable;
using vistrel::model::CruiseStore;
using vistrel::model::PresetStore;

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
// 0) by the device kind's PTZ rules. Nothing is sent for a kind without a pad
// or a pad outside 0-16.
PadCall PadCallFor(int devType, int pad, bool release, int32_t channelNo);

}  // namespace ptzcore
