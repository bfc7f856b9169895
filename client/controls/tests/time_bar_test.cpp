// The record time bar driven through real window messages: latched clicks and
// what they post, the press filter, scrolled rows, wheel zoom around the
// mouse, keys and the scroll bar, and the pixels of a segment.
#include <gtest/gtest.h>

#include <functional>

#include "controls_fixture.h"
#include "record_time_bar.h"
#include "vistrel_app.h"
#include "winrig.h"

using ctltest::Posted;

namespace {

constexpr int kId = 1;
constexpr int kCell = 40;  // client width 575: twelve cells of 40 between the margins

SYSTEMTIME g_now{};
DWORD g_tick = 1000;
void FakeLocalTime(SYSTEMTIME* st) { *st = g_now; }
DWORD FakeTick() { return g_tick; }

_recfile_info_t Segment(int h0, int m0, int h1, int m1, COLORREF colour = RGB(16, 170, 16)) {
    _recfile_info_t r{};
    r.colour = colour;
    r.start = RecFileTime{2013, 5, 14, BYTE(h0), BYTE(m0), 0, 0};
    r.end = RecFileTime{2013, 5, 14, BYTE(h1), BYTE(m1), 0, 0};
    return r;
}

struct TimeBarTest : ::testing::Test {
    ctltest::Parent parent{700, 500};
    CVideoRecordTimeCtrl bar;

    void SetUp() override {
        theApp.m_strSkinDir = ctltest::SkinDir().c_str();
        CVideoRecordTimeCtrl::s_pfnGetLocalTime = FakeLocalTime;
        CVideoRecordTimeCtrl::s_pfnGetTickCount = FakeTick;
        g_now = SYSTEMTIME{2013, 5, 2, 14, 9, 0, 0, 0};
        CWnd* p = CWnd::FromHandle(parent.hwnd());
        int w = 575 + ::GetSystemMetrics(SM_CXVSCROLL);
        ASSERT_TRUE(bar.Create(CRect(0, 0, w, 441), p, kId));
        Paint();
        ASSERT_EQ(bar.m_nCellWidth, kCell);
    }
    void TearDown() override {
        CVideoRecordTimeCtrl::s_pfnGetLocalTime = [](SYSTEMTIME* st) { ::GetLocalTime(st); };
        CVideoRecordTimeCtrl::s_pfnGetTickCount = [] { return ::GetTickCount(); };
    }
    void Paint() {
        bar.Invalidate();
        bar.UpdateWindow();
    }
    // Next press a full second later, so the press filter lets it through.
    void Later() {
        g_now.wSecond = WORD((g_now.wSecond + 1) % 60);
        if (g_now.wSecond == 0) g_now.wMinute++;
        g_tick += 1000;
    }
    static int RowY(int screenRow) { return 36 + 25 * screenRow + 12; }
    int XOf(int h, int m) { return 80 + bar.m_nScrollOffset + bar.TimeToOffset(h, m, 0); }
    void Click(int x, int y) {
        Later();
        bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    void Move(int x, int y) { bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
    void Wheel(int x, int y, int delta) {
        POINT pt{x, y};
        ::ClientToScreen(bar.m_hWnd, &pt);
        bar.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(pt.x, pt.y));
    }
};

Posted ClickOf(int row) { return Posted{WM_TIMEBAR_CLICK, kId, row}; }
using Msgs = std::vector<Posted>;

TEST_F(TimeBarTest, LatchedClickPostsItsRowOnceUntilTheLatchIsSetAgain) {
    bar.AddRecordSegment(2, Segment(8, 0, 9, 0));
    bar.AddRecordSegment(2, Segment(10, 0, 11, 0));
    Click(XOf(8, 30), RowY(2));  // latch clear: nothing
    EXPECT_TRUE(parent.Take().empty());

    bar.EnableSeek(2, TRUE);
    Click(XOf(8, 30), RowY(2));
    EXPECT_EQ(parent.Take(), (Msgs{ClickOf(2)}));
    EXPECT_FALSE(bar.m_pRows[2].m_bSeek);
    SYSTEMTIME t{};
    ASSERT_TRUE(bar.GetTimeAtCursor(2, &t));
    EXPECT_EQ(t.wYear * 10000 + t.wMonth * 100 + t.wDay, 20130514);
    EXPECT_EQ(t.wHour * 100 + t.wMinute, 830);

    Click(XOf(10, 30), RowY(2));  // latch cleared by the report
    EXPECT_TRUE(parent.Take().empty());

    bar.EnableSeek(2, TRUE);
    Click(XOf(8, 30), RowY(2));  // the same second as the last report
    EXPECT_TRUE(parent.Take().empty());
    EXPECT_TRUE(bar.m_pRows[2].m_bSeek);

    Click(XOf(9, 30), RowY(2));  // reported; a gap finds no seek time
    EXPECT_EQ(parent.Take(), (Msgs{ClickOf(2)}));
    EXPECT_FALSE(bar.GetTimeAtCursor(2, &t));
}

TEST_F(TimeBarTest, PressAndReleaseOnDifferentRowsOrOutsideTheRowsPostNothing) {
    bar.EnableSeek(1, TRUE);
    bar.EnableSeek(2, TRUE);
    Later();
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(XOf(8, 0), RowY(1)));
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(XOf(8, 0), RowY(2)));
    EXPECT_EQ(bar.m_nPressedRow, -1);
    Click(XOf(8, 0), 20);  // header
    Click(40, RowY(1));    // label column
    Click(XOf(8, 0), 36 + 25 * 16 + 3);  // below row 16
    EXPECT_TRUE(parent.Take().empty());
    EXPECT_TRUE(bar.m_pRows[1].m_bSeek);
}

