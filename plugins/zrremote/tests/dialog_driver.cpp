/*
 * Drives the plugin's configuration dialog from a second thread while the dialog call blocks the
 * test's own. A session fills the simulated device world, logs in and opens a caller window; its
 * run starts a script on a driver thread, enters the dialog call and joins the script once that
 * call returns. Scripts work the dialog through window messages and the real cursor, while a
 * further thread reads and answers message boxes. The caller window belongs to the dialog's
 * thread, so messages to it run code there, start timers there or show that earlier posted
 * messages were handled. Entries in the loaded plugin's import table can be swapped to hold its
 * timers back or to slip a foreign call in between two of its own.
 */
#include "dialog_driver.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

#include "ZRRemoteConfig.h"
#include "winrig.h"

namespace zrtest {

// The buffer is 1 MiB (1 << 20 bytes) and starts zeroed, so a call that writes nothing gives an
// empty string. The reply ends at its first zero byte; the numeric result is stored only when the
// caller passes a pointer.
std::string Control(const std::string& cmd, LONG* result) {
    std::vector<char> reply(1 << 20);
    LONG r = DremlibSimControl(cmd.c_str(), reply.data(), LONG(reply.size()));
    if (result) *result = r;
    return reply.data();
}

// Returns the log entries that contain the given part, in log order; an empty part matches each of
// them. Entries keep their JSON escapes, since nothing is unescaped here.
std::vector<std::string> LogLines(const std::string& part) {
    // {"lines":["...","..."]}: split at the quotes between entries.
    std::string log = Control(R"({"op":"log"})");
    std::vector<std::string> lines;
    size_t start = log.find("[\"");
    if (start == std::string::npos) return lines;
    start += 2;
    while (start < log.size()) {
        size_t end = log.find("\",\"", start);
        if (end == std::string::npos) end = log.rfind("\"]");
        if (end == std::string::npos || end < start) break;
        std::string line = log.substr(start, end - start);
        if (line.find(part) != std::string::npos) lines.push_back(line);
        // Skips the three characters between entries. After the last entry the same step lands
        // past the closing quote, bracket and brace, which ends the loop.
        start = end + 3;
    }
    return lines;
}

// Reads a stored configuration block back as bytes. A reply without a hex field gives an empty
// vector, so a missing block and an empty one look alike.
std::vector<unsigned char> Stored(int command, int channel) {
    std::string reply = Control(R"({"op":"cfg_read","name":"IPC","command":)" + std::to_string(command) +
                                R"(,"channel":)" + std::to_string(channel) + "}");
    std::vector<unsigned char> bytes;
    size_t at = reply.find("\"hex\":\"");
    if (at == std::string::npos) return bytes;
    // The search text is 7 characters long, so the digits start at its position plus 7. They are
    // taken in pairs up to the closing quote: 0aff becomes 0x0a, 0xff.
    for (size_t i = at + 7; i + 1 < reply.size() && reply[i] != '"'; i += 2)
        bytes.push_back((unsigned char)std::stoi(reply.substr(i, 2), nullptr, 16));
    return bytes;
}

// Polls on the calling thread. The condition is tested before the clock, so a timeout of 0 still
// tests it once. No messages are pumped here, so a thread that waits for its own windows to react
// must pump inside the condition.
bool WaitFor(const std::function<bool()>& cond, DWORD timeoutMs) {
    DWORD end = GetTickCount() + timeoutMs;
    while (!cond()) {
        if (GetTickCount() > end) return false;
        Sleep(10);
    }
    return true;
}

// ---- Message boxes -------------------------------------------------------------

namespace {

// A message box: a visible dialog of this process with the text item 0xFFFF.
BOOL CALLBACK CollectBoxes(HWND w, LPARAM lp) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(w) && rig::ClassOf(w) == L"#32770" && GetDlgItem(w, 0xFFFF))
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
    // Going on after a hit collects boxes that are open at the same time.
    return TRUE;
}

}  // namespace

// The thread may enter Run before this constructor returns, so the members Run uses must be
// declared ahead of thread_, as members are initialised in declaration order.
BoxWatcher::BoxWatcher() : thread_([this] { Run(); }) {}

