// The remote download dialog against the stand-in: transfers in turn with
// their progress, the refusals, a failure, Stop, closing during a transfer, a
// dump of a DevType 1 device and the resume after a reconnection. The files
// are left for pb_media_files.sh (ffprobe and ffmpeg).
#include <atomic>
#include <cstdio>

#include "device_tree_rules.h"
#include "lang_ids.h"
#include "pb_remote_download.h"
#include "pb_remote_fixture.h"
#include "pb_remote_toolbar.h"
#include "playback_pages.h"

using namespace pbtest;

namespace {

std::vector<std::wstring> g_dlBoxes;
int RecordDlBox(const CString& text, const CString& caption, UINT) {
    g_dlBoxes.push_back(text.GetString());
    if (!caption.IsEmpty()) g_dlBoxes.push_back(L"caption:" + std::wstring(caption.GetString()));
    return IDOK;
}

// WM_DOWNLOAD_POS as the dialog takes them from its queue: (row, value).
// With g_holdEnds a 100 is kept back (its wParam in g_heldEnds) for the test to hand over.
std::vector<std::pair<int, int>> g_positions;
bool g_holdEnds = false;
std::vector<WPARAM> g_heldEnds;
LRESULT CALLBACK SeePositions(int code, WPARAM w, LPARAM l) {
    auto* m = reinterpret_cast<MSG*>(l);
    if (code >= 0 && w == PM_REMOVE && m->message == WM_DOWNLOAD_POS) {
        if (g_holdEnds && m->lParam == 100) {
            g_heldEnds.push_back(m->wParam);
            m->message = WM_NULL;
        } else {
            g_positions.push_back({CDlgPbRemoteDownload::PosRow(m->wParam), int(m->lParam)});
        }
    }
    return ::CallNextHookEx(nullptr, code, w, l);
}

// Short recordings: three of 4 s on T2's channel 1, one of 3 s of T1, and T3 with T2's first.
json ShortWorld() {
    json w = World();
    for (auto& d : w["devices"]) {
        if (d["name"] == "T2")
            d["recordings"] = json::parse("[" + Rec(1, "2026-12-17 09:00:00", "2026-12-17 09:00:03") + "," +
                                          Rec(1, "2026-12-17 09:10:00", "2026-12-17 09:10:03") + "," +
                                          Rec(1, "2026-12-17 09:20:00", "2026-12-17 09:20:03") + "]");
        if (d["name"] == "T1")
            d["recordings"] = json::parse("[" + Rec(0, "2026-12-17 06:00:00", "2026-12-17 06:00:02") + "]");
        if (d["name"] == "T3")
            d["recordings"] = json::parse("[" + Rec(1, "2026-12-17 09:00:00", "2026-12-17 09:00:03") + "]");
    }
    return w;
}

void ShortSleep(DWORD) { ::Sleep(20); }

// A poller's sleep that waits for g_sleepGate.
HANDLE g_sleepGate = nullptr;
std::atomic<int> g_pollerAsleep{0};
void GatedSleep(DWORD) {
    ++g_pollerAsleep;
    ::WaitForSingleObject(g_sleepGate, INFINITE);
    ::Sleep(20);
}

uint64_t Bytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA a{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return 0;
    return (uint64_t(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

class RemoteDownloadTest : public RemotePlaybackTest {
protected:
    void SetUp() override {
        if (!world_) world_ = ShortWorld;
        RemotePlaybackTest::SetUp();
        saveRights_ = Server(2)->Rights;
        Server(2)->Rights = nullptr;  // every right for the DevType 2 user here
        saveBox_ = ClientDialogs().showMessageBox;
        ClientDialogs().showMessageBox = &RecordDlBox;
        g_dlBoxes.clear();
        g_positions.clear();
        g_holdEnds = false;
        g_heldEnds.clear();
        hook_ = ::SetWindowsHookExW(WH_GETMESSAGE, SeePositions, nullptr, ::GetCurrentThreadId());
        page_.freeSpaceMB = [] { return 1e6f; };
        frame_.showInfo = [this](int kind, const CString& message, const CString& path) {
            infos_.push_back({kind, std::wstring(message.GetString()) + L"|" + path.GetString()});
        };
        saveVideo_ = theApp.m_strVideoPath;
        theApp.m_strVideoPath = Root() + L"video";
        saveSleep_ = CDlgPbRemoteDownload::s_pfnSleep;
        CDlgPbRemoteDownload::s_pfnSleep = &ShortSleep;
        Control({{"op", "download"}, {"pace", 2000}, {"never_start", false}});
    }
    void TearDown() override {
        if (Dialog()) Dialog()->DestroyWindow();
        rig::Pump();
        Control({{"op", "download"}, {"never_start", false}, {"hold_positions", false}, {"release", true}});
        CDlgPbRemoteDownload::s_pfnSleep = saveSleep_;
        theApp.m_strVideoPath = saveVideo_;
        frame_.showInfo = nullptr;
        page_.freeSpaceMB = nullptr;
        ::UnhookWindowsHookEx(hook_);
        ClientDialogs().showMessageBox = saveBox_;
        if (_SERVER_INFO__* t2 = Server(2)) t2->Rights = saveRights_;
        RemotePlaybackTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(Root(), ec);
    }
    static std::wstring Root() { return rig::ProgramDir() + L"pbdl\\"; }
    CDlgPbRemoteToolbar& toolbar() { return page_.m_dlgRight.m_dlgVideoMng.m_dlgToolbar; }
    CDlgPbRemoteDownload* Dialog() { return page_.DownloadDialog(); }
    void Open() {
        toolbar().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PB_TB_DOWNLOAD, BN_CLICKED),
                              LPARAM(toolbar().GetDlgItem(IDC_PB_TB_DOWNLOAD)->m_hWnd));
        ASSERT_TRUE(Dialog());
        ASSERT_TRUE(rig::PumpUntil([&] { return Dialog()->m_list.IsWindowEnabled(); }));
    }
    void Press(int id) {
        Dialog()->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(Dialog()->GetDlgItem(id)->m_hWnd));
    }
    CString Cell(int row, int column) { return Dialog()->m_list.GetItemText(row, column); }
    void CheckRows(std::initializer_list<int> rows) {
        for (int r : rows) Dialog()->m_list.SetCheck(r, TRUE);
    }
    std::wstring Folder(const wchar_t* device) {
        return Root() + L"video\\Remote Playback Download\\" + device + L"_07000\\";
    }

    std::vector<std::pair<int, std::wstring>> infos_;
    CUsersBase* saveRights_ = nullptr;
    int (*saveBox_)(const CString&, const CString&, UINT) = nullptr;
    CString saveVideo_;
    void (*saveSleep_)(DWORD) = nullptr;
    HHOOK hook_ = nullptr;
};

TEST_F(RemoteDownloadTest, ThreeCheckedFilesDownloadInTurn) {
    Check(2, {0});
    Search();
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(rig::Text(Dialog()->m_hWnd, IDC_PB_DL_DATE), L"Date: 2026-12-17");
    ASSERT_EQ(Dialog()->m_list.GetItemCount(), 3);
    EXPECT_EQ(Cell(0, 1), L"1");
    EXPECT_EQ(Cell(1, 2), L"2026-12-17 09:10:00");
    EXPECT_EQ(Cell(2, 4), L"0%");
    CheckRows({0, 1, 2});
    Dialog()->SendMessage(WM_CHECKLIST_CHANGED, IDC_PB_DL_LIST);
    EXPECT_EQ(rig::Text(Dialog()->m_hWnd, IDC_PB_DL_COUNTER), L"3/3");
    Press(IDC_PB_DL_START);
    EXPECT_FALSE(Dialog()->GetDlgItem(IDC_PB_DL_START)->IsWindowEnabled()) << "busy";
    EXPECT_EQ(Server(2)->Downloading, 1);
    ASSERT_TRUE(rig::PumpUntil([&] { return infos_.size() == 3; }, 30000)) << g_positions.size();
    rig::Pump();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(row, 4), L"100%") << row;
        EXPECT_FALSE(Dialog()->m_list.GetCheck(row)) << row;
        std::vector<int> seen;
        for (auto [r, v] : g_positions)
            if (r == row) seen.push_back(v);
        // How many readings fall before 100 depends on the transfer's pace against the poll
        // (a loaded machine may see only the last): the order and the end are what count.
        ASSERT_FALSE(seen.empty()) << row;
        EXPECT_EQ(seen.back(), 100) << row;
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << row;
    }
    EXPECT_EQ(infos_[0].first, 3);
    EXPECT_TRUE(g_dlBoxes.empty());
    Dialog()->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    rig::Pump();
    rig::SavePng(rig::Capture(Dialog()->m_hWnd, true), rig::ProgramDir() + L"pb_download_dialog.png");
    EXPECT_TRUE(Dialog()->GetDlgItem(IDC_PB_DL_START)->IsWindowEnabled());
    EXPECT_EQ(Server(2)->Downloading, 0);
    // Each file with its name, left for the script.
    const std::wstring out = rig::ProgramDir() + L"screenshots\\pb_downloads\\";
    ::CreateDirectoryW((rig::ProgramDir() + L"screenshots").c_str(), nullptr);
    ::CreateDirectoryW(out.c_str(), nullptr);
    FILE* list = _wfopen((out + L"frames.txt").c_str(), L"wb");
    ASSERT_TRUE(list);
    for (const wchar_t* name :
         {L"CH01_20261217_090000-090003.avi", L"CH01_20261217_091000-091003.avi", L"CH01_20261217_092000-092003.avi"}) {
        const std::wstring path = Folder(L"T2") + name;
        ASSERT_GT(Bytes(path), 0u) << CW2A(path.c_str());
        ASSERT_TRUE(::CopyFileW(path.c_str(), (out + name).c_str(), FALSE));
        std::fprintf(list, "%s 100\n", std::string(CW2A(name)).c_str());
    }
    std::fclose(list);
    EXPECT_TRUE(LogLines("warning").empty()) << LogLines("warning")[0];
}

