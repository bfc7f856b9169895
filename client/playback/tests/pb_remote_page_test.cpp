// The remote-playback page against the Dremlib stand-in: split modes, paging,
// enlargement, the page switch, sound, the tool bar's sets, the window menu,
// capture, the overlay and the zoom drag.
#include "lang_ids.h"
#include "pb_remote_fixture.h"
#include "vistrel/held_clock.h"
#include "vistrel/helper_env.h"

using namespace pbtest;

namespace {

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
        page_.freeSpaceMB = [] { return 1e6f; };  // the test machine's disk aside
    }
    void TearDown() override {
        ClientDialogs().showMessageBox = saveBox_;
        page_.freeSpaceMB = nullptr;
        RemotePlaybackTest::TearDown();
    }
    CDlgPbRemoteVideoMng& area() { return page_.m_dlgRight.m_dlgVideoMng; }
    CDlgPbRemoteToolbar& toolbar() { return area().m_dlgToolbar; }
    void Click(CWnd& parent, int id) {
        parent.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(parent.GetDlgItem(id)->m_hWnd));
    }
    // The one running playback drew a picture: its window has one to take.
    bool PictureDrawn() {
        return rig::PumpUntil(
            [&] {
                const json p = Playbacks();
                return p.size() == 1 && p[0].value("frames_drawn", 0) > 0;
            },
            5000);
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
        for (CPngButton* b : {&t.m_btnPlay, &t.m_btnPause, &t.m_btnStop, &t.m_btnFrame, &t.m_btnZoom, &t.m_btnDownload,
                              &t.m_btnCapture, &t.m_btnClip})
            s += b->IsWindowEnabled() ? '1' : '0';
        return s;
    }
    // A window shown as playing a channel with a handle the library does not know.
    void Pretend(int i, int t, int ch, LONG handle) {
        CDlgPbRemoteVideo& w = win(i);
        w.SetChannelForTest(Server(t), Channel(t, ch));
        w.SetHandleForTest(handle);
        w.SetStateForTest(CDlgPbRemoteVideo::kPlaying);
    }
    void Unpretend(int i) {
        CDlgPbRemoteVideo& w = win(i);
        w.SetHandleForTest(-1);
        w.SetStateForTest(CDlgPbRemoteVideo::kStopped);
        w.SetSoundOnForTest(false);
        w.SetChannelForTest(nullptr, nullptr);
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
        while (area().CurrentPage() < vistrel::pbcore::LastPage(from)) area().NextPage();
        Click(area().m_dlgSplit, ids[k]);
        EXPECT_EQ(area().SplitCount(), counts[k]);
        EXPECT_EQ(area().CurrentPage(), 0);
        EXPECT_EQ(Shown(), Slots(0, counts[k])) << counts[k];
    }
    // The count already shown keeps the page.
    Click(area().m_dlgSplit, 1513);
    area().NextPage();
    area().NextPage();
    Click(area().m_dlgSplit, 1513);
    EXPECT_EQ(area().CurrentPage(), 2);
    EXPECT_EQ(Shown(), (std::vector<int>{8, 9, 10, 11}));
    // 16 per page has no next page; the local bar answers its own ids only.
    Click(area().m_dlgSplit, 1519);
    area().NextPage();
    EXPECT_EQ(area().CurrentPage(), 0);
}

// A long channel name stays on the title's one line, cut with an ellipsis at the end of the
// title's room, which ends before the bit rate in a small window too.
TEST_F(RemotePlaybackPageTest, ALongChannelNameIsCutAtTheEndOfTheTitle) {
    page_.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);  // on screen
    for (int split : {1509, 1519}) {  // one window, sixteen
        Click(area().m_dlgSplit, split);
        rig::Pump();
        Pretend(0, 0, 0, 4242);
        CDlgPbRemoteVideo& w = win(0);
        _CHANNEL_INFO__* ch = Channel(0, 0);
        const std::wstring saved = ch->ChName;
        CRect title, rate;
        w.m_stcTitle.GetWindowRect(&title);
        w.m_stcBitRate.GetWindowRect(&rate);
        EXPECT_LE(title.right, rate.left);
        w.m_stcTitle.SetWindowText(L"");
        const rig::Image bare = rig::CaptureSettled(w.m_stcTitle.m_hWnd);
        const std::wstring names[] = {L"Changer-" + std::wstring(118, L'x'), std::wstring(60, L'\x901A')};
        for (const std::wstring& name : names) {
            wcsncpy(ch->ChName, name.c_str(), 127);
            w.UpdateTitle();
            const std::wstring drawn = w.m_stcTitle.DrawnText().GetString();
            ASSERT_GT(drawn.size(), 3u);
            EXPECT_EQ(drawn.substr(drawn.size() - 3), L"...");
            const auto ink = rig::ChangedColumns(bare, rig::CaptureSettled(w.m_stcTitle.m_hWnd));
            EXPECT_GE(ink.second, title.Width() - 16) << "the text reaches the end of its room";
        }
        if (split == 1519) Shot(L"pb_remote_long_title.png");
        wcscpy(ch->ChName, saved.c_str());
        Unpretend(0);
        w.SetIdleTitle();
    }
}

