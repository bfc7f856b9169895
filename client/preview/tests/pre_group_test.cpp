// The preview's poll-group tree over a wall of 64 windows whose live calls are
// fakes: what the load shows and builds, opening a group from a window on, drops
// on the wall, the group menu's greyed entries and its look in each language, and showing
// and stopping a group.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "client_db.h"
#include "client_seams.h"
#include "device_model.h"
#include "fake_preview_host.h"
#include "pre_group.h"
#include "live_fakes.h"
#include "menu_look.h"
#include "testkit.h"
#include "vistrel_app.h"
#include "winrig.h"
#include "lang_ids.h"

CVistrelApp theApp;

namespace {

struct AppEnvironment : testing::Environment {
    void SetUp() override { AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW); }
};
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

// Live calls: every open is answered with a handle; opens and stops are noted.
struct Opened {
    HWND wnd;
    LONG channel;
};
std::vector<Opened> g_opens;
std::vector<LONG> g_stops;
LONG g_nextPlayer = 1000;
LONG WINAPI FakeRealPlay(LONG, LONG, LONG channel, HWND video, HWND notify, DWORD, LONG, LONG) {
    g_opens.push_back({video, channel});
    LONG player = g_nextPlayer++;
    ::PostMessageW(notify, WM_REALPLAY_RESULT, WPARAM(player), 0);
    return player;
}
bool g_stopFails = false;
BOOL WINAPI FakeStopRealPlay(LONG, LONG player, LONG) {
    g_stops.push_back(player);
    return !g_stopFails;
}

std::vector<std::wstring> g_boxes;
int RecordBox(const CString& text, const CString&, UINT) {
    g_boxes.push_back(text.GetString());
    return IDOK;
}

HTREEITEM FindByText(CTreeCtrl& tree, HTREEITEM start, const wchar_t* text) {
    for (HTREEITEM item = start; item; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemText(item) == text) return item;
        if (HTREEITEM found = FindByText(tree, tree.GetChildItem(item), text)) return found;
    }
    return nullptr;
}

std::vector<std::wstring> Children(CTreeCtrl& tree, HTREEITEM item) {
    std::vector<std::wstring> out;
    for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c))
        out.push_back(tree.GetItemText(c).GetString());
    return out;
}

