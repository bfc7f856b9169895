/*
 * Edits the alarm inputs' blocks in the shared record g_EventCfg, one block on screen at a time.
 * m_nCurrent names the block the controls stand for, and ExchangeInput moves data between the two
 * in either direction. Changing the input, copying and saving all store the controls first, so
 * edits reach the record before anything else uses it. Restoring goes the other way: it reads the
 * record again and shows the block without storing.
 */
#include "dlg_alarm_input.h"

#include <algorithm>

#include "afxdlg.h"
#include "dlg_sel_channel.h"
#include "muti_language.h"
#include "resource.h"
#include "vistrel/orxcfg/page_ops.h"

using namespace vistrel::orxcfg;

BEGIN_MESSAGE_MAP(DlgAlarmInput, DlgEventPage)
    ON_CBN_SELCHANGE(IDC_ORX_EVENT_CHANNEL, &DlgAlarmInput::OnInputChange)
    ON_BN_CLICKED(IDC_ORX_ALL_CHANNELS, &DlgAlarmInput::OnAllChannels)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_ORX_CHANNEL1, IDC_ORX_CHANNEL1 + 15, &DlgAlarmInput::OnChannelBox)
    ON_EN_CHANGE(IDC_ORX_START_PRESET, &DlgAlarmInput::OnStartPresetChange)
    ON_EN_CHANGE(IDC_ORX_END_PRESET, &DlgAlarmInput::OnEndPresetChange)
    ON_BN_CLICKED(IDC_ORX_COPY_INPUT, &DlgAlarmInput::OnCopy)
    ON_BN_CLICKED(IDC_ORX_SAVE, &DlgAlarmInput::OnSave)
    ON_BN_CLICKED(IDC_ORX_RESTORE, &DlgAlarmInput::OnRestore)
END_MESSAGE_MAP()

DlgAlarmInput::DlgAlarmInput(CWnd* parent, int instance, int loginId, int channels, int inputs, int outputs, int spot)
    : DlgEventPage(IDD_ORX_ALARM_INPUT, parent, instance, loginId, outputs,
                   {L"报警输入", L"获取报警输入参数失败", L"设置报警输入参数成功", L"设置报警输入参数失败"},
                   "DlgAlarmInput"),
      m_nChannels(std::clamp(channels, 0, 16)),
      m_nInputs(std::clamp(inputs < channels ? inputs : channels, 0, 16)),
      m_bSpot(spot) {}

// Only the two preset boxes go through DDX. ExchangeInput reads and sets the other controls
// itself, so UpdateData fails only when one of these boxes does not hold a number.
void DlgAlarmInput::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_ORX_START_PRESET, m_nStartPreset);
    DDX_Text(pDX, IDC_ORX_END_PRESET, m_nEndPreset);
}

BOOL DlgAlarmInput::OnInitDialog() {
    InitEventPage();
    ::SendDlgItemMessageW(GetSafeHwnd(), IDC_ORX_START_PRESET, EM_LIMITTEXT, 3, 0);
    ::SendDlgItemMessageW(GetSafeHwnd(), IDC_ORX_END_PRESET, EM_LIMITTEXT, 3, 0);
    // The list index is the stored sensorType, so the order matters: 0 is normally closed, 1
    // normally open.
    ComboAdd(this, IDC_ORX_SENSOR, TranslateText(L"常闭"));
    ComboAdd(this, IDC_ORX_SENSOR, TranslateText(L"常开"));
    ComboSelect(this, IDC_ORX_SENSOR, 0);
    // Entry 0 is "off" and entry n is channel n, so the list index can be stored as the channel
    // value without conversion.
    for (int id : {IDC_ORX_PTZ_CHANNEL, IDC_ORX_MAIN_CHANNEL, IDC_ORX_SPOT_CHANNEL}) {
        ComboAdd(this, id, TranslateText(L"关闭"));
        for (int i = 1; i <= m_nChannels; ++i) ComboAdd(this, id, std::to_wstring(i).c_str());
    }
    // With 4 channels, k runs from 4 to 15 and the boxes of channels 5 to 16 are disabled.
    for (int k = m_nChannels; k < 16; ++k) EnableItem(this, IDC_ORX_CHANNEL1 + k, false);
    // The constructor limits m_nInputs to the channel count and to 16: 20 inputs on 8 channels
    // give entries 1 to 8. Entry i sits at index i - 1, which is also its block index.
    for (int i = 1; i <= m_nInputs; ++i) ComboAdd(this, IDC_ORX_EVENT_CHANNEL, std::to_wstring(i).c_str());
    for (int id : {IDC_ORX_EVENT_CHANNEL, IDC_ORX_SPOT_CHANNEL, IDC_ORX_MAIN_CHANNEL, IDC_ORX_PTZ_CHANNEL})
        ComboSelect(this, id, 0);
    if (!LoadEventRecord()) return TRUE;
    DisableMissingOutputs();
    ExchangeInput(false, 0);
    // Runs after ExchangeInput, which would otherwise put block 0's spot channel back into the
    // list.
    if (!m_bSpot) {
        ComboSelect(this, IDC_ORX_SPOT_CHANNEL, 0);
        EnableItem(this, IDC_ORX_SPOT_CHANNEL, false);
    }
    return TRUE;
}

