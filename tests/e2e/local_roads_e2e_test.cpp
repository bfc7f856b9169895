// Vistrel.exe as a whole on the operator's local road: the local settings (storage, client
// users, a poll group) changed and read back from the database and the settings file, again
// after a restart; the lock with a cancelled, a wrong and the right password; the exit prompt.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <set>
#include <string>
#include <vector>

#include "db.h"
#include "e2e_helpers.h"
#include "program_folder.h"
#include "vistrel/disk_guard.h"
#include "winrig.h"

namespace {

using namespace e2e;

const int kSetupButton = 1002, kLockButton = 1003;
// The local settings frame: its page buttons and page area.
const int kPageArea = 1052, kParamPageButton = 1322, kUserPageButton = 1056, kGroupPageButton = 1053;
// Storage page.
const int kSavePath = 1251, kBrowse = 1056, kReserve = 1253, kRecSize = 1252, kAlarmCombo = 1992, kLogPath = 2139,
          kSave = 1055;
// Users page.
const int kUserList = 1323, kAddUser = 1324, kDeleteUser = 1325, kModifyUser = 1326;
// Poll-group page, its group dialog.
const int kEditorDeviceTree = 1307, kEditorGroupTree = 1308, kGroupName = 1305, kGroupDwell = 1311;
const int kMessageText = 1942, kLoginErrorText = 1993;
const UINT kTreeDrop = 0x670;  // the drop of a device tree item: wParam the item; the cursor marks the point

// One DVR of four channels, its admin's password the one the client stores for new devices.
const char kWorld[] =
    R"({"devices": [{"name": "Demo DVR", "type": 0, "address": "192.0.2.10", "port": 8000, "channels": 4,)"
    R"( "alarm_in": 4, "alarm_out": 1, "users": [{"name": "admin", "password": "57395184"}]}]})";

bool SeedDevice(const ProgramFolder& folder) {
    auto conn = folder.OpenDatabase();
    return conn && conn->Execute("INSERT INTO [DeviceInfoMng] (UserName, ServerName, DevIP, DevPort, LoginName, "
                                 "LoginPsw, AreaID, AutoLogin, DevType, ConnectType, P2pID, TutkID, P2PGroupID) "
                                 "VALUES ('admin', 'Demo DVR', '192.0.2.10', '8000', 'admin', '57395184', 1, '1', "
                                 "'0', '0', '', '', -1)",
                                 {});
}

std::wstring Lang(int index) { return LanguageString(kEnglish, index); }

// The value of the first element of that name in the settings file ("?" when missing).
std::string SettingsValue(const ProgramFolder& folder, const std::string& element) {
    const std::string xml = folder.ReadFile(L"Vistrel.xml");
    const size_t open = xml.find("<" + element + ">");
    if (open == std::string::npos) return "?";
    const size_t from = open + element.size() + 2, to = xml.find("</" + element + ">", from);
    return to == std::string::npos ? "?" : xml.substr(from, to - from);
}

// How many tree views of the client outside `except` hold an item whose text starts with the text.
int TreesOutsideHolding(HWND main, HWND except, const RemoteBuffer& buf, const std::wstring& text) {
    int n = 0;
    for (HWND w : Descendants(main)) {
        if (rig::ClassOf(w) != WC_TREEVIEWW || (except && (w == except || IsChild(except, w)))) continue;
        for (const auto& item : TreeItems(w, buf))
            if (item.second.rfind(text, 0) == 0) {
                ++n;
                break;
            }
    }
    return n;
}

HTREEITEM ItemStartingWith(HWND tree, const RemoteBuffer& buf, const std::wstring& text) {
    for (const auto& [item, label] : TreeItems(tree, buf))
        if (label.rfind(text, 0) == 0) return item;
    return nullptr;
}

HTREEITEM FirstChild(HWND tree, HTREEITEM item) {
    return HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item)));
}

