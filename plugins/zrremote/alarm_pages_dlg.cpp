/*
 * Lets the user view and change a device's alarm-output, exception and alarm-input settings. Each
 * page runs the same cycle: RefreshPage fills its lists and calls ReadConfig, which fetches a
 * whole record into m_Record and shows one part of it; OnSet merges the controls into that record
 * and sends all of it back, so whatever the page doesn't show returns as read. A failed read
 * disables Set until a later read succeeds. The two alarm-input dialogs work on the page's record
 * through a pointer, so another ReadConfig discards what they stored.
 */
#include "alarm_pages_dlg.h"

#include <cstring>

#include "remote_calls.h"

using vistrel::devcfg::RemoteAlarmOutCfg;
using vistrel::devcfg::RemoteExceptionCfg;

namespace {

// GetCurSel gives -1 when nothing is selected; that becomes 0, so the result can index a record
// directly.
int ChosenIndex(CComboBox& list) { return list.GetCurSel() < 0 ? 0 : list.GetCurSel(); }

}  // namespace

// The eight period rows shared by the guard-time dialogs.
void ShowPeriods(CWnd* dlg, const zrremote::PeriodTexts& t) {
    // Control ids run in steps of five per row, of which the first four are edits. Text 6 is row
    // 1, column 2, and so goes to IDC_REC_PERIOD_FIRST + 5 + 2.
    for (int i = 0; i < 32; ++i) dlg->SetDlgItemText(IDC_REC_PERIOD_FIRST + 5 * (i / 4) + i % 4, t[size_t(i)].c_str());
}

// Reads the edits back with the id formula of ShowPeriods, so the two must change together. The
// texts are returned unchecked; ApplyGuardDay is what accepts or rejects them.
zrremote::PeriodTexts TakePeriods(CWnd* dlg) {
    zrremote::PeriodTexts t;
    for (int i = 0; i < 32; ++i) {
        CString s;
        dlg->GetDlgItemText(IDC_REC_PERIOD_FIRST + 5 * (i / 4) + i % 4, s);
        t[size_t(i)] = s.GetString();
    }
    return t;
}

void FillDays(CComboBox& list) {
    // The list position is used as the day index into the guard times, so Monday must stay 0 and
    // Sunday 6.
    FillCombo(list, {L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday", L"Sunday"});
}

// ---- Alarm output ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgExceptionAlarmAlarmOutput, CRemotePage)
    ON_CBN_SELCHANGE(IDC_ALARMOUT_LIST, &CDlgExceptionAlarmAlarmOutput::OnOutput)
    ON_CBN_SELCHANGE(IDC_REC_DAY, &CDlgExceptionAlarmAlarmOutput::OnDay)
    ON_BN_CLICKED(IDC_SET, &CDlgExceptionAlarmAlarmOutput::OnSet)
END_MESSAGE_MAP()

void CDlgExceptionAlarmAlarmOutput::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ALARMOUT_LIST, m_cbOutput);
    DDX_Control(pDX, IDC_ALARMOUT_DELAY, m_cbDelay);
    DDX_Control(pDX, IDC_REC_DAY, m_cbDay);
}

BOOL CDlgExceptionAlarmAlarmOutput::OnInitDialog() {
    // The base call comes first because it runs the data exchange that attaches the combo box
    // members; they can't be filled before that.
    CRemotePage::OnInitDialog();
    // OnSet stores the list position itself as the delay, so "30 second" is written as 2.
    // Reordering these texts would change what is sent.
    FillCombo(m_cbDelay, {L"5 second", L"10 second", L"30 second", L"1 minute", L"2 minute", L"5 minute", L"10 minute"});
    FillDays(m_cbDay);
    return TRUE;
}

int CDlgExceptionAlarmAlarmOutput::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    m_nOutput = 0;
    m_cbOutput.ResetContent();
    // With the selection cleared, a failed read leaves no delay on show from the output viewed
    // before.
    m_cbDelay.SetCurSel(-1);
    // Byte 49 of the device information is used as the number of alarm outputs.
    for (int i = 1; i <= DeviceInfo()[49]; ++i) {
        CString text;
        text.Format(L"AlarmOut%d", i);
        m_cbOutput.AddString(text);
    }
    m_cbOutput.SetCurSel(0);
    m_cbDay.SetCurSel(0);
    // The day has to be reset before ReadConfig, which shows the periods of m_nDay. SetCurSel
    // sends no change notification, so neither OnDay nor OnOutput does this work.
    m_nDay = 0;
    ReadConfig(0);
    return 1;
}

