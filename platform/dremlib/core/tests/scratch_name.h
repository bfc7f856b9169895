// File names private to the test process: the native and the ThreadSanitizer runs of
// one test may overlap and share the temporary folder.
#pragma once
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

inline std::string ScratchName(const char* name) {
#ifdef _WIN32
    const long pid = long(_getpid());
#else
    const long pid = long(getpid());
#endif
    return std::to_string(pid) + "_" + name;
}
