/*
 * Builds the page tree from the tables in zrremote, creates the pages as child windows and shows
 * one at a time beside the tree. A click leads from the cursor position to a tree item, from its
 * item data to a page number, and from there to ShowPage, which hides and pauses the other pages
 * before it refreshes the new one. Page numbers and member indexes differ: PageIndex turns the
 * first into the second. Each way of closing runs Closing while the connection can still be
 * reached.
 */
#include "remote_config_dlg.h"

#include "zrremote/page_services.h"

CRemoteConfigDlg::CRemoteConfigDlg(CWnd* pOwner) : CDialog(IDD_REMOTE_CONFIG, pOwner) {}

CRemoteConfigDlg::~CRemoteConfigDlg() {
    // The page members are destroyed after this body, when calls no longer find a connection;
    // previews must have stopped before, in Closing.
    if (g_pRemoteConfigDlg == this) g_pRemoteConfigDlg = nullptr;
}

BEGIN_MESSAGE_MAP(CRemoteConfigDlg, CDialog)
    ON_WM_CLOSE()
    ON_NOTIFY(NM_CLICK, IDC_PAGE_TREE, &CRemoteConfigDlg::OnTreeClick)
END_MESSAGE_MAP()

void CRemoteConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PAGE_TREE, m_PageTree);
}

CRemotePage* CRemoteConfigDlg::Pages(int i) {
    // The order must match kPages, since OnInitDialog uses one index for both: index 3 is
    // m_NetMulti here and must be its entry there.
    CRemotePage* const all[zrremote::kPageCount] = {
        &m_DevInfo,  &m_SysInfo,     &m_Dst,        &m_NetMulti,   &m_NetWifi,  &m_Net3G,     &m_NetDdns,
        &m_NetEmail, &m_ChanDisplay, &m_ChanVideo,  &m_ChanRecord, &m_ChanMd,   &m_ChanVl,    &m_ChanTamper,
        &m_ChanMask, &m_User,        &m_UserOnline, &m_AlarmIn,    &m_AlarmOut, &m_Exception, &m_Disk,
    };
    return i >= 0 && i < zrremote::kPageCount ? all[i] : nullptr;
}

CRemotePage* CRemoteConfigDlg::PageOf(int number) { return Pages(zrremote::PageIndex(number)); }

BOOL CRemoteConfigDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Set before the pages exist, because the first RefreshPage, at the end of this function,
    // already needs the connection.
    g_pRemoteConfigDlg = this;

    for (const zrremote::PageGroup& g : zrremote::kGroups) {
        HTREEITEM group = m_PageTree.InsertItem(g.item);
        m_PageTree.SetItemData(group, DWORD_PTR(g.number));
        for (int i = 0; i < g.leafCount; ++i) {
            // kTreeLeaves holds indexes into kPages, so the tree can list pages in another order
            // than the members.
            const zrremote::PageEntry& p = zrremote::kPages[zrremote::kTreeLeaves[g.firstLeaf + i]];
            HTREEITEM leaf = m_PageTree.InsertItem(p.item, group);
            m_PageTree.SetItemData(leaf, DWORD_PTR(p.number));
        }
    }

    for (int i = 0; i < zrremote::kPageCount; ++i) {
        CRemotePage* page = Pages(i);
        // A page skipped here has no window, and the m_hWnd tests below and in ShowPage pass over
        // it.
        if (page->TemplateId() != UINT(zrremote::kPages[i].templateId)) continue;  // kept in step with the table
        page->Create(page->TemplateId(), this);
    }

    CRect tree, client;
    m_PageTree.GetWindowRect(&tree);
    ScreenToClient(&tree);
    GetClientRect(&client);
    // With a tree ending at x = 200 in a client area 800 wide, pages reach from 205 to 795.
    CRect area(tree.right + 5, tree.top + 5, client.right - 5, tree.bottom - 5);
    for (int i = 0; i < zrremote::kPageCount; ++i)
        if (Pages(i)->m_hWnd) Pages(i)->MoveWindow(&area, TRUE);

    ShowPage(zrremote::kFirstPage);
    return TRUE;
}

void CRemoteConfigDlg::ShowPage(int number) {
    CRemotePage* target = PageOf(number);
    if (!target || !target->m_hWnd) return;
    m_nCurrentPage = number;
    // The page being left gives up its preview before the new page starts one.
    for (int i = 0; i < zrremote::kPageCount; ++i) {
        if (!Pages(i)->m_hWnd || Pages(i) == target) continue;
        Pages(i)->ShowWindow(SW_HIDE);
        Pages(i)->PausePreview();
    }
    target->ShowWindow(SW_SHOW);
    target->RefreshPage();
}

void CRemoteConfigDlg::OnTreeClick(NMHDR*, LRESULT* pResult) {
    // The item under the cursor: the tree moves its selection only after this.
    CPoint pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    CRect tree;
    m_PageTree.GetWindowRect(&tree);
    ScreenToClient(&tree);
    TVHITTESTINFO hit = {};
    hit.pt.x = pt.x - tree.left;
    hit.pt.y = pt.y - tree.top;
    HTREEITEM item = TreeView_HitTest(m_PageTree.m_hWnd, &hit);
    if (!item || !(hit.flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT))) return;
    int number = zrremote::PageForItemData(intptr_t(m_PageTree.GetItemData(item)));
    // A click on the page already shown does not read it again, so typed values not yet set
    // remain.
    if (!number || number == m_nCurrentPage) return;
    ShowPage(number);
    *pResult = 0;
}

void CRemoteConfigDlg::Closing() {
    std::memset(m_DeviceInfo, 0, sizeof m_DeviceInfo);
    for (int i = 0; i < zrremote::kPageCount; ++i) Pages(i)->StopPreview();
}

// The default handling of WM_CLOSE leads to OnCancel, so Closing can run twice and StopPreview
// must bear a second call.
void CRemoteConfigDlg::OnClose() {
    Closing();
    CDialog::OnClose();
}

void CRemoteConfigDlg::OnOK() {
    Closing();
    EndDialog(IDOK);
}

void CRemoteConfigDlg::OnCancel() {
    Closing();
    EndDialog(IDCANCEL);
}
