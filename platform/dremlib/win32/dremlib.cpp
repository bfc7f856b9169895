// Dremlib.dll, the simulating build: exports over the portable engine.
// Answers go out on the engine's own thread: window messages by PostMessage
// only, the message callback with no lock of ours held.
#define DREMLIB_BUILD
#include "dremlib.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dremsim/alarm.h"
#include "dremsim/call_log.h"
#include "dremsim/config_control.h"
#include "dremsim/control.h"
#include "dremsim/engine.h"
#include "dremsim/media.h"
#include "dremsim/recorder.h"
#include "local_shell.h"
#include "playback_shell.h"
#include "render.h"
#include "shell.h"
#include "vistrel/heap_sweep.h"
#include "vistrel/text_convert.h"

using dremsim::Quote;
using namespace dremshell;

// OnDeviceEvent posts the core's event code straight into WPARAM with no mapping table between, so
// the numbers of the core and of the header must be the same. A code changed on one side only
// stops the build here instead of reaching the caller as another event.
static_assert(dremsim::kEvtErrPassword == DVR_EVENT_ERR_PASSWORD && dremsim::kEvtErrConnect == DVR_EVENT_ERR_CONNECT &&
                  dremsim::kEvtErrDevType == DVR_EVENT_ERR_DEVTYPE &&
                  dremsim::kEvtErrAddress == DVR_EVENT_ERR_ADDRESS && dremsim::kEvtLoginOk == DVR_EVENT_LOGIN_OK &&
                  dremsim::kEvtLoginFailed == DVR_EVENT_LOGIN_FAILED && dremsim::kEvtLost == DVR_EVENT_LOST &&
                  dremsim::kEvtReconnected == DVR_EVENT_RECONNECTED && dremsim::kEvtClosed == DVR_EVENT_CLOSED,
              "event codes of the core and the header agree");
// The core counts alarm entries by its own constant, while the caller reads them through the
// header's struct; a field added to AlarmEntry needs that constant changed with it.
static_assert(dremsim::kAlarmEntrySize == sizeof(AlarmEntry), "alarm entry size");

namespace dremshell {

dremsim::CallLog g_log;
// One value for the whole process, not per thread or per instance, and atomic because exports may
// be called from different threads without g_mu.
std::atomic<LONG> g_lastError{DVR_ERR_NONE};

// Null is spelled out so that the log shows a missing pointer plainly. The longest result is "0x",
// sixteen digits and the terminator, 19 bytes, well inside the buffer.
std::string Hex(const void* p) {
    if (!p) return "null";
    char b[32];
    std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}

// Builds one log line from a finished call: name "DVR_Init", result "1" and note "already
// initialised" give "DVR_Init(...) = 1 (already initialised)". A null note leaves the brackets
// out.
void LogCall(const char* name, const std::string& args, const std::string& result, const char* note) {
    std::string line = std::string(name) + "(" + args + ") = " + result;
    if (note) line += std::string(" (") + note + ")";
    g_log.Add(std::move(line));
}

}  // namespace dremshell

namespace {

// 16,777,216 bytes. It bounds the world file in LoadWorld and also the search for a command's
// terminator in DremlibSimControl, so a world passed as a command has the same limit as one in a
// file.
constexpr size_t kMaxWorldFile = 16u << 20;

// The engine's way out to the program: device events become window messages carrying a copy of the
// login block, other messages go to the registered callback. Both methods take g_mu only for short
// looks at the shared state and have released it before they post or call back.
class ShellSink : public dremsim::Sink {
public:
    void OnDeviceEvent(const dremsim::DeviceEvent& e) override;
    void OnMessage(int32_t command, int32_t loginId, const std::vector<uint8_t>& bytes) override;
};

// Handed to the engine by reference in DVR_Init, so it has static lifetime and outlives each
// engine that answers through it.
ShellSink g_sink;

// Shell state, under g_mu.
std::mutex g_mu;
// Null before DVR_Init and after DVR_Cleanup, which is how the exports tell whether the library is
// initialised. Read it through CurrentEngine, and never with g_mu already held: the mutex is not
// recursive.
std::shared_ptr<dremsim::Engine> g_engine;
DVR_MessageCallback g_callback = nullptr;
void* g_callbackUser = nullptr;
LONG g_aviType = 0;
// The block copies posted with WM_DEVICE_EVENT: each is freed once the notify window's thread
// took the marker posted behind its event (so its handler ran), the rest at cleanup.
std::map<const DvrLoginBlock*, std::unique_ptr<DvrLoginBlock>> g_snapshots;
// Per thread that logged in with a notify window of its own: a message-only window of ours
// whose messages free the snapshots (created by DVR_Login on that thread).
std::map<DWORD, HWND> g_markers;
constexpr UINT kSnapshotHandled = WM_APP + 0x2BC;  // posted to a marker window; lParam the snapshot
const wchar_t kMarkerClass[] = L"DremlibSnapshotMarker";

// Looks the module up by the address of this function, which gives the DLL's own handle and not
// that of the program that loaded it. The reference count is left unchanged, so there is nothing
// to release.
HMODULE ThisModule() {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &m);
    return m;
}

void FreeSnapshot(const DvrLoginBlock* p) {
    // Declared before the lock so that it is destroyed after it: the entry leaves the map under
    // g_mu, but the block itself is freed once the mutex is released.
    std::unique_ptr<DvrLoginBlock> gone;
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = g_snapshots.find(p);
    // The pointer is only a key to the map here and is not dereferenced. A marker that arrives
    // when cleanup has already emptied the map finds nothing and does no harm.
    if (it == g_snapshots.end()) return;
    gone = std::move(it->second);
    g_snapshots.erase(it);
}

