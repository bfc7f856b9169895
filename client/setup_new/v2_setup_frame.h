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
#include "setup_tree_frame.h"
#include "v2_pages.h"
#include "v2_setup_core.h"
#include "v2_stream_page.h"

class CDlgDvrCfgNewV2 : public CSetupTreeFrame {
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

    CString m_strTitle;  // "group--page" of the selected item

    CDialog* PageObject(vistrel::newsetup::V2Page page);
    // The facts the tree is built from.
    vistrel::newsetup::V2TreeFacts ReadTreeFacts() const;
    void ShowCfgStatus(int direction, int result) override;

    BOOL OnInitDialog() override;

    afx_msg void OnSelchangedTree(NMHDR* pNMHDR, LRESULT* pResult);

protected:
    DECLARE_MESSAGE_MAP()
    // The upgrade page answers neither request; its buttons stay hidden.
    bool PageTakesRequests(const CDialog* page) const override { return !m_bPageHidden && page != &m_pageUpgrade; }
    bool HasPreview(const CDialog* page) const override;
    CDlgDvrsetupNewUpgrade& UpgradePage() override { return m_pageUpgrade; }

private:
    void BuildTree();
    void CreatePageWindow(CDialog* page);
    void SwitchPage(HTREEITEM item);
    bool m_bPageHidden = false;  // an item without a page is selected
};
