/*
 * Passes each page's request on to the matching Dremlib function, with the instance word and login
 * id put in front of the caller's own arguments. Two small helpers take both from the frame, so
 * nothing is cached here and a change of connection takes effect with the next call. Results go
 * back unchanged; only the record read does more, fetching the error code after a failure.
 */
#include "remote_calls.h"

#include "remote_config_dlg.h"

namespace remote {

namespace {

LONG Instance() { return g_pRemoteConfigDlg ? g_pRemoteConfigDlg->m_nSdkInstance : 0; }
// -1 is also what CRemotePage::CheckLoggedIn takes for "no login", so both agree when no dialog
// runs.
LONG Login() { return g_pRemoteConfigDlg ? g_pRemoteConfigDlg->m_lLoginId : -1; }

}  // namespace

LONG GetConfig(DWORD command, LONG channel, void* record, DWORD size, LONG* error) {
    DWORD returned = 0;
    const LONG r = DVR_GetDVRConfig(Instance(), Login(), command, channel, record, size, &returned);
    // After a successful read *error keeps the value the caller gave it.
    if (!r && error) *error = DVR_GetLastError(Instance());
    return r;
}

LONG SetConfig(DWORD command, LONG channel, void* record, DWORD size) {
    return DVR_SetDVRConfig(Instance(), Login(), command, channel, record, size);
}

BOOL GetVideoEffect(LONG channel, LONG* brightness, LONG* contrast, LONG* saturation, LONG* hue) {
    return DVR_GetVideoEffect_V2(Instance(), Login(), channel, brightness, contrast, saturation, hue);
}

BOOL SetVideoEffect(LONG channel, LONG brightness, LONG contrast, LONG saturation, LONG hue) {
    return DVR_SetVideoEffect_V2(Instance(), Login(), channel, brightness, contrast, saturation, hue);
}

BOOL GetCompressionAbility(LONG channel, void* abilities) {
    // The channel number is the request's input buffer, hence its address and size.
    return DVR_GetDeviceAbility(Instance(), Login(), DVR_ABILITY_COMPRESSION, &channel, sizeof channel, abilities,
                                DVR_COMPRESSION_ABILITY_SIZE);
}

BOOL GetDdnsAbility(void* providers) { return DVR_GetDDNServiceAbility(Instance(), Login(), providers); }

BOOL GetLoginUsers(LONG* count, OnlineUserEntry* users) {
    return DVR_GetLoginUserInfo(Instance(), Login(), count, users);
}

LONG FormatDisk(LONG disk) { return DVR_FormatDisk(Instance(), Login(), disk); }
BOOL Reboot() { return DVR_RebootDVR(Instance(), Login()); }

LONG RealPlay(LONG position, HWND videoWnd, HWND notifyWnd) {
    return DVR_RealPlay(Instance(), Login(), position, videoWnd, notifyWnd, 0x80000000u, 0, 0);
}

BOOL StopRealPlay(LONG player) { return DVR_StopRealPlay(Instance(), player, Login()); }

BOOL RegisterDraw(LONG player, DVR_DrawCallbackWordDcSize callback, void* user) {
    // The callback can run until it is removed, so whatever user points to must live at least that
    // long.
    return DVR_RigisterDrawFun(Instance(), player, reinterpret_cast<DVR_DrawCallback>(callback), 0, 0, user, 2);
}

}  // namespace remote
