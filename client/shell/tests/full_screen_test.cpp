// The frame's placement and its full-screen switch: the rectangles, the panes each page hides
// and brings back, and the screen after leaving full screen, live pictures drawn by the device
// library's own threads included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "main_frame_fixture.h"
#include "splash_wnd.h"

using namespace frametest;

namespace {

TEST(FramePlacement, CentresAtMost1024x768InTheWorkArea) {
    struct Case {
        const char* what;
        RECT monitor, work;
        int x, y;
        RECT expected;
    } cases[] = {
        {"large screen, no task bar", Rect(0, 0, 1280, 1024), Rect(0, 0, 1280, 1024), 0, 0, Rect(128, 128, 1152, 896)},
        {"task bar at the bottom loses its height", Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), 0, 0,
         Rect(448, 156, 1472, 884)},
        {"task bar at the top", Rect(0, 0, 1920, 1080), Rect(0, 40, 1920, 1080), 0, 40, Rect(448, 196, 1472, 924)},
        {"small work area is kept whole", Rect(0, 0, 800, 600), Rect(0, 0, 800, 600), 0, 0, Rect(0, 0, 800, 600)},
        {"exactly 1024 x 768 stays", Rect(0, 0, 1024, 768), Rect(0, 0, 1024, 768), 0, 0, Rect(0, 0, 1024, 768)},
        {"a default origin far left becomes 0", Rect(0, 0, 1280, 1024), Rect(0, 0, 1280, 1024), int(CW_USEDEFAULT),
         int(CW_USEDEFAULT), Rect(0, 0, 1024, 768)},
        {"a second monitor right of the primary", Rect(1920, 0, 3200, 1024), Rect(1920, 0, 3200, 1024), 1920, 0,
         Rect(2048, 128, 3072, 896)},
        {"a monitor left of and above the primary, task bar at its bottom", Rect(-1280, -200, 0, 824),
         Rect(-1280, -200, 0, 784), -1280, -200, Rect(-1152, -72, -128, 656)},
    };
    for (const Case& c : cases) {
        RECT r = CalcFramePlacement(c.monitor, c.work, c.x, c.y);
        EXPECT_TRUE(SameRect(r, c.expected)) << c.what << ": " << Show(r);
    }
}

TEST(FullScreen, RectCoversTheMonitorWithTwoPixelsToSpare) {
    struct Case {
        const char* what;
        RECT window, ref, monitor;
        RECT expected;
    } cases[] = {
        {"frame as its own reference", Rect(100, 80, 1124, 848), Rect(100, 80, 1124, 848), Rect(0, 0, 1920, 1080),
         Rect(-2, -2, 1922, 1082)},
        {"window around a reference keeps its offsets", Rect(90, 70, 1134, 858), Rect(100, 80, 1124, 848),
         Rect(0, 0, 1920, 1080), Rect(-12, -12, 1932, 1092)},
        {"window inside a reference would fall short: the screen", Rect(110, 90, 1114, 838), Rect(100, 80, 1124, 848),
         Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080)},
        {"a result smaller than the screen gives the screen", Rect(200, 200, 300, 300), Rect(0, 0, 1000, 1000),
         Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080)},
        {"frame on a second monitor", Rect(2000, 100, 3024, 868), Rect(2000, 100, 3024, 868), Rect(1920, 0, 3200, 1024),
         Rect(1918, -2, 3202, 1026)},
        {"window around a reference on a monitor left of and above the primary", Rect(-1000, -100, 0, 668),
         Rect(-990, -90, -10, 658), Rect(-1280, -200, 0, 824), Rect(-1292, -212, 12, 836)},
        {"falling short on a second monitor gives that monitor", Rect(2010, 110, 3014, 858), Rect(2000, 100, 3024, 868),
         Rect(1920, 0, 3200, 1024), Rect(1920, 0, 3200, 1024)},
    };
    for (const Case& c : cases) {
        RECT r = FullScreenState::CalcFullRect(c.window, c.ref, c.monitor);
        EXPECT_TRUE(SameRect(r, c.expected)) << c.what << ": " << Show(r);
    }
    RECT none = FullScreenState::CalcFullRect(HWND(nullptr), HWND(nullptr));
    EXPECT_TRUE(SameRect(none, Rect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN))));
}

