// A watchdog for every test program: a test still running after its limit (20 s, the
// program's VISTREL_TEST_WATCHDOG_DEFAULT, or VISTREL_TEST_WATCHDOG seconds, the last
// winning; times VISTREL_TEST_TIME_SCALE) fails the program at once with its name and the stack
// of each of its threads, instead of hanging until CTest's time-out ends it silently.
// VISTREL_TEST_PROGRAM_BUDGET seconds (not scaled: CTest's time-out is not) bound the whole
// program from its start as well, so that a late test's hang is reported before CTest ends the
// program, however long that test's own limit.
// Installed before main() runs; the watchdog thread sleeps on a condition between tests.
// In heap-checked runs (VISTREL_HEAPCHECK) it also has the whole heap checked after each
// test and every 100 ms (common/include/vistrel/heap_sweep.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

#include "vistrel/heap_sweep.h"
#include "vistrel/time_scale.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h.
#include <dbghelp.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));
#endif

namespace {

#ifdef _WIN32
// Each thread is stopped only while its registers are read: a stopped thread may hold
// the heap's or the console's lock, which the walk and the printing need. A hung
// thread's stack stays as it was meanwhile.
void PrintStacks() {
    HANDLE process = GetCurrentProcess();
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    SymInitialize(process, nullptr, TRUE);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 te{};
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
        if (te.th32OwnerProcessID != GetCurrentProcessId() || te.th32ThreadID == GetCurrentThreadId()) continue;
        HANDLE t = OpenThread(THREAD_ALL_ACCESS, FALSE, te.th32ThreadID);
        if (!t) continue;
        CONTEXT ctx{};
        ctx.ContextFlags = CONTEXT_FULL;
        SuspendThread(t);
        const BOOL have = GetThreadContext(t, &ctx);
        ResumeThread(t);
        if (have) {
            std::fprintf(stderr, "thread %lu:\n", te.th32ThreadID);
            STACKFRAME64 frame{};
#ifdef _M_X64
            const DWORD machine = IMAGE_FILE_MACHINE_AMD64;
            frame.AddrPC.Offset = ctx.Rip;
            frame.AddrFrame.Offset = ctx.Rbp;
            frame.AddrStack.Offset = ctx.Rsp;
#else
            const DWORD machine = IMAGE_FILE_MACHINE_I386;
            frame.AddrPC.Offset = ctx.Eip;
            frame.AddrFrame.Offset = ctx.Ebp;
            frame.AddrStack.Offset = ctx.Esp;
#endif
            frame.AddrPC.Mode = frame.AddrFrame.Mode = frame.AddrStack.Mode = AddrModeFlat;
            for (int depth = 0; depth < 48; ++depth) {
                if (!StackWalk64(machine, process, t, &frame, &ctx, nullptr, SymFunctionTableAccess64,
                                 SymGetModuleBase64, nullptr) ||
                    !frame.AddrPC.Offset)
                    break;
                char buf[sizeof(SYMBOL_INFO) + 256] = {};
                auto* sym = reinterpret_cast<SYMBOL_INFO*>(buf);
                sym->SizeOfStruct = sizeof(SYMBOL_INFO);
                sym->MaxNameLen = 255;
                DWORD64 off = 0;
                IMAGEHLP_LINE64 line{};
                line.SizeOfStruct = sizeof line;
                DWORD col = 0;
                const bool named = SymFromAddr(process, frame.AddrPC.Offset, &off, sym);
                const bool lined = SymGetLineFromAddr64(process, frame.AddrPC.Offset, &col, &line);
                // Unnamed frames: the module, for addr2line.
                wchar_t module[MAX_PATH] = L"";
                HMODULE m = nullptr;
                if (!named && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                 reinterpret_cast<LPCWSTR>(frame.AddrPC.Offset), &m))
                    GetModuleFileNameW(m, module, MAX_PATH);
                std::fprintf(stderr, "  #%d 0x%llx %s %s:%lu %ls\n", depth, (unsigned long long)frame.AddrPC.Offset,
                             named ? sym->Name : "?", lined ? line.FileName : "", lined ? line.LineNumber : 0ul,
                             module);
            }
        }
        CloseHandle(t);
    }
    CloseHandle(snap);
}

// Programs the test started (whole-program tests) end with it.
[[noreturn]] void EndProgram() {
    std::fflush(stderr);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
        if (pe.th32ParentProcessID != GetCurrentProcessId()) continue;
        if (HANDLE child = OpenProcess(PROCESS_TERMINATE, FALSE, pe.th32ProcessID)) {
            TerminateProcess(child, 3);
            CloseHandle(child);
        }
    }
    CloseHandle(snap);
    TerminateProcess(GetCurrentProcess(), 3);
    std::abort();
}
#else
void OnStackSignal(int) {
    if (__sanitizer_print_stack_trace) {
        __sanitizer_print_stack_trace();
    } else {
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
    }
}

