// The login attempt and the command connection against the run's device simulator.
#include "sorvik/command_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim_device.h"
#include "sorvik/login.h"
#include "vistrel/bytes.h"

namespace sorvik {
namespace {

// Two lower-case digits per byte, high half first: 0x1f splits into 1 and 15 and becomes "1f". The
// simulator's log gives payloads in the same form.
std::string Hex(const std::vector<uint8_t>& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// Four bytes go in per word, so Words({1, 2, 1}) is a 12-byte payload. Where data() of the
// temporary is passed on, the bytes last until that statement ends.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    vistrel::ByteWriter w;
    for (uint32_t v : words) w.u32(v);
    return w.take();
}

// Needs four bytes, so callers check the length first. A configuration answer starts with the
// command it answers, which tells one answer from another.
uint32_t FirstWord(const std::vector<uint8_t>& p) {
    vistrel::ByteReader r(p.data(), p.size());
    return r.u32();
}

// Logs in and moves the accepted socket into a started connection. After a refused login the
// result is null, since EXPECT records the failure but does not leave the function; callers
// therefore assert the pointer. Tests declare the simulator before the connection, so the
// connection is destroyed first.
std::unique_ptr<CommandConnection> Connect(SimDevice& sim, const Timings& t = FastTimings()) {
    LoginResult r = AttemptLogin(sim.Params(), t);
    EXPECT_EQ(r.code, kLoginAccepted);
    if (r.code != kLoginAccepted) return nullptr;
    auto c = std::make_unique<CommandConnection>(std::move(r.socket), r.words, r.idCode, r.ipv4, sim.port(), t);
    c->Start();
    EXPECT_TRUE(c->WaitDeviceInfo(2000));
    // The information is there before its packet is counted and its code set: tests that
    // count packets start once it is handled whole.
    EXPECT_TRUE(Eventually([&] { return c->receivedPackets() > 0; }));
    return c;
}

// The faults here that name InfoType 3 are aimed at the login reply. TotalSize counts 20 bytes
// beyond the payload, so 19 cannot be a whole packet, and 28 leaves 28 - 20 = 8 bytes, two words,
// too few for an accept.
TEST(Login, OutcomesByReply) {
    struct Case {
        const char* name;
        nlohmann::json settings;
        nlohmann::json faults;
        const char* password;
        int code;
    } cases[] = {
        {"accepted", {}, nlohmann::json::array(), "1234", kLoginAccepted},
        {"wrong password", {}, nlohmann::json::array(), "12345", kLoginRefused2},
        {"reply type 2", {{"login_reply", 2}}, nlohmann::json::array(), "1234", kLoginRefused2},
        {"reply type 4", {{"login_reply", 4}}, nlohmann::json::array(), "1234", kLoginRefused4},
        {"reply type 5", {{"login_reply", 5}}, nlohmann::json::array(), "1234", kLoginRefused5},
        {"reply type 6", {{"login_reply", 6}}, nlohmann::json::array(), "1234", kLoginRefused6},
        {"reply of another type", {{"login_reply", 7}}, nlohmann::json::array(), "1234", kLoginOther},
        {"no reply", {}, {{{"kind", "silence"}, {"conn", "command"}}}, "1234", kLoginTimedOut},
        {"reply split across segments",
         {},
         {{{"kind", "split"}, {"info_type", 3}, {"at", {5, 17, 30}}, {"gap_ms", 40}}},
         "1234",
         kLoginAccepted},
        {"TotalSize below 20", {}, {{{"kind", "total_size"}, {"info_type", 3}, {"value", 19}}}, "1234", kLoginBadReply},
        {"TotalSize above the reply buffer",
         {},
         {{{"kind", "total_size"}, {"info_type", 3}, {"value", 146}}},
         "1234",
         kLoginBadReply},
        {"accept of two words",
         {},
         {{{"kind", "total_size"}, {"info_type", 3}, {"value", 28}}},
         "1234",
         kLoginBadReply},
        {"accept longer than the reply buffer", {{"login_pad", 200}}, nlohmann::json::array(), "1234", kLoginBadReply},
        {"accept padded within the buffer", {{"login_pad", 100}}, nlohmann::json::array(), "1234", kLoginAccepted},
        {"wrong tail", {}, {{{"kind", "tail"}, {"info_type", 3}}}, "1234", kLoginBadReply},
    };
    for (const Case& c : cases) {
        SimDevice sim(c.settings);
        if (!c.faults.empty()) sim.Faults(c.faults);
        LoginParams p = sim.Params("admin", c.password);
        // One second is long enough to really wait, while 999 takes just what has already arrived,
        // as a test below shows. The split reply has three gaps of 40 ms, about 120 ms, and fits.
        p.connectTimeoutMs = 1000;
        LoginResult r = AttemptLogin(p, FastTimings());
        EXPECT_EQ(r.code, c.code) << c.name;
        // True in the failing rows too, since the TCP connect succeeded in them; the socket itself
        // is handed out with an accepted login and is null otherwise.
        EXPECT_TRUE(r.hadSocket) << c.name;
        EXPECT_EQ(r.socket != nullptr, c.code == kLoginAccepted) << c.name;
        if (c.code == kLoginAccepted) {
            EXPECT_EQ(r.idCode, sim.idCode()) << c.name;
            EXPECT_EQ(r.words.linkWord, sim.linkWord()) << c.name;
            EXPECT_EQ(r.words.firmware, 0x30020u) << c.name;
        }
    }
}

TEST(Login, ARefusedConnectIsReportedAtOnce) {
    uint16_t port;
    {
        // The port is read while this simulator lives; the end of the block destroys it, so nobody
        // listens there and the connect is refused.
        SimDevice gone;
        port = gone.port();
    }
    SimDevice sim;  // keeps the control connection alive; its own port is not used
    LoginParams p = sim.Params();
    p.port = port;
    Timings t = FastTimings();
    // Longer than the 2000 ms allowed below, so an attempt that sat out its wait instead of ending
    // on the refusal would fail the check.
    t.connectWaitMs = 3000;
    const auto start = std::chrono::steady_clock::now();
    LoginResult r = AttemptLogin(p, t);
    EXPECT_EQ(r.code, kLoginNoConnection);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

TEST(Login, ReplyWaitBelowOneSecondTakesOnlyAReplyAlreadyThere) {
    SimDevice sim;
    sim.Faults({{{"kind", "delay"}, {"info_type", 3}, {"ms", 300}}});
    LoginParams p = sim.Params();
    // 999 ms would cover a reply that is 300 ms late, yet the attempt must time out: below 1000
    // the value gives no waiting.
    p.connectTimeoutMs = 999;
    EXPECT_EQ(AttemptLogin(p, FastTimings()).code, kLoginTimedOut);
}

// The payload is 4 + 8 + 8 = 20 bytes, which with 20 around it makes the TotalSize of 40. Short
// texts are filled up with zeros, so "1234" becomes 31323334 and four zero bytes; longer ones are
// cut after eight, so "abcdefghijk" travels as "abcdefgh".
TEST(Login, UserNameAndPasswordTravelAsEightBytes) {
    struct Case {
        const char* user;
        const char* password;
        const char* wire;  // payload as hex: word 1, user, password
    } cases[] = {
        {"admin", "1234",
         "01000000"
         "61646d696e000000"
         "3132333400000000"},
        {"abcdefgh", "12345678",
         "01000000"
         "6162636465666768"
         "3132333435363738"},
        {"abcdefghijk", "123456789",
         "01000000"
         "6162636465666768"
         "3132333435363738"},
        {"", "",
         "01000000"
         "0000000000000000"
         "0000000000000000"},
    };
    for (const Case& c : cases) {
        // The braces make an object that maps the user to the password. The device is given the
        // texts at full length and must still accept the cut ones.
        SimDevice sim(nlohmann::json{{"users", {{c.user, c.password}}}});
        LoginResult r = AttemptLogin(sim.Params(c.user, c.password), FastTimings());
        EXPECT_EQ(r.code, kLoginAccepted) << c.user;
        auto logins = sim.Log("packet", 1);
        ASSERT_EQ(logins.size(), 1u) << c.user;
        EXPECT_EQ(logins[0].value("payload", ""), c.wire) << c.user;
        EXPECT_EQ(logins[0].value("total_size", 0), 40) << c.user;
    }
}

// The request holds the password only until it is sent: the device has it, the buffer not.
TEST(Login, TheRequestIsWipedOnceSent) {
    // Static so that the hook below reaches it without a capture. It keeps its content when the
    // test is repeated in one process, hence the clear().
    static std::vector<uint8_t> left;
    left.clear();
    loginRequestSentForTests = [](const uint8_t* request, size_t size) { left.assign(request, request + size); };
    SimDevice sim(nlohmann::json{{"users", {{"admin", "pw345678"}}}});
    LoginResult r = AttemptLogin(sim.Params("admin", "pw345678"), FastTimings());
    // Reset before the first ASSERT, which could leave the test with the hook still set for later
    // logins.
    loginRequestSentForTests = nullptr;
    EXPECT_EQ(r.code, kLoginAccepted);
    // Forty bytes are the whole request. Had the hook not run, the vector would be empty and fail
    // as well.
    EXPECT_EQ(left, std::vector<uint8_t>(40, 0));
    auto logins = sim.Log("packet", 1);
    ASSERT_EQ(logins.size(), 1u);
    // The password starts after 4 + 8 = 12 bytes, 24 hex digits. Its arrival shows that the buffer
    // was cleared after sending and not before.
    EXPECT_EQ(logins[0].value("payload", "").substr(24), "7077333435363738") << "the device got the password";
}

// The rows run in order on one connection and build on each other: InfoType 26 sets
// kCodePlayPosition, and the row for 24 behind it expects that code still to stand.
TEST(CommandConnection, ClassifiesWhatTheDeviceSends) {
    SimDevice sim;
    auto conn = Connect(sim);
    ASSERT_TRUE(conn);
    struct Case {
        uint32_t infoType;
        std::vector<uint8_t> payload;
        int32_t code;  // expected last code afterwards; kCodeNone: unchanged
        bool ignored;
    } cases[] = {
        {16, Words({4, 0}), kCodeSysConfig, false},
        {20, {}, kCodeDbDate, false},
        {21, Words({0}), kCodeDbDayFile, false},
        {25, {}, kCodePlayFileInfo, false},
        {35, {}, kCodeLogFile, false},
        {36, {}, kCodeEventFile, false},
        {37, Words({0}), kCodeLogNum, false},
        {38, Words({0}), kCodeEventNum, false},
        {41, {}, kCodeKeepAlive, false},
        {49, {}, kCodeUserRight, false},
        {50, Words({1}), kCodeLinkNum, false},
        {55, {}, kCodeCruise, false},
        {23, {}, kCodePlayPacket, false},
        {26, {}, kCodePlayPosition, false},
        {24, {}, kCodeNone, false},  // no packet store took the index
        {28, {}, kCodeNone, false},
        {8, {}, kCodeNone, false},
        {17, {}, kCodeNone, false},
        {29, {}, kCodeNone, false},
        {34, {}, kCodeNone, false},
        {54, {}, kCodeNone, false},
        {42, Words({1, 2, 1}), kCodeNone, false},  // alarms without a sink change nothing
        {43, Words({2, 1}), kCodeNone, false},
        {14, std::vector<uint8_t>(419, 1), kCodeNone, true},  // device information too short
        {1, {}, kCodeNone, true},
        {7, {}, kCodeNone, true},
        {56, {}, kCodeNone, true},
        {99, {}, kCodeNone, true},
    };
    uint8_t infoBefore[kDeviceInfoSize];
    ASSERT_TRUE(conn->DeviceInfo(infoBefore));
    int32_t before = conn->lastCode();
    for (const Case& c : cases) {
        // Both counts are read before sending, or the packet might be handled before the first
        // look. The loop relies on keep-alives being rare with FastTimings: an answer to one in
        // between would pass for the row's packet.
        const uint32_t received = conn->receivedPackets();
        const uint32_t ignored = conn->ignoredPackets();
        sim.Do({{"op", "send"}, {"info_type", c.infoType}, {"payload", Hex(c.payload)}, {"idcode", sim.idCode()}});
        ASSERT_TRUE(Eventually([&] { return conn->receivedPackets() > received; })) << c.infoType;
        EXPECT_EQ(conn->lastCode(), c.code == kCodeNone ? before : c.code) << "InfoType " << c.infoType;
        EXPECT_EQ(conn->ignoredPackets() - ignored, c.ignored ? 1u : 0u) << "InfoType " << c.infoType;
        // Takes the code seen rather than the one expected, so a wrong row does not fail the
        // unchanged rows behind it.
        before = conn->lastCode();
    }
    uint8_t info[kDeviceInfoSize];
    ASSERT_TRUE(conn->DeviceInfo(info));
    EXPECT_EQ(0, std::memcmp(info, infoBefore, sizeof info)) << "a short DEVICE_INFO changes nothing";
}

// An input's type arrives in the report one lower than it was sent, 1 as 0 and 4 as 3, and the
// output is reported as type 25. Channel and state go through as sent.
TEST(CommandConnection, HandsAlarmReportsToTheSink) {
    SimDevice sim;
    auto conn = Connect(sim);
    ASSERT_TRUE(conn);
    std::mutex lock;
    std::vector<AlarmReport> reports;
    std::string address;
    uint16_t port = 0;
    // Runs on the receive thread while the test reads on its own, hence the lock. The address is
    // copied, so the check does not depend on how long the pointer stays good.
    conn->SetAlarmSink([&](const AlarmReport& r, const char* a, uint16_t p) {
        std::lock_guard<std::mutex> g(lock);
        reports.push_back(r);
        address = a;
        port = p;
    });
    sim.Do({{"op", "alarm"}, {"kind", "in"}, {"type", 1}, {"channel", 3}, {"state", 1}});
    sim.Do({{"op", "alarm"}, {"kind", "out"}, {"channel", 2}, {"state", 0}});
    // An alarm input too short to hold its three words is ignored.
    sim.Do({{"op", "send"}, {"info_type", 42}, {"payload", Hex(Words({1, 2}))}, {"idcode", sim.idCode()}});
    // Sent behind the short packet on the same connection, so once this report is in, the short
    // packet has been handled and the ignored count is settled.
    sim.Do({{"op", "alarm"}, {"kind", "in"}, {"type", 4}, {"channel", 16}, {"state", 0}});
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> g(lock);
        return reports.size() >= 3;
    }));
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(reports.size(), 3u);
    const AlarmReport expect[] = {{16, 0, 3, 1}, {16, 25, 2, 0}, {16, 3, 16, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reports[i].length, expect[i].length);
        EXPECT_EQ(reports[i].type, expect[i].type) << i;
        EXPECT_EQ(reports[i].channel, expect[i].channel) << i;
        EXPECT_EQ(reports[i].state, expect[i].state) << i;
    }
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, sim.port());
    EXPECT_EQ(conn->ignoredPackets(), 1u);
}