// Runs on the thread that owns the marker window, and only while that thread pumps messages. If it
// stops pumping, its snapshots stay in the map until DVR_Cleanup takes them.
LRESULT CALLBACK MarkerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kSnapshotHandled) {
        FreeSnapshot(reinterpret_cast<const DvrLoginBlock*>(lp));
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

// The calling thread's marker window, made when it has none.
void EnsureMarker() {
    const DWORD thread = GetCurrentThreadId();
    {
        std::lock_guard<std::mutex> lock(g_mu);
        auto it = g_markers.find(thread);
        // IsWindow matters because a window dies with its thread while the entry stays behind: a
        // new thread given the same id would otherwise inherit a dead marker. The lock can be
        // dropped for the window calls below, since only this thread writes the entry under its
        // own id.
        if (it != g_markers.end() && IsWindow(it->second)) return;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = MarkerProc;
    wc.hInstance = ThisModule();
    wc.lpszClassName = kMarkerClass;
    RegisterClassW(&wc);  // fails harmlessly once registered
    HWND marker = CreateWindowExW(0, kMarkerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    // Without a marker the events are still posted; their snapshots are just held until cleanup
    // instead of being freed as they are handled.
    if (!marker) return;
    std::lock_guard<std::mutex> lock(g_mu);
    g_markers[thread] = marker;
}

// The marker window of the thread that owns window; null when that thread has none.
HWND MarkerOf(HWND window) {
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = g_markers.find(thread);
    return it == g_markers.end() ? nullptr : it->second;
}

// A fixed text field: its text when terminated inside the field.
bool Field(const char* p, size_t size, std::string& out) {
    std::string_view text = vistrel::FieldText(p, size);
    // A text as long as its field has no terminator: eight characters in an 8-byte field are
    // refused, seven are taken. On refusal the output keeps what it held.
    if (text.size() == size) return false;
    out.assign(text);
    return true;
}

std::string DescribeBlock(const DvrLoginBlock* b) {
    if (!b) return "null";
    std::string s = "{address=" + Quote(b->address, sizeof b->address) + ", port=" + std::to_string(b->port) +
                    ", user=" + Quote(b->userName, sizeof b->userName) + ", password=";
    // Only the length of the password goes into the log, never its characters. Keep it so when
    // fields are added to this line, as the log may be mirrored to a file.
    s += std::to_string(vistrel::FieldText(b->password, sizeof b->password).size()) +
         " bytes, notify=" + Hex(b->notifyWnd) + ", user_data=" + Hex(b->userData) +
         ", flag=" + std::to_string(b->flag) + ", login_id=" + std::to_string(b->loginId) +
         ", info=" + Hex(b->deviceInfo) + ", connect_type=" + std::to_string(b->connectType);
    // The UID is shown only for connection type 1, the one for which DVR_Login passes it on.
    if (b->connectType == 1) s += ", uid=" + Quote(b->uid, sizeof b->uid);
    return s + "}";
}

// ---- answers ---------------------------------------------------------------

void ShellSink::OnDeviceEvent(const dremsim::DeviceEvent& e) {
    // Playbacks are told before the size check, so they hear of a lost connection even when the
    // event carries no login block to post.
    if (e.code == DVR_EVENT_LOST) PlaybacksLost(e.loginId);
    // The blob is expected to be the byte image of the login block that DVR_Login stored in its
    // request. With any other size there is no notify window to read from it, so nothing is
    // posted.
    if (e.blob.size() != sizeof(DvrLoginBlock)) return;
    auto snap = std::make_unique<DvrLoginBlock>();
    std::memcpy(snap.get(), e.blob.data(), sizeof(DvrLoginBlock));
    snap->loginId = e.loginId;
    // The device information is in place before the success is posted.
    if (!e.info.empty() && snap->deviceInfo) std::memcpy(snap->deviceInfo, e.info.data(), e.info.size());
    HWND target = snap->notifyWnd;
    DvrLoginBlock* p = snap.get();
    {
        // The snapshot must be in the map before the post: from then on the receiving thread uses
        // the raw pointer, and FreeSnapshot and DVR_Cleanup find the block only through the map.
        std::lock_guard<std::mutex> lock(g_mu);
        g_snapshots.emplace(p, std::move(snap));
    }
    if (!PostMessageW(target, WM_DEVICE_EVENT, WPARAM(e.code), reinterpret_cast<LPARAM>(p))) {
        // A caller may close its window once it has logged out: only other answers are lost.
        // A window freed while still logged in is warned by DVR_Logout or by the answer itself.
        const std::string line = "event " + std::to_string(e.code) + ": PostMessage to " + Hex(target) + " failed";
        if (e.byLogout && !IsWindow(target))
            g_log.Add(line + " (the window closed after the logout)");
        else
            g_log.Warn(line);
        // The message was not queued, so no marker will follow it and the snapshot has to be freed
        // here.
        FreeSnapshot(p);
        return;
    }
    // Behind the event in the same thread's queue: taken once the event was dispatched.
    if (HWND marker = MarkerOf(target)) PostMessageW(marker, kSnapshotHandled, 0, reinterpret_cast<LPARAM>(p));
}

void ShellSink::OnMessage(int32_t command, int32_t loginId, const std::vector<uint8_t>& bytes) {
    DVR_MessageCallback cb;
    void* user;
    {
        // Callback and user pointer are copied together, so both come from the same
        // DVR_SetDVRMessageCallBack call. The lock is gone before the call, which lets the
        // callback use exports that take g_mu without a deadlock.
        std::lock_guard<std::mutex> lock(g_mu);
        cb = g_callback;
        user = g_callbackUser;
    }
    if (!cb) {
        g_log.Add("message " + std::to_string(command) + " login_id=" + std::to_string(loginId) +
                  " dropped: no message callback");
        return;
    }
    // The callback takes a writable buffer, so it gets a copy that lives only until it returns; a
    // program that needs the data later must copy it. The extra byte also keeps the pointer usable
    // when the message is empty.
    std::vector<char> buffer(bytes.begin(), bytes.end());
    buffer.push_back(0);  // never read: the length says where the data ends
    int r = cb(LONG(command), LONG(loginId), buffer.data(), DWORD(bytes.size()), user);
    g_log.Add("message callback returned " + std::to_string(r));
}

// A slow device for whole-program runs: every answer waits DREMLIB_SIM_ANSWER_DELAY_MS.
// A value that is not a whole number of 0-5000 ms is warned and leaves the delay off.
void ApplyAnswerDelay(dremsim::Engine& engine) {
    wchar_t value[32];
    const DWORD n = GetEnvironmentVariableW(L"DREMLIB_SIM_ANSWER_DELAY_MS", value, 32);
    if (n == 0) return;
    std::string text, why;
    int ms = 0;
    // On success the function returns the length without the terminator, and when the buffer is
    // too small the size needed with it. A value of 31 characters returns 31 and fits; one of 32
    // returns 33, and the buffer must not be read.
    if (n >= 32) {
        why = "too long";
    } else {
        // One UTF-16 unit takes at most three bytes in UTF-8, so three times the wide size always
        // fits. LoadWorld sizes its buffer by the same rule.
        char narrow[32 * 3];
        int k = WideCharToMultiByte(CP_UTF8, 0, value, -1, narrow, sizeof narrow, nullptr, nullptr);
        text = k > 0 ? std::string(narrow) : std::string("?");
    }
    if (why.empty() && dremsim::ParseAnswerDelay(text, &ms, &why)) {
        g_log.Add("answers wait " + std::to_string(engine.SetAnswerDelay(ms)) + " ms");
        return;
    }
    g_log.Warn("DREMLIB_SIM_ANSWER_DELAY_MS " + Quote(text.c_str(), text.size() + 1) + ": " + why + "; ignored");
}

dremsim::World LoadWorld() {
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"DREMLIB_SIM_WORLD", path, MAX_PATH);
    // Unset and empty look the same here: both give the built-in demo world.
    if (n == 0) return dremsim::DemoWorld();
    std::string shown = "(path too long)";
    if (n < MAX_PATH) {
        char narrow[MAX_PATH * 3];
        int k = WideCharToMultiByte(CP_UTF8, 0, path, -1, narrow, sizeof narrow, nullptr, nullptr);
        shown = k > 0 ? std::string(narrow) : std::string("?");
    }
    // A file that was asked for but cannot be used gives an empty world, not the demo one, so a
    // run with a wrong path shows no devices rather than unexpected ones.
    auto refuse = [&](const std::string& why) {
        g_log.Add("error: world file " + Quote(shown.c_str(), shown.size() + 1) + ": " + why +
                  "; no devices simulated");
        return dremsim::World{};
    };
    if (n >= MAX_PATH) return refuse("path too long");
    FILE* f = _wfopen(path, L"rb");
    if (!f) return refuse("cannot be opened");
    std::vector<char> data;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        data.insert(data.end(), chunk, chunk + got);
        // Checked after each chunk, so at most one chunk of 64 KiB is held beyond the limit before
        // an endless or huge file is given up.
        if (data.size() > kMaxWorldFile) break;
    }
    std::fclose(f);
    if (data.size() > kMaxWorldFile) return refuse("larger than 16 MiB");
    dremsim::World w;
    std::string error;
    if (!dremsim::ParseWorld(data.data(), data.size(), w, error)) return refuse(error);
    g_log.Add("world file " + Quote(shown.c_str(), shown.size() + 1) + ": " + std::to_string(w.devices.size()) +
              " devices");
    return w;
}

void MirrorLogToFile() {
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"DREMLIB_SIM_LOG", path, MAX_PATH);
    // With no usable path an earlier mirror is taken away, so the variable is looked at afresh at
    // each DVR_Init that starts an engine. When the file cannot be opened, the mirror stays as it
    // was.
    if (n == 0 || n >= MAX_PATH) {
        g_log.SetMirror(nullptr);
        return;
    }
    FILE* f = _wfopen(path, L"ab");
    if (!f) return;
    // The lambda shares ownership of the file and its mutex, so the file is closed when the log
    // lets go of the last copy of the mirror; nobody closes it by hand.
    std::shared_ptr<FILE> file(f, std::fclose);
    auto mu = std::make_shared<std::mutex>();
    g_log.SetMirror([file, mu](const std::string& line) {
        std::lock_guard<std::mutex> lock(*mu);
        std::fwrite(line.data(), 1, line.size(), file.get());
        std::fwrite("\r\n", 1, 2, file.get());
        // Flushed after each line so that the lines written so far are in the file even if the
        // process dies abruptly.
        std::fflush(file.get());
    });
}

