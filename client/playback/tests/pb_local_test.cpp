// The local-playback page against the Dremlib stand-in: folders of recordings
// written by the stand-in under the client's names, searched by device, kind,
// channel and day; a double-click plays a row in the selected window; each
// player family opens its own file; a dump spreads over the windows of its
// channels; family 2 ends by its notice; family 0 takes a picture through its
// display callback; two dropped files are refused.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <string>
#include <vector>

#include "client_messages.h"
#include "device_model.h"
#include "device_tree_fixture.h"
#include "dremlib.h"
#include "lang_ids.h"
#include "local_play_core.h"
#include "pb_page_core.h"
#include "pb_local_fixture.h"
#include "playback_pages.h"
#include "vistrel/held_clock.h"
#include "vistrel/helper_env.h"
#include "vistrel/time_scale.h"
#include "vistrel_app.h"
#include "winrig.h"

using nlohmann::json;
using namespace treetest;
namespace pb = vistrel::pbcore;

CVistrelApp theApp;

namespace {

json Control(const json& cmd) {
    std::vector<char> reply(1 << 20);
    LONG ok = DremlibSimControl(cmd.dump().c_str(), reply.data(), LONG(reply.size()));
    EXPECT_TRUE(ok) << cmd.dump() << ": " << reply.data();
    return json::parse(reply.data(), nullptr, false);
}

void Advance(int ms) { Control({{"op", "clock"}, {"advance_ms", ms}}); }

std::vector<std::string> LogLines(const std::string& text) {
    std::vector<std::string> out;
    const json log = Control({{"op", "log"}});
    for (const auto& line : log["lines"])
        if (line.get<std::string>().find(text) != std::string::npos) out.push_back(line);
    return out;
}

DWORD g_fakeTick = 0;

// The number of the frame a local file shows of a channel; -1 before the first.
long long Shown(int family, LONG key, int channel) {
    const json r = Control({{"op", "local_files"}});
    const std::string c = std::to_string(channel);
    for (const auto& f : r["local_files"])
        if (f["family"] == family && f["key"] == key && f["shown"].contains(c)) return f["shown"][c].get<long long>();
    return -1;
}

std::string Narrow(const CString& s) { return std::string(CT2A(s, CP_UTF8)); }

class LocalPlaybackTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        static bool init = DVR_Init("", "", "", "") != 0;
        ASSERT_TRUE(init);
        Control({{"op", "clock"}, {"at", "2026-12-17 12:00:00"}});
        theApp.m_strVideoPath = dir_ + L"video";
        theApp.m_strCapturePath = dir_ + L"pic";
        const wchar_t* names[] = {L"Front", L"Yard"};
        for (int i = 0; i < 2; ++i) {
            _SERVER_INFO__* s = NewServerInfo();
            wcscpy(s->ServerName, names[i]);
            s->DevPort = 8000 + 1000 * i;
            g_csServer.Lock();
            g_ServerList.AddTail(s);
            g_csServer.Unlock();
        }
        page_.showMessage = [this](int n) { messages_.push_back(n); };
        frame_.showInfo = [this](int kind, const CString&, const CString& path) {
            infos_.push_back(Narrow(path));
            EXPECT_EQ(kind, 1);
        };
        host_.CreateEx(0, AfxRegisterWndClass(0), L"local", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1100, 700), nullptr, 0);
        ASSERT_TRUE(page_.Create(IDD_MAIN_PB_LOCAL, &host_));
        page_.MoveWindow(0, 0, 1100, 700);
        page_.ShowWindow(SW_SHOW);
        bar().FillDeviceCombo();
        bar().m_wndCalendar.SetSelectedDate({2026, 12, 17, 0, 0});
        rig::Pump();
    }
    void TearDown() override {
        page_.CloseAll();
        page_.DestroyWindow();
        host_.DestroyWindow();
        CDlgPbLocalVideo::s_pfnTickCount = [] { return ::GetTickCount(); };
        DatabaseFixture::TearDown();
    }

    CDlgPbLocalBar& bar() { return page_.m_dlgLeft.m_dlgBar; }
    CListCtrl& list() { return page_.m_dlgLeft.m_dlgDevice.m_list; }

    // A recording of the stand-in at video\<sub>\Front_08000\<name>; family -1 writes a few bytes.
    std::string Write(const std::wstring& sub, const std::wstring& name, int family, const json& channels = {0}) {
        CString folder = theApp.m_strVideoPath + L"\\" + sub.c_str() + L"\\";
        ::SHCreateDirectoryExW(nullptr, folder, nullptr);
        const CString path = folder + name.c_str();
        if (family < 0) {
            FILE* f = _wfopen(path, L"wb");
            std::fputs("not a recording", f);
            std::fclose(f);
        } else {
            std::string p = Narrow(path);
            for (char& c : p)
                if (c == '\\') c = '/';
            const json r = Control({{"op", "write_recording"},
                                    {"family", family},
                                    {"channels", channels},
                                    {"sub", true},
                                    {"start", "2026-12-17 10:00:00"},
                                    {"end", "2026-12-17 10:00:03"},
                                    {"path", p}});
            EXPECT_FALSE(r.contains("error")) << r.dump();
        }
        return Narrow(path);
    }
    void Search(int device, int kind, int channel) {
        bar().m_cmbDevice.SetCurSel(device);
        bar().m_cmbFileType.SetCurSel(kind);
        bar().m_cmbChannel.SetCurSel(channel);
        rig::Click(bar().m_hWnd, IDC_PBL_SEARCH);
    }
    std::vector<std::string> Rows(int column) {
        std::vector<std::string> rows;
        for (int i = 0; i < list().GetItemCount(); ++i) rows.push_back(Narrow(list().GetItemText(i, column)));
        return rows;
    }
    void DoubleClick(int row) {
        list().SetItemState(-1, 0, LVIS_SELECTED);
        list().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        rig::Notify(page_.m_dlgLeft.m_dlgDevice.m_hWnd, list().m_hWnd, NM_DBLCLK);
    }
    // A left-button drag in window w's dialog coordinates, the mouse moving after 25 ms.
    void Drag(int w, POINT from, POINT to) {
        CDlgPbLocalVideo& v = page_.m_dlgVideo[w];
        CDlgPbLocalVideo::s_pfnTickCount = [] { return g_fakeTick += 25; };
        v.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        v.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, (from.y + to.y) / 2));
        v.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    }
    std::string Title(int window) { return Narrow(rig::Text(page_.m_dlgVideo[window].m_stcTitle.m_hWnd).c_str()); }

    CWnd host_;
    pblocaltest::FakeFrame frame_;
    pblocaltest::TestLocalPage page_{frame_};
    std::vector<int> messages_;
    std::vector<std::string> infos_;
};

