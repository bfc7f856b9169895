// The pages under "Net parameter": "Local net" (wired adapters, ports,
// multicast, alarm host, PPPoE), "WIFI parameter", "3G parameter", "DDNS
// parameter" and "EMAIL parameter". Record mapping and checks are in
// zrremote/net_pages.h; these classes move values between it and the
// controls. Device-wide records (channel 0). Dialog thread only.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <memory>
#include <vector>

#include "remote_page.h"
#include "resource.h"
#include "vistrel/devcfg/classic_records.h"
#include "vistrel/devcfg/remote_records.h"
#include "zrremote/net_pages.h"

class CDlgNetParaMulti : public CRemotePage {
public:
    CDlgNetParaMulti();
    int RefreshPage() override { return RefreshPage(0); }
    // Reads the record and shows adapter a.
    int RefreshPage(int adapter);

    CComboBox m_cbAdapter, m_cbType, m_cbRoute;
    std::unique_ptr<vistrel::devcfg::RemoteNetCfg> m_Record;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnAdapter();
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    zrremote::NetView Taken();
    int m_nAdapter = 0;
};

class CDlgNetParaWifi : public CRemotePage {
public:
    CDlgNetParaWifi() : CRemotePage(IDD_NETPARA_WIFI) {}
    int RefreshPage() override;

    CListCtrl m_List;
    CComboBox m_cbEncryption;
    vistrel::devcfg::RemoteWifiCfg m_Record = {};
    vistrel::devcfg::RemoteWifiModeCfg m_Mode = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnListDblClk(NMHDR*, LRESULT* pResult);
    void OnEnable();
    void OnAddressing();
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    void Show(const zrremote::WifiView& v);
    zrremote::WifiView Taken();
    void EnableControls();
};

class CDlgNetPara3G : public CRemotePage {
public:
    CDlgNetPara3G() : CRemotePage(IDD_NETPARA_3G) {}
    int RefreshPage() override;

    CComboBox m_cbWorkMode, m_cbModem;
    vistrel::devcfg::Remote3gCfg m_Record = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnSet();
    DECLARE_MESSAGE_MAP()
};

class CDlgNetParaDDNS : public CRemotePage {
public:
    CDlgNetParaDDNS();
    int RefreshPage() override;

    CComboBox m_cbServer;
    std::unique_ptr<uint8_t[]> m_Providers;  // the provider list, kDdnsProviderListSize bytes
    std::unique_ptr<vistrel::devcfg::DdnsCfg> m_Record;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnEnable();
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    void EnableFields(bool on);
    zrremote::DdnsView Taken();
};

class CDlgNetParaEmail : public CRemotePage {
public:
    CDlgNetParaEmail() : CRemotePage(IDD_NETPARA_EMAIL) {}
    int RefreshPage() override;

    CComboBox m_cbInterval;
    vistrel::devcfg::RemoteEmailCfg m_Record = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnSet();
    DECLARE_MESSAGE_MAP()
};
