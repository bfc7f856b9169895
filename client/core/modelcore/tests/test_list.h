// A pointer list with the framework's interface and a lock that reports to the
// order checker: what the model's walks run on in the portable tests.
#pragma once
#include <mutex>

#include "lock_order.h"

// Owns its nodes but not what T points to: removing a node never deletes the record. It does no
// locking, so callers guard it themselves.
template <class T>
class TestPtrList {
    struct Node {
        Node* prev;
        Node* next;
        T data;
    };

public:
    TestPtrList() = default;
    TestPtrList(const TestPtrList&) = delete;
    TestPtrList& operator=(const TestPtrList&) = delete;
    ~TestPtrList() {
        while (head_) RemoveAt(head_);
    }
    Node* GetHeadPosition() const { return head_; }
    // Moves pos to the successor before returning, so the caller may then remove the node whose
    // data it got. pos must not be null.
    T& GetNext(Node*& pos) {
        Node* n = pos;
        pos = n->next;
        return n->data;
    }
    T& GetAt(Node* pos) { return pos->data; }
    Node* AddTail(T value) {
        // The old tail becomes prev; in an empty list that is null and head_ is set instead.
        Node* n = new Node{tail_, nullptr, value};
        (tail_ ? tail_->next : head_) = n;
        tail_ = n;
        ++count_;
        return n;
    }
    // Where a neighbour is missing, head_ or tail_ takes the change, so removing the only node
    // leaves both null.
    void RemoveAt(Node* n) {
        (n->prev ? n->prev->next : head_) = n->next;
        (n->next ? n->next->prev : tail_) = n->prev;
        delete n;
        --count_;
    }
    int GetCount() const { return count_; }

private:
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int count_ = 0;
};

class RankedMutex {
public:
    explicit RankedMutex(vistrel::lockorder::LockId id) : id_(id) {}
    // Reports before blocking, so a wrong order is seen even if the lock would then deadlock.
    void Lock() {
        vistrel::lockorder::OnAcquire(id_);
        mutex_.lock();
    }
    void Unlock() {
        mutex_.unlock();
        vistrel::lockorder::OnRelease(id_);
    }

private:
    vistrel::lockorder::LockId id_;
    // Recursive because tests pass a lock they already hold to the list helpers.
    std::recursive_mutex mutex_;
};
