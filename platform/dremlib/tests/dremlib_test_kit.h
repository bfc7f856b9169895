// What the tests of Dremlib.dll share: the stack check around an export call, the
// stand-in's control entry and the call log searched for a text.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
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

// The answer of a control command; *result gets the entry's return value.
inline std::string Control(const std::string& cmd, LONG* result = nullptr) {
    std::vector<char> reply(1 << 20);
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

}  // namespace dremtest
