/*
 * Answers questions about poll groups, channels and P2P groups from two sources, the database
 * tables and the server, channel and group lists in memory, and writes channel settings back.
 * Table scans run through WalkRows or ReadIds, which open a recordset, step through it and close
 * it. Choosing a poll group joins both sources: its ID and channel count come from tables, its
 * online state from the lists. Changing alarm settings updates the record in memory first, then
 * the table, and may start a recording through a registered callback.
 */
#include "model_queries.h"

#include <atomic>
#include <vector>

#include "client_db.h"
#include "model_list_ops.h"
#include "poll_walk.h"

using vistrel::model::FindFirstRecord;
using vistrel::model::ScopedLock;

namespace {

// Null until SetAlarmRecordStarter is called. Atomic so that it can be set on one thread while
// another reads it.
std::atomic<AlarmRecordStarter> g_alarmRecordStarter{nullptr};

// The IDs of a table in ascending order.
std::vector<int> ReadIds(LPCWSTR sql) {
    // The IDs are gathered first, so this recordset is closed before a caller runs further queries
    // for each ID. A recordset that does not open gives an empty list, just as an empty table
    // does.
    std::vector<int> ids;
    auto rs = OpenRecordset(sql);
    for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) ids.push_back(GetFieldInt(GetField(*rs, L"ID")));
    rs->Close();
    return ids;
}

const LPCWSTR kGroupDirs = L"SELECT * FROM [GroupPollDirMng] order by ID asc";
const LPCWSTR kGroupChannels = L"SELECT * FROM [GroupPollChnMng] order by ID asc";
const LPCWSTR kP2PGroups = L"SELECT * FROM [P2PGroup] order by ID asc";
const LPCWSTR kP2PServers = L"SELECT * FROM [P2PServer] order by ID asc";

// Walks a table's rows until visit returns true; true when it did.
template <class Visit>
bool WalkRows(LPCWSTR sql, Visit visit) {
    // A recordset that does not open counts as having no rows, so false means either no match or
    // no data.
    auto rs = OpenRecordset(sql);
    bool stopped = false;
    for (; rs->IsOpen() && !rs->IsEOF() && !stopped; rs->MoveNext()) stopped = visit(*rs);
    rs->Close();
    return stopped;
}

// Both server slots of a P2P group, read by the group's ID.
void ReadSlots(int groupId, int* slot1, int* slot2) {
    *slot1 = _wtoi(GetFieldWhere(L"P2PGroup", L"ServerID1", L"ID", groupId));
    *slot2 = _wtoi(GetFieldWhere(L"P2PGroup", L"ServerID2", L"ID", groupId));
}

// Runs one query for the IDs and then two reads per group, so three groups cost seven. A visitor
// that returns true ends the walk and saves the remaining reads.
template <class Visit>
bool WalkP2PGroupSlots(Visit visit) {
    for (int id : ReadIds(kP2PGroups)) {
        int slot1 = 0, slot2 = 0;
        ReadSlots(id, &slot1, &slot2);
        if (visit(id, slot1, slot2)) return true;
    }
    return false;
}

// Skips the row being edited, so a server can be saved under its own unchanged text. The
// comparison ignores case: "Main" collides with "MAIN".
BOOL ServerTextExists(LPCWSTR column, const CString& text, int editedServerId) {
    return WalkRows(kP2PServers, [&](const Recordset& rs) {
        return GetFieldInt(GetField(rs, L"ID")) != editedServerId &&
               GetFieldText(GetField(rs, column)).CompareNoCase(text) == 0;
    });
}

}  // namespace

int GetNextPollGroup(int afterGroupId) {
    return vistrel::model::NextPollGroup(ReadIds(kGroupDirs), afterGroupId, [](int id) {
        // A group qualifies only if the table lists channels for it and at least one of them is
        // online in memory.
        return CountGroupChannels(id) > 0 && FindFirstOnlineGroupChannel(id);
    });
}

