// The local-playback window manager: pages, selection, maximize and the bars'
// places; a dump over its windows; the local split bar's count.
#include "core_helpers.h"
#include "mfc_helpers.h"
#include "pb_local_page.h"
#include "pb_wall.h"
#include "playback_pages.h"

namespace pb = vistrel::pbcore;

// Shows a fixed set of windows one page at a time; layout, painting and selection share the page,
// split, selection and maximize members. Page steps, split changes and resizes go through
// PlacePage, and those that need a given page laid out again first move m_nPage beside it and then
// step onto it. Dump calls reach the windows through a channel mask whose bit n stands for window
// n.
BEGIN_MESSAGE_MAP(CDlgPbLocalMngRight, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgPbLocalMngRight::CDlgPbLocalMngRight(PbLocalPage& page)
    : CDialog(IDD_PB_LOCAL_RIGHT),
      m_dlgVideo{{page, 0}, {page, 1}, {page, 2},   {page, 3},   {page, 4},   {page, 5},   {page, 6},   {page, 7},
                 {page, 8}, {page, 9}, {page, 10}, {page, 11}, {page, 12}, {page, 13}, {page, 14}, {page, 15}},
      m_dlgToolbar(page),
      m_dlgSplit(page),
      m_page(page) {
    static_assert(kWindows == 16, "one initializer per window");
}

BOOL CDlgPbLocalMngRight::OnInitDialog() {
    CDialog::OnInitDialog();
    for (CDlgPbLocalVideo& w : m_dlgVideo) w.Create(IDD_PB_LOCAL_VIDEO, this);
    m_dlgToolbar.Create(IDD_PB_LOCAL_TOOLBAR, this);
    m_dlgSplit.Create(IDD_PB_LOCAL_SPLIT, this);
    return TRUE;
}

bool CDlgPbLocalMngRight::ToggleDigitalZoom() {
    m_bDigitalZoom = m_bDigitalZoom ? 0 : 1;
    return m_bDigitalZoom != 0;
}

CRect CDlgPbLocalMngRight::PageArea() const {
    CRect r;
    GetClientRect(&r);
    // An 800 by 600 client area leaves (0, 1, 799, 508): a pixel at the top and right, and the
    // strip below.
    if (!m_bFullScreen) r = CRect(r.left, r.top + 1, r.right - 1, r.bottom - kStrip);
    return r;
}

// Only answers the question; OnPaint draws the frame. Page 1 of a split of 4 holds windows 4 to 7.
bool CDlgPbLocalMngRight::SelectedFramed() const {
    const int first = m_nPage * m_nSplitCount;
    return m_nSelected >= first && m_nSelected <= first + m_nSplitCount - 1;
}

void CDlgPbLocalMngRight::PlacePage(int page, bool hideAll) {
    // A refused layout leaves m_nPage as it was.
    if (LayOutPlaybackPage(this, m_dlgVideo, PageArea(), page, m_nSplitCount, hideAll, m_bMaximized, m_nSelected))
        m_nPage = page;
}

void CDlgPbLocalMngRight::PrevPage() {
    if (m_nPage <= 0) return;
    PlacePage(m_nPage - 1, false);
}

void CDlgPbLocalMngRight::NextPage() {
    if (m_nPage >= pb::LastPage(m_nSplitCount)) return;
    PlacePage(m_nPage + 1, true);
}

void CDlgPbLocalMngRight::PageStep(bool next) {
    if (m_bMaximized) {
        // The selection can move while a window is maximized, so the window's own flag is looked
        // for first and the selected one is only the fallback.
        CDlgPbLocalVideo* w = &m_dlgVideo[m_nSelected];
        for (CDlgPbLocalVideo& v : m_dlgVideo)
            if (v.Maximized()) w = &v;
        w->ToggleMaximize();
        return;
    }
    if (next)
        NextPage();
    else
        PrevPage();
}

void CDlgPbLocalMngRight::SetSplit(int count) {
    if (m_bMaximized) PageStep(false);  // only leaves the maximize
    if (count == m_nSplitCount) return;
    m_nSplitCount = count;
    // PrevPage refuses to step from page 0, so 1 is set to make it lay out page 0.
    m_nPage = 1;
    PrevPage();
}

int CDlgPbLocalMngRight::ToggleMaximize(CDlgPbLocalVideo* w) {
    w->SetMaximized(!w->Maximized());
    m_bMaximized = w->Maximized();
    if (m_bMaximized) {
        EnlargePlaybackWindow(this, m_dlgVideo, w->m_nIndex, m_bFullScreen, kStrip);
        return 1;
    }
    if (m_nPage > pb::LastPage(m_nSplitCount)) return 0;
    // Set before the repaint, so that OnPaint frames the restored window.
    m_nSelected = w->m_nIndex;
    ShowPlaybackPage(m_dlgVideo, m_nPage, m_nSplitCount);
    CRect r;
    GetClientRect(&r);
    if (!m_bFullScreen) r.bottom -= kStrip;
    InvalidateRect(&r);
    return 1;
}

void CDlgPbLocalMngRight::SelectWindow(int index) {
    if (index < 0 || index >= kWindows) return;
    CDlgPbLocalVideo& w = m_dlgVideo[index];
    if (!m_bMaximized) {
        // Black comes first: when the selected window is selected again, its frame is wiped and
        // then redrawn.
        DrawWindowBorder(this, m_dlgVideo[m_nSelected].Cell(), RGB(0, 0, 0));
        DrawWindowBorder(this, w.Cell(), kFrameColour);
    }
    // Runs before the return below, so selecting the same window again still refreshes the
    // buttons.
    m_dlgToolbar.Apply(pb::LocalToolbarFor(w.State(), w.Stepping()));
    if (index == m_nSelected) return;
    CDlgPbLocalVideo& old = m_dlgVideo[m_nSelected];
    if (old.State() != CDlgPbLocalVideo::kStopped && old.SoundOn()) old.StopSound();
    m_nSelected = index;
    if (m_page.SoundOn() && w.State() != CDlgPbLocalVideo::kStopped && !w.SoundOn())
        w.StartSound(m_dlgToolbar.Volume());
}

void CDlgPbLocalMngRight::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // Sizes that arrive before OnInitDialog has created all the windows are ignored.
    for (const CDlgPbLocalVideo& w : m_dlgVideo)
        if (!w.m_hWnd) return;
    // Lays out the current page again: page 0 is reached from 1 by PrevPage, page 2 from 1 by
    // NextPage.
    if (m_nPage == 0) {
        m_nPage = 1;
        PrevPage();
    } else {
        --m_nPage;
        NextPage();
    }
    if (m_dlgSplit.m_hWnd) m_dlgSplit.MoveWindow(0, cy - kStrip, cx, kBarHeight);
    if (m_dlgToolbar.m_hWnd) m_dlgToolbar.MoveWindow(0, cy - kBarHeight, cx, kBarHeight);
}

