/*
 * Edits, for one alarm kind, what an alarm sets off: the linkage page covers buzzer, full-screen
 * channel, outputs, e-mail and FTP, and the trigger page covers snapshot and recording channels.
 * Both pages pick a sensor or channel in an item combo, and its index addresses the record that is
 * read and written. The alarm kind selects the device command. A working copy takes the edits and
 * a shadow keeps the last state read or accepted, so a save goes out only on a difference and
 * values without a control are taken from the shadow.
 */
#include "new_link_pages.h"
#include "new_combo.h"

#include <algorithm>
#include <cstring>

#include "client_messages.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_alarm_pages.h"
#include "new_setup_jobs.h"
#include "vistrel/devcfg/commands.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

namespace {

// The text counts from 1 but the entry index from 0, and callers use the index as the channel or
// item number: the entry ending in 03 is number 2. A count of 0 adds nothing.
void FillNumbered(CComboBox& combo, int prefix, int count) {
    for (int n = 1; n <= count; ++n) {
        CString t;
        t.Format(L"%s %02d", GetLangString(prefix).GetString(), n);
        combo.AddString(t);
    }
}
// Alarm inputs for the sensor kind, camera channels for the others.
void FillAlarmItems(CComboBox& combo, int kind, const _SERVER_INFO__* device) {
    if (kind == kAlarmLinkSensor)
        FillNumbered(combo, lang::kSensor, device ? device->NewDevInfo.alarmInCount : 0);
    else
        FillNumbered(combo, lang::kChannelNamePrefixS, device ? device->NewDevInfo.channelCount : 0);
    // On an empty list this selects nothing; GetCurSel then gives -1 and the load routines return
    // 0.
    combo.SetCurSel(0);
}
// Channels run from the lowest bit of the first byte: channel 10 is bit 2 of byte 1. The caller
// keeps c within the mask.
bool Bit(const uint8_t* mask, int c) { return (mask[c / 8] >> (c % 8)) & 1; }
void SetBit(uint8_t* mask, int c, bool on) {
    const uint8_t bit = uint8_t(1u << (c % 8));
    mask[c / 8] = on ? uint8_t(mask[c / 8] | bit) : uint8_t(mask[c / 8] & ~bit);
}

}  // namespace

// ---- Linkage

const int CDlgDvrsetupNewAlarmPublicManage::s_nOutputIds[kOutputBoxes] = {
    1881, 1883, 1884, 1885, 1886, 1887, 1888, 1889, 1890, 1891, 1892, 1893, 1894, 1895, 1896, 1897};

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewAlarmPublicManage, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewAlarmPublicManage, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NEW_ITEM_COMBO, &CDlgDvrsetupNewAlarmPublicManage::OnSelchangeItem)
END_MESSAGE_MAP()

void CDlgDvrsetupNewAlarmPublicManage::DoDataExchange(CDataExchange* pDX) {
    // The output boxes are not bound here; they are reached by id through s_nOutputIds.
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_ITEM_COMBO, m_comboItem);
    DDX_Control(pDX, IDC_NEW_LINK_BUZZER, m_comboBuzzer);
    DDX_Control(pDX, IDC_NEW_LINK_FULLSCREEN, m_comboFullScreen);
    DDX_Control(pDX, IDC_NEW_LINK_EMAIL, m_comboEmail);
    DDX_Control(pDX, IDC_NEW_LINK_FTP, m_btnFtp);
}

// The result is also the loop bound for showing and reading the boxes, so it must not exceed the
// id table: 24 outputs give 16, and no device gives 0.
int CDlgDvrsetupNewAlarmPublicManage::ShownOutputs() const {
    return m_pDevice ? std::min<int>(m_pDevice->NewDevInfo.alarmOutCount, kOutputBoxes) : 0;
}

