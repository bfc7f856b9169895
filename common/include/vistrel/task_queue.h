// A serial executor: one worker thread runs posted tasks in order.
// Portable cores use it where a library answers on a thread of its own.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vistrel {

class TaskQueue {
public:
    TaskQueue();
    // Runs what is queued, then joins. A task may destroy its own queue: what is
    // queued behind it then runs inside the destructor, and the worker ends by
    // itself once that task returns. Either way no task runs after it returns.
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // False once Stop() has begun: the task is dropped.
    bool Post(std::function<void()> task);
    // Blocks until every task posted before this call has run.
    void Drain();
    // Runs what is queued, then ends the worker. Idempotent.
    void Stop();
    // True on the worker thread until it has been joined; safe from any thread.
    bool OnWorker() const { return std::this_thread::get_id() == workerId_.load(); }

private:
    // Shared with the worker, which may outlive the queue (see the destructor).
    struct State {
        std::mutex mu;
        std::condition_variable cv;
        std::deque<std::function<void()>> tasks;
        size_t posted = 0, done = 0;
        bool stopping = false;
    };
    static void Loop(const std::shared_ptr<State>& s);
    static bool RunOne(State& s, std::unique_lock<std::mutex>& lock);
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::atomic<std::thread::id> workerId_{};
    std::thread worker_;
};

}  // namespace vistrel
