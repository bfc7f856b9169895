// The e-map page (dialog 134) with its map frame window, and the e-map video
// pop-up (dialog 262) the main frame keeps sixteen of. The map itself comes
// later; these shells keep the calls and states.
#pragma once
#include <afxwin.h>

#include "device_model.h"

#define IDD_MAIN_MAP 134
#define IDD_MAP_VIDEO 262

class CMainMapDlg : public CDialog {
public:
    CMainMapDlg() : CDialog(IDD_MAIN_MAP) {}
    // The frame window that holds the map view; the main frame destroys it at exit.
    CWnd* m_pMapFrame = nullptr;
    void DestroyMapFrame();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};

class CDlgMapVideo : public CDialog {
public:
    CDlgMapVideo() : CDialog(IDD_MAP_VIDEO) {}
    int m_nIndex = -1;
    // 0 free, 1 start pending, else the mode of the running video (3: opened by an alarm).
    int m_nPlayState = 0;
    _CHANNEL_INFO__* m_pChannel = nullptr;
    _SERVER_INFO__* m_pServer = nullptr;

    LONG m_lPlayer = -1;
    int m_nStartMode = 0;

    void SetIndex(int index) { m_nIndex = index; }
    // Stores channel and device; caption "device-channel".
    void SetChannel(_CHANNEL_INFO__* channel, _SERVER_INFO__* server);
    // Starts live video of the channel in the pop-up: the play state is 1
    // until the library reports the player, then the mode; a start that fails
    // frees the pop-up again.
    void StartPlay(int mode);
    void StopPlay();

    // The device library's live calls (tests put fakes in their place).
    static LONG(WINAPI* s_pfnRealPlay)(LONG, LONG, LONG, HWND, HWND, DWORD, LONG, LONG);
    static BOOL(WINAPI* s_pfnStopRealPlay)(LONG, LONG, LONG);

protected:
    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); }
    afx_msg LRESULT OnRealPlayResult(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
