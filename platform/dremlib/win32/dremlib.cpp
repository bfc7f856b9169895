// Dremlib.dll, the simulating build: exports over the portable engine.
// Answers go out on the engine's own thread: window messages by PostMessage
// only, the message callback with no lock of ours held.
#define DREMLIB_BUILD
#include "dremlib.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dremsim/alarm.h"
#include "dremsim/call_log.h"
#include "dremsim/control.h"
#include "dremsim/engine.h"
#include "dremsim/media.h"

using dremsim::Quote;

static_assert(dremsim::kEvtErrPassword == DVR_EVENT_ERR_PASSWORD && dremsim::kEvtErrConnect == DVR_EVENT_ERR_CONNECT &&
                  dremsim::kEvtErrDevType == DVR_EVENT_ERR_DEVTYPE && dremsim::kEvtErrAddress == DVR_EVENT_ERR_ADDRESS &&
                  dremsim::kEvtLoginOk == DVR_EVENT_LOGIN_OK && dremsim::kEvtLoginFailed == DVR_EVENT_LOGIN_FAILED &&
                  dremsim::kEvtLost == DVR_EVENT_LOST && dremsim::kEvtReconnected == DVR_EVENT_RECONNECTED &&
                  dremsim::kEvtClosed == DVR_EVENT_CLOSED,
              "event codes of the core and the header agree");
static_assert(dremsim::kAlarmEntrySize == sizeof(AlarmEntry), "alarm entry size");

namespace {

constexpr LONG kInstanceBase = 0x100;  // instance of device type t: base + t
constexpr size_t kMaxWorldFile = 16u << 20;
constexpr size_t kPathBytes = 260;

class ShellSink : public dremsim::Sink {
public:
    void OnDeviceEvent(const dremsim::DeviceEvent& e) override;
    void OnMessage(int32_t command, int32_t loginId, const std::vector<uint8_t>& bytes) override;
};

dremsim::CallLog g_log;
ShellSink g_sink;
std::atomic<LONG> g_lastError{DVR_ERR_NONE};

// Shell state, under g_mu.
std::mutex g_mu;
std::shared_ptr<dremsim::Engine> g_engine;
DVR_MessageCallback g_callback = nullptr;
void* g_callbackUser = nullptr;
LONG g_aviType = 0;
std::vector<std::unique_ptr<DvrLoginBlock>> g_snapshots;  // kept until cleanup

std::shared_ptr<dremsim::Engine> CurrentEngine() {
    std::lock_guard<std::mutex> lock(g_mu);
    return g_engine;
}

// ---- log formatting ------------------------------------------------------

std::string Hex(const void* p) {
    if (!p) return "null";
    char b[32];
    std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}

std::string Arg(int v) { return std::to_string(v); }
std::string Arg(long v) { return std::to_string(v); }
[[maybe_unused]] std::string Arg(long long v) { return std::to_string(v); }
std::string Arg(unsigned v) { return std::to_string(v); }
std::string Arg(unsigned long v) { return std::to_string(v); }
std::string Arg(unsigned long long v) { return std::to_string(v); }
std::string Arg(float v) { return std::to_string(v); }
std::string Arg(const char* s) { return Quote(s, kPathBytes); }
std::string Arg(const void* p) { return Hex(p); }
template <class R, class... A>
std::string Arg(R(CALLBACK* f)(A...)) {
    return Hex(reinterpret_cast<const void*>(f));
}

template <class... A>
std::string Args(const A&... args) {
    std::string s;
    bool first = true;
    ((s += (first ? "" : ", ") + Arg(args), first = false), ...);
    return s;
}

void LogCall(const char* name, const std::string& args, const std::string& result, const char* note = nullptr) {
    std::string line = std::string(name) + "(" + args + ") = " + result;
    if (note) line += std::string(" (") + note + ")";
    g_log.Add(std::move(line));
}

template <class R, class... A>
R NotSimulated(const char* name, R fail, const A&... args) {
    LogCall(name, Args(args...), Arg(fail), "not simulated");
    g_lastError = DVR_ERR_NOT_SUPPORTED;
    return fail;
}

template <class R>
R Fail(const char* name, const std::string& args, R result, LONG error, const std::string& why) {
    LogCall(name, args, Arg(result));
    g_log.Warn(std::string(name) + ": " + why);
    g_lastError = error;
    return result;
}

int TypeOf(LONG instance) {
    return instance >= kInstanceBase && instance <= kInstanceBase + 3 ? int(instance - kInstanceBase) : -1;
}

// A fixed text field: its text when terminated inside the field.
bool Field(const char* p, size_t size, std::string& out) {
    size_t n = 0;
    while (n < size && p[n]) ++n;
    if (n == size) return false;
    out.assign(p, n);
    return true;
}

std::string DescribeBlock(const DvrLoginBlock* b) {
    if (!b) return "null";
    std::string s = "{address=" + Quote(b->address, sizeof b->address) + ", port=" + std::to_string(b->port) +
                    ", user=" + Quote(b->userName, sizeof b->userName) + ", password=";
    size_t pw = 0;
    while (pw < sizeof b->password && b->password[pw]) ++pw;
    s += std::to_string(pw) + " bytes, notify=" + Hex(b->notifyWnd) + ", user_data=" + Hex(b->userData) +
         ", flag=" + std::to_string(b->flag) + ", login_id=" + std::to_string(b->loginId) +
         ", info=" + Hex(b->deviceInfo) + ", connect_type=" + std::to_string(b->connectType);
    if (b->connectType == 1) s += ", uid=" + Quote(b->uid, sizeof b->uid);
    return s + "}";
}

// ---- answers ---------------------------------------------------------------

void ShellSink::OnDeviceEvent(const dremsim::DeviceEvent& e) {
    if (e.blob.size() != sizeof(DvrLoginBlock)) return;
    auto snap = std::make_unique<DvrLoginBlock>();
    std::memcpy(snap.get(), e.blob.data(), sizeof(DvrLoginBlock));
    snap->loginId = e.loginId;
    // The device information is in place before the success is posted.
    if (!e.info.empty() && snap->deviceInfo) std::memcpy(snap->deviceInfo, e.info.data(), e.info.size());
    HWND target = snap->notifyWnd;
    DvrLoginBlock* p = snap.get();
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_snapshots.push_back(std::move(snap));
    }
    if (!PostMessageW(target, WM_DEVICE_EVENT, WPARAM(e.code), reinterpret_cast<LPARAM>(p)))
        g_log.Warn("event " + std::to_string(e.code) + ": PostMessage to " + Hex(target) + " failed");
}