// The control entry for another process (a whole-program test): a message pipe named by
// DREMLIB_SIM_CONTROL_PIPE, one command a message, the reply written back as the entry
// gives it ("!" before a refused command's reply). Served from DVR_Init to DVR_Cleanup.
class ControlPipe {
public:
    void Start() {
        wchar_t name[MAX_PATH];
        const DWORD n = GetEnvironmentVariableW(L"DREMLIB_SIM_CONTROL_PIPE", name, MAX_PATH);
        // A thread that is already serving is left alone, so a second start does nothing.
        if (n == 0 || n >= MAX_PATH || thread_) return;
        name_ = name;
        // The first instance stands before DVR_Init returns; each next one before the last closes.
        first_ = Create(true);
        stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // The thread is made only when both the stop event and the first pipe instance exist. If
        // any of the three fails, the branch below closes what was made and leaves thread_ null,
        // so Stop has nothing to do.
        thread_ = stop_ && first_ != INVALID_HANDLE_VALUE ? CreateThread(nullptr, 0, Run, this, 0, nullptr) : nullptr;
        if (!thread_) {
            g_log.Warn("control pipe: cannot be served");
            if (first_ != INVALID_HANDLE_VALUE) CloseHandle(first_);
            if (stop_) CloseHandle(stop_);
            stop_ = nullptr;
        }
    }
    // Waits without limit for the pipe thread, so it must not run on that thread. Clearing thread_
    // makes a second Stop a no-op and lets a later Start serve again.
    void Stop() {
        if (!thread_) return;
        SetEvent(stop_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(stop_);
        thread_ = stop_ = nullptr;
    }

private:
    static DWORD WINAPI Run(LPVOID self) {
        static_cast<ControlPipe*>(self)->Serve();
        return 0;
    }
    // Waits for an overlapped call; false when stopped (the call is cancelled).
    bool Await(HANDLE pipe, OVERLAPPED& ov, BOOL started, DWORD* bytes) {
        // The overlapped call is made in the argument list, so its last error is still the current
        // one here. ERROR_PIPE_CONNECTED counts as success: the client came in between the
        // creation of the pipe and ConnectNamedPipe, and no event will be signalled for it.
        if (!started && GetLastError() != ERROR_IO_PENDING) return GetLastError() == ERROR_PIPE_CONNECTED;
        // The call's event comes first because the lowest signalled index is reported: a call that
        // completes as the stop arrives still counts as done.
        HANDLE both[2] = {ov.hEvent, stop_};
        if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
            CancelIo(pipe);
            // Waits until the cancelled call has really ended. Until then the system may still
            // write to the OVERLAPPED and the data buffer, which belong to Serve and go away when
            // it returns.
            GetOverlappedResult(pipe, &ov, bytes, TRUE);
            return false;
        }
        return GetOverlappedResult(pipe, &ov, bytes, FALSE) != FALSE;
    }
    // Local clients only; the first instance fails when another process holds the name.
    HANDLE Create(bool first = false) const {
        // Message mode keeps the borders of the writes, so one read yields one whole command and
        // the client can read the reply as one message.
        return CreateNamedPipeW(name_.c_str(),
                                PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                PIPE_UNLIMITED_INSTANCES, kMaxReply, kMaxCommand, 0, nullptr);
    }
    // Serves one client at a time and one command per connection: connect, read, run, reply, then
    // a new instance for the next client. Commands from the pipe therefore never overlap each
    // other.
    void Serve() {
        OVERLAPPED ov = {};
        ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // The input has one byte more than the longest read, so the terminator fits even behind a
        // full command of 65,536 bytes. A longer message makes the read fail, and the client is
        // disconnected without a reply.
        std::vector<char> in(kMaxCommand + 1), reply(kMaxReply);
        HANDLE pipe = first_;
        while (pipe != INVALID_HANDLE_VALUE && WaitForSingleObject(stop_, 0) != WAIT_OBJECT_0) {
            DWORD got = 0;
            ResetEvent(ov.hEvent);
            bool ok = Await(pipe, ov, ConnectNamedPipe(pipe, &ov), &got);
            if (ok) {
                ResetEvent(ov.hEvent);
                ok = Await(pipe, ov, ReadFile(pipe, in.data(), kMaxCommand, &got, &ov), &got);
            }
            if (ok) {
                in[got] = 0;
                // The reply text is written from the second byte on, with the mark already in
                // front. A refused command is sent from the mark, an accepted one from the byte
                // after it, so nothing has to be moved.
                reply[0] = '!';
                const bool done = DremlibSimControl(in.data(), reply.data() + 1, LONG(reply.size() - 1)) >= 0;
                const char* out = done ? reply.data() + 1 : reply.data();
                DWORD put = 0;
                ResetEvent(ov.hEvent);
                Await(pipe, ov, WriteFile(pipe, out, DWORD(std::strlen(out)), &put, &ov), &put);
                // Blocks until the client has read the reply; DisconnectNamedPipe below would
                // throw away whatever is still unread.
                FlushFileBuffers(pipe);
            }
            // Created while the old instance is still open, so the pipe's name does not vanish
            // between two clients. Once the stop is signalled no new instance is made, which ends
            // the loop.
            HANDLE next = WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0 ? INVALID_HANDLE_VALUE : Create();
            DisconnectNamedPipe(pipe);
            CloseHandle(pipe);
            pipe = next;
        }
        if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
        CloseHandle(ov.hEvent);
    }
    static constexpr DWORD kMaxCommand = 1 << 16, kMaxReply = 1 << 20;
    std::wstring name_;
    HANDLE first_ = INVALID_HANDLE_VALUE, stop_ = nullptr, thread_ = nullptr;
};
ControlPipe g_controlPipe;

