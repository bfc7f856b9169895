// While the main frame fills its pages at sign-in, a text over the page area says how far the
// device list's load has come ("Loading devices: N of M", from ReportLoadProgress), so that a
// large site's load does not look like a blank window. The load runs on the user-interface
// thread: each report the text takes paints the frame and its children (the tool bar and the
// text) and nothing else; no input is handled until the pages are built.
//
// The text is the window text of a child of the frame, so another program reads it without a
// message to the busy thread. User-interface thread only.
#pragma once
#include <afxwin.h>

class LoadProgressView {
public:
    // Over `area` of the frame's client area; the reports reach it while it lives.
    LoadProgressView(CWnd& frame, const CRect& area);
    ~LoadProgressView();
    LoadProgressView(const LoadProgressView&) = delete;
    LoadProgressView& operator=(const LoadProgressView&) = delete;

    // The class of its window, by which a test finds it.
    static constexpr const wchar_t* kClassName = L"VistrelLoadProgress";

private:
    void Show(int done, int total);
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);

    CWnd& m_frame;
    HWND m_hwnd = nullptr;
    HFONT m_font = nullptr;
    int m_shown = -1;
    ULONGLONG m_paintedAt = 0;
};
