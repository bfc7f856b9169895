// The newer setup frame's alarm PTZ page: one PTZ action (none, preset, cruise,
// track) per camera channel for an alarm item; one object per alarm kind, which
// picks the command and the item list. Its rows are made when the window is
// created, one per channel up to 16. The frame owns the object and sets the kind;
// the page takes the device from its frame, runs on the user-interface thread
// and reports through the frame's status routine. Subclasses reach every routine
// and member.
#pragma once
#include <afxwin.h>

#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_new_res.h"
#include "vistrel/devcfg/newer_records.h"

class CDlgDvrsetupNewAlarmToPTZ : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewAlarmToPTZ)
public:
    enum { IDD = IDD_NEW_ALARM_PTZ };
    static constexpr int kRows = 16;
    static constexpr int kPresets = 128;
    CDlgDvrsetupNewAlarmToPTZ() : CNewSetupPage(IDD) {}
    void SetAlarmKind(int kind) { m_nAlarmKind = kind; }

    vistrel::devcfg::NewAlarmPtzCfg m_cfg{};
    vistrel::devcfg::NewAlarmPtzCfg m_shadow{};
    static const int s_nRowIds[kRows];
    CComboBox m_comboType[kRows], m_comboNumber[kRows];
    CComboBox m_comboItem;
    int m_nAlarmKind = -1;  // vistrel::devcfg::AlarmLinkKind
    int m_nRows = 0;        // rows made: the device's channels, at most 16

    int LoadAlarmPtzCfg();
    void ShowAlarmPtzCfg();
    // Rows with an empty number list are saved as no action; a list without a
    // choice keeps the row as read.
    void ReadAlarmPtzControls();
    bool IsAlarmPtzChanged() const;
    // The row's number list for its type: from the record (fromRecord) or for a
    // type the user just chose (the cruise entry only when the channel has one line).
    void UpdatePtzNumberList(int fromRecord, int row);
    // Motion alarm: the chosen channel's own row is set to no action and locked.
    void LockOwnChannelPtz();

    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangePtzType(UINT id);
    afx_msg void OnSelchangePtzItem();
    DECLARE_MESSAGE_MAP()
};
