/*
 * Keeps the process-wide state behind the exported calls: a locked handle table that shares
 * ownership of play instances, settings cached on first use, and a few periodic multimedia timers
 * that drive one TimerCore. InitPlayLib starts the timers, reads the settings, lists the monitors,
 * loads the optional DLLs and publishes their entry points in the decoder environment.
 * DeinitPlayLib stops the timers first and withdraws the entry points before it frees the modules.
 * A holder of the module pin keeps those DLLs mapped beyond that.
 */
#include "library.h"

#include <mmsystem.h>

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>

#include "ddpresent/display.h"

namespace qdplay {

namespace {

std::mutex g_tableLock;
std::map<unsigned int, std::shared_ptr<CPlayInstance>> g_table;
unsigned int g_nextHandle = 1;

// The order must match the slots in InitPlayLib, which fills them by index; avutil comes before
// avcodec, which depends on it.
std::vector<std::wstring> g_optional = {L"hi_h264dec_w1.dll", L"avutil-57.dll", L"avcodec-59.dll"};

std::wstring ModuleFolder() {
    HMODULE self = nullptr;
    // Looking up the module by an address inside it finds this DLL rather than the host program;
    // the reference count is unchanged, so nothing has to be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleFolder), &self);
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut off; it then counts as empty, and so does the
    // folder.
    std::wstring p(path, n < MAX_PATH ? n : 0);
    size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
}

}  // namespace

unsigned int AddInstance(std::shared_ptr<CPlayInstance> instance) {
    if (!instance) return 0;
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (unsigned int tries = 0; tries < 0x10000; ++tries) {
        unsigned int h = g_nextHandle++;
        // After handle 0xFFFFFFFF the counter wraps to 0 and is moved on to 1, since 0 never names
        // an instance. Handles still in the table are skipped.
        if (g_nextHandle == 0) g_nextHandle = 1;
        if (h != 0 && !g_table.count(h)) {
            g_table.emplace(h, std::move(instance));
            return h;
        }
    }
    return 0;
}

// The caller gets a share of the instance, so it stays alive through the call even if another
// thread removes the handle meanwhile.
std::shared_ptr<CPlayInstance> FindInstance(unsigned int handle) {
    static const std::shared_ptr<CPlayInstance> none = std::make_shared<CPlayInstance>();
    std::lock_guard<std::mutex> lock(g_tableLock);
    auto it = g_table.find(handle);
    return it == g_table.end() ? none : it->second;
}

bool RemoveInstance(unsigned int handle) {
    // Declared before the lock guard, so it is destroyed after the guard has released the table;
    // an instance's destructor may thus use the table itself.
    std::shared_ptr<CPlayInstance> gone;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(g_tableLock);
    auto it = g_table.find(handle);
    if (it == g_table.end()) return false;
    gone = std::move(it->second);
    g_table.erase(it);
    return true;
}

void Trace(const std::string& text) { OutputDebugStringA((text + "\n").c_str()); }

// Building the message may itself run out of memory, so the fallback passes a literal that needs
// no allocation.
void TraceException(const char* where, const std::exception& e) noexcept {
    try {
        Trace(std::string("QDPlay: ") + where + " ended by an exception: " + e.what());
    } catch (...) {
        OutputDebugStringA("QDPlay: an exception, and no memory to trace it\n");
    }
}

std::wstring SettingsPath() { return ModuleFolder() + L"QDPlay.ini"; }

PlayerSettings LoadSettings(const std::wstring& path) {
    std::string text;
    if (FILE* f = _wfopen(path.c_str(), L"rb")) {
        // Once 65536 bytes are held, reading ends: with full chunks the sixteenth reaches the
        // limit and the seventeenth is read but not appended.
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < 65536) text.append(chunk, n);
        fclose(f);
    }
    PlayerSettings s = ParseSettings(text);
    for (const std::string& name : s.problems) Trace("QDPlay: QDPlay.ini: refused value of " + name);
    return s;
}

const PlayerSettings& Settings() {
    static const PlayerSettings settings = LoadSettings(SettingsPath());
    return settings;
}

const AesDecryptor* ScrambleKey() {
    static const std::unique_ptr<AesDecryptor> key =
        Settings().scrambleKey ? std::make_unique<AesDecryptor>(*Settings().scrambleKey) : nullptr;
    return key.get();
}

TimerService::TimerService() : core_([] { return uint32_t(timeGetTime()); }, [](const char* text) { Trace(text); }) {}

