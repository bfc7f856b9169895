// CRemoteConfigDlg: the modal frame of the configuration dialog: the page
// tree on the left, the 21 pages (child dialogs) on the right, page switching
// by the point under the cursor, and the closing steps. Runs on the thread of
// ZR_ParamConfig; g_pRemoteConfigDlg points to it while it runs.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <cstdint>

#include "alarm_pages_dlg.h"
#include "area_pages_dlg.h"
#include "channel_pages_dlg.h"
#include "device_pages_dlg.h"
#include "net_pages_dlg.h"
#include "remote_page.h"
#include "resource.h"
#include "user_pages_dlg.h"

class CRemoteConfigDlg : public CDialog {
public:
    explicit CRemoteConfigDlg(CWnd* pOwner);
    ~CRemoteConfigDlg() override;

    CTreeCtrl m_PageTree;
    int m_nCurrentPage = 0;
    LONG m_lLoginId = -1;

    // Pages in member order (constructed in this order, destroyed in reverse).
    CDlgDevParaDevInfo m_DevInfo;
    CDlgDevParaSysInfo m_SysInfo;
    CDlgDevParaDSTPara m_Dst;
    CDlgNetParaMulti m_NetMulti;
    CDlgNetParaWifi m_NetWifi;
    CDlgNetPara3G m_Net3G;
    CDlgNetParaDDNS m_NetDdns;
    CDlgNetParaEmail m_NetEmail;
    CDlgChanParaDisplay m_ChanDisplay;
    CDlgChanParaVideo m_ChanVideo;
    CDlgChanParaRecord m_ChanRecord;
    CDlgChanParaMD m_ChanMd;
    CDlgChanParaVL m_ChanVl;
    CDlgChanParaTamperingAlarm m_ChanTamper;
    CDlgChanParaHA m_ChanMask;
    CDlgUserPara m_User;
    CDlgUserParaOnline m_UserOnline;
    CDlgExceptionAlarmAlarmInput m_AlarmIn;
    CDlgExceptionAlarmAlarmOutput m_AlarmOut;
    CDlgExceptionAlarmException m_Exception;
    CDlgDiskManagementDiskPara m_Disk;

    LONG m_nSdkInstance = 0;
    uint8_t m_DeviceInfo[80] = {};

    // The page object of a page number (11..61); null when none.
    CRemotePage* PageOf(int number);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose();
    void OnTreeClick(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    CRemotePage* Pages(int memberIndex);
    void ShowPage(int number);
    void Closing();
};