// The lock is released before the join: Run needs the same mutex to see the flag, and joining with
// it held would hang. The flag is read between sweeps, so boxes already found are still dealt with
// first.
BoxWatcher::~BoxWatcher() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    thread_.join();
}

std::vector<Box> BoxWatcher::Boxes() {
    std::lock_guard<std::mutex> lock(mu_);
    return boxes_;
}

// Replaces answers not yet used. Each new box takes the first one left, and later boxes get the
// default: with {IDNO, IDYES} the first box gets No, the second Yes, the third OK or, lacking that
// button, Yes.
void BoxWatcher::Answer(std::vector<int> buttons) {
    std::lock_guard<std::mutex> lock(mu_);
    answers_ = std::move(buttons);
}

// The function runs on the watcher's thread for each box handled from then on, before the answer
// is posted, and stays set until it is replaced.
void BoxWatcher::WhileShown(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mu_);
    whileShown_ = std::move(fn);
}

// Counts boxes that were answered and recorded, so one still on screen is not included.
bool BoxWatcher::WaitCount(size_t n, DWORD timeoutMs) {
    return WaitFor([&] { return Boxes().size() >= n; }, timeoutMs);
}

void BoxWatcher::Run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (stop_) return;
        }
        std::vector<HWND> found;
        EnumWindows(CollectBoxes, LPARAM(&found));
        for (HWND w : found) {
            {
                // A box is handled once per window handle. This also covers one that outlasts the
                // wait after its answer: it is recorded anyway and skipped in later sweeps.
                std::lock_guard<std::mutex> lock(mu_);
                if (std::find(seen_.begin(), seen_.end(), w) != seen_.end()) continue;
            }
            // Its activation (and the hook's renaming of the buttons) has run once it is active.
            WaitFor(
                [&] {
                    GUITHREADINFO gui{};
                    gui.cbSize = sizeof gui;
                    return GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &gui) && gui.hwndActive == w;
                },
                1000);
            // The texts and the owner's state are read before the answer, because they are gone
            // once the box closes.
            Box b;
            b.text = rig::Text(GetDlgItem(w, 0xFFFF));
            b.caption = rig::Text(w);
            b.owner = GetWindow(w, GW_OWNER);
            b.ownerEnabled = b.owner && IsWindowEnabled(b.owner);
            // Button texts are listed in this fixed order, whatever their order on screen; ids the
            // box lacks are left out.
            for (int id : {IDOK, IDCANCEL, IDYES, IDNO})
                if (HWND item = GetDlgItem(w, id)) b.buttons.push_back(rig::Text(item));
            int answer = GetDlgItem(w, IDOK) ? IDOK : IDYES;
            std::function<void()> meanwhile;
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (!answers_.empty()) {
                    answer = answers_.front();
                    answers_.erase(answers_.begin());
                }
                meanwhile = whileShown_;
            }
            // Called on a copy and without the lock, so the function may itself use Boxes or
            // Answer. The answer for this box is already taken, so new ones apply from the next
            // box on.
            if (meanwhile) meanwhile();
            // Posted, so that the box's own modal loop handles it and this thread does not wait
            // inside that handling.
            PostMessageW(w, WM_COMMAND, WPARAM(answer), 0);
            WaitFor([&] { return !IsWindow(w); });  // counted once it is gone
            std::lock_guard<std::mutex> lock(mu_);
            seen_.push_back(w);
            boxes_.push_back(b);
        }
        Sleep(20);
    }
}

// ---- Frame -----------------------------------------------------------------------

namespace {

// The frame's own children (the tree and the pages) in their order, without the pages'
// controls: listing every descendant for them costs far more.
std::vector<HWND> OwnChildren(HWND frame) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    return out;
}

}  // namespace

// The first visible child other than the tree counts as the page. A child of a hidden frame is not
// visible either, so a hidden frame gives null.
HWND Frame::VisiblePage() const {
    for (HWND c : OwnChildren(hwnd))
        if (c != tree && IsWindowVisible(c)) return c;
    return nullptr;
}

