// Dremlib.dll through its import library and dremlib.h only: every export,
// logins through a message-only window, alarms on the callback, the call log.
#include "dremlib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dremlib_test_kit.h"
#include "vistrel/high_place.h"
#include "winrig.h"

using dremtest::Control;

namespace {

// Fetches the call log and returns its entries with their escapes undone, so tests can look for
// text with plain quotes and backslashes in it.
std::vector<std::string> LogLines() {
    std::string text = Control("{\"op\":\"log\"}");
    std::vector<std::string> lines;
    // {"lines":["...","..."]}: split on the quoted entries (no quotes inside
    // the lines we look for).
    size_t p = text.find('[');
    // p stands on the opening bracket or on the comma between two entries. In ["a","b"] it goes
    // from the bracket to the comma, then ends at the closing bracket. An empty list has no quote
    // after the bracket and breaks out at once.
    while (p != std::string::npos) {
        size_t a = text.find('"', p + 1);
        if (a == std::string::npos) break;
        std::string line;
        size_t b = a + 1;
        for (; b < text.size() && text[b] != '"'; ++b) {
            if (text[b] == '\\' && b + 1 < text.size()) {
                // Skips the backslash and takes the next character, so an escaped quote does not
                // end the entry.
                char e = text[++b];
                line += e == 'n' ? '\n' : e == 't' ? '\t' : e;  // \uXXXX is kept as "uXXXX"
            } else {
                line += text[b];
            }
        }
        lines.push_back(line);
        p = b + 1 < text.size() && text[b + 1] == ',' ? b + 1 : std::string::npos;
    }
    return lines;
}

// Looks through the whole log since it was last cleared, so a line from an earlier step of the
// same test also counts.
bool Logged(const std::string& part) {
    for (const auto& l : LogLines())
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// Records WM_DEVICE_EVENT on a message-only window, with a copy of the block
// (the library's, read while the message is handled).
struct EventWindow {
    struct Seen {
        int code;
        DvrLoginBlock block;
    };
    rig::MessageSink sink;
    // Members are initialised in the order they are declared, so sink must stay above hwnd, which
    // takes its window from it.
    HWND hwnd = sink.hwnd();
    std::vector<Seen> seen;

    EventWindow() {
        // The handler keeps this pointer, so an EventWindow must stay where it was built and not
        // be copied or moved.
        sink.onMessage = [this](const rig::MessageSink::Message& m) {
            if (m.msg != WM_DEVICE_EVENT) return;
            // wParam carries the event code and lParam the address of the login block. Without a
            // block the copy stays zeroed.
            Seen s{int(m.wParam), {}};
            if (m.lParam) std::memcpy(&s.block, reinterpret_cast<DvrLoginBlock*>(m.lParam), sizeof s.block);
            seen.push_back(s);
        };
    }

    std::vector<int> Codes() const {
        std::vector<int> c;
        for (const auto& s : seen) c.push_back(s.code);
        return c;
    }
    // Counts all events since the window was made or seen was cleared, not new ones: after one
    // login event, waiting for two more means WaitFor(3). The messages arrive only while this
    // pumps the thread's queue, for at most five seconds.
    bool WaitFor(size_t count) {
        return rig::PumpUntil([&] { return seen.size() >= count; }, 5000);
    }
};

// One device each of types 2, 0 and 1. The type has to match the one given to DVR_GetInstance, or
// the login fails with a device type error. The channel and alarm counts differ between devices,
// so a test can tell whose answer it got.
const char* kWorld = R"({"op":"world","world":{"devices":[
  {"name":"NVR","type":2,"address":"192.0.2.30","port":6000,"uid":"NVRUID0000000000007A",
   "users":[{"name":"admin","password":"pw"}],"channels":6,"alarm_in":3,"alarm_out":2,
   "version":"2.6.25"},
  {"name":"DVR","type":0,"address":"192.0.2.31","port":8000,"users":[{"name":"admin","password":"pw"}],
   "channels":16},
  {"name":"ORX","type":1,"address":"192.0.2.32","port":5002,"users":[{"name":"admin","password":"pw"}],
   "channels":8,"alarm_in":4}
]}})";

// Readies a block for DVR_Login. The strings are copied unchecked and must fit their fields. info
// is the structure the library fills on a successful login: LoginDeviceInfo for types 0 and 3,
// NewDeviceInfo for type 2, or null for none.
void FillBlock(DvrLoginBlock& b, HWND notify, const char* address, int port, const char* password, void* info,
               LONG flag) {
    std::memset(&b, 0, sizeof b);
    std::strcpy(b.address, address);
    b.port = port;
    std::strcpy(b.userName, "admin");
    std::strcpy(b.password, password);
    b.notifyWnd = notify;
    // Points the block at itself, so an event's copy still tells which block it came from. A block
    // copied by assignment goes on pointing at the first one.
    b.userData = &b;
    b.flag = flag;
    b.deviceInfo = info;
}

class DremlibTest : public ::testing::Test {
protected:
    void SetUp() override {
        Control("{\"op\":\"clear_log\"}");  // the log outlives DVR_Cleanup: this test's lines only
        // The world can only be set once the library is initialised, because control commands such
        // as this one are refused without an engine.
        ASSERT_TRUE(DVR_Init("a", "b", "c", "d"));
        LONG r = 0;
        std::string reply = Control(kWorld, &r);
        ASSERT_GE(r, 0) << reply;
    }
    // Runs before the fixture's members are destroyed, so the notify window still exists while the
    // library shuts down.
    void TearDown() override { DVR_Cleanup(); }
    // The world's type-0 DVR logged in through block (answered): its instance.
    LONG LogInDvr(DvrLoginBlock& block, LoginDeviceInfo& info) {
        // The caller owns block and info because both are used after this returns: info holds the
        // answer and block is what a logout names. The checks are EXPECT since ASSERT cannot be
        // used in a function that returns a value.
        const LONG inst = DVR_GetInstance(0);
        FillBlock(block, events.hwnd, "192.0.2.31", 8000, "pw", &info, 0);
        EXPECT_EQ(DVR_Login(inst, &block), 1);
        EXPECT_TRUE(events.WaitFor(1));
        return inst;
    }
    EventWindow events;
};

}  // namespace

TEST_F(DremlibTest, LoginAndLogoutPostTheEventSequence) {
    LONG inst = DVR_GetInstance(2);
    ASSERT_NE(inst, 0);
    // Above 4 GiB on win64: the library keeps and hands back whole addresses.
    vistrel_test::HighPlaced<NewDeviceInfo> placedInfo;
    vistrel_test::HighPlaced<DvrLoginBlock> placedBlock;
    NewDeviceInfo& info = *placedInfo;
    DvrLoginBlock& block = *placedBlock;
    // Filled with a byte that is not zero, so the counts and the version checked below can only
    // come from the library.
    std::memset(&info, 0xEE, sizeof info);
    FillBlock(block, events.hwnd, "192.0.2.30", 6000, "pw", &info, 1);
    // The return value says only that the request was taken. The outcome comes later as an event.
    ASSERT_EQ(DVR_Login(inst, &block), 1);
    ASSERT_TRUE(events.WaitFor(1));
    ASSERT_EQ(events.Codes(), std::vector<int>{DVR_EVENT_LOGIN_OK});
    const DvrLoginBlock& got = events.seen[0].block;
    // The login id is handed out only in the event's copy of the block, so a caller has to keep it
    // from there.
    LONG id = got.loginId;
    EXPECT_NE(id, 0);
    EXPECT_EQ(got.userData, &block);
    EXPECT_STREQ(got.address, "192.0.2.30");
    EXPECT_EQ(block.loginId, 0) << "the caller's block is left as it was";
    EXPECT_EQ(info.channelCount, 6);
    EXPECT_EQ(info.alarmInCount, 3);
    EXPECT_STREQ(info.version, "2.6.25");
    EXPECT_TRUE(DVR_IsOnline(inst, id));

    // Connection lost and back: the same login id both times.
    Control("{\"op\":\"drop\",\"name\":\"NVR\"}");
    // A drop makes two events, lost and then reconnected, so the total goes from one to three.
    ASSERT_TRUE(events.WaitFor(3));
    EXPECT_EQ(events.seen[1].code, DVR_EVENT_LOST);
    EXPECT_EQ(events.seen[2].code, DVR_EVENT_RECONNECTED);
    EXPECT_EQ(events.seen[1].block.loginId, id);
    EXPECT_EQ(events.seen[2].block.loginId, id);

    // A logout names its connection by the block, not by the login id.
    EXPECT_TRUE(DVR_Logout(inst, &block));
    ASSERT_TRUE(events.WaitFor(4));
    EXPECT_EQ(events.seen[3].code, DVR_EVENT_CLOSED);
    EXPECT_FALSE(DVR_IsOnline(inst, id));
    EXPECT_FALSE(DVR_Logout(inst, &block)) << "nothing left to log out";
    EXPECT_TRUE(Logged("DVR_Login(instance=" + std::to_string(inst) + ", block={address=\"192.0.2.30\""));
    EXPECT_TRUE(Logged("no connection for this login block"));
}

