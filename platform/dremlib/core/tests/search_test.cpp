/*
 * Checks that one simulated world of recordings gives matching answers through three search
 * interfaces: the V40 and FindFile roads, which hand out one result per call from a handle kept in
 * a SearchTable, and the List road, which fills an array in one call. ByV40, ByList and ByFindFile
 * write the raw request bytes, collect the answers and reduce them to Found tuples, so tests can
 * compare roads whose layouts and type codes differ. Worlds come from JSON text through Load, and
 * times are civil seconds made by At. A handle is read and closed on the road that opened it.
 */
#include "dremsim/search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "vistrel/bytes.h"

using namespace dremsim;

namespace {

using vistrel::LoadU16;
using vistrel::LoadU32;
using vistrel::StoreU32;

// Three devices, one per road, with the same recordings on channel 1: two
// explicit files (one over midnight) and a pattern with gaps and an event.
const char* kWorld = R"({"devices":[
  {"name":"V40","type":0,"address":"192.0.2.1","port":8000,"users":[{"name":"a","password":"b"}],"channels":2,
   "recordings":[{"channel":1,"start":"2026-12-03 08:00:00","end":"2026-12-03 08:20:00","type":3},
                 {"channel":1,"start":"2026-12-16 23:00:00","end":"2026-12-17 01:00:00","type":5},
                 {"channel":2,"start":"2026-12-03 09:00:00","end":"2026-12-03 09:10:00","type":1}],
   "record_days":[{"from":"2026-12-10","to":"2026-12-11","channels":[1],"start_hour":10,"end_hour":12,
                   "file_minutes":50,"gap_minutes":10,"type":1,"events":[{"at":"10:55:00","minutes":2,"type":2}]}]},
  {"name":"List","type":1,"address":"192.0.2.2","port":5002,"users":[{"name":"a","password":"b"}],"channels":1,
   "recordings":[{"start":"2026-12-03 08:00:00","end":"2026-12-03 08:20:00","type":3},
                 {"start":"2026-12-16 23:00:00","end":"2026-12-17 01:00:00","type":5}],
   "record_days":[{"from":"2026-12-10","to":"2026-12-11","start_hour":10,"end_hour":12,
                   "file_minutes":50,"gap_minutes":10,"type":1,"events":[{"at":"10:55:00","minutes":2,"type":2}]}]},
  {"name":"Find","type":2,"address":"192.0.2.3","port":6000,"users":[{"name":"a","password":"b"}],"channels":2,
   "recordings":[{"channel":1,"start":"2026-12-03 08:00:00","end":"2026-12-03 08:20:00","type":3},
                 {"channel":1,"start":"2026-12-16 23:00:00","end":"2026-12-17 01:00:00","type":5},
                 {"channel":2,"start":"2026-12-03 09:00:00","end":"2026-12-03 09:10:00","type":1}],
   "record_days":[{"from":"2026-12-10","to":"2026-12-11","channels":[1],"start_hour":10,"end_hour":12,
                   "file_minutes":50,"gap_minutes":10,"type":1,"events":[{"at":"10:55:00","minutes":2,"type":2}]}]}
]})";

// Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. After a
// failed parse the failure is recorded and the caller still gets w.
World Load(const char* text) {
    World w;
    std::string error;
    EXPECT_TRUE(ParseWorld(text, std::strlen(text), w, error)) << error;
    return w;
}

// Seconds of a calendar time with no zone applied. The month counts from 1, a date alone means
// midnight, and dividing by 86400 gives a day number.
int64_t At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return ToCivilSeconds({y, mo, d, h, mi, s}); }

