/*
 * Shows the start-up picture as a layered window and computes the rectangles for putting a window
 * into full screen and back. ShowSplashScreen creates the one instance on the heap, and a timer,
 * key or mouse press ends it through HideSplashScreen. Destroying the window deletes the object,
 * whose destructor clears s_pInstance. FullScreenState is independent of this: its saved rectangle
 * is both the way back and the sign that the window is full.
 */
#include "splash_wnd.h"

#include "lang_ids.h"
#include "mfc_helpers.h"
#include "vistrel_app.h"

CSplashWnd* CSplashWnd::s_pInstance = nullptr;
int CSplashWnd::s_bEnabled = 0;

BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

CSplashWnd::CSplashWnd() {
    // If the function is not found the pointer stays null, and OnCreate shows the window without
    // the fade.
    if (HMODULE user32 = ::GetModuleHandleW(L"user32.dll"))
        m_pfnAnimateWindow = reinterpret_cast<AnimateWindowFn>(reinterpret_cast<void (*)()>(::GetProcAddress(user32, "AnimateWindow")));
}

CSplashWnd::~CSplashWnd() {
    delete m_pImage;
    if (s_pInstance == this) s_pInstance = nullptr;
}

void CSplashWnd::ShowSplashScreen(CWnd* parent) {
    // s_bEnabled starts at 0, so nothing appears until it is set; a second call while a splash
    // exists does nothing.
    if (!s_bEnabled || s_pInstance) return;
    s_pInstance = new CSplashWnd;
    // A failed creation may already have deleted the object through PostNcDestroy. The destructor
    // then left s_pInstance null, and this delete does nothing.
    if (!s_pInstance->Create(parent)) delete s_pInstance;  // clears the instance
    else s_pInstance->UpdateWindow();
}

BOOL CSplashWnd::Create(CWnd* parent) {
    m_strImagePath = theApp.m_strSkinDir + L"Splash.png";
    m_pImage = Gdiplus::Image::FromFile(m_strImagePath);
    // If the picture fails to load the size stays 0 by 0, and OnPaint returns before it would use
    // m_pImage.
    if (m_pImage && m_pImage->GetLastStatus() == Gdiplus::Ok) {
        m_nWidth = int(m_pImage->GetWidth());
        m_nHeight = int(m_pImage->GetHeight());
    }
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW));
    return CreateEx(0, cls, nullptr, WS_POPUP | WS_VISIBLE, 0, 0, m_nWidth, m_nHeight,
                    parent ? parent->GetSafeHwnd() : nullptr, nullptr);
}

int CSplashWnd::OnCreate(LPCREATESTRUCT lpcs) {
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    // AnimateWindow returns only when the 1200 ms fade is over, so the 500 ms timer below starts
    // counting after it.
    if (m_pfnAnimateWindow) m_pfnAnimateWindow(m_hWnd, 1200, AW_BLEND);
    CenterWindow();
    SetTimer(1, 500, nullptr);
    return 0;
}

