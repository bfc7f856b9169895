// Vistrel.exe as a whole, in a temporary program folder against the device library
// stand-in's demo world: first start with registration, second instance, language
// choice at login, the exit prompt, and live preview of the demo devices.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <set>

#include "db.h"
#include "e2e_helpers.h"
#include "program_folder.h"
#include "winrig.h"

namespace {

using namespace e2e;

const int kToolBarRestore = 1510, kToolBarPreview = 3;
const int kBarHeight = 110;  // the tool bar strip above the pages

// A button of the main window's tool bar.
HWND ToolBarButton(HWND main, int id) {
    HWND restore = rig::FindChild(main, kToolBarRestore);
    if (!restore) return nullptr;
    return id == kToolBarRestore ? restore : GetDlgItem(GetParent(restore), id);
}

// The main window on screen, not a blank page area: the tool bar's version text at its
// right; below the bar the live-preview page, its left column the device tree under its
// tab, the rest the wall, whose dark ground carries the frames of its
// windows and nothing else (no lines left over from an earlier size). Empty when all
// of it shows; else what is missing.
std::string PageMissing(const rig::Image& shot) {
    if (shot.width < 600 || shot.height < kBarHeight + 300) return "no window to look at";
    std::string missing;
    int white = 0;
    for (int y = 4; y < 22; ++y)
        for (int x = shot.width - 232; x < shot.width - 120; ++x) white += shot.At(x, y) == 0xFFFFFF;
    if (white < 10) missing += "version text; ";

    const int top = kBarHeight + 4, bottom = shot.height - 4;
    // Left column: under the list tabs the device tree on the trees' ground with the
    // dark text of its root item in its first row; the panel tabs in the bottom 242 pixels.
    const unsigned treeGround = 0xA39279;
    auto darkText = [&](int y0) {
        int n = 0;
        for (int y = y0; y < y0 + 18; ++y)
            for (int x = 20; x < 120; ++x) {
                const unsigned c = shot.At(x, y);
                n += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 200;
            }
        return n;
    };
    const int treeTop = kBarHeight + 67, treeBottom = shot.height - 242 - 15;
    if (shot.At(20, treeTop + (treeBottom - treeTop) / 2) != treeGround || darkText(treeTop) < 10)
        missing += "device tree pane; ";

    // The wall, row by row down its upper part: mostly ground, and the frames' lines at
    // the same places on each row that no horizontal frame line crosses.
    const unsigned wallGround = 0x000000;  // the windows' video areas and the gaps between them
    const unsigned selection = 0xAB6C54;   // the selected window's frame, in the gaps of one row only
    const int left = 250, right = shot.width - 4;
    std::vector<int> firstLines;
    bool ground = false, stray = false;
    for (int y = top; y < top + (bottom - top) * 2 / 3; y += 4) {
        std::vector<int> lines;
        int run = 0, longest = 0;
        for (int x = left; x < right; ++x) {
            const unsigned c = shot.At(x, y);
            if (c != wallGround && c != selection) {
                lines.push_back(x);
                longest = std::max(longest, ++run);
            } else {
                run = 0;
            }
        }
        if (longest > 60) continue;  // a frame's top or bottom, a title bar, or below the wall
        ground = true;
        if (lines.empty()) continue;  // between two rows of windows
        if (firstLines.empty())
            firstLines = lines;
        else if (lines != firstLines)
            stray = true;
    }
    if (!ground)
        missing += "wall ground; ";
    else if (firstLines.empty())
        missing += "wall window frames; ";
    if (stray) missing += "wall without stray lines; ";
    return missing;
}

// Waits until the screen shows the whole page (the splash gone, every pane painted), then
// saves the screenshot. Empty when it showed in time; else what was still missing.
std::string WaitPageShown(HWND main, const wchar_t* name, DWORD timeoutMs = 15000) {
    std::string missing;
    rig::PumpUntil(
        [&] {
            missing = PageMissing(rig::Capture(main, true));
            return missing.empty();
        },
        timeoutMs);
    Shot(main, name);
    return missing;
}

TEST(VistrelExe, FirstStartRegistersTheFirstUserAndExitAsksForThePassword) {
    ProgramFolder folder(L"first");
    Client client(folder);
    ASSERT_TRUE(client.Started());
    ASSERT_TRUE(client.Register(L"admin", L"Pass1"));
    EXPECT_FALSE(folder.ReadFile(L"Vistrel.mdb").empty());
    // The new installation's database has a password of its own, kept protected beside it.
    const std::string key = folder.DbKey();
    EXPECT_NE(key, "qorda");
    EXPECT_GE(key.size(), 32u);
    const std::string keyFile = folder.ReadFile(L"Vistrel.dbkey");
    EXPECT_EQ(keyFile.rfind("dpapi:", 0), 0u);
    EXPECT_EQ(keyFile.find(key.substr(0, 8)), std::string::npos) << "the password is in the file in clear";

    HWND main = e2e::WaitTitledWindow(client.Pid(), e2e::LanguageString(kEnglish, 0));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(folder.Column("VideoInfo", "VideoChannelNum"), std::vector<long long>{4});
    EXPECT_TRUE(IsZoomed(main));

    ParkPointer(main);
    EXPECT_EQ(WaitPageShown(main, L"main_window"), "") << "after registration";

    // Clicks on the current page's button and into the wall, a restore and a maximise
    // keep the page on screen.
    struct Step {
        const wchar_t* shot;
        int button;   // 0: into the wall's first window
        bool zoomed;  // the frame's state once the click has been handled
    } steps[] = {
        {L"main_window_page_button", kToolBarPreview, true},
        {L"main_window_wall_click", 0, true},
        {L"main_window_restored", kToolBarRestore, false},
        {L"main_window_maximised", kToolBarRestore, true},
    };
    POINT cursor;
    GetCursorPos(&cursor);
    for (const Step& s : steps) {
        const std::string name(s.shot, s.shot + wcslen(s.shot));
        auto done = [&] { return (IsZoomed(main) != FALSE) == s.zoomed; };
        // A loaded X server can drop synthesised input: click again while nothing happened.
        bool handled = false;
        for (int attempt = 0; attempt < 3 && !handled; ++attempt) {
            if (s.button) {
                HWND button = ToolBarButton(main, s.button);
                ASSERT_NE(button, nullptr);
                ClickAt(CentreOf(button));
            } else {
                RECT r;
                GetWindowRect(main, &r);
                ClickAt(POINT{r.left + 400, r.top + kBarHeight + 100});
            }
            handled = rig::PumpUntil(done, 5000);
        }
        EXPECT_TRUE(handled) << name;
        ParkPointer(main);
        EXPECT_EQ(WaitPageShown(main, s.shot), "") << name;
    }
    EXPECT_TRUE(IsZoomed(main));
    SetCursorPos(cursor.x, cursor.y);  // where the next test expects it

    // Cancel keeps the client running.
    std::wstring prompt;
    HWND cancelled = client.AnswerExitPrompt(main, L"Pass1", IDCANCEL, &prompt);
    ASSERT_NE(cancelled, nullptr);
    EXPECT_EQ(prompt, e2e::LanguageString(kEnglish, 98));
    // Nothing more happens: the prompt gone, the frame's thread back at its messages.
    EXPECT_TRUE(rig::PumpUntil([&] { return !IsWindow(cancelled); }, 5000));
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
    rig::PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(client.WaitExit(0), ~0u);

    // OK with the password ends it.
    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(client.WaitExit(), 0u);

    auto log = folder.CallLog();
    const size_t init = IndexOf(log, "DVR_Init("), callback = IndexOf(log, "DVR_SetDVRMessageCallBack(2,"),
                 avi = IndexOf(log, "DVR_SetAviFielType(1)"), cleanup = IndexOf(log, "DVR_Cleanup(");
    ASSERT_NE(init, std::string::npos);
    ASSERT_NE(callback, std::string::npos);
    ASSERT_NE(avi, std::string::npos);
    ASSERT_NE(cleanup, std::string::npos);
    EXPECT_LT(init, callback);
    EXPECT_LT(callback, avi);
    EXPECT_LT(avi, cleanup);
    EXPECT_EQ(cleanup, log.size() - 1) << "nothing reaches the library after its clean-up";
}

TEST(VistrelExe, SecondInstanceSaysItIsRunningAndEnds) {
    ProgramFolder folder(L"second");
    Client first(folder);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(e2e::WaitDialogWithChild(first.Pid(), kConfirmEdit));  // holds the mutex by now

    Client second(folder);
    ASSERT_TRUE(second.Started());
    const std::wstring running = e2e::LanguageString(kEnglish, 749);
    ASSERT_FALSE(running.empty());
    EXPECT_TRUE(rig::PumpUntil([&] { return e2e::ProcessShowsText(second.Pid(), running); }, 20000));
    HWND notice = e2e::WaitDialogWithChild(second.Pid(), IDOK);
    ASSERT_NE(notice, nullptr);
    Press(notice, IDOK);
    EXPECT_NE(second.WaitExit(), ~0u);

    auto log = folder.CallLog();
    // Both processes share the log: the second adds one more start and clean-up.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("DVR_Init(", 0) == 0; }),
              2);
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("DVR_Cleanup(", 0) == 0; }), 1);
    EXPECT_EQ(IndexOf(log, "DVR_SetDVRMessageCallBack("), std::string::npos);

    HWND regist = e2e::WaitDialogWithChild(first.Pid(), kConfirmEdit);
    ASSERT_NE(regist, nullptr);
    Press(regist, IDCANCEL);
    EXPECT_NE(first.WaitExit(), ~0u);
    EXPECT_TRUE(folder.Column("UserMng", "ID").empty());
}

