/*
 * Drives the plug-in from a test. Device sets up a simulated recorder and logs in, and its
 * instance and login id go to PlugIn, which runs the blocking orxConfig call on a thread of its
 * own. The test thread finds that thread's windows by the control ids they contain, posts input to
 * them and pumps its own messages while it waits. ConfigCalls then reads from the simulator's log
 * which configuration calls were made.
 */
#include "orx_driver.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "orxconfig.h"
#include "winrig.h"

namespace orxtest {

namespace {

// A mark posted to the call's thread after other messages; the last one handled.
const UINT kMark = WM_APP + 0x4D;
// Carries a std::function<void()>* to run on the call's thread.
const UINT kRun = WM_APP + 0x4E;

// Two digits make one byte, so "0aff" gives 0A and FF; an odd last digit is ignored.
std::vector<uint8_t> FromHex(const std::string& s) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i + 1 < s.size(); i += 2) b.push_back(uint8_t(std::stoul(s.substr(i, 2), nullptr, 16)));
    return b;
}

}  // namespace

std::string Control(const std::string& json) {
    // The buffer is 4 MiB and starts zeroed, so a shorter reply ends in a null.
    std::vector<char> reply(4 << 20);
    LONG r = DremlibSimControl(json.c_str(), reply.data(), LONG(reply.size()));
    EXPECT_GE(r, 0) << json << " -> " << reply.data();
    return reply.data();
}

std::vector<CfgCall> ConfigCalls(bool set, uint32_t command) {
    std::vector<CfgCall> out;
    for (const CfgCall& c : ConfigCalls())
        if (c.set == set && c.command == command) out.push_back(c);
    return out;
}

std::vector<std::string> LogLines() {
    auto j = nlohmann::json::parse(Control(R"({"op":"log"})"));
    return j["lines"].get<std::vector<std::string>>();
}

std::vector<CfgCall> ConfigCalls() {
    std::vector<CfgCall> calls;
    for (const std::string& line : LogLines()) {
        // rfind with position 0 tests for a prefix only.
        bool set = line.rfind("DVR_SetDVRConfig(", 0) == 0;
        if (!set && line.rfind("DVR_GetDVRConfig(", 0) != 0) continue;
        CfgCall c;
        c.set = set;
        // name(instance, login, command, channel, buffer, size[, returned]) = result (notes)
        std::vector<std::string> args;
        // The first closing parenthesis ends the arguments, so no argument may contain one.
        size_t open = line.find('('), close = line.find(')');
        std::string inner = line.substr(open + 1, close - open - 1);
        // Splits at comma and space: "1, 7, 20, 0, p, 64" gives six arguments, with the command 20
        // at index 2, the channel 0 at index 3 and the size 64 at index 5.
        for (size_t at = 0; at <= inner.size();) {
            size_t comma = inner.find(", ", at);
            args.push_back(inner.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos) break;
            at = comma + 2;
        }
        if (args.size() < 6) continue;
        c.command = uint32_t(std::stoul(args[2]));
        c.channel = int32_t(std::stol(args[3]));
        c.size = uint32_t(std::stoul(args[5]));
        // The search starts behind the arguments and skips the three characters of " = "; stol
        // stops at the first character after the number.
        c.result = int32_t(std::stol(line.substr(line.find(" = ", close) + 3)));
        size_t bytes = line.find("bytes=");
        if (bytes != std::string::npos) {
            // The dump is the run of lowercase hex digits after the six characters of "bytes=", up
            // to another character or the line's end.
            size_t end = line.find_first_not_of("0123456789abcdef", bytes + 6);
            c.bytes = FromHex(line.substr(bytes + 6, end == std::string::npos ? std::string::npos : end - bytes - 6));
        }
        calls.push_back(std::move(c));
    }
    return calls;
}

Device::Device(const std::string& fields) {
    EXPECT_TRUE(DVR_Init("a", "b", "c", "d"));
    // The device object stays open here so that the caller's fields, written as JSON members
    // without outer braces, can be added to it.
    std::string world = R"({"op":"world","world":{"devices":[{"name":"Yard","type":1,"address":"192.0.2.60",)"
                        R"("port":5000,"channels":4)";
    // The device's users: admin alone unless the fields name them.
    if (fields.find("\"users\":") == std::string::npos) world += R"(,"users":[{"name":"admin","password":"pw"}])";
    if (!fields.empty()) world += "," + fields;
    // Closes the device, the device list, the world and the request, in that order.
    world += "}]}}";
    Control(world);
    // Set before DVR_Login, because the login id arrives only in the event message; PumpUntil
    // below lets that message in.
    m_events.onMessage = [this](const rig::MessageSink::Message& m) {
        if (m.msg == WM_DEVICE_EVENT && m.wParam == DVR_EVENT_LOGIN_OK && m.lParam)
            m_loginId = reinterpret_cast<DvrLoginBlock*>(m.lParam)->loginId;
    };
    std::strcpy(m_block.address, "192.0.2.60");
    m_block.port = 5002;
    std::strcpy(m_block.userName, "admin");
    std::strcpy(m_block.password, "pw");
    m_block.notifyWnd = m_events.hwnd();
    m_block.flag = 1;
    m_instance = DVR_GetInstance(1);
    EXPECT_EQ(DVR_Login(m_instance, &m_block), 1);
    EXPECT_TRUE(rig::PumpUntil([&] { return m_loginId != 0; }, 5000));
    // Drops the calls of the login, so the log a test reads starts with its own.
    Control(R"({"op":"clear_log"})");
}

