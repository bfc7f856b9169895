// A test program whose test passes, fails or crashes (EXIT_CRASH_TEST=pass|fail|crash|refault) and whose exit may
// crash (EXIT_CRASH_AT_EXIT=thread|main|none): "thread" is a thread left running by the test
// that crashes while the main thread ends the process, "main" a crash in an exit handler.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HANDLE g_go = nullptr;
HANDLE g_crashing = nullptr;
int* volatile g_gone = nullptr;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

LONG CALLBACK Crashing(EXCEPTION_POINTERS*) {
    SetEvent(g_crashing);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Stands for an object a test left alive: its thread uses what the program's exit takes away.
DWORD WINAPI LeftRunning(void*) {
    WaitForSingleObject(g_go, INFINITE);
    *g_gone = 1;
    return 0;
}

DWORD WINAPI FaultsAtOnce(void*) {
    *g_gone = 2;
    return 0;
}

// Stands for a crash in a damaged heap: the error stream's buffer is gone, so the report of the
// crash faults as well.
DWORD WINAPI FaultsAndTheReportFaults(void*) {
    static char* buffer = static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    setvbuf(stderr, buffer, _IOFBF, 4096);
    DWORD old = 0;
    VirtualProtect(buffer, 4096, PAGE_NOACCESS, &old);
    *g_gone = 3;
    return 0;
}

TEST(ExitCrash, Runs) {
    // EXIT_CRASH_TEST=crash: a fault inside the test, on the main thread and on a thread of its own.
    if (Env("EXIT_CRASH_TEST") == "crash") {
        CloseHandle(CreateThread(nullptr, 0, FaultsAtOnce, nullptr, 0, nullptr));
        *g_gone = 1;
    }
    // EXIT_CRASH_TEST=refault: a thread crashes and faults again reporting it; the test waits for it.
    if (Env("EXIT_CRASH_TEST") == "refault") {
        HANDLE t = CreateThread(nullptr, 0, FaultsAndTheReportFaults, nullptr, 0, nullptr);
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    const std::string crash = Env("EXIT_CRASH_AT_EXIT");
    if (crash == "thread") {
        g_go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_crashing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        AddVectoredExceptionHandler(1, Crashing);
        CloseHandle(CreateThread(nullptr, 0, LeftRunning, nullptr, 0, nullptr));
        // The main thread goes on ending the process once the thread is crashing.
        std::atexit([] {
            SetEvent(g_go);
            WaitForSingleObject(g_crashing, INFINITE);
        });
    } else if (crash == "main") {
        std::atexit([] { *g_gone = 1; });
    }
    EXPECT_NE(Env("EXIT_CRASH_TEST"), "fail");
}

}  // namespace
