// The preview's device tree over a seeded database and a wall of 64 windows whose
// live calls are fakes: what the load shows and builds, the mirrors, deletions,
// double-click, drop, open all and capture all.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "device_model.h"
#include "device_password.h"
#include "device_tree_fixture.h"
#include "fake_preview_host.h"
#include "lang_ids.h"
#include "live_fakes.h"
#include "open_event.h"
#include "pre_device.h"
#include "pre_device_dialogs.h"
#include "pre_group.h"
#include "preview_pages.h"
#include "record_tree_ctrl.h"
#include "testkit.h"
#include "winrig.h"

// Each test builds the real device and poll-group dialogs on a popup host window, sends them menu
// commands or calls them directly, then compares four things: tree items, global record lists,
// database rows and wall windows. Rows are seeded before the dialogs are created, because creation
// loads them. The live-call fakes note the video window and post their result, so a test pumps
// messages before it looks at playback. Boxes and dialogs are answered through g_answers or a
// Script. The noted opens and captures are globals, which SetUp clears for every test.
CVistrelApp theApp;

using namespace treetest;
using mfctest::Script;

namespace {

// MFC has to be initialised by hand where its own WinMain is not the entry point, and before any
// window is created. gtest runs SetUp of a global environment once, ahead of the first test.
struct AppEnvironment : testing::Environment {
    void SetUp() override { AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW); }
};
// The variable exists so that the registration runs during static initialisation, before the tests
// start. gtest takes ownership of the environment, so it must not be deleted here.
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

// Live calls: every open is answered with a handle; the windows opened are noted.
std::vector<HWND> g_opens;
// Counts up for the whole run, so no two opens share a handle, and stays clear of -1, which a
// channel record holds while it has no live handle.
LONG g_nextPlayer = 1000;
// The result is posted, not sent, so it reaches the notify window only after this call has
// returned the same handle to the opener. Until the test pumps messages the open is still waiting
// for its answer.
LONG WINAPI FakeRealPlay(LONG, LONG, LONG, HWND video, HWND notify, DWORD, LONG, LONG) {
    g_opens.push_back(video);
    LONG player = g_nextPlayer++;
    ::PostMessageW(notify, WM_REALPLAY_RESULT, WPARAM(player), 0);
    return player;
}
// Stops are not noted; tests see them through IsPlaying and the channel's WallIndex.
BOOL WINAPI FakeStopRealPlay(LONG, LONG, LONG) { return TRUE; }

// Capture requests seen by this thread's windows.
std::map<HWND, int> g_captures;
HHOOK g_hook = nullptr;
// A WH_GETMESSAGE hook sees posted messages as they are fetched. A message may be peeked several
// times before it is taken, so only the fetch with PM_REMOVE counts; otherwise one request could
// count twice.
LRESULT CALLBACK CountCaptures(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_CAPTURE_REQUEST) ++g_captures[msg->hwnd];
    return ::CallNextHookEx(g_hook, code, wParam, lParam);
}

// Direct children only, in the order shown, so a comparison checks both the content and the
// sorting.
std::vector<std::wstring> Texts(CTreeCtrl& tree, HTREEITEM parent) {
    std::vector<std::wstring> out;
    for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c))
        out.push_back(tree.GetItemText(c).GetString());
    return out;
}

// Depth first: an item, then what is below it, then its next sibling. Starting at the root item
// this also covers the other top-level areas. The first match wins: "Channel01" is shown under
// both Gate and Deep, and the search returns Gate's for as long as it exists.
HTREEITEM Find(CTreeCtrl& tree, HTREEITEM start, const wchar_t* text) {
    for (HTREEITEM item = start; item; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemText(item) == text) return item;
        if (HTREEITEM found = Find(tree, tree.GetChildItem(item), text)) return found;
    }
    return nullptr;
}

// Stays -1 if the tree cannot answer, which matches no image a test expects.
int Image(CTreeCtrl& tree, HTREEITEM item) {
    int image = -1, selected = -1;
    tree.GetItemImage(item, image, selected);
    return image;
}

