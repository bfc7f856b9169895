// The newer setup frame's alarm pages with one small record each: sensor alarm
// (0x801 per alarm input), alarm output (0xC01 per output: delay and name) and
// the buzzer (0xC03, device-wide). The frame owns the objects and gives each its
// device before creating the window; the pages run on the user-interface thread
// and report through PostCfgResult (new_setup_frame_base.h). Subclasses reach
// every routine and member.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_new_res.h"
#include "small_controls.h"
#include "vistrel/devcfg/newer_records.h"

class CDlgDvrsetupNewAlarmSensorBase : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewAlarmSensorBase)
public:
    enum { IDD = IDD_NEW_ALARM_SENSOR };
    CDlgDvrsetupNewAlarmSensorBase() : CNewSetupPage(IDD) {}

    CComboBox m_comboInput, m_comboEnable, m_comboType, m_comboDelay;
    vistrel::devcfg::NewSensorCfg m_cfg{};
    vistrel::devcfg::NewSensorCfg m_shadow{};

    int LoadSensorCfg();
    void ShowSensorCfg();
    void ReadSensorControls();
    bool IsSensorChanged() const;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeInput();
    afx_msg void OnSelchangeEnable();
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrsetupNewAlarmOutBase : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewAlarmOutBase)
public:
    enum { IDD = IDD_NEW_ALARM_OUT };
    CDlgDvrsetupNewAlarmOutBase() : CNewSetupPage(IDD) {}

    CComboBox m_comboOutput;
    CQdEdit m_editName;
    CComboBox m_comboDelay;
    vistrel::devcfg::NewAlarmOutCfg m_cfg{};
    vistrel::devcfg::NewAlarmOutCfg m_shadow{};

    int LoadAlarmOutCfg();
    void ShowAlarmOutCfg();
    void ReadAlarmOutControls();
    bool IsAlarmOutChanged() const;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeOutput();
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrsetupNewAlarmOutVoice : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewAlarmOutVoice)
public:
    enum { IDD = IDD_NEW_ALARM_OUT_VOICE };
    CDlgDvrsetupNewAlarmOutVoice() : CNewSetupPage(IDD) {}

    CComboBox m_comboEnable, m_comboDelay;
    vistrel::devcfg::NewBuzzerCfg m_cfg{};
    vistrel::devcfg::NewBuzzerCfg m_shadow{};

    int LoadBuzzerCfg();
    void ShowBuzzerCfg();
    void ReadBuzzerControls();
    bool IsBuzzerChanged() const;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeBuzzerEnable();
    DECLARE_MESSAGE_MAP()
};

// Fills a delay combo with the offered delays, entry 0 selected.
void FillAlarmDelays(CComboBox& combo);
// Selects the stored delay's entry; none for 65535 or an unlisted value.
void ShowAlarmDelay(CComboBox& combo, uint32_t seconds);
// The chosen entry's delay, or the value read when nothing is chosen.
uint16_t ReadAlarmDelay(const CComboBox& combo, uint16_t read);
