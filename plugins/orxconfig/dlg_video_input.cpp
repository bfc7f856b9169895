/*
 * Edits the channel record in memory, one block at a time, and sends it back as a whole.
 * ExchangeChannel is the single path between controls and record: a change of channel stores the
 * block being left and shows the new one, and Copy and Save store the controls before they go on.
 * The list's last entry stands for all channels and uses the block after the last channel, at
 * index m_nChannels; storing under it changes every channel. Block() hides which of the two record
 * forms is in use, and m_bShowing keeps the edit handlers quiet while the page fills the controls.
 */
#include "dlg_video_input.h"

#include <cstring>
#include <string>

#include "dlg_sel_channel.h"
#include "dremlib.h"
#include "event_page.h"
#include "msgbox.h"
#include "muti_language.h"
#include "resource.h"
#include "vistrel/orxcfg/page_ops.h"
#include "vistrel/text_convert.h"

using namespace vistrel::orxcfg;

// The slider range relies on the four slider ids being consecutive, with brightness first and
// saturation last. The index into m_sliders is computed from the same order.
BEGIN_MESSAGE_MAP(DlgVideoInput, DlgPageBase)
    ON_CBN_SELCHANGE(IDC_ORX_VI_CHANNEL, &DlgVideoInput::OnChannelChange)
    ON_BN_CLICKED(IDC_ORX_VI_COPY, &DlgVideoInput::OnCopy)
    ON_BN_CLICKED(IDC_ORX_SAVE, &DlgVideoInput::OnSave)
    ON_BN_CLICKED(IDC_ORX_RESTORE, &DlgVideoInput::OnRestore)
    ON_EN_CHANGE(IDC_ORX_VI_ADDRESS, &DlgVideoInput::OnAddressChange)
    ON_EN_CHANGE(IDC_ORX_VI_NAME, &DlgVideoInput::OnNameChange)
    ON_NOTIFY_RANGE(NM_CUSTOMDRAW, IDC_ORX_VI_BRIGHTNESS, IDC_ORX_VI_SATURATION, &DlgVideoInput::OnSliderDraw)
END_MESSAGE_MAP()

namespace {

const wchar_t kLatinName[] =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@~!@#$%^&*():;<>,.'\"/?{}\\[]+-_=";
constexpr size_t kNameBytes = 14;  // what the edit lets the user type; a stored name may fill 16

int PercentStatic(int sliderId) {
    switch (sliderId) {
    case IDC_ORX_VI_BRIGHTNESS: return IDC_ORX_VI_BRIGHTNESS_PERCENT;
    case IDC_ORX_VI_CONTRAST: return IDC_ORX_VI_CONTRAST_PERCENT;
    case IDC_ORX_VI_SATURATION: return IDC_ORX_VI_SATURATION_PERCENT;
    default: return IDC_ORX_VI_HUE_PERCENT;
    }
}

// Takes the first item whose data equals the value. A stored baud rate of 19200, for example,
// matches none of the four rates offered and leaves the box blank.
void SelectByData(CWnd* dlg, int id, uint32_t value) {
    for (int i = 0, n = ComboCount(dlg, id); i < n; ++i)
        if (ComboData(dlg, id, i) == value) {
            ComboSelect(dlg, id, i);
            return;
        }
    // A value the list lacks shows no selection and is written back as read.
    ComboSelect(dlg, id, -1);
}

}  // namespace

// The channel count is held to 0..16, which also keeps the shifts of the copy mask inside 32 bits.
DlgVideoInput::DlgVideoInput(CWnd* parent, int instance, int loginId, int channels, uint32_t supportedLanguages)
    : DlgPageBase(IDD_ORX_VIDEO_INPUT, parent),
      m_instance(instance),
      m_loginId(loginId),
      m_nChannels(channels < 0    ? 0
                  : channels > 16 ? 16
                                  : channels),
      m_supportedLanguages(supportedLanguages),
      m_calls(instance, loginId),
      m_session(m_calls, OrxRecord::Channel, 0) {}

void DlgVideoInput::Notice(LPCWSTR text, UINT style) {
    ShowMessageBox(TranslateText(text), TranslateText(L"通道设置"), style);
}

