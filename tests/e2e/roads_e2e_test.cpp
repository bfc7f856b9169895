// Vistrel.exe as a whole against the stand-in's five demo devices (one per DevType and the
// V2 frame's "2.6.25" device): each device's remote configuration opened from the device
// tree's menu, a refused and a good write, and the stored value read back on reopening.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "db.h"
#include "e2e_helpers.h"
#include "program_folder.h"
#include "winrig.h"

namespace {

using namespace e2e;

using ConfigRoad = TreeMenu;

TEST(VistrelRoads, ConfigurationOfEveryDeviceTypeFromTheDeviceTreesMenu) {
    ProgramFolder folder(L"roads_config");
    ASSERT_TRUE(folder.SetWorld(DemoWorld(true)));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    ASSERT_TRUE(SeedDevices(folder));

    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND main = client.Login(L"Pass1");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "event 201 ") == 5; }, 30000));
    EXPECT_EQ(Count(folder.CallLog(), "warning: world control"), 0);
    HWND tree = TreeOf(main, kDeviceTree);
    ASSERT_NE(tree, nullptr);
    ConfigRoad road(client, folder, main, tree);
    ASSERT_TRUE(road.buf_.Ok());
    // The menu offers the configuration of a device the client counts as logged in.
    ASSERT_TRUE(DemoDevicesShownLoggedIn(main, road.buf_));

    const std::wstring ok = LanguageString(kEnglish, 240), failed = LanguageString(kEnglish, 241);
    ASSERT_FALSE(ok.empty());
    ASSERT_FALSE(failed.empty());

    // The frames with a status line: the page is read on opening, Set writes it, the status
    // line tells how each went.
    struct Frame {
        const wchar_t *device, *shot;
        int status, name, set;
        bool enters;  // DevType 2: inside DVR_EnterDVRConfig and DVR_ExitDVRConfig
    } frames[] = {
        {L"Demo DVR", L"roads_config_classic", 1098, 1105, 1510, false},
        {L"Demo NVR", L"roads_config_newer", 1527, 2036, 1510, true},
        {L"Demo NVR V2", L"roads_config_v2", 401, 2036, 398, true},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(Narrow(f.device));
        HTREEITEM item = nullptr;
        ASSERT_TRUE(rig::PumpUntil([&] { return (item = road.Item(f.device)) != nullptr; }, 10000));
        auto isFrame = [&](HWND w) { return rig::FindChild(w, f.status) && rig::FindChild(w, f.name); };
        auto statusEnds = [&](HWND frame, const std::wstring& end) {
            const std::wstring s = rig::Text(rig::FindChild(frame, f.status));
            return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
        };
        const size_t sets = road.Calls("DVR_SetDVRConfig(").size();
        HWND frame = road.OpenFromMenu(item, isFrame);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(rig::PumpUntil([&] { return statusEnds(frame, ok); }, 15000))
            << Narrow(rig::Text(rig::FindChild(frame, f.status)));
        HWND name = rig::FindChild(frame, f.name);
        const std::wstring read = rig::Text(name);
        const std::wstring changed = L"Road " + std::to_wstring(&f - frames);
        ASSERT_NE(read, changed);
        SendMessageW(name, WM_SETTEXT, 0, LPARAM(changed.c_str()));

        // The device refuses the first write: the failure text; the second is stored.
        HWND set = rig::FindChild(frame, f.set);
        ASSERT_NE(set, nullptr);
        Press(GetParent(set), f.set);
        EXPECT_TRUE(rig::PumpUntil([&] { return statusEnds(frame, failed); }, 15000))
            << Narrow(rig::Text(rig::FindChild(frame, f.status)));
        Shot(frame, (std::wstring(f.shot) + L"_refused").c_str());
        ASSERT_GT(road.Calls("DVR_SetDVRConfig(").size(), sets);
        EXPECT_NE(road.Calls("DVR_SetDVRConfig(")[sets].find(") = 0"), std::string::npos)
            << road.Calls("DVR_SetDVRConfig(")[sets];
        const size_t refused = road.Calls("DVR_SetDVRConfig(").size();
        ASSERT_TRUE(rig::PumpUntil([&] { return IsWindowEnabled(set) != FALSE; }, 10000)) << "the refusal handled";
        Press(GetParent(set), f.set);
        EXPECT_TRUE(rig::PumpUntil(
            [&] { return road.Calls("DVR_SetDVRConfig(").size() > refused && statusEnds(frame, ok); }, 15000))
            << Narrow(rig::Text(rig::FindChild(frame, f.status)));
        for (size_t i = refused; i < road.Calls("DVR_SetDVRConfig(").size(); ++i)
            EXPECT_NE(road.Calls("DVR_SetDVRConfig(")[i].find(") = 1"), std::string::npos)
                << road.Calls("DVR_SetDVRConfig(")[i];
        Shot(frame, f.shot);
        ASSERT_TRUE(road.Close(frame));
        if (f.enters) {
            EXPECT_TRUE(rig::PumpUntil(
                [&] { return road.Calls("DVR_ExitDVRConfig(").size() == road.Calls("DVR_EnterDVRConfig(").size(); },
                10000));
        }

        // Opened again, the page reads what the device stored.
        frame = road.OpenFromMenu(item, isFrame);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(rig::PumpUntil([&] { return statusEnds(frame, ok); }, 15000));
        EXPECT_EQ(rig::Text(rig::FindChild(frame, f.name)), changed);
        Shot(frame, (std::wstring(f.shot) + L"_reopened").c_str());
        ASSERT_TRUE(road.Close(frame));
    }

    // The plug-ins of DevType 1 and 3 (the shipped DLLs): a page read on opening, a value
    // changed and written with the page's button, the outcome in a message box.
    struct Plugin {
        const wchar_t *device, *shot;
        int marker;  // a control of the first page, only in this plug-in
        int value;   // the value changed: a combo box, else an edit
        bool combo;
        int set, exitButton;
    } plugins[] = {
        {L"Demo ORX", L"roads_config_orx", 1532, 1532, true, 1128, IDOK},
        {L"Demo IPC", L"roads_config_zr", 1007, 1007, false, 1017, 0},
    };
    for (const Plugin& p : plugins) {
        SCOPED_TRACE(Narrow(p.device));
        HTREEITEM item = road.Item(p.device);
        ASSERT_NE(item, nullptr);
        const size_t gets = road.Calls("DVR_GetDVRConfig(").size();
        const std::set<HWND> tops = TopWindows(client.Pid());
        HWND frame = road.OpenFromMenu(item, [&](HWND w) { return rig::FindChild(w, p.marker) != nullptr; });
        std::wstring opened;
        for (HWND w : TopWindows(client.Pid()))
            if (!tops.count(w)) opened += AllText(w) + L"; ";
        ASSERT_NE(frame, nullptr) << "new windows: " << Narrow(opened);
        ASSERT_TRUE(rig::PumpUntil([&] { return road.Calls("DVR_GetDVRConfig(").size() > gets; }, 15000));
        Sync(frame);
        HWND value = rig::FindChild(frame, p.value);
        ASSERT_NE(value, nullptr);
        std::wstring changed;
        if (p.combo) {
            const int count = int(SendMessageW(value, CB_GETCOUNT, 0, 0));
            ASSERT_GT(count, 1);
            const int sel = int(SendMessageW(value, CB_GETCURSEL, 0, 0));
            const int next = (sel + 1) % count;
            SendMessageW(value, CB_SETCURSEL, next, 0);
            changed = std::to_wstring(next);
        } else {
            changed = L"Road IPC";
            ASSERT_NE(rig::Text(value), changed);
            SendMessageW(value, WM_SETTEXT, 0, LPARAM(changed.c_str()));
        }
        auto shown = [&] {
            return p.combo ? std::to_wstring(SendMessageW(value, CB_GETCURSEL, 0, 0)) : rig::Text(value);
        };
        HWND set = rig::FindChild(frame, p.set);
        ASSERT_NE(set, nullptr);
        // Each write answers with a box: refused once, then stored.
        std::wstring texts[2];
        for (int attempt = 0; attempt < 2; ++attempt) {
            const size_t before = road.Calls("DVR_SetDVRConfig(").size();
            const std::set<HWND> tops = TopWindows(client.Pid());
            Press(GetParent(set), p.set);
            HWND box = WaitNewTop(client.Pid(), tops, [&](HWND w) { return w != frame && GetDlgItem(w, IDOK); });
            ASSERT_NE(box, nullptr) << attempt;
            texts[attempt] = AllText(box);
            const auto calls = road.Calls("DVR_SetDVRConfig(");
            ASSERT_GT(calls.size(), before);
            EXPECT_NE(calls[before].find(attempt ? ") = 1" : ") = 0"), std::string::npos) << calls[before];
            Shot(box, (std::wstring(p.shot) + (attempt ? L"_stored" : L"_refused")).c_str());
            Press(box, IDOK);
            ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(box); }, 10000));
        }
        EXPECT_NE(texts[0], texts[1]) << "the refusal and the success read alike: " << Narrow(texts[0]);
        Shot(frame, p.shot);
        ASSERT_TRUE(road.Close(frame, p.exitButton));

        // Opened again, the page shows the stored value.
        const size_t again = road.Calls("DVR_GetDVRConfig(").size();
        frame = road.OpenFromMenu(item, [&](HWND w) { return rig::FindChild(w, p.marker) != nullptr; });
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(rig::PumpUntil([&] { return road.Calls("DVR_GetDVRConfig(").size() > again; }, 15000));
        Sync(frame);
        value = rig::FindChild(frame, p.value);
        EXPECT_EQ(shown(), changed);
        Shot(frame, (std::wstring(p.shot) + L"_reopened").c_str());
        ASSERT_TRUE(road.Close(frame, p.exitButton));
    }

    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(client.WaitExit(), 0u);
    const auto end = folder.CallLog();
    EXPECT_EQ(Logouts(end), 5);
    for (const std::string& line : end)
        if (line.find("warning") != std::string::npos) ADD_FAILURE() << line;
}