void DeleteEngine(dremsim::Engine* e) {
    // The engine's worker cannot end itself; an engine released from inside
    // a callback is left to the process's end.
    if (!e->OnWorker()) delete e;
}

}  // namespace

// Returns a counted copy, so the engine stays alive for the whole of the caller's work even when
// DVR_Cleanup swaps it out meanwhile. The last holder runs DeleteEngine, on whichever thread that
// is.
std::shared_ptr<dremsim::Engine> dremshell::CurrentEngine() {
    std::lock_guard<std::mutex> lock(g_mu);
    return g_engine;
}

// ---- recordings and pictures ----------------------------------------------

// Never destroyed: its writers are not joined under the loader lock.
namespace {
WindowsFileSystem& RecordingFiles() {
    static WindowsFileSystem& files = *new WindowsFileSystem;
    return files;
}
}  // namespace

namespace {

// The first failed write of a recording, told through the message callback on the library's
// thread with the login id of the connection it records from (none once that connection ended).
void TellWriteFailed(dremsim::RecordingKey key) {
    auto engine = CurrentEngine();
    if (!engine) return;
    int32_t loginId = 0;
    // The player number decides where the login id is looked up: a playback in the engine's
    // playback list, otherwise a live player, and last any other record the engine has of that
    // number.
    if (IsPlayback(key.player)) {
        if (auto v = engine->Playbacks().View(key.player, engine->Clock().NowMs())) loginId = v->loginId;
    } else if (auto live = engine->Live(key.player)) {
        loginId = live->loginId;
    } else if (auto p = engine->PlayerOf(key.player)) {
        loginId = p->loginId;
    }
    if (!loginId) return;
    // A channel of 0 or more means a clip of a playback. So channel 3 is reported as saved by
    // window, playback, channel 3, while channel -2 is reported as saved by alarm, live, any
    // channel.
    const bool clip = key.channel >= 0;
    SaveFailedEntry entry{LONG(key.player), key.channel == -2 ? DVR_SAVE_BY_ALARM : DVR_SAVE_BY_WINDOW,
                          clip ? DVR_SAVE_PLAYBACK : DVR_SAVE_LIVE, clip ? LONG(key.channel) : DVR_SAVE_ANY_CHANNEL};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&entry);
    std::vector<uint8_t> buffer(bytes, bytes + sizeof entry);
    // Runs later on the engine's thread, so the id and the bytes are captured by value; the entry
    // on this stack is gone by then.
    engine->Answer([loginId, buffer] {
        g_log.Add("message " + std::to_string(DVR_COMMAND_SAVE_FAILED) + " login_id=" + std::to_string(loginId) +
                  " length=" + std::to_string(buffer.size()));
        g_sink.OnMessage(DVR_COMMAND_SAVE_FAILED, loginId, buffer);
    });
}

}  // namespace

