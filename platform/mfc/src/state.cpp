// Module and thread state of this module's copy of the layer.
#include "state.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {
AFX_MODULE_STATE g_moduleState = {reinterpret_cast<HINSTANCE>(&__ImageBase),
                                  reinterpret_cast<HINSTANCE>(&__ImageBase), nullptr, nullptr, FALSE};
thread_local AfxThreadState* t_state = nullptr;
}  // namespace

AfxThreadState* AfxGetThreadState() {
    if (!t_state) t_state = new AfxThreadState;
    return t_state;
}

void AfxTermThreadState() {
    if (!t_state) return;
    AfxDeleteTempMaps();
    if (t_state->hHookCbt) UnhookWindowsHookEx(t_state->hHookCbt);
    delete t_state;
    t_state = nullptr;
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
