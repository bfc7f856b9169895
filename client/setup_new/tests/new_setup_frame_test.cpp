// The newer setup frame over a DevType 2 device of the stand-in: its tree and
// first page from the user's rights, page switches, the status line, the network
// test and NTP jobs, the upgrade's end and the bandwidth page.
#include <gtest/gtest.h>

#include "lang_ids.h"
#include "new_setup_fixture.h"
#include "posted_objects.h"

// The application object that MFC expects once per process. The fixture loads the language file
// through it, and tests set its m_bTestNetSpeed, which TearDown puts back to 0.
CVistrelApp theApp;

using namespace newsetuptest;
using mfctest::PostClick;
using mfctest::Script;

namespace {

// GoogleTest runs an environment's SetUp before the first suite's SetUpTestSuite, so MFC is ready
// before the fixture loads the language file or a dialog is created.
struct AppEnvironment : testing::Environment {
    void SetUp() override { AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW); }
};
// Registered during static initialisation, which is before the tests are run. GoogleTest takes
// ownership of the object, so nothing here deletes it.
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

// Keeps the order of the ids, so a comparison with Items checks the order of the tree as well as
// its entries.
std::vector<std::wstring> Texts(std::initializer_list<int> strings) {
    std::vector<std::wstring> out;
    for (int s : strings) out.push_back(GetLangString(s).GetString());
    return out;
}

}  // namespace

TEST_F(NewSetupTest, RightOneShowsTheDeviceBranchesAndReadsTheDeviceInformationFirst) {
    Login();
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Items(f), Texts({763, 797, 858, 884, 913, 591}));
               EXPECT_EQ(Items(f, Branch(f, 763)), Texts({765, 773, 775, 789}));
               EXPECT_EQ(Items(f, Branch(f, 858)).back(), L"UPNP");
               EXPECT_EQ(f.CurrentPage(), &f.m_dlgDeviceInfo);
               EXPECT_TRUE(f.m_dlgDeviceInfo.IsWindowVisible());
               EXPECT_EQ(rig::Text(f.m_hWnd, IDC_NEW_PAGE_TITLE),
                         (GetLangString(lang::kDeviceSettings) + L"--" + GetLangString(lang::kDeviceInformationSetupTreePage)).GetString());
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kReading) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kSucceeded)).GetString());
               EXPECT_EQ(rig::Text(f.m_dlgDeviceInfo.m_hWnd, IDC_NEW_INFO_NAME), L"Gate");
               // Exactly one read of 0x102: opening the frame and selecting its first item must
               // not load the page twice.
               EXPECT_EQ(LogLines("DVR_GetDVRConfig(", ", 0x102, -1,").size(), 1u);
               // Four start pages exist; nothing else was created.
               EXPECT_TRUE(f.m_dlgRecordBase.GetSafeHwnd() && f.m_dlgMotionBase.GetSafeHwnd() &&
                           f.m_dlgUserBase.GetSafeHwnd());
               // Other pages get their windows when they are first chosen, so this one has no
               // handle yet.
               EXPECT_FALSE(f.m_dlgVideoFormat.GetSafeHwnd());
               EXPECT_STREQ(f.m_dlgUserBase.m_szLoginUser, "op");
               EXPECT_EQ(f.m_dlgUserBase.m_nChannelCount, 4);
               Shot(f.m_hWnd, L"new_setup_device_info.png");
           });
    // The closing step that Run adds posts WM_CLOSE, which ends the dialog as a cancel.
    EXPECT_EQ(Run(f, s), IDCANCEL);
}

