// The pages under "Device parameter": device information (name, number, type,
// counts, loop record, serial number; name, number and loop written back),
// system information (versions and build dates) and the daylight-saving rule.
// Record mapping is in zrremote/device_pages.h; these classes move values
// between it and the controls. Dialog thread only.
#pragma once
#include <afxwin.h>

#include "remote_page.h"
#include "resource.h"
#include "vistrel/devcfg/classic_records.h"
#include "vistrel/devcfg/remote_records.h"

class CDlgDevParaDevInfo : public CRemotePage {
public:
    CDlgDevParaDevInfo() : CRemotePage(IDD_DEVPARA_DEVINFO) {}
    int RefreshPage() override;

    CString m_strName, m_strNumber, m_strStartChannel, m_strChannels, m_strAlarmIns, m_strAlarmOuts, m_strDisks,
        m_strSerial;
    CComboBox m_cbType, m_cbLoopRecord;
    vistrel::devcfg::RemoteDeviceCfg m_Record = {};

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    int m_nTypePosition = -1;  // kept between showings
};

class CDlgDevParaSysInfo : public CRemotePage {
public:
    CDlgDevParaSysInfo() : CRemotePage(IDD_DEVPARA_SYSINFO) {}
    int RefreshPage() override;

    CString m_strSoftware, m_strSoftwareDate, m_strDsp, m_strDspDate, m_strHardware, m_strPanel;
    vistrel::devcfg::RemoteDeviceCfg m_Record = {};

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CDlgDevParaDSTPara : public CRemotePage {
public:
    CDlgDevParaDSTPara() : CRemotePage(IDD_DEVPARA_DST) {}
    int RefreshPage() override;

    int m_bEnable = 0;
    CComboBox m_cbStartMonth, m_cbStartWeek, m_cbStartWeekday, m_cbStartHour;
    CComboBox m_cbEndMonth, m_cbEndWeek, m_cbEndWeekday, m_cbEndHour, m_cbOffset;
    vistrel::devcfg::DstCfg m_Record = {};

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnEnableDst();
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    void EnableRule(BOOL enable);
};