bool Expanded(CTreeCtrl& tree, HTREEITEM item) { return (tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; }

// Seeded installation (admin is the client user):
//   "Device list" (1): Gate (protected password; channels CH01, Door with two pins,
//     a long name), Bobs (bob's), Yard (clear password), North: Sub: Deep (通道01),
//     Bobsub (bob's)
//   Orphan in area 99; a second top-level area Remote: Far
//   Poll group G: CH01 of Gate and the channel of Deep.
class PreDeviceTest : public DatabaseFixture {
protected:
    // The order matters: the base fixture comes first, then the rows, then the fakes and windows.
    // A row added after the dialogs are created would not be part of the load.
    void SetUp() override {
        DatabaseFixture::SetUp();
        // Gate's password is stored protected and Yard's as plain text, so that one load covers
        // both forms.
        gate_ = AddDevice(L"1", L"Gate", L"admin", ProtectDevicePassword(L"s3cret"));
        AddDevice(L"1", L"Bobs", L"bob");
        yard_ = AddDevice(L"1", L"Yard", L"admin", L"plain");
        AddDevice(L"99", L"Orphan");
        north_ = AddArea(L"North", L"1");
        sub_ = AddArea(L"Sub", Num(north_));
        // The parent "00000" marks a top-level area, which the load test finds as a sibling of the
        // root item.
        remote_ = AddArea(L"Remote", L"00000");
        deep_ = AddDevice(Num(sub_), L"Deep");
        AddDevice(Num(remote_), L"Far");
        // Another user's device inside admin's area: it is never shown, yet its rows must go when
        // the area above it is deleted.
        bobsub_ = AddDevice(Num(sub_), L"Bobsub", L"bob");
        ch01_ = AddChannel(gate_, 1, L"CH01");
        door_ = AddChannel(gate_, 2, L"Door");
        // Longer than the record's name can hold; kLongName is what the tree shows of it.
        AddChannel(gate_, 3, std::wstring(140, L'x').c_str());
        // The escapes spell the default name given above the class. The tree shows it as
        // "Channel01", the same as Gate's CH01.
        deepCh_ = AddChannel(deep_, 1, L"\u901A\u905301");
        AddChannel(bobsub_, 1, L"bob's");
        // Two pins on one channel: the first id is kept because the record is expected to carry
        // that one.
        pin_ = AddPin(gate_, door_);
        AddPin(gate_, door_);
        AddPin(deep_, deepCh_);
        const int group = AddGroup(L"G");
        AddGroupRow(group, ch01_, gate_);
        AddGroupRow(group, deepCh_, deep_);

        livefakes::Install(FakeRealPlay, FakeStopRealPlay);
        g_opens.clear();
        g_captures.clear();

        // A popup without a border at 0,0, so client and screen coordinates agree on the primary
        // monitor. The tree takes x 0 to 240 and the wall 240 to 900, which the drop test relies
        // on.
        host_.CreateEx(0, AfxRegisterWndClass(0), L"preview", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 600), nullptr, 0);
        wall_.CreateWall(&host_, 1);
        wall_.MoveWindow(240, 0, 660, 600);
        mirror_.Create(WS_CHILD | TVS_HASBUTTONS, CRect(0, 0, 10, 10), &host_, 7);
        // Registered before the device dialog is created, so that the mirror receives the items of
        // the load too.
        RegisterMirrorTree(&mirror_);
        device_.UseWall(&wall_);
        // Keeps the devices idle: the load test expects LoggedIn, LoggingIn and LoginID to be 0.
        device_.SetLoginAtStart(false);
        ASSERT_TRUE(device_.Create(IDD_PRE_DEVICE, &host_));
        device_.MoveWindow(0, 0, 240, 360);
        group_.UseWall(&wall_);
        ASSERT_TRUE(group_.Create(IDD_PRE_GROUP, &host_));
        group_.MoveWindow(0, 360, 240, 240);
        // Set once both dialogs exist, as it publishes the addresses of their trees.
        PreviewTrees() = {&device_.m_treeDevice, &group_.m_tree};
        tree_ = &device_.m_treeDevice;
    }
    // Undoes SetUp from the outside in: the shared tree links go first, so that nothing reaches a
    // tree whose window is gone, then the dialogs, then the host. The database is closed down
    // last, after the windows that use it.
    void TearDown() override {
        PreviewTrees() = PreviewTreeLink();
        UnregisterMirrorTree(&mirror_);
        group_.DestroyWindow();
        device_.DestroyWindow();
        host_.DestroyWindow();
        ClearPreviewWall();
        DatabaseFixture::TearDown();
    }
    // Null if no item has this text; the tests for hidden and deleted devices depend on that.
    HTREEITEM Item(const wchar_t* text) { return Find(*tree_, tree_->GetRootItem(), text); }
    template <class T>
    T* Record(const wchar_t* text) {
        // The item data is the address of the record. The cast is unchecked, so T must fit the
        // kind of node and the text must be in the tree.
        return reinterpret_cast<T*>(tree_->GetItemData(Item(text)));
    }
    int WindowOf(HWND wnd) {
        for (int i = 0; i < CDlgPreVideoMng::kWindows; ++i)
            if (wall_.Window(i)->VideoWindow() == wnd) return i;
        return -1;
    }
    // In the order the opens were made; a window that is not on the wall appears as -1.
    std::vector<int> OpenedWindows() {
        std::vector<int> out;
        for (HWND w : g_opens) out.push_back(WindowOf(w));
        return out;
    }
    // Gate logged in, reporting its three channels.
    _SERVER_INFO__* GateUp() {
        auto* gate = Record<_SERVER_INFO__>(L"Gate");
        gate->LoggedIn = gate->LoggingIn = 1;
        // The count the device reports, separate from the number of channel rows; open all is
        // limited by it.
        gate->DevInfo.channelCount = 3;
        // No rights read from the device here: none are asked.
        delete gate->Rights;
        gate->Rights = nullptr;
        device_.Model().SetImage(gate->TreeItem, 1);
        device_.Model().ShowChannelsLoggedIn(gate->TreeItem);
        return gate;
    }

    int gate_ = 0, yard_ = 0, deep_ = 0, bobsub_ = 0, north_ = 0, sub_ = 0, remote_ = 0;
    int ch01_ = 0, door_ = 0, deepCh_ = 0, pin_ = 0;
    CWnd host_;
    // Declared before the wall and the dialogs, which keep being handed a reference to it: members
    // are built in this order and destroyed in reverse.
    FakePreviewHost frame_;
    CDlgPreVideoMng wall_{frame_};
    CTreeCtrl mirror_;
    CDlgPreDevice device_{frame_};
    CDlgPreGroup group_{frame_};
    CTreeCtrl* tree_ = nullptr;
};

