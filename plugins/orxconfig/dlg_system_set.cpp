/*
 * Edits the device's system settings and can set its clock. OnInitDialog fills the lists, reads
 * the record into m_record, shows it and keeps a second copy in m_shadowRecord. OnSave puts the
 * controls over m_record and writes it, then sends the PC's time if asked, and last compares with
 * the copy to see whether the user must log in again. Bytes without a control keep the values that
 * were read.
 */
#include "dlg_system_set.h"

#include <cstring>
#include <ctime>

#include "dremlib.h"
#include "msgbox.h"
#include "muti_language.h"
#include "resource.h"

using namespace vistrel::orxcfg;

namespace {

// The position is the language code in the record and also the bit number in the
// supported-languages mask, so entries cannot be moved.
const wchar_t* const kLanguageNames[20] = {L"简体中文", L"英文",     L"俄语",   L"韩文",     L"日文",
                                           L"泰国文",   L"繁体中文", L"法语",   L"西班牙语", L"意大利语",
                                           L"德语",     L"匈牙利语", L"波兰语", L"葡萄牙语", L"希腊语",
                                           L"土耳其语", L"希伯来语", L"波斯语", L"阿拉伯语", L"泰语"};

// The record stores the position in this table, not an offset: 13 is GMT+00:00 and 26 is
// GMT+08:00. Keep the order, including where the half hours stand.
const wchar_t* const kTimeZones[] = {L"GMT-12:00", L"GMT-11:00", L"GMT-10:00", L"GMT-09:00", L"GMT-08:00", L"GMT-07:00",
                                     L"GMT-06:00", L"GMT-05:00", L"GMT-04:00", L"GMT-03:00", L"GMT-03:30", L"GMT-02:00",
                                     L"GMT-01:00", L"GMT+00:00", L"GMT+01:00", L"GMT+02:00", L"GMT+03:00", L"GMT+03:30",
                                     L"GMT+04:00", L"GMT+04:30", L"GMT+05:00", L"GMT+05:30", L"GMT+05:45", L"GMT+06:00",
                                     L"GMT+06:30", L"GMT+07:00", L"GMT+08:00", L"GMT+09:00", L"GMT+09:30", L"GMT+10:00",
                                     L"GMT+11:00", L"GMT+12:00", L"GMT+13:00"};

// Clears the selection when the record's index is beyond the list, so that Save can tell the field
// was not chosen.
int SelectIndex(CComboBox& combo, uint32_t index) {
    return combo.SetCurSel(index < uint32_t(combo.GetCount()) ? int(index) : -1);
}

}  // namespace

// Turns the PC's local time into seconds since 1970 UTC, cut to 32 bits. The tm fields count years
// from 1900 and months from 0, so January 2024 goes in as 124 and 0. A time that cannot be
// converted comes out as 0xFFFFFFFF.
uint32_t OrxDeviceTimeNow() {
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    std::tm t{};
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    t.tm_isdst = -1;  // the system decides daylight saving
    // Not std::mktime: with the 32-bit C library it gives -1 from 2038 on.
    return uint32_t(uint64_t(_mktime64(&t)));
}

BEGIN_MESSAGE_MAP(DlgSystemSet, DlgPageBase)
    ON_BN_CLICKED(IDC_ORX_SAVE, &DlgSystemSet::OnSave)
    ON_EN_CHANGE(IDC_ORX_DEVICE_NUMBER, &DlgSystemSet::OnDeviceNumberChange)
    ON_EN_KILLFOCUS(IDC_ORX_DEVICE_NUMBER, &DlgSystemSet::OnDeviceNumberKillFocus)
    ON_CBN_SELCHANGE(IDC_ORX_LANGUAGE, &DlgSystemSet::OnLanguageChosen)
END_MESSAGE_MAP()