TEST_F(TimeBarTest, APressWithinHalfASecondOfTheLastIsIgnored) {
    bar.EnableSeek(4, TRUE);
    g_now.wMilliseconds = 100;
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(XOf(8, 0), RowY(3)));
    EXPECT_EQ(bar.m_nPressedRow, 3);
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(XOf(8, 0), RowY(3)));
    ::SetFocus(parent.hwnd());

    g_now.wMilliseconds = 550;  // same second, 450 ms later: a bounce, no press starts
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(XOf(8, 0), RowY(4)));
    EXPECT_EQ(bar.m_nPressedRow, 3);  // still the first press's row
    EXPECT_FALSE(bar.m_bButtonDown);
    EXPECT_NE(::GetFocus(), bar.m_hWnd);
    EXPECT_FALSE(bar.m_bPressMarker);

    g_now.wMilliseconds = 700;  // 600 ms later: accepted, the marker shows on the latched row
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(XOf(8, 0), RowY(4)));
    EXPECT_EQ(bar.m_nPressedRow, 4);
    EXPECT_EQ(::GetFocus(), bar.m_hWnd);
    EXPECT_TRUE(bar.m_bPressMarker);
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(XOf(8, 0), RowY(4)));
    EXPECT_EQ(parent.Take(), (Msgs{ClickOf(4)}));
}

// A quick second click on a row the owner has latched again is dropped as a bounce of
// the first, but its release still seeks on the row pressed first, at its own place.
// Only a release that leaves that row, or comes after the mouse was taken, seeks nothing.
TEST_F(TimeBarTest, TheReleaseOfABouncedPressStillSeeksOnThePressedRow) {
    struct Case {
        const char* name;
        int releaseRow;
        bool mouseTaken;
        bool seeks;
    } const cases[] = {
        {"released on the row", 2, false, true},
        {"released on another row", 3, false, false},
        {"mouse taken before the release", 2, true, false},
    };
    int hour = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar.EnableSeek(2, TRUE);
        Later();
        g_now.wMilliseconds = 100;
        bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(XOf(hour, 0), RowY(2)));
        bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(XOf(hour, 0), RowY(2)));
        ASSERT_EQ(parent.Take(), (Msgs{ClickOf(2)}));
        bar.EnableSeek(2, TRUE);  // the owner latches the row again on the report

        g_now.wMilliseconds = 400;  // same second, 300 ms later: a bounce
        const int x = XOf(hour + 4, 0);
        bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, RowY(2)));
        EXPECT_FALSE(bar.m_bButtonDown);
        EXPECT_EQ(::GetCapture(), bar.m_hWnd);  // its release comes back here
        if (c.mouseTaken) {
            ::SetCapture(parent.hwnd());
            ::ReleaseCapture();
        }
        bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, RowY(c.releaseRow)));
        EXPECT_NE(::GetCapture(), bar.m_hWnd);
        if (c.seeks) {
            EXPECT_EQ(parent.Take(), (Msgs{ClickOf(2)}));
            EXPECT_EQ(bar.m_stClick.wHour * 100 + bar.m_stClick.wMinute, (hour + 4) * 100);
        } else {
            EXPECT_TRUE(parent.Take().empty());
            EXPECT_TRUE(bar.m_pRows[2].m_bSeek);
        }
        // A later release with no press of its own still seeks nothing.
        bar.EnableSeek(2, TRUE);
        bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(XOf(hour + 6, 0), RowY(2)));
        EXPECT_TRUE(parent.Take().empty());
        hour += 2;
    }
}

