// CSetupTreeFrame: what the New and the V2 setup frames share around their page
// tree: the tree, the Refresh and Set buttons, the status line and the area the
// shown page fills; asking the shown page to read or write, locking the frame
// while a network test or NTP synchronisation runs, and closing. A frame passes
// its control ids, keeps its page objects and tree building, and names the pages
// with a live preview and its upgrade page. User-interface thread.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include "new_setup_frame_base.h"
#include "new_setup_jobs.h"
#include "new_upgrade_page.h"

class CSetupTreeFrame : public CNewSetupFrame {
    DECLARE_DYNAMIC(CSetupTreeFrame)
public:
    struct ControlIds {
        UINT tree, refresh, set, title, area, status;
    };
    CSetupTreeFrame(UINT idd, const ControlIds& ids) : CNewSetupFrame(idd), m_ids(ids) {}

    HICON m_hIcon = nullptr;
    HTREEITEM m_hCurItem = nullptr;  // item of the shown page
    CButton m_btnRefresh;
    CButton m_btnSet;
    CTreeCtrl m_treePages;
    int m_bSensorAlarms = 0;

    // The page an item shows (its item data), or null.
    CDialog* PageOfItem(HTREEITEM item) const;
    CDialog* CurrentPage() const { return PageOfItem(m_hCurItem); }

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    afx_msg void OnRefresh();
    afx_msg void OnSet();
    afx_msg LRESULT OnCfgResult(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCfgUpgraded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCfgTestStarted(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCfgTestResult(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCfgNtpSync(WPARAM wParam, LPARAM lParam);
    afx_msg void OnClose();

protected:
    DECLARE_MESSAGE_MAP()

    // Icon, window and button texts, and the page area from its frame control.
    void InitFrame();
    // "branch--page" of an item; a branch is titled with its first child.
    CString ItemTitle(HTREEITEM item) const;
    // Leaving the shown page for the next one: the shown page hidden (its preview
    // stopped), buttons and status shown unless the next is the upgrade page, the
    // item expanded.
    void LeavePage(CDialog* shown, CDialog* next, HTREEITEM item);
    // Creates the page's window and fits it into the page area.
    void CreateInPageArea(CDialog* page);
    // Posts a page message to the shown page; status in progress, buttons disabled.
    void AskPage(UINT message, int direction);
    void EnableWhileTesting(BOOL enable);

    // Whether the shown page answers Refresh and Set.
    virtual bool PageTakesRequests(const CDialog* /*page*/) const { return true; }
    // The pages that run a live preview, stopped when they are hidden or the frame closes.
    virtual bool HasPreview(const CDialog* page) const = 0;
    virtual CDlgDvrsetupNewUpgrade& UpgradePage() = 0;

    const ControlIds m_ids;
    CRect m_rcPageArea;
};
