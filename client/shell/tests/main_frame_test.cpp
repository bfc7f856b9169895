// The main frame, its tool bar, its hosts and the splash, driven as windows of this process
// with the client's dialogs replaced by answers of the test (full screen: full_screen_test.cpp).
#include "main_frame.h"

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client_languages.h"
#include "client_seams.h"
#include "dialogs.h"
#include "main_frame_fixture.h"
#include "map_dialogs.h"
#include "menu_look.h"
#include "model_fixture.h"
#include "pb_local_video.h"
#include "pb_remote_download.h"
#include "vistrel_app.h"
#include "winrig.h"

CVistrelApp theApp;

using namespace frametest;

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

// Messages the frame receives while the spy is set.
std::vector<UINT> g_frameMessages;
HWND g_spied = nullptr;
LRESULT CALLBACK Spy(int code, WPARAM w, LPARAM l) {
    auto* m = reinterpret_cast<CWPSTRUCT*>(l);
    if (code == HC_ACTION && m->hwnd == g_spied) g_frameMessages.push_back(m->message);
    return CallNextHookEx(nullptr, code, w, l);
}

TEST_F(MainFrameTest, CreationBuildsBarPagesAndPopUpsAndThePreviewOnce) {
    EXPECT_EQ(frame_->m_nCreateStage, 2);
    EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
    EXPECT_EQ(GetMenu(hwnd_), nullptr);
    CRect bar;
    frame_->m_wndBar.GetWindowRect(&bar);
    EXPECT_EQ(bar.Height(), 110);
    EXPECT_EQ(GetDlgCtrlID(frame_->m_wndBar.m_hWnd), 30000);
    CRect tool;
    Bar().GetWindowRect(&tool);
    EXPECT_EQ(tool.Height(), 110);
    CWnd* pages[4] = {&frame_->m_dlgPreview, &frame_->m_dlgPbRemote, &frame_->m_dlgPbLocal, &frame_->m_dlgMap};
    CRect client;
    frame_->GetClientRect(&client);
    frame_->ClientToScreen(&client);
    for (CWnd* p : pages) {
        ASSERT_NE(p->m_hWnd, nullptr);
        CRect r;
        p->GetWindowRect(&r);
        EXPECT_EQ(r.top, client.top + 110);
        EXPECT_EQ(r.Width(), client.Width());
    }
    EXPECT_TRUE(Visible(frame_->m_dlgPreview));
    EXPECT_FALSE(Visible(frame_->m_dlgPbRemote));
    HWND preview = frame_->m_dlgPreview.m_hWnd;
    frame_->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
    EXPECT_EQ(frame_->m_dlgPreview.m_hWnd, preview);  // created exactly once
    for (int i = 0; i < 16; ++i) {
        ASSERT_NE(frame_->m_pDlgMapVideo[i], nullptr);
        EXPECT_EQ(frame_->m_pDlgMapVideo[i]->m_nIndex, i);
    }
    EXPECT_NE(frame_->m_pDlgInfo, nullptr);
    EXPECT_TRUE(frame_->m_bFlicker);
    EXPECT_NE(frame_->m_hFlickerThread, nullptr);
}

TEST_F(MainFrameTest, FreeMapVideoIndexIsTheFirstIdlePopUp) {
    EXPECT_EQ(frame_->GetFreeMapVideoIndex(), 0);
    for (int i = 0; i < 5; ++i) frame_->m_pDlgMapVideo[i]->m_nPlayState = 1;
    frame_->m_pDlgMapVideo[2]->m_nPlayState = 0;
    EXPECT_EQ(frame_->GetFreeMapVideoIndex(), 2);
    for (auto* p : frame_->m_pDlgMapVideo) p->m_nPlayState = 3;
    EXPECT_EQ(frame_->GetFreeMapVideoIndex(), -1);
}

TEST_F(MainFrameTest, PageButtonsShowOnePageAndMoveTheCurrentLook) {
    CWnd* pages[4] = {&frame_->m_dlgPreview, &frame_->m_dlgPbRemote, &frame_->m_dlgPbLocal, &frame_->m_dlgMap};
    const int buttons[4] = {IDC_BTN_PREVIEW, IDC_BTN_REMOTEPLAY, IDC_BTN_LOCALPLAY, IDC_BTN_MAP};
    for (int page : {1, 2, 3, 0, 2, 1, 3}) {
        rig::Click(Bar().m_hWnd, buttons[page]);
        EXPECT_EQ(Bar().m_nCurPage, page);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(Visible(*pages[p]), p == page) << "page " << p << " after button of page " << page;
            EXPECT_EQ(Bar().PageButton(p)->m_bPressed, p == page ? 1 : 0);
            EXPECT_EQ(Bar().PageButton(p)->m_nFontWeight, p == page ? 700 : 400);
        }
    }
    // Leaving remote playback while a window holds a playback marks it paused; the
    // mark stays until the page is left again.
    CDlgPbRemoteVideoMng& area = frame_->m_dlgPbRemote.m_dlgRight.m_dlgVideoMng;
    area.m_wnd[3].SetHandleForTest(3999);
    rig::Click(Bar().m_hWnd, IDC_BTN_REMOTEPLAY);
    rig::Click(Bar().m_hWnd, IDC_BTN_PREVIEW);
    EXPECT_EQ(area.PausedOnHide(), 1);
    rig::Click(Bar().m_hWnd, IDC_BTN_REMOTEPLAY);
    EXPECT_EQ(area.PausedOnHide(), 1);
    // A click on the current page's button changes nothing.
    rig::Click(Bar().m_hWnd, IDC_BTN_REMOTEPLAY);
    EXPECT_TRUE(Visible(frame_->m_dlgPbRemote));
    area.m_wnd[3].SetHandleForTest(-1);
    rig::Click(Bar().m_hWnd, IDC_BTN_PREVIEW);
    rig::Click(Bar().m_hWnd, IDC_BTN_REMOTEPLAY);
    rig::Click(Bar().m_hWnd, IDC_BTN_PREVIEW);
    EXPECT_EQ(area.PausedOnHide(), 0) << "nothing holds a playback";
}

