// The device object and the login thread against the run's device simulator.
#include "sorvik/login_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "sim_device.h"
#include "vistrel/bytes.h"

namespace sorvik {
namespace {

// Two lower-case digits for each byte, high half first, so 0xAF gives "af". The simulator's
// settings and its packet log use the same form, which lets payloads be compared as text.
std::string Hex(const uint8_t* b, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

// A login thread with its events recorded.
class Session {
public:
    explicit Session(SimDevice& sim, Timings t = FastTimings()) {
        SessionSettings s;
        s.address = "127.0.0.1";
        s.port = sim.port();
        s.user = "admin";
        s.password = LoginPassword("1234");
        s.timings = t;
        session_ = std::make_unique<LoginSession>(
            s,
            [this](int code) {
                // Events are recorded while the test's thread may be reading them, so each access
                // to the list takes the lock.
                std::lock_guard<std::mutex> g(lock_);
                events_.push_back(code);
            },
            [this] { return run_.load(); }, [] { return 2000u; });
        // The thread starts last because it uses session_ at once and its callbacks use the lock,
        // the list and the run flag.
        thread_ = std::thread([this] { session_->Run(); });
    }
    ~Session() { Logout(); }
    // Clears the run flag, joins the thread and only then ends the login, so Run() is no longer
    // active when EndLogin works on the session. EndLogin is called once: a later call, such as
    // the destructor's after a test logged out itself, returns 0 without touching the session.
    int Logout() {
        run_ = false;
        if (thread_.joinable()) thread_.join();
        if (ended_) return 0;
        ended_ = true;
        return EndLogin(*session_);
    }
    std::vector<int> events() {
        std::lock_guard<std::mutex> g(lock_);
        return events_;
    }
    // Waits until the newest events equal the given tail; whatever came before it is ignored. The
    // size is checked first, since otherwise the iterator would be moved back past the start of a
    // short list.
    bool WaitFor(std::vector<int> tail, int ms = 5000) {
        return Eventually(
            [&] {
                auto e = events();
                return e.size() >= tail.size() && std::equal(tail.begin(), tail.end(), e.end() - tail.size());
            },
            ms);
    }
    // Call this before provoking a new event. Otherwise WaitFor could match the attempt and
    // acceptance of the login that is already over.
    void Forget() {
        std::lock_guard<std::mutex> g(lock_);
        events_.clear();
    }
    LoginSession& session() { return *session_; }

private:
    std::atomic<bool> run_{true};
    std::mutex lock_;
    std::vector<int> events_;
    std::unique_ptr<LoginSession> session_;
    std::thread thread_;
    bool ended_ = false;
};

// Fills the block with a pattern in which neighbouring bytes differ, so a read at a wrong offset
// shows. Channel 16's name lies at 16 * 16 = 256 and ends at a zero byte; the z bytes behind it
// would appear if a reader ran past that end.
std::string InfoHex(uint8_t channels) {
    uint8_t info[kDeviceInfoSize];
    for (size_t i = 0; i < sizeof info; ++i) info[i] = uint8_t(i * 7 + 1);
    std::memcpy(info + 16 * 16, "SIXTEEN\0zzzzzzzz", 16);
    info[401] = channels;
    return Hex(info, sizeof info);
}

TEST(DvsPro16, ReadsTheDeviceInformation) {
    SimDevice sim(nlohmann::json{{"info_hex", InfoHex(4)}});
    Session s(sim);
    ASSERT_TRUE(s.WaitFor({kEventAttempt, kEventAccepted}));
    std::shared_ptr<Dvs> d = s.session().handle()->device();
    ASSERT_TRUE(d);
    uint8_t info[kDeviceInfoSize];
    ASSERT_TRUE(d->GetDeviceInfo(info));
    EXPECT_EQ(Hex(info, sizeof info), InfoHex(4));
    // Reading the information above has already cleared the "new" mark.
    EXPECT_FALSE(d->ChnnlNameChanged());

    std::string name;
    EXPECT_TRUE(d->GetChannelName(16, &name));
    EXPECT_EQ(name, "SIXTEEN");
    EXPECT_TRUE(d->GetChannelName(1, &name));
    // Channel 1's bytes start at 16 and the pattern puts no zero among them, so the name fills all
    // 16 bytes without a terminator. That is why the expected text is built with strnlen.
    EXPECT_EQ(name, std::string(reinterpret_cast<char*>(info + 16), strnlen(reinterpret_cast<char*>(info + 16), 16)));
    uint8_t b = 0;
    struct Reader {
        const char* name;
        std::function<bool(int, uint8_t*)> read;
        // Channels count from 1, so the first table covers bytes 336 to 351, the second 352 to 367
        // and the audio bytes 368 to 383.
        int offset;  // byte of channel n is offset + n
    } readers[] = {
        {"audio", [&](int c, uint8_t* o) { return d->GetChannelAudioByte(c, o); }, 367},
        {"first table", [&](int c, uint8_t* o) { return d->GetChannelByte(c, true, o); }, 335},
        {"second table", [&](int c, uint8_t* o) { return d->GetChannelByte(c, false, o); }, 351},
    };
    for (const Reader& r : readers) {
        // Both ends of the range are read although the block names 4 channels: these readers are
        // bounded by 16, not by the device's channel count.
        for (int c : {1, 16}) {
            ASSERT_TRUE(r.read(c, &b)) << r.name << " " << c;
            EXPECT_EQ(b, info[r.offset + c]) << r.name << " " << c;
        }
        EXPECT_FALSE(r.read(0, &b)) << r.name;
        EXPECT_FALSE(r.read(17, &b)) << r.name;
    }
    EXPECT_FALSE(d->GetChannelName(0, &name));
    EXPECT_FALSE(d->GetChannelName(17, &name));
    ASSERT_TRUE(d->GetDeviceByte(&b));
    EXPECT_EQ(b, info[400]);
    EXPECT_EQ(d->GetDvrVersion(), 0x30020u);

    // The device sends it again: "new" until read.
    ASSERT_TRUE(static_cast<DvsPro16&>(*d).connection().RequestDeviceInfo());
    // The answer arrives in its own time, so the mark is polled for.
    EXPECT_TRUE(Eventually([&] { return d->ChnnlNameChanged(); }));
    ASSERT_TRUE(d->GetDeviceInfo(info));
    EXPECT_FALSE(d->ChnnlNameChanged());
}

TEST(DvsPro16, SendsPtzCommandsWithinTheChannelCount) {
    SimDevice sim(nlohmann::json{{"channels", 4}});
    Session s(sim);
    ASSERT_TRUE(s.WaitFor({kEventAttempt, kEventAccepted}));
    std::shared_ptr<Dvs> d = s.session().handle()->device();
    ASSERT_TRUE(d);
    struct Case {
        uint32_t channel, command, value;
        int result;
        // For commands 22 and 30 the caller passes 5 but 0 goes out, while commands 10, 11, 16 and
        // 23 carry their value.
        int sentValue;  // -1: nothing sent
    } cases[] = {
        {4, 1, 99, kPtzDone, 0},        // channel equal to the count is sent; no value for command 1
        {5, 1, 0, kPtzBadChannel, -1},  // above it is refused
        {1, 10, 7, kPtzDone, 7},        {1, 11, 8, kPtzDone, 8},       {1, 16, 9, kPtzDone, 9},
        {1, 23, 3, kPtzDone, 3},        {1, 22, 5, kPtzDone, 0},       {1, 30, 5, kPtzDone, 0},
        {1, 34, 1, kPtzBadCommand, -1}, {1, 0, 1, kPtzBadCommand, -1},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(d->PTZControl(c.channel, c.command, c.value), c.result) << c.command;
        if (c.sentValue < 0) continue;
        ++sent;
        // The log must have grown to the expected count before its last entry is read; earlier,
        // back() would still be the previous command.
        ASSERT_TRUE(Eventually([&] { return sim.Log("packet", PTZ_COMMAND).size() == sent; })) << c.command;
        vistrel::ByteWriter w;
        w.u32(c.channel);
        w.u32(c.command);
        w.u32(uint32_t(c.sentValue));
        EXPECT_EQ(sim.Log("packet", PTZ_COMMAND).back().value("payload", ""), Hex(w.data().data(), 12)) << c.command;
    }
    // Seven of the ten rows are sent. A refused row that reached the device would raise this
    // count.
    EXPECT_EQ(sim.Log("packet", PTZ_COMMAND).size(), sent);

    vistrel::ByteWriter block;
    block.u32(1);
    block.u32(31);
    // PTZData gets no length argument, so the size can come only from the block: three words, the
    // last giving 8, then 8 bytes, which makes 20.
    block.u32(8);
    block.bytes("abcdefgh", 8);
    EXPECT_EQ(d->PTZData(1, block.data().data()), kPtzDone);
    EXPECT_EQ(d->PTZData(5, block.data().data()), kPtzBadChannel);
    ASSERT_TRUE(Eventually([&] { return sim.Log("packet", PTZ_DATA).size() == 1; }));
    // The first 20 is the block; the rest belongs to the packet around it. Having one entry also
    // shows that the call for channel 5 sent nothing.
    EXPECT_EQ(sim.Log("packet", PTZ_DATA)[0].value("total_size", 0), 20 + 20);
}

TEST(LoginSession, ReportsFailedAttemptsAndRetries) {
    struct Case {
        const char* name;
        nlohmann::json settings;
        nlohmann::json faults;
        int code;
    } cases[] = {
        {"no device information", {}, {{{"kind", "drop"}, {"info_type", 14}, {"count", -1}}}, kLoginNoConnection},
        {"refused with type 4", {{"login_reply", 4}}, nlohmann::json::array(), kLoginRefused4},
    };
    for (const Case& c : cases) {
        SimDevice sim(c.settings);
        // The faults are set before the session starts, so they already apply to its first
        // attempt.
        if (!c.faults.empty()) sim.Faults(c.faults);
        Session s(sim);
        // Two full rounds are awaited, which proves that a failure leads to another attempt and
        // does not end the thread.
        EXPECT_TRUE(s.WaitFor({kEventAttempt, c.code, kEventAttempt, c.code})) << c.name;
        EXPECT_EQ(s.session().handle(), nullptr) << c.name;
        // Without an accepted login there is no handle, and ending the login gives -1.
        EXPECT_EQ(s.Logout(), -1) << c.name;
    }
}

TEST(LoginSession, ADropLogsInAgainWithTheSameHandle) {
    SimDevice sim;
    Session s(sim);
    ASSERT_TRUE(s.WaitFor({kEventAttempt, kEventAccepted}));
    std::shared_ptr<DeviceHandle> handle = s.session().handle();
    ASSERT_TRUE(handle);
    int stream = 0;
    ASSERT_TRUE(handle->AddStream(&stream));
    std::atomic<int> hookCalls{0};
    // The address of a local variable serves as the stream's identity. Only calls for that stream
    // are counted.
    s.session().SetReconnectHook([&](void* st, uint32_t, uint32_t) { hookCalls += st == &stream; });
    s.Forget();
    sim.Do({{"op", "drop"}});
    ASSERT_TRUE(s.WaitFor({kEventLost, kEventAttempt, kEventAccepted}));
    // The whole list is compared, not just its tail, so an additional failed attempt would be
    // noticed.
    EXPECT_EQ(s.events(), (std::vector<int>{kEventLost, kEventAttempt, kEventAccepted}));
    // Callers keep their handle across a drop: the device inside is replaced, while the handle and
    // its stream stay.
    EXPECT_EQ(s.session().handle(), handle);
    EXPECT_TRUE(handle->device());
    // Read without waiting, so this needs the hook to have run before the acceptance is reported.
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(handle->streamCount(), 1);
}

TEST(LoginSession, AfterARebootTheNewIdCodeAndLinkWordAreTaken) {
    SimDevice sim;
    Session s(sim);
    ASSERT_TRUE(s.WaitFor({kEventAttempt, kEventAccepted}));
    std::shared_ptr<DeviceHandle> handle = s.session().handle();
    EXPECT_EQ(handle->idCode(), sim.idCode());
    std::mutex hookLock;
    std::vector<uint32_t> told;
    s.session().SetHandleReconnectHook([&](const DeviceHandle* h, uint32_t idCode, uint32_t linkWord) {
        // The hook is called during the reconnection while this thread goes on, so the two values
        // are written and read under a lock.
        std::lock_guard<std::mutex> g(hookLock);
        if (h == handle.get()) told = {idCode, linkWord};
    });
    s.Forget();
    // Down long enough that an attempt fails first, however slowly this machine notices the drop.
    sim.Do({{"op", "reboot"}, {"down_ms", 1000 * vistrel::testing::TimeScale()}, {"idcode", 777}, {"link_word", 888}});
    ASSERT_TRUE(s.WaitFor({kEventAttempt, kEventAccepted}, 8000));
    std::vector<int> e = s.events();
    EXPECT_EQ(e.front(), kEventLost);
    EXPECT_GE(e.size(), 5u) << "at least one attempt failed while the device was down";
    // The shortest list is lost, attempt, no connection, attempt, accepted. That is five events,
    // with the first failure at index 2.
    EXPECT_EQ(e[2], kLoginNoConnection);
    EXPECT_EQ(s.session().handle(), handle);
    EXPECT_EQ(handle->idCode(), 777u);
    {
        std::lock_guard<std::mutex> g(hookLock);
        EXPECT_EQ(told, (std::vector<uint32_t>{777, 888})) << "streams outside the slots learn them too";
    }
    EXPECT_EQ(handle->linkWord(), 888u);
}

TEST(LoginSession, CallersThroughoutSeeADeviceOrNone) {
    SimDevice sim;
    Session s(sim);
    ASSERT_TRUE(s.WaitFor({kEventAttempt, kEventAccepted}));
    std::shared_ptr<DeviceHandle> handle = s.session().handle();
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0}, without{0};
    std::thread caller([&] {
        uint8_t info[kDeviceInfoSize];
        while (!stop) {
            // The pointer is fetched anew on each pass and held for the calls below, so a device
            // dropped meanwhile stays alive until they return. A null pointer is normal between a
            // drop and the next login.
            std::shared_ptr<Dvs> d = handle->device();
            ++calls;
            if (!d) {
                ++without;
                continue;
            }
            d->GetDeviceInfo(info);
            d->PTZControl(1, 1, 0);
            d->IsOnline();
        }
    });
    for (int i = 0; i < 3; ++i) {
        s.Forget();
        sim.Do({{"op", "drop"}});
        ASSERT_TRUE(s.WaitFor({kEventLost, kEventAttempt, kEventAccepted}));
    }
    stop = true;
    // The thread uses the handle and the counters by reference, so it must end before they leave
    // scope.
    caller.join();
    EXPECT_GT(calls, 0);
}

TEST(LoginSession, LogoutDuringReconnectionEndsWithinOneAttempt) {
    SimDevice sim;
    Session s(sim);
    ASSERT_TRUE(s.WaitFor({kEventAttempt, kEventAccepted}));
    sim.Do({{"op", "reboot"}, {"down_ms", 5000}});
    ASSERT_TRUE(Eventually([&] {
        auto e = s.events();
        // The first attempt is the original login; the second shows that the thread is trying to
        // reconnect.
        return std::count(e.begin(), e.end(), kEventAttempt) >= 2;  // reconnecting
    }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(s.Logout(), 3) << "the handle has no device while it reconnects";
    // The limit is half the device's down time, so logging out cannot have waited for the device
    // to return.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

TEST(LoginSession, LogoutSaysGoodbye) {
    SimDevice sim;
    Session s(sim);
    ASSERT_TRUE(s.WaitFor({kEventAttempt, kEventAccepted}));
    // With a device present the result is 0, against 3 while reconnecting and -1 when no login was
    // ever accepted.
    EXPECT_EQ(s.Logout(), 0);
    ASSERT_TRUE(Eventually([&] { return sim.Log("packet", CLIENT_TCP_CLOSE).size() == 1; }));
}

}  // namespace
}  // namespace sorvik
