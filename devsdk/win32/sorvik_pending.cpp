// Exports whose operations are not built yet: each checks its handle as every export does and
// answers its failure value. Streams and players are never handed out yet, so any stream or
// play handle is unknown and counts as null.
#define SORVIK_BUILD
#include <afxwin.h>

#include "sorvik.h"
#include "sorvik_internal.h"

using sorvik_dll::DeviceCheck;
using sorvik_dll::SetLastErrorCode;

// Switches MFC to this DLL's module state until the export returns. SetVideoLoss, which has an
// empty body, is the one export here that goes without it.
#define MODULE_STATE AFX_MANAGE_STATE(AfxGetStaticModuleState())

namespace {

// A stream or play handle this library handed out; none yet.
bool Known(const void*) { return false; }

// The answer's type follows the failure argument, which is why DVS_GetRealChnnl passes DWORD(0)
// and not a plain 0. Since Known is false for every pointer, a call here ends with DVS_ERR_HANDLE
// as the last error. Were Known to accept a pointer, the failure value would still be returned,
// but the last error would stay untouched.
template <typename T>
T NullObject(const void* p, T failure) {
    if (!Known(p)) SetLastErrorCode(DVS_ERR_HANDLE);
    return failure;
}

}  // namespace

extern "C" {

BOOL WINAPI DVS_OpenRealStream(DVS_HANDLE h, DWORD, HWND, DVS_STREAM* stream) {
    MODULE_STATE;
    // Cleared before the handle is checked, so the caller finds null in the slot on every failure
    // path.
    if (stream) *stream = nullptr;
    if (DeviceCheck(h, false) == 0) return FALSE;
    SetLastErrorCode(DVS_ERR_STREAM);
    return FALSE;
}
BOOL WINAPI DVS_CloseRealStream(DVS_STREAM s, DVS_HANDLE) { MODULE_STATE; return NullObject(s, FALSE); }
BOOL WINAPI DVS_PlayRealStream(DVS_STREAM s, DWORD) { MODULE_STATE; return NullObject(s, FALSE); }
BOOL WINAPI DVS_StopRealStream(DVS_STREAM s) { MODULE_STATE; return NullObject(s, FALSE); }
// Returns nothing and touches no state, not even the last error, so a caller cannot tell an
// unknown stream from a known one.
void WINAPI SetVideoLoss(DVS_STREAM, const wchar_t*) {}
// 3 is the null-handle code that CodeCall also answers; FALSE would be 0, which reads as success
// in exports that return codes.
int WINAPI DVS_SetChName(DVS_STREAM s, const char*) { MODULE_STATE; return NullObject(s, 3); }
DWORD WINAPI DVS_GetRealChnnl(DVS_STREAM s) { MODULE_STATE; return NullObject(s, DWORD(0)); }
BOOL WINAPI DVS_GetRealBiAudio(DVS_STREAM s, BYTE*) { MODULE_STATE; return NullObject(s, FALSE); }
BOOL WINAPI DVS_SaveRealDataStart(DVS_STREAM s, const char*) { MODULE_STATE; return NullObject(s, FALSE); }
BOOL WINAPI DVS_SaveRealDataStop(DVS_STREAM s) { MODULE_STATE; return NullObject(s, FALSE); }
BOOL WINAPI DVS_RealCapBmp(DVS_STREAM s, const char*) { MODULE_STATE; return NullObject(s, FALSE); }

BOOL WINAPI DVS_OpenAudioStream(DVS_HANDLE h, DWORD, DWORD, DVS_STREAM* audio) {
    MODULE_STATE;
    if (DeviceCheck(h, false) == 0) return FALSE;
    // The handle is checked first, so a filled slot does not hide a bad handle. With a handle that
    // passes, a non-null slot answers TRUE and leaves the last error alone; a null slot pointer
    // and an empty slot both end in DVS_ERR_STREAM.
    if (audio && *audio) return TRUE;
    SetLastErrorCode(DVS_ERR_STREAM);
    return FALSE;
}
BOOL WINAPI DVS_CloseAudioStream(DVS_STREAM a) { MODULE_STATE; return NullObject(a, FALSE); }
BOOL WINAPI DVS_PlayRealAudio(DVS_HANDLE h, DVS_STREAM a, DWORD) {
    MODULE_STATE;
    // The device handle is judged before the stream; only when it passes does the stream pointer
    // decide the last error.
    if (DeviceCheck(h, true) == 0) return FALSE;
    return NullObject(a, FALSE);
}
// The stream is not looked at, so unlike the close above this leaves the last error as it was; the
// volume call below does the same.
BOOL WINAPI DVS_StopRealAudio(DVS_STREAM) { MODULE_STATE; return FALSE; }
BOOL WINAPI DVS_SetAudioVolume(DVS_STREAM, DWORD) { MODULE_STATE; return FALSE; }

BOOL WINAPI DVS_SpeechStart(DVS_HANDLE h) {
    MODULE_STATE;
    // The result is dropped because the answer is FALSE either way; the call matters only for what
    // the check itself records.
    DeviceCheck(h, true);
    return FALSE;
}
void WINAPI DVS_SpeechStop(DVS_HANDLE h) {
    MODULE_STATE;
    DeviceCheck(h, true);
}
BOOL WINAPI DVS_IsOnSpeech(DVS_HANDLE h) {
    MODULE_STATE;
    DeviceCheck(h, true);
    return FALSE;
}
BOOL WINAPI DVS_PTZCruise(DVS_HANDLE h, void*) {
    MODULE_STATE;
    DeviceCheck(h, true);
    return FALSE;
}

BOOL WINAPI DVS_QueryRecordFile(DVS_HANDLE h, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                DWORD, DWORD, DWORD, void* result) {
    MODULE_STATE;
    if (DeviceCheck(h, true) == 0) return FALSE;
    // The result pointer is judged only after the handle has passed. A null one is the caller's
    // mistake, while a good one gets the error of a search that could not reach the device.
    SetLastErrorCode(result ? DVS_ERR_CONNECT : DVS_ERR_ARGUMENT);
    return FALSE;
}
BOOL WINAPI DVS_GetRemoteFileInfo(DVS_HANDLE h, void*) {
    MODULE_STATE;
    DeviceCheck(h, true);
    return FALSE;
}
BOOL WINAPI DVS_OpenRemotePlay(DVS_HANDLE h, void*, HWND* windows, DWORD*, DWORD, DVS_PLAY* play) {
    MODULE_STATE;
    // As with the live stream, the slot is emptied first, so a bad handle or missing windows
    // cannot leave an old play pointer in it.
    if (play) *play = nullptr;
    if (DeviceCheck(h, true) == 0) return FALSE;
    SetLastErrorCode(windows ? DVS_ERR_CONNECT : DVS_ERR_ARGUMENT);
    return FALSE;
}
BOOL WINAPI DVS_CloseRemotePlay(DVS_PLAY p) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_SetRemotePlayChannel(DVS_PLAY p, DWORD) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_RemotePlayControl(DVS_PLAY p, DWORD) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_GetRemotePlayTime(DVS_PLAY p, DWORD*) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_StartRemotePlayAudio(DVS_PLAY p, DWORD) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_StopRemotePlayAudio(DVS_PLAY p) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_SetRemoteAudioVolume(DVS_PLAY p, DWORD) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_SeekRemotePlay(DVS_PLAY p, DWORD, DWORD, DWORD) { MODULE_STATE; return NullObject(p, FALSE); }

BOOL WINAPI DVS_DumpOpen(DVS_HANDLE h, void*, const char*, DWORD, DWORD, DWORD, DWORD, DWORD) {
    MODULE_STATE;
    DeviceCheck(h, true);
    return FALSE;
}
void WINAPI DVS_DumpClose(DVS_HANDLE h) {
    MODULE_STATE;
    DeviceCheck(h, true);
}
int WINAPI DVS_DumpProgress(DVS_HANDLE h) {
    MODULE_STATE;
    DeviceCheck(h, true);
    // -1 comes back for good and bad handles alike, so the value alone does not tell them apart.
    return -1;
}

BOOL WINAPI DVS_OpenLocalPlay(const char*, HWND* windows, DWORD, DVS_PLAY* play, DWORD*) {
    MODULE_STATE;
    if (play) *play = nullptr;
    // There is no device handle to check for a local file, so the windows argument alone picks the
    // error. The play slot has already been emptied by then.
    SetLastErrorCode(windows ? DVS_ERR_CREATE : DVS_ERR_ARGUMENT);
    return FALSE;
}
BOOL WINAPI DVS_CloseLocalPlay(DVS_PLAY p) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_GetDuration(DVS_PLAY p, int32_t*, int32_t*) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_SetLocalPlayChannel(DVS_PLAY p, DWORD) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_LocalPlayControl(DVS_PLAY p, DWORD) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_GetLocalPlayCurTime(DVS_PLAY p, int32_t*) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_StartLocalPlayAudio(DVS_PLAY p, DWORD) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_StopLocalPlayAudio(DVS_PLAY p) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_SetLocalAudioVolume(DVS_PLAY p, DWORD) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_SeekLocalPlay(DVS_PLAY p, DWORD, DWORD, DWORD) { MODULE_STATE; return NullObject(p, FALSE); }
// The failure value is TRUE here, unlike the neighbouring calls: a loop that waits for the end of
// play stops at once instead of running forever on an unknown handle.
BOOL WINAPI DVS_PlayIsEnd(DVS_PLAY p) { MODULE_STATE; return NullObject(p, TRUE); }
BOOL WINAPI DVS_CapturePicture(DVS_PLAY p, DWORD, const char*) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_GetPictureSize(void* p, DWORD, DWORD*, DWORD*) { MODULE_STATE; return NullObject(p, FALSE); }
BOOL WINAPI DVS_SetDisplayRegion(void* p, DWORD, DWORD, DWORD, DWORD, DWORD) {
    MODULE_STATE;
    return NullObject(p, FALSE);
}
BOOL WINAPI DVS_SetImageInfo(void* p, DWORD, void*) { MODULE_STATE; return NullObject(p, FALSE); }

BOOL WINAPI DVS_GetUserNetRight(DVS_HANDLE h, void*) {
    MODULE_STATE;
    // A null handle short-circuits the check. For it, and for a handle the check answers with 0,
    // the last error becomes 11, replacing whatever was set before. Other handles get FALSE
    // without that code.
    if (!h || DeviceCheck(h, false) == 0) SetLastErrorCode(11);
    return FALSE;
}
// 0 success; 3 null handle; 1 offline or no device object; 7 request failed.
static int CodeCall(DVS_HANDLE h) {
    // No request is sent, so a handle that passes with a device object still gets 7. The callers
    // return the code as it is.
    const int check = DeviceCheck(h, false);
    if (check == 0) return 3;
    if (check == 1) return 1;
    return 7;
}
// The count is not written, so the caller's variable keeps its old value.
int WINAPI DVS_GetLinkNum(DVS_HANDLE h, DWORD*) { MODULE_STATE; return CodeCall(h); }
int WINAPI DVS_RequestEmailTest(DVS_HANDLE h) { MODULE_STATE; return CodeCall(h); }
int WINAPI DVS_SetAlarmIn(DVS_HANDLE h, DWORD, DWORD) { MODULE_STATE; return CodeCall(h); }
int WINAPI DVS_SetAlarmOut(DVS_HANDLE h, DWORD, DWORD) { MODULE_STATE; return CodeCall(h); }
BOOL WINAPI DVS_DVRControl(DVS_HANDLE h, DWORD, DWORD) {
    MODULE_STATE;
    const int check = DeviceCheck(h, false);
    // TRUE comes back only for the missing device object; a rejected handle and one with a device
    // object both give FALSE.
    return check == 1;  // no device object: 1
}
DWORD WINAPI ORX_GetConfig(DVS_HANDLE h, DWORD, void*, DWORD, DWORD) {
    MODULE_STATE;
    DeviceCheck(h, true);
    // The caller's buffer is left untouched, so its contents mean nothing after this 0.
    return 0;
}
BOOL WINAPI ORX_SetConfig(DVS_HANDLE h, DWORD, const void*, DWORD) {
    MODULE_STATE;
    DeviceCheck(h, true);
    return FALSE;
}
BOOL WINAPI ORX_GetConfig_CheckCruise_Ex(DVS_HANDLE h, void*) {
    MODULE_STATE;
    DeviceCheck(h, true);
    return FALSE;
}

}  // extern "C"
