// The device sessions without a window: logins, logouts and the connection events
// of the Dremlib stand-in on device records of the shared model, with a recording
// owner in place of the device tree and a message-only window for the events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "alarm_reactions.h"
#include "device_model.h"
#include "device_sessions.h"
#include "device_tree_fixture.h"
#include "device_tree_rules.h"
#include "model_list_ops.h"
#include "stand_in_control.h"
#include "users_base.h"
#include "winrig.h"

namespace sessiontest {

using treetest::Control;
using treetest::LogLines;
using namespace vistrel::model;

const char* kSessionWorld = R"({"op":"world","world":{"devices":[
 {"name":"S0","type":0,"address":"192.0.2.60","port":7000,"users":[{"name":"op","password":"pw"}],"channels":3,
  "talk":false},
 {"name":"S1","type":1,"address":"192.0.2.61","port":7000,"users":[{"name":"op","password":"pw"}],"channels":2},
 {"name":"S2","type":2,"address":"192.0.2.62","port":7000,"users":[{"name":"op","password":"pw"}],"channels":4},
 {"name":"S3","type":3,"address":"192.0.2.63","port":7000,"users":[{"name":"op","password":"pw"}],"channels":5}
]}})";

// Records what the sessions ask of the tree, as short lines.
struct RecordingOwner : DeviceSessions::Owner {
    HWND window = nullptr;
    std::vector<std::string> calls;
    std::vector<_CHANNEL_INFO__*> channels;
    bool givesPassword = false;

    HWND EventWindow() override { return window; }
    void ShowDevice(_SERVER_INFO__*, int image) override { calls.push_back("device " + std::to_string(image)); }
    void ShowChannelsOffline(_SERVER_INFO__*) override { calls.push_back("channels offline"); }
    void ExpandDevice(_SERVER_INFO__*, bool expand) override { calls.push_back(expand ? "expand" : "collapse"); }
    std::vector<_CHANNEL_INFO__*> ChannelsOf(_SERVER_INFO__*) override { return channels; }
    bool AskPassword(_SERVER_INFO__* s) override {
        calls.push_back("ask password");
        if (givesPassword) {
            wcscpy_s(s->LoginPsw, L"pw");
            s->PasswordUnreadable = 0;
        }
        return givesPassword;
    }
    void CloseChannelViews(_SERVER_INFO__*) override { calls.push_back("close views"); }
    void ConnectionEnded(_SERVER_INFO__*) override { calls.push_back("connection ended"); }
    void TalkChanged(bool on) override { calls.push_back(on ? "talk on" : "talk off"); }
    void ShowLoggedIn(_SERVER_INFO__*) override { calls.push_back("logged in"); }
    void RestoreViews(_SERVER_INFO__*) override { calls.push_back("restore"); }
    void ConnectionResumed(_SERVER_INFO__*) override { ++resumed; }
    int resumed = 0;  // not in calls: it ends every login success
    void RefreshRightsSoon(_SERVER_INFO__* s) override {
        calls.push_back("rights soon");
        rightsDue.push_back(s->DevID);
    }
    std::vector<LONG> rightsDue;  // the devices whose rights a login wants read
};