TEST_F(MainFrameTest, LeavingLocalPlaybackSwitchesItsSoundOffAndBackOn) {
    CMainPbLocalDlg& local = frame_->m_dlgPbLocal;
    rig::Click(Bar().m_hWnd, IDC_BTN_LOCALPLAY);
    local.SetSoundWanted(true);
    local.SetSoundOn(true);
    rig::Click(Bar().m_hWnd, IDC_BTN_PREVIEW);
    EXPECT_EQ(local.SoundOn(), 0);
    rig::Click(Bar().m_hWnd, IDC_BTN_LOCALPLAY);
    EXPECT_EQ(local.SoundOn(), 1);
    // Not wanted by the user: stays off when the page comes back.
    local.SetSoundWanted(false);
    rig::Click(Bar().m_hWnd, IDC_BTN_MAP);
    rig::Click(Bar().m_hWnd, IDC_BTN_LOCALPLAY);
    EXPECT_EQ(local.SoundOn(), 0);
}

TEST_F(MainFrameTest, LockedClientAnswersOnlyTheLockButtonUntilThePasswordMatches) {
    const int others[8] = {IDC_BTN_PREVIEW, IDC_BTN_REMOTEPLAY, IDC_BTN_LOCALPLAY, IDC_BTN_MAP,
                           IDC_BTN_SETUP,   IDC_BTN_MIN,        IDC_BTN_RESTORE,   IDC_BTN_CLOSE};
    auto enabled = [&](int id) { return IsWindowEnabled(rig::FindChild(Bar().m_hWnd, id)) != FALSE; };
    rig::Click(Bar().m_hWnd, IDC_BTN_LOCK);
    EXPECT_EQ(Bar().m_bLocked, 1);
    EXPECT_EQ(Bar().m_btnLock.m_bPressed, 1);
    for (int id : others) EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(IDC_BTN_LOCK));
    EXPECT_FALSE(frame_->m_dlgPreview.IsWindowEnabled());
    EXPECT_FALSE(frame_->m_dlgMap.IsWindowEnabled());

    g_script.loginAnswer = IDCANCEL;
    rig::Click(Bar().m_hWnd, IDC_BTN_LOCK);
    EXPECT_EQ(Bar().m_bLocked, 1);
    EXPECT_FALSE(enabled(IDC_BTN_PREVIEW));

    g_script.loginAnswer = IDOK;
    rig::Click(Bar().m_hWnd, IDC_BTN_LOCK);
    EXPECT_EQ(Bar().m_bLocked, 0);
    EXPECT_EQ(Bar().m_btnLock.m_bPressed, 0);
    for (int id : others) EXPECT_TRUE(enabled(id)) << id;
    EXPECT_TRUE(frame_->m_dlgPreview.IsWindowEnabled());
    EXPECT_EQ(g_script.loginModes, (std::vector<int>{1, 1}));
}

// Whether the user's clicks and keys reach a window: it and every window it sits in are enabled.
bool TakesInput(HWND w) {
    for (; w; w = ::GetParent(w)) {
        if (!::IsWindowEnabled(w)) return false;
        if (!(::GetWindowLongW(w, GWL_STYLE) & WS_CHILD)) return true;
    }
    return false;
}

// A dialog box run modally over a parent: the probe runs while the box holds its windows, then
// the box ends (before its message loop, so nothing else runs meanwhile).
class CProbeDlg : public CDialog {
public:
    CProbeDlg(CWnd* parent, std::function<void()> probe) : CDialog(IDD_QDMSGBOX, parent), m_probe(std::move(probe)) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_probe();
        EndDialog(IDOK);
        return TRUE;
    }

private:
    std::function<void()> m_probe;
};

// A dialog box of a page (a pop-up the frame owns: device properties, remote configuration, a
// plug-in) holds the whole main window while it runs, not the page alone: the tool bar's exit
// and lock buttons take no input until it ends.
TEST_F(MainFrameTest, ADialogBoxOfAPageHoldsTheMainWindowUntilItEnds) {
    struct Case {
        const char* name;
        CWnd* parent;
        CWnd* page;
    } cases[] = {
        {"live preview's device tree", &frame_->m_dlgPreview.m_dlgLeft.m_dlgDevice, &frame_->m_dlgPreview},
        {"remote playback's channel tree", &frame_->m_dlgPbRemote.m_dlgLeft.m_dlgDevice, &frame_->m_dlgPbRemote},
        {"local playback page", &frame_->m_dlgPbLocal, &frame_->m_dlgPbLocal},
    };
    for (const Case& c : cases) {
        bool frame = true, close = true, lock = true, page = true;
        CProbeDlg box(c.parent, [&] {
            frame = TakesInput(hwnd_);
            close = TakesInput(rig::FindChild(Bar().m_hWnd, IDC_BTN_CLOSE));
            lock = TakesInput(rig::FindChild(Bar().m_hWnd, IDC_BTN_LOCK));
            page = TakesInput(c.page->m_hWnd);
        });
        EXPECT_EQ(box.DoModal(), IDOK) << c.name;
        EXPECT_FALSE(frame) << c.name;
        EXPECT_FALSE(close) << c.name;
        EXPECT_FALSE(lock) << c.name;
        EXPECT_FALSE(page) << c.name;
        EXPECT_TRUE(TakesInput(rig::FindChild(Bar().m_hWnd, IDC_BTN_CLOSE))) << c.name << ": after";
        EXPECT_TRUE(TakesInput(c.page->m_hWnd)) << c.name << ": after";
    }
}

