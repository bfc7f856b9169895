#pragma once
// Objects the library hands out to callers by address (live and audio streams). A call holds
// one by a count, so that a close coming meanwhile waits for it before the object is destroyed;
// of two closes at once only one takes it.

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace sorvik_dll {

template <class T>
class HandedOut {
public:
    // A call's hold on a registered object; empty for a null, unknown or closing one.
    class Hold {
    public:
        Hold(HandedOut& registry, const void* p) : r_(registry) {
            std::lock_guard<std::mutex> guard(r_.lock);
            if (p && r_.objects_.count(p)) {
                t_ = static_cast<T*>(const_cast<void*>(p));
                ++r_.users_[p];
            }
        }
        ~Hold() {
            if (!t_) return;
            {
                std::lock_guard<std::mutex> guard(r_.lock);
                if (--r_.users_[t_] == 0) r_.users_.erase(t_);
            }
            r_.idle_.notify_all();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        explicit operator bool() const { return t_ != nullptr; }
        T* operator->() const { return t_; }

    private:
        HandedOut& r_;
        T* t_ = nullptr;
    };

    // also(t) runs under the lock, for what the owner keeps beside each object.
    template <class Also>
    void Add(T* t, Also also) {
        std::lock_guard<std::mutex> guard(lock);
        objects_.insert(t);
        also(t);
    }
    void Add(T* t) {
        Add(t, [](T*) {});
    }

    // Takes the object out and waits for the calls holding it; null when it was not registered
    // (or another close took it first). forget(p) runs under the lock once it is out.
    template <class Forget>
    T* Take(const void* p, Forget forget) {
        std::unique_lock<std::mutex> guard(lock);
        if (!p || !objects_.erase(p)) return nullptr;
        forget(p);
        idle_.wait(guard, [this, p] { return users_.count(p) == 0; });
        return static_cast<T*>(const_cast<void*>(p));
    }
    T* Take(const void* p) {
        return Take(p, [](const void*) {});
    }

    std::mutex lock;  // also guards what the owner keeps beside each object

private:
    std::condition_variable idle_;
    std::set<const void*> objects_;
    std::map<const void*, int> users_;
};

}  // namespace sorvik_dll