BOOL CDlgDvrsetupNewAlarmPublicManage::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NEW_LINK_ITEM_LABEL,
                   GetLangString(m_nAlarmKind == kAlarmLinkSensor ? lang::kSensor : lang::kChannelLabels));
    SetDlgItemText(IDC_NEW_LINK_BUZZER_LABEL, GetLangString(lang::kBuzzerLinkagePageLabel));
    SetDlgItemText(IDC_NEW_LINK_FULLSCREEN_LABEL, GetLangString(lang::kFullScreenChannel));
    SetDlgItemText(IDC_NEW_LINK_OUTPUTS_LABEL, GetLangString(lang::kAlarmOutputLinkagePageLabel));
    SetDlgItemText(IDC_NEW_LINK_EMAIL_LABEL, GetLangString(lang::kSendEMailLinkagePageLabel));
    FillAlarmItems(m_comboItem, m_nAlarmKind, m_pDevice);
    // The ids come from the table because they have a gap after 1881; the index n is the output's
    // bit number, and the text shows n + 1.
    for (int n = 0; n < kOutputBoxes; ++n) {
        CString t;
        t.Format(L"%s%d", GetLangString(lang::kOutput).GetString(), n + 1);
        CWnd* box = GetDlgItem(s_nOutputIds[n]);
        box->SetWindowText(t);
        // Disabled boxes can still be set and read by the program, so the outputs are shown and
        // read back as on other models.
        if (m_bListedModel == 1) box->EnableWindow(FALSE);
        if (n < ShownOutputs()) box->ShowWindow(SW_SHOW);
    }
    AddOffOn(m_comboBuzzer);
    AddOffOn(m_comboEmail);
    // Off must be added last: the channels then keep their numbers as indexes, and Off is found as
    // count - 1. With 16 channels they are entries 0 to 15 and Off is entry 16.
    FillNumbered(m_comboFullScreen, lang::kChannelNamePrefixS, m_pDevice ? m_pDevice->NewDevInfo.channelCount : 0);
    m_comboFullScreen.AddString(GetLangString(lang::kOff));  // none, stored as 0xFF
    m_comboFullScreen.SetCurSel(0);
    return TRUE;
}

int CDlgDvrsetupNewAlarmPublicManage::LoadAlarmLinkCfg() {
    const int command = AlarmLinkCommandsOf(m_nAlarmKind).linkage;
    const int item = m_comboItem.GetCurSel();
    // A negative command means the kind has no linkage record, and a negative item means that
    // nothing is selected; neither may reach the device as a number.
    if (!m_pDevice || command < 0 || item < 0) return 0;
    if (!NewCfgGet(m_pDevice, DWORD(command), item, &m_cfg, sizeof m_cfg)) return 0;
    m_shadow = m_cfg;
    return 1;
}

void CDlgDvrsetupNewAlarmPublicManage::ShowAlarmLinkCfg() {
    if (!m_pDevice) return;
    SelectIndex(m_comboBuzzer, m_cfg.buzzer);
    // This index is also the number of channels listed, so it serves as the upper bound for a
    // valid channel below. With 16 channels, a stored 20 is not below 16 and clears the selection.
    const int none = m_comboFullScreen.GetCount() - 1;
    // A channel without an entry shows nothing and goes back as read.
    if (m_cfg.fullScreenChannel == NewAlarmLinkCfg::kNoFullScreen)
        m_comboFullScreen.SetCurSel(none);
    else
        m_comboFullScreen.SetCurSel(m_cfg.fullScreenChannel < none ? m_cfg.fullScreenChannel : -1);
    for (int n = 0; n < ShownOutputs(); ++n)
        CheckDlgButton(s_nOutputIds[n], (m_cfg.outputs >> n) & 1 ? BST_CHECKED : BST_UNCHECKED);
    SelectIndex(m_comboEmail, m_cfg.email);
    m_btnFtp.SetCheck(m_cfg.ftp ? BST_CHECKED : BST_UNCHECKED);
}

void CDlgDvrsetupNewAlarmPublicManage::ReadAlarmLinkControls() {
    m_cfg.buzzer = IndexOr(m_comboBuzzer, m_shadow.buzzer);
    const int full = m_comboFullScreen.GetCurSel();
    // Off has to be tested before the general case, since its index is not negative either and
    // would be stored as a channel number.
    if (full == m_comboFullScreen.GetCount() - 1)
        m_cfg.fullScreenChannel = NewAlarmLinkCfg::kNoFullScreen;
    else if (full >= 0)
        m_cfg.fullScreenChannel = uint8_t(full);
    else
        m_cfg.fullScreenChannel = m_shadow.fullScreenChannel;
    // Outputs past the sixteen boxes are kept.
    uint32_t outputs = m_shadow.outputs & ~NewAlarmLinkCfg::kShownOutputs;
    for (int n = 0; n < ShownOutputs(); ++n)
        if (IsDlgButtonChecked(s_nOutputIds[n])) outputs |= 1u << n;
    m_cfg.outputs = outputs;
    m_cfg.email = IndexOr(m_comboEmail, m_shadow.email);
    // The hidden box keeps the device's value unless its state was changed.
    const bool ftp = m_btnFtp.GetCheck() == BST_CHECKED;
    // A stored 2 stays 2 while the box is checked and becomes 0 when it is cleared; a stored 0
    // becomes 1 when it is checked.
    m_cfg.ftp = ftp == (m_shadow.ftp != 0) ? m_shadow.ftp : uint32_t(ftp);
}

