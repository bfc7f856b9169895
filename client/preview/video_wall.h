// The live wall (dialog 182): 64 windows (CDlgPreVideo) shown a page at a time in
// one of thirteen split counts, the selected window with its frame, single-window
// zoom, drag-swapping of windows, and the suspend and resume of live video when
// the operator leaves and re-enters the preview page; its tool bar and the split
// pop-up (dialog 292).
//
// The preview page's right pane creates it; everything else reaches it through
// GetPreviewWall(). User-interface thread only. The wall owns its 64 windows
// (created in OnInitDialog, deleted in its destructor); Window(i) is the window
// at wall position i and Window(i)->Position() == i. The restore table names
// records by ID: ResumeAll finds them again and skips what is gone or logged out.
#pragma once
#include <afxwin.h>

#include "live_video.h"
#include "bitmap_slider.h"
#include "page_pane.h"
#include "preview_host.h"
#include "res/live_wall_res.h"

class CDlgPreVideoMng;
class CMainPreviewDlg;
class DlgPreWindowMode;

// The wall's tool bar: live sound and its volume, the event lists, group polling,
// digital zoom, the pages, full screen, one and four windows and the split pop-up;
// it mutes the sound while a talk runs (WM_TALK_STATE).
class CDlgPreToolBar : public CPagePane {
public:
    enum {
        IDC_SOUND = 1015, IDC_VOLUME = 1006, IDC_EVENT_LIST = 1509, IDC_POLL = 1164, IDC_ZOOM = 1019,
        IDC_PREV = 1022, IDC_NEXT = 1016, IDC_FULL = 1021, IDC_ONE = 1023, IDC_FOUR = 1025, IDC_SPLIT = 1024
    };
    explicit CDlgPreToolBar(PreviewHost& host) : m_host(host) {}
    ~CDlgPreToolBar() override;
    BOOL CreateBar(CDlgPreVideoMng* wall);
    void EnableWallButtons(BOOL enable);
    // The split pop-up, created on first use, 10 pixels right of and below the
    // cursor, or above and left of it where it would leave the main window.
    void ShowWindowMode();
    void ToggleSound();
    void OnPollButton();
    // Message 347 without poll entries, 349 when no entry's device is logged in.
    bool CanStartPolling();
    void ShowAllPollChannels();
    void FitWallToChannels();
    void SetSplitForCount(int count);
    // Previous and next page buttons after a page or split change.
    void UpdatePageButtons();

    CPngButton m_btnSound, m_btnEventList, m_btnPoll, m_btnZoom, m_btnPrev, m_btnNext, m_btnFull, m_btnOne,
        m_btnFour, m_btnSplit;
    CBitmapSlider m_sliderVolume;
    // The split pop-up once made, and its end.
    DlgPreWindowMode* WindowMode() const { return m_pDlgWindowMode; }
    void CloseWindowMode();
    // Live audio volume 0..100.
    int Volume() const { return m_nVolume; }
    void SetVolume(int volume) { m_nVolume = volume; }
    // The event-list button pressed while the lists are hidden.
    void ShowEventListsHidden(bool hidden);
    // The poll entries polling showed; polling off fits the wall to them.
    int PollCount() const { return m_nPollCount; }
    void SetPollCount(int count) { m_nPollCount = count; }
    // A talk runs, and the sound was on when it began.
    bool Talking() const { return m_bTalking != 0; }
    bool SoundBeforeTalk() const { return m_bSoundBeforeTalk != 0; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnPaint();

private:
    void OnSound();
    void OnEventList();
    void OnZoom();
    void OnPrev();
    void OnNext();
    CMainPreviewDlg* Page() const;
    PreviewHost& m_host;
    CDlgPreVideoMng* m_pWall = nullptr;
    Gdiplus::Image* m_pBack = nullptr;
    DlgPreWindowMode* m_pDlgWindowMode = nullptr;
    int m_nVolume = 30;
    int m_nPollCount = 0;
    int m_bTalking = 0;
    int m_bSoundBeforeTalk = 0;
};

// A window closed by SuspendAll, to be reopened by ResumeAll.
struct WallRestoreEntry {
    int remembered;
    LONG DevID;
    LONG ChannelID;
};

class CDlgPreVideoMng : public CDialog {
public:
    static constexpr int kWindows = wallcore::kWindows;
    static constexpr int kToolBarHeight = wallcore::kToolBarHeight;

    explicit CDlgPreVideoMng(PreviewHost& host) : CDialog(IDD_PRE_VIDEO_MNG), m_dlgToolBar(host), m_host(host) {}
    ~CDlgPreVideoMng() override;
    // Creates the wall as child id of parent and makes it the page's wall.
    BOOL CreateWall(CWnd* parent, UINT id);

