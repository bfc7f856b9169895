// OSD page, record page and plan, exception, disk and disk-group pages.
#include "classic_setup.h"
#include "client_seams.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "vistrel_app.h"

using namespace vistrel::classic;
using vistrel::devcfg::RecordCfg;
using vistrel::devcfg::TimeSegment;
namespace cfg = vistrel::cfg;

namespace {

// The cast is unchecked and callers use the result straight away, so id must name a combo box that
// exists in the dialog template of w.
CComboBox* ComboOf(CWnd* w, int id) { return static_cast<CComboBox*>(w->GetDlgItem(id)); }

// Appends the strings in the order given. The pages select by list position, not by text, so
// reordering a call's ids changes which record value each entry stands for. This also needs combos
// without the CBS_SORT style.
void AddLangEntries(CComboBox* combo, std::initializer_list<int> strings) {
    for (int s : strings) combo->AddString(GetLangString(s));
}

// Lists one entry per channel the device reports. Entry 0 is channel 1, so a list index is the
// zero-based channel number. Without a device the count is 0 and the list stays empty.
void FillChannels(CComboBox* combo, const _SERVER_INFO__* device) {
    const int channels = device ? ReportedChannelCount(device) : 0;
    const CString name = GetLangString(lang::kChannelNamePrefixS);
    for (int n = 1; n <= channels; ++n) {
        CString s;
        // With n = 3 the entry is the translated prefix, a space and "03", and it sits at index 2.
        s.Format(L"%s %02d", name.GetString(), n);
        combo->AddString(s);
    }
}

// Adds 00 up to count - 1, so the list index equals the number itself: a count of 24 gives 00 to
// 23, and index 7 reads "07".
void FillNumbers(CComboBox* combo, int count) {
    for (int v = 0; v < count; ++v) {
        CString s;
        s.Format(L"%02d", v);
        combo->AddString(s);
    }
}

// Each count must equal the number of entries added to the matching combo, because it is the range
// given to ComboIndexOf when a record is shown. Adding a format or style means changing both
// places.
constexpr int kDateFormats = 6, kTimeFormats = 2, kOsdStyles = 4;
// The 8 pre-record choices are seven times plus the "max" entry. The 31 expiry choices are 0 to 30
// days.
constexpr int kPreRecords = 8, kDelays = 7, kExpiries = 31, kRecordTypes = 6;

}  // namespace

// ---- OSD ----

BEGIN_MESSAGE_MAP(CDlgDvrSetupShowBase, CClassicCfgPage)
    ON_CBN_SELCHANGE(IDC_CSOSD_SHOW_DATE, &CDlgDvrSetupShowBase::OnShowDateChanged)
    ON_CBN_SELCHANGE(IDC_CSOSD_CHANNEL, &CDlgDvrSetupShowBase::OnChannelChanged)
END_MESSAGE_MAP()

BOOL CDlgDvrSetupShowBase::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLangTexts({{1476, lang::kChannelLabels},
                  {1475, lang::kShowName},
                  {1474, lang::kChannelNameDisplayPageLabel},
                  {1481, lang::kMost31Characters},
                  {1473, lang::kShowDate},
                  {1477, lang::kTimeFormatDisplayPageLabel},
                  {1478, lang::kDateFormatDisplayPageLabel},
                  {1479, lang::kShowWeekday},
                  {1480, lang::kDisplayMode}});
    // The edit limit restrains only what the user types. Text put in by SetDlgItemText from a
    // record is not cut by it.
    static_cast<CEdit*>(GetDlgItem(IDC_CSOSD_NAME))->SetLimitText(31);
    FillChannels(ComboOf(this, IDC_CSOSD_CHANNEL), Device());
    // Off is added first, so index 0 means off and 1 means on. RecordToControls and
    // OnShowDateChanged rely on that order.
    for (int id : {IDC_CSOSD_SHOW_NAME, IDC_CSOSD_SHOW_DATE, IDC_CSOSD_WEEKDAY})
        AddLangEntries(ComboOf(this, id), {lang::kOff, lang::kOn});
    AddLangEntries(ComboOf(this, IDC_CSOSD_TIME_FORMAT), {lang::kN24HourDisplayPage, lang::kN12HourDisplayPage});
    AddLangEntries(ComboOf(this, IDC_CSOSD_DATE_FORMAT),
                   {lang::kYYYYMMDDDisplayPage507, lang::kMMDDYYYYDisplayPage508, lang::kDDMMYYYYDisplayPage509,
                    lang::kYYYYMMDDDisplayPage510, lang::kMMDDYYYYDisplayPage511, lang::kDDMMYYYYDisplayPage512});
    AddLangEntries(ComboOf(this, IDC_CSOSD_STYLE),
                   {lang::kTransparentFlashing, lang::kTransparentSteady, lang::kOpaqueFlashing, lang::kOpaqueSteady});
    // Gives the combos a selection before a record is shown. With no device the channel list is
    // empty, SetCurSel fails and the selection stays at -1, which OnChannelChanged turns away.
    for (int id : {IDC_CSOSD_CHANNEL, IDC_CSOSD_SHOW_NAME, IDC_CSOSD_SHOW_DATE, IDC_CSOSD_TIME_FORMAT,
                   IDC_CSOSD_DATE_FORMAT, IDC_CSOSD_WEEKDAY, IDC_CSOSD_STYLE})
        ComboOf(this, id)->SetCurSel(0);
    return TRUE;
}

