/*
 * Two queues that pass stream data from a producer to a consumer. StreamFifo is a byte ring of
 * records, each led by a 4 byte length that Put stores as given and Get strips. Its large copies
 * run outside the lock: putting_ and getting_ mark them as under way, and stored_ counts them only
 * when they are done. CVideoDataList keeps whole frames as nodes and throws old ones away when it
 * grows too long.
 */
#include "sorvik/stream_buffers.h"

#include <chrono>
#include <cstring>

#include "sorvik/trace.h"
#include "vistrel/bytes.h"

namespace sorvik {

StreamFifo::StreamFifo(uint32_t capacity) : capacity_(capacity), ring_(new uint8_t[capacity]) {}

void StreamFifo::WaitIdle(std::unique_lock<std::mutex>& guard, bool putter, bool getter) {
    idle_.wait(guard, [&] { return !(putter && putting_) && !(getter && getting_); });
}

// All or nothing: returns length, or 0 when the record does not fit. The data must begin with a
// length word equal to length - 4, or Get loses its place.
uint32_t StreamFifo::Put(const void* data, uint32_t length) {
    if (length == 0) {
        Trace("my gold\n");
        return 0;
    }
    std::unique_lock<std::mutex> guard(lock_);
    WaitIdle(guard, true, false);
    if (length > capacity_ - stored_) {
        // The getter has to make room: it must not sleep on a held wake.
        if (wakePending_) {
            wakePending_ = false;
            data_.notify_one();
        }
        return 0;
    }
    const uint32_t at = write_;
    putting_ = true;
    guard.unlock();
    // Free space only: no getter reads it until stored_ counts it.
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The copy wraps at the end: with capacity 100, at 90 and length 24, 10 bytes go to the end
    // and 14 to the front, and write_ becomes 14.
    const uint32_t first = length < capacity_ - at ? length : capacity_ - at;
    std::memcpy(ring_.get() + at, p, first);
    std::memcpy(ring_.get(), p + first, length - first);
    guard.lock();
    putting_ = false;
    write_ = (at + length) % capacity_;
    stored_ += length;
    idle_.notify_all();
    if (holdWakes_)
        wakePending_ = true;
    else
        data_.notify_one();
    return length;
}

void StreamFifo::Copy(uint8_t* out, uint32_t from, uint32_t n) const {
    const uint32_t first = n < capacity_ - from ? n : capacity_ - from;
    std::memcpy(out, ring_.get() + from, first);
    std::memcpy(out + first, ring_.get(), n - first);
}

uint32_t StreamFifo::Get(void* buffer, uint32_t size) {
    std::unique_lock<std::mutex> guard(lock_);
    WaitIdle(guard, false, true);
    if (stored_ < 4) return 0;
    uint8_t word[4];
    Copy(word, read_, 4);
    const uint32_t length = vistrel::LoadU32(word);
    // A length beyond the stored bytes or the caller's buffer empties the whole fifo.
    if (length > stored_ - 4 || length > capacity_ || length > size) {
        // A put under way still has to add its length at its old position, so it must finish
        // before the indexes go back to zero.
        WaitIdle(guard, true, false);
        stored_ = read_ = write_ = 0;
        room_.notify_all();
        return 0;
    }
    const uint32_t at = (read_ + 4) % capacity_;
    getting_ = true;
    guard.unlock();
    // Stored bytes only: no putter writes them until stored_ lets them go.
    Copy(static_cast<uint8_t*>(buffer), at, length);
    guard.lock();
    getting_ = false;
    read_ = (at + length) % capacity_;
    stored_ -= 4 + length;
    idle_.notify_all();
    room_.notify_all();
    return length;
}

void StreamFifo::Reset() {
    std::unique_lock<std::mutex> guard(lock_);
    WaitIdle(guard, true, true);
    stored_ = read_ = write_ = 0;
    room_.notify_all();
}

uint32_t StreamFifo::stored() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stored_;
}

bool StreamFifo::WaitForData(int ms) {
    std::unique_lock<std::mutex> guard(lock_);
    return data_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return stored_ >= 4; });
}

// While held, puts only note that a wake is due; letting go sends one for all of them.
void StreamFifo::HoldWakes(bool hold) {
    std::lock_guard<std::mutex> guard(lock_);
    holdWakes_ = hold;
    if (!hold && wakePending_) {
        wakePending_ = false;
        data_.notify_one();
    }
}

bool StreamFifo::WaitForRoom(uint32_t length, int ms) {
    std::unique_lock<std::mutex> guard(lock_);
    // A length above the capacity cannot fit and waits out the full time.
    return room_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return length <= capacity_ - stored_; });
}

void CVideoDataList::AddToVDList(const uint8_t* record, uint32_t recordLength) {
    if (!record || recordLength < 4) return;
    const uint32_t length = vistrel::LoadU32(record);
    if (length > recordLength - 4) return;
    std::unique_ptr<CVideoDataNode> node(new (std::nothrow) CVideoDataNode);
    if (!node) return;
    try {
        node->data.assign(record + 4, record + 4 + length);
        node->data.push_back(0);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Trim takes lock_ itself, so it has to run before the lock below.
    Trim();
    std::lock_guard<std::mutex> guard(lock_);
    nodes_.push_back(std::move(node));
}

void CVideoDataList::Trim() {
    std::lock_guard<std::mutex> guard(lock_);
    if (nodes_.size() <= kTrimAbove) return;
    // Keeps the newest kHandOutAt nodes, so GetFrame still has enough to hand one out.
    nodes_.erase(nodes_.begin(), nodes_.end() - kHandOutAt);
}

std::unique_ptr<CVideoDataNode> CVideoDataList::GetFrame() {
    std::lock_guard<std::mutex> guard(lock_);
    // One node leaves only while kHandOutAt are present, so kHandOutAt - 1 stay behind.
    if (nodes_.size() < kHandOutAt) return nullptr;
    std::unique_ptr<CVideoDataNode> node = std::move(nodes_.front());
    nodes_.pop_front();
    return node;
}

void CVideoDataList::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    nodes_.clear();
}

size_t CVideoDataList::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return nodes_.size();
}

}  // namespace sorvik