const std::wstring kLive = L"Preview Record\\Front_08000";
const std::wstring kDownloads = L"Remote Playback Download\\Front_08000";

TEST_F(LocalPlaybackTest, SearchListsTheDaysFilesAndMarksTheMonth) {
    Write(kLive, L"CH01_20261217_100000.avi", 0);
    Write(kLive, L"CH03_20261217_101500.avi", 3);
    Write(kLive, L"CH13_20261217_110000.avi", -1);
    Write(kLive, L"CH01_20261205_080000.avi", -1);
    Write(kLive, L"CH01_20261117_080000.avi", -1);
    Write(kDownloads + L"\\H264", L"CH01_20261217_090000-090003.dat", 1, {0, 2, 3});
    Write(kDownloads, L"CH02_20261217_080000-080003.avi", 2);

    // Rows in the folder's listing order.
    std::vector<std::string> listed;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(theApp.m_strVideoPath + L"\\" + kLive.c_str() + L"\\*.*", &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        const std::wstring n = found.cFileName;
        if (n.find(L"20261217") != std::wstring::npos) listed.push_back(Narrow(n.substr(0, 4).c_str()));
    } while (FindNextFileW(find, &found));
    FindClose(find);

    Search(0, 0, 0);
    EXPECT_EQ(Rows(1), listed);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"001", "002", "003"}));
    for (int i = 0; i < 31; ++i) EXPECT_EQ(bar().m_wndCalendar.m_bMarked[i] != 0, i == 4 || i == 16) << i;
    for (int i = 0; i < list().GetItemCount(); ++i) {
        if (Rows(1)[size_t(i)] != "CH03") continue;
        EXPECT_EQ(Narrow(list().GetItemText(i, 2)), "10:15:00-::");
        EXPECT_EQ(Narrow(list().GetItemText(i, 4)), "AVI");
    }

    Search(0, 0, 3);
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"CH03"})) << "channel 3 is not channel 13";

    Search(0, 3, 0);
    EXPECT_EQ(Rows(4), (std::vector<std::string>{"H264", "AVI"})) << "the H264 folder first";
    EXPECT_EQ(Rows(2), (std::vector<std::string>{"09:00:00-09:00:03", "08:00:00-08:00:03"}));

    Search(1, 0, 0);
    EXPECT_EQ(list().GetItemCount(), 0) << "another device's folders";

    bar().m_cmbDevice.ResetContent();
    Search(0, 3, 0);
    EXPECT_EQ(list().GetItemCount(), 0) << "an empty device box clears the list";
    for (int i = 0; i < 31; ++i) EXPECT_FALSE(bar().m_wndCalendar.m_bMarked[i]) << i;
}

TEST_F(LocalPlaybackTest, DoubleClickPlaysInTheSelectedWindowClosingItsFileFirst) {
    Write(kLive, L"CH01_20261217_100000.avi", 0);
    Write(kLive, L"CH03_20261217_101500.avi", 3);
    Search(0, 0, 0);
    ASSERT_EQ(list().GetItemCount(), 2);
    const int first = Rows(1)[0] == "CH01" ? 0 : 1;
    page_.SelectWindow(2);
    DoubleClick(first);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[2];
    EXPECT_EQ(w.State(), CDlgPbLocalVideo::kPlaying);
    EXPECT_EQ(w.Family(), 0);
    EXPECT_EQ(w.PlayHandle(), 102) << "the port";
    EXPECT_EQ(Title(2), "CH01_20261217_100000.avi");
    EXPECT_TRUE(page_.Toolbar().m_btnStop.IsWindowEnabled()) << "the tool bar shows the playing look";

    DoubleClick(1 - first);
    EXPECT_EQ(w.State(), CDlgPbLocalVideo::kPlaying);
    EXPECT_EQ(w.Family(), 3) << "the family-0 file was closed first";
    EXPECT_EQ(Title(2), "CH03_20261217_101500.avi");
    EXPECT_EQ(page_.m_dlgVideo[0].State(), CDlgPbLocalVideo::kStopped);
    w.ClosePlay();
    EXPECT_EQ(w.State(), CDlgPbLocalVideo::kStopped);
    EXPECT_EQ(w.Family(), -1);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(LocalPlaybackTest, DumpPlaysItsChannelsInTheirWindowsAndOneCloseClearsAll) {
    const std::string dump = Write(kDownloads + L"\\H264", L"CH01_20261217_090000-090003.dat", 1, {0, 2, 3});
    CDlgPbLocalVideo& opener = page_.m_dlgVideo[5];
    ASSERT_EQ(opener.OpenLocalFile(CString(dump.c_str())), 1);
    EXPECT_EQ(opener.Family(), 1);
    const std::string name = "CH01_20261217_090000-090003.dat";
    EXPECT_EQ(Title(0), name + " - ch01");
    EXPECT_EQ(Title(2), name + " - ch03");
    EXPECT_EQ(Title(3), name + " - ch04");
    EXPECT_EQ(Title(1).substr(Title(1).size() - 3), " 02") << "no channel 2 in the file";
    for (const auto& w : page_.m_dlgRight.m_dlgVideo) EXPECT_EQ(w.State(), CDlgPbLocalVideo::kPlaying);
    // The file's times and a percent slider in the windows of its channels; only the opener runs the timer.
    ASSERT_GT(opener.TotalTime(), 0);
    EXPECT_EQ(opener.EndTime() - opener.StartTime(), opener.TotalTime());
    for (int n = 0; n < 16; ++n) {
        const CDlgPbLocalVideo& w = page_.m_dlgVideo[n];
        const bool shown = n == 0 || n == 2 || n == 3;
        EXPECT_EQ(w.ChannelMask(), 0xDu) << n;
        EXPECT_EQ(w.TimerReady(), n == 5) << n;
        if (n == 5) continue;
        EXPECT_EQ(w.m_sliderPos.IsWindowEnabled() != 0, shown) << n;
        EXPECT_EQ(w.StartTime(), shown ? opener.StartTime() : 0) << n;
        EXPECT_EQ(w.EndTime(), shown ? opener.EndTime() : 0) << n;
        EXPECT_EQ(w.TotalTime(), shown ? opener.TotalTime() : 0) << n;
        if (shown) {
            EXPECT_EQ(w.m_sliderPos.m_nMax, 100) << n;
        }
    }
    // The opener's progress work reaches every window of a channel in the file.
    Advance(1000);
    opener.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer);
    const CString progress(vistrel::pbcore::ProgressText(1, opener.TotalTime()).c_str());
    for (int n : {0, 2, 3}) {
        EXPECT_EQ(rig::Text(page_.m_dlgVideo[n].m_stcTime.m_hWnd), std::wstring(progress)) << n;
        EXPECT_EQ(page_.m_dlgVideo[n].m_sliderPos.GetPos(), 100 / opener.TotalTime()) << n;
    }
    EXPECT_EQ(rig::Text(page_.m_dlgVideo[1].m_stcTime.m_hWnd), L"");
    // Window 2's picture once it has been drawn.
    ASSERT_TRUE(rig::PumpUntil([&] {
        page_.m_dlgVideo[2].Capture();
        return !infos_.empty();
    }));
    messages_.clear();
    Search(0, 3, 0);
    const std::wstring shots = rig::ProgramDir() + L"screenshots\\";
    CreateDirectoryW(shots.c_str(), nullptr);
    // Once the screen holds still (at most 300 ms).
    EXPECT_TRUE(rig::SavePng(rig::CaptureSettled(page_.m_hWnd, 300), shots + L"local-page-dump.png"));
    EXPECT_NE(infos_[0].find("\\Playback Local\\3_2"), std::string::npos) << infos_[0];

    opener.ClosePlay();
    for (const auto& w : page_.m_dlgRight.m_dlgVideo) {
        EXPECT_EQ(w.State(), CDlgPbLocalVideo::kStopped);
        EXPECT_EQ(w.ChannelMask(), 0u);
    }
    EXPECT_EQ(Title(2).substr(Title(2).size() - 3), " 03");
}

