// The configuration channel of the device object against the run's device simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "sim_device.h"
#include "sorvik/device.h"
#include "sorvik/qdsy_packet.h"
#include "vistrel/bytes.h"

namespace sorvik {
namespace {

std::string Hex(const uint8_t* b, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

// Gives 2n hex digits. The values go up by 3 and wrap at 256: Pattern(4, 250) is 250, 253, 0, 3,
// or "fafd0003". Another seed gives another record, so a mix-up shows.
std::string Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 3);
    return Hex(b.data(), n);
}

// Null after a refused login, with the failure already recorded, so callers assert the pointer.
// The socket moves into the device object.
std::unique_ptr<DvsPro16> LogIn(SimDevice& sim, Timings t = FastTimings()) {
    LoginResult r = AttemptLogin(sim.Params(), t);
    EXPECT_EQ(r.code, kLoginAccepted);
    if (r.code != kLoginAccepted) return nullptr;
    auto d = std::make_unique<DvsPro16>(std::move(r.socket), sim.port(), r.idCode, r.ipv4, r.words, t);
    EXPECT_TRUE(d->WaitDeviceInfo(2000));
    return d;
}

nlohmann::json Device(uint32_t firmware, nlohmann::json records = nlohmann::json::array()) {
    return {{"firmware", firmware}, {"records", records}};
}

// The result is 1 when a record of the right length was copied, 0 when the size is refused before
// asking, and 101 when the device answered with another length. Which size is right depends on the
// firmware: 844 bytes for command 4 are taken at 0x3001F and refused at 0x30020, where 840 is
// right.
TEST(ConfigChannel, ReadsOnlyTheAnswerOfTheRightLength) {
    struct Case {
        const char* name;
        uint32_t firmware;
        nlohmann::json records;  // what the device holds
        uint32_t command, size;
        uint32_t result;
        bool asked;  // whether WANT_SYS_CONFIG went out
    } cases[] = {
        {"network 840 at 0x30020", 0x30020, {{{"command", 4}, {"hex", Pattern(840, 1)}}}, 4, 840, 1, true},
        {"network 844 at 0x30020", 0x30020, nlohmann::json::array(), 4, 844, 0, false},
        {"network 844 at 0x3001F", 0x3001F, {{{"command", 4}, {"hex", Pattern(844, 6)}}}, 4, 844, 1, true},
        {"cruise 4 at version 1", 0x20000, nlohmann::json::array(), 7, 4, 1, true},
        {"cruise 88 at version 1", 0x20000, nlohmann::json::array(), 7, 88, 0, false},
        {"cruise 1032 at version 4", 0x3000B, nlohmann::json::array(), 7, 1032, 1, true},
        {"system 80 answered with 76", 0x20800, {{{"command", 5}, {"hex", Pattern(76, 2)}}}, 5, 80, 101, true},
        {"system 76 answered with 76", 0x20800, {{{"command", 5}, {"hex", Pattern(76, 2)}}}, 5, 76, 1, true},
        {"lite channel travels as 1", 0x20800, {{{"command", 1}, {"hex", Pattern(680, 3)}}}, 2000, 680, 1, true},
        {"version 1 has no length word", 0x20000, {{{"command", 5}, {"hex", Pattern(76, 4)}}}, 5, 76, 1, true},
        {"unknown command above the hold", 0x30020, nlohmann::json::array(), 77, 3133, 0, false},
        {"unknown command, empty answer", 0x30020, nlohmann::json::array(), 77, 8, 101, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDevice sim(Device(c.firmware, c.records));
        auto d = LogIn(sim);
        ASSERT_TRUE(d);
        // Sixteen bytes more than asked for, filled with 0xEE, so that a write past the size
        // shows, and so does a buffer touched by a failed read.
        std::vector<uint8_t> buf(c.size + 16, 0xEE);
        EXPECT_EQ(d->GetConfig(c.command, buf.data(), c.size), c.result);
        const auto asked = sim.Log("packet", WANT_SYS_CONFIG);
        ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            // The first word of the request is the command, low byte first: 4 goes out as
            // 04000000. Command 2000 goes out as 1.
            EXPECT_EQ(asked[0].value("payload", "").substr(0, 8),
                      Hex(reinterpret_cast<const uint8_t*>(
                              std::vector<uint8_t>{uint8_t(c.command == 2000 ? 1 : c.command), 0, 0, 0}.data()),
                          4));
        }
        if (c.result == 1) {
            std::string want = c.records.empty() ? std::string() : c.records[0]["hex"].get<std::string>();
            // The cruise rows that succeed give the device no record, and zeros of the requested
            // size are expected from it.
            if (want.empty()) want = std::string(c.size * 2, '0');
            EXPECT_EQ(Hex(buf.data(), c.size), want.substr(0, c.size * 2));
        } else {
            EXPECT_EQ(buf, std::vector<uint8_t>(c.size + 16, 0xEE)) << "buffer touched";
        }
        EXPECT_EQ(buf[c.size], 0xEE) << "written past the size";
    }
}

TEST(ConfigChannel, TakesNoAnswerOfAnotherCommand) {
    SimDevice sim(Device(0x20800));
    auto d = LogIn(sim);
    ASSERT_TRUE(d);
    // The device's own answer never comes; a stray answer for command 3 does.
    sim.Faults({{{"kind", "drop"}, {"info_type", int(WANT_SYS_CONFIG)}}});
    std::vector<uint8_t> buf(80, 0xEE);
    // GetConfig blocks until an answer comes or its wait ends, so it runs on a second thread while
    // the test sends the stray packet.
    auto read = std::async(std::launch::async, [&] { return d->GetConfig(5, buf.data(), 80); });
    // The stray packet must arrive while the read is waiting, so its request has to be in the log
    // first.
    ASSERT_TRUE(Eventually([&] { return sim.Log("packet", WANT_SYS_CONFIG).size() == 1; }));
    vistrel::ByteWriter stray;
    // The stray answer has the length that was asked for, 80, so the command word is what must
    // rule it out.
    stray.u32(3);
    stray.u32(80);
    stray.bytes(std::vector<uint8_t>(80, 1).data(), 80);
    sim.Do({{"op", "send"},
            {"conn", "command"},
            {"info_type", int(WANT_SYS_CONFIG)},
            {"payload", Hex(stray.data().data(), stray.size())}});
    EXPECT_EQ(read.get(), 0u);
    EXPECT_EQ(buf, std::vector<uint8_t>(80, 0xEE));
}

// A packet is 20 bytes, a command word, from 0x20800 on a length word, and the record: 20 + 8 + 76
// = 104 for the system record, 20 + 4 + 4 = 28 for the time at version 1. The lite channel takes
// up 1660 - 28 = 1632 bytes, as much as the full one, though the device stores 680.
TEST(ConfigChannel, WritesTheBytesTheSizeTableSets) {
    struct Case {
        const char* name;
        uint32_t firmware;
        uint32_t command, size;
        uint32_t wireCommand;
        int totalSize;     // TotalSize of the SETUP_CHANGED that travels
        int storedLength;  // the record length the device took
        bool deviceInfoAgain;
    } cases[] = {
        {"lite channel at version 2", 0x20800, 2000, 680, 1, 1660, 680, true},
        {"time of old firmware at version 1", 0x20000, 9, 4, 9, 28, 4, false},
        {"full channel at version 4", 0x3000B, 1, 1632, 1, 1660, 1632, true},
        {"system 80 at version 3 is cut", 0x2080B, 5, 80, 5, 104, 76, false},
        {"system 76 at version 3", 0x2080B, 5, 76, 5, 104, 76, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDevice sim(Device(c.firmware));
        auto d = LogIn(sim);
        ASSERT_TRUE(d);
        // Counted before the write, since the login has already brought the device information and
        // just a further packet shows that it was fetched again.
        const size_t infoBefore = sim.Log("packet", DEVICE_INFO).size();
        std::vector<uint8_t> rec(c.size);
        for (size_t i = 0; i < rec.size(); ++i) rec[i] = uint8_t(i + 1);
        ASSERT_EQ(d->SetConfig(c.command, rec.data(), c.size), 1);
        ASSERT_TRUE(Eventually([&] { return sim.Log("setup").size() == 1; }));
        const auto packet = sim.Log("packet", SETUP_CHANGED).at(0);
        EXPECT_EQ(packet.value("total_size", 0), c.totalSize);
        const std::string payload = packet.value("payload", "");
        vistrel::ByteWriter head;
        head.u32(c.wireCommand);
        // The length word carries the caller's size: in the row that is cut it says 80, although
        // 76 bytes follow.
        if (c.firmware >= 0x20800) head.u32(c.size);
        EXPECT_EQ(payload.substr(0, head.size() * 2), Hex(head.data().data(), head.size()));
        const auto setup = sim.Log("setup").at(0);
        EXPECT_EQ(setup.value("command", -1), int(c.wireCommand));
        EXPECT_EQ(setup.value("length", -1), c.storedLength);
        EXPECT_EQ(setup.value("record", ""), Hex(rec.data(), size_t(c.storedLength)));
        if (c.deviceInfoAgain)
            EXPECT_TRUE(Eventually([&] { return sim.Log("packet", DEVICE_INFO).size() > infoBefore; }));
        else
            EXPECT_EQ(sim.Log("packet", DEVICE_INFO).size(), infoBefore);
    }
}

// The first three writes fail on their arguments: a size wrong for this firmware, a size too
// large, a null record. The cruise write then has to be the first setup in the log, which shows
// that the device took nothing before it.
TEST(ConfigChannel, RefusesWritesBeforeSending) {
    SimDevice sim(Device(0x30020));
    auto d = LogIn(sim);
    ASSERT_TRUE(d);
    uint8_t rec[3200] = {};
    EXPECT_EQ(d->SetConfig(4, rec, 844), 0);
    EXPECT_EQ(d->SetConfig(77, rec, 3133), 0);
    EXPECT_EQ(d->SetConfig(7, nullptr, 1032), 0);
    EXPECT_EQ(d->PTZCruise(rec), 1);
    ASSERT_TRUE(Eventually([&] { return sim.Log("setup").size() == 1; }));
    EXPECT_EQ(sim.Log("setup")[0].value("command", -1), 7);
    EXPECT_EQ(sim.Log("setup")[0].value("length", -1), 1032);
}

// The return values must not be read alike. GetCruise, SetConfig and PTZCruise give 1 for success
// and 0 for failure, while GetLinkNum, RequestEmailTest and the two alarm setters give 0 for
// success and 1 when offline.
TEST(ConfigChannel, SmallRequestsOnlineAndOffline) {
    SimDevice sim({{"firmware", 0x30020}, {"rights", Pattern(16, 9)}, {"link_count", 3}, {"cruise", Pattern(1032, 5)}});
    auto d = LogIn(sim);
    ASSERT_TRUE(d);

    // Eight bytes of request words and 1032 of cruise. The device sends the words back at the
    // head, so they read the same after the call, and the cruise starts at offset 8.
    uint8_t cruise[1040] = {};
    vistrel::StoreU32(cruise, 0x11);
    vistrel::StoreU32(cruise + 4, 0x22);
    ASSERT_EQ(d->GetCruise(cruise), 1);
    EXPECT_EQ(vistrel::LoadU32(cruise), 0x11u);
    EXPECT_EQ(Hex(cruise + 8, 1032), Pattern(1032, 5));
    uint8_t rights[16] = {};
    ASSERT_TRUE(d->GetUserNetRight(rights));
    EXPECT_EQ(Hex(rights, 16), Pattern(16, 9));
    uint32_t links = 0;
    EXPECT_EQ(d->GetLinkNum(&links), 0);
    EXPECT_EQ(links, 3u);
    EXPECT_EQ(d->GetLinkNum(nullptr), 7);

    EXPECT_EQ(d->RequestEmailTest(), 0);
    EXPECT_EQ(d->SetAlarmIn(2, 1), 0);
    EXPECT_EQ(d->SetAlarmOut(3, 0), 0);
    EXPECT_EQ(d->DVRControl(0), 1);
    EXPECT_EQ(d->DVRControl(1), 1);
    // The value 2 gives 0 while online and 1 once offline, as checked further down, so a 1 from
    // DVRControl does not by itself mean success.
    EXPECT_EQ(d->DVRControl(2), 0);
    struct Sent {
        int infoType;
        std::vector<uint32_t> words;
    } sent[] = {
        {EMAIL_TEST, {}}, {ALARM_IN, {1, 2, 1}}, {ALARM_OUT, {3, 0}}, {DVR_CONTROL_0, {}}, {DVR_CONTROL_1, {}},
    };
    for (const Sent& s : sent) {
        ASSERT_TRUE(Eventually([&] { return sim.Log("packet", s.infoType).size() == 1; })) << s.infoType;
        vistrel::ByteWriter w;
        for (uint32_t v : s.words) w.u32(v);
        // Compares as many digits as the expected words have, so bytes behind them go unchecked.
        // SetAlarmIn(2, 1) goes out as 1, 2, 1, with a leading word the caller does not pass. For
        // a row without words the test is that the packet was sent once.
        EXPECT_EQ(sim.Log("packet", s.infoType)[0].value("payload", "").substr(0, w.size() * 2),
                  Hex(w.data().data(), w.size()))
            << s.infoType;
    }

    sim.Do({{"op", "drop"}});
    // The close takes a moment to be noticed, so the offline results are checked after IsOnline()
    // has turned false.
    ASSERT_TRUE(Eventually([&] { return !d->IsOnline(); }));
    std::vector<uint8_t> buf(80, 0xEE);
    EXPECT_EQ(d->GetConfig(5, buf.data(), 80), 0u);
    EXPECT_EQ(d->SetConfig(5, buf.data(), 80), 0);
    EXPECT_EQ(d->GetCruise(cruise), 0);
    EXPECT_FALSE(d->GetUserNetRight(rights));
    EXPECT_EQ(d->GetLinkNum(&links), 1);
    EXPECT_EQ(d->RequestEmailTest(), 1);
    EXPECT_EQ(d->SetAlarmIn(1, 1), 1);
    EXPECT_EQ(d->SetAlarmOut(1, 1), 1);
    EXPECT_EQ(d->DVRControl(2), 1);
    EXPECT_EQ(d->PTZCruise(cruise), 0);
}

// A cruise read that timed out: a device answers in turn, so the next cruise answer is the late
// one, and no later read takes it for its own (the device echoes the request words at the head).
// A device that never answers costs the next read nothing: the answer to a keep-alive sent
// before it shows that the late answer is not coming.
TEST(ConfigChannel, ALateCruiseAnswerGoesToNoLaterRead) {
    SimDevice sim({{"firmware", 0x30020}, {"cruise", Pattern(1032, 5)}});
    Timings t = FastTimings();
    t.replyWaitMs = 1000;  // the late answer comes half a wait after the first read gave up
    auto d = LogIn(sim, t);
    ASSERT_TRUE(d);
    // Clears the buffer first, so that nothing from an earlier read can pass for an answer, and
    // puts its own word at the head, whose echo tells which request was answered.
    auto read = [&](uint32_t word, uint8_t* cruise) {
        std::memset(cruise, 0, 1040);
        vistrel::StoreU32(cruise, word);
        return d->GetCruise(cruise);
    };
    uint8_t cruise[1040];
    sim.Faults({{{"kind", "delay"}, {"info_type", int(WANT_CRUISE_CONFIG)}, {"ms", 1500}, {"count", 1}}});
    EXPECT_EQ(read(1, cruise), 0);
    sim.Do({{"op", "set"}, {"cruise", Pattern(1032, 7)}});
    ASSERT_EQ(read(2, cruise), 1);
    EXPECT_EQ(vistrel::LoadU32(cruise), 2u) << "the answer of the read that timed out";
    EXPECT_TRUE(Hex(cruise + 8, 1032) == Pattern(1032, 7)) << "the cruise as it is now";

    sim.Faults({{{"kind", "drop"}, {"info_type", int(WANT_CRUISE_CONFIG)}, {"count", 1}}});
    EXPECT_EQ(read(3, cruise), 0);
    ASSERT_EQ(read(4, cruise), 1);
    EXPECT_EQ(vistrel::LoadU32(cruise), 4u);
    ASSERT_EQ(read(5, cruise), 1);
    EXPECT_EQ(vistrel::LoadU32(cruise), 5u);
}

// A date list read takes the late answer of the read before it: that says nothing about the
// cruise read sent between them, whose late answer is still due and goes to no later read.
TEST(ConfigChannel, ALateAnswerOfAnotherKindLeavesACruiseAnswerDue) {
    SimDevice sim({{"firmware", 0x30020}, {"cruise", Pattern(1032, 5)}});
    Timings t = FastTimings();
    t.replyWaitMs = 400;  // date lists wait three times as long
    auto d = LogIn(sim, t);
    ASSERT_TRUE(d);
    uint8_t cruise[1040] = {};
    auto read = [&](uint32_t word) {
        std::memset(cruise, 0, sizeof cruise);
        vistrel::StoreU32(cruise, word);
        return d->GetCruise(cruise);
    };
    // The times interlock. The first date read gives up at 3 * 400 = 1200 ms and the cruise read
    // at about 1600. The date answer comes at 1800, while the second date read waits, and the
    // cruise answer some 200 ms later, when read(2) is waiting.
    sim.Faults({{{"kind", "delay"}, {"info_type", int(WANT_DB_DATE)}, {"ms", 1800}, {"count", 1}},
                {{"kind", "delay"}, {"info_type", int(WANT_CRUISE_CONFIG)}, {"ms", 200}, {"count", 1}}});
    std::vector<uint8_t> dates;
    EXPECT_FALSE(d->ReadDateList(&dates));  // answered at 1.8 s
    EXPECT_EQ(read(1), 0);                  // answered after that
    EXPECT_TRUE(d->ReadDateList(&dates));   // takes the first read's answer
    ASSERT_EQ(read(2), 1);
    EXPECT_EQ(vistrel::LoadU32(cruise), 2u) << "the answer of the cruise read that timed out";
}

// A read that timed out: its late answer is not the next read's, and the next read still takes
// its own answer when it comes.
TEST(ConfigChannel, ALateAnswerOfAnotherReadLeavesTheNextReadItsOwn) {
    SimDevice sim(
        Device(0x20800, {{{"command", 5}, {"hex", Pattern(76, 2)}}, {{"command", 1}, {"hex", Pattern(680, 3)}}}));
    Timings t = FastTimings();
    t.replyWaitMs = 1000;  // the late answer comes half a wait after the first read gave up
    auto d = LogIn(sim, t);
    ASSERT_TRUE(d);
    sim.Faults({{{"kind", "delay"}, {"info_type", int(WANT_SYS_CONFIG)}, {"ms", 1500}, {"count", 1}}});
    std::vector<uint8_t> lite(680, 0xEE);
    // The lite channel goes out as command 1, so the late answer starts with 1, and the read of
    // command 5 must pass it over and go on waiting within the same call.
    EXPECT_EQ(d->GetConfig(2000, lite.data(), 680), 0u);
    std::vector<uint8_t> system(76, 0xEE);
    ASSERT_EQ(d->GetConfig(5, system.data(), 76), 1u);
    EXPECT_EQ(Hex(system.data(), 76), Pattern(76, 2));
}

// Answers shorter than what is copied count as no answer.
TEST(ConfigChannel, ShortAnswersAreNoAnswers) {
    SimDevice sim(Device(0x30020));
    auto d = LogIn(sim);
    ASSERT_TRUE(d);
    struct Case {
        int infoType;
        size_t length;
        // True means that the short answer was taken; the three methods report success
        // differently, and the lambdas bring that to one form.
        std::function<bool()> read;
    } cases[] = {
        {GET_USER_RIGHT, 15,
         [&] {
             uint8_t r[16];
             return d->GetUserNetRight(r);
         }},
        {GET_LINK_NUM, 3,
         [&] {
             uint32_t n;
             return d->GetLinkNum(&n) == 0;
         }},
        {WANT_CRUISE_CONFIG, 1039,
         [&] {
             uint8_t c[1040] = {};
             return d->GetCruise(c) == 1;
         }},
    };
    for (const Case& c : cases) {
        // The device's own full answer is held back, or it could satisfy the read before the short
        // one arrives.
        sim.Faults({{{"kind", "drop"}, {"info_type", c.infoType}}});
        const size_t before = sim.Log("packet", c.infoType).size();
        auto read = std::async(std::launch::async, c.read);
        ASSERT_TRUE(Eventually([&] { return sim.Log("packet", c.infoType).size() > before; })) << c.infoType;
        sim.Do({{"op", "send"},
                {"conn", "command"},
                {"info_type", c.infoType},
                {"payload", std::string(c.length * 2, '1')}});
        EXPECT_FALSE(read.get()) << c.infoType;
    }
}

}  // namespace
}  // namespace sorvik
