// The local-playback tool bar: its buttons and sliders act on the manager's
// selected window (and the other windows of its dump); the page's sound switch.
#include "pb_local_page.h"

#include <gdiplus.h>

#include <algorithm>

#include "client_messages.h"
#include "mfc_helpers.h"
#include "playback_pages.h"
#include "vistrel_app.h"

namespace pb = vistrel::pbcore;

namespace {

// A state of Keep leaves the control as it is. A control without a window is passed over, so the
// bar's look can be set before the dialog has attached its controls.
void SetEnabled(CWnd& control, pb::Btn state) {
    if (state != pb::Btn::Keep && control.m_hWnd) control.EnableWindow(state == pb::Btn::On);
}

// The slider's codes are the library's.
static_assert(pb::kSpeedCodes[0] == DVR_SPEED_SIXTEENTH && pb::kSpeedCodes[3] == DVR_SPEED_HALF &&
                  pb::kSpeedCodes[pb::kSpeedNormal / 10] == DVR_SPEED_NORMAL &&
                  pb::kSpeedCodes[5] == DVR_SPEED_DOUBLE && pb::kSpeedCodes[12] == DVR_SPEED_NINEFOLD,
              "speed codes");

}  // namespace

BEGIN_MESSAGE_MAP(CDlgPbLocalToolbar, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_PBL_TB_SOUND, &CDlgPbLocalToolbar::OnSound)
    ON_BN_CLICKED(IDC_PBL_TB_PLAY, &CDlgPbLocalToolbar::OnPlay)
    ON_BN_CLICKED(IDC_PBL_TB_ZOOM, &CDlgPbLocalToolbar::OnZoom)
    ON_BN_CLICKED(IDC_PBL_TB_PAUSE, &CDlgPbLocalToolbar::OnPause)
    ON_BN_CLICKED(IDC_PBL_TB_STOP, &CDlgPbLocalToolbar::OnStop)
    ON_BN_CLICKED(IDC_PBL_TB_FRAME, &CDlgPbLocalToolbar::OnSingleFrame)
    ON_BN_CLICKED(IDC_PBL_TB_CLOSE_ALL, &CDlgPbLocalToolbar::OnCloseAll)
    ON_BN_CLICKED(IDC_PBL_TB_FULL_SCREEN, &CDlgPbLocalToolbar::OnFullScreen)
    ON_BN_CLICKED(IDC_PBL_TB_PREV_PAGE, &CDlgPbLocalToolbar::OnPrevPage)
    ON_BN_CLICKED(IDC_PBL_TB_NEXT_PAGE, &CDlgPbLocalToolbar::OnNextPage)
    ON_MESSAGE(WM_SLIDER_MOVED, &CDlgPbLocalToolbar::OnSliderMoved)
END_MESSAGE_MAP()

CDlgPbLocalToolbar::~CDlgPbLocalToolbar() { delete m_pBackground; }

// CDialog::OnInitDialog runs this exchange, which gives the members their window handles. The
// m_hWnd tests in the other methods are false until then.
void CDlgPbLocalToolbar::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PBL_TB_SOUND, m_btnSound);
    DDX_Control(pDX, IDC_PBL_TB_PLAY, m_btnPlay);
    DDX_Control(pDX, IDC_PBL_TB_ZOOM, m_btnZoom);
    DDX_Control(pDX, IDC_PBL_TB_PAUSE, m_btnPause);
    DDX_Control(pDX, IDC_PBL_TB_STOP, m_btnStop);
    DDX_Control(pDX, IDC_PBL_TB_FRAME, m_btnFrame);
    DDX_Control(pDX, IDC_PBL_TB_CLOSE_ALL, m_btnCloseAll);
    DDX_Control(pDX, IDC_PBL_TB_FULL_SCREEN, m_btnFullScreen);
    DDX_Control(pDX, IDC_PBL_TB_VOLUME, m_sldVolume);
    DDX_Control(pDX, IDC_PBL_TB_SPEED, m_sldSpeed);
    DDX_Control(pDX, IDC_PBL_TB_PREV_PAGE, m_btnPrevPage);
    DDX_Control(pDX, IDC_PBL_TB_NEXT_PAGE, m_btnNextPage);
}

