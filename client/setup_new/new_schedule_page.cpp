/*
 * Edits a weekly schedule as minute masks, one for each hour of each day, and shows one day of it
 * as rows of start and end times. Adding, deleting and copying change the working record at once,
 * and the list is rebuilt from its masks, so the record and not the list is the source of truth.
 * The span editor only collects two times and hands them back as plain numbers. A successful read
 * or write brings the shadow level with the working record, and the difference between them
 * decides whether there is something to send.
 */
#include "new_schedule_page.h"
#include "new_page_rules.h"

#include <cstring>

#include "client_seams.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_setup_jobs.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

namespace {

// The position is the day number used in the record, so Sunday is day 0; both day lists are filled
// in this order.
constexpr int kDayTexts[7] = {lang::kSunday,   lang::kMonday, lang::kTuesday, lang::kWednesday,
                              lang::kThursday, lang::kFriday, lang::kSaturday};

// Counts from 0 up to and including last, so the list index equals the number shown and OnOK can
// use GetCurSel as the hour or minute.
void AddNumbers(CComboBox& combo, int last) {
    for (int i = 0; i <= last; ++i) {
        CString t;
        t.Format(L"%d", i);
        combo.AddString(t);
    }
}

// Unpacks one day into 24 hour masks, the form DaySpans and MarkSpan work on; SetDayMasks is the
// way back. The day must be a valid index, which the callers check first.
void DayMasks(const NewScheduleCfg& cfg, int day, uint64_t (&hours)[24]) {
    for (int h = 0; h < 24; ++h) hours[h] = cfg.HourMinutes(size_t(day), size_t(h));
}
void SetDayMasks(NewScheduleCfg& cfg, int day, const uint64_t (&hours)[24]) {
    for (int h = 0; h < 24; ++h) cfg.SetHourMinutes(size_t(day), size_t(h), hours[h]);
}

}  // namespace

// ---- Time span editor

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewScheduleCfg, CDialog)

void CDlgDvrsetupNewScheduleCfg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_SPAN_START_HOUR, m_comboStartHour);
    DDX_Control(pDX, IDC_NEW_SPAN_START_MIN, m_comboStartMinute);
    DDX_Control(pDX, IDC_NEW_SPAN_END_HOUR, m_comboEndHour);
    DDX_Control(pDX, IDC_NEW_SPAN_END_MIN, m_comboEndMinute);
}

BOOL CDlgDvrsetupNewScheduleCfg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetLangString(lang::kAddDeviceUserPage));
    SetDlgItemText(IDC_NEW_SPAN_START_LABEL, GetLangString(lang::kStartTimeRemoteDownload));
    SetDlgItemText(IDC_NEW_SPAN_END_LABEL, GetLangString(lang::kEndTimeRemoteDownload));
    SetDlgItemText(IDOK, GetLangString(lang::kOKButtonDialogs326));
    SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelButtonDialogs));
    AddNumbers(m_comboStartHour, 23);
    AddNumbers(m_comboStartMinute, 59);
    AddNumbers(m_comboEndHour, 23);
    AddNumbers(m_comboEndMinute, 59);
    // Starts with the whole day, 0:00 to 23:59, as the span offered.
    m_comboStartHour.SetCurSel(0);
    m_comboStartMinute.SetCurSel(0);
    m_comboEndHour.SetCurSel(23);
    m_comboEndMinute.SetCurSel(59);
    return TRUE;
}

// The selections are copied into plain members because the lists no longer exist once DoModal has
// returned. A refused span leaves the dialog open, and the next OK overwrites the members.
void CDlgDvrsetupNewScheduleCfg::OnOK() {
    m_nStartHour = m_comboStartHour.GetCurSel();
    m_nStartMinute = m_comboStartMinute.GetCurSel();
    m_nEndHour = m_comboEndHour.GetCurSel();
    m_nEndMinute = m_comboEndMinute.GetCurSel();
    if (!vistrel::newsetup::SpanAccepted(m_nStartHour, m_nStartMinute, m_nEndHour, m_nEndMinute)) {
        ClientDialogs().showMessageBox(GetLangString(lang::kStartTimeMustNot), CString(), MB_OK);
        return;
    }
    EndDialog(IDOK);
}

// ---- Weekly schedule page

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewAlarmMotionSchedule, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewAlarmMotionSchedule, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NEW_ITEM_COMBO, &CDlgDvrsetupNewAlarmMotionSchedule::OnSelchangeItem)
    ON_CBN_SELCHANGE(IDC_NEW_SCHED_DAY, &CDlgDvrsetupNewAlarmMotionSchedule::OnSelchangeDay)
    ON_BN_CLICKED(IDC_NEW_SCHED_COPY, &CDlgDvrsetupNewAlarmMotionSchedule::OnCopyDay)
    ON_BN_CLICKED(IDC_NEW_SCHED_ADD, &CDlgDvrsetupNewAlarmMotionSchedule::OnAddSegment)
    ON_BN_CLICKED(IDC_NEW_SCHED_DELETE, &CDlgDvrsetupNewAlarmMotionSchedule::OnDeleteSegment)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_NEW_SCHED_LIST, &CDlgDvrsetupNewAlarmMotionSchedule::OnItemchangedSegmentList)
