/*
 * Exercises a simulated device engine that answers logins, logouts, alarms and lost connections
 * later, from a worker thread. The tests act through direct calls or JSON control commands, use
 * Flush to let queued answers go out, and then compare what a recording sink collected. A login
 * that succeeds gives event 201, a refused one its error code and then 202, a closed connection
 * 206, and a lost and regained one 203 and 204. The sink can run a hook inside a delivery, which
 * lets a test log out at exactly that moment. Other tests watch the log, the live streams and the
 * engine's lock while several threads call in.
 */
#include "dremsim/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "dremsim/control.h"
#include "dremsim/numbers.h"
#include "dremsim/recorder.h"

using namespace dremsim;

namespace {

struct Seen {
    std::string what;  // "event 201" or "message 0"
    int32_t loginId;
    size_t bytes;
    // For a message this also requires that the login was online when the message came, so one
    // flag covers both conditions.
    bool onWorker;
};

class RecordingSink : public Sink {
public:
    // Not owned. The fixture fills it in after construction, because the engine needs the sink
    // before it can exist itself.
    Engine* engine = nullptr;
    // Runs inside the event's delivery, after it was noted.
    std::function<void(const DeviceEvent&)> during;
    void OnDeviceEvent(const DeviceEvent& e) override {
        {
            std::lock_guard<std::mutex> lock(mu);
            seen.push_back({"event " + std::to_string(e.code), e.loginId, e.info.size(), engine->OnWorker()});
        }
        // Called after the mutex is released, so a hook may read the sink, call the engine or wait
        // for another thread without blocking on it.
        if (during) during(e);
    }
    void OnMessage(int32_t command, int32_t loginId, const std::vector<uint8_t>& b) override {
        // Calls back into the engine: no engine lock may be held here.
        bool online = engine->Online(loginId);
        std::lock_guard<std::mutex> lock(mu);
        seen.push_back({"message " + std::to_string(command), loginId, b.size(), engine->OnWorker() && online});
    }
    // Returns a copy taken under the mutex, so a test can compare it while the worker goes on
    // adding entries.
    std::vector<std::string> Whats() {
        std::lock_guard<std::mutex> lock(mu);
        std::vector<std::string> v;
        for (const auto& s : seen) v.push_back(s.what);
        return v;
    }
    std::mutex mu;
    std::vector<Seen> seen;
};

// The defaults describe a login that Demo NVR accepts. The key is the caller's own number, the one
// Logout takes; the login id in the events is given out by the engine.
LoginRequest Demo(uint64_t key, int type = 2, const char* address = "192.0.2.12", int port = 6000,
                  const char* password = "57395184") {
    LoginRequest r;
    r.key = key;
    r.type = type;
    r.address = address;
    r.port = port;
    r.user = "admin";
    r.password = password;
    return r;
}

// The log and the sink are declared before the engine, so they are built first and destroyed last,
// and the engine can still reach both while it shuts down.
struct Fixture : ::testing::Test {
    CallLog log;
    RecordingSink sink;
    Engine engine{DemoWorld(), sink, log};
    Fixture() { sink.engine = &engine; }
    // Returns whether the command was accepted. The reply is filled in either way, with the error
    // text when it was refused.
    bool Control(const std::string& cmd, std::string* reply = nullptr) {
        std::string r;
        bool ok = RunControl(&engine, log, cmd.data(), cmd.size(), r);
        if (reply) *reply = r;
        return ok;
    }
};

using EngineTest = Fixture;

}  // namespace

TEST_F(EngineTest, AnswersArriveOnTheWorkerInOrder) {
    std::string why;
    ASSERT_TRUE(engine.Login(Demo(1), why));
    // A wrong password does not make Login return false. The call only accepts the request, and
    // the refusal follows as event 1 and then 202.
    ASSERT_TRUE(engine.Login(Demo(2, 2, "192.0.2.12", 6000, "bad"), why));
    engine.Flush();
    EXPECT_EQ(sink.Whats(), (std::vector<std::string>{"event 201", "event 1", "event 202"}));
    ASSERT_TRUE(engine.Logout(2));
    engine.Flush();
    EXPECT_EQ(sink.Whats().back(), "event 206");
    // The entries are read directly here instead of through Whats, so the test takes the mutex
    // itself.
    std::lock_guard<std::mutex> lock(sink.mu);
    EXPECT_EQ(sink.seen[0].bytes, 300u);
    for (const auto& s : sink.seen) EXPECT_TRUE(s.onWorker);
}

