// The V2 frame over a DevType 2 device of the stand-in: its tree by group,
// time mode and model, page switches and titles, the status line, the
// upgrade's end and hidden buttons, and jobs that outlive the frame.
#include <gtest/gtest.h>

#include "lang_ids.h"
#include "v2_setup_fixture.h"
#include "posted_objects.h"

using namespace newsetuptest;
using namespace vistrel::newsetup;
using mfctest::Script;

namespace {

// The builder's tree as texts: "group[child child]" and "-" after an item without a page.
std::vector<std::wstring> WantedTree(const V2TreeFacts& facts) {
    // The expectation comes from BuildV2Tree itself, so the test checks that the frame shows what
    // the builder decides for these facts, not a fixed list of items.
    std::vector<std::wstring> out;
    for (const V2Branch& b : BuildV2Tree(facts)) {
        std::wstring line = GetLangString(b.text).GetString() + std::wstring(b.page == V2Page::None ? L"-" : L"") + L"[";
        for (const V2Item& c : b.children)
            line += GetLangString(c.text).GetString() + std::wstring(c.page == V2Page::None ? L"-" : L"") + L" ";
        out.push_back(line + L"]");
    }
    return out;
}

// Writes the frame's real tree in the same notation as WantedTree, so the two vectors compare
// directly. Here the "-" comes from PageOfItem returning null, which also checks that each item is
// tied to a page exactly where the builder gives it one.
std::vector<std::wstring> ShownTree(CDlgDvrCfgNewV2& f) {
    std::vector<std::wstring> out;
    for (HTREEITEM g = f.m_treePages.GetRootItem(); g; g = f.m_treePages.GetNextSiblingItem(g)) {
        std::wstring line = f.m_treePages.GetItemText(g).GetString() + std::wstring(f.PageOfItem(g) ? L"" : L"-") + L"[";
        for (HTREEITEM c = f.m_treePages.GetChildItem(g); c; c = f.m_treePages.GetNextSiblingItem(c))
            line += f.m_treePages.GetItemText(c).GetString() + std::wstring(f.PageOfItem(c) ? L"" : L"-") + L" ";
        out.push_back(line + L"]");
    }
    return out;
}

}  // namespace

TEST_F(V2SetupTest, TreeFormsFollowGroupTimeModeAndModel) {
    struct Case {
        const char* name;
        std::string extra;
        int deviceMode, modelCode, listed, sensors;
        bool restricted;
    } cases[] = {
        {"full", "", 0, 5000, 0, 0, false},
        {"group 4", ",\"config_patches\":[" + ItemPatch(0x701, 1, 12, "04000000") + "]", 0, 5000, 0, 1, true},
        {"time mode 2", "", 2, 5000, 0, 1, false},
        {"listed", "", 0, 5000, 1, 0, false},
        {"listed 5400", "", 0, 5400, 1, 1, false},
    };
    // Each round logs in to a device built from the case and states the same case as facts for the
    // builder; both sides must change together when a case is added.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device d;
        d.extra = c.extra;
        d.deviceMode = c.deviceMode;
        d.modelCode = c.modelCode;
        Login(d);
        V2TreeFacts facts;
        facts.rightsMarker = true;
        // The patch bytes "04000000" are 4 in little-endian order, hence group 4 in the restricted
        // case; the unpatched cases expect group 2.
        facts.group = c.restricted ? 4 : 2;
        facts.utcTimes = c.deviceMode == 2;
        facts.listedModel = c.listed != 0;
        facts.modelCode = uint32_t(c.modelCode);
        facts.sensorAlarms = c.sensors != 0;
        CDlgDvrCfgNewV2 f;
        Script s;
        s.Then([&] { return Ready(f); },
               [&] {
                   EXPECT_EQ(ShownTree(f), WantedTree(facts));
                   // The cast gives both branches of the conditional a common type, since the two
                   // pages are different dialog classes.
                   EXPECT_EQ(f.CurrentPage(), c.restricted ? static_cast<CDialog*>(&f.m_pageUser) : &f.m_pageDevInfo);
                   EXPECT_EQ(f.m_hCurItem, f.m_treePages.GetRootItem());
                   EXPECT_EQ(::IsWindowVisible(::GetDlgItem(f.m_hWnd, IDC_V2_PAGE_AREA)) != 0, !c.restricted);
                   if (!c.restricted) Shot(f.m_hWnd, L"v2_setup_device_info.png");
               });
        Run(f, s, c.listed, c.sensors);
        // The fixture is set up once for the whole test, so every round ends its own session.
        // Clearing server_ keeps the old pointer out of the next Login and out of the TearDown
        // that gtest runs after the body.
        TearDown();
        server_ = nullptr;
    }
}

