/*
 * Starts the libraries that the controls draw with and gives tests a parent window, input and
 * clipboard helpers. The environment runs around the whole test program and sets the skin folder
 * in theApp. A Parent finds itself through its window's user data, and its Proc stores
 * notifications and posted messages until Take hands them over.
 */
#include "controls_fixture.h"

#include <gdiplus.h>
#include <gtest/gtest.h>

#include "vistrel_app.h"

CVistrelApp theApp;

namespace ctltest {

namespace {
const wchar_t kClass[] = L"VistrelControlsTestParent";

// GDI+, COM and the resource handle, as the client's start-up provides them.
class ClientEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::OleInitialize(nullptr);
        Gdiplus::GdiplusStartupInput in;
        Gdiplus::GdiplusStartup(&m_token, &in, nullptr);
        AfxSetResourceHandle(::GetModuleHandleW(nullptr));
        theApp.m_strSkinDir = CString(SkinDir().c_str());
    }
    // Undoes SetUp in reverse order; GDI+ objects must be gone by then.
    void TearDown() override {
        Gdiplus::GdiplusShutdown(m_token);
        ::OleUninitialize();
    }

private:
    ULONG_PTR m_token = 0;
};
// Registered during static initialisation, before the tests run. googletest takes ownership of the
// object, so nothing here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ClientEnvironment);
}  // namespace

// Until the constructor stores the user data, self is null and creation messages get the default
// handling.
LRESULT CALLBACK Parent::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Parent*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg == WM_COMMAND) {
        if (self->onCommand) self->onCommand(wParam, lParam);
        // For a control's notification lParam is its window handle, which changes from run to run.
        // Storing 0 lets tests compare with fixed values.
        if (self->recordCommands) self->m_posted.push_back(Posted{msg, wParam, 0});
        return 0;
    }
    if (self && msg >= WM_USER) {
        self->m_posted.push_back(Posted{msg, wParam, lParam});
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

Parent::Parent(int cx, int cy) {
    // A window class can be registered only once under a name, so later parents reuse the first
    // registration.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClass;
        RegisterClassW(&wc);
        registered = true;
    }
    m_hwnd = CreateWindowExW(0, kClass, L"controls", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, cx, cy, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, LONG_PTR(this));
    // Puts the framework's window procedure in front of Proc, which stays behind it as the
    // previous procedure.
    m_wnd.SubclassWindow(m_hwnd);
}

Parent::~Parent() {
    // Cleared first, so that messages sent during destruction neither get recorded nor call
    // onCommand.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
}

std::vector<Posted> Parent::Take() {
    // Posted messages reach Proc only when pumped. The swap then empties the store, so the next
    // call returns only newer ones.
    rig::Pump();
    std::vector<Posted> out;
    out.swap(m_posted);
    return out;
}

HWND Parent::Child(const wchar_t* cls, DWORD style, int id, int x, int y, int cx, int cy, const wchar_t* text) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, m_hwnd, HMENU(INT_PTR(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

std::wstring SkinDir() { return rig::ProgramDir() + L"testdata\\Skin_file01\\"; }

std::wstring TestPicture(const wchar_t* name) { return rig::ProgramDir() + L"testdata\\controls\\" + name; }

void PumpThroughFramework() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A nonzero result means the message has been used up and must not be dispatched again.
        if (AfxPreTranslateMessage(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool SetClipboardText(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    // Counts the terminating null, which CF_UNICODETEXT requires: "ab" takes 3 characters, 6
    // bytes.
    size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(mem), text.c_str(), bytes);
    GlobalUnlock(mem);
    // On success the system owns the memory, so it is not freed here.
    bool ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
    CloseClipboard();
    return ok;
}

std::wstring GetClipboardText() {
    std::wstring out;
    // An empty result can also mean that the clipboard was busy or held no text.
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            out = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return out;
}

void SetKeys(std::initializer_list<int> keys, bool down) {
    BYTE state[256];
    GetKeyboardState(state);
    // Writes the whole byte, which also clears the toggle bit of a listed key; other keys keep
    // their state.
    for (int k : keys) state[k] = down ? 0x80 : 0;
    SetKeyboardState(state);
}

bool PointerAt(int x, int y, HWND expected) {
    ::SetCursorPos(x, y);
    return rig::PumpUntil([&] {
        POINT p;
        ::GetCursorPos(&p);
        return p.x == x && p.y == y && (!expected || ::WindowFromPoint(p) == expected);
    }, 2000);
}

}  // namespace ctltest