// Changing the sink from another thread returns only after a delivery in progress ended, so the
// old sink's state may go then; the sink changing itself on the receive thread waits for nothing.
TEST(CommandConnection, ChangingTheAlarmSinkWaitsForADeliveryInProgress) {
    SimDevice sim;
    auto conn = Connect(sim);
    ASSERT_TRUE(conn);
    std::mutex lock;
    std::condition_variable changed;
    bool inSink = false, release = false;
    std::vector<std::string> order;
    auto note = [&](const char* what) {
        std::lock_guard<std::mutex> g(lock);
        order.push_back(what);
        changed.notify_all();
    };
    // Holds the receive thread inside a delivery until the test sets release. The wait gives up
    // the lock meanwhile, so the others can take it. The entry is made before returning, ahead of
    // the moment a waiting clear may go on.
    conn->SetAlarmSink([&](const AlarmReport&, const char*, uint16_t) {
        std::unique_lock<std::mutex> g(lock);
        inSink = true;
        changed.notify_all();
        changed.wait(g, [&] { return release; });
        order.push_back("sink returned");
    });
    sim.Do({{"op", "alarm"}, {"kind", "in"}, {"type", 1}, {"channel", 1}, {"state", 1}});
    {
        std::unique_lock<std::mutex> g(lock);
        ASSERT_TRUE(changed.wait_for(g, std::chrono::seconds(10), [&] { return inSink; }));
    }
    std::thread clearer([&] {
        conn->ClearAlarmSink();
        note("cleared");
    });
    {
        // A clear that does not wait returns at once; give it the chance before releasing.
        std::unique_lock<std::mutex> g(lock);
        // With a clear that waits, nothing is noted and this runs its full 500 ms; with one that
        // does not, "cleared" comes first in the list and fails the comparison below.
        changed.wait_for(g, std::chrono::milliseconds(500), [&] { return !order.empty(); });
        release = true;
        changed.notify_all();
    }
    clearer.join();
    EXPECT_EQ(order, (std::vector<std::string>{"sink returned", "cleared"}));

    // On the receive thread: the sink clears itself and the next alarm finds none.
    std::atomic<int> calls{0};
    conn->SetAlarmSink([&](const AlarmReport&, const char*, uint16_t) {
        ++calls;
        // A clear that waited for the running delivery would wait for itself here, and the receive
        // thread would hang.
        conn->ClearAlarmSink();
    });
    sim.Do({{"op", "alarm"}, {"kind", "in"}, {"type", 1}, {"channel", 1}, {"state", 1}});
    ASSERT_TRUE(Eventually([&] { return calls == 1; }, 10000));
    const uint32_t received = conn->receivedPackets();
    sim.Do({{"op", "alarm"}, {"kind", "in"}, {"type", 1}, {"channel", 2}, {"state", 1}});
    ASSERT_TRUE(Eventually([&] { return conn->receivedPackets() > received; }, 10000));
    EXPECT_EQ(calls, 1);
}

