#include "vistrel/task_queue.h"

namespace vistrel {

TaskQueue::TaskQueue() : worker_([this] { Loop(); }) {}

TaskQueue::~TaskQueue() { Stop(); }

bool TaskQueue::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (stopping_) return false;
        tasks_.push_back(std::move(task));
        ++posted_;
    }
    cv_.notify_all();
    return true;
}

void TaskQueue::Drain() {
    std::unique_lock<std::mutex> lock(mu_);
    if (OnWorker()) return;  // would wait for itself
    size_t target = posted_;
    cv_.wait(lock, [&] { return done_ >= target; });
}

void TaskQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable() && !OnWorker()) worker_.join();
}

void TaskQueue::Loop() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        cv_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;  // stopping and nothing left
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();  // no lock held while the task calls out
        lock.lock();
        ++done_;
        cv_.notify_all();
    }
}

}  // namespace vistrel