// An installation from before new ones got a database password of their own: a database keyed
// with the default and no password file. It opens with the default, and no file is made.
TEST(VistrelExe, ADatabaseWithoutAPasswordFileOpensWithTheDefault) {
    ProgramFolder folder(L"older");
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    {
        auto conn = folder.OpenDatabase();
        ASSERT_TRUE(conn);
        ASSERT_TRUE(conn->ChangeKey("qorda"));
    }
    const std::wstring keyFile = folder.Dir() + L"Vistrel.dbkey";
    ASSERT_TRUE(DeleteFileW(keyFile.c_str()));

    Client client(folder);
    ASSERT_TRUE(client.Started());
    // The login comes once the database opened and its tables were found.
    HWND login = e2e::WaitDialogWithChild(client.Pid(), kUserCombo, 60000);
    ASSERT_NE(login, nullptr) << e2e::DescribeTopWindows(client.Pid());
    Press(login, IDCANCEL);
    EXPECT_NE(client.WaitExit(), ~0u);
    EXPECT_EQ(GetFileAttributesW(keyFile.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(folder.DbKey(), "qorda");
    EXPECT_EQ(folder.Column("VideoInfo", "VideoChannelNum"), std::vector<long long>{4});
}

TEST(VistrelExe, LanguageChosenAtLoginIsWrittenBack) {
    ProgramFolder folder(L"language");
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    EXPECT_NE(folder.ReadFile(L"Vistrel.xml").find("cursel=\"1\""), std::string::npos);

    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND login = e2e::WaitDialogWithChild(client.Pid(), kUserCombo);
    ASSERT_NE(login, nullptr);
    HWND combo = GetDlgItem(login, kLanguageCombo);
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SendMessageW(login, WM_COMMAND, MAKEWPARAM(kLanguageCombo, CBN_SELCHANGE), LPARAM(combo));
    SetText(login, kPasswordEdit, L"Pass1");
    Press(login, IDOK);

    const std::wstring chineseTitle = e2e::LanguageString(L"Chinese Simplified.xml", 0);
    HWND main = e2e::WaitTitledWindow(client.Pid(), chineseTitle);
    ASSERT_NE(main, nullptr);
    ParkPointer(main);
    EXPECT_EQ(WaitPageShown(main, L"main_window_login"), "") << "after login";
    EXPECT_NE(folder.ReadFile(L"Vistrel.xml").find("cursel=\"2\""), std::string::npos);
    // VideoInfo keeps the one row of the first registration.
    EXPECT_EQ(folder.Column("VideoInfo", "VideoChannelNum"), std::vector<long long>{4});
    std::wstring prompt;
    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK, &prompt));
    EXPECT_EQ(prompt, e2e::LanguageString(L"Chinese Simplified.xml", 98));
    EXPECT_EQ(client.WaitExit(), 0u);
}

