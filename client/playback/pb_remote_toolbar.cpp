/*
 * Turns tool bar clicks into calls on the selected playback window or on the page, and split bar
 * clicks into a new number of windows per page. A handler looks the selected window up afresh,
 * acts on it if there is one, and where the playback state changes passes a button set to
 * SetButtonSet, which enables and disables the buttons. Sound, zoom, paging and full screen are
 * held by the page, so the bar only asks for the change and shows the result. The free functions
 * at the top give buttons, sliders and backgrounds a common look.
 */
#include "pb_remote_toolbar.h"

#include <gdiplus.h>

#include "client_messages.h"
#include "client_seams.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "pb_remote_video.h"
#include "vistrel_app.h"

namespace pb = vistrel::pbcore;

// Either branch covers the whole client area, which is why the bars' OnEraseBkgnd can return TRUE
// without painting; a gap left here would show stale pixels. The paint DC also validates the
// window, so it must be made even when there is no picture.
void PaintBackground(CDialog* dlg, Gdiplus::Image* image, COLORREF fallback) {
    CPaintDC dc(dlg);
    CRect client;
    dlg->GetClientRect(&client);
    if (image)
        DrawImageInRect(&dc, client, 1, image);
    else
        dc.FillSolidRect(&client, fallback);
}

void SetUpToolButtons(std::initializer_list<PbToolButton> buttons) {
    for (const PbToolButton& b : buttons) {
        b.button.SetPngImage(theApp.m_strSkinDir + b.skin);
        b.button.SetToolTip(GetLangString(b.tip));
        // Keep leaves the control as the dialog or an earlier call set it.
        if (b.enabled != pb::Btn::Keep) b.button.EnableWindow(b.enabled == pb::Btn::On);
    }
}

void SetUpToolSlider(CBitmapSlider& slider, const wchar_t* channel, const wchar_t* active, int max, int start,
                     bool transparentThumb) {
    const CString& skin = theApp.m_strSkinDir;
    slider.SetChannelImages(skin + channel, skin + active, CString(), FALSE);
    slider.SetThumbImages(skin + L"sliderThumb_PlaySpeed.bmp", skin + L"sliderThumb_APlaySpeed.bmp",
                          skin + L"sliderThumb_DPlaySpeed.bmp", transparentThumb ? TRUE : FALSE);
    slider.m_nMarginLeft = slider.m_nMarginRight = 10;
    slider.m_nPage = 1;
    // The range goes in before the position, so the start is set against the final bounds: the
    // volume slider gets 0..100 and then 30.
    slider.SetRange(0, max);
    slider.SetPos(start);
}

namespace {

// A negative caption index gives an empty caption instead of a language lookup.
void ShowBox(int langIndex, int captionIndex) {
    ClientDialogs().showMessageBox(GetLangString(langIndex), captionIndex < 0 ? CString() : GetLangString(captionIndex),
                                   0);
}

}  // namespace

// ---- tool bar ----

BEGIN_MESSAGE_MAP(CDlgPbRemoteToolbar, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_PB_TB_PLAY, &CDlgPbRemoteToolbar::OnPlay)
    ON_BN_CLICKED(IDC_PB_TB_PAUSE, &CDlgPbRemoteToolbar::OnPause)
    ON_BN_CLICKED(IDC_PB_TB_STOP, &CDlgPbRemoteToolbar::OnStop)
    ON_BN_CLICKED(IDC_PB_TB_FRAME, &CDlgPbRemoteToolbar::OnSingleFrame)
    ON_BN_CLICKED(IDC_PB_TB_CAPTURE, &CDlgPbRemoteToolbar::OnCapture)
    ON_BN_CLICKED(IDC_PB_TB_CLIP, &CDlgPbRemoteToolbar::OnClip)
    ON_BN_CLICKED(IDC_PB_TB_SOUND, &CDlgPbRemoteToolbar::OnSound)
    ON_BN_CLICKED(IDC_PB_TB_ZOOM, &CDlgPbRemoteToolbar::OnZoom)
    ON_BN_CLICKED(IDC_PB_TB_DOWNLOAD, &CDlgPbRemoteToolbar::OnDownload)
    ON_BN_CLICKED(IDC_PB_TB_FULL_SCREEN, &CDlgPbRemoteToolbar::OnFullScreen)
    ON_BN_CLICKED(IDC_PB_TB_PREV_PAGE, &CDlgPbRemoteToolbar::OnPrevPage)
    ON_BN_CLICKED(IDC_PB_TB_NEXT_PAGE, &CDlgPbRemoteToolbar::OnNextPage)
