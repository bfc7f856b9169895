/*
 * Runs three alarm pages that edit one small device record each through the same cycle. Each page
 * hands its Steps() to the page machinery: load the record into m_cfg, show it, take the controls
 * back into m_cfg, compare with m_shadow, write. m_shadow holds the record as last read or
 * successfully written, so it decides both what counts as a change and what a control without a
 * selection falls back to. The sensor and output pages use the selected combo entry as the
 * record's index, so a reload follows a new selection; the buzzer page has a single record.
 */
#include "new_alarm_pages.h"
#include "new_combo.h"

#include "client_messages.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_setup_frame.h"
#include "new_setup_jobs.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

namespace {

// One entry per item: "%s %02d" with the prefix text, or "%d" without one.
void FillItems(CComboBox& combo, int count, int prefix) {
    // Labels count from 1 while entry indexes count from 0, and the index is what goes to the
    // device: with a count of 4, the entry numbered 03 is index 2. Entries must therefore stay in
    // insertion order.
    for (int n = 1; n <= count; ++n) {
        CString t;
        if (prefix)
            t.Format(L"%s %02d", GetLangString(prefix).GetString(), n);
        else
            t.Format(L"%d", n);
        combo.AddString(t);
    }
    // With a count of 0 the combo is empty and this selects nothing, so GetCurSel stays at -1 and
    // the load routines return 0.
    combo.SetCurSel(0);
}
// Turns a page's five routines into PageSteps and adds the last step, which posts a result to that
// page. The page pointer is captured raw, so the page must outlive the steps.
PageSteps MakeSteps(CWnd* page, std::function<bool()> read, std::function<void()> show, std::function<void()> take,
                    std::function<bool()> changed, std::function<int()> write) {
    // The order is positional. The read, take and changed steps all return bool without
    // parameters, so a swap could compile unnoticed.
    return {std::move(read),
            std::move(show),
            [take] {
                // The pages' take routines return nothing, so this step reports success every time
                // and cannot reject input.
                take();
                return true;
            },
            std::move(changed),
            std::move(write),
            [page](int d, int r) { PostCfgResult(page, d, r); }};
}

}  // namespace

void FillAlarmDelays(CComboBox& combo) {
    // Entry i shows kAlarmDelays[i], and ReadAlarmDelay maps the index straight back. An extra
    // entry in front would shift every delay.
    for (int i = 0; i < kAlarmDelayEntries; ++i) {
        CString t;
        t.Format(L"%u", unsigned(kAlarmDelays[i]));
        combo.AddString(t);
    }
    combo.SetCurSel(0);
}

void ShowAlarmDelay(CComboBox& combo, uint32_t seconds) { combo.SetCurSel(AlarmDelayEntry(seconds)); }

// Keeps a delay the list cannot show. A stored 65535 leaves the combo without a selection,
// GetCurSel gives -1, and 65535 comes back, so the page sees no change.
uint16_t ReadAlarmDelay(const CComboBox& combo, uint16_t read) {
    int sel = combo.GetCurSel();
    return sel >= 0 && sel < kAlarmDelayEntries ? uint16_t(kAlarmDelays[sel]) : read;
}

// ---- Sensor alarm

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewAlarmSensorBase, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewAlarmSensorBase, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NEW_SENSOR_INPUT, &CDlgDvrsetupNewAlarmSensorBase::OnSelchangeInput)
    ON_CBN_SELCHANGE(IDC_NEW_SENSOR_ENABLE, &CDlgDvrsetupNewAlarmSensorBase::OnSelchangeEnable)
END_MESSAGE_MAP()

void CDlgDvrsetupNewAlarmSensorBase::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_SENSOR_INPUT, m_comboInput);
    DDX_Control(pDX, IDC_NEW_SENSOR_ENABLE, m_comboEnable);
    DDX_Control(pDX, IDC_NEW_SENSOR_TYPE, m_comboType);
    DDX_Control(pDX, IDC_NEW_SENSOR_DELAY, m_comboDelay);
}

BOOL CDlgDvrsetupNewAlarmSensorBase::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the combo members to their windows;
    // filling them must come after it.
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NEW_SENSOR_INPUT_LABEL, GetLangString(lang::kSensor));
    SetDlgItemText(IDC_NEW_SENSOR_ENABLE_LABEL, GetLangString(lang::kEnableMotionPageLabel));
    SetDlgItemText(IDC_NEW_SENSOR_TYPE_LABEL, GetLangString(lang::kInputType));
    SetDlgItemText(IDC_NEW_SENSOR_DELAY_LABEL, GetLangString(lang::kDelaySMotionPageLabel));
    // Without a device the count is 0 and the combo stays empty.
    FillItems(m_comboInput, m_pDevice ? m_pDevice->NewDevInfo.alarmInCount : 0, lang::kSensor);
    AddOffOn(m_comboEnable);
    // inputType is stored as the entry index, so the order of these two strings fixes the value
    // written.
    m_comboType.AddString(GetLangString(lang::kNormallyOpen));
    m_comboType.AddString(GetLangString(lang::kNormallyClosed));
    m_comboType.SetCurSel(0);
    FillAlarmDelays(m_comboDelay);
    return TRUE;
}