// Writes six 32-bit values from year down to second, 24 bytes in all, so a start time at offset 48
// ends just where an end time at 72 begins.
void PutSix(uint8_t* p, int64_t civil) {
    CivilTime t = FromCivilSeconds(civil);
    const int v[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    for (int i = 0; i < 6; ++i) StoreU32(p + 4 * i, uint32_t(v[i]));
}

int64_t GetSix(const uint8_t* p) {
    return ToCivilSeconds({int(LoadU32(p)), int(LoadU32(p + 4)), int(LoadU32(p + 8)), int(LoadU32(p + 12)),
                           int(LoadU32(p + 16)), int(LoadU32(p + 20))});
}

// The 8-byte query time of the FindFile road. Here the month counts from 1 and the year is written
// in full, unlike the times in that road's answers, so GetItemTime is no plain inverse of this.
void PutPacked(uint8_t* p, int64_t civil) {
    CivilTime t = FromCivilSeconds(civil);
    p[0] = uint8_t(t.second);
    p[1] = uint8_t(t.minute);
    p[2] = uint8_t(t.hour);
    p[3] = 0;
    p[4] = uint8_t(t.day);
    p[5] = uint8_t(t.month);
    vistrel::StoreU16(p + 6, uint16_t(t.year));
}

// A result item's time: month from 0, year from 1900.
int64_t GetItemTime(const uint8_t* p) {
    // December 2026 arrives as month 11 and year 126; adding 1 and 1900 restores it.
    return ToCivilSeconds({LoadU16(p + 6) + 1900, p[5] + 1, p[4], p[2], p[1], p[0]});
}

using Found = std::vector<std::tuple<int64_t, int64_t, int>>;  // start, end, road's type code

// Runs one V40 search from open to close. The channel counts from 1, and code is this road's own
// type number, with 0xFF asking for all types.
Found ByV40(SearchTable& t, const SimDevice& d, int channel, int code, int64_t from, int64_t to,
            const SearchSetup& s = {}) {
    uint8_t cond[kCondV40Size] = {};
    StoreU32(cond, uint32_t(channel));
    StoreU32(cond + 4, uint32_t(code));
    StoreU32(cond + 8, 0xFF);
    PutSix(cond + 48, from);
    PutSix(cond + 72, to);
    std::string why;
    // Zero passes as a handle here and a refusal is -1, whereas on the FindFile road 0 itself is
    // the refusal.
    const int32_t h = t.OpenV40(d, cond, s, &why);
    EXPECT_GE(h, 0) << why;
    Found out;
    uint8_t entry[kRecordEntrySize];
    for (int32_t r; (r = t.NextV40(h, entry)) != kFindNoMore;) {
        // Busy carries no entry and only means ask again, so a finite busy count in s leaves the
        // collected list unchanged.
        if (r == kFindBusy) continue;
        EXPECT_EQ(r, kFindFound);
        out.emplace_back(GetSix(entry + 100), GetSix(entry + 124), entry[185]);
    }
    EXPECT_TRUE(t.CloseV40(h));
    return out;
}

// Runs one List search, which needs no handle. The buffer has room for 1024 items whatever max
// says, so max must not exceed 1024.
Found ByList(const SimDevice& d, int code, int64_t from, int64_t to, uint32_t max = 1024) {
    uint8_t cond[kCondV40Size] = {};
    std::vector<uint8_t> items(1024 * kListItemSize);
    StoreU32(cond + 8, 0xFF);
    StoreU32(cond + 164, max);
    // The first item doubles as the query: its start, end and type fields are read as the search
    // terms, then overwritten by the first result.
    PutSix(items.data() + 68, from);
    PutSix(items.data() + 92, to);
    StoreU32(items.data() + 120, uint32_t(code));
    std::string why;
    EXPECT_TRUE(ListSearch(d, cond, items.data(), {}, &why)) << why;
    Found out;
    // The search writes the number of items it filled at offset 168 of cond; items past that count
    // hold no results.
    for (uint32_t i = 0; i < LoadU32(cond + 168); ++i) {
        const uint8_t* it = items.data() + i * kListItemSize;
        out.emplace_back(GetSix(it + 68), GetSix(it + 92), int(LoadU32(it + 120)));
    }
    return out;
}

// Runs one FindFile search. Bit 0 of mask stands for channel 1, so 3 asks for channels 1 and 2.
// Type 0 asks for all types and also selects the shorter item without a type field, so the same
// type goes to the open call and to each next call.
Found ByFindFile(SearchTable& t, const SimDevice& d, uint32_t mask, int type, int64_t from, int64_t to,
                 const SearchSetup& s = {}) {
    uint8_t a[8], b[8];
    PutPacked(a, from);
    PutPacked(b, to);
    std::string why;
    const int32_t h = t.OpenFindFile(d, mask, a, b, type, s, &why);
    EXPECT_NE(h, 0) << why;
    Found out;
    uint8_t item[kFindItemLongSize];
    while (t.NextFindFile(h, item, type) == 1)
        out.emplace_back(GetItemTime(item + 4), GetItemTime(item + 12), type ? int(LoadU32(item + 20)) : 0);
    EXPECT_TRUE(t.CloseFindFile(h));
    return out;
}

// Drops the type codes, because the roads number the types differently and an untyped FindFile
// item has none to compare.
std::vector<std::pair<int64_t, int64_t>> Spans(const Found& f) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const auto& [a, b, c] : f) out.emplace_back(a, b);
    return out;
}