void ShellSink::OnMessage(int32_t command, int32_t loginId, const std::vector<uint8_t>& bytes) {
    DVR_MessageCallback cb;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        cb = g_callback;
        user = g_callbackUser;
    }
    if (!cb) {
        g_log.Add("message " + std::to_string(command) + " login_id=" + std::to_string(loginId) +
                  " dropped: no message callback");
        return;
    }
    std::vector<char> buffer(bytes.begin(), bytes.end());
    buffer.push_back(0);  // never read: the length says where the data ends
    int r = cb(LONG(command), LONG(loginId), buffer.data(), DWORD(bytes.size()), user);
    g_log.Add("message callback returned " + std::to_string(r));
}

dremsim::World LoadWorld() {
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"DREMLIB_SIM_WORLD", path, MAX_PATH);
    if (n == 0) return dremsim::DemoWorld();
    std::string shown = "(path too long)";
    if (n < MAX_PATH) {
        char narrow[MAX_PATH * 3];
        int k = WideCharToMultiByte(CP_UTF8, 0, path, -1, narrow, sizeof narrow, nullptr, nullptr);
        shown = k > 0 ? std::string(narrow) : std::string("?");
    }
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
        if (data.size() > kMaxWorldFile) break;
    }
    std::fclose(f);
    if (data.size() > kMaxWorldFile) return refuse("larger than 16 MiB");
    dremsim::World w;
    std::string error;
    if (!dremsim::ParseWorld(data.data(), data.size(), w, error)) return refuse(error);
    g_log.Add("world file " + Quote(shown.c_str(), shown.size() + 1) + ": " +
              std::to_string(w.devices.size()) + " devices");
    return w;
}

void MirrorLogToFile() {
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"DREMLIB_SIM_LOG", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        g_log.SetMirror(nullptr);
        return;
    }
    FILE* f = _wfopen(path, L"ab");
    if (!f) return;
    std::shared_ptr<FILE> file(f, std::fclose);
    auto mu = std::make_shared<std::mutex>();
    g_log.SetMirror([file, mu](const std::string& line) {
        std::lock_guard<std::mutex> lock(*mu);
        std::fwrite(line.data(), 1, line.size(), file.get());
        std::fwrite("\r\n", 1, 2, file.get());
        std::fflush(file.get());
    });
}

void DeleteEngine(dremsim::Engine* e) {
    // The engine's worker cannot end itself; an engine released from inside
    // a callback is left to the process's end.
    if (!e->OnWorker()) delete e;
}

}  // namespace

// ---- recordings and pictures ----------------------------------------------

// One open recording: the file grows on a writer thread of its own until the
// stop, which closes it before it returns.
struct Recording {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring path;
    int channel = 0;
    uint32_t growBytes = 0;
    uint64_t size = 0;
    uint32_t chunks = 0;
    std::mutex mu;               // file and size
    HANDLE stop = nullptr;       // event: the writer ends
    std::thread writer;
};

std::mutex g_recMu;
std::map<LONG, std::unique_ptr<Recording>> g_recordings;  // by player

bool WriteAll(HANDLE file, const std::vector<uint8_t>& bytes) {
    DWORD done = 0;
    return WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size();
}

void AppendChunk(Recording& r, uint32_t bytes) {
    std::lock_guard<std::mutex> lock(r.mu);
    auto chunk = dremsim::RecordingChunk(r.channel, r.chunks++, bytes);
    if (WriteAll(r.file, chunk)) r.size += chunk.size();
}

void RunWriter(Recording* r) {
    while (WaitForSingleObject(r->stop, 100) == WAIT_TIMEOUT)
        if (r->growBytes) AppendChunk(*r, r->growBytes);
}