// The visible page is asked first, so it wins when several pages use the same control id. The
// fallback lets scripts reach controls on pages that are not shown.
HWND Frame::PageWith(int id) const {
    if (HWND page = VisiblePage())
        if (GetDlgItem(page, id)) return page;
    for (HWND c : OwnChildren(hwnd))
        if (GetDlgItem(c, id)) return c;
    return nullptr;
}

namespace {

// Depth-first search by exact label among the given item, its later siblings and all their
// descendants. Parents are expanded on the way back from a hit: finding C under A > B expands B,
// then A. Without that the item would have no rectangle to click. The buffer holds 127 characters,
// so a longer label does not match.
HTREEITEM FindItem(HWND tree, HTREEITEM from, const wchar_t* text) {
    for (HTREEITEM i = from; i; i = TreeView_GetNextSibling(tree, i)) {
        wchar_t buf[128] = {};
        TVITEMW item = {};
        item.mask = TVIF_TEXT;
        item.hItem = i;
        item.pszText = buf;
        item.cchTextMax = 128;
        SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&item));
        if (wcscmp(buf, text) == 0) return i;
        if (HTREEITEM child = TreeView_GetChild(tree, i)) {
            if (HTREEITEM hit = FindItem(tree, child, text)) {
                TreeView_Expand(tree, i, TVE_EXPAND);
                return hit;
            }
        }
    }
    return nullptr;
}

DWORD LastInput() {
    LASTINPUTINFO info{sizeof info, 0};
    GetLastInputInfo(&info);
    return info.dwTime;
}

// The window thread of the session's caller window, where the cursor is moved from.
std::atomic<HWND> g_cursorWindow{nullptr};
// Sent to the caller window: moves the cursor to the screen point in wParam (x) and lParam (y) on
// that window's thread.
const UINT kSetCursor = WM_APP + 0x5D;

// Wine drops pointer motions older than a thread's own last warp, but only on that thread:
// motions the dialog's thread had not read yet when another thread warped move the cursor
// back. So the warp is made on the dialog's thread (the caller window's) where there is one.
void Warp(POINT screen) {
    HWND w = g_cursorWindow.load();
    DWORD_PTR done = 0;
    // A caller already on the window's thread warps directly, as does one with no window or no
    // answer within 5 seconds. Success here means the message was handled; PlaceCursor checks
    // where the cursor really is.
    if (w && GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId() &&
        SendMessageTimeoutW(w, kSetCursor, WPARAM(screen.x), LPARAM(screen.y), SMTO_NORMAL, 5000, &done))
        return;
    SetCursorPos(screen.x, screen.y);
}

// The X server answers a warp with a pointer motion that Wine reads back as input, after
// any motion still queued from earlier warps (which moves the cursor back there). The
// cursor is placed once such input left it on the point; without any (the pointer was
// there already), once it stayed there for 200 ms.
bool PlaceCursor(POINT screen) {
    DWORD steadySince = GetTickCount(), deadline = GetTickCount() + 3000;
    DWORD input = LastInput();
    POINT at{};
    Warp(screen);
    while (GetTickCount() < deadline && GetTickCount() - steadySince < 200) {
        Sleep(10);
        const DWORD before = LastInput();
        GetCursorPos(&at);
        const bool moved = at.x != screen.x || at.y != screen.y;
        // The second reading makes sure no input came between taking the time and reading the
        // position. With input at 100, before at 140 and the cursor on the point, it is settled if
        // the time is still 140; otherwise another round follows.
        if (!moved && before != input && LastInput() == before) break;
        input = before;
        if (moved) {
            // A late motion moved the cursor away, so it is put back and the 200 ms start again.
            // The 3 second deadline does not move, which bounds the loop.
            Warp(screen);
            steadySince = GetTickCount();
        }
    }
    // Read afresh, because the loop can also end at the deadline with the cursor elsewhere.
    GetCursorPos(&at);
    return at.x == screen.x && at.y == screen.y;
}

bool CursorAt(POINT screen) {
    POINT at{};
    GetCursorPos(&at);
    return at.x == screen.x && at.y == screen.y;
}

