// A frame for the preview's panes alone: its polling state and closing flag are
// the test's to set, and what the panes ask of it is counted or recorded.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "preview_host.h"

struct FakePreviewHost : PreviewHost {
    int groupPoll = 0;
    int wallGroup = 0;
    int closing = 0;
    int fullScreenToggles = 0;
    std::vector<int> pollPageStarts;  // the groups
    int resumed = 0;
    int pinReloads = 0;
    // "freed", "stopped", "logged out" and "renamed", each with the channel's name.
    std::vector<std::wstring> channelNews;
    std::function<void(int kind, const CString& message, const CString& path)> onShowInfo;

    void ToggleFullScreen() override { ++fullScreenToggles; }
    void ShowInfo(int kind, const CString& message, const CString& path) override {
        if (onShowInfo) onShowInfo(kind, message, path);
    }
    bool GroupPolling() const override { return groupPoll != 0; }
    int WallGroup() const override { return wallGroup; }
    bool Closing() const override { return closing != 0; }
    void ToggleGroupPoll() override { groupPoll = !groupPoll; }
    void StartPollPage(int group) override {
        wallGroup = group;
        pollPageStarts.push_back(group);
    }
    void StopPollPage() override { wallGroup = 0; }
    void ChannelFreed(_CHANNEL_INFO__* c) override { Note(L"freed ", c); }
    void ChannelStopped(_CHANNEL_INFO__* c) override { Note(L"stopped ", c); }
    void ChannelLoggedOut(_CHANNEL_INFO__* c) override { Note(L"logged out ", c); }
    void ChannelRenamed(_CHANNEL_INFO__* c) override { Note(L"renamed ", c); }
    void DevicesDeleted() override { ++pinReloads; }
    void ConnectionEnded(_SERVER_INFO__*) override {}
    void ConnectionResumed(_SERVER_INFO__*) override { ++resumed; }

private:
    void Note(const wchar_t* what, const _CHANNEL_INFO__* c) { channelNews.push_back(what + std::wstring(c->ChName)); }
};
