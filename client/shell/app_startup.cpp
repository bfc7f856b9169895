// Start-up of the client, its document and view.
#include "app_startup.h"

#include <gdiplus.h>

#include <algorithm>
#include <vector>

#include "client_seams.h"
#include "code_entry.h"
#include "dialogs.h"
#include "install_settings.h"
#include "lang_builtin.h"
#include "lang_ids.h"
#include "main_frame.h"
#include "mfc_helpers.h"
#include "settings_core.h"
#include "skin_kit.h"
#include "splash_wnd.h"

#define IDR_MAINFRAME 128

class CVistrelDoc : public CDocument {
    DECLARE_DYNCREATE(CVistrelDoc)
};
IMPLEMENT_DYNCREATE(CVistrelDoc, CDocument)

class CVistrelView : public CView {
    DECLARE_DYNCREATE(CVistrelView)
};
IMPLEMENT_DYNCREATE(CVistrelView, CView)

namespace {

// No language file reads, so no text of the tables can say so: the one text built into the
// program, in both shipped languages, in the system's box (the client's own takes its button
// captions from the tables).
void ShowNoLanguageFile(const CString& folder) {
    ::MessageBoxW(
        nullptr,
        FillTexts(L"No language file in the folder %s can be read, so the program has no texts to show. "
                  L"Put back the files of that folder and start again.\r\n\r\n"
                  L"无法读取文件夹 %s 中的任何语言文件，程序没有可显示的文字。请放回该文件夹中的文件后重新启动。",
                  {folder, folder}),
        L"Vistrel", MB_OK | MB_ICONERROR);
}

// The chosen language file did not read and another one loaded: said in the language of the
// chosen file too, which the operator reads and the loaded table does not speak. The chosen
// language's text first, then the loaded one's, then the other shipped ones'; each once.
CString LanguageFallbackNotice(const CString& chosen) {
    const int slash = chosen.ReverseFind(L'\\');
    const CString chosenName = slash < 0 ? chosen : chosen.Mid(slash + 1);
    std::vector<CString> texts;
    for (const lang::builtin::Text& t : lang::builtin::kLanguageFileUnreadable)
        if (chosenName.CompareNoCase(t.file) == 0) texts.push_back(t.text);
    texts.push_back(GetLangString(lang::kLanguageFileUnreadable));
    for (const lang::builtin::Text& t : lang::builtin::kLanguageFileUnreadable) texts.push_back(t.text);
    CString notice;
    std::vector<CString> said;
    for (const CString& text : texts) {
        if (text.IsEmpty()) continue;
        const CString filled = FillTexts(text, {chosen});
        if (std::find(said.begin(), said.end(), filled) != said.end()) continue;
        said.push_back(filled);
        notice += (notice.IsEmpty() ? L"" : L"\r\n\r\n") + filled;
    }
    return notice;
}

}  // namespace

BOOL StartClient(CVistrelApp& app) {
    ::OleInitialize(nullptr);
    Gdiplus::GdiplusStartupInput gdiplusInput;
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &gdiplusInput, nullptr);

    app.SetAppDirectory(GetAppDirectory());
    if (HMODULE user32 = ::GetModuleHandleW(L"user32.dll")) {
        typedef BOOL(WINAPI * SetDpiAwareFn)();
        if (auto fn = reinterpret_cast<SetDpiAwareFn>(
                reinterpret_cast<void (*)()>(::GetProcAddress(user32, "SetProcessDPIAware"))))
            fn();
    }
    skinkit::SetApplyOptions(7);
    static CString styleFile;
    styleFile = app.m_strAppDir + L"Vista.cjstyles";
    skinkit::LoadSkin(styleFile, L"NormalBlack.ini");
    skinkit::SetSkinNewThreads(false);
    CreateDirectoryPath(app.m_strAppDir + L"MAP\\");
    app.InstallHelperEnvironment();
    UseMessageBoxForDbErrors();

    app.LoadSettings();
    // Every message from here on is in a language that reads: the chosen one, else another.
    const CString chosenLanguage = app.m_strLangFile;
    const CString language = app.LoadStartLanguage();
    DVR_Init(app.m_szTutkServer[0], app.m_szTutkServer[1], app.m_szTutkServer[2], app.m_szTutkServer[3]);
    if (language.IsEmpty()) {
        ShowNoLanguageFile(app.GetLanguageFilePath(CString()));
        return FALSE;
    }

    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, L"DVRVSL_IS_RUNNING");
    if (mutex && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ClientDialogs().showLoginError(GetLangString(lang::kProgramAlreadyRunning));
        return FALSE;
    }
    if (language != chosenLanguage)
        ClientDialogs().showMessageBox(LanguageFallbackNotice(chosenLanguage), GetLangString(lang::kVistrel), MB_OK);

    const bool databaseExists = ::GetFileAttributesW(app.m_strDbPath) != INVALID_FILE_ATTRIBUTES;
    std::wstring password;
    InstallFileError why;
    if (!LoadDbPassword(app.m_strAppDir.str(), databaseExists, &password, &why)) {
        ClientDialogs().showMessageBox(CString(InstallFileErrorText(why)), GetLangString(lang::kVistrel), MB_OK);
        return FALSE;
    }
    app.m_strDbPassword = password;
    DeviceDefaults deviceDefaults;
    if (!LoadDeviceDefaults(app.m_strAppDir.str(), &deviceDefaults, &why)) {
        ClientDialogs().showMessageBox(CString(InstallFileErrorText(why)), GetLangString(lang::kVistrel), MB_OK);
        return FALSE;
    }
    app.m_strDefaultDevicePsw = deviceDefaults.password;
    app.m_strDefaultDeviceIP = deviceDefaults.address;
    if (!databaseExists) {
        if (!app.CreateDatabaseFile(app.m_strDbPath)) {
            ClientDialogs().showLoginError(GetLangString(lang::kFailedCreateLocalDatabase));
            return FALSE;
        }
        app.CreateDatabaseSchema();
    }
    CString error;
    if (!app.OpenConnection(&error)) {
        ClientDialogs().showMessageBox(error, GetLangString(lang::kVistrel), MB_OK);
        return FALSE;
    }

    // Login, or the first user's registration; a language chosen there is written back.
    if (!RunStartupSignIn()) return FALSE;

    AfxEnableControlContainer();
    CIPAddrCtl::RegisterWndClass();  // the code entry of the configuration dialogs
    app.SetRegistryKey(L"Local AppWizard-Generated Applications");
    app.LoadStdProfileSettings(4);
    app.AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CVistrelDoc), RUNTIME_CLASS(CMainFrame),
                                              RUNTIME_CLASS(CVistrelView)));
    CCommandLineInfo cmdInfo;
    app.ParseCommandLine(cmdInfo);
    CSplashWnd::s_bEnabled = cmdInfo.m_bShowSplash;
    if (!app.ProcessShellCommand(cmdInfo)) return FALSE;

    app.m_pMainWnd->SetWindowText(GetLangString(lang::kVistrel));
    app.m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    app.m_pMainWnd->UpdateWindow();
    DVR_SetAviFielType(DVR_AVI_TYPE);
    return TRUE;
}

BOOL FilterClientMessage(MSG* msg) { return CSplashWnd::PreTranslateAppMessage(msg); }