TEST_F(RemotePlaybackPageTest, EnlargementSurvivesAResizeAndIsLeftFirst) {
    Click(area().m_dlgSplit, 1513);
    area().NextPage();
    area().SelectWindow(5);
    win(5).ToggleEnlarge();
    EXPECT_EQ(area().Enlarged(), 1);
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
    EXPECT_EQ(area().Enlarged(), 0);
    EXPECT_EQ(area().CurrentPage(), 1);
    EXPECT_EQ(Shown(), (std::vector<int>{4, 5, 6, 7}));
    // A page step from the menu leaves the enlargement only.
    win(5).ToggleEnlarge();
    win(5).SendMessage(WM_COMMAND, 30078);
    EXPECT_EQ(area().Enlarged(), 0);
    EXPECT_EQ(area().CurrentPage(), 1);
    win(5).SendMessage(WM_COMMAND, 30078);
    EXPECT_EQ(area().CurrentPage(), 2);
    win(5).SendMessage(WM_COMMAND, 30077);
    EXPECT_EQ(area().CurrentPage(), 1);
}

// Leaving the page pauses every window that plays; showing it again resumes
// those only, never a playback the operator had paused (nor one it shares with
// such a window).
TEST_F(RemotePlaybackPageTest, LeavingThePagePausesThePlayingWindowsAndResumesThoseOnly) {
    constexpr int kPlaying = CDlgPbRemoteVideo::kPlaying, kPaused = CDlgPbRemoteVideo::kPaused;
    struct Start {
        int window, hour;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::vector<int>>> channels;  // device, channels
        std::vector<Start> starts;
        bool operatorPaused;  // window 0 paused before the page is left
        std::vector<int> hideCodes, showCodes;
        int window0, window2;  // their states once the page shows again
    } cases[] = {
        // DevType 0 pauses with 3 and resumes with 4, DevType 1 pauses with 7 and resumes with 3.
        {"two devices playing", {{0, {0}}, {1, {2}}}, {{0, 9}, {2, 6}}, false, {3, 7}, {4, 3}, kPlaying, kPlaying},
        {"one of them paused by the operator",
         {{0, {0}}, {1, {2}}},
         {{0, 9}, {2, 6}},
         true,
         {7},
         {3},
         kPaused,
         kPlaying},
        {"one playback of two windows, one paused by the operator",
         {{1, {0, 2}}},
         {{2, 6}},
         true,
         {7},
         {},
         kPaused,
         kPaused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UncheckAll();
        for (const auto& [device, channels] : c.channels) Check(device, channels);
        Search();
        for (const Start& s : c.starts) ASSERT_EQ(win(s.window).StartPlay(0, s.hour, 0, 0), 1);
        ASSERT_EQ(win(0).State(), kPlaying);
        ASSERT_EQ(win(2).State(), kPlaying);
        if (c.operatorPaused) win(0).Pause();
        Control({{"op", "clear_log"}});
        area().PauseOnHide();
        EXPECT_EQ(ControlCodes(), c.hideCodes);
        EXPECT_EQ(win(0).State(), kPaused);
        EXPECT_EQ(win(2).State(), kPaused);
        Control({{"op", "clear_log"}});
        area().ResumeOnShow();
        EXPECT_EQ(ControlCodes(), c.showCodes);
        EXPECT_EQ(win(0).State(), c.window0);
        EXPECT_EQ(win(2).State(), c.window2);
        EXPECT_EQ(area().PausedOnHide(), 1);
        win(0).StopPlay();
        win(2).StopPlay();
    }
    Control({{"op", "clear_log"}});
    area().PauseOnHide();
    area().ResumeOnShow();
    EXPECT_TRUE(ControlCodes().empty()) << "nothing holds a handle";
}

// A DevType 2 start answered after the page was left: the window it marks is
// paused without sound, and plays with sound again once the page shows.
TEST_F(RemotePlaybackPageTest, ADevTypeTwoStartAnsweredAfterLeavingThePageWaitsForThePage) {
    Check(2, {0});
    Search();
    area().SelectWindow(0);
    Click(toolbar(), IDC_PB_TB_SOUND);
    ASSERT_EQ(page_.SoundOn(), 1);
    Control({{"op", "hold"}});
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    area().PauseOnHide();
    Control({{"op", "release"}});
    Settle();
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kPaused);
    EXPECT_EQ(win(0).SoundOn(), 0);
    area().ResumeOnShow();
    EXPECT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(win(0).SoundOn(), 1);
    Click(toolbar(), IDC_PB_TB_SOUND);
    win(0).StopPlay();
    Settle();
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
    EXPECT_EQ(page_.SoundOn(), 1);
    EXPECT_EQ(win(0).SoundOn(), 1) << "DevType 0: the flag only";
    EXPECT_TRUE(LogLines("Audio").empty());
    toolbar().m_sldVolume.SetPos(55);
    toolbar().SendMessage(WM_SLIDER_MOVED, IDC_PB_TB_VOLUME, 55);
    EXPECT_TRUE(LogLines("DVR_SetPlayVolume_s(").empty()) << "no volume for DevType 0";
    area().SelectWindow(2);
    EXPECT_EQ(win(0).SoundOn(), 0);
    EXPECT_EQ(win(2).SoundOn(), 1);
    const std::string h = std::to_string(win(2).Handle());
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
            if (p["playback"] == win(2).Handle()) return p.value(key, -5);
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
    EXPECT_EQ(win(0).SoundOn(), 0);
    EXPECT_EQ(page_.SoundOn(), 0);
    win(0).StopPlay();
    win(2).StopPlay();
}

