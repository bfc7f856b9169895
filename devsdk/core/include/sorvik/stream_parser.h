// The receive side of a live stream connection, without the socket: StreamParser finds the
// stream frames ("QDSY", a 24-byte PesPacketHeader, the payload, "qdsy") in bytes received in
// any split, and DropRule decides what a full fifo does to a frame (predicted video dropped
// until the next key frame, everything else retried; RSL_2_4 asked for every fifth failure).
// Both belong to one receive thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "sorvik/stream_buffers.h"

namespace sorvik {

constexpr uint32_t kStreamBufferSize = 0x80000;  // the receive buffer, 512 KiB
constexpr uint32_t kFrameRecordHead = 28;        // u32 record length + 24-byte header
// The largest payload whose whole frame (magic, header, payload, tail) fits the receive buffer.
constexpr uint32_t kMaxStreamPayload = kStreamBufferSize - kFrameRecordHead - 4;
// Bodies announced above this throw away every buffered byte.
constexpr uint32_t kMaxStreamBody = 0x200000;

class StreamParser {
public:
    enum class Result {
        NeedMore,  // everything buffered was looked at
        Frame,     // *record holds a frame record
        LostTail,  // a frame whose last four bytes were not "qdsy" was dropped
        TooLarge,  // an announced body too large for the frame buffer: all buffered bytes dropped
    };
    struct Record {
        const uint8_t* data = nullptr;  // u32 24 + n, the 24 header bytes, the n payload bytes
        uint32_t length = 0;            // 28 + n
    };

    StreamParser();
    // False when the buffer could not be allocated.
    bool ok() const { return receive_ != nullptr; }

    // Where the next receive may write, and how many bytes (never 0 after Next gave NeedMore).
    // A frame received in part stays in place while the rest of it fits behind it (the records
    // are made where the frames lie); it moves to the front of the buffer when it would not, or
    // when less than 64 KiB of room remain behind it.
    uint8_t* Space(size_t* room);
    void Commit(size_t received);
    // Copies as much as fits; returns the bytes taken.
    size_t Feed(const uint8_t* data, size_t size);
    // Looks for the next frame in what was committed. A Frame's record stays valid until the
    // next call of Next, Space or Feed.
    Result Next(Record* record);

    // Bytes received that no Next has used up yet.
    size_t buffered() const { return filled_ - pos_; }

private:
    std::unique_ptr<uint8_t[]> receive_;
    size_t filled_ = 0;
    size_t pos_ = 0;   // where Next looks next; while a frame is incomplete, its magic
    size_t need_ = 0;  // bytes the incomplete frame at pos_ still lacks (as far as known)
};

// What the receive thread does with a frame record in fifo mode.
class DropRule {
public:
    struct Io {
        std::function<void(uint8_t channel, uint32_t level)> sendRsl;  // RSL_2_4 on the connection
        std::function<void()> pause;                                   // 100 ms between tries
        std::function<bool()> stopped;
    };
    enum class Outcome { Queued, Dropped, Stopped };

    // record: 28 + n bytes as StreamParser gives it.
    Outcome Handle(const uint8_t* record, uint32_t length, StreamFifo& fifo, const Io& io);

    uint32_t level() const { return level_; }
    uint32_t fullCount() const { return full_; }
    bool dropping() const { return drop_; }

private:
    bool drop_ = false;
    uint32_t level_ = 2;
    uint32_t full_ = 0;
};

}  // namespace sorvik
