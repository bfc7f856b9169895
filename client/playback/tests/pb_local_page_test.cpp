// The local-playback page as a whole against the Dremlib stand-in: the tool
// bar follows the selected window, acts on it (close-all, speed, volume,
// sound), and the window manager pages, maximizes and takes its split bar's
// counts. Screenshots go to bin\screenshots.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "bitmap_slider.h"
#include "client_messages.h"
#include "device_model.h"
#include "device_tree_fixture.h"
#include "dremlib.h"
#include "pb_local_fixture.h"
#include "playback_pages.h"
#include "vistrel_app.h"
#include "winrig.h"

using nlohmann::json;
using namespace treetest;

CVistrelApp theApp;

namespace {

json Control(const json& cmd) {
    // The reply buffer is 4 MiB (1 << 22) since one reply can hold the whole call log. A failed
    // command only records a test failure and goes on; with exceptions off, a reply that is not
    // JSON gives a discarded value instead of throwing.
    std::vector<char> reply(1 << 22);
    LONG ok = DremlibSimControl(cmd.dump().c_str(), reply.data(), LONG(reply.size()));
    EXPECT_TRUE(ok) << cmd.dump() << ": " << reply.data();
    return json::parse(reply.data(), nullptr, false);
}

// The call log's lines that start with the call's name.
std::vector<std::string> Calls(const std::string& name) {
    // The opening bracket is part of the search, so DVR_SetPlayVolume would not match a line of
    // DVR_SetPlayVolume_s. The match may lie anywhere in the line, and the log is fetched anew on
    // each call, so two calls around an action can differ.
    std::vector<std::string> out;
    const json log = Control({{"op", "log"}});
    for (const auto& line : log["lines"])
        if (line.is_string() && line.get<std::string>().find(name + "(") != std::string::npos)
            out.push_back(line.get<std::string>());
    return out;
}

// Converts to UTF-8. The converter's buffer lives only to the end of the expression, so the text
// is copied into the returned string.
std::string Narrow(const CString& s) { return std::string(CT2A(s, CP_UTF8)); }

// Holds one page under a pop-up host window, with helpers that open recordings, select windows and
// turn the page's look into values easy to compare.
class LocalPageTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // The static makes DVR_Init run once per process, in the first test that gets here. Later
        // tests reuse its result, so a failed start fails each of them at the assertion.
        static bool init = DVR_Init("", "", "", "") != 0;
        ASSERT_TRUE(init);
        Control({{"op", "clock"}, {"at", "2026-12-17 12:00:00"}});
        theApp.m_strVideoPath = dir_ + L"video";
        theApp.m_strCapturePath = dir_ + L"pic";
        page_.showMessage = [this](int n) { messages_.push_back(n); };
        host_.CreateEx(0, AfxRegisterWndClass(0), L"local", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1100, 700), nullptr, 0);
        ASSERT_TRUE(page_.Create(IDD_MAIN_PB_LOCAL, &host_));
        page_.MoveWindow(0, 0, 1100, 700);
        page_.ShowWindow(SW_SHOW);
        rig::Pump();
        // Creating and showing the page may itself call the library; from here the log holds only
        // what the test causes.
        Control({{"op", "clear_log"}});
    }
    void TearDown() override {
        // Files are closed while the windows that play them still exist, and the page goes before
        // the host that it was created under.
        page_.CloseAll();
        page_.DestroyWindow();
        host_.DestroyWindow();
        DatabaseFixture::TearDown();
    }

    CDlgPbLocalMngRight& mng() { return page_.m_dlgRight; }
    CDlgPbLocalToolbar& bar() { return page_.m_dlgRight.m_dlgToolbar; }
    CDlgPbLocalVideo& video(int i) { return page_.m_dlgRight.m_dlgVideo[i]; }

    // A three-second recording of the stand-in of the player family.
    CString Recording(int family, const wchar_t* name) {
        const CString folder = theApp.m_strVideoPath + L"\\";
        ::SHCreateDirectoryExW(nullptr, folder, nullptr);
        std::string p = Narrow(folder + name);
        for (char& c : p)
            if (c == '\\') c = '/';
        const json r = Control({{"op", "write_recording"},
                                {"family", family},
                                {"channels", {0}},
                                {"sub", true},
                                {"start", "2026-12-17 10:00:00"},
                                {"end", "2026-12-17 10:00:03"},
                                {"path", p}});
        EXPECT_FALSE(r.contains("error")) << r.dump();
        return folder + name;
    }
    // Opens a recording in the window, as the file list does (select, open).
    void Open(int window, int family) {
        // The window number becomes the minutes, so window 7 plays CH01_20261217_100700.avi and
        // two windows never share a file. Opening in the same window again reuses the name. The
        // extension is .avi for all families, so the family checked below has to come from the
        // file's content.
        CString name;
        name.Format(L"CH01_20261217_10%02d00.avi", window);
        const CString path = Recording(family, name);
        page_.SelectWindow(window);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's
        // later checks may then fail as a consequence.
        ASSERT_EQ(video(window).OpenLocalFile(path), 1);
        ASSERT_EQ(video(window).Family(), family);
        // Opening through the window's own call is only part of what the file list does; the tool
        // bar's playing look is asked for separately, after the open has succeeded.
        page_.EnablePlayingControls();
    }
    // Presses and releases in the middle of the window. The messages are sent straight to it and
    // handled before this returns, so a window hidden by the current split can be selected too, as
    // Click(5) does with four windows shown.
    void Click(int window) {
        CRect r;
        video(window).GetClientRect(&r);
        video(window).SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.Width() / 2, r.Height() / 2));
        video(window).SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.Width() / 2, r.Height() / 2));
    }
    // Zoom, play, pause, stop, single frame and speed slider: 1 enabled, 0 disabled.
    std::string Look() {
        // The order of the characters is fixed by the list below: "110111" means that only pause,
        // the third control, is disabled.
        std::string s;
        for (CWnd* c : std::initializer_list<CWnd*>{&bar().m_btnZoom, &bar().m_btnPlay, &bar().m_btnPause,
                                                    &bar().m_btnStop, &bar().m_btnFrame, &bar().m_sldSpeed})
            s += c->IsWindowEnabled() ? '1' : '0';
        return s;
    }
    bool Shown(int window) { return video(window).IsWindowVisible() != 0; }
    // The result is in ascending window number, whatever cell each window fills. A page showing 12
    // to 15 and then 0 and 1 reads as 0, 1, 12, 13, 14, 15.
    std::vector<int> ShownWindows() {
        std::vector<int> out;
        for (int i = 0; i < 16; ++i)
            if (Shown(i)) out.push_back(i);
        return out;
    }
    void Screenshot(const wchar_t* name) {
        const std::wstring shots = rig::ProgramDir() + L"screenshots\\";
        CreateDirectoryW(shots.c_str(), nullptr);
        Control({{"op", "clock"}, {"advance_ms", 500}});
        rig::PumpUntil([] { return false; }, 300);
        EXPECT_TRUE(rig::SavePng(rig::Capture(page_.m_hWnd, true), shots + name));
    }

    CWnd host_;
    pblocaltest::FakeFrame frame_;
    // The page is constructed with the frame, so the frame has to be declared before it; members
    // are built in order of declaration and destroyed in reverse.
    pblocaltest::TestLocalPage page_{frame_};
    std::vector<int> messages_;
};

