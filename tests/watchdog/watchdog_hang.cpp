// A test program for the watchdog: its first test passes, its second waits for ever when
// WATCHDOG_HANG=1.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Hang, First) { SUCCEED(); }

TEST(Hang, Second) {
    const char* hang = std::getenv("WATCHDOG_HANG");
    if (!hang || std::string(hang) != "1") return;
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, INFINITE);
}

}  // namespace
