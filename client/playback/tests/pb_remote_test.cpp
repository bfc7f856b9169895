// The remote-playback page against the Dremlib stand-in: the channel tree's copy
// of the device tree, the time-bar host's clicks, the record search of each road
// with its refusals and busy answers, and the playback sequences of each DevType
// read back from the stand-in's call log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "device_model.h"
#include "device_tree_fixture.h"
#include "client_seams.h"
#include "event_log.h"
#include "pb_remote_link.h"
#include "playback_pages.h"
#include "pre_device.h"
#include "preview_pages.h"
#include "testkit.h"
#include "winrig.h"

CVistrelApp theApp;

using namespace treetest;
using nlohmann::json;

namespace {

struct AppEnvironment : testing::Environment {
    void SetUp() override { AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW); }
};
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

json Control(const json& cmd) {
    std::vector<char> reply(1 << 20);
    LONG ok = DremlibSimControl(cmd.dump().c_str(), reply.data(), LONG(reply.size()));
    EXPECT_TRUE(ok) << cmd.dump() << ": " << reply.data();
    return json::parse(reply.data(), nullptr, false);
}

std::vector<std::string> LogLines(const std::string& text) {
    std::vector<std::string> out;
    const json log = Control({{"op", "log"}});
    for (const auto& line : log["lines"])
        if (line.get<std::string>().find(text) != std::string::npos) out.push_back(line);
    return out;
}

// The names of the library calls in the log, in order (answers and warnings left out).
std::vector<std::string> CallNames() {
    std::vector<std::string> out;
    const json log = Control({{"op", "log"}});
    for (const auto& l : log["lines"]) {
        const std::string line = l;
        if (line.rfind("DVR_", 0) == 0) out.push_back(line.substr(0, line.find('(')));
    }
    return out;
}

// The codes of every DVR_PlayBackControl call, in order.
std::vector<int> ControlCodes() {
    std::vector<int> out;
    for (const std::string& line : LogLines("DVR_PlayBackControl(")) {
        size_t a = line.find(", ");
        size_t b = line.find(", ", a + 2);
        out.push_back(std::stoi(line.substr(b + 2)));
    }
    return out;
}

std::string Rec(int channel, const char* start, const char* end, int type = 1) {
    json r = {{"start", start}, {"end", end}, {"type", type}};
    if (channel) r["channel"] = channel;
    return r.dump();
}

// Right 12 of channels 0 to 2 (not 3) for the type-2 device's user: bytes from 288
// of its user record (enable byte of right 12 at 302, its channel map at 344).
std::string RightsHex() {
    std::string hex(58 * 2, '0');
    hex.replace(14 * 2, 2, "01");
    hex.replace(56 * 2, 2, "07");
    return hex;
}

json World() {
    const json user = {{"name", "op"}, {"password", "pw"}};
    json t2user = user;
    t2user["rights"] = RightsHex();
    auto dev = [&](const char* name, int type, int host, int channels, const json& users, const std::string& recs) {
        return json{
            {"name", name},   {"type", type},         {"address", "192.0.2." + std::to_string(host)}, {"port", 7000},
            {"users", users}, {"channels", channels}, {"recordings", json::parse("[" + recs + "]")}};
    };
    return {{"devices",
             {dev("T0", 0, 40, 4, json::array({user}),
                  Rec(1, "2026-12-03 08:00:00", "2026-12-03 08:20:00", 3) + "," +
                      Rec(1, "2026-12-17 09:00:00", "2026-12-17 09:29:59", 1) + "," +
                      Rec(1, "2026-12-17 10:00:00", "2026-12-17 10:29:59", 2)),
              dev("T1", 1, 41, 4, json::array({user}),
                  Rec(0, "2026-12-17 06:00:00", "2026-12-17 06:29:59") + "," +
                      Rec(0, "2026-12-17 06:32:00", "2026-12-17 07:01:59") + "," +
                      Rec(0, "2026-12-17 07:04:00", "2026-12-17 07:33:59")),
              dev("T2", 2, 42, 4, json::array({t2user}),
                  Rec(1, "2026-12-16 23:00:00", "2026-12-17 01:00:00") + "," +
                      Rec(1, "2026-12-17 08:00:00", "2026-12-17 08:30:00") + "," +
                      Rec(3, "2026-12-17 08:00:00", "2026-12-17 09:00:00") + "," +
                      Rec(4, "2026-12-17 08:00:00", "2026-12-17 09:00:00")),
              dev("T3", 3, 43, 2, json::array({user}), Rec(1, "2026-12-17 08:00:00", "2026-12-17 08:30:00"))}}};
}

int Image(CTreeCtrl& tree, HTREEITEM item) {
    int image = -1, selected = -1;
    tree.GetItemImage(item, image, selected);
    return image;
}