void CDlgExceptionAlarmAlarmOutput::ReadConfig(int index) {
    // The index is kept so that OnSet writes to the same output this record was read from.
    m_nOutput = index;
    std::memset(&m_Record, 0, sizeof m_Record);
    if (!remote::GetConfig(RemoteAlarmOutCfg::kGetCommand, index, &m_Record, sizeof m_Record)) {
        // The cleared record is never written back over the device's.
        GetDlgItem(IDC_SET)->EnableWindow(FALSE);
        ShowMessage(L"Get alarm output config failed");
        return;
    }
    GetDlgItem(IDC_SET)->EnableWindow(TRUE);
    m_cbDelay.SetCurSel(zrremote::DelayPosition(m_Record.delay));
    ShowPeriods(this, zrremote::ShowGuardDay(m_Record.guard, m_nDay));
}

void CDlgExceptionAlarmAlarmOutput::OnOutput() { ReadConfig(ChosenIndex(m_cbOutput)); }

void CDlgExceptionAlarmAlarmOutput::OnDay() {
    // The rows are refilled from the record, so periods typed for the former day survive only if
    // Set accepted them first.
    m_nDay = ChosenIndex(m_cbDay);
    ShowPeriods(this, zrremote::ShowGuardDay(m_Record.guard, m_nDay));
}

void CDlgExceptionAlarmAlarmOutput::OnSet() {
    // A non-null result is the text of an objection, and nothing is sent then. Only the day on
    // show is merged; the other six go back as they were read.
    if (const wchar_t* message = zrremote::ApplyGuardDay(m_Record.guard, m_nDay, TakePeriods(this))) {
        ShowMessage(message);
        return;
    }
    // With no selection the delay keeps the value that was read, so one the list can't show isn't
    // replaced.
    if (m_cbDelay.GetCurSel() >= 0) m_Record.delay = uint32_t(m_cbDelay.GetCurSel());
    ShowMessage(remote::SetConfig(RemoteAlarmOutCfg::kSetCommand, m_nOutput, &m_Record, sizeof m_Record)
                    ? L"Set alarm output config succeed"
                    : L"Set alarm output config failed");
}

// ---- Exception information ------------------------------------------------------------

namespace {

// The order must match that of ReactionBoxes, since position i links a check box to its flag in
// both ReadConfig and OnSet.
const int kReactionIds[zrremote::kReactionBoxes] = {IDC_EXC_MONITOR, IDC_EXC_AUDIO, IDC_EXC_CENTER, IDC_EXC_EMAIL,
                                                    IDC_EXC_TRIGGER};

}  // namespace

BEGIN_MESSAGE_MAP(CDlgExceptionAlarmException, CRemotePage)
    ON_CBN_SELCHANGE(IDC_EXC_KIND, &CDlgExceptionAlarmException::OnKind)
    ON_BN_CLICKED(IDC_EXC_TRIGGER, &CDlgExceptionAlarmException::OnTrigger)
    ON_NOTIFY(NM_CLICK, IDC_ALARMOUT_TREE, &CDlgExceptionAlarmException::OnTreeClick)
    ON_BN_CLICKED(IDC_SET, &CDlgExceptionAlarmException::OnSet)
END_MESSAGE_MAP()

void CDlgExceptionAlarmException::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_EXC_KIND, m_cbKind);
    DDX_Control(pDX, IDC_ALARMOUT_TREE, m_Tree);
}

BOOL CDlgExceptionAlarmException::OnInitDialog() {
    CRemotePage::OnInitDialog();
    // The list position indexes m_Record.entries, so "Illegal access" at position 4 edits
    // entries[4].
    FillCombo(m_cbKind,
         {L"HDD full", L"HDD fail", L"Network error", L"IP conflict", L"Illegal access",
          L"Input and output video standard not match", L"Video signal abnormalities", L"Record abnormalities"});
    return TRUE;
}