// Each row pairs a set of rights with the branches in tree order and the one selected at the
// start. Branch 884 is there even without rights, 831 appears in the row with sensor alarms, and
// the first selection is not simply the top item: right 9 with sensors lists 831 first but starts
// on 834.
TEST_F(NewSetupTest, RightsAloneAndTogetherChooseBranchesAndFirstPage) {
    struct Case {
        const char* name;
        bool r1, r8, r9;
        int sensors;
        std::vector<int> branches;
        int firstBranch;
    } cases[] = {
        {"right 8", false, true, false, 0, {801, 827, 884}, 801},
        {"right 9 with sensors", false, false, true, 1, {831, 834, 841, 842, 939, 884}, 834},
        {"none", false, false, false, 1, {884}, 884},
        {"8 and 9", false, true, true, 0, {801, 827, 834, 841, 842, 939, 884}, 801},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device d;
        d.rights = RightsHex(c.r1, c.r8, c.r9);
        Login(d);
        CDlgDvrsetupNewBase f;
        Script s;
        // Waits for the selected item and not for Ready, since the check concerns the tree and its
        // selection, whatever the first page does with the buttons.
        s.Then([&] { return f.GetSafeHwnd() && f.m_hCurItem; },
               [&] {
                   std::vector<std::wstring> want;
                   for (int b : c.branches) want.push_back(GetLangString(b).GetString());
                   EXPECT_EQ(Items(f), want);
                   EXPECT_EQ(f.m_hCurItem, Branch(f, c.firstBranch));
               });
        Run(f, s, 0, c.sensors);
        // Every row logs in anew, so the login before it is closed by hand. TearDown frees the
        // record but leaves server_ pointing at it. Without the reset below, the fixture's own
        // TearDown after the last row would log out and free the same record again.
        TearDown();
        server_ = nullptr;
    }
}

TEST_F(NewSetupTest, ARecordWithoutRightsMarkerGetsTheUsersBranchOnly) {
    Login();
    delete server_->Rights;
    // Run hands this same record to the frame, so the pointer must be null and not left on the
    // deleted object.
    server_->Rights = nullptr;
    // This flag brings in the bandwidth branch 976, which needs no right: it shows up here beside
    // 884 with no rights at all.
    theApp.m_bTestNetSpeed = 1;
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return f.GetSafeHwnd() && f.m_hCurItem; },
           [&] {
               EXPECT_EQ(Items(f), Texts({884, 976}));
               EXPECT_EQ(f.CurrentPage(), &f.m_dlgUserBase);
           });
    Run(f, s);
}

TEST_F(NewSetupTest, BranchThenItsFirstChildReadsNothingMore) {
    Login();
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return Ready(f); },
           [&] {
               // The branch and its first child stand for the same page, so this choice must
               // neither read again nor disable the buttons.
               Choose(f, f.m_treePages.GetChildItem(Branch(f, 763)));
               EXPECT_EQ(rig::Text(f.m_hWnd, IDC_NEW_PAGE_TITLE),
                         (GetLangString(lang::kDeviceSettings) + L"--" + GetLangString(lang::kDeviceInformationSetupTreePage)).GetString());
           });
    // An extra step lets the message loop run once more, so that a read posted by the choice would
    // be in the log before it is checked.
    s.Then([&] { return true; },
           [&] {
               EXPECT_EQ(LogLines("DVR_GetDVRConfig(", ", 0x102, -1,").size(), 1u);
               EXPECT_TRUE(Ready(f));
           });
    Run(f, s);
}

TEST_F(NewSetupTest, StatusOfPostedResults) {
    Login();
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return Ready(f); },
           [&] {
               // Both buttons are disabled by hand, so Ready can come true in the next step just
               // through the posted result.
               f.m_btnSet.EnableWindow(FALSE);
               f.m_btnRefresh.EnableWindow(FALSE);
               f.PostMessage(WM_CFG_RESULT, 0, 3);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               EXPECT_TRUE(f.m_btnRefresh.IsWindowEnabled());
               f.PostMessage(WM_CFG_RESULT, 2, 5);
           });
    // Ready still holds from the result before, so this step waits for the new text instead.
    s.Then([&] { return Status(f).find(GetLangString(lang::kCheckValuesEntered).GetString()) != std::wstring::npos; },
           [&] {
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kWarning) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kCheckValuesEntered)).GetString());
               // A non-zero first parameter reports a failed test; the clock tests' unlocking
               // message uses 0.
               f.PostMessage(WM_CFG_TEST_RESULT, 2, 0);
           });
    s.Then([&] { return Status(f) == GetLangString(lang::kTestFailed).GetString(); }, [] {});
    Run(f, s);
}

