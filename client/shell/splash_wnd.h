// The start-up picture (a per-pixel transparent window drawn from the skin's
// Splash.png) and the stretching of a window over the whole screen.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

class CSplashWnd : public CWnd {
public:
    CSplashWnd();
    ~CSplashWnd() override;

    static CSplashWnd* s_pInstance;
    static int s_bEnabled;

    Gdiplus::Image* m_pImage = nullptr;
    CString m_strImagePath;
    typedef BOOL(WINAPI* AnimateWindowFn)(HWND, DWORD, DWORD);
    AnimateWindowFn m_pfnAnimateWindow = nullptr;

    static void ShowSplashScreen(CWnd* parent);
    // TRUE when the message was used up (a key or button press hides the splash).
    static BOOL PreTranslateAppMessage(MSG* pMsg);
    static void HideSplashScreen();
    BOOL Create(CWnd* parent);

protected:
    void PostNcDestroy() override;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    int m_nWidth = 0;
    int m_nHeight = 0;
};

struct FullScreenState {
    RECT rcSaved = {0, 0, 0, 0};
    HWND hWnd = nullptr;
    HWND hRefWnd = nullptr;

    // Rectangle that makes the reference window cover the monitor's rectangle with 2 pixels
    // to spare on each side, the window keeping its offsets to it (W and R are their
    // window rectangles); the plain monitor when that would be smaller than it.
    static RECT CalcFullRect(const RECT& window, const RECT& ref, const RECT& monitor);
    // The same on the monitor the window is on; the primary screen without both windows.
    static RECT CalcFullRect(HWND window, HWND ref);
    // The window's current rectangle (empty without a window); moves it onto CalcFullRect.
    static RECT StretchWindow(HWND window, HWND ref);
    void Enter();
    void Leave();
    bool IsFull() const { return !::IsRectEmpty(&rcSaved); }
};
