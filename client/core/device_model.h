// The shared in-memory device model: areas, devices, channels and poll-group
// entries of the logged-in client user in four global lists, each with its own
// lock, the eight further global locks of the alarm paths and shutdown, and the
// find and remove operations every part of the client uses.
//
// Ownership: a list owns its records. Whoever appends a record allocates it (the
// New* functions give it zero-filled with its node kind) and appends it under the
// list's lock; only the code that takes it out of the list frees it, under the same
// lock. Everyone else keeps plain pointers. Records are removed only on the
// user-interface thread.
//
// Lock order (checked in debug builds): g_csGroupChn before g_csServer and
// g_csChannel; g_csServer before g_csChannel; g_csAlarm before g_csServer;
// g_csArea never with another list lock; g_csSdkCallback before g_csAlarmLogout
// before g_csAlarm; g_csAlarm before g_csMapPins; g_csMapPins before g_csChannel; g_csSoundThread before g_csExit
// and g_csSound. All twelve locks are re-entrant.
#pragma once
#include <afxmt.h>
#include <afxtempl.h>
#include <afxwin.h>
#include <commctrl.h>

#include <unordered_map>
#include <vector>

#include "device_kind.h"
#include "dremlib.h"
#include "lock_order.h"
#include "users_base.h"

enum NodeKind : BYTE { NODE_AREA = 0, NODE_SERVER = 1, NODE_CHANNEL = 2 };

struct _AREA_INFO__ {
    BYTE NodeKind;  // 0
    LONG AreaID;
    WCHAR AreaName[32];
    HTREEITEM TreeItem;
};

struct _SERVER_INFO__ {
    BYTE NodeKind;  // 1
    HTREEITEM TreeItem;
    LONG AreaID;
    LONG DevID;
    WCHAR ServerName[32];
    LONG ChannelRows;  // stored channel count; -1 when it could not be read
    BYTE DevType;
    DWORD CapFlags;
    LONG LoggingIn;
    LONG LoggedIn;
    LONG AutoLogin;
    LONG DevPort;
    WCHAR DevIP[32];
    LONG AddressTooLong;  // the stored address does not fit DevIP (left empty): no login until one that fits is stored
    WCHAR LoginPsw[32];
    LONG PasswordUnreadable;  // the stored password does not unprotect here: asked for before a login
    WCHAR LoginName[32];
    LONG TalkHandle;
    LoginDeviceInfo DevInfo;  // bytes 48-55: the device counts of every type
    NewDeviceInfo NewDevInfo;
    LONG LoginID;
    LONG Instance;
    LONG Downloading;
    LONG RestorePending;
    DvrLoginBlock LoginBlock;
    BYTE ConnectType;
    WCHAR P2pID[32];
    LONG P2PGroupID;  // -1 none; kept whole, group ids above 127 included
    WCHAR TutkID[32];
    WCHAR TutkIDInUse[32];
    HANDLE OpenEvent;  // null until first taken (open_event.h)
    LoginDeviceInfo RemoteDevInfo;
    CUsersBase* Rights;
};

// Indexes of SoundOn and FlickerOn (kinds M, L, S) and of AlarmState (L, M, S).
enum { ALARM_M = 0, ALARM_L = 1, ALARM_S = 2 };
enum { ALARM_STATE_L = 0, ALARM_STATE_M = 1, ALARM_STATE_S = 2 };

struct _CHANNEL_INFO__ {
    BYTE NodeKind;  // 2
    HTREEITEM TreeItem;
    LONG ChannelID;  // kept whole, ids above 32767 included
    LONG DevID;
    LONG ChNo;  // 0-based
    WCHAR ChName[128];
    WCHAR RecordFileName[128];
    WCHAR RemoteClipPath[128];
    WCHAR AlarmRecordPath[130];
    LONG SaveCodeStream;
    LONG Recording;
    // Its state besides LiveHandle and Recording (DeviceTreeModel::StateOf): Offline while its
    // device is not connected; StaleLive while a live view that outlived the connection was not
    // taken up again by the login (kinds that do not show it again).
    LONG Offline;
    LONG StaleLive;
    LONG RemoteClipping;
    LONG AlarmRecording;
    // The live players' fields (WallIndex, MapVideoIndex, LiveHandle, MapVideoHandle,
    // CfgPreviewHandle) and the OpenEvent's starts are the players' owner's (live_players.h):
    // everyone else reads them.
    signed char WallIndex;
    signed char PlaybackIndex;
    signed char MapVideoIndex;
    LONG LiveHandle;
    LONG PlaybackHandle;
    LONG MapVideoHandle;
    LONG CfgPreviewHandle;
    LONG AudioHandle;
    LONG PinID;
    LONG HasPin;
    LONG AlarmEnableM, AlarmFlickerM, AlarmVoiceM, VoiceFileIndexM, AlarmVideoM, AlarmCaptureM, AlarmRecordM;
    LONG AlarmEnableL, AlarmFlickerL, AlarmVoiceL, VoiceFileIndexL;
    LONG AlarmEnableS, AlarmFlickerS, AlarmVoiceS, VoiceFileIndexS;
    LONG SoundOn[3];
    LONG FlickerOn[3];
    HANDLE OpenEvent;  // null until first taken (open_event.h)
    LONG AlarmState[3];
};