TEST_F(TimeBarTest, ScrolledRowsReportTheirDataRow) {
    bar.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    bar.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    bar.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    Paint();
    EXPECT_EQ(bar.m_nTopRow, 3);
    bar.SendMessage(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(bar.m_nTopRow, 12);
    bar.SendMessage(WM_VSCROLL, SB_LINEDOWN);  // clamped
    EXPECT_EQ(bar.m_nTopRow, 12);
    bar.SendMessage(WM_VSCROLL, SB_TOP);
    bar.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    bar.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    bar.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    Paint();
    ASSERT_EQ(bar.m_nTopRow, 3);

    bar.EnableSeek(3, TRUE);
    Later();
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(XOf(12, 0), RowY(0)));
    EXPECT_TRUE(bar.m_bPressMarker);
    EXPECT_EQ(bar.m_nPressedRow, 3);
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(XOf(12, 0), RowY(0)));
    EXPECT_EQ(parent.Take(), (Msgs{ClickOf(3)}));
}

TEST_F(TimeBarTest, WheelZoomKeepsTheTimeUnderTheMouse) {
    const int x = 80 + bar.TimeToOffset(10, 30, 0);
    Move(x, RowY(0));
    ASSERT_EQ(bar.m_strCursorTime, L"10:30:00");
    for (int level = 1; level <= 5; ++level) {
        Wheel(x, RowY(0), 120);
        Paint();
        EXPECT_EQ(bar.m_nZoom, level);
        Move(x, RowY(0));
        EXPECT_EQ(bar.m_strCursorTime.Left(5), L"10:30") << level;
        EXPECT_LE(bar.m_nScrollOffset, 0);
    }
    Wheel(x, RowY(0), 120);  // no level above 5
    EXPECT_EQ(bar.m_nZoom, 5);
    for (int i = 0; i < 6; ++i) Wheel(x, RowY(0), -120);
    Paint();
    EXPECT_EQ(bar.m_nZoom, 0);
    EXPECT_EQ(bar.m_nScrollOffset, 0);
    // A wheel outside the control changes nothing.
    Wheel(-50, -50, 120);
    EXPECT_EQ(bar.m_nZoom, 0);
}

TEST_F(TimeBarTest, KeysAndHeaderDragMoveTheViewOnlyWhenZoomedIn) {
    RECT rc;
    bar.GetWindowRect(&rc);
    ASSERT_TRUE(ctltest::PointerAt(rc.left + 200, rc.top + 100));
    bar.SendMessage(WM_KEYDOWN, VK_END, 1);
    bar.SendMessage(WM_KEYDOWN, VK_LEFT, 1);
    Later();
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 10));
    g_tick += 20;
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 10));
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(200, 10));
    Paint();
    EXPECT_EQ(bar.m_nScrollOffset, 0);  // level 0 shows the whole day

    Wheel(200, RowY(0), 120);  // level 1 around the mouse
    Paint();
    bar.SendMessage(WM_KEYDOWN, VK_HOME, 1);
    Paint();
    ASSERT_EQ(bar.m_nScrollOffset, 0);
    bar.SendMessage(WM_KEYDOWN, VK_LEFT, 1);
    Paint();
    EXPECT_EQ(bar.m_nScrollOffset, -kCell);
    bar.SendMessage(WM_KEYDOWN, VK_END, 1);
    Paint();
    EXPECT_EQ(bar.m_nScrollOffset, -(25 - 13) * kCell);
    bar.SendMessage(WM_KEYDOWN, VK_LEFT, 1);  // the last cell shows: no further
    Paint();
    EXPECT_EQ(bar.m_nScrollOffset, -(25 - 13) * kCell);
    bar.SendMessage(WM_KEYDOWN, VK_PRIOR, 1);
    Paint();
    EXPECT_EQ(bar.m_nScrollOffset, 0);
    EXPECT_TRUE(bar.m_strCursorTime.IsEmpty());

    // Header drag by 30 pixels to the left, after the press delay.
    Later();
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 10));
    g_tick += 20;
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(270, 10));
    EXPECT_EQ(bar.m_nScrollOffset, -30);
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(330, 10));  // back past the start: clamped
    Paint();
    EXPECT_EQ(bar.m_nScrollOffset, 0);
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(330, 10));

    // A mouse away from the control leaves the keys alone.
    ASSERT_TRUE(ctltest::PointerAt(rc.right + 50, rc.bottom + 50));
    bar.SendMessage(WM_KEYDOWN, VK_END, 1);
    EXPECT_EQ(bar.m_nScrollOffset, 0);
}

