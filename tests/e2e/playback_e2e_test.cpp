// Vistrel.exe's playback pages as a whole, in a temporary program folder against a
// stand-in world of one four-channel NVR with a day of recordings: the remote page's
// search, play, seek, pause and capture, a download, and the local page playing it.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "db.h"
#include "e2e_helpers.h"
#include "program_folder.h"
#include "timebar_math.h"
#include "winrig.h"

namespace {

using namespace e2e;
namespace tb = vistrel::timebar;

const int kPbCapture = 1089, kPbDownload = 1013;
const int kDlList = 1010, kDlStart = 1076;
const int kPblSpeed = 1508, kFastest = 120;
const UINT kSliderMoved = 0x28D2;      // the client's slider notice: control id, position
const unsigned kMarkedDay = 0x0D5A0D;  // the calendar's ground of a day with recordings

// One DevType 2 device of four channels, recording today from midnight to 04:00 in
// files of 30 minutes with 2-minute gaps, and a short file on its first channel at
// 04:10 (the one downloaded). Sub-stream pictures keep the download small.
std::string World() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char day[16];
    snprintf(day, sizeof day, "%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    return std::string(R"({"devices": [{"name": "Yard NVR", "type": 2, "address": "192.0.2.20", "port": 6000,
    "channels": 4, "users": [{"name": "admin", "password": "57395184"}], "playback_stream": "sub",
    "record_days": [{"last_days": 1, "start_hour": 0, "end_hour": 4, "file_minutes": 30, "gap_minutes": 2}],
    "recordings": [{"channel": 1, "start": ")") +
           day + R"( 04:10:00", "end": ")" + day + R"( 04:10:09"}]}]})";
}

bool SeedDevice(const ProgramFolder& folder) {
    auto conn = folder.OpenDatabase();
    return conn && conn->Execute(
                       "INSERT INTO [DeviceInfoMng] (UserName, ServerName, DevIP, DevPort, LoginName, "
                       "LoginPsw, AreaID, AutoLogin, DevType, ConnectType, P2pID, TutkID, P2PGroupID) "
                       "VALUES ('admin', 'Yard NVR', '192.0.2.20', '6000', 'admin', '57395184', 1, '1', "
                       "'2', '0', '', '', -1)",
                       {});
}

// The time text the windows all show, else "".
std::wstring CommonTime(const std::vector<HWND>& windows) {
    std::wstring first;
    for (HWND w : windows) {
        const std::wstring t = rig::Text(w, kPbTime);
        if (first.empty()) first = t;
        if (t != first) return L"";
    }
    return first;
}

int Seconds(const std::wstring& hms) {
    int h = 0, m = 0, s = 0;
    return swscanf(hms.c_str(), L"%d:%d:%d", &h, &m, &s) == 3 ? h * 3600 + m * 60 + s : -1;
}

// Waits until the windows all show one time later than from.
bool TimeMovesPast(const std::vector<HWND>& windows, const std::wstring& from) {
    return rig::PumpUntil(
        [&] {
            const std::wstring now = CommonTime(windows);
            return !now.empty() && Seconds(now) > Seconds(from);
        },
        10000);
}