// Asks each road for all types on channel 1 over the whole of December; "all" is written 0xFF on
// the V40 road and 0 on the other two.
TEST(Search, OneWorldGivesTheSameRecordingsOnEveryRoad) {
    World w = Load(kWorld);
    SearchTable t;
    const int64_t from = At(2026, 12, 1), to = At(2026, 12, 31, 23, 59, 59);
    const Found v40 = ByV40(t, w.devices[0], 1, 0xFF, from, to);
    const Found list = ByList(w.devices[1], 0, from, to);
    const Found find = ByFindFile(t, w.devices[2], 1, 0, from, to);
    // 08:00 on the 3rd, four pattern files and two events on the 10th and 11th, the file over midnight.
    const std::vector<std::pair<int64_t, int64_t>> want = {
        {At(2026, 12, 3, 8), At(2026, 12, 3, 8, 20)},
        {At(2026, 12, 10, 10), At(2026, 12, 10, 10, 49, 59)},
        {At(2026, 12, 10, 10, 55), At(2026, 12, 10, 10, 56, 59)},
        {At(2026, 12, 10, 11), At(2026, 12, 10, 11, 49, 59)},
        {At(2026, 12, 11, 10), At(2026, 12, 11, 10, 49, 59)},
        {At(2026, 12, 11, 10, 55), At(2026, 12, 11, 10, 56, 59)},
        {At(2026, 12, 11, 11), At(2026, 12, 11, 11, 49, 59)},
        {At(2026, 12, 16, 23), At(2026, 12, 17, 1)},
    };
    // Pattern files end on their last second: 50 minutes from 10:00 run to 10:49:59, and the
    // 10-minute gap puts the next start at 11:00. The 2-minute event at 10:55 ends at 10:56:59.
    // Explicit recordings keep the end written in the world, such as 08:20:00.
    EXPECT_EQ(Spans(v40), want);
    EXPECT_EQ(Spans(list), want);
    EXPECT_EQ(Spans(find), want);
    // The helpers closed their handles, and the List search has none to leave behind.
    EXPECT_EQ(t.OpenCount(), 0u);
}