// A dialog started from the tool bar or the frame (local settings, the exit and unlock prompts)
// is owned by the frame and holds it; the pages and the pop-ups the frame owns take no input
// either until it ends, then get back what they had.
TEST_F(MainFrameTest, ADialogOfTheToolBarHoldsThePagesAndPopUpsUntilItEnds) {
    static std::function<void()> probe;
    probe = nullptr;
    void (*realSetup)(CWnd*) = ClientDialogs().runLocalSetup;
    ClientDialogs().runLocalSetup = [](CWnd*) {
        CProbeDlg box(nullptr, probe);  // as the local settings dialog: no parent
        box.DoModal();
    };
    struct Case {
        const char* name;
        std::function<void()> open;
    } cases[] = {
        {"local settings", [&] { rig::Click(Bar().m_hWnd, IDC_BTN_SETUP); }},
        {"exit prompt, cancelled",
         [&] {
             g_script.loginAnswer = IDCANCEL;
             frame_->SendMessage(WM_CLOSE);
         }},
        {"unlock prompt",
         [&] {
             rig::Click(Bar().m_hWnd, IDC_BTN_LOCK);
             frame_->m_pDlgInfo->EnableWindow(TRUE);  // came up after the lock
             g_script.loginAnswer = IDOK;
             rig::Click(Bar().m_hWnd, IDC_BTN_LOCK);
         }},
    };
    struct Window {
        const char* name;
        HWND hwnd;
    } windows[] = {
        {"live preview", frame_->m_dlgPreview.m_hWnd},
        {"remote playback", frame_->m_dlgPbRemote.m_hWnd},
        {"notice", frame_->m_pDlgInfo->m_hWnd},
        {"alarm video 3", frame_->m_pDlgMapVideo[3]->m_hWnd},
    };
    ::SetActiveWindow(hwnd_);  // a click on the tool bar
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        auto check = [&] {
            ++asked;
            EXPECT_FALSE(TakesInput(hwnd_));
            for (const Window& w : windows) EXPECT_FALSE(TakesInput(w.hwnd)) << w.name;
        };
        probe = check;
        g_script.whileAsked = [&] {
            // The login dialog has no parent either.
            CProbeDlg box(nullptr, check);
            box.DoModal();
        };
        c.open();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(::IsWindow(hwnd_));
        EXPECT_EQ(Bar().m_bLocked, 0);
        for (const Window& w : windows) EXPECT_TRUE(TakesInput(w.hwnd)) << w.name << ": after";
    }
    g_script.whileAsked = nullptr;
    ClientDialogs().runLocalSetup = realSetup;
}

// Lock and unlock give back only what the lock took: a page that a dialog box holds stays held
// through them until the box ends. The box holds the tool bar too, so an operator cannot lock
// then; the test clicks the button straight, to check unlock's own bookkeeping.
TEST_F(MainFrameTest, UnlockLeavesAPageADialogBoxHoldsDisabled) {
    int locked = 0, unlocked = 0;
    bool pageAfterLock = true, pageAfterUnlock = true;
    CProbeDlg box(&frame_->m_dlgPreview.m_dlgLeft.m_dlgDevice, [&] {
        rig::Click(Bar().m_hWnd, IDC_BTN_LOCK);
        locked = Bar().m_bLocked;
        pageAfterLock = frame_->m_dlgPreview.IsWindowEnabled() != FALSE;
        g_script.loginAnswer = IDOK;
        rig::Click(Bar().m_hWnd, IDC_BTN_LOCK);
        unlocked = !Bar().m_bLocked;
        pageAfterUnlock = frame_->m_dlgPreview.IsWindowEnabled() != FALSE;
    });
    box.DoModal();
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(unlocked, 1);
    EXPECT_FALSE(pageAfterLock);
    EXPECT_FALSE(pageAfterUnlock) << "the dialog box still runs";
    EXPECT_TRUE(frame_->m_dlgPreview.IsWindowEnabled());
    EXPECT_TRUE(TakesInput(rig::FindChild(Bar().m_hWnd, IDC_BTN_PREVIEW)));
}

