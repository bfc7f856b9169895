// Application and threads: CWinThread (a thread with an optional message loop),
// CWinApp (the program's or DLL's application object: start, loop, command
// routing, profile settings), AfxBeginThread, AfxMessageBox with its test seam,
// and the per-module state (instance, resources, application object) that a
// DLL's exported functions switch to with AFX_MANAGE_STATE.
#pragma once
#include <windows.h>

#include "afxcoll.h"
#include "afxmsg.h"
#include "afxstr.h"
#include "afxwnd.h"

class CWinApp;
class CWinThread;
class CDocTemplate;
class CDocument;
class CCommandLineInfo;

// State of one module (program or DLL). Each module links its own copy of the
// layer, so each has one of these; AfxGetModuleState() answers the one the
// current thread has switched to.
struct AFX_MODULE_STATE {
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    LPCTSTR m_lpszCurrentAppName = nullptr;
    CWinApp* m_pCurrentWinApp = nullptr;
    BOOL m_bDLL = FALSE;
};

AFX_MODULE_STATE* AFXAPI AfxGetModuleState();
// This module's own state.
AFX_MODULE_STATE* AFXAPI AfxGetStaticModuleState();
AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState();
// Makes pNewState current for this thread; returns the previous one.
AFX_MODULE_STATE* AFXAPI AfxSetModuleState(AFX_MODULE_STATE* pNewState);

// Scopes of AFX_MAINTAIN_STATE2: switch the state and count the nesting. Leaving
// the outermost scope of a DLL frees its temporary wrappers, as a program's idle
// time would.
AFX_MODULE_STATE* AFXAPI AfxEnterStateScope(AFX_MODULE_STATE* pNewState);
void AFXAPI AfxLeaveStateScope(AFX_MODULE_STATE* pPrevState);

// Switches the thread to a module state for the lifetime of the object.
struct AFX_MAINTAIN_STATE2 {
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pNewState) : m_pPrevState(AfxEnterStateScope(pNewState)) {}
    ~AFX_MAINTAIN_STATE2() { AfxLeaveStateScope(m_pPrevState); }
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
    AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

private:
    AFX_MODULE_STATE* m_pPrevState;
};
typedef AFX_MAINTAIN_STATE2 AFX_MAINTAIN_STATE;
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p);

HINSTANCE AFXAPI AfxGetInstanceHandle();
HINSTANCE AFXAPI AfxGetResourceHandle();
void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource);
HINSTANCE AFXAPI AfxFindResourceHandle(LPCTSTR lpszName, LPCTSTR lpszType);
LPCTSTR AFXAPI AfxGetAppName();

CWinApp* AFXAPI AfxGetApp();
CWinThread* AFXAPI AfxGetThread();
// The current thread's main window, else the application's (also on worker threads).
CWnd* AFXAPI AfxGetMainWnd();
void AFXAPI AfxPostQuitMessage(int nExitCode);

typedef UINT (*AFX_THREADPROC)(LPVOID);

// A thread: either a worker running a function, or a user-interface thread
// running InitInstance, a message loop (Run) and ExitInstance.
class CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    ~CWinThread() override;

    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
    DWORD SuspendThread() { return ::SuspendThread(m_hThread); }
    DWORD ResumeThread() { return ::ResumeThread(m_hThread); }
    int GetThreadPriority() { return ::GetThreadPriority(m_hThread); }
    BOOL SetThreadPriority(int nPriority) { return ::SetThreadPriority(m_hThread, nPriority); }
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        return ::PostThreadMessage(m_nThreadID, message, wParam, lParam);
    }
    operator HANDLE() const { return m_hThread; }
    virtual CWnd* GetMainWnd();

    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance();
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL PumpMessage();
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL IsIdleMessage(MSG* pMsg);
    virtual void Delete();

    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;
    BOOL m_bAutoDelete = TRUE;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    MSG m_msgCur{};

    // Worker thread function and argument (nullptr for a user-interface thread).
    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;

protected:
    POINT m_ptCursorLast{-1, -1};
    UINT m_nMsgLast = 0;
    friend unsigned __stdcall AfxThreadEntry(void*);
};