END_MESSAGE_MAP()

void CDlgDvrsetupNewAlarmMotionSchedule::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_ITEM_COMBO, m_comboItem);
    DDX_Control(pDX, IDC_NEW_SCHED_DAY, m_comboDay);
    DDX_Control(pDX, IDC_NEW_SCHED_COPY_TO, m_comboCopyTo);
    DDX_Control(pDX, IDC_NEW_SCHED_LIST, m_listSegments);
}

int CDlgDvrsetupNewAlarmMotionSchedule::GetScheduleCommand() const { return ScheduleCommand(m_nScheduleKind); }

// The schedule kind must be set before the window is created, since it picks the label, the prefix
// and which device count fills the item list. Kinds other than alarm output and sensor list
// channels. Without a device the count is 0 and no item can be chosen.
BOOL CDlgDvrsetupNewAlarmMotionSchedule::OnInitDialog() {
    CDialog::OnInitDialog();
    int label = lang::kChannelLabels, prefix = lang::kChannelNamePrefixS,
        count = m_pDevice ? m_pDevice->NewDevInfo.channelCount : 0;
    if (m_nScheduleKind == kScheduleAlarmOutput) {
        label = lang::kAlarmOutputLinkage, prefix = 0;
        count = m_pDevice ? m_pDevice->NewDevInfo.alarmOutCount : 0;
    } else if (m_nScheduleKind == kScheduleSensor) {
        label = prefix = lang::kSensor;
        count = m_pDevice ? m_pDevice->NewDevInfo.alarmInCount : 0;
    }
    SetDlgItemText(IDC_NEW_SCHED_ITEM_LABEL, GetLangString(label));
    for (int n = 1; n <= count; ++n) {
        CString t;
        // A prefix of 0 means numbers alone: the third alarm output reads "03", while the third
        // sensor has the sensor text before the 03.
        if (prefix)
            t.Format(L"%s %02d", GetLangString(prefix).GetString(), n);
        else
            t.Format(L"%02d", n);
        m_comboItem.AddString(t);
    }
    m_comboItem.SetCurSel(0);
    SetDlgItemText(IDC_NEW_SCHED_DAY_LABEL, GetLangString(lang::kDay));
    SetDlgItemText(IDC_NEW_SCHED_COPY_LABEL, GetLangString(lang::kCopyScheduleDialogs373));
    SetDlgItemText(IDC_NEW_SCHED_COPY, GetLangString(lang::kCopySchedule));
    SetDlgItemText(IDC_NEW_SCHED_ADD, GetLangString(lang::kAddDeviceUserPage));
    SetDlgItemText(IDC_NEW_SCHED_DELETE, GetLangString(lang::kDeleteDeviceUserPage));
    for (int t : kDayTexts) {
        m_comboDay.AddString(GetLangString(t));
        m_comboCopyTo.AddString(GetLangString(t));
    }
    // Follows the seven days at index 7, which CopyDay recognises as the whole week by comparing
    // the target with kDays.
    m_comboCopyTo.AddString(GetLangString(lang::kWholeWeek));
    m_comboDay.SetCurSel(0);
    m_comboCopyTo.SetCurSel(0);
    m_listSegments.InsertColumn(0, GetLangString(lang::kStartTimeDaylightSavingPage), LVCFMT_LEFT, 200);
    m_listSegments.InsertColumn(1, GetLangString(lang::kEndTimeDaylightSavingPage), LVCFMT_LEFT, 200);
    m_listSegments.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    return TRUE;
}

// With no command for the kind, or no item chosen, the working record is cleared and the device is
// not asked. The shadow changes only after a successful read.
int CDlgDvrsetupNewAlarmMotionSchedule::LoadSchedule() {
    const int item = m_comboItem.GetCurSel();
    if (GetScheduleCommand() < 0 || item < 0) {
        std::memset(&m_cfg, 0, sizeof m_cfg);
        return 0;
    }
    if (!NewCfgGet(Device(), DWORD(GetScheduleCommand()), item, &m_cfg, sizeof m_cfg)) return 0;
    m_shadow = m_cfg;
    return 1;
}

void CDlgDvrsetupNewAlarmMotionSchedule::FillSegmentList() {
    m_listSegments.DeleteAllItems();
    // Row numbers from the old list mean nothing after the refill, so the selection is dropped;
    // otherwise a delete could hit a different span.
    m_nSelectedRow = -1;
    m_rows.clear();
    const int day = m_comboDay.GetCurSel();
    if (day < 0) return;
    uint64_t hours[24];
    DayMasks(m_cfg, day, hours);
    // Rows go into the list in the order of m_rows, because OnDeleteSegment uses the selected row
    // number as an index into it.
    m_rows = DaySpans(hours);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        int row = m_listSegments.InsertItem(int(i), MinuteText(m_rows[i].first).c_str());
        m_listSegments.SetItemText(row, 1, MinuteText(m_rows[i].last).c_str());
    }
}

