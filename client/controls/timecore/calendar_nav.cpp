/*
 * Computes the month calendar's dates and grid without keeping state between calls. A button press
 * goes through NavigateChecked, which lets Navigate propose a date and then accepts it or answers
 * with a beep. The grid is built by LayoutMonth, which asks DayColumn for each day's weekday
 * column. Both paths depend on DaysInMonth, so month lengths agree between navigation and drawing.
 */
#include "calendar_nav.h"

#include "lang_ids.h"
#include "vistrel/calendar.h"

namespace vistrel::calnav {

int Compare(const CalDate& a, const CalDate& b) {
    const int av[] = {a.year, a.month, a.day, a.hour, a.minute};
    const int bv[] = {b.year, b.month, b.day, b.hour, b.minute};
    for (int i = 0; i < 5; ++i)
        if (av[i] != bv[i]) return av[i] < bv[i] ? -1 : 1;
    return 0;
}

int DaysInMonth(bool persian, int year, int month) {
    // Zero for an invalid month makes LayoutMonth treat all 31 entries as unused.
    if (month < 1 || month > 12) return 0;
    if (persian) return PersianMonthDays(month, year);
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYearGregorianEx(year)) return 29;
    return days[month - 1];
}

CalDate RangeMin(bool persian) { return CalDate{persian ? 1369 : 1990, 1, 1, 0, 0}; }
// The last day of the range is a real day of its calendar (Persian 1469-12 has
// no day 31).
CalDate RangeMax(bool persian) {
    int year = persian ? 1469 : 2090;
    return CalDate{year, 12, DaysInMonth(persian, year, 12), 23, 59};
}

CalDate Navigate(const CalDate& sel, int button, const CalDate& today, const CalDate& min, const CalDate& max,
                 bool persian) {
    CalDate d = sel;
    int direction = 0;
    switch (button) {
    case PrevYear:
        d.year -= 1;
        direction = -1;
        break;
    case PrevMonth:
        if (--d.month < 1) {
            d.month = 12;
            d.year -= 1;
        }
        direction = -1;
        break;
    case Today:
        d.year = today.year;
        d.month = today.month;
        d.day = today.day;
        break;
    case NextMonth:
        if (++d.month > 12) {
            d.month = 1;
            d.year += 1;
        }
        direction = 1;
        break;
    case NextYear:
        d.year += 1;
        direction = 1;
        break;
    default: return sel;
    }
    // The length is taken after the step, since it depends on the new year too: 2024-02-29 plus a
    // year becomes 2025-02-28.
    int len = DaysInMonth(persian, d.year, d.month);
    if (d.day > len) d.day = len;
    // Clamping copies the whole limit, hour and minute included: with the default maximum,
    // 2090-12-15 10:00 plus a month gives 2090-12-31 23:59. Today leaves direction at 0 and is not
    // clamped here.
    if (direction > 0 && Compare(d, max) > 0) d = max;
    if (direction < 0 && Compare(d, min) < 0) d = min;
    return d;
}

NavOutcome NavigateChecked(const CalDate& sel, int button, const CalDate& today, const CalDate& min, const CalDate& max,
                           bool persian, CalDate* out) {
    CalDate d = Navigate(sel, button, today, min, max, persian);
    // Also catches an unknown button and a step already stopped at the limit; *out stays unwritten
    // on a beep.
    if (d == sel) return NavOutcome::Beep;
    if (!persian && (Compare(d, min) < 0 || Compare(d, max) > 0)) return NavOutcome::Beep;
    *out = d;
    return NavOutcome::Set;
}

int DayColumn(bool persian, int year, int month, int day) {
    if (persian) {
        int64_t r = PersianDayNumber(year, month, day) % 7;
        // In C++ the remainder takes the dividend's sign, so -1 becomes 6 and lands in column 0.
        if (r < 0) r += 7;
        return 6 - int(r);
    }
    return WeekdayOfJulianDay(GregorianToJulianDay(year, month, day));
}

void LayoutMonth(bool persian, int year, int month, int columns[31], int rows[31]) {
    int n = DaysInMonth(persian, year, month);
    int lastColumn = persian ? 0 : 6;
    int row = 0;
    for (int d = 1; d <= 31; ++d) {
        if (d > n) {
            // Unused days share the values of a real top-left cell, so readers must stop at
            // DaysInMonth.
            columns[d - 1] = rows[d - 1] = 0;
            continue;
        }
        int c = DayColumn(persian, year, month, d);
        columns[d - 1] = c;
        rows[d - 1] = row;
        // A 31-day Gregorian month starting on Saturday ends row 0 after day 1, which puts day 30
        // in row 5.
        if (c == lastColumn) ++row;
    }
}

int WeekdayNameString(bool persian, int column) {
    if (column < 0 || column > 6) return -1;
    // The Gregorian result is kSun plus the column, so Saturday's id must lie six above Sunday's.
    static_assert(lang::kSat == lang::kSun + 6);
    static const int persianOrder[7] = {lang::kFri, lang::kThu, lang::kWed, lang::kTue,
                                        lang::kMon, lang::kSun, lang::kSat};
    return persian ? persianOrder[column] : lang::kSun + column;
}

}  // namespace vistrel::calnav
