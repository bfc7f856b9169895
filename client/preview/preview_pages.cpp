#include "preview_pages.h"

#include <algorithm>

#include "client_db.h"
#include "core_helpers.h"
#include "client_seams.h"
#include "main_frame.h"
#include "vistrel_app.h"
#include "pre_group.h"
#include "vistrel/wall_layout.h"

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

PreviewFrameLink& PreviewFrame() {
    static PreviewFrameLink link;
    return link;
}

// ---- left panes ----

BEGIN_MESSAGE_MAP(CDlgPreLeftTop, CPagePane)
ON_WM_SIZE()
END_MESSAGE_MAP()

CDlgPreLeftTop::CDlgPreLeftTop() : m_pDlgGroup(new CDlgPreGroup) {}
CDlgPreLeftTop::~CDlgPreLeftTop() { delete m_pDlgGroup; }

void CDlgPreLeftTop::OnSize(UINT nType, int cx, int cy) {
    CPagePane::OnSize(nType, cx, cy);
    if (m_pDlgGroup->m_hWnd) m_pDlgGroup->MoveWindow(0, 0, cx, cy);
}

BEGIN_MESSAGE_MAP(CDlgPreMngLeft, CPagePane)
ON_WM_SIZE()
END_MESSAGE_MAP()

void CDlgPreMngLeft::OnSize(UINT nType, int cx, int cy) {
    CPagePane::OnSize(nType, cx, cy);
    int top = cy / 2;
    if (m_dlgDevice.m_hWnd) m_dlgDevice.MoveWindow(0, 0, cx, top);
    if (m_dlgLeftTop.m_hWnd) m_dlgLeftTop.MoveWindow(0, top, cx, cy - top);
}

BEGIN_MESSAGE_MAP(CMainPreviewDlg, CDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CMainPreviewDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_dlgLeft.CreatePane(this, 1, RGB(38, 42, 50));
    m_dlgRight.CreatePane(this, 2, RGB(24, 26, 30));
    m_dlgRight.m_dlgVideoMng.m_pPreview = this;
    m_dlgRight.m_dlgVideoMng.CreateWall(&m_dlgRight, 1);
    // The split count of the last session.
    if (theApp.m_pConnection) {
        const int count = _wtoi(GetFieldWhere(L"VideoInfo", L"VideoChannelNum", L"ID", 1));
        if (vistrel::IsWallSize(count)) m_dlgRight.m_dlgVideoMng.SetSplitCount(count);
    }
    m_dlgLeft.m_dlgDevice.m_pWall = &m_dlgRight.m_dlgVideoMng;
    m_dlgLeft.m_dlgDevice.Create(IDD_PRE_DEVICE, &m_dlgLeft);
    m_dlgLeft.m_dlgLeftTop.CreatePane(&m_dlgLeft, 2, RGB(38, 42, 50));
    CDlgPreGroup* group = m_dlgLeft.m_dlgLeftTop.m_pDlgGroup;
    group->m_pWall = &m_dlgRight.m_dlgVideoMng;
    group->Create(IDD_PRE_GROUP, &m_dlgLeft.m_dlgLeftTop);
    PreviewTrees() = {&m_dlgLeft.m_dlgDevice.m_treeDevice, &group->m_tree};
    return TRUE;
}

void CMainPreviewDlg::OnDestroy() {
    PreviewTrees() = PreviewTreeLink();
    if (GetPreviewWall() == &m_dlgRight.m_dlgVideoMng) ClearPreviewWall();
    CDialog::OnDestroy();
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
}

BOOL CMainPreviewDlg::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(24, 26, 30));
    return TRUE;
}
