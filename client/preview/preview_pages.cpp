#include "preview_pages.h"

BEGIN_MESSAGE_MAP(CPagePane, CWnd)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CPagePane::CreatePane(CWnd* parent, UINT id, COLORREF colour) {
    m_colour = colour;
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW));
    return CreateEx(0, cls, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0),
                    parent, id);
}

BOOL CPagePane::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, m_colour);
    return TRUE;
}

void CDlgPreDevice::LogoutDevice(HTREEITEM item) {
    g_csAlarmLogout.Lock();
    _SERVER_INFO__* server = nullptr;
    g_csServer.Lock();
    for (POSITION pos = g_ServerList.GetHeadPosition(); pos && !server;) {
        _SERVER_INFO__* s = g_ServerList.GetNext(pos);
        if (s->TreeItem == item && s->LoggedIn) server = s;
    }
    g_csServer.Unlock();
    if (server) {
        DVR_CloseAlarmChan(server->Instance, server->LoginID);
        DVR_Logout(server->Instance, &server->LoginBlock);
        server->LoggedIn = 0;
    }
    g_csAlarmLogout.Unlock();
}

void CDlgPreVideoMng::SuspendAll() { m_nSuspended = 0; }
void CDlgPreVideoMng::ResumeAll() { m_nSuspended = 0; }

BEGIN_MESSAGE_MAP(CMainPreviewDlg, CDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CMainPreviewDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_dlgLeft.CreatePane(this, 1, RGB(38, 42, 50));
    m_dlgRight.CreatePane(this, 2, RGB(24, 26, 30));
    m_dlgRight.m_dlgVideoMng.CreatePane(&m_dlgRight, 1, RGB(16, 16, 18));
    CDlgPreToolBar& bar = m_dlgRight.m_dlgVideoMng.m_dlgToolBar;
    bar.CreatePane(&m_dlgRight.m_dlgVideoMng, 1, RGB(46, 50, 60));
    bar.m_btnEventList.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(4, 4, 36, 30), &bar, 1);
    return TRUE;
}

void CMainPreviewDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (!m_dlgLeft.m_hWnd || !m_dlgRight.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    const bool full = m_dlgRight.m_dlgVideoMng.m_bFullScreen != 0;
    const int left = full || !m_dlgLeft.IsWindowVisible() ? 0 : 240;
    if (left) m_dlgLeft.MoveWindow(0, 0, left, client.Height());
    m_dlgRight.MoveWindow(left, 0, client.Width() - left, client.Height());
    CDlgPreVideoMng& wall = m_dlgRight.m_dlgVideoMng;
    const int events = m_dlgRight.m_bShowEventList && !full ? 160 : 0;
    wall.MoveWindow(0, 0, client.Width() - left, client.Height() - events);
    const int bar = wall.m_dlgToolBar.IsWindowVisible() ? 34 : 0;
    wall.m_dlgToolBar.MoveWindow(0, client.Height() - events - bar, client.Width() - left, bar);
}

BOOL CMainPreviewDlg::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(24, 26, 30));
    return TRUE;
}
