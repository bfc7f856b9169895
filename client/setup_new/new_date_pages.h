// The newer setup frame's clock pages: date and time (record 0x103: formats, time
// zone shown only, NTP switch and server, and a synchronise-now job) and daylight
// saving (record 0x104, by week or by date, its range checked before a write).
// The frame owns both objects and posts WM_CFG_REFRESH / WM_CFG_SAVE to the shown
// one; everything runs on the user-interface thread except the NTP job, which
// gets a request block the frame's thread frees. Subclasses reach every routine
// and member.
#pragma once
#include <afxwin.h>

#include <array>

#include "device_model.h"
#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_new_res.h"
#include "vistrel/devcfg/newer_records.h"

class CDlgDvrsetupNewDeviceDate : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewDeviceDate)
public:
    enum { IDD = IDD_NEW_DEVICE_DATE };
    CDlgDvrsetupNewDeviceDate();

    CComboBox m_comboDateFormat, m_comboTimeFormat, m_comboTimeZone, m_comboNtp;
    CButton m_btnSyncNow;
    vistrel::devcfg::NewDateTimeCfg m_cfg{};     // working copy
    vistrel::devcfg::NewDateTimeCfg m_shadow{};  // last state known to be on the device
    CString m_strTimeZones[vistrel::devcfg::kTimeZones];
    CComboBox m_comboSpare;  // bound only
    CEdit m_editNtpServer;

    // Zero the working copy and read 0x103; on success shadow = working copy. Nonzero on success.
    int LoadDateTimeCfg();
    // Controls from the working copy; a stored value without an entry shows no selection.
    void ShowDateTimeCfg();
    // Working copy from the controls; a combo without a selection keeps the value read.
    void ReadDateTimeCfg();
    bool IsDateTimeCfgChanged();
    // Server edit and synchronise button follow the NTP switch.
    void EnableNtpControls();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeNtpEnable();
    afx_msg void OnSyncNow();
    afx_msg void OnSelchangeTimeZone() {}
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrsetupNewDeviceDaylight : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewDeviceDaylight)
public:
    enum { IDD = IDD_NEW_DEVICE_DAYLIGHT };
    CDlgDvrsetupNewDeviceDaylight() : CNewSetupPage(IDD) {}

    CComboBox m_comboEnable, m_comboOffset, m_comboMode;
    // By week: month, week of the month, weekday, hour, minute, second of start and end.
    CComboBox m_comboWeekStartMonth, m_comboWeekStartWeek, m_comboWeekStartDay;
    CComboBox m_comboWeekStartHour, m_comboWeekStartMin, m_comboWeekStartSec;
    CComboBox m_comboWeekEndMonth, m_comboWeekEndWeek, m_comboWeekEndDay;
    CComboBox m_comboWeekEndHour, m_comboWeekEndMin, m_comboWeekEndSec;
    // By date: start time, month, day; end time, month, day.
    CComboBox m_comboDateStartHour, m_comboDateStartMin, m_comboDateStartSec;
    CComboBox m_comboDateStartMonth, m_comboDateStartDay;
    CComboBox m_comboDateEndHour, m_comboDateEndMin, m_comboDateEndSec;
    CComboBox m_comboDateEndMonth, m_comboDateEndDay;
    vistrel::devcfg::NewDstCfg m_cfg{};
    vistrel::devcfg::NewDstCfg m_shadow{};

    // Zero the working copy and read 0x104; on success shadow = working copy. Nonzero on success.
    int LoadDstCfg();
    void ShowDstCfg();
    void ReadDstCfg();
    bool IsDstCfgChanged();
    // 1 when the shown period of the mode (0 by week, 1 by date) starts before it
    // ends, else 0 (the flow reports the refusal).
    int CheckDstRange(int mode);
    // The months and times of one set from the record: 0 by week, 1 by date (and its days).
    void SyncDstModeControls(int set);
    // The chosen mode's controls enabled, the other mode's disabled.
    void EnableDstModeControls();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    struct Binding {
        int id;
        CComboBox* combo;
    };
    // The 25 combos with their controls, in member order.
    std::array<Binding, 25> Bindings();
    // The day list of a month (none outside 0-11), then the day selected (day 0 or
    // one past the list: none).
    static void FillDays(CComboBox& days, uint32_t month, uint32_t day);
    // Its check: a switched-on period must start before it ends; a refused one
    // is neither read nor sent.
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeDstMode();
    afx_msg void OnSelchangeStartMonth();
    afx_msg void OnSelchangeEndMonth();
    DECLARE_MESSAGE_MAP()
};