// What is left of the 140 characters stored in SetUp: 127 are kept and 13 dropped.
const std::wstring kLongName = std::wstring(127, L'x');

}  // namespace

TEST_F(PreDeviceTest, LoadShowsTheUsersAreasDevicesAndChannelsInOrder) {
    HTREEITEM root = tree_->GetRootItem();
    ASSERT_TRUE(root);
    EXPECT_EQ(tree_->GetItemText(root), GetLangString(lang::kDeviceList));
    // Devices before sub-areas; bob's device and the orphan are not shown.
    EXPECT_EQ(Texts(*tree_, root), (std::vector<std::wstring>{L"Gate", L"Yard", L"North"}));
    // CH01 is shown under the translated default name, while names given by a user, such as Door,
    // stay as they are.
    EXPECT_EQ(Texts(*tree_, Item(L"Gate")), (std::vector<std::wstring>{L"Channel01", L"Door", kLongName}));
    EXPECT_EQ(Texts(*tree_, Item(L"Sub")), std::vector<std::wstring>{L"Deep"});
    EXPECT_EQ(Texts(*tree_, Item(L"Deep")), std::vector<std::wstring>{L"Channel01"});
    EXPECT_EQ(Item(L"Bobs"), nullptr);
    EXPECT_EQ(Item(L"Bobsub"), nullptr);
    EXPECT_EQ(Item(L"Orphan"), nullptr);
    // The second top-level area is loaded but not expanded; areas below the first are.
    HTREEITEM remote = tree_->GetNextSiblingItem(root);
    EXPECT_EQ(tree_->GetItemText(remote), L"Remote");
    EXPECT_EQ(Texts(*tree_, remote), std::vector<std::wstring>{L"Far"});
    EXPECT_FALSE(Expanded(*tree_, remote));
    // The expansion stops at areas: devices start closed, so their channels are loaded but out of
    // sight.
    for (const wchar_t* area : {L"Device List", L"North", L"Sub"}) EXPECT_TRUE(Expanded(*tree_, Item(area))) << area;
    EXPECT_FALSE(Expanded(*tree_, Item(L"Gate")));

    // The images here are those of a state at rest: 0 for an area, 2 for an offline device and 12
    // for a channel that is not open.
    struct Look {
        const wchar_t* text;
        int image;
        BYTE kind;
    } looks[] = {{L"Device List", 0, NODE_AREA},
                 {L"North", 0, NODE_AREA},
                 {L"Gate", 2, NODE_SERVER},
                 {L"Deep", 2, NODE_SERVER},
                 {L"Door", 12, NODE_CHANNEL}};
    for (const Look& l : looks) {
        EXPECT_EQ(Image(*tree_, Item(l.text)), l.image) << l.text;
        // The kind is the first byte of every record type in the tree, so it can be read before
        // the type is known.
        EXPECT_EQ(*reinterpret_cast<BYTE*>(tree_->GetItemData(Item(l.text))), l.kind) << l.text;
    }
    // Four areas: the root, North, Sub and Remote. Four devices: Gate, Yard, Deep and Far. Four
    // channels: three of Gate and one of Deep. Bob's devices and the orphan get no record at all.
    EXPECT_EQ(g_AreaList.GetCount(), 4);
    EXPECT_EQ(g_ServerList.GetCount(), 4);
    EXPECT_EQ(g_ChannelList.GetCount(), 4);

    auto* gate = Record<_SERVER_INFO__>(L"Gate");
    EXPECT_EQ(gate->TreeItem, Item(L"Gate"));
    EXPECT_EQ(gate->DevID, gate_);
    EXPECT_EQ(gate->AreaID, 1);
    // Rows in the database against channels reported by the device: the second stays 0 until a
    // login.
    EXPECT_EQ(gate->ChannelRows, 3);
    EXPECT_EQ(ReportedChannelCount(gate), 0);
    EXPECT_EQ(gate->DevType, 2);
    EXPECT_EQ(gate->DevPort, 8000);
    EXPECT_EQ(gate->AutoLogin, 1);
    EXPECT_EQ(gate->P2PGroupID, -1);
    EXPECT_EQ(gate->RestorePending, 1);
    EXPECT_EQ(gate->LoggedIn + gate->LoggingIn + gate->LoginID, 0);
    EXPECT_STREQ(gate->DevIP, L"192.0.2.7");
    EXPECT_STREQ(gate->LoginName, L"op");
    EXPECT_NE(gate->Rights, nullptr);
    EXPECT_FALSE(OpenEventHeld(&gate->OpenEvent));
    // A protected password and one stored in clear both arrive in clear.
    EXPECT_STREQ(gate->LoginPsw, L"s3cret");
    EXPECT_STREQ(Record<_SERVER_INFO__>(L"Yard")->LoginPsw, L"plain");

    auto* door = Record<_CHANNEL_INFO__>(L"Door");
    EXPECT_EQ(door->ChannelID, door_);
    EXPECT_EQ(door->DevID, gate_);
    // Rows number channels from 1 and records from 0: Door was added as 2 and is held as 1.
    EXPECT_EQ(door->ChNo, 1);
    EXPECT_EQ(door->PinID, pin_);  // the first of its two pins
    EXPECT_EQ(door->HasPin, 1);
    EXPECT_EQ(door->SaveCodeStream, 1);
    EXPECT_EQ(door->WallIndex, -1);
    EXPECT_EQ(door->LiveHandle, -1);
    // The defaults are compared as sums: four values of 1 give 4 here, and the four on the next
    // line give 0.
    EXPECT_EQ(door->AlarmEnableM + door->AlarmVoiceM + door->VoiceFileIndexM + door->AlarmRecordM, 4);
    EXPECT_EQ(door->AlarmFlickerM + door->AlarmVideoM + door->AlarmCaptureM + door->AlarmEnableL, 0);
    EXPECT_EQ(door->AlarmFlickerL + door->AlarmEnableS + door->AlarmFlickerS + door->VoiceFileIndexS, 4);
    EXPECT_EQ(Record<_CHANNEL_INFO__>(L"Channel01")->HasPin, 0);
    // The database keeps the stored name.
    EXPECT_EQ(Column(L"CarmeraInfoMng", L"ChName", L"ChannelID", ch01_), L"CH01");

    // The mirror got a copy; the screenshot shows the tree with its images.
    EXPECT_EQ(Texts(mirror_, mirror_.GetRootItem()), (std::vector<std::wstring>{L"Gate", L"Yard", L"North"}));
    // Opened only for the picture, and pumped so that the tree has painted before the capture.
    device_.m_treeDevice.Expand(Item(L"Gate"), TVE_EXPAND);
    rig::PumpRounds();
    rig::SavePng(rig::Capture(device_.m_hWnd), rig::ProgramDir() + L"device_tree.png");
}

