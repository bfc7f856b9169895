// The process-wide timer service's logic: registered records are called back at their periods
// from the ticks of the platform's periodic timers. Portable behind a millisecond clock; the
// Windows shell creates the multimedia timers, calls Tick from them and kills them when Tick
// says so. Ticks run one at a time; callbacks run on the ticking thread with no lock of the
// service held except the tick's own, so a callback may add or remove records. A callback that
// throws ends that call only: it is reported to the log and called again at its next period.
//
// A record belongs to its user and must outlive its registration: Remove returns only once no
// tick will call it again. On the ticking thread (from a callback) the record goes at once: it
// may be freed or added again as soon as Remove returns.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qdplay {

struct TimerRecord {
    uint32_t periodMs = 40;
    std::function<void()> callback;

    // The service's bookkeeping.
    uint32_t lastCallMs = 0;
    bool running = false;  // cleared by Remove
    bool listed = false;   // pending or in the list
};

class TimerCore {
public:
    // log: where an exception that ended a callback is reported (optional).
    explicit TimerCore(std::function<uint32_t()> nowMs, std::function<void(const char* text)> log = nullptr);
    ~TimerCore();

    // Opens the service for registrations; false when it is already running.
    bool Start();
    bool Running() const;

    // Queues the record for the next tick; false (and nothing kept) when the service is not
    // running or the record is registered already.
    bool Add(TimerRecord* record);
    // Stops calling the record. Waits for the tick that drops it, unless called from a tick or
    // when the service is stopping or stopped (then it is dropped at once, and a record
    // removed from a tick may be added again for the next tick).
    void Remove(TimerRecord* record);
    // Whether the record is registered and not removed.
    bool IsRunning(const TimerRecord* record) const;
    // Whether the calling thread is running a tick.
    bool OnTickThread() const;

    // One tick. Returns false once a stop was asked for: the caller kills its timers, then
    // calls Finish (further ticks do nothing and return false).
    bool Tick();
    // Asks the ticks to stop; Registrations fail from now on.
    void RequestStop();
    // Drops every record and releases all waiters; the service is stopped.
    void Finish();
    // Waits until Finish has run.
    void WaitStopped();

private:
    void Log(const char* what) noexcept;

    std::function<uint32_t()> now_;
    std::function<void(const char*)> log_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::mutex tickLock_;
    std::thread::id tickThread_;
    std::deque<TimerRecord*> pending_;
    std::vector<TimerRecord*> list_;
    bool running_ = false;   // registrations accepted
    bool stopping_ = false;  // a stop was asked for, Finish has not run
};

}  // namespace qdplay
