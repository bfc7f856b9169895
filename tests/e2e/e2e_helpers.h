// What the whole-program tests share: the running client, input as the mouse gives it,
// the client's windows and tree items read from outside, files the client wrote, and
// screenshots of the main window.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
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
    // The login dialog of a later start; the main window once it shows.
    HWND Login(const wchar_t* password) const {
        HWND dlg = e2e::WaitDialogWithChild(Pid(), kUserCombo);
        if (!dlg) return nullptr;
        SetText(dlg, kPasswordEdit, password);
        Press(dlg, IDOK);
        // The password's check and the main window's first load take a while on a busy machine.
        HWND main = e2e::WaitTitledWindow(Pid(), e2e::LanguageString(kEnglish, 0), 60000);
        if (!main) ADD_FAILURE() << "no main window after the login; the client shows:\n" << e2e::DescribeTopWindows(Pid());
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

// The folder's settings and database as a first start leaves them once "admin" registered
// with the password "Pass1" and the exit prompt was answered with it. The first call of the
// process makes that start; later calls copy the two files it left.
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
    const wchar_t* const files[] = {L"Vistrel.mdb", L"Vistrel.xml"};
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
    ASSERT_TRUE(CopyFileW((folder.Dir() + files[1]).c_str(), (saved.dir + files[1]).c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((folder.Dir() + files[0]).c_str(), (saved.dir + files[0]).c_str(), FALSE));
}

// A click as the mouse gives it, at a point of the screen: the client moves its focus.
// The pointer where nothing shows a tool tip (the tree pane's lower left), so that no
// tip from the last click lies over the wall when the screen is read.
inline void ParkPointer(HWND main) {
    RECT r;
    GetWindowRect(main, &r);
    SetCursorPos(r.left + 20, r.bottom - 20);
}

inline void ClickAt(POINT at) {
    SetCursorPos(at.x, at.y);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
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

// A copy of a file the client wrote, as screenshots\NAME, for the check with the Linux tools.
inline bool KeepForCheck(const std::wstring& path, const wchar_t* name) {
    CreateDirectoryW((rig::ProgramDir() + L"screenshots").c_str(), nullptr);
    return CopyFileW(path.c_str(), (rig::ProgramDir() + L"screenshots\\" + name).c_str(), FALSE) != 0;
}

// A click on a button as a hand gives it: the pointer rests on it, then the press and release.
inline void ClickButton(HWND button) {
    const POINT at = CentreOf(button);
    SetCursorPos(at.x, at.y);
    rig::PumpUntil(
        [&] {
            POINT p;
            return GetCursorPos(&p) && p.x == at.x && p.y == at.y && WindowFromPoint(at) == button;
        },
        500);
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

// The menu of a tree item, opened with the mouse, and its entry at `position` (separators
// not counted) chosen with the keys; true once `done`.
inline bool ChooseFromItemMenu(DWORD pid, HWND tree, const RemoteBuffer& buf, HTREEITEM item, int position,
                               const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        SendMessageW(tree, TVM_ENSUREVISIBLE, 0, LPARAM(item));
        RECT r = {};
        buf.Put(0, &item, sizeof item);  // the item goes in the rectangle's first bytes
        SendMessageW(tree, TVM_GETITEMRECT, TRUE, LPARAM(buf.At(0)));
        buf.Get(0, &r, sizeof r);
        POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(tree, &at);
        SetCursorPos(at.x, at.y);
        rig::PumpUntil([&] { return WindowFromPoint(at) == tree; }, 2000);
        RightClickAt(at);
        if (!rig::PumpUntil([&] { return VisibleMenu(pid) != nullptr; }, 5000)) continue;
        // The client takes the item under the cursor when the click arrives, and a late
        // pointer motion can move the cursor first: the menu is then another item's.
        if (HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) != item) {
            Key(VK_ESCAPE);
            rig::PumpUntil([&] { return VisibleMenu(pid) == nullptr; }, 5000);
            continue;
        }
        for (int i = 0; i <= position; ++i) Key(VK_DOWN);
        Key(VK_RETURN);
        if (rig::PumpUntil(done, 20000)) return true;
        if (VisibleMenu(pid)) Key(VK_ESCAPE);
        rig::PumpUntil([&] { return VisibleMenu(pid) == nullptr; }, 5000);
    }
    return false;
}

// One text column of the rows a query of the client's database returns, in order.
inline std::vector<std::string> Texts(const ProgramFolder& folder, const std::string& sql, const char* column) {
    std::vector<std::string> out;
    std::string error;
    const std::wstring path = folder.Dir() + L"Vistrel.mdb";
    auto conn = vistrel::db::Connection::Open(Narrow(path), "qorda", vistrel::db::Connection::Mode::OpenExisting,
                                              &error);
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

}  // namespace e2e