// One channel of one poll group.
struct _GROUP_CHN_INFO_ {
    BYTE NodeKind;  // 2
    HTREEITEM TreeItem;
    LONG EntryID;  // ID of the GroupPollChnMng row
    LONG GroupID;  // GroupDirID: the poll group
    LONG ChannelID;
    LONG DevID;
};

// Channels the device reported at its last login (0 until the first one).
inline int ReportedChannelCount(const _SERVER_INFO__* server) { return server->DevInfo.channelCount; }
// The stored channel count, or the reported one while the stored count is unknown (-1): the
// channel records are those the tree could load, whatever the count's read gave.
inline int KnownChannelRows(const _SERVER_INFO__* server) {
    return server->ChannelRows < 0 ? ReportedChannelCount(server) : int(server->ChannelRows);
}

// The row of a device's kind: KindOf(server->DevType).
using vistrel::model::KindOf;

// A critical section that reports to the lock-order checker.
class CModelLock : public CCriticalSection {
public:
    explicit CModelLock(vistrel::lockorder::LockId id) : m_id(id) {}
    BOOL Lock();
    BOOL Lock(DWORD dwTimeout) override;
    BOOL Unlock() override;
    vistrel::lockorder::LockId GetId() const { return m_id; }

private:
    vistrel::lockorder::LockId m_id;
};

// A model list with indexes by id beside it: the list's own calls that add, replace or take
// out records keep the indexes in step, under the lock the caller holds for the list. Walks
// stay the list's; finds by id (Having) cost the records of that id, not the list, and so does
// taking a record out (Remove). A record's ids are set before it is added and never change
// while it is listed; a record is listed once.
template <class Record, LONG Record::*... Keys>
class IndexedRecordList : public CTypedPtrList<CPtrList, Record*> {
    using Base = CTypedPtrList<CPtrList, Record*>;

public:
    using Index = std::unordered_multimap<LONG, Record*>;
    static constexpr LONG Record::*kKeys[] = {Keys...};

    POSITION AddHead(Record* r) { return Listed(r, Base::AddHead(r)); }
    POSITION AddTail(Record* r) { return Listed(r, Base::AddTail(r)); }
    POSITION InsertBefore(POSITION pos, Record* r) { return Listed(r, Base::InsertBefore(pos, r)); }
    POSITION InsertAfter(POSITION pos, Record* r) { return Listed(r, Base::InsertAfter(pos, r)); }
    void SetAt(POSITION pos, Record* r) {
        Unlisted(Base::GetAt(pos));
        Base::SetAt(pos, r);
        Listed(r, pos);
    }
    Record* RemoveHead() {
        Unlisted(Base::GetHead());
        return Base::RemoveHead();
    }
    Record* RemoveTail() {
        Unlisted(Base::GetTail());
        return Base::RemoveTail();
    }
    void RemoveAt(POSITION pos) {
        Unlisted(Base::GetAt(pos));
        Base::RemoveAt(pos);
    }
    void RemoveAll() {
        for (Index& index : m_index) index.clear();
        m_positions.clear();
        Base::RemoveAll();
    }
    // Takes the record out of the list (the caller frees it); false when it is not listed.
    bool Remove(Record* r) {
        auto at = m_positions.find(r);
        if (at == m_positions.end()) return false;
        RemoveAt(at->second);
        return true;
    }
    // The listed records whose key number `key` (in the order of Keys) is id, in no order.
    std::pair<typename Index::const_iterator, typename Index::const_iterator> Having(size_t key, LONG id) const {
        return m_index[key].equal_range(id);
    }

private:
    POSITION Listed(Record* r, POSITION pos) {
        for (size_t k = 0; k < sizeof...(Keys); ++k) m_index[k].emplace(r->*kKeys[k], r);
        m_positions[r] = pos;
        return pos;
    }
    void Unlisted(Record* r) {
        for (size_t k = 0; k < sizeof...(Keys); ++k) {
            auto [from, to] = m_index[k].equal_range(r->*kKeys[k]);
            for (auto it = from; it != to; ++it)
                if (it->second == r) {
                    m_index[k].erase(it);
                    break;
                }
        }
        m_positions.erase(r);
    }
    Index m_index[sizeof...(Keys)];
    std::unordered_map<const Record*, POSITION> m_positions;
};

