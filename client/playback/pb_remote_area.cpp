// The remote-playback video area (paging, selection, enlargement, page switch)
// and the page's sound.
#include <vector>

#include "core_helpers.h"
#include "mfc_helpers.h"
#include "pb_local_page.h"
#include "pb_page_core.h"
#include "pb_wall.h"
#include "playback_pages.h"
#include "record_time_bar.h"
#include "users_base.h"

namespace pb = vistrel::pbcore;

// Paints the one-pixel ring just outside the rect, so a cell of (10,10)-(110,90) gets its frame on
// (9,9)-(111,91) and the cell's own pixels stay untouched. The handle check matters because GetDC
// on a null handle yields the DC of the whole screen.
void DrawWindowBorder(CWnd* wnd, const CRect& rect, COLORREF colour) {
    if (!wnd->m_hWnd) return;
    CClientDC dc(wnd);
    CRect r = rect;
    r.InflateRect(1, 1);
    CBrush brush(colour);
    dc.FrameRect(&r, &brush);
}

namespace {

// A right is refused only when CheckRight returns 0 for the channel's number. A window without a
// device or channel, a kind without account rights and a device whose rights are absent all count
// as allowed.
bool Right(const CDlgPbRemoteVideo& w, int right) {
    const _SERVER_INFO__* d = w.Device();
    if (!d || !KindOf(d->DevType).accountRights || !d->Rights || !w.Channel()) return true;
    return d->Rights->CheckRight(right, w.Channel()->ChNo) != 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgPbRemoteVideoMng, CPagePane)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgPbRemoteVideoMng::CDlgPbRemoteVideoMng(PbRemotePage& page)
    : m_wnd{{page, 0}, {page, 1}, {page, 2},   {page, 3},   {page, 4},   {page, 5},   {page, 6},   {page, 7},
            {page, 8}, {page, 9}, {page, 10}, {page, 11}, {page, 12}, {page, 13}, {page, 14}, {page, 15}},
      m_dlgToolbar(page),
      m_dlgSplit(page),
      m_page(page) {
    static_assert(kWindows == 16, "one initializer per window");
}

BOOL CDlgPbRemoteVideoMng::CreateArea(CWnd* parent, UINT id) {
    // The pane must exist first, as it is the parent of the windows and both bars. The windows
    // start hidden; a later layout shows those of the current page.
    if (!CreatePane(parent, id, RGB(0, 0, 0))) return FALSE;
    for (CDlgPbRemoteVideo& w : m_wnd) {
        w.Create(IDD_PB_REMOTE_VIDEO, this);
        w.ShowWindow(SW_HIDE);
    }
    m_dlgToolbar.Create(IDD_PB_REMOTE_TOOLBAR, this);
    m_dlgSplit.Create(IDD_PB_REMOTE_SPLIT, this);
    return TRUE;
}

bool CDlgPbRemoteVideoMng::ToggleZoomMode() {
    m_bZoomMode = m_bZoomMode ? 0 : 1;
    return m_bZoomMode != 0;
}

bool CDlgPbRemoteVideoMng::OnCurrentPage(int index) const { return pb::OnPage(index, m_nPage, m_nSplitCount); }

CRect CDlgPbRemoteVideoMng::WallRect() const {
    CRect r;
    GetClientRect(&r);
    if (!m_bFullScreen) r = CRect(r.left, r.top + 1, r.right - 1, r.bottom - kStrip);
    return r;
}

// Stores the page before laying out, since OnCurrentPage, and through it selection and painting,
// judges by m_nPage. The page is not range-checked here; PrevPage and NextPage do that.
void CDlgPbRemoteVideoMng::LayOut(int page) {
    m_nPage = page;
    LayOutPlaybackPage(this, m_wnd, WallRect(), page, m_nSplitCount, false, m_bEnlarged, m_nSelected);
}

void CDlgPbRemoteVideoMng::PrevPage() {
    if (m_nPage <= 0) return;
    LayOut(m_nPage - 1);
}

void CDlgPbRemoteVideoMng::NextPage() {
    if (m_nPage >= pb::LastPage(m_nSplitCount)) return;
    LayOut(m_nPage + 1);
}

void CDlgPbRemoteVideoMng::EnlargeWindow(int index) {
    EnlargePlaybackWindow(this, m_wnd, index, m_bFullScreen, kStrip);
}

// Runs after the window has changed its own enlarged flag, which is copied here. On the way back
// the window becomes the selected one, the page's windows are shown again, and the area above the
// 46-pixel tool bar is invalidated so that OnPaint redraws the frame.
void CDlgPbRemoteVideoMng::EnlargeChanged(CDlgPbRemoteVideo* w) {
    m_bEnlarged = w->Enlarged();
    if (m_bEnlarged) {
        EnlargeWindow(w->m_nIndex);
        return;
    }
    if (m_nPage > pb::LastPage(m_nSplitCount)) return;
    m_nSelected = w->m_nIndex;
    ShowPlaybackPage(m_wnd, m_nPage, m_nSplitCount);
    CRect r;
    GetClientRect(&r);
    if (!m_bFullScreen) r.bottom -= 46;
    InvalidateRect(&r);
}

void CDlgPbRemoteVideoMng::SetSplit(int count) {
    // An enlargement ends even when the split count stays the same.
    if (m_bEnlarged) m_wnd[m_nSelected].ToggleEnlarge();
    if (m_nSplitCount == count) return;
    m_nSplitCount = count;
    // PrevPage does nothing on page 0, so the page is set to 1 and stepped back, which lays out
    // page 0 with the new split.
    m_nPage = 1;
    PrevPage();
}

void CDlgPbRemoteVideoMng::PageStep(bool next) {
    // While a window is enlarged, a step in either direction only ends the enlargement; the page
    // stays.
    if (m_bEnlarged) {
        m_wnd[m_nSelected].ToggleEnlarge();
        return;
    }
    if (next)
        NextPage();
    else
        PrevPage();
}

void CDlgPbRemoteVideoMng::SelectWindow(int index) {
    if (index < 0 || index >= kWindows) return;
    if (OnCurrentPage(m_nSelected)) DrawWindowBorder(this, m_wnd[m_nSelected].Cell(), RGB(0, 0, 0));
    // An index off the current page leaves the selection as it was, with the old frame already
    // painted black.
    if (!OnCurrentPage(index)) return;
    CDlgPbRemoteVideo& w = m_wnd[index];
    if (!m_bEnlarged) DrawWindowBorder(this, w.Cell(), kFrameColour);
    m_dlgToolbar.SetButtonSet(pb::SetForWindow(w.State(), w.SingleFrameOn(), w.RowSegments(), Right(w, kRightPlayback),
                                               Right(w, kRightDownload)));
    // Selecting the same window again still refreshes its frame and the tool bar, but must not
    // restart its sound.
    if (index == m_nSelected) return;
    CDlgPbRemoteVideo& old = m_wnd[m_nSelected];
    if (old.State() != CDlgPbRemoteVideo::kStopped && old.SoundOn()) m_page.StopWindowSound(&old);
    m_nSelected = index;
    if (m_page.SoundOn() && w.State() != CDlgPbRemoteVideo::kStopped && !w.SoundOn()) m_page.StartWindowSound(&w);
}

void CDlgPbRemoteVideoMng::ClickWindow(int index) {
    SelectWindow(index);
    // SelectWindow returns early for a window off the current page; the click makes it the
    // selected one all the same.
    if (index >= 0 && index < kWindows) m_nSelected = index;
}

// Remembers in m_dwPausedOnHide which windows this call paused, one bit per window, so that
// ResumeOnShow leaves the operator's own pauses alone. With 0 and 2 playing and 1 already paused,
// the mask becomes 5.
void CDlgPbRemoteVideoMng::PauseOnHide() {
    m_bHidden = 1;
    m_bPausedOnHide = 0;
    m_dwPausedOnHide = 0;
    for (int i = 0; i < kWindows; ++i) {
        CDlgPbRemoteVideo& w = m_wnd[i];
        if (w.Handle() == -1) continue;
        m_bPausedOnHide = 1;
        if (w.State() != CDlgPbRemoteVideo::kPlaying) continue;
        w.Pause();
        // The state is read again because a pause may not take effect; such a window gets no bit.
        if (w.State() == CDlgPbRemoteVideo::kPaused) m_dwPausedOnHide |= 1u << i;
    }
    CDlgPbRemoteVideo& sel = m_wnd[m_nSelected];
    if (sel.State() != CDlgPbRemoteVideo::kStopped && sel.SoundOn()) m_page.StopWindowSound(&sel);
}

// Applies the same hold to a single window while the page is hidden. True means the page is
// hidden, not that the pause succeeded.
bool CDlgPbRemoteVideoMng::HoldWhileHidden(CDlgPbRemoteVideo* w) {
    if (!m_bHidden) return false;
    m_bPausedOnHide = 1;
    if (w->State() == CDlgPbRemoteVideo::kPlaying) w->Pause();
    if (w->State() == CDlgPbRemoteVideo::kPaused) m_dwPausedOnHide |= 1u << w->m_nIndex;
    return true;
}

void CDlgPbRemoteVideoMng::ResumeOnShow() {
    // Cleared before any Resume, so that HoldWhileHidden no longer pauses a window again.
    m_bHidden = 0;
    if (!m_bPausedOnHide) return;
    const DWORD paused = m_dwPausedOnHide;
    m_dwPausedOnHide = 0;
    // A playback shared with a window the operator paused stays paused.
    auto operatorPaused = [&](LONG handle) {
        // If windows 0 and 3 share a handle and only bit 0 is set while 3 is paused, the pause of
        // 3 is the operator's, and 0 is not resumed either.
        for (int j = 0; j < kWindows; ++j)
            if (!(paused >> j & 1) && m_wnd[j].Handle() == handle && m_wnd[j].State() == CDlgPbRemoteVideo::kPaused)
                return true;
        return false;
    };
    for (int i = 0; i < kWindows; ++i) {
        CDlgPbRemoteVideo& w = m_wnd[i];
        // The state may have changed while hidden, so a window that was closed or is no longer
        // paused is skipped despite its bit.
        if (!(paused >> i & 1) || w.Handle() == -1 || w.State() != CDlgPbRemoteVideo::kPaused) continue;
        if (operatorPaused(w.Handle())) continue;
        w.Resume();
        if (i == m_nSelected && w.State() == CDlgPbRemoteVideo::kPlaying)
            m_dlgToolbar.SetButtonSet(pb::ButtonSet::Playing);
    }
    CDlgPbRemoteVideo& sel = m_wnd[m_nSelected];
    if (m_page.SoundOn() && sel.State() != CDlgPbRemoteVideo::kStopped && !sel.SoundOn()) m_page.StartWindowSound(&sel);
}

void CDlgPbRemoteVideoMng::OnSize(UINT nType, int cx, int cy) {
    CPagePane::OnSize(nType, cx, cy);
    // A size message can arrive while the pane is still being created, before its windows exist;
    // nothing is laid out then.
    for (int slot = 0; slot < m_nSplitCount; ++slot)
        if (!m_wnd[pb::WindowInSlot(m_nPage, m_nSplitCount, slot)].m_hWnd) return;
    // Lays out the current page again through the paging calls: page 0 goes to 1 and back, page 2
    // goes to 1 and forward.
    if (m_nPage == 0) {
        m_nPage = 1;
        PrevPage();
    } else {
        --m_nPage;
        NextPage();
    }
    if (!m_dlgToolbar.m_hWnd || !m_dlgSplit.m_hWnd) return;
    if (m_bFullScreen) {
        m_dlgSplit.ShowWindow(SW_HIDE);
        m_dlgToolbar.ShowWindow(SW_HIDE);
    } else {
        m_dlgSplit.MoveWindow(0, cy - kStrip, cx, 38);
        m_dlgToolbar.MoveWindow(0, cy - 46, cx, 46);
        m_dlgSplit.ShowWindow(SW_SHOW);
        m_dlgToolbar.ShowWindow(SW_SHOW);
    }
}

BOOL CDlgPbRemoteVideoMng::OnEraseBkgnd(CDC* pDC) { return EraseBackgroundBlack(this, pDC); }

void CDlgPbRemoteVideoMng::OnPaint() {
    CPaintDC dc(this);
    CBrush brush(kFrameColour);
    // Repeats the selection frame after an invalidation: round the whole area above the strip when
    // enlarged, otherwise on the same ring that DrawWindowBorder uses.
    if (m_bEnlarged) {
        CRect r;
        GetClientRect(&r);
        r.DeflateRect(1, 1);
        if (!m_bFullScreen) r.bottom -= kStrip;
        dc.FrameRect(&r, &brush);
    } else if (OnCurrentPage(m_nSelected)) {
        CRect r = m_wnd[m_nSelected].Cell();
        r.InflateRect(1, 1);
        dc.FrameRect(&r, &brush);
    }
}

// ---- the page's sound ----

void CMainPbRemoteDlg::StartSound() {
    CDlgPbRemoteVideoMng& area = m_dlgRight.m_dlgVideoMng;
    area.m_wnd[area.SelectedIndex()].StartSound(area.m_dlgToolbar.Volume());
}

void CMainPbRemoteDlg::StopSound() {
    CDlgPbRemoteVideoMng& area = m_dlgRight.m_dlgVideoMng;
    area.m_wnd[area.SelectedIndex()].StopSound();
}

// Acts on the window given rather than on the selection, so SelectWindow can silence the old
// window and start the new one; null is ignored.
void CMainPbRemoteDlg::StartWindowSound(CDlgPbRemoteVideo* w) {
    if (w) w->StartSound(m_dlgRight.m_dlgVideoMng.m_dlgToolbar.Volume());
}

void CMainPbRemoteDlg::StopWindowSound(CDlgPbRemoteVideo* w) {
    if (w) w->StopSound();
}
