// The helpers against outside oracles: ICU's Persian calendar, iconv's code
// page 936 and the system's time-zone database.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "vistrel/calendar.h"
#include "vistrel/date_time.h"
#include "vistrel/record_files.h"
#include "vistrel/text_convert.h"
#include "test_env.h"
#include "zone_cases.h"

namespace {

using namespace vistrel;

// Day number 0 is 4713 BC; 1 January 1970 is 2440587.
constexpr int64_t kUnixEpochDay = 2440587;

// Each day is converted both ways: the day number must give ICU's year, month and day, and ICU's
// date must give the same day number back.
TEST(PersianOracle, AgreesWithIcuOver1369To1470) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale("@calendar=persian"), status));
    ASSERT_TRUE(U_SUCCESS(status));
    // The range is half open: it ends before the first day of 1471, so the last day tested is the
    // final day of 1470.
    int64_t first = PersianToJulianDay(1369, 1, 1), last = PersianToJulianDay(1471, 1, 1);
    for (int64_t n = first; n < last; ++n) {
        // ICU wants milliseconds since 1970. The added 43200000 is half a day, so the calendar is
        // asked about noon: day 2440588 becomes 129600000, noon on 2 January 1970 in GMT.
        cal->setTime(UDate(double(n - kUnixEpochDay) * 86400000.0 + 43200000.0), status);
        // ICU counts months from 0 and the helpers from 1, hence the added 1.
        int iy = cal->get(UCAL_EXTENDED_YEAR, status), im = cal->get(UCAL_MONTH, status) + 1,
            id = cal->get(UCAL_DATE, status);
        ASSERT_TRUE(U_SUCCESS(status));
        int y, m, d;
        JulianDayToPersian(n, &y, &m, &d, nullptr);
        // Packing the date into one number, such as 13690101, compares all three fields at once
        // and prints readably on failure.
        ASSERT_EQ(y * 10000 + m * 100 + d, iy * 10000 + im * 100 + id) << "day " << n;
        ASSERT_EQ(PersianToJulianDay(iy, im, id), n);
    }
    for (int y = 1369; y <= 1470; ++y) {
        // Fields left from the day loop would otherwise mix with the ones set here.
        cal->clear();
        cal->set(UCAL_EXTENDED_YEAR, y);
        // Month 11 is the twelfth month in ICU's count; its length of 29 or 30 days decides
        // whether the year is a leap year.
        cal->set(UCAL_MONTH, 11);
        cal->set(UCAL_DATE, 1);
        EXPECT_EQ(PersianMonthDays(12, y), cal->getActualMaximum(UCAL_DATE, status)) << y;
        EXPECT_EQ(IsPersianLeapYear(y), PersianMonthDays(12, y) == 30) << y;
    }
}

// Converts the whole input in one call. The flag is true only if iconv reports no error and no
// irreversible conversion and has used up every input byte.
std::string Iconv(const char* to, const char* from, const std::string& in, bool* ok) {
    iconv_t cd = iconv_open(to, from);
    // Four bytes per input byte plus 8 is ample here: a byte pair gets 16 bytes, and even two
    // UTF-32 characters need only 8.
    std::string out(in.size() * 4 + 8, '\0');
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size(), ol = out.size();
    char* op = &out[0];
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    *ok = r == 0 && il == 0;
    // iconv lowers ol by what it writes, so the difference is the output length.
    out.resize(out.size() - ol);
    return out;
}

