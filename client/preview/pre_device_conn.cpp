// Device connections of the device tree: login, logout, the library's connection
// events, the channel rows a login brings, the restore of saved windows and the
// rights refresh.
#include <vector>

#include "alarm_reactions.h"
#include "client_db.h"
#include "device_connection_rules.h"
#include "device_tree_rules.h"
#include "event_log.h"
#include "lang_ids.h"
#include "language_table.h"
#include "model_list_ops.h"
#include "pre_device.h"
#include "preview_pages.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

using namespace vistrel::model;

namespace {

void Log(_SERVER_INFO__* server, int text) { AddEventLog(LOG_OPERATION, server, nullptr, GetLangString(text)); }

template <size_t N>
void ToGbk(const WCHAR* text, char (&field)[N]) {
    vistrel::WideToGbk(text, field, N);
}

}  // namespace

void CDlgPreDevice::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kRightsTimer) {
        RefreshRights();
        return;
    }
    CDialog::OnTimer(nIDEvent);
}

void CDlgPreDevice::RefreshRights() {
    // The devices are taken under the lock; the library is called outside it.
    struct Snapshot {
        LONG devId;
        CUsersBase* rights;
    };
    std::vector<Snapshot> devices;
    g_csServer.Lock();
    for (POSITION pos = g_ServerList.GetHeadPosition(); pos;) {
        _SERVER_INFO__* s = g_ServerList.GetNext(pos);
        // Device-user rights belong to the type-2 protocol.
        if (s->LoginID && s->Rights && s->DevType == 2) devices.push_back({s->DevID, s->Rights});
    }
    g_csServer.Unlock();
    for (const Snapshot& d : devices) {
        // Records are freed on this thread only; a device deleted meanwhile is not found.
        _SERVER_INFO__* s = FindServerInfo(d.devId);
        if (s && s->Rights == d.rights && s->LoginID) s->Rights->LoadRights(s);
    }
}

_SERVER_INFO__* CDlgPreDevice::LiveServer(const void* record) {
    if (!record) return nullptr;
    _SERVER_INFO__* found = nullptr;
    g_csServer.Lock();
    for (POSITION pos = g_ServerList.GetHeadPosition(); pos && !found;) {
        _SERVER_INFO__* s = g_ServerList.GetNext(pos);
        if (s == record) found = s;
    }
    g_csServer.Unlock();
    return found;
}

std::vector<HTREEITEM> CDlgPreDevice::ChannelWalk(HTREEITEM deviceItem, bool untilChNo) {
    std::vector<HTREEITEM> items;
    auto* server = RecordOf<_SERVER_INFO__>(deviceItem, NODE_SERVER);
    if (!server) return items;
    const int count = ReportedChannelCount(server);
    for (HTREEITEM c = m_treeDevice.GetChildItem(deviceItem); c; c = m_treeDevice.GetNextSiblingItem(c)) {
        auto* channel = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        if (!channel) continue;
        if (untilChNo ? channel->ChNo >= count : int(items.size()) >= count) break;
        items.push_back(c);
    }
    return items;
}

void CDlgPreDevice::LoginLogoutBranch(HTREEITEM item, BOOL logout, BOOL force) {
    if (!item) return;
    if (RecordOf<_AREA_INFO__>(item, NODE_AREA)) {
        for (HTREEITEM c = m_treeDevice.GetChildItem(item); c;) {
            HTREEITEM next = m_treeDevice.GetNextSiblingItem(c);
            LoginLogoutBranch(c, logout, force);
            c = next;
        }
        return;
    }
    auto* server = RecordOf<_SERVER_INFO__>(item, NODE_SERVER);
    if (!server) return;
    if (logout)
        LogoutDevice(item);
    else if (!server->LoggingIn && (force || server->AutoLogin))
        LoginDevice(item);
}