BOOL FindFirstOnlineGroupChannel(int groupId) {
    // Held for the whole walk, with the server and channel locks taken inside it one after the
    // other. Code that needs this lock together with either of those must take this one first, or
    // the two threads can deadlock.
    ScopedLock<CModelLock> group(g_csGroupChn);
    for (POSITION pos = g_GroupChnList.GetHeadPosition(); pos;) {
        _GROUP_CHN_INFO_* entry = g_GroupChnList.GetNext(pos);
        if (entry->GroupID != groupId) continue;
        // The server's values are copied out while its lock is held, because the pointer must not
        // be used once the lock is gone.
        bool loggedIn = false;
        int reported = 0;
        {
            ScopedLock<CModelLock> servers(g_csServer);
            if (_SERVER_INFO__* server = FindServerInfo(entry->DevID)) {
                loggedIn = server->LoggedIn != 0;
                reported = ReportedChannelCount(server);
            } else {
                // An entry whose server is not in the list is passed over; leaving the scope
                // releases the server lock.
                continue;
            }
        }
        // Stays -1 when the channel is not in the list, which fails the range test below.
        int chNo = -1;
        {
            ScopedLock<CModelLock> channels(g_csChannel);
            if (_CHANNEL_INFO__* channel = FindChannelInfo(entry->ChannelID)) chNo = channel->ChNo;
        }
        // Channel numbers count from 0: with 4 reported channels, 0 to 3 pass and 4 does not.
        if (loggedIn && chNo >= 0 && chNo < reported) return TRUE;
    }
    return FALSE;
}

int GetPollGroupDelay(int groupId) {
    // Remains -1 when no row has this ID or the table does not open, so callers must check for it
    // before using the delay.
    int delay = -1;
    WalkRows(kGroupDirs, [&](const Recordset& rs) {
        if (GetFieldInt(GetField(rs, L"ID")) != groupId) return false;
        delay = GetFieldInt(GetField(rs, L"DelayTime"));
        return true;
    });
    return delay;
}

CString GetPollGroupName(int groupId) {
    CString name;
    WalkRows(kGroupDirs, [&](const Recordset& rs) {
        if (GetFieldInt(GetField(rs, L"ID")) != groupId) return false;
        name = GetFieldText(GetField(rs, L"GroupDirName"));
        return true;
    });
    return name;
}

int CountGroupChannels(int groupId) {
    int count = 0;
    WalkRows(kGroupChannels, [&](const Recordset& rs) {
        if (GetFieldInt(GetField(rs, L"GroupDirID")) == groupId) ++count;
        // Returning false keeps the walk going, as every row has to be counted.
        return false;
    });
    return count;
}

void SetAlarmRecordStarter(AlarmRecordStarter starter) { g_alarmRecordStarter.store(starter); }

BOOL UpdateChannelAlarmSettings(_CHANNEL_INFO__* channel, int kind, int enable, int flicker, int sound,
                                int soundFile, int video, int record, int capture) {
    // Kind 0 writes the M fields, 1 the L fields and 2 the S fields; another kind returns FALSE
    // with nothing changed. Video, record and capture are used by kind 0 alone. The record in
    // memory is changed before the table and keeps the new values even when the SQL fails.
    if (!channel) return FALSE;
    auto text = [](int v) {
        CString s;
        s.Format(L"%d", v);
        return s;
    };
    const int channelId = channel->ChannelID;
    if (kind == 0) {
        channel->AlarmEnableM = enable;
        channel->AlarmFlickerM = flicker;
        channel->AlarmVoiceM = sound;
        channel->VoiceFileIndexM = soundFile;
        channel->AlarmVideoM = video;
        channel->AlarmRecordM = record;
        channel->AlarmCaptureM = capture;
        return ExecuteSql(L"UPDATE CarmeraInfoMng SET AlarmEnableM = ?, AlarmFlickerM = ?, AlarmVoiceM = ?, "
                          L"VoiceFileIndexM = ?, AlarmVideoM = ?, AlarmRecordM = ?, AlarmCaptureM = ? "
                          L"WHERE ChannelID = ?",
                          {text(enable), text(flicker), text(sound), text(soundFile), text(video), text(record),
                           text(capture), channelId});
    }
    int alarmOn = 0;
    BOOL stored = FALSE;
    if (kind == 1) {
        channel->AlarmEnableL = enable;
        channel->AlarmFlickerL = flicker;
        channel->AlarmVoiceL = sound;
        channel->VoiceFileIndexL = soundFile;
        stored = ExecuteSql(L"UPDATE CarmeraInfoMng SET AlarmEnableL = ?, AlarmFlickerL = ?, AlarmVoiceL = ?, "
                            L"VoiceFileIndexL = ? WHERE ChannelID = ?",
                            {text(enable), text(flicker), text(sound), text(soundFile), channelId});
        // Read here so that a setting enabled while its alarm is already on can still take effect,
        // without waiting for the next change of state.
        alarmOn = channel->AlarmState[ALARM_STATE_L];
    } else if (kind == 2) {
        channel->AlarmEnableS = enable;
        channel->AlarmFlickerS = flicker;
        channel->AlarmVoiceS = sound;
        channel->VoiceFileIndexS = soundFile;
        stored = ExecuteSql(L"UPDATE CarmeraInfoMng SET AlarmEnableS = ?, AlarmFlickerS = ?, AlarmVoiceS = ?, "
                            L"VoiceFileIndexS = ? WHERE ChannelID = ?",
                            {text(enable), text(flicker), text(sound), text(soundFile), channelId});
        alarmOn = channel->AlarmState[ALARM_STATE_S];
    } else {
        return FALSE;
    }
    // With enable 1 and the alarm off, only the settings are stored; with both on, the starter is
    // called too. The result reports the table update alone, not whether a recording was started.
    if (!enable || !alarmOn) return stored;
    _SERVER_INFO__* server = FindServerInfo(channel->DevID);
    // Loaded once, so the test and the call below use the same pointer even if another thread
    // replaces it.
    AlarmRecordStarter start = g_alarmRecordStarter.load();
    if (server && start) start(server, channel, kind);
    return stored;
}