TEST(FullScreen, EnterAndLeaveRestoreTheWindowOnce) {
    HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 100, 80, 400, 300, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(w, nullptr);
    FullScreenState fs;
    fs.Leave();  // normal: nothing happens
    fs.hWnd = fs.hRefWnd = w;
    fs.Enter();
    RECT r;
    GetWindowRect(w, &r);
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_TRUE(SameRect(r, Rect(-2, -2, cx + 2, cy + 2))) << Show(r);
    fs.Enter();  // a second time keeps the first kept rectangle
    fs.Leave();
    GetWindowRect(w, &r);
    EXPECT_TRUE(SameRect(r, Rect(100, 80, 500, 380))) << Show(r);
    EXPECT_FALSE(fs.IsFull());
    DestroyWindow(w);
}

TEST_F(MainFrameTest, FullScreenSwitchesHideTheStripAndRestoreTheFrame) {
    rig::Click(Bar().m_hWnd, IDC_BTN_RESTORE);
    rig::Pump();
    CRect before;
    frame_->GetWindowRect(&before);
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);

    struct Switch {
        const char* what;
        void (CMainFrame::*toggle)();
        int CMainFrame::*flag;
        CWnd* page;
    } switches[] = {
        {"preview", &CMainFrame::TogglePreviewFullScreen, &CMainFrame::m_bPreviewFullScreen, &frame_->m_dlgPreview},
        {"remote", &CMainFrame::ToggleRemotePlayFullScreen, &CMainFrame::m_bRemoteFullScreen, &frame_->m_dlgPbRemote},
        {"local", &CMainFrame::ToggleLocalPlayFullScreen, &CMainFrame::m_bLocalFullScreen, &frame_->m_dlgPbLocal},
    };
    for (const Switch& s : switches) {
        const int hidden = g_script.infoHidden;
        (frame_->*s.toggle)();
        rig::Pump();
        EXPECT_EQ(frame_->*s.flag, 1) << s.what;
        EXPECT_EQ(g_script.infoHidden, hidden + 1) << s.what;
        EXPECT_FALSE(frame_->m_wndBar.IsWindowVisible()) << s.what;
        CRect r;
        frame_->GetWindowRect(&r);
        EXPECT_EQ(r, CRect(-2, -2, cx + 2, cy + 2)) << s.what;
        CRect page, client;
        s.page->GetWindowRect(&page);
        frame_->GetClientRect(&client);
        frame_->ClientToScreen(&client);
        EXPECT_EQ(page, client) << s.what << ": the page covers the whole client area";

        (frame_->*s.toggle)();
        rig::Pump();
        EXPECT_EQ(frame_->*s.flag, 0) << s.what;
        EXPECT_TRUE(frame_->m_wndBar.IsWindowVisible()) << s.what;
        frame_->GetWindowRect(&r);
        EXPECT_EQ(r, before) << s.what;
        s.page->GetWindowRect(&page);
        EXPECT_EQ(page.top, before.top + 110) << s.what;
    }
}

// The playback pages' own full-screen buttons reach the frame's switches.
TEST_F(MainFrameTest, PlaybackPagesSwitchTheFrameToFullScreenAndBack) {
    const struct {
        const char* what;
        std::function<void()> toggle;
        int CMainFrame::*flag;
    } cases[] = {
        {"remote", [this] { frame_->m_dlgPbRemote.ToggleFullScreen(); }, &CMainFrame::m_bRemoteFullScreen},
        {"local", [this] { frame_->m_dlgPbLocal.ToggleFullScreen(); }, &CMainFrame::m_bLocalFullScreen},
    };
    for (const auto& c : cases) {
        c.toggle();
        rig::Pump();
        EXPECT_EQ(frame_->*c.flag, 1) << c.what;
        EXPECT_FALSE(frame_->m_wndBar.IsWindowVisible()) << c.what;
        c.toggle();
        rig::Pump();
        EXPECT_EQ(frame_->*c.flag, 0) << c.what;
        EXPECT_TRUE(frame_->m_wndBar.IsWindowVisible()) << c.what;
    }
}

