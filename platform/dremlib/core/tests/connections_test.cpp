/*
 * Drives the connection table through logins, losses, reconnects and logouts, and compares the
 * event codes it hands back. Begin records a request under the caller's key and leaves it pending;
 * Resolve then decides the outcome and returns the events. A successful login gets an id that
 * survives drops and unreachable spells until a logout or a new world ends it. Devices are
 * addressed by their index in the world, connections by key or login id. The later tests repeat
 * this with 5000 devices and check that devices handed out keep their old contents.
 */
#include "dremsim/connections.h"

#include <gtest/gtest.h>

using namespace dremsim;

namespace {

// A has index 0 and B index 1, the numbers the tests pass to Drop and SetReachable. B is copied
// from A, so it shares the port and user; its UID is cleared so that "UIDA" names A alone.
World TestWorld() {
    World w;
    SimDevice a;
    a.name = "A";
    a.type = 2;
    a.address = "192.0.2.20";
    a.port = 6000;
    a.uid = "UIDA";
    a.users = {{"admin", "secret", {}}};
    a.channels = 4;
    w.devices.push_back(a);
    SimDevice b = a;
    b.name = "B";
    b.type = 1;
    b.address = "192.0.2.21";
    b.uid.clear();
    w.devices.push_back(b);
    return w;
}

// Builds a request by address. A login by UID starts from the same helper with an empty address
// and port 0, then sets connectType to 1 and fills in the uid.
LoginRequest Req(uint64_t key, int type, const char* address, int port, const char* user = "admin",
                 const char* password = "secret") {
    LoginRequest r;
    r.key = key;
    r.type = type;
    r.address = address;
    r.port = port;
    r.user = user;
    r.password = password;
    return r;
}

// Keeps the order of the events, so comparing the result checks the sequence as well as the codes.
// Login ids and info bytes are left out and need their own checks.
std::vector<int> Codes(const std::vector<DeviceEvent>& ev) {
    std::vector<int> c;
    for (const auto& e : ev) c.push_back(e.code);
    return c;
}

}  // namespace

TEST(Connections, LoginOutcomes) {
    // A failure gives its reason first and 202 last, while a success gives 201 alone. The reason
    // depends on what fails: 1 for a wrong user or password, 7 when no device matches the address
    // and port, 8 for another type, 22 for an empty address.
    struct Case {
        const char* name;
        LoginRequest req;
        std::vector<int> codes;
        ConnState state;
    } cases[] = {
        {"success", Req(1, 2, "192.0.2.20", 6000), {201}, ConnState::LoggedIn},
        {"wrong password", Req(1, 2, "192.0.2.20", 6000, "admin", "nope"), {1, 202}, ConnState::Failed},
        {"unknown user", Req(1, 2, "192.0.2.20", 6000, "root", "secret"), {1, 202}, ConnState::Failed},
        {"nobody there", Req(1, 2, "192.0.2.99", 6000), {7, 202}, ConnState::Failed},
        {"wrong port", Req(1, 2, "192.0.2.20", 6002), {7, 202}, ConnState::Failed},
        {"other protocol", Req(1, 0, "192.0.2.20", 6000), {8, 202}, ConnState::Failed},
        {"no address", Req(1, 2, "", 0), {22, 202}, ConnState::Failed},
    };
    for (auto& c : cases) {
        ConnectionTable t(TestWorld());
        std::string why;
        // Begin accepts even a request that is bound to fail, because the address and password are
        // judged in Resolve. Its return value therefore says nothing about whether the login will
        // succeed.
        ASSERT_TRUE(t.Begin(c.req, why)) << c.name;
        EXPECT_EQ(t.ByKey(1)->state, ConnState::Pending) << c.name;
        auto ev = t.Resolve(1);
        EXPECT_EQ(Codes(ev), c.codes) << c.name;
        EXPECT_EQ(t.ByKey(1)->state, c.state) << c.name;
        bool ok = c.state == ConnState::LoggedIn;
        // The outcome is the last event in both kinds of sequence, so back() works for failures
        // too. Just the success carries a nonzero login id and the 300 info bytes.
        EXPECT_EQ(ev.back().loginId != 0, ok) << c.name;
        EXPECT_EQ(ev.back().info.size(), ok ? 300u : 0u) << c.name;
    }
}