// Shows m_record in the controls. SetCurSel sends no CBN_SELCHANGE, so whatever a selection
// handler would enable or disable has to be brought up to date here by hand.
void CDlgDvrSetupShowBase::RecordToControls() {
    const auto& r = m_record;
    const int showName = ComboIndexOf(r.showChannelName, 2);
    ComboOf(this, IDC_CSOSD_SHOW_NAME)->SetCurSel(showName);
    EnableItems({IDC_CSOSD_NAME}, showName != 0);
    // The name is held as GBK bytes in the record and has to become wide text before the edit can
    // show it.
    SetDlgItemText(IDC_CSOSD_NAME, cfg::ReadGbk(r.channelName).c_str());
    ComboOf(this, IDC_CSOSD_SHOW_DATE)->SetCurSel(ComboIndexOf(r.showDateTime, 2));
    // Must follow the SetCurSel above, since it reads the combo's new selection to enable or grey
    // the time, date and weekday combos.
    OnShowDateChanged();
    ComboOf(this, IDC_CSOSD_TIME_FORMAT)->SetCurSel(ComboIndexOf(r.timeFormat, kTimeFormats));
    ComboOf(this, IDC_CSOSD_DATE_FORMAT)->SetCurSel(ComboIndexOf(r.dateFormat, kDateFormats));
    ComboOf(this, IDC_CSOSD_WEEKDAY)->SetCurSel(ComboIndexOf(r.showWeekday, 2));
    // Styles count from 1 in the record, unlike the other fields here: style 1 is entry 0
    // (transparent flashing) and style 4 is entry 3 (opaque steady).
    ComboOf(this, IDC_CSOSD_STYLE)->SetCurSel(ComboIndexOfBased(r.osdStyle, 1, kOsdStyles));
}

// Collects the controls back into m_record, the mirror of RecordToControls. Each ComboValue call
// is also handed the field's present value beside the selection. No input is refused here, so the
// result is true on every path.
bool CDlgDvrSetupShowBase::ControlsToRecord() {
    auto& r = m_record;
    r.showChannelName = ComboValue(ComboOf(this, IDC_CSOSD_SHOW_NAME)->GetCurSel(), r.showChannelName);
    CString name;
    GetDlgItemText(IDC_CSOSD_NAME, name);
    cfg::WriteGbk(r.channelName, std::wstring_view(name.GetString(), size_t(name.GetLength())));
    r.showDateTime = ComboValue(ComboOf(this, IDC_CSOSD_SHOW_DATE)->GetCurSel(), r.showDateTime);
    r.timeFormat = ComboValue(ComboOf(this, IDC_CSOSD_TIME_FORMAT)->GetCurSel(), r.timeFormat);
    r.dateFormat = ComboValue(ComboOf(this, IDC_CSOSD_DATE_FORMAT)->GetCurSel(), r.dateFormat);
    r.showWeekday = ComboValue(ComboOf(this, IDC_CSOSD_WEEKDAY)->GetCurSel(), r.showWeekday);
    // Uses the same base of 1 as RecordToControls. The two must change together, or a style would
    // shift by one on each read and write.
    r.osdStyle = ComboValueBased(ComboOf(this, IDC_CSOSD_STYLE)->GetCurSel(), uint8_t(1), r.osdStyle);
    return true;
}

void CDlgDvrSetupShowBase::OnShowDateChanged() {
    // Only index 0 (off) greys the three combos. A combo without a selection returns -1 and so
    // leaves them enabled.
    EnableItems({IDC_CSOSD_TIME_FORMAT, IDC_CSOSD_DATE_FORMAT, IDC_CSOSD_WEEKDAY},
                ComboOf(this, IDC_CSOSD_SHOW_DATE)->GetCurSel() != 0);
}