// The frame reads the cursor when the click arrives. A late motion from an earlier warp
// can move it between placing and clicking: the click is made again until the cursor
// stayed on the point for the whole of one (clicking an item twice is clicking it once)
// or `took` shows the click had its effect (a tick toggled twice is not toggled).
bool ClickAt(HWND frame, HWND tree, POINT client, const std::function<bool()>& took = {}) {
    // Changes the local copy to screen coordinates, which the cursor functions use.
    ClientToScreen(tree, &client);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A failed placement uses up one of the five attempts without sending a click.
        if (!PlaceCursor(client)) continue;
        // The notification is built by hand as the tree would send it to its parent; the tree
        // itself gets no mouse message. Sending waits for the frame to finish, so the stack
        // structure stays valid and the checks below see the click's effect.
        NMHDR n = {tree, UINT_PTR(GetDlgCtrlID(tree)), UINT(NM_CLICK)};
        SendMessageW(frame, WM_NOTIFY, n.idFrom, LPARAM(&n));
        if ((took && took()) || CursorAt(client)) return true;
    }
    return false;
}

}  // namespace

bool Frame::ClickItem(const wchar_t* text) {
    HTREEITEM item = FindItem(tree, TreeView_GetRoot(tree), text);
    if (!item) return false;
    RECT r{};
    std::memcpy(&r, &item, sizeof item);  // TVM_GETITEMRECT takes the item in the rectangle
    // TRUE asks for the rectangle of the label text alone, so its middle lies on the text and not
    // on the empty part of the row.
    if (!SendMessageW(tree, TVM_GETITEMRECT, TRUE, LPARAM(&r))) return false;
    return ClickAt(hwnd, tree, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// Clicks in the middle, 10 pixels above the bottom edge. This hits empty space only while the
// items end above that point.
bool Frame::ClickEmpty() {
    RECT c{};
    GetClientRect(tree, &c);
    return ClickAt(hwnd, tree, POINT{c.right / 2, c.bottom - 10});
}

// The tick is part of the item's state image, so its bits are noted before the click. A change in
// them stops ClickAt from clicking again, which would undo the tick.
bool ClickTreeLabel(HWND tree, const wchar_t* text) {
    HTREEITEM item = FindItem(tree, TreeView_GetRoot(tree), text);
    if (!item) return false;
    RECT r{};
    std::memcpy(&r, &item, sizeof item);
    if (!SendMessageW(tree, TVM_GETITEMRECT, TRUE, LPARAM(&r))) return false;
    const UINT tick = TreeView_GetItemState(tree, item, TVIS_STATEIMAGEMASK);
    return ClickAt(GetParent(tree), tree, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                   [&] { return TreeView_GetItemState(tree, item, TVIS_STATEIMAGEMASK) != tick; });
}

HWND WaitDialog(const wchar_t* caption, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitFor(
        [&] {
            HWND w = FindWindowW(L"#32770", caption);
            DWORD pid = 0;
            if (w) GetWindowThreadProcessId(w, &pid);
            // Assigned anew in each poll, so a window of another process or one still hidden
            // leaves null, also after a timeout.
            found = w && pid == GetCurrentProcessId() && IsWindowVisible(w) ? w : nullptr;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

bool SaveDialogShot(HWND dlg, const wchar_t* name) {
    // Repaints the dialog and its children before returning, so the capture does not start from
    // stale content.
    RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    return rig::SavePng(rig::CaptureSettled(dlg), rig::ProgramDir() + name);
}

bool TreeTicked(HWND tree, const wchar_t* text) {
    HTREEITEM item = FindItem(tree, TreeView_GetRoot(tree), text);
    // The state image index sits in bits 12 to 15, and for tree check boxes 1 is unticked and 2
    // ticked: 0x2000 >> 12 is 2. A missing item reads as not ticked.
    return item && (TreeView_GetItemState(tree, item, TVIS_STATEIMAGEMASK) >> 12) == 2;
}

std::wstring Frame::Text(int id) const { return rig::Text(PageWith(id), id); }

std::wstring Frame::ComboText(int id) const {
    HWND combo = GetDlgItem(PageWith(id), id);
    LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // No selection gives an empty string, the same as a selected entry without text.
    if (sel == CB_ERR) return L"";
    wchar_t buf[128] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(sel), LPARAM(buf));
    return buf;
}

void Frame::SetText(int id, const wchar_t* text) { SetDlgItemTextW(PageWith(id), id, text); }

// Setting the selection by message raises no CBN_SELCHANGE, so the page is not told; Choose also
// sends that notification.
void Frame::Select(int id, int position) { SendDlgItemMessageW(PageWith(id), id, CB_SETCURSEL, WPARAM(position), 0); }

void Frame::Choose(int id, int position) {
    HWND page = PageWith(id);
    SendDlgItemMessageW(page, id, CB_SETCURSEL, WPARAM(position), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(page, id)));
}

// BM_SETCHECK does not notify the parent, so the click is sent by hand afterwards. The page's
// handler then finds the box already in its new state.
void Frame::Tick(int id, bool on) {
    HWND page = PageWith(id);
    SendDlgItemMessageW(page, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(page, id)));
}

std::vector<std::wstring> Frame::Items(int id) const {
    HWND combo = GetDlgItem(PageWith(id), id);
    std::vector<std::wstring> items;
    LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        wchar_t buf[128] = {};
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(buf));
        items.push_back(buf);
    }
    return items;
}

