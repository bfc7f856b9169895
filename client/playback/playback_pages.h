// The local-playback page (dialog 133) and the remote-playback page (dialog 132),
// with the parts the main frame and its tool bar reach. The local page holds its
// window manager and the search pane; the remote page holds the channel tree,
// the search bar, the playback windows and the time bar, is the interface they
// are given (PbRemotePage), and answers the frame's calls for logouts,
// channel-row rebuilds and renames.
#pragma once
#include <afxwin.h>

#include "page_host.h"
#include "page_pane.h"
#include "pb_local_list.h"
#include "pb_local_page.h"
#include "pb_local_video.h"
#include "pb_remote_bar.h"
#include "pb_remote_page.h"
#include "pb_remote_panes.h"
#include "pb_remote_toolbar.h"
#include "pb_remote_video.h"

#define IDD_MAIN_PB_REMOTE 132
#define IDD_MAIN_PB_LOCAL 133

// The local-playback page: the window manager with its 16 windows, split bar
// and tool bar on the right, the search and file list on the left, and the
// page's sound switch. It owns its panes and is the one they are given
// (PbLocalPage); the main frame is its host.
class CMainPbLocalDlg : public CDialog, public PbLocalPage {
public:
    static constexpr int kLeftWidth = 244;
    explicit CMainPbLocalDlg(PageHost& host)
        : CDialog(IDD_MAIN_PB_LOCAL), m_dlgRight(*this), m_dlgLeft(*this), m_host(host) {}
    CDlgPbLocalMngRight m_dlgRight;
    CDlgPbLocalMngLeft m_dlgLeft;
    CDlgPbLocalVideo* const m_dlgVideo = m_dlgRight.m_dlgVideo;  // the manager's 16 windows

    // The main frame's full screen of the page: on or off (laid out with the next size).
    void SetFullScreen(bool on) { m_bFullScreen = on ? 1 : 0; }
    // The main tool bar's page switch: leaving turns the page's sound off (the operator's
    // choice stays); coming back refills the device box and turns the sound on again when
    // the operator wants it.
    void LeavePage();
    void ReturnToPage();

    CDlgPbLocalToolbar& Toolbar() { return m_dlgRight.m_dlgToolbar; }
    void StopSelectedSound() { SelectedWindow()->StopSound(); }

    // PbLocalPage
    CDlgPbLocalVideo* Window(int index) override {
        return index >= 0 && index < kWindows ? &m_dlgRight.m_dlgVideo[index] : nullptr;
    }
    CDlgPbLocalVideo* SelectedWindow() override { return &m_dlgRight.m_dlgVideo[m_dlgRight.SelectedIndex()]; }
    void SelectWindow(int index) override { m_dlgRight.SelectWindow(index); }
    void EnablePlayingControls() override { Toolbar().Apply(vistrel::pbcore::LocalPlayingLook()); }
    void DisablePlayingControls() override { Toolbar().DisableControls(true); }
    void ShowSpeedOf(int code) override { Toolbar().SetSpeedFromCode(code); }
    int Volume() const override { return m_dlgRight.m_dlgToolbar.Volume(); }
    void CloseAll() override { Toolbar().CloseAll(); }
    bool ZoomMode() const override { return m_dlgRight.DigitalZoom(); }
    bool ToggleZoomMode() override { return m_dlgRight.ToggleDigitalZoom(); }
    int ToggleMaximize(CDlgPbLocalVideo* w) override { return m_dlgRight.ToggleMaximize(w); }
    void PageStep(bool next) override { m_dlgRight.PageStep(next); }
    void SetSplit(int count) override { m_dlgRight.SetSplit(count); }
    void PageAndSplit(int* page, int* perPage) const override {
        *page = m_dlgRight.CurrentPage();
        *perPage = m_dlgRight.SplitCount();
    }
    bool SoundOn() const override { return m_bSoundOn != 0; }
    void SetSoundOn(bool on) override { m_bSoundOn = on ? 1 : 0; }
    bool SoundWanted() const override { return m_bSoundWanted != 0; }
    void SetSoundWanted(bool wanted) override { m_bSoundWanted = wanted ? 1 : 0; }
    bool FullScreen() const override { return m_bFullScreen != 0; }
    void ToggleFullScreen() override { m_host.ToggleFullScreen(); }
    void ShowInfo(int kind, const CString& message, const CString& path) override {
        m_host.ShowInfo(kind, message, path);
    }
    void ShowMessage(int langIndex) override;
    void OpenDump(const LocalDump& dump) override { m_dlgRight.OpenDump(dump); }
    void CloseDump(DWORD channels) override { m_dlgRight.CloseDump(channels); }
    void ShowDumpProgress(DWORD channels, int position, const std::wstring& text) override {
        m_dlgRight.ShowDumpProgress(channels, position, text);
    }
    void ShareDumpState(const CDlgPbLocalVideo& from) override { m_dlgRight.ShareDumpState(from); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    PageHost& m_host;
    int m_bFullScreen = 0;   // the main frame's local full screen
    int m_bSoundOn = 0;      // the page's sound is on
    int m_bSoundWanted = 0;  // the user's sound choice
};

// The video area of the remote-playback page: its 16 playback windows shown
// 1 to 16 per page in the wall layouts, the selected window and its frame, one
// window enlarged over the area, the zoom mode, and the split bar and tool bar
// along its bottom edge.
class CDlgPbRemoteVideoMng : public CPagePane {
public:
    static constexpr int kWindows = PbRemotePage::kWindows;
    static constexpr int kStrip = 84;  // split bar 38 + tool bar 46
    static constexpr COLORREF kFrameColour = 0x546CAB;
    explicit CDlgPbRemoteVideoMng(PbRemotePage& page);
    BOOL CreateArea(CWnd* parent, UINT id);
    void SelectWindow(int index);
    // A click on a window: selected, and the selection stays with it even off the page.
    void ClickWindow(int index);
    void PrevPage();
    void NextPage();
    void EnlargeWindow(int index);
    // A window's enlargement flag changed (ToggleEnlarge of the window).
    void EnlargeChanged(CDlgPbRemoteVideo* w);
    // The split bar: N windows per page from page 0 (an enlargement is left first).
    void SetSplit(int count);
    // The tool bar's and the menu's page steps (an enlargement is left first).
    void PageStep(bool next);
    // The digital zoom (read by the playback overlay on a library thread); the new mode.
    bool ZoomMode() const { return m_bZoomMode != 0; }
    bool ToggleZoomMode();
    void PauseOnHide();
    void ResumeOnShow();
    bool HoldWhileHidden(CDlgPbRemoteVideo* w);
    bool OnCurrentPage(int index) const;
    CRect WallRect() const;