// Ends the writer, patches the sizes and closes the file.
void FinishRecording(Recording& r) {
    SetEvent(r.stop);
    if (r.writer.joinable()) r.writer.join();
    CloseHandle(r.stop);
    std::lock_guard<std::mutex> lock(r.mu);
    uint32_t riff = dremsim::RiffSize(r.size), movi = dremsim::MoviSize(r.size);
    DWORD done = 0;
    if (SetFilePointer(r.file, LONG(dremsim::kRiffSizeOffset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER)
        WriteFile(r.file, &riff, 4, &done, nullptr);
    if (SetFilePointer(r.file, LONG(dremsim::kMoviSizeOffset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER)
        WriteFile(r.file, &movi, 4, &done, nullptr);
    CloseHandle(r.file);
    r.file = INVALID_HANDLE_VALUE;
}

// The caller's path: code page 936 text within kPathBytes.
bool PathOf(const char* path, std::wstring& out) {
    if (!path) return false;
    std::string narrow;
    if (!Field(path, kPathBytes, narrow) || narrow.empty()) return false;
    int n = MultiByteToWideChar(936, 0, narrow.data(), int(narrow.size()), nullptr, 0);
    if (n <= 0) return false;
    out.assign(size_t(n), L'\0');
    MultiByteToWideChar(936, 0, narrow.data(), int(narrow.size()), &out[0], n);
    return true;
}

std::string ShownPath(const std::wstring& path) {
    char utf8[4 * kPathBytes];
    if (!WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr)) return "\"?\"";
    return Quote(utf8, sizeof utf8);
}

void CloseAllRecordings() {
    std::map<LONG, std::unique_ptr<Recording>> open;
    {
        std::lock_guard<std::mutex> lock(g_recMu);
        open.swap(g_recordings);
    }
    for (auto& [player, r] : open) {
        g_log.Warn("recording of player " + std::to_string(player) + " still open at cleanup: " + ShownPath(r->path));
        FinishRecording(*r);
    }
}

// ---- library and connections ------------------------------------------------

BOOL WINAPI DVR_Init(const char* s1, const char* s2, const char* s3, const char* s4) {
    // The server texts are 64-byte fields.
    std::string args = Quote(s1, 64) + ", " + Quote(s2, 64) + ", " + Quote(s3, 64) + ", " + Quote(s4, 64);
    bool fresh = false;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        fresh = !g_engine;
    }
    if (!fresh) {
        LogCall("DVR_Init", args, "1", "already initialised");
        return TRUE;
    }
    MirrorLogToFile();
    LogCall("DVR_Init", args, "1");
    std::shared_ptr<dremsim::Engine> engine(new dremsim::Engine(LoadWorld(), g_sink, g_log), DeleteEngine);
    {
        std::lock_guard<std::mutex> lock(g_mu);
        if (!g_engine) g_engine = std::move(engine);
    }
    g_lastError = DVR_ERR_NONE;
    return TRUE;
}

BOOL WINAPI DVR_Cleanup(void) {
    std::shared_ptr<dremsim::Engine> engine;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        engine.swap(g_engine);
        g_callback = nullptr;
        g_callbackUser = nullptr;
    }
    if (!engine) {
        LogCall("DVR_Cleanup", "", "1", "not initialised");
        return TRUE;
    }
    engine->Shutdown();  // nothing is posted or called back from here on
    engine.reset();
    CloseAllRecordings();
    std::vector<std::unique_ptr<DvrLoginBlock>> snapshots;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        snapshots.swap(g_snapshots);
    }
    LogCall("DVR_Cleanup", "", "1");
    return TRUE;
}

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

LONG WINAPI DVR_GetInstance(LONG devType) {
    if (devType < 0 || devType > 3)
        return Fail("DVR_GetInstance", Args(devType), LONG(0), DVR_ERR_PARAMETER, "device type out of 0..3");
    LONG instance = kInstanceBase + devType;
    LogCall("DVR_GetInstance", Args(devType), std::to_string(instance));
    return instance;
}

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
    req.key = reinterpret_cast<uintptr_t>(block);
    req.type = type;
    req.connectType = block->connectType;
    req.port = block->port;
    std::string uid;
    if (!Field(block->address, sizeof block->address, req.address) ||
        !Field(block->userName, sizeof block->userName, req.user) ||
        !Field(block->password, sizeof block->password, req.password) ||
        !Field(block->uid, sizeof block->uid, uid))
        return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "a text field of the block is not terminated");
    if (req.connectType == 1) req.uid = dremsim::UnscrambleUid(uid, DVR_UID_ALPHABET);
    LONG wantFlag = type == 1 || type == 2 ? 1 : 0;
    if (block->flag != wantFlag)
        g_log.Warn("DVR_Login: block flag " + std::to_string(block->flag) + " for device type " +
                   std::to_string(type) + " (expected " + std::to_string(wantFlag) + ")");
    if (type != 1 && !block->deviceInfo)
        g_log.Warn("DVR_Login: no device information buffer for device type " + std::to_string(type));
    if (!IsWindow(block->notifyWnd)) g_log.Warn("DVR_Login: the notify window is not a window");
    req.blob.assign(reinterpret_cast<const uint8_t*>(block),
                    reinterpret_cast<const uint8_t*>(block) + sizeof(DvrLoginBlock));

    std::string why;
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
    if (!engine->Logout(reinterpret_cast<uintptr_t>(block), [&] { LogCall(name, args, "1"); }))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no connection for this login block");
    return TRUE;
}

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
    auto device = engine->Online(loginId) ? engine->DeviceOf(loginId) : std::nullopt;
    if (!device) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_LOGGED_IN, "login id not logged in");
    if (!info) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no buffer");
    if (device->type != 1 || TypeOf(instance) != 1)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_SUPPORTED, "only device type 1 is read this way");
    std::vector<uint8_t> block = dremsim::InfoBlock(*device);
    std::memcpy(info, block.data(), block.size());
    LogCall(name, args, "1");
    return TRUE;
}

