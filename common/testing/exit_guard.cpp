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

// Wine hands only the low byte on as the exit status.
DWORD ExitCodeOf(DWORD code) { return (code & 0xff) ? code : 1; }

[[noreturn]] void EndProcess(DWORD exitCode) {
    TerminateProcess(GetCurrentProcess(), exitCode);
    for (;;) Sleep(INFINITE);
}

// Per thread, the exit code of the crash the thread is handling (0: none). A fault while
// handling it (in a damaged heap, on a stack nearly used up) comes back into the handlers on
// the same thread.
const DWORD g_handling = TlsAlloc();
std::atomic<bool> g_refaultWritten{false};

char* PutHex(char* p, DWORD v) {
    *p++ = '0';
    *p++ = 'x';
    for (int shift = 28; shift >= 0; shift -= 4) *p++ = "0123456789abcdef"[(v >> shift) & 0xf];
    return p;
}

char* PutText(char* p, const char* text) {
    while (*text) *p++ = *text++;
    return p;
}

char* PutDecimal(char* p, DWORD v) {
    char digits[10];
    int n = 0;
    do digits[n++] = char('0' + v % 10); while (v /= 10);
    while (n) *p++ = digits[--n];
    return p;
}

// Marks this thread as handling the crash `rec`. If it already handles one, the handling itself
// faulted: one line goes straight to the error handle, with nothing of the heap, the C runtime
// or much stack, and the program ends at once with the first crash's code.
void EnterCrash(const EXCEPTION_RECORD* rec, const char* when) {
    const auto first = static_cast<DWORD>(reinterpret_cast<uintptr_t>(TlsGetValue(g_handling)));
    if (!first) {
        TlsSetValue(g_handling, reinterpret_cast<void*>(uintptr_t{ExitCodeOf(rec->ExceptionCode)}));
        return;
    }
    if (!g_refaultWritten.exchange(true)) {  // a fault while writing it ends at once
        char line[200];
        char* p = PutText(line, "\nexit guard: exception ");
        p = PutHex(p, first);
        p = PutText(p, " on thread ");
        p = PutDecimal(p, GetCurrentThreadId());
        p = PutText(p, " ");
        p = PutText(p, when);
        p = PutText(p, ", and exception ");
        p = PutHex(p, rec->ExceptionCode);
        p = PutText(p, " while handling it: the program FAILED\n");
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, DWORD(p - line), &written, nullptr);
    }
    EndProcess(first);
}

// The crash was handled after all (by the C runtime's filter).
void LeaveCrash() { TlsSetValue(g_handling, nullptr); }

// The line comes before the module lookup and the frames: they use the heap and the stack, and
// a fault in them ends the program with only this line written.
[[noreturn]] void EndAfterCrash(const EXCEPTION_RECORD* rec, const char* when = "after the tests ended",
                                const CONTEXT* context = nullptr) {
    const DWORD code = rec->ExceptionCode;
    std::fprintf(stderr, "\nexit guard: exception 0x%08lx at %p on thread %lu %s: the program FAILED\n", code,
                 rec->ExceptionAddress, GetCurrentThreadId(), when);
    std::fflush(stderr);
    wchar_t module[MAX_PATH];
    uintptr_t offset = 0;
    ModuleOf(rec->ExceptionAddress, module, MAX_PATH, &offset);
    std::fprintf(stderr, "  in %ls+0x%lx\n", module[0] ? module : L"no module", static_cast<unsigned long>(offset));
    if (context) PrintFrames(context);
    std::fflush(stderr);
    EndProcess(ExitCodeOf(code));
}

// An exception raised by a fault of the code itself, not by a throw or a debugger.
bool IsFault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_IN_PAGE_ERROR: return true;
    default: return false;
    }
}

// A fault of the program's own code ends it at once, on its first sight: a thread that faults
// while the main thread ends the process would otherwise be ended with it, unreported.
LONG CALLBACK FaultAfterTheTests(EXCEPTION_POINTERS* e) {
    if (!IsFault(e->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    EnterCrash(e->ExceptionRecord, "after the tests ended");
    EndAfterCrash(e->ExceptionRecord);
}

// A fault on a thread that is handling a crash already. In 32-bit code the filters run inside
// the thread's outermost exception handler, so a fault there is a nested exception that never
// reaches a filter again: Wine ends the process with its own code and nothing written.
LONG CALLBACK FaultWhileHandlingACrash(EXCEPTION_POINTERS* e) {
    if (TlsGetValue(g_handling) && IsFault(e->ExceptionRecord->ExceptionCode))
        EnterCrash(e->ExceptionRecord, "during the tests");
    return EXCEPTION_CONTINUE_SEARCH;
}

LPTOP_LEVEL_EXCEPTION_FILTER g_previous = nullptr;  // the one before ours (the C runtime's)
std::atomic<bool> g_crashed{false};

// An exception nothing handled while the tests run ends the program with its code; one of
// another thread at the same time waits for that end.
LONG WINAPI UnhandledDuringTheTests(EXCEPTION_POINTERS* e) {
    EnterCrash(e->ExceptionRecord, "during the tests");
    if (g_previous) {
        const LONG r = g_previous(e);
        if (r != EXCEPTION_CONTINUE_SEARCH) {
            LeaveCrash();
            return r;
        }
    }
    if (g_crashed.exchange(true))
        for (;;) Sleep(INFINITE);
    EndAfterCrash(e->ExceptionRecord, "during the tests", e->ContextRecord);
}

// Any other exception nothing handled.
LONG WINAPI UnhandledAfterTheTests(EXCEPTION_POINTERS* e) {
    EnterCrash(e->ExceptionRecord, "after the tests ended");
    if (g_previous && g_previous(e) == EXCEPTION_CONTINUE_EXECUTION) {
        LeaveCrash();
        return EXCEPTION_CONTINUE_EXECUTION;
    }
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
#ifndef _WIN64
    AddVectoredExceptionHandler(1, FaultWhileHandlingACrash);
#endif
    return true;
}();

}  // namespace