std::string Hm(const RecFileTime& t) {
    char b[16];
    snprintf(b, sizeof b, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return b;
}

// Windows that took a WM_TIMEBAR_CLICK from their queue.
std::vector<HWND> g_clicked;
LRESULT CALLBACK SeeClicks(int code, WPARAM w, LPARAM l) {
    auto* m = reinterpret_cast<MSG*>(l);
    if (code >= 0 && w == PM_REMOVE && m->message == WM_TIMEBAR_CLICK) g_clicked.push_back(m->hwnd);
    return ::CallNextHookEx(nullptr, code, w, l);
}

DWORD g_fakeTick = 0;
DWORD FastTick() { return g_fakeTick += 7000; }
void NoSleep(DWORD) {}

class RemotePlaybackTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        static bool init = DVR_Init("", "", "", "") != 0;
        ASSERT_TRUE(init);
        const json worldReply = Control({{"op", "world"}, {"world", World()}});
        ASSERT_FALSE(worldReply.contains("error")) << worldReply.dump();
        Control({{"op", "clock"}, {"at", "2026-12-17 12:00:00"}});
        Control({{"op", "clear_log"}});
        for (int t = 0; t < 4; ++t) {
            CString ip;
            ip.Format(L"192.0.2.%d", 40 + t);
            CString name;
            name.Format(L"T%d", t);
            dev_[t] =
                int(ExecuteInsert(L"INSERT INTO DeviceInfoMng (UserName, ServerName, DevIP, DevPort, LoginName, "
                                  L"LoginPsw, AreaID, AutoLogin, DevType, ConnectType, P2pID, TutkID, "
                                  L"P2PGroupID) VALUES ('admin', ?, ?, '7000', 'op', 'pw', '1', '1', ?, '0', "
                                  L"'', '', -1)",
                                  {name, ip, Num(t)}));
        }
        events_.onMessage = [](const rig::MessageSink::Message& m) {
            auto* row = reinterpret_cast<EventLogRow*>(m.lParam);
            if (row && row->text == GetLangString(1001)) ++g_refusals;
            delete row;
        };
        SetEventListWindow(events_.hwnd(), WM_APP + 7);
        g_refusals = 0;
        PbRemote().downloadOpen = [this] { return downloadOpen_; };
        host_.CreateEx(0, AfxRegisterWndClass(0), L"playback", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 760), nullptr,
                       0);
        ASSERT_TRUE(page_.Create(IDD_MAIN_PB_REMOTE, &host_));
        page_.MoveWindow(0, 0, 1200, 760);
        PbRemote().disablePlaybackControls = [this, page = PbRemote().disablePlaybackControls] {
            ++disabled_;
            if (page) page();
        };
        page_.ShowWindow(SW_SHOW);
        device_.m_bLoginAtStart = FALSE;
        ASSERT_TRUE(device_.Create(IDD_PRE_DEVICE, &host_));
        device_.ShowWindow(SW_HIDE);
        PreviewTrees() = {&device_.m_treeDevice, nullptr};
        page_.m_dlgLeft.m_dlgDevice.CopyDeviceTree();
        device_.LoginLogoutBranch(device_.m_treeDevice.GetRootItem(), FALSE, TRUE);
        Settle();
        device_.RefreshRights();
        for (int t = 0; t < 4; ++t) {
            ASSERT_TRUE(Server(t)) << t;
            ASSERT_TRUE(Server(t)->LoggedIn) << "T" << t << " logging in " << Server(t)->LoggingIn << " "
                                             << Control({{"op", "log"}}).dump().substr(0, 3000);
            ASSERT_TRUE(Channel(t, 0)) << "T" << t << " rows " << Server(t)->ChannelRows << " reported "
                                       << ReportedChannelCount(Server(t));
        }
        bar().m_wndCalendar.SetSelectedDate({2026, 12, 17, 0, 0});
        Control({{"op", "clear_log"}});
    }
    void TearDown() override {
        CDlgPbRemoteBar::s_pfnTickCount = saveTick_;
        CDlgPbRemoteBar::s_pfnSleep = saveSleep_;
        device_.LoginLogoutBranch(device_.m_treeDevice.GetRootItem(), TRUE, TRUE);
        Settle();
        device_.DestroyWindow();
        page_.DestroyWindow();
        host_.DestroyWindow();
        PreviewTrees() = PreviewTreeLink();
        SetEventListWindow(nullptr, 0);
        PbRemote().disablePlaybackControls = nullptr;
        PbRemote().downloadOpen = nullptr;
        Control({{"op", "clock"}, {"real", true}});
        const CString dir = dir_;
        DatabaseFixture::TearDown();
        std::error_code ec;  // the operation log below the folder goes too
        std::filesystem::remove_all(dir.GetString(), ec);
    }
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            Control({{"op", "flush"}});
            rig::Pump();
            ::Sleep(10);
        }
    }
    CDlgPbRemoteBar& bar() { return page_.m_dlgLeft.m_dlgBar; }
    CRecordTreeCtrlEx& tree() { return page_.m_dlgLeft.m_dlgDevice.m_treeChannel; }
    CVideoRecordTimeCtrl& timeBar() { return page_.m_dlgRight.m_dlgBottom.m_wndTimeBar; }
    CDlgPbRemoteVideo& win(int i) { return page_.m_dlgRight.m_dlgVideoMng.m_wnd[i]; }
    _SERVER_INFO__* Server(int t) { return FindServerInfo(dev_[t]); }
    _CHANNEL_INFO__* Channel(int t, int chNo) { return FindChannelOfServer(Server(t), chNo); }
    void Check(int t, std::vector<int> channels) {
        for (int c : channels) {
            HTREEITEM item = tree().FindItemByData(nullptr, DWORD_PTR(Channel(t, c)));
            ASSERT_TRUE(item) << "T" << t << " channel " << c;
            tree().SetCheck(item, TRUE);
        }
    }
    void UncheckAll() {
        for (int t = 0; t < 4; ++t)
            for (int c = 0; c < 4; ++c)
                if (_CHANNEL_INFO__* ch = Channel(t, c))
                    if (HTREEITEM item = tree().FindItemByData(nullptr, DWORD_PTR(ch))) tree().SetCheck(item, FALSE);
    }
    void Search() {
        bar().OnSearch();
        ASSERT_TRUE(rig::PumpUntil([&] { return !bar().Searching(); }, 20000));
        rig::Pump();
    }
    std::vector<std::string> Row(int row) {
        std::vector<std::string> out;
        CSingleLock lock(&timeBar().m_csRows, TRUE);
        const CRecFileArray& a = *timeBar().m_pRows[row].m_pSegments;
        for (INT_PTR i = 0; i < a.GetSize(); ++i) out.push_back(Hm(a[i].start) + "-" + Hm(a[i].end));
        return out;
    }
    std::string Marks() {
        std::string out;
        for (int i = 0; i < 31; ++i)
            if (bar().m_wndCalendar.m_bMarked[i]) out += (out.empty() ? "" : ",") + std::to_string(i + 1);
        return out;
    }
    std::wstring Title(int i) { return rig::Text(win(i).m_hWnd, IDC_PB_TITLE); }
    json Playbacks() { return Control({{"op", "playbacks"}})["playbacks"]; }
    // The page as the operator sees it (video drawn by the stand-in included) and as
    // the page paints itself.
    void Shot(const wchar_t* name) {
        page_.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        page_.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        for (int i = 0; i < 10; ++i) {
            rig::Pump();
            ::Sleep(30);
        }
        rig::SavePng(rig::Capture(page_.m_hWnd, true), rig::ProgramDir() + name);
        rig::SavePng(rig::Capture(page_.m_hWnd, rig::From::Print), rig::ProgramDir() + L"print_" + name);
    }

    inline static int g_refusals = 0;
    int dev_[4] = {};
    int disabled_ = 0;
    bool downloadOpen_ = false;
    rig::MessageSink events_;
    CWnd host_;
    CMainPbRemoteDlg page_;
    CDlgPreDevice device_;
    DWORD (*saveTick_)() = CDlgPbRemoteBar::s_pfnTickCount;
    void (*saveSleep_)(DWORD) = CDlgPbRemoteBar::s_pfnSleep;
};

void ExpectSameTree(CTreeCtrl& a, HTREEITEM ia, CRecordTreeCtrlEx& b, HTREEITEM ib) {
    for (; ia || ib; ia = a.GetNextSiblingItem(ia), ib = b.GetNextSiblingItem(ib)) {
        ASSERT_TRUE(ia && ib) << "the copy has another number of items";
        EXPECT_EQ(a.GetItemText(ia), b.GetItemText(ib));
        EXPECT_EQ(Image(a, ia), Image(b, ib)) << CW2A(a.GetItemText(ia));
        EXPECT_EQ(a.GetItemData(ia), b.GetItemData(ib));
        EXPECT_FALSE(b.GetCheck(ib));
        ExpectSameTree(a, a.GetChildItem(ia), b, b.GetChildItem(ib));
    }
}

