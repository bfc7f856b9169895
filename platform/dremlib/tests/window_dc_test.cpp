// The render threads' DC of a window: the place a window left while drawn into is painted
// again, and a window without a client area gets none.
#include <gtest/gtest.h>

#include "window_dc.h"
#include "winrig.h"

namespace {

// A top-level window on top of the others with a static control at (20, 20), 60 x 40.
class Host {
public:
    Host() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = L"WindowDcTestHost";
        RegisterClassW(&wc);
        top = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr,
                              nullptr, nullptr, nullptr);
        child =
            CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 20, 20, 60, 40, top, nullptr, nullptr, nullptr);
        UpdateWindow(top);
        rig::Pump();
    }
    ~Host() { DestroyWindow(top); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HWND top = nullptr, child = nullptr;
};

TEST(WindowDc, ThePlaceAWindowLeftWhileDrawnIsPaintedAgain) {
    Host host;
    ASSERT_NE(host.child, nullptr);
    {
        const dremshell::WindowDc dc(host.child);
        ASSERT_NE(dc.dc(), nullptr);
        // Moved by its owner meanwhile, the top-level window told nothing of the place left.
        SetWindowPos(host.child, nullptr, 110, 90, 60, 40,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOCOPYBITS);
        ValidateRect(host.top, nullptr);
        PatBlt(dc.dc(), 0, 0, 60, 40, BLACKNESS);
    }
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(host.top, &update, FALSE)) << "the place left is to be painted";
    RECT left{20, 20, 80, 60}, both{};
    UnionRect(&both, &update, &left);
    EXPECT_TRUE(EqualRect(&both, &update))
        << update.left << "," << update.top << " " << update.right << "," << update.bottom;
}

TEST(WindowDc, NoDcForAWindowGoneOrWithoutClientArea) {
    Host host;
    HWND empty =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, host.top, nullptr, nullptr, nullptr);
    ASSERT_NE(empty, nullptr);
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, host.top, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    for (HWND wnd : {empty, gone}) {
        const dremshell::WindowDc dc(wnd);
        EXPECT_EQ(dc.dc(), nullptr);
    }
}

}  // namespace