// ---- login and logout ----

// The remote page's time bar: the last of its visible controls of that id and size.
HWND TimeBar(HWND main) {
    namespace tb = vistrel::timebar;
    HWND bar = nullptr;
    for (HWND w : Descendants(main)) {
        RECT r;
        GetClientRect(w, &r);
        if (GetDlgCtrlID(w) == 1 && IsWindowVisible(w) && r.right > 600 &&
            r.bottom > tb::kHeaderHeight + 4 * tb::kRowHeight)
            bar = w;
    }
    return bar;
}

// The first window's time-bar row looks like the second's, which no search filled.
bool RowLooksEmpty(const rig::Image& bar) {
    namespace tb = vistrel::timebar;
    const int y0 = tb::kHeaderHeight + 12, y1 = y0 + tb::kRowHeight;
    if (y1 >= bar.height) return false;
    for (int x = tb::kLeftMargin; x < bar.width - tb::kRightMargin; ++x)
        if (bar.At(x, y0) != bar.At(x, y1)) return false;
    return true;
}

TEST(VistrelRoads, LogoutOfEveryDeviceTypeEmptiesItsPlaybackWindow) {
    ProgramFolder folder(L"roads_login");
    ASSERT_TRUE(folder.SetWorld(DemoWorld(false)));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    ASSERT_TRUE(SeedDevices(folder));

    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND main = client.Login(L"Pass1");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "event 201 ") == 5; }, 30000));
    HWND tree = TreeOf(main, kDeviceTree);
    ASSERT_NE(tree, nullptr);
    ConfigRoad road(client, folder, main, tree);
    HWND pages = PageButtons(main);
    ASSERT_NE(pages, nullptr);
    const std::wstring idle = LanguageString(kEnglish, 185) + L" 01";

    for (const DemoDevice& d : kDemo) {
        const std::wstring name(d.name, d.name + strlen(d.name));
        SCOPED_TRACE(d.name);
        const std::wstring shot = L"roads_login_type" + std::wstring(d.type, d.type + 1) +
                                  (name.find(L"V2") != std::wstring::npos ? L"_v2" : L"");

        // Remote playback: the device's first channel alone checked, today searched, played.
        Press(pages, kRemotePageButton);
        HWND pbTree = nullptr;
        ASSERT_TRUE(rig::PumpUntil([&] { return (pbTree = ControlOf(main, kPbTree)) != nullptr; }, 15000));
        RemoteBuffer buf(client.Pid(), 4096);
        HTREEITEM channel = nullptr;
        ASSERT_TRUE(rig::PumpUntil(
            [&] {
                HTREEITEM device = DeviceItem(pbTree, buf, name);
                channel =
                    device ? HTREEITEM(SendMessageW(pbTree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(device))) : nullptr;
                return channel != nullptr;
            },
            20000));
        for (const auto& [item, text] : TreeItems(pbTree, buf)) SetCheck(pbTree, item, buf, item == channel);
        HWND search = ControlOf(main, kPbSearch, kPbFileType);
        ASSERT_NE(search, nullptr);
        HWND window = FirstRemoteWindow(main), timeBar = TimeBar(main);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(timeBar, nullptr);
        Press(GetParent(search), kPbSearch);
        EXPECT_TRUE(rig::PumpUntil([&] { return rig::Text(window, kPbTitle).rfind(name, 0) == 0; }, 20000))
            << Narrow(rig::Text(window, kPbTitle));
        ParkPointer(main);
        EXPECT_TRUE(rig::PumpUntil([&] { return !RowLooksEmpty(rig::Capture(timeBar, true)); }, 10000))
            << "the row shows the recordings";
        HWND play = ControlOf(main, kPbPlay, kPbPause);
        ASSERT_NE(play, nullptr);
        HWND tools = GetParent(play);
        ASSERT_TRUE(rig::PumpUntil([&] { return IsWindowEnabled(play) != FALSE; }, 10000));
        // (The tool bar shows the playing set for DevType 2 and 3 only: a start of the others
        // leaves it.)
        Press(tools, kPbPlay);
        EXPECT_TRUE(rig::PumpUntil([&] { return rig::Text(window, kPbTime) != L"00:00:00"; }, 20000))
            << Narrow(rig::Text(window, kPbTime));
        ParkPointer(main);
        Shot(main, (shot + L"_playing").c_str());

        // Logged out with the device tree's menu.
        Press(pages, kPreviewPageButton);
        ASSERT_TRUE(rig::PumpUntil([&] { return IsWindowVisible(tree) != FALSE; }, 15000));
        ASSERT_NE(road.Item(name), nullptr);
        const int stops = Count(folder.CallLog(), "DVR_StopPlayBack(");
        ASSERT_TRUE(road.LogOut(name));
        EXPECT_GT(Count(folder.CallLog(), "DVR_StopPlayBack("), stops) << "the playback stopped";

        // The playback window shows nothing playable: its title, an empty row, no play controls.
        Press(pages, kRemotePageButton);
        ASSERT_TRUE(rig::PumpUntil([&] { return IsWindowVisible(window) != FALSE; }, 15000));
        ParkPointer(main);
        EXPECT_TRUE(rig::PumpUntil([&] { return rig::Text(window, kPbTitle) == idle; }, 10000))
            << Narrow(rig::Text(window, kPbTitle));
        EXPECT_TRUE(rig::PumpUntil([&] { return RowLooksEmpty(rig::Capture(timeBar, true)); }, 10000));
        EXPECT_EQ(rig::Text(window, kPbTime), L"00:00:00");
        for (int id : {kPbPlay, kPbPause, kPbStop}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(tools, id))) << id;
        Shot(main, (shot + L"_logged_out").c_str());

        // And in again.
        Press(pages, kPreviewPageButton);
        ASSERT_TRUE(rig::PumpUntil([&] { return IsWindowVisible(tree) != FALSE; }, 15000));
        const int logins = Count(folder.CallLog(), "event 201 ");
        ASSERT_TRUE(road.ChooseFromMenu(road.Item(name), kMenuLogin,
                                        [&] { return Count(folder.CallLog(), "event 201 ") > logins; }));
    }

    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(client.WaitExit(), 0u);
    EXPECT_EQ(Logouts(folder.CallLog()), 10) << "five from the menu, five at the exit";
}

