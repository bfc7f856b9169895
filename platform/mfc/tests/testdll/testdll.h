// Exports of the test DLL built on the layer.
#pragma once
#include <windows.h>

struct MfcTestDllInfo {
    BOOL initInstanceRan;      // the DLL's CWinApp::InitInstance ran on attach
    HINSTANCE resourceHandle;  // AfxGetResourceHandle() inside an export
    HINSTANCE instanceHandle;  // AfxGetInstanceHandle() inside an export
    wchar_t appName[64];       // AfxGetApp()->m_pszAppName inside an export
    wchar_t greeting[64];      // string 2001 loaded through the layer inside an export
};

extern "C" {
typedef void(WINAPI* MfcTestDllInfoFn)(MfcTestDllInfo*);
typedef INT_PTR(WINAPI* MfcTestDllRunDialogFn)(HWND parent, wchar_t* note, int noteChars);
// Wraps a short-lived control of parent, as a session of a dialog does; returns the
// DLL's temporary wrappers seen after a nested state scope ended inside the call.
typedef int(WINAPI* MfcTestDllSessionFn)(HWND parent);
// Test only: the DLL's temporary wrappers of this thread.
typedef int(WINAPI* MfcTestDllTempCountFn)();
}