// The caller frees what a login's answers write into once its logout returned.
TEST_F(EngineTest, NoAnswerOfALoginRunsOrComesAfterItsLogout) {
    std::string why;
    // Logged out between the two answers of a refused login: the second never comes.
    sink.during = [&](const DeviceEvent& e) {
        // This logout runs on the worker, inside the very delivery that a logout from another
        // thread would wait for. It must return without waiting, or the worker would wait for
        // itself.
        if (e.code == 1) engine.Logout(7);
    };
    ASSERT_TRUE(engine.Login(Demo(7, 2, "192.0.2.12", 6000, "bad"), why));
    engine.Flush();
    engine.Flush();  // the logout's answer, posted from within the first
    EXPECT_EQ(sink.Whats(), (std::vector<std::string>{"event 1", "event 206"}));

    // Logged out from another thread while the success is delivered: the logout
    // returns only once that delivery is over.
    std::thread logout;
    // overAtReturn copies leaving at the moment Logout returns, so it is true only if the hook had
    // already reached its last step by then.
    std::atomic<bool> returned{false}, leaving{false}, overAtReturn{false};
    // The log line is the evidence that the other thread has reached the wait inside Logout.
    auto logoutWaits = [&] {
        for (const auto& l : log.Lines())
            if (l.find("waits for the answer being delivered") != std::string::npos) return true;
        return false;
    };
    sink.during = [&](const DeviceEvent& e) {
        if (e.code != 201) return;
        // If Logout came back too early, overAtReturn would be stored as false and returned would
        // still end the loop below, so the mistake shows as a failed check and not as a hang.
        logout = std::thread([&] {
            engine.Logout(8);
            overAtReturn = leaving.load();
            returned = true;
        });
        while (!returned && !logoutWaits()) std::this_thread::yield();
        leaving = true;
    };
    ASSERT_TRUE(engine.Login(Demo(8), why));
    engine.Flush();
    // Shows that the hook ran at all; joining a thread that was never started would throw.
    ASSERT_TRUE(logout.joinable());
    logout.join();
    EXPECT_TRUE(overAtReturn);
    engine.Flush();  // the logout's answer goes out before the sink's hook changes

    // Logged out and in again with the same block during the first login's
    // information event: the first login's success, still queued, never comes.
    World w = DemoWorld();
    // With information events on, a successful login has two answers, 200 and then 201, which
    // opens a gap for the hook to act in.
    w.infoEvents = true;
    engine.SetWorld(w);
    {
        std::lock_guard<std::mutex> lock(sink.mu);
        sink.seen.clear();
    }
    // Limits the hook to one round, since the second login raises a 200 of its own and would
    // otherwise log out again.
    bool again = false;
    sink.during = [&](const DeviceEvent& e) {
        if (e.code != 200 || again) return;
        again = true;
        engine.Logout(9);
        std::string whyAgain;
        EXPECT_TRUE(engine.Login(Demo(9), whyAgain)) << whyAgain;
    };
    ASSERT_TRUE(engine.Login(Demo(9), why));
    // Flushed several times, because the logout and the second login are queued from inside a
    // delivery, behind work already under way.
    for (int i = 0; i < 3; ++i) engine.Flush();
    // The first 200 belongs to the first login and the 206 to its logout; the second 200 and the
    // 201 belong to the new login. A stale success would add a second 201.
    EXPECT_EQ(sink.Whats(), (std::vector<std::string>{"event 200", "event 206", "event 200", "event 201"}));
    // Resolves the login id of the last event back to its key, to show that the 201 names the
    // login that is still open.
    const auto second = engine.ByLoginId(sink.seen.back().loginId);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->key, 9u);
}

TEST_F(EngineTest, AlarmsReachOnlyArmedConnections) {
    std::string why;
    ASSERT_TRUE(engine.Login(Demo(1), why));
    engine.Flush();
    int32_t id = sink.seen[0].loginId;
    std::string cmd = "{\"op\":\"alarm\",\"login_id\":" + std::to_string(id) +
                      ",\"entries\":[{\"kind\":1,\"channel\":2,\"state\":1},{\"kind\":0,\"channel\":0}]}";
    ASSERT_TRUE(Control(cmd));
    engine.Flush();
    // The single entry is the login's own 201; the alarm for an unarmed connection left nothing in
    // the sink.
    EXPECT_EQ(sink.Whats().size(), 1u) << "not armed yet";

    ASSERT_TRUE(engine.SetupAlarm(id));
    ASSERT_TRUE(Control(cmd));
    // Raw bytes go out as given, so the five hex pairs arrive as a body of 5 bytes. The command
    // before it, with two entries, gives one message of 40 bytes.
    ASSERT_TRUE(Control("{\"op\":\"alarm_raw\",\"name\":\"Demo NVR\",\"hex\":\"01 00 00 00 02\"}"));
    engine.Flush();
    {
        std::lock_guard<std::mutex> lock(sink.mu);
        ASSERT_EQ(sink.seen.size(), 3u);
        EXPECT_EQ(sink.seen[1].what, "message 0");
        EXPECT_EQ(sink.seen[1].bytes, 40u);
        EXPECT_TRUE(sink.seen[1].onWorker);
        EXPECT_EQ(sink.seen[2].bytes, 5u);
    }
    EXPECT_TRUE(engine.CloseAlarm(id));
    // The alarm channel is already closed, so a second close finds nothing and says so.
    EXPECT_FALSE(engine.CloseAlarm(id));
    ASSERT_TRUE(Control(cmd));
    engine.Flush();
    EXPECT_EQ(sink.Whats().size(), 3u);
    // An alarm without a channel is not an error to the one who sent the command, which still
    // succeeds. The drop can only be seen in the log.
    bool droppedNoted = false;
    for (const auto& l : log.Lines()) droppedNoted |= l.find("dropped: no alarm channel") != std::string::npos;
    EXPECT_TRUE(droppedNoted);
}