TEST_F(NewSetupTest, AHeldNetworkTestLocksTheFrameUntilItsResult) {
    Login();
    // Set before the frame opens, so that the test started in the first step is certain to be kept
    // waiting.
    Control("{\"op\":\"hold_tests\"}");
    CDlgDvrsetupNewBase f;
    Script s;
    const BYTE upnp[4] = {1, 0, 0, 0};
    s.Then([&] { return Ready(f); }, [&] { EXPECT_TRUE(StartNetTest(&f.m_dlgDeviceInfo, 6, upnp, 4)); });
    s.Then([&] { return Control("{\"op\":\"held_tests\"}").find("\"waiting\":1") != std::string::npos; },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kTestingWait).GetString());
               EXPECT_FALSE(f.m_treePages.IsWindowEnabled());
               EXPECT_FALSE(f.m_btnSet.IsWindowEnabled());
               EXPECT_FALSE(f.m_btnRefresh.IsWindowEnabled());
               EXPECT_FALSE(f.m_dlgDeviceInfo.IsWindowEnabled());
               // The job owns one block for as long as its call is held.
               EXPECT_EQ(LiveNewSetupJobBlocks(), 1);
               Shot(f.m_hWnd, L"new_setup_test_held.png");
               Control("{\"op\":\"release_tests\"}");
           });
    s.Then([&] { return Status(f) == GetLangString(lang::kTestSucceeded).GetString(); },
           [&] {
               EXPECT_TRUE(f.m_treePages.IsWindowEnabled());
               EXPECT_TRUE(f.m_btnSet.IsWindowEnabled());
               EXPECT_TRUE(f.m_dlgDeviceInfo.IsWindowEnabled());
               EXPECT_EQ(LogLines("DVR_TestNetWork(", "type=6 length=4 crc=").size(), 1u)
                   << Control("{\"op\":\"log\"}");
               // The log line has the length and checksum of the data; the bytes themselves are
               // asked for separately.
               EXPECT_EQ(LastNetTest(), "01000000");
           });
    // The release of the block is awaited and not asserted, so the test does not depend on whether
    // the job frees it before or after the result is displayed.
    s.Then([&] { return LiveNewSetupJobBlocks() == 0; }, [] {});
    Run(f, s);
}

TEST_F(NewSetupTest, ClosingDuringHeldJobsThenReleasingThemFreesTheBlocks) {
    Login();
    Control("{\"op\":\"hold_tests\"}");
    {
        // The inner scope destroys the frame while both jobs are still held, so that they finish
        // with no window left to answer to.
        CDlgDvrsetupNewBase f;
        Script s;
        // Sent to the device byte for byte: 192, 168, 1, 10 has to come back below as c0a8010a.
        const BYTE address[16] = {1, 0, 0, 0, 192, 168, 1, 10, 192, 168, 1, 1, 255, 255, 255, 0};
        s.Then([&] { return Ready(f); },
               [&] {
                   EXPECT_TRUE(StartNetTest(&f.m_dlgDeviceInfo, 0, address, 16));
                   NtpSyncRequest* r = NewNtpSyncRequest();  // and an NTP synchronisation
                   r->frameWnd = f.m_hWnd;
                   r->instance = server_->Instance;
                   r->loginId = server_->LoginID;
                   std::strcpy(r->server, "ntp.example.org");
                   // File keeps the request with its deleter and returns the value to post. The
                   // registry holds the block until the frame takes it, so a message that is never
                   // handled does not lose it.
                   f.PostMessage(WM_CFG_NTP_SYNC, vistrel::Posted().File<FreeNtpSyncRequest>(WM_CFG_NTP_SYNC, r));
               });
        s.Then([&] { return Control("{\"op\":\"held_tests\"}").find("\"waiting\":2") != std::string::npos; },
               [&] { f.PostMessage(WM_CLOSE); });
        // The script posts WM_CLOSE itself, so the last argument keeps Run from adding a second
        // one.
        EXPECT_EQ(Run(f, s, 0, 0, true), IDCANCEL);
    }
    // Closing the frame must not free blocks that the held jobs still use.
    EXPECT_EQ(LiveNewSetupJobBlocks(), 2);
    Control("{\"op\":\"release_tests\"}");
    // The jobs end on their own time after the release, so messages are pumped until both blocks
    // are gone.
    EXPECT_TRUE(rig::PumpUntil([] { return LiveNewSetupJobBlocks() == 0; }));
    EXPECT_EQ(LogLines("DVR_TestNetWork(").size(), 1u);
    EXPECT_EQ(LastNetTest(), "01000000c0a8010ac0a80101ffffff00");
    EXPECT_EQ(LogLines("DVR_SyncTimeWithNtp(", "ntp.example.org").size(), 1u);
}