TEST(VistrelExe, PlaybackPagesSearchPlayDownloadAndReplay) {
    ProgramFolder folder(L"playback");
    ASSERT_TRUE(folder.SetWorld(World()));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    ASSERT_TRUE(SeedDevice(folder));

    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND main = client.Login(L"Pass1");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "event 201 ") == 1; }, 30000));

    // The remote playback page, its channel tree a copy of the device tree.
    HWND tree = OpenRemotePage(main);
    ASSERT_NE(tree, nullptr);
    RemoteBuffer buf(client.Pid(), 4096);
    ASSERT_TRUE(buf.Ok());
    std::vector<HTREEITEM> channels;
    rig::PumpUntil(
        [&] {
            channels.clear();
            for (const auto& [item, text] : TreeItems(tree, buf)) {
                if (text.find(L"Yard NVR") == std::wstring::npos) continue;
                for (HTREEITEM c = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item))); c;
                     c = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(c))))
                    channels.push_back(c);
            }
            return channels.size() == 4;
        },
        20000);
    ASSERT_EQ(channels.size(), 4u);

    // The four channels checked, today searched: one search per channel, each finding
    // the day's eight files, the first channel also the short one.
    for (HTREEITEM c : channels) SetCheck(tree, c, buf);
    HWND search = ControlOf(main, kPbSearch, kPbFileType);
    ASSERT_NE(search, nullptr);
    Press(GetParent(search), kPbSearch);
    ASSERT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "DVR_FindFileClose(") == 4; }, 20000));
    const auto searched = folder.CallLog();
    for (const char* mask : {"1, 1,", "1, 2,", "1, 4,", "1, 8,"})
        EXPECT_EQ(Count(searched, std::string("DVR_FindFile(258, ") + mask), 1) << mask;
    EXPECT_EQ(Count(searched, "DVR_FindNextFile(") - Count(searched, ", 0) = 0"), 33);

    // Rows: the four windows' rows show recordings from midnight to four.
    HWND timeBar = nullptr, calendar = nullptr;
    for (HWND w : Descendants(main)) {
        RECT r;
        GetClientRect(w, &r);
        if (GetDlgCtrlID(w) == 1 && IsWindowVisible(w) && r.right > 600 &&
            r.bottom > tb::kHeaderHeight + 4 * tb::kRowHeight)
            timeBar = w;
    }
    for (HWND w = GetWindow(search, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) {
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (wcsncmp(cls, L"Afx", 3) == 0 && IsWindowVisible(w)) calendar = w;
    }
    ASSERT_NE(timeBar, nullptr);
    ASSERT_NE(calendar, nullptr);
    ParkPointer(main);
    const int dayWidth = rig::Capture(timeBar, true).width - tb::kLeftMargin - tb::kRightMargin;
    auto rowsShown = [&](std::string* why) {
        const rig::Image bar = rig::Capture(timeBar, true);
        for (int row = 0; row < 4; ++row) {
            const std::vector<int> cols = RecordedColumns(bar, row);
            *why = "row " + std::to_string(row) + ": ";
            if (cols.empty()) return *why += "empty", false;
            if (cols.front() > tb::kLeftMargin + dayWidth / 96) return *why += "starts late", false;
            if (cols.back() < tb::kLeftMargin + dayWidth * 3 / 24) return *why += "ends early", false;
            if (cols.back() > tb::kLeftMargin + dayWidth * 5 / 24) return *why += "ends late", false;
        }
        return true;
    };
    std::string why;
    EXPECT_TRUE(rig::PumpUntil([&] { return rowsShown(&why); }, 15000)) << why;
    // Calendar: today marked, and no other day: the marked ground lies in one cell.
    const rig::Image cal = rig::Capture(calendar, true);
    int left = cal.width, right = -1, top = cal.height, bottom = -1;
    for (int y = 0; y < cal.height; ++y)
        for (int x = 0; x < cal.width; ++x)
            if (cal.At(x, y) == kMarkedDay) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no day marked";
    EXPECT_LT(right - left, cal.width / 7) << "one cell wide";
    EXPECT_LT(bottom - top, cal.height / 6) << "one cell high";
    Shot(main, L"playback_remote_search");

    // Play: the four windows show one time, and it moves.
    const std::vector<HWND> windows = RemoteWindows(main);
    ASSERT_EQ(windows.size(), 4u);
    HWND play = ControlOf(main, kPbPlay, kPbPause);
    ASSERT_NE(play, nullptr);
    HWND tools = GetParent(play);
    ASSERT_TRUE(rig::PumpUntil([&] { return IsWindowEnabled(play) != FALSE; }, 10000)) << "the search's files taken";
    Press(tools, kPbPlay);
    std::wstring started;
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            started = CommonTime(windows);
            return !started.empty() && started != L"00:00:00";
        },
        20000))
        << Narrow(rig::Text(windows[0], kPbTime));
    EXPECT_TRUE(TimeMovesPast(windows, started)) << Narrow(started);

    // A click on the first row's recording seeks all four windows to the clicked time.
    RECT barRect;
    GetWindowRect(timeBar, &barRect);
    const POINT at = {barRect.left + tb::kLeftMargin + dayWidth * 2 / 24 + 7,
                      barRect.top + tb::kHeaderHeight + tb::kRowHeight / 2};
    const int controls = Count(folder.CallLog(), "DVR_PlayBackControl(");
    bool sought = false;
    for (int attempt = 0; attempt < 3 && !sought; ++attempt) {
        SetCursorPos(at.x, at.y);
        rig::PumpUntil(
            [&] {
                POINT p;
                return GetCursorPos(&p) && p.x == at.x && p.y == at.y && WindowFromPoint(at) == timeBar;
            },
            2000);
        MouseButton(at, true);
        rig::PumpUntil([] { return false; }, 50);
        MouseButton(at, false);
        sought = rig::PumpUntil([&] { return Count(folder.CallLog(), "DVR_PlayBackControl(") > controls; }, 5000);
    }
    ASSERT_TRUE(sought);
    ParkPointer(main);
    std::string seek;
    for (const std::string& l : folder.CallLog())
        if (l.rfind("DVR_PlayBackControl(", 0) == 0) seek = l;
    const size_t to = seek.find("(seek to ");
    ASSERT_NE(to, std::string::npos) << seek;
    const int clicked = Seconds(std::wstring(seek.begin() + to + 20, seek.begin() + to + 28));
    EXPECT_GE(clicked, 2 * 3600) << seek;
    EXPECT_LE(clicked, 2 * 3600 + 20 * 60) << seek;
    std::wstring there;
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            there = CommonTime(windows);
            return !there.empty() && Seconds(there) >= clicked && Seconds(there) <= clicked + 5;
        },
        10000))
        << seek << " shown " << Narrow(rig::Text(windows[0], kPbTime));

    // Pause: the texts stay over further reads of each window; resume moves them again.
    auto osdReads = [&] { return Count(folder.CallLog(), "DVR_GetPlayBackOsdTime("); };
    const int beforePause = Count(folder.CallLog(), "DVR_PlayBackControl(");
    Press(tools, kPbPause);
    ASSERT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "DVR_PlayBackControl(") > beforePause; }, 15000));
    int reads = osdReads();
    ASSERT_TRUE(rig::PumpUntil([&] { return osdReads() >= reads + 8; }, 15000));  // every window read since
    const std::wstring paused = CommonTime(windows);
    ASSERT_FALSE(paused.empty());
    // Reads of each window over more than a second: a clock still running would change the text.
    reads = osdReads();
    const int span = 4 * (1000 / kPlaybackOsdMs + 1);
    ASSERT_TRUE(rig::PumpUntil([&] { return osdReads() >= reads + span; }, 15000));
    EXPECT_EQ(CommonTime(windows), paused);
    Press(tools, kPbPlay);
    EXPECT_TRUE(TimeMovesPast(windows, paused)) << Narrow(paused);
    ParkPointer(main);
    Shot(main, L"playback_remote_playing");

    // Capture: the selected window's picture below Capture\Remote Playback\<device>_<port>.
    const std::wstring media = folder.Dir() + L"VSL Files\\";
    Press(tools, kPbCapture);
    std::vector<std::wstring> pictures;
    EXPECT_TRUE(rig::PumpUntil([&] { return !(pictures = FilesBelow(media + L"Capture\\")).empty(); }, 20000));
    ASSERT_EQ(pictures.size(), 1u);
    const std::wstring capFolder = media + L"Capture\\Remote Playback\\Yard NVR_06000\\";
    EXPECT_EQ(pictures[0].rfind(capFolder + L"CH", 0), 0u) << Narrow(pictures[0]);
    EXPECT_EQ(pictures[0].substr(pictures[0].size() - 4), L".bmp");
    std::string picture;
    rig::PumpUntil(
        [&] {
            FILE* f = _wfopen(pictures[0].c_str(), L"rb");
            picture.clear();
            if (f) {
                char b[4096];
                size_t n;
                while ((n = fread(b, 1, sizeof b, f)) > 0) picture.append(b, n);
                fclose(f);
            }
            return picture.size() > 30 * 1024;
        },
        5000);
    EXPECT_EQ(picture.substr(0, 2), "BM");
    EXPECT_GT(picture.size(), 30u * 1024);

    // Stop: the playback ends. The device answers the stop later; until then the windows
    // still play and a download is refused, so wait for their stopped look.
    Press(tools, kPbStop);
    EXPECT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "DVR_StopPlayBack(") >= 1; }, 10000));
    EXPECT_TRUE(rig::PumpUntil([&] { return CommonTime(windows) == L"00:00:00"; }, 10000))
        << Narrow(rig::Text(windows[0], kPbTime));

    // Download the first channel's short file: its AVI lands at its name below the
    // downloads folder (read by e2e_playback_files.sh: ffprobe, ffmpeg).
    Press(tools, kPbDownload);
    HWND download = e2e::WaitDialogWithChild(client.Pid(), kDlStart);
    ASSERT_NE(download, nullptr);
    HWND list = GetDlgItem(download, kDlList);
    int row = -1;
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            const int n = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
            for (int i = 0; i < n && row < 0; ++i)
                if (ListText(list, i, 1, buf) == L"1" &&
                    ListText(list, i, 2, buf).find(L" 04:10:00") != std::wstring::npos)
                    row = i;
            return row >= 0;
        },
        15000));
    LVITEMW check = {};
    check.stateMask = LVIS_STATEIMAGEMASK;
    check.state = INDEXTOSTATEIMAGEMASK(2);
    buf.Put(0, &check, sizeof check);
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), LPARAM(buf.At(0)));
    Press(download, kDlStart);
    EXPECT_TRUE(rig::PumpUntil([&] { return ListText(list, row, 4, buf) == L"100%"; }, 60000))
        << Narrow(ListText(list, row, 4, buf));
    std::vector<std::wstring> videos;
    EXPECT_TRUE(rig::PumpUntil([&] { return !(videos = FilesBelow(media + L"Video\\")).empty(); }, 10000));
    ASSERT_EQ(videos.size(), 1u);
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t name[64];
    swprintf(name, 64, L"CH01_%04d%02d%02d_041000-041009.avi", now.wYear, now.wMonth, now.wDay);
    EXPECT_EQ(videos[0], media + L"Video\\Remote Playback Download\\Yard NVR_06000\\" + name);
    EXPECT_TRUE(KeepForCheck(videos[0], L"playback_download.avi"));
    PostMessageW(download, WM_CLOSE, 0, 0);
    EXPECT_TRUE(rig::PumpUntil([&] { return !IsWindow(download); }, 10000));

    // The local page lists the download under kind 3 (downloads).
    Press(PageButtons(main), kLocalPageButton);
    HWND kind = nullptr;
    ASSERT_TRUE(rig::PumpUntil([&] { return (kind = ControlOf(main, kPblFileType, kPblSearch)) != nullptr; }, 15000));
    HWND localBar = GetParent(kind);
    SendMessageW(kind, CB_SETCURSEL, 3, 0);
    HWND device = GetDlgItem(localBar, kPblDevice);
    if (SendMessageW(device, CB_GETCURSEL, 0, 0) < 0) SendMessageW(device, CB_SETCURSEL, 0, 0);
    HWND files = nullptr;
    for (HWND w : Descendants(main)) {
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (GetDlgCtrlID(w) == kPblList && IsWindowVisible(w) && std::wstring(cls) == WC_LISTVIEWW) files = w;
    }
    ASSERT_NE(files, nullptr);
    Press(localBar, kPblSearch);
    ASSERT_TRUE(rig::PumpUntil([&] { return SendMessageW(files, LVM_GETITEMCOUNT, 0, 0) == 1; }, 10000));
    EXPECT_EQ(ListText(files, 0, 1, buf), L"CH01");
    EXPECT_EQ(ListText(files, 0, 2, buf), L"04:10:00-04:10:09");
    EXPECT_EQ(ListText(files, 0, 4, buf), L"AVI");

    // A double-click on its row plays it in the selected window.
    RECT item = {};
    item.left = LVIR_BOUNDS;
    buf.Put(0, &item, sizeof item);
    SendMessageW(files, LVM_GETITEMRECT, 0, LPARAM(buf.At(0)));
    buf.Get(0, &item, sizeof item);
    POINT on = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(files, &on);
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        SetCursorPos(on.x, on.y);
        rig::PumpUntil(
            [&] {
                POINT p;
                return GetCursorPos(&p) && p.x == on.x && p.y == on.y && WindowFromPoint(on) == files;
            },
            2000);
        DoubleClickAt(on);
        opened = rig::PumpUntil([&] { return Count(folder.CallLog(), "DVR_OpenLocalPlay(") >= 1; }, 8000);
    }
    ASSERT_TRUE(opened);
    ParkPointer(main);
    // It plays: the time text of the window titled with the file's name runs.
    HWND local = nullptr;
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            for (HWND w : Descendants(main))
                if (GetDlgCtrlID(w) == kPbTitle && IsWindowVisible(w) && rig::Text(w) == name &&
                    GetDlgItem(GetParent(w), kPblPosition))
                    local = GetParent(w);
            return local != nullptr;
        },
        10000));
    std::wstring first;
    EXPECT_TRUE(local && rig::PumpUntil([&] { return !(first = rig::Text(local, kPbTime)).empty(); }, 10000));
    EXPECT_TRUE(local && rig::PumpUntil([&] { return rig::Text(local, kPbTime) != first; }, 10000)) << Narrow(first);
    Shot(main, L"playback_local_playing");
    EXPECT_EQ(Count(folder.CallLog(), "DVR_CloseLocalPlay("), 0) << "still playing while its time runs";

    // The fastest speed plays it to its end, which closes it.
    HWND speed = ControlOf(main, kPblSpeed, kPblPlay);
    ASSERT_NE(speed, nullptr);
    PostMessageW(GetParent(speed), kSliderMoved, kPblSpeed, kFastest);
    EXPECT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "DVR_CloseLocalPlay(") >= 1; }, 30000));
    const std::vector<std::string> played = folder.CallLog();
    const size_t fastest = IndexOf(played, "DVR_SetPlayMode(258, 20000, 23, 1) = 1");
    ASSERT_NE(fastest, std::string::npos) << "the fastest speed, 9 times";
    EXPECT_LT(fastest, IndexOf(played, "DVR_CloseLocalPlay("));

    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(client.WaitExit(), 0u);
    for (const std::string& line : folder.CallLog()) EXPECT_EQ(line.find("warning"), std::string::npos) << line;
}

}  // namespace