TEST_F(EngineTest, HeldAnswersGoOutInOrderOnRelease) {
    std::string why;
    ASSERT_TRUE(Control("{\"op\":\"hold\"}"));
    ASSERT_TRUE(engine.Login(Demo(1), why));
    ASSERT_TRUE(engine.Login(Demo(2, 0, "192.0.2.10", 8000), why));
    engine.Flush();
    // Flush returns even though answers are held, and it does not push them out.
    EXPECT_TRUE(sink.Whats().empty());
    // A logout while the login is held: the login's answer never comes.
    ASSERT_TRUE(engine.Logout(1));
    ASSERT_TRUE(Control("{\"op\":\"release\"}"));
    engine.Flush();
    // The 201 is the second login's. Of the first login only the 206 of its logout remains.
    EXPECT_EQ(sink.Whats(), (std::vector<std::string>{"event 201", "event 206"}));
    std::lock_guard<std::mutex> lock(sink.mu);
    // The size tells the two devices apart: the type-0 device sends 80 bytes of information, the
    // type-2 one 300.
    EXPECT_EQ(sink.seen[0].bytes, 80u) << "the type-0 device answered";
}

// A slow device: answers keep their order and none goes out before its wait; a shutdown
// does not sit out the wait of an answer that never goes.
TEST_F(EngineTest, DelayedAnswersKeepTheirOrderAndShutdownCutsTheWait) {
    std::string why;
    engine.SetAnswerDelay(300);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(engine.Login(Demo(1), why));
    ASSERT_TRUE(engine.Login(Demo(2, 2, "192.0.2.12", 6000, "bad"), why));
    engine.Flush();
    // Two logins at 300 ms each make at least 600 ms. Only the lower bound is checked, because a
    // busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_EQ(sink.Whats(), (std::vector<std::string>{"event 201", "event 1", "event 202"}));

    // Shutdown only once the worker sits in the wait: the line is logged under the engine's
    // lock, which the wait gives up.
    std::promise<void> waiting;
    // A promise may be set only once and throws on a second attempt, so the flag guards against
    // the log line appearing again.
    std::once_flag seen;
    log.SetMirror([&](const std::string& line) {
        if (line == "answer waits 5000 ms") std::call_once(seen, [&] { waiting.set_value(); });
    });
    // 5000 ms is the longest delay allowed, and well above the 4000 ms bound below, so a shutdown
    // that sat out the wait could not pass.
    EXPECT_EQ(engine.SetAnswerDelay(5000), 5000);
    ASSERT_TRUE(engine.Logout(1));
    // Shutdown is timed only after the worker is known to be waiting. Otherwise it might come
    // before the wait began and prove nothing about cutting it short.
    ASSERT_EQ(waiting.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto stop = std::chrono::steady_clock::now();
    engine.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::milliseconds(4000));
    EXPECT_EQ(sink.Whats().size(), 3u) << "the logout's 206 never goes";
    // The mirror refers to the promise and the flag on this function's stack, while the log
    // belongs to the fixture and outlives them.
    log.SetMirror(nullptr);
}

// Held answers wait on release too, each its own delay, in order.
TEST_F(EngineTest, ReleasedAnswersWaitTheirDelay) {
    std::string why;
    EXPECT_EQ(engine.SetAnswerDelay(20), 20);
    ASSERT_TRUE(Control("{\"op\":\"hold\"}"));
    ASSERT_TRUE(engine.Login(Demo(1), why));
    ASSERT_TRUE(engine.Login(Demo(2, 0, "192.0.2.10", 8000), why));
    engine.Flush();
    // Drops the lines written before the release, so the order checked below comes only from
    // answers going out.
    log.Clear();
    ASSERT_TRUE(Control("{\"op\":\"release\"}"));
    engine.Flush();
    std::vector<std::string> order;
    // Keeps the wait lines and the event lines and cuts each event before its login id, which
    // leaves text with no run-dependent number in it.
    for (const auto& l : log.Lines())
        if (l.rfind("answer waits", 0) == 0 || l.rfind("event ", 0) == 0)
            order.push_back(l.substr(0, l.find(" login_id")));
    // A wait stands before each event. One shared wait for the whole batch would leave the second
    // event directly behind the first.
    EXPECT_EQ(order, (std::vector<std::string>{"answer waits 20 ms", "event 201", "answer waits 20 ms", "event 201"}));
}

