// What every page of the configuration window shares: DlgPageBase (window
// created on first showing, Enter and Escape swallowed, OnOK closing the
// whole window), the device calls bound to the page's connection, the
// edit filter over a control, and the event record the six event pages share.
//
// Pages live on the caller's thread inside the main window's modal loop.
#pragma once
#include <cstdint>

#include "afxwin.h"
#include "vistrel/orxcfg/protocol.h"
#include "vistrel/orxcfg/records.h"

// The pages keep their own flow rather than the setup frames' (PageSteps in
// vistrel/devcfg/page_protocol.h), because the window asks them for nothing: a
// page reads its record when its window is first created and on its own
// Restore button, keeps its Save button disabled until a read succeeded, writes
// on that button, and tells every result in a message box (no status line, no
// Refresh or Set request). The six event pages share one record, read once per
// call of the plug-in.
class DlgPageBase : public CDialog {
public:
    DlgPageBase(UINT templateId, CWnd* parentWindow);
    // Creates the page's window the first time; true when it exists.
    bool CreatePageOnce();
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Closes the whole configuration window.
    void OnOK() override;
    void OnCancel() override {}

    UINT templateId;
    CWnd* parentWindow;
    bool created = false;
};

// Enter and Escape key-downs, which neither closes nor saves anything.
bool IsEnterOrEscape(const MSG* msg);

// DVR_GetDVRConfig / DVR_SetDVRConfig of one connection.
class DremlibConfigCalls final : public vistrel::orxcfg::OrxConfigCalls {
public:
    DremlibConfigCalls(int32_t instance, int32_t loginId) : m_instance(instance), m_loginId(loginId) {}
    int32_t GetConfig(uint32_t command, int32_t channel, void* buffer, uint32_t size) override;
    int32_t SetConfig(uint32_t command, int32_t channel, const void* buffer, uint32_t size) override;

private:
    int32_t m_instance;
    int32_t m_loginId;
};

// The plug-in's edit filter on a control (vistrel/orxcfg/edit_filters.h):
// an edit without a window passes; a corrected text goes into the control.
bool CheckEditNumber(LPCWSTR allowed, CString& lastGood, int maximum, int minimum, bool checkRange,
                     bool refuseLeadingZero, LPCWSTR replacement, CEdit* edit);
// What a number edit takes.
constexpr wchar_t kDigits[] = L"0123456789";

// Index of the selection, or the value as read when nothing is selected.
inline uint32_t ChosenOr(const CComboBox& combo, uint32_t asRead) {
    const int sel = combo.GetCurSel();
    return sel == CB_ERR ? asRead : uint32_t(sel);
}

// The event record the six event pages share: the working copy they show and
// write, the copy as last read or written, and whether it was read during this
// call of the plug-in. The main window's constructor clears all three.
extern vistrel::orxcfg::OrxEventCfg g_EventCfg;
extern vistrel::orxcfg::OrxEventCfg g_EventCfgSaved;
extern bool g_bEventCfgLoaded;
void ClearSharedEventRecord();
