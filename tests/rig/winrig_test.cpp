// The rig drives a real window: a button click changes a static's text.
#include "winrig.h"

#include <gtest/gtest.h>

namespace {

constexpr int kButton = 101, kResult = 102;

LRESULT CALLBACK CounterProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    static int clicks = 0;
    switch (msg) {
    case WM_CREATE:
        clicks = 0;
        CreateWindowW(L"BUTTON", L"Count", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24, w,
                      HMENU(kButton), nullptr, nullptr);
        CreateWindowW(L"STATIC", L"0", WS_CHILD | WS_VISIBLE, 10, 40, 80, 20, w, HMENU(kResult), nullptr,
                      nullptr);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wp) == kButton && HIWORD(wp) == BN_CLICKED) {
            SetDlgItemInt(w, kResult, UINT(++clicks), FALSE);
            return 0;
        }
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT band{0, 70, 200, 100};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &band, red);
        DeleteObject(red);
        EndPaint(w, &ps);
        return 0;
    }
    }
    return DefWindowProcW(w, msg, wp, lp);
}

HWND MakeCounterWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = CounterProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    wc.lpszClassName = L"RigCounter";
    RegisterClassW(&wc);
    HWND w = CreateWindowW(L"RigCounter", L"Rig counter", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 240, 160,
                           nullptr, nullptr, wc.hInstance, nullptr);
    UpdateWindow(w);
    return w;
}

}  // namespace

TEST(WinRig, ClicksAButtonAndReadsTheResult) {
    HWND w = MakeCounterWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(rig::FindTop(L"RigCounter", L"Rig counter", GetCurrentProcessId()), w);
    HWND button = rig::FindChild(w, L"Button", L"Count");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(GetDlgCtrlID(button), kButton);
    rig::Click(button);
    rig::Click(w, kButton);
    EXPECT_TRUE(rig::PumpUntil([&] { return rig::Text(w, kResult) == L"2"; }, 2000));
    DestroyWindow(w);
}

TEST(WinRig, CapturesClientPixelsAndWritesPictures) {
    HWND w = MakeCounterWindow();
    ASSERT_NE(w, nullptr);
    rig::PumpUntil([] { return false; }, 200);
    rig::Image img = rig::Capture(w, false);
    ASSERT_GT(img.width, 0);
    EXPECT_EQ(img.At(5, 80), 0xFF0000u);
    std::wstring dir = rig::ProgramDir();
    EXPECT_TRUE(rig::SaveBmp(img, dir + L"rig_capture.bmp"));
    EXPECT_TRUE(rig::SavePng(img, dir + L"rig_capture.png"));
    EXPECT_NE(GetFileAttributesW((dir + L"rig_capture.png").c_str()), INVALID_FILE_ATTRIBUTES);
    DestroyWindow(w);
}
