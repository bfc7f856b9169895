// The two queues between a live stream connection's receive thread and the channel's render
// thread. StreamFifo: a byte ring of records (u32 length L, then L bytes) with back-pressure:
// a put that does not fit is refused whole. CVideoDataList: the fluency-first list of frame
// copies that hands a frame out only while six or more are queued and never refuses one.
// Both are locked inside: the receive thread puts, the render thread takes, callers reset. The
// fifo copies outside its lock (a put into free space, a get out of stored records), so one
// putter and one getter copy at the same time; a second putter or getter, and Reset, wait.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace sorvik {

constexpr uint32_t kStreamFifoCapacity = 0x80000;  // 512 KiB, every user's size

class StreamFifo {
public:
    explicit StreamFifo(uint32_t capacity = kStreamFifoCapacity);
    StreamFifo(const StreamFifo&) = delete;
    StreamFifo& operator=(const StreamFifo&) = delete;

    // Writes all length bytes and returns length, or writes nothing and returns 0 when they do
    // not fit in the free space (or length is 0).
    uint32_t Put(const void* data, uint32_t length);
    // Takes the next record's L bytes into buffer (which must hold `size` >= L bytes) and
    // returns L; 0 when no record is stored. A length word larger than what is stored, than
    // the capacity or than size clears the whole fifo and returns 0.
    uint32_t Get(void* buffer, uint32_t size);
    void Reset();
    // Waits up to ms until length bytes would fit (a Get or Reset made room); true when they do.
    bool WaitForRoom(uint32_t length, int ms);
    // Waits up to ms until a record is stored; true when one is.
    bool WaitForData(int ms);
    // While held, a put does not wake a getter waiting in WaitForData: the getter is woken once,
    // when the hold ends or when a put is refused for lack of room. For a putter that stores
    // several records at a time (the records of one receive).
    void HoldWakes(bool hold);

    uint32_t stored() const;
    uint32_t capacity() const { return capacity_; }

private:
    void Copy(uint8_t* out, uint32_t from, uint32_t n) const;
    void WaitIdle(std::unique_lock<std::mutex>& guard, bool putter, bool getter);

    mutable std::mutex lock_;
    std::condition_variable room_;
    std::condition_variable data_;
    std::condition_variable idle_;
    bool putting_ = false;
    bool getting_ = false;
    bool holdWakes_ = false;
    bool wakePending_ = false;  // a record was put while wakes were held
    uint32_t stored_ = 0;
    uint32_t read_ = 0;
    uint32_t write_ = 0;
    const uint32_t capacity_;
    std::unique_ptr<uint8_t[]> ring_;
};

// One queued frame: the 24-byte header, its payload and one zero byte.
struct CVideoDataNode {
    std::vector<uint8_t> data;
};

class CVideoDataList {
public:
    static constexpr size_t kHandOutAt = 6;   // frames queued before one is handed out
    static constexpr size_t kTrimAbove = 72;  // an add finding more cuts back to kHandOutAt

    // record: u32 L, then L bytes (a fifo record). Copies the L bytes and a zero byte behind
    // them; a record shorter than its length word is ignored.
    void AddToVDList(const uint8_t* record, uint32_t recordLength);
    // The oldest frame while at least kHandOutAt are queued, else null.
    std::unique_ptr<CVideoDataNode> GetFrame();
    void Clear();
    size_t size() const;

private:
    void Trim();

    mutable std::mutex lock_;
    std::deque<std::unique_ptr<CVideoDataNode>> nodes_;
};

}  // namespace sorvik
