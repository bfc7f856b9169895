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

namespace {
CDlgPreVideoMng* g_wall = nullptr;
}

CDlgPreVideoMng* GetPreviewWall() { return g_wall; }
void ClearPreviewWall() { g_wall = nullptr; }

// ---- device tree ----

BEGIN_MESSAGE_MAP(CDlgPreDevice, CPagePane)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

void CDlgPreDevice::OnDestroy() {
    CPagePane::OnDestroy();
    RemoveAllModelRecords();
}

BOOL CDlgPreDevice::CreateTree(CWnd* parent, UINT id) {
    if (!CreatePane(parent, id, RGB(163, 146, 121))) return FALSE;
    const DWORD style = WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    if (!m_tree.Create(style, CRect(0, 0, 0, 0), this, kTreeId)) return FALSE;
    m_tree.m_bEnableDrag = TRUE;
    m_tree.m_nDragMode = 0;
    m_tree.m_pTargetDlg = this;
    return TRUE;
}

void CDlgPreDevice::OnSize(UINT nType, int cx, int cy) {
    CPagePane::OnSize(nType, cx, cy);
    if (m_tree.m_hWnd) m_tree.MoveWindow(0, 0, cx, cy);
}

void CDlgPreDevice::LoadTree() {
    m_tree.DeleteAllItems();
    // Images: 0 area, 2 device, 4 channel of a logged-in device, 12 otherwise.
    CArray<_AREA_INFO__*, _AREA_INFO__*> areas;
    g_csArea.Lock();
    for (POSITION pos = g_AreaList.GetHeadPosition(); pos;) areas.Add(g_AreaList.GetNext(pos));
    g_csArea.Unlock();
    for (INT_PTR a = 0; a < areas.GetSize(); ++a) {
        _AREA_INFO__* area = areas[a];
        HTREEITEM areaItem = m_tree.InsertItem(area->AreaName, 0, 0, TVI_ROOT, TVI_LAST);
        m_tree.SetItemData(areaItem, DWORD_PTR(area));
        area->TreeItem = areaItem;
        g_csServer.Lock();
        for (POSITION pos = g_ServerList.GetHeadPosition(); pos;) {
            _SERVER_INFO__* server = g_ServerList.GetNext(pos);
            if (server->AreaID != area->AreaID) continue;
            HTREEITEM devItem = m_tree.InsertItem(server->ServerName, 2, 2, areaItem, TVI_LAST);
            m_tree.SetItemData(devItem, DWORD_PTR(server));
            server->TreeItem = devItem;
            g_csChannel.Lock();
            for (POSITION cp = g_ChannelList.GetHeadPosition(); cp;) {
                _CHANNEL_INFO__* channel = g_ChannelList.GetNext(cp);
                if (channel->DevID != server->DevID) continue;
                int image = !server->LoggedIn ? 12 : channel->LiveHandle != -1 ? 5 : 4;
                HTREEITEM chItem = m_tree.InsertItem(channel->ChName, image, image, devItem, TVI_LAST);
                m_tree.SetItemData(chItem, DWORD_PTR(channel));
                channel->TreeItem = chItem;
            }
            g_csChannel.Unlock();
        }
        g_csServer.Unlock();
        m_tree.Expand(areaItem, TVE_EXPAND);
    }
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
        if (CDlgPreVideoMng* wall = GetPreviewWall())
            for (CDlgPreVideo& w : wall->m_wnd)
                if (w.m_pServer == server) w.CloseChannel();
        DVR_CloseAlarmChan(server->Instance, server->LoginID);
        DVR_Logout(server->Instance, &server->LoginBlock);
        server->LoggedIn = 0;
    }
    g_csAlarmLogout.Unlock();
}

// ---- wall window ----

LONG(WINAPI* CDlgPreVideo::s_pfnRealPlay)(LONG, LONG, LONG, HWND, HWND, DWORD, LONG, LONG) = DVR_RealPlay;
BOOL(WINAPI* CDlgPreVideo::s_pfnStopRealPlay)(LONG, LONG, LONG) = DVR_StopRealPlay;

BEGIN_MESSAGE_MAP(CDlgPreVideo, CWnd)
ON_MESSAGE(WM_REALPLAY_RESULT, &CDlgPreVideo::OnRealPlayResult)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BOOL CDlgPreVideo::CreateVideo(CDlgPreVideoMng* wall, int index) {
    m_pWall = wall;
    m_nIndex = index;
    // Redrawn whole on a resize: its frame lines follow its edges.
    LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW));
    return CreateEx(0, cls, nullptr, WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), wall, 100 + index);
}

void CDlgPreVideo::OpenChannel() {
    if (!m_pServer || !m_pChannel || !m_hWnd || IsPlaying()) return;
    m_lPlayer = s_pfnRealPlay(m_pServer->Instance, m_pServer->LoginID, m_pChannel->ChNo, m_hWnd, m_hWnd, 0, 0, 0);
}

