/*
 * Checks how device records become page values and how edited values go back, for the video,
 * display, recording and disk pages. Abilities replies are built byte by byte and decoded into
 * lists; the video page then shows list positions instead of raw values and turns them back when
 * it is applied. Records are filled with a marker byte and compared whole before and after, so a
 * write to a byte the page does not own makes a test fail. A position of -1 means that no item
 * matches, and applying it keeps the stored value.
 */
#include "zrremote/channel_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace zrremote;
using namespace vistrel::devcfg;

namespace {

// The fill byte marks what a test did not set itself, so a stray write shows up in a comparison of
// all bytes. It suits plain records only, since memset writes over the object.
template <class R>
std::unique_ptr<R> Filled(uint8_t byte) {
    auto r = std::make_unique<R>();
    std::memset(r.get(), byte, sizeof(R));
    return r;
}

template <class R>
std::vector<uint8_t> Bytes(const R& r) {
    return vistrel::cfg::ToBytes(r);
}

// An abilities reply built entry by entry: (kind, items of value and name).
struct Fixture {
    // Zeroed at full size, so names are terminated without further work and items that were never
    // written read as value 0 with an empty name.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(sizeof(RemoteCompressionAbility), 0);
    uint32_t entries = 0;
    // A count other than the default is written as given, which lets a test claim more items than
    // it supplies.
    void Add(uint32_t kind, const std::vector<std::pair<uint32_t, const char*>>& items, uint32_t count = ~0u) {
        // Eight header bytes come first, with the entry count at offset 4. Within an entry the
        // kind is at 0, the item count at 36 and the items from 40, each 52 bytes: a 4-byte value
        // and a 48-byte name.
        size_t at = 8 + entries * sizeof(RemoteAbilityEntry);
        std::memcpy(&bytes[at], &kind, 4);
        uint32_t n = count == ~0u ? uint32_t(items.size()) : count;
        std::memcpy(&bytes[at + 36], &n, 4);
        for (size_t i = 0; i < items.size(); ++i) {
            std::memcpy(&bytes[at + 40 + i * 52], &items[i].first, 4);
            std::memcpy(&bytes[at + 44 + i * 52], items[i].second, std::strlen(items[i].second));
        }
        SetCount(++entries);
    }
    // Changes only the count in the reply, not the entries member, so a test can make the two
    // disagree.
    void SetCount(uint32_t n) { std::memcpy(&bytes[4], &n, 4); }
    Abilities Decode() const { return DecodeAbilities(bytes.data(), bytes.size()); }
};

std::vector<uint32_t> Values(const AbilityList& l) {
    std::vector<uint32_t> v;
    for (const auto& x : l) v.push_back(x.value);
    return v;
}

// The order of the items matters, because the views hold positions: frame rate 12 is position 1
// and the custom rate is position 2. Kinds 1 and 2 are the resolutions of the first and second
// stream.
Fixture Standard() {
    Fixture f;
    f.Add(0, {{0, "Main stream"}, {1, "Sub stream"}, {2, "Third stream"}});
    f.Add(1, {{16, "1080P"}, {19, "720P"}});
    f.Add(2, {{1, "CIF"}, {6, "QVGA"}});
    f.Add(4, {{25, "25"}, {12, "12"}, {6, "6"}});
    f.Add(5, {{0, "Variable"}, {1, "Constant"}});
    f.Add(6, {{2048 * 1024, "2048K"}, {512 * 1024, "512K"}, {kCustomRateItem, "Custom"}});
    return f;
}

}  // namespace

TEST(CustomBitRate, ScaledRaisedAndClamped) {
    // The number is raised to at least 32, multiplied by 1024 and marked with the top bit. Text
    // without a number ends at the same minimum, 32 * 1024 = 32768. 2097151 is the largest that
    // fits below the mark; 2097152 * 1024 is 2^31 and would run into it, so the result is clamped
    // to all ones.
    const struct {
        const wchar_t* text;
        uint32_t stored;
    } cases[] = {
        {L"20", 0x80000000u | 32768}, {L"512", 0x80000000u | 524288},
        {L"-5", 0x80000000u | 32768}, {L"abc", 0x80000000u | 32768},
        {L"32", 0x80000000u | 32768}, {L"9999999999", 0xFFFFFFFFu},
        {L"2097152", 0xFFFFFFFFu},    {L"2097151", 0x80000000u | (2097151u * 1024)},
    };
    for (const auto& c : cases) EXPECT_EQ(CustomBitRate(c.text), c.stored) << std::string(c.text, c.text + 4);
    EXPECT_EQ(CustomRateText(CustomBitRate(L"512")), L"512");
}

