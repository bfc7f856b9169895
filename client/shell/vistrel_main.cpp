// Vistrel.exe: the application object, the program's entry, and what the
// program connects: its start-up to the application object, the local settings
// dialog to the tool bar, the client's message box to the record tree.
#include "app_startup.h"
#include "client_seams.h"
#include "dialogs.h"
#include "localsetup.h"
#include "main_frame.h"
#include "record_tree_ctrl.h"
#include "vistrel_app.h"

CVistrelApp theApp;

namespace {

void RunLocalSetup(CWnd*) {
    CDlgLocalsetupBase dlg;
    dlg.DoModal();
}

bool PollingRuns() {
    CWnd* wnd = AfxGetMainWnd();
    if (!wnd || !wnd->IsKindOf(RUNTIME_CLASS(CMainFrame))) return false;
    auto* frame = static_cast<CMainFrame*>(wnd);
    return frame->m_bGroupPoll || frame->m_nWallGroup;
}

int RecordTreeMessage(CWnd*, const CString& text, const CString& caption, UINT style) {
    return ShowMessageBox(text, caption.IsEmpty() ? nullptr : caption.GetString(), style);
}

const bool g_connected = [] {
    ClientStartUp().initInstance = StartClient;
    ClientStartUp().preTranslateMessage = FilterClientMessage;
    ClientDialogs().runLocalSetup = RunLocalSetup;
    CRecordTreeCtrlEx::s_pfnShowMessageBox = RecordTreeMessage;
    SetPollingStateQuery(PollingRuns);
    return true;
}();

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow) {
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