END_MESSAGE_MAP()

CDlgPbRemoteToolbar::~CDlgPbRemoteToolbar() { delete m_pBackground; }

// May be null, since the page returns no window for an index outside 0..15; the handlers test it
// before use.
CDlgPbRemoteVideo* CDlgPbRemoteToolbar::Selected() const { return m_page.Window(m_page.SelectedIndex()); }

void CDlgPbRemoteToolbar::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PB_TB_SOUND, m_btnSound);
    DDX_Control(pDX, IDC_PB_TB_ZOOM, m_btnZoom);
    DDX_Control(pDX, IDC_PB_TB_PLAY, m_btnPlay);
    DDX_Control(pDX, IDC_PB_TB_PAUSE, m_btnPause);
    DDX_Control(pDX, IDC_PB_TB_STOP, m_btnStop);
    DDX_Control(pDX, IDC_PB_TB_FRAME, m_btnFrame);
    DDX_Control(pDX, IDC_PB_TB_DOWNLOAD, m_btnDownload);
    DDX_Control(pDX, IDC_PB_TB_CAPTURE, m_btnCapture);
    DDX_Control(pDX, IDC_PB_TB_CLIP, m_btnClip);
    DDX_Control(pDX, IDC_PB_TB_FULL_SCREEN, m_btnFullScreen);
    DDX_Control(pDX, IDC_PB_TB_PREV_PAGE, m_btnPrevPage);
    DDX_Control(pDX, IDC_PB_TB_NEXT_PAGE, m_btnNextPage);
    DDX_Control(pDX, IDC_PB_TB_VOLUME, m_sldVolume);
}

BOOL CDlgPbRemoteToolbar::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pBackground = LoadSkinImage(L"Preview_toolbar_bk.png");
    // Until a window's state arrives through SetButtonSet, only sound, full screen and the page
    // buttons are enabled.
    const pb::Btn on = pb::Btn::On, off = pb::Btn::Off;
    SetUpToolButtons({
        {m_btnSound, L"Preview_toolbar_sound.png", lang::kSoundPlaybackToolBars, on},
        {m_btnZoom, L"Preview_toolbar_zoom.png", lang::kDigitalZoom, off},
        {m_btnPlay, L"PlayBack_toolbar_Play.png", lang::kPlay, off},
        {m_btnPause, L"PlayBack_toolbar_Pause.png", lang::kPause, off},
        {m_btnStop, L"PlayBack_toolbar_Stop.png", lang::kStopPlaybackToolBars, off},
        {m_btnFrame, L"PlayBack_toolbar_SingleFrame.png", lang::kSingleFrame, off},
        {m_btnDownload, L"PlayBack_toolbar_Donwload.png", lang::kDownloadRemotePlaybackTool, off},
        {m_btnCapture, L"PlayBack_toolbar_Capture.png", lang::kCaptureRemotePlaybackTool, off},
        {m_btnClip, L"PlayBack_toolbar_Cut.png", lang::kClip, off},
        {m_btnFullScreen, L"Preview_toolbar_fullscreen.png", lang::kFullScreenPlaybackToolBars, on},
        {m_btnPrevPage, L"Preview_toolbar_pre.png", lang::kPreviousPage, on},
        {m_btnNextPage, L"Preview_toolbar_next.png", lang::kNextPage, on},
    });
    ShowActive(m_btnSound, false);
    // The page buttons are hidden and OnSize gives them no place, though their click handlers are
    // still mapped.
    m_btnPrevPage.ShowWindow(SW_HIDE);
    m_btnNextPage.ShowWindow(SW_HIDE);
    // These controls come from the dialog template and have no handler here. A template without
    // one of them is accepted, as GetDlgItem then returns null.
    for (int id : {IDC_PB_TB_OPEN_ALL, IDC_PB_TB_CLOSE_ALL, IDC_PB_TB_SPEED})
        if (CWnd* w = GetDlgItem(id)) {
            w->ShowWindow(SW_HIDE);
            w->EnableWindow(FALSE);
        }
    SetUpToolSlider(m_sldVolume, L"sliderChannel_PlaySound.bmp", L"sliderChannel_APlaySound.bmp", 100, 30, false);
    return TRUE;
}

