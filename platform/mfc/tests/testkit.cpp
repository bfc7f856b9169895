/*
 * Lets tests act on windows while a modal loop holds the thread. Script::Run installs a thread
 * timer, and each tick tests the waiting step's condition and, once it holds, runs its action. The
 * message box seam replaces real boxes with a fixed answer and records their texts. The log, the
 * current script and the box handler are shared state, so each is either cleared by the test or
 * put back by its owner.
 */
#include "testkit.h"

namespace mfctest {

Log& TheLog() {
    static Log log;
    return log;
}

std::string Narrow(const wchar_t* s) {
    std::string out;
    // Null gives an empty string, and characters from 128 up become a question mark.
    for (; s && *s; ++s) out += *s < 128 ? char(*s) : '?';
    return out;
}

namespace {
// A timer callback receives no user pointer, so the tick finds its script here.
Script* g_script = nullptr;

BOOL CALLBACK CancelOne(HWND h, LPARAM) {
    if (::IsWindowVisible(h)) ::PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}
}  // namespace

Script& Script::Then(std::function<bool()> cond, std::function<void()> act) {
    m_steps.push_back({std::move(cond), std::move(act)});
    return *this;
}

void CALLBACK Script::Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (g_script) g_script->Step();
}

void Script::Step() {
    if (m_inStep || Finished() || m_timedOut) return;
    m_inStep = true;
    if (GetTickCount() - m_stepStart > m_timeout) {
        m_timedOut = true;
        ::EnumThreadWindows(::GetCurrentThreadId(), CancelOne, 0);
    } else if (m_steps[m_next].cond()) {
        // Copied before the call, because an action that adds steps may move the vector's storage.
        auto act = m_steps[m_next].act;
        ++m_next;
        m_stepStart = GetTickCount();
        m_inStep = false;  // the action may enter a nested loop in which later steps run
        act();
        return;
    }
    m_inStep = false;
}

void Script::Run(const std::function<void()>& fn, DWORD timeoutMs, UINT periodMs) {
    m_timeout = timeoutMs;
    m_stepStart = GetTickCount();
    // Restored at the end, so a script can run inside another one's action.
    Script* prev = g_script;
    g_script = this;
    UINT_PTR timer = ::SetTimer(nullptr, 0, periodMs, Tick);
    fn();
    ::KillTimer(nullptr, timer);
    g_script = prev;
}

namespace {
struct FindCtx {
    const wchar_t* title;
    HWND found;
};
BOOL CALLBACK FindOne(HWND h, LPARAM lp) {
    auto* c = reinterpret_cast<FindCtx*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    wchar_t text[128] = {};
    ::GetWindowTextW(h, text, 128);
    if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(h) && wcscmp(text, c->title) == 0) {
        c->found = h;
        // FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}
}  // namespace

HWND FindDialog(const wchar_t* title) {
    FindCtx c{title, nullptr};
    ::EnumWindows(FindOne, reinterpret_cast<LPARAM>(&c));
    return c.found;
}

void PostClick(HWND dlg, int id) {
    ::PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dlg, id)));
}

void PostKey(HWND wnd, UINT vk) {
    // The scan code goes into bits 16 to 23; on release, bits 30 and 31 mark a key that was down
    // and is now going up.
    UINT scan = ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    ::PostMessageW(wnd, WM_KEYDOWN, vk, LPARAM(1 | (scan << 16)));
    ::PostMessageW(wnd, WM_KEYUP, vk, LPARAM(1 | (scan << 16) | (1u << 30) | (1u << 31)));
}

namespace {
int SeamHandler(HWND, LPCTSTR text, LPCTSTR, UINT, void* ctx) {
    auto* seam = static_cast<MessageBoxSeam*>(ctx);
    seam->texts.push_back(text ? text : L"");
    if (seam->pumps && seam->depth < MessageBoxSeam::kMaxDepth) {
        ++seam->depth;
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
        --seam->depth;
    }
    return seam->answer;
}
}  // namespace

MessageBoxSeam::MessageBoxSeam(int a) : answer(a) { AfxSetMessageBoxHandler(SeamHandler, this); }
MessageBoxSeam::~MessageBoxSeam() { AfxSetMessageBoxHandler(nullptr, nullptr); }

}  // namespace mfctest
