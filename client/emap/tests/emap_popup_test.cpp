// The map's live-video pop-ups against the device library's stand-in: opened by a
// double click on a hot point or by an alarm, each device type's start road, a
// DevType 2 pop-up sharing the wall's stream, refused and late answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alarm_reactions.h"
#include "client_languages.h"
#include "emap_fixture.h"
#include "event_log.h"
#include "live_video.h"
#include "open_event.h"
#include "posted_objects.h"

using namespace emaptest;

namespace {

std::string Control(const std::string& cmd) {
    std::vector<char> reply(1 << 16);
    EXPECT_TRUE(DremlibSimControl(cmd.c_str(), reply.data(), LONG(reply.size()))) << cmd;
    return reply.data();
}

std::vector<std::string> LogLines(const std::string& text) {
    std::string log = Control("{\"op\":\"log\"}");
    std::vector<std::string> out;
    for (size_t at = log.find('"'); at != std::string::npos; at = log.find('"', at + 1)) {
        size_t end = at + 1;
        while (end < log.size() && log[end] != '"') end += log[end] == '\\' ? 2 : 1;
        std::string line = log.substr(at + 1, end - at - 1);
        if (line.find(text) != std::string::npos) out.push_back(line);
        at = end;
    }
    return out;
}

// Pixels of a window on screen that are not grey (the empty area is black or grey, a picture is not).
int ColouredPixels(HWND wnd) {
    const rig::Image shot = rig::Capture(wnd, true);
    int n = 0;
    for (unsigned c : shot.pixels) n += (c & 0xFF) != ((c >> 8) & 0xFF) || (c & 0xFF) != ((c >> 16) & 0xFF);
    return n;
}

bool NoPlayers() { return Control("{\"op\":\"players\"}").find("\"players\":[]") != std::string::npos; }

// Sixteen real pop-ups, as the main frame holds them.
class Popups : public IAlarmMapVideo {
public:
    void Create(CWnd* parent) {
        for (int i = 0; i < 16; ++i) {
            p[i] = std::make_unique<CDlgMapVideo>();
            p[i]->Create(IDD_MAP_VIDEO, parent);
            p[i]->SetIndex(i);
        }
    }
    void Destroy() {
        for (auto& d : p)
            if (d && d->m_hWnd) d->DestroyWindow();
    }
    int GetFreeMapVideoIndex() override {
        for (int i = 0; i < 16; ++i)
            if (p[i]->m_nPlayState == 0) return i;
        return -1;
    }
    int GetPlayState(int i) override { return p[i]->WantedState(); }
    void SetChannel(int i, _CHANNEL_INFO__* c, _SERVER_INFO__* d) override { p[i]->SetChannel(c, d); }
    void StartPlay(int i, int mode) override { p[i]->StartPlay(mode); }
    void StopPlay(int i) override { p[i]->StopPlay(); }
    std::unique_ptr<CDlgMapVideo> p[16];
};

class EmapPopupTest : public EmapTest {
protected:
    void SetUp() override {
        EmapTest::SetUp();
        ASSERT_TRUE(DVR_Init("", "", "", ""));
        popups_.Create(&host_);
        alarm_.m_pMapVideo = &popups_;
        alarm_.m_pMapView = view_;
        SetAlarmHost(&alarm_);
    }
    void TearDown() override {
        popups_.Destroy();
        if (gate_info_) {
            DVR_Logout(gate_info_->Instance, &block_);
            Control("{\"op\":\"flush\"}");
            rig::Pump();
            gate_info_->LoggedIn = 0;
        }
        EXPECT_TRUE(NoPlayers()) << Control("{\"op\":\"players\"}");
        const auto warnings = LogLines("warning:");
        EXPECT_TRUE(warnings.empty()) << warnings[0];
        SetAlarmHost(nullptr);
        DVR_Cleanup();
        rig::Pump();
        EmapTest::TearDown();
    }