BOOL CDlgPbRemoteToolbar::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

void CDlgPbRemoteToolbar::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // The dialog can be sized before DoDataExchange has attached the controls.
    if (!m_btnFullScreen.m_hWnd || !m_sldVolume.m_hWnd) return;
    m_btnSound.MoveWindow(10, 8, 38, 31);
    m_sldVolume.MoveWindow(48, 13, 130, 31);
    CPngButton* row[] = {&m_btnZoom,     &m_btnPlay,    &m_btnPause, &m_btnStop,      &m_btnFrame,
                         &m_btnDownload, &m_btnCapture, &m_btnClip,  &m_btnFullScreen};
    // Button i starts at 179 + 38 * i: zoom (0) at 179, full screen (8) at 483, ending at 521. The
    // first slot lies just right of the volume slider, which ends at 178. A button added to the
    // row needs the loop's 9 raised too.
    for (int i = 0; i < 9; ++i) row[i]->MoveWindow(179 + 38 * i, 5, 38, 37);
}

BOOL CDlgPbRemoteToolbar::OnEraseBkgnd(CDC*) { return TRUE; }
void CDlgPbRemoteToolbar::OnPaint() { PaintBackground(this, m_pBackground); }

// The flags are set even without a window, so the look is already right when the button is first
// drawn.
void CDlgPbRemoteToolbar::ShowActive(CPngButton& button, bool active) {
    button.m_bPressed = active ? 1 : 0;
    button.m_nFontWeight = active ? 700 : 400;
    if (button.m_hWnd) button.Invalidate();
}

// Maps a playback state to button states, taking into account whether the download dialog is open.
// A button whose state is Keep is left alone, so the outcome can depend on the set applied before.
void CDlgPbRemoteToolbar::SetButtonSet(pb::ButtonSet set) {
    if (!m_hWnd) return;
    const pb::ButtonStates s = pb::StatesOf(set, m_page.DownloadOpen());
    auto apply = [](CPngButton& b, pb::Btn v) {
        if (v != pb::Btn::Keep && b.m_hWnd) b.EnableWindow(v == pb::Btn::On);
    };
    apply(m_btnPlay, s.play);
    apply(m_btnPause, s.pause);
    apply(m_btnStop, s.stop);
    apply(m_btnFrame, s.frame);
    apply(m_btnZoom, s.zoom);
    apply(m_btnDownload, s.download);
    apply(m_btnCapture, s.capture);
    apply(m_btnClip, s.clip);
    if (s.downloadActive != pb::Btn::Keep) ShowActive(m_btnDownload, s.downloadActive == pb::Btn::On);
}

void CDlgPbRemoteToolbar::OnPlay() {
    CDlgPbRemoteVideo* w = Selected();
    // The buttons move to the playing set only if the window reports that it started; a refused
    // start leaves them as they were.
    if (w && w->Play()) SetButtonSet(pb::ButtonSet::Playing);
}

void CDlgPbRemoteToolbar::OnPause() {
    if (CDlgPbRemoteVideo* w = Selected()) w->Pause();
    SetButtonSet(pb::ButtonSet::Paused);
}

void CDlgPbRemoteToolbar::OnStop() {
    if (CDlgPbRemoteVideo* w = Selected()) w->StopPlay();
    SetButtonSet(pb::ButtonSet::Stopped);
}

void CDlgPbRemoteToolbar::OnSingleFrame() {
    if (CDlgPbRemoteVideo* w = Selected()) w->SingleFrame();
    SetButtonSet(pb::ButtonSet::Paused);
}

void CDlgPbRemoteToolbar::OnCapture() {
    if (CDlgPbRemoteVideo* w = Selected()) w->CapturePicture();
}

void CDlgPbRemoteToolbar::OnClip() {
    CDlgPbRemoteVideo* w = Selected();
    if (!w || !w->Channel()) return;
    // The channel's flag decides between start and stop. The button's look is not touched here:
    // the window reports it through the page's ShowClipping once the clip has really begun or
    // ended.
    if (w->Channel()->RemoteClipping)
        w->StopClip();
    else
        w->StartClip();
}

