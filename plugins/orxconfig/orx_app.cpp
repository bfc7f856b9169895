// orxConfig.dll: the application object and the export.
#define ORXCONFIG_BUILD
#include "orxconfig.h"

#include "afxwin.h"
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

extern "C" int __cdecl orxConfig(int instance, int loginId, const wchar_t* userName, const wchar_t* title, int language,
                                 int flag) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!DVR_IsOnline(instance, loginId)) return -1;
    DlgConfigMain dlg(instance, loginId, userName, title, language, flag);
    dlg.DoModal();
    return 0;
}
