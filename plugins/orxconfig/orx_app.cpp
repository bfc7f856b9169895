// orxConfig.dll: the application object and the export.
#define ORXCONFIG_BUILD
#include "orxconfig.h"

#include <atomic>

#include "afxwin.h"
#include "../caller_window.h"
#include "dlg_config_main.h"
#include "dremlib.h"
#include "muti_language.h"

class CorxConfigApp : public CWinApp {
public:
    CorxConfigApp() : CWinApp(nullptr) {}
    BOOL InitInstance() override { return CWinApp::InitInstance(); }

    CMutiLanguage language;
};

static CorxConfigApp theApp;

CMutiLanguage& OrxLanguage() { return theApp.language; }

namespace {

// Set while a window runs: the pages share one event record, so a second call is refused.
std::atomic<bool> g_running{false};

}  // namespace

extern "C" int __cdecl orxConfig(int instance, int loginId, const wchar_t* userName, const wchar_t* title, int language,
                                 int flag) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!DVR_IsOnline(instance, loginId) || g_running.exchange(true)) return -1;
    {
        DlgConfigMain dlg(PlugInCallerWindow(), instance, loginId, userName, title, language, flag);
        dlg.DoModal();
    }
    g_running = false;
    return 0;
}
