/*
 * Shows the program's own modal message box, which grows to fit its text and offers OK alone or OK
 * with Cancel. Opening it fills in the texts, then sizes the box, then places the buttons; that
 * order matters because the buttons are placed from where the sizing left OK. Database errors can
 * be routed to the same box.
 */
#include "dialogs.h"

#include <algorithm>

#include "client_db.h"
#include "lang_ids.h"
#include "vistrel_app.h"

int ShowMessageBox(LPCWSTR text, LPCWSTR caption, UINT style) {
    CQDMsgBox box(text, caption, style);
    return int(box.DoModal());
}

// Code that runs a statement, such as CDlgRegist::OnOK, relies on the sink to show the error and
// just returns.
void UseMessageBoxForDbErrors() {
    SetDbErrorSink([](const CString& message) { ShowMessageBox(message, nullptr, 0); }, true);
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
    FitText();
    ArrangeButtons();
    return TRUE;
}

// Grows the text control, the buttons' positions and the frame by the same amounts; it does not
// shrink anything.
void CQDMsgBox::FitText() {
    CWnd* text = GetDlgItem(IDC_MSGBOX_TEXT);
    if (!text) return;
    CRect box;
    text->GetWindowRect(&box);
    ScreenToClient(&box);
    CClientDC dc(text);
    // Without the control's own font the text would be measured in the DC's default one and the
    // size would not fit.
    CFont* old = dc.SelectObject(text->GetFont());
    // The text wrapped at words in a width; a word wider than it (a path) widens the result.
    auto measure = [&](int width) {
        // DT_CALCRECT only adjusts the rectangle and draws nothing.
        CRect r(0, 0, width, 0);
        ::DrawTextW(dc.m_hDC, m_strText, m_strText.GetLength(), &r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
        return r;
    };
    const int widest = ::GetSystemMetrics(SM_CXSCREEN) * 2 / 3;
    CRect need = measure(box.Width());
    // With a line height of 16 and an average width of 7, text taller than 96 pixels is measured
    // again at 252 wide, unless the box is already wider or the screen limit is smaller.
    TEXTMETRIC tm = {};
    dc.GetTextMetrics(&tm);
    // A long message (a path with what to do) reads better in wider lines than in a tall column.
    if (need.Height() > 6 * tm.tmHeight)
        need = measure(std::max(int(box.Width()), std::min(widest, int(36 * tm.tmAveCharWidth))));
    if (need.Width() > box.Width()) need = measure(std::min(widest, int(need.Width())));
    dc.SelectObject(old);
    const int dx = std::max(0, std::min(widest, int(need.Width())) - int(box.Width()));
    const int dy = std::max(0, int(need.Height()) - int(box.Height()));
    if (dx == 0 && dy == 0) return;
    text->SetWindowPos(nullptr, 0, 0, box.Width() + dx, box.Height() + dy, SWP_NOMOVE | SWP_NOZORDER);
    for (int id : {IDOK, IDCANCEL}) {
        if (CWnd* button = GetDlgItem(id)) {
            CRect r;
            button->GetWindowRect(&r);
            ScreenToClient(&r);
            // Half the extra width keeps the buttons centred: growth of 40 by 30 moves them 20
            // right and 30 down.
            button->SetWindowPos(nullptr, r.left + dx / 2, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    CRect frame;
    GetWindowRect(&frame);
    SetWindowPos(nullptr, 0, 0, frame.Width() + dx, frame.Height() + dy, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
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
    // The whole style value is compared, not single bits, so other combinations show OK alone.
    if (m_nStyle == MB_OKCANCEL || m_nStyle == (MB_OKCANCEL | MB_ICONQUESTION)) {
        CRect left = rc, right = rc;
        // Both buttons take OK's size. With OK at 120, they end up at 70 and 170.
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