class DeviceSessionsTest : public treetest::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        static bool init = DVR_Init("", "", "", "") != 0;
        ASSERT_TRUE(init);
        Control(kSessionWorld);
        // A new world closes what earlier tests left (failed logins among them), answered to
        // their windows, now gone: those answers go out before the log starts.
        Control("{\"op\":\"flush\"}");
        Control("{\"op\":\"clear_log\"}");
        owner_.window = sink_.hwnd();
        // Each event is handled as it arrives: the block it points to lives until the next.
        sink_.onMessage = [this](const rig::MessageSink::Message& m) {
            if (m.msg == WM_DEVICE_EVENT) {
                codes_.push_back(int(m.wParam));
                sessions_.OnEvent(int(m.wParam), reinterpret_cast<const DvrLoginBlock*>(m.lParam));
            }
        };
    }
    void TearDown() override {
        // Every login ends before the records go.
        for (_SERVER_INFO__* s : added_) {
            if (!s->LoggingIn) continue;
            codes_.clear();
            sessions_.Logout(s);
            EXPECT_TRUE(WaitForEvent(DVR_EVENT_CLOSED));
        }
        for (_SERVER_INFO__* s : added_) RemoveServerInfo(s->DevID);
        for (_CHANNEL_INFO__* c : owner_.channels) FreeChannelInfo(c);
        EXPECT_TRUE(LogLines("warning:").empty()) << LogLines("warning:")[0];
        DatabaseFixture::TearDown();
    }
    // A device record in g_ServerList, as the tree loads it.
    _SERVER_INFO__* AddDevice(int type, const wchar_t* password = L"pw") {
        _SERVER_INFO__* s = NewServerInfo();
        s->DevID = 9000 + int(added_.size());
        s->DevType = BYTE(type);
        s->DevPort = 7000;
        swprintf_s(s->DevIP, L"192.0.2.%d", 60 + type);
        wcscpy_s(s->LoginName, L"op");
        wcscpy_s(s->LoginPsw, password);
        s->AutoLogin = 1;
        AddServerInfo(s);
        added_.push_back(s);
        return s;
    }
    bool WaitForEvent(int code) {
        return rig::PumpUntil([&] { return std::find(codes_.begin(), codes_.end(), code) != codes_.end(); }, 5000);
    }

    rig::MessageSink sink_;
    RecordingOwner owner_;
    DeviceSessions sessions_{owner_};
    std::vector<_SERVER_INFO__*> added_;
    std::vector<int> codes_;
    std::vector<LONG> refreshed_;  // the devices whose rights a login's refresh read
};

TEST_F(DeviceSessionsTest, LoginOfEachTypeFillsTheRecordFromTheAnswer) {
    struct Case {
        int type;
        int channels;
        std::vector<std::string> calls;
    } cases[] = {
        {0, 3, {"device 3", "logged in"}},
        {1, 2, {"device 3", "logged in"}},  // reached at the stored port + 2
        {2, 4, {"device 3", "rights soon", "logged in"}},
        {3, 5, {"device 3", "logged in"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        owner_.calls.clear();
        owner_.resumed = 0;
        codes_.clear();
        _SERVER_INFO__* s = AddDevice(c.type);
        sessions_.Login(s);
        EXPECT_EQ(s->LoggingIn, 1);
        ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
        EXPECT_EQ(s->LoggedIn, 1);
        EXPECT_NE(s->LoginID, 0);
        EXPECT_EQ(s->LoginBlock.loginId, s->LoginID);
        EXPECT_EQ(ReportedChannelCount(s), c.channels);
        EXPECT_EQ(owner_.calls, c.calls);
        EXPECT_EQ(owner_.resumed, 1);
    }
    // Type 2's capabilities come with its device information.
    EXPECT_EQ(added_[2]->CapFlags, added_[2]->NewDevInfo.capFlags);
}

TEST_F(DeviceSessionsTest, RestoreFollowsAnAutomaticLoginOnce) {
    _SERVER_INFO__* s = AddDevice(0);
    s->RestorePending = 1;
    sessions_.Login(s);
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{"device 3", "logged in", "restore"}));
    EXPECT_EQ(s->RestorePending, 0);
}

TEST_F(DeviceSessionsTest, LostConnectionShowsOfflineUntilTheLibraryReconnects) {
    _SERVER_INFO__* s = AddDevice(2);
    _CHANNEL_INFO__* c = NewChannelInfo();
    owner_.channels.push_back(c);
    sessions_.Login(s);
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
    const LONG loginId = s->LoginID;
    for (int k = 0; k < 3; ++k) c->AlarmState[k] = 1;
    owner_.calls.clear();
    codes_.clear();
    Control("{\"op\":\"drop\",\"name\":\"S2\"}");
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOST));
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_RECONNECTED));
    EXPECT_EQ(codes_, (std::vector<int>{DVR_EVENT_LOST, DVR_EVENT_RECONNECTED}));
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{"channels offline", "device 3", "rights soon", "logged in"}));
    EXPECT_EQ(s->LoggedIn, 1);
    EXPECT_EQ(s->LoggingIn, 1);
    EXPECT_EQ(s->LoginID, loginId);
    EXPECT_EQ(LogLines("DVR_CloseAlarmChan(").size(), 1u);
    // The alarm states the device reported went with the link.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c->AlarmState[k], 0) << k;
}

