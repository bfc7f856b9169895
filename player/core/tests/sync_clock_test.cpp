// The synchronised playback's clock with scripted members and a fake clock.
#include "qdplay/sync_clock.h"

#include <gtest/gtest.h>

#include <deque>

namespace qdplay {
namespace {

// One release as the clock made it: stamp is in microseconds, at is the fake clock's time in
// milliseconds, so 40000 in one matches 40 in the other at factor 1.
struct Released {
    size_t member;
    uint64_t stamp;
    uint32_t at;
    bool operator==(const Released& o) const { return member == o.member && stamp == o.stamp && at == o.at; }
};

// Each member is a queue of time stamps: Stamps shows the front ones and Release pops. Time moves
// only in Sleep, WaitWake and an onRelease hook, so the release moments are exact and no test
// really waits.
struct Host : SyncClockHost {
    std::vector<std::deque<uint64_t>> members;
    uint8_t rate = 25;
    float factor = 1.0f;
    uint32_t now = 1000;
    std::vector<Released> released;
    std::function<void(Host&)> onRelease;
    int ends = 0, idleRounds = 0;

    void WaitAllReady() override {}
    // Stays true for three more Sleep calls after the end report, so that a second report would
    // still be counted in ends.
    bool Running() override { return ends == 0 || idleRounds < 3; }
    int Mode() override { return 1; }
    float Factor() override { return factor; }
    void AckPause() override {}
    void RepaintAll() override {}
    void Sleep(uint32_t ms) override {
        now += ms;
        if (ends) ++idleRounds;
    }
    void ResumePaused() override {}
    std::vector<uint64_t> Stamps() override {
        std::vector<uint64_t> s;
        // An empty queue keeps its place in the list, because Release takes the same index.
        for (auto& m : members) s.push_back(m.empty() ? kNoMoreFrames : m.front());
        return s;
    }
    uint8_t RateByte(size_t) override { return rate; }
    uint32_t Now() override { return now; }
    void WaitWake(uint32_t ms) override { now += ms; }
    void Release(size_t i, uint64_t t) override {
        // The moment is noted before onRelease runs, so a delay added by the hook shows up in the
        // step to the next release.
        released.push_back({i, t, now});
        members[i].pop_front();
        if (onRelease) onRelease(*this);
    }
    void PostEnd() override { ++ends; }
    void ResetFirstReady() override {}

    // Release moments relative to the first.
    std::vector<uint32_t> Steps() const {
        std::vector<uint32_t> s;
        for (size_t i = 1; i < released.size(); ++i) s.push_back(released[i].at - released[i - 1].at);
        return s;
    }
};

// Every(40000, 3, 20000) gives 20000, 60000 and 100000.
std::deque<uint64_t> Every(uint64_t step, int n, uint64_t from = 0) {
    std::deque<uint64_t> d;
    for (int i = 0; i < n; ++i) d.push_back(from + uint64_t(i) * step);
    return d;
}

TEST(SyncClock, EqualStampsReleaseTheFirstMemberFirst) {
    Host h;
    h.members = {Every(40000, 2), Every(40000, 2)};
    RunSyncClock(h);
    ASSERT_EQ(h.released.size(), 4u);
    EXPECT_EQ(h.released[0].member, 0u);
    EXPECT_EQ(h.released[1].member, 1u);
    EXPECT_EQ(h.released[1].at, h.released[0].at) << "equal stamps: no wait between them";
    EXPECT_EQ(h.released[2].member, 0u);
    EXPECT_EQ(h.ends, 1) << "all members ended: reported once";
}

TEST(SyncClock, StepsFollowTheStampsAndTheSpeed) {
    struct Case {
        const char* name;
        float factor;
        std::deque<uint64_t> stamps;
        uint8_t rate;
        std::vector<uint32_t> steps;
    };
    // A step is the stamp difference divided by the factor: 40000 us at factor 2 gives 20 ms. A 5
    // s jump or a step back is replaced by one picture interval, 1000 / 25 = 40 ms or 1000 / 10 =
    // 100 ms; rate byte 0 gives 40 ms.
    const Case cases[] = {
        {"40 ms at factor 1", 1.0f, Every(40000, 3), 25, {40, 40}},
        {"40 ms at factor 2", 2.0f, Every(40000, 3), 25, {20, 20}},
        {"40 ms at factor 0.5", 0.5f, Every(40000, 3), 25, {80, 80}},
        {"a 5 s jump at 25 fps", 1.0f, {0, 40000, 5040000, 5080000}, 25, {40, 40, 40}},
        {"a jump at rate byte 0", 1.0f, {0, 5000000}, 0, {40}},
        {"time going backwards", 1.0f, {5000000, 0}, 10, {100}},
    };
    for (const Case& c : cases) {
        Host h;
        h.factor = c.factor;
        h.rate = c.rate;
        h.members = {c.stamps};
        RunSyncClock(h);
        EXPECT_EQ(h.Steps(), c.steps) << c.name;
    }
}

TEST(SyncClock, MoreThanThreeSecondsLateRestartsTheSchedule) {
    Host h;
    h.members = {Every(40000, 5)};
    // Drawing the second picture takes 3.5 s; the pictures after it are timed from then.
    h.onRelease = [](Host& x) {
        if (x.released.size() == 2) x.now += 3500;
    };
    RunSyncClock(h);
    // The third picture was due 40 ms after the second but comes after 3500, and the next ones
    // keep 40 ms from there.
    EXPECT_EQ(h.Steps(), (std::vector<uint32_t>{40, 3500, 40, 40}));

    // Two seconds late is caught up: the schedule keeps its moments.
    Host k;
    k.members = {Every(40000, 5)};
    k.onRelease = [](Host& x) {
        if (x.released.size() == 2) x.now += 2000;
    };
    RunSyncClock(k);
    // The third picture comes at 2040 ms after the first, when the moments of the fourth (120) and
    // fifth (160) have passed too, so both follow without a wait.
    EXPECT_EQ(k.Steps(), (std::vector<uint32_t>{40, 2000, 0, 0}));
}

TEST(SyncClock, AnEndedMemberIsPassedOverWhileTheOthersPlay) {
    Host h;
    // Member 0 is empty after its stamp 0, while member 1 still has 20000, 60000 and 100000; the
    // end may be reported only when both are empty.
    h.members = {Every(40000, 1), Every(40000, 3, 20000)};
    RunSyncClock(h);
    std::vector<size_t> order;
    for (const Released& r : h.released) order.push_back(r.member);
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 1, 1}));
    EXPECT_EQ(h.ends, 1);
}

TEST(SyncClock, SpeedFactorsByMode) {
    // The passed factor 3 equals no fixed one, so modes 2, 3 and 21 show that they hand it
    // through.
    const std::pair<int, float> table[] = {{1, 1.0f},  {4, 0.5f},  {5, 0.25f}, {6, 0.125f}, {7, 0.0625f},
                                           {16, 2.0f}, {17, 4.0f}, {18, 8.0f}, {19, 16.0f}, {20, 32.0f},
                                           {3, 3.0f},  {21, 3.0f}, {2, 3.0f}};
    for (auto [mode, factor] : table) EXPECT_EQ(SyncSpeedFactor(mode, 3.0f), factor) << mode;
}

}  // namespace
}  // namespace qdplay
