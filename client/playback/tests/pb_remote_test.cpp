// The remote-playback page against the Dremlib stand-in: the channel tree's copy
// of the device tree, the time-bar host's clicks, the record search of each road
// with its refusals and busy answers, and the playback sequences of each DevType
// read back from the stand-in's call log.
#include <atomic>

#include "lang_ids.h"
#include "open_event.h"
#include "pb_remote_fixture.h"

using namespace pbtest;

CVistrelApp theApp;

namespace {

struct AppEnvironment : testing::Environment {
    void SetUp() override { AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW); }
};
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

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
    device_.Model().Rename(ch->TreeItem, ch->ChName);
    page_.RetitlePlayback(ch);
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
        EXPECT_EQ(win(c.window).Records().GetSize(), c.records) << "T" << c.type;
        EXPECT_EQ(Marks(), c.marks) << "T" << c.type;
        EXPECT_EQ(win(c.window).PlayDay().day, 17) << "T" << c.type;
        EXPECT_EQ(win(c.window).Device(), Server(c.type)) << "T" << c.type;
        EXPECT_EQ(win(1).Device(), nullptr) << "T" << c.type;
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
    win(0).SetStateForTest(CDlgPbRemoteVideo::kPaused);
    bar().OnSearch();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, std::wstring(GetLangString(lang::kStopAllPlaybackWindows)));
    EXPECT_EQ(Row(0).size(), 2u);
    win(0).SetStateForTest(CDlgPbRemoteVideo::kStopped);
    downloadOpen_ = true;
    bar().OnSearch();
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1].text, std::wstring(GetLangString(lang::kCloseDownloadWindow)));
    EXPECT_EQ(Row(0).size(), 2u);
    // The file type goes back when a change is refused.
    bar().m_cmbFileType.SetCurSel(3);
    rig::Command(bar().m_hWnd, IDC_PB_FILE_TYPE, CBN_SELCHANGE);
    EXPECT_EQ(bar().m_cmbFileType.GetCurSel(), 0);
    downloadOpen_ = false;
    UncheckAll();
    const int disabledBefore = disabled_;
    bar().OnSearch();
    EXPECT_EQ(g_boxes.back().text, std::wstring(GetLangString(lang::kSelectChannel)));
    EXPECT_TRUE(Row(0).empty());
    EXPECT_EQ(win(0).Device(), nullptr);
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
    EXPECT_EQ(win(0).Device(), Server(1));  // placed, but not searched
}

TEST_F(RemotePlaybackTest, ChannelsWithoutRightTwelveAreNeitherPlacedNorSearched) {
    Check(2, {0, 3});
    Search();
    EXPECT_EQ(win(0).Device(), Server(2));
    EXPECT_EQ(win(3).Device(), nullptr);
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
    EXPECT_EQ(win(0).Records().GetSize(), 0);
    EXPECT_TRUE(bar().IsWindowEnabled());
    EXPECT_EQ(LogLines("DVR_FindClose_V30(").size(), 2u);
    Control({{"op", "fault"}, {"search_busy", 0}});
}