// Type numbers differ by road: motion is 2 in the world and on the FindFile road, but 1 on the V40
// and List roads. The counts 4, 2, 1 and 1 add up to the eight recordings of channel 1.
TEST(Search, TypesMapToEachRoadsCodes) {
    World w = Load(kWorld);
    SearchTable t;
    const int64_t from = At(2026, 12, 1), to = At(2026, 12, 31, 23, 59, 59);
    // type: schedule 1, motion 2, alarm 3, manual 5.
    const struct { int type, v40, list, count; } cases[] = {{1, 0, 2, 4}, {2, 1, 1, 2}, {3, 2, 4, 1}, {5, 4, 3, 1}};
    for (const auto& c : cases) {
        const Found v40 = ByV40(t, w.devices[0], 1, c.v40, from, to);
        ASSERT_EQ(v40.size(), size_t(c.count)) << c.type;
        for (const auto& f : v40) EXPECT_EQ(std::get<2>(f), c.v40);
        EXPECT_EQ(ByFindFile(t, w.devices[2], 1, c.type, from, to).size(), size_t(c.count)) << c.type;
        const Found list = ByList(w.devices[1], c.list, from, to);
        ASSERT_EQ(list.size(), size_t(c.count)) << c.type;
        for (const auto& f : list) EXPECT_EQ(std::get<2>(f), c.list);
    }
    // Results of all types carry their own codes.
    const Found all = ByV40(t, w.devices[0], 1, 0xFF, from, to);
    // The first recording is the alarm file of the 3rd, world type 3 and V40 code 2; the last is
    // the manual file over midnight, type 5 and code 4.
    EXPECT_EQ(std::get<2>(all.front()), 2);
    EXPECT_EQ(std::get<2>(all.back()), 4);
    // Channel 2 of the V40 device and a mask of both channels on the FindFile road.
    EXPECT_EQ(ByV40(t, w.devices[0], 2, 0xFF, from, to).size(), 1u);
    // Mask 3 joins the eight recordings of channel 1 with the single one of channel 2; mask 2
    // leaves just the latter.
    EXPECT_EQ(ByFindFile(t, w.devices[2], 3, 0, from, to).size(), 9u);
    EXPECT_EQ(ByFindFile(t, w.devices[2], 2, 0, from, to).size(), 1u);
}

TEST(Search, FindFileItemsKeepTheirSizeAndBases) {
    World w = Load(kWorld);
    SearchTable t;
    uint8_t a[8], b[8];
    PutPacked(a, At(2026, 12, 3));
    PutPacked(b, At(2026, 12, 3, 23, 59, 59));
    std::string why;
    // On the 3rd, channel 1 has one recording, of type 3, so both the untyped and the typed query
    // must give exactly one item.
    for (int type : {0, 3}) {
        const int32_t h = t.OpenFindFile(w.devices[2], 1, a, b, type, {}, &why);
        ASSERT_NE(h, 0) << why;
        uint8_t item[32];
        // The buffer is larger than either item form. The pattern shows a write past byte 20 for
        // type 0 or past byte 24 for a typed query.
        std::memset(item, 0xCC, sizeof item);
        ASSERT_EQ(t.NextFindFile(h, item, type), 1);
        const size_t size = type ? 24 : 20;
        for (size_t i = size; i < sizeof item; ++i) EXPECT_EQ(item[i], 0xCC) << "guard byte " << i;
        EXPECT_EQ(LoadU32(item), 0u);  // channel from 0
        const uint8_t* start = item + 4;
        EXPECT_EQ(start[5], 11);                     // December counted from 0
        EXPECT_EQ(LoadU16(start + 6), 2026 - 1900);  // year from 1900
        EXPECT_EQ(start[4], 3);
        EXPECT_EQ(start[2], 8);
        EXPECT_EQ(start[3], 0);
        if (type) {
            EXPECT_EQ(LoadU32(item + 20), 3u);
        }
        // The three answers are distinct: 1 for an item, 0 at the end of the results and -1 for a
        // handle that is no longer open.
        EXPECT_EQ(t.NextFindFile(h, item, type), 0);
        EXPECT_TRUE(t.CloseFindFile(h));
        EXPECT_EQ(t.NextFindFile(h, item, type), -1);
    }
}

