// The exports the stand-in does not simulate yet: each logs its call and fails
// with DVR_ERR_NOT_SUPPORTED. Calls leave this file as they become simulated.
#define DREMLIB_BUILD
#include "shell.h"

using namespace dremshell;


BOOL WINAPI DVR_PTZControl(LONG i, LONG link, LONG ch, LONG cmd, LONG stop, LONG_PTR param) {
    return NotSimulated("DVR_PTZControl", BOOL(FALSE), i, link, ch, cmd, stop, param);
}
BOOL WINAPI DVR_PTZGetCruise(LONG i, LONG l, PtzCruiseQuery* q) {
    return NotSimulated("DVR_PTZGetCruise", BOOL(FALSE), i, l, q);
}
BOOL WINAPI DVR_PTZStartCruise(LONG i, LONG l, LONG ch, LONG cmd, LONG line) {
    return NotSimulated("DVR_PTZStartCruise", BOOL(FALSE), i, l, ch, cmd, line);
}
LONG WINAPI DVR_SetCruise(LONG i, LONG l, LONG ch, LONG line, CruisePointEntry* pts, LONG n, const char* nm) {
    return NotSimulated("DVR_SetCruise", LONG(0), i, l, ch, line, pts, n, nm);
}
LONG WINAPI DVR_DeleteCruise(LONG i, LONG l, LONG ch, LONG line) {
    return NotSimulated("DVR_DeleteCruise", LONG(0), i, l, ch, line);
}

BOOL WINAPI DVR_DumpOpen(LONG i, LONG l, RecordFileEntry* e, const char* path, LONG st, LONG et, DWORD mask, LONG r) {
    return NotSimulated("DVR_DumpOpen", BOOL(FALSE), i, l, e, path, st, et, mask, r);
}
LONG WINAPI DVR_GetFileByTime(LONG i, LONG l, LONG ch, PackedDateTime* s, PackedDateTime* e, const char* path,
                              LONG flag) {
    return NotSimulated("DVR_GetFileByTime", LONG(0), i, l, ch, s, e, path, flag);
}
LONG WINAPI DVR_GetDownloadPos(LONG i, LONG t) { return NotSimulated("DVR_GetDownloadPos", LONG(-1), i, t); }
BOOL WINAPI DVR_StopGetFile(LONG i, LONG t) { return NotSimulated("DVR_StopGetFile", BOOL(FALSE), i, t); }
BOOL WINAPI DVR_SetResumeDownload(LONG i, LONG t) { return NotSimulated("DVR_SetResumeDownload", BOOL(FALSE), i, t); }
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
