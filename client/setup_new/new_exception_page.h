// The newer setup frame's exception alarm page: what the device does on a disk
// shortage (with its threshold), an IP conflict and a connection failure (buzzer,
// e-mail, alarm outputs 1-4); record 0xA05, device-wide. The frame owns the object
// and posts WM_CFG_REFRESH / WM_CFG_SAVE, which the page base runs through Steps();
// the page uses the device the frame gave it and the listed-model flag of its
// frame, runs on the user-interface thread and reports through PostCfgResult.
// Subclasses reach every routine and member.
#pragma once
#include <afxwin.h>

#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_new_res.h"
#include "vistrel/devcfg/newer_records.h"

class CDlgDvrsetupNewAlarmOtherAlarm : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewAlarmOtherAlarm)
public:
    enum { IDD = IDD_NEW_OTHER_ALARM };
    static constexpr int kOutputBoxes = 4;
    CDlgDvrsetupNewAlarmOtherAlarm() : CNewSetupPage(IDD) {}

    // One exception's boxes and its words in the record.
    struct Group {
        CButton buzzer, email;
        CButton outputs[kOutputBoxes];
    };
    CComboBox m_comboThreshold;
    vistrel::devcfg::NewExceptionAlarmCfg m_cfg{};
    vistrel::devcfg::NewExceptionAlarmCfg m_shadow{};
    Group m_disk, m_ipConflict, m_connection;

    int LoadExceptionAlarmCfg();
    void ShowExceptionAlarmCfg();
    void ReadExceptionAlarmControls();
    bool IsExceptionAlarmChanged() const;
    // The threshold of the chosen entry; a value without an entry stays as read
    // while the last entry is shown.
    uint32_t ChosenThreshold() const;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeDiskThreshold();
    DECLARE_MESSAGE_MAP()
};