TEST(VistrelExe, LanguageThatCannotBeWrittenBackStillHoldsForTheRun) {
    ProgramFolder folder(L"nocursel");
    // A settings file whose Language element has no "cursel": the choice cannot be stored.
    std::string xml = folder.ReadFile(L"Vistrel.xml");
    const size_t at = xml.find(" cursel=\"1\"");
    ASSERT_NE(at, std::string::npos);
    xml.erase(at, 11);
    FILE* f = _wfopen((folder.Dir() + L"Vistrel.xml").c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(xml.data(), 1, xml.size(), f);
    fclose(f);

    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND dlg = e2e::WaitDialogWithChild(client.Pid(), kConfirmEdit);
    ASSERT_NE(dlg, nullptr);
    HWND combo = GetDlgItem(dlg, kLanguageCombo);
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(kLanguageCombo, CBN_SELCHANGE), LPARAM(combo));
    SetText(dlg, kUserEdit, L"admin");
    SetText(dlg, kPasswordEdit, L"Pass1");
    SetText(dlg, kConfirmEdit, L"Pass1");
    Press(dlg, IDOK);

    // The operator is told that the choice was not stored (in the language chosen).
    const int kMessageText = 1942;
    HWND box = e2e::WaitDialogWithChild(client.Pid(), kMessageText);
    ASSERT_NE(box, nullptr) << "no word that the settings were not written";
    EXPECT_EQ(rig::Text(box, kMessageText), e2e::LanguageString(L"Chinese Simplified.xml", 1004));
    Press(box, IDOK);
    HWND main = e2e::WaitTitledWindow(client.Pid(), e2e::LanguageString(L"Chinese Simplified.xml", 0));
    ASSERT_NE(main, nullptr) << "start-up goes on";
    EXPECT_EQ(folder.ReadFile(L"Vistrel.xml"), xml);
    std::wstring prompt;
    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK, &prompt));
    EXPECT_EQ(prompt, e2e::LanguageString(L"Chinese Simplified.xml", 98));
    EXPECT_EQ(client.WaitExit(), 0u);
}

