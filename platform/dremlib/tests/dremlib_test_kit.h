// What the tests of Dremlib.dll share: the stack check around an export call, the
// stand-in's control entry and the call log searched for a text.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dremlib.h"

// On the 32-bit build a wrong argument count of a stdcall export shifts the
// stack pointer; compare it around each call there.
#if defined(__i386__)
#define BALANCED(call)                                     \
    do {                                                   \
        void *before_, *after_;                            \
        __asm__ volatile("mov %%esp, %0" : "=r"(before_)); \
        (void)(call);                                      \
        __asm__ volatile("mov %%esp, %0" : "=r"(after_));  \
        EXPECT_EQ(before_, after_) << #call;               \
    } while (0)
#else
#define BALANCED(call) (void)(call)
#endif

namespace dremtest {

// The answer of a control command; *result gets the entry's return value. A loop of short
// answers asks for a smaller room: a fresh megabyte a call made 2,000 calls take a minute.
inline std::string Control(const std::string& cmd, LONG* result = nullptr, size_t room = 1 << 20) {
    std::vector<char> reply(room);
    LONG r = DremlibSimControl(cmd.c_str(), reply.data(), LONG(reply.size()));
    if (result) *result = r;
    return reply.data();
}

// Whether the call log holds the text anywhere.
inline bool Logged(const std::string& part) { return Control("{\"op\":\"log\"}").find(part) != std::string::npos; }

// A whole number after "key": in a control reply; -1 when missing.
inline long long Num(const std::string& reply, const std::string& key) {
    size_t p = reply.find("\"" + key + "\":");
    if (p == std::string::npos) return -1;
    return std::atoll(reply.c_str() + p + key.size() + 3);
}

// A 24-bit BMP file's pixels (bits other than 24 leave bgr empty).
struct Bmp {
    int width = 0, height = 0, bits = 0;
    std::vector<uint8_t> bgr;  // top-down
};

inline bool ReadBmp(const std::wstring& path, Bmp& out) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(f, nullptr), got = 0;
    std::vector<uint8_t> b(size);
    bool ok = ReadFile(f, b.data(), size, &got, nullptr) && got == size;
    CloseHandle(f);
    if (!ok || size < 54 || b[0] != 'B' || b[1] != 'M') return false;
    auto u32 = [&](size_t o) { return uint32_t(b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24); };
    out.width = int(u32(18));
    int h = int(u32(22));
    out.bits = b[28] | b[29] << 8;
    out.height = h < 0 ? -h : h;
    if (out.bits != 24 || out.width <= 0 || out.height <= 0) return true;
    const size_t stride = (size_t(out.width) * 3 + 3) & ~size_t(3), off = u32(10);
    if (off + stride * out.height > b.size()) return false;
    out.bgr.resize(size_t(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        const int src = h > 0 ? out.height - 1 - y : y;
        std::memcpy(&out.bgr[size_t(y) * out.width * 3], &b[off + stride * src], size_t(out.width) * 3);
    }
    return true;
}

}  // namespace dremtest
