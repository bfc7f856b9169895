// Dremlib: the device network library. One header for both sides of the
// boundary (the client, the two configuration plug-ins and the library).
//
// All exports are stdcall with undecorated names (Dremlib.def). Instances,
// login ids, player, find, transfer and upgrade handles are 32-bit signed
// words. Unless a call says otherwise, nonzero means success and 0 failure.
// Texts handed to the library are code page 936 unless a call says UTF-8.
#pragma once
#include <windows.h>

#include <stddef.h>

#include "vistrel/date_time.h"

#ifdef DREMLIB_BUILD
#define DREMLIB_API
#else
#define DREMLIB_API __declspec(dllimport)
#endif

#ifdef __cplusplus
#define DREMLIB_SIZE_CHECK(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define DREMLIB_SIZE_CHECK(cond, msg) _Static_assert(cond, msg)
#endif

// True on the 32-bit build, where every record has its exchanged size.
#define DREMLIB_PTR32 (sizeof(void*) == 4)

// ---------------------------------------------------------------------------
// Window messages posted by the library to the windows named in requests.

#define WM_DEVICE_EVENT      0x6BC  // wParam event code, lParam DvrLoginBlock*
#define WM_REALPLAY_RESULT   0x6BD  // wParam player handle, -1 failure
#define WM_PLAYBACK_STARTED  0x6BE  // wParam playback handle, 0 failure
#define WM_PLAYBACK_FAILED   0x6BF

// WM_DEVICE_EVENT codes.
#define DVR_EVENT_INFO          200
#define DVR_EVENT_LOGIN_OK      201
#define DVR_EVENT_LOGIN_FAILED  202
#define DVR_EVENT_LOST          203  // the library reconnects by itself
#define DVR_EVENT_RECONNECTED   204  // logged in again, same login id
#define DVR_EVENT_INFO2         205
#define DVR_EVENT_CLOSED        206  // answer to DVR_Logout
// Login errors, each sent before DVR_EVENT_LOGIN_FAILED. The client also
// knows the codes 9, 10, 11, 13 and 23, which this build does not send.
#define DVR_EVENT_ERR_PASSWORD    1   // unknown user or wrong password
#define DVR_EVENT_ERR_CONNECT     7   // no answer at that address or UID
#define DVR_EVENT_ERR_DEVTYPE     8   // the device speaks another protocol
#define DVR_EVENT_ERR_ADDRESS    22   // no address or UID given

// DVR_GetLastError codes.
#define DVR_ERR_NONE             0
#define DVR_ERR_PASSWORD         1
#define DVR_ERR_NOT_INIT         3
#define DVR_ERR_CONNECT          7
#define DVR_ERR_NO_MEMORY       12  // out of memory
#define DVR_ERR_PARAMETER       17
#define DVR_ERR_NOT_LOGGED_IN   18
#define DVR_ERR_NOT_SUPPORTED   23

// DVR_PlayBackControl codes; each device type has its own set.
// DevType 0 and 3:
#define DVR_PB_START     1   // show a started playback
#define DVR_PB_STOPPING  2   // DevType 3: before DVR_StopPlayBack
#define DVR_PB_PAUSE     3
#define DVR_PB_RESUME    4
#define DVR_PB_NORMAL    7   // leave single frame
#define DVR_PB_STEP      8   // one frame
// DevType 1:
#define DVR_PB1_START    3   // also resumes and leaves single frame
#define DVR_PB1_STEP     6
#define DVR_PB1_PAUSE    7
#define DVR_PB1_STOP     8   // before DVR_StopPlayBack
// DevType 2:
#define DVR_PB2_PAUSE    0
#define DVR_PB2_RESUME   3   // also leaves single frame
#define DVR_PB2_STEP     5
#define DVR_PB2_SEEK    10   // value: PackedDateTime* in the device's time

// The last three arguments of DVR_SaveRealData and DVR_StopSaveRealData, as the
// client passes them: (a) who calls, (b) what is recorded, (c) the channel.
#define DVR_SAVE_BY_WINDOW    0   // a: a live or playback window
#define DVR_SAVE_BY_ALARM     1   // a: the alarm reaction
#define DVR_SAVE_LIVE         0   // b: a live player's stream; c: DVR_SAVE_ANY_CHANNEL
#define DVR_SAVE_PLAYBACK     1   // b: a remote playback; c: the channel number
#define DVR_SAVE_ANY_CHANNEL (-1)

// The player a sound, picture-size or display-region call names (their mode
// argument), and the window slot of DVR_RigisterDrawFun and DVR_InsertPlayWnd.
#define DVR_SOURCE_LIVE      0   // a live player (slot: its main window)
#define DVR_SOURCE_PLAYBACK  3   // a remote playback
#define DVR_SOURCE_LOCAL     4   // a local file
// DVR_RealPlay's stream argument of DevType 0 and 3 (0 the main stream).
#define DVR_STREAM_SUB       0x80000000u
// DVR_InsertPlayWnd's add argument.
#define DVR_WND_REMOVE       0
#define DVR_WND_ADD          1
// DVR_SetDisplayRegion's show argument.
#define DVR_REGION_HIDE      0
#define DVR_REGION_SHOW      1   // the region is drawn into videoWnd

