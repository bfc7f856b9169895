// Windows tests: objects a library hands back to a callback, placed where a pointer cut to
// 32 bits no longer finds them, and 32-bit user words that stand for such objects.
//
// Wine puts a 64-bit process's stacks and heaps below 4 GiB, so a test whose callback object
// lives there passes even when its address went through 32 bits somewhere; on a 64-bit
// Windows the same object lies above 4 GiB. HighPlaced<T> builds the object in a block taken
// from the top of the address space (above 4 GiB in a 64-bit process; anywhere in a 32-bit
// one, where every address fits). UserWord gives an object a small number for interfaces whose
// user word has 32 bits: the callback turns the number back with UserWord::Of<T>.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace vistrel_test {

// True where the address cannot pass through 32 bits unharmed (never in a 32-bit process).
inline bool AboveFourGiB(const void* p) {
#ifdef _WIN64
    return reinterpret_cast<uintptr_t>(p) > 0xFFFFFFFFull;
#else
    (void)p;
    return false;
#endif
}

// One T in a block of its own at the top of the address space; freed with this.
template <class T>
class HighPlaced {
public:
    template <class... Args>
    explicit HighPlaced(Args&&... args) {
        void* block = VirtualAlloc(nullptr, sizeof(T), MEM_COMMIT | MEM_RESERVE | MEM_TOP_DOWN, PAGE_READWRITE);
        if (!block) throw std::bad_alloc();
        try {
            if constexpr (std::is_aggregate_v<T>)
                object_ = new (block) T{std::forward<Args>(args)...};
            else
                object_ = new (block) T(std::forward<Args>(args)...);
        } catch (...) {
            VirtualFree(block, 0, MEM_RELEASE);
            throw;
        }
    }
    ~HighPlaced() {
        object_->~T();
        VirtualFree(object_, 0, MEM_RELEASE);
    }
    HighPlaced(const HighPlaced&) = delete;
    HighPlaced& operator=(const HighPlaced&) = delete;

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }

private:
    T* object_ = nullptr;
};

// A 32-bit user word for an object: a slot of a process-wide table (from 1, so that 0 stays
// "no user"), held while this lives. Taking and reading a slot are safe from any thread.
class UserWord {
public:
    explicit UserWord(void* object) {
        for (unsigned i = 1; i < kSlots; ++i) {
            void* expected = nullptr;
            if (Slots()[i].compare_exchange_strong(expected, object)) {
                word_ = i;
                return;
            }
        }
        throw std::bad_alloc();  // more objects at once than any test needs
    }
    ~UserWord() { Slots()[word_].store(nullptr); }
    UserWord(const UserWord&) = delete;
    UserWord& operator=(const UserWord&) = delete;

    unsigned int value() const { return word_; }

    // The object of a word this class gave out; null for 0 or a slot no longer held.
    template <class T>
    static T* Of(uint64_t word) {
        return word > 0 && word < kSlots ? static_cast<T*>(Slots()[word].load()) : nullptr;
    }

private:
    static constexpr unsigned kSlots = 64;
    static std::atomic<void*>* Slots() {
        static std::atomic<void*> slots[kSlots];
        return slots;
    }
    unsigned word_ = 0;
};

}  // namespace vistrel_test
