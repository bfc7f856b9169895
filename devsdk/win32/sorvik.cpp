// Sorvik.dll: the device SDK's Windows face. The exports check their handles, hold the device
// for the call and hand the work to the portable core (devsdk/core); login progress reaches the
// caller's window by PostMessage, alarms reach the caller's callback on the receive thread.
#define SORVIK_BUILD
#include <afxwin.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "ddpresent/display.h"
#include "sorvik.h"
#include "sorvik/device.h"
#include "sorvik/login_session.h"
#include "sorvik/trace.h"
#include "play_devices.h"
#include "sorvik_internal.h"
#include "win_file_system.h"

namespace {

class CSorvikApp : public CWinApp {
public:
    BOOL InitInstance() override {
        CWinApp::InitInstance();
        sorvik_dll::UsePlayDevices();
        // Downloads open their files as the DLL's other files do, and find the player program.
        static sorvik_dll::WinFileSystem files;
        sorvik::SetDownloadFiles(&files, sorvik_dll::PlayerProgramFolder);
        return TRUE;
    }
};

CSorvikApp theApp;

void DebugTrace(const char* text) { OutputDebugStringA(text); }
struct TraceStart {
    TraceStart() { sorvik::SetTraceSink(DebugTrace); }
} traceStart;

// Library-wide state.
std::atomic<int> g_lastError{0};
std::atomic<uint32_t> g_connectTimeout{5000};

struct Login {
    DvsLoginInfo* info = nullptr;
    std::unique_ptr<sorvik::LoginSession> session;
    DvsDeviceHandle* handle = nullptr;
    std::mutex threadLock;  // the thread's start and its join
    std::thread thread;     // joined by the logout, which holds the Login until then
    bool leaving = false;   // a logout has taken it (under g_lock): a second one frees nothing
    std::mutex leaveLock;   // held by that logout until the Login is torn down
    ~Login() {
        if (thread.joinable()) thread.detach();  // no logout came (the process ends)
    }
};

struct HandleEntry {
    std::shared_ptr<sorvik::DeviceHandle> core;
    bool listening = false;
};

std::mutex g_lock;  // the maps, the callback and every DvsDeviceHandle's fields
DvsAlarmCallback g_callback = nullptr;
uintptr_t g_callbackUser = 0;
std::map<DvsLoginInfo*, std::shared_ptr<Login>> g_logins;
std::map<DvsDeviceHandle*, HandleEntry> g_handles;

using sorvik_dll::Find;
using sorvik_dll::Held;
using sorvik_dll::HoldDevice;
using sorvik_dll::SetLastErrorCode;

bool RunFlag(DvsLoginInfo* info) {
    return InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(&info->run), 0, 0) != 0;
}

// Alarm deliveries in progress by the callback generation they read: a change of the callback
// waits for the deliveries of older ones, except on a thread that is inside one itself.
uint64_t g_callbackGeneration = 0;
std::map<uint64_t, int> g_deliveries;
std::condition_variable g_delivered;
thread_local bool t_delivering = false;

// The sink reads the callback at each delivery, so a change reaches an installed sink.
void Listen(DvsDeviceHandle* h, sorvik::Dvs& device) {
    device.StartListen([h](const sorvik::AlarmReport& r, const char* address, uint16_t port) {
        DvsAlarmCallback callback;
        uintptr_t user;
        uint64_t generation;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            callback = g_callback;
            user = g_callbackUser;
            generation = g_callbackGeneration;
            if (!callback) return;
            ++g_deliveries[generation];
        }
        DvsAlarmReport report{r.length, r.type, r.channel, r.state};
        char text[33] = {};
        std::memcpy(text, address, strnlen(address, sizeof text - 1));
        const bool nested = t_delivering;
        t_delivering = true;
        callback(int32_t(r.type), reinterpret_cast<uintptr_t>(h), &report, sizeof report, text, port, user);
        t_delivering = nested;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            if (--g_deliveries[generation] == 0) g_deliveries.erase(generation);
        }
        g_delivered.notify_all();
    });
}

// Runs on the login thread for each event, before the caller's window hears of it.
void OnEvent(Login* login, int code) {
    DvsLoginInfo* info = login->info;
    if (code == DVS_EVENT_ACCEPTED) {
        std::shared_ptr<sorvik::DeviceHandle> core = login->session->handle();
        std::shared_ptr<sorvik::Dvs> device = core->device();
        bool listening = false;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            DvsDeviceHandle* h = login->handle;
            if (!h) {
                h = new DvsDeviceHandle();
                g_handles[h].core = core;
                login->handle = h;
                info->handle = h;
            }
            listening = g_handles[h].listening;
            std::memset(h->address, 0, sizeof h->address);
            std::memcpy(h->address, info->address, strnlen(info->address, sizeof h->address - 1));
            h->IDCode = core->idCode();
            h->linkWord = core->linkWord();
            h->device = device.get();
            h->streamType = 0;
        }
        if (listening && device) Listen(login->handle, *device);
        SetLastErrorCode(0);
    } else if (code == DVS_EVENT_LOST) {
        std::lock_guard<std::mutex> lock(g_lock);
        if (login->handle) login->handle->device = nullptr;
    } else if (code != DVS_EVENT_ATTEMPT) {
        SetLastErrorCode(code);
    }
    PostMessageA(info->notifyWindow, WM_DEVICE_EVENT, WPARAM(code), reinterpret_cast<LPARAM>(info));
}

