// The newer setup frame's weekly schedule page: one class for the alarm-output,
// motion, sensor and three record schedules (its ScheduleKind picks the command),
// showing one day of one item as rows of minute ranges; and the small modal
// editor in which the user picks a range to add. The frame owns six page objects,
// sets the kind before any window exists and the device before it creates the
// window; everything runs on the user-interface thread. The page edits its record
// as the user marks spans, so a Set never reads it first. Subclasses reach every
// routine and member.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <vector>

#include "device_model.h"
#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_new_res.h"
#include "vistrel/devcfg/newer_records.h"

class CDlgDvrsetupNewScheduleCfg : public CDialog {
    DECLARE_DYNAMIC(CDlgDvrsetupNewScheduleCfg)
public:
    enum { IDD = IDD_NEW_SCHEDULE_SPAN };
    CDlgDvrsetupNewScheduleCfg(CWnd* parent = nullptr) : CDialog(IDD, parent) {}

    int m_nStartHour = 0, m_nStartMinute = 0, m_nEndHour = 0, m_nEndMinute = 0;
    CComboBox m_comboStartHour, m_comboStartMinute, m_comboEndHour, m_comboEndMinute;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Keeps the dialog open with lang::kStartTimeMustNot when the start is later than the end.
    void OnOK() override;
};

class CDlgDvrsetupNewAlarmMotionSchedule : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewAlarmMotionSchedule)
public:
    enum { IDD = IDD_NEW_ALARM_SCHEDULE };
    CDlgDvrsetupNewAlarmMotionSchedule() : CNewSetupPage(IDD) {}
    void SetScheduleKind(int kind) { m_nScheduleKind = kind; }

    vistrel::devcfg::NewScheduleCfg m_cfg{};     // working copy
    vistrel::devcfg::NewScheduleCfg m_shadow{};  // last state known to be on the device
    CComboBox m_comboItem, m_comboDay, m_comboCopyTo;
    CListCtrl m_listSegments;
    int m_nSelectedRow = -1;
    int m_nScheduleKind = -1;                           // vistrel::devcfg::ScheduleKind
    std::vector<vistrel::newsetup::MinuteSpan> m_rows;  // the list's rows

    int GetScheduleCommand() const;
    // Reads the chosen item's record; on success shadow = working copy. Nonzero on success.
    int LoadSchedule();
    // The list from the shown day's masks; no row stays selected.
    void FillSegmentList();
    bool IsScheduleChanged() const;
    // Sets (or clears) the minutes from start to end, both included, in the shown
    // day, then refills the list.
    void MarkSegment(int startHour, int startMinute, int endHour, int endMinute, bool on);
    // Copies the shown day to the apply-to day, or to the six others for the whole week.
    void CopyDay(int source, int target);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    // Without a successful read of the shown item a Set sends nothing and reads
    // nothing: it reports a write failure.
    vistrel::devcfg::FlowRules Rules() const override;
    afx_msg void OnSelchangeItem();
    afx_msg void OnSelchangeDay();
    afx_msg void OnCopyDay();
    afx_msg void OnAddSegment();
    afx_msg void OnDeleteSegment();
    afx_msg void OnItemchangedSegmentList(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()
};
