/*
 * Checks the packed date and time record: its byte layout, conversion between local time and UTC,
 * day normalising and the current date. The converters change the record in place and leave one
 * that is not a real date as it was, while normalising turns an out-of-range day into a real date.
 * The zone is passed in by most tests, and the current time and calendar come from an environment
 * installed for a scope, so expected values can be written out.
 */
#include "vistrel/date_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "vistrel/helper_env.h"
#include "test_env.h"
#include "zone_cases.h"

namespace {

using namespace vistrel;

TEST(PackedDateTime, LayoutIsTheDeviceLibrarys) {
    PackedDateTime t = P(2014, 5, 1, 0, 10, 20);
    unsigned char bytes[8];
    std::memcpy(bytes, &t, 8);
    // Second, minute, hour, the reserved byte, day and month take a byte each; the year follows
    // low byte first, 2014 = 0x07DE.
    const unsigned char want[8] = {20, 10, 0, 0, 1, 5, 0xDE, 0x07};
    EXPECT_EQ(0, std::memcmp(bytes, want, 8));
}

TEST(PackedDateTime, ZoneCasesBothWays) {
    for (const ZoneCase& c : kZoneCases) {
        PackedDateTime t = c.local;
        t.reserved = 0xA5;
        // The result is returned as well as stored in place, and both must agree; the reserved
        // byte has to come through both directions.
        PackedDateTime r = PackedTimeLocalToUtc(&t, c.zone);
        EXPECT_EQ(Text(t), Text(c.utc)) << c.ianaName << " local " << Text(c.local);
        EXPECT_EQ(Text(r), Text(t));
        EXPECT_EQ(t.reserved, 0xA5) << "byte 3 is not the client's";
        t = c.utc;
        PackedTimeUtcToLocal(&t, c.zone);
        EXPECT_EQ(Text(t), Text(c.local)) << c.ianaName << " utc " << Text(c.utc);
    }
}

// The bias in force at the date converted, not today's.
TEST(PackedDateTime, DaylightBiasOnlyInsideTheDaylightPeriod) {
    PackedDateTime winter = P(2014, 1, 15, 12, 0, 0), summer = P(2014, 7, 15, 12, 0, 0);
    PackedTimeLocalToUtc(&winter, kBerlin);
    PackedTimeLocalToUtc(&summer, kBerlin);
    // Berlin is one hour ahead of UTC in January and two in July, so the same noon becomes 11 and
    // 10.
    EXPECT_EQ(winter.hour, 11);
    EXPECT_EQ(summer.hour, 10);
}

TEST(PackedDateTime, NotARealDateIsLeftAlone) {
    for (PackedDateTime bad : {PackedDateTime{}, P(2013, 2, 29, 1, 0, 0), P(2013, 13, 1, 0, 0, 0),
                               P(2013, 1, 0, 0, 0, 0), P(2013, 1, 1, 24, 0, 0), P(2013, 1, 1, 0, 60, 0)}) {
        PackedDateTime t = bad;
        PackedTimeLocalToUtc(&t, kShanghai);
        EXPECT_EQ(Text(t), Text(bad));
        PackedTimeUtcToLocal(&t, kShanghai);
        EXPECT_EQ(Text(t), Text(bad));
        // The call without a zone must refuse the same dates.
        PackedTimeLocalToUtc(&t);
        EXPECT_EQ(Text(t), Text(bad));
    }
}

TEST(PackedDateTime, OutOfRangeDaysRollIntoTheNeighbouringMonths) {
    struct Case {
        PackedDateTime in, out;
    };
    const Case cases[] = {
        {P(2013, 3, 0, 1, 2, 3), P(2013, 2, 28, 1, 2, 3)},
        {P(2012, 3, 0, 0, 0, 0), P(2012, 2, 29, 0, 0, 0)},
        {P(2013, 1, 0, 0, 0, 0), P(2012, 12, 31, 0, 0, 0)},
        {P(2013, 5, 0, 0, 0, 0), P(2013, 4, 30, 0, 0, 0)},
        {P(2013, 12, 32, 0, 0, 0), P(2014, 1, 1, 0, 0, 0)},
        {P(2013, 2, 29, 0, 0, 0), P(2013, 3, 1, 0, 0, 0)},
        {P(2012, 2, 29, 0, 0, 0), P(2012, 2, 29, 0, 0, 0)},
        {P(2013, 4, 31, 0, 0, 0), P(2013, 5, 1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        PackedDateTime t = c.in;
        // Day 0 means the last day of the month before, across a year's start too, and a day past
        // the end carries into the next month. The converters above reject such days, so a caller
        // has to normalise first. A date that is already real also returns 1.
        EXPECT_EQ(NormalizePackedDate(&t), 1);
        EXPECT_EQ(Text(t), Text(c.out)) << Text(c.in);
    }
}

TEST(PackedDateTime, GregorianLeapYears) {
    EXPECT_TRUE(IsLeapYearGregorian(2000));
    EXPECT_TRUE(IsLeapYearGregorian(2012));
    EXPECT_FALSE(IsLeapYearGregorian(1900));
    EXPECT_FALSE(IsLeapYearGregorian(2013));
}

TEST(CurrentDateParts, GregorianOrPersian) {
    const std::time_t noon = 1395403200;  // 21 March 2014 12:00 UTC: that date in every zone
    int y, mo, d, h, mi, s;
    {
        FixedEnv env(noon, false);
        // Declared after env, so it is destroyed first and env outlives its use. The inner blocks
        // end one environment before the next is installed.
        ScopedEnv scope(&env);
        GetCurrentDateParts(&y, &mo, &d, &h, &mi, &s);
        EXPECT_EQ(y * 10000 + mo * 100 + d, 20140321);
        // The hour and minute depend on the machine's zone, so just their ranges are checked.
        EXPECT_TRUE(h >= 0 && h < 24 && mi >= 0 && mi < 60);
        EXPECT_EQ(s, 0);
    }
    {
        FixedEnv env(noon, true);
        ScopedEnv scope(&env);
        GetCurrentDateParts(&y, &mo, &d, &h, &mi, &s);
        EXPECT_EQ(y * 10000 + mo * 100 + d, 13930101);
    }
    {
        // A time the C library cannot convert: past its range where time_t has 64 bits;
        // where it has 32 (i686 Windows), every value is a date and it refuses negative ones.
        const std::time_t unconvertible =
            sizeof(std::time_t) == 4 ? std::time_t(-1) : std::numeric_limits<std::time_t>::max();
        FixedEnv env(unconvertible, false);
        ScopedEnv scope(&env);
        GetCurrentDateParts(&y, &mo, &d, &h, &mi, &s);
        EXPECT_EQ(y + mo + d, 0);
        // Failure gives -1 for the time parts, since 0:00:00 would look like midnight; the date
        // parts are zero.
        EXPECT_EQ(h, -1);
        EXPECT_EQ(mi, -1);
        EXPECT_EQ(s, -1);
    }
}

}  // namespace