BOOL CDlgPbLocalToolbar::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pBackground = LoadSkinImage(L"Preview_toolbar_bk.png");
    SetUpToolButtons({
        {m_btnSound, L"Preview_toolbar_sound.png", 203},
        {m_btnPlay, L"PlayBack_toolbar_Play.png", 205},
        {m_btnZoom, L"Preview_toolbar_zoom.png", 276},
        {m_btnPause, L"PlayBack_toolbar_Pause.png", 206},
        {m_btnStop, L"PlayBack_toolbar_Stop.png", 207},
        {m_btnFrame, L"PlayBack_toolbar_SingleFrame.png", 208},
        {m_btnCloseAll, L"PlayBack_toolbar_CloseAll.png", 213},
        {m_btnFullScreen, L"Preview_toolbar_fullscreen.png", 214},
        {m_btnPrevPage, L"Preview_toolbar_pre.png", 277},
        {m_btnNextPage, L"Preview_toolbar_next.png", 278},
    });
    // The bar starts with the look of a stopped window. The speed slider needs no reset here,
    // since its set-up below is given kSpeedNormal as the start position.
    DisableControls(false);
    SetUpToolSlider(m_sldVolume, L"sliderChannel_PlaySound.bmp", L"sliderChannel_APlaySound.bmp", 100, kVolumeStart,
                    true);
    m_sldSpeed.m_bFitToChannel = TRUE;  // its width follows the row: the scale spans the window
    SetUpToolSlider(m_sldSpeed, L"sliderChannel_PlaySpeed.bmp", L"sliderChannel_APlaySpeed.bmp", pb::kSpeedMax,
                    pb::kSpeedNormal, true);
    CDlgPbRemoteToolbar::ShowActive(m_btnSound, false);
    return TRUE;
}

BOOL CDlgPbLocalToolbar::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

void CDlgPbLocalToolbar::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // A size message can come before the controls are attached. m_btnNextPage is the last one
    // DoDataExchange attaches, so once it has a window the others have theirs too.
    if (!m_btnFullScreen.m_hWnd || !m_sldVolume.m_hWnd || !m_sldSpeed.m_hWnd || !m_btnNextPage.m_hWnd) return;
    m_btnSound.MoveWindow(10, 10, 38, 31);
    m_sldVolume.MoveWindow(48, 13, 130, 31);
    // The row from x 179, each button as large as its picture (38 x 37 without one), all
    // centred on the 37-pixel row at y 5; the speed slider follows it up to the page buttons.
    CPngButton* row[] = {&m_btnZoom,  &m_btnPlay,     &m_btnPause,     &m_btnStop,
                         &m_btnFrame, &m_btnCloseAll, &m_btnFullScreen};
    int x = 179;
    for (CPngButton* b : row) {
        // A picture 31 pixels high lands at y 5 + (37 - 31) / 2 = 8. With no pictures at all the
        // seven buttons take 7 x 38 = 266 pixels and x ends at 445, where the speed slider begins.
        const int w = b->StateWidth() > 0 ? b->StateWidth() : 38, h = b->PictureHeight() > 0 ? b->PictureHeight() : 37;
        b->MoveWindow(x, 5 + (37 - h) / 2, w, h);
        x += w;
    }
    // The page buttons keep the template's place of the first; the second follows it.
    CRect prev, next;
    // GetWindowRect gives screen coordinates, while MoveWindow wants those of the parent, so both
    // rectangles are converted first.
    m_btnPrevPage.GetWindowRect(&prev);
    ScreenToClient(&prev);
    m_btnNextPage.GetWindowRect(&next);
    ScreenToClient(&next);
    m_btnNextPage.MoveWindow(prev.right, next.top, next.Width(), next.Height());
    // The slider keeps 4 pixels clear of the page buttons. With x at 445, a first page button at
    // 600 gives 151 pixels, one at 800 gives 351 cut to 298, and one at 400 gives -49, raised to
    // 0.
    const int speedWidth = std::clamp(int(prev.left) - 4 - x, 0, 298);
    m_sldSpeed.MoveWindow(x, 10, speedWidth, 31);
}