// The lock holds the pop-ups of the frame and of its pages as well (the notice, the alarm
// video, the download list a page opened): none takes input until the unlock, which gives
// each back as it was.
TEST_F(MainFrameTest, LockHoldsThePopUpsOfTheFrameAndOfItsPages) {
    CDlgPbRemoteToolbar& tools = frame_->m_dlgPbRemote.m_dlgRight.m_dlgVideoMng.m_dlgToolbar;
    rig::Click(tools.m_hWnd, IDC_PB_TB_DOWNLOAD);
    CWnd* downloads = frame_->m_dlgPbRemote.DownloadDialog();
    ASSERT_TRUE(downloads && downloads->m_hWnd);
    struct PopUp {
        const char* name;
        HWND hwnd;
    } popUps[] = {
        {"download list", downloads->m_hWnd},
        {"notice", frame_->m_pDlgInfo->m_hWnd},
        {"alarm video 0", frame_->m_pDlgMapVideo[0]->m_hWnd},
        {"alarm video 15", frame_->m_pDlgMapVideo[15]->m_hWnd},
    };
    frame_->m_pDlgMapVideo[15]->EnableWindow(FALSE);  // held by something else before the lock
    rig::Click(Bar().m_hWnd, IDC_BTN_LOCK);
    for (const PopUp& p : popUps) EXPECT_FALSE(TakesInput(p.hwnd)) << p.name << " while locked";
    g_script.loginAnswer = IDOK;
    rig::Click(Bar().m_hWnd, IDC_BTN_LOCK);
    ASSERT_EQ(Bar().m_bLocked, 0);
    for (const PopUp& p : popUps)
        EXPECT_EQ(TakesInput(p.hwnd), p.hwnd != frame_->m_pDlgMapVideo[15]->m_hWnd) << p.name << " unlocked";
    frame_->m_pDlgMapVideo[15]->EnableWindow(TRUE);
    downloads->SendMessage(WM_CLOSE);
    rig::Pump();
    EXPECT_EQ(frame_->m_dlgPbRemote.DownloadDialog(), nullptr);
}

TEST_F(MainFrameTest, RestoreButtonSnapsTheFrameBackAndMaximisesItAgain) {
    rig::Click(Bar().m_hWnd, IDC_BTN_RESTORE);
    rig::Pump();
    EXPECT_EQ(Bar().m_bMaximized, 0);
    CRect r;
    frame_->GetWindowRect(&r);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT expected = CalcFramePlacement(Rect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)), work,
                                       work.left, work.top);
    EXPECT_TRUE(SameRect(r, expected)) << Show(r);
    EXPECT_LE(r.Width(), 1024);
    EXPECT_LE(r.Height(), 768);
    rig::Click(Bar().m_hWnd, IDC_BTN_RESTORE);
    rig::Pump();
    EXPECT_EQ(Bar().m_bMaximized, 1);
    EXPECT_TRUE(IsZoomed(hwnd_));
}

TEST_F(MainFrameTest, HoveringOverTheRestoredBarDoesNotStartACaptionDrag) {
    rig::Click(Bar().m_hWnd, IDC_BTN_RESTORE);
    rig::Pump();
    ASSERT_EQ(Bar().m_bMaximized, 0);
    CRect before;
    frame_->GetWindowRect(&before);
    g_frameMessages.clear();
    g_spied = hwnd_;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, Spy, nullptr, GetCurrentThreadId());
    CRect bar;
    Bar().GetWindowRect(&bar);
    for (int i = 0; i < 3; ++i) {
        LPARAM at = MAKELPARAM(bar.left + 400 + i, bar.top + 5);
        Bar().SendMessage(WM_NCHITTEST, 0, at);
        Bar().SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(400 + i, 5));
    }
    rig::Pump();
    UnhookWindowsHookEx(hook);
    g_spied = nullptr;
    for (UINT m : g_frameMessages) EXPECT_NE(m, UINT(WM_NCLBUTTONDOWN));
    CRect after;
    frame_->GetWindowRect(&after);
    EXPECT_EQ(after, before);
}

TEST_F(MainFrameTest, CancelledExitPasswordKeepsTheClientRunning) {
    g_script.loginAnswer = IDCANCEL;
    frame_->m_bGroupPoll = 1;
    frame_->SendMessage(WM_CLOSE);
    ASSERT_TRUE(IsWindow(hwnd_));
    EXPECT_EQ(frame_->m_bClosing, 0);
    EXPECT_EQ(frame_->m_bGroupPoll, 1);
    EXPECT_EQ(theApp.m_bExiting, 0);
    EXPECT_EQ(frame_->GetFreeMapVideoIndex(), 0);
    EXPECT_NE(frame_->m_pDlgInfo, nullptr);
    EXPECT_EQ(g_script.loginModes, std::vector<int>{2});
    frame_->m_bGroupPoll = 0;
}

TEST_F(MainFrameTest, ConfirmedExitLogsDevicesOutAndEndsInOrder) {
    _SERVER_INFO__* on = NewServerInfo();
    on->DevID = 901;
    on->LoggedIn = on->LoggingIn = 1;
    on->Instance = DVR_GetInstance(2);
    CTreeCtrl& tree = frame_->m_dlgPreview.m_dlgLeft.m_dlgDevice.m_treeDevice;
    on->TreeItem = tree.InsertItem(L"on");
    tree.SetItemData(on->TreeItem, DWORD_PTR(on));
    auto logouts = [] {
        std::vector<char> reply(1 << 20);
        DremlibSimControl("{\"op\":\"log\"}", reply.data(), LONG(reply.size()));
        int n = 0;
        for (const char* p = strstr(reply.data(), "\"DVR_Logout("); p; p = strstr(p + 1, "\"DVR_Logout(")) ++n;
        return n;
    };
    const int before = logouts();
    _SERVER_INFO__* off = NewServerInfo();
    off->DevID = 902;
    AddServerInfo(on);
    AddServerInfo(off);
    frame_->m_bGroupPoll = 1;
    frame_->m_nWallGroup = 7;
    frame_->m_dlgPbLocal.m_dlgVideo[5].SetStateForTest(1);
    HWND popup = frame_->m_pDlgMapVideo[0]->m_hWnd;
    g_script.loginAnswer = IDOK;
    // No database here: the logout's log line finds no area name.
    SetDbErrorSink([](const CString&) {});
    frame_->SendMessage(WM_CLOSE);
    SetDbErrorSink(nullptr);
    EXPECT_FALSE(IsWindow(hwnd_));
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(theApp.m_bExiting, 1);
    EXPECT_FALSE(theApp.m_bLibraryStillUsed) << "no download poller left: the library is cleaned up";
    EXPECT_EQ(logouts(), before + 1) << "the logged-in device only";
    EXPECT_EQ(RunningPollThreads(), 0);
    EXPECT_EQ(GetAlarmHost(), nullptr);
    EXPECT_EQ(g_script.loginModes, std::vector<int>{2});
    RemoveServerInfo(901);
    RemoveServerInfo(902);
}

