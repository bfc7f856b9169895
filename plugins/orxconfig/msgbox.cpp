#include "msgbox.h"

#include "muti_language.h"
#include "resource.h"

int ShowMessageBox(LPCWSTR text, LPCWSTR caption, UINT style) {
    CQDMsgBox box(text, caption, style);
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
    ScreenToClient(&rc);
    cancel->ShowWindow(SW_HIDE);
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