dremsim::Recorder& dremshell::Recordings() {
    // Made on first use, with the failure callback set inside the initialiser, so no caller can
    // get a recorder that does not yet report failed writes.
    static dremsim::Recorder& recorder = []() -> dremsim::Recorder& {
        auto* r = new dremsim::Recorder(RecordingFiles());
        r->SetWriteFailed(TellWriteFailed);
        return *r;
    }();
    return recorder;
}

void dremshell::SetRecordingDiskFull(bool full) { RecordingFiles().SetWritesFail(full); }

// The caller's path: code page 936 text within kPathBytes.
bool dremshell::PathOf(const char* path, std::wstring& out) {
    if (!path) return false;
    std::string narrow;
    if (!Field(path, kPathBytes, narrow) || narrow.empty()) return false;
    // The length passed leaves the terminator out, so the count does too, and the string gets no
    // stray zero at its end. A character of two bytes in the code page becomes one wide character,
    // so the result may be shorter than the input.
    int n = MultiByteToWideChar(936, 0, narrow.data(), int(narrow.size()), nullptr, 0);
    if (n <= 0) return false;
    out.assign(size_t(n), L'\0');
    MultiByteToWideChar(936, 0, narrow.data(), int(narrow.size()), &out[0], n);
    return true;
}

std::string dremshell::Utf8(const std::wstring& path) {
    char utf8[4 * kPathBytes];
    // Fails when the text does not fit the buffer; the empty result is then shown as "?" by
    // Quoted.
    if (!WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr)) return std::string();
    return utf8;
}

std::string dremshell::Quoted(const std::string& utf8) {
    return utf8.empty() ? "\"?\"" : Quote(utf8.c_str(), utf8.size() + 1);
}

std::string dremshell::ShownPath(const std::wstring& path) { return Quoted(Utf8(path)); }

void dremshell::WarnIfLost(const std::string& where, const dremsim::Recorder::Finished& r) {
    if (r.lostData) g_log.Warn(where + ": " + Quoted(r.path) + " lost data (a write failed)");
}

void CloseAllRecordings() {
    for (auto& [key, r] : Recordings().StopAll()) {
        g_log.Warn("recording of player " + std::to_string(key.player) +
                   (key.channel >= 0 ? " channel " + std::to_string(key.channel) : std::string()) +
                   " still open at cleanup: " + Quoted(r.path));
        WarnIfLost("DVR_Cleanup", r);
    }
}

// ---- library and connections ------------------------------------------------

