/*
 * Drives the window around the setup pages. Tree items carry their page as item data, and
 * m_hCurItem selects the page that Refresh, Set, test locking and closing act on. Requests are
 * posted to that page, and results come back as messages that update the status line. The controls
 * must be attached by DoDataExchange before InitFrame uses them, and InitFrame must measure the
 * page area before CreateInPageArea moves a page into it.
 */
#include "setup_tree_frame.h"

#include "lang_ids.h"
#include "mfc_helpers.h"
#include "posted_objects.h"
#include "vistrel_app.h"

using namespace vistrel::newsetup;

IMPLEMENT_DYNAMIC(CSetupTreeFrame, CNewSetupFrame)

BEGIN_MESSAGE_MAP(CSetupTreeFrame, CNewSetupFrame)
    ON_MESSAGE(WM_CFG_RESULT, &CSetupTreeFrame::OnCfgResult)
    ON_MESSAGE(WM_CFG_UPGRADED, &CSetupTreeFrame::OnCfgUpgraded)
    ON_MESSAGE(WM_CFG_TEST_STARTED, &CSetupTreeFrame::OnCfgTestStarted)
    ON_MESSAGE(WM_CFG_TEST_RESULT, &CSetupTreeFrame::OnCfgTestResult)
    ON_MESSAGE(WM_CFG_NTP_SYNC, &CSetupTreeFrame::OnCfgNtpSync)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CDialog* CSetupTreeFrame::PageOfItem(HTREEITEM item) const {
    // The item data is read back as a CDialog address, so code that fills the tree must convert to
    // CDialog* before casting to a number; a page with several bases can have another address.
    // Data 0 gives null, an item without a page.
    return item ? reinterpret_cast<CDialog*>(m_treePages.GetItemData(item)) : nullptr;
}

void CSetupTreeFrame::DoDataExchange(CDataExchange* pDX) {
    CNewSetupFrame::DoDataExchange(pDX);
    DDX_Control(pDX, m_ids.tree, m_treePages);
    DDX_Control(pDX, m_ids.refresh, m_btnRefresh);
    DDX_Control(pDX, m_ids.set, m_btnSet);
}

BOOL CSetupTreeFrame::PreTranslateMessage(MSG* pMsg) {
    // A key that the filter takes ends here and the base class does not see it.
    return FilterDialogKeys(pMsg) || CNewSetupFrame::PreTranslateMessage(pMsg);
}

void CSetupTreeFrame::InitFrame() {
    // LoadIcon returns a shared icon, so m_hIcon must not be destroyed with the frame.
    m_hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(128));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    SetWindowText(GetLangString(lang::kRemoteConfigurationSetupWindowTitle));
    m_btnRefresh.SetWindowText(GetLangString(lang::kRefreshRemoteSetup));
    m_btnSet.SetWindowText(GetLangString(lang::kSet));
    if (CWnd* area = GetDlgItem(m_ids.area)) {
        CRect box;
        area->GetWindowRect(&box);
        // GetWindowRect answers in screen coordinates, while MoveWindow places a child page in the
        // client coordinates of this frame.
        ScreenToClient(&box);
        const vistrel::devcfg::PageRect a = vistrel::devcfg::PageArea({box.left, box.top, box.right, box.bottom});
        m_rcPageArea.SetRect(a.left, a.top, a.right, a.bottom);
    }
}

CString CSetupTreeFrame::ItemTitle(HTREEITEM item) const {
    if (!item) return CString();
    if (HTREEITEM parent = m_treePages.GetParentItem(item))
        return PageTitle(m_treePages.GetItemText(parent).GetString(), m_treePages.GetItemText(item).GetString())
            .c_str();
    // The item is a branch. Without children its second title part is empty.
    HTREEITEM child = m_treePages.GetChildItem(item);
    return PageTitle(m_treePages.GetItemText(item).GetString(),
                     child ? m_treePages.GetItemText(child).GetString() : L"")
        .c_str();
}

void CSetupTreeFrame::LeavePage(CDialog* shown, CDialog* next, HTREEITEM item) {
    if (shown && shown->GetSafeHwnd()) {
        shown->ShowWindow(SW_HIDE);
        // Posted, so changing pages does not wait for the stream to stop; OnClose sends the same
        // message instead.
        if (HasPreview(shown)) shown->PostMessage(WM_CFG_PREVIEW_STOP, 0, 0);
    }
    // Compared by address, which works because the frame keeps one upgrade page object for its
    // lifetime.
    const int show = next == &UpgradePage() ? SW_HIDE : SW_SHOW;
    m_btnRefresh.ShowWindow(show);
    m_btnSet.ShowWindow(show);
    if (CWnd* status = GetDlgItem(m_ids.status)) status->ShowWindow(show);
    m_treePages.Expand(item, TVE_EXPAND);
}

