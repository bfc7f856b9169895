// The local-playback page (dialog 133) and the remote-playback page (dialog 132),
// with the parts the main frame and its tool bar reach. The local page is still a
// shell; the remote page holds the channel tree, the search bar, the playback
// windows and the time bar, and connects them (PbRemote()) and the device tree's
// hooks for logouts, channel-row rebuilds and renames.
#pragma once
#include <afxwin.h>

#include "pb_local_list.h"
#include "pb_local_video.h"
#include "pb_remote_bar.h"
#include "pb_remote_panes.h"
#include "pb_remote_toolbar.h"
#include "pb_remote_video.h"
#include "preview_pages.h"

#define IDD_MAIN_PB_REMOTE 132
#define IDD_MAIN_PB_LOCAL 133

class CMainPbLocalDlg;

class CDlgPbLocalToolbar {
public:
    explicit CDlgPbLocalToolbar(CMainPbLocalDlg* page) : m_pPage(page) {}
    // Flips the page's sound-on flag.
    void ToggleSound();

private:
    CMainPbLocalDlg* m_pPage;
};

// The local-playback page: until its window manager and tool bar exist, the
// left pane and the 16 windows sit in a 4 x 4 grid, the first selected.
class CMainPbLocalDlg : public CDialog {
public:
    static constexpr int kLeftWidth = 244;
    CMainPbLocalDlg() : CDialog(IDD_MAIN_PB_LOCAL), m_dlgToolbar(this) {}
    CDlgPbLocalMngLeft m_dlgLeft;
    CDlgPbLocalVideo m_dlgVideo[16];
    CDlgPbLocalToolbar m_dlgToolbar;
    CDlgPbLocalBar& m_dlgBar = m_dlgLeft.m_dlgBar;
    int m_bSoundOn = 0;      // sound on
    int m_bSoundWanted = 0;  // sound wanted by the user
    int m_nLayouts = 0;      // size messages laid out
    int m_nSelected = 0;
    int m_nPage = 0;
    int m_nSplitCount = 16;
    int m_nVolume = 30;
    volatile LONG m_bZoomMode = 0;  // the tool bar's digital zoom; read by the draw callback

    CDlgPbLocalVideo* SelectedWindow() { return &m_dlgVideo[m_nSelected]; }
    void SelectWindow(int index);
    // Closes every window that is not stopped.
    void CloseAll();
    void StopSelectedSound() { SelectedWindow()->StopSound(); }
    int Volume() const { return m_nVolume; }
    // The tool bar's look after an open and after a close of the selected window.
    void EnablePlayingControls() { m_bPlayingControls = 1; }
    void DisablePlayingControls() { m_bPlayingControls = 0; }
    void PageStep(bool next);
    void ToggleFullScreen();
    int m_bPlayingControls = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};

// The video area of the remote-playback page: its 16 playback windows shown
// 1 to 16 per page in the wall layouts, the selected window and its frame, one
// window enlarged over the area, the zoom mode, and the split bar and tool bar
// along its bottom edge.
class CDlgPbRemoteVideoMng : public CPagePane {
public:
    static constexpr int kWindows = 16;
    static constexpr int kStrip = 84;  // split bar 38 + tool bar 46
    static constexpr COLORREF kFrameColour = 0x546CAB;
    BOOL CreateArea(CWnd* parent, UINT id);
    void SelectWindow(int index);
    void PrevPage();
    void NextPage();
    void EnlargeWindow(int index);
    // A window's enlargement flag changed (ToggleEnlarge of the window).
    void EnlargeChanged(CDlgPbRemoteVideo* w);
    // The split bar: N windows per page from page 0 (an enlargement is left first).
    void SetSplit(int count);
    // The tool bar's and the menu's page steps (an enlargement is left first).
    void PageStep(bool next);
    void PauseOnHide();
    void ResumeOnShow();
    bool OnCurrentPage(int index) const;
    CRect WallRect() const;

    CDlgPbRemoteVideo m_wnd[kWindows];
    CDlgPbRemoteToolbar m_dlgToolbar;
    CDlgPbRemoteSplit m_dlgSplit;
    int m_nSelected = 0;
    int m_nSplitCount = 4;
    int m_bEnlarged = 0;
    int m_nPage = 0;
    volatile LONG m_bZoomMode = 0;  // read by the playback overlay
    int m_bPausedOnHide = 0;
    int m_bFullScreen = 0;

protected:
    void LayOut(int page);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};

// The left pane: channel tree above the search bar.
class CDlgPbRemoteMngLeft : public CPagePane {
public:
    static constexpr int kBarHeight = 242;
    CDlgPbRemoteDevice m_dlgDevice;
    CDlgPbRemoteBar m_dlgBar;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

class CDlgPbRemoteMngRight : public CPagePane {
public:
    int m_bFullScreen = 0;
    CDlgPbRemoteVideoMng m_dlgVideoMng;
    CDlgPbRemoteBottom m_dlgBottom;  // the time bar
};

class CMainPbRemoteDlg : public CDialog {
public:
    static constexpr int kLeftWidth = 244;
    static constexpr int kTimeBarHeight = 139;
    CMainPbRemoteDlg() : CDialog(IDD_MAIN_PB_REMOTE) {}
    CDlgPbRemoteMngLeft m_dlgLeft;
    CDlgPbRemoteMngRight m_dlgRight;
    int m_bSoundOn = 0;
    // Sound of the selected window (not stopped): on with the tool bar's volume, off.
    void StartSound();
    void StopSound();

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};

// The link's page-sound entries for the page (its switch and its windows' sound).
void ConnectPageSound(CMainPbRemoteDlg* page);