TEST_F(RemoteDownloadTest, RefusalsFailureStopAndClose) {
    Check(2, {0});
    Search();
    ASSERT_NO_FATAL_FAILURE(Open());
    CDlgPbRemoteDownload* first = Dialog();
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Dialog(), first) << "the button pressed twice leaves one dialog";
    // Nothing checked: 990.
    Press(IDC_PB_DL_START);
    ASSERT_EQ(g_dlBoxes.size(), 1u);
    EXPECT_EQ(g_dlBoxes[0], GetLangString(lang::kSelectRecordingsDownload).GetString());
    // Not enough space: 148 with 751.
    CheckRows({0, 1, 2});
    page_.freeSpaceMB = [] { return 0.0f; };
    Press(IDC_PB_DL_START);
    ASSERT_EQ(g_dlBoxes.size(), 3u);
    EXPECT_EQ(g_dlBoxes[1], GetLangString(lang::kNotEnoughFreeDiskDownloadClipRefused).GetString());
    EXPECT_EQ(g_dlBoxes[2], L"caption:" + std::wstring(GetLangString(lang::kWarning).GetString()));
    page_.freeSpaceMB = [] { return 1e6f; };
    // The end before the begin: 989, the end picker restored.
    SYSTEMTIME st{};
    Dialog()->m_pickEnd.GetTime(&st);
    SYSTEMTIME early = st;
    early.wHour = 0, early.wMinute = 0, early.wSecond = 0;
    Dialog()->m_pickEnd.SetTime(&early);
    NMHDR nm{Dialog()->m_pickEnd.m_hWnd, UINT_PTR(IDC_PB_DL_END), UINT(DTN_DATETIMECHANGE)};
    Dialog()->SendMessage(WM_NOTIFY, IDC_PB_DL_END, LPARAM(&nm));
    ASSERT_EQ(g_dlBoxes.size(), 4u);
    EXPECT_EQ(g_dlBoxes[3], GetLangString(lang::kStartTimeMustEarlier).GetString());
    SYSTEMTIME back{};
    Dialog()->m_pickEnd.GetTime(&back);
    EXPECT_EQ(back.wHour, 23);
    EXPECT_EQ(back.wSecond, 59);

    // A failure at 40 %: -1 and one 225.
    Control({{"op", "download"}, {"fail_at", 40}});
    g_dlBoxes.clear();
    Dialog()->m_list.SetCheck(1, FALSE);
    Dialog()->m_list.SetCheck(2, FALSE);
    Press(IDC_PB_DL_START);
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            for (auto [r, v] : g_positions)
                if (v == -1) return true;
            return false;
        },
        20000));
    rig::Pump();
    EXPECT_EQ(std::count(g_dlBoxes.begin(), g_dlBoxes.end(), std::wstring(GetLangString(lang::kDownloadFailed).GetString())), 1);
    // What the failed transfer wrote is not left under the name of the whole range.
    const std::wstring target = Folder(L"T2") + L"CH01_20261217_090000-090003.avi";
    EXPECT_EQ(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES) << "kept after the failure";
    // Held at 0 now: Stop marks -1, unchecks, empties the pending rows, enables the controls.
    Control({{"op", "download"}, {"never_start", true}});
    CheckRows({0, 1, 2});
    Press(IDC_PB_DL_START);
    EXPECT_EQ(Dialog()->m_pending.size(), 2u);
    ASSERT_NE(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES) << "the stopped transfer's file";
    g_positions.clear();
    g_dlBoxes.clear();
    int exits = CDlgPbRemoteDownload::s_pollerExits;
    Press(IDC_PB_DL_STOP);
    ASSERT_TRUE(rig::PumpUntil([&] { return CDlgPbRemoteDownload::s_pollerExits > exits; }, 10000));
    rig::Pump();
    EXPECT_TRUE(Dialog()->m_pending.empty());
    EXPECT_FALSE(Dialog()->m_list.GetCheck(0));
    EXPECT_TRUE(Dialog()->GetDlgItem(IDC_PB_DL_START)->IsWindowEnabled());
    ASSERT_FALSE(g_positions.empty());
    EXPECT_EQ(g_positions[0], std::make_pair(0, -1));
    EXPECT_TRUE(g_dlBoxes.empty()) << "no 225 after the operator's stop";
    EXPECT_EQ(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES) << "kept after the stop";

    // Closing during a transfer leaves no transfer open and clears the page's pointer.
    CheckRows({1});
    Press(IDC_PB_DL_START);
    ASSERT_FALSE(Control({{"op", "download"}})["downloads"].empty());
    exits = CDlgPbRemoteDownload::s_pollerExits;
    Dialog()->SendMessage(WM_CLOSE);
    rig::Pump();
    EXPECT_EQ(page_.DownloadDialog(), nullptr);
    ASSERT_TRUE(rig::PumpUntil([&] { return CDlgPbRemoteDownload::s_pollerExits > exits; }, 10000));
    EXPECT_TRUE(Control({{"op", "download"}})["downloads"].empty());
}