// Returns a reference into the live record, so a change made through it is what Save sends.
// m_bLongForm must be settled first, since it decides which record is meant. An index out of range
// is moved to the nearest block.
OrxChannelBlock& DlgVideoInput::Block(int index) {
    if (index < 0) index = 0;
    if (index >= int(kOrxBlocks)) index = int(kOrxBlocks) - 1;
    return m_bLongForm ? m_long.channel[index].head : m_lite.channel[index];
}

BOOL DlgVideoInput::OnInitDialog() {
    DlgPageBase::OnInitDialog();
    OrxLanguage().TranslateDialog(this, "DlgVideoInput");
    GetDlgItem(IDC_ORX_RESTORE)->ShowWindow(SW_HIDE);
    for (int i = 0; i < 4; ++i) m_sliders[i].SubclassDlgItem(IDC_ORX_VI_BRIGHTNESS + i, this);
    static_cast<CEdit*>(GetDlgItem(IDC_ORX_VI_NAME))->SetLimitText(UINT(kNameBytes));
    static_cast<CEdit*>(GetDlgItem(IDC_ORX_VI_ADDRESS))->SetLimitText(3);
    // Must come before the slider ranges and the percent texts, which both depend on the firmware.
    m_firmware = DVR_GetDvrVersion(m_instance, m_loginId);

    for (int k = 0; k < m_nChannels; ++k) ComboAdd(this, IDC_ORX_VI_CHANNEL, std::to_wstring(k + 1).c_str(), k);
    // The item data is the block index: with 4 channels the entries carry 0 to 3, and the entry
    // for all carries 4.
    ComboAdd(this, IDC_ORX_VI_CHANNEL, TranslateText(L"全部"), DWORD_PTR(m_nChannels));
    ComboSelect(this, IDC_ORX_VI_CHANNEL, 0);
    for (uint32_t rate : {1200u, 2400u, 4800u, 9600u})
        ComboAdd(this, IDC_ORX_VI_BAUD, std::to_wstring(rate).c_str(), rate);
    ComboSelect(this, IDC_ORX_VI_BAUD, 0);
    for (CNiceSliderCtrl& s : m_sliders) s.SetRange(0, ChannelSliderMax(m_firmware), TRUE);
    ComboAdd(this, IDC_ORX_VI_PROTOCOL, L"PELCO-D", 3);
    ComboAdd(this, IDC_ORX_VI_PROTOCOL, L"PELCO-P", 6);

    // The buffer is the long form, which has room for either answer. The session's form then tells
    // which one arrived.
    const OrxReadStatus status = m_session.Read(&m_long, sizeof m_long);
    if (status != OrxReadStatus::Loaded) {
        Notice(status == OrxReadStatus::VersionMismatch ? L"DVR版本不匹配！" : L"获取通道参数失败", MB_ICONERROR);
        EnableItem(this, IDC_ORX_SAVE, false);
        EnableItem(this, IDC_ORX_RESTORE, false);
        return TRUE;
    }
    m_bLongForm = m_session.form().size == kOrxChannelCfgSize;
    // A short answer lies at the start of the long buffer and is moved to the record that Block()
    // and Save use for that form.
    if (!m_bLongForm) std::memcpy(&m_lite, &m_long, sizeof m_lite);
    EnableItem(this, IDC_ORX_SAVE, true);
    EnableItem(this, IDC_ORX_RESTORE, true);
    // Copies for OnRestore, taken before the user can change anything.
    m_longSaved = m_long;
    m_liteSaved = m_lite;
    m_nCurrent = 0;
    ExchangeChannel(0, false);
    return TRUE;
}