TEST(VistrelExe, LanguageListWithoutEntriesKeepsTheLanguageOfTheSettings) {
    ProgramFolder folder(L"nolanguages");
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    // A Language element without "count": the login's language list is empty.
    std::string xml = folder.ReadFile(L"Vistrel.xml");
    const size_t element = xml.find("<Language ");
    ASSERT_NE(element, std::string::npos);
    const size_t count = xml.find(" count=\"", element);
    ASSERT_NE(count, std::string::npos);
    xml.erase(count, xml.find('"', count + 8) + 1 - count);
    FILE* f = _wfopen((folder.Dir() + L"Vistrel.xml").c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(xml.data(), 1, xml.size(), f);
    fclose(f);

    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND login = e2e::WaitDialogWithChild(client.Pid(), kUserCombo);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(SendMessageW(GetDlgItem(login, kLanguageCombo), CB_GETCOUNT, 0, 0), 0);
    const std::wstring title = e2e::LanguageString(kEnglish, 97);
    EXPECT_TRUE(rig::PumpUntil([&] { return rig::Text(login) == title; }, 10000)) << Narrow(rig::Text(login));
    SetText(login, kPasswordEdit, L"Pass1");
    Press(login, IDOK);
    HWND main = e2e::WaitTitledWindow(client.Pid(), e2e::LanguageString(kEnglish, 0), 60000);
    EXPECT_NE(main, nullptr) << "English texts after the login; the client shows:\n"
                             << e2e::DescribeTopWindows(client.Pid());
    EXPECT_EQ(folder.ReadFile(L"Vistrel.xml"), xml);
    ASSERT_NE(main, nullptr);
    std::wstring prompt;
    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK, &prompt));
    EXPECT_EQ(prompt, e2e::LanguageString(kEnglish, 98));
    EXPECT_EQ(client.WaitExit(), 0u);
}

