// What the whole-program tests share: the running client, input as the mouse gives it,
// the client's windows and tree items read from outside, files the client wrote, and
// screenshots of the main window.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db.h"
#include "program_folder.h"
#include "timebar_math.h"
#include "winrig.h"

namespace e2e {

const int kUserEdit = 1028, kPasswordEdit = 1024, kConfirmEdit = 1030, kLanguageCombo = 1033, kUserCombo = 1023;
const std::wstring kEnglish = L"English.xml";

inline void SetText(HWND dlg, int id, const wchar_t* text) {
    SendMessageW(GetDlgItem(dlg, id), WM_SETTEXT, 0, LPARAM(text));
}

// Where the first line of a call log that starts with `call` is (npos: none).
inline size_t IndexOf(const std::vector<std::string>& log, const std::string& call) {
    auto it = std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(call, 0) == 0; });
    return it == log.end() ? std::string::npos : size_t(it - log.begin());
}

// The call log's lines of one call (those that start with `call`), in order.
inline std::vector<std::string> CallsOf(const ProgramFolder& folder, const std::string& call) {
    std::vector<std::string> out;
    for (const std::string& line : folder.CallLog())
        if (line.rfind(call, 0) == 0) out.push_back(line);
    return out;
}

// Posted, so that a notice the dialog may open does not block the test.
inline void Press(HWND dlg, int id) {
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id)));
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
    DWORD WaitExit(DWORD ms = 60000) const { return e2e::WaitExit(pi_, ms); }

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
    // The login dialog of a later start; the main window once it shows.
    HWND Login(const wchar_t* password) const {
        HWND dlg = e2e::WaitDialogWithChild(Pid(), kUserCombo);
        if (!dlg) return nullptr;
        SetText(dlg, kPasswordEdit, password);
        Press(dlg, IDOK);
        // The password's check and the main window's first load take a while on a busy machine.
        HWND main = e2e::WaitTitledWindow(Pid(), e2e::LanguageString(kEnglish, 0), 60000);
        if (!main)
            ADD_FAILURE() << "no main window after the login; the client shows:\n" << e2e::DescribeTopWindows(Pid());
        return main;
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

// The folder's settings, database and its password file as a first start leaves them once
// "admin" registered with the password "Pass1" and the exit prompt was answered with it. The
// first call of the process makes that start; later calls copy the three files it left.
inline void RegisterAdmin(const ProgramFolder& folder) {
    static const struct Saved {
        std::wstring dir;
        Saved() {
            wchar_t tmp[MAX_PATH];
            GetTempPathW(MAX_PATH, tmp);
            dir = std::wstring(tmp) + L"vistrel_e2e_registered_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
            rig::RemoveFolderTree(dir);
        }
        ~Saved() { rig::RemoveFolderTree(dir); }
    } saved;
    const wchar_t* const files[] = {L"Vistrel.mdb", L"Vistrel.xml", L"Vistrel.dbkey"};
    if (GetFileAttributesW((saved.dir + files[0]).c_str()) != INVALID_FILE_ATTRIBUTES) {
        for (const wchar_t* f : files)
            ASSERT_TRUE(CopyFileW((saved.dir + f).c_str(), (folder.Dir() + f).c_str(), FALSE));
        return;
    }
    {
        Client client(folder);
        ASSERT_TRUE(client.Started());
        ASSERT_TRUE(client.Register(L"admin", L"Pass1"));
        HWND main = e2e::WaitTitledWindow(client.Pid(), e2e::LanguageString(kEnglish, 0));
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(client.AnswerExitPrompt(main, L"Pass1", IDOK));
        ASSERT_EQ(client.WaitExit(), 0u);
    }
    CreateDirectoryW(saved.dir.c_str(), nullptr);
    // The database last: its presence marks a complete copy.
    for (const wchar_t* f : {files[1], files[2], files[0]})
        ASSERT_TRUE(CopyFileW((folder.Dir() + f).c_str(), (saved.dir + f).c_str(), FALSE));
}

// A click as the mouse gives it, at a point of the screen: the client moves its focus.
// The pointer where nothing shows a tool tip (the tree pane's lower left), so that no
// tip from the last click lies over the wall when the screen is read.
inline void ParkPointer(HWND main) {
    RECT r;
    GetWindowRect(main, &r);
    SetCursorPos(r.left + 20, r.bottom - 20);
}

inline POINT CentreOf(HWND wnd) {
    RECT r;
    GetWindowRect(wnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// What the screen shows of the main window, saved as screenshots\NAME.png.
inline rig::Image Shot(HWND main, const wchar_t* name) {
    rig::Image shot = rig::Capture(main, true);
    CreateDirectoryW((rig::ProgramDir() + L"screenshots").c_str(), nullptr);
    rig::SavePng(shot, rig::ProgramDir() + L"screenshots\\" + name + L".png");
    return shot;
}

// Memory in the client's process, for the tree messages that take a pointer.
class RemoteBuffer {
public:
    RemoteBuffer(DWORD pid, size_t size) {
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_) mem_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~RemoteBuffer() {
        if (mem_) VirtualFreeEx(process_, mem_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }
    bool Ok() const { return mem_ != nullptr; }
    char* At(size_t offset) const { return static_cast<char*>(mem_) + offset; }
    void Put(size_t offset, const void* p, size_t n) const { WriteProcessMemory(process_, At(offset), p, n, nullptr); }
    void Get(size_t offset, void* p, size_t n) const { ReadProcessMemory(process_, At(offset), p, n, nullptr); }

private:
    HANDLE process_ = nullptr;
    void* mem_ = nullptr;
};

inline std::wstring ItemText(HWND tree, HTREEITEM item, const RemoteBuffer& buf) {
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = reinterpret_cast<LPWSTR>(buf.At(sizeof tv));
    tv.cchTextMax = 128;
    buf.Put(0, &tv, sizeof tv);
    SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(buf.At(0)));
    wchar_t text[128] = {};
    buf.Get(sizeof tv, text, sizeof text - sizeof(wchar_t));
    return text;
}

// Every item of the tree with its text, in tree order.
inline std::vector<std::pair<HTREEITEM, std::wstring>> TreeItems(HWND tree, const RemoteBuffer& buf) {
    std::vector<std::pair<HTREEITEM, std::wstring>> out;
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
        for (; item; item = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(item)))) {
            out.emplace_back(item, ItemText(tree, item, buf));
            walk(HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item))));
        }
    };
    walk(HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
    return out;
}

