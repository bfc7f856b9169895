// One of the 16 local-playback windows (dialog 216): plays one recording file
// of the disk through Dremlib's local player. The open tries the device kinds'
// local players in the order of the kind table (KindOf); the kind whose player
// takes the file fixes the call forms from then on (its LocalRules, and the
// window's record of calls for its LocalPlayer, pb_local_players.cpp). A dump
// (a file of several channels) plays its channels in the windows of the page at
// once: the page joins its windows to it and takes them out again; only the
// opening window runs the progress timer. A file no kind takes is refused.
// User-interface thread only, but LocalDisplayCallback and LocalDrawCallback,
// which run on Dremlib's threads and reach the window by PostMessage (the
// picture request) or read only its drag fields.
#pragma once
#include <afxwin.h>

#include <string>

#include "bitmap_slider.h"
#include "device_kind.h"
#include "dremlib.h"
#include "res/playback_res.h"
#include "small_controls.h"

class CDlgPbLocalVideo;

// A dump as the page spreads it over its windows: the kind and the library's file, the
// file's channels (bit n: window n shows channel n + 1), its times and its name.
struct LocalDump {
    const vistrel::model::DeviceKind* kind = nullptr;
    LONG instance = 0, handle = -1;
    DWORD channels = 0;
    LONG start = 0, end = 0, total = 0;
    CString name;
};

// What the panes of the local-playback page ask of the page that owns them: its 16
// windows and the selection, the tool bar's looks, speed and volume, the window
// manager's paging, zoom and maximize, the page's sound and full screen, the main
// frame's information pop-up and the page's message boxes. CMainPbLocalDlg
// implements it and hands it to each pane at construction. User-interface thread
// only, but ZoomMode, which LocalDrawCallback reads on a library thread.
class PbLocalPage {
public:
    static constexpr int kWindows = 16;

    // The window of the index (null outside 0..15), the selected one, and a selection:
    // frames, the tool bar by the window's state, and the page's sound moves to it.
    virtual CDlgPbLocalVideo* Window(int index) = 0;
    virtual CDlgPbLocalVideo* SelectedWindow() = 0;
    virtual void SelectWindow(int index) = 0;

    // The tool bar's look after an open and after a close of the selected window, its
    // speed slider at a window's speed code, and its volume.
    virtual void EnablePlayingControls() = 0;
    virtual void DisablePlayingControls() = 0;
    virtual void ShowSpeedOf(int code) = 0;
    virtual int Volume() const = 0;
    // Closes every playing or paused window; the playback controls go off.
    virtual void CloseAll() = 0;

    // The window manager: its digital zoom (flipped by the tool bar; the new mode), a
    // window's maximize (1 done, 0 when its page is gone), page steps, the split count,
    // and the page and split the window menu offers steps from.
    virtual bool ZoomMode() const = 0;
    virtual bool ToggleZoomMode() = 0;
    virtual int ToggleMaximize(CDlgPbLocalVideo* w) = 0;
    virtual void PageStep(bool next) = 0;
    virtual void SetSplit(int count) = 0;
    virtual void PageAndSplit(int* page, int* perPage) const = 0;

    // The page's sound is on, and the operator's sound choice.
    virtual bool SoundOn() const = 0;
    virtual void SetSoundOn(bool on) = 0;
    virtual bool SoundWanted() const = 0;
    virtual void SetSoundWanted(bool wanted) = 0;

    // The page is full screen; the main frame's switch of it; its information pop-up
    // after a capture (kind 1); a message box with the language string, no caption.
    virtual bool FullScreen() const = 0;
    virtual void ToggleFullScreen() = 0;
    virtual void ShowInfo(int kind, const CString& message, const CString& path) = 0;
    virtual void ShowMessage(int langIndex) = 0;

    // A dump over the page's windows: every window joins it, those of its channels with its
    // times and title; every window leaves it (those of its channels show a zero time); the
    // opener's progress reaches the windows of its channels; a window's state, speed and
    // single frame hold in the other windows of its dump.
    virtual void OpenDump(const LocalDump& dump) = 0;
    virtual void CloseDump(DWORD channels) = 0;
    virtual void ShowDumpProgress(DWORD channels, int position, const std::wstring& text) = 0;
    virtual void ShareDumpState(const CDlgPbLocalVideo& from) = 0;

protected:
    ~PbLocalPage() = default;
};

