#include "mfc_helpers.h"

#include <gtest/gtest.h>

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