// The rights refresh reads the user records of devices whose link is up: a device that is down
// keeps the copy it had and gets no call (the library refuses its login id) until it is back.
TEST_F(DeviceSessionsTest, TheRightsRefreshLeavesADeviceThatIsDownUntilItIsBack) {
    _SERVER_INFO__* s = AddDevice(2);
    s->Rights = new CUsersBase;  // freed with the record
    sessions_.Login(s);
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
    sessions_.RefreshRights();
    ASSERT_TRUE(s->Rights->Copy().Found());
    const std::string loginId = "(" + std::to_string(s->Instance) + ", " + std::to_string(s->LoginID) + ", 0x701";
    const size_t reads = LogLines(loginId).size();
    ASSERT_GT(reads, 0u);
    codes_.clear();
    Control("{\"op\":\"reachable\",\"name\":\"S2\",\"value\":false}");
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOST));
    sessions_.RefreshRights();
    EXPECT_EQ(LogLines(loginId).size(), reads);
    EXPECT_TRUE(s->Rights->Copy().Found()) << "kept while down";
    EXPECT_TRUE(LogLines("warning:").empty()) << LogLines("warning:")[0];

    Control("{\"op\":\"reachable\",\"name\":\"S2\",\"value\":true}");
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_RECONNECTED));
    sessions_.RefreshRights();
    EXPECT_EQ(LogLines(loginId).size(), 2 * reads);
}

// A login's refresh reads the rights of the device that came back and of no other: another
// device may be down already while the client has not been told (the library refuses its login
// id). Here S2 drops and is back while S4 goes down, the refresh running as S2's return is handled.
TEST_F(DeviceSessionsTest, ALoginsRightsRefreshReadsOnlyTheDeviceThatCameBack) {
    std::string world = kSessionWorld;
    world.insert(world.rfind("]}}"), R"(,{"name":"S4","type":2,"address":"192.0.2.64","port":7000,)"
                                     R"("users":[{"name":"op","password":"pw"}],"channels":4})");
    Control(world);
    _SERVER_INFO__* back = AddDevice(2);
    _SERVER_INFO__* down = AddDevice(2);
    wcscpy_s(down->DevIP, L"192.0.2.64");
    for (_SERVER_INFO__* s : {back, down}) {
        s->Rights = new CUsersBase;  // freed with the record
        codes_.clear();
        sessions_.Login(s);
        ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
        ASSERT_TRUE(s->LoggedIn);
    }
    owner_.rightsDue.clear();
    const auto reads = [](const _SERVER_INFO__* s) {
        return LogLines("(" + std::to_string(s->Instance) + ", " + std::to_string(s->LoginID) + ", 0x701").size();
    };
    const size_t readsOfDown = reads(down);
    // The refresh a login asks for, run as its event is handled (the device tree posts it; it
    // runs before an event the library sends later).
    std::vector<LONG>& refreshed = refreshed_;
    sink_.onMessage = [this](const rig::MessageSink::Message& m) {
        if (m.msg != WM_DEVICE_EVENT) return;
        codes_.push_back(int(m.wParam));
        sessions_.OnEvent(int(m.wParam), reinterpret_cast<const DvrLoginBlock*>(m.lParam));
        for (LONG id : owner_.rightsDue) sessions_.RefreshRights(id);
        refreshed_.insert(refreshed_.end(), owner_.rightsDue.begin(), owner_.rightsDue.end());
        owner_.rightsDue.clear();
    };
    codes_.clear();
    Control("{\"op\":\"hold\"}");
    Control("{\"op\":\"drop\",\"name\":\"S2\"}");
    Control("{\"op\":\"reachable\",\"name\":\"S4\",\"value\":false}");
    Control("{\"op\":\"release\"}");
    ASSERT_TRUE(rig::PumpUntil([&] { return !down->LoggedIn; }, 5000));
    EXPECT_EQ(refreshed, std::vector<LONG>{back->DevID});
    EXPECT_TRUE(back->Rights->Copy().Found());
    EXPECT_EQ(reads(down), readsOfDown);
    EXPECT_TRUE(LogLines("warning:").empty()) << LogLines("warning:")[0];
    Control("{\"op\":\"reachable\",\"name\":\"S4\",\"value\":true}");
    ASSERT_TRUE(rig::PumpUntil([&] { return down->LoggedIn != 0; }, 5000));
    EXPECT_EQ(refreshed, (std::vector<LONG>{back->DevID, down->DevID}));
}

