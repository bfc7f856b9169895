// The e-map's live parts: an alarm injected through the device library's
// stand-in makes a hot point on a sub-map and the hot area leading to it
// flicker; a double click on a hot point opens a video pop-up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "alarm_reactions.h"
#include "emap_fixture.h"
#include "lang_ids.h"
#include "model_list_ops.h"
#include "posted_objects.h"

using namespace emaptest;

namespace {

std::string Control(const std::string& cmd, LONG* result = nullptr) {
    std::vector<char> reply(1 << 16);
    LONG r = DremlibSimControl(cmd.c_str(), reply.data(), LONG(reply.size()));
    if (result) *result = r;
    return reply.data();
}

// The sixteen pop-ups as a list of what was asked of them.
class PopupLog : public IAlarmMapVideo {
public:
    std::vector<std::string> calls;
    int free = 0;
    int GetFreeMapVideoIndex() override { return free; }
    int GetPlayState(int) override { return 0; }
    void SetChannel(int index, _CHANNEL_INFO__* channel, _SERVER_INFO__*) override {
        calls.push_back("set " + std::to_string(index) + " " + std::to_string(channel->ChannelID));
    }
    void StartPlay(int index, int mode) override {
        calls.push_back("start " + std::to_string(index) + " " + std::to_string(mode));
    }
    void StopPlay(int) override {}
};

class EmapLiveTest : public EmapTest {
protected:
    // The look the flicker thread gave a row of any map (its pin's, while its map is shown).
    int RowLook(int kind, int rowId) {
        vistrel::model::ScopedLock<CModelLock> lock(g_csMapPins);
        for (const MapPinRow& r : view_->m_rows)
            if (r.kind == kind && r.rowId == rowId) return r.look;
        return -1;
    }
    void SetUp() override {
        EmapTest::SetUp();
        host_.m_pMapVideo = &popups_;
        host_.m_pMapView = view_;
        SetAlarmHost(&host_);
    }
    void TearDown() override {
        StopAlarmFlicker(&host_);
        SetAlarmHost(nullptr);
        EmapTest::TearDown();
    }
    AlarmHost host_;
    PopupLog popups_;
};

}  // namespace

TEST_F(EmapLiveTest, AnAlarmFlickersItsPinAndTheHotAreaLeadingToIt) {
    // Door's hot point lies on Floor, which the hot area "To floor" on Site opens.
    ASSERT_TRUE(DVR_Init("", "", "", ""));
    LONG r = 0;
    std::string reply =
        Control(R"({"op":"world","world":{"devices":[{"name":"Gate","type":2,"address":"192.0.2.61","port":8000,)"
                R"("users":[{"name":"admin","password":"pw"}],"channels":2}]}})",
                &r);
    ASSERT_GE(r, 0) << reply;
    rig::MessageSink sink;
    LONG loginId = 0;
    sink.onMessage = [&](const rig::MessageSink::Message& m) {
        if (m.msg == WM_DEVICE_EVENT && m.wParam == DVR_EVENT_LOGIN_OK)
            loginId = reinterpret_cast<DvrLoginBlock*>(m.lParam)->loginId;
    };
    host_.m_hFrame = sink.hwnd();
    DVR_SetDVRMessageCallBack(2, SdkMessageCallback, &host_);
    const LONG inst = DVR_GetInstance(2);
    DvrLoginBlock block{};
    NewDeviceInfo info{};
    std::strcpy(block.address, "192.0.2.61");
    block.port = 8000;
    std::strcpy(block.userName, "admin");
    std::strcpy(block.password, "pw");
    block.notifyWnd = sink.hwnd();
    block.flag = 1;
    block.deviceInfo = &info;
    ASSERT_EQ(DVR_Login(inst, &block), 1);
    ASSERT_TRUE(rig::PumpUntil([&] { return loginId != 0; }));
    ASSERT_EQ(DVR_SetupAlarmChan(inst, loginId), 1);

    _SERVER_INFO__* gate = FindServerInfo(gate_);
    ASSERT_TRUE(gate);
    gate->Instance = inst;
    SetDeviceLoginId(gate, loginId);
    gate->LoggedIn = 1;
    gate->DevInfo.channelCount = 2;
    _CHANNEL_INFO__* door = Channel(door_);
    door->AlarmEnableM = door->AlarmFlickerM = 1;
    door->AlarmVoiceM = door->AlarmVideoM = door->AlarmCaptureM = door->AlarmRecordM = 0;

    Show(site_);
    CMapPin* toFloor = Pin(1, area_);
    CMapPin* ch01 = Pin(0, ch01Pin_);
    ASSERT_TRUE(toFloor && ch01);
    ASSERT_EQ(Pin(0, doorPin_), nullptr) << "Door's pin lies on Floor, not shown";
    ASSERT_TRUE(StartAlarmFlicker(&host_));
    // Motion on Door (channel number 1 of the device).
    reply = Control("{\"op\":\"alarm\",\"login_id\":" + std::to_string(loginId) +
                        ",\"command\":0,\"entries\":[{\"kind\":0,\"channel\":1,\"state\":1}]}",
                    &r);
    ASSERT_GE(r, 0) << reply;
    EXPECT_TRUE(rig::PumpUntil([&] { return RowLook(0, doorPin_) == 1 && toFloor->m_nAlarmLook == 1; }, 5000));
    EXPECT_TRUE(rig::PumpUntil([&] { return RowLook(0, doorPin_) == 0 && toFloor->m_nAlarmLook == 0; }, 5000))
        << "the looks take turns";
    EXPECT_EQ(ch01->m_nAlarmLook, 0);
    // On Floor, Door's own pin flickers.
    Show(floor_);
    CMapPin* doorPin = Pin(0, doorPin_);
    ASSERT_TRUE(doorPin);
    EXPECT_TRUE(rig::PumpUntil([&] { return doorPin->m_nAlarmLook == 1; }, 5000));
    EXPECT_TRUE(rig::PumpUntil([&] { return doorPin->m_nAlarmLook == 0; }, 5000));
    StopAlarmFlicker(&host_);
    DVR_SetDVRMessageCallBack(2, nullptr, nullptr);
    DVR_Logout(inst, &block);
    DVR_Cleanup();
    rig::Pump();
}