// Model: "Gate" (logged in, reports 4 channels) with channels 101..106 numbered
// 0..5, "Yard" (not logged in) with channel 201. Groups, in ID order: admin's
// "Six" (101..106), "Admin"'s "Upper", admin's "Five" (five rows, two of which
// name a channel or a device the model lacks), bob's "Other", admin's "Empty".
class PreGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, tmp);
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '_');  // a parameter's name in it
        dir_.Format(L"%spregroup_%lu_%S\\", tmp, ::GetCurrentProcessId(), test.c_str());
        ::CreateDirectoryW(dir_, nullptr);
        theApp.SetAppDirectory(dir_);
        ASSERT_TRUE(::CopyFileW(GetAppDirectory() + L"Vistrel.xml", theApp.m_strSettingsPath, FALSE));
        theApp.LoadSettings();
        theApp.LoadLanguageFile(GetAppDirectory() + L"Language\\English.xml");
        theApp.m_strDbPassword = L"qorda";
        ASSERT_EQ(theApp.CreateDatabaseFile(theApp.m_strDbPath), 1);
        CString error;
        ASSERT_TRUE(theApp.OpenConnection(&error)) << CW2A(error);
        SetDbErrorSink([](const CString& m) { ADD_FAILURE() << "database: " << CW2A(m, CP_UTF8); });
        theApp.m_strCurUser = L"admin";

        AddServer(1, L"Gate", true, 4);
        AddServer(2, L"Yard", false, 0);
        for (int i = 0; i < 6; ++i) AddChannel(101 + i, 1, i);
        AddChannel(201, 2, 0);

        six_ = AddGroup(L"Six", L"admin");
        for (int i = 0; i < 6; ++i) AddRow(six_, 101 + i, 1);
        AddRow(AddGroup(L"Upper", L"Admin"), 101, 1);
        five_ = AddGroup(L"Five", L"admin");
        AddRow(five_, 201, 2);
        AddRow(five_, 999, 1);  // channel not in the model
        AddRow(five_, 201, 9);  // device not in the model
        AddRow(five_, 201, 2);
        AddRow(five_, 201, 2);
        AddRow(AddGroup(L"Other", L"bob"), 102, 1);
        empty_ = AddGroup(L"Empty", L"admin");

        livefakes::Install(FakeRealPlay, FakeStopRealPlay);
        ClientDialogs().showMessageBox = RecordBox;
        g_opens.clear();
        g_stops.clear();
        g_boxes.clear();

        host_.CreateEx(0, AfxRegisterWndClass(0), L"preview", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 600), nullptr, 0);
        wall_.CreateWall(&host_, 1);
        wall_.MoveWindow(200, 0, 700, 600);
        group_.UseWall(&wall_);
        ASSERT_TRUE(group_.Create(IDD_PRE_GROUP, &host_));
        group_.MoveWindow(0, 0, 200, 600);
        tree_ = &group_.m_tree;
    }
    void TearDown() override {
        group_.DestroyWindow();
        host_.DestroyWindow();
        ClearPreviewWall();
        RemoveAllModelRecords();
        SetDbErrorSink(nullptr);
        theApp.m_pConnection.reset();
        ::DeleteFileW(theApp.m_strDbPath);
        ::DeleteFileW(theApp.m_strSettingsPath);
        ::RemoveDirectoryW(dir_);
    }
    static _SERVER_INFO__* AddServer(int id, const wchar_t* name, bool loggedIn, int reported) {
        _SERVER_INFO__* s = NewServerInfo();
        s->DevID = id;
        wcscpy_s(s->ServerName, name);
        s->LoggedIn = loggedIn;
        s->ChannelRows = 6;
        s->DevInfo.channelCount = BYTE(reported);
        AddServerInfo(s);
        return s;
    }
    static void AddChannel(int id, int dev, int number) {
        _CHANNEL_INFO__* c = NewChannelInfo();
        c->ChannelID = id;
        c->DevID = dev;
        c->ChNo = number;
        swprintf_s(c->ChName, L"Cam%d", id);
        c->LiveHandle = -1;
        c->WallIndex = -1;
        AddChannelInfo(c);
    }
    static int AddGroup(const wchar_t* name, const wchar_t* user) {
        return int(ExecuteInsert(L"INSERT INTO GroupPollDirMng (GroupDirName, DelayTime, UserName) VALUES (?, 5, ?)",
                                 {name, user}));
    }
    static void AddRow(int group, int channel, int dev) {
        CString name;
        name.Format(L"ch%d", channel);
        ExecuteInsert(L"INSERT INTO GroupPollChnMng (ChannelName, GroupDirID, ChannelID, DevID) VALUES (?, ?, ?, ?)",
                      {name, group, channel, dev});
    }
    HTREEITEM Group(const wchar_t* name) { return FindByText(*tree_, tree_->GetRootItem(), name); }
    // Windows that were asked to open, by index.
    std::vector<int> OpenedWindows() {
        std::vector<int> out;
        for (const Opened& o : g_opens)
            for (int i = 0; i < CDlgPreVideoMng::kWindows; ++i)
                if (wall_.Window(i)->VideoWindow() == o.wnd) out.push_back(i);
        return out;
    }

    CString dir_;
    FakePreviewHost frame_;
    int &groupPoll_ = frame_.groupPoll, &wallGroup_ = frame_.wallGroup;
    int six_ = 0, five_ = 0, empty_ = 0;
    CWnd host_;
    CDlgPreVideoMng wall_{frame_};
    CDlgPreGroup group_{frame_};
    CTreeCtrl* tree_ = nullptr;
};

}  // namespace

