/*
 * Pins the text of event log lines, from single columns to the final bytes. ComposeLine joins an
 * Entry's fields for one kind of log, and EncodeLine turns the result into code page bytes that
 * end in CR LF. Control characters are replaced during encoding, so a break inside a field comes
 * out as question marks instead of a new line.
 */
#include "event_log_line.h"

#include <gtest/gtest.h>

using namespace vistrel::eventlog;

TEST(EventLogLine, ColumnsFromDeviceAndChannel) {
    EXPECT_EQ(AddressText(0, L"192.0.2.7", L"UID1"), L"192.0.2.7");
    EXPECT_EQ(AddressText(1, L"192.0.2.7", L"UID1"), L"UID1");
    // Zero picks the address; the nonzero values tried here, 1 and 5, pick the id.
    EXPECT_EQ(AddressText(5, L"192.0.2.7", L"UID1"), L"UID1");
    // Channels are zero-based going in and one-based in the text, so 15 reads as 16.
    EXPECT_EQ(ChannelText(0), L"1");
    EXPECT_EQ(ChannelText(15), L"16");
    EXPECT_EQ(TimeText(2026, 3, 4, 5, 6, 7), L"2026-03-04 05:06:07");
    EXPECT_EQ(DayFileName(1404, 1, 9), L"1404-01-09.log");
    EXPECT_EQ(KindFolder(kAlarm), L"\\AlarmLog\\");
    EXPECT_EQ(KindFolder(kOperation), L"\\OperatingLog\\");
    EXPECT_EQ(KindFolder(2), L"");
}

TEST(EventLogLine, LinesJoinWithFourSpaces) {
    Entry e{L"Hall", L"Gate", L"192.0.2.7", L"2", L"", L"2026-12-14 10:00:00", L"Login"};
    // The alarm line keeps a column for the empty fifth field, hence eight spaces before the date;
    // the operation line leaves that field out.
    EXPECT_EQ(ComposeLine(kAlarm, e), L"Hall    Gate    192.0.2.7    2        2026-12-14 10:00:00    Login");
    EXPECT_EQ(ComposeLine(kOperation, e), L"Hall    Gate    192.0.2.7    2    2026-12-14 10:00:00    Login");
    Entry bare{L"", L"", L"", L"", L"", L"T", L"x"};
    // Four empty fields still bring their four separators, so sixteen spaces stand before T.
    EXPECT_EQ(ComposeLine(kOperation, bare), L"                T    x");
    // A kind other than the two known ones gives an empty line, not a partial one.
    EXPECT_EQ(ComposeLine(-1, e), L"");
    EXPECT_EQ(ComposeLine(2, e), L"");
}

TEST(EventLogLine, BytesAreCodePage936WithCrLf) {
    EXPECT_EQ(EncodeLine(L"ab"), "ab\r\n");
    EXPECT_EQ(EncodeLine(L"\x4e2d\x6587"), "\xd6\xd0\xce\xc4\r\n");
    // Persian letters are not in the code page.
    EXPECT_EQ(EncodeLine(L"\x0641x"), "?x\r\n");
}

// A device or area name is the device's or the user's text: whatever it holds, the entry
// stays one line and its fields stay where they are.
TEST(EventLogLine, ControlCharactersCannotStartALine) {
    // The text is a wstring so that the NUL case can carry an explicit length. Literals are split
    // after a hex escape where the next letter would be read as another hex digit.
    struct Case {
        const char* name;
        std::wstring text;
        std::string bytes;
    } cases[] = {
        {"line feed", L"a\nb", "a?b\r\n"},
        {"carriage return", L"a\rb", "a?b\r\n"},
        {"a forged line",
         L"Gate\r\nHall    Gate    192.0.2.7    1    2026-12-14 10:00:00    Logout",
         "Gate??Hall    Gate    192.0.2.7    1    2026-12-14 10:00:00    Logout\r\n"},
        {"tab, escape, DEL", L"a\tb\x1b[2Jc\x7f", "a?b?[2Jc?\r\n"},
        {"next line, line and paragraph separators", L"a\x0085" L"b\x2028" L"c\x2029" L"d", "a?b?c?d\r\n"},
        {"NUL", std::wstring(L"a\0b", 3), "a?b\r\n"},
        {"Chinese beside a break", L"\x4e2d\n\x6587", "\xd6\xd0?\xce\xc4\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeLine(c.text), c.bytes) << c.name;
    Entry e{L"Hall\r\n", L"Gate\n", L"192.0.2.7", L"2", L"", L"2026-12-14 10:00:00", L"Login"};
    const std::string line = EncodeLine(ComposeLine(kOperation, e));
    // The first LF is also the last byte, so the breaks in the area and device names are gone.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(line.find('\r'), line.size() - 2) << line;
}