namespace {

// The flicker thread's pauses. The first one in which the watched pin shows the alarm look
// (the pause between the alarm phase and the normal phase) asks the UI thread for a change
// of the pins and waits until it is made; later pauses are counted, and the thread parks at
// the given count until released.
struct FlickerPauses {
    static inline std::function<int()> watched;
    static inline std::atomic<int> stage{0};  // 0 look awaited, 1 change asked, 2 change made
    static inline std::atomic<int> after{0};  // pauses since the change
    static inline int parkAt = 0;
    static inline HANDLE made = nullptr, release = nullptr;
    static void Sleeper(DWORD) {
        if (stage == 2) {
            if (++after == parkAt) ::WaitForSingleObject(release, INFINITE);
            return;
        }
        if (stage == 0 && watched() == 1) {
            stage = 1;
            ::WaitForSingleObject(made, INFINITE);
        }
    }
    FlickerPauses(std::function<int()> look, int park) {
        watched = std::move(look);
        stage = 0;
        after = 0;
        parkAt = park;
        made = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SetAlarmSleeper(Sleeper);
    }
    ~FlickerPauses() {
        SetAlarmSleeper(nullptr);
        ::SetEvent(made);
        ::SetEvent(release);
    }
    // Also frees a thread still waiting for a change that a timed-out wait never made.
    void Stop(AlarmHost* host) {
        SetAlarmSleeper(nullptr);
        ::SetEvent(made);
        ::SetEvent(release);
        StopAlarmFlicker(host);
        ::CloseHandle(made);
        ::CloseHandle(release);
        made = release = nullptr;
    }
};

// A change of the pins in the middle of a flicker cycle, made with the map it names shown.
struct PinChange {
    const char* name;
    bool floorShown;  // else Site
    void (*change)(CMapView* view, CMapPin* doorPin, CMapPin* toFloor, int otherMap);
};
void PrintTo(const PinChange& c, std::ostream* os) { *os << c.name; }

class EmapStaleLookTest : public EmapLiveTest, public testing::WithParamInterface<PinChange> {};

}  // namespace