BOOL CDlgPbLocalMngRight::OnEraseBkgnd(CDC* pDC) { return EraseBackgroundBlack(this, pDC); }

void CDlgPbLocalMngRight::OnPaint() {
    // Constructed before the early return, since it validates the update region; otherwise
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    CBrush brush(kFrameColour);
    CRect r;
    if (m_bMaximized) {
        GetClientRect(&r);
        if (!m_bFullScreen) r.bottom -= kStrip;
        // Undone by the inflate below, so a maximized frame lies on the area's edge, while a
        // cell's lies just outside it.
        r.DeflateRect(1, 1);
    } else if (SelectedFramed()) {
        r = m_dlgVideo[m_nSelected].Cell();
    } else {
        return;
    }
    r.InflateRect(1, 1);
    dc.FrameRect(&r, &brush);
}

void CDlgPbLocalMngRight::OpenDump(const LocalDump& dump) {
    // Every window joins, even without a channel, so the page acts as one playback. Mask 5 shows
    // titles in windows 0 and 2 only.
    for (int n = 0; n < kWindows; ++n) m_dlgVideo[n].JoinDump(dump, dump.channels >> n & 1);
}

// The mask is passed by value because LeaveDump zeroes each window's own copy during the loop.
void CDlgPbLocalMngRight::CloseDump(DWORD channels) {
    for (int n = 0; n < kWindows; ++n) m_dlgVideo[n].LeaveDump(channels >> n & 1);
}

void CDlgPbLocalMngRight::ShowDumpProgress(DWORD channels, int position, const std::wstring& text) {
    for (int n = 0; n < kWindows; ++n)
        if (channels >> n & 1) m_dlgVideo[n].ShowProgress(position, text);
}

void CDlgPbLocalMngRight::ShareDumpState(const CDlgPbLocalVideo& from) {
    // SharesDumpWith is false for the window itself and for windows with another play handle, so
    // only its partners take the state.
    for (CDlgPbLocalVideo& w : m_dlgVideo)
        if (w.SharesDumpWith(from)) w.TakeDumpState(from);
}

int CDlgPbLocalVideo::ToggleMaximize() { return m_page.ToggleMaximize(this); }

void CDlgPbLocalSplit::Apply(int count) { m_page.SetSplit(count); }