// The block copy of each event lives while its message is handled, then goes: a device that
// keeps reconnecting holds no memory for its events.
TEST_F(DremlibTest, EachEventsBlockCopyIsFreedOnceItsMessageWasHandled) {
    // The number of block copies the library still holds for events it has posted.
    auto held = [] { return dremtest::Num(Control("{\"op\":\"snapshots\"}"), "held"); };
    LONG inst = DVR_GetInstance(2);
    NewDeviceInfo info{};
    DvrLoginBlock block;
    FillBlock(block, events.hwnd, "192.0.2.30", 6000, "pw", &info, 1);
    ASSERT_EQ(DVR_Login(inst, &block), 1);
    ASSERT_TRUE(events.WaitFor(1));
    ASSERT_EQ(events.seen[0].code, DVR_EVENT_LOGIN_OK);
    EXPECT_EQ(events.seen[0].block.address, std::string("192.0.2.30")) << "read while handled";
    // The copy is let go after the handler has returned, which may be shortly after the event was
    // seen, so this waits for zero instead of checking once.
    EXPECT_TRUE(rig::PumpUntil([&] { return held() == 0; }, 5000)) << held();
    for (int round = 0; round < 5; ++round) {
        Control("{\"op\":\"drop\",\"name\":\"NVR\"}");
        // One login event and two for each drop: the rounds wait for 3, 5, 7, 9 and 11 events in
        // all.
        ASSERT_TRUE(events.WaitFor(3 + 2 * size_t(round)));
    }
    EXPECT_TRUE(rig::PumpUntil([&] { return held() == 0; }, 5000)) << held();
    EXPECT_EQ(events.seen.back().block.loginId, events.seen[0].block.loginId);
    // A notify window gone before its answer: the copy goes at once.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // The handle now names no window, so posting the answer to it fails.
    DestroyWindow(gone);
    DvrLoginBlock late;
    FillBlock(late, gone, "192.0.2.31", 8000, "pw", nullptr, 0);
    // The login is still accepted, since the missing window comes to light only when the answer is
    // posted.
    EXPECT_EQ(DVR_Login(DVR_GetInstance(0), &late), 1);
    EXPECT_TRUE(rig::PumpUntil([&] { return Logged("PostMessage to"); }, 5000));
    // Checked without waiting: with no message to be handled, nothing else would release the copy
    // later.
    EXPECT_EQ(held(), 0);
}

// A caller may close its notify window once it has logged out: the logout's answer finding
// the window gone is noted, not warned. A window freed while still logged in is warned,
// whether a logout or a world swap's 206 finds it.
TEST_F(DremlibTest, AClosedWindowIsNoFaultOnlyOnceItsLoginWasLoggedOut) {
    // Whether the window goes before or after the logout decides how the log reads the failed
    // post. In the third order there is no logout at all, and the world swap ends the login.
    enum class Order { CloseAfterLogout, CloseBeforeLogout, CloseBeforeWorldSwap };
    struct Case {
        const char* name;
        Order order;
        bool warned;
        bool noted;  // the failed post read as a logout's
    };
    const Case cases[] = {
        {"closed after the logout", Order::CloseAfterLogout, false, true},
        {"closed before the logout (the logout warns)", Order::CloseBeforeLogout, true, true},
        {"closed, then the world swapped", Order::CloseBeforeWorldSwap, true, false},
    };
    for (const auto& c : cases) {
        // The same texts are looked for in each case, so lines of the case before must be gone.
        Control("{\"op\":\"clear_log\"}");
        LONG inst = DVR_GetInstance(0);
        LoginDeviceInfo info{};
        HWND notify = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        DvrLoginBlock block;
        FillBlock(block, notify, "192.0.2.31", 8000, "pw", &info, 0);
        ASSERT_EQ(DVR_Login(inst, &block), 1) << c.name;
        // Lets the login's own answer be posted while the window still exists, so it cannot cause
        // the warning that is looked for.
        Control("{\"op\":\"flush\"}");
        // Keeps the closing event back until the window is gone, in every order. Otherwise it
        // could be posted before DestroyWindow and the post would succeed.
        Control("{\"op\":\"hold\"}");
        switch (c.order) {
        case Order::CloseAfterLogout:
            ASSERT_TRUE(DVR_Logout(inst, &block)) << c.name;
            DestroyWindow(notify);
            break;
        case Order::CloseBeforeLogout:
            DestroyWindow(notify);
            ASSERT_TRUE(DVR_Logout(inst, &block)) << c.name;
            break;
        case Order::CloseBeforeWorldSwap:
            DestroyWindow(notify);
            // Setting a world again, even the same one, ends the logins made in the old one.
            Control(kWorld);
            break;
        }
        // The event is now posted to the destroyed window, and the flush waits until that has been
        // done and logged.
        Control("{\"op\":\"release\"}");
        Control("{\"op\":\"flush\"}");
        EXPECT_TRUE(Logged("event 206")) << c.name;
        EXPECT_EQ(Logged("warning"), c.warned) << c.name << "\n" << Control("{\"op\":\"log\"}");
        EXPECT_EQ(Logged("(the window closed after the logout)"), c.noted) << c.name;
    }
}

TEST_F(DremlibTest, FailedLoginsAndTheirLogout) {
    // One wrong thing in each case: the password, the address, and a device of another type than
    // the instance asks for.
    struct Case {
        const char* address;
        int port;
        const char* password;
        int error;
    } cases[] = {
        {"192.0.2.30", 6000, "wrong", DVR_EVENT_ERR_PASSWORD},
        {"192.0.2.99", 6000, "pw", DVR_EVENT_ERR_CONNECT},
        {"192.0.2.31", 8000, "pw", DVR_EVENT_ERR_DEVTYPE},  // a type-0 device asked as type 2
    };
    LONG inst = DVR_GetInstance(2);
    for (const auto& c : cases) {
        // Starts the count again for each case: two events for the failure, and a third for the
        // logout.
        events.seen.clear();
        NewDeviceInfo info{};
        DvrLoginBlock block;
        FillBlock(block, events.hwnd, c.address, c.port, c.password, &info, 1);
        ASSERT_EQ(DVR_Login(inst, &block), 1);
        ASSERT_TRUE(events.WaitFor(2)) << c.address;
        // The reason comes first, then the general failure.
        EXPECT_EQ(events.Codes(), (std::vector<int>{c.error, DVR_EVENT_LOGIN_FAILED}));
        EXPECT_EQ(info.channelCount, 0) << "nothing filled on failure";
        // A failed login still answers its logout.
        EXPECT_TRUE(DVR_Logout(inst, &block));
        ASSERT_TRUE(events.WaitFor(3));
        EXPECT_EQ(events.seen[2].code, DVR_EVENT_CLOSED);
        // The closing event carries id 0, since a failed login never got one.
        EXPECT_EQ(events.seen[2].block.loginId, 0);
    }
}

