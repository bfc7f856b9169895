// The live players of the channels and their one owner. A channel's live player shows
// in the views that ask for it: a wall window (the channel record's LiveHandle and
// WallIndex), an e-map video pop-up (MapVideoHandle and MapVideoIndex), a setup page's
// preview (CfgPreviewHandle), or a setup page's own stream (no field). For a kind that
// shares players a view joins the channel's running player with its window in its own
// slot instead of starting another, and leaves it by taking its window out while
// other windows still show it; the channel's OpenEvent is held while such a start is
// outstanding, so that no second start of the channel runs meanwhile.
//
// The views ask; the owner makes the device library's calls (through Calls, which tests
// replace) and is the only writer of those record fields, under g_csChannel (the alarm
// reactions read them under it on the library's thread). When a device's connection
// ends (206) its players end with it: the owner resets the fields and tells each view
// (LiveView::PlayerEnded), and passes none of their handles to the library, then or
// later: the library may give an ended handle to a new player. The answer of a start
// made before the end fails the same way. What the players recorded ends with them in
// the recordings' owner (recordings.h), told first.
//
// User-interface thread only. A view is known by its address from its first Open until
// Drop or Close, which it calls before it goes; it hands the answers to its starts
// (WM_REALPLAY_RESULT to the notify window it named) to Answer. The device and channel
// records are the model's: the owner keeps their ids and looks the records up again.
#pragma once
#include <afxwin.h>

#include <functional>
#include <map>

#include "device_model.h"
#include "start_queue.h"

// What shows a channel's live player.
class LiveView {
public:
    // The player ended with its device's connection: the view shows stopped and asks
    // nothing of the player. The record's fields are reset already.
    virtual void PlayerEnded() = 0;

protected:
    ~LiveView() = default;
};

class LivePlayers {
public:
    // The library's live calls the owner makes.
    struct Calls {
        LONG(WINAPI* realPlay)(LONG, LONG, LONG, HWND, HWND, DWORD, LONG, LONG) = DVR_RealPlay;
        BOOL(WINAPI* stopRealPlay)(LONG, LONG, LONG) = DVR_StopRealPlay;
        BOOL(WINAPI* playRealStream)(LONG, LONG) = DVR_PlayRealStream;
        BOOL(WINAPI* insertPlayWnd)(LONG, LONG, HWND, LONG, LONG) = DVR_InsertPlayWnd;
        LONG(WINAPI* getPlayWndCount)(LONG, LONG) = DVR_GetPlayWndCount;
        BOOL(WINAPI* rigisterDrawFun)(LONG, LONG, DVR_DrawCallback, LONG, LONG, void*, LONG) = DVR_RigisterDrawFun;
    };

    // Which fields of the record a view's player goes in, and the window slot it joins
    // with: the wall 0, the e-map pop-ups 1, the setup previews 2. Own: a stream of the
    // view's own that no other view joins (the classic setup pages).
    enum class Role { Wall, MapPopup, Setup, Own };

    struct Request {
        Role role = Role::Own;
        _SERVER_INFO__* device = nullptr;
        _CHANNEL_INFO__* channel = nullptr;
        HWND video = nullptr;   // where the picture goes
        HWND notify = nullptr;  // receives the start's WM_REALPLAY_RESULT
        // DVR_RealPlay's last three arguments: stream, then the seventh and eighth.
        DWORD stream = 0;
        LONG mode = 0;
        LONG last = 0;
        int index = -1;  // the wall position or pop-up number (WallIndex, MapVideoIndex)
        // A draw callback registered on the player once the view shows it, taken off
        // again when the view leaves a player others still show (none: null).
        DVR_DrawCallback draw = nullptr;
        void* drawUser = nullptr;
        LONG drawSlot = 0;
    };

    // Open: Busy, another start of the channel is outstanding (nothing asked); Joined, the
    // view shows the channel's running player now (Player()); Asked, the start's answer
    // comes later; Refused, the library refused the start at once (no answer comes).
    // An earlier start of the view is given up first.
    enum class Opened { Busy, Joined, Asked, Refused };
    Opened Open(LiveView* view, const Request& r);

    // A WM_REALPLAY_RESULT of the view's notify window. Started: the view shows the player
    // (PlayRealStream for kinds that want it, its draw callback, the fields written).
    // Failed: -1, or the connection ended before the answer. Dropped: the start was given
    // up (its player is stopped, unless it ended with its connection) or none was awaited
    // (a player named is stopped unless the view shows it).
    enum class Answered { Started, Failed, Dropped };
    Answered Answer(LiveView* view, LONG handle);

    // The view's starts still awaited are given up: the open events they held are set again.
    void Cancel(LiveView* view);

    // The view leaves its player: Removed, only its window went (others show the player);
    // Stopped, the player was stopped; Refused, the library refused the stop. Its field
    // names no player from before the call; released runs then, before the library's
    // call. keepWhenRefused: a refused stop leaves the view showing the player, with its
    // field restored (else the view lets go of it all the same). Nothing: no player.
    enum class Left { Nothing, Removed, Stopped, Refused };
    Left Leave(LiveView* view, bool keepWhenRefused = false, const std::function<void(LONG)>& released = nullptr);

    // The records are about to go: the view lets go of its player without stopping it
    // (its draw callback is taken off) and gives up its starts.
    void Forget(LiveView* view);
    // The view goes: its starts are given up and it is forgotten.
    void Drop(LiveView* view);
    // The view goes with its notify window: its starts are given up, the answers still due
    // (they reach no window once it is gone) are taken from its queue, those there and those
    // that come within waitMs, and the view is dropped.
    void Close(LiveView* view, HWND notify, DWORD waitMs);
    // A wall window moved to another position: WallIndex follows while it shows a player.
    void Move(LiveView* view, int index);

    // The device's connection ended (206): see above.
    void ConnectionEnded(const _SERVER_INFO__* device);

    // The player the view shows, -1 none.
    LONG Player(const LiveView* view) const;
    // A start of the view is awaited and still wanted.
    bool Opening(const LiveView* view) const;
    // Answers still due to the view, wanted or not.
    size_t Waiting(const LiveView* view) const;

    Calls calls;

private:
    struct Seat {
        Role role = Role::Own;
        int index = -1;
        LONG devId = 0;
        LONG instance = 0;
        LONG loginId = 0;
        int devType = 0;
        LONG channelId = -1;
        HWND video = nullptr;
        DVR_DrawCallback draw = nullptr;
        void* drawUser = nullptr;
        LONG drawSlot = 0;
        LONG player = -1;
        bool ended = false;  // its player ended with the connection: nothing more is asked of it
        vistrel::model::StartQueue starts;
    };
    Seat* Find(const LiveView* view);
    const Seat* Find(const LiveView* view) const;
    // The player shows in the seat: its draw callback and the record's fields.
    void Show(Seat& seat, LONG player);
    // The seat's number leaves the record when it holds neither a player nor a wanted start.
    void Settle(const Seat& seat);
    void StopPlayer(const Seat& seat, LONG instance, LONG loginId, LONG player);

    std::map<const LiveView*, Seat> m_seats;
};

// The one owner of the client's live players.
LivePlayers& ChannelPlayers();

// A new channel record shows no player: every player field and window number at -1.
void ClearPlayerFields(_CHANNEL_INFO__* channel);
