// Sorvik.dll's interface for callers: the login record, the device and play handles, the
// device event message, the alarm callback, the last-error codes and every export (stdcall).
// Exports may be called from any thread. DVS_Login runs a login thread per DvsLoginInfo that
// posts WM_DEVICE_EVENT to the caller's window; the alarm callback runs on the device's
// receive thread. The caller owns DvsLoginInfo for the whole login; the library owns the
// handles it returns until the matching close or DVS_Logout.
#pragma once
#include <windows.h>

#include <stdint.h>

#define WM_DEVICE_EVENT (WM_USER + 700)  // posted; wParam event code, lParam the DvsLoginInfo

// Device events (wParam of WM_DEVICE_EVENT); failures carry the last-error code.
enum DvsDeviceEvent { DVS_EVENT_ATTEMPT = 200, DVS_EVENT_ACCEPTED = 201, DVS_EVENT_LOST = 203 };

// The most items DVS_QueryRecordFile writes into the caller's array.
#define DVS_MAX_RECORD_FILES 163

// Last-error codes (DVS_GetLastError).
enum DvsError {
    DVS_OK = 0,
    DVS_ERR_CREATE = 1,    // object not created; reply of another type; refusal 1; channel above count
    DVS_ERR_HANDLE = 3,    // null handle, or no device object
    DVS_ERR_ARGUMENT = 4,  // required pointer null; unknown code or command
    DVS_ERR_CONNECT = 7,   // no connection; no device information; request failed
    DVS_ERR_TIMEOUT = 8,
    DVS_ERR_REFUSED4 = 9,
    DVS_ERR_REFUSED5 = 10,
    DVS_ERR_REFUSED6 = 11,
    DVS_ERR_REFUSED2 = 13,
    DVS_ERR_STREAM = 16,
    DVS_ERR_REMOTE_PLAY = 18,
    DVS_ERR_WINSOCK = 21,
    DVS_ERR_SEND = 22,
    DVS_ERR_REPLY = 23,
};

#pragma pack(push, 4)
typedef struct DvsLoginInfo {
    char address[64];  // dotted IPv4 text
    uint16_t port;     // command port
    uint16_t unused;
    char user[32];      // first 8 bytes go to the device
    char password[32];  // first 8 bytes go to the device
    HWND notifyWindow;  // receives WM_DEVICE_EVENT
    uint32_t reserved;
    int32_t run;                     // nonzero while the login should run; DVS_Logout clears it
    struct DvsDeviceHandle* handle;  // written at the first accepted login
    HANDLE* stopEvent;               // signalled when the login thread ends
} DvsLoginInfo;

typedef struct DvsDeviceHandle {
    char address[64];
    uint32_t IDCode;
    uint32_t linkWord;
    void* device;         // null while there is no connected device
    uint32_t streamType;  // 0 main, 1 sub
    void* streams[16];
    uint32_t streamCount;
} DvsDeviceHandle;

typedef struct DvsPlayHandle {
    uint32_t kind;  // 1 device recording, 2 local file
    void* player;
    char fileName[64];
} DvsPlayHandle;

typedef struct DvsAlarmReport {
    uint32_t length;  // 16
    uint32_t type;    // alarm input: its type - 1; alarm output: 25
    uint32_t channel;
    uint32_t state;
} DvsAlarmReport;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(DvsAlarmReport) == 16, "DvsAlarmReport is 16 bytes");
static_assert(sizeof(DvsPlayHandle) == 68 + sizeof(void*), "DvsPlayHandle layout");
#if !defined(_WIN64)
static_assert(sizeof(DvsLoginInfo) == 152, "DvsLoginInfo is 152 bytes in the 32-bit build");
static_assert(sizeof(DvsDeviceHandle) == 148, "DvsDeviceHandle layout");
#endif
#endif

// type, first value (the DvsDeviceHandle), report, 16, "a.b.c.d", command port, user value.
typedef void(CALLBACK* DvsAlarmCallback)(int32_t type, uintptr_t handle, DvsAlarmReport* report, uint32_t length,
                                         char* address, uint16_t port, uintptr_t user);

