// The live-preview page as the main frame shows it: where its panes go, in and out
// of full screen and with the event lists hidden, the split count it starts with,
// and the event lists fed by the event logger. Screenshots go beside the test program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client_messages.h"
#include "device_tree_fixture.h"
#include "event_log.h"
#include "fake_preview_host.h"
#include "mfc_helpers.h"
#include "pre_group.h"
#include "preview_pages.h"
#include "testkit.h"
#include "winrig.h"

CVistrelApp theApp;

using namespace treetest;

namespace {

struct AppEnvironment : testing::Environment {
    ULONG_PTR gdiplus = 0;
    void SetUp() override {
        AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW);
        Gdiplus::GdiplusStartupInput in;
        Gdiplus::GdiplusStartup(&gdiplus, &in, nullptr);
    }
};
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

// A window's rectangle in the client coordinates of another.
CRect RectIn(const CWnd& w, const CWnd& in) {
    CRect r;
    w.GetWindowRect(&r);
    in.ScreenToClient(&r);
    return r;
}

// Bytes in the files of a folder.
ULONGLONG FolderBytes(const CString& folder) {
    WIN32_FIND_DATAW fd;
    ULONGLONG total = 0;
    HANDLE h = ::FindFirstFileW(folder + L"*", &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do total += (ULONGLONG(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    return total;
}

class PreviewPageTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        theApp.m_strSavePath = dir_ + L"save\\";
    }
    void TearDown() override {
        if (page_.m_hWnd) page_.DestroyWindow();
        ClearPreviewWall();
        SetEventListWindow(nullptr, 0);
        DatabaseFixture::TearDown();
    }
    void CreatePage(int width = 1200, int height = 800) {
        ASSERT_TRUE(page_.Create(IDD_MAIN_PREVIEW, nullptr));
        page_.MoveWindow(0, 0, width, height);
        rig::Pump();
    }
    CDlgPreExcuteInfo& Lists() { return page_.m_dlgRight.m_dlgExcuteInfo; }
    static std::wstring Cell(CListCtrl& list, int row, int column) { return list.GetItemText(row, column).GetString(); }
    void Shot(const wchar_t* name) { rig::SavePng(rig::Capture(page_.m_hWnd, true), rig::ProgramDir() + name); }

    FakePreviewHost frame_;
    CMainPreviewDlg page_{frame_};
};

}  // namespace

TEST_F(PreviewPageTest, PanesTakeTheirPlacesInAndOutOfFullScreen) {
    for (const wchar_t* area : {L"Lobby", L"Garage", L"Store room"}) AddArea(area, L"1");
    CreatePage();
    CMainPreviewDlg& p = page_;
    EXPECT_EQ(RectIn(p.m_dlgLeft, p), CRect(0, 0, 244, 800));
    EXPECT_EQ(RectIn(p.m_dlgRight, p), CRect(244, 0, 1200, 800));
    EXPECT_EQ(RectIn(p.m_dlgLeft.m_dlgLeftBottom, p.m_dlgLeft), CRect(0, 558, 244, 800));
    EXPECT_EQ(RectIn(p.m_dlgRight.m_dlgVideoMng, p.m_dlgRight), CRect(0, 0, 956, 670));
    EXPECT_EQ(RectIn(p.m_dlgRight.m_dlgExcuteInfo, p.m_dlgRight), CRect(0, 670, 956, 800));
    EXPECT_TRUE(p.m_dlgRight.m_dlgExcuteInfo.IsWindowVisible());
    Shot(L"preview_page.png");

    // Full screen: no left pane, the right pane over the whole page; and back.
    p.m_dlgRight.m_dlgVideoMng.SetFullScreen(true);
    p.SendMessage(WM_SIZE, 0, MAKELPARAM(1200, 800));
    EXPECT_FALSE(p.m_dlgLeft.IsWindowVisible());
    EXPECT_EQ(RectIn(p.m_dlgRight, p), CRect(0, 0, 1200, 800));
    p.m_dlgRight.m_dlgVideoMng.SetFullScreen(false);
    p.SendMessage(WM_SIZE, 0, MAKELPARAM(1200, 800));
    EXPECT_TRUE(p.m_dlgLeft.IsWindowVisible());
    EXPECT_EQ(RectIn(p.m_dlgLeft, p), CRect(0, 0, 244, 800));
    EXPECT_EQ(RectIn(p.m_dlgRight, p), CRect(244, 0, 1200, 800));

    // The lists hidden (the tool bar posts a size message without a size): the wall takes the pane.
    p.m_dlgRight.ShowEventLists(false, false);
    rig::Pump();
    EXPECT_FALSE(p.m_dlgRight.m_dlgExcuteInfo.IsWindowVisible());
    EXPECT_EQ(RectIn(p.m_dlgRight.m_dlgVideoMng, p.m_dlgRight), CRect(0, 0, 956, 800));
}

