#include "vistrel/task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using vistrel::TaskQueue;

TEST(TaskQueue, RunsTasksInOrderFromManyPosters) {
    TaskQueue q;
    std::vector<int> seen;  // touched only on the worker
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i) q.Post([&seen, t, i] { seen.push_back(t * 1000 + i); });
        });
    for (auto& p : posters) p.join();
    q.Drain();
    ASSERT_EQ(seen.size(), 1000u);
    // Each poster's tasks keep their own order.
    int last[4] = {-1, -1, -1, -1};
    for (int v : seen) {
        EXPECT_GT(v % 1000, last[v / 1000]);
        last[v / 1000] = v % 1000;
    }
}

TEST(TaskQueue, StopRunsQueuedWorkThenRefuses) {
    std::atomic<int> ran{0};
    TaskQueue q;
    for (int i = 0; i < 100; ++i) q.Post([&] { ++ran; });
    q.Stop();
    EXPECT_EQ(ran.load(), 100);
    EXPECT_FALSE(q.Post([&] { ++ran; }));
    q.Stop();  // idempotent
    EXPECT_EQ(ran.load(), 100);
}

TEST(TaskQueue, TaskMayPostAndDrainFromWorkerDoesNotDeadlock) {
    TaskQueue q;
    std::atomic<int> ran{0};
    q.Post([&] {
        q.Post([&] { ++ran; });
        q.Drain();  // on the worker: returns at once
        ++ran;
    });
    q.Drain();
    q.Drain();
    EXPECT_EQ(ran.load(), 2);
}