POINT ItemCentre(HWND tree, HTREEITEM item, const RemoteBuffer& buf) {
    RECT r = {};
    buf.Put(0, &item, sizeof item);  // the item goes in the rectangle's first bytes
    SendMessageW(tree, TVM_GETITEMRECT, TRUE, LPARAM(buf.At(0)));
    buf.Get(0, &r, sizeof r);
    POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tree, &at);
    return at;
}

// A message box of the client (the skinned one, or the login dialogs' note) that opened after
// `before`: its text, answered with the button.
std::wstring AnswerBox(DWORD pid, const std::set<HWND>& before, int button = IDOK) {
    // A wrong password's box comes after its key derivation, long on a busy machine.
    HWND box = WaitNewTop(
        pid, before,
        [](HWND w) { return GetDlgItem(w, kMessageText) != nullptr || GetDlgItem(w, kLoginErrorText) != nullptr; },
        60000);
    if (!box) return L"(no box)";
    const std::wstring text = GetDlgItem(box, kMessageText) ? rig::Text(box, kMessageText) : rig::Text(box, kLoginErrorText);
    Press(box, button);
    rig::PumpUntil([&] { return !IsWindow(box); }, 10000);
    return text;
}

// The running client after its login: the main window, the tool bar and the device tree
// once the device's channels show in it.
struct Session {
    HWND main = nullptr, bar = nullptr, tree = nullptr;
};

void LoggedIn(const Client& client, HWND main, const RemoteBuffer& buf, Session* s) {
    s->main = main;
    s->bar = PageButtons(main);
    ASSERT_NE(s->bar, nullptr);
    // The device tree (the lock button has its id too).
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            for (HWND w : Descendants(main))
                if (!s->tree && GetDlgCtrlID(w) == kDeviceTree && IsWindowVisible(w) && rig::ClassOf(w) == WC_TREEVIEWW)
                    s->tree = w;
            return s->tree != nullptr;
        },
        15000));
    // The channels' items come with the device's login.
    ASSERT_TRUE(rig::PumpUntil(
        [&] {
            HTREEITEM dvr = ItemStartingWith(s->tree, buf, L"Demo DVR");
            return dvr && FirstChild(s->tree, dvr);
        },
        30000))
        << DescribeTopWindows(client.Pid());
}

// The local settings frame, opened from the tool bar's button.
HWND OpenLocalSettings(const Client& client, const Session& s) {
    const std::set<HWND> before = TopWindows(client.Pid());
    HWND frame = nullptr;
    ClickUntil(GetDlgItem(s.bar, kSetupButton), [&] {
        for (HWND w : TopWindows(client.Pid()))
            if (!before.count(w) && GetDlgItem(w, kPageArea)) return (frame = w) != nullptr;
        return false;
    });
    return frame;
}

// The page of the frame that holds the control, once its button showed it.
HWND ShowPage(HWND frame, int button, int control) {
    HWND page = nullptr;
    for (int attempt = 0; attempt < 3 && !page; ++attempt) {
        ClickButton(GetDlgItem(frame, button));
        rig::PumpUntil(
            [&] {
                HWND c = nullptr;
                for (HWND w : rig::Children(frame))
                    if (GetDlgCtrlID(w) == control && GetParent(w) != frame && IsWindowVisible(w)) c = w;
                return c && (page = GetParent(c)) != nullptr;
            },
            5000);
    }
    return page;
}

bool CloseFrame(HWND frame) {
    PostMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    return rig::PumpUntil([&] { return !IsWindow(frame); }, 10000);
}

