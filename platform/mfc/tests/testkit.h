// Helpers for the layer's window tests: a recorder of what windows receive,
// and a script that acts on windows while a modal loop runs on this thread.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "afxwin.h"

namespace mfctest {

// Lines of "what happened", compared with an expected table.
struct Log {
    std::vector<std::string> lines;
    void Add(const std::string& s) { lines.push_back(s); }
    void Clear() { lines.clear(); }
};
Log& TheLog();
inline void Note(const std::string& s) { TheLog().Add(s); }

// Registers "IME", a class the creation hook leaves alone (it is an input-method
// helper's name), for windows and dialog templates alike.
inline void RegisterHooklessClass() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = L"IME";
    ::RegisterClassW(&wc);  // once per process; a second call changes nothing
}

// Steps run in order from a thread timer (so they also run inside modal
// loops): each waits for its condition, then acts. A step that waits longer
// than the timeout fails the script and cancels every dialog of the thread.
class Script {
public:
    Script& Then(std::function<bool()> cond, std::function<void()> act);
    // Runs fn (which typically enters a modal loop) with the script active; the
    // waiting step's condition is looked at every periodMs (Wine's timers tick
    // at 10 ms at the shortest).
    void Run(const std::function<void()>& fn, DWORD timeoutMs = 10000, UINT periodMs = 20);
    bool Finished() const { return m_next == m_steps.size(); }
    bool TimedOut() const { return m_timedOut; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    void Step();
    struct S {
        std::function<bool()> cond;
        std::function<void()> act;
    };
    std::vector<S> m_steps;
    size_t m_next = 0;
    DWORD m_stepStart = 0;
    DWORD m_timeout = 10000;
    bool m_timedOut = false;
    bool m_inStep = false;
};

// Visible dialog of this process with the given title.
HWND FindDialog(const wchar_t* title);
// Posts the notification a click on control id sends to its dialog.
void PostClick(HWND dlg, int id);
// Posts a key press (down and up) to a window, as the keyboard would.
void PostKey(HWND wnd, UINT vk);

// Answers AfxMessageBox and CWnd::MessageBox: records the text, returns the answer.
// With pumps set, each box first dispatches what the thread has pending, paints
// included, as a real box's loop does; boxes opened inside that stop at kMaxDepth.
struct MessageBoxSeam {
    explicit MessageBoxSeam(int answer = IDOK);
    ~MessageBoxSeam();
    std::vector<std::wstring> texts;
    int answer;
    bool pumps = false;
    static constexpr int kMaxDepth = 4;
    int depth = 0;
};

std::string Narrow(const wchar_t* s);

}  // namespace mfctest