// DVR_LocalPlayControl codes; family 1 has its own set.
// Families 0, 2 and 3:
#define DVR_LP_NONE      0   // with handle 0: does nothing and answers FALSE
#define DVR_LP_PLAY      1   // a nonzero video window replaces the shown one
#define DVR_LP_STOP      2   // before DVR_CloseLocalPlay
#define DVR_LP_PAUSE     3
#define DVR_LP_RESUME    4   // also leaves single frame
#define DVR_LP_STEP      8   // one frame
// Family 1:
#define DVR_LP1_PLAY     3   // also resumes and leaves single frame
#define DVR_LP1_STEP     6
#define DVR_LP1_PAUSE    7
#define DVR_LP1_STOP     8

// DVR_SetPlayMode speeds: normal, 1/2 to 1/16 (4-7), 2x to 9x (16-23).
#define DVR_SPEED_NORMAL     1
#define DVR_SPEED_HALF       4
#define DVR_SPEED_SIXTEENTH  7
#define DVR_SPEED_DOUBLE    16
#define DVR_SPEED_NINEFOLD  23
#define DVR_SPEED_RESERVED   1   // its last argument, as the client passes it

// DVR_PTZControl commands for presets and cruises (the pad's commands are in
// vistrel/devcfg/ptz_records.h). DevType 1 numbers presets from 1 and takes a
// PtzExRequest of the same command as the last argument of 31, 32, 33 and 35.
#define DVR_PTZ1_SET_PRESET      10
#define DVR_PTZ1_GOTO_PRESET     11
#define DVR_PTZ1_CRUISE_POINTS   31
#define DVR_PTZ1_CLEAR_PRESETS   32
#define DVR_PTZ1_CRUISE_START    33
#define DVR_PTZ1_CRUISE_STOP     35
// DevType 2, presets from 0:
#define DVR_PTZ2_SET_PRESET      15
#define DVR_PTZ2_GOTO_PRESET     16
// DVR_PTZStartCruise commands (DevType 2 cruise lines).
#define DVR_CRUISE_LINE_START    22
#define DVR_CRUISE_LINE_STOP     35
// PtzCruiseQuery's code.
#define DVR_CRUISE_QUERY         7

// The modes and type the client passes at start-up, to the LAN search and to the
// conversion; what they select is the library's.
#define DVR_MESSAGE_MODE     2   // DVR_SetDVRMessageCallBack
#define DVR_AVI_TYPE         1   // DVR_SetAviFielType
#define DVR_SEARCH_MODE      2   // DVR_SearchDevice
#define DVR_CONVERT_MODE     2   // DVR_H264ToAvi

// DVR_TestDVR modes.
#define DVR_TEST_START       0
#define DVR_TEST_PARAMETERS  1   // buffer: two DWORDs
#define DVR_TEST_STOP        2

// Message callback commands.
#define DVR_COMMAND_ALARM        0  // buffer: AlarmEntry records
#define DVR_COMMAND_SAVE_FAILED  1  // buffer: one SaveFailedEntry

// Records of fixed size handed over by address.
#define DVR_PTZ_PROTOCOL_LIST_SIZE   4016
#define DVR_CRUISE_TABLE_SIZE        1024
#define DVR_PTZ_CRUISE_QUERY_SIZE    4096
#define DVR_DDNS_PROVIDER_LIST_SIZE  21064
#define DVR_COMPRESSION_ABILITY_SIZE 160232
#define DVR_ABILITY_COMPRESSION      0x400

// The 62-entry substitution alphabet for TUTK UIDs in the login block:
// digits take entries 0-9, 'a'-'z' 10-35, 'A'-'Z' 36-61; other bytes stay.
#define DVR_UID_ALPHABET "MH9ztODV6rgkmwoGKudnlXjy7RUasCNFvSYbhZPW0p28L4fBcqxAI5eTiQ31EJ"

// ---------------------------------------------------------------------------
// Records. Little-endian, natural alignment; sizes and offsets are those of
// the 32-bit build (pointer fields grow on 64-bit builds).

// The 8-byte date-time of records (second, minute, hour, reserved, day, month 1-12,
// year): one definition, shared with the client's date helpers.
using vistrel::PackedDateTime;
DREMLIB_SIZE_CHECK(sizeof(PackedDateTime) == 8, "PackedDateTime");
DREMLIB_SIZE_CHECK(offsetof(PackedDateTime, day) == 4 && offsetof(PackedDateTime, year) == 6, "PackedDateTime fields");

typedef struct DvrLoginBlock {
    char address[64];      // connect type 0
    LONG port;
    char userName[32];
    char password[32];
    HWND notifyWnd;        // receives WM_DEVICE_EVENT
    void* userData;
    LONG flag;             // 1 for DevType 1 and 2
    LONG loginId;          // written by the library
    LONG reserved148;
    void* deviceInfo;      // LoginDeviceInfo / NewDeviceInfo, filled at login
    BYTE connectType;      // 0 address, 1 TUTK UID
    BYTE reserved157[448];
    char uid[64];          // scrambled UID (connect type 1)
    BYTE reserved669[7];
} DvrLoginBlock;
DREMLIB_SIZE_CHECK(!DREMLIB_PTR32 || sizeof(DvrLoginBlock) == 676, "DvrLoginBlock");
DREMLIB_SIZE_CHECK(!DREMLIB_PTR32 || offsetof(DvrLoginBlock, notifyWnd) == 132, "notifyWnd");
DREMLIB_SIZE_CHECK(!DREMLIB_PTR32 || offsetof(DvrLoginBlock, loginId) == 144, "loginId");
DREMLIB_SIZE_CHECK(!DREMLIB_PTR32 || offsetof(DvrLoginBlock, deviceInfo) == 152, "deviceInfo");
DREMLIB_SIZE_CHECK(!DREMLIB_PTR32 || offsetof(DvrLoginBlock, connectType) == 156, "connectType");
DREMLIB_SIZE_CHECK(!DREMLIB_PTR32 || offsetof(DvrLoginBlock, uid) == 605, "uid");
DREMLIB_SIZE_CHECK(offsetof(DvrLoginBlock, port) == 64 && offsetof(DvrLoginBlock, userName) == 68 &&
                       offsetof(DvrLoginBlock, password) == 100,
                   "DvrLoginBlock texts");