// ---- live preview of the demo world ----

// The demo world's devices for the client user, logged in at start.
bool SeedDemoDevices(const ProgramFolder& folder) {
    auto conn = folder.OpenDatabase();
    if (!conn) return false;
    struct Device {
        const char *name, *address, *port, *type;
    } devices[] = {{"Demo DVR", "192.0.2.10", "8000", "0"},
                   {"Demo ORX", "192.0.2.11", "5000", "1"},
                   {"Demo NVR", "192.0.2.12", "6000", "2"},
                   {"Demo IPC", "192.0.2.13", "9000", "3"}};
    using vistrel::db::Value;
    for (const Device& d : devices)
        if (!conn->Execute("INSERT INTO [DeviceInfoMng] (UserName, ServerName, DevIP, DevPort, LoginName, LoginPsw, "
                           "AreaID, AutoLogin, DevType, ConnectType, P2pID, TutkID, P2PGroupID) VALUES "
                           "('admin', ?, ?, ?, 'admin', '57395184', 1, '1', ?, '0', '', '', -1)",
                           {Value(d.name), Value(d.address), Value(d.port), Value(d.type)}))
            return false;
    return true;
}

// The video area of the wall window whose title starts with the text.
HWND WallVideoOf(HWND main, const std::wstring& title) {
    const int kTitle = 1023, kVideo = 1019;
    for (HWND w : Descendants(main))
        if (GetDlgCtrlID(w) == kTitle && IsWindowVisible(w) && rig::Text(w).rfind(title, 0) == 0)
            return GetDlgItem(GetParent(w), kVideo);
    return nullptr;
}

int Colours(const rig::Image& shot) {
    std::set<unsigned> seen(shot.pixels.begin(), shot.pixels.end());
    return int(seen.size());
}

