#include "client_seams.h"

#include "dialogs.h"
#include "main_frame.h"
#include "vistrel_app.h"

namespace {

INT_PTR RunLogin(int mode, CString* user, int* languageSel) {
    CDlgLogin dlg;
    dlg.m_nMode = mode;
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    *user = dlg.m_strUser;
    *languageSel = dlg.m_nLanguageSel;
    return IDOK;
}

INT_PTR RunRegist(int mode, CString* user, int* languageSel) {
    CDlgRegist dlg;
    dlg.m_nMode = mode;
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    *user = dlg.m_strUser;
    *languageSel = dlg.m_nLanguageSel;
    return IDOK;
}

void ShowNotice(const CString& text) {
    CDlgLoginError dlg;
    dlg.SetMessage(text);
    dlg.DoModal();
}

int ShowBox(const CString& text, const CString& caption, UINT style) {
    return ShowMessageBox(text, caption.IsEmpty() ? nullptr : caption.GetString(), style);
}

CWnd* CreateInfo(CWnd* parent) {
    auto* info = new CDlgInfo;
    if (info->CreateInfo(parent)) return info;
    delete info;
    return nullptr;
}

void HideInfo(CWnd* info) { static_cast<CDlgInfo*>(info)->HideInfo(); }

void DestroyInfo(CWnd* info) {
    if (info->m_hWnd) info->DestroyWindow();
    delete static_cast<CDlgInfo*>(info);
}

void NoSetup(CWnd*) {}

int CALLBACK IgnoreMessage(LONG, LONG, char*, DWORD, void*) { return 0; }

unsigned __stdcall IdleFlicker(void* param) {
    auto* frame = static_cast<CMainFrame*>(param);
    while (frame->m_bFlicker) ::Sleep(50);
    return 0;
}

LRESULT IgnoreFrameMessage(CMainFrame*, UINT, WPARAM, LPARAM) { return 0; }

}  // namespace

ClientDialogHooks& ClientDialogs() {
    static ClientDialogHooks hooks = {RunLogin, RunRegist, ShowNotice, ShowBox, CreateInfo, HideInfo, DestroyInfo,
                                      NoSetup};
    return hooks;
}

MainFrameHooks& FrameHooks() {
    static MainFrameHooks hooks = {IgnoreMessage, IdleFlicker, IgnoreFrameMessage};
    return hooks;
}

PreviewTreeLink& PreviewTrees() {
    static PreviewTreeLink link;
    return link;
}
