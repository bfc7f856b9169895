// Device connections of the device tree against the Dremlib stand-in with a world
// of one device per type: the automatic login, the events and what they do to the
// records, items and rows, the logout and the rights refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "device_model.h"
#include "device_tree_fixture.h"
#include "event_log.h"
#include "fake_preview_host.h"
#include "language_table.h"
#include "pre_device.h"
#include "pre_device_dialogs.h"
#include "preview_pages.h"
#include "live_fakes.h"
#include "model_queries.h"
#include "posted_objects.h"
#include "stand_in_control.h"
#include "testkit.h"
#include "winrig.h"
#include "lang_ids.h"

CVistrelApp theApp;

using namespace treetest;

namespace {

struct AppEnvironment : testing::Environment {
    void SetUp() override { AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW); }
};
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

LONG WINAPI FakeRealPlay(LONG, LONG, LONG, HWND, HWND notify, DWORD, LONG, LONG) {
    static LONG next = 1000;
    ::PostMessageW(notify, WM_REALPLAY_RESULT, WPARAM(next), 0);
    return next++;
}
BOOL WINAPI FakeStopRealPlay(LONG, LONG, LONG) { return TRUE; }

// Devices on 192.0.2.40..43, types 0..3, user op/pw; the type-2 one also knows admin.
const char* kWorld = R"({"op":"world","world":{"devices":[
 {"name":"T0","type":0,"address":"192.0.2.40","port":7000,"users":[{"name":"op","password":"pw"}],"channels":2},
 {"name":"T1","type":1,"address":"192.0.2.41","port":7000,"users":[{"name":"op","password":"pw"}],"channels":2},
 {"name":"T2","type":2,"address":"192.0.2.42","port":7000,
  "users":[{"name":"admin","password":"x"},{"name":"op","password":"pw"}],"channels":4},
 {"name":"T3","type":3,"address":"192.0.2.43","port":7000,"users":[{"name":"op","password":"pw"}],"channels":2},
 {"name":"Sub","type":2,"address":"192.0.2.44","port":7000,"users":[{"name":"op","password":"pw"}],"channels":1},
 {"name":"Far","type":2,"address":"192.0.2.45","port":7000,"users":[{"name":"op","password":"pw"}],"channels":1}
]}})";

int Image(CTreeCtrl& tree, HTREEITEM item) {
    int image = -1, selected = -1;
    tree.GetItemImage(item, image, selected);
    return image;
}

class DeviceConnTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        static bool init = DVR_Init("", "", "", "") != 0;
        ASSERT_TRUE(init);
        Control(kWorld);
        // A new world closes what earlier tests left (failed logins among them), answered to
        // their windows, now gone: those answers go out before the log starts.
        Control("{\"op\":\"flush\"}");
        Control("{\"op\":\"clear_log\"}");
        // DevIDs decide the order within an area: T2 first, then T0, T1, T3.
        t2_ = Add(L"1", L"T2", 2, 42);
        t0_ = Add(L"1", L"T0", 0, 40);
        const int sub = AddArea(L"Sub area", L"1");
        const int remote = AddArea(L"Remote", L"00000");
        sub_ = Add(Num(sub), L"Sub", 2, 44);
        t1_ = Add(L"1", L"T1", 1, 41);
        t3_ = Add(L"1", L"T3", 3, 43);
        far_ = Add(Num(remote), L"Far", 2, 45);
        // T0 keeps its two stored rows with a name of its own; T3 has one row too few.
        AddChannel(t0_, 1, L"Door");
        AddChannel(t0_, 2, L"Yard");
        AddChannel(t3_, 1, L"Old");
        pin_ = AddPin(t3_, 1);

        livefakes::Install(FakeRealPlay, FakeStopRealPlay);
        host_.CreateEx(0, AfxRegisterWndClass(0), L"preview", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 600), nullptr, 0);
        wall_.CreateWall(&host_, 1);
        wall_.MoveWindow(240, 0, 660, 600);
        device_.UseWall(&wall_);
        ASSERT_TRUE(device_.Create(IDD_PRE_DEVICE, &host_));
        tree_ = &device_.m_treeDevice;
    }
    void TearDown() override {
        // Every login ends before the records go.
        LoginLogoutAll(true);
        Settle();
        device_.DestroyWindow();
        host_.DestroyWindow();
        ClearPreviewWall();
        EXPECT_TRUE(LogLines("warning:").empty()) << LogLines("warning:")[0];
        DatabaseFixture::TearDown();
    }
    static int Add(const CString& area, const wchar_t* name, int type, int host) {
        CString ip;
        ip.Format(L"192.0.2.%d", host);
        return int(ExecuteInsert(L"INSERT INTO DeviceInfoMng (UserName, ServerName, DevIP, DevPort, LoginName, "
                                 L"LoginPsw, AreaID, AutoLogin, DevType, ConnectType, P2pID, TutkID, P2PGroupID) "
                                 L"VALUES ('admin', ?, ?, '7000', 'op', 'pw', ?, '1', ?, '0', '', '', -1)",
                                 {name, ip, area, Num(type)}));
    }
    void LoginLogoutAll(bool logout) {
        for (HTREEITEM top = tree_->GetRootItem(); top; top = tree_->GetNextSiblingItem(top))
            device_.LoginLogoutBranch(top, logout, TRUE);
    }
    // Lets every answer of the stand-in arrive.
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            Control("{\"op\":\"flush\"}");
            rig::Pump();
            ::Sleep(10);
        }
    }
    _SERVER_INFO__* Server(int devId) { return FindServerInfo(devId); }
    std::vector<std::wstring> ChannelNames(int devId) {
        std::vector<std::wstring> out;
        for (HTREEITEM c = tree_->GetChildItem(Server(devId)->TreeItem); c; c = tree_->GetNextSiblingItem(c))
            out.push_back(tree_->GetItemText(c).GetString());
        return out;
    }
    std::vector<int> ChannelImages(int devId) {
        std::vector<int> out;
        for (HTREEITEM c = tree_->GetChildItem(Server(devId)->TreeItem); c; c = tree_->GetNextSiblingItem(c))
            out.push_back(Image(*tree_, c));
        return out;
    }

    int t0_ = 0, t1_ = 0, t2_ = 0, t3_ = 0, sub_ = 0, far_ = 0, pin_ = 0;
    CWnd host_;
    FakePreviewHost frame_;
    CDlgPreVideoMng wall_{frame_};
    CDlgPreDevice device_{frame_};
    CTreeCtrl* tree_ = nullptr;
};

