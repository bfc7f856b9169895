// The strip across the top of the main window: the four page buttons, local
// settings, lock, and the window buttons of the caption-less frame; it paints its
// background, the logo and the version text.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include <vector>

#include "png_button.h"

#define IDD_MAIN_TOOLBAR 130
#define IDC_BTN_PREVIEW 3
#define IDC_BTN_REMOTEPLAY 4
#define IDC_BTN_LOCALPLAY 1000
#define IDC_BTN_MAP 1001
#define IDC_BTN_SETUP 1002
#define IDC_BTN_LOCK 1003
#define IDC_BTN_MIN 1509
#define IDC_BTN_RESTORE 1510
#define IDC_BTN_CLOSE 1511

class CMainFrame;

class CMainToolBarDlg : public CDialog {
    DECLARE_DYNAMIC(CMainToolBarDlg)
public:
    CMainToolBarDlg() : CDialog(IDD_MAIN_TOOLBAR) {}
    ~CMainToolBarDlg() override;

    int m_bLocked = 0;
    CPngButton m_btnPreview, m_btnRemotePlay, m_btnLocalPlay, m_btnMap, m_btnSetup, m_btnLock, m_btnMin,
        m_btnRestore, m_btnClose;
    Gdiplus::Image* m_pBkImage = nullptr;
    Gdiplus::Image* m_pLogoImage = nullptr;
    int m_nCurPage = 0;
    int m_bMaximized = 1;

    void SetCurrentPageButton(int page);
    void Lock();
    void Unlock();
    CPngButton* PageButton(int page);

    void HidePagesExcept(int page);
    afx_msg void OnBtnPreview();
    afx_msg void OnBtnRemotePlay();
    afx_msg void OnBtnLocalPlay();
    afx_msg void OnBtnMap();
    afx_msg void OnBtnSetup();
    afx_msg void OnBtnLock();
    afx_msg void OnBtnMin();
    afx_msg void OnBtnRestore();
    afx_msg void OnBtnClose();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    CMainFrame* Frame() const;
    void HoldForLock();
    void ReleaseFromLock();
    std::vector<HWND> m_lockHeld;  // what the lock disabled, enabled again at the unlock
    void SetLook(CPngButton& button, bool current);
};