TEST_F(LocalPlaybackTest, FamilyTwoEndsByItsNoticeWithAKeyFrameSlider) {
    const std::string path = Write(kDownloads, L"CH02_20261217_080000-080003.avi", 2);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[0];
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    ASSERT_EQ(w.Family(), 2);
    EXPECT_GT(w.IFrameCount(), 1);
    EXPECT_EQ(w.m_sliderPos.m_nMax, w.IFrameCount());
    w.KillTimer(CDlgPbLocalVideo::kProgressTimer);  // the end must come by the notice
    Advance(10000);
    EXPECT_TRUE(rig::PumpUntil([&] { return w.State() == CDlgPbLocalVideo::kStopped; }));
}

TEST_F(LocalPlaybackTest, AnEndNoticeOfAClosedFileLeavesTheNextFilePlaying) {
    const std::string path = Write(kDownloads, L"CH02_20261217_080000-080003.avi", 2);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[0];
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    ASSERT_EQ(w.Family(), 2);
    w.KillTimer(CDlgPbLocalVideo::kProgressTimer);
    Advance(10000);
    // The library has queued the end notice, but the window is busy elsewhere: it closes the
    // file and opens the next one before the notice is handled.
    MSG queued;
    const DWORD start = GetTickCount();
    while (!PeekMessageW(&queued, w.m_hWnd, WM_LOCAL_PLAY_NOTIFY, WM_LOCAL_PLAY_NOTIFY, PM_NOREMOVE)) {
        ASSERT_LT(GetTickCount() - start, DWORD(10000 * vistrel::testing::TimeScale())) << "no end notice";
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
    }
    w.ClosePlay();
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    rig::PumpRounds();
    EXPECT_EQ(w.State(), CDlgPbLocalVideo::kPlaying) << "the old file's notice closed the new one";
    EXPECT_EQ(w.Family(), 2);
}

TEST_F(LocalPlaybackTest, ADumpsEndTurnsTheToolBarOffWhicheverOfItsWindowsIsSelected) {
    const std::string dump = Write(kDownloads + L"\\H264", L"CH01_20261217_090000-090003.dat", 1, {0, 2, 3});
    page_.SelectWindow(5);
    CDlgPbLocalVideo& opener = page_.m_dlgVideo[5];
    ASSERT_EQ(opener.OpenLocalFile(CString(dump.c_str())), 1);
    page_.EnablePlayingControls();
    opener.KillTimer(CDlgPbLocalVideo::kProgressTimer);  // ticks sent by hand
    page_.SelectWindow(2);  // another window of the dump
    CDlgPbLocalToolbar& bar = page_.Toolbar();
    ASSERT_TRUE(bar.m_btnStop.IsWindowEnabled());
    bar.SetSpeedFromCode(18);  // the slider off normal, to be put back
    ASSERT_NE(bar.SpeedPosition(), vistrel::pbcore::kSpeedNormal);
    Advance(10000);
    opener.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer);  // the opener sees the end
    ASSERT_EQ(page_.m_dlgVideo[2].State(), CDlgPbLocalVideo::kStopped);
    CWnd* controls[] = {&bar.m_btnZoom, &bar.m_btnPlay, &bar.m_btnPause, &bar.m_btnStop, &bar.m_btnFrame,
                        &bar.m_sldSpeed};
    for (CWnd* c : controls) EXPECT_FALSE(c->IsWindowEnabled()) << c->GetDlgCtrlID();
    EXPECT_EQ(bar.SpeedPosition(), vistrel::pbcore::kSpeedNormal);
}