// Playing disables only play, stepping only pause. A paused window with zoom enabled reads the
// same as a stepping one, so tests that must tell them apart also ask State() or Stepping().
const std::string kPlaying = "101111", kStepping = "110111", kStopped = "000000";

TEST_F(LocalPageTest, StartsWithFourWindowsAndItsControlsOff) {
    EXPECT_EQ(mng().SplitCount(), 4);
    EXPECT_EQ(ShownWindows(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Look(), kStopped);
    EXPECT_EQ(bar().m_sldSpeed.GetPos(), 40);
    EXPECT_EQ(bar().m_sldVolume.GetPos(), 30);
    CRect bar_, area;
    bar().GetWindowRect(&bar_);
    mng().ScreenToClient(&bar_);
    mng().GetClientRect(&area);
    // The bar's rectangle was turned from screen into the manager's client coordinates first. The
    // tool bar takes the lowest 46 pixels over the full width; the 92 below is twice that height.
    EXPECT_EQ(bar_, CRect(0, area.bottom - 46, area.right, area.bottom));
    CRect cell = video(3).Cell();
    EXPECT_LE(cell.bottom, area.bottom - 92) << "the windows stay above the two bars";
}

// In every split the tool bar lies in the page and shows each of its controls whole: a
// picture button as large as its picture, every control inside the bar and over no other.
TEST_F(LocalPageTest, ToolBarShowsEachControlWholeInEverySplit) {
    // Gives a window's rectangle in the client coordinates of another, so that it can be compared
    // with that window's client area.
    auto place = [](CWnd& w, CWnd& in) {
        CRect r;
        w.GetWindowRect(&r);
        in.ScreenToClient(&r);
        return r;
    };
    auto name = [](const CRect& r) {
        return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + ")";
    };
    for (int count : {1, 4, 6, 16}) {
        SCOPED_TRACE(count);
        mng().SetSplit(count);
        rig::Pump();
        CRect area, inBar;
        mng().GetClientRect(&area);
        bar().GetClientRect(&inBar);
        const CRect whole = place(bar(), mng());
        // A rectangle equals its intersection with another only if it lies wholly inside it; the
        // same test is used for each control below.
        EXPECT_TRUE(CRect(whole & area) == whole) << "the bar at " << name(whole) << " outside the page";
        std::vector<std::pair<int, CRect>> shown;
        for (CWnd* c = bar().GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT)) {
            if (!c->IsWindowVisible()) continue;
            const int id = c->GetDlgCtrlID();
            const CRect r = place(*c, bar());
            EXPECT_TRUE(CRect(r & inBar) == r) << id << " at " << name(r) << " outside the bar";
            // For a child with no MFC object attached, GetWindow returns a temporary plain CWnd,
            // so the cast gives null and the picture check is skipped. The same holds for the
            // slider cast.
            if (auto* b = dynamic_cast<CPngButton*>(c); b && b->StateWidth() > 0) {
                EXPECT_GE(r.Width(), b->StateWidth()) << id << ": its picture is cut at the right";
                EXPECT_GE(r.Height(), b->PictureHeight()) << id << ": its picture is cut at the bottom";
            }
            if (auto* sl = dynamic_cast<CBitmapSlider*>(c)) {
                // Its scale spans the window: the thumb at either end lies inside it.
                EXPECT_GE(sl->PosToPixel(sl->m_nMin) - sl->m_nThumbWidth / 2, 0) << id;
                // The halves are rounded so that they add up to the whole thumb: one 9 pixels wide
                // counts 4 to the left of its position and 5 to the right.
                EXPECT_LE(sl->PosToPixel(sl->m_nMax) + (sl->m_nThumbWidth + 1) / 2, r.Width()) << id;
            }
            // Each control is compared with those already collected, so each pair is checked once.
            // Controls that merely touch pass, as their intersection is empty.
            for (const auto& [other, o] : shown)
                EXPECT_TRUE(CRect(r & o).IsRectEmpty()) << id << " at " << name(r) << " over " << other << " at "
                                                        << name(o);
            shown.emplace_back(id, r);
        }
        // Without this floor the loop would pass on a bar that shows nothing at all.
        EXPECT_GE(shown.size(), 12u) << "the tool bar's controls";
    }
    mng().SetSplit(4);
}