// A hot area marked in the alarm phase loses its pin to Door (deleted on Floor, the hot area's
// row on Site without a window), or its link to Door's map (relinked on Site), before the normal
// phase: that phase no longer reaches it, and it still returns to the normal look.
TEST_P(EmapStaleLookTest, AHotAreaReturnsToNormalWhenItsAlarmedPinGoesMidCycle) {
    Show(GetParam().floorShown ? floor_ : site_);
    CMapPin* doorPin = Pin(0, doorPin_);
    CMapPin* toFloor = Pin(1, area_);
    ASSERT_TRUE(GetParam().floorShown ? doorPin != nullptr : toFloor != nullptr);
    _CHANNEL_INFO__* door = Channel(door_);
    door->AlarmEnableM = door->AlarmFlickerM = 1;
    door->FlickerOn[ALARM_M] = 1;
    // The alarm phase's pause has at most four more: the fifth comes after the normal phase.
    FlickerPauses pauses([this] { return RowLook(1, area_); }, 5);
    ASSERT_TRUE(StartAlarmFlicker(&host_));
    const bool parked = rig::PumpUntil([&] {
        if (FlickerPauses::stage == 1) {
            GetParam().change(view_, doorPin, toFloor, annex_);
            FlickerPauses::stage = 2;
            ::SetEvent(FlickerPauses::made);
        }
        return FlickerPauses::after >= 5;
    });
    const int look = RowLook(1, area_);
    const int pinLook = toFloor ? int(toFloor->m_nAlarmLook) : 0;
    pauses.Stop(&host_);
    door->FlickerOn[ALARM_M] = 0;
    ASSERT_TRUE(parked);
    EXPECT_EQ(look, 0);
    EXPECT_EQ(pinLook, 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, EmapStaleLookTest,
                         testing::Values(PinChange{"HotPointDeleted", true,
                                                   [](CMapView* view, CMapPin* doorPin, CMapPin*, int) {
                                                       view->DeletePin(doorPin);
                                                   }},
                                         PinChange{"HotAreaRelinked", false,
                                                   [](CMapView* view, CMapPin*, CMapPin* toFloor, int otherMap) {
                                                       static int linked;
                                                       linked = otherMap;
                                                       MapDialogs().runHotArea = [](CDlgMapCfgHotArea& dlg) -> INT_PTR {
                                                           dlg.m_nLinkedMap = linked;
                                                           return IDOK;
                                                       };
                                                       view->m_pContextPin = toFloor;
                                                       view->OnHotAreaProperties();
                                                   }}),
                         [](const testing::TestParamInfo<PinChange>& info) { return std::string(info.param.name); });

TEST_F(EmapLiveTest, ADoubleClickOnAHotPointOpensItsVideo) {
    Show(site_);
    CMapPin* ch01 = Pin(0, ch01Pin_);
    _SERVER_INFO__* gate = FindServerInfo(gate_);
    ASSERT_TRUE(ch01 && gate);
    // The device is not logged in: 648 and nothing opens.
    view_->OnMapMouse(WM_LBUTTONDBLCLK, Centre(ch01));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kDeviceNotLoggedIn).GetString());
    EXPECT_TRUE(popups_.calls.empty());
    gate->LoggedIn = 1;
    popups_.free = 3;
    view_->OnMapMouse(WM_LBUTTONDBLCLK, Centre(ch01));
    EXPECT_EQ(popups_.calls, (std::vector<std::string>{"set 3 " + std::to_string(ch01_), "start 3 2"}));
    // A channel already shown, a hot area, or no free pop-up: nothing.
    popups_.calls.clear();
    Channel(ch01_)->MapVideoHandle = 7;
    view_->OnMapMouse(WM_LBUTTONDBLCLK, Centre(ch01));
    Channel(ch01_)->MapVideoHandle = -1;
    view_->OnMapMouse(WM_LBUTTONDBLCLK, Centre(Pin(1, area_)));
    popups_.free = -1;
    view_->OnMapMouse(WM_LBUTTONDBLCLK, Centre(ch01));
    EXPECT_TRUE(popups_.calls.empty());
    gate->LoggedIn = 0;
}

namespace {

// Every hot point of the view has its channel in the model.
std::string PinsWithoutChannel(CMapView* view) {
    std::string out;
    for (POSITION pos = view->m_listPins.GetHeadPosition(); pos;) {
        CMapPin* p = view->m_listPins.GetNext(pos);
        if (p->m_nKind == 0 && !FindChannelInfo(p->m_nChannelId)) out += std::to_string(p->m_nChannelId) + "; ";
    }
    return out;
}

}  // namespace

