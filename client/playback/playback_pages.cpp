#include "playback_pages.h"

void CDlgPbLocalVideo::ClosePlay() { m_nState = 3; }

void CDlgPbLocalToolbar::ToggleSound() { m_pPage->m_bSoundOn = !m_pPage->m_bSoundOn; }

void CDlgPbLocalBar::FillDeviceCombo() {
    m_arrDevices.RemoveAll();
    g_csServer.Lock();
    for (POSITION pos = g_ServerList.GetHeadPosition(); pos;) m_arrDevices.Add(g_ServerList.GetNext(pos)->ServerName);
    g_csServer.Unlock();
}

BEGIN_MESSAGE_MAP(CMainPbLocalDlg, CDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CMainPbLocalDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    ++m_nLayouts;
}

BOOL CMainPbLocalDlg::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(20, 22, 26));
    return TRUE;
}

void CDlgPbRemoteVideoMng::PauseOnHide() { m_bPausedOnHide = 1; }
void CDlgPbRemoteVideoMng::ResumeOnShow() { m_bPausedOnHide = 0; }

BEGIN_MESSAGE_MAP(CMainPbRemoteDlg, CDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CMainPbRemoteDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_dlgLeft.CreatePane(this, 1, RGB(38, 42, 50));
    m_dlgRight.CreatePane(this, 2, RGB(20, 22, 26));
    m_dlgRight.m_dlgBottom.CreatePane(&m_dlgRight, 1, RGB(46, 50, 60));
    return TRUE;
}

void CMainPbRemoteDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (!m_dlgLeft.m_hWnd || !m_dlgRight.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    const int left = m_dlgRight.m_bFullScreen || !m_dlgLeft.IsWindowVisible() ? 0 : 240;
    if (left) m_dlgLeft.MoveWindow(0, 0, left, client.Height());
    m_dlgRight.MoveWindow(left, 0, client.Width() - left, client.Height());
    const int bottom = m_dlgRight.m_dlgBottom.IsWindowVisible() ? 150 : 0;
    m_dlgRight.m_dlgBottom.MoveWindow(0, client.Height() - bottom, client.Width() - left, bottom);
}

BOOL CMainPbRemoteDlg::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(20, 22, 26));
    return TRUE;
}