inline BOOL CALLBACK AddWindow(HWND w, LPARAM l) {
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(w);
    return TRUE;
}

// The windows of the client: its top-level windows (the pages are owned pop-ups of
// the main window) and their descendants.
inline std::vector<HWND> Descendants(HWND main) {
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    std::vector<HWND> tops, out;
    EnumWindows(AddWindow, LPARAM(&tops));
    for (HWND top : tops) {
        DWORD owner = 0;
        GetWindowThreadProcessId(top, &owner);
        if (owner != pid) continue;
        out.push_back(top);
        EnumChildWindows(top, AddWindow, LPARAM(&out));
    }
    return out;
}

// A press or release at a point of the screen. The position goes with the button, so that a
// pointer move still on its way on a busy machine cannot send the press elsewhere.
inline void MouseButton(POINT at, bool down) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | (down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
    SendInput(1, &in, sizeof in);
}

inline void ClickAt(POINT at) {
    SetCursorPos(at.x, at.y);
    MouseButton(at, true);
    MouseButton(at, false);
}

// Whether the pointer rests on the point over the window. A group box lets the mouse through
// to what lies below it in the client's own hit test, but seen from this process it names
// itself: there the window below it counts.
inline bool PointerOn(POINT at, HWND wnd) {
    POINT p;
    if (!GetCursorPos(&p) || p.x != at.x || p.y != at.y) return false;
    HWND there = WindowFromPoint(at);
    if (there == wnd) return true;
    RECT r;
    return there && rig::ClassOf(there) == L"Button" &&
           (GetWindowLongW(there, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX && GetWindowRect(wnd, &r) &&
           PtInRect(&r, at) && IsWindowVisible(wnd);
}

// A double-click at a point of the screen, each press and release carrying the position.
inline void DoubleClickAt(POINT at) {
    INPUT in[4] = {};
    for (int i = 0; i < 4; ++i) {
        in[i].type = INPUT_MOUSE;
        in[i].mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        in[i].mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
        in[i].mi.dwFlags =
            MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | (i % 2 ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN);
    }
    SendInput(4, in, sizeof(INPUT));
}

inline int Count(const std::vector<std::string>& log, const std::string& part) {
    return int(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// How many lines of a text hold every one of the parts.
inline int LinesWith(const std::string& text, const std::vector<std::string>& parts) {
    int n = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        n += std::all_of(parts.begin(), parts.end(),
                         [&](const std::string& p) { return line.find(p) != std::string::npos; });
        start = end + 1;
    }
    return n;
}

// The name of today's file of the client's day logs: yyyy-mm-dd.log.
inline std::wstring TodaysLogName() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t name[32];
    swprintf(name, 32, L"%04d-%02d-%02d.log", now.wYear, now.wMonth, now.wDay);
    return name;
}

// Today's operation log in the client's default save folder (the ASCII of it): area, device,
// address, channel number, time and text, four blanks apart.
inline std::string OperationLog(const ProgramFolder& folder) {
    return folder.ReadFile(L"VSL Files\\OperatingLog\\" + TodaysLogName());
}

// The files below a folder, at any depth.
inline std::vector<std::wstring> FilesBelow(const std::wstring& dir) {
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            for (std::wstring& f : FilesBelow(dir + name + L"\\")) out.push_back(std::move(f));
        } else {
            out.push_back(dir + name);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return out;
}

inline std::wstring FileName(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

// A channel 1 recording's name once stopped, with its end time: CH01_yyyymmdd_hhmmss-hhmmss.avi.
inline bool RecordingRenamed(const std::wstring& name) {
    return name.size() == 31 && name.rfind(L"CH01_", 0) == 0 && name[20] == L'-' && name.compare(27, 4, L".avi") == 0;
}

// The files below `dir` once they are one recording that carries its end time (waits `ms`).
inline std::vector<std::wstring> OneRenamedRecording(const std::wstring& dir, int ms) {
    std::vector<std::wstring> files;
    rig::PumpUntil(
        [&] {
            files = FilesBelow(dir);
            return files.size() == 1 && RecordingRenamed(FileName(files[0]));
        },
        ms);
    return files;
}

// A copy of a file the client wrote, as screenshots\NAME, for the check with the Linux tools.
inline bool KeepForCheck(const std::wstring& path, const wchar_t* name) {
    CreateDirectoryW((rig::ProgramDir() + L"screenshots").c_str(), nullptr);
    return CopyFileW(path.c_str(), (rig::ProgramDir() + L"screenshots\\" + name).c_str(), FALSE) != 0;
}

// A click on a button as a hand gives it: the pointer rests on it, then the press and release.
inline void ClickButton(HWND button) {
    const POINT at = CentreOf(button);
    SetCursorPos(at.x, at.y);
    rig::PumpUntil([&] { return PointerOn(at, button); }, 500);
    MouseButton(at, true);
    rig::PumpUntil([&] { return (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }, 300);
    MouseButton(at, false);
}

// ClickButton, again while the program shows no sign of it (a loaded X server can drop
// synthesised input); true once `received`.
inline bool ClickUntil(HWND button, const std::function<bool()>& received) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        ClickButton(button);
        if (rig::PumpUntil(received, 10000)) return true;
    }
    return false;
}

// The visible child of the client with this id whose parent also holds `sibling`.
inline HWND ControlOf(HWND main, int id, int sibling = 0) {
    for (HWND w : Descendants(main))
        if (GetDlgCtrlID(w) == id && IsWindowVisible(w) && (!sibling || GetDlgItem(GetParent(w), sibling))) return w;
    return nullptr;
}

// A tree item's check box set (state image 2) or cleared (1).
inline void SetCheck(HWND tree, HTREEITEM item, const RemoteBuffer& buf, bool on = true) {
    TVITEMW tv = {};
    tv.mask = TVIF_STATE;
    tv.hItem = item;
    tv.stateMask = TVIS_STATEIMAGEMASK;
    tv.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
    buf.Put(0, &tv, sizeof tv);
    SendMessageW(tree, TVM_SETITEMW, 0, LPARAM(buf.At(0)));
}

// The columns of a time-bar row that show a recording (green: schedule files).
inline std::vector<int> RecordedColumns(const rig::Image& bar, int row) {
    namespace tb = vistrel::timebar;
    std::vector<int> out;
    const int y = tb::kHeaderHeight + tb::kRowHeight * row + 12;
    if (y >= bar.height) return out;
    for (int x = tb::kLeftMargin; x < bar.width - tb::kRightMargin; ++x) {
        const unsigned c = bar.At(x, y);
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        if (g > r + 40 && g > b + 40) out.push_back(x);
    }
    return out;
}

// ---- the demo world, tree menus and lists of the roads ----

const int kDeviceTree = 1003;

struct DemoDevice {
    const char *name, *address, *port, *type;
};
// As the demo world has them; the client stores the DevType 1 port 2 below the device's.
const DemoDevice kDemo[] = {{"Demo DVR", "192.0.2.10", "8000", "0"},
                            {"Demo ORX", "192.0.2.11", "5000", "1"},
                            {"Demo NVR", "192.0.2.12", "6000", "2"},
                            {"Demo IPC", "192.0.2.13", "9000", "3"},
                            {"Demo NVR V2", "192.0.2.14", "6000", "2"}};

// The demo world's devices, recording today's first hour; with refusals, the first write of
// each is refused once.
inline std::string DemoWorld(bool refusals) {
    std::string devices;
    const struct {
        const char *name, *address;
        int type, port, channels;
        const char* extra;
    } d[] = {{"Demo DVR", "192.0.2.10", 0, 8000, 4, ""},
             {"Demo ORX", "192.0.2.11", 1, 5002, 8, ""},
             {"Demo NVR", "192.0.2.12", 2, 6000, 4, R"(, "version": "3.1.0", "build": "2430.1")"},
             {"Demo IPC", "192.0.2.13", 3, 9000, 1, ""},
             {"Demo NVR V2", "192.0.2.14", 2, 6000, 4, R"(, "version": "2.6.25", "build": "2422.7")"}};
    std::string control;
    for (const auto& x : d) {
        if (!devices.empty()) devices += ",";
        devices += std::string(R"({"name": ")") + x.name + R"(", "type": )" + std::to_string(x.type) +
                   R"(, "address": ")" + x.address + R"(", "port": )" + std::to_string(x.port) + R"(, "channels": )" +
                   std::to_string(x.channels) +
                   R"(, "alarm_in": 4, "alarm_out": 1, "users": [{"name": "admin", "password": "57395184"}])" +
                   R"(, "record_days": [{"last_days": 1, "start_hour": 0, "end_hour": 1, "file_minutes": 30,)" +
                   R"( "gap_minutes": 2}])" + x.extra + "}";
        if (!refusals) continue;
        if (!control.empty()) control += ",";
        control += std::string(R"({"op": "cfg_fault", "call": "set", "name": ")") + x.name + R"(", "times": 1})";
    }
    return R"({"devices": [)" + devices + R"(], "control": [)" + control + "]}";
}

inline bool SeedDevices(const ProgramFolder& folder) {
    auto conn = folder.OpenDatabase();
    if (!conn) return false;
    using vistrel::db::Value;
    for (const DemoDevice& d : kDemo)
        if (!conn->Execute("INSERT INTO [DeviceInfoMng] (UserName, ServerName, DevIP, DevPort, LoginName, LoginPsw, "
                           "AreaID, AutoLogin, DevType, ConnectType, P2pID, TutkID, P2PGroupID) VALUES "
                           "('admin', ?, ?, ?, 'admin', '57395184', 1, '1', ?, '0', '', '', -1)",
                           {Value(d.name), Value(d.address), Value(d.port), Value(d.type)}))
            return false;
    return true;
}

// The visible top-level windows of the process.
inline std::set<HWND> TopWindows(DWORD pid) {
    std::vector<HWND> all;
    EnumWindows(AddWindow, LPARAM(&all));
    std::set<HWND> out;
    for (HWND w : all) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid && IsWindowVisible(w)) out.insert(w);
    }
    return out;
}

// A visible top-level window of the process, not among `before`, for which `is` holds.
inline HWND WaitNewTop(DWORD pid, const std::set<HWND>& before, const std::function<bool(HWND)>& is,
                       DWORD timeoutMs = 20000) {
    HWND found = nullptr;
    rig::PumpUntil(
        [&] {
            for (HWND w : TopWindows(pid))
                if (!before.count(w) && is(w)) return (found = w) != nullptr;
            return false;
        },
        timeoutMs);
    return found;
}

// Returns once the thread of the window has handled what was sent before.
inline void Sync(HWND wnd) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(wnd, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer);
}

// The texts of a window and its children, one after another.
inline std::wstring AllText(HWND wnd) {
    std::wstring out = rig::Text(wnd);
    for (HWND c : rig::Children(wnd)) out += L"|" + rig::Text(c);
    return out;
}

inline void Key(WORD vk) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

inline void RightClickAt(POINT at) {
    INPUT in[2] = {};
    for (int i = 0; i < 2; ++i) {
        in[i].type = INPUT_MOUSE;
        in[i].mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        in[i].mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
        in[i].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | (i ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_RIGHTDOWN);
    }
    SendInput(2, in, sizeof(INPUT));
}

inline HWND VisibleMenu(DWORD pid) {
    for (HWND w : TopWindows(pid))
        if (rig::ClassOf(w) == L"#32768") return w;
    return nullptr;
}

// Chooses the entry at `position` (separators not counted) of an open menu of the client. The keys
// are posted to the menu's thread while it is held, so the menu takes them all, one after another,
// before any pointer motion still queued: a motion (the menu appearing under the pointer sends
// one late) clears the selection, and keys sent after it would count from the top again.
inline void PickMenuEntry(HWND menu, int position) {
    HANDLE thread =
        OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, GetWindowThreadProcessId(menu, nullptr));
    const bool held = thread && SuspendThread(thread) != DWORD(-1);
    if (held) {
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(thread, &context);  // returns once the thread has stopped
    }
    PostMessageW(menu, WM_KEYDOWN, VK_HOME, 0);
    for (int i = 0; i < position; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    if (held) ResumeThread(thread);
    if (thread) CloseHandle(thread);
}

// The pointer put on the middle of a tree item of the client (scrolled into view first),
// once the tree is under it; the point on the screen.
inline POINT PointAtItem(HWND tree, const RemoteBuffer& buf, HTREEITEM item) {
    // A tree held from drawing through a burst of changes is hidden: a click would miss it.
    rig::PumpUntil([&] { return IsWindowVisible(tree) != FALSE; }, 15000);
    SendMessageW(tree, TVM_ENSUREVISIBLE, 0, LPARAM(item));
    RECT r = {};
    buf.Put(0, &item, sizeof item);  // the item goes in the rectangle's first bytes
    SendMessageW(tree, TVM_GETITEMRECT, TRUE, LPARAM(buf.At(0)));
    buf.Get(0, &r, sizeof r);
    POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tree, &at);
    SetCursorPos(at.x, at.y);
    rig::PumpUntil([&] { return PointerOn(at, tree); }, 2000);
    return at;
}

