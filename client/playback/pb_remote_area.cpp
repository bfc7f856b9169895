// The remote-playback video area (paging, selection, enlargement, page switch)
// and the page's sound.
#include <vector>

#include "core_helpers.h"
#include "mfc_helpers.h"
#include "pb_local_page.h"
#include "pb_page_core.h"
#include "pb_remote_link.h"
#include "pb_wall.h"
#include "playback_pages.h"
#include "record_time_bar.h"
#include "users_base.h"

namespace pb = vistrel::pbcore;

void DrawWindowBorder(CWnd* wnd, const CRect& rect, COLORREF colour) {
    if (!wnd->m_hWnd) return;
    CClientDC dc(wnd);
    CRect r = rect;
    r.InflateRect(1, 1);
    CBrush brush(colour);
    dc.FrameRect(&r, &brush);
}

namespace {

bool Right(const CDlgPbRemoteVideo& w, int right) {
    const _SERVER_INFO__* d = w.m_pDevice;
    if (!d || !KindOf(d->DevType).accountRights || !d->Rights || !w.m_pChannel) return true;
    return d->Rights->CheckRight(right, w.m_pChannel->ChNo) != 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgPbRemoteVideoMng, CPagePane)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CDlgPbRemoteVideoMng::CreateArea(CWnd* parent, UINT id) {
    if (!CreatePane(parent, id, RGB(0, 0, 0))) return FALSE;
    PbRemoteLink& link = PbRemote();
    for (int i = 0; i < kWindows; ++i) {
        m_wnd[i].m_nIndex = i;
        m_wnd[i].Create(IDD_PB_REMOTE_VIDEO, this);
        m_wnd[i].ShowWindow(SW_HIDE);
        link.windows[i] = &m_wnd[i];
    }
    link.videoArea = this;
    link.area = this;
    m_dlgToolbar.Create(IDD_PB_REMOTE_TOOLBAR, this);
    m_dlgSplit.Create(IDD_PB_REMOTE_SPLIT, this);
    link.selectWindow = [this](int i) { SelectWindow(i); };
    link.toolbarPlaying = [this] { m_dlgToolbar.SetButtonSet(pb::ButtonSet::Playing); };
    link.toolbarStopped = [this] { m_dlgToolbar.SetButtonSet(pb::ButtonSet::Stopped); };
    link.disablePlaybackControls = [this] { m_dlgToolbar.SetButtonSet(pb::ButtonSet::AllDisabled); };
    link.stopClip = [](CDlgPbRemoteVideo* w) { w->StopClip(); };
    link.hideBitRate = [](CDlgPbRemoteVideo* w) { w->HideBitRate(); };
    link.holdWhileHidden = [this](CDlgPbRemoteVideo* w) { return HoldWhileHidden(w); };
    link.overlay = reinterpret_cast<DVR_DrawCallback>(&DrawPlaybackOverlay);
    return TRUE;
}

bool CDlgPbRemoteVideoMng::OnCurrentPage(int index) const { return pb::OnPage(index, m_nPage, m_nSplitCount); }

CRect CDlgPbRemoteVideoMng::WallRect() const {
    CRect r;
    GetClientRect(&r);
    if (!m_bFullScreen) r = CRect(r.left, r.top + 1, r.right - 1, r.bottom - kStrip);
    return r;
}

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

void CDlgPbRemoteVideoMng::EnlargeChanged(CDlgPbRemoteVideo* w) {
    m_bEnlarged = w->m_bEnlarged;
    if (m_bEnlarged) {
        EnlargeWindow(w->m_nIndex);
        return;
    }
    if (m_nPage > pb::LastPage(m_nSplitCount)) return;
    m_nSelected = w->m_nIndex;
    PbRemote().selected = m_nSelected;
    ShowPlaybackPage(m_wnd, m_nPage, m_nSplitCount);
    CRect r;
    GetClientRect(&r);
    if (!m_bFullScreen) r.bottom -= 46;
    InvalidateRect(&r);
}

void CDlgPbRemoteVideoMng::SetSplit(int count) {
    if (m_bEnlarged) m_wnd[m_nSelected].ToggleEnlarge();
    if (m_nSplitCount == count) return;
    m_nSplitCount = count;
    m_nPage = 1;
    PrevPage();
}

void CDlgPbRemoteVideoMng::PageStep(bool next) {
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
    PbRemoteLink& link = PbRemote();
    if (OnCurrentPage(m_nSelected)) DrawWindowBorder(this, m_wnd[m_nSelected].m_rcCell, RGB(0, 0, 0));
    if (!OnCurrentPage(index)) return;
    CDlgPbRemoteVideo& w = m_wnd[index];
    if (!m_bEnlarged) DrawWindowBorder(this, w.m_rcCell, kFrameColour);
    m_dlgToolbar.SetButtonSet(pb::SetForWindow(w.m_nState, w.m_bSingleFrame != 0, w.RowSegments(),
                                               Right(w, kRightPlayback), Right(w, kRightDownload)));
    if (index == m_nSelected) return;
    CDlgPbRemoteVideo& old = m_wnd[m_nSelected];
    if (old.m_nState != CDlgPbRemoteVideo::kStopped && old.m_bSoundOn && link.stopPageSound) link.stopPageSound(&old);
    m_nSelected = index;
    link.selected = index;
    if (link.PageSoundOn() && w.m_nState != CDlgPbRemoteVideo::kStopped && !w.m_bSoundOn && link.startPageSound)
        link.startPageSound(&w);
}

void CDlgPbRemoteVideoMng::PauseOnHide() {
    PbRemoteLink& link = PbRemote();
    m_bHidden = 1;
    m_bPausedOnHide = 0;
    m_dwPausedOnHide = 0;
    for (int i = 0; i < kWindows; ++i) {
        CDlgPbRemoteVideo& w = m_wnd[i];
        if (w.m_hPlayback == -1) continue;
        m_bPausedOnHide = 1;
        if (w.m_nState != CDlgPbRemoteVideo::kPlaying) continue;
        w.Pause();
        if (w.m_nState == CDlgPbRemoteVideo::kPaused) m_dwPausedOnHide |= 1u << i;
    }
    CDlgPbRemoteVideo& sel = m_wnd[m_nSelected];
    if (sel.m_nState != CDlgPbRemoteVideo::kStopped && sel.m_bSoundOn && link.stopPageSound) link.stopPageSound(&sel);
}

bool CDlgPbRemoteVideoMng::HoldWhileHidden(CDlgPbRemoteVideo* w) {
    if (!m_bHidden) return false;
    m_bPausedOnHide = 1;
    if (w->m_nState == CDlgPbRemoteVideo::kPlaying) w->Pause();
    if (w->m_nState == CDlgPbRemoteVideo::kPaused) m_dwPausedOnHide |= 1u << w->m_nIndex;
    return true;
}

void CDlgPbRemoteVideoMng::ResumeOnShow() {
    m_bHidden = 0;
    if (!m_bPausedOnHide) return;
    PbRemoteLink& link = PbRemote();
    const DWORD paused = m_dwPausedOnHide;
    m_dwPausedOnHide = 0;
    // A playback shared with a window the operator paused stays paused.
    auto operatorPaused = [&](LONG handle) {
        for (int j = 0; j < kWindows; ++j)
            if (!(paused >> j & 1) && m_wnd[j].m_hPlayback == handle &&
                m_wnd[j].m_nState == CDlgPbRemoteVideo::kPaused)
                return true;
        return false;
    };
    for (int i = 0; i < kWindows; ++i) {
        CDlgPbRemoteVideo& w = m_wnd[i];
        if (!(paused >> i & 1) || w.m_hPlayback == -1 || w.m_nState != CDlgPbRemoteVideo::kPaused) continue;
        if (operatorPaused(w.m_hPlayback)) continue;
        w.Resume();
        if (i == m_nSelected && w.m_nState == CDlgPbRemoteVideo::kPlaying)
            m_dlgToolbar.SetButtonSet(pb::ButtonSet::Playing);
    }
    CDlgPbRemoteVideo& sel = m_wnd[m_nSelected];
    if (link.PageSoundOn() && sel.m_nState != CDlgPbRemoteVideo::kStopped && !sel.m_bSoundOn && link.startPageSound)
        link.startPageSound(&sel);
}

void CDlgPbRemoteVideoMng::OnSize(UINT nType, int cx, int cy) {
    CPagePane::OnSize(nType, cx, cy);
    for (int slot = 0; slot < m_nSplitCount; ++slot)
        if (!m_wnd[pb::WindowInSlot(m_nPage, m_nSplitCount, slot)].m_hWnd) return;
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
    if (m_bEnlarged) {
        CRect r;
        GetClientRect(&r);
        r.DeflateRect(1, 1);
        if (!m_bFullScreen) r.bottom -= kStrip;
        dc.FrameRect(&r, &brush);
    } else if (OnCurrentPage(m_nSelected)) {
        CRect r = m_wnd[m_nSelected].m_rcCell;
        r.InflateRect(1, 1);
        dc.FrameRect(&r, &brush);
    }
}

// ---- the page's sound ----

namespace {

void StartWindowSound(CDlgPbRemoteVideo* w, int volume) {
    if (!w || w->m_nState == CDlgPbRemoteVideo::kStopped || w->m_bSoundOn) return;
    _SERVER_INFO__* d = w->m_pDevice;
    if (d && KindOf(d->DevType).play.sound && w->m_pChannel) {
        const LONG ch = w->m_pChannel->ChNo;
        DVR_StartPlayAudio(d->Instance, w->m_hPlayback, ch, DVR_SOURCE_PLAYBACK);
        DVR_SetPlayVolume_s(d->Instance, w->m_pChannel->PlaybackHandle, volume, DVR_SOURCE_PLAYBACK,
                            KindOf(d->DevType).play.soundOnZero ? 0 : ch);
    }
    w->m_bSoundOn = 1;
}

void StopWindowSound(CDlgPbRemoteVideo* w) {
    if (!w || w->m_nState == CDlgPbRemoteVideo::kStopped || !w->m_bSoundOn) return;
    _SERVER_INFO__* d = w->m_pDevice;
    if (d && KindOf(d->DevType).play.sound && w->m_pChannel)
        DVR_StopPlayAudio(d->Instance, w->m_hPlayback, KindOf(d->DevType).play.soundOnZero ? 0 : w->m_pChannel->ChNo,
                          DVR_SOURCE_PLAYBACK);
    w->m_bSoundOn = 0;
}

}  // namespace

void CMainPbRemoteDlg::StartSound() {
    CDlgPbRemoteVideoMng& area = m_dlgRight.m_dlgVideoMng;
    StartWindowSound(&area.m_wnd[area.m_nSelected], area.m_dlgToolbar.Volume());
}

void CMainPbRemoteDlg::StopSound() {
    CDlgPbRemoteVideoMng& area = m_dlgRight.m_dlgVideoMng;
    StopWindowSound(&area.m_wnd[area.m_nSelected]);
}

void ConnectPageSound(CMainPbRemoteDlg* page) {
    PbRemoteLink& link = PbRemote();
    link.pageSoundOn = [page] { return page->m_bSoundOn != 0; };
    link.setPageSound = [page](bool on) { page->m_bSoundOn = on ? 1 : 0; };
    link.startPageSound = [page](CDlgPbRemoteVideo* w) {
        StartWindowSound(w, page->m_dlgRight.m_dlgVideoMng.m_dlgToolbar.Volume());
    };
    link.stopPageSound = [](CDlgPbRemoteVideo* w) { StopWindowSound(w); };
}
