/*
 * Starts, shares and stops the live video players of views, with one Seat per view in m_seats.
 * Open joins a player already running on the channel, or queues a start and asks the device; the
 * result comes later to Answer, which shows the player or stops one no longer wanted. Leave gives
 * the player up, while Forget, Drop and Close end the view's part in it. The channel records
 * repeat the handles and indexes, with -1 for none, so that other views can find a running player.
 */
#include "live_players.h"

#include <vector>

#include "open_event.h"

namespace {

using Role = LivePlayers::Role;

// Role::Own has no field in the channel record, so callers must expect null; RunningPlayer can
// skip the check because it asks only for the other three.
LONG* HandleField(_CHANNEL_INFO__* c, Role role) {
    switch (role) {
    case Role::Wall: return &c->LiveHandle;
    case Role::MapPopup: return &c->MapVideoHandle;
    case Role::Setup: return &c->CfgPreviewHandle;
    case Role::Own: break;
    }
    return nullptr;
}

signed char* IndexField(_CHANNEL_INFO__* c, Role role) {
    if (role == Role::Wall) return &c->WallIndex;
    if (role == Role::MapPopup) return &c->MapVideoIndex;
    return nullptr;
}

LONG Slot(Role role) {
    switch (role) {
    case Role::MapPopup: return 1;
    case Role::Setup: return 2;
    case Role::Wall:
    case Role::Own: break;
    }
    return 0;
}

// The wall and the pop-ups stop with the device's login id, the setup pages with 0.
LONG StopLogin(Role role, LONG loginId) { return role == Role::Wall || role == Role::MapPopup ? loginId : 0; }

bool Shares(Role role, int devType) { return role != Role::Own && KindOf(devType).live.sharedPlayers; }

// The channel's running player another view shows: the wall's, the pop-up's, the setup page's.
LONG RunningPlayer(_CHANNEL_INFO__* c, Role role) {
    for (Role other : {Role::Wall, Role::MapPopup, Role::Setup})
        if (other != role && *HandleField(c, other) != -1) return *HandleField(c, other);
    return -1;
}

bool TakeChannelEvent(_CHANNEL_INFO__* c) { return TakeOpenEvent(&c->OpenEvent); }

void GiveChannelEvent(LONG channelId) {
    if (_CHANNEL_INFO__* c = FindChannelInfo(channelId)) GiveOpenEvent(&c->OpenEvent);
}

void GiveChannelEvents(const std::vector<int32_t>& channels) {
    for (int32_t id : channels) GiveChannelEvent(id);
}

}  // namespace

LivePlayers& ChannelPlayers() {
    static LivePlayers* players = new LivePlayers;  // views of static objects may still ask at exit
    return *players;
}

void ClearPlayerFields(_CHANNEL_INFO__* c) {
    c->WallIndex = c->MapVideoIndex = -1;
    c->LiveHandle = c->MapVideoHandle = c->CfgPreviewHandle = -1;
}

LivePlayers::Seat* LivePlayers::Find(const LiveView* view) {
    auto it = m_seats.find(view);
    return it == m_seats.end() ? nullptr : &it->second;
}

const LivePlayers::Seat* LivePlayers::Find(const LiveView* view) const {
    auto it = m_seats.find(view);
    return it == m_seats.end() ? nullptr : &it->second;
}

LONG LivePlayers::Player(const LiveView* view) const {
    const Seat* s = Find(view);
    return s ? s->player : -1;
}

bool LivePlayers::Opening(const LiveView* view) const {
    const Seat* s = Find(view);
    return s && s->starts.Opening();
}

size_t LivePlayers::Waiting(const LiveView* view) const {
    const Seat* s = Find(view);
    return s ? s->starts.Size() : 0;
}

void LivePlayers::StopPlayer(const Seat& seat, LONG instance, LONG loginId, LONG player) {
    calls.stopRealPlay(instance, player, StopLogin(seat.role, loginId));
}

// Makes the player the seat's own and publishes it in the channel record, where RunningPlayer
// finds it for other views. The seat keeps the player even when the channel is no longer listed.
void LivePlayers::Show(Seat& seat, LONG player) {
    seat.player = player;
    if (seat.draw) calls.rigisterDrawFun(seat.instance, player, seat.draw, 0, 0, seat.drawUser, seat.drawSlot);
    CSingleLock hold(&g_csChannel, TRUE);
    _CHANNEL_INFO__* c = FindChannelInfo(seat.channelId);
    if (!c) return;
    if (LONG* handle = HandleField(c, seat.role)) *handle = player;
    if (signed char* index = IndexField(c, seat.role)) *index = static_cast<signed char>(seat.index);
}

