#include "vistrel/task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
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

// The last owner may let go of the queue inside one of its tasks: what is queued
// behind that task runs before the queue is gone, and the worker ends by itself.
TEST(TaskQueue, ATaskMayDestroyItsOwnQueue) {
    auto q = std::make_unique<TaskQueue>();
    std::mutex mu;
    std::vector<std::string> seen;
    auto note = [&](const char* s) {
        std::lock_guard<std::mutex> lock(mu);
        seen.push_back(s);
    };
    std::promise<void> go, finished;
    std::shared_future<void> gate = go.get_future().share();
    TaskQueue* raw = q.get();
    raw->Post([gate] { gate.wait(); });  // holds the worker until every task is posted
    raw->Post([&] {
        note("destroying");
        q.reset();
        note("destroyed");
        finished.set_value();
    });
    raw->Post([&] { note("queued behind"); });
    go.set_value();
    finished.get_future().wait();
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(seen, (std::vector<std::string>{"destroying", "queued behind", "destroyed"}));
}

// The last hold on the queue's owner can be what a task holds: it goes on the worker once
// the task has run.
TEST(TaskQueue, ATaskHoldingTheLastReferenceToItsQueueLetsItGo) {
    struct Owner {
        TaskQueue queue;
        std::promise<void>* gone = nullptr;
        ~Owner() {
            queue.Stop();
            gone->set_value();
        }
    };
    std::promise<void> gone;
    auto owner = std::make_shared<Owner>();
    owner->gone = &gone;
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    owner->queue.Post([gate, self = owner] { gate.wait(); });
    owner.reset();
    go.set_value();
    gone.get_future().wait();
}

// OnWorker may be asked on any thread while another stops the queue, and once the
// worker is joined no thread is it, not even one that got the old worker's id.
TEST(TaskQueue, OnWorkerIsSafeWhileStopJoinsAndFalseAfter) {
    TaskQueue q;
    std::atomic<bool> stopped{false}, asked{false}, claimed{false};
    std::thread asker([&] {
        while (!stopped) {
            if (q.OnWorker()) claimed = true;
            asked = true;
        }
    });
    while (!asked) std::this_thread::yield();
    q.Stop();
    stopped = true;
    asker.join();
    EXPECT_FALSE(claimed.load());
    for (int i = 0; i < 4; ++i) {
        bool later = true;
        std::thread([&] { later = q.OnWorker(); }).join();
        EXPECT_FALSE(later) << "thread " << i;
    }
}