void CDlgDvrSetupShowBase::OnChannelChanged() {
    // GetCurSel gives -1 when nothing is selected, and that must not become a channel. m_nChannel
    // is set before the read starts. Edits on the page are not collected first, as
    // ControlsToRecord is not called here.
    const int sel = ComboOf(this, IDC_CSOSD_CHANNEL)->GetCurSel();
    if (sel < 0) return;
    m_nChannel = sel;
    ReadCurrentItem();
}

// ---- record page ----

BEGIN_MESSAGE_MAP(CDlgDvrsetupRecBase, CClassicCfgPage)
    ON_CBN_SELCHANGE(IDC_CSR_ENABLE, &CDlgDvrsetupRecBase::OnEnableChanged)
    ON_CBN_SELCHANGE(IDC_CSR_CHANNEL, &CDlgDvrsetupRecBase::OnChannelChanged)
    ON_BN_CLICKED(IDC_CSR_PLAN, &CDlgDvrsetupRecBase::OnPlanButton)
END_MESSAGE_MAP()

BOOL CDlgDvrsetupRecBase::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLangTexts({{1456, lang::kChannelLabels},
                  {1457, lang::kScheduledRecordingRecordPageLabel},
                  {1458, lang::kPreRecord},
                  {1459, lang::kRecordDelay},
                  {1460, lang::kExpiry},
                  {1461, lang::kRedundantRecording},
                  {1462, lang::kAudioRecordingRecordPageLabel492},
                  {1124, lang::kRecordSchedulePlanDialogCaption}});
    FillChannels(ComboOf(this, IDC_CSR_CHANNEL), Device());
    for (int id : {IDC_CSR_ENABLE, IDC_CSR_REDUNDANT, IDC_CSR_AUDIO})
        AddLangEntries(ComboOf(this, id), {lang::kOff, lang::kOn});
    const CString seconds = GetLangString(lang::kSeconds);
    // The trailing blank in each number separates it from the translated unit. The record keeps
    // the list index, not the seconds: index 2 stands for 10 seconds.
    for (const wchar_t* n : {L"0 ", L"5 ", L"10 ", L"15 ", L"20 ", L"25 ", L"30 "})
        ComboOf(this, IDC_CSR_PRE_RECORD)->AddString(CString(n) + seconds);
    // Has to come after the seven times, which gives it index 7, the last one that kPreRecords
    // allows.
    ComboOf(this, IDC_CSR_PRE_RECORD)->AddString(GetLangString(lang::kMax));
    // Here too the index is stored, and the steps are uneven: index 3 is 60 seconds and index 6 is
    // 600.
    for (const wchar_t* n : {L"5 ", L"10 ", L"30 ", L"60 ", L"120 ", L"300 ", L"600 "})
        ComboOf(this, IDC_CSR_DELAY)->AddString(CString(n) + seconds);
    const CString days = GetLangString(lang::kDays);
    // Starting at 0 makes the index equal to the number of days, so expiryDays needs no conversion
    // table. ControlsToRecord relies on index 0 being zero days.
    for (int n = 0; n < kExpiries; ++n) {
        CString s;
        s.Format(L"%d %s", n, days.GetString());
        ComboOf(this, IDC_CSR_EXPIRY)->AddString(s);
    }
    for (int id : {IDC_CSR_CHANNEL, IDC_CSR_ENABLE, IDC_CSR_PRE_RECORD, IDC_CSR_DELAY, IDC_CSR_EXPIRY,
                   IDC_CSR_REDUNDANT, IDC_CSR_AUDIO})
        ComboOf(this, id)->SetCurSel(0);
    // The SetCurSel calls above raise no notification. This call greys the dependent controls to
    // match the initial "off" selection.
    OnEnableChanged();
    return TRUE;
}

void CDlgDvrsetupRecBase::RecordToControls() {
    const auto& r = m_record;
    ComboOf(this, IDC_CSR_ENABLE)->SetCurSel(ComboIndexOf(r.scheduled, 2));
    // Reads the schedule combo, so it must run after that selection is set. The remaining combos
    // are filled even when greyed, so their values are there once scheduling is switched on.
    OnEnableChanged();
    ComboOf(this, IDC_CSR_PRE_RECORD)->SetCurSel(ComboIndexOf(r.preRecordIndex, kPreRecords));
    ComboOf(this, IDC_CSR_DELAY)->SetCurSel(ComboIndexOf(r.delayIndex, kDelays));
    ComboOf(this, IDC_CSR_EXPIRY)->SetCurSel(ComboIndexOf(r.expiryDays, kExpiries));
    ComboOf(this, IDC_CSR_REDUNDANT)->SetCurSel(ComboIndexOf(r.redundant, 2));
    ComboOf(this, IDC_CSR_AUDIO)->SetCurSel(ComboIndexOf(r.audio, 2));
}