TEST_F(RemotePlaybackTest, ChannelTreeIsTheLiveTreeUncheckedAndFollowsRenames) {
    ExpectSameTree(device_.m_treeDevice, device_.m_treeDevice.GetRootItem(), tree(), tree().GetRootItem());
    EXPECT_EQ(tree().GetCheckedChannelCount(), 0);
    // A renamed channel: the tree item and the title of the window that shows it.
    Check(0, {0});
    Search();
    _CHANNEL_INFO__* ch = Channel(0, 0);
    wcscpy_s(ch->ChName, L"Gate");
    device_.RenameItemAll(ch->TreeItem, ch->ChName);
    PreviewFrame().retitlePlayback(ch);
    EXPECT_EQ(std::wstring(tree().GetItemText(tree().FindItemByData(nullptr, DWORD_PTR(ch)))), L"Gate");
    EXPECT_EQ(Title(0), L"T0-Gate");
    EXPECT_EQ(Title(1), L"Window 02");
}

TEST_F(RemotePlaybackTest, TimeBarClickReachesTheWindowOfItsRowOnly) {
    g_clicked.clear();
    HHOOK hook = ::SetWindowsHookExW(WH_GETMESSAGE, SeeClicks, nullptr, ::GetCurrentThreadId());
    HWND host = page_.m_dlgRight.m_dlgBottom.m_hWnd;
    for (LPARAM row : {LPARAM(3), LPARAM(-1), LPARAM(16)}) ::SendMessageW(host, WM_TIMEBAR_CLICK, 1, row);
    rig::Pump();
    ::UnhookWindowsHookEx(hook);
    ASSERT_EQ(g_clicked.size(), 1u);
    EXPECT_EQ(g_clicked[0], win(3).m_hWnd);
}

TEST_F(RemotePlaybackTest, EachRoadFillsRowsMarksAndRecordLists) {
    struct Case {
        int type;
        std::initializer_list<int> channels;
        int window;
        std::vector<std::string> row;
        int records;
        const char* marks;
    } cases[] = {
        {0, {0}, 0, {"09:00:00-09:29:59", "10:00:00-10:29:59"}, 3, "3,17"},
        {1, {0, 2}, 2, {"06:00:00-06:29:59", "06:32:00-07:01:59", "07:04:00-07:33:59"}, 3, "17"},
        {2, {0}, 0, {"00:00:00-01:00:00", "08:00:00-08:30:00"}, 2, "16,17"},
        {3, {0}, 0, {"08:00:00-08:30:00"}, 1, "17"},
    };
    for (const Case& c : cases) {
        UncheckAll();
        Check(c.type, c.channels);
        Search();
        EXPECT_EQ(Row(c.window), c.row) << "T" << c.type;
        EXPECT_EQ(win(c.window).m_arrRecords.GetSize(), c.records) << "T" << c.type;
        EXPECT_EQ(Marks(), c.marks) << "T" << c.type;
        EXPECT_EQ(win(c.window).m_dtPlayDay.day, 17) << "T" << c.type;
        EXPECT_EQ(win(c.window).m_pDevice, Server(c.type)) << "T" << c.type;
        EXPECT_EQ(win(1).m_pDevice, nullptr) << "T" << c.type;
        EXPECT_EQ(Title(1), L"Window 02");
        EXPECT_TRUE(bar().IsWindowEnabled());
    }
    // The V40 road: the motion file is red, the schedule file green; the list holds the 3rd's file too.
    EXPECT_EQ(bar().m_nDevTypeOneChannels[0], -1);
    Shot(L"pb_remote_search.png");
}

TEST_F(RemotePlaybackTest, DevTypeOneTableHoldsItsWindowsChannels) {
    Check(1, {0, 2});
    Search();
    const int32_t expect[16] = {0, -1, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bar().m_nDevTypeOneChannels[i], expect[i]) << i;
    EXPECT_EQ(vistrel::pbcore::DevTypeOneChannelMask(bar().m_nDevTypeOneChannels), 5u);
}

TEST_F(RemotePlaybackTest, RefusalsKeepOrClearEarlierResults) {
    Check(0, {0});
    Search();
    ASSERT_EQ(Row(0).size(), 2u);
    win(0).m_nState = CDlgPbRemoteVideo::kPaused;
    bar().OnSearch();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, std::wstring(GetLangString(199)));
    EXPECT_EQ(Row(0).size(), 2u);
    win(0).m_nState = CDlgPbRemoteVideo::kStopped;
    downloadOpen_ = true;
    bar().OnSearch();
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1].text, std::wstring(GetLangString(919)));
    EXPECT_EQ(Row(0).size(), 2u);
    // The file type goes back when a change is refused.
    bar().m_cmbFileType.SetCurSel(3);
    rig::Command(bar().m_hWnd, IDC_PB_FILE_TYPE, CBN_SELCHANGE);
    EXPECT_EQ(bar().m_cmbFileType.GetCurSel(), 0);
    downloadOpen_ = false;
    UncheckAll();
    const int disabledBefore = disabled_;
    bar().OnSearch();
    EXPECT_EQ(g_boxes.back().text, std::wstring(GetLangString(200)));
    EXPECT_TRUE(Row(0).empty());
    EXPECT_EQ(win(0).m_pDevice, nullptr);
    EXPECT_EQ(Marks(), "");
    EXPECT_EQ(disabled_, disabledBefore + 1);
}

TEST_F(RemotePlaybackTest, FileTypeTwoOnAListDeviceAsksNothing) {
    Check(1, {0});
    bar().m_cmbFileType.SetCurSel(2);
    rig::Command(bar().m_hWnd, IDC_PB_FILE_TYPE, CBN_SELCHANGE);
    ASSERT_TRUE(rig::PumpUntil([&] { return !bar().Searching(); }, 20000));
    rig::Pump();
    EXPECT_EQ(bar().m_nLastFileType, 2);
    EXPECT_TRUE(LogLines("DVR_FindFile_V40(").empty());
    EXPECT_TRUE(Row(0).empty());
    EXPECT_EQ(win(0).m_pDevice, Server(1));  // placed, but not searched
}

TEST_F(RemotePlaybackTest, ChannelsWithoutRightTwelveAreNeitherPlacedNorSearched) {
    Check(2, {0, 3});
    Search();
    EXPECT_EQ(win(0).m_pDevice, Server(2));
    EXPECT_EQ(win(3).m_pDevice, nullptr);
    EXPECT_EQ(g_refusals, 1);
    EXPECT_EQ(LogLines("DVR_FindFile(").size(), 1u);
}

TEST_F(RemotePlaybackTest, BusyAnswersAreRetriedAndEndAtTheDeadline) {
    Check(0, {0});
    Control({{"op", "fault"}, {"search_busy", 3}});
    Search();
    EXPECT_EQ(LogLines("DVR_FindNextFile_V30(").size(), 3u + 3u + 1u);  // busy, three files, the end
    EXPECT_EQ(Row(0).size(), 2u);
    Control({{"op", "fault"}, {"search_busy", -1}});
    CDlgPbRemoteBar::s_pfnTickCount = FastTick;
    CDlgPbRemoteBar::s_pfnSleep = NoSleep;
    Search();
    EXPECT_TRUE(Row(0).empty());
    EXPECT_EQ(win(0).m_arrRecords.GetSize(), 0);
    EXPECT_TRUE(bar().IsWindowEnabled());
    EXPECT_EQ(LogLines("DVR_FindClose_V30(").size(), 2u);
    Control({{"op", "fault"}, {"search_busy", 0}});
}

