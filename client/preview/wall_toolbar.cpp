// The wall's tool bar.
#include <afxmt.h>
#include <gdiplus.h>

#include <memory>

#include "client_messages.h"
#include "client_seams.h"
#include "event_log.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "preview_pages.h"
#include "video_wall.h"
#include "vistrel_app.h"

namespace {

// One picture button of the bar. The member pointer lets CreateBar fill every button in one loop,
// and tip is a language string index, resolved when the button is made.
struct ButtonPlace {
    UINT id;
    CPngButton CDlgPreToolBar::*button;
    const wchar_t* picture;
    int tip;
    int x, y, w, h;
};
// x, y, w and h are pixels inside the bar. The gap between the sound button, which ends at 60, and
// the event-list button at 241 holds the volume slider, which CreateBar makes separately.
const ButtonPlace kButtons[] = {
    {CDlgPreToolBar::IDC_SOUND, &CDlgPreToolBar::m_btnSound, L"Preview_toolbar_sound.png", lang::kSoundPreviewToolBar,
     22, 8, 38, 31},
    {CDlgPreToolBar::IDC_EVENT_LIST, &CDlgPreToolBar::m_btnEventList, L"PlayBack_toolbar_SplitMode.png",
     lang::kShowHideEventList, 241, 4, 38, 37},
    {CDlgPreToolBar::IDC_POLL, &CDlgPreToolBar::m_btnPoll, L"Preview_toolbar_poll.png", lang::kGroupPolling, 281, 4, 40,
     39},
    {CDlgPreToolBar::IDC_ZOOM, &CDlgPreToolBar::m_btnZoom, L"Preview_toolbar_zoom.png", lang::kDigitalZoom, 323, 4, 40,
     39},
    {CDlgPreToolBar::IDC_PREV, &CDlgPreToolBar::m_btnPrev, L"Preview_toolbar_pre.png", lang::kPreviousPage, 365, 4, 41,
     39},
    {CDlgPreToolBar::IDC_NEXT, &CDlgPreToolBar::m_btnNext, L"Preview_toolbar_next.png", lang::kNextPage, 408, 4, 38,
     39},
    {CDlgPreToolBar::IDC_FULL, &CDlgPreToolBar::m_btnFull, L"Preview_toolbar_fullscreen.png",
     lang::kFullScreenPreviewToolBar, 448, 4, 41, 39},
    {CDlgPreToolBar::IDC_ONE, &CDlgPreToolBar::m_btnOne, L"Preview_OneWindow.png", lang::kN1Window, 491, 4, 38, 37},
    {CDlgPreToolBar::IDC_FOUR, &CDlgPreToolBar::m_btnFour, L"Preview_FourWindows.png", lang::kN4Windows, 531, 4, 38,
     37},
    {CDlgPreToolBar::IDC_SPLIT, &CDlgPreToolBar::m_btnSplit, L"Preview_SelectWindow.png", lang::kSplitMode, 571, 4, 38,
     37},
};

// Shows a button as held down. The state is kept in the button's own fields, so it can be set
// before the window exists; only the repaint needs a window.
void Latch(CPngButton& button, bool on) {
    button.m_bPressed = on;
    button.m_nFontWeight = on ? 700 : 400;
    if (button.m_hWnd) button.Invalidate();
}

}  // namespace

CDlgPreToolBar::~CDlgPreToolBar() {
    CloseWindowMode();
    delete m_pBack;
}

void CDlgPreToolBar::CloseWindowMode() {
    // The window goes before the object, while the object is still a whole DlgPreWindowMode. The
    // null pointer afterwards makes ShowWindowMode build a new pop-up on the next click.
    if (m_pDlgWindowMode && m_pDlgWindowMode->m_hWnd) m_pDlgWindowMode->DestroyWindow();
    delete m_pDlgWindowMode;
    m_pDlgWindowMode = nullptr;
}