int CDlgExceptionAlarmException::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    m_nKind = 0;
    m_cbKind.SetCurSel(0);
    // The boxes are cleared before the read, so a failure doesn't leave old ticks on show.
    for (int id : kReactionIds) CheckDlgButton(id, BST_UNCHECKED);
    ReadConfig();
    return 1;
}

void CDlgExceptionAlarmException::ReadConfig() {
    std::memset(&m_Record, 0, sizeof m_Record);
    // One read brings the entries of all kinds at once, hence the fixed 0; m_nKind only picks
    // which of them is shown.
    if (!remote::GetConfig(RemoteExceptionCfg::kGetCommand, 0, &m_Record, sizeof m_Record)) {
        GetDlgItem(IDC_SET)->EnableWindow(FALSE);
        ShowMessage(L"Get exception config failed");
        return;
    }
    GetDlgItem(IDC_SET)->EnableWindow(TRUE);
    const auto& e = m_Record.entries[m_nKind];
    zrremote::ReactionBoxes boxes = zrremote::ShowReactions(e.reactions);
    for (int i = 0; i < zrremote::kReactionBoxes; ++i)
        CheckDlgButton(kReactionIds[i], boxes[size_t(i)] ? BST_CHECKED : BST_UNCHECKED);
    // The ticks are mirrored in m_Flags, and OnSet takes them from there rather than from the
    // tree.
    for (int i = 0; i < 4; ++i) m_Flags[i] = e.alarmOutputs[i] != 0;
    FillAlarmOutTree(m_Tree, m_Flags);
    // CheckDlgButton raises no click notification, so the tree's enabled state has to be brought
    // in line by hand.
    OnTrigger();
}

void CDlgExceptionAlarmException::OnKind() {
    m_nKind = ChosenIndex(m_cbKind);
    // The record is read afresh for each change of kind, which drops edits to the former kind that
    // were not sent with Set.
    ReadConfig();
}

void CDlgExceptionAlarmException::OnTrigger() {
    // Unticking the box only greys the tree. The ticks stay in m_Flags, and OnSet still stores
    // them.
    m_Tree.EnableWindow(IsDlgButtonChecked(IDC_EXC_TRIGGER) == BST_CHECKED);
}

void CDlgExceptionAlarmException::OnTreeClick(NMHDR*, LRESULT* pResult) {
    bool state = false;
    int index = ClickCheckTree(m_Tree, true, &state);
    // Only indexes 0 to 3 have a flag; a click that yields another index changes nothing.
    if (index < 0 || index >= 4) return;
    m_Flags[index] = state;
    *pResult = 0;
}

void CDlgExceptionAlarmException::OnSet() {
    m_nKind = ChosenIndex(m_cbKind);
    zrremote::ReactionBoxes boxes{};
    for (int i = 0; i < zrremote::kReactionBoxes; ++i)
        boxes[size_t(i)] = IsDlgButtonChecked(kReactionIds[i]) == BST_CHECKED;
    // Only the chosen entry is altered, yet the record is sent whole, so the other kinds return
    // with the values just read.
    auto& e = m_Record.entries[m_nKind];
    e.reactions = zrremote::ReactionBits(boxes);
    for (int i = 0; i < 4; ++i) e.alarmOutputs[i] = uint8_t(m_Flags[i] ? 1 : 0);
    ShowMessage(remote::SetConfig(RemoteExceptionCfg::kSetCommand, 0, &m_Record, sizeof m_Record)
                    ? L"Set exception config succeed"
                    : L"Set exception config failed");
}

// ---- Alarm input ---------------------------------------------------------------------

using vistrel::devcfg::RemoteAlarmInCfg;

BEGIN_MESSAGE_MAP(CDlgExceptionAlarmAlarmInput, CRemotePage)
    ON_CBN_SELCHANGE(IDC_ALARMIN_LIST, &CDlgExceptionAlarmAlarmInput::OnInput)
    ON_BN_CLICKED(IDC_ALARMIN_HANDLE, &CDlgExceptionAlarmAlarmInput::OnHandle)
    ON_BN_CLICKED(IDC_ALARMIN_HANDLE_BUTTON, &CDlgExceptionAlarmAlarmInput::OnHandleButton)
    ON_BN_CLICKED(IDC_ALARMIN_PTZ_BUTTON, &CDlgExceptionAlarmAlarmInput::OnPtzButton)
    ON_BN_CLICKED(IDC_SET, &CDlgExceptionAlarmAlarmInput::OnSet)
