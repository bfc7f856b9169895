// Pages of the newer setup frame's network services: UPnP (record 0x606),
// DDNS (0x603), e-mail (0x605) and FTP (0x607), each with a Test that the
// device runs on the frame's network-test job. The frame owns the objects,
// creates their windows as its children and drives them with WM_CFG_REFRESH /
// WM_CFG_SAVE, gives them their device and shows what they report through
// PostCfgResult (new_setup_frame_base.h). A text the device sent and the
// user did not edit goes back as it was read; only typed text is cut to the
// page's limits. User-interface thread.
#pragma once
#include <afxwin.h>

#include <string>

#include "device_model.h"
#include "new_setup_core.h"
#include "new_setup_frame_base.h"
#include "new_setup_page.h"
#include "setup_new_net_res.h"
#include "setup_new_res.h"
#include "small_controls.h"
#include "vistrel/devcfg/newer_net_records.h"

class CDlgDvrsetupNewNetUpnp : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewNetUpnp)
public:
    enum { IDD = IDD_NEW_NET_UPNP };
    CDlgDvrsetupNewNetUpnp() : CNewSetupPage(IDD) {}

    CComboBox m_comboEnable;
    vistrel::devcfg::NewUpnpCfg m_cfg{}, m_shadow{};

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeEnable();
    afx_msg void OnTest();
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrsetupNewNetDDNS : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewNetDDNS)
public:
    enum { IDD = IDD_NEW_NET_DDNS };
    CDlgDvrsetupNewNetDDNS() : CNewSetupPage(IDD) {}

    CComboBox m_comboEnable, m_comboProvider, m_comboPeriod;
    CQdEdit m_editUser, m_editPassword, m_editHost, m_editEmail;
    vistrel::devcfg::NewDdnsCfg m_cfg{}, m_shadow{};
    std::wstring m_crcHost, m_macHost;  // from the device's MAC, when the window is created

    // The code of the chosen provider, -1 for none.
    int SelectedProvider() const;
    void ApplyEnableState();
    void ApplyProviderView();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    void FillControls();
    bool TakeControls();
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeEnable();
    afx_msg void OnSelchangeProvider();
    afx_msg void OnTest();
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrsetupNewNetEmail : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewNetEmail)
public:
    enum { IDD = IDD_NEW_NET_EMAIL };
    CDlgDvrsetupNewNetEmail() : CNewSetupPage(IDD) {}

    CQdEdit m_editServer, m_editPort, m_editSender, m_editPassword, m_editReceiver[3];
    CComboBox m_comboSsl, m_comboPictures, m_comboInterval;
    vistrel::devcfg::NewEmailCfg m_cfg{}, m_shadow{};

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    void FillControls();
    bool TakeControls();
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnTest();
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrsetupNewNetFtp : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewNetFtp)
public:
    enum { IDD = IDD_NEW_NET_FTP };
    CDlgDvrsetupNewNetFtp() : CNewSetupPage(IDD) {}

    CButton m_checkEnable, m_checkActive;
    CQdEdit m_editServer, m_editPort, m_editUser, m_editPassword, m_editDir;
    vistrel::devcfg::NewFtpCfg m_cfg{}, m_shadow{};

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    void FillControls();
    bool TakeControls();
    vistrel::newsetup::PageSteps Steps() override;
    // Every Save reads first, to compare with what the device holds now.
    vistrel::devcfg::FlowRules Rules() const override;
    afx_msg void OnTest();
    DECLARE_MESSAGE_MAP()
};