int CDlgDvrsetupNewAlarmSensorBase::LoadSensorCfg() {
    const int input = m_comboInput.GetCurSel();
    if (input < 0) return 0;
    if (!NewCfgGet(m_pDevice, NewSensorCfg::kCommand, input, &m_cfg, sizeof m_cfg)) return 0;
    // Copied only after a successful read, so a failed one leaves m_shadow at the previous record.
    m_shadow = m_cfg;
    return 1;
}

void CDlgDvrsetupNewAlarmSensorBase::ShowSensorCfg() {
    SelectIndex(m_comboEnable, m_cfg.enabled);
    SelectIndex(m_comboType, m_cfg.inputType);
    ShowAlarmDelay(m_comboDelay, m_cfg.delaySeconds);
    // SetCurSel sends no CBN_SELCHANGE, so the dependent combos are updated by hand.
    OnSelchangeEnable();
}

// Overwrites just the three fields on the page; the rest of m_cfg stays as loaded, which matters
// because the whole record is sent back. Disabled combos are read too, so type and delay survive
// switching the sensor off.
void CDlgDvrsetupNewAlarmSensorBase::ReadSensorControls() {
    m_cfg.enabled = IndexOr(m_comboEnable, m_shadow.enabled);
    m_cfg.inputType = IndexOr(m_comboType, m_shadow.inputType);
    m_cfg.delaySeconds = ReadAlarmDelay(m_comboDelay, m_shadow.delaySeconds);
}

bool CDlgDvrsetupNewAlarmSensorBase::IsSensorChanged() const {
    return m_cfg.enabled != m_shadow.enabled || m_cfg.inputType != m_shadow.inputType ||
           m_cfg.delaySeconds != m_shadow.delaySeconds;
}

PageSteps CDlgDvrsetupNewAlarmSensorBase::Steps() {
    return MakeSteps(
        this, [this] { return LoadSensorCfg() != 0; }, [this] { ShowSensorCfg(); }, [this] { ReadSensorControls(); },
        [this] { return IsSensorChanged(); },
        [this] {
            if (!NewCfgSet(m_pDevice, NewSensorCfg::kCommand, m_comboInput.GetCurSel(), &m_cfg, sizeof m_cfg))
                return int(kCfgFailure);
            // Reached only when the write succeeded. After a failure the difference remains and
            // IsSensorChanged still returns true.
            m_shadow = m_cfg;
            return int(kCfgSuccess);
        });
}

void CDlgDvrsetupNewAlarmSensorBase::OnSelchangeInput() { OnSelchangeReload(this, &m_state); }

void CDlgDvrsetupNewAlarmSensorBase::OnSelchangeEnable() {
    // No selection (-1) counts as off.
    const BOOL on = m_comboEnable.GetCurSel() == 1;
    m_comboType.EnableWindow(on);
    m_comboDelay.EnableWindow(on);
}

// ---- Alarm output

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewAlarmOutBase, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewAlarmOutBase, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NEW_ITEM_COMBO, &CDlgDvrsetupNewAlarmOutBase::OnSelchangeOutput)
END_MESSAGE_MAP()

void CDlgDvrsetupNewAlarmOutBase::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_ITEM_COMBO, m_comboOutput);
    DDX_Control(pDX, IDC_NEW_ALARMOUT_NAME, m_editName);
    DDX_Control(pDX, IDC_NEW_ALARMOUT_DELAY, m_comboDelay);
}

BOOL CDlgDvrsetupNewAlarmOutBase::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NEW_ALARMOUT_ITEM_LABEL, GetLangString(lang::kAlarmOutputLinkage));
    SetDlgItemText(IDC_NEW_ALARMOUT_NAME_LABEL, GetLangString(lang::kOutputName));
    SetDlgItemText(IDC_NEW_ALARMOUT_DELAY_LABEL, GetLangString(lang::kDelaySAlarmOutputPage));
    // Prefix 0 gives plain numbers instead of a text with a two-digit number.
    FillItems(m_comboOutput, m_pDevice ? m_pDevice->NewDevInfo.alarmOutCount : 0, 0);
    m_editName.m_nInputMode = 1;
    // The limit follows the size of the record's name field.
    m_editName.m_nMaxLength = sizeof m_cfg.name;
    m_editName.m_bFreeInput = FALSE;
    FillAlarmDelays(m_comboDelay);
    return TRUE;
}

