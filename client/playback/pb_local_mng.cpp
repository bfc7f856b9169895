// The local-playback window manager: pages, selection, maximize and the bars'
// places; the local split bar's count.
#include "core_helpers.h"
#include "pb_local_page.h"
#include "playback_pages.h"

namespace pb = vistrel::pbcore;

BEGIN_MESSAGE_MAP(CDlgPbLocalMngRight, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CDlgPbLocalMngRight::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int i = 0; i < kWindows; ++i) {
        m_dlgVideo[i].m_nIndex = i;
        m_dlgVideo[i].m_pPage = m_pPage;
        m_dlgVideo[i].Create(IDD_PB_LOCAL_VIDEO, this);
    }
    m_dlgToolbar.m_pPage = m_pPage;
    m_dlgToolbar.m_pMng = this;
    m_dlgToolbar.Create(IDD_PB_LOCAL_TOOLBAR, this);
    m_dlgSplit.m_pMng = this;
    m_dlgSplit.Create(IDD_PB_LOCAL_SPLIT, this);
    return TRUE;
}

CRect CDlgPbLocalMngRight::PageArea() const {
    CRect r;
    GetClientRect(&r);
    if (!m_bFullScreen) r = CRect(r.left, r.top + 1, r.right - 1, r.bottom - kStrip);
    return r;
}

bool CDlgPbLocalMngRight::SelectedFramed() const {
    const int first = m_nPage * m_nSplitCount;
    return m_nSelected >= first && m_nSelected <= first + m_nSplitCount - 1;
}

void CDlgPbLocalMngRight::PlacePage(int page, bool hideAll) {
    const CRect area = PageArea();
    RECT cells[kWindows] = {};
    if (!::CalcWallLayout(area, m_nSplitCount, RECT{2, 2, 0, 0}, cells)) return;
    bool placed[kWindows] = {};
    for (int k = 0; k < m_nSplitCount; ++k) placed[pb::WindowInSlot(page, m_nSplitCount, k)] = true;
    for (int i = 0; i < kWindows; ++i)
        if ((hideAll || !placed[i]) && m_dlgVideo[i].m_hWnd) m_dlgVideo[i].ShowWindow(SW_HIDE);
    for (int k = 0; k < m_nSplitCount; ++k) {
        CDlgPbLocalVideo& w = m_dlgVideo[pb::WindowInSlot(page, m_nSplitCount, k)];
        w.m_rcCell = cells[k];
        if (!w.m_hWnd) continue;
        w.MoveWindow(&w.m_rcCell, FALSE);
        if (!m_bMaximized) w.ShowWindow(SW_SHOW);
    }
    m_nPage = page;
    if (m_bMaximized && placed[m_nSelected]) {
        CRect big = area;
        big.DeflateRect(2, 2);
        m_dlgVideo[m_nSelected].MoveWindow(&big, FALSE);
        m_dlgVideo[m_nSelected].ShowWindow(SW_SHOW);
    }
    InvalidateRect(&area);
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
        CDlgPbLocalVideo* w = &m_dlgVideo[m_nSelected];
        for (CDlgPbLocalVideo& v : m_dlgVideo)
            if (v.m_bMaximized) w = &v;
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
    m_nPage = 1;
    PrevPage();
}

int CDlgPbLocalMngRight::ToggleMaximize(CDlgPbLocalVideo* w) {
    w->m_bMaximized = !w->m_bMaximized;
    m_bMaximized = w->m_bMaximized;
    CRect r;
    GetClientRect(&r);
    if (m_bMaximized) {
        if (m_bFullScreen)
            r.DeflateRect(2, 2);
        else
            r = CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1 - kStrip);
        for (CDlgPbLocalVideo& v : m_dlgVideo)
            if (v.m_hWnd) v.ShowWindow(SW_HIDE);
        w->MoveWindow(&r);
        w->ShowWindow(SW_SHOW);
        InvalidateRect(&r);
        return 1;
    }
    if (m_nPage > pb::LastPage(m_nSplitCount)) return 0;
    m_nSelected = w->m_nIndex;
    for (CDlgPbLocalVideo& v : m_dlgVideo)
        if (v.m_hWnd) v.ShowWindow(SW_HIDE);
    for (int k = 0; k < m_nSplitCount; ++k) {
        CDlgPbLocalVideo& v = m_dlgVideo[pb::WindowInSlot(m_nPage, m_nSplitCount, k)];
        v.MoveWindow(&v.m_rcCell);
        v.ShowWindow(SW_SHOW);
    }
    if (!m_bFullScreen) r.bottom -= kStrip;
    InvalidateRect(&r);
    return 1;
}

void CDlgPbLocalMngRight::SelectWindow(int index) {
    if (index < 0 || index >= kWindows) return;
    CDlgPbLocalVideo& w = m_dlgVideo[index];
    if (!m_bMaximized) {
        DrawWindowBorder(this, m_dlgVideo[m_nSelected].m_rcCell, RGB(0, 0, 0));
        DrawWindowBorder(this, w.m_rcCell, kFrameColour);
    }
    m_dlgToolbar.Apply(pb::LocalToolbarFor(w.m_nState, w.m_bStepping));
    if (index == m_nSelected) return;
    CDlgPbLocalVideo& old = m_dlgVideo[m_nSelected];
    if (old.m_nState != CDlgPbLocalVideo::kStopped && old.m_bSoundOn) old.StopSound();
    m_nSelected = index;
    if (m_pPage && m_pPage->m_bSoundOn && w.m_nState != CDlgPbLocalVideo::kStopped && !w.m_bSoundOn)
        w.StartSound(m_dlgToolbar.Volume());
}

void CDlgPbLocalMngRight::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    for (const CDlgPbLocalVideo& w : m_dlgVideo)
        if (!w.m_hWnd) return;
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

BOOL CDlgPbLocalMngRight::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(0, 0, 0));
    return TRUE;
}

void CDlgPbLocalMngRight::OnPaint() {
    CPaintDC dc(this);
    CBrush brush(kFrameColour);
    CRect r;
    if (m_bMaximized) {
        GetClientRect(&r);
        if (!m_bFullScreen) r.bottom -= kStrip;
        r.DeflateRect(1, 1);
    } else if (SelectedFramed()) {
        r = m_dlgVideo[m_nSelected].m_rcCell;
    } else {
        return;
    }
    r.InflateRect(1, 1);
    dc.FrameRect(&r, &brush);
}

int CDlgPbLocalVideo::ToggleMaximize() { return m_pPage ? m_pPage->m_dlgRight.ToggleMaximize(this) : 0; }

void CDlgPbLocalSplit::Apply(int count) {
    if (m_pMng) m_pMng->SetSplit(count);
}
