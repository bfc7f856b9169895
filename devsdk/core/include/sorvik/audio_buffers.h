// Byte rings of the sound paths. ByteRing: an unlocked ring, the common part. AudioFifo: the
// talk's decoded-voice fifo (receive thread puts, playback thread gets; locked inside).
// CaptureRing: the microphone ring of a waveIn capture (capture thread appends, callers dump;
// locked inside); a full ring keeps its oldest bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

namespace sorvik {

class ByteRing {
public:
    // capacity 0, or an allocation that fails, gives a ring that is not ok() and holds nothing.
    explicit ByteRing(uint32_t capacity);
    bool ok() const { return ring_ != nullptr; }
    uint32_t capacity() const { return ring_ ? capacity_ : 0; }
    uint32_t stored() const { return stored_; }
    uint32_t room() const { return capacity() - stored_; }
    // Copies n bytes in (n <= room()).
    void Put(const uint8_t* data, uint32_t n);
    // Copies n bytes out (n <= stored()).
    void Take(uint8_t* out, uint32_t n);
    void Clear() { stored_ = read_ = write_ = 0; }

private:
    const uint32_t capacity_;
    std::unique_ptr<uint8_t[]> ring_;
    uint32_t stored_ = 0;
    uint32_t read_ = 0;
    uint32_t write_ = 0;
};

constexpr uint32_t kAudioFifoCapacity = 0x80000;  // the talk's 512 KiB

class AudioFifo {
public:
    explicit AudioFifo(uint32_t capacity = kAudioFifoCapacity) : ring_(capacity) {}
    bool ok() const { return ring_.ok(); }
    // n, or 0 with nothing written when the free space is smaller.
    uint32_t Put(const void* data, uint32_t n);
    // n when at least n bytes are stored (they are taken), else 0 with nothing taken.
    uint32_t Get(void* out, uint32_t n);
    void Reset();
    uint32_t stored() const;

private:
    mutable std::mutex lock_;
    ByteRing ring_;
};

class CaptureRing {
public:
    explicit CaptureRing(uint32_t capacity) : ring_(capacity) {}
    bool ok() const { return ring_.ok(); }
    // Appends what fits and drops the rest; returns the bytes kept.
    uint32_t Append(const void* data, uint32_t n);
    // 0 when exactly size bytes were taken (*outLength = size); 1 when fewer are stored (nothing
    // taken, *outLength unchanged); size <= 0: *outLength = 0 and 1.
    int Dump(void* out, int size, int* outLength);
    void Reset();
    uint32_t stored() const;

private:
    mutable std::mutex lock_;
    ByteRing ring_;
};

}  // namespace sorvik
