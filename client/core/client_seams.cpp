#include "client_seams.h"

#include "fallback_dialogs.h"
#include "main_frame.h"
#include "vistrel_app.h"

namespace {

void PlainNotice(const CString& text) { ::MessageBoxW(nullptr, text, GetLangString(442), MB_OK); }

int PlainMessageBox(const CString& text, const CString& caption, UINT style) {
    UINT buttons = (style == MB_OKCANCEL || style == (MB_OKCANCEL | MB_ICONQUESTION)) ? MB_OKCANCEL : MB_OK;
    return ::MessageBoxW(nullptr, text, caption.IsEmpty() ? L"Vistrel" : caption.GetString(), buttons) == IDOK
               ? IDOK
               : IDCANCEL;
}

CWnd* NoInfo(CWnd*) { return nullptr; }
void NoHide(CWnd*) {}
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
    static ClientDialogHooks hooks = {RunFallbackLogin, RunFallbackRegist, PlainNotice, PlainMessageBox, NoInfo, NoHide, NoHide, NoSetup};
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
