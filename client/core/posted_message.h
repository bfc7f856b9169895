// Posting a message that hands an object to its receiver: the object is filed in the
// process's registry (posted_objects.h) and the message carries its ticket, never its
// address. The receiver calls vistrel::Posted().Take<T>(message, ticket).
// For objects that come in bursts, a queue of the program's own (PostedQueue).
#pragma once
#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "posted_objects.h"

namespace vistrel {

// Posts message with the object's ticket in wParam. False when the post fails; the object is then freed.
template <class T>
bool PostObjectAsWParam(HWND to, UINT message, std::unique_ptr<T> object, LPARAM lParam = 0) {
    const PostedObjects::Ticket ticket = Posted().File(message, std::move(object));
    if (ticket && ::PostMessageW(to, message, WPARAM(ticket), lParam)) return true;
    Posted().Take<T>(message, ticket);
    return false;
}

// The same with the ticket in lParam.
template <class T>
bool PostObjectAsLParam(HWND to, UINT message, WPARAM wParam, std::unique_ptr<T> object) {
    const PostedObjects::Ticket ticket = Posted().File(message, std::move(object));
    if (ticket && ::PostMessageW(to, message, wParam, LPARAM(ticket))) return true;
    Posted().Take<T>(message, ticket);
    return false;
}

// Objects for a window's thread handed over in order through a queue of the program's own. A
// thread's queue of posted messages is bounded (10,000 messages by default) and a post past the
// bound fails, so a burst of objects does not post a message each: the object put into an empty
// queue posts the message (wParam and lParam 0), and the receiver takes the objects in shares,
// the message posted again while objects are left, so that the thread handles its other
// messages between shares. A message from elsewhere only takes a share early. Any thread puts;
// the receiver's thread takes.
template <class T>
class PostedQueue {
public:
    explicit PostedQueue(UINT message) : message_(message) {}
    PostedQueue(const PostedQueue&) = delete;
    PostedQueue& operator=(const PostedQueue&) = delete;

    // Appends the object; posts the message to `to` unless one is on its way. False when that
    // post failed: the object stays queued, and the next Put or Take posts again.
    bool Put(HWND to, T object) {
        std::lock_guard<std::mutex> lock(mu_);
        items_.push_back(std::move(object));
        return PostLocked(to);
    }
    // Up to `most` objects, the oldest first. While objects are left the message is posted to
    // `to` again; else the next Put posts it.
    std::vector<T> Take(HWND to, size_t most) {
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<T> share;
        while (!items_.empty() && share.size() < most) {
            share.push_back(std::move(items_.front()));
            items_.pop_front();
        }
        posted_ = false;
        if (!items_.empty()) PostLocked(to);
        return share;
    }
    // Drops every object (the receiver is gone).
    void Clear() {
        std::lock_guard<std::mutex> lock(mu_);
        items_.clear();
        posted_ = false;
    }
    size_t Size() const {
        std::lock_guard<std::mutex> lock(mu_);
        return items_.size();
    }

private:
    bool PostLocked(HWND to) {
        if (!posted_) posted_ = to && ::PostMessageW(to, message_, 0, 0);
        return posted_;
    }
    const UINT message_;
    mutable std::mutex mu_;
    std::deque<T> items_;
    bool posted_ = false;  // a message is on its way
};

}  // namespace vistrel