bool CDlgDvrsetupRecBase::ControlsToRecord() {
    if (ComboOf(this, IDC_CSR_EXPIRY)->GetCurSel() == 0)
        ClientDialogs().showMessageBox(GetLangString(lang::kExpiry0DaysRecordings), CString(),
                                       MB_OK);  // a warning; the write goes on
    auto& r = m_record;
    // Greyed combos are collected as well, so switching scheduling off does not discard the other
    // settings.
    r.scheduled = ComboValue(ComboOf(this, IDC_CSR_ENABLE)->GetCurSel(), r.scheduled);
    r.preRecordIndex = ComboValue(ComboOf(this, IDC_CSR_PRE_RECORD)->GetCurSel(), r.preRecordIndex);
    r.delayIndex = ComboValue(ComboOf(this, IDC_CSR_DELAY)->GetCurSel(), r.delayIndex);
    r.expiryDays = ComboValue(ComboOf(this, IDC_CSR_EXPIRY)->GetCurSel(), r.expiryDays);
    r.redundant = ComboValue(ComboOf(this, IDC_CSR_REDUNDANT)->GetCurSel(), r.redundant);
    r.audio = ComboValue(ComboOf(this, IDC_CSR_AUDIO)->GetCurSel(), r.audio);
    return true;
}

// Works out the enabled state again before the base class handles the result. The plan button
// depends on m_flow as well as on the combo, so it has to be refreshed even when no selection has
// changed.
void CDlgDvrsetupRecBase::Report(int direction, int result) {
    OnEnableChanged();
    CClassicRecordPage::Report(direction, result);
}

// The plan edits the record, so it opens only on the record of the shown channel.
void CDlgDvrsetupRecBase::OnEnableChanged() {
    // Only index 1 counts as on, so a combo without a selection (-1) is treated as off.
    const bool on = ComboOf(this, IDC_CSR_ENABLE)->GetCurSel() == 1;
    EnableItems({IDC_CSR_PRE_RECORD, IDC_CSR_DELAY, IDC_CSR_EXPIRY, IDC_CSR_REDUNDANT, IDC_CSR_AUDIO}, on);
    EnableItems({IDC_CSR_PLAN}, on && m_flow.RecordHolds(CurrentItem()));
}

void CDlgDvrsetupRecBase::OnChannelChanged() {
    const int sel = ComboOf(this, IDC_CSR_CHANNEL)->GetCurSel();
    if (sel < 0) return;
    m_nChannel = sel;
    ReadCurrentItem();
}

void CDlgDvrsetupRecBase::OnPlanButton() {
    // Checks the same condition that enables the button, so the plan cannot open on a record that
    // belongs to another channel.
    if (!m_flow.RecordHolds(CurrentItem())) return;
    // The plan dialog stores each day into its record as the user moves between weekdays. Working
    // on a copy lets Cancel drop all of those days at once. The dialog holds a bare pointer, so
    // the copy must live until DoModal returns.
    auto copy = std::make_unique<RecordCfg>(m_record);
    CDlgDvrsetupRecPlan plan;
    plan.m_pPlan = copy.get();
    // OK changes only the record in memory. Nothing is sent to the device at this point.
    if (plan.DoModal() == IDOK) m_record = *copy;
}

// ---- record plan ----

namespace {
// Start hour, start minute, end hour, end minute, record type of segments 1-8.
const int kPlanSegmentIds[8][5] = {{1136, 1137, 1138, 1139, 1132}, {1140, 1141, 1142, 1143, 1133},
                                   {1144, 1145, 1146, 1147, 1101}, {1148, 1149, 1150, 1151, 1102},
                                   {1152, 1153, 1154, 1155, 1103}, {1156, 1157, 1158, 1159, 1134},
                                   {1160, 1161, 1162, 1163, 1106}, {1164, 1165, 1166, 1167, 1107}};
// Entry counts for the five columns of kPlanSegmentIds, in the same order: hours 00-23, minutes
// 00-59, and the record types. The type count must match the six strings added in OnInitDialog.
constexpr int kPlanCounts[5] = {24, 60, 24, 60, kRecordTypes};
}  // namespace

BEGIN_MESSAGE_MAP(CDlgDvrsetupRecPlan, CDialog)
    ON_BN_CLICKED(IDC_CSRP_ALL_DAY, &CDlgDvrsetupRecPlan::OnAllDayClicked)
    ON_CBN_SELCHANGE(IDC_CSRP_WEEKDAY, &CDlgDvrsetupRecPlan::OnWeekdayChanged)
    ON_BN_CLICKED(IDC_CSRP_COPY, &CDlgDvrsetupRecPlan::OnCopyToDay)