// The periodic refresh reads a device's rights again 30 s after their last read, the oldest read
// first and one device a tick at this size, so that no tick reads every device; a device not read
// since its login waits for its login's read.
TEST_F(DeviceSessionsTest, ThePeriodicRefreshReadsEachDeviceAboutEveryPeriodAFewATick) {
    std::string world = kSessionWorld;
    for (const char* more : {R"(,{"name":"S4","type":2,"address":"192.0.2.64","port":7000,)",
                             R"(,{"name":"S5","type":2,"address":"192.0.2.65","port":7000,)"})
        world.insert(world.rfind("]}}"),
                     std::string(more) + R"("users":[{"name":"op","password":"pw"}],"channels":4})");
    Control(world);
    std::vector<_SERVER_INFO__*> devices;
    for (const wchar_t* address : {L"192.0.2.62", L"192.0.2.64", L"192.0.2.65"}) {
        _SERVER_INFO__* s = AddDevice(2);
        wcscpy_s(s->DevIP, address);
        s->Rights = new CUsersBase;  // freed with the record
        codes_.clear();
        sessions_.Login(s);
        ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
        devices.push_back(s);
    }
    const auto reads = [](const _SERVER_INFO__* s) {
        return LogLines("(" + std::to_string(s->Instance) + ", " + std::to_string(s->LoginID) + ", 0x701").size();
    };
    auto readNow = [&](DWORD now) {
        std::vector<size_t> before;
        for (const _SERVER_INFO__* s : devices) before.push_back(reads(s));
        sessions_.RefreshDueRights(now);
        std::vector<int> read;
        for (size_t i = 0; i < devices.size(); ++i)
            if (reads(devices[i]) > before[i]) read.push_back(int(i));
        return read;
    };
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(readNow(start + 2 * DeviceSessions::kRightsRefreshMs), std::vector<int>{}) << "not read since the login";
    for (LONG id : owner_.rightsDue) sessions_.RefreshRights(id);  // the logins' reads
    const DWORD t = ::GetTickCount() + DeviceSessions::kRightsRefreshMs, tick = DeviceSessions::kRightsTickMs;
    struct Tick {
        DWORD at;
        std::vector<int> read;
    } ticks[] = {
        {t - 10 * tick, {}},  // none due yet
        {t, {0}},             // each due: one a tick, in the order they were read
        {t + tick, {1}},
        {t + 2 * tick, {2}},
        {t + 3 * tick, {}},  // every one read within the period
        {t + 30000, {0}},    // the first again, a period after its last read
        {t + 30000 + tick, {1}},
    };
    for (const Tick& k : ticks) EXPECT_EQ(readNow(k.at), k.read) << "at +" << (k.at - t) << " ms";
    EXPECT_TRUE(LogLines("warning:").empty()) << LogLines("warning:")[0];
}

// A lost link ends what the device's alarms started: an end sent while the link is down
// never arrives, and nothing is sent again after the reconnect.
TEST_F(DeviceSessionsTest, ALostLinkEndsTheSoundAndFlickerOfItsAlarms) {
    std::string world = kSessionWorld;
    world.insert(world.find("\"devices\""), "\"reconnect_ms\":1000,");
    Control(world);
    _SERVER_INFO__* s = AddDevice(2);
    _CHANNEL_INFO__* c = NewChannelInfo();
    c->ChannelID = 99001;
    c->DevID = s->DevID;
    c->AlarmEnableM = c->AlarmVoiceM = c->AlarmFlickerM = 1;
    c->VoiceFileIndexM = 9;  // no such file: the sound thread plays nothing
    AddChannelInfo(c);
    owner_.channels.push_back(c);
    struct Unlist {
        std::vector<_CHANNEL_INFO__*>& channels;
        LONG devId;
        ~Unlist() {
            channels.clear();
            RemoveChannelsOfServer(devId);  // a sound thread still running ends with the record
        }
    } unlist{owner_.channels, s->DevID};
    sessions_.Login(s);
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
    c->AlarmState[ALARM_STATE_M] = 1;
    HandleChannelAlarm(nullptr, s->DevID, c->ChannelID, 1, 0);
    ASSERT_EQ(c->SoundOn[ALARM_M], 1);
    ASSERT_EQ(c->FlickerOn[ALARM_M], 1);
    ASSERT_TRUE(rig::PumpUntil([] { return SoundingAlarms() == 1; }, 5000));
    codes_.clear();
    Control("{\"op\":\"drop\",\"name\":\"S2\"}");
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOST));
    EXPECT_EQ(c->SoundOn[ALARM_M], 0);
    EXPECT_EQ(c->FlickerOn[ALARM_M], 0);
    EXPECT_EQ(c->AlarmState[ALARM_STATE_M], 0);
    EXPECT_TRUE(rig::PumpUntil([] { return SoundingAlarms() == 0; }, 5000));
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_RECONNECTED));
    EXPECT_EQ(c->SoundOn[ALARM_M], 0) << "nothing is sent again after the reconnect";
}

