// The local-playback page against the Dremlib stand-in: folders of recordings
// written by the stand-in under the client's names, searched by device, kind,
// channel and day; a double-click plays a row in the selected window; each
// player family opens its own file; a dump spreads over the windows of its
// channels; family 2 ends by its notice; family 0 takes a picture through its
// display callback; two dropped files are refused.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "client_messages.h"
#include "device_model.h"
#include "device_tree_fixture.h"
#include "dremlib.h"
#include "playback_pages.h"
#include "vistrel_app.h"
#include "winrig.h"

using nlohmann::json;
using namespace treetest;

CVistrelApp theApp;

namespace {

json Control(const json& cmd) {
    std::vector<char> reply(1 << 20);
    LONG ok = DremlibSimControl(cmd.dump().c_str(), reply.data(), LONG(reply.size()));
    EXPECT_TRUE(ok) << cmd.dump() << ": " << reply.data();
    return json::parse(reply.data(), nullptr, false);
}

void Advance(int ms) { Control({{"op", "clock"}, {"advance_ms", ms}}); }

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
        PbLocal().showMessage = [this](int n) { messages_.push_back(n); };
        PbLocal().showInfo = [this](int kind, const CString&, const CString& path) {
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
        PbLocal() = PbLocalHooks();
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
    std::string Title(int window) { return Narrow(rig::Text(page_.m_dlgVideo[window].m_stcTitle.m_hWnd).c_str()); }

    CWnd host_;
    CMainPbLocalDlg page_;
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
    EXPECT_EQ(w.m_nState, CDlgPbLocalVideo::kPlaying);
    EXPECT_EQ(w.m_nFamily, 0);
    EXPECT_EQ(w.m_hPlay, 102) << "the port";
    EXPECT_EQ(Title(2), "CH01_20261217_100000.avi");
    EXPECT_TRUE(page_.Toolbar().m_btnStop.IsWindowEnabled()) << "the tool bar shows the playing look";

    DoubleClick(1 - first);
    EXPECT_EQ(w.m_nState, CDlgPbLocalVideo::kPlaying);
    EXPECT_EQ(w.m_nFamily, 3) << "the family-0 file was closed first";
    EXPECT_EQ(Title(2), "CH03_20261217_101500.avi");
    EXPECT_EQ(page_.m_dlgVideo[0].m_nState, CDlgPbLocalVideo::kStopped);
    w.ClosePlay();
    EXPECT_EQ(w.m_nState, CDlgPbLocalVideo::kStopped);
    EXPECT_EQ(w.m_nFamily, -1);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(LocalPlaybackTest, DumpPlaysItsChannelsInTheirWindowsAndOneCloseClearsAll) {
    const std::string dump = Write(kDownloads + L"\\H264", L"CH01_20261217_090000-090003.dat", 1, {0, 2, 3});
    CDlgPbLocalVideo& opener = page_.m_dlgVideo[5];
    ASSERT_EQ(opener.OpenLocalFile(CString(dump.c_str())), 1);
    EXPECT_EQ(opener.m_nFamily, 1);
    const std::string name = "CH01_20261217_090000-090003.dat";
    EXPECT_EQ(Title(0), name + " - ch01");
    EXPECT_EQ(Title(2), name + " - ch03");
    EXPECT_EQ(Title(3), name + " - ch04");
    EXPECT_EQ(Title(1).substr(Title(1).size() - 3), " 02") << "no channel 2 in the file";
    for (const auto& w : page_.m_dlgRight.m_dlgVideo) EXPECT_EQ(w.m_nState, CDlgPbLocalVideo::kPlaying);
    EXPECT_TRUE(page_.m_dlgVideo[2].m_sliderPos.IsWindowEnabled());
    EXPECT_FALSE(page_.m_dlgVideo[1].m_sliderPos.IsWindowEnabled());

    Advance(1000);
    // Window 2's picture once it has been drawn.
    ASSERT_TRUE(rig::PumpUntil([&] {
        page_.m_dlgVideo[2].Capture();
        return !infos_.empty();
    }));
    messages_.clear();
    Search(0, 3, 0);
    const std::wstring shots = rig::ProgramDir() + L"screenshots\\";
    CreateDirectoryW(shots.c_str(), nullptr);
    rig::PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(rig::SavePng(rig::Capture(page_.m_hWnd, true), shots + L"local-page-dump.png"));
    EXPECT_NE(infos_[0].find("\\Playback Local\\3_2"), std::string::npos) << infos_[0];

    opener.ClosePlay();
    for (const auto& w : page_.m_dlgRight.m_dlgVideo) {
        EXPECT_EQ(w.m_nState, CDlgPbLocalVideo::kStopped);
        EXPECT_EQ(w.m_nChannelMask, 0u);
    }
    EXPECT_EQ(Title(2).substr(Title(2).size() - 3), " 03");
}

TEST_F(LocalPlaybackTest, FamilyTwoEndsByItsNoticeWithAKeyFrameSlider) {
    const std::string path = Write(kDownloads, L"CH02_20261217_080000-080003.avi", 2);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[0];
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    ASSERT_EQ(w.m_nFamily, 2);
    EXPECT_GT(w.m_nIFrameCount, 1);
    EXPECT_EQ(w.m_sliderPos.m_nMax, w.m_nIFrameCount);
    w.KillTimer(CDlgPbLocalVideo::kProgressTimer);  // the end must come by the notice
    Advance(10000);
    EXPECT_TRUE(rig::PumpUntil([&] { return w.m_nState == CDlgPbLocalVideo::kStopped; }));
}

TEST_F(LocalPlaybackTest, FamilyZeroPictureComesFromItsDisplayCallback) {
    const std::string path = Write(kLive, L"CH01_20261217_100000.avi", 0);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[1];
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    ASSERT_EQ(w.m_nFamily, 0);
    w.Capture();
    Advance(200);
    ASSERT_TRUE(rig::PumpUntil([&] { return !infos_.empty(); }));
    EXPECT_NE(infos_[0].find("\\Playback Local\\2026"), std::string::npos) << infos_[0];
    WIN32_FILE_ATTRIBUTE_DATA a{};
    ASSERT_TRUE(GetFileAttributesExW(CString(infos_[0].c_str()), GetFileExInfoStandard, &a));
    EXPECT_EQ(a.nFileSizeLow, 54u + 352 * 288 * 3);
    // A request of another window is not answered by this one's frames.
    CDlgPbLocalVideo& other = page_.m_dlgVideo[4];
    ASSERT_EQ(other.OpenLocalFile(CString(path.c_str())), 1);
    rig::PumpUntil([] { return false; }, 300);  // its first frame drawn
    other.Pause();
    rig::PumpUntil([] { return false; }, 100);
    other.Capture();
    Advance(200);
    rig::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(infos_.size(), 1u) << "window 4 is paused; window 1's frames do not answer it";
    other.Resume();
    Advance(200);
    EXPECT_TRUE(rig::PumpUntil([&] { return infos_.size() == 2; })) << "its next frame does";
    other.ClosePlay();
}

TEST_F(LocalPlaybackTest, FullScreenHoldsTheProgressWorkAndTheEndTest) {
    const std::string path = Write(kLive, L"CH01_20261217_100000.avi", 0);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[0];
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    w.KillTimer(CDlgPbLocalVideo::kProgressTimer);  // ticks sent by hand
    bool full = true;
    PbLocal().fullScreen = [&] { return full; };
    Advance(2000);
    w.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer);
    EXPECT_EQ(Narrow(CString(rig::Text(w.m_stcTime.m_hWnd).c_str())), "");
    Advance(10000);
    w.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer);
    EXPECT_EQ(w.m_nState, CDlgPbLocalVideo::kPlaying) << "the end waits for full screen to end";
    full = false;
    w.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer);
    EXPECT_EQ(w.m_nState, CDlgPbLocalVideo::kStopped);
}

