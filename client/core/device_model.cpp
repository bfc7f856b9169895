/*
 * Holds the four global record lists of the device model, their locks and the functions that
 * create, find and free records. Records are made zero-filled, appended under their list's lock,
 * and freed only after leaving the list. Finds go through the id indexes of IndexedRecordList and
 * walk the list only to settle duplicates; areas have no index. Because the locks are re-entrant,
 * a function can hold one while calling a find that takes it again. A separate map leads from
 * login ids to devices and is checked against the records at each lookup.
 */
#include "device_model.h"

#include <algorithm>

#include "model_list_ops.h"

using vistrel::lockorder::LockId;
using namespace vistrel::model;

BOOL CModelLock::Lock() { return Lock(INFINITE); }

BOOL CModelLock::Lock(DWORD dwTimeout) {
    // Reported before the wait, so the checker sees a wrong order even when the wait itself would
    // never end. A failed lock takes the report back, which keeps the checker's record equal to
    // what the thread holds.
    vistrel::lockorder::OnAcquire(m_id);
    BOOL ok = CCriticalSection::Lock(dwTimeout);
    if (!ok) vistrel::lockorder::OnRelease(m_id);
    return ok;
}

BOOL CModelLock::Unlock() {
    BOOL ok = CCriticalSection::Unlock();
    vistrel::lockorder::OnRelease(m_id);
    return ok;
}

CTypedPtrList<CPtrList, _AREA_INFO__*> g_AreaList;
IndexedRecordList<_SERVER_INFO__, &_SERVER_INFO__::DevID> g_ServerList;
IndexedRecordList<_CHANNEL_INFO__, &_CHANNEL_INFO__::ChannelID, &_CHANNEL_INFO__::DevID> g_ChannelList;
IndexedRecordList<_GROUP_CHN_INFO_, &_GROUP_CHN_INFO_::EntryID, &_GROUP_CHN_INFO_::ChannelID> g_GroupChnList;
CModelLock g_csArea(LockId::Area), g_csServer(LockId::Server), g_csChannel(LockId::Channel),
    g_csGroupChn(LockId::GroupChn);
CModelLock g_csLayout(LockId::Layout), g_csExit(LockId::Exit), g_csSound(LockId::Sound), g_csAlarm(LockId::Alarm),
    g_csMapPins(LockId::MapPins), g_csAlarmLogout(LockId::AlarmLogout), g_csSoundThread(LockId::SoundThread),
    g_csSdkCallback(LockId::SdkCallback);

namespace {

// Login id -> DevID, under g_csServer. An entry left by a record freed while logged in names
// a device that is gone, or no longer has that id: a lookup checks the record.
std::unordered_map<LONG, LONG> g_devOfLogin;

// Erases the entry only while it still names this device. If login id 7 went to device 3 and later
// to device 5, the map holds 7 -> 5, and forgetting device 3 must leave that alone.
void ForgetLoginId(const _SERVER_INFO__* server) {
    auto it = g_devOfLogin.find(server->LoginID);
    if (it != g_devOfLogin.end() && it->second == server->DevID) g_devOfLogin.erase(it);
}

}  // namespace

_AREA_INFO__* NewAreaInfo() {
    // The parentheses zero every field; without them the plain fields would hold garbage. The
    // other New functions rely on the same.
    auto* p = new _AREA_INFO__();
    p->NodeKind = NODE_AREA;
    return p;
}

_SERVER_INFO__* NewServerInfo() {
    auto* p = new _SERVER_INFO__();
    p->NodeKind = NODE_SERVER;
    return p;
}

_CHANNEL_INFO__* NewChannelInfo() {
    auto* p = new _CHANNEL_INFO__();
    p->NodeKind = NODE_CHANNEL;
    return p;
}

_GROUP_CHN_INFO_* NewGroupChannel() {
    auto* p = new _GROUP_CHN_INFO_();
    p->NodeKind = NODE_CHANNEL;
    return p;
}

