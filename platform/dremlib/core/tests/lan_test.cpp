/*
 * Checks how LAN entries get from the world's JSON into search records, and how a search reports
 * them. The first tests parse worlds, compare the entries and their encoded bytes, and expect
 * errors that name the bad field. The others run LanSearch: it hands over one record per entry
 * with a gap between them, then a null pointer for the end. Reports arrive while the test goes on,
 * so results are shared through a mutex or atomics.
 */
#include "dremsim/lan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "dremsim/world.h"
#include "vistrel/bytes.h"

using namespace dremsim;
using namespace std::chrono_literals;

namespace {

bool Parse(const std::string& text, World& w, std::string& error) {
    return ParseWorld(text.data(), text.size(), w, error);
}

// Collects what a search reports.
struct Collector {
    // Guards records and ended, which the search's callback writes while the test waits.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::vector<uint8_t>> records;
    bool ended = false;
    // The callback keeps a pointer to this collector, so the collector must live until the search
    // has ended.
    LanSearch::Report Report() {
        return [this](const uint8_t* r) {
            std::lock_guard<std::mutex> lock(mu);
            // A null record marks the end; any other points to kSearchRecordBytes bytes, which are
            // copied.
            if (r)
                records.emplace_back(r, r + kSearchRecordBytes);
            else
                ended = true;
            cv.notify_all();
        };
    }
    bool WaitEnd() {
        std::unique_lock<std::mutex> lock(mu);
        // The condition is checked before waiting, so an end reported earlier is not missed. After
        // 5 seconds without one the result is false.
        return cv.wait_for(lock, 5s, [this] { return ended; });
    }
};

}  // namespace

TEST(LanWorld, EntriesFromDevicesAndTheWorldList) {
    const std::string text = R"({"search_gap_ms":0,"devices":[
      {"name":"Gate","type":2,"address":"192.0.2.50","port":6000,"uid":"ABCD1234EFGH5678IJKL","channels":8,
       "users":[{"name":"admin","password":"pw"}],"lan":true},
      {"name":"Hidden","type":2,"address":"192.0.2.51","port":6000,"users":[{"name":"a","password":""}]},
      {"name":"Host","type":2,"address":"cam.example","port":6000,"users":[{"name":"a","password":""}],
       "lan":{"web_port":8080,"mac":"01:02:03:04:05:06"}}],
     "lan":[{}, {"name":"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN","uid":"UUUUUUUUUUUUUUUUUUUU","ip":"10.0.0.1"}]})";
    World w;
    std::string error;
    ASSERT_TRUE(Parse(text, w, error)) << error;
    EXPECT_EQ(w.searchGapMs, 0);
    // Gate and Host come from the devices, in their order, then the two of the "lan" list. Hidden
    // has no "lan" key and gives no entry.
    ASSERT_EQ(w.lan.size(), 4u);
    EXPECT_EQ(w.lan[0].name, "Gate");
    EXPECT_EQ(w.lan[0].channels, 8);
    EXPECT_EQ(w.lan[0].mediaPort, 6000);
    EXPECT_EQ(w.lan[0].ip, (std::array<uint8_t, 4>{192, 0, 2, 50}));
    EXPECT_EQ(w.lan[0].uid, "ABCD1234EFGH5678IJKL");
    EXPECT_EQ(w.lan[1].ip, (std::array<uint8_t, 4>{}));  // a host name gives no address
    EXPECT_EQ(w.lan[1].webPort, 8080);
    EXPECT_EQ(w.lan[1].mac[5], 6);
    EXPECT_TRUE(w.lan[2].name.empty());  // neither address nor UID
    // The longest values allowed: 36 bytes of name at offset 0 and 20 of UID at 66. Both fill
    // their fields with no ending zero, so the bytes behind them, at 36 and at 86 (66 + 20), must
    // still be 0.
    auto full = EncodeSearchRecord(w.lan[3]);
    ASSERT_EQ(full.size(), kSearchRecordBytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(full.data()), 36), std::string(36, 'N'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(full.data() + 66), 20), std::string(20, 'U'));
    EXPECT_EQ(full[86], 0);
    EXPECT_EQ(vistrel::LoadU16(full.data() + 36), 0);

    // The demo world's DevType 2 devices answer; each answer leads to its device.
    const World demo = DemoWorld();
    ASSERT_EQ(demo.lan.size(), 2u);
    EXPECT_EQ(demo.lan[0].uid, "DEMONVR0000000000002");
    for (const LanEntry& e : demo.lan) {
        const int at = demo.FindByUid(e.uid);
        ASSERT_GE(at, 0) << e.uid;
        EXPECT_EQ(demo.devices[size_t(at)].type, 2);
        const std::string ip = std::to_string(e.ip[0]) + "." + std::to_string(e.ip[1]) + "." + std::to_string(e.ip[2]) +
                               "." + std::to_string(e.ip[3]);
        // The address and port of an answer must find the same device as its UID.
        EXPECT_EQ(demo.FindByAddress(ip, e.mediaPort), at) << ip;
    }
    EXPECT_NE(demo.lan[0].mac, demo.lan[1].mac);
}

