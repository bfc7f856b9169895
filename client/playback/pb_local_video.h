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

#include <functional>

#include "bitmap_slider.h"
#include "dremlib.h"
#include "res/playback_res.h"
#include "small_controls.h"

class CMainPbLocalDlg;

// What the windows show through the client (tests put their own). The program sets
// every hook not marked optional: the local page its own, the main frame showInfo and
// toggleFullScreen.
struct PbLocalHooks {
    // A message box with the language string, no caption (optional: unset, the client's message box).
    std::function<void(int langIndex)> showMessage;
    // The information pop-up after a capture (kind 1).
    std::function<void(int kind, const CString& message, const CString& path)> showInfo;
    // The chosen file; false when cancelled (optional: unset, the file dialog).
    std::function<bool(CString* path)> openFileDialog;
    std::function<bool()> fullScreen;  // the local page is in full screen
    // The main frame's full-screen switch of the local page (unset: nothing happens).
    std::function<void()> toggleFullScreen;
};
PbLocalHooks& PbLocal();

class CDlgPbLocalVideo : public CDialog {
public:
    enum { kPlaying = 0, kPaused = 2, kStopped = 3 };
    static constexpr UINT_PTR kProgressTimer = 500;
    static constexpr WPARAM kEndOfFile = 11;

    CDlgPbLocalVideo() : CDialog(IDD_PB_LOCAL_VIDEO) {}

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

    CMainPbLocalDlg* m_pPage = nullptr;
    int m_nIndex = 0;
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