TEST_F(DeviceSessionsTest, LogoutClosesViewsAndTheClosingEventResetsTheRecord) {
    _SERVER_INFO__* s = AddDevice(2);
    for (int i = 0; i < 2; ++i) {
        _CHANNEL_INFO__* c = NewChannelInfo();
        for (int k = 0; k < 3; ++k) c->SoundOn[k] = c->FlickerOn[k] = c->AlarmState[k] = 1;
        owner_.channels.push_back(c);
    }
    sessions_.Login(s);
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
    owner_.calls.clear();
    sessions_.Logout(s);
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{"close views", "device 39", "collapse", "channels offline"}));
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_CLOSED));
    EXPECT_EQ(s->LoggingIn, 0);
    EXPECT_EQ(s->LoggedIn, 0);
    EXPECT_EQ(s->LoginID, 0);
    // Idle, and the views let go of what survived the logout (a window whose stop was refused).
    EXPECT_EQ(std::vector<std::string>(owner_.calls.end() - 2, owner_.calls.end()),
              (std::vector<std::string>{"device 2", "connection ended"}));
    EXPECT_EQ(s->RestorePending, 0);
    for (const _CHANNEL_INFO__* c : owner_.channels)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(c->SoundOn[k] + c->FlickerOn[k] + c->AlarmState[k], 0);
    // A device that is not logging in only has its views closed.
    owner_.calls.clear();
    Control("{\"op\":\"clear_log\"}");
    sessions_.Logout(s);
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{"close views"}));
    EXPECT_TRUE(LogLines("DVR_Logout(").empty());
}

// The log lines of a logout and of the closing event after it read the device's area. A
// failed read's box runs a message loop, which runs the library's events and the ends of
// alarms, which wait for the alarm locks: the boxes come from the message loop once the
// logout and the event are done, with the locks released.
TEST_F(DeviceSessionsTest, ALogErrorOfALogoutIsShownWithoutTheAlarmLocks) {
    namespace lo = vistrel::lockorder;
    _SERVER_INFO__* s = AddDevice(2);
    sessions_.Login(s);
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE DevAreaMng RENAME TO DevAreaAside"));
    std::vector<std::string> held;  // per box: the alarm locks held when it came
    SetDbErrorSink([&](const CString&) {
        held.push_back("logout " + std::to_string(lo::HeldCount(lo::LockId::AlarmLogout)) + ", alarm " +
                       std::to_string(lo::HeldCount(lo::LockId::Alarm)));
    });
    codes_.clear();
    sessions_.Logout(s);
    EXPECT_TRUE(held.empty()) << "no box inside the logout";
    const bool closed = WaitForEvent(DVR_EVENT_CLOSED);
    const bool both = rig::PumpUntil([&] { return held.size() >= 2; }, 5000);
    SetDbErrorSink([](const CString& m) { treetest::g_dbErrors.push_back(m.GetString()); });
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE DevAreaAside RENAME TO DevAreaMng"));
    ASSERT_TRUE(closed);
    EXPECT_TRUE(both) << "the logout's line and the closing event's";
    EXPECT_EQ(held, std::vector<std::string>(held.size(), "logout 0, alarm 0"));
}