// A row of the users page's list clicked with the mouse, until Modify follows the selection.
// (Seen from this process the frame's page-area group box lies over the pages: a check of
// the window under the pointer would name it.)
bool SelectUserRow(HWND page, int row, const RemoteBuffer& buf) {
    HWND list = GetDlgItem(page, kUserList);
    for (int attempt = 0; attempt < 3; ++attempt) {
        RECT r = {};
        r.left = LVIR_BOUNDS;
        buf.Put(0, &r, sizeof r);
        SendMessageW(list, LVM_GETITEMRECT, WPARAM(row), LPARAM(buf.At(0)));
        buf.Get(0, &r, sizeof r);
        POINT at = {r.left + 30, (r.top + r.bottom) / 2};
        ClientToScreen(list, &at);
        ClickAt(at);
        if (rig::PumpUntil(
                [&] {
                    return SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED) == row &&
                           IsWindowEnabled(GetDlgItem(page, kModifyUser));
                },
                5000))
            return true;
    }
    return false;
}

std::vector<std::wstring> ListColumn(HWND list, int column, const RemoteBuffer& buf) {
    std::vector<std::wstring> out;
    const int n = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) out.push_back(ListText(list, i, column, buf));
    return out;
}

// The registration dialog the users page opens (the one with the confirmation edit).
HWND WaitRegist(DWORD pid, const std::set<HWND>& before) {
    return WaitNewTop(pid, before, [](HWND w) { return GetDlgItem(w, kConfirmEdit) != nullptr; });
}

std::vector<std::string> Users(const ProgramFolder& folder) {
    return Texts(folder, "SELECT * FROM [UserMng] ORDER BY UserID", "UserName");
}
std::string StoredPassword(const ProgramFolder& folder, const std::string& user) {
    const auto p = Texts(folder, "SELECT * FROM [UserMng] WHERE UserName = '" + user + "'", "UserPsw");
    return p.size() == 1 ? p[0] : "(" + std::to_string(p.size()) + " rows)";
}

// The login dialog of the start, user chosen by its entry, the password typed; the main window.
HWND LoginAs(const Client& client, int userEntry, const wchar_t* password) {
    HWND dlg = WaitDialogWithChild(client.Pid(), kUserCombo);
    if (!dlg) return nullptr;
    SendMessageW(GetDlgItem(dlg, kUserCombo), CB_SETCURSEL, WPARAM(userEntry), 0);
    SetText(dlg, kPasswordEdit, password);
    Press(dlg, IDOK);
    return WaitTitledWindow(client.Pid(), Lang(0), 60000);
}