std::wstring DefaultName(int n) {
    CString s;
    s.Format(L"%s%02d", GetLangString(lang::kChannelNamePrefixS).GetString(), n);
    return s.GetString();
}

}  // namespace

TEST_F(DeviceConnTest, AutomaticLoginOrderAndOutcomeOfEveryType) {
    // Devices of the first area by DevID, then its sub-area; the second top-level area untouched.
    std::vector<std::string> logins = LogLines("DVR_Login(");
    ASSERT_EQ(logins.size(), 5u);
    const char* order[] = {"192.0.2.42", "192.0.2.40", "192.0.2.41", "192.0.2.43", "192.0.2.44"};
    for (size_t i = 0; i < 5; ++i) EXPECT_NE(logins[i].find(order[i]), std::string::npos) << logins[i];
    EXPECT_EQ(Server(far_)->LoggingIn, 0);

    // A second walk while they log in starts nothing.
    LoginLogoutAll(false);
    EXPECT_EQ(LogLines("DVR_Login(").size(), 6u) << "only Far was not logging in";

    Settle();
    for (int id : {t0_, t1_, t2_, t3_, sub_, far_}) {
        _SERVER_INFO__* s = Server(id);
        SCOPED_TRACE(testing::Message() << "DevType " << int(s->DevType));
        EXPECT_EQ(Image(*tree_, s->TreeItem), 1);
        EXPECT_EQ(s->LoggedIn, 1);
        EXPECT_NE(s->LoginID, 0);
        EXPECT_EQ(s->RestorePending, 0);
    }
    EXPECT_EQ(ReportedChannelCount(Server(t1_)), 2) << "type 1 read its counts after the login";
    EXPECT_EQ(ReportedChannelCount(Server(t2_)), 4);

    // Equal count: rows kept; one more reported: the stored channel keeps its name and hot
    // point, the new one gets the default name.
    EXPECT_EQ(ChannelNames(t0_), (std::vector<std::wstring>{L"Door", L"Yard"}));
    EXPECT_EQ(ChannelNames(t3_), (std::vector<std::wstring>{L"Old", DefaultName(2)}));
    EXPECT_EQ(Rows(L"MapHotPointMng", L"DevID", t3_), 1);
    EXPECT_EQ(ChannelNames(t2_).size(), 4u);
    EXPECT_EQ(Rows(L"CarmeraInfoMng", L"DevID", t2_), 4);
    EXPECT_EQ(Server(t2_)->ChannelRows, 4);
    EXPECT_EQ(ChannelImages(t2_), (std::vector<int>{4, 4, 4, 4}));

    // Type 2 reads its users at once through the posted timer (each type-2 login
    // posts one), every time users 0, 1 and the empty 2.
    const std::string t2 = ", " + std::to_string(Server(t2_)->LoginID) + ", 0x701, ";
    std::vector<std::string> reads = LogLines(t2);
    ASSERT_GE(reads.size(), 3u);
    ASSERT_EQ(reads.size() % 3, 0u);
    for (size_t i = 0; i < reads.size(); ++i)
        EXPECT_NE(reads[i].find(t2 + std::to_string(i % 3) + ","), std::string::npos) << reads[i];
    EXPECT_NE(Server(t2_)->Rights->CheckRight(15, 3), 0);

    // What the operator sees: every device logged in, its channels below it.
    CreateDirectoryW((rig::ProgramDir() + L"screenshots").c_str(), nullptr);
    EXPECT_TRUE(rig::SavePng(rig::Capture(device_.m_hWnd), rig::ProgramDir() + L"screenshots\\device_logins.png"));
}