TEST_F(DremlibTest, UidLoginAndDeviceInformationOfTypeOne) {
    // Scramble the UID as the client does.
    const char* alphabet = DVR_UID_ALPHABET;
    std::string uid = "NVRUID0000000000007A", scrambled;
    for (char c : uid) {
        // The place in the alphabet: digits 0 to 9, small letters 10 to 35, capitals 36 to 61. So
        // '7' gives 7, 'A' gives 36 and 'N' gives 49. Only letters and digits can be scrambled
        // this way.
        int i = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? 10 + c - 'a' : 36 + c - 'A';
        scrambled += alphabet[i];
    }
    NewDeviceInfo info{};
    DvrLoginBlock block;
    // With no address and no port, only the UID can lead to the device.
    FillBlock(block, events.hwnd, "", 0, "pw", &info, 1);
    // Has the device looked up by its UID instead of by address and port.
    block.connectType = 1;
    std::strcpy(block.uid, scrambled.c_str());
    ASSERT_EQ(DVR_Login(DVR_GetInstance(2), &block), 1);
    ASSERT_TRUE(events.WaitFor(1));
    EXPECT_EQ(events.seen[0].code, DVR_EVENT_LOGIN_OK);

    LONG orx = DVR_GetInstance(1);
    DvrLoginBlock ob;
    // No information structure goes with this login, so the counts are asked for afterwards
    // through DVR_GetDeviceInfo.
    FillBlock(ob, events.hwnd, "192.0.2.32", 5002, "pw", nullptr, 1);
    ASSERT_EQ(DVR_Login(orx, &ob), 1);
    ASSERT_TRUE(events.WaitFor(2));
    ASSERT_EQ(events.seen[1].code, DVR_EVENT_LOGIN_OK);
    OrxDeviceInfo oi{};
    EXPECT_TRUE(DVR_GetDeviceInfo(orx, events.seen[1].block.loginId, &oi));
    EXPECT_EQ(oi.channelCount, 8);
    EXPECT_EQ(oi.alarmInCount, 4);
    // No login has this id, so the call fails and the instance's last error tells why.
    EXPECT_FALSE(DVR_GetDeviceInfo(orx, 12345, &oi));
    EXPECT_EQ(DVR_GetLastError(orx), DVR_ERR_NOT_LOGGED_IN);
    DVR_Logout(orx, &ob);
    DVR_Logout(DVR_GetInstance(2), &block);
}

namespace {

// Collects what the message callback gets on the library's thread. The critical section guards the
// other fields and must not be copied or moved once it is initialised, so the sink stays in one
// place.
struct AlarmSink {
    CRITICAL_SECTION cs;
    std::vector<AlarmEntry> entries;
    std::vector<LONG> loginIds;
    DWORD thread = 0;
    size_t lastLength = 0;
    AlarmSink() { InitializeCriticalSection(&cs); }
    ~AlarmSink() { DeleteCriticalSection(&cs); }
    // Counts calls of the callback, not alarm entries: one call may carry several.
    size_t Count() {
        EnterCriticalSection(&cs);
        size_t n = loginIds.size();
        LeaveCriticalSection(&cs);
        return n;
    }
};

int CALLBACK OnMessage(LONG command, LONG loginId, char* buffer, DWORD length, void* user) {
    auto sink = static_cast<AlarmSink*>(user);
    if (command != DVR_COMMAND_ALARM) return 0;
    EnterCriticalSection(&sink->cs);
    sink->thread = GetCurrentThreadId();
    sink->loginIds.push_back(loginId);
    sink->lastLength = length;
    // Takes whole entries only, so an incomplete one at the end of a raw buffer is left out
    // instead of being read past its end.
    for (DWORD off = 0; off + sizeof(AlarmEntry) <= length; off += sizeof(AlarmEntry)) {
        AlarmEntry e;
        // The buffer is plain bytes with no promise of alignment, so each entry is copied out
        // before its fields are read.
        std::memcpy(&e, buffer + off, sizeof e);
        sink->entries.push_back(e);
    }
    LeaveCriticalSection(&sink->cs);
    // Calling back into the library from the callback must not deadlock.
    DVR_IsOnline(DVR_GetInstance(2), loginId);
    // The library logs this value, and the test looks for that line.
    return 1;
}

}  // namespace

TEST_F(DremlibTest, InjectedAlarmsArriveOnTheCallback) {
    vistrel_test::HighPlaced<AlarmSink> placed;  // above 4 GiB on win64
    AlarmSink& sink = *placed;
    // The callback is set for device type 2 as a whole, not for one login, so it can be set before
    // anyone is logged in.
    ASSERT_TRUE(DVR_SetDVRMessageCallBack(2, OnMessage, &sink));
    LONG inst = DVR_GetInstance(2);
    NewDeviceInfo info{};
    DvrLoginBlock block;
    FillBlock(block, events.hwnd, "192.0.2.30", 6000, "pw", &info, 1);
    ASSERT_EQ(DVR_Login(inst, &block), 1);
    ASSERT_TRUE(events.WaitFor(1));
    LONG id = events.seen[0].block.loginId;

    // Not armed yet: dropped.
    Control("{\"op\":\"alarm\",\"name\":\"NVR\",\"entries\":[{\"kind\":0,\"channel\":1}]}");
    // Waits until the alarm has been dealt with, so that a count of zero means it was dropped and
    // not that it is still on its way.
    Control("{\"op\":\"flush\"}");
    EXPECT_EQ(sink.Count(), 0u);

    ASSERT_EQ(DVR_SetupAlarmChan(inst, id), 1);
    // A device can be named by its login id or by its name. These two entries make one call.
    Control("{\"op\":\"alarm\",\"login_id\":" + std::to_string(id) +
            ",\"entries\":[{\"kind\":1,\"channel\":2,\"state\":1},{\"kind\":2,\"channel\":5,\"state\":0}]}");
    // 90 hex digits make 45 bytes, which reach the callback as one more call with just that
    // length.
    Control("{\"op\":\"alarm_raw\",\"name\":\"NVR\",\"hex\":\"" + std::string(90, '0') + "\"}");
    Control("{\"op\":\"flush\"}");
    ASSERT_EQ(sink.Count(), 2u);
    EXPECT_NE(sink.thread, GetCurrentThreadId()) << "called on the library's thread";
    EXPECT_EQ(sink.loginIds[0], id);
    EXPECT_EQ(sink.lastLength, 45u) << "raw buffer length as injected";
    // At least two, because the raw buffer may add entries of its own, depending on how many fit
    // in its 45 bytes.
    ASSERT_GE(sink.entries.size(), 2u);
    EXPECT_EQ(sink.entries[0].kind, 1);
    // Kind 1 has its channel in channelKind1, while kind 2 below has it in channel. A reader that
    // takes the wrong field gets a wrong number here instead of the right one by chance.
    EXPECT_EQ(sink.entries[0].channelKind1, 2);
    EXPECT_NE(sink.entries[0].channel, 2) << "decoy at the other offset";
    EXPECT_EQ(sink.entries[1].channel, 5);
    EXPECT_EQ(sink.entries[1].state, 0);

    EXPECT_TRUE(DVR_CloseAlarmChan(inst, id));
    EXPECT_TRUE(Logged("message callback returned 1"));
    EXPECT_TRUE(Logged("DVR_SetupAlarmChan(" + std::to_string(inst) + ", " + std::to_string(id) + ") = 1"));
    DVR_Logout(inst, &block);
}