// A device that keeps answering "found": the search stops at the most answers it takes, keeps
// what it found and says so once.
TEST_F(RemotePlaybackTest, EndlessAnswersStopAtTheCapAndTheOperatorIsTold) {
    CDlgPbRemoteBar::s_pfnSleep = NoSleep;
    CDlgPbRemoteBar::s_nMaxFoundFiles = 40;
    Control({{"op", "fault"}, {"search_endless", true}});
    struct Case {
        int type;
        const char* next;
        int records;
    } cases[] = {{0, "DVR_FindNextFile_V30(", 40}, {2, "DVR_FindNextFile(", 2}};  // records at least
    for (const Case& c : cases) {
        UncheckAll();
        Check(c.type, {0});
        Control({{"op", "clear_log"}});
        const size_t boxes = g_boxes.size();
        Search();
        EXPECT_EQ(LogLines(c.next).size(), 40u) << "T" << c.type;
        EXPECT_GE(win(0).Records().GetSize(), c.records) << "T" << c.type;
        ASSERT_EQ(g_boxes.size(), boxes + 1) << "T" << c.type;
        EXPECT_EQ(g_boxes.back().text, std::wstring(GetLangString(lang::kDeviceFoundMoreRecordings)));
        EXPECT_TRUE(bar().IsWindowEnabled());
    }
    // Within the cap nothing is said.
    Control({{"op", "fault"}, {"search_endless", false}});
    UncheckAll();
    Check(0, {0});
    const size_t boxes = g_boxes.size();
    Search();
    EXPECT_EQ(g_boxes.size(), boxes);
    EXPECT_EQ(win(0).Records().GetSize(), 3);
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

// A device deleted (or its channel rows rebuilt) while a search over several
// devices has results queued: its window is emptied and keeps nothing, the
// other devices' windows still get their records and the search ends.
TEST_F(RemotePlaybackTest, ReleasingOneDevicesChannelDuringASearchKeepsTheOthersResults) {
    // Window 2 is searched last: its release empties the window whose row the search's end looked at.
    struct Case {
        int released, kept;  // windows: 0 shows T0's channel 0, 2 shows T2's channel 2
    } cases[] = {{0, 2}, {2, 0}};
    CDlgPbRemoteToolbar& tools = page_.m_dlgRight.m_dlgVideoMng.m_dlgToolbar;
    for (const Case& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.released) + " released");
        UncheckAll();
        Check(0, {0});
        Check(2, {2});
        Control({{"op", "clear_log"}});
        bar().OnSearch();
        ASSERT_TRUE(bar().Searching());
        page_.SelectWindow(c.kept);  // the search selected the DevType 2 window
        // The thread's last post; nothing is pumped, so the results wait in the queue.
        MSG done;
        while (!::PeekMessageW(&done, bar().m_hWnd, WM_PB_SEARCH_DONE, WM_PB_SEARCH_DONE, PM_NOREMOVE))
            ASSERT_NE(::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000, QS_POSTMESSAGE), WAIT_TIMEOUT)
                << "the search did not end";
        ASSERT_FALSE(LogLines("DVR_FindFileClose(").empty());
        page_.ReleasePlaybackOfChannel(c.released == 0 ? Channel(0, 0) : Channel(2, 2));
        EXPECT_EQ(win(c.released).Device(), nullptr);
        ASSERT_TRUE(rig::PumpUntil([&] { return !bar().Searching(); }));
        rig::Pump();
        EXPECT_EQ(win(c.released).Device(), nullptr);
        EXPECT_EQ(win(c.released).Records().GetSize(), 0) << "the emptied window took a result";
        EXPECT_TRUE(Row(c.released).empty());
        EXPECT_EQ(win(c.kept).Device(), c.kept == 0 ? Server(0) : Server(2));
        EXPECT_GT(win(c.kept).Records().GetSize(), 0) << "the other device's records dropped";
        EXPECT_FALSE(Row(c.kept).empty());
        EXPECT_TRUE(bar().IsWindowEnabled());
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(tools.m_hWnd, IDC_PB_TB_PLAY))) << "the kept window's controls";
    }
}

// The search thread's pauses, counted; the one numbered g_gateAt sets g_searchReached and
// waits for g_searchGate.
HANDLE g_searchGate = nullptr;
HANDLE g_searchReached = nullptr;
std::atomic<int> g_searchPauses{0};
std::atomic<int> g_gateAt{0};
void GatedSearchPause(DWORD) {
    if (++g_searchPauses != g_gateAt) return;
    ::SetEvent(g_searchReached);
    ::WaitForSingleObject(g_searchGate, INFINITE);
}