void PrintStacks() {
    signal(SIGUSR2, OnStackSignal);
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return;
    const long self = syscall(SYS_gettid);
    while (dirent* e = readdir(dir)) {
        const long tid = std::atol(e->d_name);
        if (tid <= 0 || tid == self) continue;
        std::fprintf(stderr, "thread %ld:\n", tid);
        syscall(SYS_tgkill, getpid(), tid, SIGUSR2);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its report comes first
    }
    closedir(dir);
}

[[noreturn]] void EndProgram() {
    std::fflush(stderr);
    _exit(3);
}
#endif

// Its state outlives the listener, which the framework may delete at exit while the
// watchdog thread still waits on it.
struct WatchState {
    using Clock = std::chrono::steady_clock;
    // budget: seconds for the whole program from now; 0: none.
    WatchState(int seconds, int budget)
        : limit(seconds), budget(budget), deadline(Clock::now() + std::chrono::seconds(budget)) {}
    // Ends and joins the thread; called when the tests end and again at exit (a program that
    // only lists its tests never reports its end to listeners).
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mu);
            quit = true;
            cv.notify_all();
        }
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    }
    // Waits for done until `until`, or until the program's deadline when that comes first;
    // false when it did not come. Without a budget `until` alone counts (none: no end).
    template <class Done>
    bool WaitFor(std::unique_lock<std::mutex>& lock, const Clock::time_point* until, Done done) {
        if (budget <= 0 && !until) {
            cv.wait(lock, done);
            return true;
        }
        Clock::time_point end = until ? *until : deadline;
        if (budget > 0 && deadline < end) end = deadline;
        return cv.wait_until(lock, end, done);
    }
    void Watch() {
        std::unique_lock<std::mutex> lock(mu);
        for (;;) {
            if (!WaitFor(lock, nullptr, [this] { return running || quit; })) {
                Expire(name.empty() ? "the program before its first test" : "the program after " + name);
            }
            if (quit) return;
            const unsigned long started = serial;
            const Clock::time_point limitAt = Clock::now() + std::chrono::seconds(limit);
            const bool ended = WaitFor(lock, &limitAt, [&] { return !running || serial != started || quit; });
            if (ended) continue;
            if (budget > 0 && deadline < limitAt) Expire(name);  // the program's time ran out first
            std::fprintf(stderr, "\nwatchdog: %s still running after %d s; the stacks of its threads:\n",
                         name.c_str(), limit);
            Report(name);
        }
    }
    // The program's budget is spent while what is named runs.
    [[noreturn]] void Expire(const std::string& what) {
        std::fprintf(stderr,
                     "\nwatchdog: %s still running when the program's %d s were spent; the stacks of its "
                     "threads:\n",
                     what.c_str(), budget);
        Report(what);
    }
    [[noreturn]] void Report(const std::string& what) {
#ifdef _WIN32
        vistrel::StopHeapSweeps();
#endif
        PrintStacks();
        std::fprintf(stderr, "watchdog: %s FAILED (did not end)\n", what.c_str());
        EndProgram();
    }

    const int limit;
    const int budget;
    const Clock::time_point deadline;
    std::mutex mu;
    std::condition_variable cv;
    std::string name;
    unsigned long serial = 0;
    bool running = false;
    bool quit = false;   // the test program ends: the thread returns
    std::thread thread;  // joined at the program's end, so no thread waits on a lock while the process exits
};

class Watchdog : public ::testing::EmptyTestEventListener {
public:
    explicit Watchdog(WatchState* state) : state_(state) {
        state->thread = std::thread([state] { state->Watch(); });
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        state_->Stop();
#ifdef _WIN32
        if (vistrel::HeapChecked()) vistrel::SweepHeaps("end of the tests");
#endif
    }
    void OnTestStart(const ::testing::TestInfo& info) override {
        std::lock_guard<std::mutex> lock(state_->mu);
        state_->name = std::string(info.test_suite_name()) + "." + info.name();
        ++state_->serial;
        state_->running = true;
        state_->cv.notify_all();
    }
    void OnTestEnd([[maybe_unused]] const ::testing::TestInfo& info) override {
#ifdef _WIN32
        if (vistrel::HeapChecked()) vistrel::SweepHeaps(info.name());
#endif
        std::lock_guard<std::mutex> lock(state_->mu);
        state_->running = false;
        state_->cv.notify_all();
    }

private:
    WatchState* state_;
};

WatchState* g_state = nullptr;  // never freed (see WatchState)

// Listeners may be added before InitGoogleTest: gtest_main's main() keeps them.
const bool g_installed = [] {
    int seconds = 20;
    for (const char* name : {"VISTREL_TEST_WATCHDOG_DEFAULT", "VISTREL_TEST_WATCHDOG"}) {
        const char* env = std::getenv(name);
        if (env && std::atoi(env) > 0) seconds = std::atoi(env);
    }
    const char* budget = std::getenv("VISTREL_TEST_PROGRAM_BUDGET");
    g_state = new WatchState(seconds * vistrel::testing::TimeScale(), budget ? std::max(0, std::atoi(budget)) : 0);
#ifdef _WIN32
    vistrel::StartHeapSweeps();
#endif
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(g_state));
    std::atexit([] { g_state->Stop(); });
    return true;
}();

}  // namespace