END_MESSAGE_MAP()

BOOL CDlgDvrsetupRecPlan::PreTranslateMessage(MSG* pMsg) {
    // FilterDialogKeys sees each message first. If it returns true, the message counts as handled
    // and the normal dialog processing is skipped.
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgDvrsetupRecPlan::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetLangString(lang::kRecordSchedulePlanDialogCaption));
    // The first pair spells out its type so that the braced list can be deduced; the other entries
    // then convert to it.
    for (const auto& c : {std::pair<int, int>{1463, lang::kDay},
                          {IDC_CSRP_ALL_DAY, lang::kAllDay},
                          {1472, lang::kCopyScheduleDialogs373},
                          {IDC_CSRP_COPY, lang::kCopyScheduleDialogs374},
                          {IDOK, lang::kOKButtonDialogs326},
                          {IDCANCEL, lang::kCancelButtonDialogs}})
        SetDlgItemText(c.first, GetLangString(c.second));
    const CString segment = GetLangString(lang::kPeriod);
    for (int s = 0; s < 8; ++s) {
        CString t;
        t.Format(L"%s%d", segment.GetString(), s + 1);
        // The captions use the consecutive ids 1464 to 1471, which is why the segment index can
        // simply be added. Segment index 0 is shown as number 1.
        SetDlgItemText(1464 + s, t);
    }
    // "Whole week" comes first in this list only. A copy target is therefore 0 for the week and 1
    // to 7 for Monday to Sunday, while the weekday combo and m_nDay use 0 to 6.
    ComboOf(this, IDC_CSRP_COPY_TO)->AddString(GetLangString(lang::kWholeWeek));
    // The loop below counts through the string ids, so the seven weekday strings must stay
    // consecutive, Monday first.
    static_assert(lang::kSunday == lang::kMonday + 6);
    for (int s = lang::kMonday; s <= lang::kSunday; ++s) {
        ComboOf(this, IDC_CSRP_WEEKDAY)->AddString(GetLangString(s));
        ComboOf(this, IDC_CSRP_COPY_TO)->AddString(GetLangString(s));
    }
    AddLangEntries(
        ComboOf(this, IDC_CSRP_ALL_DAY_TYPE),
        {lang::kAllTypes, lang::kScheduledRecordingRemotePlaybackFile, lang::kMotionDetectionRemotePlaybackFile,
         lang::kAlarm, lang::kMotionAlarmRemotePlaybackFile175, lang::kMotionAlarmRemotePlaybackFile176});
    for (const auto& ids : kPlanSegmentIds) {
        for (int k = 0; k < 4; ++k) FillNumbers(ComboOf(this, ids[k]), kPlanCounts[k]);
        AddLangEntries(
            ComboOf(this, ids[4]),
            {lang::kAllTypes, lang::kScheduledRecordingRemotePlaybackFile, lang::kMotionDetectionRemotePlaybackFile,
             lang::kAlarm, lang::kMotionAlarmRemotePlaybackFile175, lang::kMotionAlarmRemotePlaybackFile176});
        for (int id : ids) ComboOf(this, id)->SetCurSel(0);
    }
    for (int id : {IDC_CSRP_WEEKDAY, IDC_CSRP_COPY_TO, IDC_CSRP_ALL_DAY_TYPE}) ComboOf(this, id)->SetCurSel(0);
    // Matches the weekday combo, just set to entry 0 (Monday), before ShowDay uses it as an index.
    m_nDay = 0;
    ShowDay();
    return TRUE;
}

// Loads day m_nDay from the plan into the controls. Without a plan the controls keep their
// defaults. CheckAndStoreDay is the way back, so both must use the same field order.
void CDlgDvrsetupRecPlan::ShowDay() {
    if (!m_pPlan) return;
    const RecordCfg::DayEntry& day = m_pPlan->days[m_nDay];
    CheckDlgButton(IDC_CSRP_ALL_DAY, day.allDay == 1);
    // CheckDlgButton sends no click notification, so the enabled states have to be updated by an
    // explicit call.
    OnAllDayClicked();
    ComboOf(this, IDC_CSRP_ALL_DAY_TYPE)->SetCurSel(ComboIndexOf(day.allDayType, kRecordTypes));
    for (int s = 0; s < 8; ++s) {
        const auto& seg = m_pPlan->segments[m_nDay][s];
        // The order must match the columns of kPlanSegmentIds and kPlanCounts, since k indexes all
        // three.
        const uint8_t values[5] = {seg.time.startHour, seg.time.startMinute, seg.time.endHour, seg.time.endMinute,
                                   seg.recordType};
        for (int k = 0; k < 5; ++k)
            ComboOf(this, kPlanSegmentIds[s][k])->SetCurSel(ComboIndexOf(values[k], kPlanCounts[k]));
    }
}