TEST_F(PreGroupTest, LoadShowsTheUsersGroupsAndBuildsEntriesForModelChannels) {
    HTREEITEM root = tree_->GetRootItem();
    EXPECT_EQ(tree_->GetItemText(root), GetLangString(lang::kPollGroupsGroupTreeRoot));
    EXPECT_EQ(tree_->GetItemData(root), DWORD_PTR(-1));
    // "Admin" differs from "admin" only in case: its group is not shown, nor bob's.
    EXPECT_EQ(Children(*tree_, root), (std::vector<std::wstring>{L"Six", L"Five", L"Empty"}));
    EXPECT_EQ(tree_->GetItemData(Group(L"Five")), DWORD_PTR(five_));
    // Rows whose channel or device is not in the model get no item and no entry.
    EXPECT_EQ(Children(*tree_, Group(L"Five")), (std::vector<std::wstring>{L"ch201", L"ch201", L"ch201"}));
    int entries = 0;
    for (POSITION pos = g_GroupChnList.GetHeadPosition(); pos; ++entries) {
        _GROUP_CHN_INFO_* e = g_GroupChnList.GetNext(pos);
        EXPECT_EQ(reinterpret_cast<_GROUP_CHN_INFO_*>(tree_->GetItemData(e->TreeItem)), e);
        int image = -1, selected = -1;
        tree_->GetItemImage(e->TreeItem, image, selected);
        EXPECT_EQ(image, 12);
    }
    EXPECT_EQ(entries, 9);
    EXPECT_EQ(group_.m_tree.m_nDragMode, 1);
}

TEST_F(PreGroupTest, OpenGroupOnWallPreparesConsecutiveWindowsAndOpensWhatTheDeviceHas) {
    struct Case {
        int first;
        std::vector<int> prepared;  // windows that got a channel
        std::vector<int> opened;    // windows asked to open
    } cases[] = {
        // Six channels from window 60: windows 60 to 63 only.
        {60, {60, 61, 62, 63}, {60, 61, 62, 63}},
        // From window 0: channels numbered 4 and 5 are beyond the four the device reports.
        {0, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}},
    };
    wall_.SetSplitCount(64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        wall_.CloseAll();
        for (int i = 0; i < CDlgPreVideoMng::kWindows; ++i) wall_.Window(i)->TakeChannel(nullptr, nullptr);
        g_opens.clear();
        group_.OpenGroupOnWall(Group(L"Six"), c.first);
        rig::PumpRounds();
        std::vector<int> prepared;
        for (int i = 0; i < CDlgPreVideoMng::kWindows; ++i)
            if (wall_.Window(i)->Channel()) prepared.push_back(i);
        EXPECT_EQ(prepared, c.prepared);
        EXPECT_EQ(OpenedWindows(), c.opened);
        for (int i : c.opened) {
            EXPECT_TRUE(wall_.Window(i)->IsPlaying());
            EXPECT_EQ(wall_.Window(i)->Channel()->WallIndex, i);
        }
    }
    // Opening again from window 10 first closes the windows that show the channels.
    g_stops.clear();
    group_.OpenGroupOnWall(Group(L"Six"), 10);
    rig::PumpRounds();
    EXPECT_EQ(g_stops.size(), 4u);
    EXPECT_FALSE(wall_.Window(0)->IsPlaying());
    EXPECT_TRUE(wall_.Window(10)->IsPlaying());
    EXPECT_EQ(FindChannelInfo(101)->WallIndex, 10);
}

// Windows whose stop fails keep playing their channels: a group opened over them starts
// none of its channels a second time and prepares none in a playing window.
TEST_F(PreGroupTest, AGroupOpenedOverWindowsWhoseStopFailsLeavesThemAsTheyAre) {
    wall_.SetSplitCount(64);
    group_.OpenGroupOnWall(Group(L"Six"), 2);
    rig::PumpRounds();
    std::vector<_CHANNEL_INFO__*> shown;
    for (int i = 2; i < 6; ++i) {
        ASSERT_TRUE(wall_.Window(i)->IsPlaying()) << i;
        shown.push_back(wall_.Window(i)->Channel());
    }
    g_opens.clear();
    g_stopFails = true;
    group_.OpenGroupOnWall(Group(L"Six"), 0);
    rig::PumpRounds();
    g_stopFails = false;
    EXPECT_TRUE(g_opens.empty());
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(wall_.Window(i)->IsPlaying()) << i;
        EXPECT_EQ(wall_.Window(i)->Channel(), nullptr) << i;
    }
    for (int i = 2; i < 6; ++i) {
        EXPECT_TRUE(wall_.Window(i)->IsPlaying()) << i;
        EXPECT_EQ(wall_.Window(i)->Channel(), shown[size_t(i - 2)]) << i;
        EXPECT_EQ(shown[size_t(i - 2)]->WallIndex, i) << i;
    }
}