// The menu of a tree item, opened with the mouse, and its entry at `position` (separators
// not counted) chosen; true once `done`.
inline bool ChooseFromItemMenu(DWORD pid, HWND tree, const RemoteBuffer& buf, HTREEITEM item, int position,
                               const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const POINT at = PointAtItem(tree, buf, item);
        RightClickAt(at);
        HWND menu = nullptr;
        if (!rig::PumpUntil([&] { return (menu = VisibleMenu(pid)) != nullptr; }, 5000)) continue;
        // The client takes the item under the cursor when the click arrives, and a late
        // pointer motion can move the cursor first: the menu is then another item's.
        if (HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) != item) {
            Key(VK_ESCAPE);
            rig::PumpUntil([&] { return VisibleMenu(pid) == nullptr; }, 5000);
            continue;
        }
        PickMenuEntry(menu, position);
        if (rig::PumpUntil(done, 20000)) return true;
        if (VisibleMenu(pid)) Key(VK_ESCAPE);
        rig::PumpUntil([&] { return VisibleMenu(pid) == nullptr; }, 5000);
    }
    return false;
}

// Positions in the device item's menu, separators not counted: properties, delete, log in,
// log out, configuration, talk, open all.
const int kMenuLogin = 2, kMenuLogout = 3, kMenuConfig = 4, kMenuOpenAll = 6;

