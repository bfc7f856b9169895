/*
 * Runs two device-wide setup pages, one for date, time zone and NTP and one for daylight saving.
 * On both, Steps loads a record into m_cfg and m_shadow, shows it in the controls, reads the
 * controls back, compares the two copies and saves. List positions stand for stored values, and a
 * value without an entry shows as blank and is kept when read back. The daylight saving page has
 * two sets of controls, by week and by date, for the single period in its record, and the mode
 * decides which set is read. The immediate NTP sync bypasses these steps and goes to the frame as
 * a posted request.
 */
#include "new_date_pages.h"
#include "lang_ids.h"
#include "new_combo.h"

#include <cstring>

#include "client_messages.h"
#include "mfc_helpers.h"
#include "posted_objects.h"
#include "new_setup_frame.h"
#include "new_setup_jobs.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

namespace {

// The daylight saving record keeps its offset in seconds, while the list offers whole hours.
constexpr uint32_t kHourSeconds = 3600;

// The order of the texts matters: the pages store an entry's position, so moving a text changes
// what is sent to the device.
void AddLang(CComboBox& combo, std::initializer_list<int> texts) {
    for (int t : texts) combo.AddString(GetLangString(t));
}
// Both ends are included, so 0 to 23 gives 24 entries; a last below first adds none.
void AddNumbers(CComboBox& combo, int first, int last, const wchar_t* format) {
    for (int i = first; i <= last; ++i) {
        CString t;
        t.Format(format, i);
        combo.AddString(t);
    }
}

// Groups three combos by reference so that a time can be shown or read in one expression. It owns
// nothing and is used as a temporary.
struct TimeCombos {
    CComboBox &hour, &minute, &second;

    // 45296 gives 45296 / 3600 = 12, then 2096 / 60 = 34 and a rest of 56, shown as 12:34:56. From
    // 86400 on, the hour index is 24 or more, so the hour is left blank.
    void Show(uint32_t seconds) const {
        SelectIndex(hour, seconds / 3600);
        SelectIndex(minute, seconds % 3600 / 60);
        SelectIndex(second, seconds % 60);
    }
    // Seconds after midnight, or the value read when a part has no selection.
    uint32_t Read(uint32_t read) const {
        int h = hour.GetCurSel(), m = minute.GetCurSel(), s = second.GetCurSel();
        // One blank part discards the other two, so a stored time that could not be shown in full
        // goes back unchanged until the blank part is chosen as well.
        if (h < 0 || m < 0 || s < 0) return read;
        // The reverse of Show: 12:34:56 gives (12 * 60 + 34) * 60 + 56 = 45296.
        return (uint32_t(h) * 60 + uint32_t(m)) * 60 + uint32_t(s);
    }
};

}  // namespace

// ---- Date and time

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewDeviceDate, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewDeviceDate, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NEW_NTP_ENABLE, &CDlgDvrsetupNewDeviceDate::OnSelchangeNtpEnable)
    ON_BN_CLICKED(IDC_NEW_NTP_SYNC, &CDlgDvrsetupNewDeviceDate::OnSyncNow)
    ON_CBN_SELCHANGE(IDC_NEW_TIME_ZONE, &CDlgDvrsetupNewDeviceDate::OnSelchangeTimeZone)
END_MESSAGE_MAP()

CDlgDvrsetupNewDeviceDate::CDlgDvrsetupNewDeviceDate() : CNewSetupPage(IDD) {
    // The position in this array becomes the list position, which is the value stored as timeZone.
    for (size_t i = 0; i < kTimeZones; ++i) m_strTimeZones[i] = CString(TimeZoneName(i));
}

// Only attaches the members to their controls. Values are moved by ShowDateTimeCfg and
// ReadDateTimeCfg instead, so that a blank selection can fall back on the value read.
void CDlgDvrsetupNewDeviceDate::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_DATE_FORMAT, m_comboDateFormat);
    DDX_Control(pDX, IDC_NEW_TIME_FORMAT, m_comboTimeFormat);
    DDX_Control(pDX, IDC_NEW_TIME_ZONE, m_comboTimeZone);
    DDX_Control(pDX, IDC_NEW_NTP_ENABLE, m_comboNtp);
    DDX_Control(pDX, IDC_NEW_NTP_SYNC, m_btnSyncNow);
    DDX_Control(pDX, IDC_NEW_DATE_SPARE, m_comboSpare);
    DDX_Control(pDX, IDC_NEW_NTP_SERVER, m_editNtpServer);
}

