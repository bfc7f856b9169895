// A program with a write into a freed block, for checking that heap-checked runs
// (wine-run with VISTREL_HEAPCHECK) fail on it. It sweeps its heaps as the test programs do:
//   heap_fault process|crt   the fault in a block of the process heap or of the C runtime's
//   heap_fault tail           a write past the end of a block of the process heap that stays in use
//   heap_fault child MODE     the fault in a program this one starts; this one stays sound
//   heap_fault none           no fault
//   heap_fault many-heaps     no fault, in one of 300 heaps made for it (no periodic sweeps)
//   heap_fault race           no fault: threads allocate and free while this one sweeps, until
//                             a sweep met a block being freed (exit code 3 if none did)
//   heap_fault race-fault     the same, with a fault in the process heap meanwhile
//   heap_fault echo           writes the environment's HEAP_FAULT_LINES to stderr (for the
//                             check's reading of the reports)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vistrel/heap_sweep.h"

namespace {

void WriteAfterFree(bool crt) {
    char* p = crt ? static_cast<char*>(std::malloc(256)) : static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 256));
    if (crt)
        std::free(p);
    else
        HeapFree(GetProcessHeap(), 0, p);
    volatile char* q = p;
    for (int i = 64; i < 128; ++i) q[i] = 0x5a;
    // Later heap calls find the damage.
    for (int i = 0; i < 8; ++i) {
        void* b = crt ? std::malloc(32) : HeapAlloc(GetProcessHeap(), 0, 32);
        if (crt)
            std::free(b);
        else
            HeapFree(GetProcessHeap(), 0, b);
    }
}

// Bytes written just past the end of a block that is kept.
void WritePastTheEnd() {
    volatile char* p = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 100));
    for (int i = 100; i < 104; ++i) p[i] = 0x5a;
}

volatile LONG stop_churn = 0;

// Allocates, writes and frees blocks of the process heap and of the C runtime's, no fault.
// slow: a pause after each free, so that the delayed frees (1024 a heap) keep a freed
// block for seconds.
DWORD WINAPI Churn(void* arg) {
    const ULONG_PTR n = reinterpret_cast<ULONG_PTR>(arg);
    const bool crt = n & 1, slow = n & 2;
    unsigned seed = static_cast<unsigned>(n) * 7919u;
    void* kept[64] = {};
    while (!stop_churn) {
        seed = seed * 1103515245u + 12345u;
        const unsigned i = (seed >> 8) % 64;
        const size_t size = 8 + (seed >> 16) % 2000;
        if (kept[i]) {
            if (crt)
                std::free(kept[i]);
            else
                HeapFree(GetProcessHeap(), 0, kept[i]);
            kept[i] = nullptr;
            if (slow) Sleep(5);
        } else {
            kept[i] = crt ? std::malloc(size) : HeapAlloc(GetProcessHeap(), 0, size);
            if (kept[i]) std::memset(kept[i], 0x11, size);
        }
    }
    for (void* p : kept)
        if (crt)
            std::free(p);
        else
            HeapFree(GetProcessHeap(), 0, p);
    return 0;
}

// With the fault, the frees of the process heap are slow, so that the freed block it is in
// stays among the delayed frees until the sweeps that follow.
int Race(bool fault) {
    HANDLE threads[4];
    for (ULONG_PTR t = 0; t < 4; ++t) {
        const ULONG_PTR crt = t & 1, slow = fault && !crt;
        threads[t] = CreateThread(nullptr, 0, Churn, reinterpret_cast<void*>(crt | slow << 1 | t << 2), 0, nullptr);
    }
    unsigned met = 0;
    for (int i = 0; i < 20000 && !met; ++i) vistrel::SweepHeaps("race", &met);
    if (fault) WriteAfterFree(false);
    for (int i = 0; i < 3; ++i) vistrel::SweepHeaps("race");
    stop_churn = 1;
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (HANDLE t : threads) CloseHandle(t);
    return met ? 0 : 3;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    // Wine 8 frees a destroyed heap's delayed blocks without its lock: a sweep meanwhile
    // would report it (tests/heapcheck/README.md).
    if (mode != L"many-heaps") vistrel::StartHeapSweeps();
    if (mode == L"none") {
        Sleep(500);
        return 0;
    }
    if (mode == L"process" || mode == L"crt") {
        WriteAfterFree(mode == L"crt");
        Sleep(500);  // a sweep or two
        return 0;
    }
    if (mode == L"tail") {
        WritePastTheEnd();
        Sleep(500);  // a sweep or two
        return 0;
    }
    if (mode == L"many-heaps") {  // more heaps than the sweeps' first list holds
        bool sound = true;
        for (int round = 0; round < 3; ++round) {
            HANDLE heaps[300];
            for (HANDLE& h : heaps) {
                h = HeapCreate(0, 0, 0);
                HeapFree(h, 0, HeapAlloc(h, 0, 64));
            }
            sound = vistrel::SweepHeaps("many heaps") && sound;
            for (HANDLE h : heaps) HeapDestroy(h);
        }
        return sound ? 0 : 4;
    }
    if (mode == L"race" || mode == L"race-fault") return Race(mode == L"race-fault");
    if (mode == L"echo") {
        _setmode(_fileno(stderr), _O_BINARY);  // the lines as Wine writes its own
        if (const char* lines = std::getenv("HEAP_FAULT_LINES")) std::fputs(lines, stderr);
        return 0;
    }
    if (mode == L"child" && argc > 2) {
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring cmd = L"\"" + std::wstring(exe) + L"\" " + argv[2];
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(exe, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 2;
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return 0;  // the child's exit code is not passed on: only the check's report tells
    }
    return 1;
}