void CDlgDvrsetupRecPlan::OnAllDayClicked() {
    // All-day recording and the eight segments exclude each other in the dialog: ticking greys the
    // 40 segment combos and enables the all-day type. Only the enabled state changes, so unticking
    // brings back the times as they were.
    const BOOL allDay = IsDlgButtonChecked(IDC_CSRP_ALL_DAY) == BST_CHECKED;
    for (const auto& ids : kPlanSegmentIds)
        for (int id : ids) GetDlgItem(id)->EnableWindow(!allDay);
    GetDlgItem(IDC_CSRP_ALL_DAY_TYPE)->EnableWindow(allDay);
}

// Checks the shown day and stores it under m_nDay. All work is done on local copies, so a refused
// day leaves the plan untouched. The segments are checked even when all day is ticked. Returns
// false when refused or when there is no plan.
bool CDlgDvrsetupRecPlan::CheckAndStoreDay() {
    if (!m_pPlan) return false;
    vistrel::devcfg::RecordSegment segs[8];
    // Starting from the stored segments supplies the present values that ComboValue takes, and
    // leaves alone any byte of a segment that has no combo.
    std::memcpy(segs, m_pPlan->segments[m_nDay], sizeof segs);
    TimeSegment times[8];
    for (int s = 0; s < 8; ++s) {
        auto& seg = segs[s];
        uint8_t* fields[5] = {&seg.time.startHour, &seg.time.startMinute, &seg.time.endHour, &seg.time.endMinute,
                              &seg.recordType};
        for (int k = 0; k < 5; ++k)
            *fields[k] = ComboValue(ComboOf(this, kPlanSegmentIds[s][k])->GetCurSel(), *fields[k]);
        times[s] = seg.time;
    }
    // A text id of 0 means the segments are accepted. Any other value is the message to show.
    if (const int text = PlanFaultText(CheckDaySegments(times, 8))) {
        ClientDialogs().showMessageBox(GetLangString(text), CString(), MB_OK);
        return false;
    }
    RecordCfg::DayEntry& day = m_pPlan->days[m_nDay];
    // Unticked keeps a device value other than 1, which the box showed as unticked too.
    if (IsDlgButtonChecked(IDC_CSRP_ALL_DAY) == BST_CHECKED)
        day.allDay = 1;
    else if (day.allDay == 1)
        day.allDay = 0;
    day.allDayType = ComboValue(ComboOf(this, IDC_CSRP_ALL_DAY_TYPE)->GetCurSel(), day.allDayType);
    std::memcpy(m_pPlan->segments[m_nDay], segs, sizeof segs);
    return true;
}

void CDlgDvrsetupRecPlan::OnWeekdayChanged() {
    // The combo already shows the new weekday, but the other controls still hold the old one, and
    // m_nDay still names it. So the store has to come before m_nDay changes. If the day is
    // refused, the combo is set back, which raises no new notification.
    if (!CheckAndStoreDay()) {
        ComboOf(this, IDC_CSRP_WEEKDAY)->SetCurSel(m_nDay);
        return;
    }
    const int sel = ComboOf(this, IDC_CSRP_WEEKDAY)->GetCurSel();
    if (sel >= 0 && sel < 7) m_nDay = sel;
    ShowDay();
}

void CDlgDvrsetupRecPlan::OnCopyToDay() {
    const int target = ComboOf(this, IDC_CSRP_COPY_TO)->GetCurSel();
    // target counts the week as 0 and Monday as 1, while m_nDay starts with Monday as 0. For
    // m_nDay = 2 (Wednesday), target 3 is the same day. Both helpers receive the two numbers
    // unconverted.
    if (target < 0 || CopyDoesNothing(m_nDay, target) || !m_pPlan) return;
    CheckAndStoreDay();  // a refused day copies what was last stored for it
    // The shown day is the source of the copy, so the controls need no refresh afterwards.
    CopyPlanDay(*m_pPlan, m_nDay, target);
}

void CDlgDvrsetupRecPlan::OnOK() {
    // A refused day keeps the dialog open with the user's entries still in place. Days visited
    // earlier were already stored by OnWeekdayChanged, so only the shown one is left to do.
    if (CheckAndStoreDay()) EndDialog(IDOK);
}

// ---- exception page ----

namespace {
// Output i + 1 is box i. The ids skip 1170, so they have to come from this table and cannot be
// computed from the first one.
const int kExceptionOutputs[16] = {1169, 1171, 1172, 1173, 1174, 1175, 1176, 1177,
                                   1178, 1179, 1180, 1181, 1182, 1183, 1184, 1185};
}

