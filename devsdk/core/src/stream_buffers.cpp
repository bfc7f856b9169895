#include "sorvik/stream_buffers.h"

#include <cstring>

#include "sorvik/trace.h"
#include "vistrel/bytes.h"

namespace sorvik {

StreamFifo::StreamFifo(uint32_t capacity) : capacity_(capacity), ring_(new uint8_t[capacity]) {}

uint32_t StreamFifo::Put(const void* data, uint32_t length) {
    if (length == 0) {
        Trace("my gold\n");
        return 0;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (length > capacity_ - stored_) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint32_t first = length < capacity_ - write_ ? length : capacity_ - write_;
    std::memcpy(ring_.get() + write_, p, first);
    std::memcpy(ring_.get(), p + first, length - first);
    write_ = (write_ + length) % capacity_;
    stored_ += length;
    return length;
}

void StreamFifo::ReadLocked(uint8_t* out, uint32_t n) {
    const uint32_t first = n < capacity_ - read_ ? n : capacity_ - read_;
    std::memcpy(out, ring_.get() + read_, first);
    std::memcpy(out + first, ring_.get(), n - first);
    read_ = (read_ + n) % capacity_;
    stored_ -= n;
}

uint32_t StreamFifo::Get(void* buffer, uint32_t size) {
    std::lock_guard<std::mutex> guard(lock_);
    if (stored_ < 4) return 0;
    uint8_t word[4];
    ReadLocked(word, 4);
    const uint32_t length = vistrel::LoadU32(word);
    if (length > stored_ || length > capacity_ || length > size) {
        stored_ = read_ = write_ = 0;
        return 0;
    }
    ReadLocked(static_cast<uint8_t*>(buffer), length);
    return length;
}

void StreamFifo::Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    stored_ = read_ = write_ = 0;
}

uint32_t StreamFifo::stored() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stored_;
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
    Trim();
    std::lock_guard<std::mutex> guard(lock_);
    nodes_.push_back(std::move(node));
}

void CVideoDataList::Trim() {
    std::lock_guard<std::mutex> guard(lock_);
    if (nodes_.size() <= kTrimAbove) return;
    nodes_.erase(nodes_.begin(), nodes_.end() - kHandOutAt);
}

std::unique_ptr<CVideoDataNode> CVideoDataList::GetFrame() {
    std::lock_guard<std::mutex> guard(lock_);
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
