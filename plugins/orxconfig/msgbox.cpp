/*
 * Shows a modal message box built from a dialog template and returns the button pressed.
 * ShowMessageBox picks the owner window and runs the box; OnInitDialog fills in the texts, then
 * ArrangeButtons places the buttons for the style.
 */
#include "msgbox.h"

#include "dlg_config_main.h"
#include "muti_language.h"
#include "resource.h"

int ShowMessageBox(LPCWSTR text, LPCWSTR caption, UINT style) {
    // Never owned by the caller's window: a box ending enables its owner, and the caller
    // stays disabled until the call returns.
    HWND owner = DlgConfigMain::Running();
    // If the main window has a dialog of its own open, that popup becomes the owner instead.
    if (owner) owner = ::GetLastActivePopup(owner);
    CQDMsgBox box(text, caption, style, owner ? CWnd::FromHandle(owner) : nullptr);
    return int(box.DoModal());
}

CQDMsgBox::CQDMsgBox(LPCWSTR text, LPCWSTR caption, UINT style, CWnd* parent)
    : CDialog(IDD_ORX_MSGBOX, parent),
      m_strText(text ? text : L""),
      m_strCaption(caption ? caption : L""),
      m_nStyle(style) {}

BOOL CQDMsgBox::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ORX_MSGBOX_TEXT, m_strText);
    SetDlgItemText(IDOK, TranslateText(L"确认"));
    SetDlgItemText(IDCANCEL, TranslateText(L"取消"));
    if (m_strCaption.IsEmpty()) m_strCaption = AfxGetApp() ? AfxGetApp()->m_pszAppName : L"orxConfig";
    SetWindowText(m_strCaption);
    ArrangeButtons();
    return TRUE;
}

void CQDMsgBox::ArrangeButtons() {
    CWnd* ok = GetDlgItem(IDOK);
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (!ok || !cancel) return;
    CRect rc;
    ok->GetWindowRect(&rc);
    // MoveWindow expects client coordinates of the parent, while GetWindowRect gives screen ones.
    ScreenToClient(&rc);
    cancel->ShowWindow(SW_HIDE);
    // The whole style is compared, not its bits: MB_OKCANCEL with MB_ICONWARNING shows OK alone.
    if (m_nStyle == MB_OKCANCEL || m_nStyle == (MB_OKCANCEL | MB_ICONQUESTION)) {
        CRect left = rc, right = rc;
        left.OffsetRect(-50, 0);
        right.OffsetRect(50, 0);
        ok->MoveWindow(&left);
        cancel->MoveWindow(&right);
        cancel->ShowWindow(SW_SHOW);
    }
    ok->ShowWindow(SW_SHOW);
}
