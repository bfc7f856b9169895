/*
 * Proves at compile time that message numbers must differ, with one listed pair exempt; the real
 * list is checked again at run time.
 */
#include "client_messages.h"

#include <gtest/gtest.h>

namespace {

using vistrel::AllDistinct;
using vistrel::MessageNumber;

// The compile-time check of the list, on lists made to break it.
TEST(ClientMessages, EqualNumbersAreRefusedButTheListedPair) {
    constexpr MessageNumber clash[] = {{0x67D, "WM_MAP_TREE_REFRESH"}, {0x680, "WM_X"}, {0x67D, "WM_MAPTREE_REFRESH"}};
    static_assert(!AllDistinct(clash), "an equal pair is caught");
    constexpr MessageNumber listed[] = {{0x7E9, "WM_CFG_UPGRADED"}, {0x7EA, "WM_X"}, {0x7E9, "WM_DOWNLOAD_LIST_READY"}};
    static_assert(AllDistinct(listed), "the listed pair may share its number");
    // WM_OTHER equals both halves of the pair, and the exemption covers neither of those matches,
    // so the list is refused.
    constexpr MessageNumber third[] = {
        {0x7E9, "WM_DOWNLOAD_LIST_READY"}, {0x7E9, "WM_CFG_UPGRADED"}, {0x7E9, "WM_OTHER"}};
    static_assert(!AllDistinct(third), "the pair's number is not free for a third message");
    EXPECT_TRUE(AllDistinct(vistrel::kClientMessages));
    EXPECT_EQ(WM_MAP_TREE_REFRESH, 0x67Du);
}

}  // namespace