// ---- device management ----

const int kMenuAreaAdd = 0, kMenuAreaAddDevice = 2, kMenuAreaDelete = 3, kMenuAreaSearch = 4;
const int kMenuProperties = 0, kMenuDelete = 1;
const int kSearchList = 2133, kSearchStart = 1004;
const int kDevName = 1035, kDevAddress = 1050, kDevPort = 1043, kAreaName = 1046;

// How many of the client's tree views (device tree, its copies on the playback and e-map
// pages, and any other) hold an item whose text starts with the text.
int TreesHolding(HWND main, const RemoteBuffer& buf, const std::wstring& text) {
    int n = 0;
    for (HWND w : Descendants(main)) {
        if (rig::ClassOf(w) != WC_TREEVIEWW) continue;
        const auto items = TreeItems(w, buf);
        n += std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.second.rfind(text, 0) == 0; });
    }
    return n;
}

TEST(VistrelRoads, DevicesAddedBySearchAndByHandEditedAndDeletedWithTheirArea) {
    ProgramFolder folder(L"roads_devices");  // the demo world itself
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND main = client.Login(L"Pass1");
    ASSERT_NE(main, nullptr);
    HWND tree = nullptr;
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            for (HWND w : Descendants(main))
                if (!tree && GetDlgCtrlID(w) == kDeviceTree && IsWindowVisible(w) && rig::ClassOf(w) == WC_TREEVIEWW)
                    tree = w;
            return tree != nullptr;
        },
        15000));
    ConfigRoad road(client, folder, main, tree);
    const RemoteBuffer& buf = road.buf_;
    const std::wstring rootName = LanguageString(kEnglish, 126);
    HTREEITEM root = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(ItemText(tree, root, buf), rootName);
    auto devices = [&] { return Texts(folder, "SELECT * FROM [DeviceInfoMng] ORDER BY DevID", "ServerName"); };
    // A dialog that the menu entry opens: a new window of the process holding the control.
    auto opens = [&](HTREEITEM item, int entry, int control) {
        const std::set<HWND> before = TopWindows(client.Pid());
        HWND dlg = nullptr;
        road.ChooseFromMenu(item, entry, [&] {
            for (HWND w : TopWindows(client.Pid()))
                if (!before.count(w) && GetDlgItem(w, control)) return (dlg = w) != nullptr;
            return false;
        });
        return dlg;
    };
    auto answer = [&](HWND dlg, int button) {
        Press(dlg, button);
        return rig::PumpUntil([&] { return !IsWindow(dlg); }, 10000);
    };
    // The confirmation box a deletion asks, answered with OK.
    auto confirmAfter = [&](HTREEITEM item, int entry) {
        HWND box = opens(item, entry, IDOK);
        return box && answer(box, IDOK);
    };

    // The LAN search of the root area finds the two NVRs; the V2 one is added from its row.
    HWND search = opens(root, kMenuAreaSearch, kSearchList);
    ASSERT_NE(search, nullptr);
    HWND list = GetDlgItem(search, kSearchList);
    Press(search, kSearchStart);
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 2 && IsWindowEnabled(GetDlgItem(search, kSearchStart));
        },
        20000));
    int row = -1;
    for (int i = 0; i < 2; ++i)
        if (ListText(list, i, 3, buf) == L"192.0.2.14") row = i;
    ASSERT_GE(row, 0) << Narrow(ListText(list, 0, 3, buf)) << " " << Narrow(ListText(list, 1, 3, buf));
    EXPECT_EQ(ListText(list, 1 - row, 3, buf), L"192.0.2.12");
    Shot(search, L"roads_devices_lan_search");
    RECT item = {};
    item.left = LVIR_BOUNDS;
    buf.Put(0, &item, sizeof item);
    SendMessageW(list, LVM_GETITEMRECT, WPARAM(row), LPARAM(buf.At(0)));
    buf.Get(0, &item, sizeof item);
    POINT on = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(list, &on);
    HWND add = nullptr;
    const std::set<HWND> before = TopWindows(client.Pid());
    for (int attempt = 0; attempt < 3 && !add; ++attempt) {
        SetCursorPos(on.x, on.y);
        rig::PumpUntil([&] { return WindowFromPoint(on) == list; }, 2000);
        DoubleClickAt(on);
        add = WaitNewTop(
            client.Pid(), before, [](HWND w) { return GetDlgItem(w, kDevAddress) != nullptr; }, 8000);
        // A late pointer motion can land the double click on the other row.
        if (add && rig::Text(add, kDevAddress) != L"192.0.2.14") {
            Press(add, IDCANCEL);
            rig::PumpUntil([&] { return !IsWindow(add); }, 5000);
            add = nullptr;
        }
    }
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(rig::Text(add, kDevAddress), L"192.0.2.14");
    EXPECT_EQ(rig::Text(add, kDevPort), L"6000");
    SetText(add, kDevName, L"Found V2");
    Shot(add, L"roads_devices_found_added");
    ASSERT_TRUE(answer(add, IDOK));
    EXPECT_EQ(devices(), std::vector<std::string>{"Found V2"});
    EXPECT_EQ(Texts(folder, "SELECT * FROM [DeviceInfoMng]", "DevType"), std::vector<std::string>{"2"});
    ASSERT_TRUE(answer(search, IDCANCEL) || !IsWindow(search));
    const int trees = TreesHolding(main, buf, L"Found V2");  // the device tree and its copies
    EXPECT_GE(trees, 3);

    // By hand: the other NVR under another name.
    HWND hand = opens(root, kMenuAreaAddDevice, kDevAddress);
    ASSERT_NE(hand, nullptr);
    SetText(hand, kDevAddress, L"192.0.2.12");
    SetText(hand, kDevPort, L"6000");
    SetText(hand, kDevName, L"Hand NVR");
    ASSERT_TRUE(answer(hand, IDOK));
    EXPECT_EQ(devices(), (std::vector<std::string>{"Found V2", "Hand NVR"}));
    EXPECT_EQ(TreesHolding(main, buf, L"Hand NVR"), trees);
    ParkPointer(main);
    Shot(main, L"roads_devices_added");

    // Its address edited.
    HTREEITEM handItem = road.Item(L"Hand NVR");
    ASSERT_NE(handItem, nullptr);
    HWND edit = opens(handItem, kMenuProperties, kDevAddress);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(rig::Text(edit, kDevAddress), L"192.0.2.12");
    SetText(edit, kDevAddress, L"192.0.2.99");
    ASSERT_TRUE(answer(edit, IDOK));
    EXPECT_EQ(Texts(folder, "SELECT * FROM [DeviceInfoMng] WHERE ServerName = 'Hand NVR'", "DevIP"),
              std::vector<std::string>{"192.0.2.99"});
    EXPECT_EQ(TreesHolding(main, buf, L"Hand NVR"), trees);

    // Deleted: its row, its channels' rows and its items go.
    ASSERT_TRUE(confirmAfter(road.Item(L"Hand NVR"), kMenuDelete));
    EXPECT_TRUE(rig::PumpUntil([&] { return devices() == std::vector<std::string>{"Found V2"}; }, 5000));
    EXPECT_EQ(TreesHolding(main, buf, L"Hand NVR"), 0);

    // An area with a device, deleted with it.
    HWND area = opens(root, kMenuAreaAdd, kAreaName);
    ASSERT_NE(area, nullptr);
    SetText(area, kAreaName, L"Road area");
    ASSERT_TRUE(answer(area, IDOK));
    auto areas = [&] { return Texts(folder, "SELECT * FROM [DevAreaMng] ORDER BY AreaID", "AreaName"); };
    EXPECT_EQ(areas().size(), 2u);
    EXPECT_EQ(TreesHolding(main, buf, L"Road area"), trees);
    HTREEITEM areaItem = DeviceItem(tree, buf, L"Road area");
    ASSERT_NE(areaItem, nullptr);
    HWND inArea = opens(areaItem, kMenuAreaAddDevice, kDevAddress);
    ASSERT_NE(inArea, nullptr);
    SetText(inArea, kDevAddress, L"192.0.2.12");
    SetText(inArea, kDevPort, L"6000");
    SetText(inArea, kDevName, L"Area NVR");
    ASSERT_TRUE(answer(inArea, IDOK));
    EXPECT_EQ(devices(), (std::vector<std::string>{"Found V2", "Area NVR"}));
    ParkPointer(main);
    Shot(main, L"roads_devices_area");
    ASSERT_TRUE(confirmAfter(DeviceItem(tree, buf, L"Road area"), kMenuAreaDelete));
    EXPECT_TRUE(rig::PumpUntil([&] { return devices() == std::vector<std::string>{"Found V2"}; }, 5000));
    EXPECT_EQ(areas().size(), 1u);
    EXPECT_EQ(TreesHolding(main, buf, L"Road area"), 0);
    EXPECT_EQ(TreesHolding(main, buf, L"Area NVR"), 0);
    EXPECT_EQ(TreesHolding(main, buf, L"Found V2"), trees);
    EXPECT_EQ(Texts(folder, "SELECT * FROM [MapHotPointMng]", "DevID").size(), 0u);
    ParkPointer(main);
    Shot(main, L"roads_devices_area_deleted");

    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(client.WaitExit(), 0u);
}

