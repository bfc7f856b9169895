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

// Names the freed blocks written to (all Wine's fill, 0xfeeefeee, but a few words), with
// the words written and where: what was written, at which offset, tells whose write it is.
inline void DescribeDamage(HANDLE heap) {
    const DWORD fill = 0xfeeefeee;
    PROCESS_HEAP_ENTRY e{};
    int named = 0;
    while (named < 4 && HeapWalk(heap, &e)) {
        if (!(e.wFlags & PROCESS_HEAP_ENTRY_BUSY) || e.cbData < 16) continue;
        const DWORD* w = static_cast<const DWORD*>(e.lpData);
        const size_t n = e.cbData / 4;
        size_t other = 0;
        for (size_t i = 0; i < n; ++i) other += w[i] != fill;
        if (other == 0 || other * 4 > n) continue;  // sound, or no freed block
        if (HeapValidate(heap, 0, e.lpData)) continue;  // a block in use that holds such words
        ++named;
        char line[400];
        int len = std::snprintf(line, sizeof line, "heapcheck: freed block %p (%lu bytes) written at", e.lpData,
                                static_cast<unsigned long>(e.cbData));
        int shown = 0;
        for (size_t i = 0; i < n && shown < 12 && len < 340; ++i) {
            if (w[i] == fill) continue;
            len += std::snprintf(line + len, sizeof line - len, " +%zu:%08lx", i * 4, static_cast<unsigned long>(w[i]));
            ++shown;
        }
        std::snprintf(line + len, sizeof line - len, "\n");
        OutputDebugStringA(line);
    }
}

}  // namespace heap_sweep_detail

// Repeats of a failed check, with the heap locked, before it counts as damaged.
constexpr unsigned kHeapRechecks = 20;

// True when every heap passed. frees_met, if given, gains the heaps whose check met a block
// being freed.
// The heaps' handles: the list is filled only when it has room for all of them, and a larger
// one comes from VirtualAlloc (free it with VirtualFree when it is not `room`).
inline HANDLE* ProcessHeapList(HANDLE* room, DWORD capacity, DWORD* count) {
    HANDLE* list = room;
    for (;;) {
        const DWORD n = GetProcessHeaps(capacity, list);
        if (n <= capacity) {
            *count = n;
            return list;
        }
        if (list != room) VirtualFree(list, 0, MEM_RELEASE);
        capacity = n + 64;
        list = static_cast<HANDLE*>(VirtualAlloc(nullptr, capacity * sizeof(HANDLE), MEM_COMMIT, PAGE_READWRITE));
        if (!list) {
            *count = 0;
            return room;
        }
    }
}

inline bool SweepHeaps(const char* when, unsigned* frees_met = nullptr) {
    HANDLE room[128];
    DWORD n = 0;
    HANDLE* heaps = ProcessHeapList(room, 128, &n);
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
        if (!passed) heap_sweep_detail::DescribeDamage(heaps[i]);
        HeapUnlock(heaps[i]);
        // A pass: this thread's last reports of the heap were a free in progress.
        if (!passed) sound = false;
        if (passed && frees_met) ++*frees_met;
        heap_sweep_detail::Report(heaps[i], !passed, failed, when);
    }
    if (heaps != room) VirtualFree(heaps, 0, MEM_RELEASE);
    return sound;
}

// Ends at the first damage (the run has failed, and each further sweep would hold the heap
// locked through its repeats), or when heap checking is switched off (StopHeapSweeps).
inline DWORD WINAPI HeapSweepLoop(void*) {
    do Sleep(100);
    while (HeapChecked() && SweepHeaps("periodic sweep"));
    return 0;
}

// Before a failing program prints its threads' stacks: the symbol reader makes heaps of its
// own, unlocked ones that another thread cannot check while it uses them. Every module's
// sweep thread ends at its next turn.
inline void StopHeapSweeps() { SetEnvironmentVariableA("VISTREL_HEAPCHECK", "0"); }

inline void StartHeapSweeps() {
    if (!HeapChecked()) return;
    static LONG started = 0;
    if (InterlockedExchange(&started, 1)) return;
    if (HANDLE t = CreateThread(nullptr, 0, HeapSweepLoop, nullptr, 0, nullptr)) CloseHandle(t);
}

}  // namespace vistrel
#endif