TEST_F(PreviewPageTest, StoredSplitCountOnlyWhenItIsAWallSize) {
    struct Case {
        const wchar_t* stored;  // null: no row
        int split;
    } cases[] = {{nullptr, 4}, {L"9", 9}, {L"5", 4}, {L"65", 4}};  // each page is 64 windows: few cases
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : L"none");
        ExecuteSql(L"DELETE FROM VideoInfo", {});
        if (c.stored) ExecuteSql(L"INSERT INTO VideoInfo (ID, VideoChannelNum) VALUES (1, ?)", {CString(c.stored)});
        auto page = std::make_unique<CMainPreviewDlg>(frame_);
        ASSERT_TRUE(page->Create(IDD_MAIN_PREVIEW, nullptr));
        EXPECT_EQ(page->m_dlgRight.m_dlgVideoMng.SplitCount(), c.split);
        page->DestroyWindow();
        page.reset();
        ClearPreviewWall();
    }
}

TEST_F(PreviewPageTest, EventListsTakeTheLoggersRows) {
    CreatePage();
    const int area = AddArea(L"Hall", L"1");
    AddDevice(Num(area), L"Door");
    _SERVER_INFO__ device{};
    wcscpy_s(device.ServerName, L"Door");
    wcscpy_s(device.DevIP, L"192.0.2.9");
    device.AreaID = area;
    _CHANNEL_INFO__ channel{};
    channel.ChNo = 2;

    // The first alarm goes into the hidden alarm list; the operation list stays in view.
    AddEventLog(LOG_ALARM, &device, &channel, L"motion");
    rig::Pump();
    ASSERT_EQ(Lists().m_listAlarm.GetItemCount(), 1);
    EXPECT_FALSE(Lists().m_listAlarm.IsWindowVisible());
    EXPECT_TRUE(Lists().m_listOperation.IsWindowVisible());
    EXPECT_EQ(Lists().m_listOperation.GetItemCount(), 0);
    const std::vector<std::wstring> alarm = {L"Hall", L"Door", L"192.0.2.9", L"3", L""};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(Cell(Lists().m_listAlarm, 0, c), alarm[c]) << c;
    EXPECT_EQ(Cell(Lists().m_listAlarm, 0, 6), L"motion");
    EXPECT_EQ(Cell(Lists().m_listAlarm, 0, 5).size(), 19u);  // "YYYY-MM-DD hh:mm:ss"

    // The alarm tab shows its list and latches; the other comes back.
    Lists().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EVENT_ALARM_TAB, BN_CLICKED), LPARAM(Lists().m_btnAlarm.m_hWnd));
    EXPECT_TRUE(Lists().m_listAlarm.IsWindowVisible());
    EXPECT_FALSE(Lists().m_listOperation.IsWindowVisible());
    EXPECT_TRUE(Lists().m_btnAlarm.m_bPressed);
    EXPECT_FALSE(Lists().m_btnOperation.m_bPressed);
    EXPECT_EQ(Lists().m_btnAlarm.m_nFontWeight, 700);

    // Without device and channel: those columns empty.
    AddEventLog(LOG_OPERATION, nullptr, nullptr, L"plain");
    rig::Pump();
    ASSERT_EQ(Lists().m_listOperation.GetItemCount(), 1);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Cell(Lists().m_listOperation, 0, c), L"") << c;
    EXPECT_EQ(Cell(Lists().m_listOperation, 0, 5), L"plain");

    // The 101st row leaves the newest 51, newest first.
    for (int i = 1; i < 101; ++i) {
        CString text;
        text.Format(L"op %d", i);
        AddEventLog(LOG_OPERATION, nullptr, nullptr, text);
    }
    rig::Pump();
    ASSERT_EQ(Lists().m_listOperation.GetItemCount(), 51);
    EXPECT_EQ(Cell(Lists().m_listOperation, 0, 5), L"op 100");
    EXPECT_EQ(Cell(Lists().m_listOperation, 50, 5), L"op 50");
    // Another kind adds nothing anywhere.
    AddEventLog(2, &device, &channel, L"other");
    rig::Pump();
    EXPECT_EQ(Lists().m_listOperation.GetItemCount(), 51);
    EXPECT_EQ(Lists().m_listAlarm.GetItemCount(), 1);
    Shot(L"preview_event_lists.png");

    // Command 30027 clears the list of the last right click only; the files stay as they are.
    const ULONGLONG alarmBytes = FolderBytes(theApp.m_strSavePath + L"AlarmLog\\");
    const ULONGLONG operationBytes = FolderBytes(theApp.m_strSavePath + L"OperatingLog\\");
    EXPECT_GT(alarmBytes, 0u);
    EXPECT_GT(operationBytes, 0u);
    Lists().SetMenuList(0);
    Lists().SendMessage(WM_COMMAND, ID_EVENT_LIST_CLEAR, 0);
    EXPECT_EQ(Lists().m_listAlarm.GetItemCount(), 0);
    EXPECT_EQ(Lists().m_listOperation.GetItemCount(), 51);
    EXPECT_EQ(FolderBytes(theApp.m_strSavePath + L"AlarmLog\\"), alarmBytes);
    EXPECT_EQ(FolderBytes(theApp.m_strSavePath + L"OperatingLog\\"), operationBytes);
}

