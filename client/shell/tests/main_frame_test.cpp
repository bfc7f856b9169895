// The main frame, its tool bar, the splash and the full-screen switch, driven as
// windows of this process with the client's dialogs replaced by answers of the test.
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
#include "model_fixture.h"
#include "map_dialogs.h"
#include "menu_look.h"
#include "pb_local_video.h"
#include "pb_remote_download.h"
#include "vistrel_app.h"
#include "winrig.h"

CVistrelApp theApp;

namespace {

// What the replaced dialogs answer and what they were asked.
struct DialogScript {
    INT_PTR loginAnswer = IDOK;
    std::vector<int> loginModes;
    int infoHidden = 0;
    std::function<void()> whileAsked;  // run while the login dialog would be up
};
DialogScript g_script;
void (*g_realHideInfo)(CWnd*) = nullptr;

INT_PTR ScriptedLogin(int mode, CString* user, int* language) {
    g_script.loginModes.push_back(mode);
    if (g_script.whileAsked) g_script.whileAsked();
    *user = L"admin";
    *language = 0;
    return g_script.loginAnswer;
}

void CloseSharedFrame();

class FrameEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token_, &input, nullptr);
        theApp.SetAppDirectory(CString(rig::ProgramDir().c_str()));
        theApp.m_strVersionInfo = L"V1.0.0 build 20261214";
        DVR_Init("", "", "", "");
        ClientDialogs().runLogin = ScriptedLogin;
        // The real information pop-up: its style and z-order decide what stays on screen.
        g_realHideInfo = ClientDialogs().hideInfo;
        ClientDialogs().hideInfo = [](CWnd* info) {
            ++g_script.infoHidden;
            g_realHideInfo(info);
        };
    }
    void TearDown() override {
        CloseSharedFrame();
        DVR_Cleanup();
        Gdiplus::GdiplusShutdown(token_);
    }

private:
    ULONG_PTR token_ = 0;
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

RECT Rect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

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
        {"frame on a second monitor", Rect(2000, 100, 3024, 868), Rect(2000, 100, 3024, 868),
         Rect(1920, 0, 3200, 1024), Rect(1918, -2, 3202, 1026)},
        {"window around a reference on a monitor left of and above the primary", Rect(-1000, -100, 0, 668),
         Rect(-990, -90, -10, 658), Rect(-1280, -200, 0, 824), Rect(-1292, -212, 12, 836)},
        {"falling short on a second monitor gives that monitor", Rect(2010, 110, 3014, 858),
         Rect(2000, 100, 3024, 868), Rect(1920, 0, 3200, 1024), Rect(1920, 0, 3200, 1024)},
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

// Messages the frame receives while the spy is set.
std::vector<UINT> g_frameMessages;
HWND g_spied = nullptr;
LRESULT CALLBACK Spy(int code, WPARAM w, LPARAM l) {
    auto* m = reinterpret_cast<CWPSTRUCT*>(l);
    if (code == HC_ACTION && m->hwnd == g_spied) g_frameMessages.push_back(m->message);
    return CallNextHookEx(nullptr, code, w, l);
}

// The main window as the program makes it, maximised, with its preview page.
CMainFrame* OpenFrame() {
    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(128, WS_OVERLAPPEDWINDOW)) return nullptr;
    theApp.m_pMainWnd = frame;
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    rig::PumpUntil([&] { return frame->m_nCreateStage == 2; });
    rig::Pump();
    return frame;
}

void CloseFrame(HWND hwnd) {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    theApp.m_pMainWnd = nullptr;
    theApp.m_bExiting = 0;
    rig::Pump();
}

// What a test may change on the frame, by name: each of its windows (children and the pop-ups
// it owns, tool tips aside) with its visibility, enabled state and place, and its switches.
using FrameState = std::map<std::string, long>;

BOOL CALLBACK AddWindow(HWND w, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
    return TRUE;
}

BOOL CALLBACK AddOwned(HWND w, LPARAM list) {
    auto* windows = reinterpret_cast<std::vector<HWND>*>(list);
    if (::GetWindow(w, GW_OWNER) == windows->front() && rig::ClassOf(w) != TOOLTIPS_CLASSW) {
        windows->push_back(w);
        ::EnumChildWindows(w, AddWindow, list);
    }
    return TRUE;
}