// Device information of DevType 0 and 3 devices.
typedef struct LoginDeviceInfo {
    BYTE reserved0[48];
    BYTE alarmInCount;
    BYTE alarmOutCount;
    BYTE count3;
    BYTE count4;
    BYTE channelCount;
    BYTE startChannel;
    BYTE count7;
    BYTE count8;
    BYTE reserved56[24];
} LoginDeviceInfo;
DREMLIB_SIZE_CHECK(sizeof(LoginDeviceInfo) == 80, "LoginDeviceInfo");
DREMLIB_SIZE_CHECK(offsetof(LoginDeviceInfo, alarmInCount) == 48 && offsetof(LoginDeviceInfo, channelCount) == 52,
                   "LoginDeviceInfo counts");

// Device information of DevType 2 devices.
typedef struct NewDeviceInfo {
    BYTE channelCount;
    BYTE count1;
    BYTE alarmInCount;
    BYTE alarmOutCount;
    BYTE reserved4[7];
    BYTE deviceMode;       // 1: device-mode argument 1; 2: record times in UTC
    BYTE reserved12[10];
    BYTE talk;             // 0: no two-way talk
    BYTE reserved23[5];
    WORD windowBound;
    WORD modelCode;
    BYTE reserved32[4];
    DWORD capFlags;
    DWORD features;
    BYTE reserved44[32];
    BYTE mac[6];           // first byte first
    BYTE reserved82[46];
    char build[36];
    char version[64];
    char further[72];
} NewDeviceInfo;
DREMLIB_SIZE_CHECK(sizeof(NewDeviceInfo) == 300, "NewDeviceInfo");
DREMLIB_SIZE_CHECK(offsetof(NewDeviceInfo, capFlags) == 36, "capFlags");
DREMLIB_SIZE_CHECK(offsetof(NewDeviceInfo, version) == 164, "version");
DREMLIB_SIZE_CHECK(offsetof(NewDeviceInfo, mac) == 76, "mac");
DREMLIB_SIZE_CHECK(offsetof(NewDeviceInfo, deviceMode) == 11 && offsetof(NewDeviceInfo, talk) == 22 &&
                       offsetof(NewDeviceInfo, windowBound) == 28 && offsetof(NewDeviceInfo, modelCode) == 30 &&
                       offsetof(NewDeviceInfo, features) == 40 && offsetof(NewDeviceInfo, build) == 128,
                   "NewDeviceInfo fields");

// Device information of DevType 1 devices (DVR_GetDeviceInfo).
typedef struct OrxDeviceInfo {
    BYTE reserved0[392];
    DWORD resolutionMask;
    BYTE reserved396[5];
    BYTE channelCount;     // 401
    BYTE audioInCount;
    BYTE alarmInCount;
    BYTE alarmOutCount;
    BYTE count405;
    BYTE spotCount;
    BYTE boardType;        // 407
    BYTE reserved408[8];
    DWORD supportedLanguages;
} OrxDeviceInfo;
DREMLIB_SIZE_CHECK(sizeof(OrxDeviceInfo) == 420, "OrxDeviceInfo");
DREMLIB_SIZE_CHECK(offsetof(OrxDeviceInfo, channelCount) == 401, "channelCount");
DREMLIB_SIZE_CHECK(offsetof(OrxDeviceInfo, resolutionMask) == 392 && offsetof(OrxDeviceInfo, boardType) == 407 &&
                       offsetof(OrxDeviceInfo, supportedLanguages) == 416,
                   "OrxDeviceInfo fields");

// One entry of a DVR_COMMAND_ALARM buffer.
typedef struct AlarmEntry {
    LONG kind;             // 0, 1 or 2
    LONG channelKind1;     // 0-based channel, kind 1
    LONG channel;          // 0-based channel, kinds 0 and 2
    LONG reserved;
    LONG state;            // 0 ended
} AlarmEntry;
DREMLIB_SIZE_CHECK(sizeof(AlarmEntry) == 20, "AlarmEntry");
DREMLIB_SIZE_CHECK(offsetof(AlarmEntry, channelKind1) == 4 && offsetof(AlarmEntry, channel) == 8 &&
                       offsetof(AlarmEntry, state) == 16,
                   "AlarmEntry fields");

// The DVR_COMMAND_SAVE_FAILED buffer: a write of a recording failed (a full disk, a disk
// gone). Sent once per recording, at its first failed write, with the login id of the
// connection it records from; the recording runs on until its stop.
typedef struct SaveFailedEntry {
    LONG handle;           // the live player or playback given to DVR_SaveRealData
    LONG by;               // its last three arguments: DVR_SAVE_BY_*,
    LONG what;             // DVR_SAVE_LIVE or DVR_SAVE_PLAYBACK,
    LONG channel;          // and the channel (DVR_SAVE_ANY_CHANNEL for a live player)
} SaveFailedEntry;
DREMLIB_SIZE_CHECK(sizeof(SaveFailedEntry) == 16, "SaveFailedEntry");