TEST_F(RemotePlaybackTest, ClosingThePageDuringASearchEndsTheThreadFirst) {
    Check(0, {0});
    Control({{"op", "fault"}, {"search_busy", -1}});
    bar().OnSearch();
    ASSERT_TRUE(bar().Searching());
    ASSERT_TRUE(rig::PumpUntil([] { return !LogLines("= 1002").empty(); }));
    page_.DestroyWindow();
    EXPECT_FALSE(bar().Searching());
    EXPECT_EQ(LogLines("DVR_FindClose_V30(").size(), 1u);
    Control({{"op", "fault"}, {"search_busy", 0}});
}

TEST_F(RemotePlaybackTest, DevTypeZeroStartPauseResumeFrameSeekStop) {
    Check(0, {0});
    Search();
    Control({{"op", "clear_log"}});
    CDlgPbRemoteVideo& w = win(0);
    ASSERT_EQ(w.StartPlay(0, 9, 0, 0), 1);
    EXPECT_EQ(w.m_nState, CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(Channel(0, 0)->PlaybackIndex, 0);
    EXPECT_EQ(Channel(0, 0)->PlaybackHandle, w.m_hPlayback);
    // The OSD timer moves the time text and the row's play position.
    Control({{"op", "clock"}, {"advance_ms", 90000}});
    w.SendMessage(WM_TIMER, CDlgPbRemoteVideo::kOsdTimer);
    EXPECT_EQ(rig::Text(w.m_hWnd, IDC_PB_TIME), L"09:01:30");
    EXPECT_EQ(timeBar().m_pRows[0].m_nCursorOffset, timeBar().TimeToOffset(9, 1, 30));
    w.Pause();
    EXPECT_EQ(w.m_nState, CDlgPbRemoteVideo::kPaused);
    w.Resume();
    w.SingleFrame();
    EXPECT_EQ(w.m_bSingleFrame, 1);
    EXPECT_EQ(ControlCodes(), (std::vector<int>{1, 3, 4, 8}));
    EXPECT_EQ(LogLines("DVR_RefreshPlay(").size(), 1u);
    // A seek into the 10:00 file restarts there; a click between the files does nothing.
    Control({{"op", "clear_log"}});
    timeBar().m_stClick = SYSTEMTIME{2026, 12, 0, 17, 9, 45, 0, 0};
    w.SendMessage(WM_TIMEBAR_CLICK);
    EXPECT_TRUE(CallNames().empty());
    timeBar().m_stClick = SYSTEMTIME{2026, 12, 0, 17, 10, 5, 0, 0};
    w.SendMessage(WM_TIMEBAR_CLICK);
    EXPECT_EQ(CallNames(),
              (std::vector<std::string>{"DVR_GetPlayBackPlayerIndex", "DVR_SetDecCallBack", "DVR_StopPlayBack",
                                        "DVR_PlayBackByTime_V40", "DVR_PlayBackControl"}));
    EXPECT_EQ(w.m_tPlayTime[0], 10);
    EXPECT_EQ(w.m_tPlayTime[1], 5);
    Shot(L"pb_remote_playing.png");
    Control({{"op", "clear_log"}});
    w.StopPlay();
    EXPECT_EQ(CallNames(),
              (std::vector<std::string>{"DVR_GetPlayBackPlayerIndex", "DVR_SetDecCallBack", "DVR_StopPlayBack"}));
    EXPECT_EQ(w.m_nState, CDlgPbRemoteVideo::kStopped);
    EXPECT_EQ(Channel(0, 0)->PlaybackIndex, -1);
    EXPECT_EQ(timeBar().m_pRows[0].m_bSeek, 0);
    EXPECT_TRUE(LogLines("warning:").empty()) << LogLines("warning:")[0];
}

TEST_F(RemotePlaybackTest, DevTypeOneSharesOneHandleAndMovesToTheNextFile) {
    Check(1, {0, 2});
    Search();
    Control({{"op", "clear_log"}});
    ASSERT_EQ(win(2).StartPlay(0, 6, 0, 0), 1);
    ASSERT_EQ(Playbacks().size(), 1u);
    EXPECT_EQ(Playbacks()[0]["mask"], 5);
    EXPECT_EQ(win(0).m_hPlayback, win(2).m_hPlayback);
    EXPECT_EQ(Channel(1, 0)->PlaybackIndex, 2);
    EXPECT_EQ(Channel(1, 2)->PlaybackIndex, 2);
    EXPECT_EQ(ControlCodes(), (std::vector<int>{3}));
    EXPECT_EQ(LogLines("DVR_SetRemotePlayChannel(").size(), 1u);
    // The end of the first file starts the second.
    Control({{"op", "clear_log"}});
    Control({{"op", "clock"}, {"advance_ms", 31 * 60 * 1000}});
    win(2).SendMessage(WM_TIMER, CDlgPbRemoteVideo::kOsdTimer);
    ASSERT_EQ(LogLines("DVR_PlayIsEnd(").size(), 1u);
    EXPECT_NE(LogLines("DVR_PlayIsEnd(")[0].find(") = 1"), std::string::npos);
    EXPECT_EQ(win(2).m_nFileIndex, 1);
    EXPECT_EQ(LogLines("DVR_StopPlayBack(").size(), 1u);
    EXPECT_EQ(LogLines("DVR_PlayBackByTime_V40(").size(), 1u);
    EXPECT_EQ(win(2).m_nState, CDlgPbRemoteVideo::kPlaying);
    // Stopping either window stops both.
    Control({{"op", "clear_log"}});
    win(0).StopPlay();
    EXPECT_EQ(ControlCodes(), (std::vector<int>{8}));
    EXPECT_EQ(win(0).m_nState, CDlgPbRemoteVideo::kStopped);
    EXPECT_EQ(win(2).m_nState, CDlgPbRemoteVideo::kStopped);
    EXPECT_EQ(Channel(1, 0)->PlaybackIndex, -1);
    // A seek into the third file restarts with index 2.
    ASSERT_EQ(win(2).StartPlay(0, 6, 0, 0), 1);
    timeBar().m_stClick = SYSTEMTIME{2026, 12, 0, 17, 7, 10, 0, 0};
    win(2).SendMessage(WM_TIMEBAR_CLICK);
    EXPECT_EQ(win(2).m_nFileIndex, 2);
    win(2).StopPlay();
    EXPECT_TRUE(LogLines("warning:").empty()) << LogLines("warning:")[0];
}

TEST_F(RemotePlaybackTest, DevTypeTwoStartsByAnswerAndLeavesOutRefusedChannels) {
    Check(2, {0, 2});
    Search();
    // Window 3 shows a channel whose right was taken after the search.
    win(3).m_pChannel = Channel(2, 3);
    win(3).m_pDevice = Server(2);
    g_refusals = 0;
    Control({{"op", "clear_log"}});
    Control({{"op", "hold"}});
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    rig::Pump();
    EXPECT_EQ(g_refusals, 1);
    EXPECT_EQ(win(2).StartPlay(0, 8, 0, 0), 0);  // the first start is pending
    EXPECT_EQ(LogLines("DVR_PlayBackByTime_V40(").size(), 1u);
    Control({{"op", "release"}});
    Settle();
    EXPECT_EQ(g_refusals, 3);
    ASSERT_EQ(Playbacks().size(), 1u);
    EXPECT_EQ(Playbacks()[0]["mask"], 5);
    EXPECT_EQ(win(0).m_nState, CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(win(2).m_nState, CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(win(3).m_nState, CDlgPbRemoteVideo::kStopped);
    EXPECT_EQ(win(0).m_hPlayback, win(2).m_hPlayback);
    EXPECT_EQ(Channel(2, 2)->PlaybackIndex, 2);
    // Pause, resume, frame, and a seek by PackedDateTime; outside a segment only the latch.
    win(0).Pause();
    win(0).Resume();
    win(0).SingleFrame();
    timeBar().m_stClick = SYSTEMTIME{2026, 12, 0, 17, 8, 10, 0, 0};
    win(0).SendMessage(WM_TIMEBAR_CLICK);
    timeBar().m_pRows[0].m_bSeek = 0;
    timeBar().m_stClick = SYSTEMTIME{2026, 12, 0, 17, 5, 0, 0, 0};
    win(0).SendMessage(WM_TIMEBAR_CLICK);
    EXPECT_EQ(timeBar().m_pRows[0].m_bSeek, 1);
    EXPECT_EQ(ControlCodes(), (std::vector<int>{0, 3, 5, 10}));
    // Single-frame stepping holds the picture at the seek's time.
    Control({{"op", "clock"}, {"advance_ms", 60000}});
    win(0).SendMessage(WM_TIMER, CDlgPbRemoteVideo::kOsdTimer);
    EXPECT_EQ(rig::Text(win(0).m_hWnd, IDC_PB_TIME), L"08:10:00");
    Shot(L"pb_remote_type2.png");
    win(2).StopPlay();
    Settle();
    EXPECT_EQ(win(0).m_nState, CDlgPbRemoteVideo::kStopped);
    EXPECT_EQ(win(2).m_nState, CDlgPbRemoteVideo::kStopped);
    EXPECT_TRUE(Playbacks().empty());
}

TEST_F(RemotePlaybackTest, DevTypeTwoAnswerAfterTheWindowsWereEmptiedStopsTheOrphan) {
    Check(2, {0});
    Search();
    Control({{"op", "hold"}});
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    UncheckAll();
    Check(0, {0});  // another device's channel takes window 0
    Search();
    Control({{"op", "release"}});
    Settle();
    EXPECT_EQ(win(0).m_pDevice, Server(0));
    EXPECT_EQ(win(0).m_nState, CDlgPbRemoteVideo::kStopped);
    EXPECT_TRUE(Playbacks().empty());
    EXPECT_EQ(::WaitForSingleObject(Server(2)->OpenEvent, 0), WAIT_OBJECT_0);
}

TEST_F(RemotePlaybackTest, DevTypeThreeWithoutAHandleFailsWith202) {
    Check(3, {0});
    Search();
    Control({{"op", "fault"}, {"playback", true}});
    Control({{"op", "clear_log"}});
    EXPECT_EQ(win(0).StartPlay(0, 8, 0, 0), 0);
    Control({{"op", "fault"}, {"playback", false}});
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes.back().text, std::wstring(GetLangString(202)));
    EXPECT_EQ(win(0).m_nState, CDlgPbRemoteVideo::kStopped);
    EXPECT_TRUE(ControlCodes().empty());
    // A start with a handle, then the stop: control 2 before the stop.
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    win(0).StopPlay();
    EXPECT_EQ(ControlCodes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(win(0).m_nState, CDlgPbRemoteVideo::kStopped);
}

TEST_F(RemotePlaybackTest, LogoutStopsAndARowRebuildEmptiesTheWindows) {
    Check(0, {0});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 9, 0, 0), 1);
    device_.LogoutDevice(Server(0)->TreeItem);
    Settle();
    EXPECT_EQ(win(0).m_nState, CDlgPbRemoteVideo::kStopped);
    EXPECT_TRUE(Playbacks().empty());
    device_.RemoveChannelRows(Server(0)->TreeItem);
    EXPECT_EQ(win(0).m_pChannel, nullptr);
    EXPECT_EQ(win(0).m_arrRecords.GetSize(), 0);
    EXPECT_TRUE(Row(0).empty());
    EXPECT_EQ(Title(0), L"Window 01");
}


// ---- the page: split modes, paging, enlargement, page switch, sound, tool bar, menu ----

struct Box {
    std::wstring text, caption;
};
std::vector<Box> g_boxes;
int RecordBox(const CString& text, const CString& caption, UINT) {
    g_boxes.push_back({text.GetString(), caption.GetString()});
    return IDOK;
}

class RemotePlaybackPageTest : public RemotePlaybackTest {
protected:
    void SetUp() override {
        RemotePlaybackTest::SetUp();
        saveBox_ = ClientDialogs().showMessageBox;
        ClientDialogs().showMessageBox = &RecordBox;
        g_boxes.clear();
        PbRemote().freeSpaceMB = [] { return 1e6f; };  // the test machine's disk aside
    }
    void TearDown() override {
        ClientDialogs().showMessageBox = saveBox_;
        PbRemote().freeSpaceMB = nullptr;
        RemotePlaybackTest::TearDown();
    }
    CDlgPbRemoteVideoMng& area() { return page_.m_dlgRight.m_dlgVideoMng; }
    CDlgPbRemoteToolbar& toolbar() { return area().m_dlgToolbar; }
    void Click(CWnd& parent, int id) {
        parent.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(parent.GetDlgItem(id)->m_hWnd));
    }
    std::vector<int> Shown() {
        std::vector<int> out;
        for (int i = 0; i < 16; ++i)
            if (win(i).GetStyle() & WS_VISIBLE) out.push_back(i);
        return out;
    }
    std::vector<int> Slots(int page, int perPage) {
        std::vector<int> out;
        for (int s = 0; s < perPage; ++s) out.push_back((page * perPage + s) % 16);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    std::string Enabled() {  // play, pause, stop, frame, zoom, download, capture, clip
        CDlgPbRemoteToolbar& t = toolbar();
        std::string s;
        for (CPngButton* b : {&t.m_btnPlay, &t.m_btnPause, &t.m_btnStop, &t.m_btnFrame, &t.m_btnZoom,
                              &t.m_btnDownload, &t.m_btnCapture, &t.m_btnClip})
            s += b->IsWindowEnabled() ? '1' : '0';
        return s;
    }
    // A window shown as playing a channel with a handle the library does not know.
    void Pretend(int i, int t, int ch, LONG handle) {
        CDlgPbRemoteVideo& w = win(i);
        w.m_pDevice = Server(t);
        w.m_pChannel = Channel(t, ch);
        w.m_hPlayback = handle;
        w.m_nState = CDlgPbRemoteVideo::kPlaying;
    }
    void Unpretend(int i) {
        CDlgPbRemoteVideo& w = win(i);
        w.m_hPlayback = -1;
        w.m_nState = CDlgPbRemoteVideo::kStopped;
        w.m_bSoundOn = 0;
        w.m_pDevice = nullptr;
        w.m_pChannel = nullptr;
    }
    int (*saveBox_)(const CString&, const CString&, UINT) = nullptr;
};

TEST_F(RemotePlaybackPageTest, SplitButtonsSetTheCountAndPageZero) {
    const int ids[8] = {1509, 1513, 1514, 1515, 1516, 1517, 1518, 1519};
    const int counts[8] = {1, 4, 6, 7, 8, 9, 13, 16};
    for (int k = 0; k < 8; ++k) {
        // From another count on its last page.
        const int from = counts[(k + 3) % 8];
        Click(area().m_dlgSplit, ids[(k + 3) % 8]);
        while (area().m_nPage < vistrel::pbcore::LastPage(from)) area().NextPage();
        Click(area().m_dlgSplit, ids[k]);
        EXPECT_EQ(area().m_nSplitCount, counts[k]);
        EXPECT_EQ(area().m_nPage, 0);
        EXPECT_EQ(Shown(), Slots(0, counts[k])) << counts[k];
    }
    // The count already shown keeps the page.
    Click(area().m_dlgSplit, 1513);
    area().NextPage();
    area().NextPage();
    Click(area().m_dlgSplit, 1513);
    EXPECT_EQ(area().m_nPage, 2);
    EXPECT_EQ(Shown(), (std::vector<int>{8, 9, 10, 11}));
    // 16 per page has no next page; the local bar answers its own ids only.
    Click(area().m_dlgSplit, 1519);
    area().NextPage();
    EXPECT_EQ(area().m_nPage, 0);
}

TEST_F(RemotePlaybackPageTest, EnlargementSurvivesAResizeAndIsLeftFirst) {
    Click(area().m_dlgSplit, 1513);
    area().NextPage();
    area().SelectWindow(5);
    win(5).ToggleEnlarge();
    EXPECT_EQ(area().m_bEnlarged, 1);
    EXPECT_EQ(Shown(), (std::vector<int>{5}));
    page_.MoveWindow(0, 0, 1100, 700);
    EXPECT_EQ(Shown(), (std::vector<int>{5}));
    CRect r, a;
    win(5).GetWindowRect(&r);
    area().GetClientRect(&a);
    EXPECT_GT(r.Width(), a.Width() * 9 / 10);
    Shot(L"pb_page_enlarged.png");
    // The same split count returns to page 1 as it was.
    Click(area().m_dlgSplit, 1513);
    EXPECT_EQ(area().m_bEnlarged, 0);
    EXPECT_EQ(area().m_nPage, 1);
    EXPECT_EQ(Shown(), (std::vector<int>{4, 5, 6, 7}));
    // A page step from the menu leaves the enlargement only.
    win(5).ToggleEnlarge();
    win(5).SendMessage(WM_COMMAND, 30078);
    EXPECT_EQ(area().m_bEnlarged, 0);
    EXPECT_EQ(area().m_nPage, 1);
    win(5).SendMessage(WM_COMMAND, 30078);
    EXPECT_EQ(area().m_nPage, 2);
    win(5).SendMessage(WM_COMMAND, 30077);
    EXPECT_EQ(area().m_nPage, 1);
}

TEST_F(RemotePlaybackPageTest, LeavingThePagePausesTheFirstPlayingWindowOnly) {
    Check(0, {0});
    Check(1, {2});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 9, 0, 0), 1);
    ASSERT_EQ(win(2).StartPlay(0, 6, 0, 0), 1);
    Control({{"op", "clear_log"}});
    area().PauseOnHide();
    EXPECT_EQ(ControlCodes(), (std::vector<int>{3})) << "DevType 0 pause of window 0";
    EXPECT_EQ(win(0).m_nState, CDlgPbRemoteVideo::kPaused);
    EXPECT_EQ(win(2).m_nState, CDlgPbRemoteVideo::kPlaying);
    area().ResumeOnShow();
    area().ResumeOnShow();  // the page chosen twice: resumed again
    EXPECT_EQ(ControlCodes(), (std::vector<int>{3, 4, 4}));
    EXPECT_EQ(win(0).m_nState, CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(area().m_bPausedOnHide, 1);
    win(0).StopPlay();
    win(2).StopPlay();
    Control({{"op", "clear_log"}});
    area().PauseOnHide();
    area().ResumeOnShow();
    EXPECT_TRUE(ControlCodes().empty()) << "nothing holds a handle";
}