FrameState StateOf(CMainFrame& f) {
    FrameState s;
    CMainToolBarDlg& bar = f.m_dlgToolBar;
    s["zoomed"] = IsZoomed(f.m_hWnd);
    s["page"] = bar.m_nCurPage;
    s["locked"] = bar.m_bLocked;
    s["maximised"] = bar.m_bMaximized;
    s["lock button"] = bar.m_btnLock.m_bPressed;
    for (int p = 0; p < 4; ++p) {
        s["page button " + std::to_string(p)] = bar.PageButton(p)->m_bPressed;
        s["page button weight " + std::to_string(p)] = bar.PageButton(p)->m_nFontWeight;
    }
    s["full screen"] = f.m_FullScreen.IsFull();
    s["preview full screen"] = f.m_bPreviewFullScreen;
    s["remote full screen"] = f.m_bRemoteFullScreen;
    s["local full screen"] = f.m_bLocalFullScreen;
    s["group poll"] = f.m_bGroupPoll;
    s["wall group"] = f.m_nWallGroup;
    s["closing"] = f.m_bClosing;
    s["exiting"] = theApp.m_bExiting;
    for (int i = 0; i < 16; ++i) {
        s["map pop-up state " + std::to_string(i)] = f.m_pDlgMapVideo[i] ? f.m_pDlgMapVideo[i]->m_nPlayState : -9;
        s["map pop-up channel " + std::to_string(i)] = f.m_pDlgMapVideo[i] && f.m_pDlgMapVideo[i]->m_pChannel;
    }
    CDlgPreMngRight& right = f.m_dlgPreview.m_dlgRight;
    s["event lists"] = right.EventListsShown();
    s["event list button"] = right.m_dlgVideoMng.m_dlgToolBar.m_btnEventList.m_bPressed;
    s["wall full screen"] = right.m_dlgVideoMng.FullScreen();
    s["local sound"] = f.m_dlgPbLocal.SoundOn();
    s["local sound wanted"] = f.m_dlgPbLocal.SoundWanted();
    CDlgPbRemoteVideoMng& remote = f.m_dlgPbRemote.m_dlgRight.m_dlgVideoMng;
    s["remote paused on hide"] = remote.PausedOnHide();
    for (int i = 0; i < CDlgPbRemoteVideoMng::kWindows; ++i)
        s["remote playback " + std::to_string(i)] = remote.m_wnd[i].Handle();
    std::vector<HWND> windows = {f.m_hWnd};
    ::EnumChildWindows(f.m_hWnd, AddWindow, LPARAM(&windows));
    ::EnumThreadWindows(::GetCurrentThreadId(), AddOwned, LPARAM(&windows));
    for (HWND w : windows) {
        const std::wstring cls = rig::ClassOf(w);
        const std::string at = " of window " + std::to_string(uintptr_t(w)) + " (" +
                               std::string(cls.begin(), cls.end()) + " " + std::to_string(::GetDlgCtrlID(w)) + ", in " +
                               std::to_string(::GetDlgCtrlID(::GetParent(w))) + ")";
        const LONG style = ::GetWindowLongW(w, GWL_STYLE);
        RECT r;
        ::GetWindowRect(w, &r);
        s["shown" + at] = (style & WS_VISIBLE) != 0;
        s["disabled" + at] = (style & WS_DISABLED) != 0;
        s["left" + at] = r.left;
        s["top" + at] = r.top;
        s["right" + at] = r.right;
        s["bottom" + at] = r.bottom;
    }
    return s;
}

// The names of what differs between two states; empty when they match.
std::string Differences(const FrameState& now, const FrameState& made) {
    std::string changed;
    for (const auto& v : now) {
        auto m = made.find(v.first);
        if (m == made.end())
            changed += "new " + v.first + "; ";
        else if (m->second != v.second)
            changed += v.first + "; ";
    }
    for (const auto& m : made)
        if (!now.count(m.first)) changed += "gone " + m.first + "; ";
    return changed;
}

// The frame made once and shared by the tests that leave it standing, and its state as made.
// A test that destroys it, or leaves it other than as made, has the next one make a new frame.
CMainFrame* g_shared = nullptr;
FrameState g_made;