TEST_F(V2SetupTest, AGroupShowsItsFirstChildAndTheChildOnlyRetitles) {
    Login();
    CDlgDvrCfgNewV2 f;
    Script s;
    s.Then([&] { return Ready(f); },
           [&] {
               // The group was selected on opening, yet the title already names its first child
               // after the dashes. Both halves are equal here because group and child share one
               // text.
               EXPECT_EQ(rig::Text(f.m_hWnd, IDC_V2_PAGE_TITLE),
                         (GetLangString(lang::kDeviceInformationSetupTreePage) + L"--" + GetLangString(lang::kDeviceInformationSetupTreePage)).GetString());
               EXPECT_EQ(Status(f), Line(f, 243, 240));
               EXPECT_EQ(LogLines("DVR_GetDVRConfig(", ", 0x107, -1,").size(), 1u);
               Choose(f, Child(f, Group(f, 765), 765));
           });
    // Nothing is expected to change, so there is no state to wait for and the condition is simply
    // true.
    s.Then([&] { return true; },
           [&] {
               EXPECT_EQ(f.CurrentPage(), &f.m_pageDevInfo);
               EXPECT_EQ(LogLines("DVR_GetDVRConfig(", ", 0x102, -1,").size(), 1u);  // no second read
               EXPECT_TRUE(Ready(f));
               Choose(f, Group(f, 329));  // the channel-name group: its first child's page
           });
    // Ready alone is not enough, as it also held for the page being left; the current page must
    // have changed as well.
    s.Then([&] { return f.CurrentPage() == &f.m_pageLive && Ready(f); },
           [&] {
               EXPECT_EQ(rig::Text(f.m_hWnd, IDC_V2_PAGE_TITLE),
                         (GetLangString(lang::kChannelLabels) + L"--" + GetLangString(lang::kLiveViewSetupTreeBranch)).GetString());
               EXPECT_FALSE(f.m_pageDevInfo.IsWindowVisible());
               EXPECT_EQ(LogLines("DVR_GetDVRConfig(", ", 0x301, 0,").size(), 1u);
               // The handle is kept to show that choosing the child reuses the page's window
               // instead of creating it again.
               HWND live = f.m_pageLive.m_hWnd;
               Choose(f, Child(f, Group(f, 329), 797));
               EXPECT_EQ(f.m_pageLive.m_hWnd, live);
               EXPECT_EQ(rig::Text(f.m_hWnd, IDC_V2_PAGE_TITLE),
                         (GetLangString(lang::kChannelLabels) + L"--" + GetLangString(lang::kLiveViewSetupTreeBranch)).GetString());
           });
    // Looks at the log one step later: the count is still one, so choosing the child started no
    // second read of the page.
    s.Then([&] { return true; }, [&] { EXPECT_EQ(LogLines("DVR_GetDVRConfig(", ", 0x301, 0,").size(), 1u); });
    Run(f, s);
}

TEST_F(V2SetupTest, StatusResultsAndTheUpgradeItem) {
    Login();
    CDlgDvrCfgNewV2 f;
    Script s;
    // The first number of WM_CFG_RESULT picks the direction text and the second the result text: 0
    // and 3 must give texts 244 and 238.
    s.Then([&] { return Ready(f); }, [&] { f.PostMessage(WM_CFG_RESULT, 0, 3); });
    s.Then([&] { return Status(f) == Line(f, 244, 238); }, [&] { f.PostMessage(WM_CFG_RESULT, 2, 4); });
    // Direction 2 gives text 751, and result 4 gives text 239 followed by the hint to check the
    // values entered.
    s.Then([&] { return Status(f) == Line(f, 751, 239) + GetLangString(lang::kCheckValuesEntered).GetString(); },
           [&] { f.PostMessage(WM_CFG_RESULT, 1, 6); });
    // Result 6 empties the status line and hides both buttons. Result 1 brings them back, which
    // the next step relies on when it waits for Ready.
    s.Then([&] { return Status(f).empty(); },
           [&] {
               EXPECT_FALSE(f.m_btnSet.IsWindowVisible());
               EXPECT_FALSE(f.m_btnRefresh.IsWindowVisible());
               f.PostMessage(WM_CFG_RESULT, 1, 1);
           });
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Group(f, 591)); });
    s.Then([&] { return f.CurrentPage() == &f.m_pageUpgrade; },
           [&] {
               EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(f.m_hWnd, IDC_V2_STATUS)));
               EXPECT_FALSE(f.m_btnSet.IsWindowVisible());
               EXPECT_FALSE(f.m_btnRefresh.IsWindowVisible());
               Shot(f.m_hWnd, L"v2_setup_upgrade.png");
               f.PostMessage(WM_CFG_UPGRADED);
           });
    // The last argument is true where the script ends the frame itself, here by WM_CFG_UPGRADED,
    // and the modal result must then be ID_CFG_RELOGIN.
    EXPECT_EQ(Run(f, s, 0, 0, true), ID_CFG_RELOGIN);
}