BOOL CDlgPreToolBar::CreateBar(CDlgPreVideoMng* wall) {
    // Set before the pane is created, because messages can arrive during creation and Page() reads
    // this pointer.
    m_pWall = wall;
    if (!CreatePane(wall, 1, RGB(46, 50, 60))) return FALSE;
    const CString skin = theApp.m_strSkinDir;
    for (const ButtonPlace& b : kButtons) {
        CPngButton& button = this->*b.button;
        button.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(b.x, b.y, b.x + b.w, b.y + b.h), this, b.id);
        button.SetPngImage(skin + b.picture);
        button.SetToolTip(GetLangString(b.tip));
    }
    m_sliderVolume.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(61, 13, 191, 44), this, IDC_VOLUME);
    m_sliderVolume.SetChannelImages(skin + L"sliderChannel_PlaySound.bmp", skin + L"sliderChannel_APlaySound.bmp", L"");
    m_sliderVolume.SetThumbImages(skin + L"sliderThumb_PlaySpeed.bmp", skin + L"sliderThumb_APlaySpeed.bmp",
                                  skin + L"sliderThumb_DPlaySpeed.bmp");
    m_sliderVolume.SetRange(0, 100);
    m_sliderVolume.SetPos(m_nVolume);
    // FromFile returns an object even for a missing file, which is why OnPaint tests its status as
    // well as the pointer.
    m_pBack = Gdiplus::Image::FromFile(skin + L"Preview_toolbar_bk.png");
    Latch(m_btnSound, false);
    // The wall starts on page 0, so there is no previous page yet; UpdatePageButtons takes over
    // after the first page change.
    m_btnPrev.EnableWindow(FALSE);
    return TRUE;
}

void CDlgPreToolBar::EnableWallButtons(BOOL enable) {
    // These are the buttons that rearrange the wall. The window test lets callers use this before
    // CreateBar has run.
    for (CButton* b : {&m_btnPoll, &m_btnOne, &m_btnFour, &m_btnSplit})
        if (b->m_hWnd) b->EnableWindow(enable);
}

CMainPreviewDlg* CDlgPreToolBar::Page() const { return m_pWall ? m_pWall->SoundPage() : nullptr; }

BOOL CDlgPreToolBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED) return CPagePane::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_SOUND: OnSound(); return TRUE;
    case IDC_EVENT_LIST: OnEventList(); return TRUE;
    case IDC_POLL: OnPollButton(); return TRUE;
    case IDC_ZOOM: OnZoom(); return TRUE;
    case IDC_PREV: OnPrev(); return TRUE;
    case IDC_NEXT: OnNext(); return TRUE;
    case IDC_FULL:
        m_host.ToggleFullScreen();
        return TRUE;
    case IDC_ONE: m_pWall->SetSplitCount(1); return TRUE;
    case IDC_FOUR: m_pWall->SetSplitCount(4); return TRUE;
    case IDC_SPLIT: ShowWindowMode(); return TRUE;
    default: return CPagePane::OnCommand(wParam, lParam);
    }
}

LRESULT CDlgPreToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The position is kept even without a page, and the message still goes on to the base class,
    // unlike the talk and paint messages below.
    if (message == WM_SLIDER_MOVED && wParam == IDC_VOLUME) {
        m_nVolume = int(lParam);
        if (CMainPreviewDlg* page = Page()) page->SetLiveVolume(int(lParam));
    } else if (message == WM_TALK_STATE) {
        CMainPreviewDlg* page = Page();
        // With the sound on, a talk's start (wParam nonzero) switches it off and notes that; the
        // end (wParam 0) finds the note, switches it on again and clears it. With the sound off at
        // the start nothing is noted, so the end leaves it off.
        if (page && page->SoundOn()) {
            ToggleSound();
            m_bSoundBeforeTalk = 1;
        }
        m_bTalking = int(wParam);
        if (m_bSoundBeforeTalk && !wParam) {
            ToggleSound();
            m_bSoundBeforeTalk = 0;
        }
        return 0;
    } else if (message == WM_PAINT) {
        OnPaint();
        return 0;
    } else if (message == WM_ERASEBKGND) {
        // OnPaint covers the whole client area, so erasing first would only add flicker.
        return TRUE;
    }
    return CPagePane::WindowProc(message, wParam, lParam);
}

void CDlgPreToolBar::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    if (m_pBack && m_pBack->GetLastStatus() == Gdiplus::Ok)
        DrawImageInRect(&dc, r, TRUE, m_pBack);
    else
        dc.FillSolidRect(&r, RGB(46, 50, 60));
}