CWinThread* AFXAPI AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                                  int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                                  DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
CWinThread* AFXAPI AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority = THREAD_PRIORITY_NORMAL,
                                  UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
void AFXAPI AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);

// The application object: one per module. In a program AfxWinMain runs it; in a
// DLL its InitInstance runs when the DLL is attached and ExitInstance when it is
// detached.
class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    HINSTANCE m_hInstance = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    LPCTSTR m_pszHelpFilePath = nullptr;
    LPCTSTR m_pszProfileName = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;

    virtual BOOL InitApplication() { return TRUE; }
    BOOL InitInstance() override { return TRUE; }
    int ExitInstance() override;
    int Run() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnIdle(LONG lCount) override;
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    // Profile settings: HKCU\Software\<registry key>\<profile name>\<section>
    // after SetRegistryKey, else the private INI file m_pszProfileName.
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    void SetRegistryKey(UINT nIDRegistryKey);
    HKEY GetAppRegistryKey();
    HKEY GetSectionKey(LPCTSTR lpszSection);
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
    BOOL GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE* ppData, UINT* pBytes);
    BOOL WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes);

    // Document templates and the start chain (see afxframe.h).
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const {
        return static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
    }
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    void CloseAllDocuments(BOOL bEndSession);
    // Fills rCmdInfo from m_lpCmdLine, one ParseParam call per argument.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // Carries out what the command line asked for (a new document by default).
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    // Reads the recent-file list and the preview page count from the profile.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    afx_msg void OnFileNew();
    afx_msg void OnAppExit();
    CStringArray m_recentFiles;
    UINT m_nMaxMRU = 0;
    UINT m_nNumPreviewPages = 0;

    HICON LoadIcon(LPCTSTR lpszResourceName) const { return ::LoadIcon(AfxGetResourceHandle(), lpszResourceName); }
    HICON LoadIcon(UINT nIDResource) const { return LoadIcon(MAKEINTRESOURCE(nIDResource)); }
    HICON LoadStandardIcon(LPCTSTR lpszIconName) const { return ::LoadIcon(nullptr, lpszIconName); }
    HCURSOR LoadCursor(LPCTSTR lpszResourceName) const {
        return ::LoadCursor(AfxGetResourceHandle(), lpszResourceName);
    }
    HCURSOR LoadCursor(UINT nIDResource) const { return LoadCursor(MAKEINTRESOURCE(nIDResource)); }
    HCURSOR LoadStandardCursor(LPCTSTR lpszCursorName) const { return ::LoadCursor(nullptr, lpszCursorName); }

protected:
    CString m_strAppName, m_strExeName, m_strProfileName, m_strRegistryKey;
    CPtrList m_templateList;
    friend BOOL AFXAPI AfxWinInit(HINSTANCE, HINSTANCE, LPTSTR, int);
    friend void AfxInitAppNames(CWinApp*, HINSTANCE);
};

// Start-up of a program: AfxWinInit then InitApplication/InitInstance/Run.
// A program's wWinMain returns AfxWinMain(...).
BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
void AFXAPI AfxWinTerm();
// The layer's DllMain body: records the DLL's instance, runs its CWinApp's
// InitInstance on attach and ExitInstance on detach. The layer supplies a
// DllMain that calls it; a DLL with its own DllMain calls it from there.
BOOL AFXAPI AfxDllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);

// Control containers need nothing here (no ActiveX controls are hosted).
inline void AFXAPI AfxEnableControlContainer() {}

// Message boxes. AfxMessageBox goes through the application's DoMessageBox.
int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = UINT(-1));
// Test seam: while set, every message box of this module (AfxMessageBox,
// CWnd::MessageBox) is answered by the handler instead of being shown.
typedef int (*AFX_MESSAGEBOX_HANDLER)(HWND hWndOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType,
                                      void* pContext);
void AFXAPI AfxSetMessageBoxHandler(AFX_MESSAGEBOX_HANDLER pfnHandler, void* pContext = nullptr);
int AFXAPI AfxShowMessageBox(HWND hWndOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType);
