// How the remote-playback panes find each other and the parts of the page
// built around them: the 16 playback windows, the time bar, the search bar and
// the channel tree (set by whoever creates them: the page, or a test), and the
// one seam to the video area's selection, full screen, tool bar, page sound,
// clips, bit rate and overlay. Every entry starts with a plain default; the
// remote-playback page sets every one not marked optional while it exists, but
// toggleFullScreen and showInfo, which the main frame sets.
// User-interface thread only.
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
    CDlgPbRemoteVideo* windows[kWindows] = {};
    CVideoRecordTimeCtrl* timeBar = nullptr;
    CDlgPbRemoteBar* bar = nullptr;
    CRecordTreeCtrlEx* tree = nullptr;
    CWnd* videoArea = nullptr;  // disabled while a search runs
    CDlgPbRemoteVideoMng* area = nullptr;  // the same, with its page, split and zoom state
    int selected = 0;           // the video area's selected window

    // The video area's selection routine (default: remembers the index); it also
    // sets the tool bar by the window's state.
    std::function<void(int)> selectWindow;
    std::function<bool()> fullScreen;
    // The tool bar's playback controls off (no results), and its playing and stopped sets.
    std::function<void()> disablePlaybackControls;
    std::function<void()> toolbarPlaying;
    std::function<void()> toolbarStopped;
    // The page's sound: on, and its start and stop for a window.
    std::function<bool()> pageSoundOn;
    std::function<void(CDlgPbRemoteVideo*)> startPageSound;
    std::function<void(CDlgPbRemoteVideo*)> stopPageSound;
    std::function<void(bool)> setPageSound;
    // The main frame's remote full-screen switch (set by the main frame).
    std::function<void()> toggleFullScreen;
    // The information pop-up after a capture (kind 1) or a clip (kind 2) (set by the main frame).
    std::function<void(int kind, const CString& message, const CString& path)> showInfo;
    // Free megabytes of the save drive (optional: unset, the disk's own).
    std::function<float()> freeSpaceMB;
    // The window's clip and bit rate, stopped with its playback.
    std::function<void(CDlgPbRemoteVideo*)> stopClip;
    std::function<void(CDlgPbRemoteVideo*)> hideBitRate;
    // The download dialog is open (search and file-type changes are refused):
    // the dialog itself while it exists (optional: set only then), or what a test
    // says (optional: tests only).
    CWnd* downloadDialog = nullptr;
    std::function<bool()> downloadOpen;
    // The DevType 2 overlay registered after a start (null: none).
    DVR_DrawCallback overlay = nullptr;

    void SelectWindow(int index);
    bool FullScreen() const { return fullScreen && fullScreen(); }
    bool DownloadOpen() const { return downloadDialog || (downloadOpen && downloadOpen()); }
    bool PageSoundOn() const { return pageSoundOn && pageSoundOn(); }
    CDlgPbRemoteVideo* Window(int index) const { return index >= 0 && index < kWindows ? windows[index] : nullptr; }
};
PbRemoteLink& PbRemote();