    CDlgPbRemoteVideo m_wnd[kWindows];
    CDlgPbRemoteToolbar m_dlgToolbar;
    CDlgPbRemoteSplit m_dlgSplit;

    // The selected window, windows per page, the page shown, a window enlarged, and the
    // page left with a window holding a playback (the mark stays until it is left again).
    int SelectedIndex() const { return m_nSelected; }
    int SplitCount() const { return m_nSplitCount; }
    int CurrentPage() const { return m_nPage; }
    bool Enlarged() const { return m_bEnlarged != 0; }
    bool PausedOnHide() const { return m_bPausedOnHide != 0; }
    // Full screen: no strip of bars, the whole area for the windows (laid out with the next size).
    void SetFullScreen(bool on) { m_bFullScreen = on ? 1 : 0; }
    // Test seam: the zoom mode without the tool bar's button.
    void SetZoomModeForTest(bool on) { m_bZoomMode = on ? 1 : 0; }

protected:
    void LayOut(int page);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    PbRemotePage& m_page;
    int m_bFullScreen = 0;
    int m_nSelected = 0;
    int m_nSplitCount = 4;
    int m_bEnlarged = 0;
    int m_nPage = 0;
    volatile LONG m_bZoomMode = 0;  // read by the playback overlay
    int m_bPausedOnHide = 0;        // a window held a playback when the page was left
    DWORD m_dwPausedOnHide = 0;     // the windows leaving the page paused (bit per window)
    int m_bHidden = 0;              // the page is left (PauseOnHide until ResumeOnShow)
};

// The left pane: channel tree above the search bar.
class CDlgPbRemoteMngLeft : public CPagePane {
public:
    static constexpr int kBarHeight = 242;
    explicit CDlgPbRemoteMngLeft(PbRemotePage& page) : m_dlgBar(page) {}
    CDlgPbRemoteDevice m_dlgDevice;
    CDlgPbRemoteBar m_dlgBar;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

class CDlgPbRemoteMngRight : public CPagePane {
public:
    explicit CDlgPbRemoteMngRight(PbRemotePage& page) : m_dlgVideoMng(page), m_dlgBottom(page) {}
    CDlgPbRemoteVideoMng m_dlgVideoMng;
    CDlgPbRemoteBottom m_dlgBottom;  // the time bar
};

// The remote-playback page: it owns its panes and is the one they are given
// (PbRemotePage); the main frame is its host. The device tree reaches it through
// the named operations below.
class CMainPbRemoteDlg : public CDialog, public PbRemotePage {
public:
    static constexpr int kLeftWidth = 244;
    static constexpr int kTimeBarHeight = 139;
    explicit CMainPbRemoteDlg(PageHost& host)
        : CDialog(IDD_MAIN_PB_REMOTE), m_dlgLeft(*this), m_dlgRight(*this), m_host(host) {}
    CDlgPbRemoteMngLeft m_dlgLeft;
    CDlgPbRemoteMngRight m_dlgRight;
    // Sound of the selected window (not stopped): on with the tool bar's volume, off.
    void StartSound();
    void StopSound();
    // The main frame's full screen of the page: the channel tree, search bar and time bar
    // hidden, or shown again (laid out with the next size).
    void SetFullScreen(bool on);
    // The main tool bar's page switch: leaving pauses what plays, coming back resumes it.
    void LeavePage() { m_dlgRight.m_dlgVideoMng.PauseOnHide(); }
    void ReturnToPage() { m_dlgRight.m_dlgVideoMng.ResumeOnShow(); }