TEST_F(DremlibTest, NothingArrivesAfterCleanup) {
    AlarmSink sink;
    DVR_SetDVRMessageCallBack(2, OnMessage, &sink);
    LONG inst = DVR_GetInstance(0);
    LoginDeviceInfo info{};
    DvrLoginBlock block;
    FillBlock(block, events.hwnd, "192.0.2.31", 8000, "pw", &info, 0);
    // Keeps the login's answer waiting inside the library, so the cleanup has something to drop.
    Control("{\"op\":\"hold\"}");
    ASSERT_EQ(DVR_Login(inst, &block), 1);
    Control("{\"op\":\"flush\"}");
    EXPECT_TRUE(DVR_Cleanup());
    EXPECT_TRUE(DVR_Cleanup()) << "idempotent";
    // Pumps for the whole 200 ms, since the condition never holds, and so gives any message still
    // posted the chance to arrive.
    rig::PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(events.seen.empty());
    // The information structure is the caller's memory, so the library must not write to it after
    // the cleanup either.
    EXPECT_EQ(info.channelCount, 0);
    LONG r = 0;
    Control("{\"op\":\"release\"}", &r);
    EXPECT_EQ(r, -1) << "no engine after cleanup";
    // An instance number from before the cleanup is refused, with an error that names the missing
    // initialisation.
    EXPECT_EQ(DVR_Login(inst, &block), 0);
    EXPECT_EQ(DVR_GetLastError(inst), DVR_ERR_NOT_INIT);
}

TEST_F(DremlibTest, HeldAnswersComeOnRelease) {
    LONG inst = DVR_GetInstance(0);
    LoginDeviceInfo info{};
    DvrLoginBlock block;
    FillBlock(block, events.hwnd, "192.0.2.31", 8000, "pw", &info, 0);
    Control("{\"op\":\"hold\"}");
    ASSERT_EQ(DVR_Login(inst, &block), 1);
    rig::PumpUntil([] { return false; }, 200);
    // Neither the event nor the filled structure comes before the release, and the login call did
    // not wait for them.
    EXPECT_TRUE(events.seen.empty());
    Control("{\"op\":\"release\"}");
    ASSERT_TRUE(events.WaitFor(1));
    EXPECT_EQ(events.seen[0].code, DVR_EVENT_LOGIN_OK);
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(info.startChannel, 1);
    DVR_Logout(inst, &block);
}

TEST_F(DremlibTest, MisuseIsWarnedInTheLog) {
    LONG inst = DVR_GetInstance(2);
    NewDeviceInfo info{};
    DvrLoginBlock block;
    // A wrong flag is warned about, but the login is still taken.
    FillBlock(block, events.hwnd, "192.0.2.30", 6000, "pw", &info, 0);  // flag should be 1
    ASSERT_EQ(DVR_Login(inst, &block), 1);
    EXPECT_EQ(DVR_Login(inst, &block), 0) << "second login on one block";
    // Fills the whole field and leaves no terminating zero.
    std::memset(block.address, 'x', sizeof block.address);
    // A separate block, so the refusal comes from its address and not from the connection the
    // first block already has.
    DvrLoginBlock other = block;
    EXPECT_EQ(DVR_Login(inst, &other), 0);
    EXPECT_EQ(DVR_Login(0x7777, &block), 0);
    // Device types run from 0 to 3, so 4 gets no instance.
    EXPECT_EQ(DVR_GetInstance(4), 0);
    EXPECT_TRUE(Logged("warning: DVR_Login: block flag 0 for device type 2 (expected 1)"));
    EXPECT_TRUE(Logged("already has a connection"));
    EXPECT_TRUE(Logged("not terminated"));
    EXPECT_TRUE(Logged("unknown instance"));
    DVR_Logout(inst, &block);
}