TEST_F(RemoteDownloadTest, DevTypeZeroDialogRefusesWithCheckedRows) {
    Check(0, {0});
    Search();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_GT(Dialog()->m_list.GetItemCount(), 0);
    CheckRows({0});
    Press(IDC_PB_DL_START);
    ASSERT_EQ(g_dlBoxes.size(), 1u);
    EXPECT_EQ(g_dlBoxes[0], GetLangString(lang::kSelectRecordingsDownload).GetString());
    EXPECT_TRUE(LogLines("DVR_GetFileByTime(").empty());
}

TEST_F(RemoteDownloadTest, DumpOfATypeOneDeviceAndResumeAfterAReconnection) {
    Check(1, {0, 2});
    Search();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Dialog()->m_list.GetItemCount(), 2) << "one file listed in each window";
    CheckRows({0});
    Press(IDC_PB_DL_START);
    ASSERT_TRUE(rig::PumpUntil([&] { return infos_.size() == 1; }, 20000));
    const std::wstring dump = Folder(L"T1") + L"CH01_20261217_060000-060002.h264";
    FILE* f = _wfopen(dump.c_str(), L"rb");
    ASSERT_TRUE(f) << CW2A(dump.c_str());
    std::string bytes;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    EXPECT_NE(bytes.find("DevType=1 channels=0,2"), std::string::npos) << "the mask's channels";
    EXPECT_NE(bytes.find("channel=2 time="), std::string::npos);
    Dialog()->DestroyWindow();
    rig::Pump();

    // DevType 2: a lost connection stalls the transfer; another device back leaves it waiting;
    // its own device's reconnection resumes it.
    UncheckAll();
    Check(2, {0});
    Search();
    ASSERT_NO_FATAL_FAILURE(Open());
    Control({{"op", "download"}, {"pace", 20}});
    CheckRows({0});
    Press(IDC_PB_DL_START);
    Control({{"op", "reachable"}, {"name", "T2"}, {"value", false}});
    Control({{"op", "drop"}, {"name", "T2"}});
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            const json d = Control({{"op", "download"}})["downloads"];
            return !d.empty() && d[0]["state"] == "stalled";
        },
        10000));
    Control({{"op", "drop"}, {"name", "T0"}});
    Settle();
    EXPECT_TRUE(LogLines("DVR_SetResumeDownload(").empty()) << LogLines("DVR_SetResumeDownload(")[0];
    Control({{"op", "download"}, {"pace", 5000}});
    Control({{"op", "reachable"}, {"name", "T2"}, {"value", true}});
    ASSERT_TRUE(rig::PumpUntil([&] { return infos_.size() == 2; }, 20000)) << Control({{"op", "download"}}).dump();
    EXPECT_FALSE(LogLines("DVR_SetResumeDownload(").empty());
}