TEST_F(DeviceConnTest, FailedLoginsLeaveTypesOneAndThreeLoggingIn) {
    Settle();
    LoginLogoutAll(true);
    Settle();
    Control("{\"op\":\"login_fault\",\"name\":\"T0\",\"code\":9}");
    Control("{\"op\":\"login_fault\",\"name\":\"T1\",\"code\":1}");
    Control("{\"op\":\"login_fault\",\"name\":\"T2\",\"code\":23}");
    Control("{\"op\":\"login_fault\",\"name\":\"T3\",\"code\":13}");
    for (int id : {t0_, t1_, t2_, t3_}) device_.LoginDevice(Server(id)->TreeItem);
    Settle();
    struct Case {
        int id, loggingIn;
    } cases[] = {{t0_, 0}, {t1_, 1}, {t2_, 0}, {t3_, 1}};
    for (const Case& c : cases) {
        _SERVER_INFO__* s = Server(c.id);
        SCOPED_TRACE(testing::Message() << "DevType " << int(s->DevType));
        EXPECT_EQ(Image(*tree_, s->TreeItem), 2);
        EXPECT_EQ(s->LoggingIn, c.loggingIn);
        EXPECT_EQ(s->LoggedIn, 0);
        EXPECT_EQ(s->LoginID, 0);
    }
    // Logging in the area again skips the types still logging in.
    Control("{\"op\":\"clear_log\"}");
    for (const char* n : {"T0", "T1", "T2", "T3"})
        Control(std::string("{\"op\":\"login_fault\",\"name\":\"") + n + "\"}");
    device_.LoginLogoutBranch(tree_->GetRootItem(), FALSE, TRUE);
    std::vector<std::string> logins = LogLines("DVR_Login(");
    ASSERT_EQ(logins.size(), 3u);
    EXPECT_NE(logins[0].find("192.0.2.42"), std::string::npos);
    EXPECT_NE(logins[1].find("192.0.2.40"), std::string::npos);
    EXPECT_NE(logins[2].find("192.0.2.44"), std::string::npos) << "the sub-area's device, logged out before";
    Settle();
}

TEST_F(DeviceConnTest, AFailedLoginOfTypeOneOrThreeIsLoggedOutCorrectedAndTriedAgain) {
    Settle();
    LoginLogoutAll(true);
    Settle();
    struct Case {
        int id;
        const char* name;
    } cases[] = {{t1_, "T1"}, {t3_, "T3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _SERVER_INFO__* s = Server(c.id);
        Control(std::string("{\"op\":\"login_fault\",\"name\":\"") + c.name + "\",\"code\":1}");
        device_.LoginDevice(s->TreeItem);
        Settle();
        ASSERT_EQ(Image(*tree_, s->TreeItem), 2);
        ASSERT_EQ(s->LoggingIn, 1);
        CMenu menu;
        menu.CreatePopupMenu();
        device_.FillContextMenu(menu, s->TreeItem);
        EXPECT_EQ(menu.GetMenuState(ID_DEVICE_LOGOUT, MF_BYCOMMAND) & MF_GRAYED, 0u);
        device_.SetCurrentItem(s->TreeItem);
        device_.SendMessage(WM_COMMAND, ID_DEVICE_LOGOUT);
        Settle();
        // Closed: the properties open for editing and a login of all takes it again.
        EXPECT_EQ(s->LoggingIn, 0);
        EXPECT_EQ(Image(*tree_, s->TreeItem), 2);
        Control(std::string("{\"op\":\"login_fault\",\"name\":\"") + c.name + "\"}");
        device_.LoginLogoutBranch(s->TreeItem, FALSE, TRUE);
        Settle();
        EXPECT_EQ(s->LoggedIn, 1);
        EXPECT_EQ(Image(*tree_, s->TreeItem), 1);
    }
}

// A channel's rename or alarm dialog stays open while the device's login removes that
// channel (it reports fewer): what the dialog then saves reaches no record or row.
TEST_F(DeviceConnTest, AChannelDialogOpenWhileALoginRemovesItsChannelSavesNothing) {
    _SERVER_INFO__* t3 = Server(t3_);
    // The login at start ends first: T3's rows are then fitted to the two channels it reports.
    ASSERT_TRUE(rig::PumpUntil([&] {
        Control("{\"op\":\"flush\"}");
        return t3->LoggedIn == 1 && ChannelNames(t3_).size() == 2;
    }));
    struct Case {
        const char* name;
        UINT command;
        std::function<std::wstring(const std::wstring& channel)> caption;
        std::function<void(HWND)> act;
        int note;
    } cases[] = {
        {"rename", ID_CHANNEL_RENAME,
         [](const std::wstring&) { return std::wstring(GetLangString(lang::kRenameChannelDeviceTreeMenu)); },
         [](HWND dlg) {
             ::SetDlgItemTextW(dlg, IDC_CHANNEL_NAME, L"Porch");
             mfctest::PostClick(dlg, IDOK);
         },
         lang::kOperationFailed},
        {"alarm linkage", ID_CHANNEL_ALARM,
         [](const std::wstring& channel) {
             return std::wstring(GetLangString(lang::kAlarmLinkageChannelMenu)) + L"[T3 - " + channel + L"]";
         },
         [](HWND dlg) {
             // Another kind reloads the shown values, Save stores them.
             ::SendDlgItemMessageW(dlg, IDC_ALARM_KIND, CB_SETCURSEL, 1, 0);
             ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_ALARM_KIND, CBN_SELCHANGE),
                            LPARAM(::GetDlgItem(dlg, IDC_ALARM_KIND)));
             ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_ALARM_SAVE, BN_CLICKED),
                            LPARAM(::GetDlgItem(dlg, IDC_ALARM_SAVE)));
             ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
         },
         lang::kSomeSettingsCouldNot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_.LogoutDevice(t3->TreeItem);
        Settle();
        // A third stored channel, which the device, reporting two, no longer has.
        const std::vector<long> extra = {AddChannel(t3_, 3, L"Extra")};
        device_.Model().LoadChannels(t3_, t3->TreeItem, vistrel::model::ChannelState::kOffline, true, &extra);
        t3->ChannelRows = 3;
        device_.LoginDevice(t3->TreeItem);
        ASSERT_EQ(t3->LoggedIn, 0);
        ASSERT_EQ(ChannelNames(t3_).back(), L"Extra");
        HTREEITEM item = tree_->GetNextSiblingItem(tree_->GetNextSiblingItem(tree_->GetChildItem(t3->TreeItem)));
        ASSERT_NE(item, nullptr);
        const int oldId = reinterpret_cast<_CHANNEL_INFO__*>(tree_->GetItemData(item))->ChannelID;
        const std::wstring caption = c.caption(L"Extra");
        g_boxes.clear();
        device_.SetCurrentItem(item);
        mfctest::Script s;
        s.Then([&] { return mfctest::FindDialog(caption.c_str()) != nullptr; }, [] {})
            .Then(
                [&] {
                    Control("{\"op\":\"flush\"}");
                    return t3->LoggedIn == 1;
                },
                [&] { c.act(mfctest::FindDialog(caption.c_str())); });
        s.Run([&] { device_.SendMessage(WM_COMMAND, c.command); });
        ASSERT_TRUE(s.Finished());
        EXPECT_EQ(FindChannelInfo(oldId), nullptr);
        EXPECT_EQ(ChannelNames(t3_), (std::vector<std::wstring>{L"Old", DefaultName(2)}));
        for (HTREEITEM ch = tree_->GetChildItem(t3->TreeItem); ch; ch = tree_->GetNextSiblingItem(ch)) {
            auto* record = reinterpret_cast<_CHANNEL_INFO__*>(tree_->GetItemData(ch));
            EXPECT_EQ(tree_->GetItemText(ch), record->ChName);
            EXPECT_EQ(Column(L"CarmeraInfoMng", L"AlarmEnableL", L"ChannelID", record->ChannelID),
                      Num(record->AlarmEnableL));
        }
        EXPECT_EQ(Rows(L"CarmeraInfoMng", L"ChannelID", oldId), 0);
        EXPECT_EQ(CountRows(L"SELECT * FROM CarmeraInfoMng WHERE ChName = 'Porch'"), 0);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].text, GetLangString(c.note).GetString());
    }
}

