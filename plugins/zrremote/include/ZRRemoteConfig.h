// ZRRemoteConfig.dll, the remote-parameter plug-in: the configuration dialog
// of a DevType 3 device. One header for the client and the plug-in.
//
// ZR_ParamConfig runs the modal dialog on the caller's thread, over the
// caller's Dremlib connection (instance word, login id) and a copy of the
// 80-byte LoginDeviceInfo Dremlib filled at login; the caller's block is only
// read. The caller's active top-level window is disabled while the dialog
// runs. Returns -1 at once (no window, no Dremlib call) for instance 0, login
// id -1, a null block or while a dialog of the plug-in runs; else 0 when the
// dialog has ended, however it ended.
// The plug-in starts no thread and keeps nothing after the call.
#pragma once

#ifdef ZRREMOTE_BUILD
#define ZRREMOTE_API __declspec(dllexport)
#else
#define ZRREMOTE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

ZRREMOTE_API int __cdecl ZR_ParamConfig(int sdkInstance, int loginId, void* deviceInfo);

#ifdef __cplusplus
}
#endif