void CloseSharedFrame() {
    if (!g_shared) return;
    CloseFrame(g_shared->m_hWnd);
    g_shared = nullptr;
}

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_script = DialogScript();
        if (g_shared) {
            const std::string changed = Differences(StateOf(*g_shared), g_made);
            EXPECT_EQ(changed, "") << "the frame as an earlier test left it";
            if (!changed.empty()) CloseSharedFrame();
        }
        if (!g_shared) {
            g_shared = OpenFrame();
            ASSERT_NE(g_shared, nullptr);
            g_made = StateOf(*g_shared);
        }
        frame_ = g_shared;
        hwnd_ = frame_->m_hWnd;
    }
    void TearDown() override {
        if (!frame_ || !IsWindow(hwnd_)) {  // ended by the test
            CloseFrame(hwnd_);
            g_shared = nullptr;
            return;
        }
        SetBack();
        const std::string changed = Differences(StateOf(*frame_), g_made);
        EXPECT_EQ(changed, "") << "the next test shares the frame";
        if (!changed.empty()) CloseSharedFrame();
    }
    // What the tests change, set back as the user would: the notice hidden, full screen left,
    // the client unlocked and maximised, the wall's event lists shown, the preview page current;
    // the map pop-ups' states the tests set are set back to idle.
    void SetBack() {
        HideInfoPopUp();
        if (frame_->m_bPreviewFullScreen) frame_->TogglePreviewFullScreen();
        if (frame_->m_bRemoteFullScreen) frame_->ToggleRemotePlayFullScreen();
        if (frame_->m_bLocalFullScreen) frame_->ToggleLocalPlayFullScreen();
        rig::Pump();
        if (Bar().m_bLocked) {
            g_script.loginAnswer = IDOK;
            rig::Click(Bar().m_hWnd, IDC_BTN_LOCK);
        }
        if (!Bar().m_bMaximized) rig::Click(Bar().m_hWnd, IDC_BTN_RESTORE);
        CDlgPreToolBar& wallBar = frame_->m_dlgPreview.m_dlgRight.m_dlgVideoMng.m_dlgToolBar;
        if (frame_->m_dlgPreview.m_dlgRight.EventListsShown() != g_made["event lists"])
            rig::Click(wallBar.m_hWnd, CDlgPreToolBar::IDC_EVENT_LIST);
        if (Bar().m_nCurPage != g_made["page"]) rig::Click(Bar().m_hWnd, IDC_BTN_PREVIEW);
        for (CDlgMapVideo* p : frame_->m_pDlgMapVideo) p->m_nPlayState = 0;
        rig::Pump();
    }
    // The notice hidden and parked as the frame parks it when made, its second line shown as its
    // dialog has it.
    void HideInfoPopUp() {
        auto* info = static_cast<CDlgInfo*>(frame_->m_pDlgInfo);
        if (!info || !info->m_hWnd) return;
        info->HideInfo();
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        info->MoveWindow(work.right, work.bottom, 0, 0);
        if (CWnd* second = info->GetDlgItem(IDC_INFO_SECOND)) second->ShowWindow(SW_SHOW);
    }
    CMainToolBarDlg& Bar() { return frame_->m_dlgToolBar; }
    bool Visible(CWnd& w) { return w.m_hWnd && w.IsWindowVisible(); }

    CMainFrame* frame_ = nullptr;
    HWND hwnd_ = nullptr;
};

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

    // An alarm's e-map pop-up work, posted by id, reaches pop-up 0.
    AddDevice(911, 1, 1);
    _CHANNEL_INFO__* channel = AddChannel(9110, 911, 0);
    channel->MapVideoIndex = -1;
    channel->MapVideoHandle = -1;
    // The device is not logged in: the library's answer is -1, which frees the pop-up again.
    FindServerInfo(911)->Instance = DVR_GetInstance(1);
    char reply[256];
    DremlibSimControl("{\"op\":\"hold\"}", reply, sizeof reply);
    CDlgMapVideo* popup = frame_->m_pDlgMapVideo[0];
    frame_->PostMessage(WM_ALARM_MAP_VIDEO, 9110, ALARM_MAP_VIDEO_START);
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
    const std::function<void(int, const CString&, const CString&)> wall =
        [this](int kind, const CString& message, const CString& path) {
            frame_->PreviewPageHost().ShowInfo(kind, message, path);
        };
    const std::function<void(int, const CString&, const CString&)> remote =
        [this](int kind, const CString& message, const CString& path) {
            frame_->m_dlgPbRemote.ShowInfo(kind, message, path);
        };
    const std::function<void(int, const CString&, const CString&)> local =
        [this](int kind, const CString& message, const CString& path) {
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
        clientlang::LookMenuOf([&] { lists.SendMessage(WM_NOTIFY, click.idFrom, LPARAM(&click)); }, m.shot,
                               GetParam(), clientlang::KeptTexts());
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