LRESULT CDlgPreVideo::OnRealPlayResult(WPARAM wParam, LPARAM) {
    LONG player = LONG(wParam);
    if (player == -1 || !m_pChannel || m_lPlayer == -1) {
        m_lPlayer = -1;
        return 0;
    }
    m_lPlayer = player;
    m_bPlaying = TRUE;
    m_pChannel->LiveHandle = player;
    m_pChannel->WallIndex = static_cast<signed char>(m_nIndex);
    return 0;
}

void CDlgPreVideo::CloseChannel() {
    if (!IsPlaying()) return;
    if (m_pServer && m_lPlayer != -1) s_pfnStopRealPlay(m_pServer->Instance, m_lPlayer, m_pServer->LoginID);
    if (m_pChannel) {
        m_pChannel->LiveHandle = -1;
        m_pChannel->WallIndex = -1;
        if (!PreviewFrame().closing || !*PreviewFrame().closing)
            ExecuteSql(L"UPDATE CarmeraInfoMng SET SavePreview = ? WHERE ChannelID = ?", {L"0", int(m_pChannel->ChannelID)});
    }
    m_lPlayer = -1;
    m_bPlaying = FALSE;
    if (m_hWnd) Invalidate();
}

BOOL CDlgPreVideo::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    bool selected = m_pWall && m_pWall->m_nSelected == m_nIndex;
    pDC->FillSolidRect(&r, selected ? RGB(0, 160, 80) : RGB(70, 70, 70));
    r.DeflateRect(1, 1);
    pDC->FillSolidRect(&r, RGB(16, 16, 18));  // the wall's own colour
    return TRUE;
}

void CDlgPreVideo::OnLButtonDown(UINT nFlags, CPoint point) {
    if (m_pWall) m_pWall->SelectWindow(m_nIndex);
    CWnd::OnLButtonDown(nFlags, point);
}

// ---- wall tool bar ----

BEGIN_MESSAGE_MAP(CDlgPreToolBar, CPagePane)
ON_BN_CLICKED(CDlgPreToolBar::IDC_POLL, &CDlgPreToolBar::OnPoll)
ON_BN_CLICKED(CDlgPreToolBar::IDC_ONE, &CDlgPreToolBar::OnOne)
ON_BN_CLICKED(CDlgPreToolBar::IDC_FOUR, &CDlgPreToolBar::OnFour)
ON_BN_CLICKED(CDlgPreToolBar::IDC_ALL, &CDlgPreToolBar::OnAll)
END_MESSAGE_MAP()

BOOL CDlgPreToolBar::CreateBar(CDlgPreVideoMng* wall) {
    m_pWall = wall;
    if (!CreatePane(wall, 1, RGB(46, 50, 60))) return FALSE;
    m_btnEventList.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(4, 4, 36, 30), this, 1);
    const DWORD style = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
    m_btnPoll.Create(L"Poll", style, CRect(44, 4, 84, 30), this, IDC_POLL);
    m_btnOne.Create(L"1", style, CRect(88, 4, 114, 30), this, IDC_ONE);
    m_btnFour.Create(L"4", style, CRect(118, 4, 144, 30), this, IDC_FOUR);
    m_btnAll.Create(L"64", style, CRect(148, 4, 174, 30), this, IDC_ALL);
    return TRUE;
}

void CDlgPreToolBar::EnableWallButtons(BOOL enable) {
    for (CButton* b : {&m_btnPoll, &m_btnOne, &m_btnFour, &m_btnAll})
        if (b->m_hWnd) b->EnableWindow(enable);
}

void CDlgPreToolBar::OnPoll() {
    PreviewFrameLink& link = PreviewFrame();
    if (!link.groupPoll) return;
    if (*link.groupPoll) {
        *link.groupPoll = 0;
        return;
    }
    *link.groupPoll = 1;
    if (link.frame && link.frame->m_hWnd) link.frame->PostMessage(WM_POLL_GROUP_START, 0, 0);
}

void CDlgPreToolBar::OnOne() { m_pWall->SetSplitCount(1); }
void CDlgPreToolBar::OnFour() { m_pWall->SetSplitCount(4); }
void CDlgPreToolBar::OnAll() { m_pWall->SetSplitCount(64); }

// ---- wall ----

BEGIN_MESSAGE_MAP(CDlgPreVideoMng, CPagePane)
ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CDlgPreVideoMng::CreateWall(CWnd* parent, UINT id) {
    if (!CreatePane(parent, id, RGB(16, 16, 18))) return FALSE;
    for (int i = 0; i < kWindows; ++i) m_wnd[i].CreateVideo(this, i);
    m_dlgToolBar.CreateBar(this);
    g_wall = this;
    Layout();
    return TRUE;
}

void CDlgPreVideoMng::OnSize(UINT nType, int cx, int cy) {
    CPagePane::OnSize(nType, cx, cy);
    Layout();
}