DWORD WINAPI DVR_GetDvrVersion(LONG instance, LONG loginId) {
    auto engine = CurrentEngine();
    auto device = engine && engine->Online(loginId) ? engine->DeviceOf(loginId) : std::nullopt;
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

LONG WINAPI DVR_SaveRealData(LONG instance, LONG player, const char* path, LONG a, LONG b, LONG c) {
    const char* name = "DVR_SaveRealData";
    std::string args = Args(instance, player, path, a, b, c);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, LONG(0), DVR_ERR_NOT_INIT, "DVR_Init not called");
    auto live = engine->Live(player);
    if (!live) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "not a live player handle");
    if (TypeOf(instance) < 0) g_log.Warn("DVR_SaveRealData: unknown instance");
    std::wstring wide;
    if (!PathOf(path, wide)) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "path missing or not terminated");
    if (live->failSave) {
        LogCall(name, args, "0", "fault asked for");
        g_lastError = DVR_ERR_NOT_SUPPORTED;
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(g_recMu);
        if (g_recordings.count(player))
            return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "this player already records");
    }
    auto r = std::make_unique<Recording>();
    r->path = wide;
    r->channel = live->channel;
    r->growBytes = live->growBytes;
    // The library writes into an existing folder; it creates none.
    r->file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (r->file == INVALID_HANDLE_VALUE)
        return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "cannot create " + ShownPath(wide));
    auto header = dremsim::RecordingHeader();
    if (WriteAll(r->file, header)) r->size = header.size();
    if (live->recordBytes > header.size()) AppendChunk(*r, uint32_t(live->recordBytes - header.size()));
    r->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Recording* raw = r.get();
    r->writer = std::thread(RunWriter, raw);
    {
        std::lock_guard<std::mutex> lock(g_recMu);
        if (!g_recordings.count(player)) {
            g_recordings[player] = std::move(r);
        }
    }
    if (r) {  // another call started a recording of this player meanwhile
        FinishRecording(*r);
        return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "this player already records");
    }
    LogCall(name, args, "1", ShownPath(wide).c_str());
    g_lastError = DVR_ERR_NONE;
    return 1;
}

BOOL WINAPI DVR_StopSaveRealData(LONG instance, LONG player, LONG a, LONG b, LONG c) {
    const char* name = "DVR_StopSaveRealData";
    std::string args = Args(instance, player, a, b, c);
    auto engine = CurrentEngine();
    auto live = engine ? engine->Live(player) : std::nullopt;
    if (live && live->failStop) {
        LogCall(name, args, "0", "fault asked for");
        g_lastError = DVR_ERR_NOT_SUPPORTED;
        return FALSE;
    }
    std::unique_ptr<Recording> r;
    {
        std::lock_guard<std::mutex> lock(g_recMu);
        auto it = g_recordings.find(player);
        if (it != g_recordings.end()) {
            r = std::move(it->second);
            g_recordings.erase(it);
        }
    }
    if (!r) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "this player does not record");
    FinishRecording(*r);  // closed before the answer
    LogCall(name, args, "1", (ShownPath(r->path) + " " + std::to_string(r->size) + " bytes").c_str());
    g_lastError = DVR_ERR_NONE;
    return TRUE;
}

BOOL WINAPI DVR_CapturePicture(LONG instance, LONG player, const char* path) {
    const char* name = "DVR_CapturePicture";
    std::string args = Args(instance, player, path);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    auto live = engine->Live(player);
    if (!live) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a live player handle");
    std::wstring wide;
    if (!PathOf(path, wide)) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "path missing or not terminated");
    static std::atomic<uint32_t> frame{0};
    auto bmp = dremsim::PictureBmp(live->channel, frame++);
    HANDLE f = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "cannot create " + ShownPath(wide));
    bool ok = WriteAll(f, bmp);
    CloseHandle(f);
    if (!ok) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "cannot write " + ShownPath(wide));
    LogCall(name, args, "1", ShownPath(wide).c_str());
    g_lastError = DVR_ERR_NONE;
    return TRUE;
}

LONG WINAPI DremlibSimControl(const char* command, char* reply, LONG replySize) {
    std::string out;
    size_t len = 0;
    if (command)
        while (len < kMaxWorldFile && command[len]) ++len;
    bool ok = dremsim::RunControl(CurrentEngine().get(), g_log, command, len, out);
    if (reply && replySize > 0) {
        size_t n = out.size() < size_t(replySize) ? out.size() : size_t(replySize) - 1;
        std::memcpy(reply, out.data(), n);
        reply[n] = 0;
    }
    return ok ? LONG(out.size()) : -1;
}