TEST_F(RemotePlaybackPageTest, SoundFollowsTheSelection) {
    Check(0, {0});
    Check(1, {2});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 9, 0, 0), 1);
    ASSERT_EQ(win(2).StartPlay(0, 6, 0, 0), 1);
    area().SelectWindow(0);
    Control({{"op", "clear_log"}});
    Click(toolbar(), IDC_PB_TB_SOUND);
    EXPECT_EQ(page_.m_bSoundOn, 1);
    EXPECT_EQ(win(0).m_bSoundOn, 1) << "DevType 0: the flag only";
    EXPECT_TRUE(LogLines("Audio").empty());
    toolbar().m_sldVolume.SetPos(55);
    toolbar().SendMessage(WM_SLIDER_MOVED, IDC_PB_TB_VOLUME, 55);
    EXPECT_TRUE(LogLines("DVR_SetPlayVolume_s(").empty()) << "no volume for DevType 0";
    area().SelectWindow(2);
    EXPECT_EQ(win(0).m_bSoundOn, 0);
    EXPECT_EQ(win(2).m_bSoundOn, 1);
    const std::string h = std::to_string(win(2).m_hPlayback);
    const LONG inst = Server(1)->Instance;
    ASSERT_EQ(LogLines("DVR_StartPlayAudio(").size(), 1u);
    EXPECT_NE(LogLines("DVR_StartPlayAudio(")[0].find(std::to_string(inst) + ", " + h + ", 2, 3)"), std::string::npos)
        << LogLines("DVR_StartPlayAudio(")[0];
    ASSERT_EQ(LogLines("DVR_SetPlayVolume_s(").size(), 1u);
    EXPECT_NE(LogLines("DVR_SetPlayVolume_s(")[0].find(", 55, 3, 0)"), std::string::npos)
        << LogLines("DVR_SetPlayVolume_s(")[0];
    toolbar().SendMessage(WM_SLIDER_MOVED, IDC_PB_TB_VOLUME, 70);
    ASSERT_EQ(LogLines("DVR_SetPlayVolume_s(").size(), 2u);
    EXPECT_NE(LogLines("DVR_SetPlayVolume_s(")[1].find(", 70, 3, 2)"), std::string::npos);
    auto sound = [&](const char* key) {
        for (const auto& p : Playbacks())
            if (p["playback"] == win(2).m_hPlayback) return p.value(key, -5);
        return -9;
    };
    EXPECT_EQ(sound("sound_on"), 1);
    EXPECT_EQ(sound("sound_volume"), 70);
    area().SelectWindow(0);
    EXPECT_EQ(sound("sound_on"), 0);
    ASSERT_EQ(LogLines("DVR_StopPlayAudio(").size(), 1u);
    EXPECT_NE(LogLines("DVR_StopPlayAudio(")[0].find(", " + h + ", 0, 3)"), std::string::npos);
    // The switch off stops the selected window's sound.
    Click(toolbar(), IDC_PB_TB_SOUND);
    EXPECT_EQ(win(0).m_bSoundOn, 0);
    EXPECT_EQ(page_.m_bSoundOn, 0);
    win(0).StopPlay();
    win(2).StopPlay();
}

