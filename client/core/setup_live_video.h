// Live video of one channel inside a setup window. The classic area editors and
// privacy-mask page run their own stream (the window in slot 0, the DevType 0
// draw callback); the newer privacy-mask and motion pages join a running stream
// of the channel or start one with their window in slot 2, its handle the
// channel's setup-preview handle. The channels' players' owner (live_players.h)
// makes the calls and holds the channel's open event while a start is outstanding,
// so that no other start of the channel runs meanwhile.
//
// A start answers later (WM_REALPLAY_RESULT, which the owner hands to OnAnswer).
// A start nobody wants any more when its answer comes (stopped, another channel,
// the window closing) has its stream stopped at once: no stream outlives the
// window that asked for it. A stream that ended with its device's connection is
// let go of without a call.
//
// User-interface thread only. The owner keeps the object as long as its window
// and calls Close before the window is destroyed. Device and channel records are
// the owner's; channels are looked up again by id when an answer arrives.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "live_players.h"

class CSetupLiveVideo : public LiveView {
public:
    enum class Road { Classic, Shared };
    static constexpr LONG kSetupSlot = 2;

    CSetupLiveVideo() = default;
    CSetupLiveVideo(const CSetupLiveVideo&) = delete;
    CSetupLiveVideo& operator=(const CSetupLiveVideo&) = delete;
    ~CSetupLiveVideo();

    void Attach(Road road, HWND videoWnd, HWND notifyWnd, DVR_DrawCallback draw, void* user);
    // Shows the device's 0-based channel. Nothing without a channel record, while
    // video already shows or waits for its answer, (shared road) while another
    // start of the channel holds its open event, or (a kind with account rights)
    // when the account lacks the channel's live-view right (logged as an operation).
    void Start(_SERVER_INFO__* device, int channel);
    // WM_REALPLAY_RESULT: true when the answer made the video show.
    bool OnAnswer(LONG handle);
    // Leaves (other windows still show the stream) or stops the stream shown. A start
    // still waiting is given up: its open event is set again and its stream stopped
    // when the answer comes.
    void Stop();
    // Stop, then wait up to waitMs for the answers still due and stop their streams.
    void Close(DWORD waitMs = 5000);
    // The stream ended with its device's connection: nothing shows any more.
    void PlayerEnded() override;

    LONG Player() const;
    // Answers still due, and whether one of them is still wanted.
    bool Waiting() const;
    bool Awaited() const;
    int Channel() const { return m_channel; }

private:
    Road m_road = Road::Classic;
    HWND m_video = nullptr;
    HWND m_notify = nullptr;
    DVR_DrawCallback m_draw = nullptr;
    void* m_user = nullptr;
    int m_channel = -1;  // 0-based number of the channel shown or awaited
};