TEST_F(V2SetupTest, AnItemWithoutAPageLeavesNothingToRefreshOrSet) {
    Login();
    CDlgDvrCfgNewV2 f;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Group(f, 842), 855)); });
    s.Then([&] { return true; },
           [&] {
               // CurrentPage still returns the old page, so it cannot tell whether an item has a
               // page; the page's visibility and the disabled buttons show that.
               EXPECT_EQ(f.CurrentPage(), &f.m_pageDevInfo);  // still the current page, hidden
               EXPECT_FALSE(f.m_pageDevInfo.IsWindowVisible());
               EXPECT_FALSE(f.m_btnSet.IsWindowEnabled());
               EXPECT_FALSE(f.m_btnRefresh.IsWindowEnabled());
               // The command arrives although Set is disabled. The frame has to ignore it, or the
               // hidden page's values would be written; the empty DVR_SetDVRConfig log in the last
               // step proves that it did.
               Press(f, IDC_V2_SET);
               Choose(f, Group(f, 765));
           });
    s.Then([&] { return f.m_pageDevInfo.IsWindowVisible() && Ready(f); },
           [&] { EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty()); });
    Run(f, s, 1);
}

TEST_F(V2SetupTest, ClosingStopsTheVideoOfTheMotionAndMaskPagesFirst) {
    for (int group : {995, 329}) {
        SCOPED_TRACE(group);
        Login();
        // The counter is global and would otherwise carry the first round's stop into the second.
        g_previewStops = 0;
        CDlgDvrCfgNewV2 f;
        Script s;
        CDialog* page = group == 995 ? static_cast<CDialog*>(&f.m_pageMotion) : &f.m_pageShelter;
        // The motion page is reached through its group 995, the mask page as child 800 of group
        // 329.
        s.Then([&] { return Ready(f); },
               [&] { Choose(f, group == 995 ? Group(f, 995) : Child(f, Group(f, 329), 800)); });
        s.Then([&] { return f.CurrentPage() == page && page->GetSafeHwnd(); },
               [&] {
                   // SpyPageProc takes over the page's window procedure and the previous one is
                   // kept in g_pageProc. This needs an existing window, hence the handle test in
                   // the step's condition.
                   g_pageProc = WNDPROC(::SetWindowLongPtrW(page->m_hWnd, GWLP_WNDPROC, LONG_PTR(SpyPageProc)));
                   f.PostMessage(WM_CLOSE);
               });
        EXPECT_EQ(Run(f, s, 0, 0, true), IDCANCEL);
        EXPECT_EQ(g_previewStops, 1);
        TearDown();
        server_ = nullptr;
    }
}

TEST_F(V2SetupTest, JobsHeldUntilTheFrameClosedEndCleanly) {
    Login();
    // Holding starts before either job does, so neither can finish while the frame is still open.
    Control("{\"op\":\"hold_tests\"}");
    {
        CDlgDvrCfgNewV2 f;
        Script s;
        const BYTE address[16] = {1, 0, 0, 0, 192, 168, 1, 10, 192, 168, 1, 1, 255, 255, 255, 0};
        s.Then([&] { return Ready(f); },
               [&] {
                   EXPECT_TRUE(StartNetTest(&f.m_pageDevInfo, 0, address, 16));
                   NtpSyncContext* r = NewNtpSyncRequest();
                   r->frameWnd = f.m_hWnd;
                   r->instance = server_->Instance;
                   r->loginId = server_->LoginID;
                   std::strcpy(r->server, "ntp.example.org");
                   // The request is filed with its release function before it is posted, so the
                   // test must not touch or free r afterwards.
                   f.PostMessage(WM_CFG_NTP_SYNC, vistrel::Posted().File<FreeNtpSyncRequest>(WM_CFG_NTP_SYNC, r));
               });
        // Waits until both the network test and the time sync are parked, so the frame closes with
        // two jobs under way.
        s.Then([&] { return Control("{\"op\":\"held_tests\"}").find("\"waiting\":2") != std::string::npos; },
               [&] {
                   EXPECT_EQ(Status(f), GetLangString(lang::kTestingWait).GetString());
                   EXPECT_FALSE(f.m_treePages.IsWindowEnabled());
               });
        Run(f, s);
    }
    // The frame object is destroyed at the end of the inner scope, yet both job blocks must still
    // be alive, because the held jobs go on using them.
    EXPECT_EQ(LiveNewSetupJobBlocks(), 2);
    Control("{\"op\":\"release_tests\"}");
    // Once released, the jobs must free their blocks without the frame; pumping lets messages be
    // handled while waiting for the count to reach 0.
    EXPECT_TRUE(rig::PumpUntil([] { return LiveNewSetupJobBlocks() == 0; }));
    EXPECT_EQ(LogLines("DVR_TestNetWork(").size(), 1u);
    // The 16 address bytes in hex, in unchanged order: 1 is 01, 192 is c0, 168 is a8, 10 is 0a and
    // 255 is ff.
    EXPECT_EQ(LastNetTest(), "01000000c0a8010ac0a80101ffffff00");
    EXPECT_EQ(LogLines("DVR_SyncTimeWithNtp(", "ntp.example.org").size(), 1u);
}
