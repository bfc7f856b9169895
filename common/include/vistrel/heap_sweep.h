// Heap-checked runs (wine-run with VISTREL_HEAPCHECK set): Wine checks the block of each heap
// call and fills freed blocks, but a write into a freed block shows only when the whole heap
// is checked. SweepHeaps checks every heap of the process (Wine reports damage as err:heap,
// and so does the sweep, through the debug string); StartHeapSweeps does that every 100 ms on
// a thread of its own, in heap-checked runs only. Neither allocates.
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

// True when every heap passed.
inline bool SweepHeaps(const char* when) {
    HANDLE heaps[128];
    DWORD n = GetProcessHeaps(128, heaps);
    if (n > 128) n = 128;
    bool sound = true;
    for (DWORD i = 0; i < n; ++i) {
        if (HeapValidate(heaps[i], 0, nullptr)) continue;
        sound = false;
        char exe[MAX_PATH] = "";
        GetModuleFileNameA(nullptr, exe, MAX_PATH);
        const char* name = exe;
        for (const char* c = exe; *c; ++c)
            if (*c == '\\' || *c == '/') name = c + 1;
        char line[400];
        std::snprintf(line, sizeof line, "heapcheck: heap %p of %s (process %lu) damaged (%s)\n", heaps[i], name,
                      GetCurrentProcessId(), when);
        OutputDebugStringA(line);
    }
    return sound;
}

inline DWORD WINAPI HeapSweepLoop(void*) {
    for (;;) {
        Sleep(100);
        SweepHeaps("periodic sweep");
    }
}

inline void StartHeapSweeps() {
    if (!HeapChecked()) return;
    static LONG started = 0;
    if (InterlockedExchange(&started, 1)) return;
    if (HANDLE t = CreateThread(nullptr, 0, HeapSweepLoop, nullptr, 0, nullptr)) CloseHandle(t);
}

}  // namespace vistrel
#endif
