// Start-up and shutdown of the client, its document and view, and the About box.
#include "vistrel_app.h"

#include <gdiplus.h>

#include "client_seams.h"
#include "code_entry.h"
#include "dialogs.h"
#include "install_settings.h"
#include "lang_ids.h"
#include "main_frame.h"
#include "skin_kit.h"
#include "splash_wnd.h"

#define IDR_MAINFRAME 128
#define IDD_ABOUTBOX 100

// Non-zero only while GDI+ runs: start-up fills it, and ExitInstance sets it back to 0 after the
// shutdown so that GDI+ is not shut down twice.
ULONG_PTR g_gdiplusToken = 0;

// Adds nothing to CDocument; the document template in InitInstance needs a class it can create at
// run time, hence the DYNCREATE pair.
class CVistrelDoc : public CDocument {
    DECLARE_DYNCREATE(CVistrelDoc)
};
IMPLEMENT_DYNCREATE(CVistrelDoc, CDocument)

class CVistrelView : public CView {
    DECLARE_DYNCREATE(CVistrelView)
};
IMPLEMENT_DYNCREATE(CVistrelView, CView)

class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};

// When the command line names no file, ProcessShellCommand sends ID_FILE_NEW through this map, and
// that opens the first document with its frame.
BEGIN_MESSAGE_MAP(CVistrelApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, &CVistrelApp::OnAboutCommand)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
END_MESSAGE_MAP()

void CVistrelApp::OnAboutCommand() {
    CAboutDlg dlg;
    dlg.DoModal();
}

