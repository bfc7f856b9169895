// Device information, versions and daylight-saving pages.
#include "classic_setup.h"
#include "lang_ids.h"
#include "vistrel_app.h"

using namespace vistrel::classic;
namespace cfg = vistrel::cfg;

namespace {

// Formats one int as text. The format must take exactly one int: the hour lists pass L"%02d",
// which turns 7 into "07", while the default gives "7".
CString Number(int value, const wchar_t* format = L"%d") {
    CString s;
    s.Format(format, value);
    return s;
}

// Empties the combo first, so filling it again doesn't double the entries. Each string lands at
// its position in the list, and the pages use that index as the record's value (off is 0, on is
// 1), so the order of the list matters and the combo must not sort.
void FillLang(CComboBox& combo, std::initializer_list<int> strings) {
    combo.ResetContent();
    for (int s : strings) combo.AddString(GetLangString(s));
}

}  // namespace

// ---- device information ----

void CDlgDvrsetupDeviceInfo::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CSI_NAME, m_editName);
    DDX_Control(pDX, IDC_CSI_OVERWRITE, m_comboOverwrite);
    DDX_Control(pDX, IDC_CSI_NUMBER, m_comboNumber);
}

BOOL CDlgDvrsetupDeviceInfo::OnInitDialog() {
    // Has to come first: the base call runs DoDataExchange, which attaches the combo members to
    // their windows. Filling them earlier would act on members without a window.
    CDialog::OnInitDialog();
    SetLangTexts({{1395, lang::kDeviceNameInformationPageLabel429},
                  {1396, lang::kOverwrite},
                  {1397, lang::kDeviceNo},
                  {1400, lang::kDeviceType},
                  {1401, lang::kChannelsDeviceInformationPage},
                  {1402, lang::kDisks},
                  {1403, lang::kAlarmInputs},
                  {1404, lang::kAlarmOutputsDeviceInformationPage},
                  {1405, lang::kSerialNo}});
    // Number n sits at index n - 1, which is why this combo is converted with the "Based" helpers
    // and a base of 1.
    for (int n = 1; n <= kDeviceNumbers; ++n) m_comboNumber.AddString(Number(n));
    m_comboNumber.SetCurSel(0);
    FillLang(m_comboOverwrite, {lang::kOff, lang::kOn});
    m_comboOverwrite.SetCurSel(0);
    return TRUE;
}

void CDlgDvrsetupDeviceInfo::RecordToControls() {
    const auto& r = m_record;
    SetDlgItemText(IDC_CSI_NAME, cfg::ReadGbk(r.deviceName).c_str());
    SetDlgItemText(IDC_CSI_SERIAL, cfg::ReadGbk(r.serialNumber).c_str());
    SetDlgItemText(IDC_CSI_TYPE, cfg::ReadGbk(r.deviceTypeName).c_str());
    m_comboOverwrite.SetCurSel(ComboIndexOf(r.recordOverwrite, 2));
    // The base of 1 matches the list filled in OnInitDialog: device number 5 is shown by index 4.
    m_comboNumber.SetCurSel(ComboIndexOfBased(r.deviceNumber, 1, kDeviceNumbers));
    SetDlgItemText(IDC_CSI_CHANNELS, Number(r.channelCount));
    SetDlgItemText(IDC_CSI_DISKS, Number(r.diskCount));
    SetDlgItemText(IDC_CSI_ALARM_IN, Number(r.alarmInputs));
    SetDlgItemText(IDC_CSI_ALARM_OUT, Number(r.alarmOutputs));
}