// LAN search answer.
typedef struct SearchDeviceRecord {
    char name[36];         // UTF-8
    WORD channelCount;
    WORD mediaPort;
    WORD webPort;
    BYTE reserved42[2];
    BYTE ip[4];
    BYTE reserved48[12];
    BYTE mac[6];
    char p2pId[20];
    BYTE reserved86[1026];
} SearchDeviceRecord;
DREMLIB_SIZE_CHECK(sizeof(SearchDeviceRecord) == 1112, "SearchDeviceRecord");
DREMLIB_SIZE_CHECK(offsetof(SearchDeviceRecord, channelCount) == 36 && offsetof(SearchDeviceRecord, ip) == 44 &&
                       offsetof(SearchDeviceRecord, mac) == 60 && offsetof(SearchDeviceRecord, p2pId) == 66,
                   "SearchDeviceRecord fields");

typedef struct RecordFileEntry {
    char fileName[100];
    LONG start[6];         // year, month, day, hour, minute, second
    LONG end[6];
    DWORD fileSize;
    BYTE reserved152[32];
    BYTE flag;
    BYTE fileType;
    BYTE padding[2];
} RecordFileEntry;
DREMLIB_SIZE_CHECK(sizeof(RecordFileEntry) == 188, "RecordFileEntry");
DREMLIB_SIZE_CHECK(offsetof(RecordFileEntry, start) == 100 && offsetof(RecordFileEntry, end) == 124 &&
                       offsetof(RecordFileEntry, fileSize) == 148 && offsetof(RecordFileEntry, flag) == 184 &&
                       offsetof(RecordFileEntry, fileType) == 185,
                   "RecordFileEntry fields");

typedef struct FindListItem {
    LONG unused;
    char fileName[64];
    LONG start[6];
    LONG end[6];
    DWORD fileSize;
    DWORD fileType;
} FindListItem;
DREMLIB_SIZE_CHECK(sizeof(FindListItem) == 124, "FindListItem");
DREMLIB_SIZE_CHECK(offsetof(FindListItem, start) == 68 && offsetof(FindListItem, fileType) == 120, "FindListItem fields");

typedef struct FindCondV40 {
    LONG channel;          // from 1
    LONG fileType;
    LONG value8;           // 0xFF
    LONG value12;
    BYTE reserved16[32];
    LONG start[6];
    LONG end[6];
    BYTE byte96;
    BYTE reserved97[67];
    LONG maxItems;         // list road
    LONG itemCount;        // list road, filled by the library
    FindListItem* items;   // list road
    BYTE reserved176[256];
} FindCondV40;
DREMLIB_SIZE_CHECK(!DREMLIB_PTR32 || sizeof(FindCondV40) == 432, "FindCondV40");
DREMLIB_SIZE_CHECK(!DREMLIB_PTR32 || offsetof(FindCondV40, items) == 172, "items");
DREMLIB_SIZE_CHECK(offsetof(FindCondV40, start) == 48 && offsetof(FindCondV40, end) == 72 &&
                       offsetof(FindCondV40, byte96) == 96 && offsetof(FindCondV40, maxItems) == 164 &&
                       offsetof(FindCondV40, itemCount) == 168,
                   "FindCondV40 fields");

// Result of DVR_FindNextFile: 20 bytes with file-type argument 0, else 24.
typedef struct FindFileItem {
    LONG channel;
    PackedDateTime start;  // month from 0, year from 1900
    PackedDateTime end;
    LONG extra;
} FindFileItem;
DREMLIB_SIZE_CHECK(sizeof(FindFileItem) == 24, "FindFileItem");
DREMLIB_SIZE_CHECK(offsetof(FindFileItem, start) == 4 && offsetof(FindFileItem, end) == 12, "FindFileItem fields");

typedef struct PlaybackCond {
    LONG channel;          // channel + 1, or a channel mask
    LONG start[6];
    LONG stop[6];
    BYTE reserved[64];
} PlaybackCond;
DREMLIB_SIZE_CHECK(sizeof(PlaybackCond) == 116, "PlaybackCond");
DREMLIB_SIZE_CHECK(offsetof(PlaybackCond, start) == 4 && offsetof(PlaybackCond, stop) == 28 &&
                       offsetof(PlaybackCond, reserved) == 52,
                   "PlaybackCond fields");

typedef struct PlaybackWindowList {
    HWND windows[16];
} PlaybackWindowList;
DREMLIB_SIZE_CHECK(!DREMLIB_PTR32 || sizeof(PlaybackWindowList) == 64, "PlaybackWindowList");

// PTZ cruise record of a DevType 1 channel.
typedef struct ORX_PTZCRUISE {
    DWORD reserved;
    DWORD entries[256];    // byte 0 preset (from 1), byte 1 dwell time
    DWORD count;
} ORX_PTZCRUISE;
DREMLIB_SIZE_CHECK(sizeof(ORX_PTZCRUISE) == 1032, "ORX_PTZCRUISE");
DREMLIB_SIZE_CHECK(offsetof(ORX_PTZCRUISE, count) == 1028, "ORX_PTZCRUISE fields");

typedef struct PtzCruiseQuery {
    DWORD code;            // DVR_CRUISE_QUERY
    DWORD channel;         // from 1
    ORX_PTZCRUISE cruise;
    BYTE reserved[DVR_PTZ_CRUISE_QUERY_SIZE - 1040];
} PtzCruiseQuery;
DREMLIB_SIZE_CHECK(sizeof(PtzCruiseQuery) == 4096, "PtzCruiseQuery");
DREMLIB_SIZE_CHECK(offsetof(PtzCruiseQuery, cruise) == 8, "PtzCruiseQuery fields");

