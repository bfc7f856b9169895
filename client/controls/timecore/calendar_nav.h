// Arithmetic of the month calendar: dates of the active calendar (Gregorian or
// Persian) as plain numbers, month lengths, the range, the navigation buttons
// and the layout of the day grid (columns by weekday, rows by week).
#pragma once

namespace vistrel::calnav {

// A date of the active calendar as plain numbers, so every Persian date
// (day 31 of month 2, say) is a valid value.
struct CalDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
// By year, month, day, hour and minute.
int Compare(const CalDate& a, const CalDate& b);
inline bool operator==(const CalDate& a, const CalDate& b) { return Compare(a, b) == 0; }

int DaysInMonth(bool persian, int year, int month);
// The default range: 1990-01-01 00:00 to 2090-12-31 23:59, or in the Persian
// calendar 1369-01-01 00:00 to the last day of 1469 at 23:59.
CalDate RangeMin(bool persian);
CalDate RangeMax(bool persian);

enum Button { PrevYear = 0, PrevMonth = 1, Today = 2, NextMonth = 3, NextYear = 4 };

// The date a navigation button proposes: the step, the day lowered to the new
// month's length, the selected hour and minute, then clamped to the range in
// the step's direction. today holds today's year, month and day.
CalDate Navigate(const CalDate& selected, int button, const CalDate& today, const CalDate& min,
                 const CalDate& max, bool persian);

enum class NavOutcome { Set, Beep };
// Navigate, then the checks of setting the date: the same date beeps, and in
// the Gregorian calendar a date outside the range is refused with a beep.
NavOutcome NavigateChecked(const CalDate& selected, int button, const CalDate& today, const CalDate& min,
                           const CalDate& max, bool persian, CalDate* out);

// Column 0 (left) .. 6 (right) of a day: Gregorian weeks run Sunday to
// Saturday from the left, Persian weeks Saturday to Friday from the right.
int DayColumn(bool persian, int year, int month, int day);
// Columns and rows (0..5) of days 1..DaysInMonth; a day in the week's last
// column (Saturday, or Friday in the Persian calendar) ends its row.
void LayoutMonth(bool persian, int year, int month, int columns[31], int rows[31]);

// Language-string index of the weekday name shown in caption column 0..6.
int WeekdayNameString(bool persian, int column);

}  // namespace vistrel::calnav
