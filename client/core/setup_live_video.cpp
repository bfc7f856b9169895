#include "setup_live_video.h"

#include "event_log.h"
#include "lang_ids.h"
#include "users_base.h"
#include "vistrel_app.h"

namespace {


void SetOpenEvent(LONG channelId) {
    _CHANNEL_INFO__* c = FindChannelInfo(channelId);
    if (c && c->OpenEvent) ::SetEvent(c->OpenEvent);
}

bool TakeOpenEvent(_CHANNEL_INFO__* c) {
    if (!c->OpenEvent) return true;
    if (::WaitForSingleObject(c->OpenEvent, 0) != WAIT_OBJECT_0) return false;
    ::ResetEvent(c->OpenEvent);
    return true;
}

}  // namespace

void CSetupLiveVideo::Attach(Road road, HWND videoWnd, HWND notifyWnd, DVR_DrawCallback draw, void* user) {
    m_road = road;
    m_video = videoWnd;
    m_notify = notifyWnd;
    m_draw = draw;
    m_user = user;
}

void CSetupLiveVideo::Register(LONG instance, LONG player, bool add) {
    const LONG slot = m_road == Road::Shared ? kSetupSlot : DVR_SOURCE_LIVE;
    DVR_RigisterDrawFun(instance, player, add ? m_draw : nullptr, 0, 0, m_user, slot);
}

void CSetupLiveVideo::Start(_SERVER_INFO__* device, int channel) {
    if (!device || m_player != -1 || Awaited()) return;
    _CHANNEL_INFO__* c = FindChannelOfServer(device, channel);
    if (!c) return;
    // The live-view right of the device's account, as the wall asks it: a refusal is logged.
    if (KindOf(device->DevType).accountRights && device->Rights &&
        !device->Rights->CheckRight(kRightLiveView, c->ChNo)) {
        AddEventLog(LOG_OPERATION, device, c, GetLangString(lang::kNoPermission));
        return;
    }
    const bool shared = m_road == Road::Shared;
    if (shared && !TakeOpenEvent(c)) return;
    m_device = device;
    m_channelId = c->ChannelID;
    m_channel = channel;
    if (shared) {
        if (c->LiveHandle != -1)
            c->CfgPreviewHandle = c->LiveHandle;
        else if (c->MapVideoHandle != -1)
            c->CfgPreviewHandle = c->MapVideoHandle;
        if (c->CfgPreviewHandle != -1) {
            if (DVR_InsertPlayWnd(device->Instance, c->CfgPreviewHandle, m_video, DVR_WND_ADD, kSetupSlot)) {
                m_player = c->CfgPreviewHandle;
                Register(device->Instance, m_player, true);
                if (c->OpenEvent) ::SetEvent(c->OpenEvent);
                return;
            }
            c->CfgPreviewHandle = -1;  // that stream has ended
        }
    }
    const DWORD stream = shared ? DWORD(c->SaveCodeStream) : (c->SaveCodeStream ? DVR_STREAM_SUB : 0u);
    const LONG flag = device->NewDevInfo.deviceMode == 1 ? 1 : 0;
    m_pending.push_back({c->ChannelID, device->Instance, device->LoginID, true, shared});
    const LONG r =
        shared ? DVR_RealPlay(device->Instance, device->LoginID, channel, m_video, m_notify, stream, kSetupSlot, flag)
               : DVR_RealPlay(device->Instance, device->LoginID, channel, m_video, m_notify, stream, flag, 0);
    if (r == -1) {
        // Refused at once: no answer will come.
        m_pending.pop_back();
        if (shared) SetOpenEvent(c->ChannelID);
    }
}

bool CSetupLiveVideo::OnAnswer(LONG handle) {
    if (m_pending.empty()) {
        // Nobody here asked for it: it must not run unseen.
        if (handle != -1 && handle != m_player && m_device) DVR_StopRealPlay(m_device->Instance, handle, 0);
        return false;
    }
    const Pending p = m_pending.front();
    m_pending.pop_front();
    if (!p.wanted || !m_device) {
        if (handle != -1) DVR_StopRealPlay(p.instance, handle, 0);
        if (p.holdsEvent) SetOpenEvent(p.channelId);
        return false;
    }
    if (handle != -1) {
        m_player = handle;
        if (m_road == Road::Shared)
            if (_CHANNEL_INFO__* c = FindChannelInfo(p.channelId)) c->CfgPreviewHandle = handle;
        Register(p.instance, handle, true);
    }
    if (p.holdsEvent) SetOpenEvent(p.channelId);
    return handle != -1;
}

bool CSetupLiveVideo::Awaited() const {
    for (const Pending& p : m_pending)
        if (p.wanted) return true;
    return false;
}

void CSetupLiveVideo::Leave() {
    _CHANNEL_INFO__* c = FindChannelInfo(m_channelId);
    const LONG instance = m_device->Instance;
    if (m_road == Road::Shared && PlayerShared(m_device, m_player)) {
        Register(instance, m_player, false);
        DVR_InsertPlayWnd(instance, m_player, m_video, DVR_WND_REMOVE, kSetupSlot);
    } else {
        DVR_StopRealPlay(instance, m_player, 0);
    }
    if (c && c->CfgPreviewHandle == m_player) c->CfgPreviewHandle = -1;
    m_player = -1;
}

void CSetupLiveVideo::Stop() {
    for (Pending& p : m_pending) {
        if (p.holdsEvent) SetOpenEvent(p.channelId);
        p.wanted = false;
        p.holdsEvent = false;
    }
    if (m_player != -1 && m_device) Leave();
    m_player = -1;
}

void CSetupLiveVideo::Close(DWORD waitMs) {
    Stop();
    const DWORD start = ::GetTickCount();
    while (Waiting()) {
        MSG msg;
        if (m_notify && ::PeekMessageW(&msg, m_notify, WM_REALPLAY_RESULT, WM_REALPLAY_RESULT, PM_REMOVE)) {
            OnAnswer(LONG(msg.wParam));
            continue;
        }
        if (!m_notify || ::GetTickCount() - start >= waitMs) break;
        ::Sleep(5);
    }
    m_pending.clear();
}