TEST_F(PreGroupTest, DropOpensTheChannelInTheWindowUnderThePoint) {
    wall_.SetSplitCount(9);
    HTREEITEM ch = tree_->GetChildItem(Group(L"Six"));
    EXPECT_EQ(group_.DropOnWall(ch, CPoint(5, 5)), -1);  // over the tree, not the wall
    EXPECT_TRUE(g_opens.empty());
    CRect r;
    wall_.Window(5)->GetWindowRect(&r);
    EXPECT_EQ(group_.DropOnWall(ch, r.CenterPoint()), 1);
    rig::PumpRounds();
    EXPECT_EQ(wall_.SelectedPosition(), 5);
    EXPECT_EQ(OpenedWindows(), std::vector<int>{5});
    // Dropped again elsewhere: the first window is closed, the channel moves.
    wall_.Window(2)->GetWindowRect(&r);
    EXPECT_EQ(group_.DropOnWall(ch, r.CenterPoint()), 1);
    rig::PumpRounds();
    EXPECT_FALSE(wall_.Window(5)->IsPlaying());
    EXPECT_EQ(FindChannelInfo(101)->WallIndex, 2);
    // A double click on a playing channel's item closes it; on an idle one opens it
    // in the selected window.
    tree_->SetItemImage(ch, 5, 5);
    group_.ActivateItem(ch);
    EXPECT_FALSE(wall_.Window(2)->IsPlaying());
    tree_->SetItemImage(ch, 4, 4);
    wall_.SelectWindow(7);
    group_.ActivateItem(ch);
    rig::PumpRounds();
    EXPECT_TRUE(wall_.Window(7)->IsPlaying());
}

// A channel dropped or opened over a window whose stop fails: the stop is tried once (each
// failed try logs), nothing starts and the window keeps what it plays.
TEST_F(PreGroupTest, AnOpenOverAWindowWhoseStopFailsTriesTheStopOnce) {
    wall_.SetSplitCount(9);
    HTREEITEM first = tree_->GetChildItem(Group(L"Six"));
    HTREEITEM second = tree_->GetNextSiblingItem(first);
    const std::function<void()> opens[] = {
        [&] {
            CRect r;
            wall_.Window(4)->GetWindowRect(&r);
            group_.DropOnWall(second, r.CenterPoint());
        },
        [&] {
            wall_.SelectWindow(4);
            tree_->SetItemImage(second, 4, 4);
            group_.ActivateItem(second);
        },
    };
    CRect r;
    wall_.Window(4)->GetWindowRect(&r);
    ASSERT_EQ(group_.DropOnWall(first, r.CenterPoint()), 1);
    rig::PumpRounds();
    ASSERT_TRUE(wall_.Window(4)->IsPlaying());
    _CHANNEL_INFO__* shown = wall_.Window(4)->Channel();
    for (size_t i = 0; i < std::size(opens); ++i) {
        SCOPED_TRACE(i);
        g_opens.clear();
        g_stops.clear();
        g_stopFails = true;
        opens[i]();
        rig::PumpRounds();
        g_stopFails = false;
        EXPECT_EQ(g_stops.size(), 1u);
        EXPECT_TRUE(g_opens.empty());
        EXPECT_TRUE(wall_.Window(4)->IsPlaying());
        EXPECT_EQ(wall_.Window(4)->Channel(), shown);
    }
}