// A device logged out while the search is still on it: its window keeps nothing of the
// answers, the other device's window keeps its results, and the end of the search looks
// at the live window, whichever of the two is searched last.
TEST_F(RemotePlaybackTest, ALogoutDuringASearchDropsThatDevicesAnswers) {
    struct Case {
        const char* name;
        int dropped, live;  // windows: T0's channel in `dropped`, T2's in `live`
        const char* marks;
    } cases[] = {{"T0 searched first, with two answers found", 0, 2, "17"}, {"T0 searched last", 2, 0, "16,17"}};
    g_searchGate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_searchReached = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct OpenGate {
        ~OpenGate() {
            ::SetEvent(g_searchGate);
            ::CloseHandle(g_searchGate);
            ::CloseHandle(g_searchReached);
        }
    } openGate;
    CDlgPbRemoteBar::s_pfnSleep = &GatedSearchPause;
    CDlgPbRemoteToolbar& tools = page_.m_dlgRight.m_dlgVideoMng.m_dlgToolbar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Server(0)->LoggedIn) {
            device_.LoginDevice(Server(0)->TreeItem);
            ASSERT_TRUE(rig::PumpUntil([&] { return Server(0)->LoggedIn == 1; }, 20000));
        }
        ::ResetEvent(g_searchGate);
        ::ResetEvent(g_searchReached);
        UncheckAll();
        // The pauses before T0's window: those of T2's window when it comes first.
        g_gateAt = 0;
        g_searchPauses = 0;
        if (c.live < c.dropped) {
            Check(2, {c.live});
            Search();
        }
        // After two of T0's answers when it has them (channel 0), else at its first pause.
        g_gateAt = g_searchPauses + (c.dropped == 0 ? 3 : 1);
        g_searchPauses = 0;
        Check(0, {c.dropped});
        Check(2, {c.live});
        bar().OnSearch();
        ASSERT_TRUE(bar().Searching());
        ASSERT_EQ(::WaitForSingleObject(g_searchReached, 20000), WAIT_OBJECT_0) << "the search did not reach T0";
        device_.LogoutDevice(Server(0)->TreeItem);
        ::SetEvent(g_searchGate);
        ASSERT_TRUE(rig::PumpUntil([&] { return !bar().Searching(); }, 20000));
        Settle();
        EXPECT_TRUE(Row(c.dropped).empty()) << Row(c.dropped)[0];
        EXPECT_EQ(win(c.dropped).Records().GetSize(), 0);
        EXPECT_EQ(Marks(), c.marks) << "the logged-out device's day marked";
        EXPECT_FALSE(Row(c.live).empty());
        EXPECT_GT(win(c.live).Records().GetSize(), 0);
        // The search selected the DevType 2 window; its controls are on.
        EXPECT_EQ(page_.SelectedIndex(), c.live);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(tools.m_hWnd, IDC_PB_TB_PLAY))) << "the live window's Play";
        page_.SelectWindow(c.dropped);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(tools.m_hWnd, IDC_PB_TB_PLAY))) << "Play for the logged-out device";
        page_.SelectWindow(c.live);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(tools.m_hWnd, IDC_PB_TB_PLAY)));
    }
}

TEST_F(RemotePlaybackTest, DevTypeZeroStartPauseResumeFrameSeekStop) {
    Check(0, {0});
    Search();
    Control({{"op", "clear_log"}});
    CDlgPbRemoteVideo& w = win(0);
    ASSERT_EQ(w.StartPlay(0, 9, 0, 0), 1);
    EXPECT_EQ(w.State(), CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(Channel(0, 0)->PlaybackIndex, 0);
    EXPECT_EQ(Channel(0, 0)->PlaybackHandle, w.Handle());
    // The OSD timer moves the time text and the row's play position.
    Control({{"op", "clock"}, {"advance_ms", 90000}});
    w.SendMessage(WM_TIMER, CDlgPbRemoteVideo::kOsdTimer);
    EXPECT_EQ(rig::Text(w.m_hWnd, IDC_PB_TIME), L"09:01:30");
    EXPECT_EQ(timeBar().m_pRows[0].m_nCursorOffset, timeBar().TimeToOffset(9, 1, 30));
    w.Pause();
    EXPECT_EQ(w.State(), CDlgPbRemoteVideo::kPaused);
    w.Resume();
    w.SingleFrame();
    EXPECT_EQ(w.SingleFrameOn(), 1);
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
    EXPECT_EQ(w.PlayTime(0), 10);
    EXPECT_EQ(w.PlayTime(1), 5);
    Shot(L"pb_remote_playing.png");
    Control({{"op", "clear_log"}});
    w.StopPlay();
    EXPECT_EQ(CallNames(),
              (std::vector<std::string>{"DVR_GetPlayBackPlayerIndex", "DVR_SetDecCallBack", "DVR_StopPlayBack"}));
    EXPECT_EQ(w.State(), CDlgPbRemoteVideo::kStopped);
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
    EXPECT_EQ(win(0).Handle(), win(2).Handle());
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
    EXPECT_EQ(win(2).FileIndex(), 1);
    EXPECT_EQ(LogLines("DVR_StopPlayBack(").size(), 1u);
    EXPECT_EQ(LogLines("DVR_PlayBackByTime_V40(").size(), 1u);
    EXPECT_EQ(win(2).State(), CDlgPbRemoteVideo::kPlaying);
    // Stopping either window stops both.
    Control({{"op", "clear_log"}});
    win(0).StopPlay();
    EXPECT_EQ(ControlCodes(), (std::vector<int>{8}));
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kStopped);
    EXPECT_EQ(win(2).State(), CDlgPbRemoteVideo::kStopped);
    EXPECT_EQ(Channel(1, 0)->PlaybackIndex, -1);
    // A seek into the third file restarts with index 2.
    ASSERT_EQ(win(2).StartPlay(0, 6, 0, 0), 1);
    timeBar().m_stClick = SYSTEMTIME{2026, 12, 0, 17, 7, 10, 0, 0};
    win(2).SendMessage(WM_TIMEBAR_CLICK);
    EXPECT_EQ(win(2).FileIndex(), 2);
    win(2).StopPlay();
    EXPECT_TRUE(LogLines("warning:").empty()) << LogLines("warning:")[0];
}