// Each framing fault spoils the keep-alive answer; the configuration answer after it is taken.
TEST(CommandConnection, TakesTheAnswerAfterEachFramingFault) {
    const nlohmann::json faults[] = {
        {{"kind", "garbage"}, {"bytes", 7}},
        {{"kind", "garbage"}, {"data", "515153"}},
        {{"kind", "total_size"}, {"value", 19}},
        {{"kind", "total_size"}, {"value", 0}},
        {{"kind", "total_size"}, {"value", 307229}},
        {{"kind", "tail"}},
        {{"kind", "short"}, {"keep", 16}},
        {{"kind", "short"}, {"keep", 9}},
        {{"kind", "length"}, {"add", 3}},
        {{"kind", "split"}, {"bytewise", true}, {"gap_ms", 1}},
    };
    for (nlohmann::json f : faults) {
        SimDevice sim;
        auto conn = Connect(sim);
        ASSERT_TRUE(conn);
        f["conn"] = "command";
        f["info_type"] = 41;
        sim.Faults(nlohmann::json::array({f}));
        // The keep-alive goes first so that its answer takes the fault. The configuration answer
        // follows on the same stream, and the receiver has to find where it starts without
        // dropping the connection.
        ASSERT_TRUE(conn->SendKeepAlive());
        std::vector<uint8_t> answer;
        const uint32_t command = 4;
        EXPECT_TRUE(conn->Ask(WANT_SYS_CONFIG, Words({command}).data(), 4, kCodeSysConfig, &answer)) << f.dump();
        ASSERT_GE(answer.size(), 4u) << f.dump();
        EXPECT_EQ(FirstWord(answer), command) << f.dump();
        EXPECT_TRUE(conn->online()) << f.dump();
    }
}

