// A record's open event, made when it is first taken.
#include "open_event.h"

#include <gtest/gtest.h>

#include <thread>

TEST(OpenEvent, ANeverTakenEventIsFreeAndTheFirstTakeMakesItHeld) {
    HANDLE event = nullptr;
    EXPECT_FALSE(OpenEventHeld(&event));
    GiveOpenEvent(&event);  // never taken: nothing to set, nothing made
    EXPECT_EQ(event, nullptr);

    ASSERT_TRUE(TakeOpenEvent(&event));
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(OpenEventHeld(&event));
    EXPECT_FALSE(TakeOpenEvent(&event)) << "a second start waits for the first";

    GiveOpenEvent(&event);
    EXPECT_FALSE(OpenEventHeld(&event));
    EXPECT_TRUE(TakeOpenEvent(&event));
    GiveOpenEvent(&event);
    ::CloseHandle(event);
}

// The device library's threads ask while the user-interface thread takes and gives.
TEST(OpenEvent, AnotherThreadSeesItHeldUntilItIsGivenBack) {
    HANDLE event = nullptr;
    ASSERT_TRUE(TakeOpenEvent(&event));
    bool held = false;
    std::thread([&] { held = OpenEventHeld(&event); }).join();
    EXPECT_TRUE(held);
    GiveOpenEvent(&event);
    std::thread([&] { held = OpenEventHeld(&event); }).join();
    EXPECT_FALSE(held);
    ::CloseHandle(event);
}
