// The Dremlib calls of the plug-in, over the connection of the running dialog
// (g_pRemoteConfigDlg: instance word and login id read at each call). Each
// wrapper returns what Dremlib returns; failures are the pages' to report.
// Dialog thread only, except that Dremlib runs draw callbacks on its threads.
#pragma once
#include "dremlib.h"

namespace remote {

// Nonzero on success. Device-wide records take channel 0. A failed read puts the
// library's last error into *error (when given), read right after the call: the error is
// the process's, so a later read may give what another call set meanwhile.
LONG GetConfig(DWORD command, LONG channel, void* record, DWORD size, LONG* error = nullptr);
LONG SetConfig(DWORD command, LONG channel, void* record, DWORD size);
BOOL GetVideoEffect(LONG channel, LONG* brightness, LONG* contrast, LONG* saturation, LONG* hue);
BOOL SetVideoEffect(LONG channel, LONG brightness, LONG contrast, LONG saturation, LONG hue);
// Compression abilities of a channel into DVR_COMPRESSION_ABILITY_SIZE bytes.
BOOL GetCompressionAbility(LONG channel, void* abilities);
// DDNS providers into DVR_DDNS_PROVIDER_LIST_SIZE bytes.
BOOL GetDdnsAbility(void* providers);
BOOL GetLoginUsers(LONG* count, OnlineUserEntry* users);
LONG FormatDisk(LONG disk);  // -1 failure
BOOL Reboot();
// Starts a preview of the channel position; WM_REALPLAY_RESULT reaches notifyWnd.
// -1: refused at once (no answer follows).
LONG RealPlay(LONG position, HWND videoWnd, HWND notifyWnd);
BOOL StopRealPlay(LONG player);
BOOL RegisterDraw(LONG player, DVR_DrawCallbackWordDcSize callback, void* user);

}  // namespace remote