// ---- not simulated yet ------------------------------------------------------

BOOL WINAPI DVR_SearchDevice(LONG mode, DVR_SearchCallback cb, void* user) { return NotSimulated("DVR_SearchDevice", BOOL(FALSE), mode, cb, user); }
LONG WINAPI DVR_EnterDVRConfig(LONG i, LONG l) { return NotSimulated("DVR_EnterDVRConfig", LONG(-1), i, l); }
BOOL WINAPI DVR_ExitDVRConfig(LONG i, LONG l) { return NotSimulated("DVR_ExitDVRConfig", BOOL(FALSE), i, l); }
LONG WINAPI DVR_GetDVRConfig(LONG i, LONG l, DWORD cmd, LONG ch, void* buf, DWORD size, DWORD* ret) { return NotSimulated("DVR_GetDVRConfig", LONG(0), i, l, cmd, ch, buf, size, ret); }
LONG WINAPI DVR_SetDVRConfig(LONG i, LONG l, DWORD cmd, LONG ch, void* buf, DWORD size) { return NotSimulated("DVR_SetDVRConfig", LONG(0), i, l, cmd, ch, buf, size); }
BOOL WINAPI DVR_GetDeviceAbility(LONG i, LONG l, DWORD ab, void* in, DWORD inSize, void* out, DWORD outSize) { return NotSimulated("DVR_GetDeviceAbility", BOOL(FALSE), i, l, ab, in, inSize, out, outSize); }
BOOL WINAPI DVR_GetDDNServiceAbility(LONG i, LONG l, void* p) { return NotSimulated("DVR_GetDDNServiceAbility", BOOL(FALSE), i, l, p); }
BOOL WINAPI DVR_GetLoginUserInfo(LONG i, LONG l, LONG* count, OnlineUserEntry* users) { return NotSimulated("DVR_GetLoginUserInfo", BOOL(FALSE), i, l, count, users); }
BOOL WINAPI DVR_GetPTZProtocol(LONG i, LONG l, void* p) { return NotSimulated("DVR_GetPTZProtocol", BOOL(FALSE), i, l, p); }
LONG WINAPI DVR_FormatDisk(LONG i, LONG l, LONG disk) { return NotSimulated("DVR_FormatDisk", LONG(-1), i, l, disk); }
BOOL WINAPI DVR_RebootDVR(LONG i, LONG l) { return NotSimulated("DVR_RebootDVR", BOOL(FALSE), i, l); }
LONG WINAPI DVR_TestNetWork(LONG i, LONG l, LONG type, void* data, LONG length) { return NotSimulated("DVR_TestNetWork", LONG(0), i, l, type, data, length); }
LONG WINAPI DVR_SyncTimeWithNtp(LONG i, LONG l, const char* server) { return NotSimulated("DVR_SyncTimeWithNtp", LONG(0), i, l, server); }
BOOL WINAPI DVR_StartTestNetSpeed(LONG i, LONG l) { return NotSimulated("DVR_StartTestNetSpeed", BOOL(FALSE), i, l); }
LONG WINAPI DVR_RecvDataForSpeed(LONG i, LONG l, LONGLONG* first, LONGLONG* last) { return NotSimulated("DVR_RecvDataForSpeed", LONG(0), i, l, first, last); }
BOOL WINAPI DVR_StopTestNetSpeed(LONG i, LONG l) { return NotSimulated("DVR_StopTestNetSpeed", BOOL(FALSE), i, l); }
BOOL WINAPI DVR_TestDVR(LONG i, LONG l, LONG mode, void* buf, LONG size) { return NotSimulated("DVR_TestDVR", BOOL(FALSE), i, l, mode, buf, size); }
LONG WINAPI DVR_RequestEmailTest(LONG i, LONG l) { return NotSimulated("DVR_RequestEmailTest", LONG(-1), i, l); }
LONG WINAPI DVR_Upgrade(LONG i, LONG l, const char* path) { return NotSimulated("DVR_Upgrade", LONG(0), i, l, path); }
LONG WINAPI DVR_GetUpgradeProgress(LONG i, LONG u) { return NotSimulated("DVR_GetUpgradeProgress", LONG(-1), i, u); }
BOOL WINAPI DVR_CloseUpgradeHandle(LONG i, LONG u) { return NotSimulated("DVR_CloseUpgradeHandle", BOOL(FALSE), i, u); }
BOOL WINAPI DVR_GetVideoEffect(LONG i, LONG h, LONG ch, LONG* b, LONG* c, LONG* s, LONG* hue) { return NotSimulated("DVR_GetVideoEffect", BOOL(FALSE), i, h, ch, b, c, s, hue); }
BOOL WINAPI DVR_SetVideoEffect(LONG i, LONG h, LONG ch, LONG b, LONG c, LONG s, LONG hue) { return NotSimulated("DVR_SetVideoEffect", BOOL(FALSE), i, h, ch, b, c, s, hue); }
BOOL WINAPI DVR_GetDefaultVideoEffect(LONG i, LONG h, LONG* b, LONG* c, LONG* s, LONG* hue) { return NotSimulated("DVR_GetDefaultVideoEffect", BOOL(FALSE), i, h, b, c, s, hue); }
BOOL WINAPI DVR_GetVideoEffect_V2(LONG i, LONG l, LONG ch, LONG* b, LONG* c, LONG* s, LONG* hue) { return NotSimulated("DVR_GetVideoEffect_V2", BOOL(FALSE), i, l, ch, b, c, s, hue); }
BOOL WINAPI DVR_SetVideoEffect_V2(LONG i, LONG l, LONG ch, LONG b, LONG c, LONG s, LONG hue) { return NotSimulated("DVR_SetVideoEffect_V2", BOOL(FALSE), i, l, ch, b, c, s, hue); }