// ---- e-map ----

const int kMapPageButton = 1001, kMapTree = 1016, kMapDeviceTree = 1018, kMapView = 123, kPinId = 0xFFFF;
const int kMapAddName = 1028, kMapAddPath = 1072, kMapAddBrowse = 1054;
const UINT kTreeDrop = 0x670;  // the drop of a device tree item: wParam the item; the cursor marks the point
const unsigned kMapGround = 0x5A8CC8;

// The pins on the map view: its children of the pin id, by label.
std::vector<std::pair<HWND, std::wstring>> Pins(HWND view) {
    std::vector<std::pair<HWND, std::wstring>> out;
    for (HWND w : rig::Children(view))
        if (GetDlgCtrlID(w) == kPinId && GetParent(w) == view && IsWindowVisible(w)) out.emplace_back(w, rig::Text(w));
    return out;
}

HWND PinOf(HWND view, const std::wstring& label) {
    for (const auto& [w, text] : Pins(view))
        if (text == label) return w;
    return nullptr;
}

// Where the map picture lies in the view's client area (its ground colour), empty when not shown.
RECT PictureIn(HWND view) {
    const rig::Image img = rig::Capture(view, true);
    RECT r = {img.width, img.height, -1, -1};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.At(x, y) == kMapGround) {
                r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1), r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    if (r.right < 0) return RECT{};
    return r;
}

