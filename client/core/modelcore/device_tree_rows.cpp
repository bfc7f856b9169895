/*
 * Reduces a channel's marks, player and recording to one ChannelState, from which ImageOfState and
 * ActivationOf each take their answer, so the picture and the double-click follow the same state.
 * MarksAfterLogin sets the stale mark that makes ChannelStateOf report a live player as idle. The
 * remaining functions work on stored rows and areas; they return what to change and change nothing
 * themselves.
 */
#include "device_tree_rows.h"

#include <algorithm>
#include <set>

#include "device_kind.h"
#include "device_tree_rules.h"

namespace vistrel::model {

ChannelMarks MarksAfterLogin(int devType, bool live) {
    ChannelMarks m;
    m.staleLive = live && !KindOf(devType).tree.shownAfterLogin;
    return m;
}

ChannelState ChannelStateOf(const ChannelMarks& marks, bool live, bool recording) {
    // Offline is tested first and so wins over a player that is still live. Recording counts only
    // for a channel shown live: with staleLive set, even a recording one is idle.
    if (marks.offline) return ChannelState::kOffline;
    if (!live || marks.staleLive) return ChannelState::kIdle;
    return recording ? ChannelState::kRecording : ChannelState::kLive;
}

int ImageOfState(ChannelState state) {
    switch (state) {
    case ChannelState::kOffline: return kImgChnOffline;
    case ChannelState::kIdle: return kImgChnIdle;
    case ChannelState::kLive: return kImgChnShown;
    case ChannelState::kRecording: return kImgChnRecording;
    }
    return kImgChnOffline;
}

ChannelActivation ActivationOf(ChannelState state) {
    switch (state) {
    case ChannelState::kIdle: return ChannelActivation::kOpen;
    case ChannelState::kLive:
    case ChannelState::kRecording: return ChannelActivation::kClose;
    case ChannelState::kOffline: break;
    }
    return ChannelActivation::kNone;
}

ChannelRowFit FitChannelRows(const std::vector<StoredChannelRow>& rows, int count) {
    ChannelRowFit fit;
    if (count < 1) return fit;
    // One slot more than count, so that a channel number is its own index. With count 3 and
    // numbers 2, 2, 5, the second 2 and the 5 are dropped, then 1 and 3 are added.
    std::vector<bool> kept(size_t(count) + 1, false);
    for (const StoredChannelRow& r : rows) {
        if (r.number >= 1 && r.number <= count && !kept[size_t(r.number)])
            kept[size_t(r.number)] = true;
        else
            fit.dropped.push_back(r.channelId);
    }
    for (int n = 1; n <= count; ++n)
        if (!kept[size_t(n)]) fit.added.push_back(n);
    return fit;
}

std::wstring AreaDisplayName(std::wstring_view stored, std::wstring_view deviceListText) {
    return std::wstring(stored == L"Device list" ? deviceListText : stored);
}

std::vector<int> DevicesOfDeletedAreas(const std::vector<std::pair<std::wstring, int>>& storedDevices,
                                       const std::vector<long>& areaIds, const std::vector<int>& devicesBelow) {
    // The set merges a device found both ways and yields the ascending order.
    std::set<int> devices(devicesBelow.begin(), devicesBelow.end());
    for (const auto& [key, devId] : storedDevices)
        for (long area : areaIds)
            if (AreaKeyEquals(key, std::to_wstring(area))) {
                devices.insert(devId);
                break;
            }
    return std::vector<int>(devices.begin(), devices.end());
}

}  // namespace vistrel::model