// Text (the environment's) is refused unless whole milliseconds in range; a number set
// directly is clamped, and the value applied is returned for the log.
TEST_F(EngineTest, AnswerDelayTakesOnlyWholeMillisecondsInRange) {
    // Besides plain values the table covers both sides of the upper limit (5000 and 5001), leading
    // zeros read as decimal, a sign, a space, trailing letters, an exponent and a number too large
    // for an int.
    struct Case {
        const char* text;
        int ms;  // -1 refused
    };
    const Case cases[] = {
        {"0", 0},
        {"250", 250},
        {"5000", 5000},
        {"007", 7},
        {"5001", -1},
        {"9000", -1},
        {"-5", -1},
        {"abc", -1},
        {"12abc", -1},
        {"", -1},
        {" 5", -1},
        {"1e3", -1},
        {"99999999999999999999", -1},
    };
    for (const auto& c : cases) {
        // Starts from a value no case expects, so the check below can tell that a refused text
        // left the output untouched.
        int ms = 123;
        std::string why;
        const bool ok = ParseAnswerDelay(c.text, &ms, &why);
        EXPECT_EQ(ok, c.ms >= 0) << '"' << c.text << '"';
        EXPECT_EQ(ms, ok ? c.ms : 123) << '"' << c.text << '"';
        // A reason is given exactly when the text is refused.
        EXPECT_EQ(why.empty(), ok) << '"' << c.text << '"';
    }
    EXPECT_EQ(engine.SetAnswerDelay(9000), Engine::kMaxAnswerDelayMs);
    EXPECT_EQ(engine.SetAnswerDelay(-5), 0);
}

TEST_F(EngineTest, DropAndReachabilityThroughControl) {
    std::string why, reply;
    ASSERT_TRUE(engine.Login(Demo(1), why));
    engine.Flush();
    ASSERT_TRUE(Control("{\"op\":\"drop\",\"address\":\"192.0.2.12\",\"port\":6000}"));
    ASSERT_TRUE(Control("{\"op\":\"reachable\",\"name\":\"Demo NVR\",\"value\":false}"));
    ASSERT_TRUE(Control("{\"op\":\"flush\"}"));
    // The drop gives 203 and 204, because the device can be reached and the connection comes back.
    // Making it unreachable gives the last 203, with no 204 until it is reachable again.
    EXPECT_EQ(sink.Whats(), (std::vector<std::string>{"event 201", "event 203", "event 204", "event 203"}));
    ASSERT_TRUE(Control("{\"op\":\"connections\"}", &reply));
    EXPECT_NE(reply.find("\"state\":\"lost\""), std::string::npos) << reply;
    // Names the same device by its uid instead of its name, and the connection recovers without a
    // new login.
    ASSERT_TRUE(Control("{\"op\":\"reachable\",\"uid\":\"DEMONVR0000000000002\",\"value\":true}"));
    engine.Flush();
    EXPECT_EQ(sink.Whats().back(), "event 204");
}

TEST_F(EngineTest, ALostConnectionStillNamesItsDeviceButIsNotOnline) {
    std::string why;
    ASSERT_TRUE(engine.Login(Demo(1), why));
    engine.Flush();
    const int32_t id = engine.Connections().at(0).loginId;
    // Each step builds on the state the step before it left; the null command checks the login as
    // it stands.
    struct Step {
        const char* control;  // then the state the login id is in
        bool known, online;
    } steps[] = {
        {nullptr, true, true},
        {R"({"op":"reachable","name":"Demo NVR","value":false})", true, false},
        {R"({"op":"reachable","name":"Demo NVR","value":true})", true, true},
    };
    for (const Step& step : steps) {
        if (step.control) ASSERT_TRUE(Control(step.control)) << step.control;
        // TargetOf and DeviceOf go on answering for a lost connection, while OnlineDeviceOf gives
        // null until it is back.
        const auto target = engine.TargetOf(id);
        ASSERT_EQ(target.has_value(), step.known) << (step.control ? step.control : "logged in");
        EXPECT_EQ(target->online, step.online);
        EXPECT_EQ(target->type, 2);
        EXPECT_EQ(target->device, 2);
        ASSERT_NE(target->dev, nullptr);
        EXPECT_EQ(target->dev->name, "Demo NVR");
        EXPECT_NE(engine.DeviceOf(id), nullptr);
        EXPECT_EQ(engine.OnlineDeviceOf(id) != nullptr, step.online);
    }
    // Only the logout makes the login id unknown; after it all three lookups come back empty.
    ASSERT_TRUE(engine.Logout(1));
    EXPECT_FALSE(engine.TargetOf(id).has_value());
    EXPECT_EQ(engine.DeviceOf(id), nullptr);
    EXPECT_EQ(engine.OnlineDeviceOf(id), nullptr);
}