// Four threads ask 25 times each, 100 requests over one connection. The answers share one InfoType
// and one code, so a mix-up shows in the first word, which repeats the command; hence a different
// command per thread.
TEST(CommandConnection, ConcurrentRequestsEachGetTheirOwnAnswerAcrossKeepAlives) {
    SimDevice sim;
    Timings t = FastTimings();
    t.keepAliveMs = 3;  // keep-alives and their answers all through the requests
    auto conn = Connect(sim, t);
    ASSERT_TRUE(conn);
    std::atomic<int> wrong{0}, failed{0};
    std::vector<std::thread> threads;
    const uint32_t commands[] = {2, 4, 5, 6};
    for (uint32_t command : commands) {
        threads.emplace_back([&, command] {
            for (int i = 0; i < 25; ++i) {
                std::vector<uint8_t> answer;
                if (!conn->Ask(WANT_SYS_CONFIG, Words({command}).data(), 4, kCodeSysConfig, &answer))
                    ++failed;
                else if (answer.size() < 4 || FirstWord(answer) != command)
                    ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(conn->online());
    // Without keep-alives among the requests the test would pass and show less, so their presence
    // is checked too.
    EXPECT_GT(sim.Log("packet", KEEP_ALIVE).size(), 0u);
}

TEST(CommandConnection, AnAnswerThatDoesNotComeEndsTheWait) {
    SimDevice sim;
    Timings t = FastTimings();
    t.replyWaitMs = 100;
    auto conn = Connect(sim, t);
    ASSERT_TRUE(conn);
    // A fault without a count is used up by one packet; the second request below relies on that.
    sim.Faults({{{"kind", "drop"}, {"conn", "command"}, {"info_type", 16}}});
    EXPECT_FALSE(conn->Ask(WANT_SYS_CONFIG, Words({4}).data(), 4, kCodeSysConfig, nullptr));
    // The next one is answered.
    EXPECT_TRUE(conn->Ask(WANT_SYS_CONFIG, Words({4}).data(), 4, kCodeSysConfig, nullptr));
}

TEST(CommandConnection, AConnectionClosedByTheDeviceIsOfflineAtOnce) {
    SimDevice sim;
    auto conn = Connect(sim);  // keep-alive once a minute: only the close can tell
    ASSERT_TRUE(conn);
    // Starts out true, so the false checked at the end must come from Ask itself.
    std::atomic<bool> asked{false}, answered{true};
    sim.Faults({{{"kind", "drop"}, {"conn", "command"}, {"info_type", 16}}});
    std::thread waiter([&] {
        asked = true;
        // The answer is dropped and the wait is a minute long, so the request can end early just
        // through the closed connection.
        answered = conn->Ask(WANT_SYS_CONFIG, Words({4}).data(), 4, kCodeSysConfig, nullptr, 60000);
    });
    ASSERT_TRUE(Eventually([&] { return asked.load(); }));
    // The flag is set before Ask is called, so this gives the request time to go out and start
    // waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sim.Do({{"op", "drop"}});
    EXPECT_TRUE(Eventually([&] { return !conn->online(); }, 2000));
    waiter.join();  // the waiting request ended with the connection
    EXPECT_FALSE(answered);
}

TEST(CommandConnection, StopSaysGoodbyeAndDoesNotWaitForASilentDevice) {
    SimDevice sim;
    Timings t = FastTimings();
    // The receiver may sit in a wait of one second, yet Stop has to return within 900 ms, so it
    // must not let such a slice run out.
    t.receiveSliceMs = 1000;
    auto conn = Connect(sim, t);
    ASSERT_TRUE(conn);
    sim.Faults({{{"kind", "silence"}, {"conn", "command"}}});
    const auto start = std::chrono::steady_clock::now();
    conn->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_TRUE(conn->online()) << "the flag keeps the last keep-alive's value";
    // Send refuses after Stop although online() still says true, so that flag alone does not tell
    // whether sending will work.
    EXPECT_FALSE(conn->Send(KEEP_ALIVE, nullptr, 0));
    // Stop does not wait for the device, so the goodbye may reach the log a little later. Exactly
    // one is expected, with the link word as its payload.
    ASSERT_TRUE(Eventually([&] { return sim.Log("packet", CLIENT_TCP_CLOSE).size() == 1; }));
    auto close = sim.Log("packet", CLIENT_TCP_CLOSE)[0];
    EXPECT_EQ(close.value("payload", ""), Hex(Words({sim.linkWord()})));
    EXPECT_EQ(close.value("idcode", 0u), sim.idCode());
}

TEST(CommandConnection, AFailedKeepAliveTakesTheDeviceOffline) {
    SimDevice sim;
    Timings t = FastTimings();
    // Many keep-alives, about 3000 / 20 = 150, fit into the time given below to notice that the
    // device is gone.
    t.keepAliveMs = 20;
    auto conn = Connect(sim, t);
    ASSERT_TRUE(conn);
    EXPECT_TRUE(conn->online());
    sim.Do({{"op", "remove_device"}});
    EXPECT_TRUE(Eventually([&] { return !conn->online(); }, 3000));
}

}  // namespace
}  // namespace sorvik

namespace sorvik {
namespace {

TEST(DataConnection, LinksAsksAndSaysGoodbye) {
    struct Case {
        const char* name;
        nlohmann::json settings;
        nlohmann::json faults;
        uint32_t firstAnswer;  // the device's answer to DATA_LINK
    } cases[] = {
        {"linked", nlohmann::json::object(), nlohmann::json::array(), DATA_LINK},
        {"answers split byte by byte",
         nlohmann::json::object(),
         {{{"kind", "split"}, {"conn", "data"}, {"bytewise", true}, {"gap_ms", 1}, {"count", -1}}},
         DATA_LINK},
        {"garbage before the answer",
         nlohmann::json::object(),
         {{{"kind", "garbage"}, {"conn", "data"}, {"bytes", 9}}},
         DATA_LINK},
        {"refused", {{"download_refuse", true}}, nlohmann::json::array(), 12},
    };
    for (const Case& c : cases) {
        SimDevice sim(c.settings);
        auto conn = Connect(sim);
        ASSERT_TRUE(conn) << c.name;
        if (!c.faults.empty()) sim.Faults(c.faults);
        // True in the refused row as well: the refusal is no failure to open but arrives as a
        // packet, InfoType 12, in the first ReadData.
        ASSERT_TRUE(conn->OpenData()) << c.name;
        ReceivedPacket p;
        ASSERT_TRUE(conn->ReadData(&p, 3000)) << c.name;
        EXPECT_EQ(p.head.infoType, c.firstAnswer) << c.name;
        auto links = sim.Log("packet", DATA_LINK);
        ASSERT_EQ(links.size(), 1u) << c.name;
        // The link request repeats the link word and id code of the login, the two values that
        // connect it with that login.
        EXPECT_EQ(links[0].value("payload", ""), Hex(Words({sim.linkWord(), sim.idCode()}))) << c.name;
        EXPECT_EQ(links[0].value("conn", ""), "data") << c.name;
        if (c.firstAnswer != DATA_LINK) {
            EXPECT_FALSE(conn->ReadData(&p, 200)) << c.name << ": the device closed it";
            continue;
        }
        // The device answers with the same InfoType, and the short read afterwards shows that the
        // answer is not delivered twice.
        ASSERT_TRUE(conn->SendData(BACKUP_RIGHT_CHECK, nullptr, 0)) << c.name;
        ASSERT_TRUE(conn->ReadData(&p, 3000)) << c.name;
        EXPECT_EQ(p.head.infoType, uint32_t(BACKUP_RIGHT_CHECK)) << c.name;
        EXPECT_FALSE(conn->ReadData(&p, 50)) << c.name << ": nothing more";
        conn->CloseData();
        EXPECT_FALSE(conn->dataOpen());
        EXPECT_FALSE(conn->SendData(BACKUP_RIGHT_CHECK, nullptr, 0));
        ASSERT_TRUE(Eventually([&] {
            // A goodbye has the same InfoType on both connections, so the conn field must tell
            // them apart.
            for (const auto& e : sim.Log("packet", CLIENT_TCP_CLOSE))
                if (e.value("conn", "") == "data") return true;
            return false;
        })) << c.name;
        EXPECT_TRUE(conn->online()) << c.name << ": the command connection stays";
    }
}

// OpenData dials one port below the command port. With freePort + 1 as command port it reaches for
// freePort, where the simulator is gone, and must fail and leave nothing open.
TEST(DataConnection, NoDeviceListeningBelowTheCommandPort) {
    SimDevice sim;
    LoginResult r = AttemptLogin(sim.Params(), FastTimings());
    ASSERT_EQ(r.code, kLoginAccepted);
    uint16_t freePort;
    {
        SimDevice gone;
        freePort = gone.port();
    }
    // A connection whose command port lies one above a port nobody listens on.
    CommandConnection conn(std::move(r.socket), r.words, r.idCode, r.ipv4, uint16_t(freePort + 1), FastTimings());
    EXPECT_FALSE(conn.OpenData());
    EXPECT_FALSE(conn.dataOpen());
}

}  // namespace
}  // namespace sorvik