// A device item's image once its logout was answered; until then it shows the logging-out
// look, and the menu offers neither a login nor the deletion.
const int kDeviceIdleImage = 2;

inline int ItemImage(HWND tree, HTREEITEM item, const RemoteBuffer& buf) {
    TVITEMW tv = {};
    tv.mask = TVIF_IMAGE;
    tv.hItem = item;
    buf.Put(0, &tv, sizeof tv);
    if (!SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(buf.At(0)))) return -1;
    buf.Get(0, &tv, sizeof tv);
    return tv.iImage;
}

// The logouts the library took (each answered TRUE). At the exit the library is cleaned up
// right after them, which drops their answers (206) still on the way: count the calls.
inline int Logouts(const std::vector<std::string>& log) {
    return int(std::count_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("DVR_Logout(", 0) == 0 && l.find(") = 1") != std::string::npos;
    }));
}

// The item of a device in a device tree: its text starts with the name ("Demo NVR" is not
// "Demo NVR V2").
inline HTREEITEM DeviceItem(HWND tree, const RemoteBuffer& buf, const std::wstring& name) {
    for (const auto& [item, text] : TreeItems(tree, buf))
        if (text.rfind(name, 0) == 0 && (text.size() == name.size() || text.compare(name.size(), 3, L" V2") != 0))
            return item;
    return nullptr;
}

