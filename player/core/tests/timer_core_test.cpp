/*
 * Drives TimerCore by hand: the tests set the clock and call Tick themselves, so each due moment
 * is exact. Add only queues a record; the next Tick takes it over and starts its period, and later
 * ticks call it when it is due. Remove returns at once for a pending record or on the tick thread,
 * and otherwise waits for a tick to drop the record. A stop runs in the order RequestStop, Tick,
 * Finish, WaitStopped. Where a test has a single thread, a needless wait shows as a hang.
 */
#include "qdplay/timer_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace qdplay {
namespace {

class TimerCoreTest : public ::testing::Test {
protected:
    uint32_t now = 1000;
    // The clock reads the member through this, so a test moves time by assigning now.
    TimerCore timers{[this] { return now; }};
    void SetUp() override { ASSERT_TRUE(timers.Start()); }
};

TEST_F(TimerCoreTest, ARecordIsCalledOncePerPeriodAndCatchesUpOnePeriodPerTick) {
    std::vector<uint32_t> calls;
    TimerRecord r;
    r.periodMs = 40;
    r.callback = [&] { calls.push_back(now); };
    ASSERT_TRUE(timers.Add(&r));
    timers.Tick();  // taken over at 1000
    EXPECT_TRUE(calls.empty());
    // 39 ms after the take-over is one short of the period; at exactly 40 the call is due.
    now = 1039;
    timers.Tick();
    EXPECT_TRUE(calls.empty());
    now = 1040;
    timers.Tick();
    EXPECT_EQ(calls.size(), 1u);
    now = 1200;  // four periods late
    // The last call was at 1040, so four ticks make the calls of 1080, 1120, 1160 and 1200, and
    // the fifth finds nothing due. With the first call that makes five.
    for (int i = 0; i < 5; ++i) timers.Tick();
    EXPECT_EQ(calls.size(), 5u) << "one missed call per tick, then on time";
    EXPECT_EQ(r.lastCallMs, 1200u);
}

TEST_F(TimerCoreTest, TheMillisecondCounterMayWrap) {
    // 16 ms before the 32-bit counter wraps; the value 4 set below is 16 + 4 = 20 ms later,
    // exactly one period.
    now = 0xFFFFFFF0u;
    int calls = 0;
    TimerRecord r;
    r.periodMs = 20;
    r.callback = [&] { ++calls; };
    timers.Add(&r);
    timers.Tick();
    now = 4;
    timers.Tick();
    EXPECT_EQ(calls, 1);
}

TEST_F(TimerCoreTest, RegistrationsQueueUp) {
    int a = 0, b = 0;
    TimerRecord ra, rb;
    ra.periodMs = rb.periodMs = 1;
    ra.callback = [&] { ++a; };
    rb.callback = [&] { ++b; };
    // No tick runs between the two calls, so the second registration must not displace the first
    // one still waiting.
    ASSERT_TRUE(timers.Add(&ra));
    ASSERT_TRUE(timers.Add(&rb));
    EXPECT_FALSE(timers.Add(&rb)) << "already registered";
    timers.Tick();
    now += 1;
    timers.Tick();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

TEST_F(TimerCoreTest, RemovalWaitsForTheTickThatDropsTheRecord) {
    std::atomic<int> calls{0};
    TimerRecord r;
    r.periodMs = 1;
    r.callback = [&] { ++calls; };
    timers.Add(&r);
    timers.Tick();
    std::atomic<bool> removed{false};
    std::thread t([&] {
        timers.Remove(&r);
        removed = true;
    });
    while (r.running) std::this_thread::yield();
    // Remove clears running before it waits, so the thread is inside Remove by now, and it cannot
    // return because no tick has run since.
    EXPECT_FALSE(removed);
    // Five milliseconds make the record overdue, so calls staying at 0 proves that the tick drops
    // it before looking for due records.
    now += 5;
    timers.Tick();
    t.join();
    EXPECT_TRUE(removed);
    EXPECT_EQ(calls, 0) << "not called once its removal began";
    timers.Tick();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(r.listed);
}

TEST_F(TimerCoreTest, ARecordMayRemoveItselfFromItsCallback) {
    int calls = 0;
    TimerRecord r;
    r.periodMs = 1;
    r.callback = [&] {
        ++calls;
        // This runs inside Tick, so a Remove that waited for the tick to finish would wait for
        // itself.
        timers.Remove(&r);
    };
    timers.Add(&r);
    // The first round takes the record over, the second calls it, and the last two must pass it
    // by.
    for (int i = 0; i < 4; ++i) {
        now += 1;
        timers.Tick();
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(r.listed);
}

TEST_F(TimerCoreTest, ARecordRemovedOnTheTickThreadMayBeFreedAtOnce) {
    // Both are due in the same tick; the first frees the second, as an instance destroyed
    // from another instance's callback does. Under ASan a later look at it is reported.
    int aCalls = 0, bCalls = 0;
    TimerRecord a;
    auto* b = new TimerRecord;
    a.periodMs = b->periodMs = 1;
    b->callback = [&] { ++bCalls; };
    a.callback = [&] {
        ++aCalls;
        // The callback runs in three ticks, but b exists only in the first of them.
        if (!b) return;
        // Remove has to come before the delete: the tick is still going through its records and
        // must not reach b afterwards.
        timers.Remove(b);
        delete b;
        b = nullptr;
    };
    ASSERT_TRUE(timers.Add(&a));
    ASSERT_TRUE(timers.Add(b));
    // Takes both records over at the same time, so both are due in the first round below, with a
    // ahead of b in order of registration.
    timers.Tick();
    for (int i = 0; i < 3; ++i) {
        now += 1;
        timers.Tick();
    }
    EXPECT_EQ(aCalls, 3);
    EXPECT_EQ(bCalls, 0);
}

TEST_F(TimerCoreTest, ARecordRemovedFromItsCallbackMayBeAddedAgain) {
    // A conversion that starts the next one from its final callback, or a stop and a start
    // made from a callback: the record goes and comes back within one tick.
    int calls = 0;
    bool readded = false;
    TimerRecord r;
    r.periodMs = 1;
    r.callback = [&] {
        // Only the first call removes and adds the record; later calls just count.
        if (++calls > 1) return;
        timers.Remove(&r);
        EXPECT_FALSE(timers.IsRunning(&r));
        // Add refuses a record that is still registered, so this succeeds only if Remove has let
        // go of it fully, in the middle of its own callback.
        readded = timers.Add(&r);
    };
    ASSERT_TRUE(timers.Add(&r));
    timers.Tick();
    now += 1;
    timers.Tick();
    ASSERT_EQ(calls, 1);
    EXPECT_TRUE(readded);
    for (int i = 0; i < 3; ++i) {
        now += 1;
        timers.Tick();
    }
    EXPECT_GT(calls, 1) << "called again after its new registration";
    EXPECT_TRUE(timers.IsRunning(&r));
}

TEST_F(TimerCoreTest, APendingRecordIsRemovedAtOnce) {
    TimerRecord r;
    r.callback = [] {};
    timers.Add(&r);
    timers.Remove(&r);  // would hang if it waited for a tick
    EXPECT_FALSE(r.listed);
    // Removing a record that is no longer listed must return as well.
    timers.Remove(&r);
}

TEST_F(TimerCoreTest, StoppingReleasesRecordsAndRefusesRegistrations) {
    TimerRecord r;
    r.callback = [] {};
    timers.Add(&r);
    timers.Tick();
    // The request alone releases nothing: the next Tick answers false, and Finish comes before
    // WaitStopped because no other thread here could end that wait.
    timers.RequestStop();
    EXPECT_FALSE(timers.Tick()) << "the tick asks its timers to be killed";
    timers.Finish();
    timers.WaitStopped();
    EXPECT_FALSE(r.listed);
    EXPECT_FALSE(timers.Add(&r));
    timers.Remove(&r);  // nothing to wait for
    EXPECT_TRUE(timers.Start()) << "a new start after a stop";
}

TEST(TimerCoreStopped, NothingRegistersBeforeTheStart) {
    TimerCore timers([] { return 0u; });
    TimerRecord r;
    EXPECT_FALSE(timers.Add(&r));
    timers.Remove(&r);
    EXPECT_FALSE(timers.Tick());
}

TEST(TimerCoreThreads, RegistrationsFromManyThreadsAllArrive) {
    // Atomic because the ticker thread advances it while other threads use the timers.
    std::atomic<uint32_t> clock{0};
    TimerCore timers([&] { return clock.load(); });
    timers.Start();
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop) {
            clock += 1;
            timers.Tick();
        }
    });
    constexpr int kThreads = 4;
    std::atomic<int> called[kThreads] = {};
    std::vector<std::thread> users;
    for (int i = 0; i < kThreads; ++i) {
        users.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                // The record lives on this thread's stack for one round, so Remove may return only
                // when the tick thread has finished with it.
                TimerRecord r;
                r.periodMs = 1;
                r.callback = [&, i] { ++called[i]; };
                ASSERT_TRUE(timers.Add(&r));
                // Read after Add, when a call may already have been counted; the loop then waits
                // for one more. Each round thus sees at least one call, which gives the 20 checked
                // at the end.
                int before = called[i];
                while (called[i] == before) std::this_thread::yield();
                timers.Remove(&r);
            }
        });
    }
    for (auto& t : users) t.join();
    // The ticker stops only after the users have been joined, since their Remove calls need its
    // ticks to return.
    stop = true;
    ticker.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_GE(called[i], 20);
}