TEST_F(DeviceSessionsTest, TalkHoldsItsHandleUntilStoppedLoggedOutOrLost) {
    _SERVER_INFO__* s = AddDevice(2);
    sessions_.Login(s);
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
    owner_.calls.clear();
    sessions_.StartTalk(s);
    EXPECT_NE(s->TalkHandle, 0);
    sessions_.StopTalk(s);
    sessions_.StopTalk(s);  // no talk: nothing
    EXPECT_EQ(s->TalkHandle, 0);
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{"device 40", "talk on", "device 1", "talk off"}));
    EXPECT_EQ(LogLines("DVR_StopTalk(").size(), 1u);

    // A lost connection, one the device closes and a logout end a talk first; the closed
    // connection took the talk with it: nothing is asked of it.
    struct Case {
        const char* name;
        std::function<void()> end;
        int event;          // the library's answer
        std::string after;  // what follows the talk's end
        size_t stops;       // DVR_StopTalk calls
    } cases[] = {
        {"lost", [&] { Control("{\"op\":\"drop\",\"name\":\"S2\"}"); }, DVR_EVENT_LOST, "channels offline", 1},
        {"closed", [&] { Control(kSessionWorld); }, DVR_EVENT_CLOSED, "device 2", 0},
        {"logout", [&] { sessions_.Logout(s); }, DVR_EVENT_CLOSED, "device 39", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!s->LoggedIn) {
            codes_.clear();
            sessions_.Login(s);
            ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
        }
        Control("{\"op\":\"clear_log\"}");
        sessions_.StartTalk(s);
        ASSERT_NE(s->TalkHandle, 0);
        owner_.calls.clear();
        codes_.clear();
        c.end();
        ASSERT_TRUE(WaitForEvent(c.event));
        EXPECT_EQ(s->TalkHandle, 0);
        auto off = std::find(owner_.calls.begin(), owner_.calls.end(), "talk off");
        ASSERT_NE(off, owner_.calls.end());
        ASSERT_NE(off + 1, owner_.calls.end());
        EXPECT_EQ(off[1], c.after);
        EXPECT_EQ(LogLines("DVR_StopTalk(").size(), c.stops);
        if (c.event == DVR_EVENT_LOST) {
            ASSERT_TRUE(WaitForEvent(DVR_EVENT_RECONNECTED));
        }
    }
}

TEST_F(DeviceSessionsTest, TalkRefusedByADeviceWithoutTalkOnlyLogs) {
    _SERVER_INFO__* s = AddDevice(0);
    sessions_.Login(s);
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
    owner_.calls.clear();
    sessions_.StartTalk(s);
    EXPECT_EQ(s->TalkHandle, 0);
    EXPECT_TRUE(owner_.calls.empty());
    // The stand-in's word on the refusal is the one warning of the run.
    const std::vector<std::string> warnings = LogLines("warning:");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("talk"), std::string::npos) << warnings[0];
    Control("{\"op\":\"clear_log\"}");
}

TEST_F(DeviceSessionsTest, FailedLoginsEndAsTheirTypeSays) {
    struct Case {
        int type;
        int loggingIn;  // after the failure: types 1 and 3 stay logging in
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        owner_.calls.clear();
        codes_.clear();
        _SERVER_INFO__* s = AddDevice(c.type, L"wrong");
        s->RestorePending = 1;
        sessions_.Login(s);
        ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_FAILED));
        EXPECT_EQ(s->LoggedIn, 0);
        EXPECT_EQ(s->LoginID, 0);
        EXPECT_EQ(s->LoggingIn, c.loggingIn);
        EXPECT_EQ(s->RestorePending, 0);
        EXPECT_EQ(owner_.calls.back(), "device 2");
    }
}

TEST_F(DeviceSessionsTest, UnreadablePasswordLogsInOnlyWithOneGiven) {
    for (bool gives : {false, true}) {
        SCOPED_TRACE(gives);
        owner_.calls.clear();
        owner_.givesPassword = gives;
        Control("{\"op\":\"clear_log\"}");
        _SERVER_INFO__* s = AddDevice(0, L"");
        s->PasswordUnreadable = 1;
        sessions_.Login(s);
        if (!gives) {
            EXPECT_EQ(owner_.calls, (std::vector<std::string>{"ask password"}));
            EXPECT_EQ(s->LoggingIn, 0);
            EXPECT_TRUE(LogLines("DVR_Login(").empty());
            continue;
        }
        ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
        EXPECT_EQ(s->LoggedIn, 1);
    }
}

// A connection the device closes without a logout: the views let go of its players, its
// channels show offline, and its next login opens the saved windows again, as the first
// login after the start does.
TEST_F(DeviceSessionsTest, AConnectionClosedWithoutALogoutHasTheNextLoginRestoreTheViews) {
    _SERVER_INFO__* s = AddDevice(2);
    sessions_.Login(s);
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
    owner_.calls.clear();
    codes_.clear();
    Control(kSessionWorld);  // a new world closes every connection
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_CLOSED));
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{"device 2", "connection ended", "channels offline"}));
    EXPECT_EQ(s->LoggingIn + s->LoggedIn + s->LoginID, 0);
    owner_.calls.clear();
    codes_.clear();
    sessions_.Login(s);
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOGIN_OK));
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{"device 3", "rights soon", "logged in", "restore"}));
    EXPECT_EQ(s->RestorePending, 0);
}