// Windows 0, 1 and 3 get files of different families and window 2 stays empty. Window 1 is paused
// through its own call, so the tool bar can learn of it only when the window is selected.
TEST_F(LocalPageTest, ToolBarFollowsTheSelectedWindowsState) {
    Open(0, 3);
    Open(1, 2);
    Open(3, 0);
    ASSERT_EQ(video(1).Pause(), 1);
    struct Step {
        int window;
        // Window 1 is visited twice because the paused look leaves the zoom button untouched.
        // After the stopped window 2 zoom is off, giving "010111"; after the playing window 3 it
        // is on, giving "110111".
        std::string look;
    } const steps[] = {{0, kPlaying}, {2, kStopped}, {1, "010111"}, {3, kPlaying}, {1, "110111"}};
    for (const Step& s : steps) {
        Click(s.window);
        EXPECT_EQ(mng().SelectedIndex(), s.window);
        EXPECT_EQ(Look(), s.look) << "window " << s.window << " (a paused window leaves zoom as it was)";
    }
    // Single frame, then play leaves it.
    Click(0);
    rig::Click(bar().m_hWnd, IDC_PBL_TB_FRAME);
    EXPECT_TRUE(video(0).Stepping());
    EXPECT_EQ(Look(), kStepping);
    // Going to the stopped window 2 turns all six controls off, so the stepping look on return has
    // to be rebuilt from window 0's own state.
    Click(2);
    Click(0);
    EXPECT_EQ(Look(), kStepping) << "selected again while stepping";
    rig::Click(bar().m_hWnd, IDC_PBL_TB_PLAY);
    EXPECT_FALSE(video(0).Stepping());
    EXPECT_EQ(Look(), kPlaying);
    // Pause and play through the buttons.
    rig::Click(bar().m_hWnd, IDC_PBL_TB_PAUSE);
    EXPECT_EQ(video(0).State(), CDlgPbLocalVideo::kPaused);
    EXPECT_EQ(Look(), "110111");
    rig::Click(bar().m_hWnd, IDC_PBL_TB_PLAY);
    EXPECT_EQ(video(0).State(), CDlgPbLocalVideo::kPlaying);
    EXPECT_EQ(Look(), kPlaying);
    // A window playing at code 18 moves the speed slider to 70 when clicked; a normal one back to 40.
    video(1).SetSpeedCodeForTest(18);
    Click(1);
    EXPECT_EQ(bar().m_sldSpeed.GetPos(), 70);
    Click(0);
    EXPECT_EQ(bar().m_sldSpeed.GetPos(), 40);
    // Stop closes the selected window.
    rig::Click(bar().m_hWnd, IDC_PBL_TB_STOP);
    EXPECT_EQ(video(0).State(), CDlgPbLocalVideo::kStopped);
    EXPECT_EQ(Look(), kStopped);
    Screenshot(L"local-page-toolbar.png");

    // The windows of a dump share its pause, speed and single frame.
    bar().CloseAll();
    // Family 1 is the dump. This file holds only the first channel, yet windows 1 to 3 join its
    // playback and must show the same pause, speed and single frame as window 0.
    Open(0, 1);
    Click(0);
    rig::Click(bar().m_hWnd, IDC_PBL_TB_PAUSE);
    Click(1);
    EXPECT_EQ(video(1).State(), CDlgPbLocalVideo::kPaused);
    EXPECT_EQ(Look(), "110111") << "the paused look on another window of the dump";
    rig::Click(bar().m_hWnd, IDC_PBL_TB_PLAY);
    Click(0);
    EXPECT_EQ(Look(), kPlaying);
    bar().SendMessage(WM_SLIDER_MOVED, IDC_PBL_TB_SPEED, 50);
    Click(2);
    EXPECT_EQ(bar().m_sldSpeed.GetPos(), 50);
    // Single frame drops the dump back to normal speed, so window 3, selected next, shows the
    // slider at 40 and not at the 50 set before.
    rig::Click(bar().m_hWnd, IDC_PBL_TB_FRAME);
    Click(3);
    EXPECT_EQ(Look(), kStepping);
    EXPECT_EQ(bar().m_sldSpeed.GetPos(), 40);
}