int CountStoredChannels(int devId) {
    auto rs = OpenRecordset(L"SELECT ChannelID FROM [CarmeraInfoMng] WHERE DevID = ?", {devId});
    // -1 tells a failed query from a server that has no stored channels, which gives 0.
    return rs->IsOpen() ? int(rs->RowCount()) : -1;
}

void UpdateChannelWindowIndex(int windowIndex, int channelId) {
    // Only the table is written; the channel record in memory is not touched. The same holds for
    // UpdateChannelCodeStream.
    ExecuteSql(L"UPDATE CarmeraInfoMng SET SaveWndIndex = ? WHERE ChannelID = ?", {windowIndex, channelId});
}

void UpdateChannelCodeStream(int stream, int channelId) {
    ExecuteSql(L"UPDATE CarmeraInfoMng SET SaveCodeStream = ? WHERE ChannelID = ?", {stream, channelId});
}

BOOL P2PGroupNameExists(const CString& name, int editedGroupId) {
    return WalkRows(kP2PGroups, [&](const Recordset& rs) {
        // The group being edited does not collide with itself.
        return GetFieldInt(GetField(rs, L"ID")) != editedGroupId &&
               GetFieldText(GetField(rs, L"GroupName")).CompareNoCase(name) == 0;
    });
}

BOOL P2PServerNameExists(const CString& name, int editedServerId) {
    return ServerTextExists(L"ServerName", name, editedServerId);
}

BOOL P2PServerIPExists(const CString& address, int editedServerId) {
    // Addresses are compared as text, so two spellings of one host count as different.
    return ServerTextExists(L"ServerIP", address, editedServerId);
}

void ListCompleteP2PGroups(CArray<int, int>& groups) {
    groups.RemoveAll();
    WalkP2PGroupSlots([&](int id, int slot1, int slot2) {
        // -1 marks an empty slot: a group with slots 3 and 7 is listed, one with 3 and -1 is not.
        if (slot1 != -1 && slot2 != -1) groups.Add(id);
        return false;
    });
}

void ListP2PGroupsOfServer(int serverId, CArray<int, int>& groups) {
    WalkP2PGroupSlots([&](int id, int slot1, int slot2) {
        // Unlike ListCompleteP2PGroups, this appends without clearing the array first. A group
        // holding the server in both slots is added once.
        if (slot1 == serverId || slot2 == serverId) groups.Add(id);
        return false;
    });
}

BOOL IsP2PServerInGroup(int serverId) {
    return WalkP2PGroupSlots([&](int, int slot1, int slot2) { return slot1 == serverId || slot2 == serverId; });
}

BOOL IsP2PGroupUsed(int groupId) {
    // Looks at the servers in memory, not at a table. The record found is only compared with null
    // and never read afterwards.
    return FindFirstRecord(g_ServerList, g_csServer, [=](_SERVER_INFO__* s) { return s->P2PGroupID == groupId; }) !=
           nullptr;
}

BOOL IsP2PGroupLoggingIn(int groupId) {
    return FindFirstRecord(g_ServerList, g_csServer, [=](_SERVER_INFO__* s) {
               return s->P2PGroupID == groupId && s->LoggingIn == 1;
           }) != nullptr;
}
