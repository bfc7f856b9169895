// Vistrel.exe: the application object, the program's entry, and the local
// settings dialog connected to the tool bar.
#include "client_seams.h"
#include "localsetup.h"
#include "main_frame.h"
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

const bool g_connected = [] {
    ClientDialogs().runLocalSetup = RunLocalSetup;
    SetPollingStateQuery(PollingRuns);
    return true;
}();

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow) {
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