LONG WINAPI DVR_RealPlay(LONG i, LONG l, LONG ch, HWND video, HWND notify, DWORD stream, LONG mode, LONG last) { return NotSimulated("DVR_RealPlay", LONG(-1), i, l, ch, video, notify, stream, mode, last); }
BOOL WINAPI DVR_StopRealPlay(LONG i, LONG p, LONG l) { return NotSimulated("DVR_StopRealPlay", BOOL(FALSE), i, p, l); }
BOOL WINAPI DVR_PlayRealStream(LONG i, LONG p) { return NotSimulated("DVR_PlayRealStream", BOOL(FALSE), i, p); }
BOOL WINAPI DVR_InsertPlayWnd(LONG i, LONG p, HWND video, LONG add, LONG slot) { return NotSimulated("DVR_InsertPlayWnd", BOOL(FALSE), i, p, video, add, slot); }
LONG WINAPI DVR_GetPlayWndCount(LONG i, LONG p) { return NotSimulated("DVR_GetPlayWndCount", LONG(0), i, p); }
BOOL WINAPI DVR_RigisterDrawFun(LONG i, LONG p, DVR_DrawCallback cb, LONG mask, LONG r, void* user, LONG slot) { return NotSimulated("DVR_RigisterDrawFun", BOOL(FALSE), i, p, static_cast<const void*>(cb), mask, r, user, slot); }
LONG WINAPI DVR_GetRealPlayerIndex(LONG i, LONG p) { return NotSimulated("DVR_GetRealPlayerIndex", LONG(-1), i, p); }
BOOL WINAPI DVR_ChangeCodeStream(LONG i, LONG l, LONG ch, LONG mainStream) { return NotSimulated("DVR_ChangeCodeStream", BOOL(FALSE), i, l, ch, mainStream); }
ULONGLONG WINAPI DVR_GetLiveBitRate(LONG i, LONG p) { return NotSimulated("DVR_GetLiveBitRate", ULONGLONG(0), i, p); }
BOOL WINAPI DVR_GetPictureSize(LONG i, LONG p, LONG ch, LONG* w, LONG* h, LONG mode) { return NotSimulated("DVR_GetPictureSize", BOOL(FALSE), i, p, ch, w, h, mode); }
BOOL WINAPI DVR_SetDisplayRegion(LONG i, LONG p, LONG ch, LONG r, RECT* region, HWND video, LONG show, LONG mode) { return NotSimulated("DVR_SetDisplayRegion", BOOL(FALSE), i, p, ch, r, region, video, show, mode); }
BOOL WINAPI DVR_SetDisplayType(LONG i, LONG p, LONG type, LONG r) { return NotSimulated("DVR_SetDisplayType", BOOL(FALSE), i, p, type, r); }
BOOL WINAPI DVR_OpenAudioStream(LONG i, LONG h, LONG* word) { return NotSimulated("DVR_OpenAudioStream", BOOL(FALSE), i, h, word); }
BOOL WINAPI DVR_CloseAudioStream(LONG i, LONG h) { return NotSimulated("DVR_CloseAudioStream", BOOL(FALSE), i, h); }
BOOL WINAPI DVR_PlayRealAudio(LONG i, LONG l, LONG audio, LONG ch) { return NotSimulated("DVR_PlayRealAudio", BOOL(FALSE), i, l, audio, ch); }
BOOL WINAPI DVR_StopRealAudio(LONG i, LONG audio) { return NotSimulated("DVR_StopRealAudio", BOOL(FALSE), i, audio); }
BOOL WINAPI DVR_GetRealBiAudio(LONG i, LONG p, BYTE* has) { return NotSimulated("DVR_GetRealBiAudio", BOOL(FALSE), i, p, static_cast<const void*>(has)); }
BOOL WINAPI DVR_SetAudioVolume(LONG i, LONG h, LONG volume) { return NotSimulated("DVR_SetAudioVolume", BOOL(FALSE), i, h, volume); }
BOOL WINAPI DVR_StartPlayAudio(LONG i, LONG h, LONG ch, LONG mode) { return NotSimulated("DVR_StartPlayAudio", BOOL(FALSE), i, h, ch, mode); }
BOOL WINAPI DVR_StopPlayAudio(LONG i, LONG h, LONG ch, LONG mode) { return NotSimulated("DVR_StopPlayAudio", BOOL(FALSE), i, h, ch, mode); }
BOOL WINAPI DVR_SetPlayVolume_s(LONG i, LONG h, LONG volume, LONG mode, LONG last) { return NotSimulated("DVR_SetPlayVolume_s", BOOL(FALSE), i, h, volume, mode, last); }
LONG WINAPI DVR_StartTalk(LONG i, LONG l, LONG mode) { return NotSimulated("DVR_StartTalk", LONG(0), i, l, mode); }
BOOL WINAPI DVR_StopTalk(LONG i, LONG t) { return NotSimulated("DVR_StopTalk", BOOL(FALSE), i, t); }