void CDlgPreToolBar::OnSound() {
    // The talk test sits here and not in ToggleSound, because WindowProc itself toggles the sound
    // when a talk starts and ends.
    if (m_bTalking) {
        ClientDialogs().showMessageBox(GetLangString(lang::kTalkInProgressStop), L"", MB_OKCANCEL);
        return;
    }
    ToggleSound();
}

// Flips the page's sound flag first, then brings the selected window into line with it. The flag
// changes even when that window is not playing, and audio is started or stopped only where the
// window's own state differs.
void CDlgPreToolBar::ToggleSound() {
    CMainPreviewDlg* page = Page();
    if (!page || !m_pWall) return;
    page->SetSoundOn(!page->SoundOn());
    CDlgPreVideo* w = m_pWall->SelectedWindow();
    if (page->SoundOn()) {
        if (w && w->IsPlaying() && !w->AudioOn()) page->StartLiveAudio();
    } else {
        if (w && w->IsPlaying() && w->AudioOn()) page->StopLiveAudio();
    }
    Latch(m_btnSound, page->SoundOn());
}

void CDlgPreToolBar::OnEventList() {
    CWnd* pane = m_pWall ? m_pWall->GetParent() : nullptr;
    // The cast gives null for a missing parent or one of another class, and the click then does
    // nothing.
    auto* right = dynamic_cast<CDlgPreMngRight*>(pane);
    if (!right) return;
    right->ShowEventLists(!right->EventListsShown(), false);
}

void CDlgPreToolBar::ShowEventListsHidden(bool hidden) { Latch(m_btnEventList, hidden); }

// Polling needs one entry whose device is logged in; the search stops at the first. text ends as 0
// for success, otherwise as the message to show.
bool CDlgPreToolBar::CanStartPolling() {
    int text = lang::kVistrel;
    {
        // The inner block frees the list before the message box opens, so the lock is not held
        // while the operator reads it.
        CSingleLock hold(&g_csGroupChn, TRUE);
        if (g_GroupChnList.IsEmpty()) {
            text = lang::kNoChannelGroupOnline;
        } else {
            text = lang::kNoDevicePollGroups;
            for (POSITION pos = g_GroupChnList.GetHeadPosition(); pos;) {
                _GROUP_CHN_INFO_* e = g_GroupChnList.GetNext(pos);
                _SERVER_INFO__* dev = FindServerInfo(e->DevID);
                if (dev && dev->LoggedIn) {
                    text = 0;
                    break;
                }
            }
        }
    }
    if (!text) return true;
    ClientDialogs().showMessageBox(GetLangString(text), L"", 0);
    return false;
}

// Start and stop share this button. On a start the wall is emptied and the entries' channels are
// opened before the host switches polling on; the state is then read back from the host to decide
// how the button looks.
void CDlgPreToolBar::OnPollButton() {
    if (!CanStartPolling()) return;
    if (!m_host.GroupPolling()) {
        m_pWall->CloseAll();
        ShowAllPollChannels();
    }
    m_host.ToggleGroupPoll();
    if (m_host.GroupPolling()) {
        AddEventLog(LOG_OPERATION, nullptr, nullptr, GetLangString(lang::kStartGroupPollingPreviewToolBar));
        Latch(m_btnPoll, true);
        m_btnPoll.SetToolTip(GetLangString(lang::kStopGroupPollingPreviewToolBar));
    } else {
        FitWallToChannels();
        Latch(m_btnPoll, false);
        m_btnPoll.SetToolTip(GetLangString(lang::kStartGroupPollingPreviewToolBar));
        // Comes after FitWallToChannels, so the split for the poll entries replaces the one for
        // all channels, unless SplitForCount has no split for the count.
        SetSplitForCount(m_nPollCount);
        // Polling moved windows onto other cells and hid the rest, whatever the count.
        m_pWall->LayoutPage(0);
    }
}

