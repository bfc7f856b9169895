/*
 * Gives the event pages a common way to load, show and write one event record, and holds the combo
 * and check box helpers that other pages use too. The pages share g_EventCfg as the working record
 * and g_EventCfgSaved as the last state read from or accepted by the device. The first successful
 * load asks the device; later loads start from the saved copy. In the masks, bit k belongs to the
 * box with the first id plus k, so those ids must be consecutive.
 */
#include "event_page.h"

#include <cstring>

#include "msgbox.h"
#include "muti_language.h"
#include "resource.h"

using namespace vistrel::orxcfg;

DlgEventPage::DlgEventPage(UINT templateId, CWnd* parent, int instance, int loginId, int outputs,
                           const EventPageTexts& texts, const char* className)
    : DlgPageBase(templateId, parent),
      m_instance(instance),
      m_loginId(loginId),
      m_nOutputs(outputs < 0   ? 0
                 : outputs > 4 ? 4
                               : outputs),
      m_texts(texts),
      m_className(className),
      m_calls(instance, loginId) {}

// Calls the base OnInitDialog itself, so a page that uses this need not do so.
void DlgEventPage::InitEventPage() {
    DlgPageBase::OnInitDialog();
    OrxLanguage().TranslateDialog(this, m_className);
    GetDlgItem(IDC_ORX_RESTORE)->ShowWindow(SW_HIDE);
    FillWorkTime(this);
}

void DlgEventPage::Notice(LPCWSTR text, UINT style) {
    ShowMessageBox(TranslateText(text), TranslateText(m_texts.caption), style);
}

void DlgEventPage::EnableSaveButtons(bool enable) {
    EnableItem(this, IDC_ORX_SAVE, enable);
    EnableItem(this, IDC_ORX_RESTORE, enable);
}

// Reads straight into the working record and leaves the saved copy and the loaded flag to the
// caller.
bool DlgEventPage::RereadEventRecord() {
    const int32_t r = m_calls.GetConfig(2, -1, &g_EventCfg, kOrxEventCfgSize);
    if (r == 0 || r == kOrxSizeRefused) {
        Notice(r == 0 ? m_texts.readFailed : L"DVR版本不匹配！", MB_ICONERROR);
        EnableSaveButtons(false);
        return false;
    }
    EnableSaveButtons(true);
    return true;
}

bool DlgEventPage::LoadEventRecord() {
    if (!g_bEventCfgLoaded) {
        if (!RereadEventRecord()) return false;
        // Set only after a successful read, so after a failure the next page asks the device
        // again.
        g_bEventCfgLoaded = true;
        g_EventCfgSaved = g_EventCfg;
    } else {
        // Drops changes that another page left in the working record without saving them.
        g_EventCfg = g_EventCfgSaved;
    }
    EnableSaveButtons(true);
    return true;
}

void DlgEventPage::WriteEventRecord() {
    // 101 on a write means the device did not take the record.
    const int32_t r = m_calls.SetConfig(2, -1, &g_EventCfg, kOrxEventCfgSize);
    const bool written = r != 0 && r != kOrxSizeRefused;
    // The saved copy follows only an accepted write. After a failure the edits stay in the working
    // record, but the next load returns to the last accepted values.
    if (written) g_EventCfgSaved = g_EventCfg;
    Notice(written ? m_texts.saved : m_texts.saveFailed, written ? MB_ICONINFORMATION : MB_ICONERROR);
}

void DlgEventPage::DisableMissingOutputs() {
    // With 2 outputs, the third and fourth boxes are disabled.
    for (int k = m_nOutputs; k < 4; ++k) EnableItem(this, IDC_ORX_OUTPUT1 + k, false);
}

// A mask of 5 ticks the first and third boxes.
void DlgEventPage::ShowOutputs(uint32_t mask) {
    for (int k = 0; k < 4; ++k) SetCheck(this, IDC_ORX_OUTPUT1 + k, mask >> k & 1);
}

// Disabled boxes are read too, so bits shown for outputs the device lacks are kept.
uint32_t DlgEventPage::CheckedOutputs() const {
    uint32_t mask = 0;
    for (int k = 0; k < 4; ++k)
        if (Checked(const_cast<DlgEventPage*>(this), IDC_ORX_OUTPUT1 + k)) mask |= 1u << k;
    return mask;
}

