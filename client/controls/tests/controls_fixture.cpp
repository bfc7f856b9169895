#include "controls_fixture.h"

#include "winrig.h"

namespace ctltest {

namespace {
const wchar_t kClass[] = L"VistrelControlsTestParent";
}

LRESULT CALLBACK Parent::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Parent*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg >= WM_USER) {
        self->m_posted.push_back(Posted{msg, wParam, lParam});
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

Parent::Parent(int cx, int cy) {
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
    m_hwnd = CreateWindowExW(0, kClass, L"controls", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, cx, cy,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, LONG_PTR(this));
}

Parent::~Parent() {
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
}

std::vector<Posted> Parent::Take() {
    rig::Pump();
    std::vector<Posted> out;
    out.swap(m_posted);
    return out;
}

HWND Parent::Child(const wchar_t* cls, DWORD style, int id, int x, int y, int cx, int cy, const wchar_t* text) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, m_hwnd,
                           HMENU(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
}

std::wstring SkinDir() { return rig::ProgramDir() + L"testdata\\Skin_file01\\"; }

}  // namespace ctltest