void CDlgPreDevice::LoginDevice(HTREEITEM item) {
    auto* s = RecordOf<_SERVER_INFO__>(item, NODE_SERVER);
    if (!s) return;
    // Never the stored protected text: the operator gives the password or there is no login.
    if (s->PasswordUnreadable && !AskStoredPassword(item)) return;
    s->Instance = DVR_GetInstance(s->DevType);
    s->LoggingIn = 1;
    SetItemImageAll(item, kImgDevLoggingIn);

    DvrLoginBlock& b = s->LoginBlock;
    memset(&b, 0, sizeof b);
    b.userData = s;
    b.notifyWnd = m_hWnd;
    ToGbk(s->LoginName, b.userName);
    ToGbk(s->LoginPsw, b.password);
    b.connectType = s->ConnectType;
    if (s->ConnectType == 0) {
        ToGbk(s->DevIP, b.address);
        b.port = s->DevPort;
    } else if (s->ConnectType == 1) {
        wmemcpy(s->TutkIDInUse, s->TutkID, _countof(s->TutkID));
        char uid[64] = {};
        ToGbk(s->TutkID, uid);
        ScrambleUid(uid, b.uid, sizeof b.uid, DVR_UID_ALPHABET);
    }
    switch (s->DevType) {
    case 0:
        Log(s, 351);
        memset(&s->DevInfo, 0, sizeof s->DevInfo);
        b.deviceInfo = &s->DevInfo;
        break;
    case 1:
        b.port += 2;
        b.flag = 1;
        break;
    case 2:
        Log(s, 351);
        memset(&s->NewDevInfo, 0, sizeof s->NewDevInfo);
        b.flag = 1;
        b.deviceInfo = &s->NewDevInfo;
        break;
    case 3:
        Log(s, 351);
        memset(&s->RemoteDevInfo, 0, sizeof s->RemoteDevInfo);
        b.deviceInfo = &s->RemoteDevInfo;
        break;
    default:
        return;  // no protocol: the device stays logging in
    }
    DVR_Login(s->Instance, &b);
}

void CDlgPreDevice::LogoutDevice(HTREEITEM item) {
    auto* s = RecordOf<_SERVER_INFO__>(item, NODE_SERVER);
    if (!s) return;
    g_csAlarmLogout.Lock();
    const PreviewFrameLink& link = PreviewFrame();
    CDlgPreVideoMng* wall = Wall();
    const std::vector<HTREEITEM> channels = ChannelWalk(item, false);
    for (HTREEITEM c : channels) {
        auto* ch = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        if (ch->MapVideoHandle != -1 && link.closeMapVideo) link.closeMapVideo(ch);
        if (ch->LiveHandle != -1 && wall && ch->WallIndex >= 0 && ch->WallIndex < CDlgPreVideoMng::kWindows)
            wall->m_pVideo[ch->WallIndex]->CloseChannel();
        if (link.stopPlaybackOfChannel) link.stopPlaybackOfChannel(ch);
    }
    StopTalk(s);
    if (s->Instance && s->LoggingIn == 1) {
        Log(s, 249);
        SetItemImageAll(item, kImgDevLoggingOut);
        m_treeDevice.Expand(item, TVE_COLLAPSE);
        for (HTREEITEM c : ChannelWalk(item, true)) SetItemImageAll(c, kImgChnOffline);
        DVR_CloseAlarmChan(s->Instance, s->LoginID);
        DVR_Logout(s->Instance, &s->LoginBlock);
    }
    g_csAlarmLogout.Unlock();
}