// Pixels that differ visibly between two pictures of one size (all of them when the sizes
// differ): a colour channel off by more than 48, so a stretched skin picture painted in other
// pieces does not count.
int DifferentPixels(const rig::Image& a, const rig::Image& b) {
    if (a.width != b.width || a.height != b.height) return a.width * a.height;
    int n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF)) > 48) {
                ++n;
                break;
            }
    return n;
}

// Full screen hides the event lists; leaving it puts every window of the frame back where and
// as it was, lists included, and repaints them: the screen shows what it showed before.
TEST_F(MainFrameTest, LeavingPreviewFullScreenBringsBackTheWallAndListsAsTheyWere) {
    CDlgPreMngRight& right = frame_->m_dlgPreview.m_dlgRight;
    CDlgPreVideoMng& wall = right.m_dlgVideoMng;
    for (int lists : {1, 0}) {
        SCOPED_TRACE(lists ? "lists shown" : "lists hidden");
        if (right.EventListsShown() != lists) rig::Click(wall.m_dlgToolBar.m_hWnd, CDlgPreToolBar::IDC_EVENT_LIST);
        rig::Pump();
        const FrameState before = StateOf(*frame_);
        // Painted whole first: the picture to compare with is the page's own paint.
        for (CWnd* w : {static_cast<CWnd*>(frame_), static_cast<CWnd*>(&frame_->m_dlgPreview)})
            w->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        const rig::Image shotBefore = rig::CaptureSettled(hwnd_);
        const rig::Image paneBefore = rig::CaptureSettled(right.m_hWnd);

        frame_->TogglePreviewFullScreen();
        rig::Pump();
        EXPECT_TRUE(wall.FullScreen());
        EXPECT_FALSE(wall.m_dlgToolBar.IsWindowVisible());
        EXPECT_FALSE(frame_->m_dlgPreview.m_dlgLeft.IsWindowVisible());
        EXPECT_FALSE(right.m_dlgExcuteInfo.IsWindowVisible());
        EXPECT_EQ(right.EventListsShown(), 0);
        EXPECT_EQ(wall.m_dlgToolBar.m_btnEventList.m_bPressed, 1);
        EXPECT_EQ(wall.m_dlgToolBar.m_btnEventList.m_nFontWeight, 700);
        const rig::Image shotFull = rig::CaptureSettled(hwnd_);

        frame_->TogglePreviewFullScreen();
        rig::Pump();
        HideInfoPopUp();  // the switches hide the notice, which parks elsewhere
        EXPECT_EQ(Differences(StateOf(*frame_), before), "");
        const rig::Image shotAfter = rig::CaptureSettled(hwnd_);
        const rig::Image paneAfter = rig::CaptureSettled(right.m_hWnd);
        const std::wstring name = lists ? L"lists" : L"nolists";
        rig::SavePng(shotBefore, rig::ProgramDir() + L"fullscreen_" + name + L"_before.png");
        rig::SavePng(shotFull, rig::ProgramDir() + L"fullscreen_" + name + L"_full.png");
        rig::SavePng(shotAfter, rig::ProgramDir() + L"fullscreen_" + name + L"_after.png");
        EXPECT_EQ(DifferentPixels(paneBefore, paneAfter), 0) << "the wall and lists after full screen";
    }
    // The playback pages' switches put every window back too.
    for (void (CMainFrame::*toggle)() :
         {&CMainFrame::ToggleRemotePlayFullScreen, &CMainFrame::ToggleLocalPlayFullScreen}) {
        const FrameState before = StateOf(*frame_);
        (frame_->*toggle)();
        rig::Pump();
        (frame_->*toggle)();
        rig::Pump();
        HideInfoPopUp();
        EXPECT_EQ(Differences(StateOf(*frame_), before), "");
    }
}

// The pixels of a colour the test pattern of the stand-in's pictures has (its bars: red, green,
// blue, yellow, magenta, cyan) and the panes' greys, tan and icons have not.
int VividPixels(const rig::Image& shot) {
    int n = 0;
    for (unsigned p : shot.pixels) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        n += std::max({r, g, b}) - std::min({r, g, b}) > 140;
    }
    return n;
}

