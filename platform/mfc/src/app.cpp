// CWinThread, CWinApp, start-up, threads and message boxes.
#include "state.h"

#include <commctrl.h>
#include <process.h>

#include <vector>

// Drives the program's threads and its application object, and offers stored settings and message
// boxes on top. AfxWinMain sets up the CWinApp through AfxWinInit, then calls InitInstance and
// Run; AfxDllMain does the DLL's part without a loop. Run alternates idle work with PumpMessage,
// which offers each message to the PreTranslateMessage walk before dispatching it. Threads from
// AfxBeginThread start in AfxThreadEntry, which runs either a plain function or the same
// InitInstance and Run sequence. The module state records the application, the thread state the
// current thread object and last message, and both must be set before user code runs.
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

// ---- threads ----

CWinThread::CWinThread() = default;

// A non-null procedure makes AfxThreadEntry call it directly, without InitInstance, Run or
// ExitInstance.
CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}

CWinThread::~CWinThread() {
    // The object owns the handle. With m_bAutoDelete set, the object goes when the thread ends, so
    // code that waits on the thread needs its own duplicate of the handle.
    if (m_hThread) ::CloseHandle(m_hThread);
    AfxThreadState* ts = AfxGetThreadState();
    // The destructor may run on another thread, whose current object is a different one and must
    // be left alone.
    if (ts->pCurrentWinThread == this) ts->pCurrentWinThread = nullptr;
}

CWnd* CWinThread::GetMainWnd() { return m_pActiveWnd ? m_pActiveWnd : m_pMainWnd; }