    // Windows per page (1, 4, 6, 7, 8, 9, 13, 16, 20, 25, 36, 49, 64; others are
    // ignored). Ends zoom first; a new count is stored in VideoInfo (an error is
    // shown, the count applies anyway) and page 0 laid out.
    void SetSplitCount(int count);
    void PrevPage();
    void NextPage();
    // Lays out page p (no checks): windows off the page hidden, those on it placed; a
    // selection off the page (not zoomed) moves to the page's first window.
    void LayoutPage(int page);
    void ZoomWindow(int position);
    // Selection frame and the hand-over of live audio.
    void SelectWindow(int position);
    // Position under a screen point, -1 outside every cell of the page and while
    // group polling places the windows.
    int HitTest(CPoint screen);
    // Windows from and to exchange places; the selection follows to "to".
    void SwapWindows(int from, int to);
    // Leaving the preview page: every playing window that does not record is
    // closed and remembered. Coming back: those are opened again.
    void SuspendAll();
    void ResumeAll();

    // The window that shows or opens a channel, -1 none.
    int FindWindowOfChannel(const _CHANNEL_INFO__* channel);
    void CloseAll();
    // Closes every window showing or opening a channel of the device, or the
    // channel, and makes them forget it: called before the records are freed.
    void CloseWindowsOfDevice(const _SERVER_INFO__* device);
    void CloseWindowsOfChannel(const _CHANNEL_INFO__* channel);

    bool Polling() const { return m_host.Polling(); }
    // What group polling does with the wall.
    void HideAllWindows();
    // Cell (0-based) of the current split count in the wall area.
    CRect GetLayoutRect(int cell);
    // Moves a window onto a rectangle and shows it.
    void PlaceWindow(int position, const RECT& rect);

    // The page's live audio and the panels that follow the selected window
    // (nothing while the wall has no preview page).
    BOOL SoundOn() const;
    void StartLiveAudio();
    void StopLiveAudio();
    void PostPanelRefresh();
    void ClearPanelLists();

    // The window at a wall position, null outside the wall.
    CDlgPreVideo* Window(int position) const {
        return position >= 0 && position < kWindows ? m_pVideo[position] : nullptr;
    }
    int SelectedPosition() const { return m_nSelected; }
    CDlgPreVideo* SelectedWindow() const { return Window(m_nSelected); }
    // The window zoomed over the wall, null for none.
    CDlgPreVideo* ZoomedWindow() const;
    // Zoom of the window at position on (the window alone over the wall) or off (the
    // page laid out again, the window selected).
    void ShowZoom(int position, bool zoomed);
    int Page() const { return m_nPage; }
    bool Zoomed() const { return m_bZoomed != 0; }
    int SplitCount() const { return m_nSplitCount; }
    bool DigitalZoom() const { return m_bDigitalZoom != 0; }
    void SetDigitalZoom(bool on) { m_bDigitalZoom = on ? 1 : 0; }
    // The wall fills the page (the tool bar hidden), or not.
    bool FullScreen() const { return m_bFullScreen != 0; }
    void SetFullScreen(bool on) { m_bFullScreen = on ? 1 : 0; }
    // What SuspendAll remembered at a position, and forgetting all of it.
    const WallRestoreEntry& Remembered(int position) const { return m_arrRestore[position]; }
    void ForgetRemembered();
    // The page whose live sound follows the selection (none for a wall alone).
    CMainPreviewDlg* SoundPage() const { return m_pPreview; }
    void SetSoundPage(CMainPreviewDlg* page) { m_pPreview = page; }

    // The client's exit: no window keeps a stream, recording or record.
    void ForgetAllChannels();
    // A device's logout: a start still under way for it is no longer wanted.
    void ForgetStartsOfDevice(const _SERVER_INFO__* device);

    CDlgPreToolBar m_dlgToolBar;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    PreviewHost& m_host;
    // m_pVideo[i] is the window at wall position i, and its Position() is i.
    CDlgPreVideo* m_pVideo[kWindows] = {};
    int m_nPage = 0;
    int m_bZoomed = 0;
    int m_nSelected = 0;
    int m_nSplitCount = 4;
    int m_bDigitalZoom = 0;
    WallRestoreEntry m_arrRestore[kWindows] = {};
    int m_bFullScreen = 0;
    CMainPreviewDlg* m_pPreview = nullptr;
    bool Ready() const;
    wallcore::WallRect ClientRect() const;
    CRect WallArea() const;
    void DrawFrame(CDC* dc, const CRect& r, COLORREF colour);
    CRect FrameRect(int position) const;
};

// The split pop-up: eleven buttons, each sets its count on the wall and hides the
// pop-up; it also hides when the operator clicks elsewhere.
class DlgPreWindowMode : public CDialog {
public:
    // The pop-up of a wall; of the page's wall when none.
    explicit DlgPreWindowMode(CDlgPreVideoMng* wall = nullptr) : CDialog(IDD_PRE_WINDOW_MODE), m_pWall(wall) {}
    ~DlgPreWindowMode() override;
    // The split count of a button id, 0 for another id.
    static int CountOfButton(UINT id);

    CPngButton m_btn[11];

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnActivateApp(BOOL bActive, DWORD dwThreadID);
    DECLARE_MESSAGE_MAP()

private:
    CDlgPreVideoMng* m_pWall;
    Gdiplus::Image* m_pBack = nullptr;
};

// The wall of the page (null before the page exists).
CDlgPreVideoMng* GetPreviewWall();
void ClearPreviewWall();
