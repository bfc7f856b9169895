// What a process holds, for tests that bound it: its threads and its memory.
#pragma once
#include <windows.h>

namespace rig {

// A process's threads (a Toolhelp snapshot) and memory in MB: its committed private bytes
// (Wine leaves PrivateUsage 0: the commit charge counts the same bytes) and its working set.
struct ProcessFigures {
    int threads = 0;
    double committedMB = 0, workingSetMB = 0;

    static ProcessFigures Of(DWORD pid);
};

}  // namespace rig