// Eight recordings match but the limit is 3, while the buffer holds 5 items, so an overrun lands
// in memory the test owns and can inspect.
TEST(Search, ListRoadWritesNoMoreItemsThanOffset164Allows) {
    World w = Load(kWorld);
    const int64_t from = At(2026, 12, 1), to = At(2026, 12, 31, 23, 59, 59);
    uint8_t cond[kCondV40Size];
    std::memset(cond, 0, sizeof cond);
    std::vector<uint8_t> items(5 * kListItemSize, 0xCC);
    StoreU32(cond + 164, 3);
    // A count left over from the caller must be replaced by the search, not added to or kept.
    StoreU32(cond + 168, 77);
    PutSix(items.data() + 68, from);
    PutSix(items.data() + 92, to);
    StoreU32(items.data() + 120, 0);
    std::string why;
    ASSERT_TRUE(ListSearch(w.devices[1], cond, items.data(), {}, &why)) << why;
    EXPECT_EQ(LoadU32(cond + 168), 3u);
    for (size_t i = 3 * kListItemSize; i < items.size(); ++i) ASSERT_EQ(items[i], 0xCC) << "byte " << i;
    // The file name at offset 4 is built from the start time, here 08:00:00 on the 3rd.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(items.data() + 4)), "all_20261203080000.h264");
    EXPECT_EQ(LoadU32(items.data()), 0u);
    EXPECT_GT(LoadU32(items.data() + 116), 0u);
    // The query's own day only.
    EXPECT_EQ(ByList(w.devices[1], 0, At(2026, 12, 10), At(2026, 12, 10, 23, 59, 59)).size(), 3u);
    // No room: refused, count 0.
    StoreU32(cond + 164, uint32_t(-5));
    // The stored -5 has the bit pattern of 4294967291 and must not be taken as room for that many
    // items. The count of 3 from the earlier call must also be cleared.
    EXPECT_FALSE(ListSearch(w.devices[1], cond, items.data(), {}, &why));
    EXPECT_EQ(LoadU32(cond + 168), 0u);
}

// Covers the answers that are not results: busy, end of results, unknown handles and refused
// opens.
TEST(Search, BusyAnswersComeFirstAndRefusalsFail) {
    World w = Load(kWorld);
    SearchTable t;
    const int64_t from = At(2026, 12, 3), to = At(2026, 12, 3, 23, 59, 59);
    uint8_t cond[kCondV40Size] = {};
    StoreU32(cond, 1);
    StoreU32(cond + 4, 0xFF);
    PutSix(cond + 48, from);
    PutSix(cond + 72, to);
    std::string why;
    SearchSetup busy;
    busy.busy = 2;
    const int32_t h = t.OpenV40(w.devices[0], cond, busy, &why);
    uint8_t entry[kRecordEntrySize];
    // With busy set to 2, two calls report busy before the one matching file appears. Busy answers
    // delay results without using them up.
    EXPECT_EQ(t.NextV40(h, entry), kFindBusy);
    EXPECT_EQ(t.NextV40(h, entry), kFindBusy);
    EXPECT_EQ(t.NextV40(h, entry), kFindFound);
    EXPECT_STREQ(reinterpret_cast<const char*>(entry), "ch01_20261203080000.dav");
    EXPECT_EQ(entry[184], 0);
    EXPECT_EQ(t.NextV40(h, entry), kFindNoMore);
    // The end can be asked for repeatedly and stays the end until the handle is closed.
    EXPECT_EQ(t.NextV40(h, entry), kFindNoMore);
    // Busy for ever.
    busy.busy = -1;
    const int32_t forever = t.OpenV40(w.devices[0], cond, busy, &why);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(t.NextV40(forever, entry), kFindBusy);
    EXPECT_TRUE(t.CloseV40(forever));
    // A second close of the same handle reports failure instead of touching another search.
    EXPECT_FALSE(t.CloseV40(forever));
    EXPECT_FALSE(t.CloseFindFile(h));  // not a FindFile handle
    EXPECT_EQ(t.NextV40(12345, entry), -1);
    // Refusals.
    SearchSetup refuse;
    refuse.refuse = true;
    EXPECT_EQ(t.OpenV40(w.devices[0], cond, refuse, &why), -1);
    StoreU32(cond, 3);  // the device has two channels
    EXPECT_EQ(t.OpenV40(w.devices[0], cond, {}, &why), -1);
    EXPECT_NE(why.find("channel 3"), std::string::npos);
    // Puts the valid channel back, so that the date alone can cause the next refusal.
    StoreU32(cond, 1);
    // The end time starts at 72, so its month lies at 76 and its day at 80. The two stores turn
    // 2026-12-03 into 2026-11-31.
    StoreU32(cond + 80, 31);  // 31 ... of a month with 30 days
    StoreU32(cond + 76, 11);
    EXPECT_EQ(t.OpenV40(w.devices[0], cond, {}, &why), -1);
    uint8_t a[8] = {}, b[8] = {};
    // Month 0 and day 0 form no date, and this road reports the refusal as 0.
    EXPECT_EQ(t.OpenFindFile(w.devices[2], 1, a, b, 0, {}, &why), 0);
}