TEST(Connections, UidLoginAndUnreachableDevice) {
    ConnectionTable t(TestWorld());
    std::string why;
    LoginRequest r = Req(5, 2, "", 0);
    r.connectType = 1;
    r.uid = "UIDA";
    ASSERT_TRUE(t.Begin(r, why));
    EXPECT_EQ(Codes(t.Resolve(5)), std::vector<int>{201});

    std::vector<DeviceEvent> ev;
    ASSERT_TRUE(t.SetReachable(1, false, ev));
    ASSERT_TRUE(t.Begin(Req(6, 1, "192.0.2.21", 6000), why));
    EXPECT_EQ(Codes(t.Resolve(6)), (std::vector<int>{7, 202}));
}

TEST(Connections, LoggingOutAlwaysAnswersClosedAndFreesTheBlock) {
    ConnectionTable t(TestWorld());
    std::string why;
    std::vector<DeviceEvent> ev;

    // A failed login still answers a logout; a block whose login is under way
    // or up refuses a second one, a failed block takes a new login.
    ASSERT_TRUE(t.Begin(Req(1, 2, "192.0.2.20", 6000, "admin", "bad"), why));
    EXPECT_FALSE(t.Begin(Req(1, 2, "192.0.2.20", 6000), why)) << "second login on one block";
    EXPECT_NE(why.find("already"), std::string::npos);
    t.Resolve(1);
    ASSERT_TRUE(t.Begin(Req(1, 2, "192.0.2.20", 6000, "admin", "bad"), why)) << "again after the failure";
    t.Resolve(1);
    ASSERT_TRUE(t.Logout(1, ev));
    EXPECT_EQ(Codes(ev), std::vector<int>{206});
    EXPECT_EQ(ev[0].loginId, 0);
    EXPECT_EQ(t.ByKey(1), nullptr);

    // Logging out a pending login: 206, and the late answer is dropped.
    ev.clear();
    ASSERT_TRUE(t.Begin(Req(2, 2, "192.0.2.20", 6000), why));
    ASSERT_TRUE(t.Logout(2, ev));
    EXPECT_TRUE(t.Resolve(2).empty());

    // A logged-in one answers with its login id; a block never logged in has nothing.
    ev.clear();
    ASSERT_TRUE(t.Begin(Req(3, 2, "192.0.2.20", 6000), why));
    // Index 0 holds the 201 event here because this world leaves information events off. With them
    // on, a 200 comes first and the id has to be read from the last event.
    int32_t id = t.Resolve(3)[0].loginId;
    EXPECT_TRUE(t.Online(id));
    ASSERT_TRUE(t.Logout(3, ev));
    EXPECT_EQ(ev[0].loginId, id);
    EXPECT_FALSE(t.Online(id));
    EXPECT_FALSE(t.Logout(3, ev));
}

TEST(Connections, DropAndUnreachableKeepTheLoginId) {
    ConnectionTable t(TestWorld());
    std::string why;
    ASSERT_TRUE(t.Begin(Req(1, 2, "192.0.2.20", 6000), why));
    int32_t id = t.Resolve(1)[0].loginId;

    std::vector<DeviceEvent> ev;
    // Without a reconnect delay a drop reports the loss and the return in one call, so the
    // connection is online again when Drop returns.
    ASSERT_TRUE(t.Drop(0, ev));
    EXPECT_EQ(Codes(ev), (std::vector<int>{203, 204}));
    EXPECT_EQ(ev[0].loginId, id);
    EXPECT_EQ(ev[1].loginId, id);
    EXPECT_TRUE(t.Online(id));

    ev.clear();
    t.SetReachable(0, false, ev);
    EXPECT_EQ(Codes(ev), std::vector<int>{203});
    EXPECT_FALSE(t.Online(id));
    // A lost connection can still be looked up by its login id although Online is false. That is
    // what lets the 204 below carry the same id.
    EXPECT_EQ(t.ByLoginId(id)->state, ConnState::Lost);
    ev.clear();
    EXPECT_FALSE(t.Drop(0, ev)) << "nothing up to drop";
    t.SetReachable(0, true, ev);
    EXPECT_EQ(Codes(ev), std::vector<int>{204});
    EXPECT_EQ(ev[0].loginId, id);
    EXPECT_TRUE(t.Online(id));
}

