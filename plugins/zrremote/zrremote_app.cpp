// ZRRemoteConfig.dll: the application object and the export.
#define ZRREMOTE_BUILD
#include <afxwin.h>

#include <cstring>

#include "ZRRemoteConfig.h"
#include "../caller_window.h"
#include "remote_config_dlg.h"

class CZRRemoteConfigApp : public CWinApp {
public:
    BOOL InitInstance() override {
        CWinApp::InitInstance();
        return TRUE;
    }
};

CZRRemoteConfigApp theApp;

extern "C" int __cdecl ZR_ParamConfig(int sdkInstance, int loginId, void* deviceInfo) {
    if (sdkInstance == 0 || loginId == -1 || !deviceInfo) return -1;
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // The pages reach their connection through the running dialog: one at a time.
    if (g_pRemoteConfigDlg) return -1;
    CRemoteConfigDlg dlg(PlugInCallerWindow());
    dlg.m_nSdkInstance = sdkInstance;
    dlg.m_lLoginId = loginId;
    std::memcpy(dlg.m_DeviceInfo, deviceInfo, sizeof dlg.m_DeviceInfo);
    dlg.DoModal();
    g_pRemoteConfigDlg = nullptr;
    return 0;
}