bool CDlgDvrsetupNewAlarmPublicManage::IsAlarmLinkChanged() const {
    // These are the fields ReadAlarmLinkControls fills; a newly edited field has to be added here,
    // or a change to it alone would not be sent.
    return m_cfg.buzzer != m_shadow.buzzer || m_cfg.fullScreenChannel != m_shadow.fullScreenChannel ||
           m_cfg.email != m_shadow.email || m_cfg.outputs != m_shadow.outputs || m_cfg.ftp != m_shadow.ftp;
}

PageSteps CDlgDvrsetupNewAlarmPublicManage::Steps() {
    return {[this] { return LoadAlarmLinkCfg() != 0; },
            [this] { ShowAlarmLinkCfg(); },
            [this] {
                ReadAlarmLinkControls();
                return true;
            },
            [this] { return IsAlarmLinkChanged(); },
            [this] {
                // The record goes to the item selected at this moment, so the copies must have
                // been loaded for that same item.
                if (!NewCfgSet(m_pDevice, DWORD(AlarmLinkCommandsOf(m_nAlarmKind).linkage), m_comboItem.GetCurSel(),
                               &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

// The copies belong to one item, so another choice calls for a new load before anything is edited
// or saved.
void CDlgDvrsetupNewAlarmPublicManage::OnSelchangeItem() { OnSelchangeReload(this, &m_state); }

// ---- Trigger

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewAlarmPublicTrigger, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewAlarmPublicTrigger, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NEW_ITEM_COMBO, &CDlgDvrsetupNewAlarmPublicTrigger::OnSelchangeTriggerItem)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_NEW_TRIG_SNAP_FIRST, IDC_NEW_TRIG_SNAP_FIRST + 15,
                     &CDlgDvrsetupNewAlarmPublicTrigger::OnSnapshotCheck)
END_MESSAGE_MAP()

void CDlgDvrsetupNewAlarmPublicTrigger::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_ITEM_COMBO, m_comboItem);
    // Relies on the snapshot ids being consecutive; OnSnapshotCheck turns an id back into a
    // channel by the same offset.
    for (int c = 0; c < kBoxes; ++c) DDX_Control(pDX, IDC_NEW_TRIG_SNAP_FIRST + c, m_btnSnapshot[c]);
}

int CDlgDvrsetupNewAlarmPublicTrigger::ShownChannels() const {
    return m_pDevice ? std::min<int>(m_pDevice->NewDevInfo.channelCount, kBoxes) : 0;
}

BOOL CDlgDvrsetupNewAlarmPublicTrigger::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NEW_TRIG_ITEM_LABEL,
                   GetLangString(m_nAlarmKind == kAlarmLinkSensor ? lang::kSensor : lang::kChannelLabels));
    SetDlgItemText(IDC_NEW_TRIG_SNAP_LABEL, GetLangString(lang::kSnapshot));
    SetDlgItemText(IDC_NEW_TRIG_RECORD_LABEL, GetLangString(lang::kRecordTriggerPage));
    FillAlarmItems(m_comboItem, m_nAlarmKind, m_pDevice);
    for (int c = 0; c < ShownChannels(); ++c) {
        m_btnSnapshot[c].ShowWindow(SW_SHOW);
        // For kAlarmLinkThird the recording boxes are not turned on, and their label and frame are
        // hidden below.
        if (m_nAlarmKind != kAlarmLinkThird) GetDlgItem(IDC_NEW_TRIG_RECORD_FIRST + c)->ShowWindow(SW_SHOW);
    }
    if (m_nAlarmKind == kAlarmLinkThird) {
        GetDlgItem(IDC_NEW_TRIG_RECORD_LABEL)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_NEW_TRIG_RECORD_GROUP)->ShowWindow(SW_HIDE);
        // Needs the filled item list, as it works from the current selection.
        LockOwnChannel();
    }
    return TRUE;
}