void CSetupTreeFrame::CreateInPageArea(CDialog* page) {
    // The device comes before Create, because the page's initialisation runs inside Create and may
    // already use it.
    if (auto* link = dynamic_cast<NewSetupDeviceLink*>(page)) link->SetDevice(m_pDevice);
    // After a failed Create the page has no window, which is why the other methods test
    // GetSafeHwnd before they use a page.
    if (!page->Create(page->m_lpszTemplateName, this)) return;
    page->MoveWindow(&m_rcPageArea, TRUE);
}

void CSetupTreeFrame::OnRefresh() { AskPage(WM_CFG_REFRESH, kCfgRead); }

void CSetupTreeFrame::OnSet() { AskPage(WM_CFG_SAVE, kCfgWrite); }

void CSetupTreeFrame::AskPage(UINT message, int direction) {
    CDialog* page = CurrentPage();
    if (!page || !PageTakesRequests(page)) return;
    if (page->GetSafeHwnd()) page->PostMessage(message, 0, 0);
    ShowCfgStatus(direction, kCfgInProgress);
    // Disabling comes after the status: ComposeV2Status answers Enable even for a request in
    // progress, so a status call that applies it would undo an earlier disabling.
    m_btnRefresh.EnableWindow(FALSE);
    m_btnSet.EnableWindow(FALSE);
}

// Locking the tree keeps the user from choosing another page during a test, so the page disabled
// at the start is the one enabled again at the result.
void CSetupTreeFrame::EnableWhileTesting(BOOL enable) {
    m_treePages.EnableWindow(enable);
    m_btnSet.EnableWindow(enable);
    m_btnRefresh.EnableWindow(enable);
    if (CDialog* page = CurrentPage())
        if (page->GetSafeHwnd()) page->EnableWindow(enable);
}

LRESULT CSetupTreeFrame::OnCfgResult(WPARAM wParam, LPARAM lParam) {
    ShowCfgStatus(int(wParam), int(lParam));
    return 0;
}

LRESULT CSetupTreeFrame::OnCfgUpgraded(WPARAM, LPARAM) {
    // The dialog's result differs from the IDCANCEL of OnClose, so the caller can tell a finished
    // upgrade from a plain close.
    EndDialog(ID_CFG_RELOGIN);
    return 0;
}

LRESULT CSetupTreeFrame::OnCfgTestStarted(WPARAM, LPARAM) {
    SetDlgItemText(m_ids.status, GetLangString(lang::kTestingWait));
    EnableWhileTesting(FALSE);
    return 0;
}

LRESULT CSetupTreeFrame::OnCfgTestResult(WPARAM wParam, LPARAM) {
    // Only 1 counts as success; any other value shows the failure text, and both outcomes unlock
    // the frame.
    SetDlgItemText(m_ids.status, GetLangString(wParam == 1 ? lang::kTestSucceeded : lang::kTestFailed));
    EnableWhileTesting(TRUE);
    return 0;
}

LRESULT CSetupTreeFrame::OnCfgNtpSync(WPARAM wParam, LPARAM) {
    // wParam only identifies the posted request. Take returns it as an owning pointer, and release
    // passes that ownership on with the call, so nothing here may use the request afterwards.
    StartNtpSync(this, vistrel::Posted().Take<NtpSyncRequest>(WM_CFG_NTP_SYNC, wParam).release());
    return 0;
}

void CSetupTreeFrame::OnClose() {
    CDialog* shown = CurrentPage();
    // Sent and not posted, so the preview has handled the stop before EndDialog begins to close
    // the frame.
    if (shown && HasPreview(shown) && shown->GetSafeHwnd()) shown->SendMessage(WM_CFG_PREVIEW_STOP, 0, 0);
    CDlgDvrsetupNewUpgrade& upgrade = UpgradePage();
    // The upgrade page belongs to the newer frames' kind.
    if (m_pDevice && KindOf(m_pDevice->DevType).config == vistrel::model::ConfigOpener::NewerFrame &&
        upgrade.m_hUpgrade) {
        // The timer stops first, so no further progress tick is raised for an upgrade that is
        // already closed.
        if (upgrade.GetSafeHwnd()) upgrade.KillTimer(IDT_NEW_UPGRADE_PROGRESS);
        upgrade.CloseUpgrade();
    }
    EndDialog(IDCANCEL);
}