BOOL WINAPI DVR_PTZControl(LONG i, LONG link, LONG ch, LONG cmd, LONG stop, LONG_PTR param) { return NotSimulated("DVR_PTZControl", BOOL(FALSE), i, link, ch, cmd, stop, param); }
BOOL WINAPI DVR_PTZGetCruise(LONG i, LONG l, PtzCruiseQuery* q) { return NotSimulated("DVR_PTZGetCruise", BOOL(FALSE), i, l, q); }
BOOL WINAPI DVR_PTZStartCruise(LONG i, LONG l, LONG ch, LONG cmd, LONG line) { return NotSimulated("DVR_PTZStartCruise", BOOL(FALSE), i, l, ch, cmd, line); }
LONG WINAPI DVR_GetCruise(LONG i, LONG l, LONG ch, LONG* count, void* table) { return NotSimulated("DVR_GetCruise", LONG(0), i, l, ch, count, table); }
LONG WINAPI DVR_SetCruise(LONG i, LONG l, LONG ch, LONG line, CruisePointEntry* pts, LONG n, const char* nm) { return NotSimulated("DVR_SetCruise", LONG(0), i, l, ch, line, pts, n, nm); }
LONG WINAPI DVR_DeleteCruise(LONG i, LONG l, LONG ch, LONG line) { return NotSimulated("DVR_DeleteCruise", LONG(0), i, l, ch, line); }

LONG WINAPI DVR_FindFile_V40(LONG i, LONG l, FindCondV40* cond) { return NotSimulated("DVR_FindFile_V40", TypeOf(i) == 1 ? LONG(0) : LONG(-1), i, l, cond); }
LONG WINAPI DVR_FindNextFile_V30(LONG i, LONG f, RecordFileEntry* e) { return NotSimulated("DVR_FindNextFile_V30", LONG(0), i, f, e); }
BOOL WINAPI DVR_FindClose_V30(LONG i, LONG f) { return NotSimulated("DVR_FindClose_V30", BOOL(FALSE), i, f); }
LONG WINAPI DVR_FindFile(LONG i, LONG l, DWORD mask, PackedDateTime* s, PackedDateTime* e, LONG type) { return NotSimulated("DVR_FindFile", LONG(0), i, l, mask, s, e, type); }
BOOL WINAPI DVR_FindNextFile(LONG i, LONG f, FindFileItem* item, LONG type) { return NotSimulated("DVR_FindNextFile", BOOL(FALSE), i, f, item, type); }
BOOL WINAPI DVR_FindFileClose(LONG i, LONG f, LONG type) { return NotSimulated("DVR_FindFileClose", BOOL(FALSE), i, f, type); }
BOOL WINAPI DVR_DumpOpen(LONG i, LONG l, RecordFileEntry* e, const char* path, LONG st, LONG et, DWORD mask, LONG r) { return NotSimulated("DVR_DumpOpen", BOOL(FALSE), i, l, e, path, st, et, mask, r); }
LONG WINAPI DVR_GetFileByTime(LONG i, LONG l, LONG ch, PackedDateTime* s, PackedDateTime* e, const char* path, LONG flag) { return NotSimulated("DVR_GetFileByTime", LONG(0), i, l, ch, s, e, path, flag); }
LONG WINAPI DVR_GetDownloadPos(LONG i, LONG t) { return NotSimulated("DVR_GetDownloadPos", LONG(-1), i, t); }
BOOL WINAPI DVR_StopGetFile(LONG i, LONG t) { return NotSimulated("DVR_StopGetFile", BOOL(FALSE), i, t); }
BOOL WINAPI DVR_SetResumeDownload(LONG i, LONG t) { return NotSimulated("DVR_SetResumeDownload", BOOL(FALSE), i, t); }
LONG WINAPI DVR_PlayBackByTime_V40(LONG i, LONG l, PlaybackWindowList* w, PlaybackCond* c, LONG_PTR fifth, LONG sixth) { return NotSimulated("DVR_PlayBackByTime_V40", TypeOf(i) == 1 ? LONG(0) : LONG(-1), i, l, w, c, fifth, sixth); }
BOOL WINAPI DVR_SetRemotePlayChannel(LONG i, LONG p, DWORD mask) { return NotSimulated("DVR_SetRemotePlayChannel", BOOL(FALSE), i, p, mask); }
LONG WINAPI DVR_PlayBackControl(LONG i, LONG p, LONG code, LONG_PTR value) { return NotSimulated("DVR_PlayBackControl", LONG(0), i, p, code, value); }
BOOL WINAPI DVR_StopPlayBack(LONG i, LONG p, HWND notify) { return NotSimulated("DVR_StopPlayBack", BOOL(FALSE), i, p, notify); }
LONG WINAPI DVR_GetPlayBackPlayerIndex(LONG i, LONG p) { return NotSimulated("DVR_GetPlayBackPlayerIndex", LONG(-1), i, p); }
BOOL WINAPI DVR_SetDecCallBack(LONG i, LONG p, DVR_DecodeCallback cb) { return NotSimulated("DVR_SetDecCallBack", BOOL(FALSE), i, p, static_cast<const void*>(cb)); }
BOOL WINAPI DVR_RefreshPlay(LONG i, LONG p) { return NotSimulated("DVR_RefreshPlay", BOOL(FALSE), i, p); }
BOOL WINAPI DVR_GetPlayBackOsdTime(LONG i, LONG p, void* t) { return NotSimulated("DVR_GetPlayBackOsdTime", BOOL(FALSE), i, p, t); }
BOOL WINAPI DVR_PlayIsEnd(LONG i, LONG p) { return NotSimulated("DVR_PlayIsEnd", BOOL(FALSE), i, p); }
BOOL WINAPI DVR_PlayBackCaptureFile(LONG i, LONG p, LONG ch, const char* path) { return NotSimulated("DVR_PlayBackCaptureFile", BOOL(FALSE), i, p, ch, path); }
ULONGLONG WINAPI DVR_GetpPlaybackBitRate(LONG i, LONG p, LONG ch) { return NotSimulated("DVR_GetpPlaybackBitRate", ULONGLONG(0), i, p, ch); }
BOOL WINAPI DVR_H264ToAvi(LONG mode, LONG* conv, const char* src, DVR_AviConvertCallback cb, void* user, const char* target) { return NotSimulated("DVR_H264ToAvi", BOOL(FALSE), mode, conv, src, cb, user, target); }
BOOL WINAPI DVR_StopH264ToAvi(LONG mode, LONG conv) { return NotSimulated("DVR_StopH264ToAvi", BOOL(FALSE), mode, conv); }