TEST_F(NewSetupTest, ClosingDuringAnUpgradeClosesItsHandle) {
    Login();
    wchar_t path[MAX_PATH];
    ::GetTempPathW(MAX_PATH, path);
    wcscat(path, L"new_setup_firmware.bin");
    // Opened without sharing, so the handle has to be closed before the upgrade call can read the
    // file.
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, "fw", 2, &written, nullptr);
    ::CloseHandle(file);
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return Ready(f); },
           [&] {
               // The upgrade page is never chosen here, so it gets its device and a running handle
               // directly, as if an upgrade had been started on it.
               f.m_dlgUpgrade.SetDevice(server_);
               f.m_dlgUpgrade.m_hUpgrade = DVR_Upgrade(server_->Instance, server_->LoginID, CW2A(path));
               EXPECT_NE(f.m_dlgUpgrade.m_hUpgrade, 0);
               f.PostMessage(WM_CLOSE);
           });
    EXPECT_EQ(Run(f, s, 0, 0, true), IDCANCEL);
    // The frame object outlives its window, so the member can still be read: closing has to reset
    // it as well as close the handle once.
    EXPECT_EQ(f.m_dlgUpgrade.m_hUpgrade, 0);
    EXPECT_EQ(LogLines("DVR_CloseUpgradeHandle(").size(), 1u);
    ::DeleteFileW(path);
}

TEST_F(NewSetupTest, NtpSynchronisationAnswersTheRequestsWindow) {
    Login();
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return Ready(f); },
           [&] {
               // Posted messages keep their order, so the frame is locked before it takes the
               // request and starts the job.
               f.PostMessage(WM_CFG_TEST_STARTED);
               NtpSyncRequest* r = NewNtpSyncRequest();
               r->frameWnd = f.m_hWnd;
               r->instance = server_->Instance;
               r->loginId = server_->LoginID;
               std::strcpy(r->server, "pool.example.org");
               f.PostMessage(WM_CFG_NTP_SYNC, vistrel::Posted().File<FreeNtpSyncRequest>(WM_CFG_NTP_SYNC, r));
           });
    // Waits for the result and for the release of the block, as the two need not happen at the
    // same moment.
    s.Then([&] { return Status(f) == GetLangString(lang::kTestSucceeded).GetString() && LiveNewSetupJobBlocks() == 0; },
           [&] {
               EXPECT_EQ(LogLines("DVR_SyncTimeWithNtp(", "pool.example.org").size(), 1u);
               EXPECT_TRUE(f.m_treePages.IsWindowEnabled());
           });
    Run(f, s);
}

TEST_F(NewSetupTest, FinishedUpgradeEndsTheDialogForARelogin) {
    Login();
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { f.PostMessage(WM_CFG_UPGRADED); });
    // The upgrade message ends the dialog by itself, with a result that tells the caller to log in
    // again. A WM_CLOSE added by Run could hide that result, hence the last argument.
    EXPECT_EQ(Run(f, s, 0, 0, true), ID_CFG_RELOGIN);
}