END_MESSAGE_MAP()

void CDlgExceptionAlarmAlarmInput::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ALARMIN_LIST, m_cbInput);
    DDX_Control(pDX, IDC_ALARMIN_TYPE, m_cbType);
}

BOOL CDlgExceptionAlarmAlarmInput::OnInitDialog() {
    CRemotePage::OnInitDialog();
    // The list position is the contact type stored by OnSet: 0 for "Normally open", 1 for
    // "Normally close".
    FillCombo(m_cbType, {L"Normally open", L"Normally close"});
    return TRUE;
}

int CDlgExceptionAlarmAlarmInput::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    m_cbInput.ResetContent();
    CheckDlgButton(IDC_ALARMIN_HANDLE, BST_UNCHECKED);
    // Byte 48 of the device information is used as the number of alarm inputs.
    for (int i = 1; i <= DeviceInfo()[48]; ++i) {
        CString text;
        text.Format(L"AlarmIn%d", i);
        m_cbInput.AddString(text);
    }
    m_cbInput.SetCurSel(0);
    ReadConfig(0);
    return 1;
}

void CDlgExceptionAlarmAlarmInput::ReadConfig(int index) {
    m_nInput = index;
    std::memset(&m_Record, 0, sizeof m_Record);
    if (!remote::GetConfig(RemoteAlarmInCfg::kGetCommand, index, &m_Record, sizeof m_Record)) {
        // The two dialog buttons are disabled along with Set, because their dialogs would
        // otherwise edit the cleared record.
        for (int id : {IDC_SET, IDC_ALARMIN_HANDLE_BUTTON, IDC_ALARMIN_PTZ_BUTTON}) GetDlgItem(id)->EnableWindow(FALSE);
        ShowMessage(L"Get alarm input config failed");
        return;
    }
    // The handling button is left out here, as its state depends on the record and is set below.
    for (int id : {IDC_SET, IDC_ALARMIN_PTZ_BUTTON}) GetDlgItem(id)->EnableWindow(TRUE);
    // A contact type of 2 or more is shown as no selection. OnSet then leaves the byte alone, so a
    // 5 read from the device is sent back as 5.
    m_cbType.SetCurSel(m_Record.contactType < 2 ? m_Record.contactType : -1);
    CheckDlgButton(IDC_ALARMIN_HANDLE, m_Record.handling ? BST_CHECKED : BST_UNCHECKED);
    GetDlgItem(IDC_ALARMIN_HANDLE_BUTTON)->EnableWindow(m_Record.handling != 0);
}

void CDlgExceptionAlarmAlarmInput::OnInput() { ReadConfig(ChosenIndex(m_cbInput)); }

void CDlgExceptionAlarmAlarmInput::OnHandle() {
    bool on = IsDlgButtonChecked(IDC_ALARMIN_HANDLE) == BST_CHECKED;
    GetDlgItem(IDC_ALARMIN_HANDLE_BUTTON)->EnableWindow(on);
    // The record follows the box at once, but the device learns of it only through OnSet.
    m_Record.handling = on ? 1 : 0;
}

void CDlgExceptionAlarmAlarmInput::OnHandleButton() {
    // Byte 52 supplies the channel count and byte 53 the number of the first camera: 4 and 1 give
    // Camera1 to Camera4. The dialog holds a plain pointer to m_Record, which is valid throughout
    // because DoModal returns before the page can go away.
    CDlgExceptionAlarmAlarmInputHandle dlg(&m_Record, DeviceInfo()[52], DeviceInfo()[53], this);
    dlg.DoModal();
}

void CDlgExceptionAlarmAlarmInput::OnPtzButton() {
    CDlgExceptionAlarmAlarmInputPTZ dlg(&m_Record, DeviceInfo()[52], DeviceInfo()[53], this);
    dlg.DoModal();
}