Device::~Device() { DVR_Cleanup(); }

PlugIn::PlugIn(LONG instance, LONG loginId, const wchar_t* title, int language, const wchar_t* userName,
               bool withCaller)
    : m_title(title ? title : L""), m_userName(userName ? userName : L"") {
    // m_title is empty both for a null and for an empty title, so the difference is kept here and
    // null can still reach orxConfig.
    bool hasTitle = title != nullptr;
    m_thread = std::thread([=] {
        {
            // Created on the new thread, so the modal loop inside orxConfig dispatches its
            // messages, and functions given to Post run between the window's own messages.
            rig::MessageSink marks;
            marks.onMessage = [this](const rig::MessageSink::Message& m) {
                if (m.msg == kMark) m_handledMark.store(LONG(m.wParam));
                if (m.msg == kRun) {
                    // Takes over the function that Post allocated and frees it after the run.
                    std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(m.lParam));
                    (*fn)();
                }
            };
            m_marks = marks.hwnd();
            HWND caller = nullptr;
            if (withCaller) {
                WNDCLASSW wc{};
                wc.lpfnWndProc = DefWindowProcW;
                wc.hInstance = GetModuleHandleW(nullptr);
                wc.lpszClassName = L"OrxTestCaller";
                // For a later PlugIn in the same process the class already exists; registration
                // fails and CreateWindowExW uses the existing one.
                RegisterClassW(&wc);
                caller = CreateWindowExW(0, wc.lpszClassName, L"Caller", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                         nullptr, wc.hInstance, nullptr);
                ShowWindow(caller, SW_SHOW);
                SetForegroundWindow(caller);
                SetActiveWindow(caller);
                m_caller = caller;
            }
            // Stored after m_marks and m_caller, because the constructor waits for it: once it is
            // seen, both handles are set.
            m_threadId = GetCurrentThreadId();
            m_result =
                orxConfig(instance, loginId, m_userName.c_str(), hasTitle ? m_title.c_str() : nullptr, language, 1);
            if (caller) {
                // Read before the window is destroyed, to show whether the plug-in enabled its
                // owner again.
                m_callerEnabledAfter = IsWindowEnabled(caller) != FALSE;
                DestroyWindow(caller);
            }
            m_done = true;
        }
    });
    rig::PumpUntil([&] { return m_threadId != 0; }, 5000);
}

// A posted function belongs to the thread's handler; one that could not be posted is freed here.
void PlugIn::Post(std::function<void()> fn) {
    auto* held = new std::function<void()>(std::move(fn));
    if (m_done || !PostMessageW(m_marks, kRun, 0, LPARAM(held))) delete held;
}

// Posted messages are handled in order, so once this mark arrives, those posted to the thread
// before it have been taken. Each call has its own number: a wait for mark 2 does not end when
// mark 1 is handled. When the mark cannot be posted, the result tells whether the call has ended.
bool PlugIn::Idle(DWORD timeoutMs) {
    const LONG mark = ++m_postedMark;
    if (m_done || !PostMessageW(m_marks, kMark, WPARAM(mark), 0)) return m_done;
    return rig::PumpUntil([&] { return m_done || m_handledMark == mark; }, timeoutMs);
}

PlugIn::~PlugIn() {
    // A window left open is closed, so the thread ends; a box the closing brings up is
    // answered as soon as it shows. A box already answered may not be gone yet: hidden, it
    // takes no answer and is no reason to wait.
    for (int i = 0; i < 20 && !m_done; ++i) {
        // A box comes before the main window, which cannot finish closing while a modal box is up.
        HWND answered = FindOwnWindow(1617, true);
        if (answered)
            PostMessageW(answered, WM_COMMAND, IDOK, 0);
        else if (HWND main = FindOwnWindow(1000, false))
            PostMessageW(main, WM_CLOSE, 0, 0);
        rig::PumpUntil(
            [&] {
                if (m_done) return true;
                HWND box = FindOwnWindow(1617, true);
                return box && box != answered;
            },
            500);
    }
    if (m_thread.joinable()) m_thread.join();
}

bool PlugIn::Finished(DWORD timeoutMs) {
    return rig::PumpUntil([&] { return m_done.load(); }, timeoutMs);
}