TEST_F(TimeBarTest, SegmentsAndCursorsArePaintedWhereTheirTimesAre) {
    const COLORREF colour = RGB(16, 170, 16);
    bar.AddRecordSegment(0, Segment(8, 0, 12, 0, colour));
    bar.AddRecordSegment(1, Segment(23, 50, 0, 10));  // crosses midnight: not drawn
    bar.EnableSeek(0, TRUE);
    bar.SetPlayPosition(0, 14, 0, 0);
    // Rows outside 0..15 are neither read nor written, at either end.
    for (int row : {-1, 16, 99}) {
        bar.SetPlayPosition(row, 14, 0, 0);
        bar.AddRecordSegment(row, Segment(1, 0, 2, 0));
        bar.EnableSeek(row, TRUE);
        SYSTEMTIME t{};
        EXPECT_FALSE(bar.GetTimeAtCursor(row, &t));
    }
    Paint();
    rig::Image img = rig::Capture(bar.m_hWnd, rig::From::Print);
    auto rgb = [](COLORREF c) { return unsigned(GetRValue(c)) << 16 | unsigned(GetGValue(c)) << 8 | GetBValue(c); };
    const int top = 36 + 3;
    EXPECT_EQ(img.At(XOf(10, 0), top), rgb(colour));  // the gradient starts at the segment's colour
    EXPECT_NE(img.At(XOf(7, 0), top), rgb(colour));
    EXPECT_NE(img.At(XOf(13, 0), top), rgb(colour));
    EXPECT_EQ(img.At(XOf(14, 0), top + 12), 0xFFFFFFu);  // the play cursor
    EXPECT_EQ(img.At(XOf(23, 55), 36 + 25 + 3), 0x645550u);  // background, nothing drawn
    EXPECT_EQ(img.At(5, 0), 0x7A6D68u);  // header gradient, top colour
    rig::SavePng(img, rig::ProgramDir() + L"time_bar.png");
}

// A press whose release goes to another window (a box, a menu, another program) is over:
// plain moves afterwards neither scroll nor show the press marker, and a release that
// reaches the bar later without a press of its own reports nothing.
TEST_F(TimeBarTest, APressLostToAnotherWindowEndsWithoutScrollOrClick) {
    Wheel(200, RowY(0), 120);  // level 1: the header drags
    Paint();
    ASSERT_EQ(bar.m_nZoom, 1);
    bar.EnableSeek(2, TRUE);
    struct Case {
        const char* name;
        int y;
        std::function<void(TimeBarTest&)> lose;
    } const cases[] = {
        {"header, mouse taken", 10, [](TimeBarTest& t) { ::SetCapture(t.parent.hwnd()); }},
        {"header, capture released", 10, [](TimeBarTest&) { ::ReleaseCapture(); }},
        {"latched row, cancel mode", RowY(2), [](TimeBarTest& t) { t.bar.SendMessage(WM_CANCELMODE); }},
        {"latched row, mouse taken", RowY(2), [](TimeBarTest& t) { ::SetCapture(t.parent.hwnd()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Later();
        bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, c.y));
        EXPECT_EQ(::GetCapture(), bar.m_hWnd);
        g_tick += 20;
        c.lose(*this);
        EXPECT_FALSE(bar.m_bButtonDown);
        EXPECT_FALSE(bar.m_bPressMarker);
        if (::GetCapture() == parent.hwnd()) ::ReleaseCapture();

        const int scroll = bar.m_nScrollOffset;
        Move(270, 10);
        Move(330, 10);
        Move(320, RowY(2));
        EXPECT_EQ(bar.m_nScrollOffset, scroll);
        EXPECT_FALSE(bar.m_bPressMarker);
        bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(320, RowY(2)));
        EXPECT_TRUE(parent.Take().empty());
        EXPECT_TRUE(bar.m_pRows[2].m_bSeek);
    }

    // Released outside the bar: the capture brings the release back, and the press ends.
    Later();
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 10));
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(-40, 10));
    EXPECT_NE(::GetCapture(), bar.m_hWnd);
    EXPECT_FALSE(bar.m_bButtonDown);

    // A whole click on the latched row still reports.
    Click(320, RowY(2));
    EXPECT_EQ(parent.Take(), (Msgs{ClickOf(2)}));
}