// Every export once, with harmless arguments: each answers and logs its line.
TEST_F(DremlibTest, EveryExportOnce) {
    // l serves as the login id although nobody is logged in, and the literal 1 serves as a handle
    // that nothing has opened. Most calls below are thus refused early and touch no device.
    LONG i = DVR_GetInstance(2), l = 1, n = 0;
    char path[260] = "C:\\x.bin";
    char buf[8] = {};
    RECT rc{};
    BYTE b = 0;
    LONGLONG t1 = 0, t2 = 0;
    PackedDateTime pt{};
    RecordFileEntry rfe{};
    FindCondV40 cond{};
    FindFileItem ffi{};
    PlaybackWindowList pwl{};
    PlaybackCond pbc{};
    PtzCruiseQuery* q = new PtzCruiseQuery();
    CruisePointEntry pts[16] = {};
    OnlineUserEntry users[16] = {};
    // Shared by the calls that take a structure or a text to fill, at the size the compression
    // ability needs.
    std::vector<char> big(DVR_COMPRESSION_ABILITY_SIZE);
    HWND w = events.hwnd;
    DWORD dw = 0;

    BALANCED(DVR_SetAviFielType(1));
    BALANCED(DVR_SetDVRMessageCallBack(2, nullptr, nullptr));
    BALANCED(DVR_GetLastError(i));
    BALANCED(DVR_IsOnline(i, l));
    BALANCED(DVR_GetDeviceInfo(i, l, big.data()));
    BALANCED(DVR_GetDvrVersion(i, l));
    BALANCED(DVR_SetupAlarmChan(i, l));
    BALANCED(DVR_CloseAlarmChan(i, l));
    BALANCED(DVR_Login(i, nullptr));
    BALANCED(DVR_Logout(i, nullptr));
    BALANCED(DVR_SearchDevice(2, nullptr, nullptr));
    BALANCED(DVR_EnterDVRConfig(i, l));
    BALANCED(DVR_ExitDVRConfig(i, l));
    BALANCED(DVR_GetDVRConfig(i, l, 0xF01, -1, buf, 4, &dw));
    BALANCED(DVR_SetDVRConfig(i, l, 0xF01, -1, buf, 4));
    BALANCED(DVR_GetDeviceAbility(i, l, DVR_ABILITY_COMPRESSION, &n, 4, big.data(), DWORD(big.size())));
    BALANCED(DVR_GetDDNServiceAbility(i, l, big.data()));
    BALANCED(DVR_GetLoginUserInfo(i, l, &n, users));
    BALANCED(DVR_GetPTZProtocol(i, l, big.data()));
    BALANCED(DVR_FormatDisk(i, l, 0));
    BALANCED(DVR_RebootDVR(i, l));
    BALANCED(DVR_TestNetWork(i, l, 0, big.data(), 1024));
    BALANCED(DVR_SyncTimeWithNtp(i, l, "pool.example"));
    BALANCED(DVR_StartTestNetSpeed(i, l));
    BALANCED(DVR_RecvDataForSpeed(i, l, &t1, &t2));
    BALANCED(DVR_StopTestNetSpeed(i, l));
    BALANCED(DVR_TestDVR(i, l, 0, nullptr, 0));
    BALANCED(DVR_RequestEmailTest(i, l));
    BALANCED(DVR_Upgrade(i, l, path));
    BALANCED(DVR_GetUpgradeProgress(i, 1));
    BALANCED(DVR_CloseUpgradeHandle(i, 1));
    BALANCED(DVR_GetVideoEffect(i, l, 1, &n, &n, &n, &n));
    BALANCED(DVR_SetVideoEffect(i, l, 0, 1, 2, 3, 4));
    BALANCED(DVR_GetDefaultVideoEffect(i, l, &n, &n, &n, &n));
    BALANCED(DVR_GetVideoEffect_V2(i, l, 0, &n, &n, &n, &n));
    BALANCED(DVR_SetVideoEffect_V2(i, l, 0, 1, 2, 3, 4));
    BALANCED(DVR_RealPlay(i, l, 0, w, w, 0x80000000u, 0, 0));
    BALANCED(DVR_StopRealPlay(i, 1, l));
    BALANCED(DVR_PlayRealStream(i, 1));
    BALANCED(DVR_InsertPlayWnd(i, 1, w, 1, 0));
    BALANCED(DVR_GetPlayWndCount(i, 1));
    BALANCED(DVR_RigisterDrawFun(i, 1, nullptr, 0, 0, w, 0));
    BALANCED(DVR_GetRealPlayerIndex(i, 1));
    BALANCED(DVR_ChangeCodeStream(i, l, 0, 1));
    BALANCED(DVR_CapturePicture(i, 1, path));
    BALANCED(DVR_SaveRealData(i, 1, path, 1, 0, -1));
    BALANCED(DVR_StopSaveRealData(i, 1, 1, 0, -1));
    BALANCED(DVR_GetLiveBitRate(i, 1));
    BALANCED(DVR_GetPictureSize(i, 1, 0, &n, &n, 0));
    BALANCED(DVR_SetDisplayRegion(i, 1, 0, 0, &rc, w, 1, 0));
    BALANCED(DVR_SetDisplayType(i, 1, 0, 0));
    BALANCED(DVR_OpenAudioStream(i, 1, &n));
    BALANCED(DVR_CloseAudioStream(i, 1));
    BALANCED(DVR_PlayRealAudio(i, l, 1, 1));
    BALANCED(DVR_StopRealAudio(i, 1));
    BALANCED(DVR_GetRealBiAudio(i, 1, &b));
    BALANCED(DVR_SetAudioVolume(i, 1, 50));
    BALANCED(DVR_StartPlayAudio(i, 1, 0, 0));
    BALANCED(DVR_StopPlayAudio(i, 1, 0, 0));
    BALANCED(DVR_SetPlayVolume_s(i, 1, 50, 0, 0));
    BALANCED(DVR_StartTalk(i, l, 0));
    BALANCED(DVR_StopTalk(i, 1));
    BALANCED(DVR_PTZControl(i, l, 0, 21, 0, 0));
    BALANCED(DVR_PTZGetCruise(i, l, q));
    BALANCED(DVR_PTZStartCruise(i, l, 0, 22, 0));
    BALANCED(DVR_GetCruise(i, l, 0, &n, big.data()));
    BALANCED(DVR_SetCruise(i, l, 0, 0, pts, 0, ""));
    BALANCED(DVR_DeleteCruise(i, l, 0, 0));
    BALANCED(DVR_FindFile_V40(i, l, &cond));
    BALANCED(DVR_FindNextFile_V30(i, 1, &rfe));
    BALANCED(DVR_FindClose_V30(i, 1));
    BALANCED(DVR_FindFile(i, l, 1, &pt, &pt, 0));
    BALANCED(DVR_FindNextFile(i, 1, &ffi, 0));
    BALANCED(DVR_FindFileClose(i, 1, 0));
    BALANCED(DVR_DumpOpen(i, l, &rfe, path, 0, 0, 1, 0));
    BALANCED(DVR_GetFileByTime(i, l, 0, &pt, &pt, path, 0));
    BALANCED(DVR_GetDownloadPos(i, 1));
    BALANCED(DVR_StopGetFile(i, 1));
    BALANCED(DVR_SetResumeDownload(i, 1));
    // The window travels as an integer of pointer size, which keeps the whole handle on win64.
    BALANCED(DVR_PlayBackByTime_V40(i, l, &pwl, &pbc, reinterpret_cast<LONG_PTR>(w), 0));
    BALANCED(DVR_SetRemotePlayChannel(i, 1, 1));
    BALANCED(DVR_PlayBackControl(i, 1, 10, reinterpret_cast<LONG_PTR>(&pt)));
    BALANCED(DVR_StopPlayBack(i, 1, w));
    BALANCED(DVR_GetPlayBackPlayerIndex(i, 1));
    BALANCED(DVR_SetDecCallBack(i, 1, nullptr));
    BALANCED(DVR_RefreshPlay(i, 1));
    BALANCED(DVR_GetPlayBackOsdTime(i, 1, &pt));
    BALANCED(DVR_PlayIsEnd(i, 1));
    BALANCED(DVR_PlayBackCaptureFile(i, 1, 0, path));
    BALANCED(DVR_GetpPlaybackBitRate(i, 1, 0));
    BALANCED(DVR_H264ToAvi(2, &n, path, nullptr, nullptr, nullptr));
    BALANCED(DVR_StopH264ToAvi(2, 1));
    BALANCED(DVR_OpenLocalPlay(0, 0, path, nullptr, 0, &n, &dw));
    BALANCED(DVR_GetFileTime(i, 1, &n, &n));
    BALANCED(DVR_GetPlayFileIFrameCount(i, 1));
    BALANCED(DVR_SetDisplayCallBack(i, 1, nullptr));
    BALANCED(DVR_SetLocalPlayChannel(i, 1, 1));
    BALANCED(DVR_LocalPlayControl(i, 1, w, w, WM_USER, 1));
    BALANCED(DVR_SetBackwardFlag(i, 1, 0));
    BALANCED(DVR_SetPlayMode(i, 1, 0, 1));
    BALANCED(DVR_CloseLocalPlay(i, 1));
    BALANCED(DVR_GetPlayedTime(i, 1));
    BALANCED(DVR_GetPlayPos(i, 1, 0, 0));
    BALANCED(DVR_SetPlayedTime(i, 1, 0));
    BALANCED(DVR_GetPlayFileCurrentIFrameNo(i, 1));
    BALANCED(DVR_SetPlayFileCurrentIFrameNo(i, 1, 0));
    BALANCED(DVR_ConvertToBmpFile(i, buf, 8, 1, 1, 0, path));
    // With a null reply of length 0 the command runs and its answer is dropped.
    BALANCED(DremlibSimControl("{\"op\":\"flush\"}", nullptr, 0));
    BALANCED(DVR_Cleanup());
    // Initialised again at once, since the log is still to be read and TearDown cleans up a
    // running library.
    BALANCED(DVR_Init("", "", "", ""));
    delete q;

    // Every call left its line, decoded.
    auto lines = LogLines();
    // Parts of lines, some with their result and some without. The instance number is left out
    // where it would tie the text to one run, or is put in from i.
    for (const std::string& name : std::vector<std::string>{
             "DVR_SetAviFielType(1) = 1", "DVR_GetInstance(2) = ", "DVR_SyncTimeWithNtp(", "\"pool.example\") = 0",
             "DVR_DeleteCruise(", "DVR_StopH264ToAvi(2, 1) = 0", "DVR_GetPlayPos(", "DVR_ConvertToBmpFile(",
             "DVR_Cleanup() = 1", "DVR_EnterDVRConfig(" + std::to_string(i) + ", 1) = -1"}) {
        bool found = false;
        for (const auto& line : lines) found = found || line.find(name) != std::string::npos;
        EXPECT_TRUE(found) << name;
    }
}