TEST(Abilities, ListsOfTheKindsTheLastEntryWinning) {
    Fixture f = Standard();
    f.Add(4, {{30, "30"}});  // a second frame-rate entry replaces the first
    // A kind without a list of its own is passed over and must not disturb the others.
    f.Add(9, {{7, "other"}});
    Abilities a = f.Decode();
    EXPECT_EQ(Values(a.streamTypes), (std::vector<uint32_t>{0, 1})) << "three stream types list two";
    EXPECT_EQ(a.streamTypes[1].name, L"Sub stream");
    EXPECT_EQ(Values(a.resolutions[0]), (std::vector<uint32_t>{16, 19}));
    EXPECT_EQ(Values(a.resolutions[1]), (std::vector<uint32_t>{1, 6}));
    EXPECT_EQ(Values(a.frameRates), (std::vector<uint32_t>{30}));
    EXPECT_EQ(Values(a.maxBitRates).back(), kCustomRateItem);
    EXPECT_TRUE(a.bitRateTypesPresent && a.maxBitRatesPresent && a.frameRatesPresent);
}

TEST(Abilities, HostileCountsAndNamesStayInTheReply) {
    Fixture f;
    f.Add(4, {{25, "25"}}, 100000);  // item count far past 256
    f.SetCount(13);                  // more entries than the reply holds
    // Here the bytes 0, 1 are the little-endian count 256. These entries hold no real items, yet
    // their zeros are still listed as 256 items.
    for (int e = 1; e < 12; ++e) {   // the entries past the first: kind 5, count 256 (zeros)
        size_t at = 8 + e * sizeof(RemoteAbilityEntry);
        f.bytes[at] = 5;
        f.bytes[at + 36] = 0, f.bytes[at + 37] = 1;
    }
    // The offset skips the header, the entry's first 40 bytes, item 0 and item 1's value. With all
    // 48 name bytes used, reading on to a terminator would run into item 2.
    std::memset(&f.bytes[8 + 40 + 52 + 4], 'x', 48);  // item 1's name without terminator
    Abilities a = f.Decode();
    ASSERT_EQ(a.frameRates.size(), 256u);
    EXPECT_EQ(a.frameRates[1].name, std::wstring(48, L'x'));
    EXPECT_EQ(a.bitRateTypes.size(), 256u);

    // A short reply: entries and items past its end are not read.
    Abilities cut = DecodeAbilities(f.bytes.data(), 8 + 40 + 52 * 3);
    // The length ends exactly after the third item, so it limits the list before the claimed count
    // does, and the second entry is out of reach.
    EXPECT_EQ(cut.frameRates.size(), 3u);
    EXPECT_FALSE(cut.bitRateTypesPresent);
    // Seven bytes are less than the header, so not even the entry count can be read.
    EXPECT_FALSE(DecodeAbilities(f.bytes.data(), 7).frameRatesPresent);
    EXPECT_FALSE(DecodeAbilities(nullptr, 0).frameRatesPresent);
}

TEST(VideoPage, ShowsTheBlockAndWritesOnlyWhatWasChosen) {
    Abilities a = Standard().Decode();
    auto r = Filled<RemoteCompressionCfg>(0xEE);
    // The second stream's settings are in block 3, not block 1, as StreamBlockIndex confirms
    // below.
    RemoteStreamBlock& b = r->streams[3];
    b.streamMode = 1, b.resolution = 6, b.bitRateType = 1, b.quality = 4, b.frameRate = 12;
    b.maxBitRate = CustomBitRate(L"512");
    b.videoFormat = 2, b.audioFormat = 1;
    EXPECT_EQ(StreamBlockIndex(0), 0);
    EXPECT_EQ(StreamBlockIndex(1), 3);
    EXPECT_EQ(StreamBlockIndex(2), -1);

    // Stored values become positions in the lists: resolution 6 is the second item of {1, 6}. The
    // top bit of the rate selects the custom item and fills the custom text, and a bit-rate type
    // other than 0 disables quality.
    StreamView v = ShowStream(b, a.resolutions[1], a);
    EXPECT_EQ(v.streamMode, 1);
    EXPECT_EQ(v.resolution, 1);
    EXPECT_EQ(v.frameRate, 1);
    EXPECT_EQ(v.bitRateType, 1);
    EXPECT_FALSE(v.qualityEnabled);
    EXPECT_EQ(v.quality, 4);
    EXPECT_TRUE(v.customEnabled);
    EXPECT_EQ(v.maxBitRate, 2);
    EXPECT_EQ(v.custom, L"512");

    // Unchanged controls write the block back as read.
    auto before = Bytes(*r);
    ApplyStream(b, v, a.resolutions[1], a);
    EXPECT_EQ(Bytes(*r), before);

    // A bit-rate type whose value is not 0 leaves the quality byte.
    v.quality = 0;
    // The custom item is still selected, so the text decides the rate, and 20 is raised to 32.
    v.custom = L"20";
    ApplyStream(b, v, a.resolutions[1], a);
    EXPECT_EQ(b.quality, 4);
    EXPECT_EQ(b.maxBitRate, 0x80000000u | 32768);
    // Type 0 lets the quality through, and a listed rate is stored as it is, without the top bit
    // and regardless of the custom text.
    v.bitRateType = 0;
    v.maxBitRate = 0;
    ApplyStream(b, v, a.resolutions[1], a);
    EXPECT_EQ(b.quality, 0);
    EXPECT_EQ(b.bitRateType, 0);
    EXPECT_EQ(b.maxBitRate, 2048u * 1024);
}