void CDlgDvrsetupNewAlarmPublicTrigger::LockOwnChannel() {
    // For this kind the item index is a channel number, and that channel cannot be picked as its
    // own target. Without a selection own is -1, which matches no channel, so all shown boxes are
    // enabled.
    const int own = m_comboItem.GetCurSel();
    for (int c = 0; c < ShownChannels(); ++c) {
        m_btnSnapshot[c].EnableWindow(c != own);
        GetDlgItem(IDC_NEW_TRIG_RECORD_FIRST + c)->EnableWindow(c != own);
    }
}

int CDlgDvrsetupNewAlarmPublicTrigger::LoadAlarmTriggerCfg() {
    const int command = AlarmLinkCommandsOf(m_nAlarmKind).trigger;
    const int item = m_comboItem.GetCurSel();
    if (!m_pDevice || command < 0 || item < 0) return 0;
    if (!NewCfgGet(m_pDevice, DWORD(command), item, &m_cfg, sizeof m_cfg)) return 0;
    m_shadow = m_cfg;
    return 1;
}

void CDlgDvrsetupNewAlarmPublicTrigger::ShowAlarmTriggerCfg() {
    // Only channels with a box are shown; the bits of the others stay in the copies.
    for (int c = 0; c < ShownChannels(); ++c) {
        m_btnSnapshot[c].SetCheck(Bit(m_cfg.snapshot, c) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_NEW_TRIG_RECORD_FIRST + c, Bit(m_cfg.record, c) ? BST_CHECKED : BST_UNCHECKED);
    }
}

void CDlgDvrsetupNewAlarmPublicTrigger::ReadAlarmTriggerControls() {
    // Starting from the shadow keeps the bits of channels without a box and, for kAlarmLinkThird,
    // the whole recording mask; only the bits set below can then differ.
    m_cfg = m_shadow;
    for (int c = 0; c < ShownChannels(); ++c) {
        SetBit(m_cfg.snapshot, c, m_btnSnapshot[c].GetCheck() == BST_CHECKED);
        if (m_nAlarmKind != kAlarmLinkThird)
            SetBit(m_cfg.record, c, IsDlgButtonChecked(IDC_NEW_TRIG_RECORD_FIRST + c) == BST_CHECKED);
    }
}

bool CDlgDvrsetupNewAlarmPublicTrigger::IsAlarmTriggerChanged() const {
    // Comparing the whole record works because ReadAlarmTriggerControls has just copied it from
    // the shadow and changed single bits.
    return std::memcmp(&m_cfg, &m_shadow, sizeof m_cfg) != 0;
}

PageSteps CDlgDvrsetupNewAlarmPublicTrigger::Steps() {
    return {[this] { return LoadAlarmTriggerCfg() != 0; },
            [this] { ShowAlarmTriggerCfg(); },
            [this] {
                ReadAlarmTriggerControls();
                return true;
            },
            [this] { return IsAlarmTriggerChanged(); },
            [this] {
                if (!NewCfgSet(m_pDevice, DWORD(AlarmLinkCommandsOf(m_nAlarmKind).trigger), m_comboItem.GetCurSel(),
                               &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                // After a refused write the shadow stays as it was, so the next save still finds
                // the difference.
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

void CDlgDvrsetupNewAlarmPublicTrigger::OnSelchangeTriggerItem() {
    if (!m_pDevice) return;
    OnSelchangeReload(this, &m_state);
    // The locked channel follows the selection, so the previous one has to be enabled again and
    // the new one disabled.
    if (m_nAlarmKind == kAlarmLinkThird) LockOwnChannel();
}

void CDlgDvrsetupNewAlarmPublicTrigger::OnSnapshotCheck(UINT id) {
    const int c = int(id) - IDC_NEW_TRIG_SNAP_FIRST;
    if (c < 0 || c >= kBoxes) return;
    // The box has already changed its state when the click arrives, so a check on the item's own
    // channel is taken back here.
    if (m_nAlarmKind == kAlarmLinkThird && c == m_comboItem.GetCurSel()) {
        m_btnSnapshot[c].SetCheck(BST_UNCHECKED);
        return;
    }
    // One snapshot channel at most.
    if (m_btnSnapshot[c].GetCheck() == BST_CHECKED) {
        // SetCheck sends no click message, so this does not call the handler again. With channel 3
        // checked and 5 clicked, all boxes are cleared and 5 is set again; clearing a box skips
        // this step and may leave none checked.
        for (CButton& b : m_btnSnapshot) b.SetCheck(BST_UNCHECKED);
        m_btnSnapshot[c].SetCheck(BST_CHECKED);
    }
}
