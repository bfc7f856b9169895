/*
 * Checks the lookup tables behind the remote settings pages and the validators for typed input.
 * The table tests walk whole tables and compare entries with each other, so a number used twice or
 * a page left out of the tree fails without being listed by hand. The validator tests run rows of
 * sample text against an expected result, with many rows placed just inside or just outside a
 * limit.
 */
#include "zrremote/page_services.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vistrel/devcfg/classic_records.h"
#include "vistrel/devcfg/remote_records.h"

using namespace zrremote;
using namespace vistrel::devcfg;

TEST(RemoteCommands, SetNumbersFollowTheRuleExceptTheListedOnes) {
    // Get and set numbers share one set, so a set number that equals some other command's get
    // number also fails.
    std::set<int> numbers;
    for (const RemoteCommand& c : kRemoteCommands) {
        // These three have set numbers outside the rule, pinned one by one below; 180 is set with
        // 279, for example, and 280 belongs to no command.
        bool exception = c.get == 180 || c.get == 195 || c.get == 197;
        bool readOnly = c.get == 158 || c.get == 196;
        if (readOnly) {
            EXPECT_EQ(c.set, kRemoteReadOnly) << c.name;
        } else if (!exception) {
            EXPECT_EQ(c.set, RemoteRuleSet(c.get)) << c.name;
        }
        EXPECT_TRUE(numbers.insert(c.get).second) << c.name;
        // The read-only marker is shared by several entries, so it must not be counted as a number
        // or looked up.
        if (c.set != kRemoteReadOnly) {
            EXPECT_TRUE(numbers.insert(c.set).second) << c.name;
        }
        // Addresses are compared: a lookup by either number has to return the table entry itself,
        // not an equal copy.
        EXPECT_EQ(FindRemoteCommand(c.get), &c);
        if (c.set != kRemoteReadOnly) {
            EXPECT_EQ(FindRemoteCommand(c.set), &c);
        }
    }
    EXPECT_EQ(FindRemoteCommand(180)->set, 279);
    EXPECT_EQ(FindRemoteCommand(195)->set, 293);
    EXPECT_EQ(FindRemoteCommand(197)->set, 295);
    EXPECT_EQ(FindRemoteCommand(280), nullptr);
    EXPECT_EQ(FindRemoteCommand(258), nullptr);  // 158 is only read
    // The table size must equal the size of the record struct, so changing a struct without its
    // entry fails here.
    EXPECT_EQ(FindRemoteCommand(101)->size, sizeof(RemoteDeviceCfg));
    EXPECT_EQ(FindRemoteCommand(115)->size, sizeof(DstCfg));
    EXPECT_EQ(FindRemoteCommand(105)->size, sizeof(RecordCfg));
    EXPECT_EQ(FindRemoteCommand(142)->size, sizeof(DdnsCfg));
    EXPECT_EQ(FindRemoteCommand(158)->size, sizeof(RemoteDiskCfg));
    EXPECT_EQ(FindRemoteCommand(302)->size, sizeof(RemoteUserCfg));
}

TEST(RemoteCommands, ChannelArgumentsByScope) {
    // First channel 1, four channels: the second item reads channel 2.
    EXPECT_EQ(RemoteChannelArg(RemoteScope::Channel, 1, 1), 2);
    // Channel scope adds the item index to the first channel: 33 + 0 = 33. Alarm scopes pass the
    // index alone, so 33 with index 2 gives 2, and Device scope gives 0 whatever the other
    // arguments are.
    EXPECT_EQ(RemoteChannelArg(RemoteScope::Channel, 33, 0), 33);
    EXPECT_EQ(RemoteChannelArg(RemoteScope::AlarmIn, 33, 2), 2);
    EXPECT_EQ(RemoteChannelArg(RemoteScope::AlarmOut, 1, 0), 0);
    EXPECT_EQ(RemoteChannelArg(RemoteScope::Device, 5, 3), 0);
}