// Written in binary mode, so the file holds exactly the given bytes. A failed ASSERT here leaves
// this function only, not the test that called it.
void WriteText(const std::wstring& path, const std::string& text) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The world file named by DREMLIB_SIM_WORLD, and the log mirrored to the file
// named by DREMLIB_SIM_LOG.
TEST(DremlibWorldFile, ReadAtInitBadOnesRefusedClearly) {
    std::wstring dir = rig::ProgramDir();
    std::wstring world = dir + L"dremlib_world_test.json", logFile = dir + L"dremlib_log_test.txt";
    auto write = WriteText;
    DeleteFileW(logFile.c_str());
    // Both variables are read by DVR_Init, so they have to be set before it.
    SetEnvironmentVariableW(L"DREMLIB_SIM_LOG", logFile.c_str());
    SetEnvironmentVariableW(L"DREMLIB_SIM_WORLD", world.c_str());

    // Type 9 lies outside 0 to 3. One bad device makes the whole world refused, with the place of
    // the fault in the log, while DVR_Init itself still succeeds.
    write(world, R"({"devices":[{"type":9,"address":"192.0.2.40","port":1,"users":[]}]})");
    ASSERT_TRUE(DVR_Init("", "", "", ""));
    EXPECT_TRUE(Logged("devices[0].type: must lie in 0..3; no devices simulated"));
    EXPECT_EQ(Control("{\"op\":\"connections\"}"), "{\"connections\":[]}");
    DVR_Cleanup();

    // A good world with a type-3 device and a user whose password is empty, which is a valid
    // password here.
    write(world, R"({"devices":[{"name":"F","type":3,"address":"192.0.2.40","port":1,
        "users":[{"name":"admin","password":""}]}]})");
    ASSERT_TRUE(DVR_Init("", "", "", ""));
    EXPECT_TRUE(Logged("1 devices"));
    EventWindow events;
    LoginDeviceInfo info{};
    DvrLoginBlock block;
    FillBlock(block, events.hwnd, "192.0.2.40", 1, "", &info, 0);
    ASSERT_EQ(DVR_Login(DVR_GetInstance(3), &block), 1);
    ASSERT_TRUE(events.WaitFor(1));
    EXPECT_EQ(events.seen[0].code, DVR_EVENT_LOGIN_OK);
    DVR_Logout(DVR_GetInstance(3), &block);
    ASSERT_TRUE(events.WaitFor(2));  // answers still queued at cleanup are dropped
    DVR_Cleanup();
    // Unset again so that later tests in this process start without this world and this log file.
    SetEnvironmentVariableW(L"DREMLIB_SIM_LOG", nullptr);
    SetEnvironmentVariableW(L"DREMLIB_SIM_WORLD", nullptr);

    FILE* f = _wfopen(logFile.c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    // Room for 64 KiB, cut down to what was actually read.
    std::string text(1 << 16, '\0');
    text.resize(std::fread(&text[0], 1, text.size(), f));
    std::fclose(f);
    EXPECT_NE(text.find("DVR_Login(instance="), std::string::npos);
    EXPECT_NE(text.find("event 206"), std::string::npos);
    // The file is opened in binary mode, so the line ends show up as they were written.
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    DeleteFileW(world.c_str());
    DeleteFileW(logFile.c_str());
}

// The world's control commands run at DVR_Init; each one refused is warned about.
TEST(DremlibWorldFile, RefusedControlCommandsAreWarnedAbout) {
    // Accepted and refused commands are mixed, so the warning's index is tested as well: only 1, 3
    // and 4 may be warned about.
    struct Case {
        const char* command;
        bool refused;
    };
    const Case cases[] = {
        {R"({"op":"connections"})", false},
        {R"({"op":"no_such_op"})", true},
        {R"({"op":"fault"})", false},
        {R"({"op":"fault","no_such_fault":true})", true},
        {R"({"op":"live","device":"nobody","channel":0})", true},
    };
    std::string list;
    // Joins the commands in table order, so that the place in the table is the index the warning
    // gives.
    for (const Case& c : cases) list += (list.empty() ? "" : ",") + std::string(c.command);
    const std::wstring world = rig::ProgramDir() + L"dremlib_world_control_test.json";
    WriteText(world, R"({"devices":[],"control":[)" + list + "]}");
    SetEnvironmentVariableW(L"DREMLIB_SIM_WORLD", world.c_str());
    ASSERT_TRUE(DVR_Init("", "", "", ""));
    // The file was read during DVR_Init, so the variable is no longer needed and must not reach
    // later tests.
    SetEnvironmentVariableW(L"DREMLIB_SIM_WORLD", nullptr);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Logged("warning: world control[" + std::to_string(i) + "]"), cases[i].refused) << cases[i].command;
    DVR_Cleanup();
    DeleteFileW(world.c_str());
}

// The control entry reached from another process through the pipe named by
// DREMLIB_SIM_CONTROL_PIPE, from DVR_Init to DVR_Cleanup.
TEST(DremlibControlPipe, ServesCommandsBetweenInitAndCleanup) {
    // The process id keeps test runs at the same time from meeting on one pipe.
    const std::wstring pipe = L"\\\\.\\pipe\\dremlib_test_" + std::to_wstring(GetCurrentProcessId());
    // Connects, sends one command, reads one reply and disconnects. Returns the Windows error code
    // and touches reply only on success.
    auto call = [&](const std::string& command, std::string* reply) {
        std::vector<char> out(1 << 20);
        DWORD got = 0;
        // The API takes its input as a pointer to non-const data, hence the cast.
        if (!CallNamedPipeW(pipe.c_str(), const_cast<char*>(command.data()), DWORD(command.size()), out.data(),
                            DWORD(out.size()), &got, 5000))
            return GetLastError();
        // The length comes from the pipe, since the reply has no terminating zero to rely on.
        reply->assign(out.data(), got);
        return DWORD(ERROR_SUCCESS);
    };
    std::string reply;
    SetEnvironmentVariableW(L"DREMLIB_SIM_CONTROL_PIPE", pipe.c_str());
    // The variable alone opens nothing: without a pipe of that name the call fails at once with
    // "file not found".
    EXPECT_EQ(call("{\"op\":\"log\"}", &reply), DWORD(ERROR_FILE_NOT_FOUND)) << "nothing served before DVR_Init";
    ASSERT_TRUE(DVR_Init("", "", "", ""));
    SetEnvironmentVariableW(L"DREMLIB_SIM_CONTROL_PIPE", nullptr);
    for (int i = 0; i < 3; ++i) {  // one command a connection, again and again
        ASSERT_EQ(call("{\"op\":\"connections\"}", &reply), DWORD(ERROR_SUCCESS)) << i;
        EXPECT_EQ(reply, "{\"connections\":[]}");
    }
    ASSERT_EQ(call("{\"op\":\"log\"}", &reply), DWORD(ERROR_SUCCESS));
    EXPECT_NE(reply.find("DVR_Init("), std::string::npos) << reply;
    // A refused command: its reason after "!".
    ASSERT_EQ(call("{\"op\":\"alarm\",\"name\":\"Demo NVR\",\"entries\":[{\"kind\":0,\"channel\":0}]}", &reply),
              DWORD(ERROR_SUCCESS));
    // Finding the text at position 0 makes this a test of how the reply begins.
    EXPECT_EQ(reply.rfind("!{\"error\":", 0), 0u) << reply;
    EXPECT_NE(reply.find("no connection"), std::string::npos) << reply;
    DVR_Cleanup();
    EXPECT_EQ(call("{\"op\":\"log\"}", &reply), DWORD(ERROR_FILE_NOT_FOUND)) << "nothing served after DVR_Cleanup";
}

namespace {

// Counted on the library's thread and read on the test's, hence atomic.
std::atomic<int> g_calls{0};

int CALLBACK CleanupFromCallback(LONG, LONG, char*, DWORD, void*) {
    ++g_calls;
    // The thread that runs the callback is the one being shut down, so the cleanup cannot simply
    // wait for that thread to end.
    DVR_Cleanup();  // from the library's own thread
    return 1;
}

}  // namespace

TEST_F(DremlibTest, CleanupFromInsideTheCallback) {
    DVR_SetDVRMessageCallBack(2, CleanupFromCallback, nullptr);
    LONG inst = DVR_GetInstance(2);
    NewDeviceInfo info{};
    DvrLoginBlock block;
    FillBlock(block, events.hwnd, "192.0.2.30", 6000, "pw", &info, 1);
    ASSERT_EQ(DVR_Login(inst, &block), 1);
    ASSERT_TRUE(events.WaitFor(1));
    ASSERT_EQ(DVR_SetupAlarmChan(inst, events.seen[0].block.loginId), 1);
    std::string alarm = "{\"op\":\"alarm\",\"name\":\"NVR\",\"entries\":[{\"kind\":0,\"channel\":0}]}";
    // Two alarms are queued. The first one's callback cleans the library up, so the second must
    // find nobody to call.
    Control(alarm);
    Control(alarm);
    EXPECT_TRUE(rig::PumpUntil([] { return g_calls > 0; }, 5000));
    LONG r = 0;
    // The engine is gone once control commands are refused.
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            // The cleanup runs on another thread and may still be under way when the first call is
            // counted. A result of -1 shows that the engine has gone.
            Control("{\"op\":\"flush\"}", &r);
            return r == -1;
        },
        5000));
    EXPECT_EQ(g_calls, 1) << "nothing called back after cleanup";
    // Initialised again, the library works as before.
    ASSERT_TRUE(DVR_Init("", "", "", ""));
    Control(kWorld);
    // The events of the first login are still in the list and would satisfy the wait at once.
    events.seen.clear();
    ASSERT_EQ(DVR_Login(inst, &block), 1);
    ASSERT_TRUE(events.WaitFor(1));
    EXPECT_EQ(events.seen[0].code, DVR_EVENT_LOGIN_OK);
}