// Compares contents rather than noting edits, so a change that has been fully undone does not
// count.
bool CDlgDvrsetupNewAlarmMotionSchedule::IsScheduleChanged() const {
    return std::memcmp(&m_cfg, &m_shadow, sizeof m_cfg) != 0;
}

// Times become minutes of the day: 8:30 to 17:15 gives 510 to 1035, and the largest end, 23:59,
// gives 1439. The shown day's masks are unpacked, marked and stored back before the list is
// rebuilt from them.
void CDlgDvrsetupNewAlarmMotionSchedule::MarkSegment(int startHour, int startMinute, int endHour, int endMinute,
                                                     bool on) {
    const int day = m_comboDay.GetCurSel();
    if (day < 0) return;
    uint64_t hours[24];
    DayMasks(m_cfg, day, hours);
    MarkSpan(hours, startHour * 60 + startMinute, endHour * 60 + endMinute, on);
    SetDayMasks(m_cfg, day, hours);
    FillSegmentList();
}

// The source day is left out of the copy, so source 1 with the whole week as target writes days 0
// and 2 to 6. A missing selection in either list arrives as -1 and nothing is copied.
void CDlgDvrsetupNewAlarmMotionSchedule::CopyDay(int source, int target) {
    if (source < 0 || source >= int(NewScheduleCfg::kDays) || target < 0) return;
    uint64_t hours[24];
    DayMasks(m_cfg, source, hours);
    for (int day = 0; day < int(NewScheduleCfg::kDays); ++day)
        if (day != source && (target == int(NewScheduleCfg::kDays) || day == target)) SetDayMasks(m_cfg, day, hours);
}

PageSteps CDlgDvrsetupNewAlarmMotionSchedule::Steps() {
    return {[this] { return LoadSchedule() != 0; },
            [this] { FillSegmentList(); },
            [] { return true; },  // the marks went into the record as they were made
            [this] { return IsScheduleChanged(); },
            [this] {
                // The whole week of the chosen item goes out in one record, not just the day on
                // show.
                if (!NewCfgSet(Device(), DWORD(GetScheduleCommand()), m_comboItem.GetCurSel(), &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

// The marks exist only in m_cfg, and the read step loads into m_cfg, so reading before a Set would
// wipe them. On the recording pages the edits wait in the controls until the take step.
FlowRules CDlgDvrsetupNewAlarmMotionSchedule::Rules() const {
    FlowRules rules = kNewSetupFlow;
    rules.readFirst = false;
    return rules;
}

// Another item has its own record, and a successful read replaces m_cfg along with marks not yet
// sent.
void CDlgDvrsetupNewAlarmMotionSchedule::OnSelchangeItem() { OnSelchangeReload(this, &m_state); }

// The record holds all days, so a change of day needs no device call and keeps the marks made on
// other days.
void CDlgDvrsetupNewAlarmMotionSchedule::OnSelchangeDay() { FillSegmentList(); }

// The shown day is the source and stays as it is, so the list needs no refill.
void CDlgDvrsetupNewAlarmMotionSchedule::OnCopyDay() { CopyDay(m_comboDay.GetCurSel(), m_comboCopyTo.GetCurSel()); }

// A span lies within the shown day, so a period across midnight has to be added as two spans, one
// on each day.
void CDlgDvrsetupNewAlarmMotionSchedule::OnAddSegment() {
    CDlgDvrsetupNewScheduleCfg editor(this);
    if (editor.DoModal() != IDOK) return;
    MarkSegment(editor.m_nStartHour, editor.m_nStartMinute, editor.m_nEndHour, editor.m_nEndMinute, true);
}

void CDlgDvrsetupNewAlarmMotionSchedule::OnDeleteSegment() {
    if (m_nSelectedRow < 0 || m_nSelectedRow >= int(m_rows.size())) return;
    // The span is copied out because MarkSegment rebuilds m_rows. Dividing by 60 undoes its
    // conversion: 510 becomes hour 8, minute 30.
    const MinuteSpan row = m_rows[size_t(m_nSelectedRow)];
    MarkSegment(row.first / 60, row.first % 60, row.last / 60, row.last % 60, false);
}

// Notes only the row that gains the selection. The notifications for rows losing it are ignored,
// and FillSegmentList sets the value back to -1.
void CDlgDvrsetupNewAlarmMotionSchedule::OnItemchangedSegmentList(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* change = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
    if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED)) m_nSelectedRow = change->iItem;
    *pResult = 0;
}