class CDlgPbLocalVideo : public CDialog {
public:
    enum { kPlaying = 0, kPaused = 2, kStopped = 3 };
    static constexpr UINT_PTR kProgressTimer = 500;
    static constexpr WPARAM kEndOfFile = 11;

    // Window index of the page's 16.
    CDlgPbLocalVideo(PbLocalPage& page, int index) : CDialog(IDD_PB_LOCAL_VIDEO), m_page(page), m_nIndex(index) {}

    // 1 opened and playing, 0 not opened: a file no kind's player takes is refused with a
    // message, one that a player took but could not start is closed again with the reason.
    int OpenLocalFile(const CString& path);
    void ClosePlay();
    int Resume();
    int Pause();
    void SingleFrame();
    // Leaves single-frame mode (the tool bar's play button); true when accepted.
    bool LeaveSingleFrame();
    void Capture();
    void RestoreRegion();
    void StartSound(int volume);
    void StopSound();
    // The menu commands (also sent as WM_COMMAND by the context menu).
    void RunMenuCommand(int id);
    HWND VideoWnd() const { return m_stcVideo.m_hWnd; }
    // The idle look: title "<677> NN", no file.
    void SetIdleTitle();
    // The window manager's maximize of this window: 1 done, 0 when its page is gone.
    int ToggleMaximize();
    void SetMaximized(bool on) { m_bMaximized = on; }
    // A dump plays in several windows: the page gives the others of this one's dump its
    // state, speed and single frame.
    void ShareWithDump() { m_page.ShareDumpState(*this); }
    // The page's calls for a dump: this window joins it (shown: one of its channels is
    // this window's) or leaves it; it belongs to the dump another window plays; it takes
    // that window's state, speed and single frame.
    void JoinDump(const LocalDump& dump, bool shown);
    void LeaveDump(bool shown);
    bool SharesDumpWith(const CDlgPbLocalVideo& other) const;
    void TakeDumpState(const CDlgPbLocalVideo& from);
    // The progress slider (unless the operator holds its thumb) and the time text.
    void ShowProgress(int position, const std::wstring& text);
    // The play speed (a library speed code), where the kind has one; back to normal,
    // the library told where it has one.
    void SetSpeed(int code);
    void ResetSpeed();
    // A speed change while paused or stepping: the player resumes too, so that it plays as
    // the tool bar shows; true when the window plays on.
    bool PlayOnAtNewSpeed();
    // The tool bar's play: leaves single frame or resumes a pause, sends a speed other
    // than normal again (where the kind has one) and shares the state with the dump;
    // true when the tool bar shows the playing look now.
    bool Play();
    // The volume (0..100) of the window's sound while it is on, where the kind has one.
    void SetVolume(int volume);

    PbLocalPage& m_page;
    const int m_nIndex;

    // What the window shows: its state, single frame, sound, maximize, speed code and cell.
    int State() const { return m_nState; }
    bool Stepping() const { return m_bStepping; }
    bool SoundOn() const { return m_bSoundOn; }
    bool Maximized() const { return m_bMaximized; }
    WORD SpeedCode() const { return m_nSpeedCode; }
    const CRect& Cell() const { return m_rcCell; }
    void SetCell(const CRect& cell) { m_rcCell = cell; }
    // The open file: its kind (the none row without a file) and the kind's device type
    // (-1 none), the library's instance, handle and port, its channels (of a dump), times
    // and key frames, the progress timer's readiness and the region zoom.
    int Family() const { return m_pKind->devType; }
    LONG Instance() const { return m_nInstance; }
    LONG PlayHandle() const { return m_hPlay; }
    int Port() const { return m_nPort; }
    DWORD ChannelMask() const { return m_nChannelMask; }
    LONG StartTime() const { return m_nStartTime; }
    LONG EndTime() const { return m_nEndTime; }
    LONG TotalTime() const { return m_nTotalTime; }
    LONG IFrameCount() const { return m_nIFrameCount; }
    bool TimerReady() const { return m_bTimerReady; }
    bool Zoomed() const { return m_bZoomed; }