void DlgVideoInput::ExchangeChannel(int index, bool store) {
    CWnd* nameEdit = GetDlgItem(IDC_ORX_VI_NAME);
    CWnd* addressEdit = GetDlgItem(IDC_ORX_VI_ADDRESS);
    if (!store) {
        const OrxChannelBlock& b = Block(index);
        // Setting the edits raises their change notifications, which would otherwise run the
        // typing checks on values read from the device.
        m_bShowing = true;
        m_lastGoodAddress = std::to_wstring(b.ptzAddress).c_str();
        addressEdit->SetWindowText(m_lastGoodAddress);
        SelectByData(this, IDC_ORX_VI_BAUD, b.ptzBaudRate);
        SelectByData(this, IDC_ORX_VI_PROTOCOL, b.ptzProtocol);
        // The entry for all channels has no name of its own; the edit keeps the last text, and
        // storing skips the name in the same case.
        if (index < m_nChannels) {
            m_nameShown = ReadOrxText(b.name).c_str();
            m_lastGoodName = m_nameShown;
            nameEdit->SetWindowText(m_nameShown);
        }
        // Brightness and hue are shown shifted by 128, so a stored 0 asks for position 128.
        // Contrast and saturation are shown as stored.
        m_sliders[IDC_ORX_VI_BRIGHTNESS - IDC_ORX_VI_BRIGHTNESS].SetPos(b.brightness + 128);
        m_sliders[IDC_ORX_VI_HUE - IDC_ORX_VI_BRIGHTNESS].SetPos(b.hue + 128);
        m_sliders[IDC_ORX_VI_SATURATION - IDC_ORX_VI_BRIGHTNESS].SetPos(b.saturation);
        m_sliders[IDC_ORX_VI_CONTRAST - IDC_ORX_VI_BRIGHTNESS].SetPos(b.contrast);
        for (int id = IDC_ORX_VI_BRIGHTNESS; id <= IDC_ORX_VI_SATURATION; ++id) UpdatePercent(id);
        m_bShowing = false;
        Invalidate(TRUE);
        return;
    }

    ChannelChoice c;
    CString address;
    addressEdit->GetWindowText(address);
    const int sel = ComboSel(this, IDC_ORX_VI_BAUD), proto = ComboSel(this, IDC_ORX_VI_PROTOCOL);
    // A box without a selection leaves its field of the choice unset, which is how a value missing
    // from the list survives.
    if (sel >= 0) c.baudRate = int64_t(ComboData(this, IDC_ORX_VI_BAUD, sel));
    if (proto >= 0) c.protocol = int64_t(ComboData(this, IDC_ORX_VI_PROTOCOL, proto));
    c.brightness = m_sliders[IDC_ORX_VI_BRIGHTNESS - IDC_ORX_VI_BRIGHTNESS].GetPos();
    c.hue = m_sliders[IDC_ORX_VI_HUE - IDC_ORX_VI_BRIGHTNESS].GetPos();
    c.saturation = m_sliders[IDC_ORX_VI_SATURATION - IDC_ORX_VI_BRIGHTNESS].GetPos();
    c.contrast = m_sliders[IDC_ORX_VI_CONTRAST - IDC_ORX_VI_BRIGHTNESS].GetPos();
    const int last = m_nChannels;
    // With 4 channels, index 2 gives the range 2 to 2, and index 4 gives 0 to 4: each channel and
    // the block for all.
    const int from = index < last ? index : 0, to = index < last ? index : last;
    for (int k = from; k <= to; ++k) {
        OrxChannelBlock& b = Block(k);
        // An empty address keeps the number as read.
        const int typed = address.IsEmpty() ? int(b.ptzAddress) : _wtoi(address);
        // Worked out anew for each block, because an empty edit falls back on that block's own
        // number. Typed values are held to 0..255, so 300 becomes 255.
        c.address = uint32_t(typed < 0 ? 0 : typed > 255 ? 255 : typed);
        StoreChannelChoice(c, m_firmware, b);
    }
    if (index < last) {
        CString name;
        nameEdit->GetWindowText(name);
        // A name left as shown keeps its bytes (a stored name may fill all 16).
        if (name != m_nameShown) WriteOrxText(Block(index).name, name.GetString());
    }
}

// The id must be one of the four slider ids, since it is turned into an array index without a
// test.
void DlgVideoInput::UpdatePercent(int sliderId) {
    const int pos = m_sliders[sliderId - IDC_ORX_VI_BRIGHTNESS].GetPos();
    SetDlgItemText(PercentStatic(sliderId), SliderPercentText(m_firmware, pos).c_str());
}

// A slider sends this whenever it repaints, so the percent text follows the thumb without a scroll
// handler. The window test covers a notification that arrives before the slider is attached.
void DlgVideoInput::OnSliderDraw(UINT id, NMHDR*, LRESULT* pResult) {
    if (id >= IDC_ORX_VI_BRIGHTNESS && id <= IDC_ORX_VI_SATURATION && m_sliders[id - IDC_ORX_VI_BRIGHTNESS].m_hWnd)
        UpdatePercent(int(id));
    if (pResult) *pResult = 0;
}