// Posted, so the script goes on at once. A sent click that opens a modal box or dialog would block
// the script until that closes.
void Frame::PostClick(int id) {
    HWND page = PageWith(id);
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(page, id)));
}

// The focus belongs to the dialog's thread, so that thread is asked for it; without a focused
// control the frame gets the key. Posting takes the keys through the dialog's message loop, where
// dialog keys are handled. In the key-up value 0xC0000001 the top two bits mean released and
// previously down, the low 1 is the repeat count.
void Frame::PostKey(UINT vk) {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &gui);
    HWND target = gui.hwndFocus ? gui.hwndFocus : hwnd;
    PostMessageW(target, WM_KEYDOWN, vk, 1);
    PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
}

bool Frame::SaveShot(const wchar_t* name, DWORD settleMs) const {
    SetForegroundWindow(hwnd);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    rig::Image img = rig::CaptureSettled(hwnd, settleMs);
    return rig::SavePng(img, rig::ProgramDir() + name);
}

std::string Hex(const std::vector<unsigned char>& b) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    // High digit first, as Stored reads them: 0x3f becomes 3f.
    for (unsigned char c : b) s += d[c >> 4], s += d[c & 15];
    return s;
}

// Overwrites part of a stored block from the given offset. A reply that mentions an error fails
// the test but does not stop it.
void Patch(int command, int channel, size_t offset, const std::vector<unsigned char>& bytes) {
    std::string reply = Control(R"({"op":"cfg_write","name":"IPC","command":)" + std::to_string(command) +
                                R"(,"channel":)" + std::to_string(channel) + R"(,"offset":)" + std::to_string(offset) +
                                R"(,"hex":")" + Hex(bytes) + "\"}");
    EXPECT_EQ(reply.find("error"), std::string::npos) << reply;
}

std::vector<std::wstring> Texts(const std::vector<Box>& boxes) {
    std::vector<std::wstring> t;
    for (const Box& b : boxes) t.push_back(b.text);
    return t;
}

// ---- Session ---------------------------------------------------------------------