// Gives the channel's index back once the seat has neither a player nor a start still opening. The
// index is compared first: a seat with index 3 leaves a WallIndex of 5 alone, since the channel is
// then claimed under another index.
void LivePlayers::Settle(const Seat& seat) {
    if (seat.player != -1 || seat.starts.Opening()) return;
    _CHANNEL_INFO__* c = FindChannelInfo(seat.channelId);
    signed char* index = c ? IndexField(c, seat.role) : nullptr;
    if (!index || *index != seat.index) return;
    CSingleLock hold(&g_csChannel, TRUE);
    *index = -1;
}

// The seat should hold no player here: Open does not stop one, and Show would overwrite its
// handle.
LivePlayers::Opened LivePlayers::Open(LiveView* view, const Request& r) {
    Seat& seat = m_seats[view];
    // Done while the seat still has its old channel, role and index, which Settle needs to release
    // the old claim.
    GiveChannelEvents(seat.starts.CancelAll());
    Settle(seat);
    _SERVER_INFO__* d = r.device;
    _CHANNEL_INFO__* c = r.channel;
    seat.role = r.role;
    seat.index = r.index;
    seat.devId = d->DevID;
    seat.instance = d->Instance;
    seat.loginId = d->LoginID;
    seat.devType = d->DevType;
    seat.channelId = c->ChannelID;
    seat.video = r.video;
    seat.draw = r.draw;
    seat.drawUser = r.drawUser;
    seat.drawSlot = r.drawSlot;
    seat.ended = false;
    bool holdsEvent = false;
    if (Shares(r.role, d->DevType)) {
        // The event keeps two sharing views from starting a player on one channel at once. It is
        // given back after joining or a refusal; otherwise the queued start carries it until it is
        // answered, cancelled or ended.
        if (!TakeChannelEvent(c)) return Opened::Busy;
        const LONG running = RunningPlayer(c, r.role);
        if (running != -1 && calls.insertPlayWnd(d->Instance, running, r.video, DVR_WND_ADD, Slot(r.role))) {
            Show(seat, running);
            GiveChannelEvent(c->ChannelID);
            return Opened::Joined;
        }
        holdsEvent = true;  // until the answer
    }
    vistrel::model::PendingStart start;
    start.channelId = c->ChannelID;
    start.devId = d->DevID;
    start.instance = d->Instance;
    start.loginId = d->LoginID;
    start.holdsEvent = holdsEvent;
    // Queued before the request goes out, so that the start is there for its answer; a refused
    // request takes it back with DropLast.
    seat.starts.Push(start);
    // A pop-up holds the channel from its request on.
    if (r.role == Role::MapPopup) {
        CSingleLock hold(&g_csChannel, TRUE);
        c->MapVideoIndex = static_cast<signed char>(r.index);
    }
    if (calls.realPlay(d->Instance, d->LoginID, c->ChNo, r.video, r.notify, r.stream, r.mode, r.last) == -1) {
        seat.starts.DropLast();
        if (holdsEvent) GiveChannelEvent(c->ChannelID);
        Settle(seat);
        return Opened::Refused;
    }
    return Opened::Asked;
}

LivePlayers::Answered LivePlayers::Answer(LiveView* view, LONG handle) {
    Seat* seat = Find(view);
    if (!seat) return Answered::Dropped;
    vistrel::model::PendingStart p;
    if (!seat->starts.Pop(&p)) {
        // Nobody here asked for it: it must not run unseen.
        if (handle != -1 && handle != seat->player && !seat->ended && seat->instance)
            StopPlayer(*seat, seat->instance, seat->loginId, handle);
        return Answered::Dropped;
    }
    if (p.holdsEvent) GiveChannelEvent(p.channelId);
    if (p.cancelled) {
        // The start's own instance and login are used, not the seat's: Open may since have pointed
        // the seat at another device.
        if (handle != -1 && !p.ended) StopPlayer(*seat, p.instance, p.loginId, handle);
        Settle(*seat);
        return Answered::Dropped;
    }
    if (handle == -1 || p.ended) {
        Settle(*seat);
        return Answered::Failed;
    }
    if (KindOf(seat->devType).live.playStream) calls.playRealStream(p.instance, handle);
    Show(*seat, handle);
    return Answered::Started;
}

void LivePlayers::Cancel(LiveView* view) {
    Seat* seat = Find(view);
    if (!seat) return;
    GiveChannelEvents(seat->starts.CancelAll());
    Settle(*seat);
}

