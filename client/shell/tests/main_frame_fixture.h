// The frame's tests' fixture: the main window as the program makes it, with the client's
// dialogs replaced by answers of the test, made once and shared by the tests that leave it as
// it was made; what a test may change on it, by name. The program registers FrameEnvironment.
#pragma once
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client_seams.h"
#include "dialogs.h"
#include "main_frame.h"
#include "vistrel_app.h"
#include "winrig.h"

namespace frametest {

// What the replaced dialogs answer and what they were asked.
struct DialogScript {
    INT_PTR loginAnswer = IDOK;
    std::vector<int> loginModes;
    int infoHidden = 0;
    std::function<void()> whileAsked;  // run while the login dialog would be up
};
inline DialogScript g_script;
inline void (*g_realHideInfo)(CWnd*) = nullptr;

inline INT_PTR ScriptedLogin(int mode, CString* user, int* language) {
    g_script.loginModes.push_back(mode);
    if (g_script.whileAsked) g_script.whileAsked();
    *user = L"admin";
    *language = 0;
    return g_script.loginAnswer;
}

inline void CloseSharedFrame();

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

// The main window as the program makes it, maximised, with its preview page.
inline CMainFrame* OpenFrame() {
    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(128, WS_OVERLAPPEDWINDOW)) return nullptr;
    theApp.m_pMainWnd = frame;
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    rig::PumpUntil([&] { return frame->m_nCreateStage == 2; });
    rig::Pump();
    return frame;
}

inline void CloseFrame(HWND hwnd) {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    theApp.m_pMainWnd = nullptr;
    theApp.m_bExiting = 0;
    rig::Pump();
}

// What a test may change on the frame, by name: each of its windows (children and the pop-ups
// it owns, tool tips aside) with its visibility, enabled state and place, and its switches.
using FrameState = std::map<std::string, long>;

inline BOOL CALLBACK AddWindow(HWND w, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
    return TRUE;
}

inline BOOL CALLBACK AddOwned(HWND w, LPARAM list) {
    auto* windows = reinterpret_cast<std::vector<HWND>*>(list);
    if (::GetWindow(w, GW_OWNER) == windows->front() && rig::ClassOf(w) != TOOLTIPS_CLASSW) {
        windows->push_back(w);
        ::EnumChildWindows(w, AddWindow, list);
    }
    return TRUE;
}

inline FrameState StateOf(CMainFrame& f) {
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
inline std::string Differences(const FrameState& now, const FrameState& made) {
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
inline CMainFrame* g_shared = nullptr;
inline FrameState g_made;

inline void CloseSharedFrame() {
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

// Rectangles: made, compared and shown.
inline RECT Rect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

inline bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::string Show(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

}  // namespace frametest
