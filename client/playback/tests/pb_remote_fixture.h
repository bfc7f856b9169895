// The remote-playback page against the Dremlib stand-in: the fixture shared by
// the pane tests and the page tests (the world of four devices, one per DevType,
// the page and the live device tree, and readers of the stand-in's call log).
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "client_seams.h"
#include "device_model.h"
#include "device_tree_fixture.h"
#include "event_log.h"
#include "fake_page_host.h"
#include "fake_preview_host.h"
#include "lang_ids.h"
#include "playback_pages.h"
#include "posted_objects.h"
#include "pre_device.h"
#include "preview_pages.h"
#include "testkit.h"
#include "winrig.h"

using namespace treetest;
using nlohmann::json;

namespace pbtest {

// Drives a simulated device library by JSON commands, raises the playback page and the device tree
// over it, and reads back what the code under test did. Control is the way in: the log readers,
// Playbacks, Settle and the set-up go through it. SetUp loads the world and the database rows,
// creates the page before the tree, copies the tree and then logs in, so tree news reaches a live
// page. It clears the log last, leaving a test its own calls to read. The namespace's counters
// outlive a single test.
inline json Control(const json& cmd) {
    // The vector starts zeroed, so the failure text and the parse, which both read up to the first
    // NUL, see an empty string if nothing was written.
    std::vector<char> reply(1 << 20);
    LONG ok = DremlibSimControl(cmd.dump().c_str(), reply.data(), LONG(reply.size()));
    // EXPECT rather than ASSERT: the ASSERT macros return without a value and so don't compile in
    // a function that returns json.
    EXPECT_TRUE(ok) << cmd.dump() << ": " << reply.data();
    // The false turns parse exceptions off: a malformed reply comes back as a discarded value.
    return json::parse(reply.data(), nullptr, false);
}

// Matches the text anywhere in a line, case-sensitively, and keeps the log's order. The log
// reaches back to the last clear_log, which SetUp sends at its end.
inline std::vector<std::string> LogLines(const std::string& text) {
    std::vector<std::string> out;
    const json log = Control({{"op", "log"}});
    for (const auto& line : log["lines"])
        if (line.get<std::string>().find(text) != std::string::npos) out.push_back(line);
    return out;
}

// The names of the library calls in the log, in order (answers and warnings left out).
inline std::vector<std::string> CallNames() {
    std::vector<std::string> out;
    const json log = Control({{"op", "log"}});
    for (const auto& l : log["lines"]) {
        const std::string line = l;
        // rfind with position 0 tests for a prefix. The name is cut at the bracket:
        // "DVR_PlayBackControl(5, 1, 4)" gives "DVR_PlayBackControl".
        if (line.rfind("DVR_", 0) == 0) out.push_back(line.substr(0, line.find('(')));
    }
    return out;
}

// The codes of every DVR_PlayBackControl call, in order.
inline std::vector<int> ControlCodes() {
    std::vector<int> out;
    for (const std::string& line : LogLines("DVR_PlayBackControl(")) {
        // The code is the third argument, found after the second ", ": "DVR_PlayBackControl(5, 1,
        // 4, 0)" gives 4, as stoi stops at the comma behind it. A line without two separators
        // makes stoi throw.
        size_t a = line.find(", ");
        size_t b = line.find(", ", a + 2);
        out.push_back(std::stoi(line.substr(b + 2)));
    }
    return out;
}

// Gives JSON text, not an object, so that World can join several with commas. Channel 0 leaves the
// key out altogether, as T1's recordings do.
inline std::string Rec(int channel, const char* start, const char* end, int type = 1) {
    json r = {{"start", start}, {"end", end}, {"type", type}};
    if (channel) r["channel"] = channel;
    return r.dump();
}

// Right 12 of channels 0 to 2 (not 3) for the type-2 device's user: bytes from 288
// of its user record (enable byte of right 12 at 302, its channel map at 344).
inline std::string RightsHex() {
    // Two digits stand for one byte, hence the doubled offsets: 302 - 288 = 14 and 344 - 288 = 56.
    // The map 07 is binary 111, bits 0 to 2.
    std::string hex(58 * 2, '0');
    hex.replace(14 * 2, 2, "01");
    hex.replace(56 * 2, 2, "07");
    return hex;
}

// The recordings carry the edge cases. T0 has clips on two days of one month and of three types;
// T1's clips are 2 min 1 s apart; T2 has one that crosses midnight into the 17th, and one on its
// fourth channel, which RightsHex leaves out. Hosts 40 to 43, the port and the login must agree
// with the rows SetUp inserts.
inline json World() {
    const json user = {{"name", "op"}, {"password", "pw"}};
    // A copy, so that the rights stay with T2's user and the other devices' users have no such
    // key.
    json t2user = user;
    t2user["rights"] = RightsHex();
    auto dev = [&](const char* name, int type, int host, int channels, const json& users, const std::string& recs) {
        return json{
            {"name", name},   {"type", type},         {"address", "192.0.2." + std::to_string(host)}, {"port", 7000},
            {"users", users}, {"channels", channels}, {"recordings", json::parse("[" + recs + "]")}};
    };
    return {{"record_padding", 30000},  // a clip passes 1 MB within seconds of play
            {"devices",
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

inline int Image(CTreeCtrl& tree, HTREEITEM item) {
    // GetItemImage leaves these untouched when it fails, so -1 means that the item could not be
    // read.
    int image = -1, selected = -1;
    tree.GetItemImage(item, image, selected);
    return image;
}

inline std::string Hm(const RecFileTime& t) {
    char b[16];
    snprintf(b, sizeof b, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return b;
}

// Windows that took a WM_TIMEBAR_CLICK from their queue.
inline std::vector<HWND> g_clicked;
// A WH_GETMESSAGE hook procedure. PM_REMOVE keeps a message that is first peeked at and then taken
// from counting twice; a negative code must be passed on unexamined.
inline LRESULT CALLBACK SeeClicks(int code, WPARAM w, LPARAM l) {
    auto* m = reinterpret_cast<MSG*>(l);
    if (code >= 0 && w == PM_REMOVE && m->message == WM_TIMEBAR_CLICK) g_clicked.push_back(m->hwnd);
    return ::CallNextHookEx(nullptr, code, w, l);
}

inline DWORD g_fakeTick = 0;
// Each reading is 7 seconds after the last, so a timeout measured with it runs out after a few
// calls, without real waiting. The count carries over between tests: rely on differences, not on
// absolute values.
inline DWORD FastTick() { return g_fakeTick += 7000; }
inline void NoSleep(DWORD) {}

// The main frame as the page sees it: what the tests put in its place.
using FakeFrame = FakePageHost;

// The device tree's news passed on to the page, as the main frame does while the page exists.
class TreeNewsToPage : public FakePreviewHost {
public:
    // Keeps a reference, so the page object must outlive this one. Its window need not: each
    // handler tests m_hWnd first, and news that comes before Create or after DestroyWindow is
    // dropped.
    explicit TreeNewsToPage(CMainPbRemoteDlg& page) : page_(page) {}
    void ChannelFreed(_CHANNEL_INFO__* c) override {
        if (page_.m_hWnd) page_.ReleasePlaybackOfChannel(c);
    }
    void ChannelStopped(_CHANNEL_INFO__* c) override {
        if (page_.m_hWnd) page_.StopPlaybackOfChannel(c);
    }
    // For the page a logout has the same effect as a stop.
    void ChannelLoggedOut(_CHANNEL_INFO__* c) override { ChannelStopped(c); }
    void ChannelRenamed(_CHANNEL_INFO__* c) override {
        if (page_.m_hWnd) page_.RetitlePlayback(c);
    }
    void ConnectionEnded(_SERVER_INFO__* s) override {
        if (page_.m_hWnd) page_.EndPlaybackOfDevice(s);
    }
    void ConnectionResumed(_SERVER_INFO__* server) override {
        if (page_.m_hWnd) page_.ResumeDownloads(server);
    }

private:
    CMainPbRemoteDlg& page_;
};

// The page with the tests' download flag and disk, counting the tool bar's all-off set.
class TestRemotePage : public CMainPbRemoteDlg {
public:
    // Both the flag and the counter are held by reference: a test can change the fixture's
    // downloadOpen_ after the page is built, and reads the count from disabled_.
    TestRemotePage(PageHost& host, const bool& downloadOpen, int& disabled)
        : CMainPbRemoteDlg(host), m_downloadOpen(downloadOpen), m_disabled(disabled) {
        // The disk the recordings' owner asks, for clips and downloads, while the page stands.
        ChannelRecordings().calls.freeSpaceMB = [this] {
            // Looked up at each call, so a test may set or clear the member at any time.
            return freeSpaceMB ? freeSpaceMB() : SaveFolderFreeSpaceMB();
        };
    }
    // The installed lambda holds this page's address and must not stay behind when the page goes.
    ~TestRemotePage() override { ChannelRecordings().calls.freeSpaceMB = SaveFolderFreeSpaceMB; }
    bool DownloadOpen() const override { return m_downloadOpen || CMainPbRemoteDlg::DownloadOpen(); }
    // Counts the request, then lets the real page carry it out, so the buttons still change.
    void ShowButtonSet(vistrel::pbcore::ButtonSet set) override {
        if (set == vistrel::pbcore::ButtonSet::AllDisabled) ++m_disabled;
        CMainPbRemoteDlg::ShowButtonSet(set);
    }
    std::function<float()> freeSpaceMB;  // unset: the disk's own

private:
    const bool& m_downloadOpen;
    int& m_disabled;
};

// A device is named by its index t from 0 to 3, which is also its DevType, the digit in its name
// and its offset from host 40. Helpers that use ASSERT end just themselves on failure; the test
// body runs on unless it checks.
class RemotePlaybackTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // Static, so the library is initialised once per process and later tests reuse the result.
        static bool init = DVR_Init("", "", "", "") != 0;
        ASSERT_TRUE(init);
        const json worldReply = Control({{"op", "world"}, {"world", world_ ? world_() : World()}});
        ASSERT_FALSE(worldReply.contains("error")) << worldReply.dump();
        // Noon lies after World's recordings of that day, whose last ends at 10:29:59. TearDown
        // sets the real clock again.
        Control({{"op", "clock"}, {"at", "2026-12-17 12:00:00"}});
        Control({{"op", "clear_log"}});
        for (int t = 0; t < 4; ++t) {
            CString ip;
            ip.Format(L"192.0.2.%d", 40 + t);
            CString name;
            name.Format(L"T%d", t);
            // The new row's id is the key by which Server finds the device.
            dev_[t] =
                int(ExecuteInsert(L"INSERT INTO DeviceInfoMng (UserName, ServerName, DevIP, DevPort, LoginName, "
                                  L"LoginPsw, AreaID, AutoLogin, DevType, ConnectType, P2pID, TutkID, "
                                  L"P2PGroupID) VALUES ('admin', ?, ?, '7000', 'op', 'pw', '1', '1', ?, '0', "
                                  L"'', '', -1)",
                                  {name, ip, Num(t)}));
        }
        events_.onMessage = [](const rig::MessageSink::Message& m) {
            auto row = vistrel::Posted().Take<EventLogRow>(m.msg, m.lParam);
            if (row && row->text == GetLangString(lang::kNoPermission)) ++g_refusals;
        };
        SetEventListWindow(events_.hwnd(), WM_APP + 7);
        // Static and thus shared by the tests of the process, so it has to start again from zero
        // here.
        g_refusals = 0;
        host_.CreateEx(0, AfxRegisterWndClass(0), L"playback", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 760), nullptr,
                       0);
        ASSERT_TRUE(page_.Create(IDD_MAIN_PB_REMOTE, &host_));
        page_.MoveWindow(0, 0, 1200, 760);
        page_.ShowWindow(SW_SHOW);
        // Must come before Create: the login is started by hand below, once the page has its copy
        // of the tree.
        device_.SetLoginAtStart(false);
        ASSERT_TRUE(device_.Create(IDD_PRE_DEVICE, &host_));
        device_.ShowWindow(SW_HIDE);
        // The link points into device_, so TearDown empties it.
        PreviewTrees() = {&device_.m_treeDevice, nullptr};
        page_.m_dlgLeft.m_dlgDevice.CopyDeviceTree();
        device_.LoginLogoutBranch(device_.m_treeDevice.GetRootItem(), FALSE, TRUE);
        // The logins finish through messages; the checks below need these handled first.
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
        CDlgPbRemoteBar::s_nMaxFoundFiles = CDlgPbRemoteBar::kMaxFoundFiles;
        // Logs out while the windows still exist, so that the resulting messages have somewhere to
        // go.
        device_.LoginLogoutBranch(device_.m_treeDevice.GetRootItem(), TRUE, TRUE);
        Settle();
        device_.DestroyWindow();
        page_.DestroyWindow();
        host_.DestroyWindow();
        PreviewTrees() = PreviewTreeLink();
        SetEventListWindow(nullptr, 0);
        Control({{"op", "clock"}, {"real", true}});
        // Copied before the base's TearDown, because the folder is removed after it.
        const CString dir = dir_;
        DatabaseFixture::TearDown();
        std::error_code ec;  // the operation log below the folder goes too
        std::filesystem::remove_all(dir.GetString(), ec);
    }
    // Counts the event log's "playback stopped" rows into *stops from now on.
    void CountLoggedStops(int* stops) {
        // Replaces SetUp's handler, so g_refusals no longer counts from here. The counter isn't
        // zeroed, and it must live as long as messages can arrive.
        events_.onMessage = [stops](const rig::MessageSink::Message& m) {
            auto row = vistrel::Posted().Take<EventLogRow>(m.msg, m.lParam);
            if (row && row->text == GetLangString(lang::kRemotePlaybackStopped)) ++*stops;
        };
    }
    void Settle() {
        // Several rounds, since handling one message can start work whose answer comes with a
        // later flush.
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
            // Tree items carry the channel's pointer as their data, which is what the search
            // compares. Checks made earlier stay set.
            HTREEITEM item = tree().FindItemByData(nullptr, DWORD_PTR(Channel(t, c)));
            ASSERT_TRUE(item) << "T" << t << " channel " << c;
            tree().SetCheck(item, TRUE);
        }
    }
    void UncheckAll() {
        // Covers four channels for each device; those that don't exist, such as T3's third and
        // fourth, give null and are skipped.
        for (int t = 0; t < 4; ++t)
            for (int c = 0; c < 4; ++c)
                if (_CHANNEL_INFO__* ch = Channel(t, c))
                    if (HTREEITEM item = tree().FindItemByData(nullptr, DWORD_PTR(ch))) tree().SetCheck(item, FALSE);
    }
    void Search() {
        bar().OnSearch();
        // Messages are pumped while waiting, up to 20 seconds; the Pump after it handles what was
        // still queued when the search ended.
        ASSERT_TRUE(rig::PumpUntil([&] { return !bar().Searching(); }, 20000));
        rig::Pump();
    }
    std::vector<std::string> Row(int row) {
        std::vector<std::string> out;
        // Held until return, so the row can't change under the loop. A segment reads as
        // "08:00:00-08:30:00".
        CSingleLock lock(&timeBar().m_csRows, TRUE);
        const CRecFileArray& a = *timeBar().m_pRows[row].m_pSegments;
        for (INT_PTR i = 0; i < a.GetSize(); ++i) out.push_back(Hm(a[i].start) + "-" + Hm(a[i].end));
        return out;
    }
    // Index 0 is day 1: marks at indexes 2 and 16 give "3,17".
    std::string Marks() {
        std::string out;
        for (int i = 0; i < 31; ++i)
            if (bar().m_wndCalendar.m_bMarked[i]) out += (out.empty() ? "" : ",") + std::to_string(i + 1);
        return out;
    }
    std::wstring Title(int i) { return rig::Text(win(i).m_hWnd, IDC_PB_TITLE); }
    // Channel 0 of the type's device alone searched, and played in window 0 from the hour.
    void PlayFirstWindow(int type, int hour) {
        // Old checks are cleared so that the search covers this channel alone and row 0 is its
        // row. The hour should fall within a recording, such as 8 for type 2.
        UncheckAll();
        Check(type, {0});
        Search();
        ASSERT_FALSE(Row(0).empty());
        page_.SelectWindow(0);
        ASSERT_EQ(win(0).StartPlay(0, hour, 0, 0), 1);
        Settle();
        ASSERT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
    }
    json Playbacks() { return Control({{"op", "playbacks"}})["playbacks"]; }
    // The page as the operator sees it (video drawn by the stand-in included) and as
    // the page paints itself.
    void Shot(const wchar_t* name) {
        // Brought to the top because the first picture is taken from the screen, where another
        // window could cover the page.
        page_.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        page_.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        // Once the screen holds still (playing video does not: at most 300 ms).
        rig::SavePng(rig::CaptureSettled(page_.m_hWnd, 300), rig::ProgramDir() + name);
        rig::SavePng(rig::Capture(page_.m_hWnd, rig::From::Print), rig::ProgramDir() + L"print_" + name);
    }

    inline static int g_refusals = 0;
    json (*world_)() = nullptr;  // another world for a suite (set before SetUp)
    int dev_[4] = {};
    int disabled_ = 0;
    bool downloadOpen_ = false;
    // The order of the members from here matters: page_ refers to frame_ and the two fields above,
    // treeNews_ to page_, and device_ to treeNews_. Destruction runs in reverse, so each goes
    // before what it refers to.
    rig::MessageSink events_;
    CWnd host_;
    FakeFrame frame_;
    TestRemotePage page_{frame_, downloadOpen_, disabled_};
    TreeNewsToPage treeNews_{page_};
    CDlgPreDevice device_{treeNews_};
    // Saved when the fixture is built, before a test can put FastTick or NoSleep in place.
    DWORD (*saveTick_)() = CDlgPbRemoteBar::s_pfnTickCount;
    void (*saveSleep_)(DWORD) = CDlgPbRemoteBar::s_pfnSleep;
};

}  // namespace pbtest