void CDlgExceptionAlarmAlarmInput::OnSet() {
    if (m_cbType.GetCurSel() >= 0) m_Record.contactType = uint8_t(m_cbType.GetCurSel());
    m_Record.handling = IsDlgButtonChecked(IDC_ALARMIN_HANDLE) == BST_CHECKED ? 1 : 0;
    ShowMessage(remote::SetConfig(RemoteAlarmInCfg::kSetCommand, m_nInput, &m_Record, sizeof m_Record)
                    ? L"Set alarm input config succeed"
                    : L"Set alarm input config failed");
}

// ---- Alarm input handling -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgExceptionAlarmAlarmInputHandle, CDialog)
    ON_BN_CLICKED(IDC_HANDLE_MONITOR + 4, &CDlgExceptionAlarmAlarmInputHandle::OnTrigger)
    ON_CBN_SELCHANGE(IDC_REC_DAY, &CDlgExceptionAlarmAlarmInputHandle::OnDay)
    ON_BN_CLICKED(IDC_SET, &CDlgExceptionAlarmAlarmInputHandle::OnSet)
    ON_NOTIFY(NM_CLICK, IDC_RECORD_TREE, &CDlgExceptionAlarmAlarmInputHandle::OnRecordTree)
    ON_NOTIFY(NM_CLICK, IDC_ALARMOUT_TREE, &CDlgExceptionAlarmAlarmInputHandle::OnAlarmTree)
END_MESSAGE_MAP()

void CDlgExceptionAlarmAlarmInputHandle::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_REC_DAY, m_cbDay);
    DDX_Control(pDX, IDC_RECORD_TREE, m_RecordTree);
    DDX_Control(pDX, IDC_ALARMOUT_TREE, m_AlarmTree);
}

BOOL CDlgExceptionAlarmAlarmInputHandle::OnInitDialog() {
    CDialog::OnInitDialog();
    // Everything is shown from the page's record, but ticks in the trees go to this dialog's own
    // arrays. Closing without Set therefore leaves the record as it was.
    zrremote::ReactionBoxes boxes = zrremote::ShowReactions(m_pRecord->reactions);
    // The reaction boxes have consecutive ids from IDC_HANDLE_MONITOR on; the one at + 4 is the
    // trigger box that governs the alarm output tree.
    for (int i = 0; i < zrremote::kReactionBoxes; ++i)
        CheckDlgButton(IDC_HANDLE_MONITOR + i, boxes[size_t(i)] ? BST_CHECKED : BST_UNCHECKED);
    for (int i = 0; i < 4; ++i) m_AlarmOut[i] = m_pRecord->alarmOutputs[i] != 0;
    for (size_t i = 0; i < RemoteAlarmInCfg::kRecordChannels; ++i) m_Record[i] = m_pRecord->recordChannels[i] != 0;
    FillDays(m_cbDay);
    m_cbDay.SetCurSel(0);
    ShowPeriods(this, zrremote::ShowGuardDay(m_pRecord->guard, 0));
    // Check boxes set after creation, so the ticks hold once the dialog shows.
    m_RecordTree.ModifyStyle(0, TVS_CHECKBOXES);
    m_AlarmTree.ModifyStyle(0, TVS_CHECKBOXES);
    FillAlarmOutTree(m_AlarmTree, m_AlarmOut);
    HTREEITEM item = nullptr;
    // The second bound keeps i inside m_Record when the device reports more channels than the
    // record holds. Flags of channels beyond the device's count get no tree item and are written
    // back unchanged.
    for (int i = 0; i < m_nChannels && i < int(RemoteAlarmInCfg::kRecordChannels); ++i) {
        CString text;
        text.Format(L"Camera%d", m_nFirst + i);
        item = m_RecordTree.InsertItem(text);
        // The item data carries the zero-based channel index plus 1000, while the label uses the
        // device's own numbering from m_nFirst.
        m_RecordTree.SetItemData(item, DWORD_PTR(1000 + i));
        // The tick can be set only once the item exists and the tree has its check box style.
        TreeView_SetCheckState(m_RecordTree.m_hWnd, item, m_Record[i]);
    }
    OnTrigger();
    return TRUE;
}

void CDlgExceptionAlarmAlarmInputHandle::OnTrigger() {
    m_AlarmTree.EnableWindow(IsDlgButtonChecked(IDC_HANDLE_MONITOR + 4) == BST_CHECKED);
}