// How much of a pin shows the alarm look (its red picture): the count of red pixels on the screen.
int AlarmLook(HWND pin) {
    const rig::Image img = rig::Capture(pin, true);
    int n = 0;
    for (unsigned c : img.pixels) n += ((c >> 16) & 0xFF) > 180 && ((c >> 8) & 0xFF) < 100 && (c & 0xFF) < 100;
    return n;
}

TEST(VistrelRoads, EmapPinsAlarmsAndTheDeletionOfAPinnedDevice) {
    ProgramFolder folder(L"roads_emap");
    ASSERT_TRUE(folder.SetWorld(DemoWorld(false)));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    ASSERT_TRUE(SeedDevices(folder));
    // The map picture: its ground in one colour, so that the test finds it on the screen.
    rig::Image picture;
    picture.width = 360;
    picture.height = 240;
    picture.pixels.assign(size_t(picture.width) * picture.height, kMapGround);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (x % 60 == 30 || y % 60 == 30) picture.pixels[size_t(y) * picture.width + x] = 0xF0F0F0;
    const std::wstring source = folder.Dir() + L"site plan.bmp";
    ASSERT_TRUE(rig::SaveBmp(picture, source));

    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND main = client.Login(L"Pass1");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "event 201 ") == 5; }, 30000));
    HWND tree = TreeOf(main, kDeviceTree);
    ASSERT_NE(tree, nullptr);
    ConfigRoad road(client, folder, main, tree);
    const RemoteBuffer& buf = road.buf_;
    // The channels' rows are made at the login.
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            HTREEITEM nvr = road.Item(L"Demo NVR"), v2 = road.Item(L"Demo NVR V2");
            return nvr && v2 && SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(nvr)) &&
                   SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(v2));
        },
        20000));
    HWND pages = PageButtons(main);
    ASSERT_NE(pages, nullptr);

    // The e-map page: the map tree's root offers to add a map.
    Press(pages, kMapPageButton);
    HWND mapTree = nullptr;
    ASSERT_TRUE(rig::PumpUntil([&] { return (mapTree = TreeOf(main, kMapTree)) != nullptr; }, 15000));
    HWND page = GetParent(GetParent(mapTree));
    HWND view = nullptr;
    for (HWND w : Descendants(page))
        if (!view && GetDlgCtrlID(w) == kMapView && IsWindowVisible(w)) view = w;
    ASSERT_NE(view, nullptr);
    ConfigRoad maps(client, folder, main, mapTree);
    HTREEITEM root = HTREEITEM(SendMessageW(mapTree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    ASSERT_NE(root, nullptr);
    std::set<HWND> before = TopWindows(client.Pid());
    HWND add = nullptr;
    // What the operator points at on the page is the page's (no window of the frame over it).
    EXPECT_TRUE(rig::PumpUntil([&] { return WindowFromPoint(CentreOf(mapTree)) == mapTree; }, 5000))
        << "under the map tree's centre: " << Narrow(rig::ClassOf(WindowFromPoint(CentreOf(mapTree)))) << " "
        << GetDlgCtrlID(WindowFromPoint(CentreOf(mapTree)));
    ASSERT_TRUE(maps.ChooseFromMenu(root, 0, [&] {
        for (HWND w : TopWindows(client.Pid()))
            if (!before.count(w) && GetDlgItem(w, kMapAddPath)) return (add = w) != nullptr;
        return false;
    }));
    SetText(add, kMapAddName, L"Site");

    // Browse: the picture's path typed into the file dialog.
    before = TopWindows(client.Pid());
    Press(add, kMapAddBrowse);
    const std::wstring browseTitle = LanguageString(kEnglish, 192);
    HWND files = WaitNewTop(client.Pid(), before, [&](HWND w) { return rig::Text(w) == browseTitle; });
    ASSERT_NE(files, nullptr) << DescribeTopWindows(client.Pid());
    HWND nameEdit = nullptr;
    for (HWND w : rig::Children(files)) {
        const int id = GetDlgCtrlID(w), parent = GetDlgCtrlID(GetParent(w));
        if (!nameEdit && rig::ClassOf(w) == L"Edit" && (id == 0x480 || parent == 0x47C)) nameEdit = w;
    }
    ASSERT_NE(nameEdit, nullptr);
    SendMessageW(nameEdit, WM_SETTEXT, 0, LPARAM(source.c_str()));
    rig::CaptureSettled(files, 3000);  // painted before it is kept
    Shot(files, L"roads_emap_choose_picture");
    Press(files, IDOK);
    ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(files); }, 10000));
    EXPECT_EQ(rig::Text(add, kMapAddPath), source);
    Shot(add, L"roads_emap_add_map");
    Press(add, IDOK);
    ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(add); }, 10000));

    // The map is stored, its picture copied into the program's MAP folder, and shown.
    auto mapPaths = [&] { return Texts(folder, "SELECT * FROM [MapPicMng] ORDER BY MapID", "MapPath"); };
    ASSERT_TRUE(rig::PumpUntil([&] { return mapPaths().size() == 1; }, 10000));
    EXPECT_TRUE(rig::PumpUntil(
        [&] { return Texts(folder, "SELECT * FROM [MapPicMng]", "MapName") == std::vector<std::string>{"Site"}; },
        5000));
    const std::string copy = mapPaths()[0];
    EXPECT_EQ(copy.rfind(Narrow(folder.Dir()) + "MAP\\", 0), 0u) << copy;
    const std::wstring copyPath(copy.begin(), copy.end());
    EXPECT_TRUE(copyPath.size() > folder.Dir().size() &&
                folder.ReadFile(copyPath.substr(folder.Dir().size())) == folder.ReadFile(L"site plan.bmp"))
        << "the copy holds the picture";
    RECT shown = {};
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            shown = PictureIn(view);
            return shown.right - shown.left >= picture.width - 2;
        },
        10000))
        << "the map picture is shown";

    // Pins: two channels of the NVR and one of the V2 NVR, each dropped from the e-map device tree.
    HWND mapDevices = TreeOf(main, kMapDeviceTree);
    ASSERT_NE(mapDevices, nullptr);
    struct Drop {
        const wchar_t* device;
        int channel;  // from 0
        POINT at;     // in the picture
    } drops[] = {{L"Demo NVR", 0, {80, 70}}, {L"Demo NVR", 1, {200, 150}}, {L"Demo NVR V2", 0, {290, 90}}};
    std::vector<std::wstring> labels;
    auto pinRows = [&] { return Texts(folder, "SELECT * FROM [MapHotPointMng] ORDER BY PinID", "PinName"); };
    for (const Drop& d : drops) {
        SCOPED_TRACE(Narrow(d.device) + " " + std::to_string(d.channel));
        HTREEITEM item = nullptr;
        ASSERT_TRUE(rig::PumpUntil(
            [&] {
                HTREEITEM device = DeviceItem(mapDevices, buf, d.device);
                item =
                    device ? HTREEITEM(SendMessageW(mapDevices, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(device))) : nullptr;
                for (int i = 0; item && i < d.channel; ++i)
                    item = HTREEITEM(SendMessageW(mapDevices, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(item)));
                return item != nullptr;
            },
            10000));
        const std::wstring label = std::wstring(d.device) + L" " + ItemText(mapDevices, item, buf);
        // The drop takes its point from the cursor: the cursor is seen there before it is posted.
        POINT at = {shown.left + d.at.x, shown.top + d.at.y};
        ClientToScreen(view, &at);
        const size_t rows = pinRows().size();
        // The client handles the pointer motions still on their way before the cursor is read.
        ASSERT_TRUE(rig::PumpUntil(
            [&] {
                SetCursorPos(at.x, at.y);
                Sync(view);
                POINT p;
                return GetCursorPos(&p) && p.x == at.x && p.y == at.y && WindowFromPoint(at) == view;
            },
            5000));
        PostMessageW(view, kTreeDrop, WPARAM(item), 0);
        HWND pin = nullptr;
        ASSERT_TRUE(rig::PumpUntil([&] { return (pin = PinOf(view, label)) != nullptr; }, 10000)) << Narrow(label);
        ASSERT_TRUE(rig::PumpUntil([&] { return pinRows().size() == rows + 1; }, 5000));
        EXPECT_EQ(pinRows().back(), Narrow(label));
        auto stored = [&] {
            const auto x = Texts(folder, "SELECT * FROM [MapHotPointMng] ORDER BY PinID", "PinX");
            const auto y = Texts(folder, "SELECT * FROM [MapHotPointMng] ORDER BY PinID", "PinY");
            return x.size() == rows + 1 && y.size() == rows + 1 ? POINT{atoi(x.back().c_str()), atoi(y.back().c_str())}
                                                                : POINT{-9999, -9999};
        };
        const POINT target = {shown.left + d.at.x, shown.top + d.at.y};  // in the view
        auto centre = [&] {
            RECT r;
            GetWindowRect(pin, &r);
            POINT c = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            ScreenToClient(view, &c);
            return c;
        };
        auto within = [](POINT a, POINT b, int by) { return std::abs(a.x - b.x) <= by && std::abs(a.y - b.y) <= by; };
        if (within(stored(), d.at, 0)) {
            EXPECT_TRUE(within(centre(), target, 12));
        } else {
            // A late pointer motion moved the cursor before the drop was handled: the pin stands
            // elsewhere and is dragged to its place, as the operator would.
            for (int attempt = 0; attempt < 5 && !within(centre(), target, 2); ++attempt) {
                const POINT from = centre();
                const int dx = target.x - from.x, dy = target.y - from.y;
                // The pin follows every motion while it holds the mouse, a real one too: the
                // pointer waits where the pin's corner is to go, so that both agree.
                RECT r;
                GetWindowRect(pin, &r);
                SetCursorPos(r.left + dx, r.top + dy);
                Sync(view);
                PostMessageW(pin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
                PostMessageW(pin, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(dx, dy));
                PostMessageW(pin, WM_LBUTTONUP, 0, MAKELPARAM(dx, dy));
                Sync(pin);
                Sync(view);
            }
            EXPECT_TRUE(within(centre(), target, 2));
            const POINT c = centre();
            EXPECT_TRUE(rig::PumpUntil(
                [&] {
                    return within(stored(), POINT{c.x - shown.left, c.y - shown.top}, 1);
                },
                5000))
                << stored().x << "," << stored().y << " for " << c.x - shown.left << "," << c.y - shown.top;
        }
        labels.push_back(label);
    }
    ParkPointer(main);
    Shot(main, L"roads_emap_pins");
    const std::string nvrId = Texts(folder, "SELECT * FROM [DeviceInfoMng] WHERE ServerName = 'Demo NVR'", "DevID")[0];
    const std::string v2Id =
        Texts(folder, "SELECT * FROM [DeviceInfoMng] WHERE ServerName = 'Demo NVR V2'", "DevID")[0];
    EXPECT_EQ(Texts(folder, "SELECT * FROM [MapHotPointMng] ORDER BY PinID", "DevID"),
              (std::vector<std::string>{nvrId, nvrId, v2Id}));

    // An alarm of the NVR's first channel: its pin flickers, its video pops up, the event list has it.
    HWND pin = PinOf(view, labels[0]);
    ASSERT_NE(pin, nullptr);
    ASSERT_EQ(AlarmLook(pin), 0) << "calm before the alarm";
    const int starts = Count(folder.CallLog(), "DVR_RealPlay(");
    auto alarm = [&](const char* device, int state) {
        return folder.Control(std::string(R"({"op":"alarm","name":")") + device +
                              R"(","entries":[{"kind":0,"channel":0,"state":)" + std::to_string(state) + "}]}");
    };
    std::string reply = alarm("Demo NVR", 1);
    ASSERT_NE(reply.rfind("!", 0), 0u) << reply;

    EXPECT_TRUE(rig::PumpUntil([&] { return AlarmLook(pin) > 0; }, 10000)) << "the pin flickers";
    HWND popup = nullptr;
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            const auto shownPopups = ShownPopups(client.Pid());
            popup = shownPopups.empty() ? nullptr : shownPopups[0];
            return popup != nullptr;
        },
        15000))
        << "the alarm's video pop-up";
    EXPECT_GT(Count(folder.CallLog(), "DVR_RealPlay("), starts);
    HWND alarms = nullptr;
    for (HWND w : Descendants(main))
        if (!alarms && GetDlgCtrlID(w) == kAlarmList && rig::ClassOf(w) == WC_LISTVIEWW) alarms = w;
    ASSERT_NE(alarms, nullptr);
    const std::wstring alarmText = LanguageString(kEnglish, 834) + L" " + LanguageString(kEnglish, 324);
    auto alarmRows = [&](const std::wstring& device, const std::wstring& text) {
        int n = 0;
        for (const auto& row : ListRows(alarms, buf))
            n += std::count(row.begin(), row.end(), device) && std::count(row.begin(), row.end(), text);
        return n;
    };
    EXPECT_TRUE(rig::PumpUntil([&] { return alarmRows(L"Demo NVR", alarmText) == 1; }, 10000));
    ParkPointer(main);
    Shot(main, L"roads_emap_alarm");
    if (popup) Shot(popup, L"roads_emap_alarm_popup");

    // Its end: the pop-up goes, the pin looks as before.
    reply = alarm("Demo NVR", 0);
    ASSERT_NE(reply.rfind("!", 0), 0u) << reply;
    EXPECT_TRUE(rig::PumpUntil([&] { return ShownPopups(client.Pid()).empty(); }, 15000));
    EXPECT_TRUE(rig::PumpUntil([&] { return AlarmLook(pin) == 0; }, 10000)) << "the pin is calm again";

    // The NVR deleted from the device tree: its pins go from the view and the database, the
    // V2 NVR's stays.
    Press(pages, kPreviewPageButton);
    ASSERT_TRUE(rig::PumpUntil([&] { return IsWindowVisible(tree) != FALSE; }, 15000));
    // A logged-in device cannot be deleted: logged out first.
    ASSERT_TRUE(road.LogOut(L"Demo NVR"));
    before = TopWindows(client.Pid());
    HWND box = nullptr;
    ASSERT_TRUE(road.ChooseFromMenu(road.Item(L"Demo NVR"), kMenuDelete, [&] {
        for (HWND w : TopWindows(client.Pid()))
            if (!before.count(w) && GetDlgItem(w, IDOK)) return (box = w) != nullptr;
        return false;
    }));
    Press(box, IDOK);
    ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(box); }, 10000));
    EXPECT_TRUE(rig::PumpUntil(
        [&] { return Texts(folder, "SELECT * FROM [DeviceInfoMng] WHERE ServerName = 'Demo NVR'", "DevID").empty(); },
        10000));
    EXPECT_EQ(Texts(folder, "SELECT * FROM [MapHotPointMng] ORDER BY PinID", "DevID"), std::vector<std::string>{v2Id});
    for (HWND w : Descendants(main))
        if (rig::ClassOf(w) == WC_TREEVIEWW) {
            EXPECT_EQ(DeviceItem(w, buf, L"Demo NVR"), nullptr) << GetDlgCtrlID(w);
        }
    Press(pages, kMapPageButton);
    ASSERT_TRUE(rig::PumpUntil([&] { return IsWindowVisible(view) != FALSE; }, 15000));
    EXPECT_EQ(PinOf(view, labels[0]), nullptr);
    EXPECT_EQ(PinOf(view, labels[1]), nullptr);
    HWND kept = PinOf(view, labels[2]);
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(Pins(view).size(), 1u);
    ParkPointer(main);
    Shot(main, L"roads_emap_device_deleted");

    // The pins left still react: the flicker thread and the pop-up go over the pins as they stand now.
    if (kept) {
        EXPECT_EQ(AlarmLook(kept), 0);
        reply = alarm("Demo NVR V2", 1);
        ASSERT_NE(reply.rfind("!", 0), 0u) << reply;
        EXPECT_TRUE(rig::PumpUntil([&] { return AlarmLook(kept) > 0; }, 10000));
        EXPECT_TRUE(rig::PumpUntil([&] { return !ShownPopups(client.Pid()).empty(); }, 15000));
        ParkPointer(main);
        Shot(main, L"roads_emap_alarm_after_deletion");
        reply = alarm("Demo NVR V2", 0);
        ASSERT_NE(reply.rfind("!", 0), 0u) << reply;
        EXPECT_TRUE(rig::PumpUntil([&] { return ShownPopups(client.Pid()).empty(); }, 15000));
    }
    EXPECT_EQ(folder.Control(R"({"op":"alarm","name":"Demo NVR","entries":[{"kind":0,"channel":0}]})").rfind("!", 0),
              0u)
        << "the deleted device is logged out";

    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(client.WaitExit(), 0u);
    EXPECT_EQ(Count(folder.CallLog(), "warning: world control"), 0);
}

}  // namespace