namespace {

// The device keys are bare JSON members without a leading comma. A default is added only if its
// quoted name appears nowhere in them, so no key comes twice: "channels":8 drops the default of 4
// and keeps both alarm defaults.
std::string World(const std::string& deviceKeys) {
    return R"({"op":"world","world":{"devices":[
  {"name":"IPC","type":3,"address":"192.0.2.40","port":9000,"users":[{"name":"admin","password":"pw"}],
   "first_channel":1)" +
           std::string() + (deviceKeys.find("\"channels\"") == std::string::npos ? R"(,"channels":4)" : "") +
           (deviceKeys.find("\"alarm_in\"") == std::string::npos ? R"(,"alarm_in":2)" : "") +
           (deviceKeys.find("\"alarm_out\"") == std::string::npos ? R"(,"alarm_out":1)" : "") +
           (deviceKeys.empty() ? std::string() : "," + deviceKeys) + "}]}}";
}

// A mark posted to the caller window after other messages of its thread; the last one handled.
const UINT kPostedMark = WM_APP + 0x5A;
std::atomic<LONG> g_handledMark{0};
// Whether a message box of the caller window's thread existed as the last mark was handled.
std::atomic<bool> g_boxAtMark{false};

// A message box among a thread's windows, shown or not yet: the mark may be handled by
// its modal loop before it shows.
BOOL CALLBACK FindBox(HWND w, LPARAM lp) {
    if (rig::ClassOf(w) != L"#32770" || !GetDlgItem(w, 0xFFFF)) return TRUE;
    *reinterpret_cast<bool*>(lp) = true;
    return FALSE;
}

// Sent to the caller window: sets the timer of the HeldTimers::Request in lParam (a timer
// is set on the thread of its window); returns what SetTimer returned.
const UINT kStartTimer = WM_APP + 0x5B;
// Posted to the caller window: runs and frees the std::function<void()> in lParam.
const UINT kRunPosted = WM_APP + 0x5C;

// Runs on the thread that created the caller window. Modal loops dispatch to it too, so it still
// answers while the dialog call blocks that thread.
LRESULT CALLBACK CallerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kPostedMark) {
        bool box = false;
        EnumThreadWindows(GetCurrentThreadId(), FindBox, LPARAM(&box));
        g_boxAtMark = box;
        // Stored after the box flag, so a waiter that sees its mark also sees the flag that
        // belongs to it.
        g_handledMark = LONG(wp);
        return 0;
    }
    if (m == kStartTimer) {
        const auto* r = reinterpret_cast<const HeldTimers::Request*>(lp);
        // Calls SetTimer through this module's own import, which HeldTimers leaves alone, so the
        // timer is real. It uses the shortest period in place of the requested one, so tests need
        // not wait it out.
        return LRESULT(SetTimer(r->hwnd, r->id, USER_TIMER_MINIMUM, r->proc));
    }
    // The casts to int bring negative coordinates back, as on a monitor left of the main one.
    if (m == kSetCursor) return SetCursorPos(int(wp), int(lp));
    if (m == kRunPosted) {
        // Takes ownership before the call, so the function is freed when this block is left.
        std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lp));
        (*fn)();
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

}  // namespace

// The order matters: the device must exist before the login to its address, and the log is cleared
// after the login so tests see only later entries. The caller window is created on this thread,
// which must also be the one that calls Run.
PluginSession::PluginSession(const std::string& deviceKeys) {
    EXPECT_TRUE(DVR_Init("a", "b", "c", "d"));
    LONG r = 0;
    std::string reply = Control(World(deviceKeys), &r);
    EXPECT_GE(r, 0) << reply;
    rig::MessageSink events;
    events.onMessage = [&](const rig::MessageSink::Message& m) {
        // The login id arrives with this event and not from DVR_Login, so the constructor pumps
        // messages until it is no longer -1.
        if (m.msg == WM_DEVICE_EVENT && m.wParam == DVR_EVENT_LOGIN_OK && m.lParam)
            loginId = reinterpret_cast<DvrLoginBlock*>(m.lParam)->loginId;
    };
    instance = DVR_GetInstance(3);
    std::strcpy(block_.address, "192.0.2.40");
    block_.port = 9000;
    std::strcpy(block_.userName, "admin");
    std::strcpy(block_.password, "pw");
    block_.notifyWnd = events.hwnd();
    block_.deviceInfo = &info;
    EXPECT_EQ(DVR_Login(instance, &block_), 1);
    EXPECT_TRUE(rig::PumpUntil([&] { return loginId != -1; }, 5000));
    Control(R"({"op":"clear_log"})");

    WNDCLASSW wc{};
    wc.lpfnWndProc = CallerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZrRemoteTestCaller";
    // In a later session of the same process the class is already registered. This call then
    // fails, and the window uses the first registration.
    RegisterClassW(&wc);
    caller = CreateWindowExW(0, wc.lpszClassName, L"Caller", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                             wc.hInstance, nullptr);
    ShowWindow(caller, SW_SHOW);
    SetForegroundWindow(caller);
    SetActiveWindow(caller);
    g_cursorWindow = caller;
    rig::Pump();
}

