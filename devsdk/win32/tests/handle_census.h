// The process's open handles and threads, as Wine lets them be counted (it answers no handle
// count: the handle table is probed), with the type of a handle and where a thread began.
#pragma once
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace sorvik_test {

inline int Threads() {
    int n = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 te{};
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    CloseHandle(snap);
    return n;
}

// The ids of the process's threads.
inline std::set<DWORD> ThreadIds() {
    std::set<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 te{};
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(te.th32ThreadID);
    CloseHandle(snap);
    return ids;
}

inline std::set<ULONG_PTR> OpenHandles() {
    std::set<ULONG_PTR> open;
    for (ULONG_PTR h = 4; h < 0x10000; h += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags)) open.insert(h);
    }
    return open;
}

// The object type of a handle ("Event", "Thread", "File", ...).
inline std::string HandleType(ULONG_PTR h) {
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query =
        reinterpret_cast<Query>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    alignas(8) unsigned char buffer[1024] = {};
    ULONG got = 0;
    if (!query || query(reinterpret_cast<HANDLE>(h), 2 /* ObjectTypeInformation */, buffer, sizeof buffer, &got) < 0)
        return "?";
    struct Name {
        USHORT length, maximum;
        const wchar_t* text;
    };
    const auto* n = reinterpret_cast<const Name*>(buffer);
    std::string out;
    for (USHORT i = 0; n->text && i < n->length / 2; ++i) out += char(n->text[i] < 0x80 ? n->text[i] : '?');
    return out;
}

// Where a thread began: the module of its start address and the offset ("?" when unknown).
inline std::string ThreadStart(ULONG_PTR h) {
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    void* start = nullptr;
    if (!query || query(reinterpret_cast<HANDLE>(h), 9 /* ThreadQuerySetWin32StartAddress */, &start, sizeof start,
                        nullptr) < 0)
        return "?";
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(start), &module))
        GetModuleFileNameA(module, name, sizeof name);
    const char* base = std::strrchr(name, '\\');
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%llx", (unsigned long long)(static_cast<const char*>(start) -
                                                                         reinterpret_cast<const char*>(module)));
    return std::string(base ? base + 1 : name) + (module ? offset : "");
}

// The handles open now that were not in `before`, counted by type (threads by where they began).
inline std::map<std::string, int> NewHandles(const std::set<ULONG_PTR>& before) {
    std::map<std::string, int> out;
    for (ULONG_PTR h : OpenHandles())
        if (!before.count(h)) {
            const std::string type = HandleType(h);
            ++out[type == "Thread" ? type + " from " + ThreadStart(h) : type];
        }
    return out;
}

inline std::string Describe(const std::map<std::string, int>& handles) {
    std::string s;
    for (const auto& t : handles) s += (s.empty() ? "" : ", ") + std::to_string(t.second) + " " + t.first;
    return s.empty() ? "none" : s;
}

}  // namespace sorvik_test
