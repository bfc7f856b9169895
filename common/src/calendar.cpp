/*
 * Converts between Gregorian and Persian dates by way of a running day number: one function turns
 * a date into the number, another turns the number into a date. PersianToGregorian and
 * GregorianToPersian chain the two. The functions keep no state and do not check the day; a month
 * outside 1 to 12 is caught just by the month-length functions, which return 0. The two decoders
 * count dayOfYear differently: from 0 in the Gregorian one, from 1 in the Persian one.
 */
#include "vistrel/calendar.h"

namespace vistrel {
namespace {

// C++ division rounds towards zero; this rounds down, so FloorDiv(-1, 4) is -1 and the day
// formulas stay continuous before year 1.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
int64_t FloorMod(int64_t a, int64_t b) { return a - b * FloorDiv(a, b); }

// Day number of 1 Farvardin of year 1 minus one day, fixed so that
// 1 Farvardin 1393 falls on 21 March 2014.
constexpr int64_t kPersianBase = 1948319;

int64_t PersianYearStart(int64_t y) {  // day number of 1 Farvardin of year y
    return kPersianBase + 365 * (y - 1) + FloorDiv(8 * y + 21, 33);
}

int64_t PersianMonthOffset(int month) {  // days of the year before the month
    return month <= 7 ? 31 * (month - 1) : 30 * (month - 1) + 6;
}

// Shifts day numbers so that a remainder of 0 by 7 falls on a Saturday (the
// day count of the calendar control's 33-year cycle).
constexpr int64_t kPersianWeekOffset = 1721409;

}  // namespace

bool IsLeapYearGregorianEx(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int GregorianMonthDays(int month, int year) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYearGregorianEx(year) ? 29 : kDays[month - 1];
}

int64_t GregorianToJulianDay(int year, int month, int day) {
    int64_t y = int64_t(year) - 1;
    // The term with 367 counts February as 30 days; from March on, c takes back 1 day in a leap
    // year and 2 in others.
    int64_t c = month <= 2 ? 0 : IsLeapYearGregorianEx(year) ? -1 : -2;
    return 1721424 + 365 * y + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400) +
           FloorDiv(367 * int64_t(month) - 362, 12) + c + day;
}

void JulianDayToGregorian(int64_t n, int* year, int* month, int* day, int* dayOfYear) {
    int64_t d0 = n - 1721425;
    int64_t q400 = FloorDiv(d0, 146097), d1 = FloorMod(d0, 146097);
    int64_t q100 = d1 / 36524, d2 = d1 % 36524;
    int64_t q4 = d2 / 1461, d3 = d2 % 1461;
    int64_t q1 = d3 / 365;
    int64_t y = 400 * q400 + 100 * q100 + 4 * q4 + q1;
    // A quotient of 4 marks the last day of a leap cycle: 31 December 2000 gives q100 = 4 and y =
    // 2000 already, so no year is added.
    if (q100 != 4 && q1 != 4) ++y;
    int yi = static_cast<int>(y);
    int64_t prior = n - GregorianToJulianDay(yi, 1, 1);
    int64_t corr = n < GregorianToJulianDay(yi, 3, 1) ? 0 : IsLeapYearGregorianEx(yi) ? 1 : 2;
    int m = static_cast<int>(FloorDiv(12 * (prior + corr) + 373, 367));
    if (year) *year = yi;
    if (month) *month = m;
    if (day) *day = static_cast<int>(n - GregorianToJulianDay(yi, m, 1) + 1);
    if (dayOfYear) *dayOfYear = static_cast<int>(prior);
}

// Leap in 8 of 33 years, the same years in which PersianYearStart gains a day: 1395 leaves 5, 1393
// leaves 21.
bool IsPersianLeapYear(int year) { return FloorMod(25 * int64_t(year) + 11, 33) < 8; }

int64_t PersianToJulianDay(int year, int month, int day) {
    return PersianYearStart(year) + PersianMonthOffset(month) + day - 1;
}

void JulianDayToPersian(int64_t n, int* year, int* month, int* day, int* dayOfYear) {
    int64_t since = n - kPersianBase;
    int64_t y = 1 + FloorDiv(33 * since + 3, 12053);
    // The estimate can be one off near a year's end; settle it.
    while (PersianYearStart(y) > n) --y;
    while (PersianYearStart(y + 1) <= n) ++y;
    int64_t doy = n - PersianYearStart(y);  // 0-based
    // Six months of 31 days fill days 0 to 185, so doy 186 opens month 7.
    int m = doy < 186 ? static_cast<int>(doy / 31) + 1 : static_cast<int>((doy - 6) / 30) + 1;
    if (year) *year = static_cast<int>(y);
    if (month) *month = m;
    if (day) *day = static_cast<int>(doy - PersianMonthOffset(m) + 1);
    if (dayOfYear) *dayOfYear = static_cast<int>(doy + 1);
}

void PersianToGregorian(int year, int month, int day, int* gYear, int* gMonth, int* gDay) {
    JulianDayToGregorian(PersianToJulianDay(year, month, day), gYear, gMonth, gDay, nullptr);
}

void GregorianToPersian(int year, int month, int day, int* pYear, int* pMonth, int* pDay) {
    JulianDayToPersian(GregorianToJulianDay(year, month, day), pYear, pMonth, pDay, nullptr);
}

int PersianMonthDays(int month, int year) {
    if (month >= 1 && month <= 6) return 31;
    if (month >= 7 && month <= 11) return 30;
    if (month == 12) return IsPersianLeapYear(year) ? 30 : 29;
    return 0;
}

int64_t PersianDayNumber(int year, int month, int day) {
    return PersianToJulianDay(year, month, day) - kPersianWeekOffset;
}

// 0 is Sunday: 21 March 2014 is day 2456737 and gives 5, a Friday.
int WeekdayOfJulianDay(int64_t n) { return static_cast<int>(FloorMod(n + 2, 7)); }

}  // namespace vistrel
