/*
 * Proves at compile time which command lists the distinctness check refuses; a broken rule stops
 * the build before any test runs.
 */
#include "client_commands.h"

#include <gtest/gtest.h>

namespace {

using vistrel::AllDistinct;
using vistrel::CommandNumber;

// The compile-time check of the list, on lists made to break it.
TEST(ClientCommands, EqualNumbersAndNumbersNoMenuItemCarriesAreRefused) {
    // The equal numbers stand apart, so comparing neighbours alone would miss them.
    constexpr CommandNumber clash[] = {{30028, "ID_VIDEO_CAPTURE"}, {30029, "ID_X"}, {30028, "ID_PB_CAPTURE"}};
    static_assert(!AllDistinct(clash), "an equal pair is caught");
    constexpr CommandNumber separator[] = {{0, "ID_X"}, {30001, "ID_Y"}};
    static_assert(!AllDistinct(separator), "0 is a separator, no command");
    constexpr CommandNumber framework[] = {{30001, "ID_X"}, {0xE100, "ID_Y"}};
    static_assert(!AllDistinct(framework), "the framework's commands start at 0xE000");
    // 0xDFFF is the last number below the framework's range, so the limit itself is tested.
    constexpr CommandNumber fine[] = {{30001, "ID_X"}, {0xDFFF, "ID_Y"}};
    static_assert(AllDistinct(fine), "distinct menu numbers pass");
    EXPECT_TRUE(AllDistinct(vistrel::kClientCommands));
    EXPECT_EQ(ID_VIDEO_CAPTURE, 30028);
}

}  // namespace
