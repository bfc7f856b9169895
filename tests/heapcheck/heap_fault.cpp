// A program with a write into a freed block, for checking that heap-checked runs
// (wine-run with VISTREL_HEAPCHECK) fail on it. It sweeps its heaps as the test programs do:
//   heap_fault process|crt   the fault in a block of the process heap or of the C runtime's
//   heap_fault child MODE     the fault in a program this one starts; this one stays sound
//   heap_fault none           no fault
#include <windows.h>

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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    vistrel::StartHeapSweeps();
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"none") {
        Sleep(500);
        return 0;
    }
    if (mode == L"process" || mode == L"crt") {
        WriteAfterFree(mode == L"crt");
        Sleep(500);  // a sweep or two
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