TEST_F(LocalPlaybackTest, ProgressTextAndSeekOfAFamilyZeroFile) {
    const std::string path = Write(kLive, L"CH01_20261217_100000.avi", 0);
    CDlgPbLocalVideo& w = page_.m_dlgVideo[0];
    ASSERT_EQ(w.OpenLocalFile(CString(path.c_str())), 1);
    w.KillTimer(CDlgPbLocalVideo::kProgressTimer);
    ASSERT_EQ(w.m_nTotalTime, 4);
    Advance(1000);
    w.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer);
    EXPECT_EQ(Narrow(CString(rig::Text(w.m_stcTime.m_hWnd).c_str())), "00:00:01/00:00:04");
    EXPECT_EQ(w.m_sliderPos.GetPos(), 25);
    w.SendMessage(WM_SLIDER_MOVED, IDC_PBL_POSITION, 50);
    w.SendMessage(WM_TIMER, CDlgPbLocalVideo::kProgressTimer);
    EXPECT_EQ(Narrow(CString(rig::Text(w.m_stcTime.m_hWnd).c_str())), "00:00:02/00:00:04");
    EXPECT_TRUE(messages_.empty());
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
    EXPECT_EQ(w.m_nState, CDlgPbLocalVideo::kStopped);

    const CString wide(path.c_str());
    w.SendMessage(WM_DROPFILES, WPARAM(DropBlock({std::wstring(wide)})), 0);
    EXPECT_EQ(w.m_nState, CDlgPbLocalVideo::kPlaying);
    EXPECT_EQ(page_.m_dlgRight.m_nSelected, 6);
    w.SendMessage(WM_DROPFILES, WPARAM(DropBlock({L"C:\\" + std::wstring(300, L'x') + L".avi"})), 0);
    EXPECT_EQ(w.m_nState, CDlgPbLocalVideo::kStopped) << "closed first; the long path is not cut and opened";
}

}  // namespace
