#include "poll_cadence.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "poll_walk.h"

using vistrel::model::kSmallestDwellSeconds;
using vistrel::model::NextGroupEntry;
using vistrel::model::NextPollGroup;
using vistrel::model::PollDwellMs;
using vistrel::model::PollEntry;
using vistrel::model::PollSource;
using vistrel::model::RunPollLoop;

namespace {

// Poll groups on a virtual clock: every Wait advances it; the run stops at
// stopAt when stops is set (the stop flag clears) or when shows reaches maxShows.
class FakeGroups : public PollSource {
public:
    std::vector<int> ids;
    std::map<int, int> delay;       // group -> DelayTime; missing: -1 (deleted)
    std::map<int, bool> qualifies;  // missing: qualifies
    uint32_t now = 0;
    bool stops = false;
    uint32_t stopAt = 0;
    size_t maxShows = 8;
    std::vector<std::pair<uint32_t, int>> shown;  // (time, id)
    uint32_t stoppedSeenAt = 0;
    int nextCalls = 0;

    int Next(int last) override {
        ++nextCalls;
        return NextPollGroup(ids, last, [this](int id) { return !qualifies.count(id) || qualifies[id]; });
    }
    int DelaySeconds(int id) override { return delay.count(id) ? delay[id] : -1; }
    void Show(int id) override { shown.emplace_back(now, id); }
    bool Running() override {
        if ((stops && now >= stopAt) || shown.size() >= maxShows) {
            if (!stoppedSeenAt) stoppedSeenAt = now;
            return false;
        }
        return true;
    }
    uint32_t Now() override { return now; }
    bool Wait(uint32_t ms) override {
        now += ms;
        return true;
    }
};

}  // namespace

TEST(PollCadence, GroupsFollowEachOtherAtTheirDwellTimes) {
    FakeGroups g;
    g.ids = {1, 2, 5, 9};
    g.qualifies[1] = false;
    g.delay = {{2, 5}, {5, 10}, {9, 5}};
    g.maxShows = 4;
    RunPollLoop(g, 200);
    // Each next group at the first 200 ms check past the dwell time.
    const std::vector<std::pair<uint32_t, int>> want = {{0, 2}, {5200, 5}, {15400, 9}, {20600, 2}};
    EXPECT_EQ(g.shown, want);
}

TEST(PollCadence, StopIsSeenWithinOneCheckEvenInALongDwell) {
    FakeGroups g;
    g.ids = {4};
    g.delay = {{4, 30}};
    g.stops = true;
    g.stopAt = 7050;
    RunPollLoop(g, 200);
    ASSERT_EQ(g.shown.size(), 1u);
    EXPECT_LE(g.stoppedSeenAt - g.stopAt, 200u);
    EXPECT_LE(g.now - g.stopAt, 200u);
}

TEST(PollCadence, OddDwellTimesUseTheSmallestOne) {
    for (int delay : {0, -3, -1}) {
        FakeGroups g;
        g.ids = {3};
        if (delay != -1) g.delay[3] = delay;  // -1: the group was deleted
        g.maxShows = 3;
        RunPollLoop(g, 100);
        ASSERT_EQ(g.shown.size(), 3u) << delay;
        EXPECT_EQ(g.shown[1].first, 5100u) << delay;
        EXPECT_EQ(g.shown[2].first, 10200u) << delay;
    }
    EXPECT_EQ(PollDwellMs(30), 30000u);
    EXPECT_EQ(PollDwellMs(1), 1000u);
    EXPECT_EQ(PollDwellMs(INT32_MAX), 86400000u);  // no overflow of the millisecond count
}

TEST(PollCadence, NothingToShowPostsNothingAndAsksAgainLater) {
    FakeGroups g;
    g.ids = {2, 5};
    g.qualifies = {{2, false}, {5, false}};
    g.stops = true;
    g.stopAt = 12000;
    RunPollLoop(g, 200);
    EXPECT_TRUE(g.shown.empty());
    // Asked at 0, after the smallest dwell and again after it: not in a busy loop.
    EXPECT_EQ(g.nextCalls, 3);
    EXPECT_LE(g.now - g.stopAt, 200u);
}

TEST(PollCadence, TickWrapDoesNotCutTheDwell) {
    FakeGroups g;
    g.ids = {1};
    g.delay = {{1, 5}};
    g.now = UINT32_MAX - 1000;
    g.maxShows = 2;
    RunPollLoop(g, 200);
    ASSERT_EQ(g.shown.size(), 2u);
    EXPECT_EQ(g.shown[1].first - g.shown[0].first, 5200u);
}

TEST(PollCadence, StopRequestedByWaitEndsAtOnce) {
    struct Stopper : FakeGroups {
        bool Wait(uint32_t ms) override {
            now += 1;
            return false;
        }
    } g;
    g.ids = {1};
    g.delay = {{1, 30}};
    RunPollLoop(g, 200);
    EXPECT_EQ(g.shown.size(), 1u);
    EXPECT_EQ(g.now, 1u);
}

TEST(PollCadence, GroupEntriesCycleOverThePlayingOnes) {
    const std::vector<PollEntry> entries = {
        {7, 1, true}, {3, 2, true}, {8, 1, false}, {9, 1, true}, {10, 2, false},
    };
    // Entries 7, 8, 9 of group 1, 7 and 9 playing: 7, 9, 7.
    EXPECT_EQ(NextGroupEntry(entries, 1, -1), 7);
    EXPECT_EQ(NextGroupEntry(entries, 1, 7), 9);
    EXPECT_EQ(NextGroupEntry(entries, 1, 9), 7);
    // A lone playing entry comes again; an entry removed meanwhile is passed.
    EXPECT_EQ(NextGroupEntry(entries, 2, 3), 3);
    EXPECT_EQ(NextGroupEntry(entries, 1, 8), 9);
    // Nothing plays, or no such group.
    EXPECT_EQ(NextGroupEntry({{4, 3, false}}, 3, -1), -1);
    EXPECT_EQ(NextGroupEntry({{4, 3, false}}, 3, 4), -1);
    EXPECT_EQ(NextGroupEntry(entries, 6, -1), -1);
}