unsigned __stdcall AfxThreadEntry(void* p) {
    CWinThread* t = static_cast<CWinThread*>(p);
    // Set before any user code, so that code running on this thread can find its object.
    AfxGetThreadState()->pCurrentWinThread = t;
    UINT code;
    if (t->m_pfnThreadProc) {
        code = t->m_pfnThreadProc(t->m_pThreadParams);
    } else if (!t->InitInstance()) {
        // A refused start skips the message loop but still gets its ExitInstance call, which
        // supplies the exit code.
        code = UINT(t->ExitInstance());
    } else {
        code = UINT(t->Run());
    }
    // Cleared before Delete, so the thread state does not point to a freed object.
    AfxGetThreadState()->pCurrentWinThread = nullptr;
    // t may be gone after this, which is why the exit code sits in a local. The thread state is
    // released last because the destructor still asks for it.
    t->Delete();
    AfxTermThreadState();
    return code;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    unsigned id = 0;
    // The thread is created suspended whatever the caller asked for: m_hThread and m_nThreadID
    // must be stored before it runs, as a short auto-deleting thread could free the object first.
    // The mask drops flags that _beginthreadex is not meant to get here.
    uintptr_t h = _beginthreadex(lpSecurityAttrs, nStackSize, AfxThreadEntry, this,
                                 (dwCreateFlags | CREATE_SUSPENDED) & (CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION), &id);
    if (!h) return FALSE;
    m_hThread = reinterpret_cast<HANDLE>(h);
    m_nThreadID = id;
    // From here on the thread may finish and delete this object, so no member is read after the
    // call.
    if (!(dwCreateFlags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
    return TRUE;
}

void CWinThread::Delete() {
    // No member may be touched after this call. Without m_bAutoDelete the object stays, and its
    // creator has to delete it.
    if (m_bAutoDelete) delete this;
}

// PumpMessage leaves WM_QUIT in msgCur, and its wParam is the code given to PostQuitMessage.
int CWinThread::ExitInstance() { return int(AfxGetThreadState()->msgCur.wParam); }

// Decides whether a message is a reason for another round of idle work.
BOOL CWinThread::IsIdleMessage(MSG* pMsg) {
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        // Same position and message as last time: not a reason to idle again.
        if (m_ptCursorLast.x == pMsg->pt.x && m_ptCursorLast.y == pMsg->pt.y && pMsg->message == m_nMsgLast)
            return FALSE;
        // Remembered for the next call, because Windows also sends mouse moves when the pointer
        // has not moved.
        m_ptCursorLast = pMsg->pt;
        m_nMsgLast = pMsg->message;
        return TRUE;
    }
    // Painting does not count, or idle work that invalidates a window would start itself again
    // through its own WM_PAINT.
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118;
}

// Each idle period takes two calls: count 0 does nothing and returns TRUE to ask for more, count 1
// deletes the temporary objects and returns FALSE. Pointers from FromHandle are therefore invalid
// after it.
BOOL CWinThread::OnIdle(LONG lCount) {
    if (lCount >= 1) AfxDeleteTempMaps();
    return lCount < 1;
}

BOOL CWinThread::PumpMessage() {
    AfxThreadState* ts = AfxGetThreadState();
    if (!::GetMessageW(&ts->msgCur, nullptr, 0, 0)) {
        // WM_QUIT is copied too, so both records of the last message agree when the loop ends.
        m_msgCur = ts->msgCur;
        return FALSE;
    }
    m_msgCur = ts->msgCur;
    // A handler may pump messages itself, for instance in a modal loop, and overwrite msgCur. The
    // local copy keeps translation and dispatch on the same message.
    MSG msg = ts->msgCur;
    // TRUE means the message was consumed, so it must not reach its window as well.
    if (!AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return TRUE;
}

int CWinThread::Run() {
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    MSG msg;
    for (;;) {
        // Idle work runs only while the queue is empty; PM_NOREMOVE leaves the message for
        // PumpMessage. Once OnIdle returns FALSE the loop moves on, and PumpMessage waits without
        // using the processor.
        while (bIdle && !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(lIdleCount++)) bIdle = FALSE;
        }
        // Handles messages until the queue is empty, so idle work waits behind pending input.
        do {
            if (!PumpMessage()) return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                bIdle = TRUE;
                // Counting restarts at 0, so OnIdle goes through its full sequence again.
                lIdleCount = 0;
            }
        } while (::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
    if (!pMsg->hwnd) {  // a thread message: ON_THREAD_MESSAGE entries
        // Goes from the most derived class to its bases, so an entry in a derived class hides one
        // for the same message further down.
        for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
            const AFX_MSGMAP_ENTRY* e = FindMessageEntry(map->lpEntries, pMsg->message, 0, 0);
            // The function is called with a WPARAM and an LPARAM, so an entry with another
            // signature is passed over.
            if (e && e->nSig == AfxSig_vWL) {
                (this->*AfxPmsgCast<AfxCmdFn<void(WPARAM, LPARAM)>>(e->pfn))(pMsg->wParam, pMsg->lParam);
                return TRUE;
            }
        }
    }
    // The main window only takes part when it lives on this thread.
    CWnd* pMainWnd = AfxGetMainWnd();
    HWND hMain = pMainWnd ? pMainWnd->m_hWnd : nullptr;
    // With hMain null, the walk has no main window as its stop, and the extra step below is
    // skipped.
    if (hMain && ::GetWindowThreadProcessId(hMain, nullptr) != ::GetCurrentThreadId()) hMain = nullptr;
    if (CWnd::WalkPreTranslateTree(hMain, pMsg)) return TRUE;
    if (hMain && pMsg->hwnd) {
        HWND top = pMsg->hwnd;
        while (top && (::GetWindowLongPtrW(top, GWL_STYLE) & WS_CHILD)) top = ::GetParent(top);
        // The message belongs to another top-level window, such as a modeless dialog, so the walk
        // did not pass the main window. It gets its turn here, for example for its accelerators.
        if (top != hMain) return pMainWnd->PreTranslateMessage(pMsg);
    }
    return FALSE;
}

CWinThread* AFXAPI AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                                  DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    CWinThread* t = new CWinThread(pfnThreadProc, pParam);
    // Suspended regardless of the caller's flags, so the priority is in force before the first
    // instruction runs.
    if (!t->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        t->Delete();
        return nullptr;
    }
    t->SetThreadPriority(nPriority);
    // A caller that passed CREATE_SUSPENDED gets the thread still stopped and has to resume it.
    if (!(dwCreateFlags & CREATE_SUSPENDED)) t->ResumeThread();
    return t;
}

CWinThread* AFXAPI AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    // This check is what makes the static_cast below valid.
    if (!pThreadClass || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) AfxThrowInvalidArgException();
    CWinThread* t = static_cast<CWinThread*>(pThreadClass->CreateObject());
    // CreateObject reports failure with null, which is passed on as a memory exception; a thread
    // that cannot start gives a null return instead.
    if (!t) AfxThrowMemoryException();
    if (!t->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        t->Delete();
        return nullptr;
    }
    t->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED)) t->ResumeThread();
    return t;
}

