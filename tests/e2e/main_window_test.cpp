// Vistrel.exe as a whole, in a temporary program folder against the device library
// stand-in's demo world: first start with registration, second instance, language
// choice at login, and the exit prompt.
#include <gtest/gtest.h>

#include <algorithm>

#include "program_folder.h"
#include "winrig.h"

namespace {

using e2e::ProgramFolder;

const int kUserEdit = 1028, kPasswordEdit = 1024, kConfirmEdit = 1030, kLanguageCombo = 1033, kUserCombo = 1023;

void SetText(HWND dlg, int id, const wchar_t* text) {
    SendMessageW(GetDlgItem(dlg, id), WM_SETTEXT, 0, LPARAM(text));
}

// Posted, so that a notice the dialog may open does not block the test.
void Press(HWND dlg, int id) { PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id))); }

size_t IndexOf(const std::vector<std::string>& log, const std::string& call) {
    auto it = std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(call, 0) == 0; });
    return it == log.end() ? std::string::npos : size_t(it - log.begin());
}

class Client {
public:
    explicit Client(const ProgramFolder& folder) { started_ = folder.Start(&pi_); }
    ~Client() {
        if (!started_) return;
        if (WaitForSingleObject(pi_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 99);
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }
    bool Started() const { return started_; }
    DWORD Pid() const { return pi_.dwProcessId; }
    DWORD WaitExit(DWORD ms = 20000) const { return e2e::WaitExit(pi_, ms); }

    // The registration dialog of a first start: a user with a password.
    HWND Register(const wchar_t* user, const wchar_t* password) const {
        HWND dlg = e2e::WaitDialogWithChild(Pid(), kConfirmEdit);
        if (!dlg) return nullptr;
        SetText(dlg, kUserEdit, user);
        SetText(dlg, kPasswordEdit, password);
        SetText(dlg, kConfirmEdit, password);
        Press(dlg, IDOK);
        return dlg;
    }
    // The exit prompt: the password, then OK (or Cancel).
    HWND AnswerExitPrompt(HWND main, const wchar_t* password, int button, std::wstring* title = nullptr) const {
        PostMessageW(main, WM_CLOSE, 0, 0);
        HWND dlg = e2e::WaitDialogWithChild(Pid(), kUserCombo);
        if (!dlg) return nullptr;
        if (title) *title = rig::Text(dlg);
        SetText(dlg, kPasswordEdit, password);
        Press(dlg, button);
        return dlg;
    }

private:
    PROCESS_INFORMATION pi_ = {};
    bool started_ = false;
};

const std::wstring kEnglish = L"English.xml";
const int kToolBarRestore = 1510, kToolBarPreview = 3;
const int kBarHeight = 110;  // the tool bar strip above the pages

// A click as the mouse gives it, at a point of the screen: the client moves its focus.
// The pointer where nothing shows a tool tip (the tree pane's lower left), so that no
// tip from the last click lies over the wall when the screen is read.
void ParkPointer(HWND main) {
    RECT r;
    GetWindowRect(main, &r);
    SetCursorPos(r.left + 20, r.bottom - 20);
}

void ClickAt(POINT at) {
    SetCursorPos(at.x, at.y);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
}

POINT CentreOf(HWND wnd) {
    RECT r;
    GetWindowRect(wnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A button of the main window's tool bar.
HWND ToolBarButton(HWND main, int id) {
    HWND restore = rig::FindChild(main, kToolBarRestore);
    if (!restore) return nullptr;
    return id == kToolBarRestore ? restore : GetDlgItem(GetParent(restore), id);
}

// What the screen shows of the main window, saved as screenshots\NAME.png.
rig::Image Shot(HWND main, const wchar_t* name) {
    rig::Image shot = rig::Capture(main, true);
    CreateDirectoryW((rig::ProgramDir() + L"screenshots").c_str(), nullptr);
    rig::SavePng(shot, rig::ProgramDir() + L"screenshots\\" + name + L".png");
    return shot;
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
        if (firstLines.empty()) firstLines = lines;
        else if (lines != firstLines) stray = true;
    }
    if (!ground) missing += "wall ground; ";
    else if (firstLines.empty()) missing += "wall window frames; ";
    if (stray) missing += "wall without stray lines; ";
    return missing;
}

// Waits until the screen shows the whole page (the splash gone, every pane painted), then
// saves the screenshot. Empty when it showed in time; else what was still missing.
std::string WaitPageShown(HWND main, const wchar_t* name, DWORD timeoutMs = 15000) {
    std::string missing;
    rig::PumpUntil([&] {
        missing = PageMissing(rig::Capture(main, true));
        return missing.empty();
    }, timeoutMs);
    Shot(main, name);
    return missing;
}

TEST(VistrelExe, FirstStartRegistersTheFirstUserAndExitAsksForThePassword) {
    ProgramFolder folder(L"first");
    Client client(folder);
    ASSERT_TRUE(client.Started());
    ASSERT_TRUE(client.Register(L"admin", L"Pass1"));
    EXPECT_FALSE(folder.ReadFile(L"Vistrel.mdb").empty());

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
    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDCANCEL, &prompt));
    EXPECT_EQ(prompt, e2e::LanguageString(kEnglish, 98));
    rig::PumpUntil([] { return false; }, 500);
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
        std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("DVR_Cleanup(", 0) == 0; }),
        1);
    EXPECT_EQ(IndexOf(log, "DVR_SetDVRMessageCallBack("), std::string::npos);

    HWND regist = e2e::WaitDialogWithChild(first.Pid(), kConfirmEdit);
    ASSERT_NE(regist, nullptr);
    Press(regist, IDCANCEL);
    EXPECT_NE(first.WaitExit(), ~0u);
    EXPECT_TRUE(folder.Column("UserMng", "ID").empty());
}

TEST(VistrelExe, LanguageChosenAtLoginIsWrittenBack) {
    ProgramFolder folder(L"language");
    {
        Client client(folder);
        ASSERT_TRUE(client.Started());
        ASSERT_TRUE(client.Register(L"admin", L"Pass1"));
        HWND main = e2e::WaitTitledWindow(client.Pid(), e2e::LanguageString(kEnglish, 0));
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
        ASSERT_EQ(client.WaitExit(), 0u);
    }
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

    HWND main = e2e::WaitTitledWindow(client.Pid(), e2e::LanguageString(L"Chinese Simplified.xml", 0));
    ASSERT_NE(main, nullptr) << "start-up goes on";
    EXPECT_EQ(folder.ReadFile(L"Vistrel.xml"), xml);
    std::wstring prompt;
    ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK, &prompt));
    EXPECT_EQ(prompt, e2e::LanguageString(L"Chinese Simplified.xml", 98));
    EXPECT_EQ(client.WaitExit(), 0u);
}

}  // namespace