typedef struct PtzExPoint {
    DWORD preset;
    BYTE dwell;
    BYTE zero[3];
} PtzExPoint;
DREMLIB_SIZE_CHECK(sizeof(PtzExPoint) == 8, "PtzExPoint");

// Last argument of DVR_PTZControl for the DevType 1 commands 31, 32, 33, 35.
typedef struct PtzExRequest {
    DWORD channel;         // from 1
    DWORD command;
    DWORD length;          // bytes of points that follow
    PtzExPoint points[256];
} PtzExRequest;
DREMLIB_SIZE_CHECK(sizeof(PtzExRequest) == 12 + 8 * 256, "PtzExRequest");

// Inside the 1024-byte cruise line table of DVR_GetCruise.
typedef struct CruiseLineHeader {
    DWORD lineNumber;
    DWORD pointCount;
    char name[36];         // UTF-8
    DWORD firstPoint;      // byte offset in the table
} CruiseLineHeader;
DREMLIB_SIZE_CHECK(sizeof(CruiseLineHeader) == 48, "CruiseLineHeader");
DREMLIB_SIZE_CHECK(offsetof(CruiseLineHeader, name) == 8 && offsetof(CruiseLineHeader, firstPoint) == 44,
                   "CruiseLineHeader fields");

typedef struct CruisePointRecord {
    BYTE preset;           // from 0
    BYTE speed;            // 1-8
    WORD dwell;
} CruisePointRecord;
DREMLIB_SIZE_CHECK(sizeof(CruisePointRecord) == 4, "CruisePointRecord");

// DVR_SetCruise takes 16 of these.
typedef struct CruisePointEntry {
    DWORD preset;          // from 0
    DWORD speed;
    DWORD dwell;
} CruisePointEntry;
DREMLIB_SIZE_CHECK(sizeof(CruisePointEntry) == 12, "CruisePointEntry");

// DVR_GetLoginUserInfo fills up to 16 of these.
typedef struct OnlineUserEntry {
    char userName[32];
    DWORD loginTime;       // seconds since 1970, UTC
    DWORD loginMode;       // nonzero local
    char address[144];
} OnlineUserEntry;
DREMLIB_SIZE_CHECK(sizeof(OnlineUserEntry) == 184, "OnlineUserEntry");
DREMLIB_SIZE_CHECK(offsetof(OnlineUserEntry, loginTime) == 32 && offsetof(OnlineUserEntry, address) == 40,
                   "OnlineUserEntry fields");

// ---------------------------------------------------------------------------
// Callbacks (stdcall).

// Message callback: command 0 carries AlarmEntry records, command 1 a
// SaveFailedEntry. May run on a thread of the library; returns 1 when handled.
typedef int (CALLBACK* DVR_MessageCallback)(LONG command, LONG loginId, char* buffer,
                                            DWORD length, void* user);
// LAN search: one call per answering device, then one with a null record.
typedef void (CALLBACK* DVR_SearchCallback)(SearchDeviceRecord* record, void* user);
// H.264-to-AVI progress: code 1 progress (percent), 2 done, 3 failed (a write
// failed or a unit is too large; the target is closed, the conversion still
// wants DVR_StopH264ToAvi). fileName is the target's name in code page 936.
typedef void (CALLBACK* DVR_AviConvertCallback)(WORD code, char* fileName, LONG nameLength,
                                                LONG percent, void* user);
// Decoded frame of a family-0 local file.
typedef void (CALLBACK* DVR_DisplayCallback)(LONG port, char* buffer, LONG size, LONG width,
                                             LONG height, LONG stamp, LONG type, LONG reserved);
// Draw callbacks of DVR_RigisterDrawFun. The form depends on the device type
// of the instance and on the window slot (last argument):
//  - DevType 0 (any slot), DevType 3 slot 0: DVR_DrawCallbackWordDc
//  - DevType 2, playback (slot 3), local family 2 (slot 4): DVR_DrawCallbackDcSize
//  - DevType 3, slot 2: DVR_DrawCallbackWordDcSize
typedef void (CALLBACK* DVR_DrawCallbackWordDc)(LONG player, HDC dc, void* user);
typedef void (CALLBACK* DVR_DrawCallbackDcSize)(HDC dc, LONG width, LONG height, void* user);
typedef int (CALLBACK* DVR_DrawCallbackWordDcSize)(LONG player, HDC dc, LONG width, LONG height,
                                                   void* user);
// Any of the three draw forms, cast; null removes the callback.
typedef void* DVR_DrawCallback;
// Decode callback (only ever cleared by the client).
typedef void* DVR_DecodeCallback;

// ---------------------------------------------------------------------------
// Library and connections.

DREMLIB_API BOOL WINAPI DVR_Init(const char* tutkServer1, const char* tutkServer2,
                                 const char* tutkServer3, const char* tutkServer4);
