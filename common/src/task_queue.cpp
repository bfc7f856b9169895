#include "vistrel/task_queue.h"

namespace vistrel {

TaskQueue::TaskQueue() : worker_([s = state_] { Loop(s); }) { workerId_ = worker_.get_id(); }

TaskQueue::~TaskQueue() {
    Stop();
    if (!OnWorker()) return;
    // One of its own tasks lets go of the queue, and a thread cannot join itself.
    std::unique_lock<std::mutex> lock(state_->mu);
    while (RunOne(*state_, lock)) {
    }
    lock.unlock();
    worker_.detach();  // its loop holds the state and returns once this task does
}

bool TaskQueue::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        if (state_->stopping) return false;
        state_->tasks.push_back(std::move(task));
        ++state_->posted;
    }
    state_->cv.notify_all();
    return true;
}

void TaskQueue::Drain() {
    std::unique_lock<std::mutex> lock(state_->mu);
    if (OnWorker()) return;  // would wait for itself
    size_t target = state_->posted;
    state_->cv.wait(lock, [&] { return state_->done >= target; });
}

void TaskQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        state_->stopping = true;
    }
    state_->cv.notify_all();
    if (worker_.joinable() && !OnWorker()) {
        worker_.join();
        workerId_ = std::thread::id();  // a later thread may be given the same id
    }
}

// Runs the first queued task, if any, without the lock held while it calls out.
bool TaskQueue::RunOne(State& s, std::unique_lock<std::mutex>& lock) {
    if (s.tasks.empty()) return false;
    auto task = std::move(s.tasks.front());
    s.tasks.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what it holds goes without the lock: it may be the queue's owner
    lock.lock();
    ++s.done;
    s.cv.notify_all();
    return true;
}

void TaskQueue::Loop(const std::shared_ptr<State>& s) {
    std::unique_lock<std::mutex> lock(s->mu);
    for (;;) {
        s->cv.wait(lock, [&] { return s->stopping || !s->tasks.empty(); });
        if (!RunOne(*s, lock)) return;  // stopping and nothing left
    }
}

}  // namespace vistrel