TEST_F(LocalPlaybackTest, FamilyZeroPictureComesFromItsDisplayCallback) {
    const std::string path = Write(kLive, L"CH01_20261217_100000.avi", 0);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[1];
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    ASSERT_EQ(w.Family(), 0);
    w.Capture();
    Advance(200);
    ASSERT_TRUE(rig::PumpUntil([&] { return !infos_.empty(); }));
    EXPECT_NE(infos_[0].find("\\Playback Local\\2026"), std::string::npos) << infos_[0];
    WIN32_FILE_ATTRIBUTE_DATA a{};
    ASSERT_TRUE(GetFileAttributesExW(CString(infos_[0].c_str()), GetFileExInfoStandard, &a));
    EXPECT_EQ(a.nFileSizeLow, 54u + 352 * 288 * 3);
    // A paused window's picture is the frame it holds, taken at once while window 1 plays on;
    // the request is spent, so playing on writes no later picture.
    CDlgPbLocalVideo& other = page_.m_dlgVideo[4];
    ASSERT_EQ(other.OpenLocalFile(CString(path.c_str())), 1);
    ASSERT_TRUE(rig::PumpUntil([&] { return Shown(0, other.Port(), 0) >= 0; }));  // its first frame shown
    other.Pause();
    const long long held = Shown(0, other.Port(), 0);
    other.Capture();
    Advance(200);
    ASSERT_TRUE(rig::PumpUntil([&] { return infos_.size() == 2; })) << "the held frame answers";
    EXPECT_EQ(Shown(0, other.Port(), 0), held);
    other.Resume();
    Advance(200);
    ASSERT_TRUE(rig::PumpUntil([&] { return Shown(0, other.Port(), 0) > held; }));
    rig::Pump();  // a picture of that frame would have been posted before it counted as shown
    EXPECT_EQ(infos_.size(), 2u);
    // Window 4 asks while it plays on a held clock (no new frame of its own); window 1 steps to
    // new frames, which do not answer it. Paused, window 4's held frame does.
    other.Capture();
    const long long before = Shown(0, w.Port(), 0);
    w.SingleFrame();
    w.SingleFrame();
    ASSERT_TRUE(rig::PumpUntil([&] { return Shown(0, w.Port(), 0) > before; }));
    rig::Pump();
    EXPECT_EQ(infos_.size(), 2u) << "window 1's frames do not answer window 4's request";
    other.Pause();
    EXPECT_TRUE(rig::PumpUntil([&] { return infos_.size() == 3; }));
    other.ClosePlay();
}

TEST_F(LocalPlaybackTest, FullScreenHoldsTheProgressWorkAndTheEndTest) {
    const std::string path = Write(kLive, L"CH01_20261217_100000.avi", 0);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[0];
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    w.KillTimer(CDlgPbLocalVideo::kProgressTimer);  // ticks sent by hand
    bool full = true;
    page_.fullScreen = [&] { return full; };
    Advance(2000);
    w.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer);
    EXPECT_EQ(Narrow(CString(rig::Text(w.m_stcTime.m_hWnd).c_str())), "");
    Advance(10000);
    w.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer);
    EXPECT_EQ(w.State(), CDlgPbLocalVideo::kPlaying) << "the end waits for full screen to end";
    full = false;
    w.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer);
    EXPECT_EQ(w.State(), CDlgPbLocalVideo::kStopped);
}

TEST_F(LocalPlaybackTest, ProgressTextAndSeekOfAFamilyZeroFile) {
    const std::string path = Write(kLive, L"CH01_20261217_100000.avi", 0);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[0];
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    w.KillTimer(CDlgPbLocalVideo::kProgressTimer);
    ASSERT_EQ(w.TotalTime(), 4);
    Advance(1000);
    w.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer);
    EXPECT_EQ(Narrow(CString(rig::Text(w.m_stcTime.m_hWnd).c_str())), "00:00:01/00:00:04");
    EXPECT_EQ(w.m_sliderPos.GetPos(), 25);
    w.SendMessage(WM_SLIDER_MOVED, IDC_PBL_POSITION, 50);
    w.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer);
    EXPECT_EQ(Narrow(CString(rig::Text(w.m_stcTime.m_hWnd).c_str())), "00:00:02/00:00:04");
    EXPECT_TRUE(messages_.empty());
    w.ClosePlay();

    // A cut file is not whole seconds long: the slider's right end, past its last frame, ends it.
    const CString cut(path.c_str());
    HANDLE f = CreateFileW(cut, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(f, &size));
    size.QuadPart = size.QuadPart * 9 / 10;
    ASSERT_TRUE(SetFilePointerEx(f, size, nullptr, FILE_BEGIN) && SetEndOfFile(f));
    CloseHandle(f);
    ASSERT_EQ(w.OpenLocalFile(cut), 1);
    ASSERT_EQ(w.Family(), 0);
    w.KillTimer(CDlgPbLocalVideo::kProgressTimer);
    w.SendMessage(WM_SLIDER_MOVED, IDC_PBL_POSITION, 100);
    EXPECT_TRUE(messages_.empty()) << "the end is no failed seek";
    w.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer);
    EXPECT_EQ(w.State(), CDlgPbLocalVideo::kStopped) << "the next tick closes the ended file";
}

// The progress tick leaves the position thumb to the operator from the press until the seek
// is made: while the thumb is held (the slider keeps it) and after the release until the seek
// report is handled (the slider's flag). A press that ends unreported gives the thumb back.
TEST_F(LocalPlaybackTest, TheProgressTickLeavesAPressedThumbUntilItsSeek) {
    const std::string path = Write(kLive, L"CH01_20261217_100000.avi", 0);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[0];
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    w.KillTimer(CDlgPbLocalVideo::kProgressTimer);  // ticks sent by hand
    CBitmapSlider& s = w.m_sliderPos;
    auto tick = [&] { w.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer); };
    auto mouse = [&](UINT msg, int pos) {
        s.SendMessage(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(s.PosToPixel(pos), 5));
    };
    auto played = [&] { return pb::SliderPercent(DVR_GetPlayedTime(w.Instance(), w.Port()), w.TotalTime()); };
    Advance(1000);
    tick();
    ASSERT_EQ(s.GetPos(), 25);
    mouse(WM_LBUTTONDOWN, 75);
    const int chosen = s.GetPos();
    ASSERT_GT(chosen, 60);
    tick();
    EXPECT_EQ(s.GetPos(), chosen) << "held";
    // The seek handled before the next tick: the seek itself gives the thumb back, and that
    // tick already moves it.
    mouse(WM_LBUTTONUP, 75);
    rig::Pump();
    EXPECT_TRUE(s.m_bAutoPosAllowed) << "the seek gives the thumb back to the tick";
    Advance(250);
    tick();
    EXPECT_GT(played(), chosen) << "played on from the chosen place";
    EXPECT_EQ(s.GetPos(), played());

    // A tick between the release and the seek leaves the thumb where it was let go.
    mouse(WM_LBUTTONDOWN, 50);  // a key frame: the seek lands there
    const int second = s.GetPos();
    ASSERT_LT(second, chosen);
    mouse(WM_LBUTTONUP, 50);  // the seek report is posted, not yet handled
    tick();
    EXPECT_EQ(s.GetPos(), second) << "released, the seek still to come";
    rig::Pump();
    Advance(250);
    tick();
    EXPECT_EQ(s.GetPos(), played());
    EXPECT_GE(s.GetPos(), second) << "played from the chosen place";

    // Another window takes the mouse: no seek, the tick after next moves the thumb again.
    mouse(WM_LBUTTONDOWN, 10);
    ::SetCapture(page_.m_hWnd);
    ::ReleaseCapture();
    rig::Pump();
    tick();
    tick();
    EXPECT_EQ(s.GetPos(), played());
    EXPECT_GE(s.GetPos(), second);
    EXPECT_TRUE(messages_.empty());
    w.ClosePlay();
}

