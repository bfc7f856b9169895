// The device tree model's portable rules: how a channel's record says what the tree
// shows of it (offline, idle, live or recording) and what a double-click does with
// it, which stored channel rows a device's reported count keeps, adds and drops, the
// shown name of an area row, and which devices an area deletion takes. Pure
// functions, called on the user-interface thread by the device tree model.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vistrel::model {

// What the device tree shows of a channel.
enum class ChannelState { kOffline, kIdle, kLive, kRecording };

// The record's side of a channel's state besides its player and recording: offline
// while its device is not connected; staleLive while a live view outlived the
// device's connection and the login after it offers the channel as idle (kinds that
// do not show it again).
struct ChannelMarks {
    bool offline = false;
    bool staleLive = false;
};

// The marks of a device's channel after its login; live: the record has a live player.
ChannelMarks MarksAfterLogin(int devType, bool live);
// The state of a channel record: its marks, whether it has a live player and whether it records.
ChannelState ChannelStateOf(const ChannelMarks& marks, bool live, bool recording);
// The tree image of a state.
int ImageOfState(ChannelState state);

// What a double-click on a channel does: opens it in the selected wall window, closes
// the window that shows it, or nothing.
enum class ChannelActivation { kNone, kOpen, kClose };
ChannelActivation ActivationOf(ChannelState state);

// A stored channel row of a device.
struct StoredChannelRow {
    long channelId;
    int number;  // ChNo, 1-based as stored
};
// What fitting a device's rows to a reported count does: rows to drop (their ids, in
// the order given) and channel numbers that get a new row (ascending).
struct ChannelRowFit {
    std::vector<long> dropped;
    std::vector<int> added;
};
// rows in ChannelID order. Channels 1..count keep their first row; a row whose number
// is out of range, or taken by an earlier row, goes. Nothing for a count below 1.
ChannelRowFit FitChannelRows(const std::vector<StoredChannelRow>& rows, int count);

// The shown name of a stored area row: the root's stored "Device list" shows as the
// language's text, any other name as stored.
std::wstring AreaDisplayName(std::wstring_view stored, std::wstring_view deviceListText);

// The devices an area deletion takes: the stored devices (area key, DevID) of any
// client user whose key names one of the areas, and the devices found below them in
// the tree; each once, in ascending DevID order.
std::vector<int> DevicesOfDeletedAreas(const std::vector<std::pair<std::wstring, int>>& storedDevices,
                                       const std::vector<long>& areaIds, const std::vector<int>& devicesBelow);

}  // namespace vistrel::model