TEST_F(DeviceConnTest, LossAndReconnectKeepTheWallWindows) {
    Settle();
    // A type-2 and a type-0 channel on the wall.
    int window = 0;
    for (int id : {t2_, t0_}) {
        wall_.SelectWindow(window++);
        device_.ActivateItem(tree_->GetChildItem(Server(id)->TreeItem));
    }
    Settle();
    const int wallBefore = int(wall_.Window(0)->Device() != nullptr) + int(wall_.Window(1)->Device() != nullptr);
    ASSERT_EQ(wallBefore, 2);
    const LONG id2 = Server(t2_)->LoginID;
    for (const char* n : {"T2", "T0"}) Control(std::string("{\"op\":\"drop\",\"name\":\"") + n + "\"}");
    Settle();
    EXPECT_EQ(Server(t2_)->LoginID, id2) << "the same login id after 204";
    EXPECT_EQ(Image(*tree_, Server(t2_)->TreeItem), 1);
    EXPECT_EQ(ChannelImages(t2_)[0], 5);
    EXPECT_EQ(ChannelImages(t0_)[0], 4);
    EXPECT_NE(wall_.Window(0)->Device(), nullptr);
    EXPECT_NE(wall_.Window(1)->Device(), nullptr);
}

TEST_F(DeviceConnTest, LoggingOutALoginThatHangsResetsOnlyOnClosed) {
    Settle();
    LoginLogoutAll(true);
    Settle();
    Control("{\"op\":\"login_fault\",\"name\":\"T2\",\"hang\":true}");
    _SERVER_INFO__* s = Server(t2_);
    device_.LoginDevice(s->TreeItem);
    Settle();
    EXPECT_EQ(Image(*tree_, s->TreeItem), 3);
    Control("{\"op\":\"hold\"}");
    Control("{\"op\":\"clear_log\"}");
    device_.LogoutDevice(s->TreeItem);
    EXPECT_EQ(LogLines("DVR_CloseAlarmChan(").size(), 1u);
    EXPECT_EQ(LogLines("DVR_Logout(").size(), 1u);
    EXPECT_EQ(Image(*tree_, s->TreeItem), 39);
    EXPECT_EQ(s->LoggingIn, 1) << "not before 206";
    Control("{\"op\":\"release\"}");
    Settle();
    EXPECT_EQ(s->LoggingIn, 0);
    EXPECT_EQ(Image(*tree_, s->TreeItem), 2);
    Control("{\"op\":\"login_fault\",\"name\":\"T2\"}");
}

TEST_F(DeviceConnTest, RestoreOpensSavedWindowsInRangeOnly) {
    Settle();
    LoginLogoutAll(true);
    Settle();
    // T0's rows: Door saved at window 5 with recording, Yard at window 64.
    auto* door = reinterpret_cast<_CHANNEL_INFO__*>(tree_->GetItemData(tree_->GetChildItem(Server(t0_)->TreeItem)));
    ExecuteSql(L"UPDATE CarmeraInfoMng SET SavePreview = '1', SaveWndIndex = '5', SaveRecord = '1' WHERE DevID = ? "
               L"AND ChNo = '1'",
               {t0_});
    ExecuteSql(L"UPDATE CarmeraInfoMng SET SavePreview = '1', SaveWndIndex = '64' WHERE DevID = ? AND ChNo = '2'",
               {t0_});
    device_.RestorePreview(Server(t0_));
    EXPECT_EQ(wall_.Window(5)->Channel(), door);
    EXPECT_TRUE(wall_.Window(5)->RecordsWhenPlaying());
    int shown = 0;
    for (int i = 0; i < CDlgPreVideoMng::kWindows; ++i) shown += wall_.Window(i)->Channel() != nullptr;
    EXPECT_EQ(shown, 1);
}