LRESULT CDlgPreDevice::OnDeviceEvent(WPARAM wParam, LPARAM lParam) {
    const int code = int(wParam);
    const auto* block = reinterpret_cast<const DvrLoginBlock*>(lParam);
    if (!code || !block) return 0;
    // Late events of a device deleted meanwhile find no record.
    _SERVER_INFO__* s = LiveServer(block->userData);
    if (!s) return 0;
    const DeviceEventReaction r = ReactToDeviceEvent(code, s->DevType);
    HTREEITEM item = s->TreeItem;
    switch (r.kind) {
    case DeviceEventReaction::kIgnored:
        return 0;
    case DeviceEventReaction::kLoginOk:
        OnLoginSucceeded(s, block);
        return 0;
    case DeviceEventReaction::kLost:
        if (s->LoggedIn) {
            DVR_CloseAlarmChan(s->Instance, s->LoginID);
            StopTalk(s);
            s->LoggedIn = 0;
            for (HTREEITEM c : ChannelWalk(item, true)) SetItemImageAll(c, kImgChnOffline);
        }
        break;
    case DeviceEventReaction::kClosed: {
        AlarmHost* host = GetAlarmHost();
        if (host) host->m_bAlarmLockWanted = 1;
        g_csAlarm.Lock();
        if (host) host->m_bAlarmLockWanted = 0;
        s->LoggingIn = s->LoggedIn = s->LoginID = 0;
        if (s->Rights) s->Rights->ClearRights();
        for (HTREEITEM c : ChannelWalk(item, false)) {
            auto* ch = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
            for (int k = 0; k < 3; ++k) ch->SoundOn[k] = ch->FlickerOn[k] = ch->AlarmState[k] = 0;
        }
        SetItemImageAll(item, r.deviceImage);
        Log(s, r.logString);
        g_csAlarm.Unlock();
        return 0;
    }
    default:
        break;
    }
    if (r.clearLoginId) s->LoginID = 0;
    if (r.loggingIn >= 0) s->LoggingIn = r.loggingIn;
    if (r.clearRestore) s->RestorePending = 0;
    if (r.deviceImage >= 0) SetItemImageAll(item, r.deviceImage);
    if (r.logString) Log(s, r.logString);
    return 0;
}

void CDlgPreDevice::OnLoginSucceeded(_SERVER_INFO__* s, const DvrLoginBlock* block) {
    HTREEITEM item = s->TreeItem;
    s->LoginID = block->loginId;
    s->LoggedIn = 1;
    if (block != &s->LoginBlock) s->LoginBlock = *block;
    BYTE* counts = reinterpret_cast<BYTE*>(&s->DevInfo) + 48;  // counts 1-8
    if (s->DevType == 1) {
        OrxDeviceInfo info;
        memset(&info, 0, sizeof info);
        DVR_GetDeviceInfo(s->Instance, s->LoginID, &info);
        const BYTE* b = reinterpret_cast<const BYTE*>(&info);
        counts[4] = b[401];
        counts[0] = b[403];
        counts[1] = b[404];
        counts[2] = b[405];
        counts[3] = b[407];
        counts[6] = b[402];
        counts[7] = b[401];
    } else if (s->DevType == 2) {
        const BYTE* b = reinterpret_cast<const BYTE*>(&s->NewDevInfo);
        counts[4] = b[0];
        counts[0] = b[2];
        counts[1] = b[3];
        counts[6] = b[1];
        memcpy(&s->CapFlags, b + 36, sizeof s->CapFlags);
        DVR_SetupAlarmChan(s->Instance, s->LoginID);
        PostMessage(WM_TIMER, kRightsTimer, 0);
    } else if (s->DevType == 3) {
        const BYTE* b = reinterpret_cast<const BYTE*>(&s->RemoteDevInfo);
        const int from[] = {48, 49, 50, 51, 52, -1, 54, 55};
        for (int i = 0; i < 8; ++i)
            if (from[i] >= 0) counts[i] = b[from[i]];
    }
    SetItemImageAll(item, kImgDevLoggedIn);
    m_treeDevice.Expand(item, TVE_EXPAND);
    const int count = ReportedChannelCount(s);
    if (count != s->ChannelRows) {
        RemoveChannelRows(item);
        AddChannelRows(item, count);
        s->ChannelRows = count;
    }
    for (HTREEITEM c = m_treeDevice.GetChildItem(item); c; c = m_treeDevice.GetNextSiblingItem(c))
        if (auto* ch = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL))
            SetItemImageAll(c, ChannelImageAfterLogin(s->DevType, ch->LiveHandle != -1));
    Log(s, 352);
    if (s->AutoLogin && s->RestorePending) RestorePreview(s);
    s->RestorePending = 0;
    if (PreviewFrame().resumeDownloads) PreviewFrame().resumeDownloads();
}

