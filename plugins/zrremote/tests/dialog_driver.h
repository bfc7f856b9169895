// Test harness of the plug-in: logs a DevType 3 device of the stand-in in,
// calls ZR_ParamConfig on the test's thread (owned by a caller window of its
// own) while a driver thread runs a script against the dialog, and a watcher
// thread records and answers every message box of the process.
#pragma once
#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dremlib.h"

namespace zrtest {

// Stand-in control entry; the reply text.
std::string Control(const std::string& cmd, LONG* result = nullptr);
// Lines of the stand-in's call log that contain part.
std::vector<std::string> LogLines(const std::string& part);
// The stored bytes of a record of device "IPC".
std::vector<unsigned char> Stored(int command, int channel = 0);

// Hexadecimal text of bytes.
std::string Hex(const std::vector<unsigned char>& b);
// Overwrites stored bytes of a record of device "IPC" through the control entry.
void Patch(int command, int channel, size_t offset, const std::vector<unsigned char>& bytes);

struct Box {
    std::wstring text, caption;
    std::vector<std::wstring> buttons;  // texts of items IDOK, IDCANCEL, IDYES, IDNO that exist
    HWND owner = nullptr;               // as seen once the box is active
    bool ownerEnabled = false;          // whether that owner took clicks then
};

std::vector<std::wstring> Texts(const std::vector<Box>& boxes);

// Records and answers (OK / the first button) every message box of this process.
class BoxWatcher {
public:
    BoxWatcher();
    ~BoxWatcher();
    std::vector<Box> Boxes();
    // Waits until at least n boxes were answered; false on timeout.
    bool WaitCount(size_t n, DWORD timeoutMs = 20000);
    // The buttons (IDYES, IDNO, ...) that answer the next boxes, in order.
    void Answer(std::vector<int> buttons);
    // Runs fn on the watcher's thread while each box shows, before its answer: another
    // thread's work while the dialog's thread waits in the box. Null: nothing.
    void WhileShown(std::function<void()> fn);

private:
    void Run();
    std::mutex mu_;
    std::vector<Box> boxes_;
    std::vector<HWND> seen_;
    std::vector<int> answers_;
    std::function<void()> whileShown_;
    bool stop_ = false;
    std::thread thread_;
};

// The frame window and its pages as the driver sees them.
struct Frame {
    HWND hwnd = nullptr;
    HWND tree = nullptr;
    // The visible page; null when none.
    HWND VisiblePage() const;
    // The page window holding control id (searched among the pages).
    HWND PageWith(int id) const;
    // Places the cursor on the item (expanding its group) or on an empty point
    // of the tree, then sends NM_CLICK as the tree would. False when the
    // cursor could not be placed.
    bool ClickItem(const wchar_t* text);
    bool ClickEmpty();
    // Text of a control / selected text of a combo box of the page holding it.
    std::wstring Text(int id) const;
    std::wstring ComboText(int id) const;
    void SetText(int id, const wchar_t* text);
    void Select(int id, int position);
    // Selects and notifies the page as the list would (CBN_SELCHANGE), and
    // ticks or unticks a check box with its BN_CLICKED; both wait for the handler.
    void Choose(int id, int position);
    void Tick(int id, bool on);
    // The texts of a combo box's items.
    std::vector<std::wstring> Items(int id) const;
    // Posts a button click (a message box may follow).
    void PostClick(int id);
    // Posts a key to the focused window of the dialog's thread.
    void PostKey(UINT vk);
    // Saves the frame as the screen shows it once it held still, or after settleMs (a page with
    // a live preview never holds still), as a PNG beside the program.
    bool SaveShot(const wchar_t* name, DWORD settleMs = 1000) const;
};

// The device of the test world (name "IPC") logged in once per test.
class PluginSession {
public:
    // World (deviceKeys: more JSON members of the device), login; fails the test on error.
    explicit PluginSession(const std::string& deviceKeys = std::string());
    ~PluginSession();
    LONG instance = 0;
    LONG loginId = -1;
    LoginDeviceInfo info{};
    HWND caller = nullptr;  // the caller's top-level window
    BoxWatcher boxes;

    // Runs ZR_ParamConfig on this thread with script on a driver thread, which
    // gets the frame once it is shown; the script ends the dialog itself.
    // Returns what ZR_ParamConfig returned.
    int Run(const std::function<void(Frame&)>& script);
    // Closes the login from any thread: the library ends its players by itself.
    bool Logout();

private:
    DvrLoginBlock block_{};
};

// While it lives, the timers the plug-in sets are held instead of started: its import of
// SetTimer records each request, and Start runs a held one on the dialog's thread at once.
// Its import of KillTimer drops the timer's held requests (and kills a started one).
class HeldTimers {
public:
    struct Request {
        HWND hwnd = nullptr;
        UINT_PTR id = 0;
        UINT ms = 0;
        TIMERPROC proc = nullptr;
    };
    HeldTimers();
    ~HeldTimers();
    HeldTimers(const HeldTimers&) = delete;
    HeldTimers& operator=(const HeldTimers&) = delete;
    // Whether the imports were found and redirected.
    bool Holding() const { return slot_ != nullptr; }
    // The requests held and not killed since.
    std::vector<Request> Requests();
    // Sets the timer of the request for real with the shortest interval; false when the
    // caller's window or the timer could not be set.
    bool Start(const Request& r);

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
    void** killSlot_ = nullptr;
    void* killOriginal_ = nullptr;
};

// While it lives, each DVR_StopRealPlay of the plug-in is followed at once by a call of
// another thread that fails as "not a running player": the library's last error is the
// process's, so a client thread's call can land between a call and its DVR_GetLastError.
class InterleavedFailures {
public:
    InterleavedFailures();
    ~InterleavedFailures();
    InterleavedFailures(const InterleavedFailures&) = delete;
    InterleavedFailures& operator=(const InterleavedFailures&) = delete;
    // Whether the import was found and redirected.
    bool Hooked() const { return slot_ != nullptr; }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

// Places the cursor on the label of the item of a check-box tree and sends
// NM_CLICK to the tree's parent, as a click there would; false when not found.
bool ClickTreeLabel(HWND tree, const wchar_t* text);
// Whether the item of the tree is ticked.
bool TreeTicked(HWND tree, const wchar_t* text);

// The visible dialog of this process with the caption (a page's modal
// dialog); null when none came within the time.
HWND WaitDialog(const wchar_t* caption, DWORD timeoutMs = 5000);

// Repaints the dialog and saves it as a PNG beside the program.
bool SaveDialogShot(HWND dlg, const wchar_t* name);

bool WaitFor(const std::function<bool()>& cond, DWORD timeoutMs = 5000);

// Waits until the dialog's thread (the caller window's) handled the messages posted to its
// windows so far.
bool WaitPostedHandled(DWORD timeoutMs = 5000);

// Waits as WaitPostedHandled, and for the handlers those messages ran to have ended: false
// when a message box of the dialog's thread was open as the last of them was handled.
bool WaitPostedDone(DWORD timeoutMs = 5000);

// Runs fn on the dialog's thread, inside whatever message loop it is in; does not wait.
bool PostToDialogThread(std::function<void()> fn);

}  // namespace zrtest