// A DevType 2 playback that ends by itself ends the window's sound with it, so
// the next start plays with sound again.
TEST_F(RemotePlaybackPageTest, DevTypeTwoPlaybackThatEndsByItselfEndsItsSound) {
    Check(2, {0});
    Search();
    area().SelectWindow(0);
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    Settle();
    ASSERT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
    Click(toolbar(), IDC_PB_TB_SOUND);
    ASSERT_EQ(win(0).SoundOn(), 1);
    Control({{"op", "clock"}, {"advance_ms", 31 * 60 * 1000}});
    ASSERT_TRUE(rig::PumpUntil([&] { return win(0).State() == CDlgPbRemoteVideo::kStopped; }, 10000));
    Settle();
    EXPECT_EQ(win(0).SoundOn(), 0);
    Control({{"op", "clear_log"}});
    ASSERT_EQ(win(0).StartPlay(0, 8, 0, 0), 1);
    Settle();
    ASSERT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(win(0).SoundOn(), 1);
    EXPECT_EQ(LogLines("DVR_StartPlayAudio(").size(), 1u);
    Click(toolbar(), IDC_PB_TB_SOUND);
    win(0).StopPlay();
    Settle();
}

TEST_F(RemotePlaybackPageTest, ToolBarSetsFollowTheButtons) {
    Check(1, {2});
    Search();
    area().SelectWindow(2);
    EXPECT_EQ(Enabled(), "10000100") << "stopped set";
    Click(toolbar(), IDC_PB_TB_PLAY);
    ASSERT_EQ(win(2).State(), CDlgPbRemoteVideo::kPlaying);
    Control({{"op", "clear_log"}});
    Click(toolbar(), IDC_PB_TB_FRAME);
    EXPECT_EQ(Enabled(), "10111011") << "paused set";
    // Play leaves single-frame mode with DevType 1's play code, not its pause code.
    Click(toolbar(), IDC_PB_TB_PLAY);
    EXPECT_EQ(ControlCodes(), (std::vector<int>{6, 3}));
    EXPECT_EQ(win(2).SingleFrameOn(), 0);
    EXPECT_EQ(Enabled(), "01101011") << "playing set";
    Click(toolbar(), IDC_PB_TB_PAUSE);
    Click(toolbar(), IDC_PB_TB_PLAY);
    EXPECT_EQ(ControlCodes(), (std::vector<int>{6, 3, 7, 3}));
    // Download while a window plays is refused.
    Click(toolbar(), IDC_PB_TB_DOWNLOAD);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kStopAllPlaybackWindows).GetString());
    Click(toolbar(), IDC_PB_TB_STOP);
    EXPECT_EQ(win(2).State(), CDlgPbRemoteVideo::kStopped);
    EXPECT_EQ(Enabled(), "10000100");
    Click(toolbar(), IDC_PB_TB_DOWNLOAD);
    EXPECT_EQ(Enabled(), "00000100") << "downloading set: the download button as it was";
    EXPECT_EQ(toolbar().m_btnDownload.m_bPressed, 1);
    // A pause a DevType 2 device refuses still shows the paused set.
    Pretend(1, 2, 1, 9999);
    area().SelectWindow(1);
    EXPECT_EQ(Enabled(), "01101011");
    Click(toolbar(), IDC_PB_TB_PAUSE);
    EXPECT_EQ(win(1).State(), CDlgPbRemoteVideo::kPlaying);
    EXPECT_EQ(Enabled(), "10111011");
    Unpretend(1);
}

