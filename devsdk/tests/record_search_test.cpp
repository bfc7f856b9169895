// The record search of the device object against the run's device simulator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "sim_device.h"
#include "sorvik/answers.h"
#include "sorvik/device.h"
#include "sorvik/qdsy_packet.h"
#include "vistrel/bytes.h"
#include "vistrel/held_clock.h"
#include "vistrel/helper_env.h"

namespace sorvik {
namespace {

// Writes the high half of each byte first, so 0x2F gives "2f"; no bytes give an empty string. The
// injected payloads below travel in the simulator's JSON commands in this form.
std::string Hex(const uint8_t* b, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

// The ASSERT macros work only in functions returning void, so a refused login is recorded by
// EXPECT and reported as null; callers must ASSERT on the pointer before using it. The device
// object takes over the login's socket.
std::unique_ptr<DvsPro16> LogIn(SimDevice& sim) {
    LoginResult r = AttemptLogin(sim.Params(), FastTimings());
    EXPECT_EQ(r.code, kLoginAccepted);
    if (r.code != kLoginAccepted) return nullptr;
    auto d = std::make_unique<DvsPro16>(std::move(r.socket), sim.port(), r.idCode, r.ipv4, r.words, FastTimings());
    EXPECT_TRUE(d->WaitDeviceInfo(2000));
    return d;
}

// The PC runs at UTC, the device eight hours ahead: its 2025-12-14 23:59:10 is 15:59:10 UTC.
class RecordSearch : public ::testing::Test {
protected:
    // Runs before each test, so a zone set by one test does not reach the next. The C library
    // takes up a changed TZ for certain only through tzset.
    void SetUp() override {
#ifdef _WIN32
        _putenv("TZ=UTC0");
        _tzset();
#else
        setenv("TZ", "UTC0", 1);
        tzset();
#endif
    }
    // The first two recordings share their start, so only the kind flags tell them apart. The
    // third starts on 2025-12-16 at 04:00 UTC, which is noon on the device.
    static nlohmann::json Recordings() {
        return nlohmann::json::array({
            {{"name", "late.ps"}, {"start", 1765727950}, {"seconds", 2}, {"kinds", {1, 0, 0, 0, 0}}, {"value", 7}},
            {{"name", "alarm.ps"}, {"start", 1765727950}, {"seconds", 2}, {"kinds", {0, 0, 0, 1, 0}}, {"value", 8}},
            {{"name", "other_day.ps"}, {"start", 1765857600}, {"seconds", 2}, {"kinds", {0, 1, 0, 0, 1}}},
        });
    }
    // The search gets bare pointers: times must hold twelve numbers, and the eight slots must be
    // enough for what the simulator lists. The count starts at 99 so that a search that succeeds
    // without setting it shows up as a wrong size. After a failure items keeps its eight blank
    // entries.
    static int Search(DvsPro16& d, std::vector<uint32_t> times, uint32_t kind, std::vector<RecordFileItem>* items) {
        items->assign(8, RecordFileItem{});
        RecordSearchResult r{};
        r.count = 99;
        r.items = items->data();
        const int result = d.QueryRecordFile(times.data(), kind, &r);
        if (result == 0) items->resize(r.count);
        return result;
    }
};

// Joins two groups of year, month, day, hour, minute and second into the twelve numbers a search
// reads, start first.
std::vector<uint32_t> Range(std::vector<uint32_t> from, std::vector<uint32_t> to) {
    from.insert(from.end(), to.begin(), to.end());
    return from;
}

// Each case pairs a range in device time with a kind and lists the expected names in order. A
// range that touches two days succeeds with an empty result, even though late.ps starts inside it.
TEST_F(RecordSearch, FindsTheFilesOfTheDayThatHoldsTheRangeByKind) {
    SimDevice sim({{"time_offset", 28800}, {"recordings", Recordings()}});
    auto d = LogIn(sim);
    ASSERT_TRUE(d);
    const auto lastMinute = Range({2025, 12, 14, 23, 59, 0}, {2025, 12, 14, 23, 59, 30});
    struct Case {
        const char* name;
        std::vector<uint32_t> times;
        uint32_t kind;
        std::vector<std::string> found;
    } cases[] = {
        {"kind 0 takes all", lastMinute, 0, {"late.ps", "alarm.ps"}},
        {"kind 1", lastMinute, 1, {"late.ps"}},
        {"kind 2", lastMinute, 2, {}},
        {"kind 3 by its second flag", lastMinute, 3, {"alarm.ps"}},
        {"kind 4", lastMinute, 4, {}},
        {"other kinds take all", lastMinute, 9, {"late.ps", "alarm.ps"}},
        {"whole day", Range({2025, 12, 14, 0, 0, 0}, {2025, 12, 14, 23, 59, 59}), 0, {"late.ps", "alarm.ps"}},
        {"across midnight", Range({2025, 12, 14, 23, 59, 0}, {2025, 12, 15, 0, 0, 10}), 0, {}},
        {"other day", Range({2025, 12, 16, 1, 0, 0}, {2025, 12, 16, 13, 0, 0}), 4, {"other_day.ps"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RecordFileItem> items;
        ASSERT_EQ(Search(*d, c.times, c.kind, &items), 0);
        // Stops here on a wrong count, since the loop below indexes both lists by the same i.
        ASSERT_EQ(items.size(), c.found.size());
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(std::string(items[i].name), c.found[i]);
    }
    std::vector<RecordFileItem> items;
    ASSERT_EQ(Search(*d, lastMinute, 1, &items), 0);
    ASSERT_EQ(items.size(), 1u);
    // 15:59:10 UTC plus the device's 28800 seconds is 23:59:10, still on the 14th; the two seconds
    // of recording do not carry the end past midnight either.
    const uint32_t start[6] = {2025, 12, 14, 23, 59, 10};
    EXPECT_EQ(std::vector<uint32_t>(items[0].start, items[0].start + 6), std::vector<uint32_t>(start, start + 6));
    EXPECT_EQ(items[0].end[2], 14u);
    EXPECT_EQ(items[0].value, 7u);
}

// The PC's offset is the one in force at the helper clock's time, 2038 and later included:
// a PC two hours east with summer time, the device eight hours east. The recording's own
// date (December) has winter time, so a summer offset shows as an hour less.
TEST_F(RecordSearch, ThePcOffsetIsTheOneInForceNow) {
#ifdef _WIN32
    // In TZ strings a minus sign means east of UTC. The Windows runtime takes no changeover rules
    // here and applies the United States ones, which the other branch spells out: second Sunday of
    // March to first Sunday of November.
    _putenv("TZ=XYZ-2ABC");
    _tzset();
#else
    setenv("TZ", "XYZ-2ABC,M3.2.0,M11.1.0", 1);
    tzset();
#endif
    SimDevice sim({{"time_offset", 28800}, {"recordings", Recordings()}});
    auto d = LogIn(sim);
    ASSERT_TRUE(d);
    // Both times lie above 2^31 - 1, so a signed 32-bit clock value could not hold them. Winter:
    // 15:59:10 UTC plus 8 hours, less the PC's 2, shown in a zone 2 hours east, gives 23:59:10.
    // Summer takes off 3 hours while the December date still shows with 2, giving 22:59:10.
    struct Case {
        const char* name;
        int64_t now;
        uint32_t hour;
    } cases[] = {
        {"winter 2040", 2210112000 /* 2040-01-14 */, 23},
        {"summer 2040", 2225750400 /* 2040-07-13 */, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so one case's clock is gone before the next sets its
        // own.
        vistrel_test::HeldClock env(c.now);
        std::vector<RecordFileItem> items;
        const int result = Search(*d, Range({2025, 12, 14, 0, 0, 0}, {2025, 12, 14, 23, 59, 59}), 1, &items);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].start[2], 14u);
        EXPECT_EQ(items[0].start[3], c.hour);
        EXPECT_EQ(items[0].start[4], 59u);
    }
}

// The simulator's own answers are dropped and handmade ones sent instead, each only once the
// matching request is in the log, so that it arrives while the search is waiting for it.
TEST_F(RecordSearch, ReadsNoMoreThanTheListsHold) {
    SimDevice sim(nlohmann::json{{"time_offset", 0}});
    auto d = LogIn(sim);
    ASSERT_TRUE(d);
    const auto day = Range({2025, 12, 14, 0, 0, 0}, {2025, 12, 14, 23, 59, 59});
    auto inject = [&](int infoType, const vistrel::ByteWriter& w) {
        sim.Do({{"op", "send"},
                {"conn", "command"},
                {"info_type", infoType},
                {"payload", Hex(w.data().data(), w.size())}});
    };
    // A date list announcing far more dates than it holds, the last of them the day searched.
    vistrel::ByteWriter dates;
    // With this count, 4 + 4 * count wraps to 0 in 32 bits, so a length check done in that width
    // would let it through.
    dates.u32(0xFFFFFFFFu);
    // A date is packed as year, month and day from the high end: 2025-12-14 is 0x07E90C0E.
    dates.u32(2025 * 65536 + 12 * 256 + 14);
    // A day list announcing 1000 entries and holding one.
    vistrel::ByteWriter files;
    files.u32(0);
    // 1000 entries of 100 bytes would need 100000 bytes after the two header words; the payload
    // has 108 in all.
    files.u32(1000);
    std::vector<uint8_t> entry(100, 0);
    std::memcpy(entry.data(), "only.ps", 7);
    // The start and end times sit at bytes 64 and 68 of an entry, after the name: 02:00:00 and
    // 02:01:00 UTC on the day searched.
    vistrel::StoreU32(entry.data() + 64, 1765677600);
    vistrel::StoreU32(entry.data() + 68, 1765677660);
    files.bytes(entry.data(), entry.size());

    sim.Faults({{{"kind", "drop"}, {"info_type", int(WANT_DB_DATE)}},
                {{"kind", "drop"}, {"info_type", int(WANT_DB_DAY_FILE)}}});
    // Must be declared before the future: if an ASSERT leaves the test early, the future's
    // destructor waits for the search, which still writes here.
    std::vector<RecordFileItem> items;
    auto search = std::async(std::launch::async, [&] { return Search(*d, day, 0, &items); });
    ASSERT_TRUE(Eventually([&] { return sim.Log("packet", WANT_DB_DATE).size() == 1; }));
    inject(WANT_DB_DATE, dates);
    ASSERT_TRUE(Eventually([&] { return sim.Log("packet", WANT_DB_DAY_FILE).size() == 1; }));
    inject(WANT_DB_DAY_FILE, files);
    ASSERT_EQ(search.get(), 0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(std::string(items[0].name), "only.ps");
    EXPECT_EQ(items[0].start[3], 2u);
}

// The lists as a device might send them, straight to the search: a date list naming the day
// again and again, and a full day list each time. The array has exactly the room the header
// states.
TEST_F(RecordSearch, ReadsTheDayOnceHoweverOftenTheListNamesIt) {
    // The neighbouring dates in the cases are made by adding to the low byte, which works because
    // 12 to 16 all lie within the month.
    const uint32_t day = 2025 * 65536 + 12 * 256 + 14;
    struct Case {
        const char* name;
        std::vector<uint32_t> dates;
        std::vector<uint32_t> times;
        uint32_t found, daysRead;
    } cases[] = {
        {"the day named 4096 times", std::vector<uint32_t>(4096, day),
         Range({2025, 12, 14, 0, 0, 0}, {2025, 12, 14, 23, 59, 59}), kMaxRecordFileItems, 1},
        {"the day between others and again",
         {day - 1, day, day + 1, day},
         Range({2025, 12, 14, 1, 0, 0}, {2025, 12, 14, 2, 0, 0}),
         kMaxRecordFileItems,
         1},
        {"a range ending days before it starts",
         {day - 2, day - 1, day, day + 1, day + 2},
         Range({2025, 12, 16, 0, 0, 0}, {2025, 12, 12, 23, 59, 59}),
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The length received is noted before the buffer is resized to 16388 bytes, room for a
        // count and 4096 dates. A short list is thus followed by zeros that do not belong to it,
        // and only the received length tells where it ends.
        auto readDates = [&](std::vector<uint8_t>* out, size_t* received) {
            vistrel::ByteWriter w;
            w.u32(uint32_t(c.dates.size()));
            for (uint32_t d : c.dates) w.u32(d);
            *out = w.data();
            *received = out->size();
            out->resize(16388);
            return true;
        };
        uint32_t daysRead = 0;
        // Counts its calls: a day read twice shows here as well as in the number of items, and the
        // reversed range must not ask for any day.
        auto readDay = [&](uint32_t, std::vector<uint8_t>* out, size_t* received) {
            ++daysRead;
            vistrel::ByteWriter w;
            w.u32(0);
            w.u32(kMaxRecordFileItems);
            std::vector<uint8_t> entry(100, 0);
            std::memcpy(entry.data(), "rec.ps", 6);
            vistrel::StoreU32(entry.data() + 64, 1765677600);
            vistrel::StoreU32(entry.data() + 68, 1765677660);
            for (uint32_t k = 0; k < kMaxRecordFileItems; ++k) w.bytes(entry.data(), entry.size());
            *out = w.data();
            *received = out->size();
            out->resize(16388);
            return true;
        };
        std::vector<RecordFileItem> items(kMaxRecordFileItems);
        RecordSearchResult r{};
        r.items = items.data();
        ASSERT_EQ(SearchRecordLists(c.times.data(), 0, &r, 0, readDates, readDay), 0);
        EXPECT_EQ(r.count, c.found);
        EXPECT_EQ(daysRead, c.daysRead);
    }
}

// A day list that comes after its read gave up goes to no later read of another day.
TEST_F(RecordSearch, ALateDayListGoesToNoLaterRead) {
    // Day A's read gives up after 1500 ms; its list comes at about 2000 ms, some 500 ms into day
    // B's wait. Only the first day list is delayed. The login is done by hand because LogIn has
    // fixed timings.
    SimDevice sim({{"time_offset", 28800}, {"recordings", Recordings()}});
    Timings t = FastTimings();
    t.replyWaitMs = 1500;  // day B waits through the rest of day A's delay
    LoginResult login = AttemptLogin(sim.Params(), t);
    ASSERT_EQ(login.code, kLoginAccepted);
    DvsPro16 d(std::move(login.socket), sim.port(), login.idCode, login.ipv4, login.words, t);
    ASSERT_TRUE(d.WaitDeviceInfo(2000));
    const uint32_t dayA = 2025 * 65536 + 12 * 256 + 16, dayB = 2025 * 65536 + 12 * 256 + 14;
    std::vector<uint8_t> list;
    sim.Faults({{{"kind", "delay"}, {"info_type", int(WANT_DB_DAY_FILE)}, {"ms", 2000}, {"count", 1}}});
    EXPECT_FALSE(d.ReadDayFiles(dayA, &list));
    ASSERT_TRUE(d.ReadDayFiles(dayB, &list));
    // The first entry's name follows the two header words, 8 bytes in. Day A's list would show
    // other_day.ps here.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.data() + 8)), "late.ps") << "the list of day A";
}

TEST_F(RecordSearch, FailsWithoutTheLists) {
    SimDevice sim;
    auto d = LogIn(sim);
    ASSERT_TRUE(d);
    std::vector<RecordFileItem> items;
    sim.Do({{"op", "drop"}});
    // Waits until the device object has noticed the loss, so the search starts on a connection
    // already known to be down and must return 2.
    ASSERT_TRUE(Eventually([&] { return !d->IsOnline(); }));
    EXPECT_EQ(Search(*d, Range({2025, 12, 14, 0, 0, 0}, {2025, 12, 14, 1, 0, 0}), 0, &items), 2);
}

}  // namespace
}  // namespace sorvik