// ---- Held timers -------------------------------------------------------------------

namespace {

// The replacement functions get no object pointer, so the held requests are global and shared with
// the dialog's thread under this mutex.
std::mutex g_heldMu;
std::vector<HeldTimers::Request> g_held;

using KillTimerFn = BOOL(WINAPI*)(HWND, UINT_PTR);
KillTimerFn g_killTimer = nullptr;

// Records the request and starts nothing. With a window it returns the id passed in; without one
// it returns the new length of the list, which is nonzero, so the plugin sees a timer that was
// set.
UINT_PTR WINAPI HoldTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
    std::lock_guard<std::mutex> lock(g_heldMu);
    g_held.push_back(HeldTimers::Request{hwnd, id, ms, proc});
    return hwnd ? id : UINT_PTR(g_held.size());
}

// Drops the held requests of the timer, and kills it if it was started.
BOOL WINAPI KillHeldTimer(HWND hwnd, UINT_PTR id) {
    bool held = false;
    {
        std::lock_guard<std::mutex> lock(g_heldMu);
        auto gone = std::remove_if(g_held.begin(), g_held.end(),
                                   [&](const HeldTimers::Request& r) { return r.hwnd == hwnd && r.id == id; });
        // Must come before the erase, which invalidates the iterator.
        held = gone != g_held.end();
        g_held.erase(gone, g_held.end());
    }
    // Called even when a request was held, because a test may have started that timer with Start.
    // Either case counts as success.
    const BOOL started = g_killTimer(hwnd, id);
    return started || held;
}

// The slot of the module's import address table that holds dll!name; null when none.
void** ImportSlot(HMODULE module, const char* dll, const char* name) {
    auto* base = reinterpret_cast<BYTE*>(module);
    if (!base) return nullptr;
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    // The module is already mapped, so the offsets in its headers are simply added to its base
    // address.
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        // Names are found through OriginalFirstThunk, as the loader overwrites the FirstThunk
        // entries with addresses. An import without that name table cannot be searched.
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), dll) != 0 || !d->OriginalFirstThunk) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // Imports by ordinal carry no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

// The import table may lie in read-only memory, so the page is made writable for the store and
// then gets its former protection back.
void Replace(void** slot, void* with) {
    DWORD old = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = with;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

}  // namespace

// The plugin must be loaded by now, and two objects must not overlap: the second would save
// KillHeldTimer as the original, which would then call itself without end.
HeldTimers::HeldTimers() {
    {
        std::lock_guard<std::mutex> lock(g_heldMu);
        g_held.clear();
    }
    HMODULE plugin = GetModuleHandleW(L"ZRRemoteConfig.dll");
    slot_ = ImportSlot(plugin, "USER32.dll", "SetTimer");
    killSlot_ = ImportSlot(plugin, "USER32.dll", "KillTimer");
    // Both slots or neither: holding timers without also catching their KillTimer would leave
    // cancelled requests in the list. With both null the destructor restores nothing.
    if (!slot_ || !killSlot_) {
        slot_ = killSlot_ = nullptr;
        return;
    }
    original_ = *slot_;
    killOriginal_ = *killSlot_;
    // Set before the slots change, since the plugin may call KillHeldTimer as soon as its slot
    // points there.
    g_killTimer = reinterpret_cast<KillTimerFn>(killOriginal_);
    Replace(slot_, reinterpret_cast<void*>(&HoldTimer));
    Replace(killSlot_, reinterpret_cast<void*>(&KillHeldTimer));
}

HeldTimers::~HeldTimers() {
    if (slot_) Replace(slot_, original_);
    if (killSlot_) Replace(killSlot_, killOriginal_);
}

std::vector<HeldTimers::Request> HeldTimers::Requests() {
    std::lock_guard<std::mutex> lock(g_heldMu);
    return g_held;
}