// Returning TRUE without drawing avoids a flicker, as OnPaint draws the background itself.
BOOL CDlgPbLocalToolbar::OnEraseBkgnd(CDC*) { return TRUE; }
void CDlgPbLocalToolbar::OnPaint() { PaintBackground(this, m_pBackground); }

// Sets just the controls that depend on what the selected window plays. The sound, volume,
// close-all, full-screen and page controls are not touched.
void CDlgPbLocalToolbar::Apply(const pb::LocalToolStates& s) {
    SetEnabled(m_btnZoom, s.zoom);
    SetEnabled(m_btnPlay, s.play);
    SetEnabled(m_btnPause, s.pause);
    SetEnabled(m_btnStop, s.stop);
    SetEnabled(m_btnFrame, s.frame);
    SetEnabled(m_sldSpeed, s.speed);
}

// Gives the bar the look of a stopped window. The speed slider is greyed but stays where it stands
// unless resetSpeed asks for the normal position.
void CDlgPbLocalToolbar::DisableControls(bool resetSpeed) {
    Apply(pb::LocalToolbarFor(pb::kWndStopped, false));
    if (resetSpeed && m_sldSpeed.m_hWnd) m_sldSpeed.SetPos(pb::kSpeedNormal);
}

void CDlgPbLocalToolbar::SetSpeedFromCode(int code) {
    if (m_sldSpeed.m_hWnd) m_sldSpeed.SetPos(pb::SpeedPositionOfCode(code));
}

// Flips the page's switch first, then brings the selected window into line with it. The tests of
// the window's own flag keep a sound from being started or stopped twice. A file opened later
// reads the page's switch when it starts, so a stopped window needs nothing here.
void CDlgPbLocalToolbar::ToggleSound() {
    const bool on = !m_page.SoundOn();
    m_page.SetSoundOn(on);
    if (CDlgPbLocalVideo* w = Selected(); w && w->State() != CDlgPbLocalVideo::kStopped) {
        if (on && !w->SoundOn()) w->StartSound(Volume());
        if (!on && w->SoundOn()) w->StopSound();
    }
    CDlgPbRemoteToolbar::ShowActive(m_btnSound, on);
}

// Stops the sound and starts it again at the slider's volume, for use after a change of speed. A
// window without sound is left alone. The 100 ms wait holds up the user-interface thread.
void CDlgPbLocalToolbar::RestartSound(CDlgPbLocalVideo* w) {
    if (!w->SoundOn()) return;
    w->StopSound();
    Sleep(100);
    w->StartSound(Volume());
}

// The page keeps a wanted flag beside the switch itself. A click flips both, while ToggleSound on
// its own leaves the wanted flag as it was.
void CDlgPbLocalToolbar::OnSound() {
    m_page.SetSoundWanted(!m_page.SoundWanted());
    ToggleSound();
}

void CDlgPbLocalToolbar::OnPlay() {
    CDlgPbLocalVideo* w = Selected();
    if (w && w->Play()) Apply(pb::LocalPlayingLook());
}

void CDlgPbLocalToolbar::OnPause() {
    CDlgPbLocalVideo* w = Selected();
    // The bar changes only after the library has taken the pause; on a refusal the window still
    // plays and the buttons stay as they are.
    if (!w || w->State() != CDlgPbLocalVideo::kPlaying || !w->Pause()) return;
    w->ShareWithDump();
    const pb::Btn I = pb::Btn::On;
    // The values are positional and must follow the order of the members in LocalToolStates. Keep
    // leaves its control as it was.
    Apply({pb::Btn::Keep, I, pb::Btn::Off, I, I, I});
}

