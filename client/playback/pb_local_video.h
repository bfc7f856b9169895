// One of the 16 local-playback windows (dialog 216): plays one recording file
// of the disk through Dremlib's local player. The open tries the player
// families 0 to 3 in turn; the family that accepts the file fixes the call
// forms from then on. A family-1 file shows its channels in all 16 windows of
// the page at once; only the opening window runs the progress timer.
// User-interface thread only, but LocalDisplayCallback and LocalDrawCallback,
// which run on Dremlib's threads and reach the window by PostMessage (the
// picture request) or read only its drag fields.
#pragma once
#include <afxwin.h>

#include "bitmap_slider.h"
#include "dremlib.h"
#include "res/playback_res.h"
#include "small_controls.h"

class CDlgPbLocalVideo;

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

    // 1 opened and playing, 0 not opened.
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

    PbLocalPage& m_page;
    const int m_nIndex;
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
    int m_nFamily = -1;
    LONG m_nStartTime = 0, m_nEndTime = 0, m_nTotalTime = 0;
    DWORD m_nChannelMask = 0;
    LONG m_nIFrameCount = 0;
    WORD m_nSpeedCode = DVR_SPEED_NORMAL;
    bool m_bZoomed = false;
    // The digital-zoom drag, in video-area pixels; LocalDrawCallback reads
    // m_bMoved, the points and the area size from a library thread.
    static DWORD (*s_pfnTickCount)();  // the drag's clock (tests replace it)
    bool m_bDragging = false;
    DWORD m_dwDownTick = 0;
    volatile LONG m_bMoved = 0;
    volatile LONG m_ptStart[2] = {}, m_ptCurrent[2] = {}, m_szArea[2] = {};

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
    // What the library names this window's file by: the port (families 0, 3) or the handle.
    LONG FileHandle() const;
    int OpenFamily(int family, const char* path);
    void Started();
    void BecomeIdle(bool clearTimeText);
    void EndDrag();
    void OpenFromDialog();
    bool ZoomMode() const;
    void ApplyZoom(CPoint end);
};

// Family 0's frames (Dremlib's thread): answers a pending picture request of the
// window whose port the frame belongs to.
void CALLBACK LocalDisplayCallback(LONG port, char* buffer, LONG size, LONG width, LONG height, LONG stamp,
                                   LONG type, LONG reserved);
// Family 2's draw hook (Dremlib's thread): the zoom drag's rubber band on the picture.
void CALLBACK LocalDrawCallback(HDC dc, LONG width, LONG height, void* window);