// The play cursor stands at its time of day whatever the zoom or width, also when its
// time was given before the first paint; an offset an owner writes itself is kept.
TEST_F(TimeBarTest, PlayCursorsStayAtTheirTimeAcrossZoomAndResize) {
    const int wide = 575 + ::GetSystemMetrics(SM_CXVSCROLL);
    const int top = 36 + 3;
    struct Case {
        const char* name;
        std::function<void(TimeBarTest&)> change;
    } const cases[] = {
        {"zoomed in at the cursor",
         [](TimeBarTest& t) {
             int x = t.XOf(12, 0);
             t.Move(x, RowY(0));
             t.Wheel(x, RowY(0), 120);
         }},
        {"zoomed in elsewhere",
         [](TimeBarTest& t) {
             int x = t.XOf(13, 0);
             t.Move(x, RowY(0));
             t.Wheel(x, RowY(0), 120);
         }},
        {"narrowed", [wide](TimeBarTest& t) { t.bar.SetWindowPos(nullptr, 0, 0, wide - 120, 441, SWP_NOMOVE | SWP_NOZORDER); }},
        {"widened", [wide](TimeBarTest& t) { t.bar.SetWindowPos(nullptr, 0, 0, wide + 60, 441, SWP_NOMOVE | SWP_NOZORDER); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 6; ++i) Wheel(200, RowY(0), -120);
        bar.SetWindowPos(nullptr, 0, 0, wide, 441, SWP_NOMOVE | SWP_NOZORDER);
        Paint();
        ASSERT_EQ(bar.m_nZoom, 0);
        bar.SetPlayPosition(0, 12, 0, 0);
        bar.EnableSeek(0, TRUE);
        Paint();
        c.change(*this);
        Paint();
        EXPECT_EQ(bar.m_pRows[0].m_nCursorOffset, bar.TimeToOffset(12, 0, 0));
        rig::Image img = rig::Capture(bar.m_hWnd, rig::From::Print);
        EXPECT_EQ(img.At(XOf(12, 0), top + 12), 0xFFFFFFu);
    }

    // An owner that writes an offset itself keeps it until it sets a time again.
    bar.m_pRows[0].m_nCursorOffset = 100;
    Paint();
    EXPECT_EQ(bar.m_pRows[0].m_nCursorOffset, 100);
    bar.SetPlayPosition(0, 12, 0, 0);
    Paint();
    EXPECT_EQ(bar.m_pRows[0].m_nCursorOffset, bar.TimeToOffset(12, 0, 0));

    // Given before the bar was ever painted (no cell width yet).
    CVideoRecordTimeCtrl fresh;
    ASSERT_TRUE(fresh.Create(CRect(0, 0, wide, 441), CWnd::FromHandle(parent.hwnd()), kId + 1));
    fresh.SetPlayPosition(3, 12, 0, 0);
    fresh.UpdateWindow();
    ASSERT_EQ(fresh.m_nCellWidth, kCell);
    EXPECT_EQ(fresh.m_pRows[3].m_nCursorOffset, fresh.TimeToOffset(12, 0, 0));
}

}  // namespace