    // Test seams: fields as a playback would leave them, with no library call.
    void SetStateForTest(int state) { m_nState = state; }
    void SetSpeedCodeForTest(WORD code) { m_nSpeedCode = code; }
    void SetTimerReadyForTest(bool ready) { m_bTimerReady = ready; }

    // The digital-zoom drag: the button is down in the video, and the band has moved.
    static DWORD (*s_pfnTickCount)();  // the drag's clock (tests replace it)
    bool Dragging() const { return m_bDragging; }
    bool DragMoved() const { return m_bMoved != 0; }
    // The band over a picture of width x height (the draw hook, on a library thread).
    void DrawDragBand(HDC dc, int width, int height) const;
    // Test seam: a drag from start to current in a video area of the size.
    void SetDragForTest(POINT start, POINT current, SIZE area, bool moved);

    CColorStatic m_stcTitle, m_stcTime;
    CShowStaic m_stcVideo;
    CBitmapSlider m_sliderPos;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg void OnDropFiles(HDROP hDropInfo);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg LRESULT OnSliderMoved(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCaptureDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlayNotify(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // What the window does with a file, one record of calls per way the kind's player plays
    // it (pb_local_players.h); the none row's record without a file.
    struct Player;
    static const Player& PlayerOf(vistrel::model::LocalPlayer player);
    const Player& Calls() const { return PlayerOf(m_pKind->local.player); }
    // What the library names this window's file by: its port or the library's handle.
    LONG FileHandle() const;
    // A taken file that cannot start: closed again (before or after the message), no kind.
    int RefuseOpen(int message, bool closeFirst);
    // Hooks the decoded frames where the kind takes its pictures from them; false when refused.
    bool HookFrames();
    // Playing: the progress timer, the slider (range 0..range, kept for 0), the title, the sound.
    void Started(int range);
    // The library's stop and close of the open file.
    void CloseFile();
    void BecomeIdle(bool clearTimeText);
    void EndDrag();
    void OpenFromDialog();
    bool ZoomMode() const;
    void ApplyZoom(CPoint end);
    // The open file's kind has the library's play speed and sound volume.
    bool SpeedAndVolume() const;
    void ReapplySpeed();

    int m_nState = kStopped;
    bool m_bMaximized = false;
    CRect m_rcCell;
    CString m_strPath;
    bool m_bTimerReady = false;
    bool m_bSoundOn = false;
    bool m_bStepping = false;
    int m_nPort = 100;
    LONG m_hPlay = -1;
    LONG m_nInstance = 0;
    const vistrel::model::DeviceKind* m_pKind = &vistrel::model::KindOf(-1);
    LONG m_nStartTime = 0, m_nEndTime = 0, m_nTotalTime = 0;
    DWORD m_nChannelMask = 0;
    LONG m_nIFrameCount = 0;
    WORD m_nSpeedCode = DVR_SPEED_NORMAL;
    bool m_bZoomed = false;
    // The digital-zoom drag, in video-area pixels; LocalDrawCallback reads
    // m_bMoved, the points and the area size from a library thread.
    bool m_bDragging = false;
    DWORD m_dwDownTick = 0;
    volatile LONG m_bMoved = 0;
    volatile LONG m_ptStart[2] = {}, m_ptCurrent[2] = {}, m_szArea[2] = {};
};

// Decoded frames of a kind whose pictures come from them (Dremlib's thread): answers a
// pending picture request of the window whose port the frame belongs to.
void CALLBACK LocalDisplayCallback(LONG port, char* buffer, LONG size, LONG width, LONG height, LONG stamp,
                                   LONG type, LONG reserved);
// The key-frame player's draw hook (Dremlib's thread): the zoom drag's rubber band on the picture.
void CALLBACK LocalDrawCallback(HDC dc, LONG width, LONG height, void* window);
