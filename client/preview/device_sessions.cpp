// The device tree's logins, logouts and connection events on the device records.
#include "device_sessions.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "alarm_reactions.h"
#include "client_db.h"
#include "device_connection_rules.h"
#include "device_tree_rules.h"
#include "event_log.h"
#include "lang_ids.h"
#include "language_table.h"
#include "login_rules.h"
#include "preview_pages.h"
#include "vistrel/text_convert.h"

using namespace vistrel::model;

static_assert(offsetof(LoginDeviceInfo, alarmInCount) == vistrel::session::kDeviceCountsOffset &&
                  offsetof(LoginDeviceInfo, count8) + 1 ==
                      vistrel::session::kDeviceCountsOffset + vistrel::session::kDeviceCounts,
              "the device counts of LoginDeviceInfo");

namespace {

void Log(_SERVER_INFO__* server, int text) { AddEventLog(LOG_OPERATION, server, nullptr, GetLangString(text)); }

template <size_t N>
void ToGbk(const WCHAR* text, char (&field)[N]) {
    vistrel::WideToGbk(text, field, N);
}

// The device's alarms end with its link or its login: what they started stops as
// their end would stop it. g_csAlarm is taken as a stop takes it (the flicker
// thread ends its cycle first); also runs under it, then released before the stops.
// Database errors (a log line's area) are shown once the lock is released.
void EndAlarms(DeviceSessions::Owner& owner, _SERVER_INFO__* s, const std::function<void()>& also,
               const std::function<void()>& released = nullptr) {
    HeldDbErrors held;
    AlarmHost* host = GetAlarmHost();
    if (host) host->m_bAlarmLockWanted = 1;
    g_csAlarm.Lock();
    if (host) host->m_bAlarmLockWanted = 0;
    const std::vector<AlarmTask> on = ClearDeviceAlarms(s->DevID, owner.ChannelsOf(s));
    if (also) also();
    g_csAlarm.Unlock();
    if (released) released();
    for (const AlarmTask& t : on) StopAlarmRecord(host, new AlarmTask(t));
}

// Whether the n bytes at p can be a login block the library posted: readable memory
// that is neither this thread's stack nor a device record (the library answers with
// copies of its own, which outlive the call that posted them). Only the memory
// manager is asked: nothing at p is read.
bool MayBeLibraryCopy(const void* p, size_t n) {
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    if (!p || start % alignof(DvrLoginBlock) || start + n < start) return false;
    MEMORY_BASIC_INFORMATION stack{};
    const int here = 0;
    if (!VirtualQuery(&here, &stack, sizeof stack)) return false;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    for (std::uintptr_t at = start; at < start + n;) {
        MEMORY_BASIC_INFORMATION m{};
        if (!VirtualQuery(reinterpret_cast<const void*>(at), &m, sizeof m)) return false;
        if (m.State != MEM_COMMIT || !(m.Protect & readable) || (m.Protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
            m.AllocationBase == stack.AllocationBase)
            return false;
        at = reinterpret_cast<std::uintptr_t>(m.BaseAddress) + m.RegionSize;
    }
    ScopedLock<CModelLock> servers(g_csServer);
    for (POSITION pos = g_ServerList.GetHeadPosition(); pos;) {
        const auto record = reinterpret_cast<std::uintptr_t>(g_ServerList.GetNext(pos));
        if (start < record + sizeof(_SERVER_INFO__) && record < start + n) return false;
    }
    return true;
}

// Copies the n bytes at p; false when any of them cannot be read (a region freed since the
// check). The system reads them, so a fault is an error, not an exception.
bool CopyPosted(const void* p, void* out, size_t n) {
    SIZE_T read = 0;
    return ::ReadProcessMemory(::GetCurrentProcess(), p, out, n, &read) && read == n;
}

// A login whose link is up: the library answers calls with its login id.
bool Connected(const _SERVER_INFO__* s) { return s->LoginID && s->LoggedIn; }

// Device-user rights belong to some kinds' protocol. A device whose link is down keeps what it
// had until it is back.
bool HasRightsToRead(const _SERVER_INFO__* s) {
    return s && Connected(s) && s->Rights && KindOf(s->DevType).accountRights;
}

// What a login handed over comes back as it went; the login id and the library's bytes aside.
bool SameRequest(const DvrLoginBlock& a, const DvrLoginBlock& b) {
    return memcmp(a.address, b.address, sizeof a.address) == 0 && a.port == b.port &&
           memcmp(a.userName, b.userName, sizeof a.userName) == 0 &&
           memcmp(a.password, b.password, sizeof a.password) == 0 && a.notifyWnd == b.notifyWnd &&
           a.userData == b.userData && a.flag == b.flag && a.deviceInfo == b.deviceInfo &&
           a.connectType == b.connectType && memcmp(a.uid, b.uid, sizeof a.uid) == 0;
}

}  // namespace

void DeviceSessions::RefreshRights() {
    // The devices are taken under the lock; the library is called outside it.
    std::vector<LONG> devices;
    g_csServer.Lock();
    for (POSITION pos = g_ServerList.GetHeadPosition(); pos;) {
        _SERVER_INFO__* s = g_ServerList.GetNext(pos);
        if (HasRightsToRead(s)) devices.push_back(s->DevID);
    }
    g_csServer.Unlock();
    for (LONG devId : devices) RefreshRights(devId);
}

void DeviceSessions::RefreshRights(LONG devId) { ReadRights(devId, ::GetTickCount()); }

void DeviceSessions::ReadRights(LONG devId, DWORD now) {
    // Records are freed on this thread only; a device deleted meanwhile (or down) is not read.
    _SERVER_INFO__* s = FindServerInfo(devId);
    if (!HasRightsToRead(s)) return;
    s->Rights->LoadRights(s);
    m_rightsReadAt[devId] = now;
}

void DeviceSessions::RefreshDueRights(DWORD now) {
    std::vector<std::pair<DWORD, LONG>> due;  // how long ago read, device
    size_t connected = 0;
    g_csServer.Lock();
    for (POSITION pos = g_ServerList.GetHeadPosition(); pos;) {
        _SERVER_INFO__* s = g_ServerList.GetNext(pos);
        if (!HasRightsToRead(s)) continue;
        ++connected;
        auto read = m_rightsReadAt.find(s->DevID);
        if (read != m_rightsReadAt.end() && now - read->second >= kRightsRefreshMs)
            due.push_back({now - read->second, s->DevID});
    }
    g_csServer.Unlock();
    const size_t share = std::max<size_t>(1, (connected * kRightsTickMs + kRightsRefreshMs - 1) / kRightsRefreshMs);
    // The longest unread first; among as old, in list order.
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (due.size() > share) due.resize(share);
    for (const auto& d : due) ReadRights(d.second, now);
}

DeviceSessions::Connection DeviceSessions::ConnectionOf(const _SERVER_INFO__* s) {
    return s && s->LoginID ? reinterpret_cast<Connection>(s->LoginBlock.userData) : 0;
}

void DeviceSessions::Login(_SERVER_INFO__* s) {
    if (!s) return;
    // A stored address the record could not hold goes to no host, cut or not.
    if (s->ConnectType == 0 && s->AddressTooLong) {
        AddEventLog(LOG_OPERATION, s, nullptr,
                    GetLangString(lang::kAddressDeviceDialog) + L" " + GetLangString(lang::kMost31Characters));
        return;
    }
    // Never the stored protected text: the operator gives the password or there is no login.
    if (s->PasswordUnreadable && !m_owner.AskPassword(s)) return;
    const Ticket earlier = reinterpret_cast<Ticket>(s->LoginBlock.userData);
    s->Instance = DVR_GetInstance(s->DevType);
    s->LoggingIn = 1;
    m_owner.ShowDevice(s, kImgDevLoggingIn);

    DvrLoginBlock& b = s->LoginBlock;
    memset(&b, 0, sizeof b);
    b.notifyWnd = m_owner.EventWindow();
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
    const vistrel::model::LoginPlan& plan = KindOf(s->DevType).login.plan;
    if (!plan.known) return;  // no protocol: the device stays logging in
    if (plan.startLog) Log(s, plan.startLog);
    b.port += plan.portOffset;
    b.flag = plan.flag;
    switch (plan.info) {
    case vistrel::model::LoginInfo::kLoginInfo:
        memset(&s->DevInfo, 0, sizeof s->DevInfo);
        b.deviceInfo = &s->DevInfo;
        break;
    case vistrel::model::LoginInfo::kNewInfo:
        memset(&s->NewDevInfo, 0, sizeof s->NewDevInfo);
        b.deviceInfo = &s->NewDevInfo;
        break;
    case vistrel::model::LoginInfo::kRemoteInfo:
        memset(&s->RemoteDevInfo, 0, sizeof s->RemoteDevInfo);
        b.deviceInfo = &s->RemoteDevInfo;
        break;
    case vistrel::model::LoginInfo::kNone: break;
    }
    // The library lets a failed login's block log in again: that login is over.
    m_logins.erase(earlier);
    const Ticket ticket = ++m_lastTicket;
    b.userData = reinterpret_cast<void*>(ticket);
    m_logins[ticket] = {s->DevID, b.notifyWnd, false};
    DVR_Login(s->Instance, &b);
}

void DeviceSessions::Logout(_SERVER_INFO__* s) {
    if (!s) return;
    // The box of a database error runs a message loop: it comes after the unlock.
    HeldDbErrors held;
    g_csAlarmLogout.Lock();
    m_owner.CloseChannelViews(s);
    StopTalk(s);
    if (s->Instance && s->LoggingIn == 1) {
        Log(s, lang::kLoggingOut);
        m_owner.ShowDevice(s, kImgDevLoggingOut);
        m_owner.ExpandDevice(s, false);
        m_owner.ShowChannelsOffline(s);
        DVR_CloseAlarmChan(s->Instance, s->LoginID);
        auto login = m_logins.find(reinterpret_cast<Ticket>(s->LoginBlock.userData));
        if (login != m_logins.end()) login->second.logoutAsked = true;
        DVR_Logout(s->Instance, &s->LoginBlock);
    }
    g_csAlarmLogout.Unlock();
}

void DeviceSessions::OnEvent(int code, const DvrLoginBlock* posted) {
    if (!code || !MayBeLibraryCopy(posted, sizeof *posted)) return;
    if (m_copySeam) m_copySeam(posted);
    DvrLoginBlock answer;
    if (!CopyPosted(posted, &answer, sizeof answer)) return;
    const Ticket ticket = reinterpret_cast<Ticket>(answer.userData);
    auto it = m_logins.find(ticket);
    if (it == m_logins.end() || it->second.window != answer.notifyWnd) return;
    const Outstanding login = it->second;
    // The record that made the login and holds its ticket still: not one deleted since, nor
    // one given its id or its memory since.
    _SERVER_INFO__* s = FindServerInfo(login.devId);
    if (s && (reinterpret_cast<Ticket>(s->LoginBlock.userData) != ticket || !SameRequest(answer, s->LoginBlock)))
        s = nullptr;
    // The library's last word on the login: the next connection's rights are read anew.
    if (code == DVR_EVENT_CLOSED) {
        m_logins.erase(it);
        m_rightsReadAt.erase(login.devId);
    }
    if (!s) return;
    const DeviceEventReaction r = ReactToDeviceEvent(code, s->DevType);
    switch (r.kind) {
    case DeviceEventReaction::kIgnored: return;
    case DeviceEventReaction::kLoginOk: OnLoginSucceeded(s, answer); return;
    case DeviceEventReaction::kLost:
        if (s->LoggedIn) {
            // As at a logout: a database error's box comes after g_csAlarmLogout is released.
            HeldDbErrors held;
            DVR_CloseAlarmChan(s->Instance, s->LoginID);
            StopTalk(s);
            {
                // An alarm being handled finishes first; later ones see the device logged out.
                ScopedLock<CModelLock> logout(g_csAlarmLogout);
                {
                    ScopedLock<CModelLock> servers(g_csServer);
                    s->LoggedIn = 0;
                }
                // An end sent while the link is down never arrives, and none is sent again.
                EndAlarms(m_owner, s, nullptr);
            }
            m_owner.ShowChannelsOffline(s);
        }
        break;
    case DeviceEventReaction::kClosed:
        // The talk and the players went with the connection: nothing is asked of them any more.
        // The players' views let go of them before the alarms' stops, which then find no
        // recording or pop-up of theirs left to stop.
        EndTalk(s, false);
        EndAlarms(
            m_owner, s,
            [&] {
                s->LoggingIn = s->LoggedIn = 0;
                SetDeviceLoginId(s, 0);
                if (s->Rights) s->Rights->ClearRights();
                m_owner.ShowDevice(s, r.deviceImage);
                Log(s, r.logString);
            },
            [&] { m_owner.ConnectionEnded(s); });
        if (!login.logoutAsked) {
            m_owner.ShowChannelsOffline(s);
            s->RestorePending = 1;
        }
        return;
    default: break;
    }
    if (r.clearLoginId) SetDeviceLoginId(s, 0);
    if (r.loggingIn >= 0) s->LoggingIn = r.loggingIn;
    if (r.clearRestore) s->RestorePending = 0;
    if (r.deviceImage >= 0) m_owner.ShowDevice(s, r.deviceImage);
    if (r.logString) Log(s, r.logString);
}

void DeviceSessions::OnLoginSucceeded(_SERVER_INFO__* s, const DvrLoginBlock& block) {
    SetDeviceLoginId(s, block.loginId);
    s->LoggedIn = 1;
    s->LoginBlock = block;
    namespace ss = vistrel::session;
    uint8_t counts[ss::kDeviceCounts];
    BYTE* stored = reinterpret_cast<BYTE*>(&s->DevInfo) + ss::kDeviceCountsOffset;
    memcpy(counts, stored, sizeof counts);
    const vistrel::model::DeviceKind& kind = KindOf(s->DevType);
    using vistrel::model::LoginInfo;
    // The login's device information the counts come from.
    switch (kind.login.plan.info) {
    case LoginInfo::kNone: {
        OrxDeviceInfo info;
        memset(&info, 0, sizeof info);
        // A failed read (the link went before this event was handled) keeps the last login's counts.
        if (DVR_GetDeviceInfo(s->Instance, s->LoginID, &info))
            ss::TakeLoginCounts(s->DevType, reinterpret_cast<const uint8_t*>(&info), sizeof info, counts);
        break;
    }
    case LoginInfo::kNewInfo:
        ss::TakeLoginCounts(s->DevType, reinterpret_cast<const uint8_t*>(&s->NewDevInfo), sizeof s->NewDevInfo, counts);
        s->CapFlags = s->NewDevInfo.capFlags;
        break;
    case LoginInfo::kRemoteInfo:
        ss::TakeLoginCounts(s->DevType, reinterpret_cast<const uint8_t*>(&s->RemoteDevInfo), sizeof s->RemoteDevInfo,
                            counts);
        break;
    case LoginInfo::kLoginInfo: break;  // the login wrote them
    }
    if (kind.login.alarmChannel) DVR_SetupAlarmChan(s->Instance, s->LoginID);
    if (kind.accountRights) m_owner.RefreshRightsSoon(s);
    memcpy(stored, counts, sizeof counts);
    m_owner.ShowLoggedIn(s);
    Log(s, lang::kLoginSucceeded);
    if (s->AutoLogin && s->RestorePending) m_owner.RestoreViews(s);
    s->RestorePending = 0;
    m_owner.ConnectionResumed(s);
}

void DeviceSessions::StartTalk(_SERVER_INFO__* s) {
    const LONG talk = DVR_StartTalk(s->Instance, s->LoginID, s->NewDevInfo.deviceMode == 1 ? 1 : 0);
    if (!talk) {
        Log(s, lang::kFailedStartTalk);
        return;
    }
    s->TalkHandle = talk;
    m_owner.ShowDevice(s, kImgDevTalking);
    Log(s, lang::kTalkStarted);
    m_owner.TalkChanged(true);
}

void DeviceSessions::StopTalk(_SERVER_INFO__* s) { EndTalk(s, true); }

void DeviceSessions::EndTalk(_SERVER_INFO__* s, bool ask) {
    if (!s || !s->TalkHandle) return;
    if (ask) DVR_StopTalk(s->Instance, s->TalkHandle);
    s->TalkHandle = 0;
    m_owner.ShowDevice(s, kImgDevLoggedIn);
    Log(s, lang::kTalkStopped);
    m_owner.TalkChanged(false);
}