// In zoom mode a drag sends the dragged part of the picture in the family's call
// form; the next press shows the whole picture again; a click, a drag outside
// zoom mode and family 3 send nothing.
TEST_F(LocalPlaybackTest, ZoomDragSendsTheRegionInEachFamilysForm) {
    struct Case {
        int family;
        int window;            // the window dragged in
        const char* form;      // DVR_SetDisplayRegion's arguments after the handle, up to the region
        const char* restored;  // what the next press sends
    };
    const Case cases[] = {
        {0, 1, ", 0, 0, ", "whole picture"},
        {1, 2, ", 2, 0, ", "whole picture"},
        {2, 0, ", 0, 0, ", "whole picture"},
        {3, 0, nullptr, nullptr},
    };
    const std::string dump = Write(kDownloads + L"\\H264", L"CH01_20261217_090000-090003.dat", 1, {0, 2, 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const std::string path =
            c.family == 1 ? dump : Write(kLive, L"CH01_20261217_10000" + std::to_wstring(c.family) + L".avi", c.family);
        CDlgPbLocalVideo& w = page_.m_dlgVideo[c.window];
        CDlgPbLocalVideo& opener = c.family == 1 ? page_.m_dlgVideo[5] : w;
        ASSERT_EQ(opener.OpenLocalFile(CString(path.c_str())), 1);
        ASSERT_EQ(w.Family(), c.family);
        const LONG handle = c.family == 0 || c.family == 3 ? w.Port() : w.PlayHandle();
        const LONG channel = c.family == 1 ? c.window : 0, mode = c.family == 2 ? 4 : 0;
        LONG pw = 0, ph = 0;
        if (c.family != 3) {  // the first picture decoded
            ASSERT_TRUE(rig::PumpUntil(
                [&] { return DVR_GetPictureSize(w.Instance(), handle, channel, &pw, &ph, mode) && pw == 352; }));
        }
        Control({{"op", "clear_log"}});

        page_.m_dlgRight.SetDigitalZoomForTest(0);
        Drag(c.window, {40, 54}, {140, 114});
        page_.m_dlgRight.SetDigitalZoomForTest(1);
        w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 54));
        w.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 54));
        EXPECT_TRUE(LogLines("DVR_SetDisplayRegion(").empty()) << "a click, or a drag outside zoom mode";

        // From (40, 40) to (140, 100) of the video area, 14 pixels below the caption.
        Drag(c.window, {140, 114}, {40, 54});
        EXPECT_FALSE(w.DragMoved());
        const std::vector<std::string> sent = LogLines("DVR_SetDisplayRegion(");
        if (!c.form) {
            EXPECT_TRUE(sent.empty()) << "family 3 has no zoom";
            EXPECT_FALSE(w.Zoomed());
            page_.m_dlgRight.SetDigitalZoomForTest(0);
            opener.ClosePlay();
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << Control({{"op", "log"}}).dump();
        CRect area;
        w.m_stcVideo.GetClientRect(&area);
        vistrel::pbcore::Region want{};
        ASSERT_TRUE(vistrel::pbcore::ZoomRegion({40, 40}, {140, 100}, area.Width(), area.Height(), 352, 288, &want));
        const std::string region = "{" + std::to_string(want.left) + "," + std::to_string(want.top) + "," +
                                   std::to_string(want.right) + "," + std::to_string(want.bottom) + "}";
        char video[32];
        std::snprintf(video, sizeof video, "0x%x, 1, 0 ", unsigned(uintptr_t(w.VideoWnd())));
        const std::string tail = std::string(c.family == 2 ? "null, 0, 4 " : video) + region;
        EXPECT_NE(sent[0].find(std::to_string(handle) + c.form), std::string::npos) << sent[0];
        EXPECT_NE(sent[0].find(tail), std::string::npos) << sent[0] << " " << tail;
        EXPECT_TRUE(w.Zoomed());
        if (c.family == 0) {
            rig::PumpUntil([] { return false; }, 300);
            const std::wstring shots = rig::ProgramDir() + L"screenshots\\";
            CreateDirectoryW(shots.c_str(), nullptr);
            EXPECT_TRUE(rig::SavePng(rig::Capture(w.m_hWnd, true), shots + L"local-zoom.png"));
        }

        Control({{"op", "clear_log"}});
        w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 60));
        w.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 60));
        ASSERT_EQ(LogLines("DVR_SetDisplayRegion(").size(), 1u);
        EXPECT_NE(LogLines("DVR_SetDisplayRegion(")[0].find(c.restored), std::string::npos);
        EXPECT_FALSE(w.Zoomed());
        page_.m_dlgRight.SetDigitalZoomForTest(0);
        opener.ClosePlay();
    }
}

// Family 2's draw hook draws the drag as a red frame scaled to picture pixels, only while it moves in zoom mode.
TEST_F(LocalPlaybackTest, DrawHookShowsTheZoomDragOnThePicture) {
    const rig::Canvas picture(704, 576);
    const HDC dc = picture.dc();
    auto red = [&](int x, int y) { return (picture.pixels()[y * 704 + x] & 0xFFFFFF) == 0xFF0000; };
    CDlgPbLocalVideo& w = page_.m_dlgVideo[3];
    for (int moved = 0; moved < 2; ++moved)
        for (int zoom = 0; zoom < 2; ++zoom) {
            ::PatBlt(dc, 0, 0, 704, 576, BLACKNESS);
            w.SetDragForTest({10, 20}, {110, 70}, {352, 288}, moved != 0);
            page_.m_dlgRight.SetDigitalZoomForTest(zoom);
            LocalDrawCallback(dc, 704, 576, &w);
            ::GdiFlush();
            EXPECT_EQ(red(20, 100), moved && zoom) << moved << zoom;  // the left edge at x 20
            EXPECT_EQ(red(120, 40), moved && zoom) << moved << zoom;  // the top edge at y 40
            EXPECT_FALSE(red(120, 100)) << "no fill";
        }
    w.SetDragForTest({10, 20}, {110, 70}, {352, 288}, false);
    page_.m_dlgRight.SetDigitalZoomForTest(0);
}