// The page spreads a dump over its windows through their own calls: every window joins it,
// those of its channels with its times and title; its progress reaches those windows only; a
// window's state and speed hold in the others; every window leaves it again.
TEST_F(LocalPageTest, ThePageSpreadsADumpOverItsWindowsAndTakesThemOut) {
    // The dump is filled in by hand and no file is opened. The mask 0x0A has bits 1 and 3 set,
    // which are windows 1 and 3 counted from zero; the lambda below names the same two.
    LocalDump dump;
    dump.kind = &vistrel::model::KindOf(1);
    dump.instance = 5;
    dump.handle = 77;
    dump.channels = 0x0A;  // channels 2 and 4
    dump.start = 100, dump.end = 103, dump.total = 3;
    dump.name = L"CH01_20261217_090000-090003.dat";
    page_.OpenDump(dump);
    auto shown = [](int n) { return n == 1 || n == 3; };
    for (int n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(video(n).State(), CDlgPbLocalVideo::kPlaying);
        EXPECT_EQ(video(n).Family(), 1);
        EXPECT_EQ(video(n).PlayHandle(), 77);
        EXPECT_EQ(video(n).ChannelMask(), 0x0Au);
        EXPECT_EQ(video(n).TotalTime(), shown(n) ? 3 : 0);
        EXPECT_EQ(video(n).m_sliderPos.IsWindowEnabled() != 0, shown(n));
    }
    EXPECT_EQ(rig::Text(video(3).m_stcTitle.m_hWnd), L"CH01_20261217_090000-090003.dat - ch04");

    page_.ShowDumpProgress(dump.channels, 40, L"00:00:01/00:00:03");
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(rig::Text(video(n).m_stcTime.m_hWnd), shown(n) ? L"00:00:01/00:00:03" : L"") << n;
        if (shown(n)) EXPECT_EQ(video(n).m_sliderPos.GetPos(), 40) << n;
    }

    video(3).SetStateForTest(CDlgPbLocalVideo::kPaused);
    video(3).SetSpeedCodeForTest(16);
    // The two setters above change window 3 alone; this call is what carries its state and speed
    // to the other windows of the dump.
    video(3).ShareWithDump();
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(video(n).State(), CDlgPbLocalVideo::kPaused) << n;
        EXPECT_EQ(video(n).SpeedCode(), 16) << n;
    }

    page_.CloseDump(dump.channels);
    for (int n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(video(n).State(), CDlgPbLocalVideo::kStopped);
        EXPECT_EQ(video(n).Family(), -1);
        EXPECT_EQ(video(n).PlayHandle(), -1);
        EXPECT_EQ(video(n).ChannelMask(), 0u);
        EXPECT_EQ(video(n).SpeedCode(), DVR_SPEED_NORMAL);
        // Only windows that had shown the dump's times are left with the zero text. The others
        // never had a time text and keep it empty.
        EXPECT_EQ(rig::Text(video(n).m_stcTime.m_hWnd), shown(n) ? L"00:00:00/00:00:00" : L"");
    }
}

