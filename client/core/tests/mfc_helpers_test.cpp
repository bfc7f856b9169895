/*
 * Checks the MFC helpers and the drawing hold against real windows, fonts and null device
 * contexts. The number test feeds one edit box in sequence, so its second step depends on the
 * value the first left behind. The hold tests put list views under one popup parent and follow
 * each through hold, release and destruction.
 */
#include "mfc_helpers.h"

#include <commctrl.h>

#include "drawing_hold.h"

#include <gtest/gtest.h>

// The value in last carries over between the two checks. 70000 is above the limit 65535, so both
// the edit and last become 65535; "65a" then holds a character outside the allowed digits, and the
// edit shows 65535 again.
TEST(MfcHelpers, EditNumberCheckThroughTheFrameworkTypes) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP, CRect(0, 0, 200, 50), nullptr, 0));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &parent, 1001));
    CString last = L"12";
    edit.SetWindowText(L"70000");
    EXPECT_FALSE(CheckEditNumber(&edit, L"0123456789", last, 65535, 0, TRUE, FALSE, L"0"));
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, L"65535");
    EXPECT_EQ(last, L"65535");
    edit.SetWindowText(L"65a");
    EXPECT_FALSE(CheckEditNumber(&edit, L"0123456789", last, 65535, 0, TRUE, FALSE, L"0"));
    edit.GetWindowText(text);
    EXPECT_EQ(text, L"65535");
    parent.DestroyWindow();
}

// A negative LOGFONT height asks for character height instead of cell height, so the sign must
// survive creation.
TEST(MfcHelpers, ArialFontAndNullDeviceContexts) {
    CFont font;
    CreateArialFont(font, -12);
    LOGFONTW lf = {};
    ASSERT_NE(font.GetSafeHandle(), nullptr);
    GetObjectW(font.GetSafeHandle(), sizeof lf, &lf);
    EXPECT_STREQ(lf.lfFaceName, L"Arial");
    EXPECT_EQ(lf.lfHeight, -12);
    DrawImageInRect(nullptr, CRect(0, 0, 10, 10), TRUE, nullptr);  // nothing drawn, no crash
    DrawImageTiled(nullptr, CRect(0, 0, 10, 10), FALSE, nullptr);
}

// A hold stops a shown window's drawing and the release shows it whole again; a window that
// was hidden stays hidden through both, and one destroyed while held is left alone.
TEST(DrawingHold, HoldsOnlyAShownWindowAndGivesItBack) {
    HWND parent =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(parent);
    struct Case {
        const char* name;
        bool shown;
    } cases[] = {{"shown", true}, {"hidden", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | (c.shown ? WS_VISIBLE : 0) | LVS_REPORT, 0, 0, 100,
                                    100, parent, nullptr, nullptr, nullptr);
        ASSERT_TRUE(list);
        DrawingHold hold;
        hold.Hold(list);
        // Held() is true just for the list that was visible; the hidden one is never taken, so the
        // release cannot show it by mistake.
        EXPECT_EQ(hold.Held(), c.shown);
        EXPECT_FALSE(IsWindowVisible(list)) << "nothing draws while held";
        hold.Release(true);
        EXPECT_EQ(IsWindowVisible(list) != FALSE, c.shown);
        EXPECT_FALSE(hold.Held());
        DestroyWindow(list);
    }
    HWND gone =
        CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent, nullptr, nullptr, nullptr);
    {
        DrawingHold hold;
        hold.Hold(gone);
        // Destroyed before the hold leaves its scope, so the hold's destructor runs with a stale
        // handle.
        DestroyWindow(gone);
    }  // released at its end: the handle is no window any more
    EXPECT_FALSE(IsWindow(gone));
    DestroyWindow(parent);
}