// Takes back only the name, the overwrite switch and the device number. Serial number, type and
// counts are for display and stay in the record as they were read. No input is refused here, so
// the result is true in each case.
bool CDlgDvrsetupDeviceInfo::ControlsToRecord() {
    auto& r = m_record;
    CString name;
    m_editName.GetWindowText(name);
    // Writes the name only when its text differs from what the record already reads as, so an
    // untouched name keeps its exact bytes in the field.
    if (cfg::ReadGbk(r.deviceName) != name.GetString()) cfg::WriteGbk(r.deviceName, name.GetString());
    r.recordOverwrite = ComboValue<uint32_t>(m_comboOverwrite.GetCurSel(), r.recordOverwrite);
    r.deviceNumber = ComboValueBased<uint32_t>(m_comboNumber.GetCurSel(), 1, r.deviceNumber);
    return true;
}

// ---- versions ----

BOOL CDlgDvrSetupDeviceVesion::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLangTexts({{1406, lang::kSoftwareVersion},
                  {1407, lang::kEncoderVersion},
                  {1408, lang::kPanelVersion},
                  {1409, lang::kHardwareVersion}});
    return TRUE;
}

// Display only: the four texts are built from the record by the version helpers, and nothing on
// this page goes back into it.
void CDlgDvrSetupDeviceVesion::RecordToControls() {
    SetDlgItemText(IDC_CSV_SOFTWARE, SoftwareVersionText(m_record).c_str());
    SetDlgItemText(IDC_CSV_ENCODER, EncoderVersionText(m_record).c_str());
    SetDlgItemText(IDC_CSV_PANEL, PanelVersionText(m_record).c_str());
    SetDlgItemText(IDC_CSV_HARDWARE, HardwareVersionText(m_record).c_str());
}

// ---- daylight saving ----

namespace {
// Every combo of the page except the on/off switch. OnInitDialog presets these and ApplyOnOff
// greys them, so a new combo belongs here as well as in the two record conversions.
constexpr int kDstCombos[] = {IDC_CSD_START_MONTH, IDC_CSD_START_WEEK, IDC_CSD_START_DAY,
                              IDC_CSD_START_HOUR,  IDC_CSD_END_MONTH,  IDC_CSD_END_WEEK,
                              IDC_CSD_END_DAY,     IDC_CSD_END_HOUR,   IDC_CSD_OFFSET};
}

// CBN_SELCHANGE comes only from the user's choice, not from SetCurSel, so code that sets the
// switch has to call ApplyOnOff itself.
BEGIN_MESSAGE_MAP(CDlgDvrsetupDeviceDaylight, CClassicCfgPage)
    ON_CBN_SELCHANGE(IDC_CSD_ENABLE, &CDlgDvrsetupDeviceDaylight::OnEnableChanged)
END_MESSAGE_MAP()

BOOL CDlgDvrsetupDeviceDaylight::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLangTexts({{1391, lang::kDaylightSavingPageLabel425},
                  {1392, lang::kStartTimeDaylightSavingPage},
                  {1393, lang::kEndTimeDaylightSavingPage},
                  {1394, lang::kOffset}});
    auto combo = [this](int id) { return static_cast<CComboBox*>(GetDlgItem(id)); };
    FillLang(*combo(IDC_CSD_ENABLE), {lang::kOff, lang::kOn});
    for (int id : {IDC_CSD_START_MONTH, IDC_CSD_END_MONTH}) {
        combo(id)->ResetContent();
        // The loop below walks the string ids as numbers, so the twelve months must have
        // consecutive ids. The assertion stops the build if the string table is ever reordered.
        static_assert(lang::kDecember == lang::kJanuary + 11);
        for (int s = lang::kJanuary; s <= lang::kDecember; ++s) combo(id)->AddString(GetLangString(s));
    }
    for (int id : {IDC_CSD_START_WEEK, IDC_CSD_END_WEEK})
        FillLang(*combo(id),
                 {lang::kWeekDaylightSaving, lang::kSecondWeek, lang::kThirdWeek, lang::kFourthWeek, lang::kLastWeek});
    // Sunday comes first, so a weekday of 0 in the record is Sunday and 6 is Saturday.
    for (int id : {IDC_CSD_START_DAY, IDC_CSD_END_DAY})
        FillLang(*combo(id), {lang::kSunday, lang::kMonday, lang::kTuesday, lang::kWednesday, lang::kThursday,
                              lang::kFriday, lang::kSaturday});
    for (int id : {IDC_CSD_START_HOUR, IDC_CSD_END_HOUR})
        for (int h = 0; h < 24; ++h) combo(id)->AddString(Number(h, L"%02d"));
    const CString minutes = GetLangString(lang::kMinutes);
    // The record holds the position in this list, not the minutes: an offsetValue of 1 shows "60"
    // and the unit, and 3 shows 120. Changing the order or adding a step in the middle would
    // change the meaning of stored values.
    for (int m : {30, 60, 90, 120}) {
        CString s;
        s.Format(L"%d %s", m, minutes.GetString());
        combo(IDC_CSD_OFFSET)->AddString(s);
    }
    combo(IDC_CSD_ENABLE)->SetCurSel(0);
    for (int id : kDstCombos) combo(id)->SetCurSel(0);
    return TRUE;
}