// Pages whose reads are caught: a read is noted and the page made readable, so it goes on.
struct WatchedPage {
    BYTE* at;
    DWORD protect;
};
std::vector<WatchedPage*> watched;
std::vector<DWORD> readsOfWatched;  // the protection of each page read

LONG CALLBACK NoteReadOfWatchedPage(PEXCEPTION_POINTERS e) {
    const DWORD code = e->ExceptionRecord->ExceptionCode;
    if (code != STATUS_GUARD_PAGE_VIOLATION && code != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
    const auto address = reinterpret_cast<BYTE*>(e->ExceptionRecord->ExceptionInformation[1]);
    for (WatchedPage* p : watched) {
        if (address < p->at || address >= p->at + 4096) continue;
        readsOfWatched.push_back(p->protect);
        DWORD was = 0;
        ::VirtualProtect(p->at, 4096, PAGE_READWRITE, &was);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The library answers with a copy of the block. Any program may post WM_DEVICE_EVENT with
// any address: one that cannot be such a copy changes nothing and is not read. Each would
// pass for the logged-in device's answer if it were read: a copy on this thread's stack,
// the device records' own blocks (the logged-in device's, and a logged-out device's whose
// login is over), copies behind a guard page and on a page without access (a read there
// is caught and noted); and a copy one byte off.
TEST_F(DeviceSessionsTest, ForgedEventsChangeNothingAndReadNothing) {
    _SERVER_INFO__* on = AddDevice(0);
    _SERVER_INFO__* off = AddDevice(2);
    sessions_.Login(on);
    sessions_.Login(off);
    ASSERT_TRUE(rig::PumpUntil([&] { return on->LoggedIn && off->LoggedIn; }, 5000));
    codes_.clear();
    sessions_.Logout(off);
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_CLOSED));
    const _SERVER_INFO__ onBefore = *on, offBefore = *off;

    WatchedPage pages[] = {{nullptr, PAGE_READWRITE | PAGE_GUARD}, {nullptr, PAGE_NOACCESS}};
    for (WatchedPage& p : pages) {
        p.at = static_cast<BYTE*>(::VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        ASSERT_NE(p.at, nullptr);
        memcpy(p.at, &on->LoginBlock, sizeof on->LoginBlock);
        DWORD was = 0;
        ASSERT_TRUE(::VirtualProtect(p.at, 4096, p.protect, &was));
        watched.push_back(&p);
    }
    PVOID handler = ::AddVectoredExceptionHandler(1, NoteReadOfWatchedPage);
    ASSERT_NE(handler, nullptr);

    DvrLoginBlock onStack = on->LoginBlock;
    const void* forged[] = {&onStack,    &on->LoginBlock, &off->LoginBlock,
                            pages[0].at, pages[1].at,     reinterpret_cast<BYTE*>(&onStack) + 1};
    codes_.clear();
    owner_.calls.clear();
    for (const void* address : forged)
        for (int code : {DVR_EVENT_CLOSED, DVR_EVENT_LOST, DVR_EVENT_LOGIN_OK})
            ::PostMessageW(sink_.hwnd(), WM_DEVICE_EVENT, WPARAM(code), LPARAM(address));
    const bool handled = rig::PumpUntil([&] { return codes_.size() == 3 * std::size(forged); }, 5000);
    ::RemoveVectoredExceptionHandler(handler);
    for (WatchedPage& p : pages) {
        MEMORY_BASIC_INFORMATION m{};
        ::VirtualQuery(p.at, &m, sizeof m);
        EXPECT_EQ(m.Protect, p.protect) << "the page was read";
        ::VirtualFree(p.at, 0, MEM_RELEASE);
    }
    watched.clear();
    ASSERT_TRUE(handled);
    EXPECT_TRUE(readsOfWatched.empty()) << readsOfWatched.size() << " reads of a watched page";
    readsOfWatched.clear();
    EXPECT_TRUE(owner_.calls.empty()) << owner_.calls[0];
    EXPECT_EQ(memcmp(&onBefore, on, sizeof onBefore), 0);
    EXPECT_EQ(memcmp(&offBefore, off, sizeof offBefore), 0);

    // The library's own answers still count.
    codes_.clear();
    Control("{\"op\":\"drop\",\"name\":\"S0\"}");
    ASSERT_TRUE(WaitForEvent(DVR_EVENT_RECONNECTED));
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{"channels offline", "device 3", "logged in"}));
}

