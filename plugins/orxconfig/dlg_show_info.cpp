/*
 * Shows the device's display settings and writes them back through one record session.
 * OnInitDialog fills the combos, reads the record into m_record and passes it to
 * FillDisplayControls; OnSave puts the selections over the same bytes and sends them. Since
 * m_record keeps everything that was read, values that no control can show survive a save.
 */
#include "dlg_show_info.h"

#include "msgbox.h"
#include "muti_language.h"
#include "resource.h"

using namespace vistrel::orxcfg;

namespace {

// Follows an "off" entry in both switch lists, so a stored index of 3 shows 5 and the lists have
// 15 entries in all.
const wchar_t* const kSwitchTimes[] = {L"2",  L"3",  L"5",  L"10",  L"15",  L"20",  L"30",
                                       L"40", L"50", L"60", L"120", L"180", L"300", L"600"};

// Pairs the text in the list with the code kept in the record.
struct Resolution {
    const wchar_t* text;
    uint8_t code;
};
// The order matters: most boards are offered only the first three entries. Codes do not follow the
// position, so they travel as item data.
const Resolution kResolutions[] = {
    {L"800x600@60Hz", 7},
    {L"1024x768@60Hz", 8},
    {L"1280x1024@60Hz", 9},
    {L"1280x720@60Hz(HD OUTPUT)", 2},
    {L"1920x1080@50Hz(HD OUTPUT)", 3},
    {L"1920x1080@60Hz(HD OUTPUT)", 4},
};

}  // namespace

BEGIN_MESSAGE_MAP(DlgShowInfo, DlgPageBase)
    ON_BN_CLICKED(IDC_ORX_SAVE, &DlgShowInfo::OnSave)
END_MESSAGE_MAP()

DlgShowInfo::DlgShowInfo(CWnd* parent, int instance, int loginId, uint8_t boardType, uint8_t spotCount)
    : DlgPageBase(IDD_ORX_SHOW_INFO, parent),
      m_loginId(loginId),
      m_instance(instance),
      m_boardType(boardType),
      m_spotCount(spotCount),
      m_calls(instance, loginId),
      m_session(m_calls, OrxRecord::Display, 0) {}

void DlgShowInfo::Notice(LPCWSTR text, UINT style) {
    ShowMessageBox(TranslateText(text), TranslateText(L"显示信息"), style);
}