void CDlgPreDevice::RemoveChannelRows(HTREEITEM deviceItem) {
    auto* s = RecordOf<_SERVER_INFO__>(deviceItem, NODE_SERVER);
    if (!s || !m_treeDevice.GetChildItem(deviceItem)) return;
    const int devId = s->DevID;
    for (LPCWSTR sql : {L"DELETE FROM [CarmeraInfoMng] WHERE DevID = ?", L"DELETE FROM [MapHotPointMng] WHERE DevID = ?",
                        L"DELETE FROM [GroupPollChnMng] WHERE DevID = ?"})
        ExecuteSql(sql, {devId});
    // The views that show these channels go before their records.
    CloseViewsOfDevice(s);
    const PreviewFrameLink& link = PreviewFrame();
    std::vector<HTREEITEM> children;
    for (HTREEITEM c = m_treeDevice.GetChildItem(deviceItem); c; c = m_treeDevice.GetNextSiblingItem(c))
        children.push_back(c);
    for (HTREEITEM c : children) {
        if (auto* ch = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL); ch && link.stopPlaybackOfChannel)
            link.stopPlaybackOfChannel(ch);
        DeleteItemAll(c);
    }
    RemoveChannelsOfServer(devId);
    if (link.redrawMap) link.redrawMap();
}

void CDlgPreDevice::AddChannelRows(HTREEITEM deviceItem, int count) {
    auto* s = RecordOf<_SERVER_INFO__>(deviceItem, NODE_SERVER);
    if (!s || count <= 0) return;
    const CString word = GetLangString(lang::kChannelNamePrefixS);
    const int stream = theApp.m_nDefaultCodeStream, alarm = theApp.m_bDefaultAlarmEnable;
    for (int n = 1; n <= count; ++n) {
        CString name;
        name.Format(L"%s%02d", word.GetString(), n);
        ExecuteSql(L"INSERT INTO [CarmeraInfoMng] (DevID, ChNo, ChName, SavePreview, SaveRecord, SaveWndIndex, "
                   L"SaveCodeStream, AlarmEnableM, AlarmFlickerM, AlarmVoiceM, VoiceFileIndexM, AlarmVideoM, "
                   L"AlarmRecordM, AlarmCaptureM, AlarmEnableL, AlarmFlickerL, AlarmVoiceL, VoiceFileIndexL, "
                   L"AlarmEnableS, AlarmFlickerS, AlarmVoiceS, VoiceFileIndexS) "
                   L"VALUES (?, ?, ?, '0', '0', '-1', ?, ?, '1', '1', '0', '1', '1', '1', ?, '1', '1', '0', ?, '1', "
                   L"'1', '0')",
                   {int(s->DevID), n, name, stream, alarm, alarm, alarm});
    }
    LoadChannels(s->DevID, deviceItem, kImgChnIdle, true);
    m_treeDevice.Expand(deviceItem, TVE_EXPAND);
}

void CDlgPreDevice::RestorePreview(_SERVER_INFO__* server) {
    CDlgPreVideoMng* wall = Wall();
    if (!server || !wall) return;
    // The rights refresh of the login is still pending: the starts below are checked against them.
    if (server->DevType == 2 && server->Rights && !server->Rights->Copy().Found()) server->Rights->LoadRights(server);
    for (HTREEITEM c = m_treeDevice.GetChildItem(server->TreeItem); c; c = m_treeDevice.GetNextSiblingItem(c)) {
        auto* ch = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        if (!ch) continue;
        const int id = ch->ChannelID;
        if (!_wtoi(GetFieldWhere(L"CarmeraInfoMng", L"SavePreview", L"ChannelID", id))) continue;
        const int index = _wtoi(GetFieldWhere(L"CarmeraInfoMng", L"SaveWndIndex", L"ChannelID", id));
        const int record = _wtoi(GetFieldWhere(L"CarmeraInfoMng", L"SaveRecord", L"ChannelID", id));
        if (index < 0 || index >= CDlgPreVideoMng::kWindows) continue;
        wall->m_pVideo[index]->OpenChannel(server, ch, record != 0);
    }
}

void CDlgPreDevice::OnLoginAll() { LoginLogoutBranch(m_hCurItem, FALSE, TRUE); }
void CDlgPreDevice::OnLogoutAll() { LoginLogoutBranch(m_hCurItem, TRUE, TRUE); }
void CDlgPreDevice::OnLogin() { LoginDevice(m_hCurItem); }
void CDlgPreDevice::OnLogout() { LogoutDevice(m_hCurItem); }