TEST(PageTable, TreeGroupsLeavesAndTheirPages) {
    std::set<int> seen;
    for (int g = 0; g < kGroupCount; ++g) {
        const PageGroup& group = kGroups[g];
        EXPECT_EQ(group.number, g + 1);
        for (int i = 0; i < group.leafCount; ++i) {
            // A group covers a run of kTreeLeaves, and each leaf there is an index into kPages.
            // The page number is ten times the group plus the leaf's place from 1, so page 13 is
            // the third leaf of group 1.
            const PageEntry& p = kPages[kTreeLeaves[group.firstLeaf + i]];
            EXPECT_EQ(p.number / 10, group.number) << p.number;
            EXPECT_EQ(p.number % 10, i + 1) << p.number;
            seen.insert(p.number);
        }
    }
    // As many distinct numbers as there are pages means that the tree reaches every page.
    EXPECT_EQ(seen.size(), size_t(kPageCount));
    EXPECT_EQ(kPages[0].number, kFirstPage);
    EXPECT_EQ(kPages[0].templateId, 129);
    struct Case {
        intptr_t data;
        int page;
    };
    // A group number opens the group's first page, so 2 gives 21, and a page number gives itself.
    // Values matching neither, such as 14 or 71, give 0.
    const Case cases[] = {{1, 11}, {2, 21}, {3, 31}, {6, 61}, {13, 13}, {27, 27},
                          {0, 0},  {7, 0},  {14, 0}, {-1, 0}, {71, 0}};
    for (const Case& c : cases) EXPECT_EQ(PageForItemData(c.data), c.page) << c.data;
}

TEST(Checks, LeadingNumber) {
    struct Case {
        const char* text;
        long long value;
    };
    // Leading blanks and a sign are accepted, and reading stops at the first other character.
    // Without digits the result is 0, and a number too large stays at the long long maximum
    // instead of wrapping.
    const Case cases[] = {{"255", 255},
                          {"abc", 0},
                          {"", 0},
                          {"-1", -1},
                          {" 12x", 12},
                          {"+7", 7},
                          {"99999999999999999999999", 9223372036854775807LL}};
    for (const Case& c : cases) EXPECT_EQ(LeadingNumber(std::string_view(c.text)), c.value) << c.text;
}