void CDlgExceptionAlarmAlarmInputHandle::OnDay() {
    // Switching days reloads the rows from the record, so Set must be pressed for each edited day
    // before moving on.
    m_nDay = ChosenIndex(m_cbDay);
    ShowPeriods(this, zrremote::ShowGuardDay(m_pRecord->guard, m_nDay));
}

void CDlgExceptionAlarmAlarmInputHandle::OnRecordTree(NMHDR*, LRESULT* pResult) {
    bool state = false;
    int index = ClickCheckTree(m_RecordTree, true, &state);
    // This bound protects m_Record, which has one flag per record channel.
    if (index < 0 || index >= int(RemoteAlarmInCfg::kRecordChannels)) return;
    m_Record[index] = state;
    *pResult = 0;
}

void CDlgExceptionAlarmAlarmInputHandle::OnAlarmTree(NMHDR*, LRESULT* pResult) {
    bool state = false;
    int index = ClickCheckTree(m_AlarmTree, true, &state);
    if (index < 0 || index >= 4) return;
    m_AlarmOut[index] = state;
    *pResult = 0;
}

void CDlgExceptionAlarmAlarmInputHandle::OnSet() {
    // The periods come first, so a rejected time leaves the reactions, record channels and alarm
    // outputs of the page's record untouched. On success the record is changed in memory only, and
    // the dialog stays open.
    if (const wchar_t* message = zrremote::ApplyGuardDay(m_pRecord->guard, m_nDay, TakePeriods(this))) {
        ShowMessage(message);
        return;
    }
    zrremote::ReactionBoxes boxes{};
    for (int i = 0; i < zrremote::kReactionBoxes; ++i)
        boxes[size_t(i)] = IsDlgButtonChecked(IDC_HANDLE_MONITOR + i) == BST_CHECKED;
    m_pRecord->reactions = zrremote::ReactionBits(boxes);
    for (size_t i = 0; i < RemoteAlarmInCfg::kRecordChannels; ++i) m_pRecord->recordChannels[i] = m_Record[i] ? 1 : 0;
    for (int i = 0; i < 4; ++i) m_pRecord->alarmOutputs[i] = m_AlarmOut[i] ? 1 : 0;
}

// ---- Alarm input PTZ linkage ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgExceptionAlarmAlarmInputPTZ, CDialog)
    ON_CBN_SELCHANGE(IDC_CHAN_LIST, &CDlgExceptionAlarmAlarmInputPTZ::OnChannel)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_PTZ_PRESET, IDC_PTZ_PRESET + 6, &CDlgExceptionAlarmAlarmInputPTZ::OnKind)
    ON_NOTIFY_RANGE(UDN_DELTAPOS, IDC_PTZ_PRESET + 2, IDC_PTZ_PRESET + 8, &CDlgExceptionAlarmAlarmInputPTZ::OnSpin)
END_MESSAGE_MAP()

namespace {

// Radio, edit and spin of kind k (0 preset, 1 cruise, 2 track).
int Radio(int k) { return IDC_PTZ_PRESET + 3 * k; }
// Each kind owns three consecutive ids. For cruise, k = 1, these are + 3 for the radio, + 4 for
// the edit and + 5 for the spin; the ranges in the message map rely on this layout.
int Edit(int k) { return IDC_PTZ_PRESET + 3 * k + 1; }
int Spin(int k) { return IDC_PTZ_PRESET + 3 * k + 2; }

}  // namespace

BOOL CDlgExceptionAlarmAlarmInputPTZ::OnInitDialog() {
    CDialog::OnInitDialog();
    CComboBox& list = *static_cast<CComboBox*>(GetDlgItem(IDC_CHAN_LIST));
    list.ResetContent();
    // The linkage arrays are indexed by list position, so the list must not grow beyond
    // kPtzChannels.
    for (int i = 0; i < m_nChannels && i < int(RemoteAlarmInCfg::kPtzChannels); ++i) {
        CString text;
        text.Format(L"Camera%d", m_nFirst + i);
        list.AddString(text);
    }
    list.SetCurSel(0);
    m_nChannel = 0;
    Load();
    return TRUE;
}