TEST_F(PreDeviceTest, MirrorOperationsReachTheOtherTrees) {
    HTREEITEM door = Item(L"Door");
    // This is Gate's CH01, the channel that also has an entry in poll group G.
    auto* record = Record<_CHANNEL_INFO__>(L"Channel01");
    device_.Model().Rename(door, L"Porch");
    // Item handles differ from tree to tree, so a counterpart is found by the record address both
    // items carry.
    HTREEITEM mirrored = FindTreeItemByData(mirror_, nullptr, tree_->GetItemData(door));
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirror_.GetItemText(mirrored), L"Porch");
    EXPECT_EQ(tree_->GetItemText(door), L"Porch");
    // An image goes to the mirror and to the poll-group entry of the channel.
    device_.Model().SetImage(record->TreeItem, 5);
    _GROUP_CHN_INFO_* entry = FindGroupChannelByChannel(ch01_);
    ASSERT_TRUE(entry);
    EXPECT_EQ(Image(group_.m_tree, entry->TreeItem), 5);
    EXPECT_EQ(Image(mirror_, FindTreeItemByData(mirror_, nullptr, DWORD_PTR(record))), 5);
    // Inserted under an area's counterpart; deleted from both with the channel's poll entry.
    int marker = 0;
    // The address of the local serves as unique item data. The item is deleted again before the
    // local goes out of scope.
    HTREEITEM added = device_.Model().Insert(Item(L"North"), L"Extra", 0, &marker);
    EXPECT_EQ(tree_->GetItemText(added), L"Extra");
    HTREEITEM north = FindTreeItemByData(mirror_, nullptr, tree_->GetItemData(Item(L"North")));
    EXPECT_EQ(Texts(mirror_, north), (std::vector<std::wstring>{L"Sub", L"Extra"}));
    device_.Model().Delete(added);
    EXPECT_EQ(Texts(mirror_, north), std::vector<std::wstring>{L"Sub"});
    device_.Model().Delete(record->TreeItem);
    EXPECT_EQ(FindGroupChannelByChannel(ch01_), nullptr);
    EXPECT_EQ(FindTreeItemByData(mirror_, nullptr, DWORD_PTR(record)), nullptr);
    EXPECT_EQ(FindChannelInfo(ch01_), record);  // items only: the record is the deleter's to free
}

