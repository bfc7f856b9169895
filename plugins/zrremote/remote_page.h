// What every page of the configuration dialog shares: the page base class
// (show routine, connection through g_pRemoteConfigDlg), the message box
// with its English button texts, and the alarm-output check-box tree.
// Everything runs on the dialog's thread.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <cstdint>
#include <initializer_list>

class CRemoteConfigDlg;

// The small control helpers the page files share.
inline CString ItemText(CWnd* page, int id) {
    CString s;
    page->GetDlgItemText(id, s);
    return s;
}
inline bool Ticked(CWnd* page, int id) { return page->IsDlgButtonChecked(id) == BST_CHECKED; }
inline void Tick(CWnd* page, int id, bool on) { page->CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
// The list emptied and filled with the items.
inline void FillCombo(CComboBox& list, std::initializer_list<const wchar_t*> items) {
    list.ResetContent();
    for (const wchar_t* i : items) list.AddString(i);
}
// The running dialog; null when none runs.
extern CRemoteConfigDlg* g_pRemoteConfigDlg;

// A page: a child dialog of the frame, shown by page switching. Its flow is its
// own rather than the setup frames' (PageSteps in vistrel/devcfg/page_protocol.h):
// the page reads afresh each time it is shown (RefreshPage), its own buttons
// write what the controls hold, often as several calls, and each result is told
// in a message box; the frame sends no Refresh or Set request and has no status
// line, and the connection is the running dialog's, read at each call.
class CRemotePage : public CDialog {
public:
    explicit CRemotePage(UINT nIDTemplate) : CDialog(nIDTemplate) {}
    UINT TemplateId() const { return m_nIDHelp; }
    // Fills the page each time it becomes visible; 1 when it could, else 0.
    virtual int RefreshPage() { return 1; }
    // Stops a live preview (pages with one); the frame calls it when it closes.
    virtual void StopPreview() {}
    // The page is hidden: stops what runs for it (a live preview, a waiting refresh);
    // RefreshPage starts it again.
    virtual void PausePreview() {}

protected:
    // The connection, read at each call (the calls themselves: remote_calls.h).
    static LONG LoginId();
    static const uint8_t* DeviceInfo();  // the dialog's 80-byte copy
    // Login id -1: "Have not logined" and the whole page disabled; returns false.
    bool CheckLoggedIn();
    void OnOK() override {}  // Enter and Esc inside a page go to the frame
    void OnCancel() override {}
};

// A modal box with the text, one OK button and the library's title as caption. The
// boxes are owned by the frame, or by the dialog it runs now, which waits for them.
void ShowMessage(LPCTSTR text);
// A modal question with Yes and No; IDYES or IDNO.
int AskYesNo(LPCTSTR text, LPCTSTR caption);
// A modal question with OK and Cancel; IDOK or IDCANCEL.
int AskOkCancel(LPCTSTR text, LPCTSTR caption);
// The hook of ShowMessage: names the buttons of the box being activated.
LRESULT CALLBACK MsgBoxCbtProc(int code, WPARAM wParam, LPARAM lParam);
// Installs the hook for the next box of this thread; RemoveMsgBoxHook takes
// it away again when no box came (nothing stays hooked).
void InstallMsgBoxHook();
void RemoveMsgBoxHook();

// "AlarmOut1" to "AlarmOut4" with their check boxes set from four flags.
void FillAlarmOutTree(CTreeCtrl& tree, const int flags[4]);

// A click (NM_CLICK) in a check-box tree: the item under the cursor is selected
// and its index (item data % 1000) returned, -1 when none. With change, *state
// gets the opposite of its tick and the tree ends up showing it; without, the
// tick stays as it is. A click on the box itself is completed by the tree's
// own toggle after the notification.
int ClickCheckTree(CTreeCtrl& tree, bool change, bool* state);