BEGIN_MESSAGE_MAP(CDlgDvrsetupExpection, CClassicCfgPage)
    ON_CBN_SELCHANGE(IDC_CSE_TYPE, &CDlgDvrsetupExpection::OnExceptionTypeChanged)
    ON_BN_CLICKED(IDC_CSE_TRIGGER, &CDlgDvrsetupExpection::OnTriggerOutputClicked)
END_MESSAGE_MAP()

BOOL CDlgDvrsetupExpection::OnInitDialog() {
    CDialog::OnInitDialog();
    const _SERVER_INFO__* device = Device();
    // The page has 16 output boxes, so a larger device count is cut to 16. With a count of 4 only
    // the first four are shown. No box is hidden here, so the dialog template has to start them
    // hidden.
    const int outputs = device ? std::min<int>(device->DevInfo.alarmOutCount, 16) : 0;
    for (int i = 0; i < outputs; ++i) GetDlgItem(kExceptionOutputs[i])->ShowWindow(SW_SHOW);
    if (!outputs) GetDlgItem(IDC_CSE_OUTPUT_GROUP)->ShowWindow(SW_HIDE);
    SetLangTexts({{1410, lang::kExceptionType},
                  {1411, lang::kAlarmHandling},
                  {1164, lang::kAlarmOnMonitor},
                  {1165, lang::kSoundAlarm},
                  {1166, lang::kUploadCenter},
                  {IDC_CSE_TRIGGER, lang::kTriggerAlarmOutput},
                  {1168, lang::kSendEMailAlarmHandling},
                  {IDC_CSE_OUTPUT_GROUP, lang::kAlarmOutputsLinkageDialog}});
    const CString prefix = GetLangString(lang::kOutput);
    for (int i = 0; i < 16; ++i) {
        CString s;
        s.Format(L"%s%02d", prefix.GetString(), i + 1);
        SetDlgItemText(kExceptionOutputs[i], s);
    }
    return TRUE;
}

void CDlgDvrsetupExpection::ShowExceptionType() {
    // Type() can return null for an index it does not hold. In that case the page keeps its
    // present ticks.
    const vistrel::devcfg::AlarmLinkage* l = m_record.Type(size_t(m_nType));
    if (!l) return;
    const LinkageTicks t = TicksOf(l->handlingFlags);
    CheckDlgButton(1164, t.monitor);
    CheckDlgButton(1165, t.sound);
    CheckDlgButton(1166, t.centre);
    CheckDlgButton(IDC_CSE_TRIGGER, t.outputs);
    // Setting the trigger box from code raises no click, so the output boxes are enabled or greyed
    // by this call.
    OnTriggerOutputClicked();
    CheckDlgButton(1168, t.email);
    for (int i = 0; i < 16; ++i) CheckDlgButton(kExceptionOutputs[i], l->outputs[i] ? 1 : 0);
}

void CDlgDvrsetupExpection::StoreExceptionType() {
    vistrel::devcfg::AlarmLinkage* l = m_record.Type(size_t(m_nType));
    if (!l) return;
    LinkageTicks t;
    t.monitor = IsDlgButtonChecked(1164) == BST_CHECKED;
    t.sound = IsDlgButtonChecked(1165) == BST_CHECKED;
    t.centre = IsDlgButtonChecked(1166) == BST_CHECKED;
    t.outputs = IsDlgButtonChecked(IDC_CSE_TRIGGER) == BST_CHECKED;
    t.email = IsDlgButtonChecked(1168) == BST_CHECKED;
    // The previous flags are passed in together with the mask of flags this page shows, because
    // the page has boxes for five of them only.
    l->handlingFlags = CollectHandlingFlags(l->handlingFlags, vistrel::devcfg::kExceptionShownFlags, t);
    // All 16 outputs are stored, even while greyed or hidden, since those boxes still carry what
    // ShowExceptionType put there. Values become plain 0 or 1: an output read as 2 and ticked goes
    // back as 1.
    for (int i = 0; i < 16; ++i) l->outputs[i] = IsDlgButtonChecked(kExceptionOutputs[i]) == BST_CHECKED;
}

void CDlgDvrsetupExpection::OnTriggerOutputClicked() {
    const BOOL on = IsDlgButtonChecked(IDC_CSE_TRIGGER) == BST_CHECKED;
    for (int id : kExceptionOutputs) GetDlgItem(id)->EnableWindow(on);
}

