// A caller's callback and its user value, called from the library's threads. Replacing it
// returns once every call begun before has returned (later calls may keep coming meanwhile),
// except on the thread making a call: a callback may replace itself.
#pragma once
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qdplay {

template <class Fn, class User>
class CallbackSlot {
public:
    void Set(Fn fn, User user) {
        std::unique_lock<std::mutex> hold(lock_);
        fn_ = fn;
        user_ = user;
        const uint64_t upTo = begun_;
        ++waiting_;
        ended_.wait(hold, [&] { return done_ >= upTo || thread_ == GetCurrentThreadId(); });
        --waiting_;
    }
    // Calls the callback with args and the user value; none set: nothing.
    template <class... Args>
    void Call(Args... args) {
        Fn fn;
        User user;
        {
            std::lock_guard<std::mutex> hold(lock_);
            fn = fn_;
            user = user_;
            if (!fn) return;
            thread_ = GetCurrentThreadId();
            ++begun_;
        }
        fn(args..., user);
        std::lock_guard<std::mutex> hold(lock_);
        ++done_;
        ended_.notify_all();
    }
    // Replacements waiting for a call.
    int Waiting() {
        std::lock_guard<std::mutex> hold(lock_);
        return waiting_;
    }

private:
    std::mutex lock_;
    std::condition_variable ended_;
    Fn fn_ = nullptr;
    User user_{};
    DWORD thread_ = 0;              // of the last call begun
    uint64_t begun_ = 0, done_ = 0;  // calls
    int waiting_ = 0;
};

}  // namespace qdplay