// Play on the selected window gives the tool bar the playing set, whatever the device type
// (DevType 1 plays every window of its device and selects the last of them).
TEST_F(RemotePlaybackPageTest, APlayOfEveryDeviceTypeShowsThePlayingSet) {
    struct Case {
        const char* name;
        int type;
        std::vector<int> channels;
        const char* stopped;  // the set before: the DevType 2 user may not download
    } const cases[] = {{"DevType 0", 0, {0}, "10000100"},
                       {"DevType 1, two channels", 1, {0, 1}, "10000100"},
                       {"DevType 2", 2, {0}, "10000000"},
                       {"DevType 3", 3, {0}, "10000100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UncheckAll();
        Check(c.type, c.channels);
        Search();
        area().SelectWindow(0);
        ASSERT_EQ(Enabled(), c.stopped) << "stopped set";
        Click(toolbar(), IDC_PB_TB_PLAY);
        const int windows = int(c.channels.size());
        auto all = [&](int state) {
            for (int i = 0; i < windows; ++i)
                if (win(i).State() != state) return false;
            return true;
        };
        ASSERT_TRUE(rig::PumpUntil([&] { return all(CDlgPbRemoteVideo::kPlaying); }, 10000));
        EXPECT_EQ(Enabled(), "01101011") << "playing set";
        Click(toolbar(), IDC_PB_TB_STOP);
        ASSERT_TRUE(rig::PumpUntil([&] { return all(CDlgPbRemoteVideo::kStopped) && Playbacks().empty(); }, 10000));
    }
}

TEST_F(RemotePlaybackPageTest, MenuCommandsAndClipRefusals) {
    Check(0, {0});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 9, 0, 0), 1);
    int toggles = 0;
    frame_.toggleFullScreen = [&] { ++toggles; };
    win(0).SendMessage(WM_COMMAND, 30032);
    EXPECT_EQ(toggles, 1);
    win(0).SendMessage(WM_COMMAND, 30038);
    EXPECT_EQ(win(0).ShowingBitRate(), 1);
    // The bit rate of the last second's frames, in whole KiB per second.
    ASSERT_TRUE(rig::PumpUntil([&] { return Playbacks()[0].value("frames_drawn", 0) > 0; }, 5000));
    Control({{"op", "clear_log"}});
    win(0).SendMessage(WM_TIMER, CDlgPbRemoteVideo::kBitRateTimer);
    ASSERT_EQ(LogLines("DVR_GetpPlaybackBitRate(").size(), 1u);
    const std::string call = LogLines("DVR_GetpPlaybackBitRate(")[0];
    const uint64_t bits = std::stoull(call.substr(call.find(" = ") + 3));
    EXPECT_GT(bits, 0u) << call;
    EXPECT_EQ(rig::Text(win(0).m_hWnd, IDC_PB_BIT_RATE),
              std::wstring(CA2W(vistrel::pbcore::BitRateText(bits).c_str())));
    win(0).SendMessage(WM_COMMAND, 30039);
    EXPECT_EQ(win(0).ShowingBitRate(), 0);
    EXPECT_EQ(rig::Text(win(0).m_hWnd, IDC_PB_BIT_RATE), L"");
    // A DevType 0 clip has no name: refused before any call.
    Control({{"op", "clear_log"}});
    win(0).SendMessage(WM_COMMAND, 30029);
    EXPECT_TRUE(LogLines("DVR_SaveRealData(").empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kFailedStartRecording).GetString());
    EXPECT_EQ(Channel(0, 0)->RemoteClipping, 0);
    // The disk guard comes first.
    page_.freeSpaceMB = [] { return 1.0f; };
    win(0).StartClip();
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1].text, GetLangString(lang::kNotEnoughFreeDiskDownloadClipRefused).GetString());
    EXPECT_EQ(g_boxes[1].caption, GetLangString(lang::kWarning).GetString());
    page_.freeSpaceMB = [] { return 1e6f; };
    win(0).StopPlay();
    // Right 13 is not granted to the DevType 2 user.
    Pretend(1, 2, 1, 9999);
    g_refusals = 0;
    win(1).StartClip();
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[2].text, GetLangString(lang::kNoPermission).GetString());
    rig::Pump();
    EXPECT_EQ(g_refusals, 1);
    // A capture the library does not make shows 746.
    win(1).CapturePicture();
    ASSERT_EQ(g_boxes.size(), 4u);
    EXPECT_EQ(g_boxes[3].text, GetLangString(lang::kCaptureFailedRemotePlayback).GetString());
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