BOOL DlgShowInfo::OnInitDialog() {
    DlgPageBase::OnInitDialog();
    OrxLanguage().TranslateDialog(this, "DlgShowInfo");
    GetDlgItem(IDC_ORX_RESTORE)->ShowWindow(SW_HIDE);
    m_mainSwitch.SubclassDlgItem(IDC_ORX_MAIN_SWITCH, this);
    m_spotSwitch.SubclassDlgItem(IDC_ORX_SPOT_SWITCH, this);
    m_ignoreLoss.SubclassDlgItem(IDC_ORX_IGNORE_LOSS, this);
    m_resolution.SubclassDlgItem(IDC_ORX_RESOLUTION, this);
    m_osdDevice.SubclassDlgItem(IDC_ORX_OSD_DEVICE, this);
    for (CComboBox* c : {&m_mainSwitch, &m_spotSwitch}) {
        c->AddString(TranslateText(L"关闭"));
        for (const wchar_t* t : kSwitchTimes) c->AddString(t);
    }
    m_ignoreLoss.AddString(TranslateText(L"否"));
    m_ignoreLoss.AddString(TranslateText(L"是"));
    // Board types 27 and 32 also get the three HD output modes.
    const size_t resolutions = m_boardType == 27 || m_boardType == 32 ? 6 : 3;
    for (size_t i = 0; i < resolutions; ++i) {
        int at = m_resolution.AddString(kResolutions[i].text);
        m_resolution.SetItemData(at, kResolutions[i].code);
    }
    // Never enabled again on this page, so the resolution is for display only.
    m_resolution.EnableWindow(FALSE);
    m_osdDevice.AddString(L"HD");
    m_osdDevice.AddString(L"AD");
    GetDlgItem(IDC_ORX_OSD_DEVICE_LABEL)->ShowWindow(SW_HIDE);
    m_osdDevice.ShowWindow(SW_HIDE);
    for (CComboBox* c : {&m_mainSwitch, &m_spotSwitch, &m_ignoreLoss, &m_resolution, &m_osdDevice}) c->SetCurSel(0);

    m_fullForm = true;
    const OrxReadStatus status = m_session.Read(m_record, sizeof m_record);
    // Without a loaded record, Save stays disabled, so the empty buffer cannot reach the device.
    if (status != OrxReadStatus::Loaded) {
        Notice(status == OrxReadStatus::VersionMismatch ? L"DVR版本不匹配！" : L"获取显示信息失败", MB_ICONERROR);
        GetDlgItem(IDC_ORX_SAVE)->EnableWindow(FALSE);
        GetDlgItem(IDC_ORX_RESTORE)->EnableWindow(FALSE);
        return TRUE;
    }
    m_fullForm = m_session.form().command == ORX_DISPLAYCFG;
    FillDisplayControls();
    UpdateData(FALSE);
    GetDlgItem(IDC_ORX_SAVE)->EnableWindow(TRUE);
    GetDlgItem(IDC_ORX_RESTORE)->EnableWindow(TRUE);
    // Without a spot output the list is held at "off". This has to follow FillDisplayControls,
    // which would put the record's index back.
    if (m_spotCount == 0) {
        m_spotSwitch.SetCurSel(0);
        m_spotSwitch.EnableWindow(FALSE);
    }
    return TRUE;
}

void DlgShowInfo::FillDisplayControls() {
    // The buffer has the size of the full form, so this view stays within it even when the device
    // answered with the shorter one.
    const auto& r = *reinterpret_cast<const OrxDisplayCfg*>(m_record);
    // An index outside a list leaves that combo without a selection.
    m_mainSwitch.SetCurSel(r.mainSwitchIndex < 15 ? int(r.mainSwitchIndex) : -1);
    m_spotSwitch.SetCurSel(r.spotSwitchIndex < 15 ? int(r.spotSwitchIndex) : -1);
    m_ignoreLoss.SetCurSel(r.ignoreVideoLoss < 2 ? int(r.ignoreVideoLoss) : -1);
    // Stays false when the device's code is not offered for this board; the combo then still shows
    // its first entry, and the flag keeps OnSave from storing it.
    m_resolutionShown = false;
    for (int i = 0; i < m_resolution.GetCount(); ++i) {
        // Code 8 selects the second entry, 1024x768@60Hz.
        if (m_resolution.GetItemData(i) == r.vgaResolution) {
            m_resolution.SetCurSel(i);
            m_resolutionShown = true;
        }
    }
}

void DlgShowInfo::OnSave() {
    UpdateData(TRUE);
    auto& r = *reinterpret_cast<OrxDisplayCfg*>(m_record);
    // A combo without a selection, or a code the list lacks, sends the value as read.
    r.mainSwitchIndex = ChosenOr(m_mainSwitch, r.mainSwitchIndex);
    r.spotSwitchIndex = ChosenOr(m_spotSwitch, r.spotSwitchIndex);
    r.ignoreVideoLoss = uint8_t(ChosenOr(m_ignoreLoss, r.ignoreVideoLoss));
    int sel = m_resolution.GetCurSel();
    if (m_resolutionShown && sel != CB_ERR) r.vgaResolution = uint8_t(m_resolution.GetItemData(sel));
    // Goes through the session that did the read, so it must not run before a successful one.
    const OrxWriteStatus written = m_session.Write(m_record, sizeof m_record);
    if (written == OrxWriteStatus::Written)
        Notice(L"设置显示信息成功", MB_ICONINFORMATION);
    else
        Notice(L"设置显示信息失败", MB_ICONERROR);
}