TEST(Checks, IPv4) {
    struct Case {
        const char* text;
        int valid;
    };
    // Empty text passes here although CheckNet refuses an empty IP, so a caller that requires an
    // address must test for that itself. Length counts apart from value: leading zeros are fine up
    // to 19 characters, and one more zero is refused.
    const Case cases[] = {
        {"192.168.1.10", 1},
        {"0.0.0.0", 1},
        {"255.255.255.255", 1},
        {"", 1},
        {"192.168.1", 0},      // three numbers, two dots
        {"192.168.1.256", 0},  // fourth number 256
        {"192.168.a.1", 0},    // a letter
        {"x192.168.1.1", 0},
        {"192.168.001.0010000", 0},  // 20 characters
        {"1.1.1.00000000000001", 0},
        {"1.1.1.0000000000001", 1},      // 19 characters
        {"1.2.3.99999999999999999", 0},  // 17 digits: no overflow, too large
        {"1..2.3", 0},                   // a number not reached
        {"1.2.3.", 0},
        {"1.2.3.4.", 0},     // four dots
        {" 1. 2. 3. 4", 1},  // blanks before numbers, as the scan takes them
        {"1 .2.3.4", 0},     // the scan stops at the blank
        {"-1.2.3.4", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidIPv4(c.text), c.valid) << '"' << c.text << '"';
}

TEST(Checks, Email) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The part after the dot must have two to four characters, so "ef" and "efgh" pass while "e"
    // and "efghi" fail. Control characters and bytes outside ASCII are refused even when the shape
    // is right.
    const Case cases[] = {
        {"ab@cd.efg", true},   {"ab@cd.efghi", false},                       // five after the dot
        {"ab@cd.e", false},                                                  // one after the dot
        {"ab@cd.ef", true},    {"ab@cd.efgh", true},    {"@cd.efg", false},  // at sign first
        {"a@b@cd.efg", false}, {"ab @cd.efg", false},                        // a space
        {"ab@cd.efg ", false}, {"ab@.efg", false},                           // dot right after the at sign
        {"ab.cd@ef", false},                                                 // no dot after the at sign
        {"", false},           {"ab@cd.ef\x7f", false}, {"ab@c\xc3\xa9.efg", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidEmail(c.text), c.valid) << '"' << c.text << '"';
    // 55 letters plus 8 characters make 63. The added "h" gives the ending "efgh", which is still
    // allowed, so only the total length decides the two results.
    std::string longest = std::string(55, 'a') + "@bcd.efg";  // 63
    EXPECT_TRUE(IsValidEmail(longest + "h")) << "64 characters";
    EXPECT_FALSE(IsValidEmail("a" + longest + "h")) << "65 characters";
}

namespace {

PeriodTexts Periods(std::initializer_list<std::array<const wchar_t*, 4>> periods) {
    PeriodTexts t;
    for (auto& e : t) e = L"0";
    size_t k = 0;
    for (const auto& p : periods) {
        // Period k takes texts 4k to 4k + 3: start hour, start minute, end hour, end minute. An
        // empty period holds null pointers, which must become "0" because a std::wstring cannot be
        // built from null. The caller must not pass more periods than the array holds.
        for (size_t f = 0; f < 4; ++f) t[4 * k + f] = p[f] ? p[f] : L"0";  // {} is an empty period
        ++k;
    }
    return t;
}

}  // namespace

TEST(Checks, SchedulePeriods) {
    // Messages are compared exactly, including the blank at the end of the hour and minute texts.
    const wchar_t* const kHour = L"Hour between 0 - 24 ";
    const wchar_t* const kMinute = L"Minute between 0 - 60 ";
    const wchar_t* const kOver = L"Fortify time can not be more than 24:00";
    const wchar_t* const kOrder = L"Fortify start time can not be larger than the record to stop time";
    const wchar_t* const kRepeat = L"time can not be repeated";
    struct Case {
        const char* name;
        PeriodTexts edits;
        const wchar_t* message;
    };
    // Minute 60 is allowed, so 23:60 equals 24:00 and passes, while 24:30 is over. Both hours are
    // checked before the minutes, so end hour 25 is reported ahead of minute 61. Periods may
    // touch, as 8 to 12 and 12 to 14 do, but 10 to 14 overlaps 8 to 12 and is refused; two
    // identical periods are accepted.
    const Case cases[] = {
        {"all empty", Periods({}), nullptr},
        {"whole day", Periods({{L"0", L"0", L"24", L"0"}}), nullptr},
        {"touching", Periods({{L"8", L"0", L"12", L"0"}, {L"12", L"0", L"14", L"0"}}), nullptr},
        {"overlap", Periods({{L"8", L"0", L"12", L"0"}, {L"10", L"0", L"14", L"0"}}), kRepeat},
        {"inside", Periods({{L"8", L"0", L"12", L"0"}, {L"9", L"0", L"10", L"0"}}), kRepeat},
        {"backwards", Periods({{L"8", L"0", L"7", L"0"}}), kOrder},
        {"hour 25", Periods({{L"25", L"0", L"26", L"0"}}), kHour},
        {"end hour 25 after a bad minute", Periods({{L"1", L"61", L"25", L"0"}}), kHour},
        {"24:30", Periods({{L"0", L"0", L"24", L"30"}}), kOver},
        {"23:60", Periods({{L"23", L"0", L"23", L"60"}}), nullptr},
        {"minute 61", Periods({{L"1", L"0", L"2", L"61"}}), kMinute},
        {"minute 60", Periods({{L"1", L"60", L"2", L"0"}}), nullptr},
        {"negative hour", Periods({{L"-1", L"0", L"2", L"0"}}), kHour},
        {"letters count as 0", Periods({{L"ab", L"cd", L"1", L"0"}}), nullptr},
        {"same start and end", Periods({{L"5", L"0", L"5", L"0"}, {L"5", L"0", L"5", L"0"}}), nullptr},
        {"a period equal to another", Periods({{L"5", L"0", L"6", L"0"}, {L"5", L"0", L"6", L"0"}}), nullptr},
        {"last period checked", Periods({{L"1", L"0", L"2", L"0"}, {}, {}, {}, {}, {}, {}, {L"3", L"0", L"2", L"0"}}),
         kOrder},
        {"huge number", Periods({{L"99999999999999999999", L"0", L"1", L"0"}}), kHour},
    };
    for (const Case& c : cases) {
        const wchar_t* got = CheckSchedulePeriods(c.edits);
        if (!c.message) {
            EXPECT_EQ(got, nullptr) << c.name;
        } else {
            // ASSERT leaves the test on null, before the next line would build a std::wstring from
            // it.
            ASSERT_NE(got, nullptr) << c.name;
            EXPECT_EQ(std::wstring(got), std::wstring(c.message)) << c.name;
        }
    }
}
