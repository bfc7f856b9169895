// The month calendar with its caption and navigation bar, driven through real
// window messages: picking days, navigating with clamps and beeps, the Persian
// layout and the auto-repeat of a held arrow under driven timer ticks.
#include <gtest/gtest.h>

#include <functional>

#include "calendar_wnd.h"
#include "controls2_support.h"
#include "controls_fixture.h"
#include "vistrel_app.h"
#include "winrig.h"

namespace cn = vistrel::calnav;

namespace {

int g_beeps = 0;

std::string Str(const cn::CalDate& d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

struct CalendarTest : ::testing::Test {
    std::unique_ptr<ctltest::ScopedHelperEnv> env;
    ctltest::Parent parent{400, 300};
    std::unique_ptr<CCalendarWnd> cal;

    void Make(bool persia, int y, int m, int d) {
        ctltest::LoadNumberedLanguage();
        env = std::make_unique<ctltest::ScopedHelperEnv>(persia, y, m, d);
        g_beeps = 0;
        CCalendarWnd::s_pfnBeep = [] { ++g_beeps; };
        cal = std::make_unique<CCalendarWnd>();
        ASSERT_TRUE(cal->Create(WS_CHILD | WS_VISIBLE, 0, 0, CWnd::FromHandle(parent.hwnd())));
        cal->ClearMarkedDays();
    }
    void TearDown() override {
        if (cal && cal->m_hWnd) cal->DestroyWindow();
        cal.reset();
        env.reset();
    }
    CPoint CellCentre(int day) { return cal->m_rcDayCells[day - 1].CenterPoint(); }
    void ClickDay(int pressDay, int releaseDay) {
        CPoint a = CellCentre(pressDay), b = CellCentre(releaseDay);
        cal->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
        EXPECT_EQ(cal->m_nPressedDay, pressDay);
        cal->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
        EXPECT_EQ(cal->m_nPressedDay, 0);
    }
    CCalendarToolBarWnd& Bar() { return cal->m_wndToolBar; }
    CPoint ButtonCentre(int b) { return Bar().m_rcButtons[b].CenterPoint(); }
    void Press(int b) {
        CPoint p = ButtonCentre(b);
        Bar().SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        Bar().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    }
    void Release(CPoint p) { Bar().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y)); }
    void ClickButton(int b) {
        Press(b);
        Release(ButtonCentre(b));
    }
    void Tick() { Bar().SendMessage(WM_TIMER, 1); }
};

TEST_F(CalendarTest, LayoutAndSizeFollowTheBar) {
    Make(false, 2014, 3, 10);
    CRect rc;
    cal->GetClientRect(&rc);
    EXPECT_EQ(Bar().m_nImageWidth, 10);
    EXPECT_EQ(Bar().m_nImageHeight, 9);
    EXPECT_EQ(Bar().m_nBarHeight, 29);
    EXPECT_EQ(rc.Width(), 192);
    EXPECT_EQ(rc.Height(), 191);
    EXPECT_EQ(Str(cal->m_dtSelected), "2014-03-10");
    EXPECT_EQ(cal->m_dtSelected.hour, 12);
    // March 2014 begins on a Saturday: day 1 at the right of the first row.
    int w = cal->m_rcDays.Width() / 7;
    EXPECT_EQ(cal->m_rcDayCells[0].left, cal->m_rcDays.left + 6 * w);
    EXPECT_EQ(cal->m_rcDayCells[1].left, cal->m_rcDays.left);
    EXPECT_GT(cal->m_rcDayCells[1].top, cal->m_rcDayCells[0].top);
    EXPECT_EQ(cal->m_wndCaption.m_strNames[0], L"S155");
    EXPECT_EQ(cal->m_wndCaption.m_strNames[6], L"S161");
    // Caption 36 high: a title band of 21 rows.
    CRect cap;
    cal->m_wndCaption.GetClientRect(&cap);
    EXPECT_EQ(cap.Height(), 36);
    EXPECT_EQ(cap.Height() * 3 / 5, 21);
    cal->MarkDay(4);
    cal->Invalidate();
    cal->UpdateWindow();
    rig::Pump();
    rig::Image img = rig::Capture(cal->m_hWnd, rig::From::Print);
    auto rgb = [](COLORREF c) { return unsigned(GetRValue(c)) << 16 | unsigned(GetGValue(c)) << 8 | GetBValue(c); };
    CRect marked = cal->m_rcDayCells[4], today = cal->m_rcDayCells[9], plain = cal->m_rcDayCells[11];
    EXPECT_EQ(img.At(marked.left + 2, marked.top + 2), rgb(cal->m_crMarkBack));
    EXPECT_EQ(img.At(marked.left, marked.top), rgb(cal->m_crDark));  // sunken frame
    EXPECT_EQ(img.At(today.left + 2, today.top + 2), rgb(cal->m_crTodayBack));
    EXPECT_EQ(img.At(plain.left + 2, plain.top + 2), rgb(cal->m_crBack));
    rig::SavePng(img, rig::ProgramDir() + L"calendar.png");
}

