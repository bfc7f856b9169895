/*
 * Implements the window handling common to the pages, passes their device calls on to Dremlib with
 * the stored instance and login id, and holds the event record they share. The edit filter only
 * moves text between the control and the portable check.
 */
#include "page_base.h"

#include <cstring>

#include "dremlib.h"
#include "vistrel/orxcfg/edit_filters.h"

DlgPageBase::DlgPageBase(UINT id, CWnd* parent) : CDialog(id, parent), templateId(id), parentWindow(parent) {}

bool DlgPageBase::CreatePageOnce() {
    // The flag is set only on success, so a failed creation is tried again at the next call.
    if (!created) created = Create(templateId, parentWindow) != FALSE;
    return GetSafeHwnd() != nullptr;
}

bool IsEnterOrEscape(const MSG* msg) {
    return msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE);
}

BOOL DlgPageBase::PreTranslateMessage(MSG* pMsg) {
    // TRUE marks the key as handled; otherwise the dialog code would turn it into IDOK or
    // IDCANCEL.
    if (IsEnterOrEscape(pMsg)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void DlgPageBase::OnOK() {
    g_bEventCfgLoaded = false;
    // Posted, not sent, so the parent closes only after this handler has returned.
    if (parentWindow && parentWindow->GetSafeHwnd()) parentWindow->PostMessage(WM_CLOSE);
    CDialog::OnOK();
}

int32_t DremlibConfigCalls::GetConfig(uint32_t command, int32_t channel, void* buffer, uint32_t size) {
    DWORD returned = 0;
    return DVR_GetDVRConfig(m_instance, m_loginId, command, channel, buffer, size, &returned);
}

int32_t DremlibConfigCalls::SetConfig(uint32_t command, int32_t channel, const void* buffer, uint32_t size) {
    return DVR_SetDVRConfig(m_instance, m_loginId, command, channel, const_cast<void*>(buffer), size);
}

bool CheckEditNumber(LPCWSTR allowed, CString& lastGood, int maximum, int minimum, bool checkRange,
                     bool refuseLeadingZero, LPCWSTR replacement, CEdit* edit) {
    if (!edit || !edit->GetSafeHwnd()) return true;
    CString text;
    edit->GetWindowText(text);
    // The check takes the last good text by reference, and the result goes back to the caller for
    // the next check.
    std::wstring last = lastGood.GetString();
    vistrel::EditNumberCheck c =
        vistrel::orxcfg::CheckEditNumber(text.GetString(), allowed ? allowed : L"", last, maximum, minimum, checkRange,
                                         refuseLeadingZero, replacement ? replacement : L"");
    lastGood = last.c_str();
    if (c.setText) edit->SetWindowText(c.newText.c_str());
    return c.result;
}

vistrel::orxcfg::OrxEventCfg g_EventCfg;
vistrel::orxcfg::OrxEventCfg g_EventCfgSaved;
bool g_bEventCfgLoaded = false;

void ClearSharedEventRecord() {
    std::memset(&g_EventCfg, 0, sizeof g_EventCfg);
    std::memset(&g_EventCfgSaved, 0, sizeof g_EventCfgSaved);
    g_bEventCfgLoaded = false;
}
