// Gregorian and Persian (solar) calendar arithmetic over a continuous day
// number: the whole part of the Julian date at the midnight that starts the day
// (1 January 2000 is 2451544). The Persian calendar follows the 33-year
// arithmetic everywhere (leap years, conversions, weekdays): a year y is leap
// when (25 y + 11) mod 33 < 8. Months count from 1.
#pragma once
#include <cstdint>

namespace vistrel {

bool IsLeapYearGregorianEx(int year);
int64_t GregorianToJulianDay(int year, int month, int day);
// dayOfYear is 0-based. Null pointers are skipped.
void JulianDayToGregorian(int64_t n, int* year, int* month, int* day, int* dayOfYear);
int GregorianMonthDays(int month, int year);

bool IsPersianLeapYear(int year);
int64_t PersianToJulianDay(int year, int month, int day);
// dayOfYear is 1-based. Null pointers are skipped.
void JulianDayToPersian(int64_t n, int* year, int* month, int* day, int* dayOfYear);
void PersianToGregorian(int year, int month, int day, int* gYear, int* gMonth, int* gDay);
void GregorianToPersian(int year, int month, int day, int* pYear, int* pMonth, int* pDay);
int PersianMonthDays(int month, int year);
// A day count whose remainder by 7 is the Persian weekday: 0 Saturday .. 6 Friday.
int64_t PersianDayNumber(int year, int month, int day);

// 0 Sunday .. 6 Saturday.
int WeekdayOfJulianDay(int64_t n);

}  // namespace vistrel