// The area goes with everything beneath it in four places that must agree: the database, the
// global lists, the trees and the wall.
TEST_F(PreDeviceTest, DeletingANestedAreaRemovesEverythingBelowIt) {
    auto* deep = Record<_SERVER_INFO__>(L"Deep");
    // a wall window that last showed a channel of it
    wall_.Window(3)->TakeChannel(deep, Record<_CHANNEL_INFO__>(L"Channel01"));
    // Menu commands act on the dialog's current item, so it has to be set before the command is
    // sent.
    device_.SetCurrentItem(Item(L"North"));
    // The reply the confirmation box will get; without an OK nothing is deleted.
    g_answers = {IDOK};
    device_.SendMessage(WM_COMMAND, ID_AREA_DELETE);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kSureWantDeleteArea).GetString());
    EXPECT_EQ(g_boxes[0].style, UINT(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_TRUE(g_dbErrors.empty());
    // Rows of every area, device (bob's too), channel, pin and poll entry below.
    for (int area : {north_, sub_}) EXPECT_EQ(Rows(L"DevAreaMng", L"AreaID", area), 0);
    for (int dev : {deep_, bobsub_})
        for (LPCWSTR table : {L"DeviceInfoMng", L"CarmeraInfoMng", L"MapHotPointMng", L"GroupPollChnMng"})
            EXPECT_EQ(Rows(table, L"DevID", dev), 0) << CW2A(table);
    // The root area and Remote are left.
    EXPECT_EQ(CountTableRows(L"DevAreaMng"), 2);
    // Seven devices were added; Deep and Bobsub are gone, which leaves five, the orphan among
    // them.
    EXPECT_EQ(CountTableRows(L"DeviceInfoMng"), 5);
    EXPECT_EQ(Rows(L"GroupPollChnMng", L"DevID", gate_), 1);
    // Records, items, poll entries and the wall's pointers.
    EXPECT_EQ(FindServerInfo(deep_), nullptr);
    EXPECT_EQ(FindChannelInfo(deepCh_), nullptr);
    EXPECT_EQ(g_AreaList.GetCount(), 2);
    EXPECT_EQ(Item(L"North"), nullptr);
    EXPECT_EQ(Texts(*tree_, tree_->GetRootItem()), (std::vector<std::wstring>{L"Gate", L"Yard"}));
    EXPECT_EQ(FindGroupChannelByChannel(deepCh_), nullptr);
    EXPECT_NE(FindGroupChannelByChannel(ch01_), nullptr);
    EXPECT_EQ(group_.m_tree.GetCount(), 3u);  // root, group, Gate's entry
    // The records are freed by the deletion, so a window still holding their addresses would point
    // at released memory.
    EXPECT_EQ(wall_.Window(3)->Device(), nullptr);
    EXPECT_EQ(wall_.Window(3)->Channel(), nullptr);
    // Kept for the check with the sqlcipher shell.
    if (::GetEnvironmentVariableW(L"VISTREL_KEEP_TREE_DB", nullptr, 0)) {
        // Let go before the copy, so that the file is not copied while this connection is using
        // it.
        theApp.m_pConnection.reset();
        ::CopyFileW(theApp.m_strDbPath, (rig::ProgramDir() + L"tree_deleted.mdb").c_str(), FALSE);
    }
}

TEST_F(PreDeviceTest, AreaDeletionIsRefusedWhileADeviceBelowIsBusyOrCancelled) {
    auto* deep = Record<_SERVER_INFO__>(L"Deep");
    struct Case {
        // Either sign is enough to refuse. Image 39 blocks with no login flag set, and the last
        // case blocks although its image 2 is that of an idle device, because an instance is held
        // and a login is running.
        int image, instance, loggingIn;
    } busy[] = {{1, 0, 1}, {3, 0, 1}, {39, 0, 0}, {40, 0, 1}, {2, 5, 1}};
    for (const Case& c : busy) {
        SCOPED_TRACE(c.image);
        g_boxes.clear();
        // Set on the tree itself, not through the model, so the mirror and the poll group keep
        // their images.
        tree_->SetItemImage(deep->TreeItem, c.image, c.image);
        deep->Instance = c.instance;
        deep->LoggingIn = c.loggingIn;
        device_.SetCurrentItem(Item(L"North"));
        device_.SendMessage(WM_COMMAND, ID_AREA_DELETE);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kLogOutAllDevicesDeleteRefusedWhile).GetString());
        EXPECT_TRUE(device_.BusyBelow());
        EXPECT_EQ(Rows(L"DevAreaMng", L"AreaID", north_), 1);
    }
    // Back to idle, so that the next attempt gets as far as the question and only the Cancel
    // answer stops it.
    deep->Instance = deep->LoggingIn = 0;
    tree_->SetItemImage(deep->TreeItem, 2, 2);
    g_boxes.clear();
    g_answers = {IDCANCEL};
    device_.SendMessage(WM_COMMAND, ID_AREA_DELETE);
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(Rows(L"DeviceInfoMng", L"DevID", deep_), 1);
    EXPECT_NE(Item(L"Deep"), nullptr);
    // The first top-level area is never deleted.
    g_boxes.clear();
    device_.SetCurrentItem(tree_->GetRootItem());
    device_.SendMessage(WM_COMMAND, ID_AREA_DELETE);
    // No question and no refusal box: the command does nothing on the root.
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(PreDeviceTest, DeletingADeviceRemovesItsRowsRecordsAndItems) {
    HTREEITEM gate = Item(L"Gate");
    device_.SetCurrentItem(gate);
    g_answers = {IDOK};
    device_.SendMessage(WM_COMMAND, ID_DEVICE_DELETE);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kSureWantDeleteDevice).GetString());
    for (LPCWSTR table : {L"DeviceInfoMng", L"CarmeraInfoMng", L"MapHotPointMng", L"GroupPollChnMng"})
        EXPECT_EQ(Rows(table, L"DevID", gate_), 0) << CW2A(table);
    EXPECT_EQ(FindServerInfo(gate_), nullptr);
    EXPECT_EQ(FindChannelInfo(door_), nullptr);
    EXPECT_EQ(Item(L"Gate"), nullptr);
    // With the item gone, the current item moves to its parent, here the root.
    EXPECT_EQ(device_.CurrentItem(), tree_->GetRootItem());
    EXPECT_EQ(FindGroupChannelByChannel(ch01_), nullptr);
    // Only an idle device can be deleted.
    g_boxes.clear();
    device_.SetCurrentItem(Item(L"Yard"));
    tree_->SetItemImage(device_.CurrentItem(), 1, 1);
    device_.SendMessage(WM_COMMAND, ID_DEVICE_DELETE);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_NE(FindServerInfo(yard_), nullptr);
}