// The weekday names are read when the window is made: a page object made before the
// language was chosen still shows the chosen language.
TEST_F(CalendarTest, WeekdayNamesAreInTheLanguageOfTheWindowsCreation) {
    theApp.m_arrLangStrings.Clear();
    env = std::make_unique<ctltest::ScopedHelperEnv>(false, 2014, 3, 10);
    cal = std::make_unique<CCalendarWnd>();
    ctltest::LoadNumberedLanguage();
    ASSERT_TRUE(cal->Create(WS_CHILD | WS_VISIBLE, 0, 0, CWnd::FromHandle(parent.hwnd())));
    EXPECT_EQ(cal->m_wndCaption.m_strNames[0], L"S155");
    EXPECT_EQ(cal->m_wndCaption.m_strNames[6], L"S161");
}

TEST_F(CalendarTest, PickingADayNeedsPressAndReleaseOnIt) {
    Make(false, 2014, 3, 10);
    ClickDay(20, 21);  // released elsewhere: nothing
    EXPECT_EQ(cal->m_dtSelected.day, 10);
    ClickDay(20, 20);
    EXPECT_EQ(Str(cal->m_dtSelected), "2014-03-20");
    EXPECT_EQ(cal->m_dtSelected.hour, 12);
    EXPECT_EQ(Str(cal->m_wndCaption.m_dtCaption), "2014-03-20");
    // Losing the focus cancels a press.
    cal->SetFocus();
    CPoint p = CellCentre(5);
    cal->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    ::SetFocus(parent.hwnd());
    EXPECT_EQ(cal->m_nPressedDay, 0);
    cal->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(cal->m_dtSelected.day, 20);
}

TEST_F(CalendarTest, NavigationClampsBeepsAndClearsTheMarks) {
    Make(false, 2014, 3, 31);
    ClickButton(1);  // previous month from 31 March
    EXPECT_EQ(Str(cal->m_dtSelected), "2014-02-28");
    ClickButton(3);
    EXPECT_EQ(Str(cal->m_dtSelected), "2014-03-28");

    cal->MarkDay(4);
    cal->MarkDay(31);  // ignored
    cal->MarkDay(-1);
    EXPECT_TRUE(cal->m_bMarked[4]);
    ClickButton(2);  // today: the 31st
    EXPECT_EQ(Str(cal->m_dtSelected), "2014-03-31");
    EXPECT_EQ(g_beeps, 0);
    EXPECT_FALSE(cal->m_bMarked[4]);

    cal->MarkDay(0);
    ClickButton(2);  // today while today is selected
    EXPECT_EQ(g_beeps, 1);
    EXPECT_FALSE(cal->m_bMarked[0]);

    ASSERT_TRUE(cal->SetSelectedDate(cn::CalDate{2090, 12, 5, 8, 0}));
    ClickButton(4);
    EXPECT_EQ(Str(cal->m_dtSelected), "2090-12-31");
    ClickButton(3);
    EXPECT_EQ(g_beeps, 2);
    EXPECT_EQ(Str(cal->m_dtSelected), "2090-12-31");

    ASSERT_TRUE(cal->SetSelectedDate(cn::CalDate{1990, 1, 20, 8, 0}));
    ClickButton(0);
    EXPECT_EQ(Str(cal->m_dtSelected), "1990-01-01");
    ClickButton(1);
    EXPECT_EQ(g_beeps, 3);
    EXPECT_FALSE(cal->SetSelectedDate(cn::CalDate{1989, 12, 31, 0, 0}));
    EXPECT_EQ(g_beeps, 4);
}

TEST_F(CalendarTest, PersianLayoutRunsRightToLeft) {
    Make(true, 2011, 3, 21);  // 1 Farvardin 1390, a Monday
    EXPECT_TRUE(cal->m_bPersia);
    EXPECT_EQ(Str(cal->m_dtSelected), "1390-01-01");
    EXPECT_EQ(cal->m_dtSelected.hour, 0);
    int w = cal->m_rcDays.Width() / 7;
    EXPECT_EQ(cal->m_rcDayCells[0].left, cal->m_rcDays.left + 4 * w);  // third column from the right
    EXPECT_EQ(cal->m_wndCaption.m_strNames[6], L"S161");
    EXPECT_EQ(cal->m_wndCaption.m_strNames[0], L"S160");
    EXPECT_EQ(cal->DaysInMonth(1390, 12), 29);

    // Day 31 of month 2 can be picked, and steps on to 31 of month 3, then 30 of 7.
    ClickButton(3);
    EXPECT_EQ(cal->m_nDaysInMonth, 31);
    ClickDay(31, 31);
    EXPECT_EQ(Str(cal->m_dtSelected), "1390-02-31");
    ClickButton(3);
    EXPECT_EQ(Str(cal->m_dtSelected), "1390-03-31");
    for (int i = 0; i < 3; ++i) ClickButton(3);
    EXPECT_EQ(Str(cal->m_dtSelected), "1390-06-31");
    ClickButton(3);
    EXPECT_EQ(Str(cal->m_dtSelected), "1390-07-30");
    cal->Invalidate();
    cal->UpdateWindow();
    rig::SavePng(rig::Capture(cal->m_hWnd, rig::From::Print), rig::ProgramDir() + L"calendar_persian.png");
}

