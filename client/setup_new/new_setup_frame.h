// CDlgDvrsetupNewBase: the modal setup frame of a DevType 2 device. The device
// tree's dispatcher sets the device record and the model facts and runs it
// between DVR_EnterDVRConfig and DVR_ExitDVRConfig. The frame holds its 41 page
// objects, builds the page tree once from the device user's rights (rights copy
// of the device record) and the model, creates a page's window when it is first
// shown, and drives the shown page with WM_CFG_REFRESH / WM_CFG_SAVE; the pages
// make every device call with the device the frame gave them and report through
// PostCfgResult (WM_CFG_RESULT, shown by ShowCfgStatus; new_setup_frame_base.h).
// Network tests and the NTP synchronisation run on job threads that only post
// WM_CFG_TEST_RESULT back (new_setup_jobs.h). User-interface thread.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include "device_model.h"
#include "new_device_pages.h"
#include "new_live_pages.h"
#include "new_alarm_pages.h"
#include "new_alarm_ptz_page.h"
#include "new_date_pages.h"
#include "new_exception_page.h"
#include "new_link_pages.h"
#include "new_schedule_page.h"
#include "new_net_pages.h"
#include "new_ptz_page.h"
#include "new_record_pages.h"
#include "new_stream_pages.h"
#include "new_net_service_pages.h"
#include "new_network_page.h"
#include "new_upgrade_page.h"
#include "new_user_page.h"
#include "new_setup_core.h"
#include "new_setup_jobs.h"
#include "setup_new_res.h"
#include "setup_tree_frame.h"

class CDlgDvrsetupNewBase : public CSetupTreeFrame {
    DECLARE_DYNAMIC(CDlgDvrsetupNewBase)
public:
    enum { IDD = IDD_NEW_SETUP_FRAME };
    CDlgDvrsetupNewBase();
    ~CDlgDvrsetupNewBase() override;

    // Page objects, in the order of vistrel::newsetup::Page.
    CDlgDvrsetupNewDeviceVideoFormat m_dlgVideoFormat;
    CDlgDvrsetupNewDeviceInfo m_dlgDeviceInfo;
    CDlgDvrsetupNewDeviceDate m_dlgDate;
    CDlgDvrsetupNewDeviceDaylight m_dlgDaylight;
    CDlgDvrsetupNewLiveBase m_dlgLiveBase;
    CDlgDvrsetupNewLiveShelter m_dlgLiveShelter;
    CDlgDvrsetupNewRecordBase m_dlgRecordBase;
    CDlgDvrsetupNewRecordCodeStream m_dlgRecordStream;
    CDlgDvrsetupNewRecordOverlying m_dlgRecordOverlying;
    CDlgDvrsetupNewRecordRecycle m_dlgRecordRecycle;
    CDlgDvrsetupNewAlarmMotionSchedule m_dlgScheduleRecord3;
    CDlgDvrsetupNewAlarmMotionSchedule m_dlgScheduleRecord4;
    CDlgDvrsetupNewAlarmMotionSchedule m_dlgScheduleRecord5;
    CDlgDvrsetupNewAlarmSensorBase m_dlgSensorBase;
    CDlgDvrsetupNewAlarmPublicManage m_dlgSensorLinkage;
    CDlgDvrsetupNewAlarmPublicTrigger m_dlgSensorTrigger;
    CDlgDvrsetupNewAlarmMotionSchedule m_dlgSensorSchedule;
    CDlgDvrsetupNewAlarmToPTZ m_dlgMotionPtz;
    CDlgDvrsetupNewAlarmMotionBase m_dlgMotionBase;
    CDlgDvrsetupNewAlarmPublicManage m_dlgMotionLinkage;
    CDlgDvrsetupNewAlarmPublicTrigger m_dlgMotionTrigger;
    CDlgDvrsetupNewAlarmMotionSchedule m_dlgMotionSchedule;
    CDlgDvrsetupNewAlarmToPTZ m_dlgSensorPtz;
    CDlgDvrsetupNewAlarmPublicManage m_dlgThirdLinkage;
    CDlgDvrsetupNewAlarmPublicTrigger m_dlgThirdTrigger;
    CDlgDvrsetupNewAlarmToPTZ m_dlgThirdPtz;
    CDlgDvrsetupNewAlarmOutBase m_dlgAlarmOut;
    CDlgDvrsetupNewAlarmOutVoice m_dlgAlarmOutVoice;
    CDlgDvrsetupNewAlarmMotionSchedule m_dlgAlarmOutSchedule;
    CDlgDvrsetupNewAlarmOtherAlarm m_dlgOtherAlarm;
    CDlgDvrsetupNewNetBase m_dlgNetBase;
    CDlgDvrsetupNewNetAdvanced m_dlgNetAdvanced;
    CDlgDvrsetupNewNetCodeStream m_dlgNetStream;
    CDlgDvrsetupNewNetEmail m_dlgNetEmail;
    CDlgDvrsetupNewNetFtp m_dlgNetFtp;
    CDlgDvrsetupNewNetDDNS m_dlgNetDdns;
    CDlgDvrsetupNewUserBase m_dlgUserBase;
    CDlgDvrsetupNewPtz m_dlgPtz;
    CDlgDvrsetupNewUpgrade m_dlgUpgrade;
    CDlgDvrsetupNewBandwidthSpeed m_dlgBandwidth;
    CDlgDvrsetupNewNetUpnp m_dlgNetUpnp;

    CString m_strCurPage;  // "branch--page" of the shown item
    int m_bStreamModel = 0;

    // The page object of a number, or null.
    CDialog* PageObject(vistrel::newsetup::Page page);

    void SetStreamModelFlag();
    void CreatePageWindow(CDialog* page);
    void SwitchPage(HTREEITEM item);
    // The status line for a page's report (direction 1 read, 0 write, 2 check).
    void ShowCfgStatus(int direction, int result) override;
    // The facts the tree is built from: rights 1, 8, 9 of the device's rights copy,
    // model flags, UTC times, the TestNetSpeed setting.
    vistrel::newsetup::TreeFacts ReadTreeFacts() const;

    BOOL OnInitDialog() override;

    afx_msg void OnSelchangedTree(NMHDR* pNMHDR, LRESULT* pResult);

protected:
    DECLARE_MESSAGE_MAP()
    bool HasPreview(const CDialog* page) const override;
    CDlgDvrsetupNewUpgrade& UpgradePage() override { return m_dlgUpgrade; }

private:
    void BuildTree(const vistrel::newsetup::TreeFacts& facts);
};
