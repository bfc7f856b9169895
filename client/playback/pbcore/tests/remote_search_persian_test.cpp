// Persian months of the remote search against ICU's Persian calendar.
#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>
#include <string>

#include "remote_search_core.h"

namespace {

using namespace vistrel;
using namespace vistrel::pbcore;

// Rules takes this by address, so it has to outlive the DateRules built from it.
const TimeZoneRule kUtc{};

// The zero-padded fields let the tests cut out the date with substr(0, 10) and the time with
// substr(11).
std::string Str(const Stamp& s) {
    char b[32];
    snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", s.year, s.month, s.day, s.hour, s.minute, s.second);
    return b;
}

// Turns the zero-based flags into a comma-separated list of days: marks[14] alone gives "15", and
// no marks give an empty string.
std::string Marked(const bool marks[31]) {
    std::string out;
    for (int i = 0; i < 31; ++i)
        if (marks[i]) out += (out.empty() ? "" : ",") + std::to_string(i + 1);
    return out;
}

DateRules Rules(Day chosen, bool utcDevice, const TimeZoneRule* zone, bool persia) {
    DateRules r;
    r.chosen = chosen;
    r.utcDevice = utcDevice;
    r.zone = zone;
    r.persia = persia;
    return r;
}

// ICU's Persian calendar: the Gregorian date of a Persian date, at noon UTC.
std::string IcuGregorianOf(int py, int pm, int pd) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> p(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale("@calendar=persian"), status));
    std::unique_ptr<icu::Calendar> g(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale("@calendar=gregorian"), status));
    // Drops the current time that a new calendar starts with, so only the fields set below count.
    p->clear();
    p->set(UCAL_EXTENDED_YEAR, py);
    // ICU counts months from 0, so 1 is taken off here and added back when the Gregorian month is
    // printed.
    p->set(UCAL_MONTH, pm - 1);
    p->set(UCAL_DATE, pd);
    p->set(UCAL_HOUR_OF_DAY, 12);
    // The instant in milliseconds carries the date from one calendar to the other; both run in
    // GMT, so the day can't shift.
    g->setTime(p->getTime(status), status);
    char b[16];
    snprintf(b, sizeof b, "%04d-%02d-%02d", g->get(UCAL_YEAR, status), g->get(UCAL_MONTH, status) + 1,
             g->get(UCAL_DATE, status));
    // The error text equals no date, so a failed conversion fails the comparison that uses it.
    return U_SUCCESS(status) ? b : "icu error";
}

int IcuPersianMonthDays(int py, int pm) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> p(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale("@calendar=persian"), status));
    p->clear();
    p->set(UCAL_EXTENDED_YEAR, py);
    p->set(UCAL_MONTH, pm - 1);
    // Day 1 exists in every month, so the maximum is asked of the month meant: 30 for 1403/12, a
    // leap year, and 29 for 1404/12.
    p->set(UCAL_DATE, 1);
    return p->getActualMaximum(UCAL_DATE, status);
}

TEST(RemoteSearchPersian, MonthSpansAndMarksAgreeWithIcu) {
    // The days cover 31-day and 30-day months, the last day of a leap year, a 29-day month 12, and
    // 1405/10/11, which falls on 2027-01-01.
    const Day months[] = {{1405, 1, 15}, {1405, 6, 31}, {1405, 7, 1}, {1403, 12, 30}, {1404, 12, 10}, {1405, 10, 11}};
    for (const Day& m : months) {
        DateRules r = Rules(m, false, &kUtc, true);
        Stamp from, to;
        MonthSpan(r, &from, &to);
        const std::string name = std::to_string(m.year) + "/" + std::to_string(m.month);
        EXPECT_EQ(Str(from).substr(0, 10), IcuGregorianOf(m.year, m.month, 1)) << name;
        EXPECT_EQ(Str(to).substr(0, 10), IcuGregorianOf(m.year, m.month, IcuPersianMonthDays(m.year, m.month))) << name;
        EXPECT_EQ(Str(to).substr(11), "23:59:59") << name;
        // A recording on the Gregorian date of the chosen Persian day marks that
        // day and fills the row with the Persian date.
        DaySpan(r, &from, &to);
        EXPECT_EQ(Str(from).substr(0, 10), IcuGregorianOf(m.year, m.month, m.day)) << name;
        bool marks[31] = {};
        Stamp s, e;
        Stamp rec = from;
        rec.hour = 7;
        Stamp recEnd = rec;
        recEnd.hour = 8;
        ASSERT_TRUE(PlaceFindFileRecord(r, rec, recEnd, marks, &s, &e)) << name;
        EXPECT_EQ(Marked(marks), std::to_string(m.day)) << name;
        // Packs each date into one number, so year, month and day are compared at once: 1405/6/31
        // becomes 14050631.
        EXPECT_EQ(s.year * 10000 + s.month * 100 + s.day, m.year * 10000 + m.month * 100 + m.day) << name;
        FilePlace p = PlaceFile(r, rec, recEnd);
        // The mark is a zero-based index, so day 15 gives 14.
        EXPECT_EQ(p.mark, m.day - 1) << name;
        EXPECT_TRUE(p.inRow) << name;
    }
}

}  // namespace
