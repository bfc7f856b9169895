// A serial executor: one worker thread runs posted tasks in order.
// Portable cores use it where a library answers on a thread of its own.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vistrel {

class TaskQueue {
public:
    TaskQueue();
    ~TaskQueue();  // runs what is queued, then joins
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // False once Stop() has begun: the task is dropped.
    bool Post(std::function<void()> task);
    // Blocks until every task posted before this call has run.
    void Drain();
    // Runs what is queued, then ends the worker. Idempotent.
    void Stop();
    bool OnWorker() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    void Loop();
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    size_t posted_ = 0, done_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace vistrel