TEST_F(EngineTest, ControlRefusesBadCommandsClearly) {
    // The reason is a fragment that must appear in the reply, so the wording around it may change
    // without breaking the test.
    struct Case {
        const char* cmd;
        const char* reason;
    } cases[] = {
        {"nope", "JSON object"},
        {"{}", "op missing"},
        {"{\"op\":\"fly\"}", "unknown op"},
        {"{\"op\":\"drop\"}", "name a device"},
        {"{\"op\":\"drop\",\"name\":\"Nowhere\"}", "no such device"},
        {"{\"op\":\"drop\",\"name\":\"Demo DVR\"}", "no connection up"},
        {"{\"op\":\"drop\",\"address\":\"192.0.2.10\"}", "port"},
        {"{\"op\":\"alarm\",\"login_id\":1}", "entries"},
        {"{\"op\":\"alarm\",\"login_id\":1,\"entries\":[{\"kind\":1}]}", "channel"},
        {"{\"op\":\"alarm\",\"name\":\"Demo DVR\",\"entries\":[{\"kind\":1,\"channel\":1}]}", "no connection"},
        {"{\"op\":\"alarm_raw\",\"login_id\":1,\"hex\":\"123\"}", "even"},
        {"{\"op\":\"alarm_raw\",\"login_id\":1,\"hex\":\"zz\"}", "non-hex"},
        {"{\"op\":\"alarm_raw\",\"login_id\":99999999999,\"hex\":\"00\"}", "out of range"},
        {"{\"op\":\"reachable\",\"name\":\"Demo DVR\"}", "value"},
        {"{\"op\":\"world\",\"world\":{\"devices\":[{}]}}", "world: devices[0]"},
    };
    for (const auto& c : cases) {
        std::string reply;
        EXPECT_FALSE(Control(c.cmd, &reply)) << c.cmd;
        EXPECT_NE(reply.find(c.reason), std::string::npos) << c.cmd << " -> " << reply;
        // The error member has to open the reply, so a caller can tell a refusal from the text
        // alone.
        EXPECT_EQ(reply.rfind("{\"error\":", 0), 0u) << reply;
    }
    // The last case sends a world whose device is invalid. The device count shows that a refused
    // world does not replace the one in use.
    EXPECT_EQ(engine.CurrentWorld()->devices.size(), DemoWorld().devices.size());
}

TEST_F(EngineTest, NewWorldClosesOpenConnections) {
    std::string why;
    ASSERT_TRUE(engine.Login(Demo(1), why));
    engine.Flush();
    // The new world no longer has Demo NVR, so the open connection is closed from the device's
    // side and its 206 comes without any logout.
    ASSERT_TRUE(Control(R"({"op":"world","world":{"devices":[{"name":"X","type":0,"address":"192.0.2.77",
        "port":1,"users":[{"name":"admin","password":"57395184"}]}]}})"));
    engine.Flush();
    EXPECT_EQ(sink.Whats(), (std::vector<std::string>{"event 201", "event 206"}));
    // Key 1 can be used again at once, since the change of world has already ended its earlier
    // login.
    ASSERT_TRUE(engine.Login(Demo(1, 0, "192.0.2.77", 1), why));
    engine.Flush();
    EXPECT_EQ(sink.Whats().back(), "event 201");
}

TEST_F(EngineTest, NothingIsDeliveredAfterShutdown) {
    std::string why;
    ASSERT_TRUE(Control("{\"op\":\"hold\"}"));
    // The answer is held back at this point, so the shutdown has something pending that it must
    // discard.
    ASSERT_TRUE(engine.Login(Demo(1), why));
    engine.Shutdown();
    // Called a second time on purpose: a repeated shutdown has to return normally. The fixture's
    // engine is also destroyed after this test.
    engine.Shutdown();
    EXPECT_FALSE(engine.Login(Demo(2), why));
    EXPECT_TRUE(sink.Whats().empty());
}

TEST_F(EngineTest, CallsFromManyThreadsWhileAnswersFlow) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop goes on changing it while the
        // threads start.
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            std::string why;
            for (int i = 0; i < 50; ++i) {
                // Keys never collide between threads: thread 0 uses 1 to 50 and thread 3 uses 3001
                // to 3050.
                uint64_t key = uint64_t(t) * 1000 + uint64_t(i) + 1;
                engine.Login(Demo(key), why);
                // The result is ignored, since the drop may find no connection up at that moment;
                // it is here to mix losses and recoveries into the logins.
                if (i % 3 == 0) Control("{\"op\":\"drop\",\"name\":\"Demo NVR\"}");
                engine.Logout(key);
            }
        });
    }
    // Lets all the threads go together, which makes their calls overlap more than a staggered
    // start would.
    go = true;
    for (auto& th : threads) th.join();
    engine.Flush();
    size_t closed = 0;
    for (const auto& w : sink.Whats()) closed += w == "event 206";
    // 4 threads times 50 logouts give 200. Each logout yields one 206, whether or not the login's
    // own answer went out before it.
    EXPECT_EQ(closed, 200u);
    EXPECT_TRUE(engine.Connections().empty());
}

