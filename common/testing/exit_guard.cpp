// Every Windows test program ends with a code that says how its tests went, whatever happens
// at its exit. Under Wine a thread that crashes while the program exits (an object a failed
// test left alive, its thread running into a library being unloaded) may leave the exit code
// 0, and the run would pass. So a failed run ends the process with 1 right after the summary,
// and after a passed run a fault or an unhandled exception ends it with the exception's code.
// A crash during the tests is ended the same way, with its stack: Wine's debugger, which would
// print it, may leave the exit code 0.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h.
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>

namespace {

// The module holding an address, read from a snapshot: the loader's lock may be held by the
// thread that is ending the process.
void ModuleOf(const void* address, wchar_t* name, size_t size, uintptr_t* offset) {
    name[0] = 0;
    *offset = reinterpret_cast<uintptr_t>(address);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, GetCurrentProcessId());
    if (snap == INVALID_HANDLE_VALUE) return;
    MODULEENTRY32W me{};
    me.dwSize = sizeof me;
    for (BOOL ok = Module32FirstW(snap, &me); ok; ok = Module32NextW(snap, &me)) {
        const auto base = reinterpret_cast<uintptr_t>(me.modBaseAddr);
        const auto at = reinterpret_cast<uintptr_t>(address);
        if (at >= base && at - base < me.modBaseSize) {
            lstrcpynW(name, me.szModule, static_cast<int>(size));
            *offset = at - base;
            break;
        }
    }
    CloseHandle(snap);
}

// The frames of a crashed thread's stack from its context, as module+offset (64-bit code only:
// 32-bit frames have no unwind tables to walk by).
void PrintFrames(const CONTEXT* at) {
#ifdef _WIN64
    CONTEXT c = *at;
    for (int i = 0; i < 32 && c.Rip; ++i) {
        wchar_t module[MAX_PATH];
        uintptr_t offset = 0;
        ModuleOf(reinterpret_cast<void*>(c.Rip), module, MAX_PATH, &offset);
        std::fprintf(stderr, "  %2d %ls+0x%llx\n", i, module[0] ? module : L"?",
                     static_cast<unsigned long long>(offset));
        DWORD64 base = 0;
        if (PRUNTIME_FUNCTION f = RtlLookupFunctionEntry(c.Rip, &base, nullptr)) {
            void* data = nullptr;
            DWORD64 frame = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, c.Rip, f, &c, &data, &frame, nullptr);
        } else {
            if (IsBadReadPtr(reinterpret_cast<void*>(c.Rsp), 8)) break;
            c.Rip = *reinterpret_cast<DWORD64*>(c.Rsp);
            c.Rsp += 8;
        }
    }
#else
    (void)at;
#endif
}

[[noreturn]] void EndAfterCrash(const EXCEPTION_RECORD* rec, const char* when = "after the tests ended",
                                const CONTEXT* context = nullptr) {
    const DWORD code = rec->ExceptionCode;
    wchar_t module[MAX_PATH];
    uintptr_t offset = 0;
    ModuleOf(rec->ExceptionAddress, module, MAX_PATH, &offset);
    std::fprintf(stderr, "\nexit guard: exception 0x%08lx at %p (%ls+0x%lx) on thread %lu %s: the program FAILED\n",
                 code, rec->ExceptionAddress, module[0] ? module : L"no module", static_cast<unsigned long>(offset),
                 GetCurrentThreadId(), when);
    if (context) PrintFrames(context);
    std::fflush(stderr);
    // Wine hands only the low byte on as the exit status.
    TerminateProcess(GetCurrentProcess(), (code & 0xff) ? code : 1);
    for (;;) Sleep(INFINITE);
}

// A fault of the program's own code ends it at once, on its first sight: a thread that faults
// while the main thread ends the process would otherwise be ended with it, unreported.
LONG CALLBACK FaultAfterTheTests(EXCEPTION_POINTERS* e) {
    switch (e->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_IN_PAGE_ERROR:
        EndAfterCrash(e->ExceptionRecord);
    default:
        return EXCEPTION_CONTINUE_SEARCH;
    }
}

LPTOP_LEVEL_EXCEPTION_FILTER g_previous = nullptr;  // the one before ours (the C runtime's)
std::atomic<bool> g_crashed{false};

// An exception nothing handled while the tests run ends the program with its code; one of
// another thread at the same time waits for that end.
LONG WINAPI UnhandledDuringTheTests(EXCEPTION_POINTERS* e) {
    if (g_previous) {
        const LONG r = g_previous(e);
        if (r != EXCEPTION_CONTINUE_SEARCH) return r;
    }
    if (g_crashed.exchange(true))
        for (;;) Sleep(INFINITE);
    EndAfterCrash(e->ExceptionRecord, "during the tests", e->ContextRecord);
}

// Any other exception nothing handled.
LONG WINAPI UnhandledAfterTheTests(EXCEPTION_POINTERS* e) {
    if (g_previous && g_previous(e) == EXCEPTION_CONTINUE_EXECUTION) return EXCEPTION_CONTINUE_EXECUTION;
    EndAfterCrash(e->ExceptionRecord);
}

// Wraps the default result printer: gtest calls the listeners' OnTestProgramEnd in reverse
// order, and only this one is sure to come after the summary.
class EndOnFailure : public ::testing::TestEventListener {
public:
    explicit EndOnFailure(TestEventListener* printer) : printer_(printer) {}

    void OnTestProgramStart(const ::testing::UnitTest& u) override { printer_->OnTestProgramStart(u); }
    void OnTestIterationStart(const ::testing::UnitTest& u, int i) override { printer_->OnTestIterationStart(u, i); }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsSetUpStart(u); }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsSetUpEnd(u); }
    void OnTestSuiteStart(const ::testing::TestSuite& s) override { printer_->OnTestSuiteStart(s); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    void OnTestCaseStart(const ::testing::TestCase& c) override { printer_->OnTestCaseStart(c); }
    void OnTestCaseEnd(const ::testing::TestCase& c) override { printer_->OnTestCaseEnd(c); }
#endif
    void OnTestStart(const ::testing::TestInfo& t) override { printer_->OnTestStart(t); }
    void OnTestDisabled(const ::testing::TestInfo& t) override { printer_->OnTestDisabled(t); }
    void OnTestPartResult(const ::testing::TestPartResult& r) override { printer_->OnTestPartResult(r); }
    void OnTestEnd(const ::testing::TestInfo& t) override { printer_->OnTestEnd(t); }
    void OnTestSuiteEnd(const ::testing::TestSuite& s) override { printer_->OnTestSuiteEnd(s); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsTearDownStart(u); }
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsTearDownEnd(u); }
    void OnTestIterationEnd(const ::testing::UnitTest& u, int i) override { printer_->OnTestIterationEnd(u, i); }
    void OnTestProgramEnd(const ::testing::UnitTest& u) override {
        printer_->OnTestProgramEnd(u);
        if (u.Passed()) {
            AddVectoredExceptionHandler(1, FaultAfterTheTests);
            SetUnhandledExceptionFilter(UnhandledAfterTheTests);
            return;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 1);
    }

private:
    TestEventListener* printer_;  // never freed: the process ends with it
};

// Before InitGoogleTest: gtest_main's main() keeps the listeners.
const bool g_installed = [] {
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    if (auto* printer = listeners.Release(listeners.default_result_printer())) listeners.Append(new EndOnFailure(printer));
    g_previous = SetUnhandledExceptionFilter(UnhandledDuringTheTests);
    return true;
}();

}  // namespace
