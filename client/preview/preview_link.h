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

// Where the preview reads the main frame's polling state and posts its requests;
// the frame connects its own members before it creates the page, the e-map and
// remote-playback pages their hooks while they exist. The program sets every
// entry; a test may leave one unset, which then does nothing.
struct PreviewFrameLink {
    CWnd* frame = nullptr;     // receives WM_POLL_GROUP_START and WM_POLL_PAGE_START
    int* groupPoll = nullptr;  // CMainFrame::m_bGroupPoll
    int* wallGroup = nullptr;  // CMainFrame::m_nWallGroup
    int* closing = nullptr;    // CMainFrame::m_bClosing
    // What the e-map does when the device tree frees a channel or renames one, and when
    // it has deleted devices or rebuilt channel rows (their hot points went with them).
    std::function<void(_CHANNEL_INFO__*)> closeMapVideo;
    std::function<void(_CHANNEL_INFO__*)> retitleMapVideo;
    std::function<void()> redrawMap;
    // Remote playback's part of a device's logout and reconnect:
    // stop the playback windows, bars and downloads of a channel; resume downloads.
    std::function<void(_CHANNEL_INFO__*)> stopPlaybackOfChannel;
    std::function<void()> resumeDownloads;
    // Remote playback lets go of a channel whose record is about to be freed, and
    // retitles a renamed one.
    std::function<void(_CHANNEL_INFO__*)> releasePlaybackOfChannel;
    std::function<void(_CHANNEL_INFO__*)> retitlePlayback;
    // The wall tool bar's full-screen button.
    std::function<void()> toggleFullScreen;
    // The information pop-up after a capture (kind 1) or a recording (kind 2).
    std::function<void(int kind, const CString& message, const CString& path)> showInfo;
    int GroupPoll() const { return groupPoll ? *groupPoll : 0; }
    int WallGroup() const { return wallGroup ? *wallGroup : 0; }
};
PreviewFrameLink& PreviewFrame();