// A device handed to a call is read outside the engine's lock while the world changes
// (passwords, reachability, a new world): what the call holds stays whole and unchanged.
TEST_F(EngineTest, DevicesHeldByCallsStayWholeWhileTheWorldChanges) {
    std::string why;
    ASSERT_TRUE(engine.Login(Demo(1), why));
    engine.Flush();
    const int32_t id = engine.Connections().at(0).loginId;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            // The reference keeps this device object alive after the engine has moved on to a
            // changed one.
            const DeviceRef dev = engine.DeviceOf(id);
            if (!dev) continue;
            // Copied first and compared again after the other checks, so a change made in place
            // between the two reads would show.
            const std::string password = dev->users.at(0).password;
            EXPECT_EQ(dev->name, "Demo NVR");
            // The reader may see the first password or one of those set by the loop below, but
            // never a mixture.
            EXPECT_TRUE(password == "57395184" || password.rfind("pw", 0) == 0) << password;
            EXPECT_EQ(dev->users.at(0).password, password) << "changed under the reader";
        }
    });
    for (int i = 0; i < 100; ++i) {
        // Number 2 is the one TargetOf reports for Demo NVR in the earlier test.
        engine.SetUserPassword(2, "admin", "pw" + std::to_string(i));
        Control(i % 2 ? R"({"op":"reachable","name":"Demo NVR","value":true})"
                      : R"({"op":"reachable","name":"Demo NVR","value":false})");
    }
    // Taken before the world is replaced. It must still show pw99, the last password set, although
    // by then the login is closed and DeviceOf gives null.
    const DeviceRef kept = engine.DeviceOf(id);
    engine.SetWorld(DemoWorld());  // closes the login: the reader finds no device from here on
    done = true;
    reader.join();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->users.at(0).password, "pw99");
    EXPECT_EQ(engine.DeviceOf(id), nullptr);
}

TEST_F(EngineTest, LiveStreamsOnlyForChannelsOfLoggedInDevices) {
    std::string why, reply;
    EXPECT_FALSE(Control("{\"op\":\"live\",\"name\":\"Demo NVR\",\"channel\":0}", &reply)) << "not connected";
    ASSERT_TRUE(engine.Login(Demo(1), why));
    engine.Flush();
    const int32_t id = sink.seen[0].loginId;
    // An unfinished JSON object: each use adds its own options and the closing brace.
    const std::string target = "{\"op\":\"live\",\"login_id\":" + std::to_string(id);
    ASSERT_TRUE(Control(target + ",\"channel\":3,\"record_bytes\":100,\"fail_stop\":true}", &reply)) << reply;
    // The handle is the number behind the first colon of the reply.
    const int32_t player = std::stoi(reply.substr(reply.find(':') + 1));
    auto live = engine.Live(player);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->loginId, id);
    EXPECT_EQ(live->channel, 3);
    EXPECT_EQ(live->recordBytes, 100u);
    // The command did not name this option or fail_save, so both show their defaults.
    EXPECT_EQ(live->growBytes, 4096u);
    EXPECT_TRUE(live->failStop);
    EXPECT_FALSE(live->failSave);

    // Refused: a channel the device does not have, bad options, an unknown login id.
    for (const char* bad : {",\"channel\":4}", ",\"channel\":-1}", "}", ",\"channel\":0,\"record_bytes\":-5}",
                            ",\"channel\":0,\"fail_save\":1}"}) {
        // Channel 3 was accepted above and 4 is refused, so the channels count from 0 and the
        // upper limit is exclusive. The bare brace tests a missing channel, and the last entry a
        // number where a boolean belongs.
        EXPECT_FALSE(Control(target + bad, &reply)) << bad;
        EXPECT_NE(reply.find("error"), std::string::npos) << bad;
    }
    EXPECT_FALSE(Control("{\"op\":\"live\",\"login_id\":999,\"channel\":0}"));

    // Two streams get two handles; a logout ends the device's streams.
    ASSERT_TRUE(Control(target + ",\"channel\":0}", &reply));
    EXPECT_NE(std::stoi(reply.substr(reply.find(':') + 1)), player);
    ASSERT_TRUE(engine.Logout(1));
    // The logout closed the connection, so the handle no longer finds its stream.
    EXPECT_FALSE(engine.Live(player));
}

