/*
 * Fills the page's channel tree from the live-preview device tree and hosts the record time bar.
 * The tree is registered as a mirror while its window exists; ShowDeviceTree copies by hand only
 * when it is still empty. CopyDeviceTree prefers the preview's own copy function and otherwise
 * walks the source tree recursively. A time-bar click travels as a row number, which the page
 * turns into a playback window.
 */
#include "pb_remote_panes.h"

#include "client_seams.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "pb_remote_video.h"
#include "vistrel_app.h"

// ---- channel tree ----

BEGIN_MESSAGE_MAP(CDlgPbRemoteDevice, CTreePanel)
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CDlgPbRemoteDevice::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PB_TREE, m_treeChannel);
}

BOOL CDlgPbRemoteDevice::OnInitDialog() {
    CDialog::OnInitDialog();
    LoadPanelPictures();
    m_treeChannel.ModifyStyle(0, TVS_CHECKBOXES);
    SetUpSideTree(m_treeChannel, m_imgList);
    // The preview tree copies itself into this one when it is built and applies
    // its later changes here too.
    RegisterMirrorTree(&m_treeChannel);
    return TRUE;
}

void CDlgPbRemoteDevice::OnDestroy() {
    // The registration holds the address of this pane's member, so it is withdrawn before the
    // window goes.
    UnregisterMirrorTree(&m_treeChannel);
    CDialog::OnDestroy();
}

BOOL CDlgPbRemoteDevice::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgPbRemoteDevice::CopyDeviceTree() {
    if (PreviewTrees().copyDeviceTree) {
        PreviewTrees().copyDeviceTree(m_treeChannel);
        if (HTREEITEM top = m_treeChannel.GetRootItem()) m_treeChannel.Expand(top, TVE_EXPAND);
        return;
    }
    m_treeChannel.DeleteAllItems();
    CTreeCtrl* source = PreviewTrees().deviceTree;
    // Without a usable source the copy stays empty, so the next ShowDeviceTree finds a count of 0
    // and tries again.
    if (!source || !source->m_hWnd) return;
    HTREEITEM root = source->GetRootItem();
    if (!root) return;
    int image = 0, selected = 0;
    source->GetItemImage(root, image, selected);
    HTREEITEM copy =
        InsertDataItem(m_treeChannel, TVI_ROOT, source->GetItemText(root), image, source->GetItemData(root));
    CopyTreeChildren(root, copy);
    m_treeChannel.Expand(copy, TVE_EXPAND);
}

void CDlgPbRemoteDevice::ShowDeviceTree() {
    if (m_treeChannel.GetCount() == 0) return CopyDeviceTree();
    if (HTREEITEM top = m_treeChannel.GetRootItem()) m_treeChannel.Expand(top, TVE_EXPAND);
}

// Copies depth first: each child is inserted and its subtree filled before the next sibling. The
// source tree is not tested here, so the caller must have found it present.
void CDlgPbRemoteDevice::CopyTreeChildren(HTREEITEM source, HTREEITEM target) {
    CTreeCtrl* from = PreviewTrees().deviceTree;
    for (HTREEITEM child = from->GetChildItem(source); child; child = from->GetNextSiblingItem(child)) {
        int image = 0, selected = 0;
        from->GetItemImage(child, image, selected);
        HTREEITEM copy =
            InsertDataItem(m_treeChannel, target, from->GetItemText(child), image, from->GetItemData(child));
        CopyTreeChildren(child, copy);
    }
}

// ---- time-bar host ----

BEGIN_MESSAGE_MAP(CDlgPbRemoteBottom, CDialog)
    ON_WM_SIZE()
    ON_MESSAGE(WM_TIMEBAR_CLICK, &CDlgPbRemoteBottom::OnTimeBarClick)
END_MESSAGE_MAP()

BOOL CDlgPbRemoteBottom::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgPbRemoteBottom::OnInitDialog() {
    CDialog::OnInitDialog();
    m_wndTimeBar.Create(CRect(0, 0, 0, 0), this, kTimeBarId);
    m_wndTimeBar.ModifyStyle(0, WS_VSCROLL | 0x2000);
    for (int r = 0; r < m_wndTimeBar.m_nRowCount; ++r) {
        CString name;
        // Names count from 1: row 0 ends in 01, row 15 in 16. A name too long for the row's buffer
        // is cut.
        name.Format(L"%s%02d", GetLangString(lang::kWindowRecordTimeBar).GetString(), r + 1);
        wcsncpy_s(m_wndTimeBar.m_pRows[r].m_szName, name, _TRUNCATE);
    }
    return TRUE;
}

void CDlgPbRemoteBottom::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // A size message can arrive before OnInitDialog has created the bar.
    if (m_wndTimeBar.m_hWnd) {
        m_wndTimeBar.MoveWindow(0, 0, cx, cy);
        m_wndTimeBar.Invalidate();
    }
}

LRESULT CDlgPbRemoteBottom::OnTimeBarClick(WPARAM, LPARAM lParam) {
    const int row = int(lParam);
    // Posted, so the time bar's click handling finishes before the playback window acts on it.
    if (CDlgPbRemoteVideo* w = m_page.Window(row); w && w->m_hWnd) w->PostMessage(WM_TIMEBAR_CLICK, 0, 0);
    return 0;
}
