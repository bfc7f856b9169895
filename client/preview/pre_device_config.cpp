// The device tree's remote configuration: the setup frame or plug-in that fits
// the device.
#include <string>

#include "ZRRemoteConfig.h"
#include "classic_setup.h"
#include "client_seams.h"
#include "lang_ids.h"
#include "live_tools.h"
#include "new_setup_frame.h"
#include "orxconfig.h"
#include "pre_device.h"
#include "remote_config.h"
#include "v2_setup_frame.h"
#include "vistrel/devcfg/newer_records.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

namespace {

INT_PTR RunClassic(_SERVER_INFO__* device) {
    CDlgDvrSetupBase dlg;
    dlg.m_pDevice = device;
    return dlg.DoModal();
}

// One body serves both newer frames, so each Frame type must have these four members under the
// same names; they are filled before DoModal, while no window exists yet.
template <class Frame>
INT_PTR RunNewerFrame(const NewSetupArgs& a) {
    Frame dlg;
    dlg.m_pDevice = a.device;
    dlg.m_bListedModel = a.listed;
    dlg.m_bSensorAlarms = a.extraPages;
    dlg.m_nModelCode = a.modelCode;
    return dlg.DoModal();
}

void Box(int text) { ClientDialogs().showMessageBox(GetLangString(text), CString(), MB_OK); }

}  // namespace

// The table is built on the first call and returned by reference, so an entry replaced by a caller
// stays replaced for every later OnRemoteConfig.
RemoteConfigEntries& RemoteConfigEntryPoints() {
    static RemoteConfigEntries entries = {RunClassic, RunNewerFrame<CDlgDvrsetupNewBase>,
                                          RunNewerFrame<CDlgDvrCfgNewV2>, orxConfig, ZR_ParamConfig};
    return entries;
}

void CDlgPreDevice::OnRemoteConfig() {
    _SERVER_INFO__* s = RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER);
    if (!s) return;
    RemoteConfigEntries& entries = RemoteConfigEntryPoints();
    const vistrel::model::DeviceKind& kind = vistrel::model::KindOf(s->DevType);
    using vistrel::model::ConfigOpener;
    // Only NewerFrame leaves the switch; the other openers return here, before the configuration
    // mode is entered, and so owe no exit.
    switch (kind.config) {
    case ConfigOpener::ClassicFrame: entries.runClassic(s); return;
    case ConfigOpener::OrxPlugin:
        entries.orxConfig(s->Instance, s->LoginID, s->LoginName, nullptr, theApp.m_nLanguage == 1 ? 0 : 4, 1);
        return;
    case ConfigOpener::ZrPlugin: entries.zrParamConfig(s->Instance, s->LoginID, &s->RemoteDevInfo); return;
    case ConfigOpener::NewerFrame: break;
    case ConfigOpener::None: return;
    }
    const NewDeviceInfo& info = s->NewDevInfo;
    const std::wstring version = vistrel::GbkToWide(vistrel::FieldText(info.version, sizeof info.version));
    // Only 0 means the mode was entered. From there on a DVR_ExitDVRConfig is owed, while the
    // refusals below return without one.
    switch (DVR_EnterDVRConfig(s->Instance, s->LoginID)) {
    case 0: break;
    case -3: Box(lang::kDeviceBusyAnotherConfiguration); return;
    case -1: Box(lang::kFailedEnterConfigurationMode); return;
    case -2: Box(lang::kDeviceConnectionNotReady); return;
    case -4: Box(lang::kNoRightConfigureDevice); return;
    default: return;
    }
    // Remembers which connection entered, for comparison once the modal frame has closed; the
    // login id alone could not tell it from a later login.
    const DeviceSessions::Connection entered = DeviceSessions::ConnectionOf(s);
    DWORD modelCode = 0;
    DWORD returned = 0;
    if (!DVR_GetDVRConfig(s->Instance, s->LoginID, vistrel::devcfg::NewModelCode::kCommand, -1, &modelCode,
                          sizeof modelCode, &returned)) {
        // The exit comes before the box, so the device is not kept in configuration mode while the
        // operator reads the message.
        DVR_ExitDVRConfig(s->Instance, s->LoginID);
        Box(lang::kFailedReadDeviceModel);
        return;
    }
    const wallcore::NewFrameFlags flags = wallcore::NewSetupFlags(
        s->CapFlags, modelCode, vistrel::FieldText(info.build, sizeof info.build), info.features);
    const NewSetupArgs args{s, flags.listed, flags.extraPages, modelCode};
    // The device kind names one version text that gets the V2 frame; any other version, older or
    // newer, gets the other frame.
    const INT_PTR result = version == vistrel::Utf8ToWide(kind.v2Version) ? entries.runV2(args) : entries.runNew(args);
    // Only the connection that entered leaves: one that ended while the frame was open took the
    // bracket with it, and a later one, even under the same login id, never entered.
    if (DeviceSessions::ConnectionOf(s) == entered) DVR_ExitDVRConfig(s->Instance, s->LoginID);
    // The logout comes last because the exit above still needs the login.
    if (result == ID_CFG_RELOGIN) LogoutDevice(m_hCurItem);
}