namespace {

LONGLONG FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return -1;
    return (LONGLONG(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// Makes a folder under the temp path, with the process id in its name so that parallel runs do not
// share it. The closing backslash lets callers append a file name directly.
std::wstring TempFolder(const wchar_t* name) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + name + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }  // ASCII paths

// Reads the number after "player":, a key of nine characters, and stops at the first character
// that is no digit. A reply without the key, as from a refused command, gives 0.
LONG PlayerOf(const std::string& reply) {
    size_t p = reply.find("\"player\":");
    return p == std::string::npos ? 0 : std::stol(reply.substr(p + 9));
}

}  // namespace

TEST_F(DremlibTest, RecordingsGrowWhileOpenAndPicturesAreWritten) {
    LONG inst = DVR_GetInstance(2);
    NewDeviceInfo info{};
    DvrLoginBlock block;
    FillBlock(block, events.hwnd, "192.0.2.30", 6000, "pw", &info, 1);
    ASSERT_EQ(DVR_Login(inst, &block), 1);
    ASSERT_TRUE(events.WaitFor(1));
    LONG r = 0;
    // Opens a live player on the device without a window of its own. Channels count from 0, so
    // with six channels 5 is the last and 6 is refused.
    const LONG player = PlayerOf(Control("{\"op\":\"live\",\"name\":\"NVR\",\"channel\":2}", &r));
    ASSERT_GT(player, 0);
    EXPECT_LT(PlayerOf(Control("{\"op\":\"live\",\"name\":\"NVR\",\"channel\":6}", &r)), 1) << "no 7th channel";
    EXPECT_EQ(r, -1);

    const std::wstring dir = TempFolder(L"dremrec");
    const std::wstring avi = dir + L"CH03.avi", bmp = dir + L"CH3.bmp";
    // A file left by an earlier run would already have a size and could make the checks below hold
    // by mistake.
    DeleteFileW(avi.c_str());
    DeleteFileW(bmp.c_str());
    ASSERT_EQ(DVR_SaveRealData(inst, player, Narrow(avi).c_str(), 1, 0, -1), 1);
    EXPECT_EQ(DVR_SaveRealData(inst, player, Narrow(avi).c_str(), 1, 0, -1), 0) << "one recording per player";
    // The file has content as soon as the call returns, before it first grows.
    const LONGLONG first = FileSize(avi);
    EXPECT_GE(first, 30 * 1024);
    EXPECT_TRUE(rig::PumpUntil([&] { return FileSize(avi) > first; }, 3000)) << "grows while open";
    ASSERT_TRUE(DVR_StopSaveRealData(inst, player, 1, 0, -1));
    // Closed when the stop returns: it can be renamed at once and grows no more.
    const LONGLONG closed = FileSize(avi);
    const std::wstring renamed = dir + L"CH03-done.avi";
    DeleteFileW(renamed.c_str());
    EXPECT_TRUE(MoveFileW(avi.c_str(), renamed.c_str()));
    Sleep(150);  // nothing more happens: an open recording grows every 100 ms
    EXPECT_EQ(FileSize(renamed), closed);
    // A share mode of 0 asks for sole access, so this open fails if the library still has the file
    // open.
    HANDLE f = CreateFileW(renamed.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    char head[24] = {};
    DWORD got = 0;
    ReadFile(f, head, sizeof head, &got, nullptr);
    CloseHandle(f);
    EXPECT_EQ(std::string(head, 4), "RIFF");
    uint32_t riff = 0;
    // The RIFF size is a 32-bit little-endian number at byte 4. It leaves out the eight bytes of
    // the tag and of itself, so the file is that number plus 8 bytes long.
    std::memcpy(&riff, head + 4, 4);
    EXPECT_EQ(LONGLONG(riff) + 8, closed) << "sizes patched at the close";
    EXPECT_FALSE(DVR_StopSaveRealData(inst, player, 1, 0, -1)) << "nothing records any more";

    EXPECT_TRUE(DVR_CapturePicture(inst, player, Narrow(bmp).c_str()));
    EXPECT_GE(FileSize(bmp), 30 * 1024);
    // Refused: an unknown player, a folder that does not exist (the library makes none).
    EXPECT_FALSE(DVR_CapturePicture(inst, player + 100, Narrow(bmp).c_str()));
    EXPECT_EQ(DVR_SaveRealData(inst, player, Narrow(dir + L"missing\\x.avi").c_str(), 1, 0, -1), 0);
    EXPECT_TRUE(Logged("warning: DVR_SaveRealData: cannot create"));

    // A recording left open is closed by the cleanup, with a warning (a logout would close it).
    const std::wstring left = dir + L"left.avi";
    // Not stopped on purpose, so that the cleanup has an open recording to close.
    ASSERT_EQ(DVR_SaveRealData(inst, player, Narrow(left).c_str(), 1, 0, -1), 1);
    DVR_Cleanup();
    EXPECT_TRUE(Logged("still open at cleanup"));
    EXPECT_TRUE(DeleteFileW(left.c_str())) << "closed";
    for (const auto& p : {renamed, bmp}) DeleteFileW(p.c_str());
    RemoveDirectoryW(dir.c_str());
}

TEST_F(DremlibTest, RecordingFaultsAndShortFilesOnRequest) {
    LoginDeviceInfo info{};
    DvrLoginBlock block;
    const LONG inst = LogInDvr(block, info);
    const std::wstring dir = TempFolder(L"dremflt");
    const std::string path = Narrow(dir + L"f.avi");

    // fail_save makes this player's recordings fail at the start, before a file is made.
    LONG failing = PlayerOf(Control("{\"op\":\"live\",\"name\":\"DVR\",\"channel\":0,\"fail_save\":true}"));
    EXPECT_EQ(DVR_SaveRealData(inst, failing, path.c_str(), 1, 0, -1), 0);
    EXPECT_EQ(FileSize(dir + L"f.avi"), -1) << "nothing written";

    // The recording begins with 1000 bytes and never grows, so it stays under the 30 KiB that a
    // normal recording has from the start. fail_stop makes the stop report failure.
    LONG shortOne = PlayerOf(Control(
        "{\"op\":\"live\",\"name\":\"DVR\",\"channel\":1,\"record_bytes\":1000,\"grow_bytes\":0,\"fail_stop\":true}"));
    ASSERT_EQ(DVR_SaveRealData(inst, shortOne, path.c_str(), 1, 0, -1), 1);
    EXPECT_FALSE(DVR_StopSaveRealData(inst, shortOne, 1, 0, -1)) << "fault asked for";
    DVR_Cleanup();  // closes it
    // Measured and deleted only after the cleanup, because the failed stop left the recording
    // open.
    EXPECT_LT(FileSize(dir + L"f.avi"), 30 * 1024);
    DeleteFileW((dir + L"f.avi").c_str());
    RemoveDirectoryW(dir.c_str());
}

namespace {

// The write failures the message callback told, with their login ids.
struct SaveFailures {
    std::mutex mu;
    std::vector<std::pair<LONG, SaveFailedEntry>> told;
    size_t Count() {
        std::lock_guard<std::mutex> lock(mu);
        return told.size();
    }
};

int CALLBACK OnSaveFailed(LONG command, LONG loginId, char* buffer, DWORD length, void* user) {
    // Other messages, and lengths that are not exactly one entry, are turned down before the
    // buffer is read.
    if (command != DVR_COMMAND_SAVE_FAILED || length != sizeof(SaveFailedEntry)) return 0;
    SaveFailedEntry e;
    std::memcpy(&e, buffer, sizeof e);
    auto* seen = static_cast<SaveFailures*>(user);
    std::lock_guard<std::mutex> lock(seen->mu);
    seen->told.push_back({loginId, e});
    return 1;
}

}  // namespace

// The fault "disk_full" fails the recordings' writes as on a full disk: a recording begun then
// stays empty, one that ran stops growing, each is told once through the message callback, and
// both end with the warning that they lost data; lifted, recordings write again.
TEST_F(DremlibTest, ADiskFullFaultFailsTheRecordingsWrites) {
    LoginDeviceInfo info{};
    DvrLoginBlock block;
    const LONG inst = LogInDvr(block, info);
    SaveFailures failures;
    ASSERT_TRUE(DVR_SetDVRMessageCallBack(2, OnSaveFailed, &failures));
    const std::wstring dir = TempFolder(L"dremfull");
    const std::wstring a = dir + L"a.avi", b = dir + L"b.avi";
    const LONG pa = PlayerOf(Control("{\"op\":\"live\",\"name\":\"DVR\",\"channel\":0}"));
    const LONG pb = PlayerOf(Control("{\"op\":\"live\",\"name\":\"DVR\",\"channel\":1}"));
    ASSERT_EQ(DVR_SaveRealData(inst, pa, Narrow(a).c_str(), 1, 0, -1), 1);
    const LONGLONG first = FileSize(a);
    // This recording must have been growing before the fault, so that the fault meets one
    // recording under way and one just begun.
    ASSERT_TRUE(rig::PumpUntil([&] { return FileSize(a) > first; }, 3000));

    Control("{\"op\":\"fault\",\"disk_full\":true}");
    // Measured after the fault is set. A write that was already going on may still land, which the
    // margin of 4096 bytes below allows for.
    const LONGLONG at = FileSize(a);
    // The start still succeeds and makes the file. Only its contents are missing, and the failure
    // is told through the callback.
    ASSERT_EQ(DVR_SaveRealData(inst, pb, Narrow(b).c_str(), 1, 0, -1), 1);
    EXPECT_EQ(FileSize(b), 0) << "its start not written";
    ASSERT_TRUE(rig::PumpUntil([&] { return failures.Count() >= 2; }, 3000));
    // A stop succeeds although data was lost; the loss stands in the log as a warning.
    EXPECT_TRUE(DVR_StopSaveRealData(inst, pa, 1, 0, -1));
    EXPECT_LE(FileSize(a), at + 4096) << "at most the write under way";
    EXPECT_TRUE(DVR_StopSaveRealData(inst, pb, 1, 0, -1));
    EXPECT_TRUE(Logged("lost data"));
    {
        std::lock_guard<std::mutex> lock(failures.mu);
        ASSERT_EQ(failures.told.size(), 2u) << "once a recording";
        // A set, because the two recordings may report in either order. With exactly two reports,
        // finding both players also means that neither was told twice.
        std::set<LONG> players;
        for (const auto& [loginId, e] : failures.told) {
            EXPECT_NE(loginId, 0);
            EXPECT_EQ(e.by, DVR_SAVE_BY_ALARM);
            EXPECT_EQ(e.what, DVR_SAVE_LIVE);
            EXPECT_EQ(e.channel, DVR_SAVE_ANY_CHANNEL);
            players.insert(e.handle);
        }
        EXPECT_EQ(players, (std::set<LONG>{pa, pb}));
    }

    // Lifts the fault. A new recording is begun on the same player and the same path.
    Control("{\"op\":\"fault\",\"disk_full\":false}");
    ASSERT_EQ(DVR_SaveRealData(inst, pa, Narrow(a).c_str(), 1, 0, -1), 1);
    EXPECT_GE(FileSize(a), 30 * 1024) << "written again";
    EXPECT_TRUE(DVR_StopSaveRealData(inst, pa, 1, 0, -1));
    DVR_Cleanup();
    for (const auto& p : {a, b}) DeleteFileW(p.c_str());
    RemoveDirectoryW(dir.c_str());
}

namespace {

// What the search callback saw, from the library's thread.
struct SearchSeen {
    std::atomic<int> records{0};
    std::atomic<int> ends{0};
    std::atomic<bool> otherThread{false};
    // Taken when the object is built, so it must be built on the thread that starts the search.
    DWORD caller = GetCurrentThreadId();
    std::string lastName;
};

void CALLBACK OnSearch(SearchDeviceRecord* record, void* user) {
    auto* seen = static_cast<SearchSeen*>(user);
    if (GetCurrentThreadId() != seen->caller) seen->otherThread = true;
    // A null record marks the end of the search and comes after the answers.
    if (!record) {
        ++seen->ends;
        return;
    }
    // A name may fill its field with no terminating zero, so the length is capped at the field's
    // size.
    seen->lastName.assign(record->name, strnlen(record->name, sizeof record->name));
    ++seen->records;
}

}  // namespace

TEST_F(DremlibTest, SearchReportsTheWorldsAnswersOnItsOwnThread) {
    LONG r = 0;
    // Two answers a millisecond apart. The second has a name as long as its field, to show that it
    // comes through whole.
    Control(R"({"op":"world","world":{"search_gap_ms":1,"devices":[],
      "lan":[{"name":"A"},{"name":"BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB","uid":"UUUUUUUUUUUUUUUUUUUU"}]}})",
            &r);
    ASSERT_GE(r, 0);
    vistrel_test::HighPlaced<SearchSeen> placed;  // above 4 GiB on win64
    SearchSeen& seen = *placed;
    ASSERT_TRUE(DVR_SearchDevice(2, OnSearch, &seen));
    ASSERT_TRUE(rig::PumpUntil([&] { return seen.ends == 1; }, 5000));
    EXPECT_EQ(seen.records, 2);
    EXPECT_EQ(seen.lastName, std::string(36, 'B'));  // a whole field, no terminating zero
    EXPECT_TRUE(seen.otherThread);
    // A search without a callback has nobody to report to and is refused.
    EXPECT_FALSE(DVR_SearchDevice(2, nullptr, nullptr));
}