// Tests volume with one-minute files, 1440 a day. The type 3 device is searched through the
// FindFile road, just like type 2.
TEST(Search, ThousandsOfResults) {
    World w = Load(R"({"devices":[
      {"name":"Find","type":3,"address":"192.0.2.3","port":6000,"users":[{"name":"a","password":"b"}],"channels":1,
       "record_days":[{"from":"2026-11-01","to":"2026-11-30","file_minutes":1}]},
      {"name":"List","type":1,"address":"192.0.2.4","port":6000,"users":[{"name":"a","password":"b"}],"channels":1,
       "record_days":[{"from":"2026-11-01","to":"2026-11-30","file_minutes":1}]}]})");
    SearchTable t;
    const int64_t from = At(2026, 11, 1), to = At(2026, 11, 30, 23, 59, 59);
    const Found all = ByFindFile(t, w.devices[0], 1, 0, from, to);
    EXPECT_EQ(all.size(), 30u * 1440u);
    EXPECT_EQ(std::get<0>(all.back()), At(2026, 11, 30, 23, 59));
    // The same 43200 files exist on this device, but ByList allows 1024 items by default, so the
    // list stops there.
    EXPECT_EQ(ByList(w.devices[1], 0, from, to).size(), 1024u);
    // A world that would make millions of files in a span gives the earliest kMaxFiles.
    World big = Load(R"({"devices":[
      {"name":"Big","type":2,"address":"192.0.2.3","port":6000,"users":[{"name":"a","password":"b"}],"channels":64,
       "record_days":[{"from":"2026-11-01","to":"2026-11-30","file_minutes":1}]}]})");
    // 64 channels of 1440 files make 92160 a day and 2764800 in the 30 days, which is why the
    // result has to be capped.
    const auto files = FilesOf(2, 64, {}, big.devices[0].recordDays, 0, from, to);
    ASSERT_EQ(files.size(), kMaxFiles);
    EXPECT_EQ(files.front().start, from);
    // The cap drops the late files: a last start before the 4th means the kept ones come from the
    // first three days.
    EXPECT_LT(files.back().start, At(2026, 11, 4));
}

TEST(Search, LastDaysEndToday) {
    World w = DemoWorld();
    SearchTable t;
    SearchSetup s;
    // A fixed day number in place of the real date keeps the expected days stable. Seven days
    // ending on the 14th begin on the 8th.
    s.today = At(2026, 12, 14) / 86400;
    const Found found = ByFindFile(t, w.devices[2], 1, 0, At(2026, 12, 1), At(2026, 12, 31, 23, 59, 59), s);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(FromCivilSeconds(std::get<0>(found.front())).day, 8);
    EXPECT_EQ(FromCivilSeconds(std::get<0>(found.back())).day, 14);
    // 06:00 to 22:00 in files of 30 minutes with 2-minute gaps, and two events a day.
    EXPECT_EQ(found.size(), 7u * (30 + 2));
}

