/*
 * Runs a firmware upgrade from the dialog: a file path goes in, a device handle comes back, and a
 * timer turns the reported progress into bar, text and final message. A nonzero m_hUpgrade means
 * an upgrade is open; it is set only by a successful start and returns to 0 whenever the handle is
 * closed. Each path that ends an upgrade here stops the timer before closing the handle.
 */
#include "new_upgrade_page.h"

#include <afxdlgs.h>

#include "client_messages.h"
#include "client_seams.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

namespace {

// Size of the path buffer with its ending zero, so the longest path accepted is 259 GBK bytes.
constexpr size_t kPathBytes = 260;

void ShowText(int text) { ClientDialogs().showMessageBox(GetLangString(text), CString(), MB_OK); }

}  // namespace

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewUpgrade, CDialog)
IMPLEMENT_DYNAMIC(CDlgDvrCfgPageUpgrade, CDlgDvrsetupNewUpgrade)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewUpgrade, CDialog)
    ON_BN_CLICKED(IDC_NEW_UPGRADE_CHOOSE, &CDlgDvrsetupNewUpgrade::OnChooseFile)
    ON_BN_CLICKED(IDC_NEW_UPGRADE_START, &CDlgDvrsetupNewUpgrade::OnStartUpgrade)
    ON_BN_CLICKED(IDC_NEW_UPGRADE_STOP, &CDlgDvrsetupNewUpgrade::OnStopUpgrade)
    ON_WM_TIMER()
END_MESSAGE_MAP()

void CDlgDvrsetupNewUpgrade::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_UPGRADE_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_NEW_UPGRADE_PERCENT, m_staticPercent);
}

BOOL CDlgDvrsetupNewUpgrade::PreTranslateMessage(MSG* pMsg) {
    // A message FilterDialogKeys takes is reported as handled, so CDialog never sees it.
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgDvrsetupNewUpgrade::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NEW_UPGRADE_PATH_LABEL, GetLangString(lang::kPath));
    SetDlgItemText(IDC_NEW_UPGRADE_CHOOSE, GetLangString(lang::kBrowseUpgradePage));
    SetDlgItemText(IDC_NEW_UPGRADE_START, GetLangString(lang::kUpgrade));
    SetDlgItemText(IDC_NEW_UPGRADE_STOP, GetLangString(lang::kStopUpgradePage));
    m_staticPercent.SetWindowText(L"0%");
    m_progress.SetRange(0, 100);
    return TRUE;
}

void CDlgDvrsetupNewUpgrade::OnChooseFile() {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, L"all files(*.*) |*.*||", this);
    // Cancelling empties the path box, so a later start asks for a file instead of using the
    // earlier choice.
    SetDlgItemText(IDC_NEW_UPGRADE_PATH, dlg.DoModal() == IDOK ? dlg.GetPathName() : CString());
}

void CDlgDvrsetupNewUpgrade::OnStartUpgrade() {
    if (!m_pDevice) return;
    CString path;
    GetDlgItemText(IDC_NEW_UPGRADE_PATH, path);
    if (path.IsEmpty()) {
        ShowText(lang::kChooseUpgradeFile);
        return;
    }
    // A path cut to fit would name another file: refuse it instead.
    const std::string gbk = vistrel::WideToGbk(std::wstring_view(path.GetString()));
    // The count is in GBK bytes, not characters: 130 Chinese characters of two bytes each make 260
    // and are refused.
    if (gbk.size() >= kPathBytes) {
        ShowText(lang::kUpgradeFailed);
        return;
    }
    char buffer[kPathBytes] = {};
    gbk.copy(buffer, gbk.size());
    m_hUpgrade = DVR_Upgrade(m_pDevice->Instance, m_pDevice->LoginID, buffer);
    if (!m_hUpgrade) {
        ShowText(lang::kUpgradeFailed);
        return;
    }
    SetTimer(IDT_NEW_UPGRADE_PROGRESS, m_nPollMs, nullptr);
    // With Start disabled, a second click can't overwrite m_hUpgrade and lose the handle of the
    // running upgrade.
    if (CWnd* start = GetDlgItem(IDC_NEW_UPGRADE_START)) start->EnableWindow(FALSE);
}

void CDlgDvrsetupNewUpgrade::OnStopUpgrade() {
    KillTimer(IDT_NEW_UPGRADE_PROGRESS);
    CloseUpgrade();
}

void CDlgDvrsetupNewUpgrade::OnTimer(UINT_PTR nIDEvent) {
    // A tick still queued after the handle was closed finds m_hUpgrade at 0 and does nothing.
    if (nIDEvent != IDT_NEW_UPGRADE_PROGRESS || !m_pDevice || !m_hUpgrade) return;
    const LONG progress = DVR_GetUpgradeProgress(m_pDevice->Instance, m_hUpgrade);
    if (progress == 100) {
        // The timer stops before the message, so no new tick can report the end again while the
        // box is open.
        KillTimer(IDT_NEW_UPGRADE_PROGRESS);
        ShowText(lang::kUpgradeFinishedDeviceRestart);
        // Released here; the bar keeps its last value until the frame ends.
        DVR_CloseUpgradeHandle(m_pDevice->Instance, m_hUpgrade);
        m_hUpgrade = 0;
        if (CWnd* parent = GetParent()) parent->PostMessage(WM_CFG_UPGRADED, 0, 0);
    } else if (progress == -1) {
        KillTimer(IDT_NEW_UPGRADE_PROGRESS);
        CloseUpgrade();
        ShowText(lang::kUpgradeFailed);
    } else {
        ShowUpgradeProgress(progress);
    }
}

void CDlgDvrsetupNewUpgrade::ShowUpgradeProgress(int percent) {
    m_progress.SetPos(percent);
    CString text;
    text.Format(L"%d%%", percent);
    m_staticPercent.SetWindowText(text);
}

void CDlgDvrsetupNewUpgrade::CloseUpgrade() {
    if (!m_hUpgrade || !m_pDevice) return;
    // The controls are touched only while the window exists; the handle is closed either way.
    if (GetSafeHwnd()) {
        m_progress.SetPos(0);
        m_staticPercent.SetWindowText(L"0%");
        if (CWnd* start = GetDlgItem(IDC_NEW_UPGRADE_START)) start->EnableWindow(TRUE);
    }
    DVR_CloseUpgradeHandle(m_pDevice->Instance, m_hUpgrade);
    m_hUpgrade = 0;
}