BOOL WINAPI DVR_Init(const char* s1, const char* s2, const char* s3, const char* s4) {
    // The server texts are 64-byte fields.
    std::string args = Quote(s1, 64) + ", " + Quote(s2, 64) + ", " + Quote(s3, 64) + ", " + Quote(s4, 64);
    bool fresh = false;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        // Only looked at here; the engine is built without the lock, because loading the world and
        // setting up the engine call functions that take g_mu themselves.
        fresh = !g_engine;
    }
    if (!fresh) {
        LogCall("DVR_Init", args, "1", "already initialised");
        return TRUE;
    }
    // Set up before the first logged call, so that the line of this very DVR_Init is already in
    // the file.
    MirrorLogToFile();
    // Heap-checked runs of the program that loads it: its whole heap checked every 100 ms.
    vistrel::StartHeapSweeps();
    LogCall("DVR_Init", args, "1");
    Config().Reset();
    SetRecordingDiskFull(false);
    dremsim::World world = LoadWorld();
    // The world gives the size in KiB: 256 there makes a buffer of 262,144 bytes.
    Recordings().SetWriteBuffer(world.recordBufferKiB * 1024);
    // Copied before the world is moved into the engine, since the commands can run only once that
    // engine is in place.
    const std::vector<std::string> control = world.control;
    std::shared_ptr<dremsim::Engine> engine(new dremsim::Engine(std::move(world), g_sink, g_log), DeleteEngine);
    // A player that ended by a logout keeps its number while its renderer or a recording stands.
    engine->SetHeldNumbers([](int32_t n) { return HasRenderer(n) || Recordings().HoldsPlayer(n); });
    // What a player recorded ends with it when its connection ends, as its own stop would end it;
    // a playback ends whole, warned of when the caller logged out with it running.
    engine->SetPlayersEnded([](const std::vector<int32_t>& players, dremsim::Engine::EndedBy by) {
        for (int32_t player : players) {
            if (IsPlayback(player)) {
                EndPlayback(player, by == dremsim::Engine::EndedBy::Logout);  // its clips too
                continue;
            }
            for (auto& [key, r] : Recordings().StopPlayer(player)) {
                g_log.Add("recording of player " + std::to_string(key.player) + " closed: its connection ended " +
                          Quoted(r.path));
                WarnIfLost("the connection's end", r);
            }
        }
    });
    // A slow device for whole-program runs: every answer waits this many milliseconds.
    ApplyAnswerDelay(*engine);
    {
        std::lock_guard<std::mutex> lock(g_mu);
        // Another thread may have initialised the library in the meantime. The first engine stored
        // stays, and this one is released when the function returns.
        if (!g_engine) g_engine = std::move(engine);
    }
    // The world's own control commands, as a test would send them.
    for (size_t i = 0; i < control.size(); ++i) {
        char reply[1024] = "";
        // Must come after g_engine is set, because the control entry finds the engine through
        // CurrentEngine. A refused command is logged and the rest still run.
        if (DremlibSimControl(control[i].c_str(), reply, sizeof reply) < 0)
            g_log.Add("warning: world control[" + std::to_string(i) + "]: " + reply);
    }
    // Started last, so a client that can connect finds the library initialised and the world's own
    // commands already applied.
    g_controlPipe.Start();
    g_lastError = DVR_ERR_NONE;
    return TRUE;
}

BOOL WINAPI DVR_Cleanup(void) {
    std::shared_ptr<dremsim::Engine> engine;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        // Taken out first, under the lock, so that calls from now on find no engine. A second
        // cleanup, or one on another thread at the same time, sees null and returns early.
        engine.swap(g_engine);
        g_callback = nullptr;
        g_callbackUser = nullptr;
    }
    if (!engine) {
        LogCall("DVR_Cleanup", "", "1", "not initialised");
        return TRUE;
    }
    // Before the engine is shut down, because a command on the pipe thread may still be using it;
    // Stop returns only when that thread has ended.
    g_controlPipe.Stop();
    engine->Shutdown();  // nothing is posted or called back from here on
    StopLanSearch();
    Config().Reset();    // held device tests answer
    StopAllRenderers();  // nor drawn
    StopAllPlaybacks();
    CloseAllLocalPlays();
    StopAllConversions();
    engine.reset();
    CloseAllRecordings();
    StopAllDownloads();
    std::map<const DvrLoginBlock*, std::unique_ptr<DvrLoginBlock>> snapshots;
    HWND ownMarker = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        // Swapped out under the lock and freed below without it. The program must not touch a
        // login block from an event message after this.
        snapshots.swap(g_snapshots);
        auto it = g_markers.find(GetCurrentThreadId());
        if (it != g_markers.end()) {
            ownMarker = it->second;
            g_markers.erase(it);
        }
    }
    // A window can be destroyed only by the thread that made it, so only the calling thread's
    // marker is taken here.
    if (ownMarker) DestroyWindow(ownMarker);  // other threads' markers end with their threads
    snapshots.clear();
    if (vistrel::HeapChecked()) vistrel::SweepHeaps("DVR_Cleanup");
    LogCall("DVR_Cleanup", "", "1");
    return TRUE;
}

// Can be called before DVR_Init, as it needs no engine. DVR_Cleanup forgets the callback, so it
// has to be set again after each cleanup; null makes OnMessage log and drop what comes. The mode
// is only logged.
BOOL WINAPI DVR_SetDVRMessageCallBack(LONG mode, DVR_MessageCallback callback, void* user) {
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_callback = callback;
        g_callbackUser = user;
    }
    LogCall("DVR_SetDVRMessageCallBack", Args(mode, callback, user), "1");
    return TRUE;
}

BOOL WINAPI DVR_SetAviFielType(LONG type) {
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_aviType = type;
    }
    LogCall("DVR_SetAviFielType", Args(type), "1");
    return TRUE;
}

// Nothing is allocated: the instance is the base number plus the device type, so the same type
// always gives the same instance and there is nothing to release. Types 0 to 3 are taken, and 0 is
// the failure result.
LONG WINAPI DVR_GetInstance(LONG devType) {
    if (devType < 0 || devType > 3)
        return Fail("DVR_GetInstance", Args(devType), LONG(0), DVR_ERR_PARAMETER, "device type out of 0..3");
    LONG instance = kInstanceBase + devType;
    LogCall("DVR_GetInstance", Args(devType), std::to_string(instance));
    return instance;
}

// Reading the error does not clear it. It gives the same value for each instance, known or not.
LONG WINAPI DVR_GetLastError(LONG instance) {
    LONG e = g_lastError;
    LogCall("DVR_GetLastError", Args(instance), std::to_string(e));
    return e;
}

