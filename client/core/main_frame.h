// CMainFrame: the client's one main window. It owns the four pages, the main tool
// bar, the sixteen e-map video pop-ups and the information pop-up, lays them out,
// hosts the device library's alarm messages and group polling, switches pages to
// full screen and runs the ordered shutdown.
#pragma once
#include <afxwin.h>

#include "emap_pages.h"
#include "main_toolbar.h"
#include "playback_pages.h"
#include "preview_pages.h"
#include "splash_wnd.h"

#define WM_POLL_GROUP_START 0x67E
#define WM_POLL_GROUP_SHOW 0x67F
#define WM_SDK_ALARM 0x683
#define WM_POLL_PAGE_START 0x689
#define WM_POLL_PAGE_SHOW 0x68A

// Height of the tool bar strip at the top of the frame.
constexpr int kMainBarHeight = 110;

// Starting placement of the frame from the screen height and the work area: at
// most 1024 x 768, centred in the work area; with a task bar above or below the
// work area taller than 768, the height loses the bar's height. x and y start at
// the given origin.
RECT CalcFramePlacement(int screenHeight, const RECT& workArea, int x, int y);

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    CMainPreviewDlg m_dlgPreview;
    CMainPbLocalDlg m_dlgPbLocal;
    CMainPbRemoteDlg m_dlgPbRemote;
    CMainMapDlg m_dlgMap;
    int m_nCreateStage = 0;
    CWnd* m_pDlgInfo = nullptr;
    CDlgMapVideo* m_pDlgMapVideo[16] = {};
    CToolBar m_wndBar;
    CMainToolBarDlg m_dlgToolBar;
    int m_bGroupPoll = 0;
    int m_bAlarmLockWanted = 0;
    int m_bClosing = 0;
    FullScreenState m_FullScreen;
    int m_bPreviewFullScreen = 0;
    int m_bRemoteFullScreen = 0;
    int m_bLocalFullScreen = 0;
    int m_nWallGroup = 0;
    volatile BYTE m_bFlicker = 0;
    HANDLE m_hFlickerThread = nullptr;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int GetFreeMapVideoIndex();
    void TogglePreviewFullScreen();
    void ToggleRemotePlayFullScreen();
    void ToggleLocalPlayFullScreen();

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnClose();
    afx_msg LRESULT OnPollGroupStart(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPollGroupShow(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPollPageShow(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSdkAlarm(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPollPageStart(WPARAM wParam, LPARAM lParam);
    afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnTimer(UINT_PTR nIDEvent);

protected:
    DECLARE_MESSAGE_MAP()

private:
    bool AnyFullScreen() const { return m_bPreviewFullScreen || m_bRemoteFullScreen || m_bLocalFullScreen; }
    void LayoutPages();
    void HideInfo();
public:
    // Puts the frame's visible owned windows that lie under it back above it.
    void KeepOwnedWindowsAbove();
};