// A frame over a fresh database (the polling threads query it).
class FrameHostTest : public ModelTest {
protected:
    void SetUp() override {
        CloseSharedFrame();  // one frame at a time
        ModelTest::SetUp();
        frame_ = OpenFrame();
        ASSERT_NE(frame_, nullptr);
        hwnd_ = frame_->m_hWnd;
    }
    void TearDown() override {
        CloseFrame(hwnd_);
        ModelTest::TearDown();
    }
    CMainFrame* frame_ = nullptr;
    HWND hwnd_ = nullptr;
};

// The frame hosts the alarm reactions, both polling threads and the trees'
// drop targets while it exists, and lets go of all of them when it goes.
TEST_F(FrameHostTest, AlarmsPollingAndDropsUntilTheFrameIsDestroyed) {
    EXPECT_EQ(GetAlarmHost(), static_cast<AlarmHost*>(frame_));
    EXPECT_EQ(frame_->m_hFrame, hwnd_);
    ITreeDropTargets* drops = GetTreeDropTargets();
    ASSERT_EQ(drops, &frame_->m_dropTargets);
    EXPECT_EQ(drops->GetPreviewWall(), GetPreviewWall());
    EXPECT_EQ(drops->GetPreviewDeviceDlg(), &frame_->m_dlgPreview.m_dlgLeft.m_dlgDevice);
    EXPECT_NE(drops->GetPollGroupDlg(), nullptr);
    rig::Click(frame_->m_dlgToolBar.m_hWnd, IDC_BTN_MAP);  // another page: no drops on the wall
    EXPECT_EQ(drops->GetPreviewWall(), nullptr);

    // Polling: the tool bar's start message starts the thread, the flag ends it.
    frame_->m_bGroupPoll = 1;
    frame_->PostMessage(WM_POLL_GROUP_START);
    EXPECT_TRUE(rig::PumpUntil([] { return RunningPollThreads() == 1; }, 3000));
    frame_->m_bGroupPoll = 0;
    EXPECT_TRUE(rig::PumpUntil([] { return RunningPollThreads() == 0; }, 3000));

    // An alarm's e-map pop-up work, queued by id, reaches pop-up 0.
    AddDevice(911, 1, 1);
    _CHANNEL_INFO__* channel = AddChannel(9110, 911, 0);
    channel->MapVideoIndex = -1;
    channel->MapVideoHandle = -1;
    // The device is not logged in: the library's answer is -1, which frees the pop-up again.
    FindServerInfo(911)->Instance = DVR_GetInstance(1);
    char reply[256];
    DremlibSimControl("{\"op\":\"hold\"}", reply, sizeof reply);
    CDlgMapVideo* popup = frame_->m_pDlgMapVideo[0];
    ASSERT_TRUE(QueueAlarmMapVideo(frame_, 9110, ALARM_MAP_VIDEO_START));
    EXPECT_TRUE(rig::PumpUntil([&] { return popup->m_nPlayState == 1; }, 3000));
    EXPECT_EQ(popup->m_pChannel, channel);
    DremlibSimControl("{\"op\":\"release\"}", reply, sizeof reply);
    EXPECT_TRUE(rig::PumpUntil([&] { return popup->m_nPlayState == 0 && popup->PendingStarts() == 0; }, 3000));
    EXPECT_EQ(popup->m_pChannel, nullptr);
    EXPECT_EQ(channel->MapVideoIndex, -1);
    EXPECT_EQ(channel->MapVideoHandle, -1);

    frame_->m_nWallGroup = 3;
    frame_->PostMessage(WM_POLL_PAGE_START, 3);
    EXPECT_TRUE(rig::PumpUntil([] { return RunningPollThreads() == 1; }, 3000));
    DestroyWindow(hwnd_);
    EXPECT_EQ(RunningPollThreads(), 0);
    EXPECT_EQ(GetAlarmHost(), nullptr);
    EXPECT_EQ(GetTreeDropTargets(), nullptr);
    EXPECT_TRUE(shown_.empty());
}