void CDlgPreToolBar::ShowAllPollChannels() {
    m_nPollCount = 0;
    CSingleLock hold(&g_csGroupChn, TRUE);
    for (POSITION pos = g_GroupChnList.GetHeadPosition(); pos;) {
        _GROUP_CHN_INFO_* e = g_GroupChnList.GetNext(pos);
        _SERVER_INFO__* dev = FindServerInfo(e->DevID);
        _CHANNEL_INFO__* ch = FindChannelInfo(e->ChannelID);
        // ChNo counts from 0, so a device reporting 4 channels passes numbers 0 to 3. Entries
        // beyond the last window are not opened.
        if (m_nPollCount < CDlgPreVideoMng::kWindows && dev && ch && dev->LoggedIn &&
            ch->ChNo + 1 <= ReportedChannelCount(dev)) {
            m_pWall->Window(m_nPollCount)->OpenChannel(dev, ch);
        }
        // Skipped entries count too, so entry i belongs to window i. With the second of three
        // devices logged out, windows 0 and 2 are opened, window 1 is left alone and the count is
        // 3.
        ++m_nPollCount;
    }
}

void CDlgPreToolBar::FitWallToChannels() {
    AddEventLog(LOG_OPERATION, nullptr, nullptr, GetLangString(lang::kStopGroupPollingPreviewToolBar));
    int channels = 0;
    {
        // Only the count is taken under the lock; the new layout is made after its release.
        CSingleLock hold(&g_csChannel, TRUE);
        channels = int(g_ChannelList.GetCount());
    }
    // A result of 0 means no split to apply and leaves the wall as it is.
    if (const int split = wallcore::SplitForChannels(channels)) m_pWall->SetSplitCount(split);
}

void CDlgPreToolBar::SetSplitForCount(int count) {
    if (const int split = wallcore::SplitForCount(count)) m_pWall->SetSplitCount(split);
}

void CDlgPreToolBar::OnZoom() {
    m_pWall->SetDigitalZoom(!m_pWall->DigitalZoom());
    Latch(m_btnZoom, m_pWall->DigitalZoom());
}

void CDlgPreToolBar::OnPrev() {
    // While a window is zoomed the page buttons act on the zoom instead: the page stays the same,
    // so the buttons need no update. OnNext does likewise.
    if (m_pWall->Zoomed()) {
        if (CDlgPreVideo* w = m_pWall->SelectedWindow()) w->ToggleZoom();
        return;
    }
    m_pWall->PrevPage();
    UpdatePageButtons();
}

void CDlgPreToolBar::OnNext() {
    if (m_pWall->Zoomed()) {
        if (CDlgPreVideo* w = m_pWall->SelectedWindow()) w->ToggleZoom();
        return;
    }
    m_pWall->NextPage();
    UpdatePageButtons();
}

void CDlgPreToolBar::UpdatePageButtons() {
    if (!m_btnPrev.m_hWnd || !m_pWall) return;
    // Pages count from 0. With 16 pages the last is 15: page 0 greys the previous button, page 15
    // the next one, and a single page greys both.
    const int last = wallcore::PageCount(m_pWall->SplitCount()) - 1;
    m_btnPrev.EnableWindow(m_pWall->Page() > 0);
    m_btnNext.EnableWindow(m_pWall->Page() < last);
}

void CDlgPreToolBar::ShowWindowMode() {
    if (!m_pDlgWindowMode) {
        auto popup = std::make_unique<DlgPreWindowMode>(m_pWall);
        if (!popup->Create(IDD_PRE_WINDOW_MODE, this)) return;  // no pop-up kept without its window
        m_pDlgWindowMode = popup.release();
    }
    CRect popup, main;
    m_pDlgWindowMode->GetWindowRect(&popup);
    GetTopLevelParent()->GetWindowRect(&main);
    CPoint at;
    ::GetCursorPos(&at);
    CPoint corner(at.x + 10, at.y + 10);
    // Overflow on either side moves the pop-up on both axes. In a main window ending at 1920 by
    // 1080, a 200 by 100 pop-up for a cursor at (1900, 500) would reach 2110, so its corner goes
    // to (1700, 400).
    if (corner.x + popup.Width() > main.right || corner.y + popup.Height() > main.bottom)
        corner = CPoint(at.x - popup.Width(), at.y - popup.Height());
    m_pDlgWindowMode->SetWindowPos(&CWnd::wndTop, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    // The pop-up has to be active first, so that a click elsewhere deactivates it and it can hide.
    m_pDlgWindowMode->SetActiveWindow();
}
