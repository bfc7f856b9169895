// The right pane of the local-playback page: the window manager (dialog 211)
// that lays its 16 playback windows out in pages of 1 to 16, keeps the
// selection, one maximized window and the digital-zoom mode, and places the
// split bar and the tool bar (dialog 215) along its bottom edge. The tool bar's
// buttons and sliders act on the selected window. User-interface thread only;
// the playback windows' draw hook reads the digital zoom from Dremlib's thread.
#pragma once
#include <afxwin.h>

#include "bitmap_slider.h"
#include "local_page_core.h"
#include "pb_local_video.h"
#include "pb_remote_toolbar.h"
#include "png_button.h"
#include "res/playback_res.h"

namespace Gdiplus {
class Image;
}
// A one-pixel frame of the colour just outside the rectangle, on the wnd's client area.
void DrawWindowBorder(CWnd* wnd, const CRect& rect, COLORREF colour);

class CDlgPbLocalToolbar : public CDialog {
public:
    static constexpr int kVolumeStart = 30;
    explicit CDlgPbLocalToolbar(PbLocalPage& page) : CDialog(IDD_PB_LOCAL_TOOLBAR), m_page(page) {}
    ~CDlgPbLocalToolbar() override;

    // The page's sound switch: flips the page's sound flag; the selected window's
    // sound follows it (unless the window is stopped), and so does the button's look.
    void ToggleSound();
    // The speed slider at the position of a window's speed code.
    void SetSpeedFromCode(int code);
    // Closes every playing or paused window; the playback controls go off.
    void CloseAll();
    // Enables or disables the playback controls (zoom, play, pause, stop, single
    // frame, speed slider); Keep leaves one as it is.
    void Apply(const vistrel::pbcore::LocalToolStates& states);
    // Every playback control off; resetSpeed also puts the speed slider back to normal.
    void DisableControls(bool resetSpeed);
    int Volume() const { return m_sldVolume.m_hWnd ? m_sldVolume.GetPos() : kVolumeStart; }
    int SpeedPosition() const { return m_sldSpeed.m_hWnd ? m_sldSpeed.GetPos() : vistrel::pbcore::kSpeedNormal; }

    afx_msg void OnSound();
    afx_msg void OnPlay();
    afx_msg void OnZoom();
    afx_msg void OnPause();
    afx_msg void OnStop();
    afx_msg void OnSingleFrame();
    afx_msg void OnCloseAll();
    afx_msg void OnFullScreen();
    afx_msg void OnPrevPage();
    afx_msg void OnNextPage();

    CPngButton m_btnSound, m_btnPlay, m_btnZoom, m_btnPause, m_btnStop, m_btnFrame, m_btnCloseAll, m_btnFullScreen;
    CBitmapSlider m_sldVolume, m_sldSpeed;
    CPngButton m_btnPrevPage, m_btnNextPage;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnSliderMoved(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CDlgPbLocalVideo* Selected() const { return m_page.SelectedWindow(); }
    void SetVolume(int position);
    void SetSpeed(int position);
    // Stops the window's sound, waits 100 ms and starts it again (after a speed change).
    void RestartSound(CDlgPbLocalVideo* w);
    PbLocalPage& m_page;
    Gdiplus::Image* m_pBackground = nullptr;
};

class CDlgPbLocalMngRight : public CDialog {
public:
    static constexpr int kWindows = 16;
    static constexpr int kStrip = 92;  // split bar and tool bar, 46 each
    static constexpr int kBarHeight = 46;
    static constexpr COLORREF kFrameColour = 0x546CAB;
    explicit CDlgPbLocalMngRight(PbLocalPage& page);

    // Selects a window: frames, the tool bar by its state, and the page's sound moves to it.
    void SelectWindow(int index);
    void PrevPage();
    void NextPage();
    // The tool bar's and the menu's page steps: a maximize is left first, and then no step.
    void PageStep(bool next);
    // The split bar: n windows per page, laid out from page 0 (a maximize is left first).
    void SetSplit(int count);
    // A window's maximize flipped: 1 done; 0 when the page to go back to no longer exists.
    int ToggleMaximize(CDlgPbLocalVideo* w);
    // The digital zoom, flipped; the new mode.
    bool ToggleDigitalZoom();
    // A dump over the windows (PbLocalPage's calls): joined, left, its progress shown in the
    // windows of its channels, a window's state held in the others of its dump.
    void OpenDump(const LocalDump& dump);
    void CloseDump(DWORD channels);
    void ShowDumpProgress(DWORD channels, int position, const std::wstring& text);
    void ShareDumpState(const CDlgPbLocalVideo& from);
    // The client rectangle less the strip of the bars (all of it in full screen).
    CRect PageArea() const;

    CDlgPbLocalVideo m_dlgVideo[kWindows];
    CDlgPbLocalToolbar m_dlgToolbar;
    CDlgPbLocalSplit m_dlgSplit;

    // The selected window, windows per page, the page shown, a window maximized, and the
    // digital zoom (read by the windows' draw hook on a library thread).
    int SelectedIndex() const { return m_nSelected; }
    int SplitCount() const { return m_nSplitCount; }
    int CurrentPage() const { return m_nPage; }
    bool Maximized() const { return m_bMaximized; }
    bool DigitalZoom() const { return m_bDigitalZoom != 0; }
    // Test seams: the zoom mode without the tool bar's button; a page of a split without
    // laying it out.
    void SetDigitalZoomForTest(bool on) { m_bDigitalZoom = on ? 1 : 0; }
    void SetPageForTest(int split, int page) {
        m_nSplitCount = split;
        m_nPage = page;
    }
    // Full screen: no strip of bars, the whole area for the windows (laid out with the next size).
    void SetFullScreen(bool on) { m_bFullScreen = on; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    // Places the windows of the page into its cells (remembered by each window).
    void PlacePage(int page, bool hideAll);
    // Frames the selected window's cell, when it lies on the current page proper.
    bool SelectedFramed() const;
    PbLocalPage& m_page;
    bool m_bFullScreen = false;
    int m_nSelected = 0;
    int m_nSplitCount = 4;
    bool m_bMaximized = false;
    int m_nPage = 0;
    volatile LONG m_bDigitalZoom = 0;
};