// The preview's polling requests, made through what the frame handed the page: each
// switch sets the frame's flag, and its thread runs while the flag stays.
TEST_F(FrameHostTest, ThePreviewPagesPollingRequestsDriveTheFramesThreads) {
    PreviewHost& host = frame_->PreviewPageHost();
    host.ToggleGroupPoll();
    EXPECT_TRUE(host.GroupPolling());
    EXPECT_EQ(frame_->m_bGroupPoll, 1);
    EXPECT_TRUE(rig::PumpUntil([] { return RunningPollThreads() == 1; }, 3000));
    host.ToggleGroupPoll();
    EXPECT_EQ(frame_->m_bGroupPoll, 0);
    EXPECT_TRUE(rig::PumpUntil([] { return RunningPollThreads() == 0; }, 3000));

    host.StartPollPage(3);
    EXPECT_EQ(host.WallGroup(), 3);
    EXPECT_EQ(frame_->m_nWallGroup, 3);
    EXPECT_TRUE(rig::PumpUntil([] { return RunningPollThreads() == 1; }, 3000));
    host.StopPollPage();
    EXPECT_EQ(frame_->m_nWallGroup, 0);
    EXPECT_TRUE(rig::PumpUntil([] { return RunningPollThreads() == 0; }, 3000));
    EXPECT_FALSE(host.Closing());
}

// A pop-up an alarm opened that still waits for the library's answer is given up by the
// device's logout and by the alarm's end, as one already showing is.
TEST_F(FrameHostTest, APopupWaitingForItsStartClosesAtLogoutAndAtTheAlarmsEnd) {
    _SERVER_INFO__* server = AddDevice(931, 1, 1, 0);
    server->Instance = DVR_GetInstance(1);
    _CHANNEL_INFO__* channel = AddChannel(9310, 931, 0);
    channel->MapVideoIndex = -1;
    channel->MapVideoHandle = -1;
    CDlgPreDevice& device = frame_->m_dlgPreview.m_dlgLeft.m_dlgDevice;
    server->TreeItem = device.m_treeDevice.InsertItem(L"Gate");
    device.m_treeDevice.SetItemData(server->TreeItem, DWORD_PTR(server));
    device.m_treeDevice.SetItemData(device.m_treeDevice.InsertItem(L"CH01", server->TreeItem), DWORD_PTR(channel));
    struct Case {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"logout", [&] { device.LogoutDevice(server->TreeItem); }},
        {"alarm end", [&] { OnAlarmMapVideoMessage(frame_, 9310, ALARM_MAP_VIDEO_STOP); }},
    };
    char reply[256];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DremlibSimControl("{\"op\":\"hold\"}", reply, sizeof reply);
        CDlgMapVideo* popup = frame_->m_pDlgMapVideo[0];
        OnAlarmMapVideoMessage(frame_, 9310, ALARM_MAP_VIDEO_START);
        ASSERT_EQ(popup->m_nPlayState, 1);
        ASSERT_EQ(channel->MapVideoIndex, 0);
        c.end();
        EXPECT_EQ(popup->m_nPlayState, 0);
        EXPECT_EQ(popup->m_pChannel, nullptr);
        EXPECT_EQ(channel->MapVideoIndex, -1);
        DremlibSimControl("{\"op\":\"release\"}", reply, sizeof reply);
        EXPECT_TRUE(rig::PumpUntil([&] { return popup->PendingStarts() == 0; }, 3000));
        EXPECT_EQ(channel->MapVideoHandle, -1);
    }
}

// What the screen shows, not what the z-order says: under Wine's virtual desktop focus
// on the frame or its controls raises the frame over its pages on screen.
TEST_F(MainFrameTest, PagesAndNoticeStayOnScreenAboveTheFrame) {
    auto* info = static_cast<CDlgInfo*>(frame_->m_pDlgInfo);
    ASSERT_NE(info, nullptr);
    CRect page;
    frame_->m_dlgPreview.m_dlgRight.GetWindowRect(&page);
    CRect client;
    frame_->GetClientRect(&client);
    frame_->ClientToScreen(&client);
    // Screen pixel at a point of the screen (within the frame's client area).
    auto pixel = [&](const rig::Image& shot, CPoint at) { return shot.At(at.x - client.left, at.y - client.top); };
    const CPoint inWall = page.TopLeft() + CPoint(50, 50);
    const unsigned wall = 0x000000u;  // the wall windows' black, not the frame's own background

    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"frame brought to the top", [&] { BringWindowToTop(hwnd_); }},
        {"frame made the foreground window", [&] { SetForegroundWindow(hwnd_); }},
        {"focus on the current page's tool-bar button", [&] { Bar().m_btnPreview.SetFocus(); }},
        {"focus on the tool bar", [&] { frame_->m_wndBar.SetFocus(); }},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(pixel(rig::CaptureSettled(hwnd_), inWall), wall) << s.what;
    }

    // A notice on screen stays there, above the page, while focus moves within the frame.
    info->ShowInfo(2, L"D:\\Video\\", L"");
    ASSERT_TRUE(rig::PumpUntil([&] { return !info->IsTimerRunning(vistrel::dialogs::InfoSlide::kSlideIn); }));
    CRect notice;
    info->GetWindowRect(&notice);
    const CPoint inNotice(notice.left + 4, notice.bottom - 6);
    ASSERT_TRUE(client.PtInRect(inNotice));
    for (const Step& s : steps) {
        s.act();
        const rig::Image shot = rig::CaptureSettled(hwnd_);
        EXPECT_EQ(pixel(shot, inNotice), 0x525252u) << s.what;
        EXPECT_EQ(pixel(shot, inWall), wall) << s.what;
    }
    info->HideInfo();
}