void CDlgPreVideoMng::Layout() {
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    int bar = m_dlgToolBar.m_hWnd && m_dlgToolBar.IsWindowVisible() ? kToolBarHeight : 0;
    RECT area = {0, 0, client.Width(), std::max(0, int(client.Height()) - bar)};
    RECT cells[kWindows] = {};
    const RECT margins = {1, 1, 1, 1};
    if (!CalcWallLayout(area, m_nSplitCount, margins, cells)) return;
    for (int i = 0; i < kWindows; ++i) {
        CDlgPreVideo& w = m_wnd[i];
        w.m_rcLayout = i < m_nSplitCount ? CRect(cells[i]) : CRect(0, 0, 0, 0);
        if (!w.m_hWnd) continue;
        if (i < m_nSplitCount) {
            w.MoveWindow(&w.m_rcLayout, TRUE);
            w.ShowWindow(SW_SHOW);
        } else {
            w.ShowWindow(SW_HIDE);
        }
    }
}

void CDlgPreVideoMng::SetSplitCount(int count) {
    if (!vistrel::IsWallSize(count)) return;
    m_nSplitCount = count;
    if (theApp.m_pConnection) ExecuteSql(L"UPDATE VideoInfo SET VideoChannelNum = ?", {count});
    Layout();
}

void CDlgPreVideoMng::SelectWindow(int index) {
    if (index < 0 || index >= kWindows) return;
    int old = m_nSelected;
    m_nSelected = index;
    if (m_wnd[old].m_hWnd) m_wnd[old].Invalidate();
    if (m_wnd[index].m_hWnd) m_wnd[index].Invalidate();
}

int CDlgPreVideoMng::HitTest(CPoint screen) {
    for (int i = 0; i < kWindows; ++i) {
        CDlgPreVideo& w = m_wnd[i];
        if (!w.m_hWnd || !w.IsWindowVisible()) continue;
        CRect r;
        w.GetWindowRect(&r);
        if (r.PtInRect(screen)) return i;
    }
    return -1;
}

int CDlgPreVideoMng::FindWindowOfChannel(const _CHANNEL_INFO__* channel) {
    if (!channel) return -1;
    for (int i = 0; i < kWindows; ++i)
        if (m_wnd[i].m_pChannel == channel && m_wnd[i].IsPlaying()) return i;
    return -1;
}

void CDlgPreVideoMng::CloseAll() {
    for (CDlgPreVideo& w : m_wnd) w.CloseChannel();
}

void CDlgPreVideoMng::HideAllWindows() {
    for (CDlgPreVideo& w : m_wnd)
        if (w.m_hWnd) w.ShowWindow(SW_HIDE);
}

CRect CDlgPreVideoMng::GetLayoutRect(int cell) const {
    return cell >= 0 && cell < kWindows ? m_wnd[cell].m_rcLayout : CRect(0, 0, 0, 0);
}

void CDlgPreVideoMng::PlaceWindow(int window, int cell) {
    if (window < 0 || window >= kWindows || !m_wnd[window].m_hWnd) return;
    CRect r = GetLayoutRect(cell);
    m_wnd[window].MoveWindow(&r, TRUE);
    m_wnd[window].ShowWindow(SW_SHOW);
}

void CDlgPreVideoMng::SuspendAll() {
    m_nSuspended = 0;
    for (int i = 0; i < kWindows; ++i) {
        CDlgPreVideo& w = m_wnd[i];
        m_suspended[i] = {};
        if (!w.IsPlaying() || (w.m_pChannel && w.m_pChannel->Recording)) continue;
        m_suspended[i] = {w.m_pServer, w.m_pChannel};
        w.CloseChannel();
        ++m_nSuspended;
    }
}

void CDlgPreVideoMng::ResumeAll() {
    for (int i = 0; i < kWindows; ++i) {
        if (!m_suspended[i].channel) continue;
        m_wnd[i].m_pServer = m_suspended[i].server;
        m_wnd[i].m_pChannel = m_suspended[i].channel;
        m_wnd[i].OpenChannel();
        m_suspended[i] = {};
    }
    m_nSuspended = 0;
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
    m_dlgRight.m_dlgVideoMng.CreateWall(&m_dlgRight, 1);
    m_dlgLeft.m_dlgDevice.CreateTree(&m_dlgLeft, 1);
    m_dlgLeft.m_dlgDevice.LoadTree();
    m_dlgLeft.m_dlgLeftTop.CreatePane(&m_dlgLeft, 2, RGB(38, 42, 50));
    CDlgPreGroup* group = m_dlgLeft.m_dlgLeftTop.m_pDlgGroup;
    group->m_pWall = &m_dlgRight.m_dlgVideoMng;
    group->Create(IDD_PRE_GROUP, &m_dlgLeft.m_dlgLeftTop);
    PreviewTrees() = {&m_dlgLeft.m_dlgDevice.m_tree, &group->m_tree};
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
    const int bar = wall.m_dlgToolBar.IsWindowVisible() ? 34 : 0;
    wall.m_dlgToolBar.MoveWindow(0, client.Height() - events - bar, client.Width() - left, bar);
}

BOOL CMainPreviewDlg::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(24, 26, 30));
    return TRUE;
}
