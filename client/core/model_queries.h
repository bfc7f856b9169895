// Queries over the database and the shared device model: the poll-group queries
// of group polling, the channel-setting updates and the checks of the P2P dialogs.
// Database errors are shown by the database operations; a query then gives its
// neutral value (-1, empty text, false, or what it had collected).
#pragma once
#include <afxwin.h>
#include <afxtempl.h>

#include "device_model.h"

// Poll groups (also called on the group-polling threads).
int GetNextPollGroup(int afterGroupId);
BOOL FindFirstOnlineGroupChannel(int groupId);
int GetPollGroupDelay(int groupId);
CString GetPollGroupName(int groupId);
int CountGroupChannels(int groupId);

// Channel settings. kind: 0 (M), 1 (L) or 2 (S); video, record and capture are
// used for kind 0 only. The caller holds g_csAlarm. The record takes the values
// whatever happens; TRUE when the channel's row stored them too (FALSE for a
// database error, which is shown, or an unknown kind).
BOOL UpdateChannelAlarmSettings(_CHANNEL_INFO__* channel, int kind, int enable, int flicker, int sound,
                                int soundFile, int video, int record, int capture);
void UpdateChannelWindowIndex(int windowIndex, int channelId);
// The device's stored channel rows; -1 when they could not be read (the error is shown):
// an unknown count, which must not be taken for "no channels".
int CountStoredChannels(int devId);
void UpdateChannelCodeStream(int stream, int channelId);

// Starts the alarm recording of a channel's L or S alarm that is on when its
// settings are saved. The alarm reactions install it; nothing runs without one.
using AlarmRecordStarter = void (*)(_SERVER_INFO__* server, _CHANNEL_INFO__* channel, int alarmKind);
void SetAlarmRecordStarter(AlarmRecordStarter starter);

// P2P checks (names and addresses compared without regard to letter case).
BOOL P2PGroupNameExists(const CString& name, int editedGroupId);
BOOL P2PServerNameExists(const CString& name, int editedServerId);
BOOL P2PServerIPExists(const CString& address, int editedServerId);
void ListCompleteP2PGroups(CArray<int, int>& groups);
void ListP2PGroupsOfServer(int serverId, CArray<int, int>& groups);
BOOL IsP2PServerInGroup(int serverId);
BOOL IsP2PGroupUsed(int groupId);
BOOL IsP2PGroupLoggingIn(int groupId);