TEST(Connections, LoginIdsAreNotReused) {
    ConnectionTable t(TestWorld());
    std::string why;
    std::vector<DeviceEvent> ev;
    ASSERT_TRUE(t.Begin(Req(1, 2, "192.0.2.20", 6000), why));
    int32_t first = t.Resolve(1)[0].loginId;
    t.Logout(1, ev);
    ASSERT_TRUE(t.Begin(Req(1, 2, "192.0.2.20", 6000), why));
    EXPECT_NE(t.Resolve(1)[0].loginId, first);
}

TEST(Connections, LoginFaultsAskedForByTests) {
    for (int code : kLoginErrorCodes) {
        ConnectionTable t(TestWorld());
        std::string why;
        // The request is otherwise a valid one, so the code in the answer can come only from the
        // fault set on device 0.
        ASSERT_TRUE(t.SetLoginFault(0, code));
        ASSERT_TRUE(t.Begin(Req(1, 2, "192.0.2.20", 6000), why));
        EXPECT_EQ(Codes(t.Resolve(1)), (std::vector<int>{code, 202})) << code;
        EXPECT_EQ(t.ByKey(1)->state, ConnState::Failed);
    }
    ConnectionTable t(TestWorld());
    EXPECT_FALSE(t.SetLoginFault(0, 2)) << "not a login error";
    EXPECT_FALSE(t.SetLoginFault(5, 7)) << "no such device";

    // A hanging device never answers; a logout still closes the login.
    std::string why;
    std::vector<DeviceEvent> ev;
    ASSERT_TRUE(t.SetLoginFault(0, ConnectionTable::kLoginHang));
    ASSERT_TRUE(t.Begin(Req(1, 2, "192.0.2.20", 6000), why));
    EXPECT_TRUE(t.Resolve(1).empty());
    EXPECT_EQ(t.ByKey(1)->state, ConnState::Pending);
    ASSERT_TRUE(t.Logout(1, ev));
    EXPECT_EQ(Codes(ev), std::vector<int>{206});

    // Cleared, the device answers again.
    ASSERT_TRUE(t.SetLoginFault(0, 0));
    ASSERT_TRUE(t.Begin(Req(2, 2, "192.0.2.20", 6000), why));
    EXPECT_EQ(Codes(t.Resolve(2)), std::vector<int>{201});
}

TEST(Connections, TypeOneIsReachedAtTheStoredPortPlusTwo) {
    ConnectionTable t(TestWorld());
    std::string why;
    // B stores port 6000, so the request asks for 6000 + 2 = 6002.
    ASSERT_TRUE(t.Begin(Req(1, 1, "192.0.2.21", 6002), why));
    EXPECT_EQ(Codes(t.Resolve(1)), std::vector<int>{201});
    EXPECT_EQ(t.ByKey(1)->device, 1);
}

TEST(Connections, InformationEventsAndDelayedReconnects) {
    World w = TestWorld();
    w.infoEvents = true;
    w.reconnectMs = 50;
    ConnectionTable t(w);
    std::string why;
    ASSERT_TRUE(t.Begin(Req(1, 2, "192.0.2.20", 6000), why));
    auto login = t.Resolve(1);
    EXPECT_EQ(Codes(login), (std::vector<int>{200, 201}));
    int32_t id = login.back().loginId;
    ASSERT_TRUE(t.Begin(Req(2, 2, "192.0.2.20", 6000, "admin", "bad"), why));
    EXPECT_EQ(Codes(t.Resolve(2)), (std::vector<int>{200, 1, 202}));

    // With a delay the loss comes alone; the caller's reconnect brings 205 and 204.
    std::vector<DeviceEvent> ev;
    ASSERT_TRUE(t.Drop(0, ev));
    EXPECT_EQ(Codes(ev), std::vector<int>{203});
    ev.clear();
    ASSERT_TRUE(t.SetReachable(0, false, ev));
    // Reconnect returns true when there is a lost connection to try, even if the attempt fails.
    // The 205 marks the attempt, and a 204 follows once the device is reachable.
    EXPECT_TRUE(t.Reconnect(0, ev));
    EXPECT_EQ(Codes(ev), std::vector<int>{205}) << "an attempt while unreachable";
    ev.clear();
    ASSERT_TRUE(t.SetReachable(0, true, ev));
    EXPECT_TRUE(ev.empty()) << "nothing before the delay";
    ASSERT_TRUE(t.Reconnect(0, ev));
    EXPECT_EQ(Codes(ev), (std::vector<int>{205, 204}));
    EXPECT_EQ(ev.back().loginId, id);
    EXPECT_TRUE(t.Online(id));
    ev.clear();
    EXPECT_FALSE(t.Reconnect(0, ev)) << "nothing lost";
}