class TreeMenu {
public:
    TreeMenu(const Client& client, const ProgramFolder& folder, HWND main, HWND tree)
        : client_(client), folder_(folder), main_(main), tree_(tree), buf_(client.Pid(), 4096) {}

    HTREEITEM Item(const std::wstring& name) { return DeviceItem(tree_, buf_, name); }

    // The device item's menu entry at `position`; true once `done`.
    bool ChooseFromMenu(HTREEITEM item, int position, const std::function<bool()>& done) {
        return ChooseFromItemMenu(client_.Pid(), tree_, buf_, item, position, done);
    }

    // The device logged out with its menu; true once the tree shows it idle, which the
    // client does when the device answers the logout, not at the call.
    bool LogOut(const std::wstring& name) {
        return ChooseFromMenu(Item(name), kMenuLogout,
                              [&] { return ItemImage(tree_, Item(name), buf_) == kDeviceIdleImage; });
    }

    // The device menu's remote configuration (properties, delete, log in, log out, then it):
    // the window that opens and for which `is` holds.
    HWND OpenFromMenu(HTREEITEM item, const std::function<bool(HWND)>& is) {
        const std::set<HWND> before = TopWindows(client_.Pid());
        HWND frame = nullptr;
        ChooseFromMenu(item, kMenuConfig, [&] {
            for (HWND w : TopWindows(client_.Pid()))
                if (!before.count(w) && is(w)) return (frame = w) != nullptr;
            return false;
        });
        return frame;
    }