std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// How long a login thread lingers after it signalled its end: SORVIK_LOGIN_TAIL_MS when it holds
// a positive count of milliseconds up to a minute (tests: a thread slow to end), else 0.
DWORD LoginTailMs() {
    char text[16] = {};
    const DWORD n = GetEnvironmentVariableA("SORVIK_LOGIN_TAIL_MS", text, sizeof text);
    if (n == 0 || n >= sizeof text) return 0;
    char* end = nullptr;
    const unsigned long ms = std::strtoul(text, &end, 10);
    return *end == '\0' && ms <= 60000 ? DWORD(ms) : 0;
}

// Tests: a login slow to start its thread. When SORVIK_LOGIN_START_EVENT names an event, the
// login sets it once the record is known and then pauses 2 s before it starts the thread.
void PauseBeforeThreadStart() {
    char name[64] = {};
    const DWORD n = GetEnvironmentVariableA("SORVIK_LOGIN_START_EVENT", name, sizeof name);
    if (n == 0 || n >= sizeof name) return;
    if (HANDLE e = OpenEventA(EVENT_MODIFY_STATE, FALSE, name)) {
        SetEvent(e);
        CloseHandle(e);
        Sleep(2000);
    }
}

}  // namespace

namespace sorvik_dll {

void SetLastErrorCode(int code) { g_lastError = code; }

bool Find(DVS_HANDLE h, Held* out) {
    if (!h) return false;
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_handles.find(h);
    if (it == g_handles.end()) return false;
    out->core = it->second.core;
    out->device = out->core->device();
    return true;
}

void MirrorStreams(DVS_HANDLE h, const sorvik::DeviceHandle& core) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_handles.count(h)) return;
    std::memset(h->streams, 0, sizeof h->streams);
    int i = 0;
    core.ForEachStream([&](void* s) {
        if (i < 16) h->streams[i++] = s;
    });
    h->streamCount = uint32_t(core.streamCount());
}

bool HoldDevice(DVS_HANDLE h, Held* out) {
    if (!Find(h, out) || !out->device) {
        SetLastErrorCode(DVS_ERR_HANDLE);
        return false;
    }
    return true;
}

}  // namespace sorvik_dll

#define MODULE_STATE AFX_MANAGE_STATE(AfxGetStaticModuleState())

extern "C" {

BOOL WINAPI DVS_Init(void) {
    MODULE_STATE;
    if (!sorvik::StartSockets()) {
        SetLastErrorCode(DVS_ERR_WINSOCK);
        return FALSE;
    }
    SetLastErrorCode(0);
    return TRUE;
}

void WINAPI DVS_Cleanup(void) {
    MODULE_STATE;
    ddpresent::Display::ForgetAll();  // renderers still open keep theirs
    WSACleanup();
    SetLastErrorCode(0);
}

int WINAPI DVS_GetLastError(void) {
    MODULE_STATE;
    return g_lastError;
}

DWORD WINAPI DVS_GetSDKVersion(void) {
    MODULE_STATE;
    return 0x20001;
}

void WINAPI DVS_SetConnectTime(DWORD timeoutMs, DWORD) {
    MODULE_STATE;
    g_connectTimeout = timeoutMs;
}

void WINAPI DVS_SetDVRMessCallBack(DvsAlarmCallback callback, uintptr_t user) {
    MODULE_STATE;
    std::unique_lock<std::mutex> lock(g_lock);
    g_callback = callback;
    g_callbackUser = user;
    const uint64_t generation = ++g_callbackGeneration;
    // Returns once no delivery runs the old callback (a callback changing it waits for none).
    if (!t_delivering)
        g_delivered.wait(lock,
                         [generation] { return g_deliveries.empty() || g_deliveries.begin()->first >= generation; });
}

BOOL WINAPI DVS_Login(DvsLoginInfo* info) {
    if (!info) return FALSE;
    auto login = std::make_shared<Login>();
    login->info = info;
    sorvik::SessionSettings s;
    s.address = Field(info->address, sizeof info->address);
    s.port = info->port;
    s.user = Field(info->user, sizeof info->user);
    s.password = sorvik::LoginPassword(info->password, sizeof info->password);
    Login* raw = login.get();
    login->session = std::make_unique<sorvik::LoginSession>(
        std::move(s), [raw](int code) { OnEvent(raw, code); }, [info] { return RunFlag(info); },
        [] { return g_connectTimeout.load(); });
    login->session->SetReconnectHook(sorvik_dll::SetStreamLink);
    login->session->SetHandleReconnectHook(sorvik_dll::SetAudioLinks);
    // Held before the login is found: a logout waits here until the thread exists to join it.
    std::lock_guard<std::mutex> started(login->threadLock);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto old = g_logins.find(info);
        if (old != g_logins.end()) {
            // Already logging in with this record: one login thread per record.
            return FALSE;
        }
        g_logins[info] = login;
    }
    PauseBeforeThreadStart();
    const DWORD tail = LoginTailMs();
    login->thread = std::thread([login, tail] {
        login->session->Run();
        if (login->info->stopEvent && *login->info->stopEvent) SetEvent(*login->info->stopEvent);
        if (tail) Sleep(tail);
    });
    return FALSE;
}