// A restored window waiting for its recording channel's stream, given another
// channel by the operator: the other channel plays without recording.
TEST_F(DeviceConnTest, AnotherChannelOpenedInARestoredWindowDoesNotRecord) {
    Settle();
    LoginLogoutAll(true);
    Settle();
    ExecuteSql(L"UPDATE CarmeraInfoMng SET SavePreview = '1', SaveWndIndex = '5', SaveRecord = '1' WHERE DevID = ? "
               L"AND ChNo = '1'",
               {t0_});
    device_.RestorePreview(Server(t0_));
    CDlgPreVideo& w = *wall_.Window(5);
    ASSERT_TRUE(w.RecordsWhenPlaying());
    HTREEITEM yardItem = tree_->GetNextSiblingItem(tree_->GetChildItem(Server(t0_)->TreeItem));
    auto* yard = reinterpret_cast<_CHANNEL_INFO__*>(tree_->GetItemData(yardItem));
    w.OpenChannel(Server(t0_), yard);
    EXPECT_FALSE(w.RecordsWhenPlaying());
    ASSERT_TRUE(rig::PumpUntil([&] { return w.IsPlaying() && w.Channel() == yard; }, 5000));
    EXPECT_FALSE(yard->Recording);
}

TEST_F(DeviceConnTest, EventsOfRecordsThatAreGoneChangeNothing) {
    Settle();
    DvrLoginBlock block = Server(t2_)->LoginBlock;
    block.userData = reinterpret_cast<void*>(0x1234);  // no record
    const int before = int(g_ServerList.GetCount());
    device_.SendMessage(WM_DEVICE_EVENT, 206, LPARAM(&block));
    device_.SendMessage(WM_DEVICE_EVENT, 0, LPARAM(&Server(t2_)->LoginBlock));
    device_.SendMessage(WM_DEVICE_EVENT, 206, 0);
    EXPECT_EQ(int(g_ServerList.GetCount()), before);
    EXPECT_EQ(Server(t2_)->LoggedIn, 1);
    EXPECT_EQ(Image(*tree_, Server(t2_)->TreeItem), 1);
}