LONG WINAPI DVR_Login(LONG instance, DvrLoginBlock* block) {
    const char* name = "DVR_Login";
    std::string args = "instance=" + std::to_string(instance) + ", block=" + DescribeBlock(block);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, LONG(0), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (!block) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "no login block");
    int type = TypeOf(instance);
    if (type < 0) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "unknown instance");

    dremsim::LoginRequest req;
    // The address of the block is the key of the connection. DVR_Logout must be given the same
    // pointer; a copy with equal contents is not found.
    req.key = reinterpret_cast<uintptr_t>(block);
    req.type = type;
    req.connectType = block->connectType;
    req.port = block->port;
    std::string uid;
    // The UID field is checked for each connection type, so it must be terminated even when it is
    // not used.
    if (!Field(block->address, sizeof block->address, req.address) ||
        !Field(block->userName, sizeof block->userName, req.user) ||
        !Field(block->password, sizeof block->password, req.password) || !Field(block->uid, sizeof block->uid, uid))
        return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "a text field of the block is not terminated");
    if (req.connectType == 1) req.uid = dremsim::UnscrambleUid(uid, DVR_UID_ALPHABET);
    if (req.connectType == 1 && block->port != 0)
        g_log.Warn("DVR_Login: port " + std::to_string(block->port) + " given with a UID (expected 0)");
    // Types 1 and 2 expect flag 1, types 0 and 3 expect flag 0. A different flag is only warned
    // of, and the login goes on.
    LONG wantFlag = type == 1 || type == 2 ? 1 : 0;
    if (block->flag != wantFlag)
        g_log.Warn("DVR_Login: block flag " + std::to_string(block->flag) + " for device type " + std::to_string(type) +
                   " (expected " + std::to_string(wantFlag) + ")");
    if (type != 1 && !block->deviceInfo)
        g_log.Warn("DVR_Login: no device information buffer for device type " + std::to_string(type));
    // A bad notify window does not stop the login. A marker is made only when this thread owns the
    // window, because it has to sit in the same message queue as the events.
    if (!IsWindow(block->notifyWnd))
        g_log.Warn("DVR_Login: the notify window is not a window");
    else if (GetWindowThreadProcessId(block->notifyWnd, nullptr) == GetCurrentThreadId())
        EnsureMarker();
    // The whole block is copied, its pointers included. The answer goes to the window named now,
    // even if the caller changes the block later, and the device information buffer must stay
    // valid because OnDeviceEvent writes into it.
    req.blob.assign(reinterpret_cast<const uint8_t*>(block),
                    reinterpret_cast<const uint8_t*>(block) + sizeof(DvrLoginBlock));

    std::string why;
    // The success line is written by the lambda given to the engine, not after Login returns; a
    // refusal gives its reason in why and goes through Fail.
    if (!engine->Login(req, why, [&] { LogCall(name, args, "1"); }))
        return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, why);
    g_lastError = DVR_ERR_NONE;
    return 1;
}

BOOL WINAPI DVR_Logout(LONG instance, DvrLoginBlock* block) {
    const char* name = "DVR_Logout";
    std::string args = "instance=" + std::to_string(instance) + ", block=" + Hex(block);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (TypeOf(instance) < 0) g_log.Warn("DVR_Logout: unknown instance");
    // Until the engine knows the pointer it is used as a number only, so a null or stale one is
    // refused without being read. The block is dereferenced only below.
    if (!engine->Logout(reinterpret_cast<uintptr_t>(block), [&] { LogCall(name, args, "1"); }))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no connection for this login block");
    // A known login block: the caller's, still valid.
    if (!IsWindow(block->notifyWnd)) g_log.Warn("DVR_Logout: the notify window is not a window");
    Config().EndUpgrades(block->loginId);
    return TRUE;
}

// Offline, an unknown id and a library that is not initialised all give 0, and the last error is
// left as it was.
BOOL WINAPI DVR_IsOnline(LONG instance, LONG loginId) {
    auto engine = CurrentEngine();
    BOOL r = engine && engine->Online(loginId);
    LogCall("DVR_IsOnline", Args(instance, loginId), Arg(r));
    return r;
}

BOOL WINAPI DVR_GetDeviceInfo(LONG instance, LONG loginId, void* info) {
    const char* name = "DVR_GetDeviceInfo";
    std::string args = Args(instance, loginId, info);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    auto device = engine->OnlineDeviceOf(loginId);
    if (!device) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_LOGGED_IN, "login id not logged in");
    if (!info) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no buffer");
    // Both sides must be type 1: the connected device and the instance the caller passes.
    if (device->type != 1 || TypeOf(instance) != 1)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_SUPPORTED, "only device type 1 is read this way");
    std::vector<uint8_t> block = dremsim::InfoBlock(*device);
    // The call has no size parameter, so the caller's buffer must hold the whole information
    // block.
    std::memcpy(info, block.data(), block.size());
    LogCall(name, args, "1");
    return TRUE;
}

// Returns 0 on failure. A missing engine is reported as not logged in too, since no login id can
// be valid without one.
DWORD WINAPI DVR_GetDvrVersion(LONG instance, LONG loginId) {
    auto engine = CurrentEngine();
    auto device = engine ? engine->OnlineDeviceOf(loginId) : nullptr;
    if (!device)
        return Fail("DVR_GetDvrVersion", Args(instance, loginId), DWORD(0), DVR_ERR_NOT_LOGGED_IN,
                    "login id not logged in");
    LogCall("DVR_GetDvrVersion", Args(instance, loginId), Arg(device->firmware));
    return device->firmware;
}