TEST_F(NewSetupTest, UpgradePageHidesTheStatusLineAndLeavesTheButtonsDisabled) {
    Login();
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Branch(f, 591)); });
    // Ready cannot be used here: Set stays disabled on this page, so it would never come true.
    s.Then([&] { return f.CurrentPage() == &f.m_dlgUpgrade; },
           [&] {
               EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(f.m_hWnd, IDC_NEW_STATUS)));
               EXPECT_TRUE(f.m_btnSet.IsWindowVisible());
               EXPECT_FALSE(f.m_btnSet.IsWindowEnabled());
           });
    Run(f, s);
}

namespace {

// Result texts seen at each one-second wait of the bandwidth test.
std::vector<std::wstring> g_speedTexts;
HWND g_speedPage = nullptr;
// Stands in for Sleep: it notes the text on display at the moment of the wait and returns at once,
// so the test does not spend the real seconds. It is a plain function pointer and cannot capture,
// so the page handle comes from a global.
void WINAPI RecordSpeedWait(DWORD ms) {
    EXPECT_EQ(ms, 1000u);
    g_speedTexts.push_back(rig::Text(g_speedPage, IDC_NEW_SPEED_RESULT));
}

}  // namespace

TEST_F(NewSetupTest, BandwidthPageShowsARateAfterEachSecond) {
    Login();
    theApp.m_bTestNetSpeed = 1;
    CDlgDvrsetupNewBandwidthSpeed::s_pfnSleep = RecordSpeedWait;
    g_speedTexts.clear();
    // Each step gives a byte count and two time stamps, where a difference of 1000000 is one
    // second. 1025 bytes exceed 1024 and become 1 KB/s, 1024 stay in bytes, and 2047 are cut down
    // to 1 KB/s. 3000 bytes in 1.5 seconds are 2000 per second, again 1 KB/s. With the stamps
    // swapped the rate is -2000, and a first stamp of 0 gives 0.
    Control(R"({"op":"speed_script","steps":[{"bytes":1025,"first":1,"last":1000001},)"
            R"({"bytes":1024,"first":1,"last":1000001},{"bytes":2047,"first":1,"last":1000001},)"
            R"({"bytes":3000,"first":1000,"last":1501000},{"bytes":3000,"first":1501000,"last":1000},)"
            R"({"bytes":3000,"first":0,"last":1000}]})");
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Branch(f, 976)); });
    s.Then([&] { return f.CurrentPage() == &f.m_dlgBandwidth && !f.m_btnSet.IsWindowVisible(); },
           [&] {
               EXPECT_EQ(Status(f), L"");
               // Has to be set before the click, because the recording function reads the page
               // during it.
               g_speedPage = f.m_dlgBandwidth.m_hWnd;
               f.m_dlgBandwidth.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_SPEED_START, BN_CLICKED),
                                            LPARAM(::GetDlgItem(g_speedPage, IDC_NEW_SPEED_START)));
               // The click is sent, not posted, so the whole measurement is over when it returns.
               // There is one wait before the first receive and one after each of the twelve. The
               // assertion also guards the indexing below.
               ASSERT_EQ(g_speedTexts.size(), 13u);
               EXPECT_EQ(g_speedTexts[0], GetLangString(lang::kTestingWait).GetString());
               const std::vector<std::wstring> first{L"1 KB/s", L"1024 Byte/s",  L"1 KB/s",
                                                     L"1 KB/s", L"-2000 Byte/s", L"0 Byte/s"};
               EXPECT_EQ(std::vector<std::wstring>(g_speedTexts.begin() + 1, g_speedTexts.begin() + 7), first);
               EXPECT_EQ(LogLines("DVR_RecvDataForSpeed(").size(), 12u);
               EXPECT_EQ(LogLines("DVR_StopTestNetSpeed(").size(), 1u);
               EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(g_speedPage, IDC_NEW_SPEED_START)));
               Shot(f.m_hWnd, L"new_setup_bandwidth.png");

               // A failed start: no receive and no stop.
               Control("{\"op\":\"clear_log\"}");
               // The fault is set for one call, so it hits the start of the next measurement.
               Control(R"({"op":"cfg_fault","call":"speed","times":1})");
               g_speedTexts.clear();
               f.m_dlgBandwidth.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_SPEED_START, BN_CLICKED),
                                            LPARAM(::GetDlgItem(g_speedPage, IDC_NEW_SPEED_START)));
               EXPECT_TRUE(g_speedTexts.empty());
               EXPECT_EQ(rig::Text(g_speedPage, IDC_NEW_SPEED_RESULT), GetLangString(lang::kBandwidthTestCouldNot).GetString());
               EXPECT_TRUE(LogLines("DVR_RecvDataForSpeed(").empty());
               EXPECT_TRUE(LogLines("DVR_StopTestNetSpeed(").empty());

               // The device test mode: 0, then 1 with its 8 bytes; then 2.
               boxes_.clear();
               Control("{\"op\":\"clear_log\"}");
               // Both clicks are posted and run in this order after the step has returned. The
               // next step waits for their two message boxes, which RecordBox collects without
               // opening a window.
               PostClick(g_speedPage, IDC_NEW_DVR_TEST_START);
               PostClick(g_speedPage, IDC_NEW_DVR_TEST_STOP);
           });
    s.Then([&] { return boxes_.size() == 2; },
           [&] {
               EXPECT_EQ(boxes_[0].text, L"Start Test Suss");
               EXPECT_EQ(boxes_[1].text, L"Stop Test Suss");
               EXPECT_EQ(boxes_[0].style, UINT(MB_ICONINFORMATION));
               auto calls = LogLines("DVR_TestDVR(");
               // Start accounts for two calls, mode 0 and then mode 1, and Stop for the third with
               // mode 2.
               ASSERT_EQ(calls.size(), 3u) << Control("{\"op\":\"log\"}");
               EXPECT_NE(calls[0].find(", 0, "), std::string::npos) << calls[0];
               EXPECT_NE(calls[1].find("0500000000000000"), std::string::npos) << calls[1];
               EXPECT_NE(calls[2].find(", 2, "), std::string::npos) << calls[2];
           });
    Run(f, s);
}