TEST_F(RemotePlaybackPageTest, CaptureWritesThePictureBelowRemotePlayback) {
    theApp.m_strCapturePath = std::wstring(dir_.GetString()) + L"cap";
    std::vector<std::pair<int, std::wstring>> infos;
    frame_.showInfo = [&](int kind, const CString& message, const CString& path) {
        infos.push_back({kind, message.GetString()});
        infos.push_back({kind, path.GetString()});
    };
    Check(0, {0});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 9, 0, 0), 1);
    ASSERT_TRUE(PictureDrawn()) << "a picture to take";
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
    ASSERT_EQ(win(0).State(), CDlgPbRemoteVideo::kPlaying);
    ASSERT_TRUE(PictureDrawn()) << "a picture to take";
    Control({{"op", "fault"}, {"picture", true}});
    infos.clear();
    win(0).CapturePicture();
    Control({{"op", "fault"}, {"picture", false}});
    EXPECT_TRUE(infos.empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kCaptureFailedRemotePlayback).GetString());
    win(0).CapturePicture();
    EXPECT_EQ(infos.size(), 2u) << "a whole picture of type 2 is taken";
    win(0).StopPlay();
    Settle();
    frame_.showInfo = nullptr;
}

// Two pictures taken within one second keep apart: the second gets the next second's name.
TEST_F(RemotePlaybackPageTest, TwoCapturesInOneSecondKeepBothPictures) {
    vistrel_test::HeldClock clock;
    theApp.m_strCapturePath = std::wstring(dir_.GetString()) + L"cap2";
    std::vector<std::wstring> paths;
    frame_.showInfo = [&](int, const CString&, const CString& path) { paths.push_back(path.GetString()); };
    Check(0, {0});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 9, 0, 0), 1);
    ASSERT_TRUE(PictureDrawn()) << "a picture to take";
    win(0).CapturePicture();
    win(0).CapturePicture();
    ASSERT_TRUE(g_boxes.empty()) << CW2A(g_boxes[0].text.c_str());
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_NE(paths[0], paths[1]);
    for (const std::wstring& p : paths)
        EXPECT_NE(::GetFileAttributesW(p.c_str()), INVALID_FILE_ATTRIBUTES) << CW2A(p.c_str());
    win(0).StopPlay();
    Settle();
    frame_.showInfo = nullptr;
}

// Red pixels of a 704 x 576 picture after the overlay drew on it, as a box.
TEST_F(RemotePlaybackPageTest, OverlayDrawsTheRecordingMarkAndTheRubberBand) {
    const rig::Canvas picture(704, 576);
    const HDC dc = picture.dc();
    auto redBox = [&] {
        ::GdiFlush();
        const unsigned* px = picture.pixels();
        RECT box{704, 576, -1, -1};
        for (int y = 0; y < 576; ++y)
            for (int x = 0; x < 704; ++x)
                if (px[y * 704 + x] == 0xFF0000) {
                    box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x), box.bottom = std::max<LONG>(box.bottom, y);
                }
        picture.Clear();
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
    area().SetZoomModeForTest(1);
    win(1).SetDragForTest({10, 20}, {110, 70}, {352, 288}, true);
    DrawPlaybackOverlay(dc, 704, 576, &win(1));
    r = redBox();
    EXPECT_NEAR(r.left, 20, 1);
    EXPECT_NEAR(r.top, 40, 1);
    EXPECT_NEAR(r.right, 219, 2);
    EXPECT_NEAR(r.bottom, 139, 2);
    // An empty video area draws no band.
    win(1).SetDragForTest({10, 20}, {110, 70}, {0, 288}, true);
    DrawPlaybackOverlay(dc, 704, 576, &win(1));
    EXPECT_EQ(redBox().right, -1);
    win(1).SetDragForTest({10, 20}, {110, 70}, {0, 288}, false);
    area().SetZoomModeForTest(0);
    Unpretend(1);
}

