/*
 * Builds the live-preview page and lays it out: the left pane holds the device pages above the
 * lower tabs, the right pane the video wall above the event list. OnInitDialog creates the panes
 * first, then their contents, and finally publishes the two trees through PreviewTrees, which
 * OnDestroy takes back. Size changes run from the page to its panes and from there to the pages
 * inside, with full screen and the event list switch deciding who gets the room. The wall's two
 * methods at the end reach over to the lower tabs to refresh or empty them.
 */
#include "preview_pages.h"

#include <algorithm>

#include "client_db.h"
#include "client_seams.h"
#include "core_helpers.h"
#include "pre_group.h"
#include "vistrel/wall_layout.h"
#include "vistrel_app.h"

// ---- panes ----

BEGIN_MESSAGE_MAP(CDlgPreMngLeft, CPagePane)
    ON_WM_SIZE()
END_MESSAGE_MAP()

void CDlgPreMngLeft::OnSize(UINT nType, int cx, int cy) {
    CPagePane::OnSize(nType, cx, cy);
    // The bottom page keeps its height and the top page gets the rest. In a pane lower than
    // kBottomHeight the top shrinks to 0 and the bottom page takes what there is.
    const int top = std::max(0, cy - kBottomHeight);
    if (m_dlgLeftBottom.m_hWnd) m_dlgLeftBottom.MoveWindow(0, top, cx, cy - top);
    if (m_dlgLeftTop.m_hWnd) m_dlgLeftTop.MoveWindow(0, 0, cx, top);
}

BEGIN_MESSAGE_MAP(CDlgPreMngRight, CPagePane)
    ON_WM_SIZE()
END_MESSAGE_MAP()

void CDlgPreMngRight::OnSize(UINT nType, int cx, int cy) {
    CPagePane::OnSize(nType, cx, cy);
    if (!m_dlgVideoMng.m_hWnd || !m_dlgExcuteInfo.m_hWnd) return;
    CRect r;  // also for the WM_SIZE the tool bar posts without a size
    GetClientRect(&r);
    if (m_bShowEventLists) {
        const int wall = std::max(0, int(r.Height()) - kEventListHeight);
        m_dlgVideoMng.MoveWindow(0, 0, r.Width(), wall);
        m_dlgExcuteInfo.MoveWindow(0, wall, r.Width(), r.Height() - wall);
        m_dlgExcuteInfo.ShowWindow(SW_SHOW);
    } else {
        m_dlgExcuteInfo.ShowWindow(SW_HIDE);
        m_dlgVideoMng.MoveWindow(0, 0, r.Width(), r.Height());
    }
}

// The state is stored before the window check, so a call made before the pane exists still counts
// at its first layout. The zero size in the message does no harm, since OnSize asks for the client
// rectangle itself.
void CDlgPreMngRight::ShowEventLists(bool shown, bool now) {
    m_bShowEventLists = shown ? 1 : 0;
    m_dlgVideoMng.m_dlgToolBar.ShowEventListsHidden(!shown);
    if (!m_hWnd) return;
    // Sending finishes the layout before this returns; posting leaves it to the message loop.
    if (now)
        SendMessage(WM_SIZE, 0, 0);
    else
        PostMessage(WM_SIZE, 0, 0);
}

BEGIN_MESSAGE_MAP(CMainPreviewDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CMainPreviewDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The panes come first because the windows below are created as their children.
    m_dlgLeft.CreatePane(this, 1, RGB(38, 42, 50));
    m_dlgRight.CreatePane(this, 2, RGB(24, 26, 30));
    m_dlgRight.m_dlgExcuteInfo.Create(IDD_PRE_EXCUTE_INFO, &m_dlgRight);
    m_dlgRight.m_dlgVideoMng.SetSoundPage(this);
    m_dlgRight.m_dlgVideoMng.CreateWall(&m_dlgRight, 1);
    // The split count of the last session; a missing row or a count that is no wall size gives 4.
    int count = 4;
    if (theApp.m_pConnection) count = _wtoi(GetFieldWhere(L"VideoInfo", L"VideoChannelNum", L"ID", 1));
    m_dlgRight.m_dlgVideoMng.SetSplitCount(vistrel::IsWallSize(count) ? count : 4);
    m_dlgLeft.m_dlgDevice.UseWall(&m_dlgRight.m_dlgVideoMng);
    CDlgPreGroup* group = m_dlgLeft.m_dlgLeftTop.m_pDlgGroup;
    group->UseWall(&m_dlgRight.m_dlgVideoMng);
    m_dlgLeft.m_dlgLeftTop.Create(IDD_PRE_LEFT_TOP, &m_dlgLeft);
    m_dlgLeft.m_dlgLeftBottom.Create(IDD_PRE_LEFT_BOTTOM, &m_dlgLeft);
    // These pointers lead into members of this page, so they must not outlast it; OnDestroy resets
    // them.
    PreviewTrees() = {&m_dlgLeft.m_dlgDevice.m_treeDevice, &group->m_tree, &DeviceTreeModel::CopyShownTreeInto};
    return TRUE;
}

void CMainPreviewDlg::OnDestroy() {
    PreviewTrees() = PreviewTreeLink();
    // The registered wall is cleared only if it is this page's own, so another page's wall stays
    // registered.
    if (GetPreviewWall() == &m_dlgRight.m_dlgVideoMng) ClearPreviewWall();
    CDialog::OnDestroy();
}

void CMainPreviewDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // WM_SIZE can arrive while the dialog is being created, before the panes exist.
    if (!m_dlgLeft.m_hWnd || !m_dlgRight.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    const bool full = m_dlgRight.m_dlgVideoMng.FullScreen();
    const int left = full ? 0 : kLeftWidth;
    if (full) {
        m_dlgLeft.ShowWindow(SW_HIDE);
    } else {
        m_dlgLeft.MoveWindow(0, 0, left, client.Height());
        m_dlgLeft.ShowWindow(SW_SHOW);
    }
    m_dlgRight.MoveWindow(left, 0, client.Width() - left, client.Height());
}

BOOL CMainPreviewDlg::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(24, 26, 30));
    return TRUE;
}

// The shown panel of the lower tabs reads the selected window again.
void CDlgPreVideoMng::PostPanelRefresh() {
    if (!m_pPreview) return;
    CDlgPreLeftBottom& panels = m_pPreview->m_dlgLeft.m_dlgLeftBottom;
    if (!panels.m_hWnd) return;
    // Hidden panels get no message. It is posted, so the wall does not wait for the panel's device
    // calls; the preset panel answers with RefreshPresets.
    for (int i = 0; i < 4; ++i)
        if (panels.Panel(i)->IsWindowVisible()) panels.Panel(i)->PostMessage(WM_PANEL_REFRESH, 0, 0);
}

// The selected window closed its channel: the preset and cruise lists show nothing of it any more.
void CDlgPreVideoMng::ClearPanelLists() {
    if (!m_pPreview) return;
    CDlgPreLeftBottom& panels = m_pPreview->m_dlgLeft.m_dlgLeftBottom;
    // The lists have no window until their panels are initialised. Just the rows go: the preset
    // panel keeps its names and their owner mark, and CopyFor checks that mark before they are
    // edited.
    if (panels.m_dlgPreset.m_list.m_hWnd) panels.m_dlgPreset.m_list.DeleteAllItems();
    if (panels.m_dlgCruise.m_list.m_hWnd) panels.m_dlgCruise.m_list.DeleteAllItems();
}