// The device tree frees the channel records of a device it deletes, or of the channels a login
// no longer reports, while their hot points flicker on the map shown: their pins go, the others
// flicker on.
class EmapFreedChannelsTest : public EmapLiveTest {
protected:
    void SetUp() override {
        EmapLiveTest::SetUp();
        // Yard's Cam gets a hot point on Site too; every channel is in alarm.
        camPin_ = AddHotPoint(site_, 300, 200, cam_, yard_, L"Yard Cam");
        Show(site_);
        for (int id : {ch01_, door_, cam_}) {
            _CHANNEL_INFO__* c = Channel(id);
            c->AlarmEnableM = c->AlarmFlickerM = 1;
            c->FlickerOn[ALARM_M] = 1;
        }
        CMapPin* ch01 = Pin(0, ch01Pin_);
        ASSERT_TRUE(ch01 && Pin(0, camPin_));
        ch01Centre_ = Centre(ch01);
        ASSERT_TRUE(StartAlarmFlicker(&host_));
        ASSERT_TRUE(rig::PumpUntil([&] { return ch01->m_nAlarmLook == 1; }, 5000));
    }
    // What stands on the map afterwards.
    void ExpectPinsOfGateGoneAndCamFlickering() {
        EXPECT_EQ(PinsWithoutChannel(view_), "");
        EXPECT_EQ(Pin(0, ch01Pin_), nullptr);
        EXPECT_EQ(Pin(0, doorPin_), nullptr);
        CMapPin* cam = Pin(0, camPin_);
        ASSERT_TRUE(cam);
        EXPECT_TRUE(cam->IsWindowVisible());
        // Whole cycles of the flicker thread after the records went.
        for (int look : {1, 0, 1}) EXPECT_TRUE(rig::PumpUntil([&] { return cam->m_nAlarmLook == look; }, 5000));
        // A double click where CH01's pin stood opens nothing.
        const size_t boxes = g_boxes.size();
        view_->OnMapMouse(WM_LBUTTONDBLCLK, ch01Centre_);
        EXPECT_TRUE(popups_.calls.empty());
        EXPECT_EQ(g_boxes.size(), boxes);
    }
    int camPin_ = 0;
    CPoint ch01Centre_;
};

TEST_F(EmapFreedChannelsTest, DeletingADeviceDropsThePinsOfItsChannels) {
    _SERVER_INFO__* gate = FindServerInfo(gate_);
    ASSERT_TRUE(gate);
    // The login begun at start (no library) is over: the device is idle and may be deleted.
    gate->LoggingIn = 0;
    device_.Model().SetImage(gate->TreeItem, vistrel::model::kImgDevIdle);
    device_.SetCurrentItem(gate->TreeItem);
    device_.OnDeleteDevice();
    ASSERT_EQ(FindServerInfo(gate_), nullptr);
    rig::PumpRounds(rig::Rounds::UntilIdle);  // the reload the deletion asked for
    ExpectPinsOfGateGoneAndCamFlickering();
}

// A login with fewer channels frees the records of the channels above the count: their pins
// go; channel 1 keeps its record and its pin, which flickers on with the others.
TEST_F(EmapFreedChannelsTest, ALoginWithFewerChannelsDropsThePinsOfTheChannelsAbove) {
    // Door, channel 2, gets a hot point on the map shown too.
    const int doorSitePin = AddHotPoint(site_, 100, 60, door_, gate_, L"Gate Door");
    view_->ReloadPins();
    CMapPin* door = Pin(0, doorSitePin);
    ASSERT_TRUE(door);
    ASSERT_TRUE(rig::PumpUntil([&] { return door->m_nAlarmLook == 1; }, 5000));
    ASSERT_TRUE(DVR_Init("", "", "", ""));
    LONG r = 0;
    const std::string reply =
        Control(R"({"op":"world","world":{"devices":[{"name":"Gate","type":2,"address":"192.0.2.7","port":8000,)"
                R"("users":[{"name":"op","password":"pw"}],"channels":1}]}})",
                &r);
    ASSERT_GE(r, 0) << reply;
    _SERVER_INFO__* gate = FindServerInfo(gate_);
    ASSERT_TRUE(gate);
    ASSERT_EQ(gate->ChannelRows, 2);
    gate->LoggingIn = 0;
    device_.LoginDevice(gate->TreeItem);
    EXPECT_TRUE(rig::PumpUntil([&] { return gate->LoggedIn == 1; }, 5000));
    rig::PumpRounds(rig::Rounds::UntilIdle);  // the reload the rebuilt channel rows asked for
    EXPECT_EQ(gate->ChannelRows, 1);
    EXPECT_EQ(Channel(door_), nullptr) << "channel 2 is gone";
    EXPECT_NE(Channel(ch01_), nullptr) << "channel 1 stays";
    EXPECT_EQ(PinsWithoutChannel(view_), "");
    EXPECT_EQ(Pin(0, doorSitePin), nullptr);
    EXPECT_EQ(Pin(0, doorPin_), nullptr);
    CMapPin* ch01 = Pin(0, ch01Pin_);
    CMapPin* cam = Pin(0, camPin_);
    ASSERT_TRUE(ch01 && cam);
    // Whole cycles of the flicker thread after the records went.
    for (CMapPin* pin : {ch01, cam})
        for (int look : {1, 0, 1}) EXPECT_TRUE(rig::PumpUntil([&] { return pin->m_nAlarmLook == look; }, 5000));
    StopAlarmFlicker(&host_);
    device_.LogoutDevice(gate->TreeItem);
    Control("{\"op\":\"flush\"}");
    rig::Pump();
    DVR_Cleanup();
    rig::Pump();
}