// A row whose transfer cannot start (its target taken by a folder) gets the
// failure message and stays checked; the rows after it still download.
TEST_F(RemoteDownloadTest, ARowThatFailsToStartDoesNotHoldUpTheRowsAfterIt) {
    struct Case {
        const char* name;
        int device;
        std::vector<int> channels;
        int blocked;
        const wchar_t* blockedName;
        const char* startCall;
    } cases[] = {
        {"first of three, DevType 2", 2, {0}, 0, L"CH01_20261217_090000-090003.avi", "DVR_GetFileByTime("},
        {"second of three, DevType 2", 2, {0}, 1, L"CH01_20261217_091000-091003.avi", "DVR_GetFileByTime("},
        {"first of two, DevType 1 dump", 1, {0, 2}, 0, L"CH01_20261217_060000-060002.h264", "DVR_DumpOpen("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UncheckAll();
        Check(c.device, c.channels);
        Search();
        ASSERT_NO_FATAL_FAILURE(Open());
        const int rows = Dialog()->m_list.GetItemCount();
        ASSERT_GT(rows, c.blocked + 1);
        const std::wstring folder = Folder(c.device == 1 ? L"T1" : L"T2");
        std::error_code ec;
        std::filesystem::create_directories(folder + c.blockedName, ec);
        Control({{"op", "clear_log"}});
        for (int r = 0; r < rows; ++r) Dialog()->m_list.SetCheck(r, TRUE);
        infos_.clear();
        g_dlBoxes.clear();
        Press(IDC_PB_DL_START);
        // Start comes back once no transfer runs and none is pending.
        ASSERT_TRUE(rig::PumpUntil([&] { return Dialog()->GetDlgItem(IDC_PB_DL_START)->IsWindowEnabled(); }, 30000));
        EXPECT_EQ(int(infos_.size()), rows - 1) << "downloaded";
        EXPECT_EQ(LogLines(c.startCall).size(), size_t(rows)) << "every checked row was tried";
        EXPECT_EQ(g_dlBoxes, std::vector<std::wstring>{GetLangString(lang::kDownloadFailed).GetString()});
        for (int r = 0; r < rows; ++r) {
            EXPECT_EQ(Dialog()->m_list.GetCheck(r) != FALSE, r == c.blocked) << r;
            EXPECT_EQ(std::wstring(Cell(r, 4).GetString()), r == c.blocked ? L"0%" : L"100%") << r;
        }
        EXPECT_EQ(Server(c.device)->Downloading, 0);
        Dialog()->DestroyWindow();
        rig::Pump();
        std::filesystem::remove_all(folder, ec);
    }
}

// Two devices of one name and port share a download folder: the same channel and
// times from the second one get a numbered name and the first file stays as it was.
TEST_F(RemoteDownloadTest, ASecondDeviceOfTheSameNameAndPortKeepsTheFirstDownload) {
    const std::wstring name = L"CH01_20261217_090000-090003.avi";
    const std::wstring first = Folder(L"T2") + name, second = Folder(L"T2") + L"CH01_20261217_090000-090003_1.avi";
    auto download = [&](int device) {
        UncheckAll();
        Check(device, {0});
        Search();
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_GT(Dialog()->m_list.GetItemCount(), 0);
        CheckRows({0});
        infos_.clear();
        Press(IDC_PB_DL_START);
        ASSERT_TRUE(rig::PumpUntil([&] { return infos_.size() == 1; }, 30000));
        Dialog()->DestroyWindow();
        rig::Pump();
    };
    ASSERT_NO_FATAL_FAILURE(download(2));
    ASSERT_GT(Bytes(first), 0u);
    // The first file marked so that a rewrite shows.
    {
        FILE* f = _wfopen(first.c_str(), L"ab");
        ASSERT_TRUE(f);
        std::fputs("first device", f);
        std::fclose(f);
    }
    const uint64_t firstBytes = Bytes(first);
    WCHAR saveName[32];
    std::memcpy(saveName, Server(3)->ServerName, sizeof saveName);
    const LONG savePort = Server(3)->DevPort;
    wcscpy_s(Server(3)->ServerName, L"T2");
    Server(3)->DevPort = Server(2)->DevPort;
    download(3);
    std::memcpy(Server(3)->ServerName, saveName, sizeof saveName);
    Server(3)->DevPort = savePort;
    if (HasFatalFailure()) return;
    EXPECT_EQ(Bytes(first), firstBytes) << "the first device's file rewritten";
    ASSERT_GT(Bytes(second), 0u) << CW2A(second.c_str());
    EXPECT_NE(infos_[0].second.find(L"_1.avi"), std::wstring::npos) << CW2A(infos_[0].second.c_str());
}

// A finished transfer of a device the dialog was not opened for, whose end is
// still queued when that device logs out: the end no longer writes into the
// device (which may have been freed by then).
TEST_F(RemoteDownloadTest, AnEndHandledAfterItsDeviceLeftLeavesTheDeviceAlone) {
    Check(2, {0});
    Search();
    ASSERT_NO_FATAL_FAILURE(Open());
    Control({{"op", "download"}, {"pace", 20}});
    CheckRows({0});
    g_holdEnds = true;
    Press(IDC_PB_DL_START);
    ASSERT_EQ(Server(2)->Downloading, 1);
    ASSERT_TRUE(rig::PumpUntil([&] { return !g_heldEnds.empty(); }, 20000));
    CDlgPbRemoteVideo* opened = Dialog()->m_pWindow;
    Dialog()->m_pWindow = nullptr;  // as if opened for another device's window
    Dialog()->StopDownloadsOfDevice(Server(2));
    Dialog()->m_pWindow = opened;
    EXPECT_EQ(Server(2)->Downloading, 0);
    Server(2)->Downloading = 7;  // the freed device's memory in other use
    g_holdEnds = false;
    Dialog()->SendMessage(WM_DOWNLOAD_POS, g_heldEnds[0], 100);
    EXPECT_EQ(Server(2)->Downloading, 7);
    EXPECT_TRUE(Dialog()->GetDlgItem(IDC_PB_DL_START)->IsWindowEnabled());
    Server(2)->Downloading = 0;
}

// A device that closed its session (206) is idle and may be deleted while its
// transfer's poller is held: the deletion takes the transfer off the dialog, so
// that nothing later writes into the freed device.
TEST_F(RemoteDownloadTest, DeletingADeviceAfterItClosedItsSessionEndsItsTransfers) {
    Check(2, {0});
    Search();
    ASSERT_NO_FATAL_FAILURE(Open());
    Control({{"op", "download"}, {"pace", 20}});
    CheckRows({0});
    Press(IDC_PB_DL_START);
    Control({{"op", "download"}, {"hold_positions", true}});
    ASSERT_TRUE(rig::PumpUntil([&] { return Control({{"op", "download"}})["held_positions"] == 1; }, 10000));
    _SERVER_INFO__* t2 = Server(2);
    ASSERT_EQ(t2->Downloading, 1);
    t2->Rights = saveRights_;  // freed with the device
    saveRights_ = nullptr;
    treetest::SendLoginEvent(device_, 206, t2);
    ASSERT_EQ(Image(device_.m_treeDevice, t2->TreeItem), vistrel::model::kImgDevIdle);
    const int exits = CDlgPbRemoteDownload::s_pollerExits;
    g_dlBoxes.clear();
    device_.SetCurrentItem(t2->TreeItem);
    device_.OnDeleteDevice();
    ASSERT_EQ(Server(2), nullptr) << "deleted";
    EXPECT_FALSE(Dialog()->m_list.GetCheck(0));
    EXPECT_TRUE(Dialog()->GetDlgItem(IDC_PB_DL_START)->IsWindowEnabled());
    EXPECT_EQ(Dialog()->m_bBusy, 0) << "a transfer of the deleted device still listed";
    Control({{"op", "download"}, {"hold_positions", false}});
    ASSERT_TRUE(rig::PumpUntil([&] { return CDlgPbRemoteDownload::s_pollerExits > exits; }, 10000));
    rig::Pump();
    Press(IDC_PB_DL_STOP);
    EXPECT_TRUE(Control({{"op", "download"}})["downloads"].empty()) << "the released poller closed the transfer";
}

// A poller held inside DVR_GetDownloadPos, the hold sent from the UI thread:
// Stop and closing still complete at once there; the released poller stops the
// transfer and deletes the file it cut short, showing nothing.
TEST_F(RemoteDownloadTest, StopAndCloseDoNotWaitForAHeldPoller) {
    Check(2, {0});
    Search();
    ASSERT_NO_FATAL_FAILURE(Open());
    Control({{"op", "download"}, {"pace", 20}});
    CheckRows({0, 1});
    Press(IDC_PB_DL_START);
    Control({{"op", "download"}, {"hold_positions", true}});
    ASSERT_TRUE(rig::PumpUntil([&] { return Control({{"op", "download"}})["held_positions"] == 1; }, 10000));
    const std::wstring target = Folder(L"T2") + L"CH01_20261217_090000-090003.avi";
    ASSERT_NE(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
    const int exits = CDlgPbRemoteDownload::s_pollerExits;
    g_dlBoxes.clear();
    Press(IDC_PB_DL_STOP);
    EXPECT_EQ(Control({{"op", "download"}})["held_positions"], 1) << "Stop returned while the poller is still held";
    for (DWORD wait : {0u, 20u}) EXPECT_FALSE(CDlgPbRemoteDownload::WaitForPollers(wait)) << "the exit's wait gives up";
    EXPECT_TRUE(Dialog()->GetDlgItem(IDC_PB_DL_START)->IsWindowEnabled());
    Dialog()->SendMessage(WM_CLOSE);
    rig::Pump();
    EXPECT_EQ(page_.DownloadDialog(), nullptr);
    Control({{"op", "download"}, {"hold_positions", false}});
    ASSERT_TRUE(rig::PumpUntil([&] { return CDlgPbRemoteDownload::s_pollerExits > exits; }, 10000));
    rig::Pump();
    EXPECT_TRUE(Control({{"op", "download"}})["downloads"].empty()) << "the released poller closed the transfer";
    EXPECT_EQ(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES) << "the cut-short file kept";
    EXPECT_TRUE(g_dlBoxes.empty()) << "the released poller shows nothing";
    EXPECT_TRUE(CDlgPbRemoteDownload::WaitForPollers(10000));
}

// The program's exit: after a stop it waits for the pollers, and once the wait is over every
// transfer is closed and the cut-short file is gone, with no message handled meanwhile.
TEST_F(RemoteDownloadTest, ExitWaitsForThePollersOfStoppedTransfers) {
    Check(2, {0});
    Search();
    ASSERT_NO_FATAL_FAILURE(Open());
    Control({{"op", "download"}, {"never_start", true}});
    CheckRows({0});
    Press(IDC_PB_DL_START);
    const std::wstring target = Folder(L"T2") + L"CH01_20261217_090000-090003.avi";
    ASSERT_NE(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
    const int exits = CDlgPbRemoteDownload::s_pollerExits;
    Dialog()->StopAllDownloads();
    EXPECT_TRUE(CDlgPbRemoteDownload::WaitForPollers(10000));
    EXPECT_GT(CDlgPbRemoteDownload::s_pollerExits, exits);
    EXPECT_EQ(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES) << "the cut-short file kept";
    EXPECT_TRUE(Control({{"op", "download"}})["downloads"].empty());
    EXPECT_TRUE(CDlgPbRemoteDownload::WaitForPollers(0)) << "none left";
}

// The library finishes a file while its poller sleeps; the operator stops before
// the poller looks again. The whole file stays, and its row shows it finished;
// when the range was changed meanwhile, the row now holds another file and the
// late notice leaves it as the operator left it.
TEST_F(RemoteDownloadTest, AStopAfterTheLibraryFinishedKeepsTheWholeFile) {
    struct Case {
        const char* name;
        bool changeRange;
        const wchar_t* progress;
        bool checked;
    } cases[] = {{"same list", false, L"100%", false}, {"list refilled", true, L"0%", true}};
    const std::wstring target = Folder(L"T2") + L"CH01_20261217_090000-090003.avi";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UncheckAll();
        Check(2, {0});
        Search();
        ASSERT_NO_FATAL_FAILURE(Open());
        Control({{"op", "download"}, {"pace", 5000}});
        g_sleepGate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_pollerAsleep = 0;
        CDlgPbRemoteDownload::s_pfnSleep = &GatedSleep;
        struct OpenGate {
            ~OpenGate() { ::SetEvent(g_sleepGate); }
        } openGate;
        CheckRows({0});
        g_dlBoxes.clear();
        Press(IDC_PB_DL_START);
        ASSERT_TRUE(rig::PumpUntil([] { return g_pollerAsleep > 0; }, 10000));
        ASSERT_TRUE(rig::PumpUntil(
            [] {
                const json d = Control({{"op", "download"}})["downloads"];
                return !d.empty() && d[0]["state"] == "complete";
            },
            20000));
        const uint64_t whole = Bytes(target);
        ASSERT_GT(whole, 0u);
        const int exits = CDlgPbRemoteDownload::s_pollerExits;
        Press(IDC_PB_DL_STOP);
        if (c.changeRange) {
            // From 09:05 on: row 0 is the 09:10 file, checked again by the operator.
            SYSTEMTIME begin{};
            Dialog()->m_pickBegin.GetTime(&begin);
            begin.wHour = 9, begin.wMinute = 5, begin.wSecond = 0;
            Dialog()->m_pickBegin.SetTime(&begin);
            NMHDR nm{Dialog()->m_pickBegin.m_hWnd, UINT_PTR(IDC_PB_DL_BEGIN), UINT(DTN_DATETIMECHANGE)};
            Dialog()->SendMessage(WM_NOTIFY, IDC_PB_DL_BEGIN, LPARAM(&nm));
            ASSERT_TRUE(rig::PumpUntil(
                [&] { return Dialog()->m_list.GetItemCount() == 2 && Dialog()->m_list.IsWindowEnabled(); }));
            ASSERT_EQ(std::wstring(Cell(0, 2).GetString()), L"2026-12-17 09:10:00");
            CheckRows({0});
        }
        ::SetEvent(g_sleepGate);
        ASSERT_TRUE(rig::PumpUntil([&] { return CDlgPbRemoteDownload::s_pollerExits > exits; }, 10000));
        rig::Pump();
        EXPECT_EQ(Bytes(target), whole) << "the finished file deleted by the stop";
        EXPECT_EQ(std::wstring(Cell(0, 4).GetString()), c.progress);
        EXPECT_EQ(Dialog()->m_list.GetCheck(0) != FALSE, c.checked);
        EXPECT_TRUE(g_dlBoxes.empty());
        EXPECT_TRUE(Dialog()->GetDlgItem(IDC_PB_DL_START)->IsWindowEnabled());
        Dialog()->DestroyWindow();
        rig::Pump();
        ::DeleteFileW(target.c_str());
    }
}

// A DevType 1 login carries one dump at a time, and a stopped dump ends only when its
// poller wakes. A Start right after Stop waits for that end instead of failing every
// row; a second Stop drops the waiting row.
TEST_F(RemoteDownloadTest, AStartRightAfterAStopWaitsForTheStoppedDumpOfTheLogin) {
    Check(1, {0, 2});
    Search();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Dialog()->m_list.GetItemCount(), 2);
    g_sleepGate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_pollerAsleep = 0;
    CDlgPbRemoteDownload::s_pfnSleep = &GatedSleep;
    struct OpenGate {
        ~OpenGate() { ::SetEvent(g_sleepGate); }
    } openGate;
    CheckRows({0, 1});
    Press(IDC_PB_DL_START);
    ASSERT_TRUE(rig::PumpUntil([] { return g_pollerAsleep > 0; }, 10000));
    const int exits = CDlgPbRemoteDownload::s_pollerExits;
    g_dlBoxes.clear();
    Press(IDC_PB_DL_STOP);
    ASSERT_TRUE(Dialog()->m_list.GetCheck(1)) << "the pending row stays checked";
    for (int stop : {1, 0}) {
        Press(IDC_PB_DL_START);
        EXPECT_TRUE(g_dlBoxes.empty()) << "stop " << stop;
        EXPECT_FALSE(Dialog()->GetDlgItem(IDC_PB_DL_START)->IsWindowEnabled()) << "waiting shows busy, stop " << stop;
        EXPECT_EQ(LogLines("DVR_DumpOpen(").size(), 1u) << "stop " << stop;
        if (stop) {
            Press(IDC_PB_DL_STOP);
            EXPECT_TRUE(Dialog()->m_pending.empty());
            EXPECT_TRUE(Dialog()->GetDlgItem(IDC_PB_DL_START)->IsWindowEnabled());
        }
    }
    ::SetEvent(g_sleepGate);
    ASSERT_TRUE(rig::PumpUntil([&] { return infos_.size() == 1; }, 20000)) << Control({{"op", "log"}}).dump();
    EXPECT_GT(CDlgPbRemoteDownload::s_pollerExits, exits);
    EXPECT_TRUE(g_dlBoxes.empty());
    EXPECT_EQ(LogLines("DVR_DumpOpen(").size(), 2u);
    EXPECT_TRUE(LogLines("a dump of this login id runs").empty());
    EXPECT_NE(infos_[0].second.find(L"CH03_"), std::wstring::npos) << CW2A(infos_[0].second.c_str());
    EXPECT_EQ(std::wstring(Cell(1, 4).GetString()), L"100%");
    ASSERT_TRUE(rig::PumpUntil([&] { return Dialog()->GetDlgItem(IDC_PB_DL_START)->IsWindowEnabled(); }, 10000));
}

// T2 of 64 channels, with a short recording on channel 17 (from 1) too.
json WideShortWorld() {
    json w = ShortWorld();
    for (auto& d : w["devices"])
        if (d["name"] == "T2") {
            d["channels"] = 64;
            d["recordings"].push_back(json::parse(Rec(17, "2026-12-17 09:30:00", "2026-12-17 09:30:03")));
        }
    return w;
}

class WideDownloadTest : public RemoteDownloadTest {
protected:
    WideDownloadTest() { world_ = &WideShortWorld; }
};

// Channel 17 shows in the window that channel 2 would have: its row downloads channel 17.
TEST_F(WideDownloadTest, AChannelAboveSixteenDownloadsFromTheWindowThatShowsIt) {
    Check(2, {0, 16});
    Search();
    ASSERT_EQ(win(1).Channel(), Channel(2, 16));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Dialog()->m_list.GetItemCount(), 4);
    EXPECT_EQ(Cell(0, 1), L"1");
    EXPECT_EQ(Cell(3, 1), L"17");
    EXPECT_EQ(Cell(3, 2), L"2026-12-17 09:30:00");
    CheckRows({3});
    Press(IDC_PB_DL_START);
    ASSERT_TRUE(rig::PumpUntil([&] { return infos_.size() == 1; }, 30000)) << g_positions.size();
    rig::Pump();
    EXPECT_TRUE(g_dlBoxes.empty()) << CW2A(g_dlBoxes[0].c_str());
    const auto calls = LogLines("DVR_GetFileByTime(");
    ASSERT_EQ(calls.size(), 1u);
    int instance = 0, login = 0, channel = -1;
    ASSERT_EQ(std::sscanf(calls[0].c_str(), "DVR_GetFileByTime(%d, %d, %d", &instance, &login, &channel), 3);
    EXPECT_EQ(channel, 16);
    EXPECT_EQ(Cell(3, 4), L"100%");
    EXPECT_GT(Bytes(Folder(L"T2") + L"CH17_20261217_093000-093003.avi"), 0u);
    EXPECT_TRUE(LogLines("warning").empty()) << LogLines("warning")[0];
}

}  // namespace
