// DlgConfigMain (dialog 1002): the plug-in's modal window. A tree of pages on
// the left (tree 1000), the selected page in the page area, a title band with
// "<title>--<page>" and the Exit button. Watches the connection with timer
// 1000 and closes when the device is offline, once no box or dialog of its own
// is open. Owns its nodes and pages.
// Runs on the export's caller's thread; owner (may be null) is disabled while it runs.
#pragma once
#include <windows.h>

#include <vector>

#include "afxcmn.h"
#include "afxwin.h"
#include "dremlib.h"

class DlgPageBase;

struct PageTreeNode {
    CString name;                 // translated item name
    DlgPageBase* page = nullptr;  // none for a group item
    HTREEITEM item = nullptr;
    int image = 16;
};

class DlgConfigMain : public CDialog {
public:
    DlgConfigMain(CWnd* owner, int instance, int loginId, LPCWSTR userName, LPCWSTR title, int language, int flag);
    ~DlgConfigMain() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    static constexpr UINT_PTR kOnlineTimer = 1000;
    // The window of the running call, from its initialisation on; null when none.
    static HWND Running();

protected:
    afx_msg void OnPageSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnExit();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    void CreateTreeImages();
    void LayoutMainWindow();
    void BuildPageTree();
    PageTreeNode* AddPageNode(PageTreeNode* parent, LPCWSTR builtInName, DlgPageBase* page);
    PageTreeNode* NodeOf(HTREEITEM item) const;

    CImageList m_images;
    int m_instance;
    int m_loginId;
    int m_language;
    CTreeCtrl m_tree;
    CRect m_pageArea;
    CRect m_titleBand;
    CString m_userName;
    CString m_windowTitle;
    CString m_currentPageName;
    DlgPageBase* m_currentPage = nullptr;
    std::vector<PageTreeNode*> m_nodes;
    ULONG_PTR m_gdiplusToken = 0;
};