DREMLIB_API BOOL WINAPI DVR_Cleanup(void);
DREMLIB_API BOOL WINAPI DVR_SetDVRMessageCallBack(LONG mode, DVR_MessageCallback callback, void* user);
DREMLIB_API BOOL WINAPI DVR_SetAviFielType(LONG type);
DREMLIB_API LONG WINAPI DVR_GetInstance(LONG devType);
DREMLIB_API LONG WINAPI DVR_GetLastError(LONG instance);
DREMLIB_API LONG WINAPI DVR_Login(LONG instance, DvrLoginBlock* block);
DREMLIB_API BOOL WINAPI DVR_Logout(LONG instance, DvrLoginBlock* block);
DREMLIB_API BOOL WINAPI DVR_IsOnline(LONG instance, LONG loginId);
DREMLIB_API BOOL WINAPI DVR_GetDeviceInfo(LONG instance, LONG loginId, void* info);
DREMLIB_API DWORD WINAPI DVR_GetDvrVersion(LONG instance, LONG loginId);
DREMLIB_API LONG WINAPI DVR_SetupAlarmChan(LONG instance, LONG loginId);
DREMLIB_API BOOL WINAPI DVR_CloseAlarmChan(LONG instance, LONG loginId);
DREMLIB_API BOOL WINAPI DVR_SearchDevice(LONG mode, DVR_SearchCallback callback, void* user);

// Configuration. Enter answers 0 when opened, -1..-4 when refused.
DREMLIB_API LONG WINAPI DVR_EnterDVRConfig(LONG instance, LONG loginId);
DREMLIB_API BOOL WINAPI DVR_ExitDVRConfig(LONG instance, LONG loginId);
// 0 failure; 101 the device holds the record in another size.
DREMLIB_API LONG WINAPI DVR_GetDVRConfig(LONG instance, LONG loginId, DWORD command, LONG channel,
                                         void* buffer, DWORD size, DWORD* returned);
DREMLIB_API LONG WINAPI DVR_SetDVRConfig(LONG instance, LONG loginId, DWORD command, LONG channel,
                                         void* buffer, DWORD size);
DREMLIB_API BOOL WINAPI DVR_GetDeviceAbility(LONG instance, LONG loginId, DWORD ability, void* input,
                                             DWORD inputSize, void* output, DWORD outputSize);
DREMLIB_API BOOL WINAPI DVR_GetDDNServiceAbility(LONG instance, LONG loginId, void* providers);
DREMLIB_API BOOL WINAPI DVR_GetLoginUserInfo(LONG instance, LONG loginId, LONG* count,
                                             OnlineUserEntry* users);
DREMLIB_API BOOL WINAPI DVR_GetPTZProtocol(LONG instance, LONG loginId, void* protocols);
// -1 failure.
DREMLIB_API LONG WINAPI DVR_FormatDisk(LONG instance, LONG loginId, LONG disk);
DREMLIB_API BOOL WINAPI DVR_RebootDVR(LONG instance, LONG loginId);
DREMLIB_API LONG WINAPI DVR_TestNetWork(LONG instance, LONG loginId, LONG type, void* data, LONG length);
DREMLIB_API LONG WINAPI DVR_SyncTimeWithNtp(LONG instance, LONG loginId, const char* server);
DREMLIB_API BOOL WINAPI DVR_StartTestNetSpeed(LONG instance, LONG loginId);
DREMLIB_API LONG WINAPI DVR_RecvDataForSpeed(LONG instance, LONG loginId, LONGLONG* firstStamp,
                                             LONGLONG* lastStamp);
DREMLIB_API BOOL WINAPI DVR_StopTestNetSpeed(LONG instance, LONG loginId);
DREMLIB_API BOOL WINAPI DVR_TestDVR(LONG instance, LONG loginId, LONG mode, void* buffer, LONG size);
// 0 when the mail was sent.
DREMLIB_API LONG WINAPI DVR_RequestEmailTest(LONG instance, LONG loginId);
DREMLIB_API LONG WINAPI DVR_Upgrade(LONG instance, LONG loginId, const char* path);
// 100 complete, -1 failed, else percent.
DREMLIB_API LONG WINAPI DVR_GetUpgradeProgress(LONG instance, LONG upgrade);
DREMLIB_API BOOL WINAPI DVR_CloseUpgradeHandle(LONG instance, LONG upgrade);

// Picture adjustments; handle is the login id (DevType 0-2) or live player (3).
DREMLIB_API BOOL WINAPI DVR_GetVideoEffect(LONG instance, LONG handle, LONG channel, LONG* brightness,
                                           LONG* contrast, LONG* saturation, LONG* hue);
DREMLIB_API BOOL WINAPI DVR_SetVideoEffect(LONG instance, LONG handle, LONG channel, LONG brightness,
                                           LONG contrast, LONG saturation, LONG hue);
DREMLIB_API BOOL WINAPI DVR_GetDefaultVideoEffect(LONG instance, LONG handle, LONG* brightness,
                                                  LONG* contrast, LONG* saturation, LONG* hue);
DREMLIB_API BOOL WINAPI DVR_GetVideoEffect_V2(LONG instance, LONG loginId, LONG channel, LONG* brightness,
                                              LONG* contrast, LONG* saturation, LONG* hue);
DREMLIB_API BOOL WINAPI DVR_SetVideoEffect_V2(LONG instance, LONG loginId, LONG channel, LONG brightness,
                                              LONG contrast, LONG saturation, LONG hue);

// ---------------------------------------------------------------------------
// Live video and audio.

// Asynchronous: WM_REALPLAY_RESULT follows at notifyWnd.
DREMLIB_API LONG WINAPI DVR_RealPlay(LONG instance, LONG loginId, LONG channel, HWND videoWnd,
                                     HWND notifyWnd, DWORD stream, LONG mode, LONG last);