int ComboAdd(CWnd* dlg, int id, LPCWSTR text, DWORD_PTR data) {
    HWND combo = ::GetDlgItem(dlg->GetSafeHwnd(), id);
    int at = int(::SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(text)));
    // The data goes to the index the box returned, because a sorted box may not insert at the end.
    // A negative index means the item was not added.
    if (at >= 0) ::SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(data));
    return at;
}

// Gives -1 when nothing is selected, so callers test the result before using it as an index.
int ComboSel(CWnd* dlg, int id) { return int(::SendDlgItemMessageW(dlg->GetSafeHwnd(), id, CB_GETCURSEL, 0, 0)); }

// An index past the end becomes -1, which clears the selection.
void ComboSelect(CWnd* dlg, int id, int index) {
    if (index >= ComboCount(dlg, id)) index = -1;
    ::SendDlgItemMessageW(dlg->GetSafeHwnd(), id, CB_SETCURSEL, WPARAM(index), 0);
}

DWORD_PTR ComboData(CWnd* dlg, int id, int index) {
    return DWORD_PTR(::SendDlgItemMessageW(dlg->GetSafeHwnd(), id, CB_GETITEMDATA, WPARAM(index), 0));
}

int ComboCount(CWnd* dlg, int id) { return int(::SendDlgItemMessageW(dlg->GetSafeHwnd(), id, CB_GETCOUNT, 0, 0)); }

void ComboClear(CWnd* dlg, int id) { ::SendDlgItemMessageW(dlg->GetSafeHwnd(), id, CB_RESETCONTENT, 0, 0); }

bool Checked(CWnd* dlg, int id) { return ::IsDlgButtonChecked(dlg->GetSafeHwnd(), id) == BST_CHECKED; }

void SetCheck(CWnd* dlg, int id, bool on) {
    ::CheckDlgButton(dlg->GetSafeHwnd(), id, on ? BST_CHECKED : BST_UNCHECKED);
}

void EnableItem(CWnd* dlg, int id, bool enable) {
    // An id the dialog does not have is skipped, so pages with different controls can share
    // callers.
    if (HWND item = ::GetDlgItem(dlg->GetSafeHwnd(), id)) ::EnableWindow(item, enable);
}

void FillWorkTime(CWnd* dlg) {
    // Text and seconds come from the same index, so the item data matches what is shown.
    for (size_t i = 0; i < sizeof kEventWorkTimeSeconds / sizeof kEventWorkTimeSeconds[0]; ++i)
        ComboAdd(dlg, IDC_ORX_WORK_TIME, EventWorkTimeText(i).c_str(), DWORD_PTR(kEventWorkTimeSeconds[i]));
    ComboSelect(dlg, IDC_ORX_WORK_TIME, 0);
}

void SyncAllChannelsBox(CWnd* dlg, int channels) {
    bool all = true;
    for (int k = 0; k < channels; ++k) all = all && Checked(dlg, IDC_ORX_CHANNEL1 + k);
    SetCheck(dlg, IDC_ORX_ALL_CHANNELS, all);
}

// Ticking a box from code sends no click message, so this and SyncAllChannelsBox do not set each
// other off.
void SpreadAllChannelsBox(CWnd* dlg, int channels) {
    const bool on = Checked(dlg, IDC_ORX_ALL_CHANNELS);
    for (int k = 0; k < channels; ++k) SetCheck(dlg, IDC_ORX_CHANNEL1 + k, on);
}

void ShowRecordBoxes(CWnd* dlg, int channels, uint32_t mask) {
    for (int k = 0; k < channels; ++k) SetCheck(dlg, IDC_ORX_CHANNEL1 + k, mask >> k & 1);
    SyncAllChannelsBox(dlg, channels);
}

// Looks at 16 boxes whatever the channel count; a box the dialog lacks counts as clear.
uint32_t CheckedRecordBoxes(CWnd* dlg) {
    uint32_t mask = 0;
    for (int k = 0; k < 16; ++k)
        if (Checked(dlg, IDC_ORX_CHANNEL1 + k)) mask |= 1u << k;
    return mask;
}