DlgSystemSet::DlgSystemSet(CWnd* parent, int instance, int loginId, uint32_t supportedLanguages)
    : DlgPageBase(IDD_ORX_SYSTEM_SET, parent),
      m_loginId(loginId),
      m_instance(instance),
      m_supportedLanguages(supportedLanguages),
      m_calls(instance, loginId),
      m_session(m_calls, OrxRecord::System, 0) {}

// A null caption gives an empty title.
void DlgSystemSet::Notice(LPCWSTR text, LPCWSTR caption, UINT style) {
    ShowMessageBox(TranslateText(text), caption ? TranslateText(caption) : CString(), style);
}

// The code goes into the item data because the list holds only supported languages, so position
// and code differ.
void DlgSystemSet::AddLanguageItem(int code) {
    int at = m_language.AddString(TranslateText(kLanguageNames[code]));
    m_language.SetItemData(at, DWORD_PTR(code));
}

BOOL DlgSystemSet::OnInitDialog() {
    DlgPageBase::OnInitDialog();
    OrxLanguage().TranslateDialog(this, "DlgSystemSet");
    GetDlgItem(IDC_ORX_RESTORE)->ShowWindow(SW_HIDE);
    m_dateFormat.SubclassDlgItem(IDC_ORX_DATE_FORMAT, this);
    m_timeZone.SubclassDlgItem(IDC_ORX_TIME_ZONE, this);
    m_language.SubclassDlgItem(IDC_ORX_LANGUAGE, this);
    m_standard.SubclassDlgItem(IDC_ORX_STANDARD, this);
    m_autoLock.SubclassDlgItem(IDC_ORX_AUTO_LOCK, this);
    m_deviceNumber.SubclassDlgItem(IDC_ORX_DEVICE_NUMBER, this);
    m_syncTime.SubclassDlgItem(IDC_ORX_SYNC_TIME, this);

    for (const wchar_t* z : kTimeZones) m_timeZone.AddString(z);
    for (const wchar_t* f : {L"年/月/日", L"日/月/年", L"月/日/年"}) m_dateFormat.AddString(TranslateText(f));
    m_dateFormat.SetCurSel(0);
    // A mask with bits 0 and 2 set lists the first and third names, with codes 0 and 2.
    for (int n = 0; n < 20; ++n)
        if (m_supportedLanguages & (1u << n)) AddLanguageItem(n);
    m_language.SetCurSel(0);
    m_standard.AddString(L"NTSC");
    m_standard.AddString(L"PAL");
    m_standard.SetCurSel(0);
    m_autoLock.AddString(TranslateText(L"关"));
    for (const wchar_t* m : {L"1", L"3", L"5", L"10", L"30"}) m_autoLock.AddString(m);
    m_autoLock.SetCurSel(0);
    m_deviceNumber.SetLimitText(5);

    m_fullForm = true;
    const OrxReadStatus status = m_session.Read(m_record, sizeof m_record);
    // The page stays open after a failed read, but with Save disabled, so the unread record cannot
    // be written.
    if (status != OrxReadStatus::Loaded) {
        Notice(status == OrxReadStatus::VersionMismatch ? L"DVR版本不匹配！" : L"获取系统信息失败", L"系统设置",
               MB_ICONERROR);
        GetDlgItem(IDC_ORX_SAVE)->EnableWindow(FALSE);
        GetDlgItem(IDC_ORX_RESTORE)->EnableWindow(FALSE);
        return TRUE;
    }
    m_fullForm = m_session.form().size == kOrxSystemCfgSize;
    FillSystemControls();
    CString number;
    number.Format(L"%d", m_deviceNumberValue);
    m_deviceNumber.SetWindowText(number);
    // Taken before the user can edit anything; OnSave measures changes against this state.
    std::memcpy(m_shadowRecord, m_record, sizeof m_record);
    GetDlgItem(IDC_ORX_SAVE)->EnableWindow(TRUE);
    GetDlgItem(IDC_ORX_RESTORE)->EnableWindow(TRUE);
    return TRUE;
}

