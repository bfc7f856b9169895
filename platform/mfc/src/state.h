// Per-thread state of this module's copy of the layer.
#pragma once
#include <unordered_map>

#include "afxwin.h"
#include "afxcmn.h"

struct AfxThreadState {
    CWinThread* pCurrentWinThread = nullptr;
    AFX_MODULE_STATE* pModuleState = nullptr;  // switched state, nullptr = this module's
    CWnd* pWndInit = nullptr;                  // window being created (creation hook)
    HHOOK hHookCbt = nullptr;
    int nHookDepth = 0;
    int nStateScopes = 0;                      // AFX_MAINTAIN_STATE2 scopes open now
    MSG lastSentMsg{};                         // message being processed (Default, reflection)
    MSG msgCur{};                              // last message taken from the queue
    HWND hLockoutNotifyWindow = nullptr;       // notifications ignored during UpdateData
    HWND hPrintWnd = nullptr;                  // window painting into hPrintDC for WM_PRINTCLIENT
    HDC hPrintDC = nullptr;
    std::unordered_map<HWND, CWnd*> tempWnd;
    std::unordered_map<HDC, CDC*> tempDC;
    std::unordered_map<HGDIOBJ, CGdiObject*> tempGdi;
    std::unordered_map<HMENU, CMenu*> permMenu;  // menus wrapped on this thread
    std::unordered_map<HMENU, CMenu*> tempMenu;
    HMENU hTrackingMenu = nullptr;
    std::unordered_map<HIMAGELIST, CImageList*> tempImageList;               // pop-up shown by CMenu::TrackPopupMenu
};

AfxThreadState* AfxGetThreadState();
// Frees this thread's state (temporary objects included).
void AfxTermThreadState();
// Frees the calling thread's state and the slot itself (a DLL being unloaded).
void AfxTermProcessState();
void AfxDeleteTempMaps();
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
void AfxInitAppNames(CWinApp* pApp, HINSTANCE hInstance);
