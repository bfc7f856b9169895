#include "poll_walk.h"

#include <gtest/gtest.h>

#include <set>

using vistrel::model::NextPollGroup;

namespace {

struct Groups {
    std::vector<int> ids;
    std::set<int> qualifying;
    int asked = 0;
    int Next(int after) {
        return NextPollGroup(ids, after, [this](int id) {
            ++asked;
            return qualifying.count(id) > 0;
        });
    }
};

}  // namespace

TEST(PollWalk, CyclesThroughQualifyingGroupsAndWraps) {
    Groups g{{1, 2, 3, 5, 7, 9}, {2, 5, 9}};
    EXPECT_EQ(g.Next(-1), 2);
    EXPECT_EQ(g.Next(2), 5);
    EXPECT_EQ(g.Next(5), 9);
    EXPECT_EQ(g.Next(9), 2);
    // A group shown last that was deleted meanwhile: the next one above it.
    EXPECT_EQ(g.Next(4), 5);
    EXPECT_EQ(g.Next(100), 2);
}

TEST(PollWalk, LoneQualifyingGroupComesFromEveryStart) {
    Groups g{{2, 5, 9}, {5}};
    for (int after : {-1, 2, 5, 9}) EXPECT_EQ(g.Next(after), 5) << after;
}

TEST(PollWalk, NothingQualifies) {
    Groups none{{}, {}};
    EXPECT_EQ(none.Next(-1), -1);
    EXPECT_EQ(none.Next(3), -1);
    EXPECT_EQ(none.asked, 0);
    Groups offline{{2, 5, 9}, {}};
    EXPECT_EQ(offline.Next(-1), -1);
    EXPECT_EQ(offline.Next(5), -1);
    // Each group asked once per call: the wrap only looks below the start.
    EXPECT_EQ(offline.asked, 3 + 3);
}