int CDlgDvrsetupNewAlarmOutBase::LoadAlarmOutCfg() {
    const int output = m_comboOutput.GetCurSel();
    if (output < 0) return 0;
    if (!NewCfgGet(m_pDevice, NewAlarmOutCfg::kCommand, output, &m_cfg, sizeof m_cfg)) return 0;
    m_shadow = m_cfg;
    return 1;
}

void CDlgDvrsetupNewAlarmOutBase::ShowAlarmOutCfg() {
    m_editName.SetWindowText(m_cfg.Name().c_str());
    ShowAlarmDelay(m_comboDelay, m_cfg.delaySeconds);
}

// The name has no fallback, unlike the delay: an emptied edit gives an empty name.
void CDlgDvrsetupNewAlarmOutBase::ReadAlarmOutControls() {
    CString name;
    m_editName.GetWindowText(name);
    m_cfg.SetName(name.GetString());
    m_cfg.delaySeconds = ReadAlarmDelay(m_comboDelay, m_shadow.delaySeconds);
}

bool CDlgDvrsetupNewAlarmOutBase::IsAlarmOutChanged() const {
    // Compares the names as Name() returns them, not the raw bytes of the field.
    return m_cfg.Name() != m_shadow.Name() || m_cfg.delaySeconds != m_shadow.delaySeconds;
}

PageSteps CDlgDvrsetupNewAlarmOutBase::Steps() {
    return MakeSteps(
        this, [this] { return LoadAlarmOutCfg() != 0; }, [this] { ShowAlarmOutCfg(); },
        [this] { ReadAlarmOutControls(); }, [this] { return IsAlarmOutChanged(); },
        [this] {
            if (!NewCfgSet(m_pDevice, NewAlarmOutCfg::kCommand, m_comboOutput.GetCurSel(), &m_cfg, sizeof m_cfg))
                return int(kCfgFailure);
            // Makes the written record the new baseline, so an unchanged page has nothing further
            // to write.
            m_shadow = m_cfg;
            return int(kCfgSuccess);
        });
}

void CDlgDvrsetupNewAlarmOutBase::OnSelchangeOutput() { OnSelchangeReload(this, &m_state); }

// ---- Buzzer

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewAlarmOutVoice, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewAlarmOutVoice, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NEW_BUZZER_ENABLE, &CDlgDvrsetupNewAlarmOutVoice::OnSelchangeBuzzerEnable)
END_MESSAGE_MAP()

void CDlgDvrsetupNewAlarmOutVoice::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_BUZZER_ENABLE, m_comboEnable);
    DDX_Control(pDX, IDC_NEW_BUZZER_DELAY, m_comboDelay);
}

BOOL CDlgDvrsetupNewAlarmOutVoice::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NEW_BUZZER_ENABLE_LABEL, GetLangString(lang::kBuzzerPageLabel));
    SetDlgItemText(IDC_NEW_BUZZER_DELAY_LABEL, GetLangString(lang::kDelaySBuzzerPageLabel));
    AddOffOn(m_comboEnable);
    FillAlarmDelays(m_comboDelay);
    return TRUE;
}

int CDlgDvrsetupNewAlarmOutVoice::LoadBuzzerCfg() {
    // kNewDeviceWide takes the place of a combo index, so there is no selection to check first.
    if (!NewCfgGet(m_pDevice, NewBuzzerCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg)) return 0;
    m_shadow = m_cfg;
    return 1;
}

void CDlgDvrsetupNewAlarmOutVoice::ShowBuzzerCfg() {
    SelectIndex(m_comboEnable, m_cfg.enabled);
    ShowAlarmDelay(m_comboDelay, m_cfg.delaySeconds);
    // Sets the delay combo's enabled state from the enable entry just selected.
    OnSelchangeBuzzerEnable();
}

void CDlgDvrsetupNewAlarmOutVoice::ReadBuzzerControls() {
    m_cfg.enabled = IndexOr(m_comboEnable, m_shadow.enabled);
    m_cfg.delaySeconds = ReadAlarmDelay(m_comboDelay, m_shadow.delaySeconds);
}

bool CDlgDvrsetupNewAlarmOutVoice::IsBuzzerChanged() const {
    return m_cfg.enabled != m_shadow.enabled || m_cfg.delaySeconds != m_shadow.delaySeconds;
}

PageSteps CDlgDvrsetupNewAlarmOutVoice::Steps() {
    return MakeSteps(
        this, [this] { return LoadBuzzerCfg() != 0; }, [this] { ShowBuzzerCfg(); }, [this] { ReadBuzzerControls(); },
        [this] { return IsBuzzerChanged(); },
        [this] {
            if (!NewCfgSet(m_pDevice, NewBuzzerCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg))
                return int(kCfgFailure);
            m_shadow = m_cfg;
            return int(kCfgSuccess);
        });
}

void CDlgDvrsetupNewAlarmOutVoice::OnSelchangeBuzzerEnable() {
    m_comboDelay.EnableWindow(m_comboEnable.GetCurSel() == 1);
}
