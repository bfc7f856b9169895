/*
 * Byte rings for audio that wrap at the end of a fixed array. AudioFifo and CaptureRing put a
 * mutex around a ByteRing and check sizes before they call Put or Take, which check nothing.
 * AudioFifo moves a block whole or not at all, while CaptureRing's Append stores as much as fits.
 */
#include "sorvik/audio_buffers.h"

#include <cstring>
#include <new>

namespace sorvik {

ByteRing::ByteRing(uint32_t capacity)
    : capacity_(capacity), ring_(capacity ? new (std::nothrow) uint8_t[capacity]() : nullptr) {}

// The caller must have checked the room. With capacity 10, write_ 8 and n 5, two bytes go to
// offsets 8 and 9, three to offset 0, and write_ becomes 3.
void ByteRing::Put(const uint8_t* data, uint32_t n) {
    const uint32_t first = n < capacity_ - write_ ? n : capacity_ - write_;
    std::memcpy(ring_.get() + write_, data, first);
    std::memcpy(ring_.get(), data + first, n - first);
    write_ = (write_ + n) % capacity_;
    stored_ += n;
}

void ByteRing::Take(uint8_t* out, uint32_t n) {
    const uint32_t first = n < capacity_ - read_ ? n : capacity_ - read_;
    std::memcpy(out, ring_.get() + read_, first);
    std::memcpy(out + first, ring_.get(), n - first);
    read_ = (read_ + n) % capacity_;
    stored_ -= n;
}

uint32_t AudioFifo::Put(const void* data, uint32_t n) {
    std::lock_guard<std::mutex> g(lock_);
    if (n == 0 || n > ring_.room()) return 0;
    ring_.Put(static_cast<const uint8_t*>(data), n);
    return n;
}

uint32_t AudioFifo::Get(void* out, uint32_t n) {
    std::lock_guard<std::mutex> g(lock_);
    if (n == 0 || n > ring_.stored()) return 0;
    ring_.Take(static_cast<uint8_t*>(out), n);
    return n;
}

void AudioFifo::Reset() {
    std::lock_guard<std::mutex> g(lock_);
    ring_.Clear();
}

uint32_t AudioFifo::stored() const {
    std::lock_guard<std::mutex> g(lock_);
    return ring_.stored();
}

uint32_t CaptureRing::Append(const void* data, uint32_t n) {
    std::lock_guard<std::mutex> g(lock_);
    if (n > ring_.room()) n = ring_.room();
    if (n) ring_.Put(static_cast<const uint8_t*>(data), n);
    return n;
}

// Returns 0 on success and 1 otherwise. When fewer than size bytes are stored, nothing is taken
// and *outLength stays untouched.
int CaptureRing::Dump(void* out, int size, int* outLength) {
    if (size <= 0) {
        if (outLength) *outLength = 0;
        return 1;
    }
    std::lock_guard<std::mutex> g(lock_);
    if (static_cast<uint32_t>(size) > ring_.stored()) return 1;
    ring_.Take(static_cast<uint8_t*>(out), static_cast<uint32_t>(size));
    if (outLength) *outLength = size;
    return 0;
}

void CaptureRing::Reset() {
    std::lock_guard<std::mutex> g(lock_);
    ring_.Clear();
}

uint32_t CaptureRing::stored() const {
    std::lock_guard<std::mutex> g(lock_);
    return ring_.stored();
}

}  // namespace sorvik