TEST_F(LocalPlaybackTest, ADragThatLosesTheMouseLeavesNoBandOnThePicture) {
    const std::string path = Write(kDownloads, L"CH02_20261217_080000-080003.avi", 2);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[3];
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    page_.m_dlgRight.SetDigitalZoomForTest(1);
    CDlgPbLocalVideo::s_pfnTickCount = [] { return g_fakeTick += 25; };
    w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
    w.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(120, 90));
    ASSERT_TRUE(w.DragMoved());
    host_.SetCapture();  // another window takes the mouse before the button goes up
    ::ReleaseCapture();
    EXPECT_FALSE(w.DragMoved()) << "the draw hook would keep drawing the band";
    EXPECT_FALSE(w.Dragging());
    // A whole drag still zooms.
    Drag(3, {40, 40}, {120, 90});
    EXPECT_TRUE(w.Zoomed());
    EXPECT_FALSE(w.DragMoved());
    page_.m_dlgRight.SetDigitalZoomForTest(0);
}

// A zoom drag under way when its window's playback stops ends with it: the window gives the
// mouse back, a next file shows no band, and a late button-up zooms nothing.
TEST_F(LocalPlaybackTest, AZoomDragEndsWhenItsPlaybackStops) {
    const std::string avi = Write(kDownloads, L"CH02_20261217_080000-080003.avi", 2);
    const std::string dump = Write(kDownloads + L"\\H264", L"CH01_20261217_090000-090003.dat", 1, {0, 2, 3});
    struct Restore {
        HWND window;
        ~Restore() {
            if (::GetCapture() == window) ::ReleaseCapture();
        }
    };
    const struct Case {
        const char* name;
        const std::string& path;
        int opener;      // the window that opens and stops the file
        int window;      // the one dragged in
        bool endNotice;  // stopped by the library's end notice, else by a stop
    } cases[] = {
        {"its own stop", avi, 3, 3, false},
        {"the file's end", avi, 3, 3, true},
        {"the dump's stop in another window", dump, 5, 3, false},
        {"the dump's stop, a window without a channel of it", dump, 5, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgPbLocalVideo& opener = page_.m_dlgVideo[c.opener];
        CDlgPbLocalVideo& w = page_.m_dlgVideo[c.window];
        ASSERT_EQ(opener.OpenLocalFile(CString(c.path.c_str())), 1);
        ASSERT_NE(w.State(), CDlgPbLocalVideo::kStopped);
        page_.m_dlgRight.SetDigitalZoomForTest(1);
        CDlgPbLocalVideo::s_pfnTickCount = [] { return g_fakeTick += 25; };
        const Restore restore{w.m_hWnd};
        w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
        w.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(120, 90));
        ASSERT_TRUE(w.DragMoved());
        ASSERT_EQ(::GetCapture(), w.m_hWnd);
        Control({{"op", "clear_log"}});
        if (c.endNotice)
            w.PostMessage(WM_LOCAL_PLAY_NOTIFY, CDlgPbLocalVideo::kEndOfFile, 0);
        else
            opener.ClosePlay();
        ASSERT_TRUE(rig::PumpUntil([&] { return w.State() == CDlgPbLocalVideo::kStopped; }));
        EXPECT_NE(::GetCapture(), w.m_hWnd) << "the stopped window keeps the mouse of the whole desktop";
        EXPECT_FALSE(w.DragMoved()) << "the next file would show the band";
        EXPECT_FALSE(w.Dragging());
        w.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(120, 90));
        EXPECT_TRUE(LogLines("DVR_SetDisplayRegion(").empty());
        EXPECT_FALSE(w.Zoomed());
        page_.m_dlgRight.SetDigitalZoomForTest(0);
    }
}

// Opens that fail after a family took the file: the file is closed again and the message says why.
TEST_F(LocalPlaybackTest, FailedOpensCloseTheFileAndSayWhy) {
    struct Case {
        int family;
        const char* fault;
        int message;
    };
    const Case cases[] = {
        {0, "local_time", 237},    {1, "local_time", 237},  {2, "local_time", 237},  {3, "local_time", 237},
        {0, "local_display", 744}, {0, "local_start", 745}, {2, "local_start", 745}, {3, "local_start", 745},
    };
    const std::string dump = Write(kDownloads + L"\\H264", L"CH01_20261217_090000-090003.dat", 1, {0, 2, 3});
    std::string files[4];
    for (int f : {0, 2, 3}) files[f] = Write(kLive, L"CH01_20261217_10000" + std::to_wstring(f) + L".avi", f);
    files[1] = dump;
    CDlgPbLocalVideo& w = page_.m_dlgVideo[4];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " family " + std::to_string(c.family));
        const CString path(files[c.family].c_str());
        messages_.clear();
        Control({{"op", "clear_log"}});
        Control({{"op", "fault"}, {c.fault, true}});
        EXPECT_EQ(w.OpenLocalFile(path), 0);
        Control({{"op", "fault"}, {c.fault, false}});
        EXPECT_EQ(messages_, std::vector<int>{c.message});
        EXPECT_EQ(LogLines("DVR_OpenLocalPlay(").size(), size_t(c.family + 1)) << "no later family tried";
        const std::vector<std::string> closes = LogLines("DVR_CloseLocalPlay(");
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_NE(closes[0].find(") = 1"), std::string::npos) << closes[0];
        for (const auto& v : page_.m_dlgRight.m_dlgVideo) {
            EXPECT_EQ(v.State(), CDlgPbLocalVideo::kStopped);
            EXPECT_EQ(v.Family(), -1);
        }
        EXPECT_EQ(w.PlayHandle(), -1);
        ASSERT_EQ(w.OpenLocalFile(path), 1) << "the port is free again";
        w.ClosePlay();
    }
}