// Every character of the Basic Multilingual Plane and every byte pair, as iconv has them.
TEST(Cp936Oracle, TablesAgreeWithIconv) {
    int encodable = 0;
    for (char32_t c = 1; c < 0x10000; ++c) {
        // Surrogates are not characters and have no valid UTF-32 form.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // The raw bytes of the char32_t serve as UTF-32LE, which relies on a little-endian host.
        std::string in(reinterpret_cast<const char*>(&c), 4);
        bool ok;
        std::string want = Iconv("CP936", "UTF-32LE", in, &ok);
        unsigned char b[2];
        int n = cp936::EncodeChar(c, b);
        if (!ok) {
            // What iconv cannot encode exactly must give a length of 0 from EncodeChar.
            ASSERT_EQ(n, 0) << std::hex << unsigned(c);
            continue;
        }
        ++encodable;
        ASSERT_EQ(std::string(reinterpret_cast<char*>(b), size_t(n)), want) << std::hex << unsigned(c);
    }
    // If iconv refused everything, the loop would compare only refusals; this floor makes sure
    // real mappings were checked.
    EXPECT_GT(encodable, 21000);
    for (int lead = 0x80; lead <= 0xFF; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            std::string in{char(lead), char(trail)};
            bool ok;
            std::string want = Iconv("UTF-32LE", "CP936", in, &ok);
            std::wstring got = cp936::Decode(in);
            // Pairs that iconv refuses or reads as more than one character are not compared.
            if (ok && want.size() == 4) {
                char32_t c;
                memcpy(&c, want.data(), 4);
                ASSERT_EQ(got, std::wstring(1, wchar_t(c))) << std::hex << lead << ' ' << trail;
            }
        }
}

// Switches the time zone of the whole process for one scope and puts the former setting back at
// the end.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        // The text is copied because setenv may invalidate the pointer that getenv returned.
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        // A variable that was absent before is removed again instead of being set to some value.
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    std::string old_;
};

// The shared table of zone cases holds for the system's time-zone database too.
TEST(ZoneOracle, CasesAgreeWithTheTimeZoneDatabase) {
    for (const ZoneCase& c : kZoneCases) {
        ScopedTz tz(c.ianaName);
        // The conversions work in place, so each direction starts from a fresh copy of the table's
        // value.
        PackedDateTime t = c.local;
        PackedTimeLocalToUtc(&t);
        EXPECT_EQ(Text(t), Text(c.utc)) << c.ianaName << " local " << Text(c.local);
        t = c.utc;
        PackedTimeUtcToLocal(&t);
        EXPECT_EQ(Text(t), Text(c.local)) << c.ianaName << " utc " << Text(c.utc);
    }
}

// Writers name files by the Persian date under the Persia setting; local
// pictures keep the Gregorian date.
TEST(PersianOracle, RecordNamesTakeIcusPersianDate) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale("@calendar=persian"), status));
    ASSERT_TRUE(U_SUCCESS(status));
    // The dates lie around the Persian new year: 21 March 2014 opens 1393, while 20 March 2017 and
    // 20 March 2025 are still day 30 of the last month of a leap year.
    const int dates[][3] = {{2014, 3, 1}, {2014, 3, 21}, {2017, 3, 20}, {2025, 3, 20}, {2025, 12, 31}};
    for (const auto& d : dates) {
        std::tm tm{};
        tm.tm_year = d[0] - 1900;
        tm.tm_mon = d[1] - 1;
        tm.tm_mday = d[2];
        tm.tm_hour = 10;
        tm.tm_min = 15;
        // A negative value lets mktime work out whether daylight saving applies.
        tm.tm_isdst = -1;
        FixedEnv env(std::mktime(&tm), true);
        ScopedEnv scope(&env);
        const int64_t day = GregorianToJulianDay(d[0], d[1], d[2]);
        cal->setTime(UDate(double(day - kUnixEpochDay) * 86400000.0 + 43200000.0), status);
        const FileTime icu{cal->get(UCAL_EXTENDED_YEAR, status), cal->get(UCAL_MONTH, status) + 1,
                           cal->get(UCAL_DATE, status), 10, 15, 0};
        ASSERT_TRUE(U_SUCCESS(status));
        EXPECT_EQ(LiveRecordFileName(1, WritingTime(), 2), LiveRecordFileName(1, icu, 2)) << d[0] << "-" << d[1];
        EXPECT_EQ(LocalPictureFileName(0, 1, LocalPictureTime()),
                  LocalPictureFileName(0, 1, {d[0], d[1], d[2], 10, 15, 0}));
    }
}

}  // namespace