BOOL CDlgDvrsetupNewDeviceDate::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the combo members; filling them before it
    // would act on controls without a window.
    CDialog::OnInitDialog();
    const struct {
        int id, text;
    } labels[] = {{IDC_NEW_DATE_FORMAT_LABEL, lang::kDateFormatPageLabel},
                  {IDC_NEW_TIME_FORMAT_LABEL, lang::kTimeFormatDatePageLabel},
                  {IDC_NEW_TIME_ZONE_LABEL, lang::kTimeZone},
                  {IDC_NEW_NTP_LABEL, lang::kNTPSync},
                  {IDC_NEW_NTP_SERVER_LABEL, lang::kNTPServerDatePageLabel},
                  {IDC_NEW_NTP_SYNC, lang::kSyncNow}};
    for (const auto& l : labels) SetDlgItemText(l.id, GetLangString(l.text));
    AddLang(m_comboDateFormat,
            {lang::kYYYYMMDDDateFormatEntry, lang::kMMDDYYYYDateFormatEntry, lang::kDDMMYYYYDateFormatEntry});
    AddLang(m_comboTimeFormat, {lang::kN24HourTimeFormatEntry, lang::kN12HourTimeFormatEntry});
    for (const CString& zone : m_strTimeZones) m_comboTimeZone.AddString(zone);
    AddLang(m_comboNtp, {lang::kOff, lang::kOn});
    // Gives the lists a first entry to show until a record is loaded.
    for (CComboBox* c : {&m_comboDateFormat, &m_comboTimeFormat, &m_comboTimeZone, &m_comboNtp}) c->SetCurSel(0);
    // A disabled list can still be set and read by code, so the device's zone is shown here and
    // ReadDateTimeCfg still takes its selection.
    m_comboTimeZone.EnableWindow(FALSE);
    // The limit applies to typing; text put in by ShowDateTimeCfg is not cut by it.
    m_editNtpServer.SetLimitText(32);
    return TRUE;
}

// Returns 1 on success and 0 on failure. The copy in m_shadow is what later reads fall back on and
// what changes are measured against.
int CDlgDvrsetupNewDeviceDate::LoadDateTimeCfg() {
    if (!NewCfgGet(Device(), NewDateTimeCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg)) return 0;
    m_shadow = m_cfg;
    return 1;
}

void CDlgDvrsetupNewDeviceDate::ShowDateTimeCfg() {
    // The format bytes hold the entry index + 1; 0 or a value past the list selects nothing.
    SelectIndex(m_comboDateFormat, uint32_t(m_cfg.dateFormat) - 1);
    // The subtraction is unsigned: a stored 0 wraps to 4294967295, which is past the end of the
    // list. A stored 2 selects entry 1, the 12-hour format.
    SelectIndex(m_comboTimeFormat, uint32_t(m_cfg.timeFormat) - 1);
    SelectIndex(m_comboTimeZone, m_cfg.timeZone);
    SelectIndex(m_comboNtp, m_cfg.ntpEnabled);
    m_editNtpServer.SetWindowText(m_cfg.NtpServer().c_str());
    // Comes last because it looks at the NTP selection made just above.
    EnableNtpControls();
}

void CDlgDvrsetupNewDeviceDate::ReadDateTimeCfg() {
    // The reverse of the offset used when showing: entry 2 is stored as 3, and a blank list gives
    // back the byte as read, such as a 0 or a 9.
    auto formatOr = [](const CComboBox& c, uint8_t read) {
        int sel = c.GetCurSel();
        return sel == CB_ERR ? read : uint8_t(sel + 1);
    };
    m_cfg.dateFormat = formatOr(m_comboDateFormat, m_shadow.dateFormat);
    m_cfg.timeFormat = formatOr(m_comboTimeFormat, m_shadow.timeFormat);
    m_cfg.timeZone = uint8_t(IndexOr(m_comboTimeZone, m_shadow.timeZone));
    // A stored value above 1 has no entry, so it stays as read until the user picks off or on.
    m_cfg.ntpEnabled = uint8_t(IndexOr(m_comboNtp, m_shadow.ntpEnabled));
    CString server;
    // The server has no fallback: whatever the box holds is taken, an empty text included.
    m_editNtpServer.GetWindowText(server);
    m_cfg.SetNtpServer(server.GetString());
}

