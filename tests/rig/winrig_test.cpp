// The rig drives a real window: a button click changes a static's text.
#include "winrig.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr int kButton = 101, kResult = 102;

// Counts button clicks into the static and paints a red band in rows 70 to 99. The count is shared
// by windows of this class, so WM_CREATE resets it and each test starts from "0".
LRESULT CALLBACK CounterProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    static int clicks = 0;
    switch (msg) {
    case WM_CREATE:
        clicks = 0;
        CreateWindowW(L"BUTTON", L"Count", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24, w, HMENU(kButton),
                      nullptr, nullptr);
        CreateWindowW(L"STATIC", L"0", WS_CHILD | WS_VISIBLE, 10, 40, 80, 20, w, HMENU(kResult), nullptr, nullptr);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wp) == kButton && HIWORD(wp) == BN_CLICKED) {
            SetDlgItemInt(w, kResult, UINT(++clicks), FALSE);
            return 0;
        }
        break;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        PAINTSTRUCT ps;
        // WM_PRINTCLIENT brings its DC in wParam, while BeginPaint and EndPaint belong to WM_PAINT
        // alone. Sharing the drawing makes a printed capture show the same band as the screen.
        HDC dc = msg == WM_PAINT ? BeginPaint(w, &ps) : HDC(wp);
        RECT band{0, 70, 200, 100};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &band, red);
        DeleteObject(red);
        if (msg == WM_PAINT) EndPaint(w, &ps);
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
    // From the second test on this fails because the class already exists, and the earlier
    // registration is used.
    RegisterClassW(&wc);
    HWND w = CreateWindowW(L"RigCounter", L"Rig counter", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 240, 160, nullptr,
                           nullptr, wc.hInstance, nullptr);
    // Sends WM_PAINT at once instead of leaving it until the queue is empty.
    UpdateWindow(w);
    return w;
}

}  // namespace

TEST(WinRig, ClicksAButtonAndReadsTheResult) {
    HWND w = MakeCounterWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(rig::FindTop(L"RigCounter", L"Rig counter", GetCurrentProcessId()), w);
    // The button was created as "BUTTON", but the system reports the class as "Button", and the
    // rig compares case exactly.
    HWND button = rig::FindChild(w, L"Button", L"Count");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(GetDlgCtrlID(button), kButton);
    rig::Click(button);
    // The second click goes by control id, so both Click overloads add to the expected "2".
    rig::Click(w, kButton);
    EXPECT_TRUE(rig::PumpUntil([&] { return rig::Text(w, kResult) == L"2"; }, 2000));
    DestroyWindow(w);
}

TEST(WinRig, CapturesClientPixelsAndWritesPictures) {
    HWND w = MakeCounterWindow();
    ASSERT_NE(w, nullptr);
    // The condition is never true, so this simply pumps for the whole time and lets pending paints
    // finish.
    rig::PumpUntil([] { return false; }, 200);
    rig::Image img = rig::Capture(w, false);
    ASSERT_GT(img.width, 0);
    // Row 80 lies inside the red band. Image holds red in the high byte of its 24 bits, unlike
    // COLORREF, where it is the low byte.
    EXPECT_EQ(img.At(5, 80), 0xFF0000u);
    std::wstring dir = rig::ProgramDir();
    EXPECT_TRUE(rig::SaveBmp(img, dir + L"rig_capture.bmp"));
    EXPECT_TRUE(rig::SavePng(img, dir + L"rig_capture.png"));
    EXPECT_NE(GetFileAttributesW((dir + L"rig_capture.png").c_str()), INVALID_FILE_ATTRIBUTES);
    DestroyWindow(w);
}