// An area refuses deletion while a login runs below it; a single device is logged out and then
// deleted.
TEST_F(PreDeviceTest, DeletingADeviceWhoseLoginRunsLogsItOutFirst) {
    // Counts the logout calls in the log of the simulated device library. The leading quote in the
    // pattern matches the start of an entry, and the search resumes one character past each hit.
    auto logouts = [] {
        std::vector<char> reply(1 << 20);
        DremlibSimControl("{\"op\":\"log\"}", reply.data(), LONG(reply.size()));
        int n = 0;
        for (const char* p = strstr(reply.data(), "\"DVR_Logout("); p; p = strstr(p + 1, "\"DVR_Logout(")) ++n;
        return n;
    };
    auto* yard = Record<_SERVER_INFO__>(L"Yard");
    // The instance must be a real one from the library, since the deletion passes it on to a
    // logout.
    yard->Instance = DVR_GetInstance(2);
    yard->LoggingIn = 1;
    // The log may already hold logouts from earlier tests, so only the difference counts.
    const int before = logouts();
    device_.SetCurrentItem(Item(L"Yard"));
    device_.SendMessage(WM_COMMAND, ID_DEVICE_DELETE);
    EXPECT_EQ(logouts(), before + 1);
    EXPECT_EQ(FindServerInfo(yard_), nullptr);
    EXPECT_EQ(Rows(L"DeviceInfoMng", L"DevID", yard_), 0);
}

TEST_F(PreDeviceTest, DoubleClickOpensAnIdleChannelAndClosesAShownOne) {
    GateUp();
    wall_.SelectWindow(6);
    HTREEITEM door = Item(L"Door");
    device_.ActivateItem(door);
    // Delivers the posted open result; before that the window is not yet known to play.
    rig::PumpRounds();
    EXPECT_EQ(OpenedWindows(), std::vector<int>{6});
    EXPECT_EQ(device_.CurrentItem(), door);
    EXPECT_EQ(Record<_CHANNEL_INFO__>(L"Door")->WallIndex, 6);
    // Image 5 marks the channel as shown, and so the next activation closes it instead of opening
    // it.
    device_.Model().SetImage(door, 5);
    device_.ActivateItem(door);
    EXPECT_FALSE(wall_.Window(6)->IsPlaying());
    EXPECT_EQ(Record<_CHANNEL_INFO__>(L"Door")->WallIndex, -1);
    // Not a channel, or a channel of an offline device: nothing.
    g_opens.clear();
    device_.ActivateItem(Item(L"Gate"));
    // Reached through its parent, because a search for "Channel01" would return Gate's channel,
    // which is online.
    device_.ActivateItem(tree_->GetChildItem(Item(L"Deep")));
    rig::PumpRounds();
    EXPECT_TRUE(g_opens.empty());
}

TEST_F(PreDeviceTest, DropOpensInTheWindowUnderThePointAndRefusesOutsideTheWall) {
    GateUp();
    wall_.SetSplitCount(9);
    HTREEITEM door = Item(L"Door");
    // A screen point inside the tree's part of the host: no window of the wall lies there, so the
    // drop returns -1 and opens nothing.
    EXPECT_EQ(device_.DropOnWall(door, CPoint(5, 5)), -1);  // over the tree
    EXPECT_TRUE(g_opens.empty());
    CRect r;
    wall_.Window(4)->GetWindowRect(&r);
    // 1 means the drop was accepted; the point is in screen coordinates, as GetWindowRect gives
    // them.
    EXPECT_EQ(device_.DropOnWall(door, r.CenterPoint()), 1);
    rig::PumpRounds();
    EXPECT_EQ(wall_.SelectedPosition(), 4);
    EXPECT_EQ(device_.CurrentItem(), door);
    // Dropped on the window that shows it: closed and opened again there.
    EXPECT_EQ(device_.DropOnWall(door, r.CenterPoint()), 1);
    rig::PumpRounds();
    // The second 4 shows that a drop on the channel's own window opens it again, where a
    // double-click would only close it.
    EXPECT_EQ(OpenedWindows(), (std::vector<int>{4, 4}));
    EXPECT_TRUE(wall_.Window(4)->IsPlaying());
}

// Filling starts at the selected window and does not wrap round: from 62 only 62 and 63 remain, so
// Gate's third channel stays closed.
TEST_F(PreDeviceTest, OpenAllFromWindow62FillsTheLastTwoWindows) {
    GateUp();
    wall_.SetSplitCount(64);
    wall_.SelectWindow(62);
    device_.SetCurrentItem(Item(L"Gate"));
    device_.SendMessage(WM_COMMAND, ID_DEVICE_OPEN_ALL);
    rig::PumpRounds();
    EXPECT_EQ(OpenedWindows(), (std::vector<int>{62, 63}));
    EXPECT_EQ(Record<_CHANNEL_INFO__>(L"Channel01")->WallIndex, 62);
    // From window 0 only the channels the device reports are opened; close all ends them.
    Record<_SERVER_INFO__>(L"Gate")->DevInfo.channelCount = 2;
    g_opens.clear();
    wall_.SelectWindow(0);
    device_.SendMessage(WM_COMMAND, ID_DEVICE_OPEN_ALL);
    rig::PumpRounds();
    EXPECT_EQ(OpenedWindows(), (std::vector<int>{0, 1}));
    // Channel01 was playing here and has moved to window 0; a channel is shown in one window at a
    // time.
    EXPECT_FALSE(wall_.Window(62)->IsPlaying());
    device_.SendMessage(WM_COMMAND, ID_DEVICE_CLOSE_ALL);
    for (int i : {0, 1}) EXPECT_FALSE(wall_.Window(i)->IsPlaying()) << i;
}