// A world of many devices from one counted entry: device i (from 0) is "Site i+1" at
// 10.0.0.1 + i, with UID "SITE" and i+1 in 16 digits.
World SiteWorld(int devices) {
    const std::string text = R"({"devices":[{"name":"Site {n}","type":2,"address":"10.0.0.1","port":6000,
        "uid":"SITE{n:16}","users":[{"name":"admin","password":"pw"}],"count":)" +
                             std::to_string(devices) + "}]}";
    World w;
    std::string error;
    // EXPECT is needed here because the ASSERT macros return without a value and this function
    // returns a World.
    EXPECT_TRUE(ParseWorld(text.data(), text.size(), w, error)) << error;
    return w;
}

std::string SiteAddress(int i) {
    const int n = i + 1;
    return "10.0." + std::to_string(n >> 8) + "." + std::to_string(n & 255);
}

std::string SiteUid(int i) {
    std::string n = std::to_string(i + 1);
    return "SITE" + std::string(16 - n.size(), '0') + n;
}

TEST(Connections, AtFiveThousandDevicesEveryLoginIdMapsToItsOwnDevice) {
    constexpr int kDevices = 5000;
    ConnectionTable t(SiteWorld(kDevices));
    std::string why;
    std::vector<DeviceEvent> ev;
    std::vector<uint64_t> block(kDevices);
    std::vector<int32_t> id(kDevices), gone;
    // A failed ASSERT leaves just this lambda, not the test. The two calling loops use key ranges
    // starting at 0x1000 and 0x100000, which do not overlap for 5000 devices, so a new login does
    // not meet a block still in use.
    auto login = [&](int i, uint64_t key) {
        LoginRequest r = Req(key, 2, "", 0, "admin", "pw");
        if (i % 2) {  // every other one by UID
            r.connectType = 1;
            r.uid = SiteUid(i);
        } else {
            r.address = SiteAddress(i);
            r.port = 6000;
        }
        ASSERT_TRUE(t.Begin(r, why)) << i << ": " << why;
        auto answer = t.Resolve(key);
        ASSERT_EQ(Codes(answer), std::vector<int>{201}) << i;
        block[size_t(i)] = key;
        id[size_t(i)] = answer[0].loginId;
    };
    for (int i = 0; i < kDevices; ++i) login(i, 0x1000 + uint64_t(i));
    // Every third logs out and in again on another block; its old block tries a wrong
    // password first and keeps its failed connection (which has no login id).
    for (int i = 0; i < kDevices; i += 3) {
        gone.push_back(id[size_t(i)]);
        ASSERT_TRUE(t.Logout(block[size_t(i)], ev));
        ASSERT_TRUE(t.Begin(Req(block[size_t(i)], 2, SiteAddress(i).c_str(), 6000, "admin", "nope"), why));
        EXPECT_EQ(Codes(t.Resolve(block[size_t(i)])), (std::vector<int>{1, 202}));
        login(i, 0x100000 + uint64_t(i));
    }
    for (int i = 0; i < kDevices; ++i) {
        const Connection* c = t.ByLoginId(id[size_t(i)]);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(c->device, i);
        EXPECT_EQ(c->key, block[size_t(i)]);
        EXPECT_EQ(t.LoginIdOf(i), id[size_t(i)]) << i;
        EXPECT_EQ(t.Find({"Site " + std::to_string(i + 1), "", "", 0}), i);
        EXPECT_EQ(t.Find({"", SiteAddress(i), "", 6000}), i);
        EXPECT_EQ(t.Find({"", "", SiteUid(i), 0}), i);
        EXPECT_EQ(t.Device(i)->name, "Site " + std::to_string(i + 1));
    }
    for (int32_t old : gone) {
        EXPECT_EQ(t.ByLoginId(old), nullptr) << old;
        EXPECT_FALSE(t.Online(old));
    }
    EXPECT_EQ(t.ByLoginId(0), nullptr);
    EXPECT_EQ(t.Find({"", SiteAddress(kDevices), "", 6000}), -1) << "one past the last";
    EXPECT_EQ(t.Device(kDevices), nullptr);
    // The loop above ran for i = 0, 3, ... 4998, which is 1667 times, so 5000 live and 1667 failed
    // connections make 6667.
    EXPECT_EQ(t.All().size(), size_t(kDevices) + gone.size()) << "the failed connections stay until a logout";

    // A second block on the last device: its loss and return reach both of its blocks, in
    // block order, and no other device.
    LoginRequest second = Req(0x10, 2, SiteAddress(kDevices - 1).c_str(), 6000, "admin", "pw");
    ASSERT_TRUE(t.Begin(second, why));
    const int32_t secondId = t.Resolve(0x10)[0].loginId;
    ev.clear();
    ASSERT_TRUE(t.Drop(kDevices - 1, ev));
    ASSERT_EQ(Codes(ev), (std::vector<int>{203, 203, 204, 204}));
    EXPECT_EQ(ev[0].loginId, secondId) << "block 0x10 before the device's first block";
    EXPECT_EQ(ev[1].loginId, id.back());
    // With two blocks online on one device, LoginIdOf gives the id of the lower key, 0x10,
    // although that block logged in later.
    EXPECT_EQ(t.LoginIdOf(kDevices - 1), secondId);

    // A new world closes every connection and forgets every login id.
    EXPECT_EQ(t.SetWorld(TestWorld()).size(), size_t(kDevices) + gone.size() + 1);
    EXPECT_EQ(t.ByLoginId(id[0]), nullptr);
    EXPECT_EQ(t.LoginIdOf(0), 0);
    EXPECT_EQ(t.Find({"Site 1", "", "", 0}), -1);
    EXPECT_EQ(t.Find({"A", "", "", 0}), 0);
}

