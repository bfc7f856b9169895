/*
 * Checks that CallCdecl passes arguments and results through and tells whether the callee left its
 * arguments on the stack.
 */
#include "stack_check.h"

#include <gtest/gtest.h>

namespace {

int __cdecl AddCdecl(int a, long long b, short c) { return int(a + b + c); }
int __stdcall AddStdcall(int a, int b) { return a + b; }

}  // namespace

TEST(StackCheck, TellsCallerCleansFromCalleeCleans) {
    bool balanced = false;
    // On 32-bit builds the long long takes two words; the sum 2^34 - 2 cut to int is -2.
    EXPECT_EQ(rig::CallCdecl(AddCdecl, &balanced, 1, 2LL << 33, short(-3)), int(1 + (2LL << 33) - 3));
    EXPECT_TRUE(balanced);
#if defined(__i386__)
    // A callee-cleans function called as caller-cleans: the arguments vanish from the stack.
    auto mismatched = reinterpret_cast<int (*)(int, int)>(reinterpret_cast<void*>(AddStdcall));
    EXPECT_EQ(rig::CallCdecl(mismatched, &balanced, 40, 2), 42);
    EXPECT_FALSE(balanced);
#endif
}