TEST_F(PreDeviceTest, CaptureAllPostsOneRequestPerWindowOfTheDevice) {
    GateUp();
    wall_.SetSplitCount(16);
    // Only the index is set and nothing is opened: the requests go by WallIndex. Gate's third
    // channel keeps -1 and must get none.
    Record<_CHANNEL_INFO__>(L"Channel01")->WallIndex = 2;
    Record<_CHANNEL_INFO__>(L"Door")->WallIndex = 9;
    g_hook = ::SetWindowsHookExW(WH_GETMESSAGE, CountCaptures, nullptr, ::GetCurrentThreadId());
    device_.SetCurrentItem(Item(L"Gate"));
    device_.SendMessage(WM_COMMAND, ID_DEVICE_CAPTURE_ALL);
    // The tree is disabled while the requests go out, so its being enabled again is part of the
    // end condition.
    rig::PumpUntil([&] {
        int n = 0;
        for (auto& kv : g_captures) n += kv.second;
        return n >= 2 && tree_->IsWindowEnabled();
    });
    // Further rounds after the two expected requests, so that a surplus one would be counted and
    // fail the comparison.
    rig::PumpRounds();
    ::UnhookWindowsHookEx(g_hook);
    EXPECT_EQ(g_captures, (std::map<HWND, int>{{wall_.Window(2)->m_hWnd, 1}, {wall_.Window(9)->m_hWnd, 1}}));
    EXPECT_TRUE(tree_->IsWindowEnabled());
}