// The name and the UID here are too long for the 36 and 20 bytes they have in a record.
TEST(LanWorld, BadEntriesAreRefusedByName) {
    struct Case {
        std::string text, where;
    } cases[] = {
        {R"({"devices":[],"lan":[{"name":"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"}]})", "lan[0].name"},
        {R"({"devices":[],"lan":[{"uid":"UUUUUUUUUUUUUUUUUUUUU"}]})", "lan[0].uid"},
        {R"({"devices":[],"lan":[{"ip":"1.2.3"}]})", "lan[0].ip"},
        {R"({"devices":[],"lan":[{"ip":"1.2.3.256"}]})", "lan[0].ip"},
        {R"({"devices":[],"lan":[{"mac":"01:02"}]})", "lan[0].mac"},
        {R"({"devices":[],"lan":[{"color":1}]})", "lan[0]"},
        {R"({"devices":[],"lan":{}})", "lan"},
        {R"({"devices":[],"search_gap_ms":-1})", "world.search_gap_ms"},
        {R"({"devices":[{"name":"a","type":2,"uid":"X","users":[{"name":"a","password":""}],"lan":3}]})",
         "devices[0].lan"},
    };
    for (const Case& c : cases) {
        World w;
        std::string error;
        EXPECT_FALSE(Parse(c.text, w, error)) << c.text;
        // rfind from position 0 can match only at the start, so the message has to begin with the
        // path of the field.
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
    }
}

TEST(LanSearch, ReportsEachEntryThenTheEndAndRefusesASecondSearch) {
    LanSearch search;
    Collector first;
    std::vector<LanEntry> entries(3);
    entries[1].name = "second";
    // The gap of 20 ms keeps this search running while the second Start is tried.
    ASSERT_TRUE(search.Start(entries, 20ms, first.Report()));
    Collector refused;
    EXPECT_FALSE(search.Start(entries, 0ms, refused.Report()));
    ASSERT_TRUE(first.WaitEnd());
    EXPECT_EQ(first.records.size(), 3u);
    // Building the string stops at the first zero byte, so this also shows that a short name is
    // followed by one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.records[1].data())), "second");
    EXPECT_TRUE(refused.records.empty());

    // Once the end is reported a new search may start at once.
    Collector again;
    ASSERT_TRUE(search.Start({}, 0ms, again.Report()));
    ASSERT_TRUE(again.WaitEnd());
    EXPECT_TRUE(again.records.empty());
}

TEST(LanSearch, NothingIsReportedAfterStop) {
    LanSearch search;
    std::atomic<int> calls{0};
    // 50 entries at 10 ms would take about half a second, so the stop after 25 ms falls well
    // inside the search.
    ASSERT_TRUE(search.Start(std::vector<LanEntry>(50), 10ms, [&](const uint8_t*) { ++calls; }));
    std::this_thread::sleep_for(25ms);
    search.Stop();
    const int seen = calls;
    // Time for about five more reports, if the search were still going.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls, seen);
    EXPECT_LT(seen, 50);
    EXPECT_FALSE(search.Running());
}

TEST(LanSearch, StopFromTheCallbackEndsTheSearch) {
    LanSearch search;
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    ASSERT_TRUE(search.Start(std::vector<LanEntry>(5), 0ms, [&](const uint8_t* r) {
        ++calls;
        // Stops from inside the first report, so Stop must not wait for the callback that is
        // calling it.
        if (r) search.Stop();
        done = true;
    }));
    // Waits until the callback has run, for at least half a second before giving up.
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(1ms);
    search.Stop();
    // One call only: neither the other four entries nor the end is reported after the stop.
    EXPECT_EQ(calls, 1);
}
