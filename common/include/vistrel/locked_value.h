// A value one thread replaces whole and others read whole: the user-interface
// thread publishes the shapes a page draws, the device library's render thread
// takes a copy for each picture and draws from the copy. The lock is held only
// while copying; never call another module with it held (none is reachable).
#pragma once
#include <mutex>

namespace vistrel {

template <class T>
class LockedValue {
public:
    void Store(const T& value) {
        std::lock_guard<std::mutex> lock(mu_);
        value_ = value;
    }
    T Load() const {
        std::lock_guard<std::mutex> lock(mu_);
        return value_;
    }

private:
    mutable std::mutex mu_;
    T value_{};
};

}  // namespace vistrel