bool DlgAlarmInput::ExchangeInput(bool store, int index) {
    // An index outside the record touches nothing and still counts as success, so the caller
    // carries on.
    if (index < 0 || index >= int(kOrxBlocks)) return true;
    OrxAlarmInBlock& b = g_EventCfg.alarmIn[index];
    if (store) {
        // A refused preset box keeps the block as it was.
        if (!UpdateData(TRUE)) return false;
        b.buzzer = Checked(this, IDC_ORX_BUZZER);
        b.sendMail = Checked(this, IDC_ORX_SEND_MAIL);
        // A list without a selection keeps the value as read.
        auto keep = [&](int id, auto& field) {
            const int sel = ComboSel(this, id);
            // field is a reference, so decltype(field) would name a reference type. The unary plus
            // yields a plain value type to convert the index to.
            if (sel >= 0) field = decltype(+field)(sel);
        };
        keep(IDC_ORX_WORK_TIME, b.workTime);
        b.outputMask = CheckedOutputs();
        b.recordMask = CheckedRecordBoxes(this);
        keep(IDC_ORX_PTZ_CHANNEL, b.ptzChannel);
        keep(IDC_ORX_MAIN_CHANNEL, b.mainSwitchChannel);
        keep(IDC_ORX_SPOT_CHANNEL, b.spotSwitchChannel);
        keep(IDC_ORX_SENSOR, b.sensorType);
        b.startPreset = uint8_t(m_nStartPreset);
        b.endPreset = uint8_t(m_nEndPreset);
        return true;
    }
    SetCheck(this, IDC_ORX_BUZZER, b.buzzer != 0);
    SetCheck(this, IDC_ORX_SEND_MAIL, b.sendMail != 0);
    // A working time of 12 or more selects nothing, and keep then leaves the value alone when the
    // block is stored.
    ComboSelect(this, IDC_ORX_WORK_TIME, b.workTime < 12 ? int(b.workTime) : -1);
    ShowOutputs(b.outputMask);
    ShowRecordBoxes(this, m_nChannels, b.recordMask);
    ComboSelect(this, IDC_ORX_PTZ_CHANNEL, b.ptzChannel);
    m_nStartPreset = b.startPreset;
    m_nEndPreset = b.endPreset;
    ComboSelect(this, IDC_ORX_MAIN_CHANNEL, b.mainSwitchChannel);
    ComboSelect(this, IDC_ORX_SPOT_CHANNEL, b.spotSwitchChannel);
    ComboSelect(this, IDC_ORX_SENSOR, b.sensorType);
    // Must follow the two preset assignments, as it copies those members into the boxes.
    UpdateData(FALSE);
    return true;
}

// The list already shows the new input here, so the controls are stored under the old m_nCurrent
// first. Going from input 1 to input 3 stores block 0, sets m_nCurrent to 2 and shows block 2. If
// a preset box is refused, the list returns to the old input.
void DlgAlarmInput::OnInputChange() {
    if (!ExchangeInput(true, m_nCurrent)) {
        ComboSelect(this, IDC_ORX_EVENT_CHANNEL, m_nCurrent);
        return;
    }
    const int sel = ComboSel(this, IDC_ORX_EVENT_CHANNEL);
    if (sel >= 0) m_nCurrent = sel;
    ExchangeInput(false, m_nCurrent);
}

void DlgAlarmInput::OnAllChannels() { SpreadAllChannelsBox(this, m_nChannels); }

void DlgAlarmInput::OnChannelBox(UINT) { SyncAllChannelsBox(this, m_nChannels); }

// lastGood is kept separately for each box. If the check refuses or rewrites the text, or the box
// ends up empty, the whole text is selected so that the next key replaces it.
void DlgAlarmInput::CheckPreset(int id, CString& lastGood) {
    CEdit* edit = static_cast<CEdit*>(GetDlgItem(id));
    if (!edit) return;
    CString before;
    edit->GetWindowText(before);
    const bool ok = CheckEditNumber(L"0123456789", lastGood, 255, 0, true, false, L"", edit);
    CString after;
    edit->GetWindowText(after);
    if (!ok || after != before || after.IsEmpty()) {
        edit->SetFocus();
        edit->SetSel(0, -1);
    }
}

void DlgAlarmInput::OnStartPresetChange() { CheckPreset(IDC_ORX_START_PRESET, m_lastStart); }

void DlgAlarmInput::OnEndPresetChange() { CheckPreset(IDC_ORX_END_PRESET, m_lastEnd); }

void DlgAlarmInput::OnCopy() {
    if (!ExchangeInput(true, m_nCurrent)) return;
    DlgSelChnnel picker(this, m_nInputs);
    // One bit per input: with input 3 on screen m_nCurrent is 2 and the mask starts as 4.
    picker.m_dwSelMask = 1u << m_nCurrent;
    if (picker.DoModal() != IDOK) return;
    // The all-channels block follows only a copy to all 16 inputs.
    const size_t all = m_nInputs == 16 ? size_t(m_nChannels) : kNoAllBlock;
    CopyToSelected(reinterpret_cast<uint8_t*>(g_EventCfg.alarmIn), sizeof(OrxAlarmInBlock), size_t(m_nCurrent),
                   picker.m_dwSelMask, size_t(m_nInputs), all);
}

// Blocks of inputs visited earlier were stored when the selection changed, so only the visible one
// still has to be stored before the record is written.
void DlgAlarmInput::OnSave() {
    const int sel = ComboSel(this, IDC_ORX_EVENT_CHANNEL);
    if (ExchangeInput(true, sel >= 0 ? sel : m_nCurrent)) WriteEventRecord();
}

// Storing the controls here would put the discarded edits back into the record just read.
void DlgAlarmInput::OnRestore() {
    if (RereadEventRecord()) ExchangeInput(false, m_nCurrent);
}