TEST_F(RemotePlaybackPageTest, ToolBarSetsFollowTheButtons) {
    Check(1, {2});
    Search();
    area().SelectWindow(2);
    EXPECT_EQ(Enabled(), "10000100") << "stopped set";
    Click(toolbar(), IDC_PB_TB_PLAY);
    ASSERT_EQ(win(2).m_nState, CDlgPbRemoteVideo::kPlaying);
    Control({{"op", "clear_log"}});
    Click(toolbar(), IDC_PB_TB_FRAME);
    EXPECT_EQ(Enabled(), "10111011") << "paused set";
    // Play leaves single-frame mode with DevType 1's play code, not its pause code.
    Click(toolbar(), IDC_PB_TB_PLAY);
    EXPECT_EQ(ControlCodes(), (std::vector<int>{6, 3}));
    EXPECT_EQ(win(2).m_bSingleFrame, 0);
    EXPECT_EQ(Enabled(), "01101011") << "playing set";
    Click(toolbar(), IDC_PB_TB_PAUSE);
    Click(toolbar(), IDC_PB_TB_PLAY);
    EXPECT_EQ(ControlCodes(), (std::vector<int>{6, 3, 7, 3}));
    // Download while a window plays is refused.
    Click(toolbar(), IDC_PB_TB_DOWNLOAD);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, GetLangString(199).GetString());
    Click(toolbar(), IDC_PB_TB_STOP);
    EXPECT_EQ(win(2).m_nState, CDlgPbRemoteVideo::kStopped);
    EXPECT_EQ(Enabled(), "10000100");
    Click(toolbar(), IDC_PB_TB_DOWNLOAD);
    EXPECT_EQ(Enabled(), "00000100") << "downloading set: the download button as it was";
    EXPECT_EQ(toolbar().m_btnDownload.m_bPressed, 1);
    // A pause a DevType 2 device refuses still shows the paused set.
    Pretend(1, 2, 1, 9999);
    area().SelectWindow(1);
    EXPECT_EQ(Enabled(), "01101011");
    Click(toolbar(), IDC_PB_TB_PAUSE);
    EXPECT_EQ(win(1).m_nState, CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(Enabled(), "10111011");
    Unpretend(1);
}

