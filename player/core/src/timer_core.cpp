/*
 * Runs periodic callbacks from a Tick that an outside thread calls repeatedly. Added records wait
 * in pending_ until the next tick moves them to list_, where due ones are collected under lock_
 * and then called without it, so callbacks may add or remove records. Records belong to the
 * caller, and their listed flag tells whether the core still holds a pointer. Stopping takes two
 * steps: RequestStop makes Tick return false, and Finish then empties the lists and wakes waiters.
 */
#include "qdplay/timer_core.h"

#include <algorithm>
#include <exception>
#include <string>

namespace qdplay {

TimerCore::TimerCore(std::function<uint32_t()> nowMs, std::function<void(const char*)> log)
    : now_(std::move(nowMs)), log_(std::move(log)) {}

TimerCore::~TimerCore() = default;

bool TimerCore::Start() {
    std::lock_guard<std::mutex> lock(lock_);
    if (running_ || stopping_) return false;
    running_ = true;
    return true;
}

bool TimerCore::Running() const {
    std::lock_guard<std::mutex> lock(lock_);
    return running_;
}

bool TimerCore::Add(TimerRecord* record) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!running_ || record->listed) return false;
    record->running = true;
    record->listed = true;
    pending_.push_back(record);
    return true;
}

// Once this returns the core no longer holds the record. From another thread it may block until a
// later tick or Finish drops the record, so the caller must not hold anything a callback needs.
void TimerCore::Remove(TimerRecord* record) {
    std::unique_lock<std::mutex> lock(lock_);
    if (!record->listed) return;
    record->running = false;
    auto p = std::find(pending_.begin(), pending_.end(), record);
    if (p != pending_.end()) {
        pending_.erase(p);
        record->listed = false;
        return;
    }
    if (tickThread_ == std::this_thread::get_id()) {
        // From a callback: it goes now, so that it may be freed or added again at once; the
        // tick looks a due record up in the list before it calls it.
        list_.erase(std::find(list_.begin(), list_.end(), record));
        record->listed = false;
        changed_.notify_all();
        return;
    }
    changed_.wait(lock, [&] { return !record->listed; });
}

bool TimerCore::IsRunning(const TimerRecord* record) const {
    std::lock_guard<std::mutex> lock(lock_);
    return record->running;
}

bool TimerCore::OnTickThread() const {
    std::lock_guard<std::mutex> lock(lock_);
    return tickThread_ == std::this_thread::get_id();
}

bool TimerCore::Tick() {
    // Keeps two ticks from overlapping, which tickThread_ relies on since it can name only one
    // thread.
    std::lock_guard<std::mutex> tick(tickLock_);
    std::vector<TimerRecord*> due;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!running_) return false;
        if (stopping_) return false;
        const uint32_t now = now_();
        while (!pending_.empty()) {
            TimerRecord* r = pending_.front();
            pending_.pop_front();
            // The period counts from this tick, not from Add.
            r->lastCallMs = now;
            list_.push_back(r);
        }
        bool dropped = false;
        for (auto it = list_.begin(); it != list_.end();) {
            TimerRecord* r = *it;
            if (!r->running) {
                r->listed = false;
                it = list_.erase(it);
                dropped = true;
                continue;
            }
            if (uint32_t(now - r->lastCallMs) >= r->periodMs) {
                // Advancing by one period instead of to now keeps the rhythm and catches up one
                // call per tick: with period 40, last call 1000 and now 1095, it becomes 1040 and
                // the next tick calls again. The unsigned difference above survives counter wrap.
                r->lastCallMs += r->periodMs;
                due.push_back(r);
            }
            ++it;
        }
        if (dropped) changed_.notify_all();
        // Set before the lock is released, so a Remove made inside a callback recognises its own
        // thread and does not wait for itself.
        tickThread_ = std::this_thread::get_id();
    }
    for (TimerRecord* r : due) {
        bool call;
        {
            // A record removed by an earlier callback of this tick may be gone: only its
            // address is compared until it is found listed.
            std::lock_guard<std::mutex> lock(lock_);
            call = std::find(list_.begin(), list_.end(), r) != list_.end() && r->running;
        }
        if (!call || !r->callback) continue;
        // An exception ends this call only: the tick, the other records and the process go on.
        try {
            r->callback();
        } catch (const std::exception& e) {
            Log(e.what());
        } catch (...) {
            Log("unknown");
        }
    }
    std::lock_guard<std::mutex> lock(lock_);
    tickThread_ = std::thread::id();
    return !stopping_;
}

// Runs inside the exception handlers of Tick, so an exception from the log function must not
// escape.
void TimerCore::Log(const char* what) noexcept {
    if (!log_) return;
    try {
        log_((std::string("QDPlay: a timer callback ended by an exception: ") + what).c_str());
    } catch (...) {
        // No memory left even for the report.
    }
}

void TimerCore::RequestStop() {
    std::lock_guard<std::mutex> lock(lock_);
    // Ignored unless running, so an early request cannot block a later Start.
    if (running_) stopping_ = true;
}

void TimerCore::Finish() {
    std::lock_guard<std::mutex> lock(lock_);
    for (TimerRecord* r : list_) {
        r->running = false;
        r->listed = false;
    }
    for (TimerRecord* r : pending_) {
        r->running = false;
        r->listed = false;
    }
    list_.clear();
    pending_.clear();
    running_ = false;
    stopping_ = false;
    // Wakes both WaitStopped and any Remove still waiting for a tick that will not come.
    changed_.notify_all();
}

void TimerCore::WaitStopped() {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [&] { return !running_; });
}

}  // namespace qdplay
