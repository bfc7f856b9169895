// Heap-checked runs (wine-run with VISTREL_HEAPCHECK set): Wine checks the block of each heap
// call and fills freed blocks, but a write into a freed block shows only when the whole heap
// is checked. SweepHeaps checks every heap of the process (Wine reports damage as err:heap,
// and so does the sweep, through the debug string); StartHeapSweeps does that every 100 ms on
// a thread of its own, in heap-checked runs only. Neither allocates.
//
// Wine 8 (ntdll's heap_delay_free) marks a freed block dead and fills it before it takes the
// heap's lock, so a check of the whole heap that meets a block another thread is freeing right
// then reports "free block overwritten" of a sound heap. A failed check is therefore repeated
// with the heap locked all along: the freeing thread finishes its fill and then waits for the
// lock, while a block written to after its free stays so, as no block leaves the dead ones
// while the lock is held. Only when a repeat passes does the sweep tell wine-run that its
// failed checks (one err:heap line each, of this thread and heap) were such a free.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <cstdio>

namespace vistrel {

inline bool HeapChecked() {
    char v[8];
    const DWORD n = GetEnvironmentVariableA("VISTREL_HEAPCHECK", v, sizeof v);
    return n > 0 && n < sizeof v && !(n == 1 && v[0] == '0');
}

namespace heap_sweep_detail {

// damaged false: the failed checks met a block being freed (the lines wine-run forgives).
inline void Report(HANDLE heap, bool damaged, unsigned failed, const char* when) {
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const char* name = exe;
    for (const char* c = exe; *c; ++c)
        if (*c == '\\' || *c == '/') name = c + 1;
    char line[400];
    if (damaged)
        std::snprintf(line, sizeof line, "heapcheck: heap %p of %s (process %lu) damaged: %u failed check(s) (%s)\n",
                      heap, name, GetCurrentProcessId(), failed, when);
    else
        std::snprintf(line, sizeof line,
                      "heapcheck: free in progress: heap %p of %s (process %lu): %u failed check(s) passed locked (%s)\n",
                      heap, name, GetCurrentProcessId(), failed, when);
    OutputDebugStringA(line);
}

}  // namespace heap_sweep_detail

// Repeats of a failed check, with the heap locked, before it counts as damaged.
constexpr unsigned kHeapRechecks = 20;

// True when every heap passed. frees_met, if given, gains the heaps whose check met a block
// being freed.
inline bool SweepHeaps(const char* when, unsigned* frees_met = nullptr) {
    HANDLE heaps[128];
    DWORD n = GetProcessHeaps(128, heaps);
    if (n > 128) n = 128;
    bool sound = true;
    for (DWORD i = 0; i < n; ++i) {
        if (HeapValidate(heaps[i], 0, nullptr)) continue;
        unsigned failed = 1;
        bool passed = false;
        HeapLock(heaps[i]);
        for (unsigned r = 0; r < kHeapRechecks && !passed; ++r) {
            Sleep(r < 5 ? 1 : 10);
            passed = HeapValidate(heaps[i], 0, nullptr);
            if (!passed) ++failed;
        }
        HeapUnlock(heaps[i]);
        // A pass: this thread's last reports of the heap were a free in progress.
        if (!passed) sound = false;
        if (passed && frees_met) ++*frees_met;
        heap_sweep_detail::Report(heaps[i], !passed, failed, when);
    }
    return sound;
}

// Ends at the first damage: the run has failed, and each further sweep would hold the heap
// locked through its repeats.
inline DWORD WINAPI HeapSweepLoop(void*) {
    do Sleep(100);
    while (SweepHeaps("periodic sweep"));
    return 0;
}

inline void StartHeapSweeps() {
    if (!HeapChecked()) return;
    static LONG started = 0;
    if (InterlockedExchange(&started, 1)) return;
    if (HANDLE t = CreateThread(nullptr, 0, HeapSweepLoop, nullptr, 0, nullptr)) CloseHandle(t);
}

}  // namespace vistrel
#endif