TEST_F(CalendarTest, HeldArrowRepeatsElevenTimesSlowlyThenFast) {
    Make(false, 2014, 3, 10);
    Press(4);  // next year
    EXPECT_EQ(Bar().m_nTimerPeriod, 300u);
    EXPECT_EQ(cal->m_dtSelected.year, 2014);  // a press alone steps nothing
    for (int i = 1; i <= 10; ++i) {
        Tick();
        EXPECT_EQ(Bar().m_nTimerPeriod, 300u) << i;
    }
    EXPECT_EQ(cal->m_dtSelected.year, 2024);
    Tick();  // the eleventh step switches to the fast period
    EXPECT_EQ(cal->m_dtSelected.year, 2025);
    EXPECT_EQ(Bar().m_nTimerPeriod, 100u);
    Tick();
    EXPECT_EQ(cal->m_dtSelected.year, 2026);

    // Off the button the repeat pauses; back on it resumes.
    Bar().SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(ButtonCentre(2).x, ButtonCentre(2).y));
    Tick();
    EXPECT_EQ(cal->m_dtSelected.year, 2026);
    Bar().SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(ButtonCentre(4).x, ButtonCentre(4).y));
    Tick();
    EXPECT_EQ(cal->m_dtSelected.year, 2027);
    Release(ButtonCentre(4));  // one more step on release over the button
    EXPECT_EQ(cal->m_dtSelected.year, 2028);
    EXPECT_EQ(Bar().m_nTimerPeriod, 0u);
    EXPECT_EQ(Bar().m_nPressedButton, -1);

    // Released outside the bar: only the ticks on the button stepped.
    Press(3);
    Tick();
    Release(CPoint(-20, -20));
    EXPECT_EQ(Str(cal->m_dtSelected), "2028-04-10");

    // The today button starts no timer and jumps once on release.
    Press(2);
    EXPECT_EQ(Bar().m_nTimerPeriod, 0u);
    Tick();
    EXPECT_EQ(Str(cal->m_dtSelected), "2028-04-10");
    Release(ButtonCentre(2));
    EXPECT_EQ(Str(cal->m_dtSelected), "2014-03-10");
}

// The release of a held arrow can go to another window (a box that disables the frame, a
// switch to another program): the repeat stops there, and the next click steps once.
TEST_F(CalendarTest, AHeldArrowStopsWhenTheMouseIsTaken) {
    Make(false, 2014, 3, 10);
    struct Case {
        const char* name;
        bool moveFirst;  // the pointer reached the button before the press
        std::function<void(CalendarTest&)> lose;
    } const cases[] = {
        {"mouse taken", true, [](CalendarTest& t) { ::SetCapture(t.parent.hwnd()); }},
        {"capture released", true, [](CalendarTest&) { ::ReleaseCapture(); }},
        {"cancel mode", true, [](CalendarTest& t) { t.Bar().SendMessage(WM_CANCELMODE); }},
        {"pressed without a move, mouse taken", false, [](CalendarTest& t) { ::SetCapture(t.parent.hwnd()); }},
    };
    int year = 2014;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPoint p = ButtonCentre(4);
        if (c.moveFirst) Bar().SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        Bar().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        EXPECT_EQ(::GetCapture(), Bar().m_hWnd);
        Tick();
        EXPECT_EQ(cal->m_dtSelected.year, ++year);
        c.lose(*this);
        EXPECT_EQ(Bar().m_nTimerPeriod, 0u);
        EXPECT_EQ(Bar().m_nPressedButton, -1);
        EXPECT_EQ(Bar().m_nHotButton, -1);
        Tick();
        Tick();
        EXPECT_EQ(cal->m_dtSelected.year, year);
        if (::GetCapture() == parent.hwnd()) ::ReleaseCapture();

        // A release that reaches the bar later is no click of the lost press.
        Release(p);
        EXPECT_EQ(cal->m_dtSelected.year, year);
        ClickButton(4);
        EXPECT_EQ(cal->m_dtSelected.year, ++year);
        EXPECT_EQ(Bar().m_nTimerPeriod, 0u);
    }
}

}  // namespace