TEST_F(RemotePlaybackTest, DevTypeTwoStartsByAnswerAndLeavesOutRefusedChannels) {
    Check(2, {0, 2});
    Search();
    // Window 3 shows a channel whose right was taken after the search.
    win(3).SetChannelForTest(Server(2), Channel(2, 3));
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
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(win(2).State(), CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(win(3).State(), CDlgPbRemoteVideo::kStopped);
    EXPECT_EQ(win(0).Handle(), win(2).Handle());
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
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kStopped);
    EXPECT_EQ(win(2).State(), CDlgPbRemoteVideo::kStopped);
    EXPECT_TRUE(Playbacks().empty());
}

// A start awaiting its answer counts as playing: neither a search nor a file-type
// change may place the device again (for another day or type) under it.
TEST_F(RemotePlaybackTest, DevTypeTwoStartAwaitingItsAnswerRefusesASearch) {
    Check(2, {0});
    Search();
    Control({{"op", "hold"}});
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    bar().m_wndCalendar.SetSelectedDate({2026, 12, 16, 0, 0});
    Control({{"op", "clear_log"}});
    g_boxes.clear();
    bar().OnSearch();
    EXPECT_FALSE(bar().Searching());
    bar().m_cmbFileType.SetCurSel(3);
    rig::Command(bar().m_hWnd, IDC_PB_FILE_TYPE, CBN_SELCHANGE);
    EXPECT_FALSE(bar().Searching());
    EXPECT_EQ(bar().m_cmbFileType.GetCurSel(), 0);
    EXPECT_EQ(g_boxes.size(), 2u);
    for (const auto& box : g_boxes) EXPECT_EQ(box.text, std::wstring(GetLangString(lang::kStopAllPlaybackWindows)));
    EXPECT_TRUE(LogLines("DVR_FindFile(").empty());
    Control({{"op", "release"}});
    Settle();
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(win(0).PlayDay().day, 17) << "the day it was started for";
    EXPECT_FALSE(Row(0).empty());
    win(0).StopPlay();
    Settle();
    EXPECT_TRUE(Playbacks().empty());
}

// A start whose window was emptied (its channel released) and then taken by
// another device's search: the orphan's stop is logged once its answer comes.
TEST_F(RemotePlaybackTest, DevTypeTwoAnswerAfterTheWindowsWereEmptiedStopsTheOrphan) {
    int stops = 0;
    CountLoggedStops(&stops);
    Check(2, {0});
    Search();
    Control({{"op", "hold"}});
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    page_.ReleasePlaybackOfChannel(Channel(2, 0));
    EXPECT_EQ(win(0).Device(), nullptr);
    UncheckAll();
    Check(0, {0});  // another device's channel takes window 0
    Search();
    rig::Pump();
    stops = 0;
    Control({{"op", "release"}});
    Settle();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(win(0).Device(), Server(0));
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kStopped);
    EXPECT_TRUE(Playbacks().empty());
    EXPECT_FALSE(OpenEventHeld(&Server(2)->OpenEvent));
}

// A start the library refuses at once (the device's link is down) gets no answer:
// the device stays free for the next start, which plays once the link is back.
TEST_F(RemotePlaybackTest, DevTypeTwoStartRefusedAtOnceLeavesTheDeviceFree) {
    Check(2, {0});
    Search();
    Control({{"op", "reachable"}, {"name", "T2"}, {"value", false}});
    Control({{"op", "drop"}, {"name", "T2"}});
    ASSERT_TRUE(rig::PumpUntil([&] { return Server(2)->LoggedIn == 0; }, 10000));
    ASSERT_FALSE(Row(0).empty());
    const size_t boxes = g_boxes.size();
    EXPECT_EQ(win(0).StartPlay(0, 8, 0, 0), 0);
    EXPECT_FALSE(OpenEventHeld(&Server(2)->OpenEvent));
    ASSERT_EQ(g_boxes.size(), boxes + 1);
    EXPECT_EQ(g_boxes.back().text, std::wstring(GetLangString(lang::kPlaybackFailed)));
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kStopped);
    Control({{"op", "reachable"}, {"name", "T2"}, {"value", true}});
    ASSERT_TRUE(rig::PumpUntil([&] { return Server(2)->LoggedIn != 0; }, 20000));
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    Settle();
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(Playbacks().size(), 1u);
    win(0).StopPlay();
    Settle();
    EXPECT_TRUE(Playbacks().empty());
}