TEST_F(NewSetupTest, TheMotionPageIsToldToStopItsVideoWhenHiddenAndWhenTheFrameCloses) {
    Device d;
    d.rights = RightsHex(false, false, true);
    Login(d);
    // The counter is global and would otherwise carry over from an earlier run of this test in the
    // same process.
    g_previewStops = 0;
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return f.GetSafeHwnd() && f.CurrentPage() == &f.m_dlgMotionBase; },
           [&] {
               // The page's own procedure is kept in g_pageProc, and SpyPageProc passes every
               // message on to it, so the page goes on working. This must come before the choice
               // below, which hides the page and causes the first stop.
               g_pageProc = WNDPROC(::SetWindowLongPtrW(f.m_dlgMotionBase.m_hWnd, GWLP_WNDPROC, LONG_PTR(SpyPageProc)));
               Choose(f, Branch(f, 939));
           });
    // Goes back to the motion page, so that it is the visible one when the frame closes.
    s.Then([&] { return g_previewStops == 1; }, [&] { Choose(f, Branch(f, 834)); });
    s.Then([&] { return f.CurrentPage() == &f.m_dlgMotionBase; }, [&] { f.PostMessage(WM_CLOSE); });
    // The stop on closing is counted in a global, so it can still be checked after the windows are
    // gone.
    EXPECT_EQ(Run(f, s, 0, 0, true), IDCANCEL);
    EXPECT_EQ(g_previewStops, 2);  // the second one was sent before the dialog ended
}