    // Gate as a device of the type, logged in through the stand-in; userExtra: further
    // fields of its account (each led by a comma).
    void Login(int type, const char* userExtra = "") {
        char world[512];
        std::snprintf(world, sizeof world,
                      R"({"op":"world","world":{"devices":[{"name":"Gate","type":%d,"address":"192.0.2.62",)"
                      R"("port":8000,"users":[{"name":"op","password":"pw"%s}],"channels":2}]}})",
                      type, userExtra);
        Control(world);
        loginId_ = 0;
        sink_.onMessage = [this](const rig::MessageSink::Message& m) {
            if (m.msg == WM_DEVICE_EVENT && m.wParam == DVR_EVENT_LOGIN_OK)
                loginId_ = reinterpret_cast<DvrLoginBlock*>(m.lParam)->loginId;
        };
        gate_info_ = FindServerInfo(gate_);
        ASSERT_TRUE(gate_info_);
        std::strcpy(block_.address, "192.0.2.62");
        block_.port = 8000;
        std::strcpy(block_.userName, "op");
        std::strcpy(block_.password, "pw");
        block_.notifyWnd = sink_.hwnd();
        block_.flag = type == 1 || type == 2;
        block_.deviceInfo = info_;
        gate_info_->DevType = BYTE(type);
        gate_info_->Instance = DVR_GetInstance(type);
        ASSERT_EQ(DVR_Login(gate_info_->Instance, &block_), 1);
        ASSERT_TRUE(rig::PumpUntil([&] { return loginId_ != 0; }));
        gate_info_->LoginID = loginId_;
        gate_info_->LoggedIn = 1;
        gate_info_->DevInfo.channelCount = 2;
        if (type == 2 && gate_info_->Rights) {
            ASSERT_TRUE(gate_info_->Rights->LoadRights(gate_info_));
        }
        Control("{\"op\":\"clear_log\"}");
    }

    CDlgMapVideo& DoubleClickCh01() {
        Show(site_);
        const int index = popups_.GetFreeMapVideoIndex();
        view_->OnMapMouse(WM_LBUTTONDBLCLK, Centre(Pin(0, ch01Pin_)));
        return *popups_.p[index];
    }
    static bool Shown(CDlgMapVideo& p) { return p.m_nPlayState >= 2 && ::IsWindowVisible(p.m_hWnd); }
    static bool Signalled(_CHANNEL_INFO__* c) { return !OpenEventHeld(&c->OpenEvent); }
    std::string Player(LONG handle) { return Control("{\"op\":\"player\",\"player\":" + std::to_string(handle) + "}"); }

    // The first wall window shows CH01 (as the preview does).
    CDlgPreVideo* WallShowsCh01() {
        CDlgPreVideo* w = wall_.Window(0);
        w->OpenChannel(gate_info_, Channel(ch01_));
        EXPECT_TRUE(rig::PumpUntil([&] { return Channel(ch01_)->LiveHandle != -1; }, 5000));
        return w;
    }

    AlarmHost alarm_;
    Popups popups_;
    _SERVER_INFO__* gate_info_ = nullptr;
    DvrLoginBlock block_{};
    rig::MessageSink sink_;
    LONG loginId_ = 0;
    alignas(8) char info_[512] = {};
};

}  // namespace