// The streams that end with their connection, by a logout or a new world, are told to the
// shell (which closes what they recorded) before the connection's 206 goes out; the streams of
// another connection are not.
TEST_F(EngineTest, StreamsEndedWithTheirConnectionAreToldBeforeItsAnswer) {
    std::vector<std::vector<int32_t>> told;
    std::vector<Engine::EndedBy> how;
    size_t eventsWhenTold = 0;
    // Notes how many events the sink had when the streams were reported; comparing that number
    // later shows which came first.
    engine.SetPlayersEnded([&](const std::vector<int32_t>& ended, Engine::EndedBy by) {
        std::lock_guard<std::mutex> lock(sink.mu);
        told.push_back(ended);
        how.push_back(by);
        eventsWhenTold = sink.seen.size();
    });
    std::string why, reply;
    ASSERT_TRUE(engine.Login(Demo(1), why));
    ASSERT_TRUE(engine.Login(Demo(2, 0, "192.0.2.10", 8000), why));
    engine.Flush();
    ASSERT_EQ(sink.Whats(), (std::vector<std::string>{"event 201", "event 201"}));
    // Gives -1 when the command is refused, which the checks for a positive handle below turn into
    // a clear failure.
    auto live = [&](int32_t loginId, int channel) {
        const std::string cmd = "{\"op\":\"live\",\"login_id\":" + std::to_string(loginId) +
                                ",\"channel\":" + std::to_string(channel) + "}";
        return Control(cmd, &reply) ? std::stoi(reply.substr(reply.find(':') + 1)) : -1;
    };
    // The first entry belongs to the first login, since answers keep the order of the calls.
    const int32_t a = live(sink.seen[0].loginId, 0), b = live(sink.seen[0].loginId, 1);
    const int32_t c = live(sink.seen[1].loginId, 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0);
    ASSERT_TRUE(engine.Logout(1));
    engine.Flush();
    // Both streams of the connection come in a single call, in the order they were opened, and
    // stream c of the other login is not among them.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], (std::vector<int32_t>{a, b}));
    EXPECT_EQ(eventsWhenTold, 2u) << "before the 206";
    EXPECT_EQ(sink.Whats().back(), "event 206");
    EXPECT_FALSE(engine.EndedByTheDevice(a)) << "a logout ended it";
    EXPECT_EQ(how[0], Engine::EndedBy::Logout);

    ASSERT_TRUE(Control(R"({"op":"world","world":{"devices":[]}})"));
    engine.Flush();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], std::vector<int32_t>{c});
    // Three events had gone out by then: the two 201s and the first 206.
    EXPECT_EQ(eventsWhenTold, 3u) << "before the second 206";
    EXPECT_EQ(sink.Whats().size(), 4u);
    EXPECT_TRUE(engine.EndedByTheDevice(c)) << "the device side closed its connection";
    EXPECT_EQ(how[1], Engine::EndedBy::Device);
    // The callback writes to vectors on this function's stack, while the engine lives until the
    // fixture is destroyed.
    engine.SetPlayersEnded(nullptr);
}

TEST_F(EngineTest, LoginFaultsAndDelayedReconnectThroughControl) {
    World w = DemoWorld();
    w.infoEvents = true;
    w.reconnectMs = 40;
    engine.SetWorld(w);
    std::string why, reply;
    // The fault makes a login with the right password fail: the information event still comes,
    // then code 13 and 202.
    ASSERT_TRUE(Control("{\"op\":\"login_fault\",\"name\":\"Demo NVR\",\"code\":13}"));
    ASSERT_TRUE(engine.Login(Demo(1), why));
    engine.Flush();
    EXPECT_EQ(sink.Whats(), (std::vector<std::string>{"event 200", "event 13", "event 202"}));
    EXPECT_FALSE(Control("{\"op\":\"login_fault\",\"name\":\"Demo NVR\",\"code\":3}", &reply));
    EXPECT_NE(reply.find("not a login error code"), std::string::npos) << reply;

    // Without a code the command clears the fault, and the login below succeeds.
    ASSERT_TRUE(Control("{\"op\":\"login_fault\",\"name\":\"Demo NVR\"}"));
    // A refused login still holds its key, so it is logged out before the key is used again.
    ASSERT_TRUE(engine.Logout(1));
    ASSERT_TRUE(engine.Login(Demo(1), why));
    engine.Flush();
    // Cleared without the mutex, which relies on the flush above having left nothing on its way to
    // the sink.
    sink.seen.clear();
    ASSERT_TRUE(Control("{\"op\":\"drop\",\"name\":\"Demo NVR\"}"));
    ASSERT_TRUE(Control("{\"op\":\"flush\"}"));
    std::vector<std::string> whats = sink.Whats();
    // With this world a 205 stands between the loss and the recovery, where the plain drop tested
    // earlier went straight from 203 to 204. The flush command returns only once the delayed 204
    // is out.
    ASSERT_EQ(whats, (std::vector<std::string>{"event 203", "event 205", "event 204"}));
    EXPECT_EQ(sink.seen[2].loginId, sink.seen[0].loginId) << "the same login id";
}