// Ends the calling thread at once, without returning to AfxThreadEntry, so it repeats that
// function's cleanup in the same order. Destructors of objects on the thread's stack do not run.
void AFXAPI AfxEndThread(UINT nExitCode, BOOL bDelete) {
    AfxThreadState* ts = AfxGetThreadState();
    CWinThread* t = ts->pCurrentWinThread;
    ts->pCurrentWinThread = nullptr;
    if (t && bDelete) t->Delete();
    AfxTermThreadState();
    _endthreadex(nExitCode);
}

// ---- application ----

CWinApp::CWinApp(LPCTSTR lpszAppName) {
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        // Points into the buffer of m_strAppName, so whoever changes the string must set the
        // pointer again.
        m_pszAppName = m_strAppName;
    }
    AFX_MODULE_STATE* s = AfxGetModuleState();
    // This is how AfxWinMain and AfxDllMain find the application, so the object must be
    // constructed before they run, normally as a global.
    s->m_pCurrentWinApp = this;
    m_hInstance = s->m_hCurrentInstanceHandle;
    m_nThreadID = ::GetCurrentThreadId();
    AfxGetThreadState()->pCurrentWinThread = this;
}

CWinApp::~CWinApp() {
    while (!m_templateList.IsEmpty()) delete static_cast<CDocTemplate*>(m_templateList.RemoveHead());
    AFX_MODULE_STATE* s = AfxGetStaticModuleState();
    if (s->m_pCurrentWinApp == this) s->m_pCurrentWinApp = nullptr;
    // Compares addresses, not text: the module's name pointer may lead into this object's string,
    // which is about to be freed.
    if (s->m_lpszCurrentAppName == m_pszAppName) s->m_lpszCurrentAppName = nullptr;
}

int CWinApp::ExitInstance() { return int(AfxGetThreadState()->msgCur.wParam); }

int CWinApp::Run() {
    if (!m_pMainWnd && !AfxGetModuleState()->m_bDLL) {
        // No main window: nothing will ever post WM_QUIT.
        return ExitInstance();
    }
    return CWinThread::Run();
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) { return CWinThread::PreTranslateMessage(pMsg); }

BOOL CWinApp::OnIdle(LONG lCount) { return CWinThread::OnIdle(lCount); }

// Fills in only names that are still null, so a name given to the constructor or set earlier wins.
// For C:\Tools\Viewer.exe the module name is Viewer and the profile file Viewer.INI; the title
// comes from the string resource if there is one.
void AfxInitAppNames(CWinApp* pApp, HINSTANCE hInstance) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(hInstance, path, MAX_PATH);
    CString full(path);
    // Without a backslash ReverseFind gives -1, and Mid(0) keeps the whole text.
    CString exe = full.Mid(full.ReverseFind(L'\\') + 1);
    int dot = exe.ReverseFind(L'.');
    // A dot in first place is not taken as the start of an extension, as that would leave an empty
    // name.
    if (dot > 0) exe = exe.Left(dot);
    if (!pApp->m_pszExeName) {
        pApp->m_strExeName = exe;
        pApp->m_pszExeName = pApp->m_strExeName;
    }
    if (!pApp->m_pszAppName) {
        CString title;
        if (!title.LoadString(hInstance, 0xE000 /* AFX_IDS_APP_TITLE */)) title = exe;
        pApp->m_strAppName = title;
        pApp->m_pszAppName = pApp->m_strAppName;
    }
    if (!pApp->m_pszProfileName) {
        pApp->m_strProfileName = exe + L".INI";
        pApp->m_pszProfileName = pApp->m_strProfileName;
    }
    AfxGetStaticModuleState()->m_lpszCurrentAppName = pApp->m_pszAppName;
}

BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow) {
    AFX_MODULE_STATE* s = AfxGetModuleState();
    s->m_hCurrentInstanceHandle = hInstance;
    s->m_hCurrentResourceHandle = hInstance;
    // Registers the common control classes before InitInstance can create a window or dialog that
    // uses them.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_DATE_CLASSES |
                                                 ICC_INTERNET_CLASSES | ICC_LINK_CLASS};
    ::InitCommonControlsEx(&icc);
    // A module without an application object still initializes; only the steps that fill it in are
    // skipped.
    if (CWinApp* app = s->m_pCurrentWinApp) {
        app->m_hInstance = hInstance;
        app->m_lpCmdLine = lpCmdLine;
        app->m_nCmdShow = nCmdShow;
        app->m_nThreadID = ::GetCurrentThreadId();
        AfxGetThreadState()->pCurrentWinThread = app;
        AfxInitAppNames(app, hInstance);
    }
    return TRUE;
}

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow) {
    CWinApp* app = AfxGetApp();
    // Stays -1 when there is no application object or the start-up fails before InitInstance.
    int code = -1;
    if (AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow) && app) {
        if (!app->InitApplication()) {
            code = -1;
        } else if (!app->InitInstance()) {
            // InitInstance may have created the main window before it returned FALSE; as no loop
            // will run, it is destroyed here. A program that does its work in a modal dialog
            // inside InitInstance ends this way too.
            if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
            code = app->ExitInstance();
        } else {
            code = app->Run();
        }
    }
    AfxWinTerm();
    return code;
}

