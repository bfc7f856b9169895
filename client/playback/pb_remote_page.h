// What the panes of the remote-playback page ask of the page that owns them: its
// 16 playback windows and the selection among them, the time bar, the channel tree
// and the search bar's day, the tool bar's look, the video area's paging, zoom and
// enlargement, the page's sound, the download dialog, and the main frame's full
// screen and information pop-up. CMainPbRemoteDlg implements it and hands it to
// each pane at construction; the panes reach nothing else of the page.
// User-interface thread only, but ZoomMode, which the playback overlay reads on a
// library thread.
#pragma once
#include <afxwin.h>

#include "pb_page_core.h"
#include "remote_search_core.h"

class CDlgPbRemoteVideo;
class CDlgPbRemoteDownload;
class CVideoRecordTimeCtrl;
class CRecordTreeCtrlEx;

class PbRemotePage {
public:
    static constexpr int kWindows = 16;

    // The playback window of the index (time-bar row); null outside 0..15.
    virtual CDlgPbRemoteVideo* Window(int index) = 0;
    virtual int SelectedIndex() const = 0;
    // Selects a window on the current page: its frame, the tool bar by its state and the
    // page's sound moved to it. A window off the page is not selected.
    virtual void SelectWindow(int index) = 0;
    // Selects the window the operator clicked (the selection follows it even off the page).
    virtual void ClickWindow(int index) = 0;
    // The time bar (null while it has no window) and the channel tree.
    virtual CVideoRecordTimeCtrl* TimeBar() = 0;
    virtual CRecordTreeCtrlEx* ChannelTree() = 0;
    // The search bar's selected date.
    virtual vistrel::pbcore::Day SearchDay() const = 0;
    // A search runs: the video area takes no input meanwhile.
    virtual void SetSearching(bool searching) = 0;

    // The tool bar's enabled buttons, and its clip button's look.
    virtual void ShowButtonSet(vistrel::pbcore::ButtonSet set) = 0;
    virtual void ShowClipping(bool on) = 0;

    // The video area: its digital zoom (flipped by the tool bar; the new mode), a
    // window's enlargement flag changed, a page step (an enlargement is left first),
    // the split count, and the page and split the window menu offers steps from.
    virtual bool ZoomMode() const = 0;
    virtual bool ToggleZoomMode() = 0;
    virtual void EnlargeChanged(CDlgPbRemoteVideo* w) = 0;
    virtual void PageStep(bool next) = 0;
    virtual void SetSplit(int count) = 0;
    virtual void PageAndSplit(int* page, int* perPage) const = 0;
    // A playback whose start was answered while the page is left: paused, and resumed
    // with the page; false while the page shows.
    virtual bool HoldWhileHidden(CDlgPbRemoteVideo* w) = 0;

    // The page's sound switch, and a window's sound (at the tool bar's volume).
    virtual bool SoundOn() const = 0;
    virtual void SetSoundOn(bool on) = 0;
    virtual void StartWindowSound(CDlgPbRemoteVideo* w) = 0;
    virtual void StopWindowSound(CDlgPbRemoteVideo* w) = 0;

    // The download dialog is open (searches and file-type changes are refused).
    virtual bool DownloadOpen() const = 0;
    // Opens the download dialog for the selected window (once); false when it failed.
    virtual bool OpenDownloads() = 0;
    // The download dialog is going (from its PostNcDestroy).
    virtual void DownloadClosed(CDlgPbRemoteDownload* dialog) = 0;

    // The page is full screen; the main frame's switch of it; its information pop-up.
    virtual bool FullScreen() const = 0;
    virtual void ToggleFullScreen() = 0;
    virtual void ShowInfo(int kind, const CString& message, const CString& path) = 0;

protected:
    ~PbRemotePage() = default;
};