// A burst of rows goes into the shown list held from drawing, in the order and trimming of
// rows added one at a time, and the list draws again once the burst is in. A tab switch during
// the hold leaves the list it hides hidden, and the other one shown.
TEST_F(PreviewPageTest, ABurstOfRowsIsHeldFromDrawingAndATabSwitchEndsTheHold) {
    CreatePage();
    CListCtrl& operations = Lists().m_listOperation;
    ASSERT_TRUE(operations.IsWindowVisible());
    for (int i = 1; i <= 120; ++i) {
        CString text;
        text.Format(L"op %d", i);
        AddEventLog(LOG_OPERATION, nullptr, nullptr, text);
    }
    EXPECT_TRUE(rig::PumpUntil([&] { return operations.GetItemCount() == 70 && operations.IsWindowVisible(); }));
    EXPECT_EQ(Cell(operations, 0, 5), L"op 120");
    EXPECT_EQ(Cell(operations, 69, 5), L"op 51");

    EventLogRow row{LOG_OPERATION};
    row.text = L"held";
    Lists().AddEntry(LOG_OPERATION, row);
    EXPECT_FALSE(operations.IsWindowVisible()) << "held while the burst goes on";
    Lists().ShowList(0);
    Lists().SendMessage(WM_TIMER, CDlgPreExcuteInfo::kDrawTimer);  // the hold's end, were it still on
    rig::Pump();
    EXPECT_FALSE(operations.IsWindowVisible());
    EXPECT_TRUE(Lists().m_listAlarm.IsWindowVisible());
    EXPECT_EQ(Cell(operations, 0, 5), L"held");
    Lists().ShowList(1);
    EXPECT_TRUE(operations.IsWindowVisible());
}

TEST_F(PreviewPageTest, UpperTabsLatchTheirListAndLowerTabsRefreshTheirPanels) {
    CreatePage();
    CDlgPreLeftTop& top = page_.m_dlgLeft.m_dlgLeftTop;
    EXPECT_TRUE(top.m_dlgDevice.IsWindowVisible());
    EXPECT_FALSE(top.m_pDlgGroup->IsWindowVisible());
    EXPECT_TRUE(top.m_btnDevice.m_bPressed);
    EXPECT_EQ(RectIn(top, page_.m_dlgLeft), CRect(0, 0, 244, 558));
    EXPECT_EQ(RectIn(top.m_dlgDevice, top), CRect(15, 67, 229, 543));
    struct Click {
        UINT id;
        bool device;
    } clicks[] = {{IDC_TAB_GROUP, false}, {IDC_TAB_GROUP, false}, {IDC_TAB_DEVICE, true}, {IDC_TAB_DEVICE, true}};
    for (const Click& c : clicks) {
        top.SendMessage(WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), 0);
        EXPECT_EQ(top.m_dlgDevice.IsWindowVisible() != 0, c.device) << c.id;
        EXPECT_EQ(top.m_pDlgGroup->IsWindowVisible() != 0, !c.device) << c.id;
        EXPECT_EQ(top.m_btnDevice.m_bPressed != 0, c.device);
        EXPECT_EQ(top.m_btnGroup.m_bPressed != 0, !c.device);
        EXPECT_EQ((c.device ? top.m_btnDevice : top.m_btnGroup).m_nFontWeight, 700);
    }

    CDlgPreLeftBottom& bottom = page_.m_dlgLeft.m_dlgLeftBottom;
    EXPECT_TRUE(bottom.Panel(0)->IsWindowVisible());
    rig::Pump();
    const UINT ids[4] = {IDC_TAB_PTZ, IDC_TAB_PRESET, IDC_TAB_CRUISE, IDC_TAB_PICTURE};
    for (int i : {3, 1, 2, 0, 0}) {
        SCOPED_TRACE(i);
        bottom.SendMessage(WM_COMMAND, MAKEWPARAM(ids[i], BN_CLICKED), 0);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(bottom.Panel(k)->IsWindowVisible() != 0, k == i) << k;
            MSG msg;
            const bool posted =
                ::PeekMessageW(&msg, bottom.Panel(k)->m_hWnd, WM_PANEL_REFRESH, WM_PANEL_REFRESH, PM_REMOVE) != 0;
            EXPECT_EQ(posted, k == i && i != 0) << k;
            EXPECT_FALSE(bottom.m_btnTab[k].m_bPressed);
        }
    }
    // The row of tabs over the pane's 244 pixels.
    const int xs[4] = {0, 65, 122, 178}, widths[4] = {65, 56, 56, 65};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(RectIn(bottom.m_btnTab[i], bottom), CRect(xs[i], 0, xs[i] + widths[i], 40)) << i;
    EXPECT_EQ(RectIn(*bottom.Panel(1), bottom), CRect(0, 40, 244, 242));
    bottom.ShowPanel(3);
    // Once the screen holds still (at most the 200 ms it took before).
    rig::SavePng(rig::CaptureSettled(page_.m_hWnd, 200), rig::ProgramDir() + L"preview_page_picture_panel.png");
}