#ifdef __cplusplus
extern "C" {
#endif

#define DVS_API __declspec(dllimport) WINAPI
#ifdef SORVIK_BUILD
#undef DVS_API
#define DVS_API WINAPI
#endif

typedef struct DvsDeviceHandle* DVS_HANDLE;
typedef void* DVS_STREAM;  // live stream or live audio stream
typedef struct DvsPlayHandle* DVS_PLAY;

BOOL DVS_API DVS_Init(void);
void DVS_API DVS_Cleanup(void);
int DVS_API DVS_GetLastError(void);
DWORD DVS_API DVS_GetSDKVersion(void);
void DVS_API DVS_SetConnectTime(DWORD timeoutMs, DWORD ignored);
// A change of the callback, like DVS_StopListen, returns once no alarm runs the old one (at once
// when called from a callback). The callback therefore must not send a message to, or wait for,
// a thread that changes it or stops listening.
void DVS_API DVS_SetDVRMessCallBack(DvsAlarmCallback callback, uintptr_t user);
BOOL DVS_API DVS_Login(DvsLoginInfo* info);
BOOL DVS_API DVS_Logout(DvsLoginInfo* info);
BOOL DVS_API DVS_IsOnline(DVS_HANDLE h);
BOOL DVS_API DVS_StartListen(DVS_HANDLE h);
BOOL DVS_API DVS_StopListen(DVS_HANDLE h);
BOOL DVS_API DVS_GetDeviceInfo(DVS_HANDLE h, void* info420);
DWORD DVS_API DVS_GetDvrVersion(DVS_HANDLE h);
BOOL DVS_API DVS_ChnnlNameChanged(DVS_HANDLE h);
int DVS_API DVS_SetFluenceFirst(DVS_HANDLE h);
BOOL DVS_API DVS_SetStreamType(DVS_HANDLE h, DWORD type);
BOOL DVS_API DVS_OpenRealStream(DVS_HANDLE h, DWORD channel, HWND window, DVS_STREAM* stream);
BOOL DVS_API DVS_CloseRealStream(DVS_STREAM stream, DVS_HANDLE h);
BOOL DVS_API DVS_PlayRealStream(DVS_STREAM stream, DWORD ignored);
BOOL DVS_API DVS_StopRealStream(DVS_STREAM stream);
// The text shown in the middle of a live picture, as a string object passed by value: one
// pointer to zero-terminated wide text. The library reads it during the call and keeps nothing;
// releasing the caller's copy is the caller's business.
typedef struct DvsWideText {
    const wchar_t* text;
} DvsWideText;
void DVS_API SetVideoLoss(DVS_STREAM stream, DvsWideText text);
int DVS_API DVS_SetChName(DVS_STREAM stream, const char* name);
DWORD DVS_API DVS_GetRealChnnl(DVS_STREAM stream);
BOOL DVS_API DVS_GetRealBiAudio(DVS_STREAM stream, BYTE* audio);
BOOL DVS_API DVS_SaveRealDataStart(DVS_STREAM stream, const char* path);
BOOL DVS_API DVS_SaveRealDataStop(DVS_STREAM stream);
BOOL DVS_API DVS_RealCapBmp(DVS_STREAM stream, const char* path);
BOOL DVS_API DVS_OpenAudioStream(DVS_HANDLE h, DWORD ignored1, DWORD ignored2, DVS_STREAM* audio);
BOOL DVS_API DVS_CloseAudioStream(DVS_STREAM audio);
BOOL DVS_API DVS_PlayRealAudio(DVS_HANDLE h, DVS_STREAM audio, DWORD channel);
BOOL DVS_API DVS_StopRealAudio(DVS_STREAM audio);
BOOL DVS_API DVS_SetAudioVolume(DVS_STREAM audio, DWORD volume);
BOOL DVS_API DVS_SpeechStart(DVS_HANDLE h);
void DVS_API DVS_SpeechStop(DVS_HANDLE h);
BOOL DVS_API DVS_IsOnSpeech(DVS_HANDLE h);
BOOL DVS_API DVS_PTZControl(DVS_HANDLE h, DWORD channel, DWORD command, DWORD value);
BOOL DVS_API DVS_PTZCruise(DVS_HANDLE h, void* cruise1032);
// result: u32[2] untouched, u32 item count, pointer to the caller's array of 124-byte items,
// which needs room for DVS_MAX_RECORD_FILES items (the files of one day).
BOOL DVS_API DVS_QueryRecordFile(DVS_HANDLE h, DWORD y1, DWORD mo1, DWORD d1, DWORD h1, DWORD mi1, DWORD s1, DWORD y2,
                                 DWORD mo2, DWORD d2, DWORD h2, DWORD mi2, DWORD s2, DWORD type, void* result);
BOOL DVS_API DVS_GetRemoteFileInfo(DVS_HANDLE h, void* file);
// A remote play lasts as long as the device connection it was opened on: after a loss its calls
// fail with error 3 until it is closed; DVS_Logout frees it.
BOOL DVS_API DVS_OpenRemotePlay(DVS_HANDLE h, void* file, HWND* windows, DWORD* channelMask, DWORD windowCount,
                                DVS_PLAY* play);
BOOL DVS_API DVS_CloseRemotePlay(DVS_PLAY play);
BOOL DVS_API DVS_SetRemotePlayChannel(DVS_PLAY play, DWORD channel);
BOOL DVS_API DVS_RemotePlayControl(DVS_PLAY play, DWORD code);
BOOL DVS_API DVS_GetRemotePlayTime(DVS_PLAY play, DWORD* dateTime6);
BOOL DVS_API DVS_StartRemotePlayAudio(DVS_PLAY play, DWORD channel);
BOOL DVS_API DVS_StopRemotePlayAudio(DVS_PLAY play);
BOOL DVS_API DVS_SetRemoteAudioVolume(DVS_PLAY play, DWORD volume);
BOOL DVS_API DVS_SeekRemotePlay(DVS_PLAY play, DWORD mode, DWORD seconds, DWORD ignored);
BOOL DVS_API DVS_DumpOpen(DVS_HANDLE h, void* file, const char* target, DWORD word1, DWORD word2, DWORD channelMask,
                          DWORD selfPlaying, DWORD systemFolder);
void DVS_API DVS_DumpClose(DVS_HANDLE h);
// The download's MiB so far, 65535 once it finished, or -1 with the last error telling why:
// DVS_ERR_CONNECT the download failed (until DVS_DumpClose), DVS_OK none is open, DVS_ERR_HANDLE
// no device behind the handle.
int DVS_API DVS_DumpProgress(DVS_HANDLE h);
BOOL DVS_API DVS_OpenLocalPlay(const char* path, HWND* windows, DWORD windowCount, DVS_PLAY* play, DWORD* channelMask);
BOOL DVS_API DVS_CloseLocalPlay(DVS_PLAY play);
BOOL DVS_API DVS_GetDuration(DVS_PLAY play, int32_t* begin, int32_t* end);
BOOL DVS_API DVS_SetLocalPlayChannel(DVS_PLAY play, DWORD channelMask);
BOOL DVS_API DVS_LocalPlayControl(DVS_PLAY play, DWORD code);
BOOL DVS_API DVS_GetLocalPlayCurTime(DVS_PLAY play, int32_t* time);
BOOL DVS_API DVS_StartLocalPlayAudio(DVS_PLAY play, DWORD channel);
BOOL DVS_API DVS_StopLocalPlayAudio(DVS_PLAY play);
BOOL DVS_API DVS_SetLocalAudioVolume(DVS_PLAY play, DWORD volume);
BOOL DVS_API DVS_SeekLocalPlay(DVS_PLAY play, DWORD mode, DWORD time, DWORD ignored);
BOOL DVS_API DVS_PlayIsEnd(DVS_PLAY play);
BOOL DVS_API DVS_CapturePicture(DVS_PLAY play, DWORD channel, const char* path);
BOOL DVS_API DVS_GetPictureSize(void* playOrStream, DWORD channel, DWORD* width, DWORD* height);
// region: a RECT's address, a pointer-sized word (a DWORD in the 32-bit build).
BOOL DVS_API DVS_SetDisplayRegion(void* playOrStream, DWORD channel, DWORD a, DWORD_PTR region, DWORD c, DWORD enable);
BOOL DVS_API DVS_SetImageInfo(void* playOrStream, DWORD channel, void* settings);
BOOL DVS_API DVS_GetUserNetRight(DVS_HANDLE h, void* rights16);
int DVS_API DVS_GetLinkNum(DVS_HANDLE h, DWORD* count);
int DVS_API DVS_RequestEmailTest(DVS_HANDLE h);
int DVS_API DVS_SetAlarmIn(DVS_HANDLE h, DWORD channel, DWORD state);
int DVS_API DVS_SetAlarmOut(DVS_HANDLE h, DWORD channel, DWORD state);
BOOL DVS_API DVS_DVRControl(DVS_HANDLE h, DWORD code, DWORD ignored);
DWORD DVS_API ORX_GetConfig(DVS_HANDLE h, DWORD command, void* buffer, DWORD size, DWORD ignored);
BOOL DVS_API ORX_SetConfig(DVS_HANDLE h, DWORD command, const void* record, DWORD size);
BOOL DVS_API ORX_GetConfig_CheckCruise_Ex(DVS_HANDLE h, void* buffer1040);

#ifdef __cplusplus
}
#endif
