// The walks of the shared model's lists, written once for any list with the
// framework's pointer-list interface (GetHeadPosition, GetNext, GetAt, RemoveAt,
// AddTail) and any lock with Lock and Unlock. Every walk holds the list's lock
// from the head to its end or its first match.
#pragma once
#include <type_traits>
#include <utility>

namespace vistrel::model {

template <class Lock>
class ScopedLock {
public:
    explicit ScopedLock(Lock& lock) : lock_(lock) { lock_.Lock(); }
    ~ScopedLock() { lock_.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Lock& lock_;
};

template <class List>
using RecordOf = std::remove_reference_t<decltype(std::declval<List&>().GetAt(std::declval<List&>().GetHeadPosition()))>;

// Appends a record at the tail.
template <class List, class Lock, class Record>
void AppendRecord(List& list, Lock& lock, Record record) {
    ScopedLock<Lock> hold(lock);
    list.AddTail(record);
}

// First record for which match holds, or nullptr; the record is handed out unlocked.
template <class List, class Lock, class Match>
RecordOf<List> FindFirstRecord(List& list, Lock& lock, Match match) {
    ScopedLock<Lock> hold(lock);
    for (auto pos = list.GetHeadPosition(); pos;) {
        auto record = list.GetNext(pos);
        if (match(record)) return record;
    }
    return nullptr;
}

// Takes the first matching record out of the list and frees it; true when there was one.
template <class List, class Lock, class Match, class Free>
bool RemoveFirstRecord(List& list, Lock& lock, Match match, Free free) {
    ScopedLock<Lock> hold(lock);
    for (auto pos = list.GetHeadPosition(); pos;) {
        auto at = pos;
        auto record = list.GetNext(pos);
        if (match(record)) {
            list.RemoveAt(at);
            free(record);
            return true;
        }
    }
    return false;
}

// Takes every matching record out of the list and frees it; the order of the
// others stays. Gives the number removed.
template <class List, class Lock, class Match, class Free>
int RemoveMatchingRecords(List& list, Lock& lock, Match match, Free free) {
    ScopedLock<Lock> hold(lock);
    int removed = 0;
    for (auto pos = list.GetHeadPosition(); pos;) {
        auto at = pos;
        auto record = list.GetNext(pos);  // the next node is taken before this one goes
        if (match(record)) {
            list.RemoveAt(at);
            free(record);
            ++removed;
        }
    }
    return removed;
}

}  // namespace vistrel::model