TEST_F(RemotePlaybackPageTest, MenuCommandsAndClipRefusals) {
    Check(0, {0});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 9, 0, 0), 1);
    int toggles = 0;
    PbRemote().toggleFullScreen = [&] { ++toggles; };
    win(0).SendMessage(WM_COMMAND, 30032);
    EXPECT_EQ(toggles, 1);
    win(0).SendMessage(WM_COMMAND, 30038);
    EXPECT_EQ(win(0).m_bShowBitRate, 1);
    win(0).SendMessage(WM_COMMAND, 30039);
    EXPECT_EQ(win(0).m_bShowBitRate, 0);
    EXPECT_EQ(rig::Text(win(0).m_hWnd, IDC_PB_BIT_RATE), L"");
    // A DevType 0 clip has no name: refused before any call.
    Control({{"op", "clear_log"}});
    win(0).SendMessage(WM_COMMAND, 30029);
    EXPECT_TRUE(LogLines("DVR_SaveRealData(").empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, GetLangString(259).GetString());
    EXPECT_EQ(Channel(0, 0)->RemoteClipping, 0);
    // The disk guard comes first.
    PbRemote().freeSpaceMB = [] { return 1.0f; };
    win(0).StartClip();
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1].text, GetLangString(148).GetString());
    EXPECT_EQ(g_boxes[1].caption, GetLangString(751).GetString());
    PbRemote().freeSpaceMB = [] { return 1e6f; };
    win(0).StopPlay();
    // Right 13 is not granted to the DevType 2 user.
    Pretend(1, 2, 1, 9999);
    g_refusals = 0;
    win(1).StartClip();
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[2].text, GetLangString(1001).GetString());
    rig::Pump();
    EXPECT_EQ(g_refusals, 1);
    // A capture the library does not make shows 746.
    win(1).CapturePicture();
    ASSERT_EQ(g_boxes.size(), 4u);
    EXPECT_EQ(g_boxes[3].text, GetLangString(746).GetString());
    Unpretend(1);
    EXPECT_TRUE(LogLines("warning: DVR_SaveRealData").empty());
}

TEST_F(RemotePlaybackPageTest, SplitModesWhilePlaying) {
    Check(0, {0});
    Check(1, {2});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 9, 0, 0), 1);
    ASSERT_EQ(win(2).StartPlay(0, 6, 0, 0), 1);
    area().SelectWindow(2);
    for (auto [id, name] : {std::pair{1509, L"pb_page_split1.png"}, std::pair{1514, L"pb_page_split6.png"},
                            std::pair{1517, L"pb_page_split9.png"}, std::pair{1519, L"pb_page_split16.png"}}) {
        Click(area().m_dlgSplit, id);
        Shot(name);
    }
    win(0).StopPlay();
    win(2).StopPlay();
}

}  // namespace

