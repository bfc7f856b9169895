// The Windows build against the system: time-zone conversions on explicit
// zones and the system's code page 936 against the built-in tables.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "test_text.h"
#include "vistrel/date_time_win.h"
#include "vistrel/text_convert.h"
#include "zone_cases.h"

namespace {

using namespace vistrel;

// Passing the zone explicitly makes the result independent of the zone the machine is set to.
TEST(ZoneSystem, CasesAgreeWithTheSystemConversions) {
    for (const ZoneCase& c : kZoneCases) {
        TIME_ZONE_INFORMATION tzi = ToTimeZoneInformation(c.zone);
        PackedDateTime t = c.local;
        PackedTimeLocalToUtc(&t, tzi);
        EXPECT_EQ(Text(t), Text(c.utc)) << c.ianaName << " local " << Text(c.local);
        t = c.utc;
        PackedTimeUtcToLocal(&t, tzi);
        EXPECT_EQ(Text(t), Text(c.local)) << c.ianaName << " utc " << Text(c.utc);
    }
}

// The machine's zone is unknown, so no UTC value can be expected here; only the return to the
// starting time is checked.
TEST(ZoneSystem, CurrentZoneRoundTrip) {
    PackedDateTime t = P(2014, 1, 15, 12, 30, 45), back = t;
    PackedTimeLocalToUtc(&back);
    PackedTimeUtcToLocal(&back);
    EXPECT_EQ(Text(back), Text(t));
}

// Best-fit mapping is off, so a character without an exact counterpart gives the system's default
// character and not a lookalike, which would show up as a false difference.
std::string SystemEncode(wchar_t c) {
    char out[8];
    int n = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, &c, 1, out, sizeof out, nullptr, nullptr);
    return std::string(out, n > 0 ? size_t(n) : 0);
}

// Eight wide characters are plenty for the two bytes passed in; a failed call returns 0 and gives
// an empty string.
std::wstring SystemDecode(const std::string& bytes) {
    wchar_t out[8];
    int n = MultiByteToWideChar(936, 0, bytes.data(), int(bytes.size()), out, 8);
    return std::wstring(out, n > 0 ? size_t(n) : 0);
}

bool IsPrivateUse(unsigned c) { return c >= 0xE000 && c <= 0xF8FF; }

// The system's code page and the tables agree on every character, except the
// system's private-use mappings (user-defined areas), which the C library's
// code page leaves out; those are counted.
TEST(Cp936System, TablesAgreeWithTheSystem) {
    int privateUse = 0, other = 0;
    // ASCII is left out; the comparison starts at the first code above it.
    for (unsigned c = 0x80; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string sys = SystemEncode(wchar_t(c));
        std::string table = cp936::Encode(std::wstring(1, wchar_t(c)));
        if (sys == table) continue;
        if (IsPrivateUse(c)) {
            ++privateUse;
        } else if (other++ < 20) {
            ADD_FAILURE() << std::hex << "U+" << c << " system " << ::testing::PrintToString(sys) << " table "
                          << ::testing::PrintToString(table);
        }
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            // 0x7F is not a trail byte in this code page.
            if (trail == 0x7F) continue;
            std::string pair{char(lead), char(trail)};
            std::wstring sys = SystemDecode(pair), table = cp936::Decode(pair);
            if (sys == table) continue;
            // Tolerated only in this exact form: the system gives one private-use character and
            // the table gives a question mark.
            if (sys.size() == 1 && IsPrivateUse(unsigned(sys[0])) && table == L"?") continue;
            // The counter carries on from the encoding loop, so differences found there use up
            // part of this limit of 40.
            if (other++ < 40)
                ADD_FAILURE() << std::hex << lead << ' ' << trail << " system U+" << unsigned(sys[0]) << " table U+"
                              << unsigned(table[0]);
        }
    std::printf("code page 936: %d private-use characters only the system maps, %d other differences\n", privateUse,
                other);
    EXPECT_EQ(other, 0);
}

// UTF-8 goes through the portable codec; on well-formed text it is the system's.
TEST(Utf8System, PortableCodecAgreesWithTheSystem) {
    std::wstring all;
    for (const GoldenCp936& g : kGoldenCp936) all += W(g.wide);
    // Every seventh code is a sample across the plane. Lone surrogates are skipped because they
    // are not well-formed and could not come back unchanged.
    for (unsigned c = 0x20; c < 0x10000; c += 7)
        if (c < 0xD800 || c > 0xDFFF) all.push_back(wchar_t(c));
    // These need surrogate pairs in 16-bit wide characters and four bytes in UTF-8; they include
    // the first and the last code point above the basic plane.
    all += W(U"\U00010000\U0001F600\U0010FFFF");
    // The first call only measures. With an explicit length no terminator is counted, so the
    // string has exactly the size of the text.
    int n = WideCharToMultiByte(CP_UTF8, 0, all.data(), int(all.size()), nullptr, 0, nullptr, nullptr);
    std::string sys(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, all.data(), int(all.size()), &sys[0], n, nullptr, nullptr);
    EXPECT_EQ(WideToUtf8(all), sys);
    EXPECT_EQ(Utf8ToWide(sys), all);
}

}  // namespace