    // The device tree's part. A logout stops the channel's playback: the controls off
    // when the selected window holds it, the first window holding it shows an empty row
    // and its idle title, and the device's downloads stop. A channel record about to be
    // freed: the device's downloads stop and its window forgets it. A rename: the title.
    void StopPlaybackOfChannel(_CHANNEL_INFO__* channel);
    void ReleasePlaybackOfChannel(_CHANNEL_INFO__* channel);
    // The device's connection ended (206) and its playbacks with it: its windows show
    // stopped, as after a logout, with no call on those playbacks.
    void EndPlaybackOfDevice(const _SERVER_INFO__* device);
    void RetitlePlayback(_CHANNEL_INFO__* channel);
    // A login success: the download dialog resumes the device's interrupted transfers.
    void ResumeDownloads(const _SERVER_INFO__* device);
    // The program's exit: every transfer of the download dialog ends.
    void StopAllDownloads();
    CDlgPbRemoteDownload* DownloadDialog() const { return m_pDownload; }

    // PbRemotePage
    CDlgPbRemoteVideo* Window(int index) override;
    int SelectedIndex() const override { return m_dlgRight.m_dlgVideoMng.SelectedIndex(); }
    void SelectWindow(int index) override { m_dlgRight.m_dlgVideoMng.SelectWindow(index); }
    void ClickWindow(int index) override { m_dlgRight.m_dlgVideoMng.ClickWindow(index); }
    CVideoRecordTimeCtrl* TimeBar() override;
    CRecordTreeCtrlEx* ChannelTree() override;
    vistrel::pbcore::Day SearchDay() const override { return m_dlgLeft.m_dlgBar.SelectedDay(); }
    void SetSearching(bool searching) override;
    void ShowButtonSet(vistrel::pbcore::ButtonSet set) override;
    void ShowClipping(bool on) override;
    bool ZoomMode() const override { return m_dlgRight.m_dlgVideoMng.ZoomMode(); }
    bool ToggleZoomMode() override { return m_dlgRight.m_dlgVideoMng.ToggleZoomMode(); }
    void EnlargeChanged(CDlgPbRemoteVideo* w) override { m_dlgRight.m_dlgVideoMng.EnlargeChanged(w); }
    void PageStep(bool next) override { m_dlgRight.m_dlgVideoMng.PageStep(next); }
    void SetSplit(int count) override { m_dlgRight.m_dlgVideoMng.SetSplit(count); }
    void PageAndSplit(int* page, int* perPage) const override;
    bool HoldWhileHidden(CDlgPbRemoteVideo* w) override { return m_dlgRight.m_dlgVideoMng.HoldWhileHidden(w); }
    bool SoundOn() const override { return m_bSoundOn != 0; }
    void SetSoundOn(bool on) override { m_bSoundOn = on ? 1 : 0; }
    void StartWindowSound(CDlgPbRemoteVideo* w) override;
    void StopWindowSound(CDlgPbRemoteVideo* w) override;
    bool DownloadOpen() const override { return m_pDownload != nullptr; }
    bool OpenDownloads() override;
    void DownloadClosed(CDlgPbRemoteDownload* dialog) override;
    bool FullScreen() const override { return m_bFullScreen != 0; }
    void ToggleFullScreen() override { m_host.ToggleFullScreen(); }
    void ShowInfo(int kind, const CString& message, const CString& path) override {
        m_host.ShowInfo(kind, message, path);
    }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    // The playback window that shows the channel (a search places a channel in one window at most).
    CDlgPbRemoteVideo* WindowOf(const _CHANNEL_INFO__* channel);
    void StopDownloadsOfChannel(const _CHANNEL_INFO__* channel);
    // Nothing of the channel looks playable: the controls, the row and the search's results.
    void ShowUnplayable(_CHANNEL_INFO__* channel);
    PageHost& m_host;
    // The download dialog while it is open (it deletes itself; DownloadClosed clears this).
    CDlgPbRemoteDownload* m_pDownload = nullptr;
    bool m_bEnding = false;  // OnDestroy runs
    int m_bFullScreen = 0;
    int m_bSoundOn = 0;
};
