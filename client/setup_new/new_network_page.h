// The newer setup's network page (record 0x601: fixed address, DHCP, PPPoE or a
// 3G modem, with an address test) and its V2 form, which also edits the HTTP
// and server ports (0x602). The frame (New or V2) owns the objects, creates the
// window as its child and drives it with WM_CFG_REFRESH / WM_CFG_SAVE; the page
// calls the device through the frame's record and reports through the frame's
// status routine. User-interface thread; the address test runs on a job thread
// with a block the page hands over (new_setup_jobs.h).
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_new_net_res.h"
#include "setup_new_res.h"
#include "small_controls.h"
#include "vistrel/devcfg/newer_net_records.h"
#include "vistrel/devcfg/newer_records.h"

class CDlgDvrsetupNewNetBase : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewNetBase)
public:
    enum { IDD = IDD_NEW_NET_BASE };
    enum NetType { kStatic = 0, kDhcp = 1, kPppoe = 2, k3g = 3 };
    CDlgDvrsetupNewNetBase() : CNewSetupPage(IDD) {}

    CComboBox m_comboType;
    CComboBox m_combo3gType;
    CIPAddressCtrl m_ipAddress, m_ipMask, m_ipGateway, m_ipDns1, m_ipDns2;
    CQdEdit m_editUser, m_editPassword, m_editDial, m_editApn;
    CQdEdit m_editHttpPort, m_editServerPort;  // shown by the V2 form only

    vistrel::devcfg::NewNetCfg m_cfg{};     // working copy
    vistrel::devcfg::NewNetCfg m_shadow{};  // last read from or written to the device

    // Read 0x601; success: working copy = shadow = the read, failure: both as they were. Nonzero on success.
    virtual int LoadRecord();
    void ShowTypeRows(int type);
    void LayoutTypeRows(int type);
    void FillTypeControls(int type);
    // Controls into the working copy; false when a typed value is refused.
    virtual bool ReadControls();
    virtual bool IsChanged();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    virtual void ShowRecord();
    virtual int WriteRecord();
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeNetType();
    afx_msg void OnSelchange3gType();
    afx_msg void OnTest();
    DECLARE_MESSAGE_MAP()

private:
    void Show3gSet(uint32_t type);
};

class CDlgDvrCfgPageNetwork : public CDlgDvrsetupNewNetBase {
    DECLARE_DYNAMIC(CDlgDvrCfgPageNetwork)
public:
    vistrel::devcfg::NewNetPortCfg m_port{};
    vistrel::devcfg::NewNetPortCfg m_portShadow{};

    BOOL OnInitDialog() override;
    // Both records; a failed port read keeps the last ports known.
    int LoadRecord() override;
    bool ReadControls() override;
    bool IsChanged() override;

protected:
    void ShowRecord() override;
    int WriteRecord() override;
};