// Each FALSE ends the program before the message loop; MFC still calls ExitInstance then, so what
// was started up to that point is released there.
BOOL CVistrelApp::InitInstance() {
    ::OleInitialize(nullptr);
    Gdiplus::GdiplusStartupInput gdiplusInput;
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &gdiplusInput, nullptr);

    SetAppDirectory(GetAppDirectory());
    // Looked up at run time, so the program also loads where user32 lacks the function; it has to
    // run before the first dialog is created.
    if (HMODULE user32 = ::GetModuleHandleW(L"user32.dll")) {
        typedef BOOL(WINAPI * SetDpiAwareFn)();
        if (auto fn = reinterpret_cast<SetDpiAwareFn>(
                reinterpret_cast<void (*)()>(::GetProcAddress(user32, "SetProcessDPIAware"))))
            fn();
    }
    skinkit::SetApplyOptions(7);
    static CString styleFile;
    styleFile = m_strAppDir + L"Vista.cjstyles";
    skinkit::LoadSkin(styleFile, L"NormalBlack.ini");
    skinkit::SetSkinNewThreads(false);
    CreateDirectoryPath(m_strAppDir + L"MAP\\");
    InstallHelperEnvironment();
    UseMessageBoxForDbErrors();

    LoadSettings();
    LoadLanguageFile(m_strLangFile);
    DVR_Init(m_szTutkServer[0], m_szTutkServer[1], m_szTutkServer[2], m_szTutkServer[3]);

    // The name has no Global prefix, so the check holds per Windows session. The handle stays open
    // until the process ends, which keeps the name taken; GetLastError must be read before another
    // call changes it.
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, L"DVRVSL_IS_RUNNING");
    if (mutex && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ClientDialogs().showLoginError(GetLangString(lang::kProgramAlreadyRunning));
        return FALSE;
    }

    std::wstring password, why;
    if (!LoadDbPassword(m_strAppDir.str(), &password, &why)) {
        ClientDialogs().showMessageBox(CString(why), GetLangString(lang::kVistrel), MB_OK);
        return FALSE;
    }
    m_strDbPassword = password;
    DeviceDefaults deviceDefaults;
    if (!LoadDeviceDefaults(m_strAppDir.str(), &deviceDefaults, &why)) {
        ClientDialogs().showMessageBox(CString(why), GetLangString(lang::kVistrel), MB_OK);
        return FALSE;
    }
    m_strDefaultDevicePsw = deviceDefaults.password;
    m_strDefaultDeviceIP = deviceDefaults.address;
    // Only a missing file is created and given its schema; an existing one goes straight to
    // OpenConnection.
    if (::GetFileAttributesW(m_strDbPath) == INVALID_FILE_ATTRIBUTES) {
        if (!CreateDatabaseFile(m_strDbPath)) {
            ClientDialogs().showLoginError(GetLangString(lang::kFailedCreateLocalDatabase));
            return FALSE;
        }
        CreateDatabaseSchema();
    }
    CString error;
    if (!OpenConnection(&error)) {
        ClientDialogs().showMessageBox(error, GetLangString(lang::kVistrel), MB_OK);
        return FALSE;
    }

    const int oldLanguage = m_nLanguage;
    CString user;
    // Preset with the current language, so a dialog that leaves it alone changes nothing and no
    // settings are written below.
    int language = m_nLanguage;
    if (CountRows(L"SELECT * FROM [UserMng]") > 0) {
        if (ClientDialogs().runLogin(0, &user, &language) != IDOK) return FALSE;
        m_strLoginUser = user;
        m_nLanguage = language;
    } else {
        // With no row in UserMng the first user is registered instead; cancelling returns before
        // the VideoInfo row is inserted.
        if (ClientDialogs().runRegist(0, &user, &language) != IDOK) return FALSE;
        m_strLoginUser = user;
        m_nLanguage = language;
        ExecuteSql(L"INSERT INTO [VideoInfo] (VideoChannelNum) VALUES (?)", {4});
    }
    // A choice that cannot be written back still holds for this run.
    if (m_nLanguage != oldLanguage) WriteLanguageChoice(m_strSettingsPath, m_nLanguage);

    AfxEnableControlContainer();
    // A dialog whose template holds this control cannot be created until the class is registered.
    CIPAddrCtl::RegisterWndClass();  // the code entry of the configuration dialogs
    // Must precede LoadStdProfileSettings, which reads the recent-file list (here up to 4 entries)
    // from under this key.
    SetRegistryKey(L"Local AppWizard-Generated Applications");
    LoadStdProfileSettings(4);
    // The application owns the template and deletes it; it must be added before
    // ProcessShellCommand, which creates the frame from it.
    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CVistrelDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CVistrelView)));
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    // Set before ProcessShellCommand creates the frame, so the command line's choice is known by
    // then.
    CSplashWnd::s_bEnabled = cmdInfo.m_bShowSplash;
    if (!ProcessShellCommand(cmdInfo)) return FALSE;

    m_pMainWnd->SetWindowText(GetLangString(lang::kVistrel));
    m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    m_pMainWnd->UpdateWindow();
    DVR_SetAviFielType(1);
    return TRUE;
}

// Also runs after a failed InitInstance; DVR_Init comes before the first FALSE there, so
// DVR_Cleanup has its counterpart on those paths too.
int CVistrelApp::ExitInstance() {
    if (g_gdiplusToken) {
        Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusToken = 0;
    }
    DVR_Cleanup();
    return CWinApp::ExitInstance();
}

BOOL CVistrelApp::PreTranslateMessage(MSG* pMsg) {
    if (CSplashWnd::PreTranslateAppMessage(pMsg)) return TRUE;
    // Windows sends the wheel to the window with the focus; redirecting it here, before dispatch,
    // lets the window under the cursor scroll without a click. With no window there, the target
    // stays as it was.
    if (pMsg->message == WM_MOUSEWHEEL || pMsg->message == WM_MOUSEHWHEEL) {
        POINT pt;
        ::GetCursorPos(&pt);
        if (HWND under = ::WindowFromPoint(pt)) pMsg->hwnd = under;
    }
    return CWinApp::PreTranslateMessage(pMsg);
}