void FreeAreaInfo(_AREA_INFO__* area) { delete area; }

// Call it only once the record is out of g_ServerList: taking it out reads DevID from the record
// to find its index entry.
void FreeServerInfo(_SERVER_INFO__* server) {
    if (!server) return;
    delete server->Rights;
    if (server->OpenEvent) CloseHandle(server->OpenEvent);
    delete server;
}

void FreeChannelInfo(_CHANNEL_INFO__* channel) {
    if (!channel) return;
    if (channel->OpenEvent) CloseHandle(channel->OpenEvent);
    delete channel;
}

void FreeGroupChannel(_GROUP_CHN_INFO_* entry) { delete entry; }

void AddAreaInfo(_AREA_INFO__* area) { AppendRecord(g_AreaList, g_csArea, area); }
void AddServerInfo(_SERVER_INFO__* server) { AppendRecord(g_ServerList, g_csServer, server); }
void AddChannelInfo(_CHANNEL_INFO__* channel) { AppendRecord(g_ChannelList, g_csChannel, channel); }
void AddGroupChannel(_GROUP_CHN_INFO_* entry) { AppendRecord(g_GroupChnList, g_csGroupChn, entry); }

void RemoveAreaInfo(int areaId) {
    RemoveFirstRecord(
        g_AreaList, g_csArea, [=](_AREA_INFO__* a) { return a->AreaID == areaId; }, FreeAreaInfo);
}

void RemoveServerInfo(int devId) {
    // Held from the find to the free, so the record cannot change in between; FindServerInfo takes
    // the same lock again.
    ScopedLock<CModelLock> hold(g_csServer);
    // The first in list order of that id, as a walk finds it.
    _SERVER_INFO__* server = FindServerInfo(devId);
    if (server && g_ServerList.Remove(server)) FreeServerInfo(server);
}

// The lock is let go between collecting and removing. The collected pointers stay good because
// records are removed only on the user-interface thread, so call this there.
void RemoveChannelsOfServer(int devId) { RemoveChannelInfos(ChannelsOfDevice(devId)); }

void RemoveChannelInfos(const std::vector<_CHANNEL_INFO__*>& channels) {
    ScopedLock<CModelLock> hold(g_csChannel);
    // Remove looks the pointer up by address without reading the record, so a null pointer or one
    // given twice is skipped instead of freed again.
    for (_CHANNEL_INFO__* c : channels)
        if (g_ChannelList.Remove(c)) FreeChannelInfo(c);
}

std::vector<_CHANNEL_INFO__*> ChannelsOfDevice(LONG devId) {
    std::vector<_CHANNEL_INFO__*> channels;
    ScopedLock<CModelLock> hold(g_csChannel);
    auto [from, to] = g_ChannelList.Having(1, devId);
    for (auto it = from; it != to; ++it) channels.push_back(it->second);
    // The index yields its records in no order, so list order is restored by ChannelID.
    std::sort(channels.begin(), channels.end(),
              [](const _CHANNEL_INFO__* a, const _CHANNEL_INFO__* b) { return a->ChannelID < b->ChannelID; });
    return channels;
}

void RemoveGroupChannel(int entryId) {
    ScopedLock<CModelLock> hold(g_csGroupChn);
    // Collected first: Remove erases from the index being walked, which would invalidate the
    // iterator. Unlike RemoveServerInfo, this takes out every record of the id.
    std::vector<_GROUP_CHN_INFO_*> gone;
    auto [from, to] = g_GroupChnList.Having(0, entryId);
    for (auto it = from; it != to; ++it) gone.push_back(it->second);
    for (_GROUP_CHN_INFO_* e : gone)
        if (g_GroupChnList.Remove(e)) FreeGroupChannel(e);
}