TEST_F(EmapPopupTest, EachDeviceTypePlaysItsStreamAndTheCloseBoxFreesThePopup) {
    // CH01 asks for the sub stream (SaveCodeStream 1).
    struct Case {
        int type;
        bool sub;
        bool playCall;  // DVR_PlayRealStream after the answer
    } cases[] = {{0, false, false}, {1, false, true}, {3, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("DevType " + std::to_string(c.type));
        Login(c.type);
        _CHANNEL_INFO__* ch01 = Channel(ch01_);
        CDlgMapVideo& p = DoubleClickCh01();
        EXPECT_EQ(p.m_nPlayState, 1);
        ASSERT_TRUE(rig::PumpUntil([&] { return Shown(p); }, 5000));
        EXPECT_EQ(p.m_nPlayState, 2);
        EXPECT_EQ(rig::Text(p.m_hWnd), std::wstring(L"Gate-") + ch01->ChName);
        EXPECT_EQ(ch01->MapVideoIndex, p.m_nIndex);
        const std::string player = Player(ch01->MapVideoHandle);
        EXPECT_NE(player.find(c.sub ? "\"stream\":\"sub\"" : "\"stream\":\"main\""), std::string::npos) << player;
        EXPECT_EQ(LogLines("DVR_PlayRealStream(").size(), c.playCall ? 1u : 0u);
        if (c.type == 0) {
            rig::PumpUntil([&] { return ColouredPixels(p.m_stcVideo.m_hWnd) >= 1000; }, 2000);  // pictures drawn
            rig::SavePng(rig::Capture(p.m_hWnd, true), rig::ProgramDir() + L"emap_video_popup.png");
        }
        // The close box stops the stream and frees the pop-up for the next double click.
        p.SendMessage(WM_CLOSE);
        rig::Pump();
        EXPECT_EQ(p.m_nPlayState, 0);
        EXPECT_FALSE(::IsWindowVisible(p.m_hWnd));
        EXPECT_EQ(ch01->MapVideoHandle, -1);
        EXPECT_EQ(ch01->MapVideoIndex, -1);
        EXPECT_TRUE(NoPlayers());
        EXPECT_EQ(popups_.GetFreeMapVideoIndex(), p.m_nIndex);
        DVR_Logout(gate_info_->Instance, &block_);
        Control("{\"op\":\"flush\"}");
        rig::Pump();
        gate_info_->LoggedIn = 0;
    }
    gate_info_ = nullptr;
}

TEST_F(EmapPopupTest, ADevType2PopupJoinsTheWallsStreamAndLeavesItPlaying) {
    Login(2);
    _CHANNEL_INFO__* ch01 = Channel(ch01_);
    CDlgPreVideo* wall = WallShowsCh01();
    const LONG stream = ch01->LiveHandle;
    Control("{\"op\":\"clear_log\"}");
    CDlgMapVideo& p = DoubleClickCh01();
    ASSERT_TRUE(rig::PumpUntil([&] { return Shown(p); }, 5000));
    EXPECT_TRUE(LogLines("DVR_RealPlay(").empty()) << "no second stream";
    EXPECT_EQ(ch01->MapVideoHandle, stream);
    EXPECT_TRUE(Signalled(ch01));
    EXPECT_NE(Player(stream).find("{\"slot\":1,"), std::string::npos) << Player(stream);
    EXPECT_EQ(DVR_GetPlayWndCount(gate_info_->Instance, stream), 2);
    p.SendMessage(WM_CLOSE);
    EXPECT_EQ(DVR_GetPlayWndCount(gate_info_->Instance, stream), 1) << "only the pop-up's window left";
    EXPECT_TRUE(LogLines("DVR_StopRealPlay(").empty());
    EXPECT_EQ(ch01->LiveHandle, stream);
    wall->CloseChannel();
}

// An account without the live-view right for the channel: neither a double click nor
// the alarm's pop-up starts its stream; each is refused and logged as the wall logs it.
TEST_F(EmapPopupTest, AChannelWithoutTheLiveViewRightOpensNoPopup) {
    Login(2, R"(,"rights":"000000000000000000000000")");
    _CHANNEL_INFO__* ch01 = Channel(ch01_);
    std::vector<std::wstring> rows;
    rig::MessageSink events;
    events.onMessage = [&](const rig::MessageSink::Message& m) {
        auto row = vistrel::Posted().Take<EventLogRow>(m.msg, m.lParam);
        if (!row) return;
        rows.push_back(row->text.GetString());
    };
    const UINT kEventRow = WM_APP + 77;
    SetEventListWindow(events.hwnd(), kEventRow);
    DoubleClickCh01();
    OnAlarmMapVideoMessage(&alarm_, ch01_, ALARM_MAP_VIDEO_START);
    Control("{\"op\":\"flush\"}");
    rig::Pump();
    events.Seen();
    SetEventListWindow(nullptr, 0);
    EXPECT_TRUE(LogLines("DVR_RealPlay(").empty());
    for (const auto& p : popups_.p) EXPECT_EQ(p->m_nPlayState, 0) << p->m_nIndex;
    EXPECT_EQ(ch01->MapVideoIndex, -1);
    EXPECT_EQ(ch01->MapVideoHandle, -1);
    EXPECT_TRUE(Signalled(ch01));
    const std::wstring refused = GetLangString(lang::kNoPermission).GetString();
    EXPECT_EQ(rows, (std::vector<std::wstring>{refused, refused}));
}

TEST_F(EmapPopupTest, ARefusedStartFreesThePopupAndItsOpenEvent) {
    Login(2);
    _CHANNEL_INFO__* ch01 = Channel(ch01_);
    Control(R"({"op":"fault","start":true})");
    CDlgMapVideo& p = DoubleClickCh01();
    EXPECT_EQ(p.m_nPlayState, 1);
    EXPECT_FALSE(Signalled(ch01)) << "the start holds the channel's open event";
    ASSERT_TRUE(rig::PumpUntil([&] { return p.m_nPlayState == 0 && p.PendingStarts() == 0; }, 5000));
    EXPECT_TRUE(Signalled(ch01));
    EXPECT_EQ(p.m_pChannel, nullptr);
    EXPECT_FALSE(::IsWindowVisible(p.m_hWnd));
    Control(R"({"op":"fault","start":false})");
    Control("{\"op\":\"clear_log\"}");  // the refusal's own warning
}

TEST_F(EmapPopupTest, AStopWhileTheStartIsPendingLeavesNoStreamAndTheWallCanStart) {
    Login(2);
    _CHANNEL_INFO__* ch01 = Channel(ch01_);
    Control("{\"op\":\"hold\"}");
    CDlgMapVideo& p = DoubleClickCh01();
    EXPECT_EQ(p.m_nPlayState, 1);
    // A second start of the channel meanwhile finds the open event taken: that pop-up is freed at once.
    CDlgMapVideo& other = *popups_.p[5];
    other.SetChannel(ch01, gate_info_);
    other.StartPlay(2);
    EXPECT_EQ(other.m_nPlayState, 0);
    EXPECT_EQ(other.m_pChannel, nullptr);
    p.SendMessage(WM_CLOSE);
    EXPECT_EQ(p.m_nPlayState, 0);
    EXPECT_TRUE(Signalled(ch01));
    Control("{\"op\":\"release\"}");
    Control("{\"op\":\"flush\"}");
    ASSERT_TRUE(rig::PumpUntil([&] { return p.PendingStarts() == 0; }, 5000));
    EXPECT_EQ(LogLines("DVR_StopRealPlay(").size(), 1u) << "the late answer's stream";
    EXPECT_TRUE(NoPlayers());
    EXPECT_EQ(ch01->MapVideoHandle, -1);
    CDlgPreVideo* wall = WallShowsCh01();
    EXPECT_NE(ch01->LiveHandle, -1);
    wall->CloseChannel();
}

// A second double click, or an alarm, while the first start still waits for its answer opens
// no second stream: closing the one pop-up leaves no player running.
TEST_F(EmapPopupTest, AStartOfAChannelWhoseStartIsPendingIsRefused) {
    for (int type : {0, 1, 3}) {
        SCOPED_TRACE("DevType " + std::to_string(type));
        Login(type);
        _CHANNEL_INFO__* ch01 = Channel(ch01_);
        Control("{\"op\":\"hold\"}");
        CDlgMapVideo& p = DoubleClickCh01();
        EXPECT_EQ(p.m_nPlayState, 1);
        const int free = popups_.GetFreeMapVideoIndex();
        view_->OnMapMouse(WM_LBUTTONDBLCLK, Centre(Pin(0, ch01Pin_)));
        OnAlarmMapVideoMessage(&alarm_, ch01_, ALARM_MAP_VIDEO_START);
        EXPECT_EQ(popups_.GetFreeMapVideoIndex(), free) << "no second pop-up taken";
        Control("{\"op\":\"release\"}");
        Control("{\"op\":\"flush\"}");
        ASSERT_TRUE(rig::PumpUntil([&] { return Shown(p); }, 5000));
        rig::Pump();
        EXPECT_EQ(LogLines("DVR_RealPlay(").size(), 1u);
        EXPECT_EQ(ch01->MapVideoIndex, p.m_nIndex);
        p.SendMessage(WM_CLOSE);
        rig::Pump();
        EXPECT_TRUE(NoPlayers()) << Control("{\"op\":\"players\"}");
        EXPECT_EQ(ch01->MapVideoHandle, -1);
        EXPECT_EQ(ch01->MapVideoIndex, -1);
        // The channel opens again afterwards.
        CDlgMapVideo& again = DoubleClickCh01();
        ASSERT_TRUE(rig::PumpUntil([&] { return Shown(again); }, 5000));
        again.SendMessage(WM_CLOSE);
        rig::Pump();
        EXPECT_TRUE(NoPlayers());
        DVR_Logout(gate_info_->Instance, &block_);
        Control("{\"op\":\"flush\"}");
        rig::Pump();
        gate_info_->LoggedIn = 0;
    }
    gate_info_ = nullptr;
}

TEST_F(EmapPopupTest, AnAlarmsEndClosesThePopupItOpenedOnly) {
    Login(0);
    _CHANNEL_INFO__* ch01 = Channel(ch01_);
    _CHANNEL_INFO__* door = Channel(door_);
    CDlgMapVideo& fromMap = DoubleClickCh01();
    ASSERT_TRUE(rig::PumpUntil([&] { return Shown(fromMap); }, 5000));
    OnAlarmMapVideoMessage(&alarm_, door_, ALARM_MAP_VIDEO_START);
    CDlgMapVideo& byAlarm = *popups_.p[door->MapVideoIndex >= 0 ? door->MapVideoIndex : 1];
    ASSERT_TRUE(rig::PumpUntil([&] { return Shown(byAlarm); }, 5000));
    EXPECT_EQ(byAlarm.m_nPlayState, kMapVideoAlarmMode);
    // The alarm ends on both channels: only the alarm's pop-up closes.
    OnAlarmMapVideoMessage(&alarm_, door_, ALARM_MAP_VIDEO_STOP);
    OnAlarmMapVideoMessage(&alarm_, ch01_, ALARM_MAP_VIDEO_STOP);
    rig::Pump();
    EXPECT_EQ(byAlarm.m_nPlayState, 0);
    EXPECT_EQ(door->MapVideoHandle, -1);
    EXPECT_EQ(fromMap.m_nPlayState, 2);
    // A rename shows at once.
    wcscpy(ch01->ChName, L"Gate way");
    fromMap.UpdateTitle();
    EXPECT_EQ(rig::Text(fromMap.m_hWnd), L"Gate-Gate way");
    fromMap.StopPlay();
}

// A stop hides the pop-up at once, before the stream's stop and the rest of the caller's work
// (a logout, a device's removal) hold the thread: no pop-up stays on screen with its caption
// emptied. A show still queued from the start does not bring a stopped pop-up back.
TEST_F(EmapPopupTest, AStoppedPopupLeavesNoUntitledStripOnScreen) {
    Login(2);
    CDlgPreVideo* wall = WallShowsCh01();
    CDlgMapVideo& p = DoubleClickCh01();
    ASSERT_TRUE(rig::PumpUntil([&] { return Shown(p); }, 5000));
    rig::CaptureSettled(p.m_hWnd);  // shown and drawn
    p.StopPlay();                   // no message taken after it
    EXPECT_FALSE(::IsWindowVisible(p.m_hWnd)) << "caption \"" << rig::Text(p.m_hWnd) << "\"";

    // Joined to the wall's stream the start queues its show; a stop before it is taken wins.
    CDlgMapVideo& q = DoubleClickCh01();
    EXPECT_EQ(q.m_nPlayState, 2);
    q.StopPlay();
    rig::Pump();
    EXPECT_FALSE(::IsWindowVisible(q.m_hWnd));
    EXPECT_EQ(rig::Text(q.m_hWnd), L"");
    wall->CloseChannel();
}

// A long name is cut with an ellipsis to the caption's room (a long word, Chinese, emoji
// pairs never split), not clipped in the middle of a character by the title bar.
TEST_F(EmapPopupTest, ALongNameEndsTheCaptionWithAnEllipsis) {
    Login(0);
    _CHANNEL_INFO__* ch01 = Channel(ch01_);
    const std::wstring saved = ch01->ChName;
    std::wstring emoji;
    while (emoji.size() < 100) emoji += L"\xD83D\xDE00";
    const std::wstring names[] = {L"Changer-" + std::wstring(118, L'x'), std::wstring(60, L'\x901A'), L"Door " + emoji};
    for (const std::wstring& name : names) {
        SCOPED_TRACE(testing::PrintToString(name.substr(0, 10)));
        wcsncpy(ch01->ChName, name.c_str(), 127);
        CDlgMapVideo& p = DoubleClickCh01();
        ASSERT_TRUE(rig::PumpUntil([&] { return Shown(p); }, 5000));
        const std::wstring full = L"Gate-" + name, caption = rig::Text(p.m_hWnd);
        ASSERT_GT(caption.size(), 3u);
        EXPECT_LT(caption.size(), full.size());
        EXPECT_EQ(caption.substr(caption.size() - 3), L"...");
        EXPECT_EQ(full.compare(0, caption.size() - 3, caption, 0, caption.size() - 3), 0);
        EXPECT_FALSE(caption[caption.size() - 4] >= 0xD800 && caption[caption.size() - 4] <= 0xDBFF) << "half a pair";
        if (name == names[0]) {  // the pop-up with its title bar, as the desktop shows it
            CRect r;
            p.GetWindowRect(&r);
            const rig::Image desk = rig::CaptureSettled(::GetDesktopWindow());
            rig::Image shot;
            shot.width = std::min<int>(r.Width(), desk.width - r.left);
            shot.height = std::min<int>(r.Height(), desk.height - r.top);
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x) shot.pixels.push_back(desk.At(r.left + x, r.top + y));
            rig::SavePng(shot, rig::ProgramDir() + L"emap_video_long_caption.png");
        }
        p.SendMessage(WM_CLOSE);
        rig::Pump();
    }
    wcscpy(ch01->ChName, saved.c_str());
}