void CDlgDvrsetupExpection::OnExceptionTypeChanged() {
    const int sel = ComboOf(this, IDC_CSE_TYPE)->GetCurSel();
    if (sel < 0 || size_t(sel) >= vistrel::devcfg::ClassicExceptionCfg::kTypes) return;
    // The boxes still belong to the old type, so they must be stored before m_nType moves on. The
    // range check above comes first, so a bad selection changes nothing.
    StoreExceptionType();
    m_nType = sel;
    ShowExceptionType();
}

// ---- disk page ----

BOOL CDlgDvrsetupHarddiskBase::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLangTexts({{1412, lang::kDiskParameters},
                  {1413, lang::kDiskSettings},
                  {1414, lang::kDiskNo},
                  {1418, lang::kDiskGroupClassicPage},
                  {1416, lang::kAttribute},
                  {IDC_CSK_FORMAT, lang::kFormat}});
    ComboOf(this, 1287)->SetCurSel(0);
    return TRUE;
}

void CDlgDvrsetupHarddiskBase::RecordToControls() {
    static_cast<CListCtrl*>(GetDlgItem(IDC_CSK_LIST))->DeleteAllItems();
}

// ---- disk-group page ----

namespace {
int DiskGroupBox(int i) { return i == 0 ? 1282 : 1313 + i; }  // channels 1-32: 1282, 1314-1344
}  // namespace

BEGIN_MESSAGE_MAP(CDlgDvrsetupHarddiskGroup, CClassicCfgPage)
    ON_CBN_SELCHANGE(IDC_CSG_GROUP, &CDlgDvrsetupHarddiskGroup::OnDiskGroupChanged)
END_MESSAGE_MAP()

BOOL CDlgDvrsetupHarddiskGroup::OnInitDialog() {
    CDialog::OnInitDialog();
    const _SERVER_INFO__* device = Device();
    // There are 32 channel boxes, so the count is held to 0-32 before it is used to index them.
    const int channels = device ? std::clamp(ReportedChannelCount(device), 0, 32) : 0;
    for (int i = 0; i < channels; ++i) GetDlgItem(DiskGroupBox(i))->ShowWindow(SW_SHOW);
    SetLangTexts({{1417, lang::kDiskGroupPage}, {1415, lang::kGroupNo}});
    const CString name = GetLangString(lang::kChannelNamePrefixS);
    for (int i = 0; i < 32; ++i) {
        CString s;
        s.Format(L"%s%02d", name.GetString(), i + 1);
        SetDlgItemText(DiskGroupBox(i), s);
    }
    return TRUE;
}

void CDlgDvrsetupHarddiskGroup::ShowDiskGroups() {
    CComboBox* combo = ComboOf(this, IDC_CSG_GROUP);
    // The list is built afresh on each call; without this the groups of an earlier record would
    // stay in it.
    combo->ResetContent();
    const size_t groups = m_record.GroupCount();  // a count above 16 shows 16 and goes back as read
    combo->EnableWindow(groups != 0);
    for (size_t g = 0; g < groups; ++g) {
        CString s;
        // The text is the group's own number, but m_nGroup is the position in the array. A first
        // group numbered 5 reads "5" and is still index 0.
        s.Format(L"%d", int(m_record.groups[g].number));
        combo->AddString(s);
    }
    combo->SetCurSel(0);
    m_nGroup = 0;
    ShowDiskGroup();
}

// With no groups the boxes edit group entry 0.
void CDlgDvrsetupHarddiskGroup::ShowDiskGroup() {
    // The clamp keeps the index inside the 16 group entries, also for the negative m_nGroup that
    // stands for nothing shown yet.
    const auto& group = m_record.groups[std::clamp(m_nGroup, 0, 15)];
    for (int i = 0; i < 32; ++i) CheckDlgButton(DiskGroupBox(i), group.channels[i] ? 1 : 0);
}

void CDlgDvrsetupHarddiskGroup::StoreDiskGroup() {
    if (m_nGroup < 0) return;  // nothing shown yet
    auto& group = m_record.groups[std::clamp(m_nGroup, 0, 15)];
    // Hidden boxes are stored too. ShowDiskGroup set all 32, so channels beyond the device's count
    // keep their membership.
    for (int i = 0; i < 32; ++i) group.channels[i] = IsDlgButtonChecked(DiskGroupBox(i)) == BST_CHECKED;
}

void CDlgDvrsetupHarddiskGroup::OnDiskGroupChanged() {
    const int sel = ComboOf(this, IDC_CSG_GROUP)->GetCurSel();
    if (sel < 0) return;
    // Saves the ticks under the old m_nGroup, so it has to run before the index changes. The ticks
    // would otherwise be lost when ShowDiskGroup resets the boxes.
    StoreDiskGroup();
    m_nGroup = sel;
    ShowDiskGroup();
}