DREMLIB_API BOOL WINAPI DVR_StopRealPlay(LONG instance, LONG player, LONG loginId);
DREMLIB_API BOOL WINAPI DVR_PlayRealStream(LONG instance, LONG player);
DREMLIB_API BOOL WINAPI DVR_InsertPlayWnd(LONG instance, LONG player, HWND videoWnd, LONG add, LONG slot);
DREMLIB_API LONG WINAPI DVR_GetPlayWndCount(LONG instance, LONG player);
DREMLIB_API BOOL WINAPI DVR_RigisterDrawFun(LONG instance, LONG player, DVR_DrawCallback callback,
                                            LONG channelMask, LONG reserved, void* user, LONG slot);
DREMLIB_API LONG WINAPI DVR_GetRealPlayerIndex(LONG instance, LONG player);
DREMLIB_API BOOL WINAPI DVR_ChangeCodeStream(LONG instance, LONG loginId, LONG channel, LONG mainStream);
DREMLIB_API BOOL WINAPI DVR_CapturePicture(LONG instance, LONG player, const char* path);
// 1 = recording started.
DREMLIB_API LONG WINAPI DVR_SaveRealData(LONG instance, LONG player, const char* path, LONG a, LONG b,
                                         LONG c);
DREMLIB_API BOOL WINAPI DVR_StopSaveRealData(LONG instance, LONG player, LONG a, LONG b, LONG c);
DREMLIB_API ULONGLONG WINAPI DVR_GetLiveBitRate(LONG instance, LONG player);
DREMLIB_API BOOL WINAPI DVR_GetPictureSize(LONG instance, LONG player, LONG channel, LONG* width,
                                           LONG* height, LONG mode);
DREMLIB_API BOOL WINAPI DVR_SetDisplayRegion(LONG instance, LONG player, LONG channel, LONG reserved,
                                             RECT* region, HWND videoWnd, LONG show, LONG mode);
DREMLIB_API BOOL WINAPI DVR_SetDisplayType(LONG instance, LONG player, LONG type, LONG reserved);
DREMLIB_API BOOL WINAPI DVR_OpenAudioStream(LONG instance, LONG handle, LONG* word);
DREMLIB_API BOOL WINAPI DVR_CloseAudioStream(LONG instance, LONG handle);
DREMLIB_API BOOL WINAPI DVR_PlayRealAudio(LONG instance, LONG loginId, LONG audio, LONG channel);
DREMLIB_API BOOL WINAPI DVR_StopRealAudio(LONG instance, LONG audio);
DREMLIB_API BOOL WINAPI DVR_GetRealBiAudio(LONG instance, LONG player, BYTE* hasAudio);
DREMLIB_API BOOL WINAPI DVR_SetAudioVolume(LONG instance, LONG handle, LONG volume);
DREMLIB_API BOOL WINAPI DVR_StartPlayAudio(LONG instance, LONG handle, LONG channel, LONG mode);
DREMLIB_API BOOL WINAPI DVR_StopPlayAudio(LONG instance, LONG handle, LONG channel, LONG mode);
DREMLIB_API BOOL WINAPI DVR_SetPlayVolume_s(LONG instance, LONG handle, LONG volume, LONG mode, LONG last);
DREMLIB_API LONG WINAPI DVR_StartTalk(LONG instance, LONG loginId, LONG deviceMode);
DREMLIB_API BOOL WINAPI DVR_StopTalk(LONG instance, LONG talk);

// PTZ. link is the login id, or the live player for DevType 3.
DREMLIB_API BOOL WINAPI DVR_PTZControl(LONG instance, LONG link, LONG channel, LONG command, LONG stop,
                                       LONG_PTR parameter);
DREMLIB_API BOOL WINAPI DVR_PTZGetCruise(LONG instance, LONG loginId, PtzCruiseQuery* query);
DREMLIB_API BOOL WINAPI DVR_PTZStartCruise(LONG instance, LONG loginId, LONG channel, LONG command,
                                           LONG line);
DREMLIB_API LONG WINAPI DVR_GetCruise(LONG instance, LONG loginId, LONG channel, LONG* lineCount,
                                      void* table);
DREMLIB_API LONG WINAPI DVR_SetCruise(LONG instance, LONG loginId, LONG channel, LONG line,
                                      CruisePointEntry* points, LONG pointCount, const char* name);
DREMLIB_API LONG WINAPI DVR_DeleteCruise(LONG instance, LONG loginId, LONG channel, LONG line);

// ---------------------------------------------------------------------------
// Record search, remote playback and download.

// V40 road: a find handle, negative on failure; list road: nonzero on success.
DREMLIB_API LONG WINAPI DVR_FindFile_V40(LONG instance, LONG loginId, FindCondV40* cond);
// 1000 one file, 1002 still searching, else no more.
DREMLIB_API LONG WINAPI DVR_FindNextFile_V30(LONG instance, LONG find, RecordFileEntry* entry);
DREMLIB_API BOOL WINAPI DVR_FindClose_V30(LONG instance, LONG find);
DREMLIB_API LONG WINAPI DVR_FindFile(LONG instance, LONG loginId, DWORD channelMask, PackedDateTime* start,
                                     PackedDateTime* end, LONG fileType);
DREMLIB_API BOOL WINAPI DVR_FindNextFile(LONG instance, LONG find, FindFileItem* item, LONG fileType);
DREMLIB_API BOOL WINAPI DVR_FindFileClose(LONG instance, LONG find, LONG fileType);
DREMLIB_API BOOL WINAPI DVR_DumpOpen(LONG instance, LONG loginId, RecordFileEntry* entry, const char* path,
                                     LONG startTime, LONG endTime, DWORD channelMask, LONG reserved);