void DlgSystemSet::FillSystemControls() {
    const auto& r = *reinterpret_cast<const OrxSystemCfg*>(m_record);
    SelectIndex(m_dateFormat, r.dateFormat);
    SelectIndex(m_standard, r.videoStandard);
    SelectIndex(m_autoLock, r.autoLockIndex);
    m_deviceNumberValue = r.deviceNumber;
    SelectIndex(m_timeZone, r.timeZone);
    // If the device's language is not in the list, the combo still shows its first entry, and this
    // flag keeps OnSave from storing that entry.
    m_languageShown = false;
    for (int i = m_language.GetCount() - 1; i >= 0; --i) {
        if (m_language.GetItemData(i) == r.systemLanguage) {
            m_language.SetCurSel(i);
            m_languageShown = true;
            break;
        }
    }
}

// Selecting an item from code does not send this notification, so the flag is raised only by the
// user's own choice.
void DlgSystemSet::OnLanguageChosen() { m_languageShown = true; }

// Runs at each change of the text; rejected input is selected as a whole, so the next key replaces
// it. This check and the one on leaving the field keep separate last good texts.
void DlgSystemSet::OnDeviceNumberChange() {
    if (!CheckEditNumber(kDigits, m_lastGoodOnChange, 255, 0, true, false, L"1", &m_deviceNumber)) {
        m_deviceNumber.SetFocus();
        m_deviceNumber.SetSel(0, -1);
        m_deviceNumber.SendMessage(EM_SCROLLCARET);
    }
}

// Leaving the field with text that fails the check sets it to 0, so a number is there to save.
void DlgSystemSet::OnDeviceNumberKillFocus() {
    if (!CheckEditNumber(kDigits, m_lastGoodOnKillFocus, 255, 0, true, false, L"1", &m_deviceNumber))
        m_deviceNumber.SetWindowText(L"0");
}

void DlgSystemSet::OnSave() {
    CString number;
    m_deviceNumber.GetWindowText(number);
    // An empty field reads as 0.
    m_deviceNumberValue = _wtoi(number);
    auto& r = *reinterpret_cast<OrxSystemCfg*>(m_record);
    // A combo without a selection, or a language the list does not show, sends the value as read.
    r.dateFormat = ChosenOr(m_dateFormat, r.dateFormat);
    int lang = m_language.GetCurSel();
    if (m_languageShown && lang != CB_ERR) r.systemLanguage = uint32_t(m_language.GetItemData(lang));
    r.videoStandard = uint8_t(ChosenOr(m_standard, r.videoStandard));
    r.deviceNumber = uint8_t(m_deviceNumberValue);
    r.autoLockIndex = ChosenOr(m_autoLock, r.autoLockIndex);
    r.timeZone = uint16_t(ChosenOr(m_timeZone, r.timeZone));
    const bool written = m_session.Write(m_record, sizeof m_record) == OrxWriteStatus::Written;
    Notice(written ? L"设置系统信息成功" : L"设置系统信息失败", L"系统设置",
           written ? MB_ICONINFORMATION : MB_ICONERROR);

    // Runs even if the settings could not be written, and reports its own failure separately. The
    // time is taken just before sending.
    if (m_syncTime.GetCheck() == BST_CHECKED) {
        const uint32_t now = OrxDeviceTimeNow();
        const uint32_t firmware = DVR_GetDvrVersion(m_instance, m_loginId);
        if (!OrxWriteTime(m_calls, firmware, now)) Notice(L"设备校时失败", L"系统设置", MB_ICONERROR);
    }

    const auto& shadow = *reinterpret_cast<const OrxSystemCfg*>(m_shadowRecord);
    // Only a change of video standard or language calls for a new login, and only if the device
    // accepted the record. Confirming the message ends the page through OnOK.
    if (written && (r.videoStandard != shadow.videoStandard || r.systemLanguage != shadow.systemLanguage)) {
        if (ShowMessageBox(TranslateText(L"系统参数已修改，稍后请重新登录"), L"", 0) == IDOK) OnOK();
    }
}
