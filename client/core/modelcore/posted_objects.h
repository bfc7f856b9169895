// Objects that travel with posted window messages. Any program on the desktop can post
// to the client's windows, so a message never carries an address: the sender files its
// object here and posts the ticket, and the receiver takes the object back by message,
// ticket and type. A ticket that was never issued, was already taken, or was filed for
// another message or type gives nothing, so a forged or repeated message is ignored.
// Safe from any thread: library callbacks and worker threads file, window threads take.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vistrel {

class PostedObjects {
public:
    using Ticket = std::uintptr_t;  // fits WPARAM and LPARAM; 0 is never issued

    PostedObjects() = default;
    PostedObjects(const PostedObjects&) = delete;
    PostedObjects& operator=(const PostedObjects&) = delete;
    ~PostedObjects() { Clear(); }

    // Keeps the object for a message; returns its ticket (0, object freed, when null).
    template <class T>
    Ticket File(unsigned message, std::unique_ptr<T> object) {
        if (!object) return 0;
        return FileRaw(message, TypeTag<T>(), object.release(), [](void* p) { delete static_cast<T*>(p); });
    }
    // The same for an object made by a New function of its own: Free frees it if it is never
    // taken (the taker frees what it takes with Free too).
    template <auto Free, class T>
    Ticket File(unsigned message, T* object) {
        if (!object) return 0;
        return FileRaw(message, TypeTag<T>(), object, [](void* p) { Free(static_cast<T*>(p)); });
    }

    // The object filed for the message under the ticket, now the caller's; null when there is none.
    // One filed with a Free function of its own is released from the pointer and freed with it.
    template <class T>
    std::unique_ptr<T> Take(unsigned message, Ticket ticket) {
        return std::unique_ptr<T>(static_cast<T*>(TakeRaw(message, TypeTag<T>(), ticket)));
    }

    // Objects filed and not yet taken.
    size_t Outstanding() const;
    // Frees what was never taken, each object as it was filed to be freed (so at exit).
    void Clear();

private:
    struct Entry {
        unsigned message;
        const void* type;
        void* object;
        void (*destroy)(void*);
    };
    template <class T>
    static const void* TypeTag() {
        static const char tag = 0;
        return &tag;
    }
    Ticket FileRaw(unsigned message, const void* type, void* object, void (*destroy)(void*));
    void* TakeRaw(unsigned message, const void* type, Ticket ticket);

    mutable std::mutex mu_;
    std::unordered_map<Ticket, Entry> filed_;
    Ticket next_ = 1;
};

// The process's registry.
PostedObjects& Posted();

}  // namespace vistrel
