// CDlgDvrCfgNewV2: the modal setup frame of a DevType 2 device whose version
// text is "2.6.25". The dispatcher sets the device record and the model facts
// and runs it between DVR_EnterDVRConfig and DVR_ExitDVRConfig. The frame holds
// its page objects by value, builds a two-level tree (BuildV2Tree) from the
// device user's group, the time mode and the model, creates a page's window
// when it is first shown and drives the shown page with WM_CFG_REFRESH /
// WM_CFG_SAVE; it makes no configuration call itself. Network tests and the NTP
// synchronisation run on the job threads of new_setup_jobs.h, which only post
// WM_CFG_TEST_RESULT to the frame's window. User-interface thread.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include "device_model.h"
#include "new_setup_jobs.h"
#include "setup_new_res.h"
#include "v2_pages.h"
#include "v2_setup_core.h"
#include "v2_stream_page.h"

class CDlgDvrCfgNewV2 : public CNewSetupFrame {
    DECLARE_DYNAMIC(CDlgDvrCfgNewV2)
public:
    enum { IDD = IDD_V2_SETUP_FRAME };
    CDlgDvrCfgNewV2();
    ~CDlgDvrCfgNewV2() override;

    CDlgDvrCfgPageDevInfo m_pageDevInfo;
    CDlgDvrCfgPageUser m_pageUser;
    CDlgDvrCfgPageDateTime m_pageDateTime;
    CDlgDvrCfgPageDST m_pageDst;
    CDlgCfgPageLive m_pageLive;
    CDlgDvrCfgPageliveShelter m_pageShelter;
    CDlgDvrCfgPagePtz m_pagePtz;
    CDlgDvrCfgPageScheduleRecord m_pageScheduleRecord;
    CDlgDvrCfgPageRecordAdvance m_pageRecordAdvance;
    CDlgDvrCfgPageAlarmMotion m_pageMotion;
    CDlgDvrCfgPageAlarmPublicManage m_pageLink2;
    CDlgDvrCfgPageAlarmPublicTrigger m_pageTrigger2;
    CDlgDvrCfgPageAlarmSensor m_pageSensor;
    CDlgDvrCfgPageAlarmPublicManage m_pageLink0;
    CDlgDvrCfgPageAlarmPublicTrigger m_pageTrigger0;
    CDlgDvrCfgPageAlarmOut m_pageAlarmOut;
    CDlgDvrCfgPageNetwork m_pageNetwork;
    CDlgDvrCfgPageUpgrade m_pageUpgrade;
    CDlgDvrCfgPageRecordCodeStream m_pageRecordStream;  // shown by no item

    HICON m_hIcon = nullptr;
    HTREEITEM m_hCurItem = nullptr;  // item of the shown page
    CString m_strTitle;              // "group--page" of the selected item
    CButton m_btnRefresh;
    CButton m_btnSet;
    CTreeCtrl m_treePages;
    int m_bSensorAlarms = 0;

    CDialog* PageObject(vistrel::newsetup::V2Page page);
    CDialog* PageOfItem(HTREEITEM item) const;
    CDialog* CurrentPage() const { return PageOfItem(m_hCurItem); }
    // The facts the tree is built from.
    vistrel::newsetup::V2TreeFacts ReadTreeFacts() const;
    void ShowCfgStatus(int direction, int result) override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;

    afx_msg void OnSelchangedTree(NMHDR* pNMHDR, LRESULT* pResult);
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

private:
    void BuildTree();
    CString ItemTitle(HTREEITEM item) const;
    void CreatePageWindow(CDialog* page);
    void SwitchPage(HTREEITEM item);
    void AskPage(UINT message, int direction);
    void EnableWhileTesting(BOOL enable);
    CRect m_rcPageArea;
    bool m_bPageHidden = false;  // an item without a page is selected
};