void CSplashWnd::OnPaint() {
    CPaintDC dc(this);
    const int w = m_nWidth, h = m_nHeight;
    if (w <= 0 || h <= 0) return;
    // A 32-bit top-down section keeps the picture's alpha for the layered window.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC mem = ::CreateCompatibleDC(dc.m_hDC);
    HBITMAP bmp = ::CreateDIBSection(dc.m_hDC, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBmp = ::SelectObject(mem, bmp);
    {
        // The inner block destroys the Graphics object, finishing its drawing before GDI writes
        // text on the same DC.
        Gdiplus::Graphics g(mem);
        g.DrawImage(m_pImage, 0, 0, w, h);
    }
    ::SetBkMode(mem, TRANSPARENT);
    ::SetTextColor(mem, RGB(242, 242, 242));
    CFont font1, font2;
    CreateArialFont(font1, -12);
    CreateArialFont(font2, -12);
    HGDIOBJ oldFont = ::SelectObject(mem, font1.m_hObject);
    CString line = GetLangString(lang::kLoadingWait);
    RECT r1 = {40, h - 40, 300, h};
    ::DrawTextW(mem, line, -1, &r1, 0);
    ::SelectObject(mem, font2.m_hObject);
    RECT r2 = {w - 240, h - 35, w - 40, h};
    ::DrawTextW(mem, theApp.m_strVersionInfo, -1, &r2, DT_CENTER);
    ::SelectObject(mem, oldFont);
    // GDI text leaves alpha 0: make those pixels of the text opaque.
    for (int y = 0; y < h; ++y) {
        // At 32 bits a row has no padding, so row y starts y * w pixels in. The 0xF2F2F2 tested
        // below is the text colour set above, and the two must change together.
        auto* row = static_cast<DWORD*>(bits) + size_t(y) * w;
        for (int x = 0; x < w; ++x)
            if (((row[x] >> 24) == 0) && (row[x] & 0xFFFFFF) == 0xF2F2F2) row[x] |= 0xFF000000u;
    }
    // UpdateLayeredWindow fails on a window without this style, and Create does not set it.
    if (!(GetExStyle() & WS_EX_LAYERED)) ModifyStyleEx(0, WS_EX_LAYERED);
    POINT dst = {(::GetSystemMetrics(SM_CXSCREEN) - w) / 2, (::GetSystemMetrics(SM_CYSCREEN) - h) / 2};
    SIZE size = {w, h};
    POINT src = {0, 0};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::UpdateLayeredWindow(m_hWnd, dc.m_hDC, &dst, &size, mem, &src, 0, &blend, ULW_ALPHA);
    ::BitBlt(dc.m_hDC, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, oldBmp);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
}

void CSplashWnd::OnTimer(UINT_PTR) { HideSplashScreen(); }

void CSplashWnd::HideSplashScreen() {
    // DestroyWindow ends in PostNcDestroy, which deletes the instance, so no member may be touched
    // afterwards. The main window is then repainted at once.
    if (s_pInstance && s_pInstance->m_hWnd) s_pInstance->DestroyWindow();
    if (CWnd* main = AfxGetMainWnd()) {
        if (main->m_hWnd) main->UpdateWindow();
    }
}

BOOL CSplashWnd::PreTranslateAppMessage(MSG* pMsg) {
    if (!s_pInstance || !s_pInstance->m_hWnd) return FALSE;
    switch (pMsg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        HideSplashScreen();
        // Reports the press as used up, so the click or key that hides the splash does not also
        // act on a window beneath.
        return TRUE;
    }
    return FALSE;
}

// Requires an instance made with new, as ShowSplashScreen does.
void CSplashWnd::PostNcDestroy() { delete this; }

RECT FullScreenState::CalcFullRect(const RECT& w, const RECT& r, const RECT& m) {
    // With a window 10 pixels larger than its reference on each side and a 1920 by 1080 monitor,
    // left is 0 - 10 - 2 = -12 and right 1920 + 10 + 2 = 1932. With one 10 pixels smaller, the
    // width is 1912 - 8 = 1904, below 1920, so the monitor's rectangle is used.
    RECT out = {m.left + (w.left - r.left) - 2, m.top + (w.top - r.top) - 2, m.right + (w.right - r.right) + 2,
                m.bottom + (w.bottom - r.bottom) + 2};
    if (out.right - out.left < m.right - m.left || out.bottom - out.top < m.bottom - m.top) out = m;
    return out;
}

RECT FullScreenState::CalcFullRect(HWND window, HWND ref) {
    RECT screen = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (!window || !ref) return screen;
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    // rcMonitor includes the task bar's area, unlike rcWork. If the query fails, the primary
    // screen's size set above stays.
    if (::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) screen = info.rcMonitor;
    RECT w, r;
    ::GetWindowRect(window, &w);
    ::GetWindowRect(ref, &r);
    return CalcFullRect(w, r, screen);
}

RECT FullScreenState::StretchWindow(HWND window, HWND ref) {
    RECT old = {0, 0, 0, 0};
    if (!window) return old;
    ::GetWindowRect(window, &old);
    RECT full = CalcFullRect(window, ref);
    ::MoveWindow(window, full.left, full.top, full.right - full.left, full.bottom - full.top, TRUE);
    return old;
}

void FullScreenState::Enter() {
    // A second stretch would save the full-screen rectangle and lose the original. Without a
    // window StretchWindow returns an empty rectangle, so the state stays not full.
    if (IsFull()) return;
    rcSaved = StretchWindow(hWnd, hRefWnd);
}

void FullScreenState::Leave() {
    if (!IsFull()) return;
    // The window may have been destroyed meanwhile; the saved rectangle is emptied either way, so
    // Enter can work again. Saved values are screen coordinates, which MoveWindow expects only for
    // a top-level window.
    if (hWnd && ::IsWindow(hWnd))
        ::MoveWindow(hWnd, rcSaved.left, rcSaved.top, rcSaved.right - rcSaved.left, rcSaved.bottom - rcSaved.top,
                     TRUE);
    ::SetRectEmpty(&rcSaved);
}