// A refused seek says so for the families that seek by time; family 2's key-frame seek is not judged.
TEST_F(LocalPlaybackTest, RefusedSeekSaysSo) {
    const std::string dump = Write(kDownloads + L"\\H264", L"CH01_20261217_090000-090003.dat", 1, {0});
    for (int family = 0; family < 4; ++family) {
        SCOPED_TRACE(family);
        const std::string path =
            family == 1 ? dump : Write(kLive, L"CH01_20261217_10000" + std::to_wstring(family) + L".avi", family);
        CDlgPbLocalVideo& w = page_.m_dlgVideo[0];
        ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
        w.KillTimer(CDlgPbLocalVideo::kProgressTimer);
        messages_.clear();
        Control({{"op", "fault"}, {"local_seek", true}});
        w.SetTimerReadyForTest(false);
        w.SendMessage(WM_SLIDER_MOVED, IDC_PBL_POSITION, 50);
        Control({{"op", "fault"}, {"local_seek", false}});
        EXPECT_EQ(messages_, family == 2 ? std::vector<int>{} : std::vector<int>{747});
        EXPECT_TRUE(w.TimerReady()) << "the progress work goes on";
        w.ClosePlay();
    }
}

// Pictures that fail: family 1's window of a channel the file lacks and family 2's
// picture under 30 KiB (746); family 0's conversion into a folder that cannot exist (743).
TEST_F(LocalPlaybackTest, FailedPicturesSayWhy) {
    const std::string dump = Write(kDownloads + L"\\H264", L"CH01_20261217_090000-090003.dat", 1, {0, 2, 3});
    ASSERT_EQ(page_.m_dlgVideo[5].OpenLocalFile(CString(dump.c_str())), 1);
    Advance(200);
    const LONG dumpKey = page_.m_dlgVideo[5].PlayHandle();
    ASSERT_TRUE(rig::PumpUntil([&] {
        for (int channel : {0, 2, 3})
            if (Shown(1, dumpKey, channel) < 0) return false;
        return true;
    })) << "the file's channels show pictures";
    page_.m_dlgVideo[1].Capture();
    EXPECT_EQ(messages_, std::vector<int>{746}) << "no channel 2 in the file";
    EXPECT_TRUE(infos_.empty());
    page_.m_dlgVideo[5].ClosePlay();

    const std::string two = Write(kDownloads, L"CH02_20261217_080000-080003.avi", 2);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[0];
    ASSERT_EQ(w.OpenLocalFile(CString(two.c_str())), 1);
    ASSERT_TRUE(rig::PumpUntil([&] { return Shown(2, w.PlayHandle(), 0) >= 0; })) << "its first picture";
    messages_.clear();
    Control({{"op", "fault"}, {"picture", true}});
    w.Capture();
    Control({{"op", "fault"}, {"picture", false}});
    EXPECT_EQ(messages_, std::vector<int>{746}) << "a picture of 1 KiB";
    EXPECT_TRUE(infos_.empty());
    w.ClosePlay();

    // The capture folder below a file: the BMP cannot be written.
    const std::string zero = Write(kLive, L"CH01_20261217_100000.avi", 0);
    ASSERT_EQ(w.OpenLocalFile(CString(zero.c_str())), 1);
    ASSERT_TRUE(rig::PumpUntil([&] { return Shown(0, w.Port(), 0) >= 0; })) << "its first picture";
    theApp.m_strCapturePath = CString(zero.c_str()) + L"\\pic";
    messages_.clear();
    w.Capture();
    Advance(200);
    EXPECT_TRUE(rig::PumpUntil([&] { return !messages_.empty(); }));
    EXPECT_EQ(messages_, std::vector<int>{743});
    EXPECT_TRUE(infos_.empty());
    w.ClosePlay();
}

// The menu's entries as (id, greyed), read while it is open, then closed.
std::vector<std::pair<int, bool>> g_menu;
void CALLBACK ReadMenu(HWND, UINT, UINT_PTR id, DWORD) {
    HWND popup = FindWindowW(L"#32768", nullptr);
    HMENU menu = popup ? HMENU(SendMessageW(popup, MN_GETHMENU, 0, 0)) : nullptr;
    if (!menu) return;  // not open yet
    KillTimer(nullptr, id);
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        const UINT item = GetMenuItemID(menu, i);
        if (item && item != UINT(-1))
            g_menu.push_back({int(item), (GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED) != 0});
    }
    EndMenu();
}

// A stopped window's menu offers only open, the page steps and full screen; a playing one offers its picture.
TEST_F(LocalPlaybackTest, WindowMenuOffersWhatTheWindowCanDo) {
    const std::string path = Write(kLive, L"CH01_20261217_100000.avi", 0);
    page_.m_dlgRight.SetPageForTest(4, 1);  // a middle page: both steps
    auto offered = [&](CDlgPbLocalVideo& w) {
        g_menu.clear();
        SetForegroundWindow(host_.m_hWnd);
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, ReadMenu);
        w.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(30, 40));
        KillTimer(nullptr, timer);
        std::vector<int> enabled, greyed;
        for (const auto& [id, grey] : g_menu) (grey ? greyed : enabled).push_back(id);
        return std::make_pair(enabled, greyed);
    };
    CDlgPbLocalVideo& w = page_.m_dlgVideo[1];
    auto stopped = offered(w);
    EXPECT_EQ(stopped.first, (std::vector<int>{30035, 30077, 30078, 30032}));
    EXPECT_EQ(stopped.second, (std::vector<int>{30028, 30062}));
    EXPECT_EQ(page_.m_dlgRight.SelectedIndex(), 1);
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    auto playing = offered(w);
    EXPECT_EQ(playing.first, (std::vector<int>{30028, 30077, 30078, 30032}));
    EXPECT_EQ(playing.second, (std::vector<int>{30035, 30062}));
    EXPECT_EQ(w.State(), CDlgPbLocalVideo::kPlaying) << "a closed menu runs nothing";
    w.ClosePlay();
}