TimerService& TimerService::Instance() {
    // Never freed: a late tick of a killed timer may still be returning through it.
    static TimerService* service = new TimerService;
    return *service;
}

void CALLBACK TimerService::OnTimer(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    TimerService* self = reinterpret_cast<TimerService*>(user);
    // A false result from Tick means the timers are to end. Up to three timers can get here at
    // once; the exchange lets only the first one kill them all, and Finish comes after the kills
    // so that Stop does not return before them.
    if (self->core_.Tick()) return;
    if (InterlockedExchange(&self->killing_, 1) != 0) return;
    for (int i = 0; i < self->timerCount_; ++i) timeKillEvent(self->timers_[i]);
    self->timerCount_ = 0;
    self->core_.Finish();
}

bool TimerService::Start() {
    if (core_.Running()) return true;
    InterlockedExchange(&killing_, 0);
    // The core must be running before the first timer is set, because a tick can arrive at once.
    core_.Start();
    timerCount_ = 0;
    for (int i = 0; i < 3; ++i) {
        // The pause staggers the 3 ms timers, so that their ticks fall between one another instead
        // of together.
        if (i) Sleep(1);
        UINT id = timeSetEvent(3, 0, &TimerService::OnTimer, reinterpret_cast<DWORD_PTR>(this),
                               TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
        // Fewer than three timers are enough; only when not even the first can be set does the
        // start fail, and the core is then finished again.
        if (!id) break;
        timers_[i] = id;
        ++timerCount_;
    }
    if (timerCount_ == 0) {
        core_.Finish();
        return false;
    }
    return true;
}

void TimerService::Stop() {
    if (!core_.Running()) return;
    // This only asks: the timers are killed in OnTimer, on a timer thread, and the wait lasts
    // until that is done.
    core_.RequestStop();
    core_.WaitStopped();
}

Library& Lib() {
    static Library lib;
    return lib;
}

void SetOptionalLibraries(const std::vector<std::wstring>& names) { g_optional = names; }

namespace {

struct DdMonitors {
    std::vector<Monitor>* out;
};

typedef BOOL(WINAPI* DdEnumCallback)(GUID*, LPSTR, LPSTR, LPVOID, HMONITOR);
typedef HRESULT(WINAPI* DdEnumerateEx)(DdEnumCallback, LPVOID, DWORD);
constexpr DWORD kDdEnumAttachedSecondary = 0x00000001;

BOOL WINAPI OnDdDevice(GUID* guid, LPSTR, LPSTR, LPVOID context, HMONITOR monitor) {
    auto* list = static_cast<std::vector<Monitor>*>(context);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // DirectDraw reports the primary display driver with a null GUID, which is skipped here.
    // Returning TRUE keeps the enumeration going.
    if (!guid || !monitor || !GetMonitorInfoW(monitor, &info)) return TRUE;
    for (const Monitor& m : *list)
        if (IsEqualGUID(m.device, *guid)) return TRUE;
    list->push_back({*guid, info.rcMonitor});
    return TRUE;
}

std::vector<Monitor> FindMonitors() {
    std::vector<Monitor> list;
    if (GetSystemMetrics(SM_CMONITORS) >= 2) {
        if (HMODULE dd = LoadLibraryW(L"ddraw.dll")) {
            auto enumerate =
                reinterpret_cast<DdEnumerateEx>(reinterpret_cast<void*>(GetProcAddress(dd, "DirectDrawEnumerateExA")));
            if (enumerate) enumerate(&OnDdDevice, &list, kDdEnumAttachedSecondary);
            FreeLibrary(dd);
        }
    }
    // Reached with a single monitor, and also when ddraw or its enumeration gives nothing, so the
    // list has at least one entry. The zeroed GUID stands for the primary display.
    if (list.empty()) {
        Monitor m = {};
        m.rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        list.push_back(m);
    }
    return list;
}

HMODULE LoadOptional(size_t i) {
    if (i >= g_optional.size()) return nullptr;
    HMODULE m = LoadLibraryW(g_optional[i].c_str());
    // One flag for each library, so that repeated starts trace a missing DLL once.
    static std::atomic<bool> traced[3] = {};
    if (!m && !traced[i].exchange(true)) {
        std::string name(g_optional[i].begin(), g_optional[i].end());
        Trace("QDPlay: " + name + " not loaded; its frames stay undecoded");
    }
    return m;
}

template <typename F>
void Bind(HMODULE module, const char* name, F* slot) {
    *slot = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// One more reference on each module, let go of when the last holder does.
std::shared_ptr<void> PinModules(std::initializer_list<HMODULE> modules) {
    std::unique_ptr<std::vector<HMODULE>> pinned(new std::vector<HMODULE>);
    pinned->reserve(modules.size());  // no throw once a reference is taken
    for (HMODULE m : modules) {
        HMODULE again = nullptr;
        // A module handle is its base address, so it serves as the address to look up; without the
        // unchanged-refcount flag the call adds a reference.
        if (m && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(m), &again))
            pinned->push_back(again);
    }
    // If the shared pointer cannot allocate its control block, it still runs this deleter, so the
    // references are not lost.
    return std::shared_ptr<void>(pinned.release(), [](void* p) {
        const std::unique_ptr<std::vector<HMODULE>> list(static_cast<std::vector<HMODULE>*>(p));
        for (HMODULE m : *list) FreeLibrary(m);
    });
}

void BindDecoders(Library& lib) {
    DecoderEnv& env = lib.decoders;
    // A decoder may end after DeinitPlayLib (an instance held by its capture worker or a step).
    // The hold is published before the entry points, so a decoder that finds them also finds it.
    std::atomic_store(&env.modules, PinModules({lib.watermarkDecoder, lib.avcodec, lib.avutil}));
    env.plain.create = &Hi264DecCreate;  // imported: hi_h264dec_w.dll loads with the library
    env.plain.frame = &Hi264DecFrame;
    env.plain.destroy = &Hi264DecDestroy;
    HMODULE avcodec = lib.avcodec, avutil = lib.avutil;
    // Searches avcodec first, then avutil, and gives null for an unknown name or when neither is
    // loaded. It is built before the lock is taken, which keeps its allocation outside.
    std::function<void*(const char*)> symbol = [avcodec, avutil](const char* name) -> void* {
        for (HMODULE m : {avcodec, avutil}) {
            if (!m) continue;
            if (FARPROC p = GetProcAddress(m, name)) return reinterpret_cast<void*>(p);
        }
        return nullptr;
    };
    {
        // A decoder made meanwhile reads them under the lock.
        std::lock_guard<std::mutex> lock(env.decoderLock);
        Bind(lib.watermarkDecoder, "Hi264DecCreate", &env.watermark.create);
        Bind(lib.watermarkDecoder, "Hi264DecFrame", &env.watermark.frame);
        Bind(lib.watermarkDecoder, "Hi264DecDestroy", &env.watermark.destroy);
        env.ffmpegSymbol.swap(symbol);
    }
    env.log = [](const char* text) { Trace(std::string("QDPlay: ") + text); };
    // These pointers refer to strings in the static settings, which outlive every start and stop.
    env.watermarkKey = Settings().watermarkKey.c_str();
    env.watermarkText = Settings().watermarkText.c_str();
}

}  // namespace

int InitPlayLib() {
    // Comes first, so a failure returns before any module has been loaded.
    if (!TimerService::Instance().Start()) return kFail;
    ScrambleKey();  // the settings are read now, before any frame arrives
    Library& lib = Lib();
    lib.monitors = FindMonitors();
    // A slot already filled is kept, so a second start without a stop adds no module reference
    // that the single FreeLibrary in DeinitPlayLib would leave behind.
    HMODULE* slots[3] = {&lib.watermarkDecoder, &lib.avutil, &lib.avcodec};
    for (size_t i = 0; i < 3; ++i)
        if (!*slots[i]) *slots[i] = LoadOptional(i);
    BindDecoders(lib);
    return kOk;
}

int DeinitPlayLib() {
    TimerService::Instance().Stop();
    ddpresent::Display::ForgetAll();  // renderers still alive keep theirs
    Library& lib = Lib();
    std::function<void*(const char*)> symbol;  // let go after the lock
    {
        // An instance made meanwhile finds both whole or cleared.
        std::lock_guard<std::mutex> lock(lib.decoders.decoderLock);
        lib.decoders.watermark = HiKit{};
        lib.decoders.ffmpegSymbol.swap(symbol);
    }
    // Drops only the environment's own share of the pin; the extra module references go with the
    // last holder.
    std::atomic_store(&lib.decoders.modules, std::shared_ptr<void>());
    // Clearing each slot lets the next InitPlayLib load the library again.
    for (HMODULE* m : {&lib.watermarkDecoder, &lib.avutil, &lib.avcodec}) {
        if (*m) FreeLibrary(*m);
        *m = nullptr;
    }
    return kOk;
}

}  // namespace qdplay