void CDlgPbLocalToolbar::OnStop() {
    if (CDlgPbLocalVideo* w = Selected()) w->ClosePlay();
    DisableControls(false);
}

void CDlgPbLocalToolbar::OnSingleFrame() {
    CDlgPbLocalVideo* w = Selected();
    if (!w || w->State() == CDlgPbLocalVideo::kStopped) return;
    // Stepping runs at normal speed, so another speed is taken back first, together with the
    // slider, and the sound is restarted to match.
    if (w->SpeedCode() != DVR_SPEED_NORMAL) {
        w->ResetSpeed();
        if (m_sldSpeed.m_hWnd) m_sldSpeed.SetPos(pb::kSpeedNormal);
        RestartSound(w);
    }
    // SingleFrame is sent to a playing window, so a paused one is resumed first. Resume sets
    // kPlaying, which the next test then sees: one click on a paused window both resumes and
    // steps. After a step the state is still kPlaying, so the next click steps again directly.
    if (w->State() == CDlgPbLocalVideo::kPaused && w->Resume()) Apply(pb::LocalPlayingLook());
    if (w->State() == CDlgPbLocalVideo::kPlaying) {
        w->SingleFrame();
        Apply(pb::LocalToolbarFor(pb::kWndPlaying, true));
    }
    w->ShareWithDump();
}

void CDlgPbLocalToolbar::CloseAll() {
    for (int i = 0; i < PbLocalPage::kWindows; ++i) {
        CDlgPbLocalVideo& w = *m_page.Window(i);
        // The state is read anew in each round because closing one window of a dump makes its
        // other windows idle, and those are then passed over.
        if (w.State() == CDlgPbLocalVideo::kPlaying || w.State() == CDlgPbLocalVideo::kPaused) w.ClosePlay();
    }
    DisableControls(false);
}

void CDlgPbLocalToolbar::OnCloseAll() { CloseAll(); }

void CDlgPbLocalToolbar::OnFullScreen() { m_page.ToggleFullScreen(); }

void CDlgPbLocalToolbar::OnPrevPage() { m_page.PageStep(false); }

void CDlgPbLocalToolbar::OnNextPage() { m_page.PageStep(true); }

// The button shows the mode that ToggleZoomMode returns, so it follows the page rather than a flag
// of its own.
void CDlgPbLocalToolbar::OnZoom() { CDlgPbRemoteToolbar::ShowActive(m_btnZoom, m_page.ToggleZoomMode()); }

void CDlgPbLocalToolbar::SetVolume(int position) {
    if (CDlgPbLocalVideo* w = Selected()) w->SetVolume(position);
}

void CDlgPbLocalToolbar::SetSpeed(int position) {
    // The thumb jumps to the snapped position even when no window is selected, and the code is
    // derived from that position, so slider and speed agree.
    const int snapped = pb::SnapSpeedPosition(position);
    if (m_sldSpeed.m_hWnd) m_sldSpeed.SetPos(snapped);
    const int code = pb::SpeedCodeOfPosition(snapped);
    CDlgPbLocalVideo* w = Selected();
    if (!w) return;
    w->SetSpeed(code);
    // The order matters: the new speed is set, a paused or stepping window then plays on with it,
    // the dump's windows are brought into line, and the sound is restarted last.
    if (w->PlayOnAtNewSpeed()) Apply(pb::LocalPlayingLook());
    w->ShareWithDump();
    RestartSound(w);
}

// Both sliders send this message; wParam is the control's id and lParam the new position. Other
// ids are ignored.
LRESULT CDlgPbLocalToolbar::OnSliderMoved(WPARAM wParam, LPARAM lParam) {
    if (wParam == IDC_PBL_TB_VOLUME) SetVolume(int(lParam));
    if (wParam == IDC_PBL_TB_SPEED) SetSpeed(int(lParam));
    return 0;
}