    std::vector<std::string> Calls(const char* name) const { return CallsOf(folder_, name); }

    // Closes a frame with WM_CLOSE (or the button) and waits until it is gone.
    bool Close(HWND frame, int button = 0) {
        if (button)
            Press(GetParent(rig::FindChild(frame, button)), button);
        else
            PostMessageW(frame, WM_CLOSE, 0, 0);
        return rig::PumpUntil([&] { return !IsWindow(frame); }, 15000);
    }

    const Client& client_;
    const ProgramFolder& folder_;
    HWND main_, tree_;
    RemoteBuffer buf_;
};

// One text column of the rows a query of the client's database returns, in order.
inline std::vector<std::string> Texts(const ProgramFolder& folder, const std::string& sql, const char* column) {
    std::vector<std::string> out;
    std::string error;
    auto conn = folder.OpenDatabase(&error);
    if (!conn) return {"no database: " + error};
    auto rs = conn->Query(sql, {});
    for (; rs && !rs->IsEOF(); rs->MoveNext()) out.push_back(rs->Get(column).Text());
    return out;
}

// The text of a cell of a list view of the client.
inline std::wstring ListText(HWND list, int row, int column, const RemoteBuffer& buf) {
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = reinterpret_cast<LPWSTR>(buf.At(sizeof item));
    item.cchTextMax = 128;
    buf.Put(0, &item, sizeof item);
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), LPARAM(buf.At(0)));
    wchar_t text[128] = {};
    buf.Get(sizeof item, text, sizeof text - sizeof(wchar_t));
    return text;
}