// An alarm that ends before its pop-up's start is answered: the late stream is stopped, nothing shows.
TEST_F(EmapPopupTest, AnAlarmsEndGivesUpItsPopupsPendingStart) {
    Login(0);
    _CHANNEL_INFO__* door = Channel(door_);
    Control("{\"op\":\"hold\"}");
    OnAlarmMapVideoMessage(&alarm_, door_, ALARM_MAP_VIDEO_START);
    ASSERT_GE(door->MapVideoIndex, 0);
    CDlgMapVideo& byAlarm = *popups_.p[door->MapVideoIndex];
    EXPECT_EQ(byAlarm.m_nPlayState, 1);
    OnAlarmMapVideoMessage(&alarm_, door_, ALARM_MAP_VIDEO_STOP);
    EXPECT_EQ(byAlarm.m_nPlayState, 0);
    EXPECT_EQ(door->MapVideoIndex, -1);
    Control("{\"op\":\"release\"}");
    Control("{\"op\":\"flush\"}");
    ASSERT_TRUE(rig::PumpUntil([&] { return byAlarm.PendingStarts() == 0; }, 5000));
    rig::Pump();
    EXPECT_FALSE(::IsWindowVisible(byAlarm.m_hWnd));
    EXPECT_EQ(door->MapVideoHandle, -1);
    EXPECT_EQ(LogLines("DVR_StopRealPlay(").size(), 1u) << "the late answer's stream";
    EXPECT_TRUE(NoPlayers()) << Control("{\"op\":\"players\"}");
}