TEST(Connections, ADeviceHandedOutKeepsTheWorldItCameFrom) {
    ConnectionTable t(TestWorld());
    std::string why;
    std::vector<DeviceEvent> ev;
    ASSERT_TRUE(t.Begin(Req(1, 2, "192.0.2.20", 6000), why));
    ASSERT_EQ(Codes(t.Resolve(1)), std::vector<int>{201});
    // This reference is taken before the changes below and must go on showing the device as it
    // was; a fresh call to Device shows the new state.
    DeviceRef before = t.Device(0);

    // A new password and reachability change the world from here on, not what was handed out.
    ASSERT_TRUE(t.SetUserPassword(0, "admin", "changed"));
    ASSERT_TRUE(t.SetReachable(0, false, ev));
    EXPECT_EQ(before->users[0].password, "secret");
    EXPECT_TRUE(before->reachable);
    EXPECT_EQ(t.Device(0)->users[0].password, "changed");
    EXPECT_FALSE(t.Device(0)->reachable);
    EXPECT_FALSE(t.SetUserPassword(0, "nobody", "x"));

    // The device has to be reachable again so that the next two logins are decided by their
    // passwords.
    ASSERT_TRUE(t.SetReachable(0, true, ev));
    ASSERT_TRUE(t.Begin(Req(2, 2, "192.0.2.20", 6000, "admin", "secret"), why));
    EXPECT_EQ(Codes(t.Resolve(2)), (std::vector<int>{1, 202})) << "the old password";
    ASSERT_TRUE(t.Begin(Req(3, 2, "192.0.2.20", 6000, "admin", "changed"), why));
    EXPECT_EQ(Codes(t.Resolve(3)), std::vector<int>{201});

    // A device handed out outlives the world's replacement.
    t.SetWorld(World{});
    EXPECT_EQ(t.Device(0), nullptr);
    EXPECT_EQ(before->name, "A");
}
