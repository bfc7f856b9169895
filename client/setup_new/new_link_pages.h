// The newer setup frame's alarm linkage page (buzzer, full-screen channel, alarm
// outputs, e-mail) and trigger page (channels to snapshot and to record), one
// object per alarm kind (sensor, motion, camera alarm); the kind picks the
// commands and the item list. The frame owns the objects and sets kind, device
// and listed-model flag before creating the windows; the pages run on the
// user-interface thread and report through PostCfgResult.
// Subclasses reach every routine and member.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_new_res.h"
#include "vistrel/devcfg/newer_records.h"

class CDlgDvrsetupNewAlarmPublicManage : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewAlarmPublicManage)
public:
    enum { IDD = IDD_NEW_ALARM_LINKAGE };
    static constexpr int kOutputBoxes = 16;
    CDlgDvrsetupNewAlarmPublicManage() : CNewSetupPage(IDD) {}
    void SetAlarmKind(int kind) { m_nAlarmKind = kind; }
    void SetListedModel(int listed) { m_bListedModel = listed; }

    int m_nAlarmKind = -1;  // vistrel::devcfg::AlarmLinkKind
    CComboBox m_comboItem, m_comboBuzzer, m_comboFullScreen, m_comboEmail;
    vistrel::devcfg::NewAlarmLinkCfg m_cfg{};
    vistrel::devcfg::NewAlarmLinkCfg m_shadow{};
    static const int s_nOutputIds[kOutputBoxes];
    CButton m_btnFtp;                     // hidden; carries the FTP flag back as read
    int m_bListedModel = 0;

    // Output boxes shown: the device's alarm outputs, at most 16.
    int ShownOutputs() const;
    int LoadAlarmLinkCfg();
    void ShowAlarmLinkCfg();
    void ReadAlarmLinkControls();
    bool IsAlarmLinkChanged() const;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeItem();
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrsetupNewAlarmPublicTrigger : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewAlarmPublicTrigger)
public:
    enum { IDD = IDD_NEW_ALARM_TRIGGER };
    static constexpr int kBoxes = 16;
    CDlgDvrsetupNewAlarmPublicTrigger() : CNewSetupPage(IDD) {}
    void SetAlarmKind(int kind) { m_nAlarmKind = kind; }

    int m_nAlarmKind = -1;  // vistrel::devcfg::AlarmLinkKind
    CComboBox m_comboItem;
    vistrel::devcfg::NewAlarmTriggerCfg m_cfg{};
    vistrel::devcfg::NewAlarmTriggerCfg m_shadow{};
    CButton m_btnSnapshot[kBoxes];

    // Channels shown: the device's channels, at most 16.
    int ShownChannels() const;
    int LoadAlarmTriggerCfg();
    void ShowAlarmTriggerCfg();
    // Bits of the shown boxes from the controls; other bits, and for the camera
    // alarm the whole record row, stay as read.
    void ReadAlarmTriggerControls();
    bool IsAlarmTriggerChanged() const;
    // Camera alarm: the chosen channel's boxes disabled, the other shown ones enabled.
    void LockOwnChannel();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeTriggerItem();
    afx_msg void OnSnapshotCheck(UINT id);
    DECLARE_MESSAGE_MAP()
};
