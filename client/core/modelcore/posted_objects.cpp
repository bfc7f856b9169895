/*
 * Files objects under a mutex in a map keyed by ticket, and hands each one back once, when
 * message, type tag and ticket agree.
 */
#include "posted_objects.h"

namespace vistrel {

void PostedObjects::Clear() {
    std::unordered_map<Ticket, Entry> left;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The swap empties the registry under the lock, and the destroy functions run after it is
        // released, so one that calls back into the registry does not deadlock.
        left.swap(filed_);
    }
    for (auto& f : left) f.second.destroy(f.second.object);
}

PostedObjects::Ticket PostedObjects::FileRaw(unsigned message, const void* type, void* object, void (*destroy)(void*)) {
    std::lock_guard<std::mutex> lock(mu_);
    Ticket ticket;
    do ticket = next_++;  // after a wrap-around, 0 and tickets still out are skipped
    while (ticket == 0 || filed_.count(ticket));
    filed_.emplace(ticket, Entry{message, type, object, destroy});
    return ticket;
}

void* PostedObjects::TakeRaw(unsigned message, const void* type, Ticket ticket) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = filed_.find(ticket);
    // A mismatch leaves the entry filed for its rightful taker.
    if (it == filed_.end() || it->second.message != message || it->second.type != type) return nullptr;
    void* object = it->second.object;
    filed_.erase(it);
    return object;
}

size_t PostedObjects::Outstanding() const {
    std::lock_guard<std::mutex> lock(mu_);
    return filed_.size();
}

PostedObjects& Posted() {
    static PostedObjects registry;
    return registry;
}

}  // namespace vistrel