TEST_F(PreDeviceTest, ContextMenusFollowTheNodeAndItsState) {
    // The image alone stands for the state: Gate appears twice, offline with 2 and logged in with
    // 1, and the entries for login, logout and delete swap between enabled and greyed.
    struct Case {
        const wchar_t* item;
        int image;
        std::vector<UINT> enabled, greyed;
    } cases[] = {
        {L"Device List", 0, {ID_AREA_ADD, ID_AREA_EXPAND}, {ID_AREA_RENAME, ID_AREA_DELETE}},
        {L"North", 0, {ID_AREA_RENAME, ID_AREA_DELETE}, {}},
        {L"Gate",
         2,
         {ID_DEVICE_DELETE, ID_DEVICE_LOGIN, ID_DEVICE_MAIN_STREAM},
         {ID_DEVICE_LOGOUT, ID_DEVICE_OPEN_ALL}},
        {L"Gate", 1, {ID_DEVICE_LOGOUT, ID_DEVICE_OPEN_ALL}, {ID_DEVICE_DELETE, ID_DEVICE_LOGIN}},
        {L"Door", 12, {ID_CHANNEL_RENAME, ID_CHANNEL_ALARM, ID_CHANNEL_SUB_STREAM}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << CW2A(c.item) << " " << c.image);
        tree_->SetItemImage(Item(c.item), c.image, c.image);
        CMenu menu;
        menu.CreatePopupMenu();
        device_.FillContextMenu(menu, Item(c.item));
        // For an id that is not in the menu, GetMenuState returns all bits set, so an absent entry
        // fails this check too.
        for (UINT id : c.enabled) EXPECT_EQ(menu.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED, 0u) << id;
        for (UINT id : c.greyed) EXPECT_NE(menu.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED, 0u) << id;
    }
    // The channel's stored stream is checked.
    CMenu menu;
    menu.CreatePopupMenu();
    device_.FillContextMenu(menu, Item(L"Door"));
    // The load gave Door a SaveCodeStream of 1, which is the sub stream.
    EXPECT_NE(menu.GetMenuState(ID_CHANNEL_SUB_STREAM, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(menu.GetMenuState(ID_CHANNEL_MAIN_STREAM, MF_BYCOMMAND) & MF_CHECKED, 0u);
}

TEST_F(PreDeviceTest, AddAndRenameAreaGoThroughTheAreaDialog) {
    device_.SetCurrentItem(Item(L"North"));
    Script s;
    // The command opens a modal dialog and returns only when it closes, so the dialog is handled
    // from inside its message loop: the first function waits for it to appear, the second fills it
    // in.
    s.Then([] { return mfctest::FindDialog(GetLangString(lang::kAddAreaDialogCaptionMode)) != nullptr; },
           [] {
               HWND dlg = mfctest::FindDialog(GetLangString(lang::kAddAreaDialogCaptionMode));
               EXPECT_EQ(rig::Text(dlg, IDC_AREA_PARENT), L"North");
               ::SetDlgItemTextW(dlg, IDC_AREA_NAME, L"West");
               mfctest::PostClick(dlg, IDOK);
           });
    // Blocks until the dialog has closed; Finished then tells whether the step was reached.
    s.Run([&] { device_.SendMessage(WM_COMMAND, ID_AREA_ADD); });
    ASSERT_TRUE(s.Finished());
    HTREEITEM west = Item(L"West");
    ASSERT_TRUE(west);
    EXPECT_EQ(tree_->GetParentItem(west), Item(L"North"));
    EXPECT_EQ(device_.CurrentItem(), west);
    EXPECT_EQ(tree_->GetSelectedItem(), west);
    // The pointer is used again after the rename below, which changes this record in place and
    // does not replace it.
    auto* area = Record<_AREA_INFO__>(L"West");
    EXPECT_EQ(area->AreaID, GetLastRowField(L"DevAreaMng", L"AreaID"));
    EXPECT_EQ(Column(L"DevAreaMng", L"ParentAreaID", L"AreaID", area->AreaID), Num(north_));
    EXPECT_EQ(area->TreeItem, west);
    EXPECT_EQ(Texts(mirror_, FindTreeItemByData(mirror_, nullptr, tree_->GetItemData(Item(L"North")))),
              (std::vector<std::wstring>{L"Sub", L"West"}));

    Script r;
    r.Then([] { return mfctest::FindDialog(GetLangString(lang::kRenameAreaDialogCaptionMode)) != nullptr; },
           [] {
               HWND dlg = mfctest::FindDialog(GetLangString(lang::kRenameAreaDialogCaptionMode));
               EXPECT_EQ(rig::Text(dlg, IDC_AREA_NAME), L"West");
               EXPECT_EQ(rig::Text(dlg, IDC_AREA_PARENT), L"North");
               ::SetDlgItemTextW(dlg, IDC_AREA_NAME, L"Sub");  // the name of another area is accepted
               mfctest::PostClick(dlg, IDOK);
           });
    r.Run([&] { device_.SendMessage(WM_COMMAND, ID_AREA_RENAME); });
    ASSERT_TRUE(r.Finished());
    EXPECT_STREQ(area->AreaName, L"Sub");
    EXPECT_EQ(tree_->GetItemText(west), L"Sub");
    EXPECT_EQ(Column(L"DevAreaMng", L"AreaName", L"AreaID", area->AreaID), L"Sub");
    EXPECT_EQ(mirror_.GetItemText(FindTreeItemByData(mirror_, nullptr, DWORD_PTR(area))), L"Sub");
}

TEST_F(PreDeviceTest, RenamedChannelReachesRecordTreesAndRowButKeepsOthers) {
    device_.SetCurrentItem(Item(L"Door"));
    Script s;
    s.Then([] { return mfctest::FindDialog(GetLangString(lang::kRenameChannelDeviceTreeMenu)) != nullptr; },
           [] {
               HWND dlg = mfctest::FindDialog(GetLangString(lang::kRenameChannelDeviceTreeMenu));
               EXPECT_EQ(rig::Text(dlg, IDC_CHANNEL_NAME), L"Door");
               ::SetDlgItemTextW(dlg, IDC_CHANNEL_NAME, L"Porch");
               mfctest::PostClick(dlg, IDOK);
           });
    s.Run([&] { device_.SendMessage(WM_COMMAND, ID_CHANNEL_RENAME); });
    ASSERT_TRUE(s.Finished());
    // Taken from the current item, since a search by the old text would no longer find it.
    auto* door = reinterpret_cast<_CHANNEL_INFO__*>(tree_->GetItemData(device_.CurrentItem()));
    EXPECT_STREQ(door->ChName, L"Porch");
    EXPECT_EQ(tree_->GetItemText(door->TreeItem), L"Porch");
    EXPECT_EQ(mirror_.GetItemText(FindTreeItemByData(mirror_, nullptr, DWORD_PTR(door))), L"Porch");
    EXPECT_EQ(Column(L"CarmeraInfoMng", L"ChName", L"ChannelID", door_), L"Porch");
    // The other row is untouched, and it still has its stored name, not the translated one shown
    // in the tree.
    EXPECT_EQ(Column(L"CarmeraInfoMng", L"ChName", L"ChannelID", ch01_), L"CH01");
}

// The row's write fails: its box runs a message loop in which a login may rebuild the
// device's channels and free the record, so it comes once the rename is done with it.
TEST_F(PreDeviceTest, ARenameWhoseRowFailsShowsTheErrorOnceDoneWithTheRecord) {
    device_.SetCurrentItem(Item(L"Door"));
    auto* door = reinterpret_cast<_CHANNEL_INFO__*>(tree_->GetItemData(device_.CurrentItem()));
    frame_.channelNews.clear();
    const std::vector<std::wstring>& retitled = frame_.channelNews;
    std::vector<size_t> retitledWhenShown;
    // Notes how many rename notices the frame had received when the error came up: 1 means the
    // notice went out first, 0 would mean the box interrupted the rename.
    SetDbErrorSink([&](const CString& m) {
        g_dbErrors.push_back(m.GetString());
        retitledWhenShown.push_back(retitled.size());
    });
    // With the table under another name, the update of the channel's row has nothing to write to
    // and fails.
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE CarmeraInfoMng RENAME TO CarmeraAside"));
    Script s;
    s.Then([] { return mfctest::FindDialog(GetLangString(lang::kRenameChannelDeviceTreeMenu)) != nullptr; },
           [] {
               HWND dlg = mfctest::FindDialog(GetLangString(lang::kRenameChannelDeviceTreeMenu));
               ::SetDlgItemTextW(dlg, IDC_CHANNEL_NAME, L"Porch");
               mfctest::PostClick(dlg, IDOK);
           });
    s.Run([&] { device_.SendMessage(WM_COMMAND, ID_CHANNEL_RENAME); });
    // The sink above refers to locals of this test, so it is replaced before they go out of scope.
    SetDbErrorSink([](const CString& m) { g_dbErrors.push_back(m.GetString()); });
    // Done before the script is checked, so that the table has its name back even if that check
    // ends the test.
    ASSERT_TRUE(ExecuteSql(L"ALTER TABLE CarmeraAside RENAME TO CarmeraInfoMng"));
    ASSERT_TRUE(s.Finished());
    EXPECT_EQ(retitled, std::vector<std::wstring>{L"renamed Porch"});
    EXPECT_EQ(retitledWhenShown, std::vector<size_t>{1});
    // The record keeps the new name although its row could not be written.
    EXPECT_STREQ(door->ChName, L"Porch");
}