namespace {

TEST_F(RemotePlaybackPageTest, CaptureWritesThePictureBelowRemotePlayback) {
    theApp.m_strCapturePath = std::wstring(dir_.GetString()) + L"cap";
    std::vector<std::pair<int, std::wstring>> infos;
    PbRemote().showInfo = [&](int kind, const CString& message, const CString& path) {
        infos.push_back({kind, message.GetString()});
        infos.push_back({kind, path.GetString()});
    };
    Check(0, {0});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 9, 0, 0), 1);
    for (int i = 0; i < 20; ++i) {
        rig::Pump();
        ::Sleep(20);
    }
    Control({{"op", "clear_log"}});
    win(0).SendMessage(WM_COMMAND, 30028);
    ASSERT_TRUE(g_boxes.empty()) << CW2A(g_boxes[0].text.c_str()) << Control({{"op", "log"}}).dump();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].first, 1);
    const std::wstring folder = std::wstring(dir_.GetString()) + L"cap\\Remote Playback\\T0_07000\\";
    EXPECT_EQ(infos[0].second, folder);
    const std::wstring path = infos[1].second;
    EXPECT_EQ(path.rfind(folder + L"CH1_", 0), 0u) << CW2A(path.c_str());
    EXPECT_EQ(path.size(), folder.size() + std::wstring(L"CH1_20261217_120000.bmp").size());
    ::CopyFileW(path.c_str(), (rig::ProgramDir() + L"pb_capture.bmp").c_str(), FALSE);
    FILE* f = _wfopen(path.c_str(), L"rb");
    ASSERT_TRUE(f);
    char head[2] = {};
    fread(head, 1, 2, f);
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fclose(f);
    EXPECT_EQ(std::string(head, 2), "BM");
    EXPECT_GT(size, 30 * 1024);
    EXPECT_NE(LogLines("DVR_PlayBackCaptureFile(")[0].find(", 0, "), std::string::npos) << "DevType 0: argument 0";
    EXPECT_TRUE(LogLines("warning:").empty()) << LogLines("warning:")[0];
    // Without a handle nothing happens.
    win(0).StopPlay();
    Control({{"op", "clear_log"}});
    win(0).CapturePicture();
    EXPECT_TRUE(LogLines("DVR_PlayBackCaptureFile(").empty());
    // A DevType 2 picture below 30 KiB is a failure.
    UncheckAll();
    Check(2, {0});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    Settle();
    ASSERT_EQ(win(0).m_nState, CDlgPbRemoteVideo::kPlaying);
    for (int i = 0; i < 20; ++i) {
        rig::Pump();
        ::Sleep(20);
    }
    Control({{"op", "fault"}, {"picture", true}});
    infos.clear();
    win(0).CapturePicture();
    Control({{"op", "fault"}, {"picture", false}});
    EXPECT_TRUE(infos.empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, GetLangString(746).GetString());
    win(0).CapturePicture();
    EXPECT_EQ(infos.size(), 2u) << "a whole picture of type 2 is taken";
    win(0).StopPlay();
    Settle();
    PbRemote().showInfo = nullptr;
}

}  // namespace

namespace {

// Red pixels of a 704 x 576 picture after the overlay drew on it, as a box.
TEST_F(RemotePlaybackPageTest, OverlayDrawsTheRecordingMarkAndTheRubberBand) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 704, -576, 1, 32, BI_RGB};
    void* bits = nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP dib = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::SelectObject(dc, dib);
    auto redBox = [&] {
        ::GdiFlush();
        const auto* px = static_cast<const uint32_t*>(bits);
        RECT box{704, 576, -1, -1};
        for (int y = 0; y < 576; ++y)
            for (int x = 0; x < 704; ++x)
                if (px[y * 704 + x] == 0xFF0000) {
                    box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x), box.bottom = std::max<LONG>(box.bottom, y);
                }
        std::memset(bits, 0, 704 * 576 * 4);
        return box;
    };
    Pretend(1, 2, 1, 9999);
    Channel(2, 1)->RemoteClipping = 1;
    DrawPlaybackOverlay(dc, 704, 576, &win(1));
    RECT r = redBox();
    // "R" of height 50 at (528, 40).
    EXPECT_GE(r.left, 528);
    EXPECT_LE(r.left, 534);
    EXPECT_GE(r.top, 40);
    EXPECT_LE(r.bottom, 90);
    EXPECT_GT(r.bottom - r.top, 25) << "bold Arial of height 50";
    Channel(2, 1)->RemoteClipping = 0;
    DrawPlaybackOverlay(dc, 704, 576, &win(1));
    EXPECT_EQ(redBox().right, -1) << "no clip, no mark";
    // The rubber band in zoom mode, scaled from a 352 x 288 video area.
    area().m_bZoomMode = 1;
    win(1).m_bMoved = 1;
    win(1).m_ptStart[0] = 10, win(1).m_ptStart[1] = 20;
    win(1).m_ptCurrent[0] = 110, win(1).m_ptCurrent[1] = 70;
    win(1).m_szArea[0] = 352, win(1).m_szArea[1] = 288;
    DrawPlaybackOverlay(dc, 704, 576, &win(1));
    r = redBox();
    EXPECT_NEAR(r.left, 20, 1);
    EXPECT_NEAR(r.top, 40, 1);
    EXPECT_NEAR(r.right, 219, 2);
    EXPECT_NEAR(r.bottom, 139, 2);
    // An empty video area draws no band.
    win(1).m_szArea[0] = 0;
    DrawPlaybackOverlay(dc, 704, 576, &win(1));
    EXPECT_EQ(redBox().right, -1);
    win(1).m_bMoved = 0;
    area().m_bZoomMode = 0;
    Unpretend(1);
    ::DeleteDC(dc);
    ::DeleteObject(dib);
}

// A drag in zoom mode sends the region; a click without movement sends nothing.
TEST_F(RemotePlaybackPageTest, ZoomDragSendsTheRegionAClickNothing) {
    Check(0, {0});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 9, 0, 0), 1);
    Click(toolbar(), IDC_PB_TB_ZOOM);
    ASSERT_EQ(area().m_bZoomMode, 1);
    Control({{"op", "clear_log"}});
    win(0).SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 54));
    win(0).SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 54));
    EXPECT_TRUE(LogLines("DVR_SetDisplayRegion(").empty());
    auto saveTick = CDlgPbRemoteVideo::s_pfnTickCount;
    CDlgPbRemoteVideo::s_pfnTickCount = [] { return g_fakeTick += 25; };
    win(0).SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(140, 114));
    win(0).SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(80, 80));
    EXPECT_EQ(win(0).m_bButtonDown, 1);
    EXPECT_EQ(win(0).m_bMoved, 1);
    CDlgPbRemoteVideo::s_pfnTickCount = saveTick;
    win(0).SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 54));
    ASSERT_EQ(LogLines("DVR_SetDisplayRegion(").size(), 1u) << Control({{"op", "log"}}).dump();
    CRect video;
    win(0).m_stcVideo.GetClientRect(&video);
    vistrel::pbcore::Region want{};
    ASSERT_TRUE(vistrel::pbcore::ZoomRegion({40, 40}, {140, 100}, video.Width(), video.Height(), 704, 576, &want));
    const std::string line = LogLines("DVR_SetDisplayRegion(")[0];
    const std::string rect = "{" + std::to_string(want.left) + "," + std::to_string(want.top) + "," +
                             std::to_string(want.right) + "," + std::to_string(want.bottom) + "}";
    EXPECT_NE(line.find(rect), std::string::npos) << line << " " << rect;
    EXPECT_EQ(win(0).m_bRegionZoomed, 0) << "DevType 0 offers no restore";
    Click(toolbar(), IDC_PB_TB_ZOOM);
    win(0).StopPlay();
}

}  // namespace
