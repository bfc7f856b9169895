// The PNG button driven through window messages: its shape per state, the
// quarter it draws, the PTZ pad reports, caption and tool tip.
#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "png_button.h"
#include "winrig.h"

using ctltest::Posted;
using Msgs = std::vector<Posted>;

namespace {

constexpr unsigned Rgb(int r, int g, int b) { return unsigned(r) << 16 | unsigned(g) << 8 | unsigned(b); }
// Faces of the test strips (see the asset generator): quarter q is
// transparent where x + y < 2 + q and in its last column.
constexpr unsigned kFace[4] = {Rgb(200, 0, 0), Rgb(0, 160, 0), Rgb(0, 0, 200), Rgb(128, 128, 128)};
bool Opaque(int q, int x, int y) { return !(x + y < 2 + q || x == 24); }

struct PngButtonTest : ::testing::Test {
    ctltest::Parent parent;
    CPngButton button;

    void Make(int id = 300, const wchar_t* picture = L"strip100.png", int cx = 80, int cy = 30) {
        HWND h = parent.Child(L"BUTTON", BS_PUSHBUTTON, id, 10, 12, cx, cy);
        ASSERT_TRUE(button.SubclassWindow(h));
        if (picture) button.SetPngImage(ctltest::TestPicture(picture).c_str());
    }
    // Repaints through the window system, then reads the client area back.
    rig::Image Paint() {
        button.RedrawWindow();
        return rig::Capture(button.m_hWnd, rig::From::Print);
    }
    void Press(UINT msg, int x = 12, int y = 12) {
        button.SendMessage(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    // The window's region compared with the opaque pixels of quarter q.
    void ExpectShape(int q) {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(GetWindowRgn(button.m_hWnd, rgn), ERROR) << "quarter " << q;
        int wrong = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 25; ++x)
                if (bool(PtInRegion(rgn, x, y)) != Opaque(q, x, y)) ++wrong;
        EXPECT_EQ(wrong, 0) << "quarter " << q;
        EXPECT_FALSE(PtInRegion(rgn, 25, 5));
        DeleteObject(rgn);
    }
};

TEST_F(PngButtonTest, TakesTheSizeOfOneQuarterAndKeepsItsCorner) {
    Make();
    CRect rc;
    button.GetWindowRect(&rc);
    parent.wnd()->ScreenToClient(&rc);
    EXPECT_EQ(rc, CRect(10, 12, 35, 32));
    EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, DWORD(BS_OWNERDRAW));
    EXPECT_TRUE(button.GetExStyle() & WS_EX_TRANSPARENT);

    CPngButton wide;
    ASSERT_TRUE(wide.SubclassWindow(parent.Child(L"BUTTON", 0, 301, 50, 12, 80, 30)));
    wide.SetPngImage(ctltest::TestPicture(L"strip102.png").c_str());
    EXPECT_EQ(wide.PictureWidth(), 102);
    EXPECT_EQ(wide.StateWidth(), 25);
    wide.EnableWindow(FALSE);
    wide.RedrawWindow();
    rig::Image img = rig::Capture(wide.m_hWnd, rig::From::Print);
    ASSERT_EQ(img.width, 25);
    EXPECT_EQ(img.At(23, 10), kFace[3]);  // the strip's two extra columns are never shown
}

TEST_F(PngButtonTest, ShapeAndPictureFollowTheState) {
    Make();
    struct Step {
        const char* what;
        std::function<void(CPngButton&)> act;
        int quarter;
    } steps[] = {
        {"normal", [](CPngButton&) {}, 0},
        {"hover", [](CPngButton& b) { b.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(5, 5)); }, 1},
        {"pressed look while hovering", [](CPngButton& b) { b.m_bPressed = 1; }, 2},
        {"left",
         [](CPngButton& b) {
             b.m_bPressed = 0;
             b.SendMessage(WM_MOUSELEAVE);
         },
         0},
        {"held down", [](CPngButton& b) { b.SendMessage(BM_SETSTATE, TRUE); }, 2},
        {"disabled wins over pressed",
         [](CPngButton& b) {
             b.SendMessage(BM_SETSTATE, FALSE);
             b.m_bPressed = 1;
             b.EnableWindow(FALSE);
         },
         3},
    };
    for (const Step& s : steps) {
        s.act(button);
        rig::Image img = Paint();
        EXPECT_EQ(button.ShownState(), s.quarter) << s.what;
        ExpectShape(s.quarter);
        EXPECT_EQ(img.At(14, 12), kFace[s.quarter]) << s.what;
        EXPECT_EQ(img.At(20, 3), kFace[s.quarter]) << s.what;
    }
    // A pixel of alpha 1 counts as part of the shape.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    GetWindowRgn(button.m_hWnd, rgn);
    EXPECT_TRUE(PtInRegion(rgn, 10, 10));
    DeleteObject(rgn);
}