// The held-number check of a start asks the recorder while the engine lock is held: a
// recording's write to a hung disk must not make every other engine call wait for it.
TEST_F(EngineTest, AStartDoesNotHoldTheEngineWhileARecordingWrites) {
    struct Gate {
        std::mutex mu;
        std::condition_variable cv;
        bool shut = false;
        bool writing = false;  // a write waits at the gate
        bool asked = false;    // the held check was called
        // The member pointer picks the flag to wait for. The result is the flag's value when the
        // wait ends, so running out of time gives false.
        bool WaitFor(bool Gate::*what) {
            std::unique_lock<std::mutex> lock(mu);
            return cv.wait_for(lock, std::chrono::seconds(5), [&] { return this->*what; });
        }
        void Set(bool Gate::*what, bool v) {
            {
                std::lock_guard<std::mutex> lock(mu);
                this->*what = v;
            }
            cv.notify_all();
        }
    } gate;
    // Writes wait while the gate is shut.
    struct SlowFs : vistrel::IFileSystem {
        struct File : vistrel::IFile {
            std::unique_ptr<vistrel::IFile> inner;
            Gate& gate;
            File(std::unique_ptr<vistrel::IFile> f, Gate& g) : inner(std::move(f)), gate(g) {}
            size_t ReadAt(uint64_t off, void* buf, size_t n) override { return inner->ReadAt(off, buf, n); }
            bool WriteAt(uint64_t off, const void* buf, size_t n) override {
                std::unique_lock<std::mutex> lock(gate.mu);
                if (gate.shut) {
                    // Announced before waiting, so the test knows the write is really stuck and
                    // not just about to begin. The wait gives up the mutex, which lets Set open
                    // the gate.
                    gate.writing = true;
                    gate.cv.notify_all();
                    gate.cv.wait(lock, [&] { return !gate.shut; });
                }
                // The real write runs outside the gate's mutex, so it does not hold up anyone
                // setting or waiting for a flag.
                lock.unlock();
                return inner->WriteAt(off, buf, n);
            }
            uint64_t Size() override { return inner->Size(); }
        };
        vistrel::MemoryFileSystem mem;
        Gate& gate;
        explicit SlowFs(Gate& g) : gate(g) {}
        std::unique_ptr<vistrel::IFile> Open(const std::string& path, vistrel::FileMode mode) override {
            // A failed open stays null instead of being wrapped in a file that has nothing behind
            // it.
            auto f = mem.Open(path, mode);
            return f ? std::make_unique<File>(std::move(f), gate) : nullptr;
        }
        bool Remove(const std::string& path) override { return mem.Remove(path); }
    } fs(gate);

    std::string why;
    ASSERT_TRUE(engine.Login(Demo(1), why));
    engine.Flush();
    const int32_t id = sink.seen[0].loginId;
    Recorder recorder(fs);
    // Notes that the engine has come to its check before asking the recorder, so the test can go
    // on while that question may still be under way.
    engine.SetHeldNumbers([&](int32_t n) {
        gate.Set(&Gate::asked, true);
        return recorder.HoldsPlayer(n);
    });
    const RecordingKey key(kLivePlayers.first);
    ASSERT_EQ(recorder.BeginFed(key, "held.h264", {}), Recorder::Start::Started);
    // Shut only after the recording has begun, so that nothing BeginFed writes can block the
    // test's own thread.
    gate.Set(&Gate::shut, true);
    // A start code and a unit of type 5 (0x65 & 0x1F), an H.264 key frame, matching the true
    // passed to Append.
    const uint8_t frame[] = {0, 0, 0, 1, 0x65, 0x88};
    std::thread writer([&] { recorder.Append(key, frame, sizeof frame, true); });
    // The order matters: first the write is stuck, then the start asks its question, and only then
    // is another engine call tried. Any other order could pass without the two meeting.
    ASSERT_TRUE(gate.WaitFor(&Gate::writing));
    std::promise<int32_t> started;
    PlayRequest req;
    req.devType = 2;
    req.loginId = id;
    engine.RequestPlay(req, [&](int32_t handle, const std::string&) { started.set_value(handle); });
    ASSERT_TRUE(gate.WaitFor(&Gate::asked));
    // Called from its own thread, so an engine lock held too long shows as a timeout after 5
    // seconds and does not block the test here.
    auto link = std::async(std::launch::async, [&] { return engine.LinkOf(id); });
    EXPECT_EQ(link.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "an engine call waited for the recording's write";
    // Opened before the join, since the writer can finish only once its write has gone through.
    gate.Set(&Gate::shut, false);
    writer.join();
    // The recording keeps the first live player number taken, so the new stream has to get a
    // different handle.
    EXPECT_NE(started.get_future().get(), key.player) << "the recorded number is held";
    link.get();
    // The callback uses the recorder and the gate, which are destroyed at the end of this
    // function, before the fixture's engine.
    engine.SetHeldNumbers(nullptr);
}
