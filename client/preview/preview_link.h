// What the preview's windows share: the plain pane every part of the page is
// made of, and the link through which they read the main frame's state.
#pragma once
#include <afxwin.h>

#include <functional>

#include "device_model.h"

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

// Where the preview reads the main frame's polling state and posts its requests,
// and the hooks by which the e-map and remote playback let go of a channel the
// device tree frees. Each entry says who sets it and when; an entry left unset
// (a test of a page alone) does nothing.
struct PreviewFrameLink {
    // Set: CMainFrame::OnSize as creation reaches stage 2, before the preview page is made
    // (the frame's own members). Put back by ~CMainFrame, with the four hooks it sets.
    CWnd* frame = nullptr;     // receives WM_POLL_GROUP_START and WM_POLL_PAGE_START
    int* groupPoll = nullptr;  // CMainFrame::m_bGroupPoll
    int* wallGroup = nullptr;  // CMainFrame::m_nWallGroup
    int* closing = nullptr;    // CMainFrame::m_bClosing
    // What the e-map pop-ups do when the device tree frees a channel or renames one.
    // Set: CMainFrame with the four above (the frame owns the pop-ups).
    std::function<void(_CHANNEL_INFO__*)> closeMapVideo;
    std::function<void(_CHANNEL_INFO__*)> retitleMapVideo;
    // The map redrawn after the tree deleted devices or channel rows (their hot
    // points went with them). Set: CMainMapDlg::OnInitDialog; cleared by its OnDestroy.
    std::function<void()> redrawMap;
    // Remote playback's part of a device's logout and reconnect: stop the playback
    // windows, bars and downloads of a channel; resume downloads. Set:
    // CMainPbRemoteDlg::OnInitDialog; cleared by its OnDestroy.
    std::function<void(_CHANNEL_INFO__*)> stopPlaybackOfChannel;
    std::function<void()> resumeDownloads;
    // Remote playback lets go of a channel whose record is about to be freed, and
    // retitles a renamed one. Set: CMainPbRemoteDlg::OnInitDialog; cleared by its OnDestroy.
    std::function<void(_CHANNEL_INFO__*)> releasePlaybackOfChannel;
    std::function<void(_CHANNEL_INFO__*)> retitlePlayback;
    // The wall tool bar's full-screen button. Set: CMainFrame with frame.
    std::function<void()> toggleFullScreen;
    // The information pop-up after a capture (kind 1) or a recording (kind 2). Set:
    // CMainFrame with frame.
    std::function<void(int kind, const CString& message, const CString& path)> showInfo;
    int GroupPoll() const { return groupPoll ? *groupPoll : 0; }
    int WallGroup() const { return wallGroup ? *wallGroup : 0; }
};
PreviewFrameLink& PreviewFrame();