BOOL WINAPI DVR_OpenLocalPlay(LONG family, LONG port, const char* path, HWND* wnds, LONG n, LONG* handle, DWORD* mask) { return NotSimulated("DVR_OpenLocalPlay", BOOL(FALSE), family, port, path, wnds, n, handle, mask); }
LONG WINAPI DVR_GetFileTime(LONG i, LONG h, LONG* s, LONG* e) { return NotSimulated("DVR_GetFileTime", LONG(0), i, h, s, e); }
LONG WINAPI DVR_GetPlayFileIFrameCount(LONG i, LONG h) { return NotSimulated("DVR_GetPlayFileIFrameCount", LONG(0), i, h); }
BOOL WINAPI DVR_SetDisplayCallBack(LONG i, LONG port, DVR_DisplayCallback cb) { return NotSimulated("DVR_SetDisplayCallBack", BOOL(FALSE), i, port, cb); }
BOOL WINAPI DVR_SetLocalPlayChannel(LONG i, LONG h, DWORD mask) { return NotSimulated("DVR_SetLocalPlayChannel", BOOL(FALSE), i, h, mask); }
BOOL WINAPI DVR_LocalPlayControl(LONG i, LONG h, HWND video, HWND notify, UINT msg, LONG code) { return NotSimulated("DVR_LocalPlayControl", BOOL(FALSE), i, h, video, notify, msg, code); }
BOOL WINAPI DVR_SetBackwardFlag(LONG i, LONG h, LONG back) { return NotSimulated("DVR_SetBackwardFlag", BOOL(FALSE), i, h, back); }
BOOL WINAPI DVR_SetPlayMode(LONG i, LONG h, LONG speed, LONG r) { return NotSimulated("DVR_SetPlayMode", BOOL(FALSE), i, h, speed, r); }
BOOL WINAPI DVR_CloseLocalPlay(LONG i, LONG h) { return NotSimulated("DVR_CloseLocalPlay", BOOL(FALSE), i, h); }
LONG WINAPI DVR_GetPlayedTime(LONG i, LONG h) { return NotSimulated("DVR_GetPlayedTime", LONG(0), i, h); }
float WINAPI DVR_GetPlayPos(LONG i, LONG h, LONG s, LONG e) { return NotSimulated("DVR_GetPlayPos", 0.0f, i, h, s, e); }
BOOL WINAPI DVR_SetPlayedTime(LONG i, LONG h, LONG t) { return NotSimulated("DVR_SetPlayedTime", BOOL(FALSE), i, h, t); }
LONG WINAPI DVR_GetPlayFileCurrentIFrameNo(LONG i, LONG h) { return NotSimulated("DVR_GetPlayFileCurrentIFrameNo", LONG(0), i, h); }
BOOL WINAPI DVR_SetPlayFileCurrentIFrameNo(LONG i, LONG h, LONG f) { return NotSimulated("DVR_SetPlayFileCurrentIFrameNo", BOOL(FALSE), i, h, f); }
BOOL WINAPI DVR_ConvertToBmpFile(LONG i, char* buf, LONG size, LONG w, LONG h, LONG type, const char* path) { return NotSimulated("DVR_ConvertToBmpFile", BOOL(FALSE), i, static_cast<const void*>(buf), size, w, h, type, path); }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) {
        // Without DVR_Cleanup the worker is still there; joining it under the
        // loader lock could hang, so the engine is left to the process's end.
        std::lock_guard<std::mutex> lock(g_mu);
        if (g_engine) new std::shared_ptr<dremsim::Engine>(std::move(g_engine));
    }
    return TRUE;
}