DREMLIB_API LONG WINAPI DVR_GetFileByTime(LONG instance, LONG loginId, LONG channel, PackedDateTime* start,
                                          PackedDateTime* end, const char* path, LONG flag);
// 0 not started, 1-99 percent, 100 finished, anything else failed.
DREMLIB_API LONG WINAPI DVR_GetDownloadPos(LONG instance, LONG transfer);
DREMLIB_API BOOL WINAPI DVR_StopGetFile(LONG instance, LONG transfer);
DREMLIB_API BOOL WINAPI DVR_SetResumeDownload(LONG instance, LONG transfer);
DREMLIB_API LONG WINAPI DVR_PlayBackByTime_V40(LONG instance, LONG loginId, PlaybackWindowList* windows,
                                               PlaybackCond* cond, LONG_PTR fifth, LONG sixth);
DREMLIB_API BOOL WINAPI DVR_SetRemotePlayChannel(LONG instance, LONG playback, DWORD channelMask);
DREMLIB_API LONG WINAPI DVR_PlayBackControl(LONG instance, LONG playback, LONG code, LONG_PTR value);
DREMLIB_API BOOL WINAPI DVR_StopPlayBack(LONG instance, LONG playback, HWND notifyWnd);
DREMLIB_API LONG WINAPI DVR_GetPlayBackPlayerIndex(LONG instance, LONG playback);
DREMLIB_API BOOL WINAPI DVR_SetDecCallBack(LONG instance, LONG playerIndex, DVR_DecodeCallback callback);
DREMLIB_API BOOL WINAPI DVR_RefreshPlay(LONG instance, LONG playback);
// DevType 2, 3: PackedDateTime; DevType 0, 1: six LONGs.
DREMLIB_API BOOL WINAPI DVR_GetPlayBackOsdTime(LONG instance, LONG playback, void* time);
DREMLIB_API BOOL WINAPI DVR_PlayIsEnd(LONG instance, LONG playback);
DREMLIB_API BOOL WINAPI DVR_PlayBackCaptureFile(LONG instance, LONG playback, LONG channel, const char* path);
DREMLIB_API ULONGLONG WINAPI DVR_GetpPlaybackBitRate(LONG instance, LONG playback, LONG channel);

// H.264 to AVI.
DREMLIB_API BOOL WINAPI DVR_H264ToAvi(LONG mode, LONG* convert, const char* source,
                                      DVR_AviConvertCallback callback, void* user, const char* target);
DREMLIB_API BOOL WINAPI DVR_StopH264ToAvi(LONG mode, LONG convert);

// ---------------------------------------------------------------------------
// Local file playback (family = the instance's device type).

DREMLIB_API BOOL WINAPI DVR_OpenLocalPlay(LONG family, LONG port, const char* path, HWND* windows,
                                          LONG windowCount, LONG* handle, DWORD* channelMask);
DREMLIB_API LONG WINAPI DVR_GetFileTime(LONG instance, LONG handle, LONG* start, LONG* end);
DREMLIB_API LONG WINAPI DVR_GetPlayFileIFrameCount(LONG instance, LONG handle);
DREMLIB_API BOOL WINAPI DVR_SetDisplayCallBack(LONG instance, LONG port, DVR_DisplayCallback callback);
DREMLIB_API BOOL WINAPI DVR_SetLocalPlayChannel(LONG instance, LONG handle, DWORD channelMask);
DREMLIB_API BOOL WINAPI DVR_LocalPlayControl(LONG instance, LONG handle, HWND videoWnd, HWND notifyWnd,
                                             UINT notifyMessage, LONG code);
DREMLIB_API BOOL WINAPI DVR_SetBackwardFlag(LONG instance, LONG handle, LONG backward);
DREMLIB_API BOOL WINAPI DVR_SetPlayMode(LONG instance, LONG handle, LONG speed, LONG reserved);
DREMLIB_API BOOL WINAPI DVR_CloseLocalPlay(LONG instance, LONG handle);
DREMLIB_API LONG WINAPI DVR_GetPlayedTime(LONG instance, LONG handle);
DREMLIB_API float WINAPI DVR_GetPlayPos(LONG instance, LONG handle, LONG start, LONG end);
DREMLIB_API BOOL WINAPI DVR_SetPlayedTime(LONG instance, LONG handle, LONG time);
DREMLIB_API LONG WINAPI DVR_GetPlayFileCurrentIFrameNo(LONG instance, LONG handle);
DREMLIB_API BOOL WINAPI DVR_SetPlayFileCurrentIFrameNo(LONG instance, LONG handle, LONG frame);
// Arguments 2-5 and 7 of the display callback, unchanged.
DREMLIB_API BOOL WINAPI DVR_ConvertToBmpFile(LONG instance, char* buffer, LONG size, LONG width,
                                             LONG height, LONG type, const char* path);

// ---------------------------------------------------------------------------
// Control entry of the simulating build, for tests. command is a JSON object
// (see platform/dremlib/README.md); the reply (UTF-8, zero-terminated, cut to
// replySize) is a JSON object. Returns the reply's full length, or -1 when the
// command is refused (the reply then holds {"error": ...}).
DREMLIB_API LONG WINAPI DremlibSimControl(const char* command, char* reply, LONG replySize);

#ifdef __cplusplus
}
#endif