extern CTypedPtrList<CPtrList, _AREA_INFO__*> g_AreaList;
// Indexed by DevID.
extern IndexedRecordList<_SERVER_INFO__, &_SERVER_INFO__::DevID> g_ServerList;
// Indexed by ChannelID (key 0) and DevID (key 1).
extern IndexedRecordList<_CHANNEL_INFO__, &_CHANNEL_INFO__::ChannelID, &_CHANNEL_INFO__::DevID> g_ChannelList;
// Indexed by EntryID (key 0) and ChannelID (key 1).
extern IndexedRecordList<_GROUP_CHN_INFO_, &_GROUP_CHN_INFO_::EntryID, &_GROUP_CHN_INFO_::ChannelID> g_GroupChnList;
extern CModelLock g_csArea, g_csServer, g_csChannel, g_csGroupChn;
extern CModelLock g_csLayout, g_csExit, g_csSound, g_csAlarm, g_csMapPins, g_csAlarmLogout, g_csSoundThread,
    g_csSdkCallback;

// New zero-filled records with their node kind set.
_AREA_INFO__* NewAreaInfo();
_SERVER_INFO__* NewServerInfo();
_CHANNEL_INFO__* NewChannelInfo();
_GROUP_CHN_INFO_* NewGroupChannel();
// Free a record that is no longer in its list: a device with its rights object,
// devices and channels with their open event.
void FreeAreaInfo(_AREA_INFO__* area);
void FreeServerInfo(_SERVER_INFO__* server);
void FreeChannelInfo(_CHANNEL_INFO__* channel);
void FreeGroupChannel(_GROUP_CHN_INFO_* entry);

// Append at the tail under the list's lock; the list takes the record over.
void AddAreaInfo(_AREA_INFO__* area);
void AddServerInfo(_SERVER_INFO__* server);
void AddChannelInfo(_CHANNEL_INFO__* channel);
void AddGroupChannel(_GROUP_CHN_INFO_* entry);

void RemoveAreaInfo(int areaId);
void RemoveServerInfo(int devId);
// The device's channel records, and the channel records of these ids: each costs the
// records it takes out, not the list.
void RemoveChannelsOfServer(int devId);
void RemoveChannelInfos(const std::vector<_CHANNEL_INFO__*>& channels);
// The device's channel records through the DevID index, in list order (ascending ChannelID,
// the order they are loaded and added in); handed out as the finds hand theirs.
std::vector<_CHANNEL_INFO__*> ChannelsOfDevice(LONG devId);
void RemoveGroupChannel(int entryId);
// Empties the four lists in the order channels, devices, areas, poll-group
// entries, each under its own lock, freeing every record.
void RemoveAllModelRecords();

// Finds hand the record out unlocked: use it on the user-interface thread, or
// hold the list's lock around the find and the use.
_CHANNEL_INFO__* FindChannelInfo(int channelId);
_SERVER_INFO__* FindServerInfo(int devId);
_GROUP_CHN_INFO_* FindGroupChannel(int entryId);
_GROUP_CHN_INFO_* FindGroupChannelByChannel(int channelId);
BOOL IsChannelInPollGroups(int channelId);
// The device's login id (0: none) set under g_csServer, with the lookup below kept in step:
// every change of LoginID goes through here.
void SetDeviceLoginId(_SERVER_INFO__* server, LONG loginId);
// The DevID of the listed device whose login id this is (not 0); 0 when there is none.
LONG DeviceOfLoginId(LONG loginId);
// The device's channel with that 0-based number; none when the number is not
// below the smaller of the stored (when known) and the reported channel count.
_CHANNEL_INFO__* FindChannelOfServer(const _SERVER_INFO__* server, int channelNumber);
