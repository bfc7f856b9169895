#include "dialogs.h"

#include "client_db.h"
#include "lang_ids.h"
#include "vistrel_app.h"

int ShowMessageBox(LPCWSTR text, LPCWSTR caption, UINT style) {
    CQDMsgBox box(text, caption, style);
    return int(box.DoModal());
}

void UseMessageBoxForDbErrors() {
    SetDbErrorSink([](const CString& message) { ShowMessageBox(message, nullptr, 0); });
}

CQDMsgBox::CQDMsgBox(LPCWSTR text, LPCWSTR caption, UINT style)
    : CDialog(IDD_QDMSGBOX, nullptr), m_strText(text ? text : L""), m_strCaption(caption ? caption : L""),
      m_nStyle(style) {}

BOOL CQDMsgBox::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_MSGBOX_TEXT, m_strText);
    SetDlgItemText(IDOK, GetLangString(lang::kOKButtonDialogs326));
    SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelButtonDialogs));
    if (m_strCaption.IsEmpty()) m_strCaption = GetLangString(lang::kVistrel);
    SetWindowText(m_strCaption);
    ArrangeButtons();
    return TRUE;
}

void CQDMsgBox::ArrangeButtons() {
    CWnd* ok = GetDlgItem(IDOK);
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (!ok || !cancel) return;
    ok->ShowWindow(SW_HIDE);
    cancel->ShowWindow(SW_HIDE);
    CRect rc;
    ok->GetWindowRect(&rc);
    ScreenToClient(&rc);
    if (m_nStyle == MB_OKCANCEL || m_nStyle == (MB_OKCANCEL | MB_ICONQUESTION)) {
        CRect left = rc, right = rc;
        left.OffsetRect(-50, 0);
        right.OffsetRect(50, 0);
        ok->MoveWindow(&left);
        cancel->MoveWindow(&right);
        ok->ShowWindow(SW_SHOW);
        cancel->ShowWindow(SW_SHOW);
    } else {
        ok->ShowWindow(SW_SHOW);
    }
}