void CDlgDvrsetupDeviceDaylight::ApplyOnOff() {
    // Only index 1 counts as on. An empty selection (-1) greys the combos just as off does.
    const BOOL on = static_cast<CComboBox*>(GetDlgItem(IDC_CSD_ENABLE))->GetCurSel() == 1;
    for (int id : kDstCombos) GetDlgItem(id)->EnableWindow(on);
}

void CDlgDvrsetupDeviceDaylight::RecordToControls() {
    const auto& r = m_record;
    // Pairs each combo with its field and its number of entries. The counts must match the lists
    // filled in OnInitDialog, and all values are 0-based: a startMonth of 2 shows March.
    const struct {
        int id;
        uint32_t value;
        int count;
    } map[] = {{IDC_CSD_ENABLE, r.enabled, 2},        {IDC_CSD_START_MONTH, r.startMonth, 12},
               {IDC_CSD_START_WEEK, r.startWeek, 5},  {IDC_CSD_START_DAY, r.startWeekday, 7},
               {IDC_CSD_START_HOUR, r.startHour, 24}, {IDC_CSD_END_MONTH, r.endMonth, 12},
               {IDC_CSD_END_WEEK, r.endWeek, 5},      {IDC_CSD_END_DAY, r.endWeekday, 7},
               {IDC_CSD_END_HOUR, r.endHour, 24},     {IDC_CSD_OFFSET, r.offsetValue, 4}};
    for (const auto& m : map) static_cast<CComboBox*>(GetDlgItem(m.id))->SetCurSel(ComboIndexOf(m.value, m.count));
    // Runs after the loop because it reads the switch the loop has just set.
    ApplyOnOff();
}

// The reverse of the table in RecordToControls, field by field. Greyed combos are read too, so the
// start and end rules are kept in the record when daylight saving is switched off.
bool CDlgDvrsetupDeviceDaylight::ControlsToRecord() {
    auto& r = m_record;
    auto sel = [this](int id) { return static_cast<CComboBox*>(GetDlgItem(id))->GetCurSel(); };
    r.enabled = ComboValue(sel(IDC_CSD_ENABLE), r.enabled);
    r.startMonth = ComboValue(sel(IDC_CSD_START_MONTH), r.startMonth);
    r.startWeek = ComboValue(sel(IDC_CSD_START_WEEK), r.startWeek);
    r.startWeekday = ComboValue(sel(IDC_CSD_START_DAY), r.startWeekday);
    r.startHour = ComboValue(sel(IDC_CSD_START_HOUR), r.startHour);
    r.endMonth = ComboValue(sel(IDC_CSD_END_MONTH), r.endMonth);
    r.endWeek = ComboValue(sel(IDC_CSD_END_WEEK), r.endWeek);
    r.endWeekday = ComboValue(sel(IDC_CSD_END_DAY), r.endWeekday);
    r.endHour = ComboValue(sel(IDC_CSD_END_HOUR), r.endHour);
    r.offsetValue = ComboValue(sel(IDC_CSD_OFFSET), r.offsetValue);
    return true;
}
