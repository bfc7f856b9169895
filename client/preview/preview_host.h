// What the live-preview page and its panes ask of the frame that holds them: the
// frame's polling state and its requests, and what the frame's other pages and
// pop-ups do when the device tree frees, renames or deletes what they show. The
// frame hands it to the page at construction and the page to its panes; a test
// hands a fake. User-interface thread only.
#pragma once
#include "device_model.h"
#include "page_host.h"

class PreviewHost : public PageHost {
public:
    // Group polling of the whole wall runs (the tool bar's poll button).
    virtual bool GroupPolling() const = 0;
    // The poll group whose pages the wall shows in turn, 0 for none.
    virtual int WallGroup() const = 0;
    // Group polling or page polling places the wall's windows.
    bool Polling() const { return GroupPolling() || WallGroup() != 0; }
    // The client is closing: what a window undoes for the next session stays.
    virtual bool Closing() const = 0;
    // Group polling on (its thread started) or off.
    virtual void ToggleGroupPoll() = 0;
    // Page polling of a poll group started, or stopped.
    virtual void StartPollPage(int group) = 0;
    virtual void StopPollPage() = 0;

    // The channel's record is about to be freed: the e-map pop-ups close it and remote
    // playback lets go of it.
    virtual void ChannelFreed(_CHANNEL_INFO__* channel) = 0;
    // Remote playback of the channel stops (its device logs out or its rows go).
    virtual void ChannelStopped(_CHANNEL_INFO__* channel) = 0;
    // The channel's device logs out: an e-map pop-up that plays it or waits for its
    // start closes, and its remote playback stops.
    virtual void ChannelLoggedOut(_CHANNEL_INFO__* channel) = 0;
    virtual void ChannelRenamed(_CHANNEL_INFO__* channel) = 0;
    // Devices or channel rows were deleted, and the map's hot points with them.
    virtual void DevicesDeleted() = 0;
    // The device's connection ended (206): its remote playbacks ended with it and show
    // stopped, with no call on them.
    virtual void ConnectionEnded(_SERVER_INFO__* server) = 0;
    // A device logged in again: what waited for its connection goes on.
    virtual void ConnectionResumed(_SERVER_INFO__* server) = 0;

protected:
    ~PreviewHost() = default;
};