// A playback that reaches its end as the operator stops it: the library sends an
// end for its handle twice. One stop is logged, and the second end, handled while
// the next start is on its way, leaves that start's hold on the device alone.
TEST_F(RemotePlaybackTest, DevTypeTwoEndCrossingAStopIsTakenOnce) {
    int stops = 0;
    CountLoggedStops(&stops);
    // Takes the next end from the queue once the library has posted it, and handles it alone.
    auto handleOneEnd = [&] {
        MSG m{};
        for (int i = 0; i < 2000; ++i) {
            if (::PeekMessageW(&m, nullptr, WM_PLAYBACK_FAILED, WM_PLAYBACK_FAILED, PM_REMOVE)) {
                ::DispatchMessageW(&m);
                return LONG(m.wParam);
            }
            ::Sleep(5);
        }
        return LONG(0);
    };
    // The event log's rows only, the ends left queued.
    auto takeLogRows = [&] {
        for (MSG m{}; ::PeekMessageW(&m, events_.hwnd(), 0, 0, PM_REMOVE);) ::DispatchMessageW(&m);
    };
    Check(2, {0});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    Settle();
    ASSERT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
    const LONG first = win(0).Handle();
    Control({{"op", "clock"}, {"advance_ms", 31 * 60 * 1000}});
    MSG queued{};
    for (int i = 0; i < 2000 && !::PeekMessageW(&queued, nullptr, WM_PLAYBACK_FAILED, WM_PLAYBACK_FAILED, PM_NOREMOVE);
         ++i)
        ::Sleep(5);
    ASSERT_EQ(queued.message, UINT(WM_PLAYBACK_FAILED)) << "the end is queued";
    win(0).StopPlay();
    ASSERT_EQ(handleOneEnd(), first);
    takeLogRows();
    EXPECT_EQ(stops, 1);
    // The next start takes the device while the stop's own answer is still to come.
    Control({{"op", "hold"}});
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    ASSERT_TRUE(OpenEventHeld(&Server(2)->OpenEvent));
    ASSERT_EQ(handleOneEnd(), first);
    EXPECT_TRUE(OpenEventHeld(&Server(2)->OpenEvent)) << "the late end freed the device";
    EXPECT_EQ(win(0).StartPlay(0, 8, 0, 0), 0) << "a second start while the first is on its way";
    takeLogRows();
    EXPECT_EQ(stops, 1);
    Control({{"op", "release"}});
    Settle();
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(Playbacks().size(), 1u);
    win(0).StopPlay();
    Settle();
    EXPECT_TRUE(Playbacks().empty());
    EXPECT_EQ(stops, 2);
}

// A stop the library refuses (the handle no longer runs there) gets no answer
// either: the windows show stopped and the device takes the next start.
TEST_F(RemotePlaybackTest, DevTypeTwoStopRefusedAtOnceLeavesTheDeviceFree) {
    Check(2, {0});
    Search();
    win(0).SetHandleForTest(3999);  // a playback the library does not know
    win(0).SetStateForTest(CDlgPbRemoteVideo::kPlaying);
    win(0).StopPlay();
    EXPECT_FALSE(OpenEventHeld(&Server(2)->OpenEvent));
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kStopped);
    EXPECT_EQ(win(0).Handle(), -1);
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    Settle();
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
    win(0).StopPlay();
    Settle();
    EXPECT_TRUE(Playbacks().empty());
}

TEST_F(RemotePlaybackTest, DevTypeThreeWithoutAHandleFailsWith202) {
    Check(3, {0});
    Search();
    Control({{"op", "fault"}, {"playback", true}});
    Control({{"op", "clear_log"}});
    EXPECT_EQ(win(0).StartPlay(0, 8, 0, 0), 0);
    Control({{"op", "fault"}, {"playback", false}});
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes.back().text, std::wstring(GetLangString(lang::kPlaybackFailed)));
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kStopped);
    EXPECT_TRUE(ControlCodes().empty());
    // A start with a handle, then the stop: control 2 before the stop.
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    win(0).StopPlay();
    EXPECT_EQ(ControlCodes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kStopped);
}