// A window covered by another still prints its own pixels, its children's included.
TEST(WinRig, PrintCaptureSeesTheWindowNotWhatCoversIt) {
    HWND w = MakeCounterWindow();
    ASSERT_NE(w, nullptr);
    RECT rc;
    GetWindowRect(w, &rc);
    // A topmost black popup with the same rectangle: a screen capture would find black where the
    // checks below expect red and the background.
    HWND cover = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE | SS_BLACKRECT, rc.left, rc.top,
                                 rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
    rig::PumpUntil([] { return false; }, 200);
    rig::Image img = rig::Capture(w, rig::From::Print);
    ASSERT_GT(img.width, 0);
    EXPECT_EQ(img.At(5, 80), 0xFF0000u) << "the window's own band";
    const COLORREF back = GetSysColor(COLOR_WINDOW);
    // The point is right of the button, which ends at x = 90, and above the band, so only the
    // erased background shows. COLORREF keeps red lowest, so the channels are put into Image's
    // order.
    EXPECT_EQ(img.At(150, 5), unsigned(GetRValue(back)) << 16 | unsigned(GetGValue(back)) << 8 | GetBValue(back))
        << "its background";
    RECT label;
    GetWindowRect(rig::FindChild(w, kResult), &label);
    // Mapping from the null window turns screen coordinates into client ones; the RECT is passed
    // as its two corner points.
    MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&label), 2);
    bool labelDrawn = false;  // the child static's "0" in text colour
    // One pure black pixel within the label's first ten columns is enough, so the check does not
    // depend on the digit's exact shape.
    for (int y = label.top; y < label.bottom; ++y)
        for (int x = label.left; x < label.left + 10; ++x) labelDrawn |= img.At(x, y) == 0;
    EXPECT_TRUE(labelDrawn);
    DestroyWindow(cover);
    DestroyWindow(w);
}

// A text changed by its owner between the rig's length query and its read (another process
// titling a window as the rig looks) is read whole, as it stands after the change.
const wchar_t* g_nextText = nullptr;

// Reports the old length and then changes the text, which puts the change exactly between the
// rig's two messages. g_nextText is cleared first, so a repeated length query gets a plain answer.
LRESULT CALLBACK ChangingTextProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_GETTEXTLENGTH || !g_nextText) return DefWindowProcW(w, msg, wp, lp);
    const LRESULT before = DefWindowProcW(w, msg, wp, lp);
    const wchar_t* next = g_nextText;
    g_nextText = nullptr;
    SetWindowTextW(w, next);
    return before;
}

TEST(WinRig, ReadsATextThatChangesBetweenItsLengthAndItsRead) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ChangingTextProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RigChangingText";
    RegisterClassW(&wc);
    // Growing from 9 to 13 characters forces a second read: room for 11 returns 10, which fills
    // it, and the next try has room for 22. From empty to "A", room 2 is filled and becomes 4. The
    // shrinking and equal-length cases succeed at the first read.
    const struct {
        const wchar_t *before, *after;
    } cases[] = {{L"Window 01", L"Demo NVR-CH01"}, {L"Demo NVR-CH01", L"Window 01"}, {L"", L"A"},
                 {L"Window 01", L"Window 02"}};
    for (const auto& c : cases) {
        HWND w = CreateWindowW(L"RigChangingText", c.before, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               wc.hInstance, nullptr);
        ASSERT_NE(w, nullptr);
        g_nextText = c.after;
        EXPECT_EQ(rig::Text(w), c.after) << "from \"" << std::string(c.before, c.before + wcslen(c.before)) << "\"";
        g_nextText = nullptr;
        DestroyWindow(w);
    }
}

// The sink keeps each message with its parameters, in order, sent or posted, from any thread.
TEST(WinRig, MessageSinkRecordsWhatArrives) {
    rig::MessageSink sink;
    PostMessageW(sink.hwnd(), WM_USER + 1, 7, 8);
    // Sending to a window of the same thread calls its procedure directly, so this message is
    // recorded before the one posted above, which waits for the pump.
    SendMessageW(sink.hwnd(), WM_APP + 2, 9, 10);
    PostMessageW(sink.hwnd(), WM_USER + 1, 11, 12);
    // The zero lParam matters: DispatchMessageW would call a non-zero one as a timer function.
    PostMessageW(sink.hwnd(), WM_TIMER, 1, 0);  // a system message: not recorded
    using M = rig::MessageSink::Message;
    EXPECT_EQ(sink.Seen(), (std::vector<M>{{WM_APP + 2, 9, 10}, {WM_USER + 1, 7, 8}, {WM_USER + 1, 11, 12}}));
    EXPECT_EQ(sink.Seen(WM_USER + 1), (std::vector<M>{{WM_USER + 1, 7, 8}, {WM_USER + 1, 11, 12}}));
    sink.Clear();
    int handled = 0;
    // Runs on this thread from within the pump, although another thread posts, so the sum needs no
    // lock. It reaches 1 + 2 + 3 = 6.
    sink.onMessage = [&](const M& m) { handled += int(m.wParam); };
    std::thread poster([target = sink.hwnd()] {
        for (int i = 1; i <= 3; ++i) PostMessageW(target, WM_USER + 5, WPARAM(i), 0);
    });
    EXPECT_TRUE(sink.WaitFor(WM_USER + 5, 3));
    EXPECT_EQ(handled, 6);
    poster.join();
}