TEST(VistrelRoads, LocalSettingsLockAndExitPrompt) {
    ProgramFolder folder(L"roads_settings");
    ASSERT_TRUE(folder.SetWorld(kWorld));
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    ASSERT_TRUE(SeedDevice(folder));
    // The folder the storage page is given: made beforehand, as the folder browser shows only
    // folders that exist.
    const std::wstring store = folder.Dir() + L"Road store";
    ASSERT_TRUE(CreateDirectoryW(store.c_str(), nullptr));

    {
        Client client(folder);
        ASSERT_TRUE(client.Started());
        HWND main = client.Login(L"Pass1");
        ASSERT_NE(main, nullptr);
        RemoteBuffer buf(client.Pid(), 4096);
        ASSERT_TRUE(buf.Ok());
        Session s;
        ASSERT_NO_FATAL_FAILURE(LoggedIn(client, main, buf, &s));
        const DWORD pid = client.Pid();

        HWND frame = OpenLocalSettings(client, s);
        ASSERT_NE(frame, nullptr) << DescribeTopWindows(pid);
        EXPECT_EQ(rig::Text(frame), Lang(599));

        // ---- storage: a refused size, then a folder chosen in the browser and saved ----
        HWND param = ShowPage(frame, kParamPageButton, kReserve);
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(rig::Text(param, kReserve), L"256");
        EXPECT_EQ(rig::Text(param, kRecSize), L"30");
        const std::string before = folder.ReadFile(L"Vistrel.xml");
        SetText(param, kRecSize, L"0");
        std::set<HWND> tops = TopWindows(pid);
        Press(param, kSave);
        EXPECT_EQ(AnswerBox(pid, tops), Lang(1002));
        EXPECT_EQ(folder.ReadFile(L"Vistrel.xml"), before);

        tops = TopWindows(pid);
        Press(param, kBrowse);
        HWND browser = WaitNewTop(pid, tops, [](HWND w) {
            for (HWND c : rig::Children(w))
                if (rig::ClassOf(c) == WC_TREEVIEWW) return true;
            return false;
        });
        ASSERT_NE(browser, nullptr) << DescribeTopWindows(pid);
        HWND folders = nullptr;
        for (HWND c : rig::Children(browser))
            if (rig::ClassOf(c) == WC_TREEVIEWW) folders = c;
        // The folder chosen in the browser's tree, as its own message chooses it.
        const size_t bytes = (store.size() + 1) * sizeof(wchar_t);
        buf.Put(1024, store.c_str(), bytes);
        std::wstring chosen;
        ASSERT_TRUE(rig::PumpUntil(
            [&] {
                SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, LPARAM(buf.At(1024)));
                HTREEITEM sel = HTREEITEM(SendMessageW(folders, TVM_GETNEXTITEM, TVGN_CARET, 0));
                chosen = sel ? ItemText(folders, sel, buf) : L"(none)";
                return chosen == L"Road store";
            },
            10000))
            << Narrow(chosen) << " chosen of " << SendMessageW(folders, TVM_GETCOUNT, 0, 0) << " items";
        rig::CaptureSettled(browser, 3000);
        Shot(browser, L"roads_settings_storage_browse");
        Press(browser, IDOK);
        ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(browser); }, 10000));
        EXPECT_TRUE(rig::PumpUntil([&] { return rig::Text(param, kSavePath) == store; }, 5000))
            << Narrow(rig::Text(param, kSavePath));
        // A reserve below what recordings write between two looks at the free space, or above
        // the size of the chosen folder's disk, is refused with those bounds; nothing is stored.
        ULARGE_INTEGER available, total, totalFree;
        ASSERT_TRUE(GetDiskFreeSpaceExW((store + L"\\").c_str(), &available, &total, &totalFree));
        const std::wstring diskMB = std::to_wstring(total.QuadPart >> 20);
        std::wstring bounds = Lang(1061);
        for (const std::wstring& part : {std::to_wstring(vistrel::kLeastReserveMB), diskMB})
            bounds.replace(bounds.find(L"%d"), 2, part);
        SetText(param, kRecSize, L"64");
        for (const std::wstring& reserve : {std::wstring(L"0"), std::to_wstring((total.QuadPart >> 20) + 1)}) {
            SetText(param, kReserve, reserve.c_str());
            tops = TopWindows(pid);
            Press(param, kSave);
            EXPECT_EQ(AnswerBox(pid, tops), bounds) << Narrow(reserve);
            EXPECT_EQ(folder.ReadFile(L"Vistrel.xml"), before);
        }
        SetText(param, kReserve, L"300 MB");
        SetText(param, kRecSize, L"64");
        SendMessageW(GetDlgItem(param, kAlarmCombo), CB_SETCURSEL, 0, 0);
        Shot(frame, L"roads_settings_storage");
        tops = TopWindows(pid);
        Press(param, kSave);
        EXPECT_EQ(AnswerBox(pid, tops), Lang(611));
        EXPECT_EQ(SettingsValue(folder, "SaveFilePath"), Narrow(store));
        EXPECT_EQ(SettingsValue(folder, "ReserveSize"), "300");
        EXPECT_EQ(SettingsValue(folder, "RecFileSize"), "64");
        EXPECT_EQ(SettingsValue(folder, "DefaultAlarmEnable"), "0");
        EXPECT_EQ(rig::Text(param, kLogPath), store + L"\\AlarmLog");

        // ---- users: two added (one refused first), a password changed, one deleted ----
        HWND users = ShowPage(frame, kUserPageButton, kAddUser);
        ASSERT_NE(users, nullptr);
        HWND list = GetDlgItem(users, kUserList);
        EXPECT_EQ(ListColumn(list, 1, buf), std::vector<std::wstring>{L"admin"});
        for (const wchar_t* name : {L"operator", L"guest"}) {
            tops = TopWindows(pid);
            Press(users, kAddUser);
            HWND reg = WaitRegist(pid, tops);
            ASSERT_NE(reg, nullptr);
            EXPECT_EQ(rig::Text(reg), Lang(106));
            SetText(reg, kUserEdit, name);
            SetText(reg, kPasswordEdit, L"Op2x");
            if (std::wstring(name) == L"operator") {
                // A confirmation that differs is refused; the dialog stays with what was typed.
                SetText(reg, kConfirmEdit, L"Op2y");
                tops = TopWindows(pid);
                Press(reg, IDOK);
                EXPECT_EQ(AnswerBox(pid, tops), Lang(336));
                EXPECT_TRUE(IsWindow(reg));
                EXPECT_EQ(rig::Text(reg, kUserEdit), name);
                Shot(reg, L"roads_settings_user_add");
            }
            SetText(reg, kConfirmEdit, L"Op2x");
            Press(reg, IDOK);
            ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(reg); }, 10000));
        }
        EXPECT_EQ(ListColumn(list, 1, buf), (std::vector<std::wstring>{L"admin", L"operator", L"guest"}));
        EXPECT_EQ(ListColumn(list, 2, buf), std::vector<std::wstring>(3, L"******"));
        EXPECT_EQ(Users(folder), (std::vector<std::string>{"admin", "operator", "guest"}));
        const std::string firstHash = StoredPassword(folder, "operator");
        EXPECT_NE(firstHash.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
                  std::string::npos)
            << "stored as a hash, not the password: " << firstHash;

        // Modify: the operator's password.
        ASSERT_TRUE(SelectUserRow(users, 1, buf));
        tops = TopWindows(pid);
        Press(users, kModifyUser);
        HWND change = WaitRegist(pid, tops);
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(rig::Text(change, kUserEdit), L"operator");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(change, kUserEdit)));
        SetText(change, kPasswordEdit, L"New3y");
        SetText(change, kConfirmEdit, L"New3y");
        Press(change, IDOK);
        ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(change); }, 10000));
        EXPECT_NE(StoredPassword(folder, "operator"), firstHash);

        // Delete: the logged-in user is refused; the guest goes after the question.
        ASSERT_TRUE(SelectUserRow(users, 0, buf));
        tops = TopWindows(pid);
        Press(users, kDeleteUser);
        EXPECT_EQ(AnswerBox(pid, tops), Lang(619));
        ASSERT_TRUE(SelectUserRow(users, 2, buf));
        tops = TopWindows(pid);
        Press(users, kDeleteUser);
        EXPECT_EQ(AnswerBox(pid, tops, IDCANCEL), Lang(618) + L" guest?");
        EXPECT_EQ(Users(folder).size(), 3u) << "cancelled";
        tops = TopWindows(pid);
        Press(users, kDeleteUser);
        EXPECT_EQ(AnswerBox(pid, tops), Lang(618) + L" guest?");
        EXPECT_TRUE(rig::PumpUntil([&] { return Users(folder) == std::vector<std::string>{"admin", "operator"}; },
                                   5000));
        EXPECT_EQ(ListColumn(list, 1, buf), (std::vector<std::wstring>{L"admin", L"operator"}));
        Shot(frame, L"roads_settings_users");

        // ---- a poll group: added on the group tree's root, a channel dropped onto it ----
        HWND groups = ShowPage(frame, kGroupPageButton, kEditorGroupTree);
        ASSERT_NE(groups, nullptr);
        HWND groupTree = GetDlgItem(groups, kEditorGroupTree), deviceCopy = GetDlgItem(groups, kEditorDeviceTree);
        HTREEITEM root = HTREEITEM(SendMessageW(groupTree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        ASSERT_NE(root, nullptr);
        tops = TopWindows(pid);
        HWND add = nullptr;
        ASSERT_TRUE(ChooseFromItemMenu(pid, groupTree, buf, root, 0, [&] {
            return (add = WaitNewTop(
                        pid, tops, [](HWND w) { return GetDlgItem(w, kGroupName) != nullptr; }, 500)) != nullptr;
        }));
        SetText(add, kGroupName, L"Road group");
        SendMessageW(GetDlgItem(add, kGroupDwell), CB_SETCURSEL, 1, 0);  // 10 s
        Press(add, IDOK);
        ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(add); }, 10000));
        EXPECT_EQ(Texts(folder, "SELECT * FROM [GroupPollDirMng]", "GroupDirName"),
                  std::vector<std::string>{"Road group"});
        EXPECT_EQ(Texts(folder, "SELECT * FROM [GroupPollDirMng]", "DelayTime"), std::vector<std::string>{"10"});
        EXPECT_EQ(Texts(folder, "SELECT * FROM [GroupPollDirMng]", "UserName"), std::vector<std::string>{"admin"});
        HTREEITEM group = ItemStartingWith(groupTree, buf, L"Road group");
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(ItemText(groupTree, group, buf), L"Road group_10s");
        EXPECT_EQ(TreesOutsideHolding(main, frame, buf, L"Road group"), 1) << "the preview's poll-group tree";

        HTREEITEM dvr = ItemStartingWith(deviceCopy, buf, L"Demo DVR");
        ASSERT_NE(dvr, nullptr);
        HTREEITEM channel = FirstChild(deviceCopy, dvr);
        ASSERT_NE(channel, nullptr);
        const std::wstring channelName = ItemText(deviceCopy, channel, buf);
        // The drop: the pointer on the group, then the device tree's drop message. A late
        // pointer motion can move it before the drop is handled: the editor then refuses the
        // drop (no group under it) or nothing happens, and the drop is made again.
        bool dropped = false;
        std::wstring refusals;
        for (int attempt = 0; attempt < 3 && !dropped; ++attempt) {
            const POINT on = ItemCentre(groupTree, group, buf);
            SetCursorPos(on.x, on.y);
            ASSERT_TRUE(rig::PumpUntil(
                [&] {
                    POINT p;
                    return GetCursorPos(&p) && p.x == on.x && p.y == on.y;
                },
                5000));
            tops = TopWindows(pid);
            PostMessageW(groups, kTreeDrop, WPARAM(channel), 0);
            HWND refusal = nullptr;
            rig::PumpUntil(
                [&] {
                    refusal = WaitNewTop(pid, tops, [](HWND w) { return GetDlgItem(w, kMessageText) != nullptr; }, 0);
                    return FirstChild(groupTree, group) != nullptr || refusal;
                },
                10000);
            if (refusal) refusals += AnswerBox(pid, tops) + L"; ";
            dropped = FirstChild(groupTree, group) != nullptr;
        }
        ASSERT_TRUE(dropped) << Narrow(channelName) << " refused: " << Narrow(refusals);
        const std::wstring entry = L"Demo DVR_" + channelName;
        EXPECT_EQ(ItemText(groupTree, FirstChild(groupTree, group), buf), entry);
        EXPECT_EQ(Texts(folder, "SELECT * FROM [GroupPollChnMng]", "ChannelName"),
                  std::vector<std::string>{Narrow(entry)});
        EXPECT_EQ(TreesOutsideHolding(main, frame, buf, entry), 1) << "the preview's poll-group tree";
        ParkPointer(frame);
        Shot(frame, L"roads_settings_poll_group");
        ASSERT_TRUE(CloseFrame(frame));
        ParkPointer(main);
        rig::CaptureSettled(main, 5000);
        Shot(main, L"roads_settings_frame_closed");

        // ---- lock: only the lock button answers; a cancelled and a wrong password keep it ----
        HWND lock = GetDlgItem(s.bar, kLockButton), setup = GetDlgItem(s.bar, kSetupButton);
        const int others[] = {3, 4, 1000, 1001, 1002, 1509, 1510, 1511};
        auto allEnabled = [&](bool enabled) {
            for (int id : others)
                if ((IsWindowEnabled(GetDlgItem(s.bar, id)) != FALSE) != enabled) return false;
            return true;
        };
        ASSERT_TRUE(ClickUntil(lock, [&] { return !IsWindowEnabled(setup); }));
        EXPECT_TRUE(rig::PumpUntil([&] { return allEnabled(false); }, 15000));
        EXPECT_TRUE(IsWindowEnabled(lock));
        bool pageDisabled = false;
        for (HWND w = s.tree; w && w != main; w = GetParent(w)) pageDisabled |= !IsWindowEnabled(w);
        EXPECT_TRUE(pageDisabled) << "the device tree's page takes no input";
        ParkPointer(main);
        rig::CaptureSettled(main, 5000);
        Shot(main, L"roads_settings_locked");
        // A click on the settings button does nothing: the lock button's click after it is
        // handled, which a modal settings frame would have prevented.
        ClickButton(setup);
        const std::wstring unlockTitle = Lang(99);
        auto unlockPrompt = [&] {
            HWND d = WaitDialogWithChild(pid, kUserCombo, 0);
            return d && rig::Text(d) == unlockTitle ? d : nullptr;
        };
        HWND prompt = nullptr;
        ASSERT_TRUE(ClickUntil(lock, [&] { return (prompt = unlockPrompt()) != nullptr; }));
        for (HWND w : TopWindows(pid)) EXPECT_EQ(GetDlgItem(w, kPageArea), nullptr) << "no settings frame";
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(prompt, kUserCombo)));
        Press(prompt, IDCANCEL);
        ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(prompt); }, 10000));
        EXPECT_FALSE(IsWindowEnabled(setup)) << "cancelled: still locked";

        ASSERT_TRUE(ClickUntil(lock, [&] { return (prompt = unlockPrompt()) != nullptr; }));
        SetText(prompt, kPasswordEdit, L"Pass2");
        tops = TopWindows(pid);
        Press(prompt, IDOK);
        EXPECT_EQ(AnswerBox(pid, tops), Lang(340));
        EXPECT_TRUE(IsWindow(prompt));
        EXPECT_FALSE(IsWindowEnabled(setup)) << "a wrong password: still locked";
        Shot(prompt, L"roads_settings_unlock");
        SetText(prompt, kPasswordEdit, L"Pass1");
        Press(prompt, IDOK);
        // The password's key derivation takes long on a busy machine, as at the login.
        ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(prompt); }, 60000));
        EXPECT_TRUE(rig::PumpUntil([&] { return allEnabled(true); }, 15000));
        for (HWND w = s.tree; w && w != main; w = GetParent(w)) EXPECT_TRUE(IsWindowEnabled(w));

        // ---- the exit prompt: a wrong password and Cancel keep the client running ----
        std::wstring title;
        tops = TopWindows(pid);
        HWND exitPrompt = client.AnswerExitPrompt(main, L"Pass2", IDOK, &title);
        ASSERT_NE(exitPrompt, nullptr);
        EXPECT_EQ(title, Lang(98));
        tops.insert(exitPrompt);
        EXPECT_EQ(AnswerBox(pid, tops), Lang(340));
        EXPECT_TRUE(IsWindow(exitPrompt));
        Shot(exitPrompt, L"roads_settings_exit_prompt");
        Press(exitPrompt, IDCANCEL);
        ASSERT_TRUE(rig::PumpUntil([&] { return !IsWindow(exitPrompt); }, 10000));
        Sync(main);
        EXPECT_EQ(client.WaitExit(0), ~0u);
        EXPECT_TRUE(IsWindowEnabled(main));
        ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
        EXPECT_EQ(client.WaitExit(), 0u);
    }
    EXPECT_EQ(Texts(folder, "PRAGMA integrity_check", "integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(Users(folder), (std::vector<std::string>{"admin", "operator"}));

    // ---- after a restart everything holds ----
    {
        Client client(folder);
        ASSERT_TRUE(client.Started());
        HWND main = client.Login(L"Pass1");
        ASSERT_NE(main, nullptr);
        RemoteBuffer buf(client.Pid(), 4096);
        Session s;
        ASSERT_NO_FATAL_FAILURE(LoggedIn(client, main, buf, &s));
        // The device's login is logged below the saved folder.
        EXPECT_TRUE(rig::PumpUntil([&] { return !FilesBelow(store + L"\\OperatingLog\\").empty(); }, 10000));
        HWND frame = OpenLocalSettings(client, s);
        ASSERT_NE(frame, nullptr);
        HWND param = ShowPage(frame, kParamPageButton, kReserve);
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(rig::Text(param, kSavePath), store);
        EXPECT_EQ(rig::Text(param, kReserve), L"300");
        EXPECT_EQ(rig::Text(param, kRecSize), L"64");
        EXPECT_EQ(SendMessageW(GetDlgItem(param, kAlarmCombo), CB_GETCURSEL, 0, 0), 0);
        HWND users = ShowPage(frame, kUserPageButton, kAddUser);
        ASSERT_NE(users, nullptr);
        EXPECT_EQ(ListColumn(GetDlgItem(users, kUserList), 1, buf), (std::vector<std::wstring>{L"admin", L"operator"}));
        HWND groups = ShowPage(frame, kGroupPageButton, kEditorGroupTree);
        ASSERT_NE(groups, nullptr);
        HWND groupTree = GetDlgItem(groups, kEditorGroupTree);
        HTREEITEM group = ItemStartingWith(groupTree, buf, L"Road group");
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(ItemText(groupTree, group, buf), L"Road group_10s");
        ASSERT_NE(FirstChild(groupTree, group), nullptr);
        EXPECT_EQ(ItemText(groupTree, FirstChild(groupTree, group), buf).rfind(L"Demo DVR_", 0), 0u);
        ParkPointer(frame);
        Shot(frame, L"roads_settings_restarted");
        ASSERT_TRUE(CloseFrame(frame));
        EXPECT_EQ(TreesOutsideHolding(main, nullptr, buf, L"Road group"), 1);
        ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
        EXPECT_EQ(client.WaitExit(), 0u);
    }

    // ---- the operator logs in with the changed password only ----
    {
        Client client(folder);
        ASSERT_TRUE(client.Started());
        HWND login = WaitDialogWithChild(client.Pid(), kUserCombo);
        ASSERT_NE(login, nullptr);
        HWND combo = GetDlgItem(login, kUserCombo);
        ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
        SendMessageW(combo, CB_SETCURSEL, 1, 0);
        SetText(login, kPasswordEdit, L"Op2x");
        std::set<HWND> tops = TopWindows(client.Pid());
        Press(login, IDOK);
        EXPECT_EQ(AnswerBox(client.Pid(), tops), Lang(340)) << "the old password";
        HWND main = LoginAs(client, 1, L"New3y");
        ASSERT_NE(main, nullptr) << DescribeTopWindows(client.Pid());
        std::wstring title;
        ASSERT_TRUE(client.AnswerExitPrompt(main, L"New3y", IDOK, &title));
        EXPECT_EQ(title, Lang(98));
        EXPECT_EQ(client.WaitExit(), 0u);
    }
    EXPECT_EQ(Texts(folder, "PRAGMA integrity_check", "integrity_check"), std::vector<std::string>{"ok"});
}

}  // namespace
