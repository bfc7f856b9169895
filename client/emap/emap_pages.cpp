#include "emap_pages.h"

BEGIN_MESSAGE_MAP(CMainMapDlg, CDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CMainMapDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    auto* frame = new CWnd;
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW), HBRUSH(::GetStockObject(BLACK_BRUSH)));
    if (frame->CreateEx(0, cls, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 1)) m_pMapFrame = frame;
    else delete frame;
    return TRUE;
}

void CMainMapDlg::DestroyMapFrame() {
    if (!m_pMapFrame) return;
    m_pMapFrame->DestroyWindow();
    delete m_pMapFrame;
    m_pMapFrame = nullptr;
}

void CMainMapDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (m_pMapFrame && m_pMapFrame->m_hWnd) m_pMapFrame->MoveWindow(240, 0, cx > 240 ? cx - 240 : 0, cy);
}

BOOL CMainMapDlg::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(38, 42, 50));
    return TRUE;
}

void CDlgMapVideo::SetChannel(_CHANNEL_INFO__* channel, _SERVER_INFO__* server) {
    m_pChannel = channel;
    m_pServer = server;
    if (m_hWnd && channel && server) {
        CString caption;
        caption.Format(L"%s-%s", server->ServerName, channel->ChName);
        SetWindowText(caption);
    }
}

void CDlgMapVideo::StartPlay(int) { m_nPlayState = 1; }

void CDlgMapVideo::StopPlay() {
    m_nPlayState = 0;
    m_pChannel = nullptr;
    m_pServer = nullptr;
}