// The visible tree view of the client with this id, waited for: a tree whose drawing is held
// through a burst of changes (a login's events) reads as hidden until the burst is over.
inline HWND TreeOf(HWND main, int id, DWORD timeoutMs = 15000) {
    HWND tree = nullptr;
    rig::PumpUntil(
        [&] {
            for (HWND w : Descendants(main))
                if (!tree && GetDlgCtrlID(w) == id && IsWindowVisible(w) && rig::ClassOf(w) == WC_TREEVIEWW) tree = w;
            return tree != nullptr;
        },
        timeoutMs);
    return tree;
}

const int kDeviceLoggedInImage = 1;

// Once the device tree shows each demo device logged in. The library logs a login's answer
// ("event 201") before the client takes it, and only then does the client count the device
// as logged in: what needs a logged-in device waits for this.
inline bool DemoDevicesShownLoggedIn(HWND main, const RemoteBuffer& buf, DWORD timeoutMs = 30000) {
    return rig::PumpUntil(
        [&] {
            HWND tree = TreeOf(main, kDeviceTree);
            if (!tree) return false;
            for (const DemoDevice& d : kDemo) {
                HTREEITEM item = DeviceItem(tree, buf, std::wstring(d.name, d.name + strlen(d.name)));
                if (!item || ItemImage(tree, item, buf) != kDeviceLoggedInImage) return false;
            }
            return true;
        },
        timeoutMs);
}

