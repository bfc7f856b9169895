/*
 * Counts a process's threads in a snapshot and reads its memory counters through a process handle.
 * The two steps are independent, and one that fails leaves its figures at 0.
 */
#include "process_figures.h"

#include <psapi.h>
#include <tlhelp32.h>

namespace rig {

ProcessFigures ProcessFigures::Of(DWORD pid) {
    ProcessFigures f;
    // A thread snapshot covers the whole system whatever pid is given, so each entry's owner is
    // compared below.
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap != INVALID_HANDLE_VALUE) {
        THREADENTRY32 te{};
        te.dwSize = sizeof te;
        for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
            f.threads += te.th32OwnerProcessID == pid;
        CloseHandle(snap);
    }
    if (HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid)) {
        PROCESS_MEMORY_COUNTERS_EX m{};
        m.cb = sizeof m;
        if (GetProcessMemoryInfo(p, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&m), sizeof m)) {
            f.committedMB = (m.PrivateUsage ? m.PrivateUsage : m.PagefileUsage) / 1048576.0;
            f.workingSetMB = m.WorkingSetSize / 1048576.0;
        }
        CloseHandle(p);
    }
    return f;
}

}  // namespace rig
