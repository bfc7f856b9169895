// Calendar arithmetic of the month calendar: month lengths, the navigation
// buttons with their clamps and beeps, and the grid in both calendars.
#include <gtest/gtest.h>

#include "calendar_nav.h"

using namespace vistrel::calnav;

namespace {

CalDate D(int y, int m, int d, int h = 10, int min = 20) { return CalDate{y, m, d, h, min}; }

std::string Str(const CalDate& d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, d.hour, d.minute);
    return buf;
}

TEST(CalendarMonth, Lengths) {
    struct Case {
        bool persian;
        int year, month, days;
    };
    const Case cases[] = {
        {false, 2013, 1, 31}, {false, 2013, 2, 28}, {false, 2012, 2, 29}, {false, 1900, 2, 28},
        {false, 2000, 2, 29}, {false, 2013, 4, 30}, {false, 2013, 12, 31}, {true, 1392, 6, 31},
        {true, 1392, 7, 30},  {true, 1392, 11, 30}, {true, 1392, 12, 29}, {true, 1391, 12, 30},
        {false, 2013, 0, 0},  {false, 2013, 13, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DaysInMonth(c.persian, c.year, c.month), c.days) << c.persian << " " << c.year << "-" << c.month;
}

struct NavCase {
    bool persian;
    CalDate selected;
    int button;
    CalDate expected;
};

TEST(CalendarNavigation, StepsLowerTheDayAndKeepTheTime) {
    const CalDate today = D(2013, 6, 15, 0, 0);
    const NavCase cases[] = {
        {false, D(2013, 3, 31), PrevMonth, D(2013, 2, 28)},
        {false, D(2012, 3, 31), PrevMonth, D(2012, 2, 29)},
        {false, D(2013, 1, 31), NextMonth, D(2013, 2, 28)},
        {false, D(2013, 12, 5), NextMonth, D(2014, 1, 5)},
        {false, D(2013, 1, 5), PrevMonth, D(2012, 12, 5)},
        {false, D(2012, 2, 29), NextYear, D(2013, 2, 28)},
        {false, D(2012, 2, 29), PrevYear, D(2011, 2, 28)},
        {false, D(2001, 1, 31), Today, D(2013, 6, 15)},
        {true, D(1392, 2, 31), NextMonth, D(1392, 3, 31)},
        {true, D(1392, 6, 31), NextMonth, D(1392, 7, 30)},
        {true, D(1391, 12, 30), NextYear, D(1392, 12, 29)},
        {true, D(1392, 1, 1), PrevMonth, D(1391, 12, 1)},
    };
    for (const auto& c : cases) {
        CalDate got = Navigate(c.selected, c.button, today, RangeMin(c.persian), RangeMax(c.persian), c.persian);
        EXPECT_EQ(Str(got), Str(c.expected)) << Str(c.selected) << " button " << c.button;
    }
}

TEST(CalendarNavigation, ClampsAtTheEndsOfTheRangeAndBeepsWhenItCannotMove) {
    const CalDate today = D(2013, 6, 15, 0, 0);
    const bool greg = false;
    CalDate out;
    // Next year from December 2090 is the last day of the range.
    ASSERT_EQ(NavigateChecked(D(2090, 12, 3), NextYear, today, RangeMin(greg), RangeMax(greg), greg, &out),
              NavOutcome::Set);
    EXPECT_EQ(Str(out), "2090-12-31 23:59");
    // ... and from there nothing moves: a beep.
    EXPECT_EQ(NavigateChecked(out, NextMonth, today, RangeMin(greg), RangeMax(greg), greg, &out), NavOutcome::Beep);
    ASSERT_EQ(NavigateChecked(D(1990, 1, 20), PrevYear, today, RangeMin(greg), RangeMax(greg), greg, &out),
              NavOutcome::Set);
    EXPECT_EQ(Str(out), "1990-01-01 00:00");
    EXPECT_EQ(NavigateChecked(out, PrevMonth, today, RangeMin(greg), RangeMax(greg), greg, &out), NavOutcome::Beep);
    // Today while today is selected.
    EXPECT_EQ(NavigateChecked(D(2013, 6, 15), Today, today, RangeMin(greg), RangeMax(greg), greg, &out),
              NavOutcome::Beep);
    // A Gregorian today outside the range is refused; a Persian one is not.
    const CalDate far = D(2095, 1, 1, 0, 0);
    EXPECT_EQ(NavigateChecked(D(2013, 6, 15), Today, far, RangeMin(greg), RangeMax(greg), greg, &out),
              NavOutcome::Beep);
    EXPECT_EQ(NavigateChecked(D(1392, 6, 15), Today, D(1470, 1, 1, 0, 0), RangeMin(true), RangeMax(true), true, &out),
              NavOutcome::Set);
    EXPECT_EQ(out.year, 1470);
}

TEST(CalendarNavigation, PersianRangeEndsOnARealDay) {
    CalDate max = RangeMax(true);
    EXPECT_EQ(max.year, 1469);
    EXPECT_EQ(max.day, DaysInMonth(true, 1469, 12));
    CalDate out;
    ASSERT_EQ(NavigateChecked(D(1469, 5, 10), NextYear, D(1392, 1, 1), RangeMin(true), max, true, &out),
              NavOutcome::Set);
    EXPECT_LE(out.day, DaysInMonth(true, out.year, out.month));
    EXPECT_EQ(Str(RangeMin(true)), "1369-01-01 00:00");
}

TEST(CalendarGrid, ColumnsAndRows) {
    int cols[31], rows[31];
    // March 2014 starts on a Saturday: day 1 alone in the first row.
    LayoutMonth(false, 2014, 3, cols, rows);
    EXPECT_EQ(cols[0], 6);
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(cols[1], 0);
    EXPECT_EQ(rows[1], 1);
    EXPECT_EQ(rows[30], 5);  // 31 March: sixth row
    EXPECT_EQ(cols[30], 1);
    // Persian weeks run right to left: 1 Farvardin 1390 was a Monday, third
    // column from the right; Friday (column 0) ends a row.
    EXPECT_EQ(DayColumn(true, 1390, 1, 1), 4);
    LayoutMonth(true, 1390, 1, cols, rows);
    EXPECT_EQ(cols[4], 0);  // 5 Farvardin 1390: Friday
    EXPECT_EQ(rows[4], 0);
    EXPECT_EQ(cols[5], 6);  // Saturday starts the next row at the right
    EXPECT_EQ(rows[5], 1);
    // 1 Farvardin 1393 (21 March 2014) was a Friday.
    EXPECT_EQ(DayColumn(true, 1393, 1, 1), 0);
    // Every month of a few years fits six rows, and consecutive days step one
    // column (leftwards in the Persian calendar).
    for (bool persian : {false, true})
        for (int y = persian ? 1390 : 2011; y < (persian ? 1396 : 2017); ++y)
            for (int m = 1; m <= 12; ++m) {
                LayoutMonth(persian, y, m, cols, rows);
                int n = DaysInMonth(persian, y, m);
                for (int d = 1; d < n; ++d) {
                    int step = persian ? -1 : 1;
                    EXPECT_EQ((cols[d] - cols[d - 1] - step + 14) % 7, 0) << y << "-" << m << "-" << d;
                    EXPECT_LE(rows[d], 5);
                }
            }
}

TEST(CalendarGrid, WeekdayNamesFollowTheColumns) {
    for (int c = 0; c < 7; ++c) EXPECT_EQ(WeekdayNameString(false, c), 155 + c);
    EXPECT_EQ(WeekdayNameString(true, 0), 160);
    EXPECT_EQ(WeekdayNameString(true, 5), 155);
    EXPECT_EQ(WeekdayNameString(true, 6), 161);
    EXPECT_EQ(WeekdayNameString(true, 7), -1);
}

}  // namespace