// A pinned channel's pop-up playing, once per shipped language: its screenshot
// (screenshots\languages\emap-video-LANGUAGE.png) and the text checks.
class EmapPopupLanguages : public EmapPopupTest, public ::testing::WithParamInterface<rig::ShotLanguage> {
protected:
    void SetUp() override {
        languageFile_ = clientlang::FileName(GetParam());
        theApp.m_nLanguage = GetParam().code;
        EmapPopupTest::SetUp();
    }
    void TearDown() override {
        EmapPopupTest::TearDown();
        languageFile_ = L"English.xml";
        theApp.m_nLanguage = 0;
    }
};

TEST_P(EmapPopupLanguages, PlayingPopup) {
    Login(0);
    CDlgMapVideo& p = DoubleClickCh01();
    ASSERT_TRUE(rig::PumpUntil([&] { return Shown(p); }, 5000));
    rig::PumpUntil([&] { return ColouredPixels(p.m_stcVideo.m_hWnd) >= 1000; }, 2000);  // pictures drawn
    // Its caption is the device's and the channel's names.
    clientlang::Look(p.m_hWnd, L"emap-video", GetParam(), clientlang::KeptTexts({rig::Text(p.m_hWnd).c_str()}));
    p.SendMessage(WM_CLOSE);
    rig::Pump();
    EXPECT_TRUE(NoPlayers());
}

INSTANTIATE_TEST_SUITE_P(Each, EmapPopupLanguages, ::testing::ValuesIn(clientlang::kLanguages), clientlang::ParamName);