// No lock is held across two lists, which keeps the rule that g_csArea is never held with another
// list lock. The login id map is not emptied; DeviceOfLoginId copes with what stays behind.
void RemoveAllModelRecords() {
    auto all = [](auto*) { return true; };
    RemoveMatchingRecords(g_ChannelList, g_csChannel, all, FreeChannelInfo);
    RemoveMatchingRecords(g_ServerList, g_csServer, all, FreeServerInfo);
    RemoveMatchingRecords(g_AreaList, g_csArea, all, FreeAreaInfo);
    RemoveMatchingRecords(g_GroupChnList, g_csGroupChn, all, FreeGroupChannel);
}

namespace {

// The first listed record (in list order) of the key's id for which match holds: through the
// index, and along the list only when the index holds more than one such record.
template <class List, class Lock, class Match>
RecordOf<List> FindIndexed(List& list, Lock& lock, size_t key, LONG id, Match match) {
    ScopedLock<Lock> hold(lock);
    RecordOf<List> found = nullptr;
    auto [from, to] = list.Having(key, id);
    for (auto it = from; it != to; ++it) {
        if (!match(it->second)) continue;
        // A second match means the index cannot tell which record comes first in the list. With
        // two records of id 12, the first one met is dropped and the list is walked with the same
        // id and match; with one, no walk is needed.
        if (found)
            return FindFirstRecord(list, lock,
                                   [&](RecordOf<List> r) { return r->*List::kKeys[key] == id && match(r); });
        found = it->second;
    }
    return found;
}

const auto kAny = [](auto*) { return true; };

}  // namespace

_CHANNEL_INFO__* FindChannelInfo(int channelId) { return FindIndexed(g_ChannelList, g_csChannel, 0, channelId, kAny); }

_SERVER_INFO__* FindServerInfo(int devId) { return FindIndexed(g_ServerList, g_csServer, 0, devId, kAny); }

_GROUP_CHN_INFO_* FindGroupChannel(int entryId) { return FindIndexed(g_GroupChnList, g_csGroupChn, 0, entryId, kAny); }

// A channel may have entries in several groups; the first in list order is returned.
_GROUP_CHN_INFO_* FindGroupChannelByChannel(int channelId) {
    return FindIndexed(g_GroupChnList, g_csGroupChn, 1, channelId, kAny);
}

BOOL IsChannelInPollGroups(int channelId) { return FindGroupChannelByChannel(channelId) != nullptr; }

void SetDeviceLoginId(_SERVER_INFO__* server, LONG loginId) {
    ScopedLock<CModelLock> hold(g_csServer);
    // Must come before the new id is stored, since ForgetLoginId looks up the id the record still
    // carries. An id of 0 ends here with the old entry gone and none added.
    if (server->LoginID) ForgetLoginId(server);
    server->LoginID = loginId;
    if (loginId) g_devOfLogin[loginId] = server->DevID;
}

// An entry counts only if its device is listed and still carries the id. After device 3 is freed
// while logged in as 7, the entry 7 -> 3 remains; the lookup finds no device 3, or a new one with
// another login id, and returns 0.
LONG DeviceOfLoginId(LONG loginId) {
    ScopedLock<CModelLock> hold(g_csServer);
    auto it = loginId ? g_devOfLogin.find(loginId) : g_devOfLogin.end();
    if (it == g_devOfLogin.end()) return 0;
    const _SERVER_INFO__* server = FindServerInfo(it->second);
    return server && server->LoginID == loginId ? server->DevID : 0;
}

_CHANNEL_INFO__* FindChannelOfServer(const _SERVER_INFO__* server, int channelNumber) {
    if (!server) return nullptr;
    // With 16 stored rows and 8 reported channels the limit is 8, so numbers 0 to 7 can be found
    // and 8 gives null. Before the first login the reported count is 0 and no number from 0 up is
    // found.
    const int limit = std::min(KnownChannelRows(server), ReportedChannelCount(server));
    if (channelNumber >= limit) return nullptr;
    return FindIndexed(g_ChannelList, g_csChannel, 1, server->DevID,
                       [=](_CHANNEL_INFO__* c) { return c->ChNo == channelNumber; });
}
