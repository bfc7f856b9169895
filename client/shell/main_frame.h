// CMainFrame: the client's one main window. It owns the four pages, the main tool
// bar, the sixteen e-map video pop-ups and the information pop-up, lays them out,
// hosts the device library's alarm messages and group polling, switches pages to
// full screen and runs the ordered shutdown.
#pragma once
#include <afxwin.h>

#include <functional>
#include <vector>

#include "alarm_reactions.h"
#include "emap_pages.h"
#include "group_polling.h"
#include "main_toolbar.h"
#include "page_host.h"
#include "playback_pages.h"
#include "preview_host.h"
#include "preview_pages.h"
#include "splash_wnd.h"
#include "xtree_ctrl.h"

// Height of the tool bar strip at the top of the frame.
constexpr int kMainBarHeight = 110;

// Placement of the frame on a monitor from its rectangle and work area: at most
// 1024 x 768, centred in the work area; with a task bar above or below the work area
// taller than 768, the height loses the bar's height. x and y start at the given
// origin and stay on the monitor's left and top.
RECT CalcFramePlacement(const RECT& monitor, const RECT& workArea, int x, int y);

class CMainFrame;

// The frame's faces for the alarm reactions (its sixteen e-map video pop-ups),
// group polling (the live-preview wall) and the trees' drops.
class CFrameMapVideo : public IAlarmMapVideo {
public:
    explicit CFrameMapVideo(CMainFrame* frame) : m_pFrame(frame) {}
    int GetFreeMapVideoIndex() override;
    int GetPlayState(int index) override;
    void SetChannel(int index, _CHANNEL_INFO__* channel, _SERVER_INFO__* server) override;
    void StartPlay(int index, int mode) override;
    void StopPlay(int index) override;

private:
    CDlgMapVideo* At(int index);
    CMainFrame* m_pFrame;
};

// The frame's services to one of its pages: that page's full-screen switch and the
// information pop-up.
class CFramePageHost : public PageHost {
public:
    CFramePageHost(CMainFrame* frame, void (CMainFrame::*toggle)()) : m_pFrame(frame), m_pfnToggle(toggle) {}
    void ToggleFullScreen() override;
    void ShowInfo(int kind, const CString& message, const CString& path) override;

private:
    CMainFrame* m_pFrame;
    void (CMainFrame::*m_pfnToggle)();
};

// The frame's services to the live-preview page and its panes: polling, full screen, the
// information pop-up, and the device tree's news forwarded to the e-map pop-ups, the map
// page and the remote-playback page. Forwards nothing once detached (the frame going).
class CFramePreviewHost : public PreviewHost {
public:
    explicit CFramePreviewHost(CMainFrame* frame) : m_pFrame(frame) {}
    void Detach() { m_pFrame = nullptr; }
    void ToggleFullScreen() override;
    void ShowInfo(int kind, const CString& message, const CString& path) override;
    bool GroupPolling() const override;
    int WallGroup() const override;
    bool Closing() const override;
    void ToggleGroupPoll() override;
    void StartPollPage(int group) override;
    void StopPollPage() override;
    void ChannelFreed(_CHANNEL_INFO__* channel) override;
    void ChannelStopped(_CHANNEL_INFO__* channel) override;
    void ChannelLoggedOut(_CHANNEL_INFO__* channel) override;
    void ChannelRenamed(_CHANNEL_INFO__* channel) override;
    void DevicesDeleted() override;
    void ConnectionEnded(_SERVER_INFO__* server) override;
    void ConnectionResumed(_SERVER_INFO__* server) override;

private:
    // The remote-playback page while its window exists.
    CMainPbRemoteDlg* Playback() const;
    void CloseMapVideo(_CHANNEL_INFO__* channel);
    CMainFrame* m_pFrame;
};

class CFramePollWall : public IPollWall {
public:
    void SetSplitCount(int count) override;
    void HideAllWindows() override;
    RECT GetLayoutRect(int index) override;
    void PlaceWindow(int index, const RECT& rect) override;
};

class CFrameDropTargets : public ITreeDropTargets {
public:
    explicit CFrameDropTargets(CMainFrame* frame) : m_pFrame(frame) {}
    CWnd* GetPreviewWall() override;
    CWnd* GetPreviewDeviceDlg() override;
    CWnd* GetPollGroupDlg() override;
    CWnd* GetMapView() override;
    BOOL IsMapShown() override;
    CRect GetVisibleMapRect() override;

private:
    CMainFrame* m_pFrame;
};