// The wall's and remote playback's capture and clip notices reach the frame's pop-up,
// and stop reaching it when the frame goes.
TEST_F(MainFrameTest, WallAndRemotePlaybackNoticesShowInTheInfoPopUp) {
    auto* info = static_cast<CDlgInfo*>(frame_->m_pDlgInfo);
    ASSERT_NE(info, nullptr);
    const std::function<void(int, const CString&, const CString&)> wall = [this](int kind, const CString& message,
                                                                                 const CString& path) {
        frame_->PreviewPageHost().ShowInfo(kind, message, path);
    };
    const std::function<void(int, const CString&, const CString&)> remote = [this](int kind, const CString& message,
                                                                                   const CString& path) {
        frame_->m_dlgPbRemote.ShowInfo(kind, message, path);
    };
    const std::function<void(int, const CString&, const CString&)> local = [this](int kind, const CString& message,
                                                                                  const CString& path) {
        frame_->m_dlgPbLocal.ShowInfo(kind, message, path);
    };
    struct Case {
        const char* what;
        const std::function<void(int, const CString&, const CString&)>& link;
        int kind;
    } cases[] = {{"wall capture", wall, 1},
                 {"wall recording", wall, 2},
                 {"remote capture", remote, 1},
                 {"remote clip", remote, 2},
                 {"local capture", local, 1}};
    for (const Case& c : cases) {
        info->HideInfo();
        ASSERT_TRUE(c.link) << c.what;
        c.link(c.kind, L"C:\\Notices\\", L"");
        EXPECT_EQ(info->GetKind(), c.kind) << c.what;
        EXPECT_EQ(rig::Text(info->m_hWnd), std::wstring(GetLangString(c.kind == 1 ? 227 : 228).GetString())) << c.what;
        EXPECT_TRUE(rig::PumpUntil([&] {
            CRect r;
            info->GetWindowRect(&r);
            return info->IsWindowVisible() && r.Height() > 0;
        })) << c.what;
    }
    info->HideInfo();
    CloseFrame(hwnd_);
}

// Every hook by which the pages and the frame reach each other is set once the frame
// stands, but those whose declaration marks them optional.
TEST_F(MainFrameTest, EveryHookOfTheLinksIsSetOnceTheFrameExists) {
    // A hook added to a link fails here until it is named below.
    static_assert(sizeof(ClientDialogHooks) == 9 * sizeof(void*), "name the new hook of ClientDialogHooks below");
    static_assert(sizeof(MapDialogHooks) == 7 * sizeof(void*), "name the new hook of MapDialogHooks below");

    const ClientDialogHooks& d = ClientDialogs();
    const MapDialogHooks& m = MapDialogs();
    const struct {
        const char* name;
        bool set;
    } hooks[] = {
        {"ClientDialogs().runLogin", d.runLogin != nullptr},
        {"ClientDialogs().runRegist", d.runRegist != nullptr},
        {"ClientDialogs().showLoginError", d.showLoginError != nullptr},
        {"ClientDialogs().showMessageBox", d.showMessageBox != nullptr},
        {"ClientDialogs().createInfo", d.createInfo != nullptr},
        {"ClientDialogs().hideInfo", d.hideInfo != nullptr},
        {"ClientDialogs().destroyInfo", d.destroyInfo != nullptr},
        {"ClientDialogs().runLocalSetup", d.runLocalSetup != nullptr},
        {"ClientDialogs().showInfo", d.showInfo != nullptr},
        {"MapDialogs().chooseColour", m.chooseColour != nullptr},
        {"MapDialogs().choosePicture", m.choosePicture != nullptr},
        {"MapDialogs().tickCount", m.tickCount != nullptr},
        {"MapDialogs().runHotArea", m.runHotArea != nullptr},
        {"MapDialogs().runHotPoint", m.runHotPoint != nullptr},
        {"MapDialogs().runAddMap", m.runAddMap != nullptr},
        {"MapDialogs().runRename", m.runRename != nullptr},
    };
    for (const auto& h : hooks) EXPECT_TRUE(h.set) << h.name;
}

// The frame made in each shipped language, with each page shown: a screenshot of the
// screen over the frame (its pages are pop-ups above it) and the text checks of the frame's
// tool bar and of the page shown.
class MainFrameLanguages : public ::testing::TestWithParam<rig::ShotLanguage> {
protected:
    void SetUp() override {
        CloseSharedFrame();                                   // one frame at a time
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the language file is read through MSXML
        clientlang::LoadLanguage(GetParam());
        frame_ = OpenFrame();
        ASSERT_NE(frame_, nullptr);
        hwnd_ = frame_->m_hWnd;
    }
    void TearDown() override {
        CloseFrame(hwnd_);
        theApp.m_arrLangStrings.Clear();
        theApp.m_nLanguage = 0;
        ::CoUninitialize();
    }
    CMainFrame* frame_ = nullptr;
    HWND hwnd_ = nullptr;
};