// A logout leaves nothing that looks playable: every type's window shows its idle title over
// an empty row, and the tool bar's controls are off again as at set-up.
TEST_F(RemotePlaybackTest, LogoutOfEachTypeEmptiesTheRowTitleAndControls) {
    struct Case {
        int type, hour;
    } cases[] = {{0, 9}, {1, 6}, {2, 8}, {3, 8}};
    CDlgPbRemoteToolbar& tools = page_.m_dlgRight.m_dlgVideoMng.m_dlgToolbar;
    const int controls[] = {IDC_PB_TB_PLAY,  IDC_PB_TB_PAUSE,    IDC_PB_TB_STOP,
                            IDC_PB_TB_FRAME, IDC_PB_TB_DOWNLOAD, IDC_PB_TB_CAPTURE};
    for (const Case& c : cases) {
        SCOPED_TRACE("DevType " + std::to_string(c.type));
        ASSERT_NO_FATAL_FAILURE(PlayFirstWindow(c.type, c.hour));
        page_.SelectWindow(0);  // the playing window's set
        ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(tools.m_hWnd, IDC_PB_TB_STOP)));
        const int disabled = disabled_;
        device_.LogoutDevice(Server(c.type)->TreeItem);
        Settle();
        EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kStopped);
        EXPECT_TRUE(Playbacks().empty());
        EXPECT_TRUE(Row(0).empty());
        EXPECT_EQ(Title(0), L"Window 01");
        EXPECT_GT(disabled_, disabled);
        for (int id : controls) EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(tools.m_hWnd, id))) << id;
        Shot((L"pb_remote_logout_" + std::to_wstring(c.type) + L".png").c_str());
    }
}

TEST_F(RemotePlaybackTest, LogoutStopsAndARowRebuildEmptiesTheWindows) {
    Check(0, {0});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 9, 0, 0), 1);
    device_.LogoutDevice(Server(0)->TreeItem);
    Settle();
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kStopped);
    EXPECT_TRUE(Playbacks().empty());
    device_.Model().RemoveChannelRows(Server(0)->TreeItem);
    EXPECT_EQ(win(0).Channel(), nullptr);
    EXPECT_EQ(win(0).Records().GetSize(), 0);
    EXPECT_TRUE(Row(0).empty());
    EXPECT_EQ(Title(0), L"Window 01");
}

// A device closes the connection itself (a new world of the stand-in: 206 without a logout)
// while its channel plays back: the window shows stopped at once, as after a logout, and no
// call names the playback that ended with the connection, neither then nor on the window's
// timer or stop.
TEST_F(RemotePlaybackTest, APlaybackEndedWithItsConnectionIsNamedToTheLibraryNoMore) {
    struct Case {
        int type, hour;
    } cases[] = {{0, 9}, {1, 6}, {2, 8}, {3, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE("DevType " + std::to_string(c.type));
        if (!Server(c.type)->LoggedIn) {
            device_.LoginDevice(Server(c.type)->TreeItem);
            ASSERT_TRUE(rig::PumpUntil([&] {
                Settle();
                return Server(c.type)->LoggedIn != 0;
            }));
        }
        ASSERT_NO_FATAL_FAILURE(PlayFirstWindow(c.type, c.hour));
        const std::string named =
            "(" + std::to_string(Server(c.type)->Instance) + ", " + std::to_string(win(0).Handle()) + ",";
        Control({{"op", "clear_log"}});
        Control({{"op", "world"}, {"world", World()}});
        ASSERT_TRUE(rig::PumpUntil([&] {
            Settle();
            return !Server(c.type)->LoggedIn && !Server(c.type)->LoggingIn;
        }));
        EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kStopped);
        EXPECT_EQ(win(0).Handle(), -1);
        EXPECT_EQ(Channel(c.type, 0)->PlaybackHandle, -1);
        EXPECT_TRUE(Row(0).empty());
        EXPECT_TRUE(Playbacks().empty()) << "ended in the library with the connection";
        win(0).SendMessage(WM_TIMER, CDlgPbRemoteVideo::kOsdTimer);
        win(0).StopPlay();
        for (const std::string& line : LogLines("DVR_")) EXPECT_EQ(line.find(named), std::string::npos) << line;
        for (const std::string& line : LogLines("warning")) ADD_FAILURE() << line;
    }
}
}  // namespace
