#include "remote_page.h"

#include "remote_config_dlg.h"
#include "zrremote/page_services.h"

CRemoteConfigDlg* g_pRemoteConfigDlg = nullptr;

LONG CRemotePage::LoginId() { return g_pRemoteConfigDlg ? g_pRemoteConfigDlg->m_lLoginId : -1; }
const uint8_t* CRemotePage::DeviceInfo() {
    static const uint8_t none[80] = {};
    return g_pRemoteConfigDlg ? g_pRemoteConfigDlg->m_DeviceInfo : none;
}

bool CRemotePage::CheckLoggedIn() {
    if (LoginId() != -1) return true;
    ShowMessage(zrremote::kNotLoggedIn);
    EnableWindow(FALSE);
    return false;
}

namespace {

HHOOK g_hMsgBoxHook = nullptr;

}  // namespace

LRESULT CALLBACK MsgBoxCbtProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && g_hMsgBoxHook) {
        HWND box = reinterpret_cast<HWND>(wParam);
        const struct {
            int id;
            const wchar_t* text;
        } buttons[] = {{IDYES, L"&Yes"}, {IDNO, L"&No"}, {IDOK, L"&OK"}, {IDCANCEL, L"&Cancel"}};
        for (const auto& b : buttons)
            if (HWND item = ::GetDlgItem(box, b.id)) ::SetWindowTextW(item, b.text);
        HHOOK hook = g_hMsgBoxHook;
        g_hMsgBoxHook = nullptr;
        ::UnhookWindowsHookEx(hook);
        return 0;
    }
    ::CallNextHookEx(nullptr, code, wParam, lParam);
    return 0;
}

void InstallMsgBoxHook() {
    RemoveMsgBoxHook();
    g_hMsgBoxHook = ::SetWindowsHookExW(WH_CBT, MsgBoxCbtProc, nullptr, ::GetCurrentThreadId());
}

void RemoveMsgBoxHook() {
    if (!g_hMsgBoxHook) return;
    ::UnhookWindowsHookEx(g_hMsgBoxHook);
    g_hMsgBoxHook = nullptr;
}

namespace {

int Box(LPCTSTR text, LPCTSTR caption, UINT type) {
    // Owned by the frame, also while it starts, or by the dialog the frame runs now (add,
    // edit, alarm handling): the box disables its owner, so that dialog takes no second OK
    // while its box is up. A closing box enables its owner whether or not it disabled it, so
    // one owned by the caller's window, or by the frame under a dialog, would enable that.
    HWND owner = g_pRemoteConfigDlg ? g_pRemoteConfigDlg->GetSafeHwnd() : nullptr;
    if (owner) owner = ::GetLastActivePopup(owner);
    if (!owner) owner = ::GetActiveWindow();
    InstallMsgBoxHook();
    int r = AfxShowMessageBox(owner, text, caption, type);
    RemoveMsgBoxHook();  // no activation came (the box was answered without showing)
    return r;
}

}  // namespace

void ShowMessage(LPCTSTR text) { Box(text, AfxGetAppName(), MB_OK | MB_ICONEXCLAMATION); }

int AskYesNo(LPCTSTR text, LPCTSTR caption) { return Box(text, caption, MB_YESNO | MB_ICONQUESTION); }

int AskOkCancel(LPCTSTR text, LPCTSTR caption) { return Box(text, caption, MB_OKCANCEL | MB_ICONQUESTION); }

void FillAlarmOutTree(CTreeCtrl& tree, const int flags[4]) {
    tree.DeleteAllItems();
    HTREEITEM first = nullptr;
    for (int i = 0; i < 4; ++i) {
        CString text;
        text.Format(L"AlarmOut%d", i + 1);
        HTREEITEM item = tree.InsertItem(text);
        tree.SetItemData(item, DWORD_PTR(i));
        TreeView_SetCheckState(tree.m_hWnd, item, flags[i] != 0);
        if (!first) first = item;
    }
    if (first) TreeView_SelectSetFirstVisible(tree.m_hWnd, first);
    tree.Expand(tree.GetRootItem(), TVE_EXPAND);
}

int ClickCheckTree(CTreeCtrl& tree, bool change, bool* state) {
    TVHITTESTINFO hit = {};
    ::GetCursorPos(&hit.pt);
    ::ScreenToClient(tree.m_hWnd, &hit.pt);
    HTREEITEM item = TreeView_HitTest(tree.m_hWnd, &hit);
    if (!item || !(hit.flags & TVHT_ONITEM)) return -1;
    tree.SelectItem(item);
    bool ticked = tree.GetCheck(item) != FALSE;
    bool onBox = (hit.flags & TVHT_ONITEMSTATEICON) != 0;
    if (!change) {
        if (onBox) tree.SetCheck(item, !ticked);
        return int(tree.GetItemData(item) % 1000);
    }
    *state = !ticked;
    tree.SetCheck(item, onBox ? ticked : !ticked);
    return int(tree.GetItemData(item) % 1000);
}
