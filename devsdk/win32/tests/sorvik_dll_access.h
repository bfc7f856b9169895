// Tests reach Sorvik.dll's exports by their decorated names, as a caller linking by name does.
#pragma once
#include <windows.h>

#include <cstring>
#include <string>

#include "sorvik.h"

namespace sorvik_test {

const char* const kNames[] = {
#include "sorvik_export_names.inc"
};

inline HMODULE Dll() {
    static HMODULE dll = LoadLibraryA("Sorvik.dll");
    return dll;
}

inline FARPROC Proc(const char* name) {
    const std::string prefix = std::string("_") + name + "@";
    for (const char* n : kNames)
        if (std::strncmp(n, prefix.c_str(), prefix.size()) == 0) return GetProcAddress(Dll(), n);
    return nullptr;
}

// The login block for a device of the run's simulator: the loopback address, admin/1234,
// run on, `stopped` (a new manual-reset event) as its stop event.
inline DvsLoginInfo SimulatorLogin(uint16_t port, HANDLE* stopped) {
    *stopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DvsLoginInfo login = {};
    std::strcpy(login.address, "127.0.0.1");
    login.port = port;
    std::strcpy(login.user, "admin");
    std::strcpy(login.password, "1234");
    login.run = 1;
    login.stopEvent = stopped;
    return login;
}

}  // namespace sorvik_test

// Through void(*)(): the exported type is the header's, not FARPROC's.
#define FN(name) reinterpret_cast<decltype(&name)>(reinterpret_cast<void (*)()>(sorvik_test::Proc(#name)))