void CDlgPbRemoteToolbar::OnSound() {
    const bool on = !m_page.SoundOn();
    // The page's switch is flipped whatever the selected window does, so it also holds when that
    // window is stopped. The window's own sound is compared with the new setting first, so it is
    // neither started nor stopped twice.
    m_page.SetSoundOn(on);
    CDlgPbRemoteVideo* w = Selected();
    if (w && w->State() != CDlgPbRemoteVideo::kStopped) {
        if (on && !w->SoundOn()) m_page.StartWindowSound(w);
        if (!on && w->SoundOn()) m_page.StopWindowSound(w);
    }
    ShowActive(m_btnSound, on);
}

// ToggleZoomMode returns the mode after the flip, so the button shows what the page now holds.
void CDlgPbRemoteToolbar::OnZoom() { ShowActive(m_btnZoom, m_page.ToggleZoomMode()); }

void CDlgPbRemoteToolbar::OnDownload() {
    // One window that is not stopped, on whatever page, is enough to refuse the download with a
    // message.
    for (int i = 0; i < PbRemotePage::kWindows; ++i) {
        CDlgPbRemoteVideo* w = m_page.Window(i);
        if (w && w->State() != CDlgPbRemoteVideo::kStopped) {
            ShowBox(lang::kStopAllPlaybackWindows, lang::kVistrel);
            return;
        }
    }
    // SetButtonSet asks the page whether the download dialog is open, so the dialog is opened
    // before the buttons are set.
    m_page.OpenDownloads();
    SetButtonSet(pb::ButtonSet::Downloading);
}

void CDlgPbRemoteToolbar::OnFullScreen() { m_page.ToggleFullScreen(); }

void CDlgPbRemoteToolbar::OnPrevPage() { m_page.PageStep(false); }

void CDlgPbRemoteToolbar::OnNextPage() { m_page.PageStep(true); }

LRESULT CDlgPbRemoteToolbar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The slider reports its control id in wParam and its position in lParam. The new volume goes
    // to the selected window alone, and the message still continues to the base class.
    if (message == WM_SLIDER_MOVED && wParam == IDC_PB_TB_VOLUME) {
        if (CDlgPbRemoteVideo* w = Selected()) w->SetVolume(int(lParam));
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- split bars ----

BEGIN_MESSAGE_MAP(CPbSplitBar, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CPbSplitBar::~CPbSplitBar() { delete m_pBackground; }

void CPbSplitBar::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // The ids are kept as a pointer to the derived bar's static array, not copied; position i
    // there must match kCounts[i].
    for (int i = 0; i < 8; ++i) DDX_Control(pDX, m_pIds[i], m_btn[i]);
}

BOOL CPbSplitBar::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pBackground = LoadSkinImage(L"Preview_split_bk.png");
    // Tips are found by adding i to the first string's index, so the eight strings must stay
    // consecutive and in the order of kCounts: i = 7 has to give the 16-window text.
    static_assert(lang::kN16Windows == lang::kN1Window + 7);
    for (int i = 0; i < 8; ++i) {
        CString picture;
        // The count, not the position, names the picture: i = 2 gives Preview_split_06.png.
        picture.Format(L"Preview_split_%02d.png", kCounts[i]);
        m_btn[i].SetPngImage(theApp.m_strSkinDir + picture);
        m_btn[i].SetToolTip(GetLangString(lang::kN1Window + i));
    }
    return TRUE;
}

// Finds the clicked button's position among the bar's ids and hands on the count at the same
// position, so the fourth id (i = 3) asks for 7 windows. Other commands go to the base class.
BOOL CPbSplitBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED)
        for (int i = 0; i < 8; ++i)
            if (int(LOWORD(wParam)) == m_pIds[i]) {
                Apply(kCounts[i]);
                return TRUE;
            }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CPbSplitBar::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}
BOOL CPbSplitBar::OnEraseBkgnd(CDC*) { return TRUE; }
void CPbSplitBar::OnPaint() { PaintBackground(this, m_pBackground); }

void CDlgPbRemoteSplit::Apply(int count) { m_page.SetSplit(count); }