TEST_F(PngButtonTest, FirstMouseMoveArmsHoverAndLeaveTracking) {
    // Tracking holds only while the system sees the pointer over the button. The pointer
    // is placed before the button exists, so the moves the system makes of it go to the
    // parent; a late pointer event can still move it while the button is made, so it is
    // seen over the button again before the move is sent.
    POINT over{10 + 12, 12 + 12};
    ClientToScreen(parent.hwnd(), &over);
    ASSERT_TRUE(ctltest::PointerAt(over.x, over.y, parent.hwnd()));
    Make();
    // A late event that moves the pointer off the button ends the tracking the move armed:
    // the move is sent again once the pointer is seen back over the button.
    TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
    for (int attempt = 0; attempt < 5 && query.hwndTrack != button.m_hWnd; ++attempt) {
        ASSERT_TRUE(ctltest::PointerAt(over.x, over.y, button.m_hWnd));
        button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(12, 12));
        query = TRACKMOUSEEVENT{sizeof query, TME_QUERY, nullptr, 0};
        ASSERT_TRUE(TrackMouseEvent(&query));
    }
    EXPECT_EQ(query.hwndTrack, button.m_hWnd);
    EXPECT_TRUE(query.dwFlags & TME_LEAVE);
    // Hover tracking of 1 ms ends once it fires: on a slow run the pump of a retry can have
    // delivered its WM_MOUSEHOVER already, and then the button shows its hover face.
    if (query.dwFlags & TME_HOVER) EXPECT_EQ(query.dwHoverTime, 1u);
    else EXPECT_TRUE(button.IsHover()) << "hover tracking neither armed nor fired";
    button.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(12, 12));
    EXPECT_TRUE(button.IsHover());
    button.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(button.IsHover());
}

TEST_F(PngButtonTest, FullyTransparentQuarterGivesAnEmptyRegion) {
    Make(300, L"strip_clear_hover.png");
    Paint();
    ExpectShape(0);
    button.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(5, 5));
    Paint();
    EXPECT_EQ(button.ShownState(), 1);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(button.m_hWnd, rgn), NULLREGION);
    DeleteObject(rgn);
}

TEST_F(PngButtonTest, MissingPictureKeepsAPlainVisibleButton) {
    Make(300, L"no such picture.png");
    EXPECT_EQ(button.PictureWidth(), 0);
    CRect rc;
    button.GetClientRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(80, 30));
    rig::Image img = Paint();
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(button.m_hWnd, rgn), ERROR);  // no shape: the whole rectangle shows
    DeleteObject(rgn);
    EXPECT_EQ(img.At(40, 15), ctltest::Px(GetSysColor(COLOR_BTNFACE)));
}

TEST_F(PngButtonTest, PadButtonsReportPressAndRelease) {
    struct Case {
        int id, index;
    } pads[] = {{1004, 0}, {1024, 1}, {1009, 2},  {1026, 3},  {1010, 4},  {1025, 5},  {1008, 6}, {1023, 7},
                {1019, 8}, {1018, 9}, {1013, 10}, {1012, 11}, {1015, 12}, {1014, 13}, {1011, 15}};
    for (const Case& c : pads) {
        CPngButton b;
        ASSERT_TRUE(b.SubclassWindow(parent.Child(L"BUTTON", 0, c.id, 100, 10, 40, 30)));
        b.SetPngImage(ctltest::TestPicture(L"strip100.png").c_str());
        b.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 12));
        b.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(12, 12));
        EXPECT_EQ(parent.Take(), (Msgs{{WM_PTZ_PAD, WPARAM(c.index), 0}, {WM_PTZ_PAD, WPARAM(c.index), 14}})) << c.id;
        b.DestroyWindow();
    }
    for (int id : {1005, 1006, 1007, 1016, 1017, 1020, 1021, 1022, 300}) {
        CPngButton b;
        ASSERT_TRUE(b.SubclassWindow(parent.Child(L"BUTTON", 0, id, 100, 10, 40, 30)));
        b.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        b.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        EXPECT_TRUE(parent.Take().empty()) << id;
        EXPECT_EQ(b.PadIndex(), -1) << id;
        b.DestroyWindow();
    }
}

TEST_F(PngButtonTest, DoubleClickIsTwoClicksAndOnePadPress) {
    Make(1009);
    parent.recordCommands = true;
    Press(WM_LBUTTONDOWN);
    Press(WM_LBUTTONUP);
    Press(WM_LBUTTONDBLCLK);
    Press(WM_LBUTTONUP);
    const Posted click{WM_COMMAND, MAKEWPARAM(1009, BN_CLICKED), 0};
    // The click notice is sent during the button-up, the release was posted before it.
    EXPECT_EQ(parent.Take(), (Msgs{click, click, {WM_PTZ_PAD, 2, 0}, {WM_PTZ_PAD, 2, 14}, {WM_PTZ_PAD, 2, 14}}));
}