TEST_F(DeviceConnTest, RightsRefreshReadsTheUsersOfTypeTwoDevices) {
    Settle();
    Control("{\"op\":\"clear_log\"}");
    device_.RefreshRights();
    // Users read up to the empty name: T2 has two users, Sub one (Far is not logged in).
    const std::string t2 = ", " + std::to_string(Server(t2_)->LoginID) + ", 0x701, ";
    std::vector<std::string> reads = LogLines(t2);
    ASSERT_EQ(reads.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NE(reads[i].find(t2 + std::to_string(i) + ","), std::string::npos) << reads[i];
    EXPECT_EQ(LogLines("0x701").size(), 3u + 2u);
    EXPECT_NE(Server(t2_)->Rights->CheckRight(15, 0), 0) << "a user given no rights holds all";
    EXPECT_EQ(Server(t0_)->Rights->CheckRight(15, 0), 0) << "type 0 has no user records";
}

// A login whose channel count reads 0 keeps the device's channel rows, names,
// map pins and poll rows: type 1 when the link drops between the login's success
// and its handling (the device information cannot be read then), and devices
// whose login information reports no channels.
TEST_F(DeviceConnTest, ALoginThatReadsNoChannelsKeepsTheStoredChannels) {
    Settle();
    const int group = AddGroup(L"Hall");
    struct Case {
        const char* what;
        int* devId;
        std::function<void(_SERVER_INFO__*)> login;
        bool keepsCount;  // the counts of the last login stay
        // Opens the first kept channel after the login (none: nothing opened).
        std::function<void(_SERVER_INFO__*, HTREEITEM)> open;
    };
    const Case cases[] = {
        {"type 1, link lost before the success is handled", &t1_,
         [this](_SERVER_INFO__* s) {
             device_.LogoutDevice(s->TreeItem);
             Settle();
             device_.LoginDevice(s->TreeItem);
             Control("{\"op\":\"flush\"}");  // the success is posted, not yet handled
             Control("{\"op\":\"reachable\",\"name\":\"T1\",\"value\":false}");
             Control("{\"op\":\"drop\",\"name\":\"T1\"}");
             Settle();
             // The read of the gone login fails; the stand-in notes it, as it should.
             const std::vector<std::string> warnings = LogLines("warning:");
             ASSERT_EQ(warnings.size(), 1u);
             EXPECT_NE(warnings[0].find("DVR_GetDeviceInfo"), std::string::npos) << warnings[0];
             Control("{\"op\":\"clear_log\"}");
             Control("{\"op\":\"reachable\",\"name\":\"T1\",\"value\":true}");
         },
         true, nullptr},
        {"type 3 reporting no channels", &t3_,
         [this](_SERVER_INFO__* s) {
             memset(&s->RemoteDevInfo, 0, sizeof s->RemoteDevInfo);
             SendLoginEvent(device_, 201, s);
         },
         false, [this](_SERVER_INFO__*, HTREEITEM item) { device_.ActivateItem(item); }},
        {"type 0 reporting no channels", &t0_,
         [this](_SERVER_INFO__* s) {
             s->DevInfo.channelCount = 0;
             SendLoginEvent(device_, 201, s);
         },
         false,
         [this](_SERVER_INFO__* s, HTREEITEM item) {
             const int id = reinterpret_cast<_CHANNEL_INFO__*>(tree_->GetItemData(item))->ChannelID;
             ExecuteSql(L"UPDATE CarmeraInfoMng SET SavePreview = '1', SaveWndIndex = '7' WHERE ChannelID = ?", {id});
             device_.RestorePreview(s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int devId = *c.devId;
        _SERVER_INFO__* s = Server(devId);
        ASSERT_EQ(s->LoggedIn, 1);
        ASSERT_EQ(ReportedChannelCount(s), 2);
        ExecuteSql(L"UPDATE CarmeraInfoMng SET ChName = 'Gate' WHERE DevID = ? AND ChNo = '1'", {devId});
        ExecuteSql(L"UPDATE CarmeraInfoMng SET ChName = 'Lane' WHERE DevID = ? AND ChNo = '2'", {devId});
        const int channelId = _wtoi(GetFieldWhere(L"CarmeraInfoMng", L"ChannelID", L"DevID", devId));
        AddPin(devId, channelId);
        AddGroupRow(group, channelId, devId);
        const int pins = Rows(L"MapHotPointMng", L"DevID", devId);
        const std::vector<std::wstring> names = ChannelNames(devId);
        ASSERT_EQ(names.size(), 2u);

        c.login(s);

        CString rows;
        auto rs = OpenRecordset(L"SELECT * FROM CarmeraInfoMng WHERE DevID = ? ORDER BY ChNo", {devId});
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) rows += GetFieldText(GetField(*rs, L"ChName")) + L";";
        rs->Close();
        EXPECT_EQ(std::wstring(rows.GetString()), L"Gate;Lane;");
        EXPECT_EQ(Rows(L"MapHotPointMng", L"DevID", devId), pins);
        EXPECT_EQ(Rows(L"GroupPollChnMng", L"DevID", devId), 1);
        EXPECT_EQ(ChannelNames(devId), names);
        EXPECT_EQ(s->ChannelRows, 2);
        if (c.keepsCount) {
            EXPECT_EQ(ReportedChannelCount(s), 2);
        }

        // Whatever opened a kept channel, the logout closes it.
        if (!c.open) continue;
        HTREEITEM first = tree_->GetChildItem(s->TreeItem);
        auto* channel = reinterpret_cast<_CHANNEL_INFO__*>(tree_->GetItemData(first));
        c.open(s, first);
        Settle();
        ASSERT_GE(wall_.FindWindowOfChannel(channel), 0);
        device_.LogoutDevice(s->TreeItem);
        Settle();
        EXPECT_LT(wall_.FindWindowOfChannel(channel), 0);
        for (int i = 0; i < CDlgPreVideoMng::kWindows; ++i) EXPECT_FALSE(wall_.Window(i)->Channel() == channel && wall_.Window(i)->IsPlaying());
    }
    Settle();
}

// A channel count that could not be read when the tree was loaded is unknown, not 0: the next
// login reads it again and rebuilds nothing while it stays unreadable, so that one failed read
// does not delete the stored channels, their pins and their poll entries.
TEST_F(DeviceConnTest, ALoginAfterAnUnreadableChannelCountKeepsTheStoredChannels) {
    Settle();
    _SERVER_INFO__* s = Server(t0_);
    ASSERT_EQ(s->LoggedIn, 1);
    ASSERT_EQ(ReportedChannelCount(s), 2);
    const int channelId = _wtoi(GetFieldWhere(L"CarmeraInfoMng", L"ChannelID", L"DevID", t0_));
    AddPin(t0_, channelId);
    const std::vector<std::wstring> names = ChannelNames(t0_);
    ASSERT_EQ(names, (std::vector<std::wstring>{L"Door", L"Yard"}));
    auto login = [&] { SendLoginEvent(device_, 201, s); };

    // Still unreadable at the login: nothing is rebuilt.
    s->ChannelRows = -1;
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE CarmeraInfoMng RENAME TO CarmeraInfoAside"));
    g_dbErrors.clear();
    login();
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE CarmeraInfoAside RENAME TO CarmeraInfoMng"));
    EXPECT_FALSE(g_dbErrors.empty());
    EXPECT_EQ(s->ChannelRows, -1);
    EXPECT_EQ(ChannelNames(t0_), names);
    EXPECT_EQ(Rows(L"CarmeraInfoMng", L"DevID", t0_), 2);
    EXPECT_EQ(Rows(L"MapHotPointMng", L"DevID", t0_), 1);
    // Meanwhile the channels are reached by their numbers (alarms, stream switches).
    _CHANNEL_INFO__* door = FindChannelOfServer(s, 0);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(int(door->ChannelID), channelId);
    device_.SwitchDeviceStreams(s, 1);
    for (HTREEITEM c = tree_->GetChildItem(s->TreeItem); c; c = tree_->GetNextSiblingItem(c))
        EXPECT_EQ(reinterpret_cast<_CHANNEL_INFO__*>(tree_->GetItemData(c))->SaveCodeStream, 1);
    EXPECT_EQ(CountRows(L"SELECT * FROM CarmeraInfoMng WHERE DevID = ? AND SaveCodeStream = '1'", {t0_}), 2);

    // Readable again: the count is read and, being the reported one, keeps the rows.
    g_dbErrors.clear();
    login();
    EXPECT_TRUE(g_dbErrors.empty());
    EXPECT_EQ(s->ChannelRows, 2);
    EXPECT_EQ(ChannelNames(t0_), names);
    EXPECT_EQ(Rows(L"MapHotPointMng", L"DevID", t0_), 1);
    EXPECT_EQ(GetFieldWhere(L"CarmeraInfoMng", L"ChName", L"ChannelID", channelId), L"Door");
}

// The tree was loaded while the channel table could not be read, so neither the count nor the
// channels are known. The login, once the table reads again, shows the stored channels and
// keeps them with their pins; a device with a row too few gets the reported ones, no more.
TEST_F(DeviceConnTest, ALoginAfterAnUnreadableLoadShowsTheStoredChannels) {
    Settle();
    const int channelId = _wtoi(GetFieldWhere(L"CarmeraInfoMng", L"ChannelID", L"DevID", t0_));
    AddPin(t0_, channelId);
    LoginLogoutAll(true);
    Settle();
    device_.DestroyWindow();
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE CarmeraInfoMng RENAME TO CarmeraInfoAside"));
    g_dbErrors.clear();
    ASSERT_TRUE(device_.Create(IDD_PRE_DEVICE, &host_));  // its logins are answered later
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE CarmeraInfoAside RENAME TO CarmeraInfoMng"));
    EXPECT_FALSE(g_dbErrors.empty());
    _SERVER_INFO__* s = Server(t0_);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ChannelRows, -1);
    EXPECT_TRUE(ChannelNames(t0_).empty());

    g_dbErrors.clear();
    Settle();
    ASSERT_EQ(s->LoggedIn, 1);
    EXPECT_TRUE(g_dbErrors.empty());
    EXPECT_EQ(s->ChannelRows, 2);
    EXPECT_EQ(ChannelNames(t0_), (std::vector<std::wstring>{L"Door", L"Yard"}));
    EXPECT_EQ(Rows(L"CarmeraInfoMng", L"DevID", t0_), 2);
    EXPECT_EQ(Rows(L"MapHotPointMng", L"DevID", t0_), 1);
    EXPECT_EQ(GetFieldWhere(L"CarmeraInfoMng", L"ChName", L"ChannelID", channelId), L"Door");
    _CHANNEL_INFO__* door = FindChannelOfServer(s, 0);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(int(door->ChannelID), channelId);
    ASSERT_EQ(Server(t3_)->LoggedIn, 1);
    EXPECT_EQ(Rows(L"CarmeraInfoMng", L"DevID", t3_), 2);
    EXPECT_EQ(ChannelNames(t3_), (std::vector<std::wstring>{L"Old", DefaultName(2)}));
}

// A device that logs in with another channel count than its stored rows: channels 1..min keep
// their rows, names, settings, pins, poll entries, records and wall windows; the channels above
// the new count go with all of theirs; new numbers get default rows. One operation line tells.
// A write the database refuses midway changes nothing, and the next login tries again.
TEST_F(DeviceConnTest, AnotherChannelCountKeepsTheChannelsThatStay) {
    Settle();
    _SERVER_INFO__* s = Server(t0_);
    ASSERT_EQ(s->LoggedIn, 1);
    rig::MessageSink events;
    std::vector<std::wstring> texts;
    const UINT kRow = WM_APP + 78;
    events.onMessage = [&](const rig::MessageSink::Message& m) {
        if (auto row = vistrel::Posted().Take<EventLogRow>(m.msg, m.lParam)) texts.push_back(row->text.GetString());
    };
    SetEventListWindow(events.hwnd(), kRow);
    // The device, type 0, reports what its login information holds.
    auto login = [&](int count) {
        texts.clear();
        s->DevInfo.channelCount = BYTE(count);
        SendLoginEvent(device_, 201, s);
        events.Seen();
    };
    auto idOf = [&](int number) {
        auto rs = OpenRecordset(L"SELECT ChannelID FROM CarmeraInfoMng WHERE DevID = ? AND ChNo = ?", {t0_, Num(number)});
        return rs->IsOpen() && !rs->IsEOF() ? GetFieldInt(GetField(*rs, L"ChannelID")) : 0;
    };
    auto logged = [&](int text, std::initializer_list<int> numbers) {
        CString line = GetLangString(text);
        for (int n : numbers) {
            const int at = line.Find(L"%d");
            CString v;
            v.Format(L"%d", n);
            line = line.Left(at) + v + line.Mid(at + 2);
        }
        return std::vector<std::wstring>{line.GetString(), GetLangString(lang::kLoginSucceeded).GetString()};
    };

    // Two stored, eight reported: six new channels with default names.
    login(8);
    std::vector<std::wstring> eight = {L"Door", L"Yard"};
    for (int n = 3; n <= 8; ++n) eight.push_back(DefaultName(n));
    EXPECT_EQ(ChannelNames(t0_), eight);
    EXPECT_EQ(s->ChannelRows, 8);
    EXPECT_EQ(texts, logged(lang::kChannelCountMore, {8, 2}));

    // What the operator gave channels 2 and 6: a name, an alarm setting, a pin, a poll entry
    // (row and record), a wall window.
    const int group = AddGroup(L"Hall");
    _CHANNEL_INFO__* kept[2] = {};
    int ids[2] = {}, windows[2] = {};
    for (int i = 0; i < 2; ++i) {
        const int number = i == 0 ? 2 : 6;
        ids[i] = idOf(number);
        _CHANNEL_INFO__* ch = kept[i] = FindChannelInfo(ids[i]);
        ASSERT_NE(ch, nullptr);
        const CString name = i == 0 ? L"Porch" : L"Six";
        wcscpy_s(ch->ChName, name);
        device_.Model().Rename(ch->TreeItem, name);
        ASSERT_TRUE(ExecuteSql(L"UPDATE CarmeraInfoMng SET ChName = ? WHERE ChannelID = ?", {name, ids[i]}));
        g_csAlarm.Lock();
        EXPECT_TRUE(UpdateChannelAlarmSettings(ch, 0, 0, 1, 0, 3, 0, 0, 1));
        g_csAlarm.Unlock();
        AddPin(t0_, ids[i]);
        _GROUP_CHN_INFO_* entry = NewGroupChannel();
        entry->EntryID = AddGroupRow(group, ids[i], t0_);
        entry->GroupID = group;
        entry->ChannelID = ids[i];
        entry->DevID = t0_;
        AddGroupChannel(entry);
        windows[i] = i;
        wall_.SelectWindow(windows[i]);
        device_.ActivateItem(ch->TreeItem);
    }
    Settle();
    ASSERT_EQ(wall_.Window(windows[0])->Channel(), kept[0]);
    ASSERT_EQ(wall_.Window(windows[1])->Channel(), kept[1]);
    auto rowsOf = [&](int id) {
        return std::vector<int>{Rows(L"CarmeraInfoMng", L"ChannelID", id), Rows(L"MapHotPointMng", L"ChannelID", id),
                                Rows(L"GroupPollChnMng", L"ChannelID", id)};
    };
    const std::vector<int> all = {1, 1, 1}, none = {0, 0, 0};

    // Refused midway, shrinking or growing: every row, record and window as it was.
    struct Refusal {
        const char* what;
        int count;
        const wchar_t* trigger;
    } refusals[] = {
        {"channel row delete", 3,
         L"CREATE TRIGGER Refuse BEFORE DELETE ON CarmeraInfoMng BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"},
        {"tenth row insert", 12,
         L"CREATE TRIGGER Refuse BEFORE INSERT ON CarmeraInfoMng WHEN CAST(NEW.ChNo AS INTEGER) = 10 "
         L"BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(ExecuteSql(r.trigger));
        g_dbErrors.clear();
        login(r.count);
        rig::PumpUntil([] { return !g_dbErrors.empty(); }, 5000);
        ASSERT_TRUE(ExecuteSql(L"DROP TRIGGER Refuse"));
        EXPECT_FALSE(g_dbErrors.empty());
        EXPECT_EQ(s->ChannelRows, 8);
        EXPECT_EQ(Rows(L"CarmeraInfoMng", L"DevID", t0_), 8);
        EXPECT_EQ(rowsOf(ids[1]), all);
        EXPECT_EQ(FindChannelInfo(ids[1]), kept[1]);
        EXPECT_EQ(ChannelNames(t0_).size(), 8u);
        EXPECT_EQ(wall_.Window(windows[1])->Channel(), kept[1]);
        EXPECT_EQ(texts, std::vector<std::wstring>{GetLangString(lang::kLoginSucceeded).GetString()});
    }

    // Three: channels 4-8 go with all of theirs, channel 2 keeps all of its own.
    login(3);
    EXPECT_EQ(s->ChannelRows, 3);
    // The window of channel 6 closes with its own line.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), logged(lang::kChannelCountFewer, {3, 8, 3})[0]), 1);
    EXPECT_EQ(texts.back(), GetLangString(lang::kLoginSucceeded).GetString());
    EXPECT_EQ(ChannelNames(t0_), (std::vector<std::wstring>{L"Door", L"Porch", DefaultName(3)}));
    EXPECT_EQ(Rows(L"CarmeraInfoMng", L"DevID", t0_), 3);
    EXPECT_EQ(rowsOf(ids[0]), all);
    EXPECT_EQ(rowsOf(ids[1]), none);
    EXPECT_EQ(FindChannelInfo(ids[0]), kept[0]);
    EXPECT_EQ(FindChannelInfo(ids[1]), nullptr);
    EXPECT_NE(FindGroupChannelByChannel(ids[0]), nullptr);
    EXPECT_EQ(FindGroupChannelByChannel(ids[1]), nullptr);
    EXPECT_EQ(kept[0]->AlarmEnableM, 0);
    EXPECT_EQ(kept[0]->VoiceFileIndexM, 3);
    EXPECT_EQ(Column(L"CarmeraInfoMng", L"VoiceFileIndexM", L"ChannelID", ids[0]), L"3");
    EXPECT_EQ(wall_.Window(windows[0])->Channel(), kept[0]);
    EXPECT_TRUE(wall_.Window(windows[0])->IsPlaying());
    EXPECT_EQ(wall_.Window(windows[1])->Channel(), nullptr);
    int records = 0;
    for (POSITION pos = g_ChannelList.GetHeadPosition(); pos;) records += g_ChannelList.GetNext(pos)->DevID == t0_;
    EXPECT_EQ(records, 3);

    // Eight again: the three keep what they had, five new ones by default.
    login(8);
    eight[1] = L"Porch";
    EXPECT_EQ(ChannelNames(t0_), eight);
    EXPECT_EQ(texts, logged(lang::kChannelCountMore, {8, 3}));
    EXPECT_EQ(rowsOf(ids[0]), all);
    EXPECT_EQ(FindChannelInfo(ids[0]), kept[0]);
    EXPECT_EQ(Column(L"CarmeraInfoMng", L"ChName", L"ChannelID", idOf(6)), DefaultName(6).c_str());
    EXPECT_EQ(Rows(L"MapHotPointMng", L"DevID", t0_), 1);
    SetEventListWindow(nullptr, 0);
}
