/*
 * Checks the conversions between Gregorian and Persian dates, which meet in a common day number:
 * each calendar turns a date into that number and back. Known dates anchor the count, and then
 * long runs of days check that it has no gaps and that both directions agree. Leap years, month
 * lengths and weekdays are compared with the same count, so a change to one rule shows up as a
 * disagreement with the others.
 */
#include "vistrel/calendar.h"

#include <gtest/gtest.h>

namespace {

using namespace vistrel;

struct Ymd {
    int y, m, d;
    bool operator==(const Ymd& o) const { return y == o.y && m == o.m && d == o.d; }
};
std::ostream& operator<<(std::ostream& os, const Ymd& v) { return os << v.y << '-' << v.m << '-' << v.d; }

Ymd ToPersian(Ymd g) {
    Ymd p{};
    GregorianToPersian(g.y, g.m, g.d, &p.y, &p.m, &p.d);
    return p;
}
Ymd ToGregorian(Ymd p) {
    Ymd g{};
    PersianToGregorian(p.y, p.m, p.d, &g.y, &g.m, &g.d);
    return g;
}

TEST(Calendar, GregorianDayNumbers) {
    // The count is the whole part of the Julian date at midnight, 2451544.5 here, so it is one
    // below the number usually quoted for noon of that day.
    EXPECT_EQ(GregorianToJulianDay(2000, 1, 1), 2451544);
    EXPECT_EQ(GregorianToJulianDay(2014, 3, 21), 2456737);
    struct Case {
        int64_t n;
        Ymd date;
        int dayOfYear;
    };
    const Case cases[] = {
        {2451544, {2000, 1, 1}, 0},
        {2456292, {2012, 12, 31}, 365},
        {GregorianToJulianDay(2000, 12, 31), {2000, 12, 31}, 365},
        {GregorianToJulianDay(1900, 12, 31), {1900, 12, 31}, 364},
        {GregorianToJulianDay(2100, 3, 1), {2100, 3, 1}, 59},
        {GregorianToJulianDay(2012, 2, 29), {2012, 2, 29}, 59},
    };
    for (const Case& c : cases) {
        Ymd g{};
        int doy = -1;
        // The Gregorian day of the year counts from 0: 1 March 2100 is 31 + 28 = 59, as 2100 is no
        // leap year, the same value as 29 February 2012.
        JulianDayToGregorian(c.n, &g.y, &g.m, &g.d, &doy);
        EXPECT_EQ(g, c.date) << c.n;
        EXPECT_EQ(doy, c.dayOfYear) << c.n;
    }
}

TEST(Calendar, GregorianDaysAreContinuous) {
    int64_t n = GregorianToJulianDay(1899, 12, 31);
    for (int y = 1900; y <= 2100; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= GregorianMonthDays(m, y); ++d) {
                // n starts on the day before the loop and is raised once per date, so a skipped or
                // repeated day number fails at once.
                ASSERT_EQ(GregorianToJulianDay(y, m, d), ++n) << y << '-' << m << '-' << d;
                Ymd g{};
                JulianDayToGregorian(n, &g.y, &g.m, &g.d, nullptr);
                ASSERT_EQ(g, (Ymd{y, m, d}));
            }
}

TEST(Calendar, PersianWorkedExamples) {
    EXPECT_EQ(ToPersian({2014, 3, 21}), (Ymd{1393, 1, 1}));
    EXPECT_EQ(ToPersian({2014, 3, 20}), (Ymd{1392, 12, 29}));
    EXPECT_EQ(ToGregorian({1391, 12, 30}), (Ymd{2013, 3, 20}));
    EXPECT_EQ(PersianToJulianDay(1393, 1, 1), 2456737);
    // The official calendar: 1403 is a leap year.
    EXPECT_EQ(ToPersian({2025, 3, 20}), (Ymd{1403, 12, 30}));
    EXPECT_EQ(ToPersian({2025, 3, 21}), (Ymd{1404, 1, 1}));

    // Around 1403, 1436 and 1469 the 33-year rule (the official one) is used.
    for (int y : {1391, 1395, 1399, 1403, 1408, 1436, 1469}) EXPECT_TRUE(IsPersianLeapYear(y)) << y;
    for (int y : {1392, 1393, 1404, 1407, 1437, 1470}) EXPECT_FALSE(IsPersianLeapYear(y)) << y;
    EXPECT_EQ(PersianMonthDays(12, 1391), 30);
    EXPECT_EQ(PersianMonthDays(12, 1392), 29);
    EXPECT_EQ(PersianMonthDays(7, 1392), 30);
    EXPECT_EQ(PersianMonthDays(6, 1392), 31);
    EXPECT_EQ(PersianMonthDays(13, 1392), 0);

    // Day numbers modulo 7 start the week on Saturday as 0.
    EXPECT_EQ(PersianDayNumber(1393, 1, 1) % 7, 6);  // Friday
    EXPECT_EQ(PersianDayNumber(1393, 1, 2) % 7, 0);  // Saturday
}

TEST(Calendar, PersianDayOfYear) {
    int y, m, d, doy;
    JulianDayToPersian(PersianToJulianDay(1392, 12, 29), &y, &m, &d, &doy);
    EXPECT_EQ(doy, 365);
    JulianDayToPersian(PersianToJulianDay(1391, 12, 30), &y, &m, &d, &doy);
    EXPECT_EQ(doy, 366);
    JulianDayToPersian(PersianToJulianDay(1393, 7, 1), &y, &m, &d, &doy);
    // The Persian day of the year counts from 1, unlike the Gregorian one: six months of 31 days,
    // then the first, 6 x 31 + 1 = 187.
    EXPECT_EQ(doy, 187);
    EXPECT_EQ((Ymd{y, m, d}), (Ymd{1393, 7, 1}));
}

// One rule for everything: year lengths, leap years and month lengths agree.
TEST(Calendar, PersianRulesAgree) {
    for (int y = 1300; y <= 1500; ++y) {
        int64_t len = PersianToJulianDay(y + 1, 1, 1) - PersianToJulianDay(y, 1, 1);
        ASSERT_EQ(len, IsPersianLeapYear(y) ? 366 : 365) << y;
        int64_t sum = 0;
        for (int m = 1; m <= 12; ++m) sum += PersianMonthDays(m, y);
        ASSERT_EQ(sum, len) << y;
    }
}

// The weekday count matches the real weekday of each day.
TEST(Calendar, PersianWeekdays) {
    for (int64_t n = PersianToJulianDay(1300, 1, 1); n < PersianToJulianDay(1500, 1, 1); ++n) {
        int y, m, d;
        JulianDayToPersian(n, &y, &m, &d, nullptr);
        // The weekday function has Sunday as 0, so adding 1 modulo 7 moves Saturday from 6 to 0.
        int saturdayFirst = (WeekdayOfJulianDay(n) + 1) % 7;
        ASSERT_EQ(PersianDayNumber(y, m, d) % 7, saturdayFirst) << y << '-' << m << '-' << d;
    }
}

TEST(Calendar, RoundTripsGregorianPersianGregorian) {
    for (int64_t n = GregorianToJulianDay(1990, 1, 1); n <= GregorianToJulianDay(2090, 12, 31); ++n) {
        Ymd g{};
        JulianDayToGregorian(n, &g.y, &g.m, &g.d, nullptr);
        Ymd p = ToPersian(g);
        ASSERT_GE(p.d, 1);
        // The date itself is checked before the way back, since an impossible day such as the 31st
        // of a 30-day month could still convert back to the right number.
        ASSERT_LE(p.d, PersianMonthDays(p.m, p.y)) << g;
        ASSERT_EQ(PersianToJulianDay(p.y, p.m, p.d), n) << g;
        ASSERT_EQ(ToGregorian(p), g);
    }
}

}  // namespace
