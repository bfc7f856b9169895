#include "emap_pages.h"

#include "dremlib.h"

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

LONG(WINAPI* CDlgMapVideo::s_pfnRealPlay)(LONG, LONG, LONG, HWND, HWND, DWORD, LONG, LONG) = DVR_RealPlay;
BOOL(WINAPI* CDlgMapVideo::s_pfnStopRealPlay)(LONG, LONG, LONG) = DVR_StopRealPlay;

BEGIN_MESSAGE_MAP(CDlgMapVideo, CDialog)
ON_MESSAGE(WM_REALPLAY_RESULT, &CDlgMapVideo::OnRealPlayResult)
END_MESSAGE_MAP()

void CDlgMapVideo::StartPlay(int mode) {
    if (!m_pChannel || !m_pServer || !m_hWnd || m_nPlayState != 0) return;
    m_nPlayState = 1;
    m_nStartMode = mode;
    m_lPlayer = s_pfnRealPlay(m_pServer->Instance, m_pServer->LoginID, m_pChannel->ChNo, m_hWnd, m_hWnd, 0, 0, 0);
    if (m_lPlayer == -1) m_nPlayState = 0;
}

LRESULT CDlgMapVideo::OnRealPlayResult(WPARAM wParam, LPARAM) {
    const LONG player = LONG(wParam);
    if (m_nPlayState != 1 || !m_pChannel) return 0;  // stopped meanwhile
    if (player == -1) {
        m_lPlayer = -1;
        m_nPlayState = 0;
        return 0;
    }
    m_lPlayer = player;
    m_nPlayState = m_nStartMode;
    m_pChannel->MapVideoIndex = static_cast<signed char>(m_nIndex);
    m_pChannel->MapVideoHandle = player;
    ShowWindow(SW_SHOWNA);
    return 0;
}

void CDlgMapVideo::StopPlay() {
    if (m_pServer && m_lPlayer != -1) s_pfnStopRealPlay(m_pServer->Instance, m_lPlayer, m_pServer->LoginID);
    if (m_pChannel && m_pChannel->MapVideoIndex == m_nIndex) {
        m_pChannel->MapVideoIndex = -1;
        m_pChannel->MapVideoHandle = -1;
    }
    m_lPlayer = -1;
    m_nPlayState = 0;
    m_pChannel = nullptr;
    m_pServer = nullptr;
    if (m_hWnd) ShowWindow(SW_HIDE);
}
