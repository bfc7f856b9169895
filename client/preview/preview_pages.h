// The live-preview page (dialog 131) and the parts of it that the main frame and
// its tool bar reach: the two panes, the wall with its tool bar, the device tree.
// The rest of the page comes later.
#pragma once
#include <afxwin.h>

#include <afxcmn.h>

#include <functional>

#include "device_model.h"
#include "pre_device.h"
#include "png_button.h"

#define IDD_MAIN_PREVIEW 131

// A plain child pane of a page, painted in one colour.
class CPagePane : public CWnd {
public:
    BOOL CreatePane(CWnd* parent, UINT id, COLORREF colour);

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_colour = 0;
};

// Where the preview reads the main frame's polling state and posts its requests;
// the frame connects its own members before it creates the page.
struct PreviewFrameLink {
    CWnd* frame = nullptr;       // receives WM_POLL_GROUP_START and WM_POLL_PAGE_START
    int* groupPoll = nullptr;    // CMainFrame::m_bGroupPoll
    int* wallGroup = nullptr;    // CMainFrame::m_nWallGroup
    int* closing = nullptr;      // CMainFrame::m_bClosing
    // What the e-map does when the device tree frees a channel, renames one or
    // deletes a device (unset: nothing).
    std::function<void(_CHANNEL_INFO__*)> closeMapVideo;
    std::function<void(_CHANNEL_INFO__*)> retitleMapVideo;
    std::function<void()> redrawMap;
    // Remote playback's part of a device's logout and reconnect (unset: nothing):
    // stop the playback windows, bars and downloads of a channel; resume downloads.
    std::function<void(_CHANNEL_INFO__*)> stopPlaybackOfChannel;
    std::function<void()> resumeDownloads;
    // Remote playback lets go of a channel whose record is about to be freed, and
    // retitles a renamed one (unset: nothing).
    std::function<void(_CHANNEL_INFO__*)> releasePlaybackOfChannel;
    std::function<void(_CHANNEL_INFO__*)> retitlePlayback;
    int GroupPoll() const { return groupPoll ? *groupPoll : 0; }
    int WallGroup() const { return wallGroup ? *wallGroup : 0; }
};
PreviewFrameLink& PreviewFrame();

class CDlgPreVideoMng;

// One window of the live wall.
class CDlgPreVideo : public CWnd {
public:
    BOOL CreateVideo(CDlgPreVideoMng* wall, int index);
    // Opens the channel of m_pChannel on m_pServer; the result comes as WM_REALPLAY_RESULT.
    void OpenChannel();
    // Ends the live video (nothing for a window that plays nothing).
    void CloseChannel();
    BOOL IsPlaying() const { return m_bPlaying || m_lPlayer != -1; }
    // Manual recording of the shown channel, and the title after a rename (built
    // with the window's recording and title).
    void StartRecording() {}
    void StopRecording() {}
    void UpdateTitle() {
        if (m_hWnd) Invalidate();
    }

    int m_nIndex = -1;
    _SERVER_INFO__* m_pServer = nullptr;
    _CHANNEL_INFO__* m_pChannel = nullptr;
    BOOL m_bPlaying = FALSE;
    LONG m_lPlayer = -1;  // from the open request until the close
    BOOL m_bRestartRecord = FALSE;  // start recording once the restored stream runs
    CRect m_rcLayout;     // cell of the current layout, in the wall's coordinates

    // The device library's live calls (tests replace them).
    static LONG(WINAPI* s_pfnRealPlay)(LONG, LONG, LONG, HWND, HWND, DWORD, LONG, LONG);
    static BOOL(WINAPI* s_pfnStopRealPlay)(LONG, LONG, LONG);

protected:
    afx_msg LRESULT OnRealPlayResult(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    CDlgPreVideoMng* m_pWall = nullptr;
};

// The wall's tool bar: polling on/off and the one, four and all-windows layouts.
class CDlgPreToolBar : public CPagePane {
public:
    enum { IDC_POLL = 1164, IDC_ONE = 1023, IDC_ALL = 1024, IDC_FOUR = 1025 };
    BOOL CreateBar(CDlgPreVideoMng* wall);
    void EnableWallButtons(BOOL enable);

    // Event-list button: current look while the list is hidden.
    CPngButton m_btnEventList;
    CButton m_btnPoll, m_btnOne, m_btnFour, m_btnAll;

protected:
    afx_msg void OnPoll();
    afx_msg void OnOne();
    afx_msg void OnFour();
    afx_msg void OnAll();
    DECLARE_MESSAGE_MAP()

private:
    CDlgPreVideoMng* m_pWall = nullptr;
};

class CDlgPreVideoMng : public CPagePane {
public:
    static constexpr int kWindows = 64;
    static constexpr int kToolBarHeight = 34;

    BOOL CreateWall(CWnd* parent, UINT id);
    // Wall sizes 1, 4, 6, 7, 8, 9, 13, 16, 20, 25, 36, 49, 64; others are ignored.
    // Stores the size in VideoInfo and lays the windows out again.
    void SetSplitCount(int count);
    void SelectWindow(int index);
    // Index of the shown window under a screen point, -1 outside every window.
    int HitTest(CPoint screen);
    // The window that shows a channel, -1 none.
    int FindWindowOfChannel(const _CHANNEL_INFO__* channel);
    void CloseAll();

    // What group polling does with the wall.
    void HideAllWindows();
    CRect GetLayoutRect(int cell) const;
    // Moves a window onto a cell's rectangle and shows it.
    void PlaceWindow(int window, int cell);

    void SuspendAll();
    void ResumeAll();

    int m_bFullScreen = 0;
    int m_nSplitCount = 4;
    int m_nSelected = 0;
    CDlgPreVideo m_wnd[kWindows];
    CDlgPreToolBar m_dlgToolBar;
    int m_nSuspended = 0;  // windows closed by SuspendAll and not yet reopened

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    struct Suspended {
        _SERVER_INFO__* server;
        _CHANNEL_INFO__* channel;
    };
    Suspended m_suspended[kWindows] = {};
};

class CDlgPreGroup;

// The upper left pane: it holds the poll-group tree.
class CDlgPreLeftTop : public CPagePane {
public:
    CDlgPreLeftTop();
    ~CDlgPreLeftTop() override;
    CDlgPreGroup* m_pDlgGroup;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

class CDlgPreMngLeft : public CPagePane {
public:
    CDlgPreDevice m_dlgDevice;
    CDlgPreLeftTop m_dlgLeftTop;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

class CDlgPreMngRight : public CPagePane {
public:
    int m_bShowEventList = 1;
    CDlgPreVideoMng m_dlgVideoMng;
};

// The wall of the page (null before the page exists).
CDlgPreVideoMng* GetPreviewWall();
void ClearPreviewWall();

class CMainPreviewDlg : public CDialog {
public:
    CMainPreviewDlg() : CDialog(IDD_MAIN_PREVIEW) {}
    CDlgPreMngLeft m_dlgLeft;
    CDlgPreMngRight m_dlgRight;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