// A callback that throws (memory running out on the timer thread) ends its own call only: the
// tick goes on to the other records, the exception is reported, and the next tick calls it again.
TEST(TimerCore, ACallbackThatThrowsIsReportedAndTheTickGoesOn) {
    uint32_t now = 1000;
    std::vector<std::string> log;
    TimerCore timers([&] { return now; }, [&](const char* text) { log.push_back(text); });
    ASSERT_TRUE(timers.Start());
    int thrown = 0, after = 0;
    TimerRecord failing, other;
    failing.periodMs = other.periodMs = 1;
    failing.callback = [&] {
        ++thrown;
        throw std::bad_alloc();
    };
    other.callback = [&] { ++after; };
    ASSERT_TRUE(timers.Add(&failing));
    ASSERT_TRUE(timers.Add(&other));
    // Takes both records over without calling them; the two ticks below then give two throws, two
    // reports and two calls of the other record.
    timers.Tick();
    for (int i = 0; i < 2; ++i) {
        ++now;
        EXPECT_TRUE(timers.Tick());
    }
    EXPECT_EQ(thrown, 2);
    EXPECT_EQ(after, 2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("exception"), std::string::npos) << log[0];
    EXPECT_FALSE(timers.OnTickThread()) << "the tick ended";
    timers.RequestStop();
    timers.Finish();
}

}  // namespace
}  // namespace qdplay
