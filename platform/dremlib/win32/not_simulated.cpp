// The exports the stand-in does not simulate yet: each logs its call and fails
// with DVR_ERR_NOT_SUPPORTED. Calls leave this file as they become simulated.
#define DREMLIB_BUILD
#include "shell.h"

using namespace dremshell;


BOOL WINAPI DVR_H264ToAvi(LONG mode, LONG* conv, const char* src, DVR_AviConvertCallback cb, void* user,
                          const char* target) {
    return NotSimulated("DVR_H264ToAvi", BOOL(FALSE), mode, conv, src, cb, user, target);
}
BOOL WINAPI DVR_StopH264ToAvi(LONG mode, LONG conv) {
    return NotSimulated("DVR_StopH264ToAvi", BOOL(FALSE), mode, conv);
}

BOOL WINAPI DVR_OpenLocalPlay(LONG family, LONG port, const char* path, HWND* wnds, LONG n, LONG* handle, DWORD* mask) {
    return NotSimulated("DVR_OpenLocalPlay", BOOL(FALSE), family, port, path, wnds, n, handle, mask);
}
LONG WINAPI DVR_GetFileTime(LONG i, LONG h, LONG* s, LONG* e) {
    return NotSimulated("DVR_GetFileTime", LONG(0), i, h, s, e);
}
LONG WINAPI DVR_GetPlayFileIFrameCount(LONG i, LONG h) {
    return NotSimulated("DVR_GetPlayFileIFrameCount", LONG(0), i, h);
}
BOOL WINAPI DVR_SetDisplayCallBack(LONG i, LONG port, DVR_DisplayCallback cb) {
    return NotSimulated("DVR_SetDisplayCallBack", BOOL(FALSE), i, port, cb);
}
BOOL WINAPI DVR_SetLocalPlayChannel(LONG i, LONG h, DWORD mask) {
    return NotSimulated("DVR_SetLocalPlayChannel", BOOL(FALSE), i, h, mask);
}
BOOL WINAPI DVR_LocalPlayControl(LONG i, LONG h, HWND video, HWND notify, UINT msg, LONG code) {
    return NotSimulated("DVR_LocalPlayControl", BOOL(FALSE), i, h, video, notify, msg, code);
}
BOOL WINAPI DVR_SetBackwardFlag(LONG i, LONG h, LONG back) {
    return NotSimulated("DVR_SetBackwardFlag", BOOL(FALSE), i, h, back);
}
BOOL WINAPI DVR_SetPlayMode(LONG i, LONG h, LONG speed, LONG r) {
    return NotSimulated("DVR_SetPlayMode", BOOL(FALSE), i, h, speed, r);
}
BOOL WINAPI DVR_CloseLocalPlay(LONG i, LONG h) { return NotSimulated("DVR_CloseLocalPlay", BOOL(FALSE), i, h); }
LONG WINAPI DVR_GetPlayedTime(LONG i, LONG h) { return NotSimulated("DVR_GetPlayedTime", LONG(0), i, h); }
float WINAPI DVR_GetPlayPos(LONG i, LONG h, LONG s, LONG e) { return NotSimulated("DVR_GetPlayPos", 0.0f, i, h, s, e); }
BOOL WINAPI DVR_SetPlayedTime(LONG i, LONG h, LONG t) {
    return NotSimulated("DVR_SetPlayedTime", BOOL(FALSE), i, h, t);
}
LONG WINAPI DVR_GetPlayFileCurrentIFrameNo(LONG i, LONG h) {
    return NotSimulated("DVR_GetPlayFileCurrentIFrameNo", LONG(0), i, h);
}
BOOL WINAPI DVR_SetPlayFileCurrentIFrameNo(LONG i, LONG h, LONG f) {
    return NotSimulated("DVR_SetPlayFileCurrentIFrameNo", BOOL(FALSE), i, h, f);
}
BOOL WINAPI DVR_ConvertToBmpFile(LONG i, char* buf, LONG size, LONG w, LONG h, LONG type, const char* path) {
    return NotSimulated("DVR_ConvertToBmpFile", BOOL(FALSE), i, static_cast<const void*>(buf), size, w, h, type, path);
}