void AFXAPI AfxWinTerm() { AfxDeleteTempMaps(); }

BOOL AFXAPI AfxDllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    AFX_MODULE_STATE* s = AfxGetStaticModuleState();
    if (dwReason == DLL_PROCESS_ATTACH) {
        // CWinApp::Run reads this flag and, in a DLL, enters the loop even without a main window.
        s->m_bDLL = TRUE;
        s->m_hCurrentInstanceHandle = hInstance;
        s->m_hCurrentResourceHandle = hInstance;
        // Global constructors run before this call, so a global CWinApp has already registered
        // itself.
        if (CWinApp* app = s->m_pCurrentWinApp) {
            // Makes this DLL's state current until the end of the block, so that resources and the
            // application object are looked up here and not in the host program.
            AFX_MANAGE_STATE(s);
            app->m_hInstance = hInstance;
            AfxInitAppNames(app, hInstance);
            if (!app->InitInstance()) {
                app->ExitInstance();
                // Returning FALSE makes the loading of the DLL fail.
                return FALSE;
            }
        }
    } else if (dwReason == DLL_PROCESS_DETACH) {
        if (CWinApp* app = s->m_pCurrentWinApp) {
            AFX_MANAGE_STATE(s);
            app->ExitInstance();
        }
        // Comes after ExitInstance, which may still use that state.
        AfxTermProcessState();
    } else if (dwReason == DLL_THREAD_DETACH) {
        // Runs for each thread that ends while the DLL is loaded, including threads that
        // AfxBeginThread did not start.
        AfxTermThreadState();
    }
    return TRUE;
}

// ---- profile settings ----

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
    m_strRegistryKey = lpszRegistryKey ? lpszRegistryKey : L"";
    // Assigning to the string can move its buffer, so the pointer is taken anew after each
    // assignment.
    m_pszRegistryKey = m_strRegistryKey;
    // The profile name becomes the application's name (a key, not a file).
    m_strProfileName = m_pszAppName ? m_pszAppName : L"";
    m_pszProfileName = m_strProfileName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
    CString key;
    key.LoadString(nIDRegistryKey);
    SetRegistryKey(key);
}

