#include "stack_check.h"

#include <gtest/gtest.h>

namespace {

int __cdecl AddCdecl(int a, long long b, short c) { return int(a + b + c); }
int __stdcall AddStdcall(int a, int b) { return a + b; }
#if defined(__i386__)
int __cdecl SumCdecl(int a, int b) { return a + b; }
#endif
unsigned long long __stdcall Wide(int a, unsigned long long& out) {
    out = 0x1122334455667788ull;
    return (unsigned long long)a << 40 | 7;
}

}  // namespace

TEST(StackCheck, TellsCallerCleansFromCalleeCleans) {
    bool balanced = false;
    EXPECT_EQ(rig::CallCdecl(AddCdecl, &balanced, 1, 2LL << 33, short(-3)), int(1 + (2LL << 33) - 3));
    EXPECT_TRUE(balanced);
#if defined(__i386__)
    // A callee-cleans function called as caller-cleans: the arguments vanish from the stack.
    auto mismatched = reinterpret_cast<int (*)(int, int)>(reinterpret_cast<void*>(AddStdcall));
    EXPECT_EQ(rig::CallCdecl(mismatched, &balanced, 40, 2), 42);
    EXPECT_FALSE(balanced);
#endif
}

TEST(StackCheck, CalleeCleansCallsWithWideResultsAndReferences) {
    bool balanced = false;
    EXPECT_EQ(rig::CallStdcall(AddStdcall, &balanced, 40, 2), 42);
    EXPECT_TRUE(balanced);
    unsigned long long out = 0;
    EXPECT_EQ(rig::CallStdcall(Wide, &balanced, 3, out), 3ull << 40 | 7);
    EXPECT_TRUE(balanced);
    EXPECT_EQ(out, 0x1122334455667788ull);
#if defined(__i386__)
    auto mismatched = reinterpret_cast<int(__stdcall*)(int, int)>(reinterpret_cast<void*>(SumCdecl));
    rig::CallStdcall(mismatched, &balanced, 1, 2);
    EXPECT_FALSE(balanced);
#endif
}