namespace {

struct Search {
    int id;
    bool visible;
    HWND found;
};

// Returning FALSE ends the enumeration, so the first window that has the control wins.
BOOL CALLBACK MatchWindow(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    if (GetDlgItem(w, s->id) && (!s->visible || IsWindowVisible(w))) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND PlugIn::FindOwnWindow(int childId, bool visibleOnly) {
    Search s{childId, visibleOnly, nullptr};
    EnumThreadWindows(m_threadId, MatchWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The wait condition stores the handle itself, so a timeout returns null; Dialog and Box work the
// same way.
HWND PlugIn::Main(DWORD timeoutMs) {
    HWND w = nullptr;
    rig::PumpUntil([&] { return (w = FindOwnWindow(1000, true)) != nullptr; }, timeoutMs);
    return w;
}

HWND PlugIn::Dialog(int controlId, DWORD timeoutMs) {
    HWND w = nullptr;
    rig::PumpUntil([&] { return (w = FindOwnWindow(controlId, true)) != nullptr; }, timeoutMs);
    return w;
}

HWND PlugIn::Box(DWORD timeoutMs) {
    HWND w = nullptr;
    rig::PumpUntil([&] { return (w = FindOwnWindow(1617, true)) != nullptr; }, timeoutMs);
    return w;
}

HWND PlugIn::Page(int controlId, DWORD timeoutMs) {
    HWND page = nullptr;
    rig::PumpUntil(
        [&] {
            // The main window may be hidden, but the page must be visible and a direct child of
            // it. With several matches the last in sibling order is returned.
            HWND main = FindOwnWindow(1000, false);
            for (HWND c = main ? GetWindow(main, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT))
                if (IsWindowVisible(c) && GetDlgItem(c, controlId)) page = c;
            return page != nullptr;
        },
        timeoutMs);
    return page;
}

std::wstring AnswerBox(HWND box, int button) {
    if (!box) return L"(no box)";
    // Read before the click, since the text is gone once the box closes.
    std::wstring text = rig::Text(box, 1617);
    // Posted, because a sent command would hold the test thread until the other thread had handled
    // it.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), LPARAM(GetDlgItem(box, button)));
    rig::PumpUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 3000);
    return text;
}

std::wstring ItemText(HWND tree, HTREEITEM item) {
    wchar_t buf[128] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = buf;
    tv.cchTextMax = 128;
    SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&tv));
    return buf;
}

std::vector<std::wstring> ChildTexts(HWND tree, HTREEITEM parent) {
    std::vector<std::wstring> texts;
    // A null parent stands for the top level of the tree.
    HTREEITEM i = parent ? TreeView_GetChild(tree, parent) : TreeView_GetRoot(tree);
    for (; i; i = TreeView_GetNextSibling(tree, i)) texts.push_back(ItemText(tree, i));
    return texts;
}

// For "A/B" the first pass finds A among the roots, and the second finds B among A's children and
// returns it. A name without a match gives null, and of equal names the first is followed.
HTREEITEM TreeItem(HWND tree, const std::wstring& path) {
    HTREEITEM parent = nullptr;
    size_t at = 0;
    for (;;) {
        size_t slash = path.find(L'/', at);
        std::wstring name = path.substr(at, slash == std::wstring::npos ? std::wstring::npos : slash - at);
        HTREEITEM i = parent ? TreeView_GetChild(tree, parent) : TreeView_GetRoot(tree);
        while (i && ItemText(tree, i) != name) i = TreeView_GetNextSibling(tree, i);
        if (!i || slash == std::wstring::npos) return i;
        parent = i;
        at = slash + 1;
    }
}

// Returns before the tree has handled the selection, so the caller must wait, for example with
// Page or Idle.
void SelectItem(HWND tree, HTREEITEM item) { PostMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(item)); }

std::vector<std::wstring> ComboItems(HWND combo) {
    std::vector<std::wstring> items;
    int n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // CB_GETLBTEXT is given no size, so items must stay under 128 characters.
        wchar_t buf[128] = {};
        SendMessageW(combo, CB_GETLBTEXT, i, LPARAM(buf));
        items.push_back(buf);
    }
    return items;
}

std::wstring ComboText(HWND combo) {
    int sel = int(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    if (sel < 0) return L"";
    wchar_t buf[128] = {};
    SendMessageW(combo, CB_GETLBTEXT, sel, LPARAM(buf));
    return buf;
}

// Goes straight to the page, so even a disabled button's command is delivered; a test must check
// the enabled state itself.
void PostClick(HWND page, int id) {
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(page, id)));
}

void Screenshot(HWND wnd, const std::wstring& name) {
    rig::Pump();
    // RDW_UPDATENOW has the window and its children painted before the call returns, so the
    // capture does not start from stale content.
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    rig::Image img = rig::CaptureSettled(wnd);
    EXPECT_TRUE(rig::SavePng(img, rig::ProgramDir() + name)) << "screenshot";
}

}  // namespace orxtest