// Copies the current channel's linkage from the record into the flags and edits, overwriting
// whatever they held. Flags are shown as stored, even if several are on; only OnKind makes them
// exclusive.
void CDlgExceptionAlarmAlarmInputPTZ::Load() {
    const RemoteAlarmInCfg& r = *m_pRecord;
    const int c = m_nChannel;
    m_Flags[0] = r.presetOn[c] != 0, m_Flags[1] = r.cruiseOn[c] != 0, m_Flags[2] = r.trackOn[c] != 0;
    const uint8_t numbers[3] = {r.preset[c], r.cruise[c], r.track[c]};
    for (int k = 0; k < 3; ++k) SetDlgItemInt(Edit(k), numbers[k], FALSE);
    Follow();
}

// Brings the controls in line with m_Flags, so that only a flagged kind can have its number
// edited.
void CDlgExceptionAlarmAlarmInputPTZ::Follow() {
    for (int k = 0; k < 3; ++k) {
        CheckDlgButton(Radio(k), m_Flags[k] ? BST_CHECKED : BST_UNCHECKED);
        GetDlgItem(Edit(k))->EnableWindow(m_Flags[k]);
        GetDlgItem(Spin(k))->EnableWindow(m_Flags[k]);
    }
}

void CDlgExceptionAlarmAlarmInputPTZ::OnChannel() {
    int sel = static_cast<CComboBox*>(GetDlgItem(IDC_CHAN_LIST))->GetCurSel();
    // Load then replaces the edits, so changes to the former channel last only if OK was pressed
    // before switching.
    m_nChannel = sel < 0 ? 0 : sel;
    Load();
}

void CDlgExceptionAlarmAlarmInputPTZ::OnKind(UINT id) {
    int k = int(id) - IDC_PTZ_PRESET;
    // The mapped range also spans edit and spin ids; only offsets 0, 3 and 6 are radios. Offset 6
    // gives k / 3 = 2, the track linkage.
    if (k % 3) return;  // edits
    for (int i = 0; i < 3; ++i) m_Flags[i] = i == k / 3;
    Follow();
}

void CDlgExceptionAlarmAlarmInputPTZ::OnSpin(UINT id, NMHDR* hdr, LRESULT* pResult) {
    // The range starts at the first spin, so the difference is never negative. Offset 5 gives (5 -
    // 2) / 3 = 1, cruise, while offsets such as 3 or 4 leave a remainder and are ignored.
    int k = (int(id) - IDC_PTZ_PRESET - 2) / 3;
    if ((int(id) - IDC_PTZ_PRESET - 2) % 3) return;
    CString text;
    GetDlgItemText(Edit(k), text);
    int number = int(zrremote::LeadingNumber(std::wstring_view(text.GetString())));
    // Only the sign of iDelta counts, not its size. The handler computes the new number and writes
    // it to the edit itself.
    number = zrremote::PtzStep(number, reinterpret_cast<NMUPDOWN*>(hdr)->iDelta < 0);
    SetDlgItemInt(Edit(k), UINT(number), FALSE);
    *pResult = 0;
}

void CDlgExceptionAlarmAlarmInputPTZ::OnOK() {
    RemoteAlarmInCfg& r = *m_pRecord;
    // Only the current channel is stored. As the base OnOK isn't called, several channels can be
    // done in one visit, and a later Cancel doesn't undo those already stored.
    const int c = m_nChannel;
    uint8_t numbers[3];
    for (int k = 0; k < 3; ++k) {
        CString text;
        GetDlgItemText(Edit(k), text);
        numbers[k] = zrremote::PtzNumber(text.GetString());
        // The converted number is put back in the edit, so the user sees what was stored and not
        // what was typed.
        SetDlgItemInt(Edit(k), numbers[k], FALSE);
    }
    r.presetOn[c] = uint8_t(m_Flags[0]), r.cruiseOn[c] = uint8_t(m_Flags[1]), r.trackOn[c] = uint8_t(m_Flags[2]);
    // All three numbers are stored, including those of kinds that are switched off, so they are
    // there again when a kind is turned back on.
    r.preset[c] = numbers[0], r.cruise[c] = numbers[1], r.track[c] = numbers[2];
}