TEST_F(LocalPageTest, CloseAllLeavesStoppedWindowsAloneAndDisablesTheControls) {
    Open(0, 3);
    Open(1, 0);
    ASSERT_EQ(video(1).Pause(), 1);
    video(2).m_stcTime.SetWindowText(L"00:00:00/00:00:00");  // as a family-1 close leaves it
    Control({{"op", "clear_log"}});
    rig::Click(bar().m_hWnd, IDC_PBL_TB_CLOSE_ALL);
    // Two closes are one for the playing window and one for the paused one. A third would mean
    // that a stopped window had called the library too.
    EXPECT_EQ(Calls("DVR_CloseLocalPlay").size(), 2u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(video(i).State(), CDlgPbLocalVideo::kStopped) << i;
    EXPECT_EQ(rig::Text(video(2).m_stcTime.m_hWnd), L"00:00:00/00:00:00") << "the stopped window is left alone";
    EXPECT_EQ(Look(), kStopped);
}

TEST_F(LocalPageTest, SpeedSliderSnapsAndAPausedWindowPlaysOnInThePlayingLook) {
    Open(0, 3);
    ASSERT_EQ(video(0).Pause(), 1);
    Click(0);
    EXPECT_EQ(Look(), "110111");
    // Sent as the slider itself reports a move, with control id and position. The position snaps
    // to the nearest ten: 47 becomes 50, which is speed code 16, and 44 further down becomes 40,
    // which is normal speed, code 1.
    bar().SendMessage(WM_SLIDER_MOVED, IDC_PBL_TB_SPEED, 47);
    EXPECT_EQ(bar().m_sldSpeed.GetPos(), 50);
    EXPECT_EQ(video(0).SpeedCode(), 16);
    EXPECT_EQ(video(0).State(), CDlgPbLocalVideo::kPlaying);
    EXPECT_EQ(Look(), kPlaying);
    ASSERT_EQ(Calls("DVR_SetPlayMode").size(), 1u);
    // The 100 is window 0's port; ports here are 100 plus the window number, as the 101 for window
    // 1 in the volume test shows. The 16 is the speed code.
    EXPECT_NE(Calls("DVR_SetPlayMode")[0].find(", 100, 16, 1)"), std::string::npos) << Calls("DVR_SetPlayMode")[0];
    const std::string control = Calls("DVR_LocalPlayControl").back();
    EXPECT_NE(control.find("(playing)"), std::string::npos) << "the player plays as shown: " << control;

    bar().SendMessage(WM_SLIDER_MOVED, IDC_PBL_TB_SPEED, 44);
    EXPECT_EQ(bar().m_sldSpeed.GetPos(), 40);
    EXPECT_EQ(video(0).SpeedCode(), 1);
    // Single frame goes back to normal speed first.
    bar().SendMessage(WM_SLIDER_MOVED, IDC_PBL_TB_SPEED, 90);
    EXPECT_EQ(video(0).SpeedCode(), 20);
    rig::Click(bar().m_hWnd, IDC_PBL_TB_FRAME);
    EXPECT_EQ(video(0).SpeedCode(), 1);
    EXPECT_EQ(bar().m_sldSpeed.GetPos(), 40);
    EXPECT_TRUE(video(0).Stepping());

    // Family 0 sets no speed.
    Open(1, 0);
    // Window 1 is already selected, since Open selects before it opens, so the slider message
    // below acts on the family 0 file without a click.
    Control({{"op", "clear_log"}});
    bar().SendMessage(WM_SLIDER_MOVED, IDC_PBL_TB_SPEED, 70);
    EXPECT_TRUE(Calls("DVR_SetPlayMode").empty());
    EXPECT_EQ(video(1).SpeedCode(), 1);

    // A dump's speed and a channel window's single frame go with the dump: the next files
    // in those windows play at normal speed in the playing look.
    bar().CloseAll();
    Open(0, 1);
    Click(1);  // outside the one channel's mask
    rig::Click(bar().m_hWnd, IDC_PBL_TB_FRAME);
    ASSERT_TRUE(video(1).Stepping());
    Click(0);
    bar().SendMessage(WM_SLIDER_MOVED, IDC_PBL_TB_SPEED, 50);
    ASSERT_EQ(video(0).SpeedCode(), 16);
    rig::Click(bar().m_hWnd, IDC_PBL_TB_STOP);
    Control({{"op", "clear_log"}});
    Open(0, 2);
    // Pausing and playing on gives a leftover speed a chance to reach the library. The loop below
    // then looks through all the speed calls logged since the clear, and also passes if there were
    // none.
    rig::Click(bar().m_hWnd, IDC_PBL_TB_PAUSE);
    rig::Click(bar().m_hWnd, IDC_PBL_TB_PLAY);
    EXPECT_EQ(video(0).SpeedCode(), 1);
    for (const std::string& call : Calls("DVR_SetPlayMode"))
        EXPECT_EQ(call.find(", 16, 1)"), std::string::npos) << "a stale 2x: " << call;
    Open(1, 3);
    EXPECT_FALSE(video(1).Stepping());
    Click(1);
    EXPECT_EQ(Look(), kPlaying);
}

TEST_F(LocalPageTest, VolumeReachesOnlyASoundingWindowOfFamiliesOneToThree) {
    Open(0, 0);
    Open(1, 3);
    rig::Click(bar().m_hWnd, IDC_PBL_TB_SOUND);  // page sound on, window 1's sound starts
    ASSERT_TRUE(video(1).SoundOn());
    Click(0);
    ASSERT_TRUE(video(0).SoundOn()) << "family 0's sound is a flag only";
    Control({{"op", "clear_log"}});
    bar().SendMessage(WM_SLIDER_MOVED, IDC_PBL_TB_VOLUME, 60);
    EXPECT_TRUE(Calls("DVR_SetPlayVolume_s").empty()) << "family 0";
    Click(1);
    // Selecting window 1 may move the sound and log calls of its own; clearing again leaves just
    // those of the slider.
    Control({{"op", "clear_log"}});
    bar().SendMessage(WM_SLIDER_MOVED, IDC_PBL_TB_VOLUME, 60);
    const auto calls = Calls("DVR_SetPlayVolume_s");
    ASSERT_EQ(calls.size(), 1u);
    // 101 is window 1's port and 60 the slider's position, handed on unscaled.
    EXPECT_NE(calls[0].find(", 101, 60, 4, 0)"), std::string::npos) << calls[0];
}

TEST_F(LocalPageTest, PageSoundFollowsTheSelection) {
    Open(0, 3);
    Open(1, 2);
    Click(0);
    rig::Click(bar().m_hWnd, IDC_PBL_TB_SOUND);
    EXPECT_EQ(page_.SoundOn(), 1);
    EXPECT_EQ(page_.SoundWanted(), 1);
    EXPECT_TRUE(video(0).SoundOn());
    // The sound button shows its state by font weight: 700 while the page's sound is on, 400 while
    // it is off.
    EXPECT_EQ(bar().m_btnSound.m_nFontWeight, 700);
    Control({{"op", "clear_log"}});
    Click(1);
    EXPECT_FALSE(video(0).SoundOn());
    EXPECT_TRUE(video(1).SoundOn());
    // Exactly one stop and one start: the sound moves from the old window to the new one, and no
    // other window is touched.
    EXPECT_EQ(Calls("DVR_StopPlayAudio").size(), 1u);
    EXPECT_EQ(Calls("DVR_StartPlayAudio").size(), 1u);
    Click(5);  // stopped: nothing starts
    EXPECT_FALSE(video(1).SoundOn());
    EXPECT_FALSE(video(5).SoundOn());
    // The main tool bar's pause of the page's sound keeps the user's choice.
    Click(1);
    // Called directly, the toggle changes SoundOn but leaves SoundWanted at 1; the click on the
    // button further up had set both.
    bar().ToggleSound();
    EXPECT_EQ(page_.SoundOn(), 0);
    EXPECT_EQ(page_.SoundWanted(), 1);
    EXPECT_FALSE(video(1).SoundOn());
    EXPECT_EQ(bar().m_btnSound.m_nFontWeight, 400);

    // A dump's close takes the sound of whichever of its windows had it: the next file there sounds.
    bar().CloseAll();
    bar().ToggleSound();
    ASSERT_EQ(page_.SoundOn(), 1);
    Open(0, 1);
    Click(1);
    ASSERT_TRUE(video(1).SoundOn());
    bar().CloseAll();
    EXPECT_FALSE(video(1).SoundOn());
    Control({{"op", "clear_log"}});
    // The dump gave window 1 the sound although the file has no channel for it. Had the close left
    // that flag set, this open might start no audio, so the test also counts the start call.
    Open(1, 2);
    EXPECT_TRUE(video(1).SoundOn());
    EXPECT_EQ(Calls("DVR_StartPlayAudio").size(), 1u);
}

TEST_F(LocalPageTest, SplitBarPagesAndMaximize) {
    CDlgPbLocalSplit& split = mng().m_dlgSplit;
    rig::Command(split.m_hWnd, IDC_PB_SPLIT_13, BN_CLICKED);  // 1518 here is 4, not the remote bar's 13
    EXPECT_EQ(mng().SplitCount(), 4);
    rig::Command(split.m_hWnd, IDC_PB_SPLIT_4, BN_CLICKED);  // the remote bar's 4 (1513)
    EXPECT_EQ(mng().SplitCount(), 4);
    rig::Click(split.m_hWnd, IDC_PBL_SPLIT_6);
    EXPECT_EQ(mng().SplitCount(), 6);
    EXPECT_EQ(ShownWindows(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // With six to a page the 16 windows need three pages. The last has only 12 to 15 left and is
    // filled up with 0 and 1. Previous on page 0 and next on page 2 stay where they are.
    const struct {
        int button;
        int page;
        std::vector<int> shown;
    } steps[] = {
        {IDC_PBL_TB_PREV_PAGE, 0, {0, 1, 2, 3, 4, 5}},     {IDC_PBL_TB_NEXT_PAGE, 1, {6, 7, 8, 9, 10, 11}},
        {IDC_PBL_TB_NEXT_PAGE, 2, {0, 1, 12, 13, 14, 15}}, {IDC_PBL_TB_NEXT_PAGE, 2, {0, 1, 12, 13, 14, 15}},
        {IDC_PBL_TB_PREV_PAGE, 1, {6, 7, 8, 9, 10, 11}},
    };
    for (const auto& s : steps) {
        rig::Click(bar().m_hWnd, s.button);
        EXPECT_EQ(mng().CurrentPage(), s.page);
        EXPECT_EQ(ShownWindows(), s.shown) << "page " << s.page;
    }
    // The cells are the page's, whichever windows fill them.
    EXPECT_EQ(video(12).Cell(), video(6).Cell());

    Open(7, 3);
    Click(7);
    video(7).SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50, 50));
    EXPECT_TRUE(mng().Maximized());
    EXPECT_EQ(ShownWindows(), (std::vector<int>{7}));
    CRect big, client;
    video(7).GetWindowRect(&big);
    mng().ScreenToClient(&big);
    mng().GetClientRect(&client);
    // A maximized window keeps one pixel free on each side and stays above the 92 pixels of the
    // two bars, hence 93 at the bottom.
    EXPECT_EQ(big, CRect(1, 1, client.right - 1, client.bottom - 93));
    Screenshot(L"local-page-maximized.png");

    rig::Click(bar().m_hWnd, IDC_PBL_TB_NEXT_PAGE);
    EXPECT_FALSE(mng().Maximized());
    EXPECT_FALSE(video(7).Maximized());
    EXPECT_EQ(mng().CurrentPage(), 1) << "the button only restored the page";
    EXPECT_EQ(ShownWindows(), (std::vector<int>{6, 7, 8, 9, 10, 11}));
    CRect cell;
    video(7).GetWindowRect(&cell);
    mng().ScreenToClient(&cell);
    EXPECT_EQ(cell, video(7).Cell());

    // A split button while maximized restores first; the same count keeps the page.
    video(7).SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50, 50));
    // The split is already six, so only the maximized state ends. Choosing a different count, as
    // at the end of this test, goes back to page 0, even though the selected window 7 is not on
    // it.
    rig::Click(split.m_hWnd, IDC_PBL_SPLIT_6);
    EXPECT_FALSE(mng().Maximized());
    EXPECT_EQ(mng().CurrentPage(), 1);
    EXPECT_EQ(ShownWindows(), (std::vector<int>{6, 7, 8, 9, 10, 11}));
    Screenshot(L"local-page-six.png");
    // A narrow window: the title ends before the time text, the position rail spans the window.
    CDlgPbLocalVideo& narrow = video(7);
    CRect title, time, inside, rail;
    narrow.m_stcTitle.GetWindowRect(&title);
    narrow.m_stcTime.GetWindowRect(&time);
    EXPECT_LE(title.right, time.left);
    narrow.GetClientRect(&inside);
    narrow.m_sliderPos.GetClientRect(&rail);
    EXPECT_EQ(rail.Width(), inside.Width() - 2);
    const rig::Image drawn = rig::Capture(narrow.m_sliderPos.m_hWnd, rig::From::WindowDc);
    // Compares two pixels in the third column from the right: row 6, where the groove runs, and
    // row 0 above it. Equal colours would mean that the groove stops short.
    EXPECT_NE(drawn.At(drawn.width - 3, 6), drawn.At(drawn.width - 3, 0)) << "the groove reaches the right end";
    // The local 4-window button is 1518.
    rig::Click(split.m_hWnd, IDC_PBL_SPLIT_4);
    EXPECT_EQ(mng().SplitCount(), 4);
    EXPECT_EQ(mng().CurrentPage(), 0);
    EXPECT_EQ(ShownWindows(), (std::vector<int>{0, 1, 2, 3}));
}