// Holds the frame's pages and owned pop-ups while a dialog started from the frame or its tool
// bar runs (exit and unlock prompts, local settings): such a dialog's owner is the frame, and
// a disabled owner leaves the pop-ups it owns usable.
class CFrameDialogHold {
public:
    explicit CFrameDialogHold(CMainFrame* frame);
    ~CFrameDialogHold();
    CFrameDialogHold(const CFrameDialogHold&) = delete;
    CFrameDialogHold& operator=(const CFrameDialogHold&) = delete;

private:
    std::vector<HWND> m_held;
};

// The frame is also the alarm reactions' host: m_hFrame, m_bAlarmLockWanted,
// m_bFlicker and m_hFlickerThread are its own.
class CMainFrame : public CFrameWnd, public AlarmHost {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

private:
    CFramePreviewHost m_previewHost{this};

public:
    CMainPreviewDlg m_dlgPreview{m_previewHost};

private:
    CFramePageHost m_localHost{this, &CMainFrame::ToggleLocalPlayFullScreen};
    CFramePageHost m_remoteHost{this, &CMainFrame::ToggleRemotePlayFullScreen};

public:
    CMainPbLocalDlg m_dlgPbLocal{m_localHost};
    CMainPbRemoteDlg m_dlgPbRemote{m_remoteHost};
    CMainMapDlg m_dlgMap;
    int m_nCreateStage = 0;
    CWnd* m_pDlgInfo = nullptr;
    CDlgMapVideo* m_pDlgMapVideo[16] = {};
    CToolBar m_wndBar;
    CMainToolBarDlg m_dlgToolBar;
    int m_bGroupPoll = 0;
    int m_bClosing = 0;
    FullScreenState m_FullScreen;
    int m_bPreviewFullScreen = 0;
    int m_bRemoteFullScreen = 0;
    int m_bLocalFullScreen = 0;
    int m_nWallGroup = 0;
    CFrameMapVideo m_mapVideo{this};
    CFramePollWall m_pollWall;
    CFrameDropTargets m_dropTargets{this};

    // What the live-preview page was handed at construction.
    PreviewHost& PreviewPageHost() { return m_previewHost; }
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int GetFreeMapVideoIndex();
    void TogglePreviewFullScreen();
    void ToggleRemotePlayFullScreen();
    void ToggleLocalPlayFullScreen();
    // The information pop-up after a capture (kind 1), a recording (2) or a download (3).
    void ShowInfo(int kind, const CString& message, const CString& path);
    // Disables the pages and the pop-ups the frame owns, directly or through a page (tool tips
    // aside), that are enabled now, and gives what it disabled: ReleaseHeld enables those again
    // and nothing else, so a window something else holds meanwhile stays held.
    std::vector<HWND> HoldOwnedWindows();
    static void ReleaseHeld(std::vector<HWND>* held);

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnClose();
    afx_msg LRESULT OnPollGroupStart(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPollGroupShow(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPollPageShow(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSdkAlarm(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPollPageStart(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRecordingWriteFailed(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnTimer(UINT_PTR nIDEvent);

protected:
    DECLARE_MESSAGE_MAP()

private:
    bool AnyFullScreen() const { return m_bPreviewFullScreen || m_bRemoteFullScreen || m_bLocalFullScreen; }
    void LayoutPages();
    void HideInfo();
    // What full screen changes on a page: the frame's flag, the page told (its
    // own flag or its switch) and to lay out again, the panes hidden while it
    // lasts, and steps of the page's own before the frame grows and after it
    // is back (or none).
    struct FullScreenPage {
        int& frameFlag;
        std::function<void(bool)> pageFlag;
        CWnd& page;
        CWnd* panes[2];
        void (CMainFrame::*onEnter)();
        void (CMainFrame::*onLeave)();
    };
    void ToggleFullScreen(const FullScreenPage& p);
    void CloseWallEventList();
    void ReopenWallEventList();
    int m_bWallListsBeforeFullScreen = 0;
    // Disconnects the frame from the alarm reactions, polling and tree drops
    // and ends its threads (OnClose, OnDestroy and the destructor).
    void ReleaseWorkers();
    // Restacks after each focus change within the frame (one frame at a time).
    void WatchFocus(bool on);
    int m_bRestackAgain = 0;

public:
    // Raises the owned windows soon (RaiseOwnedWindows), and once more a little later.
    void RestackSoon();
    // Puts the frame's visible owned windows that lie under it in the z-order back above it.
    void KeepOwnedWindowsAbove();
    // Raises the frame's visible owned windows on screen, in their order: the pages, then
    // the topmost ones (the information pop-up's notice) above them.
    void RaiseOwnedWindows();
};
