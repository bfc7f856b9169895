// A program started the framework's way: wWinMain -> AfxWinMain ->
// InitInstance (main window) -> Run (message loop) -> ExitInstance.
// It writes what it saw to the file named on its command line and closes its
// main window from idle time; the exit code comes from ExitInstance.
#include <cstdio>

#include "afxwin.h"

namespace {

class CSampleApp : public CWinApp {
public:
    BOOL InitInstance() override {
        m_out = _wfopen(m_lpCmdLine, L"w");
        if (!m_out) return FALSE;
        fwprintf(m_out, L"app=%ls exe=%ls profile=%ls\n", m_pszAppName, m_pszExeName, m_pszProfileName);
        auto* w = new CFrame;
        if (!w->CreateEx(0, nullptr, L"Sample main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr))
            return FALSE;
        m_pMainWnd = w;
        fwprintf(m_out, L"main=%d\n", AfxGetMainWnd() == w ? 1 : 0);
        return TRUE;
    }
    BOOL OnIdle(LONG lCount) override {
        if (lCount == 0 && m_pMainWnd && !m_closing) {
            m_closing = true;
            fwprintf(m_out, L"idle\n");
            m_pMainWnd->PostMessage(WM_CLOSE);
        }
        return CWinApp::OnIdle(lCount);
    }
    int ExitInstance() override {
        if (m_out) {
            fwprintf(m_out, L"exit main=%d\n", m_pMainWnd ? 1 : 0);
            fclose(m_out);
        }
        return 3;
    }

private:
    class CFrame : public CWnd {
        void PostNcDestroy() override { delete this; }
    };
    FILE* m_out = nullptr;
    bool m_closing = false;
};

CSampleApp theApp;

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrev, LPWSTR lpCmdLine, int nCmdShow) {
    return AfxWinMain(hInstance, hPrev, lpCmdLine, nCmdShow);
}
