/*
 * Shows one motion block of g_EventCfg at a time and carries the controls back into it. m_nCurrent
 * names the block on show; the value m_nChannels, one past the last channel, stands for "all".
 * ExchangeChannel moves the data in both directions, while the area rows take another path:
 * OnDetectAll and OnArea write them straight into the record. Edits stay in memory until OnSave
 * passes the record to WriteEventRecord.
 */
#include "dlg_motion_detect.h"

#include <algorithm>
#include <cstring>

#include "dlg_sel_channel.h"
#include "dlg_set_area.h"
#include "muti_language.h"
#include "resource.h"
#include "vistrel/orxcfg/page_ops.h"

using namespace vistrel::orxcfg;

BEGIN_MESSAGE_MAP(DlgMotionDetect, DlgEventPage)
    ON_CBN_SELCHANGE(IDC_ORX_EVENT_CHANNEL, &DlgMotionDetect::OnChannelChange)
    ON_BN_CLICKED(IDC_ORX_ALL_CHANNELS, &DlgMotionDetect::OnAllChannels)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_ORX_CHANNEL1, IDC_ORX_CHANNEL1 + 15, &DlgMotionDetect::OnChannelBox)
    ON_BN_CLICKED(IDC_ORX_DETECT_ALL, &DlgMotionDetect::OnDetectAll)
    ON_BN_CLICKED(IDC_ORX_AREA, &DlgMotionDetect::OnArea)
    ON_BN_CLICKED(IDC_ORX_COPY_MOTION, &DlgMotionDetect::OnCopy)
    ON_BN_CLICKED(IDC_ORX_SAVE, &DlgMotionDetect::OnSave)
    ON_BN_CLICKED(IDC_ORX_RESTORE, &DlgMotionDetect::OnRestore)
END_MESSAGE_MAP()

DlgMotionDetect::DlgMotionDetect(CWnd* parent, int instance, int loginId, int channels, int outputs, int spot)
    : DlgEventPage(IDD_ORX_MOTION_DETECT, parent, instance, loginId, outputs,
                   {L"移动侦测", L"获取移动侦测参数失败", L"设置移动侦测参数成功", L"设置移动侦测参数失败"},
                   "DlgMotionDetect"),
      m_nChannels(std::clamp(channels, 0, 16)),
      m_bSpot(spot) {}

BOOL DlgMotionDetect::OnInitDialog() {
    InitEventPage();
    ComboAdd(this, IDC_ORX_SENSITIVITY, TranslateText(L"关闭"), 0);
    ComboAdd(this, IDC_ORX_SENSITIVITY, TranslateText(L"低"), 1);
    // ExchangeChannel stores the combo position itself as the sensitivity, so the entries must
    // stay in the order 0 to 9.
    for (int i = 2; i <= 8; ++i) ComboAdd(this, IDC_ORX_SENSITIVITY, std::to_wstring(i).c_str(), DWORD_PTR(i));
    ComboAdd(this, IDC_ORX_SENSITIVITY, TranslateText(L"高"), 9);
    ComboSelect(this, IDC_ORX_SENSITIVITY, 0);
    ComboAdd(this, IDC_ORX_MAIN_CHANNEL, TranslateText(L"关闭"));
    ComboAdd(this, IDC_ORX_SPOT_CHANNEL, TranslateText(L"关闭"));
    for (int i = 1; i <= m_nChannels; ++i) {
        const std::wstring n = std::to_wstring(i);
        ComboAdd(this, IDC_ORX_MAIN_CHANNEL, n.c_str());
        ComboAdd(this, IDC_ORX_SPOT_CHANNEL, n.c_str());
        ComboAdd(this, IDC_ORX_EVENT_CHANNEL, n.c_str(), DWORD_PTR(i - 1));
    }
    // The data is one past the last channel index: with 4 channels the entries carry 0 to 3 and
    // this one 4.
    ComboAdd(this, IDC_ORX_EVENT_CHANNEL, TranslateText(L"全"), DWORD_PTR(m_nChannels));
    for (int id : {IDC_ORX_EVENT_CHANNEL, IDC_ORX_SPOT_CHANNEL, IDC_ORX_MAIN_CHANNEL}) ComboSelect(this, id, 0);
    if (!LoadEventRecord()) return TRUE;
    DisableMissingOutputs();
    for (int k = m_nChannels; k < 16; ++k) EnableItem(this, IDC_ORX_CHANNEL1 + k, false);
    ExchangeChannel(false, 0);
    if (!m_bSpot) {
        ComboSelect(this, IDC_ORX_SPOT_CHANNEL, 0);
        EnableItem(this, IDC_ORX_SPOT_CHANNEL, false);
    }
    return TRUE;
}