TEST_F(PngButtonTest, ReleaseWithoutPressReportsTheLastPressedIndex) {
    Make(1010);
    Press(WM_LBUTTONUP);
    EXPECT_EQ(parent.Take(), (Msgs{{WM_PTZ_PAD, 0, 14}}));  // nothing pressed yet: index 0
    Press(WM_LBUTTONDOWN);
    Press(WM_LBUTTONUP);
    Press(WM_LBUTTONUP);
    EXPECT_EQ(parent.Take(), (Msgs{{WM_PTZ_PAD, 4, 0}, {WM_PTZ_PAD, 4, 14}, {WM_PTZ_PAD, 4, 14}}));
}

TEST_F(PngButtonTest, PadPressEndsWhenAnotherWindowTakesTheMouse) {
    Make(1004);
    Press(WM_LBUTTONDOWN);
    ASSERT_EQ(::GetCapture(), button.m_hWnd);
    ::SetCapture(parent.hwnd());  // the button-up will not reach the button
    ::ReleaseCapture();
    Press(WM_LBUTTONUP);  // a late one still reports, as any button-up does
    EXPECT_EQ(parent.Take(), (Msgs{{WM_PTZ_PAD, 0, 0}, {WM_PTZ_PAD, 0, 14}, {WM_PTZ_PAD, 0, 14}}));
    // An ordinary click: one release only.
    Press(WM_LBUTTONDOWN);
    Press(WM_LBUTTONUP);
    EXPECT_EQ(parent.Take(), (Msgs{{WM_PTZ_PAD, 0, 0}, {WM_PTZ_PAD, 0, 14}}));
}

// Columns and rows of a picture that differ from the face colour.
struct Ink {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    int Width() const { return right < left ? 0 : right - left + 1; }
    int Height() const { return bottom < top ? 0 : bottom - top + 1; }
};
Ink InkOf(const rig::Image& img, unsigned face) {
    Ink ink;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.At(x, y) != face) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

TEST_F(PngButtonTest, CaptionIsDrawnOnlyWhenSetAndStandsUprightWhenVertical) {
    Make(300, L"strip_tall.png");
    EXPECT_EQ(InkOf(Paint(), kFace[0]).Width(), 0);  // no caption: only the picture

    button.SetButtonText(0, 2, L"XYZ", RGB(255, 255, 255), 14, FALSE);
    Ink flat = InkOf(Paint(), kFace[0]);
    ASSERT_GT(flat.Width(), 0);
    EXPECT_GE(flat.top, 2);
    EXPECT_LE(flat.Height(), 14);

    button.SetButtonText(0, 2, L"XYZ", RGB(255, 255, 255), 14, TRUE);
    Ink tall = InkOf(Paint(), kFace[0]);
    EXPECT_LT(tall.Width(), flat.Width());
    EXPECT_GT(tall.Height(), 2 * 14);                    // three lines
    EXPECT_NEAR((tall.left + tall.right) / 2.0, 30, 4);  // centred in the button
}

TEST_F(PngButtonTest, ToolTipIsCreatedOnceAndTakesTheLatestText) {
    Make();
    EXPECT_EQ(button.ToolTip(), nullptr);
    button.SetToolTip(L"Preview");
    CToolTipCtrl* tip = button.ToolTip();
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(IsWindow(tip->m_hWnd));
    EXPECT_TRUE(tip->GetStyle() & TTS_ALWAYSTIP);
    EXPECT_EQ(tip->GetToolCount(), 1);
    EXPECT_EQ(tip->GetDelayTime(TTDT_INITIAL), 150);
    button.SetToolTip(L"Playback");
    EXPECT_EQ(button.ToolTip(), tip);
    CString text;
    tip->GetText(text, &button, 1);
    EXPECT_EQ(text, CString(L"Playback"));
}

BOOL CALLBACK CountTip(HWND w, LPARAM count) {
    if (rig::ClassOf(w) == TOOLTIPS_CLASSW) ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Tool-tip windows of this thread.
int ThreadTips() {
    int n = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountTip, reinterpret_cast<LPARAM>(&n));
    return n;
}

TEST_F(PngButtonTest, FirstPointerMoveOverTheButtonBringsItsToolTip) {
    Make();
    const int before = ThreadTips();
    MSG move{button.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {15, 17}};
    button.PreTranslateMessage(&move);
    EXPECT_EQ(ThreadTips(), before);  // no text, no tool tip
    button.SetToolTip(L"Preview");
    button.SetToolTip(L"Record");
    button.PreTranslateMessage(&move);
    EXPECT_EQ(ThreadTips(), before + 1);
    button.PreTranslateMessage(&move);
    EXPECT_EQ(ThreadTips(), before + 1);
    CToolTipCtrl* tip = button.ToolTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetToolCount(), 1);
    CString text;
    tip->GetText(text, &button, 1);
    EXPECT_EQ(text, CString(L"Record"));
}

}  // namespace
