// The V2 frame's pages over the newer device pages. Each keeps its base page's
// dialog, controls and editing; the subclasses change which rows show, and for
// device information, date and time, channel name, privacy masks and alarm
// output which records go together. The pages use the device the frame gave them
// and report through PostCfgResult (new_setup_frame_base.h). A page with
// nothing of its own (the recording schedule, the alarm trigger) is its base page
// under the V2 name. The frame owns the objects; everything runs on the
// user-interface thread.
#pragma once
#include <afxwin.h>

#include "new_alarm_pages.h"
#include "new_date_pages.h"
#include "new_device_pages.h"
#include "new_link_pages.h"
#include "new_live_pages.h"
#include "new_network_page.h"
#include "new_ptz_page.h"
#include "new_record_pages.h"
#include "new_user_page.h"
#include "new_schedule_page.h"
#include "new_upgrade_page.h"

class CDlgDvrCfgPageDevInfo : public CDlgDvrsetupNewDeviceInfo {
    DECLARE_DYNAMIC(CDlgDvrCfgPageDevInfo)
public:
    vistrel::devcfg::NewVideoSystemCfg m_video{};        // only the standard is edited
    vistrel::devcfg::NewVideoSystemCfg m_videoShadow{};
    BOOL OnInitDialog() override;

protected:
    bool m_bDeviceChanged = false;
    bool m_bStandardChanged = false;
    vistrel::newsetup::PageSteps Steps() override;
};

// The device keeps the NTP server name in UTF-8 here.
class CDlgDvrCfgPageDateTime : public CDlgDvrsetupNewDeviceDate {
    DECLARE_DYNAMIC(CDlgDvrCfgPageDateTime)
protected:
    vistrel::newsetup::PageSteps Steps() override;
};

class CDlgDvrCfgPageDST : public CDlgDvrsetupNewDeviceDaylight {
    DECLARE_DYNAMIC(CDlgDvrCfgPageDST)
};

// Channel name (0x301) with the on-screen name switch of the OSD record (0x303).
class CDlgCfgPageLive : public CDlgDvrsetupNewLiveBase {
    DECLARE_DYNAMIC(CDlgCfgPageLive)
public:
    vistrel::devcfg::NewOsdMaskCfg m_osd{}, m_osdShadow{};
    int SelectedChannel();

protected:
    vistrel::newsetup::PageSteps Steps() override;
};

class CDlgDvrCfgPageliveShelter : public CDlgDvrsetupNewLiveShelter {
    DECLARE_DYNAMIC(CDlgDvrCfgPageliveShelter)
public:
    int SelectedChannel();

protected:
    vistrel::newsetup::PageSteps Steps() override;
};

class CDlgDvrCfgPageScheduleRecord : public CDlgDvrsetupNewAlarmMotionSchedule {
    DECLARE_DYNAMIC(CDlgDvrCfgPageScheduleRecord)
};

// Buzzer (0xC03) and the schedule of alarm output 0 (0xC02) behind one box.
class CDlgDvrCfgPageAlarmOut : public CDlgDvrsetupNewAlarmOutVoice {
    DECLARE_DYNAMIC(CDlgDvrCfgPageAlarmOut)
public:
    vistrel::devcfg::NewScheduleCfg m_schedule{}, m_scheduleShadow{};
    CButton m_checkOutput;
    BOOL m_bShownBox = FALSE;  // the box as filled from the device
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
};

class CDlgDvrCfgPageAlarmMotion : public CDlgDvrsetupNewAlarmMotionBase {
    DECLARE_DYNAMIC(CDlgDvrCfgPageAlarmMotion)
public:
    BOOL OnInitDialog() override;
};

class CDlgDvrCfgPageAlarmSensor : public CDlgDvrsetupNewAlarmSensorBase {
    DECLARE_DYNAMIC(CDlgDvrCfgPageAlarmSensor)
public:
    BOOL OnInitDialog() override;
};

class CDlgDvrCfgPageAlarmPublicManage : public CDlgDvrsetupNewAlarmPublicManage {
    DECLARE_DYNAMIC(CDlgDvrCfgPageAlarmPublicManage)
public:
    BOOL OnInitDialog() override;
};

class CDlgDvrCfgPageAlarmPublicTrigger : public CDlgDvrsetupNewAlarmPublicTrigger {
    DECLARE_DYNAMIC(CDlgDvrCfgPageAlarmPublicTrigger)
};