void DlgMotionDetect::ExchangeChannel(bool store, int index) {
    if (index < 0 || index > m_nChannels) return;
    OrxMotionBlock& b = g_EventCfg.motion[index];
    if (store) {
        // Work on a copy of the block, so fields without a control here, such as areaRows, reach
        // StoreMotionLinkage with their present values.
        OrxMotionBlock v = b;
        v.buzzer = Checked(this, IDC_ORX_BUZZER);
        v.sendMail = Checked(this, IDC_ORX_SEND_MAIL);
        // A combo without a selection leaves its field alone. A work time of 12 or more, which is
        // shown as no selection, therefore survives a store.
        auto keep = [&](int id, auto& field) {
            const int sel = ComboSel(this, id);
            if (sel >= 0) field = decltype(+field)(sel);
        };
        keep(IDC_ORX_WORK_TIME, v.workTime);
        v.outputMask = CheckedOutputs();
        v.recordMask = CheckedRecordBoxes(this);
        keep(IDC_ORX_MAIN_CHANNEL, v.mainSwitchChannel);
        keep(IDC_ORX_SPOT_CHANNEL, v.spotSwitchChannel);
        keep(IDC_ORX_SENSITIVITY, v.sensitivity);
        StoreMotionLinkage(v, size_t(index), size_t(m_nChannels), g_EventCfg);
        return;
    }
    SetCheck(this, IDC_ORX_BUZZER, b.buzzer != 0);
    SetCheck(this, IDC_ORX_SEND_MAIL, b.sendMail != 0);
    ComboSelect(this, IDC_ORX_WORK_TIME, b.workTime < 12 ? int(b.workTime) : -1);
    ShowOutputs(b.outputMask);
    ShowRecordBoxes(this, m_nChannels, b.recordMask);
    ComboSelect(this, IDC_ORX_MAIN_CHANNEL, b.mainSwitchChannel);
    ComboSelect(this, IDC_ORX_SPOT_CHANNEL, b.spotSwitchChannel);
    ComboSelect(this, IDC_ORX_SENSITIVITY, b.sensitivity);
    // The box is checked only if every row is full; a single differing row clears it and makes the
    // area button available.
    bool full = true;
    for (uint32_t row : b.areaRows) full = full && row == kOrxAreaFullRow;
    SetCheck(this, IDC_ORX_DETECT_ALL, full);
    EnableItem(this, IDC_ORX_AREA, !full);
}

void DlgMotionDetect::OnChannelChange() {
    // Leaving "all" stores nothing, so merely looking at that entry does not spread its linkage
    // over the channels. Only OnCopy and OnSave store under "all".
    if (m_nCurrent != m_nChannels) ExchangeChannel(true, m_nCurrent);
    const int sel = ComboSel(this, IDC_ORX_EVENT_CHANNEL);
    if (sel >= 0) m_nCurrent = int(ComboData(this, IDC_ORX_EVENT_CHANNEL, sel));
    ExchangeChannel(false, m_nCurrent);
}

void DlgMotionDetect::OnAllChannels() { SpreadAllChannelsBox(this, m_nChannels); }

void DlgMotionDetect::OnChannelBox(UINT) { SyncAllChannelsBox(this, m_nChannels); }

void DlgMotionDetect::OnDetectAll() {
    const bool on = Checked(this, IDC_ORX_DETECT_ALL);
    // Checking fills the rows at once. Unchecking keeps them as they are and only opens the way to
    // the area editor.
    if (on)
        for (uint32_t& row : g_EventCfg.motion[m_nCurrent].areaRows) row = kOrxAreaFullRow;
    EnableItem(this, IDC_ORX_AREA, !on);
}

void DlgMotionDetect::OnArea() {
    // The video standard decides the rows; without it the editor does not open.
    uint8_t sys[kOrxSystemCfgSize] = {};
    // A device that refuses the full length is asked again for a record 4 bytes shorter, into a
    // cleared buffer. A result of 0 means the read failed.
    int32_t r = m_calls.GetConfig(5, 0, sys, kOrxSystemCfgSize);
    if (r == kOrxSizeRefused) {
        std::memset(sys, 0, sizeof sys);
        r = m_calls.GetConfig(5, 0, sys, kOrxSystemCfgSize - 4);
    }
    if (r == 0 || r == kOrxSizeRefused) {
        Notice(r == 0 ? m_texts.readFailed : L"DVR版本不匹配！", MB_ICONERROR);
        return;
    }
    const bool ntsc = reinterpret_cast<const OrxSystemCfg*>(sys)->videoStandard == 0;
    OrxMotionBlock& block = g_EventCfg.motion[m_nCurrent];
    DlgSetArea editor(this);
    // The editor works on its own grid; the block changes only when the dialog ends with IDOK.
    editor.m_grid = MakeAreaGrid(block, ntsc);
    if (editor.DoModal() == IDOK) StoreAreaGrid(editor.m_grid, block);
}

void DlgMotionDetect::OnCopy() {
    // Store first, so that the copies include edits still in the controls. The current channel
    // starts out ticked: index 3 gives the mask 8.
    ExchangeChannel(true, m_nCurrent);
    DlgSelChnnel picker(this, m_nChannels);
    picker.m_dwSelMask = m_nCurrent < 16 ? 1u << m_nCurrent : 0;
    if (picker.DoModal() != IDOK) return;
    CopyToSelected(reinterpret_cast<uint8_t*>(g_EventCfg.motion), sizeof(OrxMotionBlock), size_t(m_nCurrent),
                   picker.m_dwSelMask, size_t(m_nChannels), size_t(m_nChannels));
}

void DlgMotionDetect::OnSave() {
    // Unlike OnChannelChange this stores under "all" too. The block is then shown again from the
    // record before the whole record is written.
    ExchangeChannel(true, m_nCurrent);
    const int sel = ComboSel(this, IDC_ORX_EVENT_CHANNEL);
    if (sel >= 0) m_nCurrent = int(ComboData(this, IDC_ORX_EVENT_CHANNEL, sel));
    ExchangeChannel(false, m_nCurrent);
    WriteEventRecord();
}

void DlgMotionDetect::OnRestore() {
    // If the reread fails, the controls keep what they show.
    if (RereadEventRecord()) ExchangeChannel(false, m_nCurrent);
}