// A device of device mode 2 keeps UTC: in a UTC+8 zone, what the world puts
// at 02:00 local time on the 14th is 18:00 UTC on the 13th on the wire.
TEST(Search, ModeTwoDeviceAnswersUtc) {
    World w = Load(R"({"devices":[
      {"name":"Utc","type":2,"address":"192.0.2.3","port":6000,"users":[{"name":"a","password":"b"}],"channels":1,
       "device_mode":2,
       "recordings":[{"channel":1,"start":"2026-12-14 02:00:00","end":"2026-12-14 03:00:00"}]}]})");
    vistrel::TimeZoneRule zone;
    // The bias is in minutes and is added to local time to get UTC, so -480 means UTC+8. The local
    // 14th is then asked for as 16:00 on the 13th to 15:59:59 on the 14th.
    zone.bias = -480;
    SearchTable t;
    SearchSetup s;
    s.zone = &zone;
    // The client asks for its local day in UTC ...
    auto wire = [&](int64_t local) {
        CivilTime c = FromCivilSeconds(local);
        vistrel::PackedDateTime p{uint8_t(c.second), uint8_t(c.minute), uint8_t(c.hour), 0,
                                  uint8_t(c.day),    uint8_t(c.month),  uint16_t(c.year)};
        vistrel::PackedTimeLocalToUtc(&p, zone);
        return ToCivilSeconds({p.year, p.month, p.day, p.hour, p.minute, p.second});
    };
    const Found found =
        ByFindFile(t, w.devices[0], 1, 0, wire(At(2026, 12, 14)), wire(At(2026, 12, 14, 23, 59, 59)), s);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::get<0>(found[0]), At(2026, 12, 13, 18));
    // ... and turns the answers back into local time.
    CivilTime c = FromCivilSeconds(std::get<1>(found[0]));
    // The recording's end comes back as 19:00 on the 13th and must turn into 03:00 on the 14th, so
    // the date has to carry along with the hour.
    vistrel::PackedDateTime p{uint8_t(c.second), uint8_t(c.minute), uint8_t(c.hour), 0,
                              uint8_t(c.day),    uint8_t(c.month),  uint16_t(c.year)};
    vistrel::PackedTimeUtcToLocal(&p, zone);
    EXPECT_EQ(ToCivilSeconds({p.year, p.month, p.day, p.hour, p.minute, p.second}), At(2026, 12, 14, 3));
    // The local day asked for as it stands misses the recording's first hours.
    EXPECT_TRUE(ByFindFile(t, w.devices[0], 1, 0, At(2026, 12, 14, 19), At(2026, 12, 14, 23, 59, 59), s).empty());
}

// Each case adds one faulty member to an otherwise valid two-channel device. The error must
// contain the given fragment, so a refusal for another reason does not pass.
TEST(Search, WorldRecordingsAreChecked) {
    const struct {
        const char* name;
        std::string device;
        const char* fault;
    } cases[] = {
        {"channel past the device's",
         R"("recordings":[{"channel":3,"start":"2026-12-01 00:00:00","end":"2026-12-01 01:00:00"}])",
         "recordings[0].channel"},
        {"end before start",
         R"("recordings":[{"channel":1,"start":"2026-12-01 02:00:00","end":"2026-12-01 01:00:00"}])",
         "ends before it starts"},
        {"no such day", R"("recordings":[{"channel":1,"start":"2026-02-29 00:00:00","end":"2026-03-01 01:00:00"}])",
         "recordings[0].start"},
        {"unknown type",
         R"("recordings":[{"channel":1,"start":"2026-12-01 00:00:00","end":"2026-12-01 01:00:00","type":6}])", "type"},
        {"both day forms", R"("record_days":[{"last_days":3,"from":"2026-12-01","to":"2026-12-02"}])", "last_days and"},
        {"hours reversed", R"("record_days":[{"last_days":3,"start_hour":12,"end_hour":8}])", "end_hour"},
        {"event time", R"("record_days":[{"last_days":3,"events":[{"at":"25:00:00"}]}])", "events[0].at"},
        {"pattern channel", R"("record_days":[{"last_days":3,"channels":[0]}])", "channels"},
        {"stream", R"("playback_stream":"third")", "playback_stream"},
    };
    for (const auto& c : cases) {
        // The case's text goes in as the last member of the device, so it must carry its own key
        // and no trailing comma.
        const std::string text = R"({"devices":[{"name":"D","type":0,"address":"192.0.2.1","port":1,)"
                                 R"("users":[{"name":"a","password":"b"}],"channels":2,)" +
                                 c.device + "}]}";
        World w;
        std::string error;
        EXPECT_FALSE(ParseWorld(text.data(), text.size(), w, error)) << c.name;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
