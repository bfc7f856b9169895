// Module and thread state of this module's copy of the layer.
#include "state.h"

#include <cstdlib>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {
AFX_MODULE_STATE g_moduleState = {reinterpret_cast<HINSTANCE>(&__ImageBase),
                                  reinterpret_cast<HINSTANCE>(&__ImageBase), nullptr, nullptr, FALSE};

// Frees a thread's state, temporary objects included (they never own their handles).
void WINAPI FreeThreadState(void* p) {
    auto* s = static_cast<AfxThreadState*>(p);
    if (!s) return;
    for (auto& kv : s->tempWnd) {
        kv.second->m_hWnd = nullptr;
        delete kv.second;
    }
    for (auto& kv : s->tempDC) {
        kv.second->m_hDC = kv.second->m_hAttribDC = nullptr;
        delete kv.second;
    }
    for (auto& kv : s->tempGdi) {
        kv.second->m_hObject = nullptr;
        delete kv.second;
    }
    for (auto& kv : s->tempImageList) {
        kv.second->m_hImageList = nullptr;
        delete kv.second;
    }
    for (auto& kv : s->tempMenu) {
        kv.second->m_hMenu = nullptr;
        delete kv.second;
    }
    if (s->hHookCbt) UnhookWindowsHookEx(s->hHookCbt);
    delete s;
}

// Once the runtime is shutting down, states are left to the process's end.
volatile bool g_exiting = false;
void MarkExiting() { g_exiting = true; }

void WINAPI ThreadEnded(void* p) {
    if (!g_exiting) FreeThreadState(p);
}

// The state lives in a fiber-local slot whose callback frees it when any thread
// ends, also threads the layer did not start.
DWORD StateSlot() {
    static DWORD slot = [] {
        atexit(MarkExiting);
        return FlsAlloc(ThreadEnded);
    }();
    return slot;
}
}  // namespace

// Used only when the slot is unavailable (none left, or freed at unload). A plain thread-local
// slot, not a C++ thread_local: the runtime's thread_local, read in a thread detach of a thread
// it did not start, made it a record of that thread (a duplicate of its handle and an event)
// that nothing freed, so each such thread that ended left both open.
DWORD FallbackSlot() {
    static DWORD slot = TlsAlloc();
    return slot;
}

AfxThreadState* Fallback() {
    return FallbackSlot() == TLS_OUT_OF_INDEXES ? nullptr : static_cast<AfxThreadState*>(TlsGetValue(FallbackSlot()));
}

AfxThreadState* AfxGetThreadState() {
    DWORD slot = StateSlot();
    auto* s = static_cast<AfxThreadState*>(FlsGetValue(slot));
    if (!s) {
        if (AfxThreadState* f = Fallback()) return f;
        s = new AfxThreadState;
        if (!FlsSetValue(slot, s) && FallbackSlot() != TLS_OUT_OF_INDEXES) TlsSetValue(FallbackSlot(), s);
    }
    return s;
}

void AfxTermThreadState() {
    DWORD slot = StateSlot();
    auto* s = static_cast<AfxThreadState*>(FlsGetValue(slot));
    if (s) {
        FlsSetValue(slot, nullptr);
        FreeThreadState(s);
    }
    if (AfxThreadState* f = Fallback()) {
        FreeThreadState(f);
        TlsSetValue(FallbackSlot(), nullptr);
    }
}

void AfxTermProcessState() {
    AfxTermThreadState();
    FlsFree(StateSlot());  // no callback into a module that is going away
}

AFX_MODULE_STATE* AFXAPI AfxGetModuleState() {
    AfxThreadState* ts = AfxGetThreadState();
    return ts->pModuleState ? ts->pModuleState : &g_moduleState;
}

AFX_MODULE_STATE* AFXAPI AfxGetStaticModuleState() { return &g_moduleState; }
AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState() { return &g_moduleState; }

AFX_MODULE_STATE* AFXAPI AfxSetModuleState(AFX_MODULE_STATE* pNewState) {
    AfxThreadState* ts = AfxGetThreadState();
    AFX_MODULE_STATE* prev = ts->pModuleState ? ts->pModuleState : &g_moduleState;
    ts->pModuleState = pNewState == &g_moduleState ? nullptr : pNewState;
    return prev;
}

AFX_MODULE_STATE* AFXAPI AfxEnterStateScope(AFX_MODULE_STATE* pNewState) {
    ++AfxGetThreadState()->nStateScopes;
    return AfxSetModuleState(pNewState);
}

void AFXAPI AfxLeaveStateScope(AFX_MODULE_STATE* pPrevState) {
    AfxSetModuleState(pPrevState);
    AfxThreadState* ts = AfxGetThreadState();
    // The call leaves the DLL: nothing it made on the way is in use any more.
    if (--ts->nStateScopes == 0 && g_moduleState.m_bDLL) AfxDeleteTempMaps();
}

HINSTANCE AFXAPI AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }
HINSTANCE AFXAPI AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }
void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource) {
    AfxGetModuleState()->m_hCurrentResourceHandle = hInstResource;
}

HINSTANCE AFXAPI AfxFindResourceHandle(LPCTSTR lpszName, LPCTSTR lpszType) {
    AFX_MODULE_STATE* s = AfxGetModuleState();
    if (s->m_hCurrentResourceHandle && FindResourceW(s->m_hCurrentResourceHandle, lpszName, lpszType))
        return s->m_hCurrentResourceHandle;
    if (s->m_hCurrentInstanceHandle && FindResourceW(s->m_hCurrentInstanceHandle, lpszName, lpszType))
        return s->m_hCurrentInstanceHandle;
    return s->m_hCurrentResourceHandle;
}

LPCTSTR AFXAPI AfxGetAppName() {
    AFX_MODULE_STATE* s = AfxGetModuleState();
    if (s->m_pCurrentWinApp && s->m_pCurrentWinApp->m_pszAppName) return s->m_pCurrentWinApp->m_pszAppName;
    return s->m_lpszCurrentAppName ? s->m_lpszCurrentAppName : L"";
}

CWinApp* AFXAPI AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

CWinThread* AFXAPI AfxGetThread() { return AfxGetThreadState()->pCurrentWinThread; }

CWnd* AFXAPI AfxGetMainWnd() {
    CWinThread* t = AfxGetThread();
    if (t) {
        if (CWnd* w = t->GetMainWnd()) return w;
    }
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

void AFXAPI AfxPostQuitMessage(int nExitCode) { ::PostQuitMessage(nExitCode); }
