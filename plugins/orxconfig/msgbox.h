// The plug-in's message box (dialog 1138): the text in static 1617, OK and
// Cancel named through TranslateText; styles 1 and 33 show both buttons, any
// other style OK alone. An empty caption shows the plug-in's name. Modal on
// the caller's thread.
#pragma once
#include "afxwin.h"

class CQDMsgBox : public CDialog {
public:
    CQDMsgBox(LPCWSTR text, LPCWSTR caption, UINT style, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;

private:
    void ArrangeButtons();
    CString m_strText;
    CString m_strCaption;
    UINT m_nStyle;
};

// Shows the box; IDOK or IDCANCEL. While the plug-in's window runs, the box is owned
// by it, or by the dialog it runs now, which takes no clicks until the box is answered.
int ShowMessageBox(LPCWSTR text, LPCWSTR caption, UINT style);