TEST_F(PreGroupTest, GroupMenuGreysWhatCannotRunNow) {
    struct Case {
        const wchar_t* group;
        int groupPoll;
        bool wallShowsSix;
        std::vector<bool> enabled;  // show, stop, open, close
    } cases[] = {
        {L"Six", 0, false, {true, false, true, true}},
        {L"Empty", 0, false, {true, false, false, false}},
        {L"Six", 1, false, {false, false, false, false}},
        {L"Six", 0, true, {false, true, false, false}},
        {L"Five", 0, true, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << CW2A(c.group) << " poll " << c.groupPoll << " shown " << c.wallShowsSix);
        groupPoll_ = c.groupPoll;
        wallGroup_ = c.wallShowsSix ? six_ : 0;
        CMenu menu;
        menu.CreatePopupMenu();
        group_.FillGroupMenu(menu, Group(c.group));
        std::vector<bool> enabled;
        for (UINT id : {ID_POLLGROUP_SHOW, ID_POLLGROUP_STOP, ID_POLLGROUP_OPEN, ID_POLLGROUP_CLOSE})
            enabled.push_back(!(menu.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED));
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(menu.GetMenuItemCount(), 5u);
    }
}

TEST_F(PreGroupTest, ShowAndStopGroup) {
    // Nothing of "Five" is on a logged-in device: refused, nothing changes.
    group_.SetCurrentItem(Group(L"Five"));
    group_.SendMessage(WM_COMMAND, ID_POLLGROUP_SHOW);
    EXPECT_EQ(g_boxes, std::vector<std::wstring>{GetLangString(lang::kNoChannelGroupOnline).GetString()});
    EXPECT_EQ(wallGroup_, 0);

    group_.SetCurrentItem(Group(L"Six"));
    group_.SendMessage(WM_COMMAND, ID_POLLGROUP_SHOW);
    rig::PumpRounds();
    EXPECT_EQ(wallGroup_, six_);
    EXPECT_EQ(wall_.SplitCount(), 1);
    EXPECT_FALSE(wall_.m_dlgToolBar.m_btnPoll.IsWindowEnabled());
    EXPECT_FALSE(wall_.m_dlgToolBar.m_btnSplit.IsWindowEnabled());
    EXPECT_EQ(frame_.pollPageStarts, std::vector<int>{six_});
    EXPECT_EQ(OpenedWindows(), (std::vector<int>{0, 1, 2, 3}));

    // Stop: the smallest square wall that holds the group's rows, laid out again though
    // the count stays (the page showed one window over the first cell).
    struct Case {
        int group;
        int from;
        int size;
    } cases[] = {{six_, 16, 9}, {five_, 16, 9}, {empty_, 16, 1}, {six_, 9, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << " from " << c.from);
        wall_.SetSplitCount(c.from);
        wall_.HideAllWindows();
        wall_.PlaceWindow(2, wall_.GetLayoutRect(0));
        wallGroup_ = c.group;
        group_.SendMessage(WM_COMMAND, ID_POLLGROUP_STOP);
        EXPECT_EQ(wallGroup_, 0);
        EXPECT_EQ(wall_.SplitCount(), c.size);
        EXPECT_TRUE(wall_.m_dlgToolBar.m_btnPoll.IsWindowEnabled());
        for (int i = 0; i < CDlgPreVideoMng::kWindows; ++i)
            EXPECT_EQ(wall_.Window(i)->IsWindowVisible() != 0, i < c.size) << i;
        if (c.size > 2) {
            EXPECT_EQ(wall_.Window(2)->Cell(), wall_.GetLayoutRect(2));
        }
    }
}

namespace {

// The group tree's right-click menu on a group, once per shipped language: its
// screenshot (screenshots\languages\group-tree-menu-LANGUAGE.png) and the text checks.
class PreGroupLanguages : public PreGroupTest, public ::testing::WithParamInterface<rig::ShotLanguage> {
protected:
    void SetUp() override {
        PreGroupTest::SetUp();
        clientlang::LoadLanguage(GetParam());
    }
    void TearDown() override {
        clientlang::LoadLanguage(clientlang::kLanguages[0]);
        PreGroupTest::TearDown();
    }
};

}  // namespace

TEST_P(PreGroupLanguages, GroupMenu) {
    CMyMenu menu(200, 20);  // as the tree's right click makes it
    menu.CreatePopupMenu();
    group_.FillGroupMenu(menu, Group(L"Six"));
    clientlang::LookMenu(menu, group_, L"group-tree-menu", GetParam(), clientlang::KeptTexts());
    menu.DestroyMenu();
}

INSTANTIATE_TEST_SUITE_P(Each, PreGroupLanguages, ::testing::ValuesIn(clientlang::kLanguages), clientlang::ParamName);