TEST_P(MainFrameLanguages, EachPage) {
    CWnd* pages[4] = {&frame_->m_dlgPreview, &frame_->m_dlgPbRemote, &frame_->m_dlgPbLocal, &frame_->m_dlgMap};
    const int buttons[4] = {IDC_BTN_PREVIEW, IDC_BTN_REMOTEPLAY, IDC_BTN_LOCALPLAY, IDC_BTN_MAP};
    const wchar_t* shots[4] = {L"main-preview", L"main-remote-playback", L"main-local-playback", L"main-emap"};
    const rig::TextCheck check = clientlang::KeptTexts();
    for (int page = 0; page < 4; ++page) {
        rig::Click(frame_->m_dlgToolBar.m_hWnd, buttons[page]);
        ASSERT_TRUE(pages[page]->IsWindowVisible()) << page;
        ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        ::RedrawWindow(pages[page]->m_hWnd, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        for (const std::wstring& p : rig::ShotAndCheck(hwnd_, shots[page], GetParam(), check))
            ADD_FAILURE() << CW2A(p.c_str(), CP_UTF8);
        rig::TextCheck pageCheck = check;
        pageCheck.chinese = GetParam().chinese;
        for (const std::wstring& p : rig::CheckTexts(pages[page]->m_hWnd, pageCheck))
            ADD_FAILURE() << CW2A(shots[page]) << " page: " << CW2A(p.c_str(), CP_UTF8);
    }
}

// The live preview's event lists: the right-click menu of each.
TEST_P(MainFrameLanguages, EventListMenus) {
    rig::Click(frame_->m_dlgToolBar.m_hWnd, IDC_BTN_PREVIEW);
    CDlgPreExcuteInfo& lists = frame_->m_dlgPreview.m_dlgRight.m_dlgExcuteInfo;
    const struct {
        int list;
        const wchar_t* shot;
    } menus[] = {{IDC_EVENT_ALARM_LIST, L"event-list-alarm-menu"}, {IDC_EVENT_OPERATION_LIST, L"event-list-menu"}};
    for (const auto& m : menus) {
        NMHDR click{lists.GetDlgItem(m.list)->m_hWnd, UINT_PTR(m.list), UINT(NM_RCLICK)};
        clientlang::LookMenuOf([&] { lists.SendMessage(WM_NOTIFY, click.idFrom, LPARAM(&click)); }, m.shot, GetParam(),
                               clientlang::KeptTexts());
    }
}

INSTANTIATE_TEST_SUITE_P(Each, MainFrameLanguages, ::testing::ValuesIn(clientlang::kLanguages), clientlang::ParamName);

TEST(Splash, ShownOnlyWhenEnabledAndHiddenByAKeyThatIsUsedUp) {
    CSplashWnd::s_bEnabled = 0;
    CSplashWnd::ShowSplashScreen(nullptr);
    EXPECT_EQ(CSplashWnd::s_pInstance, nullptr);

    CSplashWnd::s_bEnabled = 1;
    CSplashWnd::ShowSplashScreen(nullptr);
    ASSERT_NE(CSplashWnd::s_pInstance, nullptr);
    HWND splash = CSplashWnd::s_pInstance->m_hWnd;
    EXPECT_TRUE(IsWindow(splash));
    MSG key = {splash, WM_KEYDOWN, VK_SPACE, 0, 0, {}};
    EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(&key));
    EXPECT_FALSE(IsWindow(splash));
    EXPECT_EQ(CSplashWnd::s_pInstance, nullptr);
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(&key));  // no splash: passed on

    // The timer hides it without a key.
    CSplashWnd::ShowSplashScreen(nullptr);
    ASSERT_NE(CSplashWnd::s_pInstance, nullptr);
    EXPECT_TRUE(rig::PumpUntil([] { return CSplashWnd::s_pInstance == nullptr; }, 5000));
    CSplashWnd::s_bEnabled = 0;
}

}  // namespace

namespace {

TEST(AppMessages, WheelTurnsGoToTheWindowUnderThePointer) {
    // Topmost and in front: windows of other processes on the shared desktop may lie at the point.
    // SS_NOTIFY: the pointer's search stops at it rather than looking through to what lies behind.
    HWND top = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE | SS_NOTIFY, 50, 50, 300, 100,
                               nullptr, nullptr, nullptr, nullptr);
    HWND focused =
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 140, 100, top, nullptr, nullptr, nullptr);
    HWND under =
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 150, 0, 140, 100, top, nullptr, nullptr, nullptr);
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    BringWindowToTop(top);
    rig::Pump();
    ASSERT_TRUE(SetCursorPos(50 + 200, 50 + 50));
    // The pointer's move can read back late: the wheel goes where the pointer is read to be.
    ASSERT_TRUE(rig::PumpUntil(
        [] {
            POINT p;
            return GetCursorPos(&p) && p.x == 50 + 200 && p.y == 50 + 50;
        },
        2000));
    ASSERT_EQ(WindowFromPoint(POINT{50 + 200, 50 + 50}), under);
    // A window that takes no input (disabled, or in a disabled window: a lock or a modal
    // dialog holds it) gets no wheel turns; they stay addressed as they were.
    struct Case {
        const char* name;
        HWND disabled;
        HWND expected;
    } cases[] = {
        {"enabled", nullptr, under},
        {"window under the pointer disabled: the search ends at its parent", under, top},
        {"its top-level window disabled", top, focused},
    };
    for (const Case& c : cases) {
        if (c.disabled) EnableWindow(c.disabled, FALSE);
        HWND found = WindowFromPoint(POINT{50 + 200, 50 + 50});
        EXPECT_TRUE(found == under || found == top) << c.name << ": the search ended at another window";
        for (UINT message : {UINT(WM_MOUSEWHEEL), UINT(WM_MOUSEHWHEEL)}) {
            MSG msg = {focused, message, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(250, 100), 0, {}};
            theApp.PreTranslateMessage(&msg);
            EXPECT_EQ(msg.hwnd, c.expected) << c.name << ", message " << message;
        }
        if (c.disabled) EnableWindow(c.disabled, TRUE);
    }
    MSG key = {focused, WM_KEYDOWN, 'A', 0, 0, {}};
    theApp.PreTranslateMessage(&key);
    EXPECT_EQ(key.hwnd, focused);
    DestroyWindow(top);
}

}  // namespace