void DlgVideoInput::OnChannelChange() {
    // The list already shows the new choice, so the block being left is known only from
    // m_nCurrent. When leaving the entry for all, nothing is stored, as that would overwrite every
    // channel; settings made there take effect only through Save or Copy.
    if (m_nCurrent != m_nChannels) ExchangeChannel(m_nCurrent, true);
    const int sel = ComboSel(this, IDC_ORX_VI_CHANNEL);
    if (sel >= 0) m_nCurrent = int(ComboData(this, IDC_ORX_VI_CHANNEL, sel));
    ExchangeChannel(m_nCurrent, false);
    EnableItem(this, IDC_ORX_VI_NAME, m_nCurrent < m_nChannels);
}

void DlgVideoInput::OnCopy() {
    // The source block must hold what the controls show before it is copied. This store remains
    // even if the picker is cancelled.
    ExchangeChannel(m_nCurrent, true);
    DlgSelChnnel picker(this, m_nChannels);
    picker.m_dwSelMask = 1u << m_nCurrent;
    if (picker.DoModal() != IDOK) return;
    // Stays true only if the source is a real channel and each other channel is ticked. With 4
    // channels and source 1, ticking 0, 2 and 3 also updates block 4, the one for all; leaving out
    // 3 does not.
    bool everyOther = m_nCurrent < m_nChannels;
    for (int j = 0; j < m_nChannels; ++j) {
        if (j == m_nCurrent) continue;
        if (picker.m_dwSelMask >> j & 1)
            CopyChannelSettings(Block(m_nCurrent), Block(j));
        else
            everyOther = false;
    }
    if (everyOther) CopyChannelSettings(Block(m_nCurrent), Block(m_nChannels));
}

void DlgVideoInput::OnSave() {
    const int sel = ComboSel(this, IDC_ORX_VI_CHANNEL);
    // If the entry for all is selected, this puts the shown settings into each channel before the
    // write.
    ExchangeChannel(sel >= 0 ? int(ComboData(this, IDC_ORX_VI_CHANNEL, sel)) : m_nCurrent, true);
    const bool written = m_bLongForm ? m_session.Write(&m_long, sizeof m_long) == OrxWriteStatus::Written
                                     : m_session.Write(&m_lite, sizeof m_lite) == OrxWriteStatus::Written;
    Notice(written ? L"设置通道参数成功" : L"设置通道参数失败", written ? MB_ICONINFORMATION : MB_ICONERROR);
}

// Goes back to the values read when the page opened, since Save does not renew the copies. Only
// memory and controls change; the device keeps its settings until the next Save.
void DlgVideoInput::OnRestore() {
    m_long = m_longSaved;
    m_lite = m_liteSaved;
    const int sel = ComboSel(this, IDC_ORX_VI_CHANNEL);
    ExchangeChannel(sel >= 0 ? int(ComboData(this, IDC_ORX_VI_CHANNEL, sel)) : m_nCurrent, false);
}

// Helps only while typing; ExchangeChannel limits the number again when it stores it.
void DlgVideoInput::OnAddressChange() {
    if (m_bShowing) return;
    auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_ORX_VI_ADDRESS));
    const bool ok = CheckEditNumber(kDigits, m_lastGoodAddress, 255, 0, true, false, L"255", edit);
    if (!ok || edit->GetWindowTextLength() == 0) {
        edit->SetFocus();
        edit->SetSel(0, -1);
    }
}

void DlgVideoInput::OnNameChange() {
    if (m_bShowing) return;
    auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_ORX_VI_NAME));
    if ((m_supportedLanguages & 1) && OrxLanguage().languageNumber == 0) {
        CString text;
        edit->GetWindowText(text);
        if (vistrel::WideToGbk(std::wstring_view(text.GetString(), size_t(text.GetLength()))).size() > kNameBytes &&
            text.GetLength() > 0) {
            // Seven Chinese characters take 14 bytes and stay; an eighth makes 16, so the last one
            // is cut. Setting the text raises the notification again, which repeats the cut until
            // the name fits.
            edit->SetWindowText(text.Left(text.GetLength() - 1));
            edit->SetFocus();
            edit->SetSel(0, -1);
        }
        return;
    }
    if (!CheckEditNumber(kLatinName, m_lastGoodName, 0, 0, false, false, L"", edit)) {
        edit->SetFocus();
        edit->SetSel(0, -1);
    }
}
