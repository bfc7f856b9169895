// The live-preview page (dialog 131) and the parts of it that the main frame and
// its tool bar reach: the two panes, the wall with its tool bar, the device tree.
// The page's content comes later; these shells keep the calls and flags.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "toolstrip_button.h"

#define IDD_MAIN_PREVIEW 131

// A plain child pane of a page, painted in one colour.
class CPagePane : public CWnd {
public:
    BOOL CreatePane(CWnd* parent, UINT id, COLORREF colour);

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_colour = 0;
};

class CDlgPreDevice {
public:
    // Logs out the logged-in device shown by a tree item: alarm channel closed,
    // logged out, flag cleared, under g_csAlarmLogout.
    void LogoutDevice(HTREEITEM item);
};

class CDlgPreMngLeft : public CPagePane {
public:
    CDlgPreDevice m_dlgDevice;
};

class CDlgPreToolBar : public CPagePane {
public:
    // Event-list button: current look while the list is hidden.
    CToolStripButton m_btnEventList;
};

class CDlgPreVideoMng : public CPagePane {
public:
    int m_bFullScreen = 0;
    CDlgPreToolBar m_dlgToolBar;
    int m_nSuspended = 0;  // windows closed by SuspendAll and not yet reopened

    void SuspendAll();
    void ResumeAll();
};

class CDlgPreMngRight : public CPagePane {
public:
    int m_bShowEventList = 1;
    CDlgPreVideoMng m_dlgVideoMng;
};

class CMainPreviewDlg : public CDialog {
public:
    CMainPreviewDlg() : CDialog(IDD_MAIN_PREVIEW) {}
    CDlgPreMngLeft m_dlgLeft;
    CDlgPreMngRight m_dlgRight;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