// A long file name stays on the title's one line, cut with an ellipsis before the time text.
TEST_F(LocalPageTest, ALongFileNameIsCutAtTheEndOfTheTitle) {
    CDlgPbLocalVideo& w = video(0);
    CRect title;
    w.m_stcTitle.GetClientRect(&title);
    w.m_stcTitle.SetWindowText(L"");
    // A picture of the empty title is the baseline; columns that differ from it later are where
    // the text was drawn.
    const rig::Image bare = rig::CaptureSettled(w.m_stcTitle.m_hWnd);
    // The first name is 212 characters of mostly narrow letters. The second has 60 wide ideographs
    // and then a surrogate pair, one character stored as two units.
    const std::wstring names[] = {L"Changer-" + std::wstring(200, L'x') + L".avi",
                                  std::wstring(60, L'\x901A') + L"\xD83D\xDE00.avi"};
    for (const std::wstring& name : names) {
        w.m_stcTitle.SetWindowText(name.c_str());
        const std::wstring drawn = w.m_stcTitle.DrawnText().GetString();
        ASSERT_GT(drawn.size(), 3u);
        // The ellipsis is three full stops, not the single ellipsis character.
        EXPECT_EQ(drawn.substr(drawn.size() - 3), L"...");
        const auto ink = rig::ChangedColumns(bare, rig::CaptureSettled(w.m_stcTitle.m_hWnd));
        // The last drawn column may fall up to 16 pixels short of the title's width, since a
        // character that does not fit whole is dropped. A larger gap would mean that the name was
        // cut too early.
        EXPECT_GE(ink.second, title.Width() - 16) << "the text reaches the end of its room";
    }
    Screenshot(L"local-page-long-title.png");
    w.SetIdleTitle();
}