// Memory that passed the check and is gone by the copy (freed or decommitted by whoever
// posted it): the event is dropped, nothing read, nothing changed.
TEST_F(DeviceSessionsTest, APostedCopyGoneBetweenCheckAndCopyIsDropped) {
    _SERVER_INFO__* s = AddDevice(2);
    sessions_.Login(s);
    ASSERT_TRUE(rig::PumpUntil([&] { return s->LoggedIn != 0; }, 5000));
    const _SERVER_INFO__ before = *s;
    const struct {
        const char* name;
        DWORD how;
    } cases[] = {{"freed", MEM_RELEASE}, {"decommitted", MEM_DECOMMIT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* copy = static_cast<BYTE*>(::VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        ASSERT_NE(copy, nullptr);
        memcpy(copy, &s->LoginBlock, sizeof s->LoginBlock);  // would pass for the device's answer
        int gone = 0;
        sessions_.SetCopySeam([&](const void* posted) {
            if (posted == copy && ::VirtualFree(copy, c.how == MEM_RELEASE ? 0 : 4096, c.how)) ++gone;
        });
        codes_.clear();
        owner_.calls.clear();
        ::PostMessageW(sink_.hwnd(), WM_DEVICE_EVENT, WPARAM(DVR_EVENT_LOST), LPARAM(copy));
        ASSERT_TRUE(WaitForEvent(DVR_EVENT_LOST));
        sessions_.SetCopySeam(nullptr);
        EXPECT_EQ(gone, 1);
        EXPECT_TRUE(owner_.calls.empty()) << owner_.calls[0];
        EXPECT_EQ(memcmp(&before, s, sizeof before), 0);
        if (c.how == MEM_DECOMMIT) ::VirtualFree(copy, 0, MEM_RELEASE);
    }
}

// A device deleted while the library still has events of its login on the way (lost, back,
// closed), and a new record in its memory, with another id or with its id again: those
// events are the deleted device's, and the new record gets none of them.
TEST_F(DeviceSessionsTest, LateEventsOfADeletedDeviceLeaveANewRecordInItsPlaceAlone) {
    for (bool sameId : {false, true}) {
        SCOPED_TRACE(sameId);
        _SERVER_INFO__* s = AddDevice(0);
        sessions_.Login(s);
        ASSERT_TRUE(rig::PumpUntil([&] { return s->LoggedIn != 0; }, 5000));
        Control("{\"op\":\"hold\"}");
        Control("{\"op\":\"drop\",\"name\":\"S0\"}");
        sessions_.Logout(s);
        // Out of the list, and its memory given to the next device as the heap may give it.
        const LONG oldId = s->DevID;
        RemoveFirstRecord(
            g_ServerList, g_csServer, [&](_SERVER_INFO__* r) { return r == s; }, [](_SERVER_INFO__*) {});
        added_.erase(std::find(added_.begin(), added_.end(), s));
        *s = _SERVER_INFO__{};
        s->NodeKind = NODE_SERVER;
        s->DevID = sameId ? oldId : 9500 + int(added_.size());
        s->DevType = 0;
        s->DevPort = 7000;
        wcscpy_s(s->DevIP, L"192.0.2.60");
        wcscpy_s(s->LoginName, L"op");
        wcscpy_s(s->LoginPsw, L"another");
        AddServerInfo(s);
        added_.push_back(s);
        const _SERVER_INFO__ before = *s;
        codes_.clear();
        owner_.calls.clear();
        Control("{\"op\":\"release\"}");
        ASSERT_TRUE(WaitForEvent(DVR_EVENT_CLOSED));
        EXPECT_EQ(codes_, (std::vector<int>{DVR_EVENT_LOST, DVR_EVENT_RECONNECTED, DVR_EVENT_CLOSED}));
        EXPECT_EQ(memcmp(&before, s, sizeof before), 0) << "the new record changed";
        EXPECT_TRUE(owner_.calls.empty()) << owner_.calls[0];
    }
}

}  // namespace sessiontest