// A drag in zoom mode sends the region; a click without movement sends nothing.
TEST_F(RemotePlaybackPageTest, ZoomDragSendsTheRegionAClickNothing) {
    Check(0, {0});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 9, 0, 0), 1);
    Click(toolbar(), IDC_PB_TB_ZOOM);
    ASSERT_EQ(area().ZoomMode(), 1);
    Control({{"op", "clear_log"}});
    win(0).SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 54));
    win(0).SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 54));
    EXPECT_TRUE(LogLines("DVR_SetDisplayRegion(").empty());
    auto saveTick = CDlgPbRemoteVideo::s_pfnTickCount;
    CDlgPbRemoteVideo::s_pfnTickCount = [] { return g_fakeTick += 25; };
    win(0).SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(140, 114));
    win(0).SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(80, 80));
    EXPECT_EQ(win(0).ButtonDown(), 1);
    EXPECT_EQ(win(0).DragMoved(), 1);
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
    EXPECT_EQ(win(0).RegionZoomed(), 0) << "DevType 0 offers no restore";
    Click(toolbar(), IDC_PB_TB_ZOOM);
    win(0).StopPlay();
}

// A zoom drag ends when another window takes the mouse (a dialog, a task switch) or when its
// playback stops before the button-up: the overlay draws no band over the next stream, the
// window keeps no capture and a late button-up sends no region. A whole drag still zooms.
TEST_F(RemotePlaybackPageTest, AZoomDragCutShortEndsWithoutBandOrCapture) {
    Check(0, {0});
    Search();
    ASSERT_EQ(win(0).StartPlay(0, 9, 0, 0), 1);
    Click(toolbar(), IDC_PB_TB_ZOOM);
    ASSERT_EQ(area().ZoomMode(), 1);
    // The fake clock and the mouse go back whatever fails below.
    struct Restore {
        decltype(CDlgPbRemoteVideo::s_pfnTickCount) tick = CDlgPbRemoteVideo::s_pfnTickCount;
        HWND window;
        ~Restore() {
            CDlgPbRemoteVideo::s_pfnTickCount = tick;
            if (::GetCapture() == window) ::ReleaseCapture();
        }
    } restore{CDlgPbRemoteVideo::s_pfnTickCount, win(0).m_hWnd};
    CDlgPbRemoteVideo::s_pfnTickCount = [] { return g_fakeTick += 25; };
    auto begin = [&] {
        win(0).SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(140, 114));
        win(0).SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(80, 80));
        return win(0).DragMoved() == 1 && ::GetCapture() == win(0).m_hWnd;
    };
    Control({{"op", "clear_log"}});
    ASSERT_TRUE(begin());
    host_.SetCapture();  // another window takes the mouse before the button goes up
    ::ReleaseCapture();
    EXPECT_EQ(win(0).DragMoved(), 0) << "the overlay would keep drawing the band";
    EXPECT_EQ(win(0).ButtonDown(), 0);
    win(0).SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 54));
    EXPECT_TRUE(LogLines("DVR_SetDisplayRegion(").empty());
    ASSERT_TRUE(begin());
    win(0).SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 54));
    EXPECT_EQ(LogLines("DVR_SetDisplayRegion(").size(), 1u);
    EXPECT_EQ(win(0).DragMoved(), 0);
    // The playback stops during the drag: the drag ends with it (a next file of the window
    // shows no band), and a late button-up zooms nothing.
    ASSERT_TRUE(begin());
    win(0).StopPlay();
    ASSERT_TRUE(rig::PumpUntil([&] { return win(0).State() == CDlgPbRemoteVideo::kStopped; }));
    EXPECT_NE(::GetCapture(), win(0).m_hWnd) << "the stopped window keeps the mouse";
    EXPECT_EQ(win(0).DragMoved(), 0) << "the next stream would show the band";
    win(0).SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 54));
    EXPECT_NE(::GetCapture(), win(0).m_hWnd) << "the window keeps the mouse of the whole desktop";
    EXPECT_EQ(win(0).DragMoved(), 0) << "the next stream would show the band";
    EXPECT_EQ(win(0).ButtonDown(), 0);
    EXPECT_EQ(LogLines("DVR_SetDisplayRegion(").size(), 1u);
    Click(toolbar(), IDC_PB_TB_ZOOM);
}

}  // namespace