namespace {

using StopRealPlayFn = BOOL(WINAPI*)(LONG, LONG, LONG);
StopRealPlayFn g_stopRealPlay = nullptr;

// The second call runs on its own thread and is joined before returning, so the plugin goes on
// only after a foreign call has followed its stop. It still gets the result of the real stop.
BOOL WINAPI StopThenAnotherThreadFails(LONG instance, LONG player, LONG loginId) {
    const BOOL r = g_stopRealPlay(instance, player, loginId);
    std::thread([instance] { DVR_GetPlayWndCount(instance, -1); }).join();
    return r;
}

}  // namespace

InterleavedFailures::InterleavedFailures() {
    slot_ = ImportSlot(GetModuleHandleW(L"ZRRemoteConfig.dll"), "Dremlib.dll", "DVR_StopRealPlay");
    if (!slot_) return;
    original_ = *slot_;
    g_stopRealPlay = reinterpret_cast<StopRealPlayFn>(original_);
    Replace(slot_, reinterpret_cast<void*>(&StopThenAnotherThreadFails));
}

InterleavedFailures::~InterleavedFailures() {
    if (slot_) Replace(slot_, original_);
}

// Sent and not posted, so the request may live on the caller's stack. Returns false without a
// caller window or when SetTimer fails.
bool HeldTimers::Start(const Request& r) {
    HWND caller = FindWindowW(L"ZrRemoteTestCaller", nullptr);
    return caller && SendMessageW(caller, kStartTimer, 0, LPARAM(&r)) != 0;
}

bool WaitPostedHandled(DWORD timeoutMs) {
    // Marks count up across calls from 1 while the handled mark starts at 0, so a fresh mark
    // cannot match before it is handled. Timer and paint messages are not posted ones, so the mark
    // says nothing about them.
    static std::atomic<LONG> marks{0};
    const LONG mark = ++marks;
    HWND caller = FindWindowW(L"ZrRemoteTestCaller", nullptr);
    // The thread takes posted messages in order: once the mark is handled, so are the others.
    if (!caller || !PostMessageW(caller, kPostedMark, WPARAM(mark), 0)) return false;
    return WaitFor([&] { return g_handledMark.load() == mark; }, timeoutMs);
}

// A box seen at the mark means an earlier message is still waiting inside that box, whose modal
// loop handled the mark; the work is then not done.
bool WaitPostedDone(DWORD timeoutMs) { return WaitPostedHandled(timeoutMs) && !g_boxAtMark.load(); }

// A successful post hands the function to CallerProc, which frees it; otherwise it is freed here.
// It runs later, so whatever it captures by reference must live until then.
bool PostToDialogThread(std::function<void()> fn) {
    auto* held = new std::function<void()>(std::move(fn));
    HWND caller = FindWindowW(L"ZrRemoteTestCaller", nullptr);
    if (caller && PostMessageW(caller, kRunPosted, 0, LPARAM(held))) return true;
    delete held;
    return false;
}

// The cursor window is cleared first so that Warp stops sending to it. A window can be destroyed
// only by the thread that created it, so the session must end on the thread it began on.
PluginSession::~PluginSession() {
    g_cursorWindow = nullptr;
    DestroyWindow(caller);
    DVR_Cleanup();
}

bool PluginSession::Logout() { return DVR_Logout(instance, &block_) != FALSE; }

// Blocks until the dialog closes and returns the plugin's result. The script runs on the driver
// thread, so its direct access to anything shared with the dialog's thread needs care.
int PluginSession::Run(const std::function<void(Frame&)>& script) {
    DWORD pid = GetCurrentProcessId();
    std::thread driver([&] {
        Frame f;
        if (!WaitFor(
                [&] { return (f.hwnd = rig::FindTop(L"#32770", L"RemoteConfig", pid)) && IsWindowVisible(f.hwnd); },
                10000)) {
            ADD_FAILURE() << "no RemoteConfig window";
            return;
        }
        f.tree = GetDlgItem(f.hwnd, 1000);
        script(f);
        // A script that stopped early (a failed assertion) still ends the dialog.
        if (!WaitFor([&] { return !IsWindow(f.hwnd); }, 3000)) {
            ADD_FAILURE() << "the script left the dialog open";
            PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
        }
    });
    int r = ZR_ParamConfig(int(instance), int(loginId), &info);
    // The driver uses this function's locals by reference, so it must end before they go.
    driver.join();
    return r;
}

}  // namespace zrtest
