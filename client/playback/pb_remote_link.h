// How the remote-playback panes find each other and the parts of the page
// built around them: the 16 playback windows, the time bar, the search bar and
// the channel tree, and the one seam to the video area's selection, full screen,
// tool bar, page sound, clips, bit rate and overlay. Every entry starts with a
// plain default (null, or a call that does nothing); each says below who sets it
// and when, and who puts it back. Tests that build a pane without the page set
// the entries they need themselves. User-interface thread only.
//
// Setters, in the order the page is built (CMainPbRemoteDlg::OnInitDialog):
//   CDlgPbRemoteDevice::OnInitDialog        tree
//   CDlgPbRemoteBar::OnInitDialog           bar
//   CDlgPbRemoteVideoMng::CreateArea        windows, videoArea, area, selectWindow, toolbar*,
//                                           disablePlaybackControls, stopClip, hideBitRate, overlay
//   CDlgPbRemoteBottom::OnInitDialog        timeBar
//   CMainPbRemoteDlg::OnInitDialog          fullScreen, and through ConnectPageSound the four
//                                           page-sound entries
//   CMainFrame::OnCreate, after the page    toggleFullScreen, showInfo
// The panes put back their own entries when they are destroyed; what CreateArea
// and the page set, CMainPbRemoteDlg::OnDestroy puts back.
#pragma once
#include <afxwin.h>

#include <functional>

#include "dremlib.h"

class CDlgPbRemoteVideo;
class CDlgPbRemoteBar;
class CVideoRecordTimeCtrl;
class CRecordTreeCtrlEx;
class CDlgPbRemoteVideoMng;

struct PbRemoteLink {
    static constexpr int kWindows = 16;
    // Set: CDlgPbRemoteVideoMng::CreateArea (its m_wnd). Cleared: CMainPbRemoteDlg::OnDestroy.
    CDlgPbRemoteVideo* windows[kWindows] = {};
    // Set: CDlgPbRemoteBottom::OnInitDialog; cleared by its OnDestroy.
    CVideoRecordTimeCtrl* timeBar = nullptr;
    // Set: CDlgPbRemoteBar::OnInitDialog; cleared by its OnDestroy.
    CDlgPbRemoteBar* bar = nullptr;
    // Set: CDlgPbRemoteDevice::OnInitDialog; cleared by its OnDestroy.
    CRecordTreeCtrlEx* tree = nullptr;
    // The video area, disabled while a search runs, and the same area with its
    // page, split and zoom state. Both set: CDlgPbRemoteVideoMng::CreateArea.
    // Cleared: CMainPbRemoteDlg::OnDestroy.
    CWnd* videoArea = nullptr;
    CDlgPbRemoteVideoMng* area = nullptr;
    // The video area's selected window. Written by CDlgPbRemoteVideoMng (SelectWindow,
    // and EnlargeChanged when a window is made small again) and by a window's click
    // (CDlgPbRemoteVideo::OnLButtonDown, after the selection routine wrote it), or
    // by SelectWindow while selectWindow is unset.
    int selected = 0;

    // The video area's selection routine (default: remembers the index); it also
    // sets the tool bar by the window's state. Set: CreateArea. Cleared: the page's OnDestroy.
    std::function<void(int)> selectWindow;
    // The page is full screen. Set: CMainPbRemoteDlg::OnInitDialog; cleared by its OnDestroy.
    std::function<bool()> fullScreen;
    // The tool bar's playback controls off (no results), and its playing and stopped
    // sets. Set: CreateArea (the area's tool bar). Cleared: the page's OnDestroy.
    std::function<void()> disablePlaybackControls;
    std::function<void()> toolbarPlaying;
    std::function<void()> toolbarStopped;
    // The page's sound: on, and its start and stop for a window. Set: ConnectPageSound,
    // called by CMainPbRemoteDlg::OnInitDialog. Cleared: the page's OnDestroy.
    std::function<bool()> pageSoundOn;
    std::function<void(CDlgPbRemoteVideo*)> startPageSound;
    std::function<void(CDlgPbRemoteVideo*)> stopPageSound;
    std::function<void(bool)> setPageSound;
    // A playback whose start was answered while the page is left: the area
    // pauses the window and resumes it with the page; false while the page
    // shows. Set: CreateArea. Cleared: the page's OnDestroy.
    std::function<bool(CDlgPbRemoteVideo*)> holdWhileHidden;
    // The main frame's remote full-screen switch. Set: CMainFrame::OnCreate; cleared by
    // CMainPbRemoteDlg::OnDestroy.
    std::function<void()> toggleFullScreen;
    // The information pop-up after a capture (kind 1) or a clip (kind 2). Set:
    // CMainFrame::OnCreate (its pop-up); cleared by CMainPbRemoteDlg::OnDestroy.
    std::function<void(int kind, const CString& message, const CString& path)> showInfo;
    // Free megabytes of the save drive (optional: unset, the disk's own). Set by tests only.
    std::function<float()> freeSpaceMB;
    // The window's clip and bit rate, stopped with its playback. Set: CreateArea.
    // Cleared: the page's OnDestroy.
    std::function<void(CDlgPbRemoteVideo*)> stopClip;
    std::function<void(CDlgPbRemoteVideo*)> hideBitRate;
    // The download dialog is open (search and file-type changes are refused):
    // the dialog itself while it exists (optional: set only then), or what a test
    // says (optional: tests only). downloadDialog set: CDlgPbRemoteToolbar::OnDownload as it
    // creates the dialog; cleared: CDlgPbRemoteDownload::PostNcDestroy.
    CWnd* downloadDialog = nullptr;
    std::function<bool()> downloadOpen;
    // The DevType 2 overlay registered after a start (null: none). Set: CreateArea.
    // Cleared: the page's OnDestroy.
    DVR_DrawCallback overlay = nullptr;

    void SelectWindow(int index);
    bool FullScreen() const { return fullScreen && fullScreen(); }
    bool DownloadOpen() const { return downloadDialog || (downloadOpen && downloadOpen()); }
    bool PageSoundOn() const { return pageSoundOn && pageSoundOn(); }
    CDlgPbRemoteVideo* Window(int index) const { return index >= 0 && index < kWindows ? windows[index] : nullptr; }
};
PbRemoteLink& PbRemote();