// Opens Software, the registry key and the profile name below HKEY_CURRENT_USER, creating what is
// absent, even for a read. Null means no key is set or the call failed; otherwise the caller
// closes the handle.
HKEY CWinApp::GetAppRegistryKey() {
    if (!m_pszRegistryKey || !*m_pszRegistryKey) return nullptr;
    CString path;
    path.Format(L"Software\\%s\\%s", m_pszRegistryKey, m_pszProfileName ? m_pszProfileName : L"");
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                          &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// A section is a subkey of the application's key. Its handle stays valid after the parent is
// closed, and the caller has to close it.
HKEY CWinApp::GetSectionKey(LPCTSTR lpszSection) {
    HKEY app = GetAppRegistryKey();
    if (!app) return nullptr;
    HKEY key = nullptr;
    LONG r = ::RegCreateKeyExW(app, lpszSection, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                               &key, nullptr);
    ::RegCloseKey(app);
    return r == ERROR_SUCCESS ? key : nullptr;
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) {
    if (m_pszRegistryKey && *m_pszRegistryKey) {
        HKEY key = GetSectionKey(lpszSection);
        if (!key) return UINT(nDefault);
        DWORD value = 0, type = 0, size = sizeof(value);
        LONG r = ::RegQueryValueExW(key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
        ::RegCloseKey(key);
        // A value of another type or size counts as absent. Negative numbers survive the round
        // trip: -1 is stored as 0xFFFFFFFF and becomes -1 again when cast to int.
        return r == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value) ? value : UINT(nDefault);
    }
    return ::GetPrivateProfileIntW(lpszSection, lpszEntry, nDefault, m_pszProfileName);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
    if (m_pszRegistryKey && *m_pszRegistryKey) {
        HKEY key = GetSectionKey(lpszSection);
        if (!key) return FALSE;
        DWORD value = DWORD(nValue);
        LONG r = ::RegSetValueExW(key, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        ::RegCloseKey(key);
        return r == ERROR_SUCCESS;
    }
    CString text;
    text.Format(L"%d", nValue);
    return ::WritePrivateProfileStringW(lpszSection, lpszEntry, text, m_pszProfileName);
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault) {
    CString def(lpszDefault ? lpszDefault : L"");
    if (m_pszRegistryKey && *m_pszRegistryKey) {
        HKEY key = GetSectionKey(lpszSection);
        if (!key) return def;
        DWORD type = 0, size = 0;
        // The first query passes no buffer and only asks for type and size in bytes.
        if (::RegQueryValueExW(key, lpszEntry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
            ::RegCloseKey(key);
            return def;
        }
        // Registry strings may be stored without a terminator, so one extra zeroed character is
        // added and kept out of the size offered. For "abc" with its null, size is 8, the buffer
        // has 5 characters and the query may fill 8 bytes.
        std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = DWORD((buf.size() - 1) * sizeof(wchar_t));
        LONG r = ::RegQueryValueExW(key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &got);
        ::RegCloseKey(key);
        if (r != ERROR_SUCCESS) return def;
        // Stops at the first null or at the end of the bytes received, so the terminator does not
        // become part of the string.
        return CString(buf.data(), int(wcsnlen(buf.data(), got / sizeof(wchar_t))));
    }
    std::vector<wchar_t> buf(4096);
    for (;;) {
        DWORD n = ::GetPrivateProfileStringW(lpszSection, lpszEntry, def, buf.data(), DWORD(buf.size()),
                                             m_pszProfileName);
        // A result of size minus 1 means the text may have been cut: 4095 from a buffer of 4096
        // leads to another try with 8192.
        if (n < buf.size() - 1) return CString(buf.data(), int(n));
        buf.resize(buf.size() * 2);
    }
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) {
    if (m_pszRegistryKey && *m_pszRegistryKey) {
        // Follows the INI function: a null entry deletes the whole section, a null value deletes
        // one entry. RegDeleteKeyW fails if the section has subkeys.
        if (!lpszEntry) {
            HKEY app = GetAppRegistryKey();
            if (!app) return FALSE;
            LONG r = ::RegDeleteKeyW(app, lpszSection);
            ::RegCloseKey(app);
            return r == ERROR_SUCCESS;
        }
        HKEY key = GetSectionKey(lpszSection);
        if (!key) return FALSE;
        LONG r;
        if (!lpszValue) {
            r = ::RegDeleteValueW(key, lpszEntry);
        } else {
            // The size is in bytes and includes the terminator: "abc" is written as 8 bytes.
            r = ::RegSetValueExW(key, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                                 DWORD((wcslen(lpszValue) + 1) * sizeof(wchar_t)));
        }
        ::RegCloseKey(key);
        return r == ERROR_SUCCESS;
    }
    return ::WritePrivateProfileStringW(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
}

// On success the caller owns the array and frees it with delete[]. Once both pointers have passed
// the test, a failure leaves null and 0 in them.
BOOL CWinApp::GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE* ppData, UINT* pBytes) {
    if (!ppData || !pBytes) return FALSE;
    *ppData = nullptr;
    *pBytes = 0;
    if (m_pszRegistryKey && *m_pszRegistryKey) {
        HKEY key = GetSectionKey(lpszSection);
        if (!key) return FALSE;
        DWORD type = 0, size = 0;
        LONG r = ::RegQueryValueExW(key, lpszEntry, nullptr, &type, nullptr, &size);
        // A stored value of zero bytes still gets a one-byte array, so success gives a non-null
        // pointer with a count of 0.
        if (r == ERROR_SUCCESS && type == REG_BINARY) {
            *ppData = new BYTE[size ? size : 1];
            r = ::RegQueryValueExW(key, lpszEntry, nullptr, &type, *ppData, &size);
        }
        ::RegCloseKey(key);
        // Also covers a second query that failed or found another type, because the value may
        // change between the two calls.
        if (r != ERROR_SUCCESS || type != REG_BINARY) {
            delete[] *ppData;
            *ppData = nullptr;
            return FALSE;
        }
        *pBytes = size;
        return TRUE;
    }
    // INI files hold binary values as two letters per byte ('A' + nibble).
    CString text = GetProfileString(lpszSection, lpszEntry, nullptr);
    // Each byte takes two letters, so an odd length is damaged data. An empty text counts as
    // absent, unlike an empty registry value.
    if (text.IsEmpty() || text.GetLength() % 2) return FALSE;
    UINT n = UINT(text.GetLength() / 2);
    *ppData = new BYTE[n];
    for (UINT i = 0; i < n; ++i) {
        // The high half comes first: "EB" gives 4 and 1, which combine to 0x41. Letters outside A
        // to P, lower case included, reject the whole value.
        int hi = text[int(2 * i)] - L'A', lo = text[int(2 * i + 1)] - L'A';
        if (hi < 0 || hi > 15 || lo < 0 || lo > 15) {
            delete[] *ppData;
            *ppData = nullptr;
            return FALSE;
        }
        (*ppData)[i] = BYTE(hi << 4 | lo);
    }
    *pBytes = n;
    return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes) {
    if (m_pszRegistryKey && *m_pszRegistryKey) {
        HKEY key = GetSectionKey(lpszSection);
        if (!key) return FALSE;
        LONG r = ::RegSetValueExW(key, lpszEntry, 0, REG_BINARY, pData, nBytes);
        ::RegCloseKey(key);
        return r == ERROR_SUCCESS;
    }
    CString text;
    for (UINT i = 0; i < nBytes; ++i) {
        // Must keep the order GetProfileBinary reads: 0x41 is written as "EB".
        text += wchar_t(L'A' + (pData[i] >> 4));
        text += wchar_t(L'A' + (pData[i] & 15));
    }
    return WriteProfileString(lpszSection, lpszEntry, text);
}

// ---- message boxes ----

namespace {
AFX_MESSAGEBOX_HANDLER g_msgBoxHandler = nullptr;
void* g_msgBoxContext = nullptr;
}  // namespace

// Passing a null handler brings back the real message box; pContext is handed to the handler
// unchanged on each call.
void AFXAPI AfxSetMessageBoxHandler(AFX_MESSAGEBOX_HANDLER pfnHandler, void* pContext) {
    g_msgBoxHandler = pfnHandler;
    g_msgBoxContext = pContext;
}

int AFXAPI AfxShowMessageBox(HWND hWndOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
    // Both AfxMessageBox and DoMessageBox end up here, so one handler answers them all, and its
    // return value serves as the button pressed.
    if (AFX_MESSAGEBOX_HANDLER h = g_msgBoxHandler) return h(hWndOwner, lpszText, lpszCaption, nType, g_msgBoxContext);
    return ::MessageBoxW(hWndOwner, lpszText, lpszCaption, nType);
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
    HWND hOwner = CWnd::GetSafeOwner_(nullptr, nullptr);
    HWND hTop = nullptr;
    // A window of another thread is not used as owner, since the box would tie the two threads'
    // input together; the active window of this thread takes its place.
    if (hOwner && ::GetWindowThreadProcessId(hOwner, nullptr) != ::GetCurrentThreadId())
        hOwner = nullptr;
    else if (hOwner)
        CWnd::GetSafeOwner_(hOwner, &hTop);  // the box disables its owner; the window above it waits too
    if (!hOwner) hOwner = ::GetActiveWindow();
    // An icon is added only when the caller chose none: MB_YESNO gets the question mark, MB_OK the
    // exclamation mark, and the retry types stay without one.
    if ((nType & MB_ICONMASK) == 0) {
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL: nType |= MB_ICONEXCLAMATION; break;
        case MB_YESNO:
        case MB_YESNOCANCEL: nType |= MB_ICONQUESTION; break;
        case MB_ABORTRETRYIGNORE:
        case MB_RETRYCANCEL: break;
        }
    }
    const int result = AfxShowMessageBox(hOwner, lpszPrompt, m_pszAppName ? m_pszAppName : L"", nType);
    // hTop is set only if the call above disabled that window, so a window that was disabled
    // before stays so.
    if (hTop) ::EnableWindow(hTop, TRUE);
    return result;
}

int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
    if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(lpszText, nType, nIDHelp);
    // Without an application object there is no owner search and no default icon.
    return AfxShowMessageBox(::GetActiveWindow(), lpszText, AfxGetAppName(), nType);
}

int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CString text;
    text.LoadString(nIDPrompt);
    // A help ID of -1 means none was given, so the prompt's own string ID serves instead.
    return AfxMessageBox(text, nType, nIDHelp == UINT(-1) ? nIDPrompt : nIDHelp);
}