TEST(VideoPage, ValuesOutsideTheListsShowNothingAndStay) {
    Abilities a = Standard().Decode();
    auto r = Filled<RemoteCompressionCfg>(0);
    RemoteStreamBlock& b = r->streams[0];
    b.streamMode = 7, b.resolution = 99, b.bitRateType = 9, b.quality = 9, b.frameRate = 0xFFFFFFFF;
    // Without the top bit, a rate missing from the list is not taken for a custom one.
    b.maxBitRate = 777;
    StreamView v = ShowStream(b, a.resolutions[0], a);
    EXPECT_EQ(v.streamMode, -1);
    EXPECT_EQ(v.resolution, -1);
    EXPECT_EQ(v.frameRate, -1);
    EXPECT_EQ(v.bitRateType, -1);
    EXPECT_EQ(v.quality, -1);
    EXPECT_EQ(v.maxBitRate, -1);
    EXPECT_FALSE(v.customEnabled);
    auto before = Bytes(*r);
    ApplyStream(b, v, a.resolutions[0], a);
    EXPECT_EQ(Bytes(*r), before);
}

TEST(DisplayPage, ShowsAndWritesTheRecord) {
    auto r = Filled<RemoteDisplayCfg>(0xAB);
    // Five bytes include the terminator. The marker bytes behind it must survive a write-back of
    // the same name, so an unchanged name may not be padded with zeros.
    std::memcpy(r->channelName, "Yard", 5);
    r->showName = 1, r->showTime = 0, r->timeX = 300, r->timeY = 40, r->dateFormat = 2, r->timeFormat = 7;
    DisplayView v = ShowDisplay(*r);
    EXPECT_TRUE(v.showName);
    EXPECT_FALSE(v.showTime);
    EXPECT_EQ(v.name, L"Yard");
    EXPECT_EQ(v.x, L"300");
    EXPECT_EQ(v.dateFormat, 2);
    EXPECT_EQ(v.timeFormat, -1) << "7 is no item";

    auto before = Bytes(*r);
    ApplyDisplay(*r, v);
    EXPECT_EQ(Bytes(*r), before) << "a record written back as shown";

    v.name = std::wstring(40, L'n');
    v.showTime = true;
    v.x = L"70000";
    v.y = L"abc";
    v.timeFormat = 1;
    ApplyDisplay(*r, v);
    EXPECT_EQ(std::string(r->channelName), std::string(31, 'n'));
    EXPECT_EQ(r->showTime, 1u);
    // The number is cut to 16 bits, not clamped: 70000 - 65536 = 4464. Text that is no number
    // gives 0.
    EXPECT_EQ(r->timeX, uint16_t(70000));
    EXPECT_EQ(r->timeY, 0);
    EXPECT_EQ(r->timeFormat, 1);
    EXPECT_EQ(r->kept0[0], 0xAB);
    EXPECT_EQ(r->kept53[1], 0xAB);

    // A GBK name is cut on a character boundary: 15 two-byte characters and a terminator.
    v.name = std::wstring(20, L'\u4e1c');
    ApplyDisplay(*r, v);
    // A sixteenth character would fill bytes 30 and 31 and leave no room for the terminator.
    EXPECT_EQ(std::strlen(r->channelName), 30u);
}

