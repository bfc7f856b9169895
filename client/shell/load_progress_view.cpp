/*
 * Keeps a small child window over part of the main frame and repaints it as load reports arrive.
 * The constructor creates the window and then installs a sink that calls Show. Show stores the new
 * text as the window's own text, and WindowProc reads it back when it paints, so the two share
 * only the window. The destructor removes the sink before it destroys what the sink uses.
 */
#include "load_progress_view.h"

#include "client_seams.h"
#include "lang_ids.h"
#include "vistrel_app.h"

namespace {

const COLORREF kBack = RGB(24, 26, 30);  // the pages' own ground
const COLORREF kInk = RGB(200, 205, 215);
// A report repaints at most this often (the last one always).
const ULONGLONG kPaintEveryMs = 50;

}  // namespace

LoadProgressView::LoadProgressView(CWnd& frame, const CRect& area) : m_frame(frame) {
    // The static's initializer registers the class once per process. If that fails, later views
    // also stay without a window and a sink, and the load runs on unseen.
    static const bool registered = [] {
        WNDCLASSW c = {};
        c.lpfnWndProc = WindowProc;
        c.hInstance = ::GetModuleHandleW(nullptr);
        c.hCursor = ::LoadCursorW(nullptr, IDC_WAIT);
        c.lpszClassName = kClassName;
        return ::RegisterClassW(&c) != 0;
    }();
    if (!registered) return;
    m_font = ::CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
    m_hwnd = ::CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, area.left, area.top, area.Width(),
                               area.Height(), frame.m_hWnd, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!m_hwnd) return;
    ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, LONG_PTR(m_font));
    ::UpdateWindow(m_hwnd);
    // Installed last, so a report can only reach a view whose window exists. The lambda holds
    // this, so the sink must be gone before the object is.
    SetLoadProgressSink([this](int done, int total) { Show(done, total); });
}

LoadProgressView::~LoadProgressView() {
    SetLoadProgressSink(nullptr);
    if (m_hwnd) ::DestroyWindow(m_hwnd);
    // After the window, which draws with this font.
    if (m_font) ::DeleteObject(m_font);
}

void LoadProgressView::Show(int done, int total) {
    if (!m_hwnd || total <= 0 || done == m_shown) return;
    const ULONGLONG now = ::GetTickCount64();
    // With 6 of 200 just painted, report 7 arriving 20 ms later is dropped and m_shown stays 6;
    // the first report (m_shown is -1) and the last pass.
    if (done != total && m_shown >= 0 && now - m_paintedAt < kPaintEveryMs) return;
    m_shown = done;
    m_paintedAt = now;
    CString text;
    text.Format(GetLangString(lang::kLoadingDevices), done, total);
    ::SetWindowTextW(m_hwnd, text);
    ::InvalidateRect(m_hwnd, nullptr, FALSE);
    // Paint only: the window system's pending exposures taken in (no message removed), then
    // the frame and its children painted where they need it.
    MSG pending;
    ::PeekMessageW(&pending, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
    ::RedrawWindow(m_frame.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

LRESULT CALLBACK LoadProgressView::WindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    // Reports the background as erased: WM_PAINT fills the whole client area itself, so a change
    // of text does not flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        RECT r;
        ::GetClientRect(hwnd, &r);
        HBRUSH back = ::CreateSolidBrush(kBack);
        ::FillRect(dc, &r, back);
        ::DeleteObject(back);
        wchar_t text[256] = {};
        ::GetWindowTextW(hwnd, text, 256);
        HGDIOBJ old = ::SelectObject(dc, HFONT(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, kInk);
        ::DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ::SelectObject(dc, old);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    default: return ::DefWindowProcW(hwnd, message, w, l);
    }
}