TEST_F(DremlibTest, ASecondSearchIsRefusedAndNothingComesAfterCleanup) {
    // Five answers 200 ms apart make the search last about a second, long enough for a second
    // search and then the cleanup to fall in the middle of it.
    Control(R"({"op":"world","world":{"search_gap_ms":200,"devices":[],"lan":[{},{},{},{},{}]}})");
    SearchSeen seen;
    ASSERT_TRUE(DVR_SearchDevice(2, OnSearch, &seen));
    SearchSeen second;
    EXPECT_FALSE(DVR_SearchDevice(2, OnSearch, &second));
    EXPECT_TRUE(Logged("a search is still running"));
    ASSERT_TRUE(rig::PumpUntil([&] { return seen.records >= 1; }, 5000));
    EXPECT_TRUE(DVR_Cleanup());
    const int records = seen.records;
    // Longer than two gaps between answers, so a search that was still running would have reported
    // again by now.
    rig::PumpUntil([] { return false; }, 500);
    EXPECT_EQ(seen.records, records);
    // The end is not told either: a search cut off by the cleanup just falls silent, so a caller
    // must not wait for its null record.
    EXPECT_EQ(seen.ends, 0);
    EXPECT_EQ(second.records + second.ends, 0);
    EXPECT_FALSE(DVR_SearchDevice(2, OnSearch, &seen));  // no library after cleanup
}