LivePlayers::Left LivePlayers::Leave(LiveView* view, bool keepWhenRefused, const std::function<void(LONG)>& released) {
    Seat* seat = Find(view);
    if (!seat || seat->player == -1) {
        if (seat) Settle(*seat);
        return Left::Nothing;
    }
    const LONG player = seat->player;
    // With the wall and a pop-up on one player the count is 2, and only this view's window is
    // taken off; at 1 the player itself is stopped.
    const bool shared = Shares(seat->role, seat->devType) && calls.getPlayWndCount(seat->instance, player) > 1;
    _CHANNEL_INFO__* c = FindChannelInfo(seat->channelId);
    LONG* field = c ? HandleField(c, seat->role) : nullptr;
    // The field may name another player by now, whose handle must not be cleared.
    const bool named = field && *field == player;
    if (named) {
        CSingleLock hold(&g_csChannel, TRUE);
        *field = -1;
    }
    // Called before the stop, while the player is still attached, and so also when the stop is
    // then refused.
    if (released) released(player);
    Left left = Left::Stopped;
    if (shared) {
        if (seat->draw) calls.rigisterDrawFun(seat->instance, player, nullptr, 0, 0, seat->drawUser, seat->drawSlot);
        calls.insertPlayWnd(seat->instance, player, seat->video, DVR_WND_REMOVE, Slot(seat->role));
        left = Left::Removed;
    } else if (!calls.stopRealPlay(seat->instance, player, StopLogin(seat->role, seat->loginId))) {
        left = Left::Refused;
        // With keepWhenRefused the seat and the record keep the player for another try; without it
        // the seat is emptied although the stop was refused.
        if (keepWhenRefused) {
            if (named) {
                CSingleLock hold(&g_csChannel, TRUE);
                *field = player;
            }
            return left;
        }
    }
    seat->player = -1;
    Settle(*seat);
    return left;
}

// Lets go of the player without stopping it or removing its window. The seat stays, so late
// answers to cancelled starts are still handled.
void LivePlayers::Forget(LiveView* view) {
    Seat* seat = Find(view);
    if (!seat) return;
    GiveChannelEvents(seat->starts.CancelAll());
    const LONG player = seat->player;
    if (player != -1) {
        // The player goes on unseen: its callback must not reach the view once the records go.
        if (seat->draw) calls.rigisterDrawFun(seat->instance, player, nullptr, 0, 0, seat->drawUser, seat->drawSlot);
        CSingleLock hold(&g_csChannel, TRUE);
        _CHANNEL_INFO__* c = FindChannelInfo(seat->channelId);
        LONG* field = c ? HandleField(c, seat->role) : nullptr;
        if (field && *field == player) *field = -1;
    }
    seat->player = -1;
    Settle(*seat);
}

// Erases the seat without stopping its player or clearing the channel record, so Leave or Forget
// belongs before it. A later answer finds no seat and its player is not stopped, which is why
// Close waits first.
void LivePlayers::Drop(LiveView* view) {
    Seat* seat = Find(view);
    if (!seat) return;
    GiveChannelEvents(seat->starts.CancelAll());
    m_seats.erase(view);
}

void LivePlayers::Close(LiveView* view, HWND notify, DWORD waitMs) {
    Cancel(view);
    const DWORD start = ::GetTickCount();
    while (Waiting(view)) {
        MSG msg;
        if (notify && ::PeekMessageW(&msg, notify, WM_REALPLAY_RESULT, WM_REALPLAY_RESULT, PM_REMOVE)) {
            Answer(view, LONG(msg.wParam));
            continue;
        }
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. With waitMs 0, answers already queued are still taken.
        if (!notify || ::GetTickCount() - start >= waitMs) break;
        ::Sleep(5);
    }
    Drop(view);
}

void LivePlayers::Move(LiveView* view, int index) {
    Seat* seat = Find(view);
    if (!seat) return;
    seat->index = index;
    if (seat->player == -1 || seat->role != Role::Wall) return;
    CSingleLock hold(&g_csChannel, TRUE);
    if (_CHANNEL_INFO__* c = FindChannelInfo(seat->channelId)) c->WallIndex = static_cast<signed char>(index);
}

void LivePlayers::ConnectionEnded(const _SERVER_INFO__* device) {
    if (!device) return;
    const LONG devId = device->DevID;
    // Every player of the connection ended with it (what they recorded is the recordings' owner's).
    {
        CSingleLock hold(&g_csChannel, TRUE);
        auto [from, to] = g_ChannelList.Having(1, devId);
        for (auto it = from; it != to; ++it) ClearPlayerFields(it->second);
    }
    std::vector<LiveView*> told;
    for (auto& [view, seat] : m_seats) {
        // Done for each seat before the device check: a seat moved to another device may still
        // have starts pending on this one.
        GiveChannelEvents(seat.starts.EndDevice(devId));
        if (seat.devId != devId) continue;
        seat.ended = true;
        if (seat.player == -1) continue;
        // Cleared before PlayerEnded runs, so a view that asks for its player then gets -1.
        seat.player = -1;
        told.push_back(const_cast<LiveView*>(view));
    }
    // A view may leave or open again while it is told: the seats are not walked meanwhile.
    for (LiveView* view : told) view->PlayerEnded();
}