// A list view's rows, each its columns' texts.
inline std::vector<std::vector<std::wstring>> ListRows(HWND list, const RemoteBuffer& buf) {
    std::vector<std::vector<std::wstring>> rows;
    HWND header = HWND(SendMessageW(list, LVM_GETHEADER, 0, 0));
    const int columns = header ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
    const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        rows.emplace_back();
        for (int c = 0; c < columns; ++c) rows.back().push_back(ListText(list, i, c, buf));
    }
    return rows;
}

const int kMapVideoArea = 1297;  // the e-map video pop-up's video
const int kAlarmList = 1010;     // the event list's alarm rows

// The e-map video pop-ups that show (a window of the process holding the video area).
inline std::vector<HWND> ShownPopups(DWORD pid) {
    std::vector<HWND> out;
    for (HWND w : TopWindows(pid))
        if (GetDlgItem(w, kMapVideoArea)) out.push_back(w);
    return out;
}

// ---- the main window's pages: the wall and the playback pages ----

// The main tool bar's restore button; the page buttons beside it.
const int kMainToolBarRestore = 1510, kPreviewPageButton = 3, kRemotePageButton = 4, kLocalPageButton = 1000;
// A wall window's video area, record and capture buttons, and title.
const int kWallVideo = 1019, kWallRecord = 1020, kWallCapture = 1021, kWallTitle = 1023;
// The remote playback page: its channel tree, search and file type; a playback window's title,
// video area and time; the tool bar's play, pause and stop.
const int kPbTree = 1064, kPbSearch = 1004, kPbFileType = 1066, kPbTitle = 1028, kPbVideo = 1065, kPbTime = 1096;
const int kPbPlay = 1010, kPbPause = 1014, kPbStop = 1008;
// The local playback page: play, file type, search, device, file list and a window's position.
const int kPblPlay = 1082, kPblFileType = 1090, kPblSearch = 1092, kPblDevice = 1096, kPblList = 1094,
          kPblPosition = 1095;

// The wall windows that show (their title, record and capture buttons), with their titles.
inline std::vector<std::pair<HWND, std::wstring>> ShownWall(HWND main) {
    std::vector<std::pair<HWND, std::wstring>> out;
    for (HWND w : Descendants(main)) {
        if (GetDlgCtrlID(w) != kWallTitle || !IsWindowVisible(w)) continue;
        HWND window = GetParent(w);
        if (GetDlgItem(window, kWallRecord) && GetDlgItem(window, kWallCapture)) out.emplace_back(window, rig::Text(w));
    }
    return out;
}

// The main tool bar's page buttons' parent (the restore button's), else null.
inline HWND PageButtons(HWND main) {
    HWND restore = rig::FindChild(main, kMainToolBarRestore);
    return restore ? GetParent(restore) : nullptr;
}

// The remote page opened with the main tool bar's button: its channel tree once it shows, else null.
inline HWND OpenRemotePage(HWND main) {
    HWND pages = PageButtons(main);
    if (!pages) return nullptr;
    Press(pages, kRemotePageButton);
    HWND tree = nullptr;
    rig::PumpUntil([&] { return (tree = ControlOf(main, kPbTree)) != nullptr; }, 15000);
    return tree;
}

// The remote page's playback windows, row by row.
inline std::vector<HWND> RemoteWindows(HWND main) {
    std::vector<HWND> out;
    for (HWND w : Descendants(main))
        if (GetDlgItem(w, kPbTitle) && GetDlgItem(w, kPbVideo) && GetDlgItem(w, kPbTime) && IsWindowVisible(w))
            out.push_back(w);
    std::sort(out.begin(), out.end(), [](HWND a, HWND b) {
        RECT ra, rb;
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
    });
    return out;
}

// The remote page's first playback window: the top left one, where a search puts its first channel.
inline HWND FirstRemoteWindow(HWND main) {
    const std::vector<HWND> windows = RemoteWindows(main);
    return windows.empty() ? nullptr : windows.front();
}

}  // namespace e2e