TEST(VistrelExe, LivePreviewOfTheDemoWorldOpensMovesAndReopens) {
    ProgramFolder folder(L"live");
    ASSERT_NO_FATAL_FAILURE(RegisterAdmin(folder));
    ASSERT_TRUE(SeedDemoDevices(folder));

    auto login = [](const Client& client) { return client.Login(L"Pass1"); };
    {
        Client client(folder);
        ASSERT_TRUE(client.Started());
        HWND main = login(client);
        ASSERT_NE(main, nullptr);
        // Every device logs in.
        EXPECT_TRUE(rig::PumpUntil([&] { return Count(folder.CallLog(), "event 201 ") == 4; }, 30000));
        HWND tree = TreeOf(main, 1003);
        ASSERT_NE(tree, nullptr);
        RemoteBuffer buf(client.Pid(), 4096);
        ASSERT_TRUE(buf.Ok());
        // The area, its four devices, and the newer device's channels once it is in.
        HTREEITEM channel = nullptr;
        std::vector<std::wstring> texts;
        rig::PumpUntil(
            [&] {
                texts.clear();
                channel = nullptr;
                auto items = TreeItems(tree, buf);
                for (size_t i = 0; i < items.size(); ++i) {
                    texts.push_back(items[i].second);
                    if (items[i].second.find(L"Demo NVR") != std::wstring::npos && i + 1 < items.size() && !channel)
                        channel = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(items[i].first)));
                }
                return channel != nullptr;
            },
            20000);
        std::wstring all;
        for (const std::wstring& t : texts) all += t + L"|";
        ASSERT_NE(channel, nullptr) << std::string(all.begin(), all.end());
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0], e2e::LanguageString(kEnglish, 126));
        for (const wchar_t* name : {L"Demo DVR", L"Demo ORX", L"Demo NVR", L"Demo IPC"})
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::wstring& t) {
                return t.find(name) != std::wstring::npos;
            })) << std::wstring(name).c_str();
        ParkPointer(main);
        Shot(main, L"live_logged_in");

        // A double-click with the mouse on the channel opens it on the wall.
        HWND video = nullptr;
        for (int attempt = 0; attempt < 3 && !video; ++attempt) {
            // Just after login the page is not yet above the main window's view everywhere:
            // PointAtItem waits until the tree is what lies under the point.
            DoubleClickAt(PointAtItem(tree, buf, channel));
            rig::PumpUntil([&] { return (video = WallVideoOf(main, L"Demo NVR")) != nullptr; }, 8000);
        }
        ASSERT_NE(video, nullptr);
        ParkPointer(main);
        rig::Image first, second;
        rig::PumpUntil([&] { return Colours(first = rig::Capture(video, true)) > 50; }, 8000);
        rig::PumpUntil([&] { return (second = rig::Capture(video, true)).pixels != first.pixels; }, 5000);
        EXPECT_GT(Colours(first), 50);
        EXPECT_NE(first.pixels, second.pixels) << "the picture moves";
        Shot(main, L"live_channel_open");

        // The PTZ pad's up button, pressed and let go with the mouse.
        HWND up = nullptr;
        for (HWND w : Descendants(main))
            if (GetDlgCtrlID(w) == 1004 && IsWindowVisible(w) && GetDlgItem(GetParent(w), 1011)) up = w;
        ASSERT_NE(up, nullptr);
        RECT r;
        GetWindowRect(up, &r);
        const POINT on = {r.left + 15, r.top + 15};
        auto ptzCalls = [&] { return CallsOf(folder, "DVR_PTZControl("); };
        auto lastIs = [&](const char* args) {
            const auto calls = ptzCalls();
            return !calls.empty() && calls.back().find(args) != std::string::npos;
        };
        const char* const kPress = ", 0, 3, 0, 0) = 1";
        const char* const kRelease = ", 0, 0, 0, 0) = 1";
        // The press goes where the pointer is: wait until it is on the button. A loaded X
        // server can still lose synthesised input: press again while the pad shows nothing.
        bool pressed = false;
        for (int attempt = 0; attempt < 3 && !pressed; ++attempt) {
            SetCursorPos(on.x, on.y);
            rig::PumpUntil(
                [&] {
                    POINT at;
                    return GetCursorPos(&at) && at.x == on.x && at.y == on.y && WindowFromPoint(on) == up;
                },
                2000);
            MouseButton(on, true);
            pressed = rig::PumpUntil([&] { return lastIs(kPress); }, 5000);
            if (!pressed) MouseButton(on, false);
        }
        ASSERT_TRUE(pressed);
        const size_t presses = ptzCalls().size();
        rig::PumpUntil([] { return false; }, 100);  // the button held: nothing more happens
        bool released = false;
        for (int attempt = 0; attempt < 3 && !released; ++attempt) {
            MouseButton(on, false);
            released = rig::PumpUntil([&] { return ptzCalls().size() > presses; }, 5000);
        }
        ASSERT_TRUE(released);
        const std::vector<std::string> ptz = ptzCalls();
        ASSERT_EQ(ptz.size(), presses + 1) << "one release";
        EXPECT_NE(ptz[presses - 1].find(kPress), std::string::npos) << ptz[presses - 1];
        EXPECT_NE(ptz[presses].find(kRelease), std::string::npos) << ptz[presses];
        ParkPointer(main);
        Shot(main, L"live_ptz_moved");

        // The window's capture and record buttons, clicked with the mouse. The files are
        // read by e2e_media_files.sh (identify, ffprobe).
        const int kRecordButton = 1020, kCaptureButton = 1021;
        const HWND wall = GetParent(video);
        const std::wstring media = folder.Dir() + L"VSL Files\\";
        for (const wchar_t* name : {L"live_capture.bmp", L"live_record.avi"})
            DeleteFileW((rig::ProgramDir() + L"screenshots\\" + name).c_str());
        ASSERT_TRUE(ClickUntil(GetDlgItem(wall, kCaptureButton),
                               [&] { return Count(folder.CallLog(), "DVR_CapturePicture(") >= 1; }));
        std::vector<std::wstring> pictures;
        // Generous waits: on a busy machine the client takes seconds for each.
        EXPECT_TRUE(
            rig::PumpUntil([&] { return !(pictures = FilesBelow(media + L"Capture\\Preview\\")).empty(); }, 20000));
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].rfind(media + L"Capture\\Preview\\Demo NVR_06000\\CH1_", 0), 0u)
            << std::string(pictures[0].begin(), pictures[0].end());
        EXPECT_TRUE(KeepForCheck(pictures[0], L"live_capture.bmp"));

        ASSERT_TRUE(ClickUntil(GetDlgItem(wall, kRecordButton),
                               [&] { return Count(folder.CallLog(), "DVR_SaveRealData(") >= 1; }));
        EXPECT_EQ(Count(folder.CallLog(), "DVR_SaveRealData("), 1);
        ParkPointer(main);
        rig::PumpUntil([] { return false; }, 2000);  // two seconds of recording
        Shot(main, L"live_recording");
        ASSERT_TRUE(ClickUntil(GetDlgItem(wall, kRecordButton),
                               [&] { return Count(folder.CallLog(), "DVR_StopSaveRealData(") >= 1; }));
        EXPECT_EQ(Count(folder.CallLog(), "DVR_StopSaveRealData("), 1);
        const std::vector<std::wstring> records = OneRenamedRecording(media + L"Video\\Preview Record\\", 20000);
        ASSERT_EQ(records.size(), 1u);
        const std::wstring record = FileName(records[0]);
        EXPECT_TRUE(RecordingRenamed(record)) << std::string(record.begin(), record.end());
        EXPECT_EQ(records[0].rfind(media + L"Video\\Preview Record\\Demo NVR_06000\\", 0), 0u)
            << std::string(records[0].begin(), records[0].end());
        // The library wrote the name without the end time.
        const std::string started(record.begin(), record.begin() + 20);
        EXPECT_EQ(Count(folder.CallLog(), started + ".avi"), 2) << "start and stop name the file";
        EXPECT_TRUE(KeepForCheck(records[0], L"live_record.avi"));
        ParkPointer(main);

        // The exit prompt ends the client: every device logs out, the library is cleaned up last.
        ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
        EXPECT_EQ(client.WaitExit(), 0u);
        const auto end = folder.CallLog();
        EXPECT_EQ(Logouts(end), 4);
        ASSERT_FALSE(end.empty());
        EXPECT_EQ(end.back().rfind("DVR_Cleanup(", 0), 0u) << end.back();
    }

    // A second start reopens the window that was open.
    Client client(folder);
    ASSERT_TRUE(client.Started());
    HWND main = login(client);
    ASSERT_NE(main, nullptr);
    HWND video = nullptr;
    EXPECT_TRUE(rig::PumpUntil([&] { return (video = WallVideoOf(main, L"Demo NVR")) != nullptr; }, 30000));
    ParkPointer(main);
    if (video) rig::PumpUntil([&] { return Colours(rig::Capture(video, true)) > 50; }, 8000);
    Shot(main, L"live_reopened");
    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
    EXPECT_EQ(client.WaitExit(), 0u);
}

}  // namespace