LONG WINAPI DVR_SetupAlarmChan(LONG instance, LONG loginId) {
    auto engine = CurrentEngine();
    if (!engine || !engine->SetupAlarm(loginId))
        return Fail("DVR_SetupAlarmChan", Args(instance, loginId), LONG(0), DVR_ERR_NOT_LOGGED_IN,
                    "login id not logged in");
    LogCall("DVR_SetupAlarmChan", Args(instance, loginId), "1");
    return 1;
}

BOOL WINAPI DVR_CloseAlarmChan(LONG instance, LONG loginId) {
    auto engine = CurrentEngine();
    BOOL r = engine && engine->CloseAlarm(loginId);
    LogCall("DVR_CloseAlarmChan", Args(instance, loginId), Arg(r));
    return r;
}

namespace {

// {"op":"composed","player":N,"points":[[x,y],...]}: the colours ("rrggbb") at
// the points of the last picture a picture-sized draw callback drew on.
bool ComposedPixels(const char* command, size_t len, std::string& out) {
    // Parsed without exceptions: bad JSON gives a discarded value that contains no key, so it is
    // refused by the "player" check below.
    nlohmann::json cmd = nlohmann::json::parse(command, command + len, nullptr, false);
    auto fail = [&](const std::string& why) {
        out = nlohmann::json{{"error", why}}.dump();
        return false;
    };
    if (!cmd.contains("player") || !cmd["player"].is_number_integer()) return fail("needs \"player\"");
    auto picture = ComposedPicture(cmd["player"].get<int32_t>());
    if (!picture) return fail("no picture drawn by a callback of that player");
    nlohmann::json pixels = nlohmann::json::array();
    if (cmd.contains("points") && cmd["points"].is_array()) {
        for (const auto& pt : cmd["points"]) {
            if (!pt.is_array() || pt.size() != 2 || !pt[0].is_number_integer() || !pt[1].is_number_integer())
                return fail("points are [x, y] pairs");
            const long long x = pt[0].get<long long>(), y = pt[1].get<long long>();
            if (x < 0 || y < 0 || x >= picture->width || y >= picture->height)
                return fail("a point outside the picture");
            // Three bytes a pixel, rows without padding: point (2, 1) in a picture 10 wide is at
            // (1 * 10 + 2) * 3 = 36. The bytes are stored blue first, so they are printed
            // backwards to read as rrggbb.
            const uint8_t* p = picture->bgr.data() + (size_t(y) * picture->width + size_t(x)) * 3;
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02x%02x%02x", p[2], p[1], p[0]);
            pixels.push_back(hex);
        }
    }
    out = nlohmann::json{{"width", picture->width}, {"height", picture->height}, {"pixels", pixels}}.dump();
    return true;
}

// The configuration store's commands, then the engine's; a new world drops the stored records.
bool RunShellControl(const char* command, size_t len, std::string& out) {
    // Held for the whole command, so a cleanup on another thread cannot destroy the engine under
    // it. The commands answered before the engine check work without an initialised library.
    auto engine = CurrentEngine();
    std::string op = dremsim::ControlOp(command, len);
    if (op == "composed") return ComposedPixels(command, len, out);
    if (op == "snapshots") {
        std::lock_guard<std::mutex> lock(g_mu);
        out = nlohmann::json{{"held", g_snapshots.size()}}.dump();
        return true;
    }
    if (op == "local_files") return out = LocalFilesJson(), true;
    if (op == "download" || op == "write_recording") return dremsim::RunDownloadControl(Downloads(), command, len, out);
    if (dremsim::IsConfigControl(op)) {
        if (!engine) {
            out = R"j({"error":"library not initialised (DVR_Init)"})j";
            return false;
        }
        const std::shared_ptr<const dremsim::World> world = engine->CurrentWorld();
        return dremsim::RunConfigControl(Config(), *world, command, len, out);
    }
    bool ok = dremsim::RunControl(engine.get(), g_log, command, len, out, [](int32_t handle) {
        return IsPlayback(handle) ? PlaybackStats(handle) : RendererStats(handle);
    });
    // Only after the command succeeded: a refused world leaves the stored configuration and the
    // write buffer alone. The buffer is set again just as DVR_Init does it.
    if (ok && op == "world") {
        Config().Reset();
        if (engine) Recordings().SetWriteBuffer(engine->CurrentWorld()->recordBufferKiB * 1024);
    }
    // The full disk is simulated by the recorder's file system, outside the engine, so the fault
    // has to be passed on after each change.
    if (ok && op == "fault" && engine) SetRecordingDiskFull(engine->CurrentFaults().diskFull);
    return ok;
}

}  // namespace

// Returns the full length of the reply, or -1 when refused, and cuts the text to the buffer. With
// 20 characters and a replySize of 8, seven are copied with a terminator and 20 is returned, so
// the caller can tell it was cut. A null reply or a size of 0 writes nothing.
LONG WINAPI DremlibSimControl(const char* command, char* reply, LONG replySize) {
    std::string out;
    size_t len = 0;
    if (command)
        while (len < kMaxWorldFile && command[len]) ++len;
    bool ok = RunShellControl(command, len, out);
    if (reply && replySize > 0) {
        size_t n = out.size() < size_t(replySize) ? out.size() : size_t(replySize) - 1;
        std::memcpy(reply, out.data(), n);
        reply[n] = 0;
    }
    return ok ? LONG(out.size()) : -1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) {
        // Without DVR_Cleanup the worker is still there; joining it under the
        // loader lock could hang, so the engine is left to the process's end.
        std::lock_guard<std::mutex> lock(g_mu);
        // The new shared_ptr is never deleted on purpose: it keeps the count above zero, so the
        // destruction of g_engine that follows has nothing to delete.
        if (g_engine) new std::shared_ptr<dremsim::Engine>(std::move(g_engine));
    }
    return TRUE;
}
