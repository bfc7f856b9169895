/*
 * Connects one setup window's picture to the players kept by ChannelPlayers(). The object itself
 * holds just the road, windows, draw callback and channel number; whether a player shows or is
 * awaited is asked of ChannelPlayers() each time. Attach has to come before Start, which copies
 * those members into its request, and OnAnswer later reports whether the answer made the video
 * show.
 */
#include "setup_live_video.h"

#include "event_log.h"
#include "lang_ids.h"
#include "users_base.h"
#include "vistrel_app.h"

CSetupLiveVideo::~CSetupLiveVideo() { ChannelPlayers().Drop(this); }

void CSetupLiveVideo::Attach(Road road, HWND videoWnd, HWND notifyWnd, DVR_DrawCallback draw, void* user) {
    m_road = road;
    m_video = videoWnd;
    m_notify = notifyWnd;
    m_draw = draw;
    m_user = user;
}

LONG CSetupLiveVideo::Player() const { return ChannelPlayers().Player(this); }
bool CSetupLiveVideo::Waiting() const { return ChannelPlayers().Waiting(this) > 0; }
bool CSetupLiveVideo::Awaited() const { return ChannelPlayers().Opening(this); }

void CSetupLiveVideo::Start(_SERVER_INFO__* device, int channel) {
    if (!device || Player() != -1 || Awaited()) return;
    _CHANNEL_INFO__* c = FindChannelOfServer(device, channel);
    if (!c) return;
    // The live-view right of the device's account, as the wall asks it: a refusal is logged.
    if (KindOf(device->DevType).accountRights && device->Rights &&
        !device->Rights->CheckRight(kRightLiveView, c->ChNo)) {
        AddEventLog(LOG_OPERATION, device, c, GetLangString(lang::kNoPermission));
        return;
    }
    const bool shared = m_road == Road::Shared;
    const LONG flag = device->NewDevInfo.deviceMode == 1 ? 1 : 0;
    LivePlayers::Request r;
    r.role = shared ? LivePlayers::Role::Setup : LivePlayers::Role::Own;
    r.device = device;
    r.channel = c;
    r.video = m_video;
    r.notify = m_notify;
    // The shared road passes SaveCodeStream on as a number; the classic one turns a nonzero value
    // into DVR_STREAM_SUB.
    r.stream = shared ? DWORD(c->SaveCodeStream) : (c->SaveCodeStream ? DVR_STREAM_SUB : 0u);
    r.mode = shared ? kSetupSlot : flag;
    r.last = shared ? flag : 0;
    r.draw = m_draw;
    r.drawUser = m_user;
    r.drawSlot = shared ? kSetupSlot : DVR_SOURCE_LIVE;
    // Busy means this start was not taken, so m_channel keeps its earlier number.
    if (ChannelPlayers().Open(this, r) != LivePlayers::Opened::Busy) m_channel = channel;
}

bool CSetupLiveVideo::OnAnswer(LONG handle) {
    return ChannelPlayers().Answer(this, handle) == LivePlayers::Answered::Started;
}

void CSetupLiveVideo::Stop() {
    ChannelPlayers().Cancel(this);
    ChannelPlayers().Leave(this);
}

void CSetupLiveVideo::PlayerEnded() {
    // The check matters: given a null window, InvalidateRect would redraw all windows on the
    // desktop.
    if (m_video) ::InvalidateRect(m_video, nullptr, TRUE);
}

void CSetupLiveVideo::Close(DWORD waitMs) {
    Stop();
    ChannelPlayers().Close(this, m_notify, waitMs);
}