bool CDlgDvrsetupNewDeviceDate::IsDateTimeCfgChanged() {
    // The server is compared as the text its accessor returns, not as raw bytes. Fields without a
    // control need no check, since ReadDateTimeCfg leaves them alone.
    return m_cfg.dateFormat != m_shadow.dateFormat || m_cfg.timeFormat != m_shadow.timeFormat ||
           m_cfg.timeZone != m_shadow.timeZone || m_cfg.ntpEnabled != m_shadow.ntpEnabled ||
           m_cfg.NtpServer() != m_shadow.NtpServer();
}

void CDlgDvrsetupNewDeviceDate::EnableNtpControls() {
    // Entry 1 is on. Off gives 0 and a blank list gives -1, and both disable the server box and
    // the button.
    const BOOL on = m_comboNtp.GetCurSel() > 0;
    m_editNtpServer.EnableWindow(on);
    m_btnSyncNow.EnableWindow(on);
}

PageSteps CDlgDvrsetupNewDeviceDate::Steps() {
    // The steps capture this page, so it must outlive them. Reading always succeeds here, and no
    // range check is given, unlike on the daylight saving page.
    return {[this] { return LoadDateTimeCfg() != 0; },
            [this] { ShowDateTimeCfg(); },
            [this] {
                ReadDateTimeCfg();
                return true;
            },
            [this] { return IsDateTimeCfgChanged(); },
            [this] {
                if (!NewCfgSet(Device(), NewDateTimeCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                // Updated only after a successful save; after a failure the page still counts as
                // changed and can be saved again.
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

void CDlgDvrsetupNewDeviceDate::OnSelchangeNtpEnable() { EnableNtpControls(); }

void CDlgDvrsetupNewDeviceDate::OnSyncNow() {
    CNewSetupFrame* frame = NewSetupFrameOf(this);
    // Nothing is posted without a device or a frame, so the frame is not told that a test has
    // started when none can follow.
    if (!m_pDevice || !frame) return;
    // Posted before the request, so the frame gets it first: messages posted to one window by one
    // thread arrive in order.
    frame->PostMessage(WM_CFG_TEST_STARTED, 0, 0);
    NtpSyncRequest* request = NewNtpSyncRequest();
    // The request carries its own window handle, instance and login id, so handling it does not
    // depend on the page.
    request->frameWnd = frame->GetSafeHwnd();
    request->instance = m_pDevice->Instance;
    request->loginId = m_pDevice->LoginID;
    // The typed server, saved or not.
    CString server;
    m_editNtpServer.GetWindowText(server);
    vistrel::cfg::WriteUtf8Terminated(request->server, sizeof request->server, server.GetString());
    // The frame takes the request back by its ticket (a posted address would be trusted from anyone).
    const auto ticket = vistrel::Posted().File<FreeNtpSyncRequest>(WM_CFG_NTP_SYNC, request);
    // Once posted, the request belongs to whoever takes it by its ticket. If posting fails nobody
    // will, so it is taken back here, and release hands the bare pointer to its free function
    // exactly once.
    if (!frame->PostMessage(WM_CFG_NTP_SYNC, WPARAM(ticket), 0)) {
        FreeNtpSyncRequest(vistrel::Posted().Take<NtpSyncRequest>(WM_CFG_NTP_SYNC, ticket).release());
        frame->PostMessage(WM_CFG_TEST_RESULT, 0, 0);  // unlock the frame again
    }
}

// ---- Daylight saving

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewDeviceDaylight, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewDeviceDaylight, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NEW_DST_MODE, &CDlgDvrsetupNewDeviceDaylight::OnSelchangeDstMode)
    ON_CBN_SELCHANGE(IDC_NEW_DST_DATE_START_MONTH, &CDlgDvrsetupNewDeviceDaylight::OnSelchangeStartMonth)
    ON_CBN_SELCHANGE(IDC_NEW_DST_DATE_END_MONTH, &CDlgDvrsetupNewDeviceDaylight::OnSelchangeEndMonth)
END_MESSAGE_MAP()

std::array<CDlgDvrsetupNewDeviceDaylight::Binding, 25> CDlgDvrsetupNewDeviceDaylight::Bindings() {
    // One table serves both attaching the controls and selecting their first entries. The array
    // size is fixed at 25: an extra row does not compile, but a missing one would leave a null
    // combo pointer that DoDataExchange dereferences. A new combo therefore needs its row here and
    // a new size in the declaration.
    return {{
        {IDC_NEW_DST_ENABLE, &m_comboEnable},
        {IDC_NEW_DST_OFFSET, &m_comboOffset},
        {IDC_NEW_DST_MODE, &m_comboMode},
        {IDC_NEW_DST_WEEK_START_MONTH, &m_comboWeekStartMonth},
        {IDC_NEW_DST_WEEK_START_WEEK, &m_comboWeekStartWeek},
        {IDC_NEW_DST_WEEK_START_DAY, &m_comboWeekStartDay},
        {IDC_NEW_DST_WEEK_START_HOUR, &m_comboWeekStartHour},
        {IDC_NEW_DST_WEEK_START_MIN, &m_comboWeekStartMin},
        {IDC_NEW_DST_WEEK_START_SEC, &m_comboWeekStartSec},
        {IDC_NEW_DST_WEEK_END_MONTH, &m_comboWeekEndMonth},
        {IDC_NEW_DST_WEEK_END_WEEK, &m_comboWeekEndWeek},
        {IDC_NEW_DST_WEEK_END_DAY, &m_comboWeekEndDay},
        {IDC_NEW_DST_WEEK_END_HOUR, &m_comboWeekEndHour},
        {IDC_NEW_DST_WEEK_END_MIN, &m_comboWeekEndMin},
        {IDC_NEW_DST_WEEK_END_SEC, &m_comboWeekEndSec},
        {IDC_NEW_DST_DATE_START_HOUR, &m_comboDateStartHour},
        {IDC_NEW_DST_DATE_START_MIN, &m_comboDateStartMin},
        {IDC_NEW_DST_DATE_START_SEC, &m_comboDateStartSec},
        {IDC_NEW_DST_DATE_START_MONTH, &m_comboDateStartMonth},
        {IDC_NEW_DST_DATE_START_DAY, &m_comboDateStartDay},
        {IDC_NEW_DST_DATE_END_HOUR, &m_comboDateEndHour},
        {IDC_NEW_DST_DATE_END_MIN, &m_comboDateEndMin},
        {IDC_NEW_DST_DATE_END_SEC, &m_comboDateEndSec},
        {IDC_NEW_DST_DATE_END_MONTH, &m_comboDateEndMonth},
        {IDC_NEW_DST_DATE_END_DAY, &m_comboDateEndDay},
    }};
}

void CDlgDvrsetupNewDeviceDaylight::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    for (const auto& b : Bindings()) DDX_Control(pDX, b.id, *b.combo);
}

BOOL CDlgDvrsetupNewDeviceDaylight::OnInitDialog() {
    // Must come first, as it attaches the 25 combos through DoDataExchange.
    CDialog::OnInitDialog();
    const struct {
        int id, text;
    } labels[] = {{IDC_NEW_DST_ENABLE_LABEL, lang::kDaylightSavingPageLabel790},
                  {IDC_NEW_DST_OFFSET_LABEL, lang::kOffsetHours},
                  {IDC_NEW_DST_MODE_LABEL, lang::kMode},
                  {IDC_NEW_DST_WEEK_START_LABEL, lang::kStartDaylightSavingPage},
                  {IDC_NEW_DST_WEEK_END_LABEL, lang::kEnd},
                  {IDC_NEW_DST_WEEK_NOTE, lang::kWeekDaylightSavingMode},
                  {IDC_NEW_DST_WEEK_TIME_LABEL, lang::kTimeLocalPlaybackFile},
                  {IDC_NEW_DST_DATE_START_LABEL, lang::kStartDaylightSavingPage},
                  {IDC_NEW_DST_DATE_END_LABEL, lang::kEnd},
                  {IDC_NEW_DST_DATE_NOTE, lang::kDate},
                  {IDC_NEW_DST_DATE_TIME_LABEL, lang::kTimeLocalPlaybackFile}};
    for (const auto& l : labels) SetDlgItemText(l.id, GetLangString(l.text));
    AddLang(m_comboEnable, {lang::kOff, lang::kOn});
    // Entry 0 means one hour and entry 1 two, so the stored offset is (entry + 1) * 3600 seconds.
    m_comboOffset.AddString(L"1");
    m_comboOffset.AddString(L"2");
    AddLang(m_comboMode, {lang::kWeekDaylightSavingMode, lang::kDate});
    // The loops below walk through consecutive text ids to add 12 months and 6 week entries. A gap
    // in the ids would add wrong texts and shift the positions that are stored.
    static_assert(lang::kDecember == lang::kJanuary + 11 && lang::kLastWeek == lang::kWeekDaylightSaving + 5);
    for (CComboBox* c : {&m_comboWeekStartMonth, &m_comboWeekEndMonth, &m_comboDateStartMonth, &m_comboDateEndMonth})
        for (int t = lang::kJanuary; t <= lang::kDecember; ++t) c->AddString(GetLangString(t));
    for (CComboBox* c : {&m_comboWeekStartWeek, &m_comboWeekEndWeek})
        for (int t = lang::kWeekDaylightSaving; t <= lang::kLastWeek; ++t) c->AddString(GetLangString(t));
    // Sunday is entry 0, so the stored weekday runs from 0 for Sunday to 6 for Saturday.
    for (CComboBox* c : {&m_comboWeekStartDay, &m_comboWeekEndDay})
        AddLang(*c, {lang::kSunday, lang::kMonday, lang::kTuesday, lang::kWednesday, lang::kThursday, lang::kFriday,
                     lang::kSaturday});
    // Hours, minutes and seconds start at 0, so an entry's position is its value, as TimeCombos
    // needs.
    for (CComboBox* c : {&m_comboWeekStartHour, &m_comboWeekEndHour, &m_comboDateStartHour, &m_comboDateEndHour})
        AddNumbers(*c, 0, 23, L"%02d");
    for (CComboBox* c : {&m_comboWeekStartMin, &m_comboWeekStartSec, &m_comboWeekEndMin, &m_comboWeekEndSec,
                         &m_comboDateStartMin, &m_comboDateStartSec, &m_comboDateEndMin, &m_comboDateEndSec})
        AddNumbers(*c, 0, 59, L"%02d");
    for (const auto& b : Bindings())
        if (b.combo->GetCount() > 0) b.combo->SetCurSel(0);  // the day lists stay empty
    return TRUE;
}

int CDlgDvrsetupNewDeviceDaylight::LoadDstCfg() {
    if (!NewCfgGet(Device(), NewDstCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg)) return 0;
    // Both copies start out equal, including the bytes that have no control, which the comparison
    // in IsDstCfgChanged depends on.
    m_shadow = m_cfg;
    return 1;
}

// Rebuilds a day list for a month counted from 0 and selects a day counted from 1. Day 31 in a
// list of 30 entries asks for index 30 and selects nothing; day 0 wraps to a huge index and does
// the same, which the month handlers use to fill the list without choosing a day.
void CDlgDvrsetupNewDeviceDaylight::FillDays(CComboBox& days, uint32_t month, uint32_t day) {
    days.ResetContent();
    AddNumbers(days, 1, DaysInMonth(month), L"%d");
    SelectIndex(days, day - 1);
}

void CDlgDvrsetupNewDeviceDaylight::ShowDstCfg() {
    SelectIndex(m_comboEnable, m_cfg.enabled);
    // 7200 seconds gives 7200 / 3600 - 1 = 1, the entry that reads 2; an offset of 0 wraps around
    // and so matches no entry.
    SelectIndex(m_comboOffset, m_cfg.offsetSeconds / kHourSeconds - 1);  // 0 or 3 hours and up: none
    SelectIndex(m_comboMode, m_cfg.mode);
    // December is also sent as 12; it is shown, and goes back, as 11.
    if (m_cfg.endMonth == 12) m_cfg.endMonth = 11;
    // Has to happen before the month lists are set below, since they end at index 11 and a 12
    // would show as blank.
    if (m_cfg.startMonth == 12) m_cfg.startMonth = 11;
    // Weeks and weekdays appear in the by-week set alone, so they are set here and not in
    // SyncDstModeControls.
    SelectIndex(m_comboWeekStartWeek, m_cfg.startWeek);
    SelectIndex(m_comboWeekStartDay, m_cfg.startWeekday);
    SelectIndex(m_comboWeekEndWeek, m_cfg.endWeek);
    SelectIndex(m_comboWeekEndDay, m_cfg.endWeekday);
    // Both sets are filled whatever the mode, so that switching the mode shows the same period in
    // the other form.
    SyncDstModeControls(0);
    SyncDstModeControls(1);
    // Reads the mode list, so it must follow its selection above.
    EnableDstModeControls();
}

void CDlgDvrsetupNewDeviceDaylight::ReadDstCfg() {
    // Fields that belong to one set of controls are read in either mode. Months and times exist
    // once in the record but twice on the page, so they are taken further down from the set that
    // matches the mode.
    m_cfg.enabled = uint16_t(IndexOr(m_comboEnable, m_shadow.enabled));
    const int offset = m_comboOffset.GetCurSel();
    // A blank list keeps the offset read from the device, so one that the list cannot show, such
    // as 10800 seconds, survives a save.
    m_cfg.offsetSeconds = offset == CB_ERR ? m_shadow.offsetSeconds : uint32_t(offset + 1) * kHourSeconds;
    m_cfg.mode = uint16_t(IndexOr(m_comboMode, m_shadow.mode));
    m_cfg.startWeek = uint8_t(IndexOr(m_comboWeekStartWeek, m_shadow.startWeek));
    m_cfg.startWeekday = uint8_t(IndexOr(m_comboWeekStartDay, m_shadow.startWeekday));
    m_cfg.endWeek = uint8_t(IndexOr(m_comboWeekEndWeek, m_shadow.endWeek));
    m_cfg.endWeekday = uint8_t(IndexOr(m_comboWeekEndDay, m_shadow.endWeekday));
    // Day bytes hold the day of the month: entry + 1.
    auto dayOr = [](const CComboBox& c, uint8_t read) {
        int sel = c.GetCurSel();
        return sel == CB_ERR ? read : uint8_t(sel + 1);
    };
    m_cfg.startDay = dayOr(m_comboDateStartDay, m_shadow.startDay);
    m_cfg.endDay = dayOr(m_comboDateEndDay, m_shadow.endDay);
    // The mode was updated above, so this follows the user's present choice. A stored mode other
    // than 0 or 1 leaves the list blank and is kept, and months and times then stay as they are in
    // m_cfg.
    if (m_cfg.mode == 0) {
        // The fallback here is m_cfg, not m_shadow, because ShowDstCfg may have turned a month 12
        // into 11 in m_cfg.
        m_cfg.startMonth = uint8_t(IndexOr(m_comboWeekStartMonth, m_cfg.startMonth));
        m_cfg.endMonth = uint8_t(IndexOr(m_comboWeekEndMonth, m_cfg.endMonth));
        m_cfg.startSeconds =
            TimeCombos{m_comboWeekStartHour, m_comboWeekStartMin, m_comboWeekStartSec}.Read(m_cfg.startSeconds);
        m_cfg.endSeconds = TimeCombos{m_comboWeekEndHour, m_comboWeekEndMin, m_comboWeekEndSec}.Read(m_cfg.endSeconds);
    } else if (m_cfg.mode == 1) {
        m_cfg.startMonth = uint8_t(IndexOr(m_comboDateStartMonth, m_cfg.startMonth));
        m_cfg.endMonth = uint8_t(IndexOr(m_comboDateEndMonth, m_cfg.endMonth));
        m_cfg.startSeconds =
            TimeCombos{m_comboDateStartHour, m_comboDateStartMin, m_comboDateStartSec}.Read(m_cfg.startSeconds);
        m_cfg.endSeconds = TimeCombos{m_comboDateEndHour, m_comboDateEndMin, m_comboDateEndSec}.Read(m_cfg.endSeconds);
    }
}

// Compares the whole record. This works because m_cfg begins as a copy of what was read and
// ReadDstCfg changes only fields that have controls.
bool CDlgDvrsetupNewDeviceDaylight::IsDstCfgChanged() { return std::memcmp(&m_cfg, &m_shadow, sizeof m_cfg) != 0; }

// Checks the period in the controls of the given mode and returns 1 if DstRangeValid accepts it,
// else 0. It takes months, weeks and days straight from the lists, not from m_cfg, so the outcome
// does not depend on ReadDstCfg having run.
int CDlgDvrsetupNewDeviceDaylight::CheckDstRange(int mode) {
    const int offset = m_comboOffset.GetCurSel();
    // Mirrors ReadDstCfg: with no entry selected, the offset read from the device is the one
    // checked.
    const int offsetSeconds = offset == CB_ERR ? int(m_shadow.offsetSeconds) : (offset + 1) * int(kHourSeconds);
    DstPoint start, end;
    if (mode == 1) {
        // The fields are month, week, weekday, day and seconds; week and weekday are 0 as they
        // play no part by date. The day is the list position, so the 15th is passed as 14, unlike
        // in the record, which would hold 15. A blank list is passed as -1.
        start = {m_comboDateStartMonth.GetCurSel(), 0, 0, m_comboDateStartDay.GetCurSel(),
                 int(TimeCombos{m_comboDateStartHour, m_comboDateStartMin, m_comboDateStartSec}.Read(
                     m_shadow.startSeconds))};
        end = {m_comboDateEndMonth.GetCurSel(), 0, 0, m_comboDateEndDay.GetCurSel(),
               int(TimeCombos{m_comboDateEndHour, m_comboDateEndMin, m_comboDateEndSec}.Read(m_shadow.endSeconds))};
    } else {
        // By week it is the day that plays no part and is passed as 0.
        start = {m_comboWeekStartMonth.GetCurSel(), m_comboWeekStartWeek.GetCurSel(), m_comboWeekStartDay.GetCurSel(),
                 0,
                 int(TimeCombos{m_comboWeekStartHour, m_comboWeekStartMin, m_comboWeekStartSec}.Read(
                     m_shadow.startSeconds))};
        end = {m_comboWeekEndMonth.GetCurSel(), m_comboWeekEndWeek.GetCurSel(), m_comboWeekEndDay.GetCurSel(), 0,
               int(TimeCombos{m_comboWeekEndHour, m_comboWeekEndMin, m_comboWeekEndSec}.Read(m_shadow.endSeconds))};
    }
    return DstRangeValid(mode, start, end, offsetSeconds) ? 1 : 0;
}

// Copies the fields shared by both modes from m_cfg into one set of controls: 0 fills the by-week
// set, any other value the by-date set. ShowDstCfg calls it for both, and a save calls it for the
// set not in use.
void CDlgDvrsetupNewDeviceDaylight::SyncDstModeControls(int set) {
    if (set == 0) {
        SelectIndex(m_comboWeekStartMonth, m_cfg.startMonth);
        SelectIndex(m_comboWeekEndMonth, m_cfg.endMonth);
        TimeCombos{m_comboWeekStartHour, m_comboWeekStartMin, m_comboWeekStartSec}.Show(m_cfg.startSeconds);
        TimeCombos{m_comboWeekEndHour, m_comboWeekEndMin, m_comboWeekEndSec}.Show(m_cfg.endSeconds);
    } else {
        TimeCombos{m_comboDateStartHour, m_comboDateStartMin, m_comboDateStartSec}.Show(m_cfg.startSeconds);
        TimeCombos{m_comboDateEndHour, m_comboDateEndMin, m_comboDateEndSec}.Show(m_cfg.endSeconds);
        SelectIndex(m_comboDateStartMonth, m_cfg.startMonth);
        SelectIndex(m_comboDateEndMonth, m_cfg.endMonth);
        // Setting a selection from code sends no change message, so the month handlers do not run
        // and the day lists must be rebuilt here to fit the months. If a by-week save moved the
        // start to a 30-day month while startDay is 31, the day shows as blank and ReadDstCfg
        // keeps the 31.
        FillDays(m_comboDateStartDay, m_cfg.startMonth, m_cfg.startDay);
        FillDays(m_comboDateEndDay, m_cfg.endMonth, m_cfg.endDay);
    }
}

void CDlgDvrsetupNewDeviceDaylight::EnableDstModeControls() {
    const int mode = m_comboMode.GetCurSel();
    // The labels are listed with the combos so that a whole set greys out together. A control
    // added to either set must be listed as well, or it stays enabled in both modes.
    static const int byWeek[] = {
        IDC_NEW_DST_WEEK_START_LABEL, IDC_NEW_DST_WEEK_END_LABEL,   IDC_NEW_DST_WEEK_NOTE,
        IDC_NEW_DST_WEEK_TIME_LABEL,  IDC_NEW_DST_WEEK_START_MONTH, IDC_NEW_DST_WEEK_START_WEEK,
        IDC_NEW_DST_WEEK_START_DAY,   IDC_NEW_DST_WEEK_START_HOUR,  IDC_NEW_DST_WEEK_START_MIN,
        IDC_NEW_DST_WEEK_START_SEC,   IDC_NEW_DST_WEEK_END_MONTH,   IDC_NEW_DST_WEEK_END_WEEK,
        IDC_NEW_DST_WEEK_END_DAY,     IDC_NEW_DST_WEEK_END_HOUR,    IDC_NEW_DST_WEEK_END_MIN,
        IDC_NEW_DST_WEEK_END_SEC};
    static const int byDate[] = {IDC_NEW_DST_DATE_START_LABEL, IDC_NEW_DST_DATE_END_LABEL,   IDC_NEW_DST_DATE_NOTE,
                                 IDC_NEW_DST_DATE_TIME_LABEL,  IDC_NEW_DST_DATE_START_HOUR,  IDC_NEW_DST_DATE_START_MIN,
                                 IDC_NEW_DST_DATE_START_SEC,   IDC_NEW_DST_DATE_START_MONTH, IDC_NEW_DST_DATE_START_DAY,
                                 IDC_NEW_DST_DATE_END_HOUR,    IDC_NEW_DST_DATE_END_MIN,     IDC_NEW_DST_DATE_END_SEC,
                                 IDC_NEW_DST_DATE_END_MONTH,   IDC_NEW_DST_DATE_END_DAY};
    // The two conditions are opposites, so exactly one set is enabled at a time. The result of
    // GetDlgItem is used directly, so every listed id must exist in the dialog.
    for (int id : byWeek) GetDlgItem(id)->EnableWindow(mode == 0);
    for (int id : byDate) GetDlgItem(id)->EnableWindow(mode != 0);
}

PageSteps CDlgDvrsetupNewDeviceDaylight::Steps() {
    // The seventh step is the range check. It passes at once unless daylight saving is set to on,
    // so a period that does not hold up does not stand in the way of turning it off.
    return {[this] { return LoadDstCfg() != 0; },
            [this] { ShowDstCfg(); },
            [this] {
                ReadDstCfg();
                return true;
            },
            [this] { return IsDstCfgChanged(); },
            [this] {
                if (!NewCfgSet(Device(), NewDstCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                // Copied before the other set is refreshed; from here on the saved record is the
                // one that edits are compared with.
                m_shadow = m_cfg;
                // The other mode's controls show the same period.
                SyncDstModeControls(m_cfg.mode == 0 ? 1 : 0);
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); },
            [this] { return m_comboEnable.GetCurSel() != 1 || CheckDstRange(m_comboMode.GetCurSel()); }};
}

void CDlgDvrsetupNewDeviceDaylight::OnSelchangeDstMode() { EnableDstModeControls(); }

void CDlgDvrsetupNewDeviceDaylight::OnSelchangeStartMonth() {
    // Must be taken before FillDays, which empties the list and loses the selection.
    const int kept = m_comboDateStartDay.GetCurSel();
    FillDays(m_comboDateStartDay, uint32_t(m_comboDateStartMonth.GetCurSel()), 0);
    // The new count is passed along because the kept position may no longer exist: 30, the 31st,
    // is past the end of a list with 30 entries.
    m_comboDateStartDay.SetCurSel(ReselectDay(kept, m_comboDateStartDay.GetCount()));
}

void CDlgDvrsetupNewDeviceDaylight::OnSelchangeEndMonth() {
    // Works like the start month: the position is kept first, the list is rebuilt with no day
    // selected, and the day is chosen again to fit the new length.
    const int kept = m_comboDateEndDay.GetCurSel();
    FillDays(m_comboDateEndDay, uint32_t(m_comboDateEndMonth.GetCurSel()), 0);
    m_comboDateEndDay.SetCurSel(ReselectDay(kept, m_comboDateEndDay.GetCount()));
}