// The frames a player of the stand-in drew so far.
long long FramesDrawn(LONG player) {
    std::vector<char> reply(1 << 16);
    const std::string command = "{\"op\":\"player\",\"player\":" + std::to_string(player) + "}";
    DremlibSimControl(command.c_str(), reply.data(), LONG(reply.size()));
    const char* at = strstr(reply.data(), "\"frames_drawn\":");
    return at ? std::atoll(at + 15) : -1;
}

// Live channels on the wall, drawn by the device library's own threads into the full-screen
// windows: leaving full screen leaves no picture of them beside the wall, where the device tree's
// margins and the lower panels come back, nor at the end of the wall's tool bar.
TEST_F(MainFrameTest, LeavingFullScreenWithLiveChannelsLeavesNoOldPictureBesideTheWall) {
    CDlgPreVideoMng& wall = frame_->m_dlgPreview.m_dlgRight.m_dlgVideoMng;
    CWnd& left = frame_->m_dlgPreview.m_dlgLeft;
    rig::MessageSink sink;
    LONG loginId = 0;
    std::vector<LONG> players;
    sink.onMessage = [&](const rig::MessageSink::Message& m) {
        if (m.msg == WM_DEVICE_EVENT && m.wParam == DVR_EVENT_LOGIN_OK)
            loginId = reinterpret_cast<const DvrLoginBlock*>(m.lParam)->loginId;
        if (m.msg == WM_REALPLAY_RESULT) players.push_back(LONG(m.wParam));
    };
    // The demo world's DVR, its first four channels drawn into the wall's first windows.
    DvrLoginBlock block{};
    strcpy(block.address, "192.0.2.10");
    block.port = 8000;
    strcpy(block.userName, "admin");
    strcpy(block.password, "57395184");
    block.notifyWnd = sink.hwnd();
    const LONG instance = DVR_GetInstance(0);
    ASSERT_TRUE(DVR_Login(instance, &block));
    ASSERT_TRUE(rig::PumpUntil([&] { return loginId != 0; }));
    for (int i = 0; i < 4; ++i)
        DVR_RealPlay(instance, loginId, i, wall.Window(i)->VideoWindow(), sink.hwnd(), LONG(0x80000000), 0, 0);
    ASSERT_TRUE(rig::PumpUntil([&] { return players.size() == 4; }));
    for (LONG p : players) ASSERT_NE(p, -1);
    // Some frames drawn into each window after now.
    auto drawnOn = [&] {
        std::vector<long long> from;
        for (LONG p : players) from.push_back(FramesDrawn(p));
        return rig::PumpUntil([&] {
            for (size_t i = 0; i < players.size(); ++i)
                if (FramesDrawn(players[i]) < from[i] + 3) return false;
            return true;
        });
    };
    ASSERT_TRUE(drawnOn());
    // The pointer over a picture, away from the buttons whose look it changes.
    CRect video;
    ::GetWindowRect(wall.Window(0)->VideoWindow(), &video);
    ::SetCursorPos(video.CenterPoint().x, video.CenterPoint().y);
    rig::Pump();
    // Painted whole first: the picture to compare with is the page's own paint.
    frame_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ASSERT_EQ(VividPixels(rig::CaptureSettled(left.m_hWnd, 300)), 0) << "the tree's side holds no such colour";
    const rig::Image barBefore = rig::CaptureSettled(wall.m_dlgToolBar.m_hWnd, 300);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        frame_->TogglePreviewFullScreen();
        ASSERT_TRUE(drawnOn()) << "drawn at full screen";
        frame_->TogglePreviewFullScreen();
        ASSERT_TRUE(drawnOn()) << "drawn after";
        const rig::Image leftAfter = rig::CaptureSettled(left.m_hWnd, 300);
        rig::SavePng(rig::Capture(hwnd_, true), rig::ProgramDir() + L"fullscreen_live_after.png");
        EXPECT_EQ(VividPixels(leftAfter), 0) << "the tree's side after full screen";
        EXPECT_EQ(DifferentPixels(barBefore, rig::CaptureSettled(wall.m_dlgToolBar.m_hWnd, 300)), 0)
            << "the wall's tool bar after full screen";
    }
    for (LONG p : players) DVR_StopRealPlay(instance, p, loginId);
    DVR_Logout(instance, &block);
    EXPECT_TRUE(sink.WaitFor(WM_DEVICE_EVENT, 2));
    HideInfoPopUp();
}

}  // namespace