TEST_F(LocalPageTest, FullScreenLeavesOnlyTheWindows) {
    page_.SetFullScreen(true);
    // The page already has this size, so the size message is sent by hand to make it lay itself
    // out in the new mode; the same is done after leaving full screen.
    page_.SendMessage(WM_SIZE, 0, MAKELPARAM(1100, 700));
    EXPECT_FALSE(page_.m_dlgLeft.IsWindowVisible());
    EXPECT_FALSE(bar().IsWindowVisible());
    EXPECT_FALSE(mng().m_dlgSplit.IsWindowVisible());
    CRect r;
    mng().GetWindowRect(&r);
    // The manager is as wide as the page, so it has also taken the room of the hidden left pane.
    EXPECT_EQ(r.Width(), 1100);
    EXPECT_EQ(mng().PageArea(), CRect(0, 0, 1100, 700));
    EXPECT_FALSE(video(0).m_stcTitle.IsWindowVisible()) << "no captions";
    page_.SetFullScreen(false);
    page_.SendMessage(WM_SIZE, 0, MAKELPARAM(1100, 700));
    EXPECT_TRUE(page_.m_dlgLeft.IsWindowVisible());
    EXPECT_TRUE(bar().IsWindowVisible());
    EXPECT_TRUE(video(0).m_stcTitle.IsWindowVisible());
}

}  // namespace