BOOL WINAPI DVS_Logout(DvsLoginInfo* info) {
    MODULE_STATE;
    if (!info) return TRUE;
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&info->run), 0);
    std::shared_ptr<Login> login;
    std::unique_lock<std::mutex> leave;
    {
        std::unique_lock<std::mutex> lock(g_lock);
        auto it = g_logins.find(info);
        if (it == g_logins.end()) return TRUE;
        login = it->second;
        if (login->leaving) {
            // Another logout of the record is under way: this one returns when that is done.
            lock.unlock();
            std::lock_guard<std::mutex> wait(login->leaveLock);
            return TRUE;
        }
        login->leaving = true;
        leave = std::unique_lock<std::mutex>(login->leaveLock);
    }
    {
        // The thread's end, not only its work's: the library may be unloaded after the return.
        std::lock_guard<std::mutex> joined(login->threadLock);
        if (login->thread.joinable()) login->thread.join();
    }
    const int code = sorvik::EndLogin(*login->session);
    sorvik_dll::ForgetRemotePlays(login->handle);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (login->handle) g_handles.erase(login->handle);
        g_logins.erase(info);
    }
    delete login->handle;  // no export finds it any more
    if (code >= 0) SetLastErrorCode(code);
    return TRUE;
}

BOOL WINAPI DVS_IsOnline(DVS_HANDLE h) {
    MODULE_STATE;
    Held d;
    if (!Find(h, &d)) {
        SetLastErrorCode(DVS_ERR_HANDLE);
        return FALSE;
    }
    return d.device && d.device->IsOnline();
}

BOOL WINAPI DVS_StartListen(DVS_HANDLE h) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return FALSE;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_handles[h].listening = true;
    }
    Listen(h, *d.device);
    SetLastErrorCode(0);
    return TRUE;
}

BOOL WINAPI DVS_StopListen(DVS_HANDLE h) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return FALSE;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_handles[h].listening = false;
    }
    d.device->StopListen();
    SetLastErrorCode(0);
    return TRUE;
}

BOOL WINAPI DVS_GetDeviceInfo(DVS_HANDLE h, void* info420) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return FALSE;
    if (!info420) {
        SetLastErrorCode(DVS_ERR_ARGUMENT);
        return FALSE;
    }
    return d.device->GetDeviceInfo(static_cast<uint8_t*>(info420));
}

DWORD WINAPI DVS_GetDvrVersion(DVS_HANDLE h) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return DVS_ERR_HANDLE;
    return d.device->GetDvrVersion();
}

BOOL WINAPI DVS_ChnnlNameChanged(DVS_HANDLE h) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return FALSE;
    return d.device->ChnnlNameChanged();
}

int WINAPI DVS_SetFluenceFirst(DVS_HANDLE h) {
    MODULE_STATE;
    Held d;
    if (!Find(h, &d)) {
        SetLastErrorCode(DVS_ERR_HANDLE);
        return 3;
    }
    if (!d.device) return 1;
    d.device->SetFluencyFirst();
    return 0;
}

BOOL WINAPI DVS_SetStreamType(DVS_HANDLE h, DWORD type) {
    MODULE_STATE;
    Held d;
    if (!Find(h, &d)) {
        SetLastErrorCode(DVS_ERR_HANDLE);
        return FALSE;
    }
    if (type > 1 || !d.device) return FALSE;
    d.core->SetStreamType(type);
    std::lock_guard<std::mutex> lock(g_lock);
    h->streamType = type;
    return TRUE;
}

BOOL WINAPI DVS_PTZControl(DVS_HANDLE h, DWORD channel, DWORD command, DWORD value) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return FALSE;
    int r;
    if (command == 31 || command == 32 || command == 33 || command == 35) {
#ifdef _WIN64
        // The DWORD argument cannot carry a block pointer in this build: the device is asked
        // with no block, so that a bad channel is still reported as such first.
        r = d.device->PTZData(channel, nullptr);
#else
        const uint8_t* block = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(value));
        if (!block) {
            SetLastErrorCode(DVS_ERR_ARGUMENT);
            return FALSE;
        }
        r = d.device->PTZData(channel, block);
#endif
    } else {
        r = d.device->PTZControl(channel, command, value);
    }
    if (r == sorvik::kPtzDone) {
        SetLastErrorCode(0);
        return TRUE;
    }
    SetLastErrorCode(r == sorvik::kPtzBadCommand ? DVS_ERR_ARGUMENT : DVS_ERR_CREATE);
    return FALSE;
}

}  // extern "C"