TEST(RecordPage, SetChangesOnlyTheShownDay) {
    auto r = Filled<RecordCfg>(0x11);
    r->scheduled = 1;
    r->delayIndex = 3, r->preRecordIndex = 9, r->expiryDays = 30;
    // The marker byte would otherwise put 17:17 to 17:17 in each period. Only the times are reset,
    // so the mode bytes keep 0x11.
    for (size_t d = 0; d < 7; ++d)
        for (size_t k = 0; k < 8; ++k) r->segments[d][k].time = {0, 0, 0, 0};
    r->days[2].allDay = 1, r->days[2].allDayType = 3;
    r->segments[2][0].time = {8, 0, 12, 30};

    RecordView v = ShowRecord(*r, 2);
    EXPECT_TRUE(v.enabled);
    EXPECT_TRUE(v.day.allDay);
    EXPECT_EQ(v.day.allDayMode, 3);
    EXPECT_EQ(v.day.periods[2], L"12");
    EXPECT_EQ(v.day.periods[3], L"30");
    EXPECT_EQ(v.day.modes[0], -1) << "0x11 is no record mode";
    EXPECT_EQ(v.delay, 3);
    EXPECT_EQ(v.preRecord, -1);
    EXPECT_EQ(v.retention, L"30");

    auto before = Bytes(*r);
    // The pre-record index 9 and the mode 0x11 were shown as -1, so this also proves that a
    // missing selection keeps the stored byte.
    ASSERT_EQ(ApplyRecord(*r, 2, v), nullptr);
    EXPECT_EQ(Bytes(*r), before) << "a day written back as shown";

    // Monday edited: all day off, two periods with modes, delay, pre-record, retention "abc".
    v = ShowRecord(*r, 0);
    v.day.allDay = false;
    v.day.periods[0] = L"1", v.day.periods[1] = L"2", v.day.periods[2] = L"3", v.day.periods[3] = L"4";
    v.day.periods[4] = L"5", v.day.periods[5] = L"0", v.day.periods[6] = L"24", v.day.periods[7] = L"0";
    v.day.modes[0] = 1, v.day.modes[1] = 4;
    v.delay = 6, v.preRecord = 7;
    v.retention = L"abc";
    ASSERT_EQ(ApplyRecord(*r, 0, v), nullptr);
    auto after = Bytes(*r);
    std::vector<uint8_t> expected = before;
    expected[8] = 0, expected[9] = 0;  // all-day flag; its mode stays (no selection)
    // A period takes eight bytes: four for the times, one for the mode and three that must keep
    // the marker. The array stops at the second mode, and 24:00 is accepted as an end.
    const uint8_t periods[] = {1, 2, 3, 4, 1, 0x11, 0x11, 0x11, 5, 0, 24, 0, 4};
    std::memcpy(&expected[36], periods, sizeof periods);
    expected[484] = 6;
    expected[488] = 7;
    std::memset(&expected[492], 0, 4);
    EXPECT_EQ(after, expected);
    for (size_t i : {0, 1, 2, 3, 496, 500, 507}) EXPECT_EQ(after[i], before[i]) << i;

    // Overlapping or reversed periods send nothing.
    v.day.periods[4] = L"8", v.day.periods[5] = L"0", v.day.periods[6] = L"7", v.day.periods[7] = L"0";
    // The second period now runs from 8:00 to 7:00. The record must stay unchanged as a whole, so
    // the periods are checked before anything is written.
    EXPECT_NE(ApplyRecord(*r, 0, v), nullptr);
    EXPECT_EQ(Bytes(*r), after);
}

TEST(DiskPage, RowsOfTheRecord) {
    auto r = Filled<RemoteDiskCfg>(0);
    for (uint32_t i = 0; i < 8; ++i) {
        r->disks[i].number = i + 1;
        r->disks[i].capacityMb = 500;
        r->disks[i].freeMb = 20;
        r->disks[i].state = i;
        r->disks[i].kind = uint8_t(i % 5);
        r->disks[i].group = 2;
    }
    // State 8 and kind 4 sit at the edge of the known values: 8 already reads "Unknow" while 4
    // still has a name. Disk 2 goes one further in both.
    r->disks[1].state = 8, r->disks[1].kind = 4;
    r->disks[2].state = 9, r->disks[2].kind = 5;
    const struct {
        uint32_t count;
        size_t rows;
    } counts[] = {{0, 0}, {2, 2}, {9, 8}, {0xFFFFFFFF, 8}};
    for (const auto& c : counts) {
        // The count comes from the record and is limited to the eight entries it can hold, even at
        // its largest value.
        r->count = c.count;
        EXPECT_EQ(DiskRows(*r).size(), c.rows) << c.count;
    }
    r->count = 3;
    auto rows = DiskRows(*r);
    EXPECT_EQ(rows[0].number, L"1");
    EXPECT_EQ(rows[0].capacity, L"500MB");
    EXPECT_EQ(rows[0].free, L"20MB");
    EXPECT_EQ(rows[0].state, L"Normal");
    EXPECT_EQ(rows[0].group, L"2");
    EXPECT_EQ(rows[0].kind, L"Local HDD");
    EXPECT_EQ(rows[1].state, L"Unknow");
    EXPECT_EQ(rows[1].kind, L"Array virtual disk");
    EXPECT_EQ(rows[2].state, L"Unknow");
    EXPECT_EQ(rows[2].kind, L"Unknow");
}