// A picture of each family at its name, taken at 0.48 s (frame 12); left with its
// recording for pb_local_pictures.sh, which identifies it with ImageMagick and
// compares it with ffmpeg's decode of that frame.
TEST_F(LocalPlaybackTest, PicturesOfEachFamilyAreTheirFrameAtTheirNames) {
    const std::wstring out = rig::ProgramDir() + L"screenshots\\local_pictures\\";
    ::SHCreateDirectoryExW(nullptr, out.c_str(), nullptr);
    struct Case {
        int family;
        std::wstring sub, name;
        int channel, opener, window;
        const char* pattern;  // the name below the capture folder
    };
    const Case cases[] = {
        {0, kLive, L"CH01_20261217_100000.avi", 0, 1, 1, R"(Playback Local\\\d{8}_\d{6}\.bmp)"},
        {1, kDownloads + L"\\H264", L"CH03_20261217_090000-090003.dat", 2, 5, 2,
         R"(Playback Local\\3_\d{4}_\d{2}_\d{2}_\d{6}\.bmp)"},
        {2, kDownloads, L"CH02_20261217_080000-080003.avi", 0, 0, 0, R"(Playback Local\\\d{4}_\d{2}_\d{2}_\d{6}\.bmp)"},
    };
    std::string listed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const std::string path = Write(c.sub, c.name, c.family, {c.channel});
        CDlgPbLocalVideo& opener = page_.m_dlgVideo[c.opener];
        CDlgPbLocalVideo& w = page_.m_dlgVideo[c.window];
        ASSERT_EQ(opener.OpenLocalFile(CString(path.c_str())), 1);
        ASSERT_EQ(w.Family(), c.family);
        const LONG key = c.family == 0 ? w.Port() : w.PlayHandle();
        ASSERT_TRUE(rig::PumpUntil([&] { return Shown(c.family, key, c.channel) == 0; }));
        infos_.clear();
        if (c.family == 0) {
            w.Capture();  // answered by the next frame decoded
            Advance(480);
        } else {
            Advance(480);
            ASSERT_TRUE(rig::PumpUntil([&] { return Shown(c.family, key, c.channel) == 12; }));
            w.Capture();
        }
        ASSERT_TRUE(rig::PumpUntil([&] { return !infos_.empty(); }));
        ASSERT_EQ(infos_.size(), 1u);
        const std::string folder = Narrow(theApp.m_strCapturePath) + "\\";
        ASSERT_EQ(infos_[0].substr(0, folder.size()), folder) << infos_[0];
        EXPECT_TRUE(std::regex_match(infos_[0].substr(folder.size()), std::regex(c.pattern))) << infos_[0];
        const std::wstring stem = L"family" + std::to_wstring(c.family);
        const std::wstring recording = stem + (c.family == 1 ? L".dat" : L".avi");
        EXPECT_TRUE(CopyFileW(CString(infos_[0].c_str()), (out + stem + L".bmp").c_str(), FALSE));
        EXPECT_TRUE(CopyFileW(CString(path.c_str()), (out + recording).c_str(), FALSE));
        listed += Narrow(CString((stem + L".bmp " + recording).c_str())) + " 12\n";
        opener.ClosePlay();
    }
    FILE* f = _wfopen((out + L"frames.txt").c_str(), L"wb");
    ASSERT_TRUE(f);
    std::fputs(listed.c_str(), f);
    std::fclose(f);
}

// Two pictures of one second keep apart: the second gets the next second's name.
TEST_F(LocalPlaybackTest, TwoPicturesInOneSecondKeepBoth) {
    vistrel_test::HeldClock clock;
    const std::string path = Write(kDownloads, L"CH02_20261217_080000-080003.avi", 2, {0});
    CDlgPbLocalVideo& w = page_.m_dlgVideo[0];
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    ASSERT_EQ(w.Family(), 2);
    Advance(480);
    ASSERT_TRUE(rig::PumpUntil([&] { return Shown(2, w.PlayHandle(), 0) == 12; }));
    infos_.clear();
    w.Capture();
    w.Capture();
    ASSERT_EQ(infos_.size(), 2u);
    EXPECT_NE(infos_[0], infos_[1]);
    for (const std::string& p : infos_)
        EXPECT_NE(::GetFileAttributesW(CString(p.c_str())), INVALID_FILE_ATTRIBUTES) << p;
    w.ClosePlay();
}

// A DROPFILES block of wide paths, as the shell hands it over.
HGLOBAL DropBlock(const std::vector<std::wstring>& files) {
    size_t chars = 1;
    for (const auto& f : files) chars += f.size() + 1;
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(mem));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(drop + 1);
    for (const auto& f : files) {
        wcscpy(text, f.c_str());
        text += f.size() + 1;
    }
    GlobalUnlock(mem);
    return mem;
}

TEST_F(LocalPlaybackTest, DroppedFilesOpenOneAtATime) {
    const std::string path = Write(kLive, L"CH01_20261217_100000.avi", 0);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[6];
    w.SendMessage(WM_DROPFILES, WPARAM(DropBlock({L"C:\\a.avi", L"C:\\b.avi"})), 0);
    EXPECT_EQ(messages_, (std::vector<int>{748}));
    EXPECT_EQ(w.State(), CDlgPbLocalVideo::kStopped);

    const CString wide(path.c_str());
    w.SendMessage(WM_DROPFILES, WPARAM(DropBlock({std::wstring(wide)})), 0);
    EXPECT_EQ(w.State(), CDlgPbLocalVideo::kPlaying);
    EXPECT_EQ(page_.m_dlgRight.SelectedIndex(), 6);
    w.SendMessage(WM_DROPFILES, WPARAM(DropBlock({L"C:\\" + std::wstring(300, L'x') + L".avi"})), 0);
    EXPECT_EQ(w.State(), CDlgPbLocalVideo::kStopped) << "closed first; the long path is not cut and opened";
}

// A file no kind's player takes, opened or dropped, is refused with a message; nothing plays.
TEST_F(LocalPlaybackTest, AFileNoKindTakesIsRefusedWithAMessage) {
    const CString path(Write(kLive, L"CH01_20261217_100000.avi", -1).c_str());
    Control({{"op", "clear_log"}});
    CDlgPbLocalVideo& w = page_.m_dlgVideo[3];
    EXPECT_EQ(w.OpenLocalFile(path), 0);
    EXPECT_EQ(messages_, std::vector<int>{lang::kNotALocalRecording});
    EXPECT_EQ(LogLines("DVR_OpenLocalPlay(").size(), 4u) << "each kind's player asked once";
    EXPECT_TRUE(LogLines("DVR_CloseLocalPlay(").empty());
    for (const auto& v : page_.m_dlgRight.m_dlgVideo) {
        EXPECT_EQ(v.State(), CDlgPbLocalVideo::kStopped);
        EXPECT_EQ(v.Family(), -1);
    }
    messages_.clear();
    w.SendMessage(WM_DROPFILES, WPARAM(DropBlock({std::wstring(path)})), 0);
    EXPECT_EQ(messages_, std::vector<int>{lang::kNotALocalRecording});
    EXPECT_EQ(w.State(), CDlgPbLocalVideo::kStopped);
}

}  // namespace
