/*
 * Cuts a received byte stream into frames and decides what happens when the queue for them is
 * full. The caller asks Space for room, receives into it, reports the count to Commit and calls
 * Next until it wants more. Frames stay in the one receive buffer, so a record is good only until
 * the next call of Next or Space. DropRule then queues a record; under pressure it waits, drops
 * video or reports a higher level through sendRsl.
 */
#include "sorvik/stream_parser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sorvik/trace.h"
#include "vistrel/bytes.h"

namespace sorvik {

namespace {
constexpr uint8_t kHead[4] = {'Q', 'D', 'S', 'Y'};
constexpr uint8_t kTail[4] = {'q', 'd', 's', 'y'};
}  // namespace

StreamParser::StreamParser() : receive_(new (std::nothrow) uint8_t[kStreamBufferSize]) {}

uint8_t* StreamParser::Space(size_t* room) {
    if (pos_ == filled_) {
        pos_ = filled_ = 0;
    } else if (pos_ > 0 && kStreamBufferSize - filled_ < std::max<size_t>(need_, kStreamBufferSize / 8)) {
        // A frame begun near the end moves to the front, where the whole of it fits.
        std::memmove(receive_.get(), receive_.get() + pos_, filled_ - pos_);
        filled_ -= pos_;
        pos_ = 0;
    }
    *room = kStreamBufferSize - filled_;
    return receive_.get() + filled_;
}

void StreamParser::Commit(size_t received) {
    if (received > kStreamBufferSize - filled_) received = kStreamBufferSize - filled_;
    filled_ += received;
}

size_t StreamParser::Feed(const uint8_t* data, size_t size) {
    size_t room = 0;
    uint8_t* space = Space(&room);
    const size_t take = size < room ? size : room;
    if (take > 0) std::memcpy(space, data, take);
    Commit(take);
    return take;
}

StreamParser::Result StreamParser::Next(Record* record) {
    uint8_t* r = receive_.get();
    need_ = 0;
    size_t i = pos_;
    while (i + 4 <= filled_ && std::memcmp(r + i, kHead, 4) != 0) ++i;
    if (i + 4 > filled_) {
        // Keep only what may be the start of a magic.
        const size_t keep = filled_ - i < 3 ? filled_ - i : 3;
        std::memmove(r, r + filled_ - keep, keep);
        filled_ = keep;
        pos_ = 0;
        return Result::NeedMore;
    }
    // A frame stays where it was received, from its magic on, until all of it is there.
    pos_ = i;
    const size_t have = filled_ - pos_;
    if (have < kFrameRecordHead) {
        need_ = kFrameRecordHead - have;
        return Result::NeedMore;
    }
    const uint32_t payload = vistrel::LoadU32(r + pos_ + 4 + 20);
    // The sum is made in 64 bits, as payload + 4 could wrap to a small number in 32.
    if (payload > kMaxStreamPayload || uint64_t(payload) + 4 > kMaxStreamBody) {
        Trace("\n>>>>stream frame of %u bytes dropped>>>\n", payload);
        pos_ = filled_ = 0;
        return Result::TooLarge;
    }
    const size_t size = kFrameRecordHead + size_t(payload) + 4;
    if (have < size) {
        // Space reads need_ and moves the frame to the front if the missing bytes would not fit
        // behind it.
        need_ = size - have;
        return Result::NeedMore;
    }
    // The whole frame is here: its magic's place takes the record length, no copy.
    uint8_t* rec = r + pos_;
    // Moved on before the tail test, so a frame with a bad tail is skipped as a whole.
    pos_ += size;
    if (std::memcmp(rec + kFrameRecordHead + payload, kTail, 4) != 0) {
        Trace("pes packet lost data\n");
        return Result::LostTail;
    }
    // The word does not count its own 4 bytes, as StreamFifo::Get and AddToVDList expect: a
    // payload of 100 gives 124.
    vistrel::StoreU32(rec, 24 + payload);
    record->data = rec;
    record->length = kFrameRecordHead + payload;
    return Result::Frame;
}

DropRule::Outcome DropRule::Handle(const uint8_t* record, uint32_t length, StreamFifo& fifo, const Io& io) {
    const uint8_t* header = record + 4;
    const bool video = header[7] == 2;
    const uint8_t kind = header[11];
    if (video && kind == 0) {
        drop_ = false;
    } else if (video && drop_) {
        Trace("\n------------------cancel a P frame--------------------\n");
        return Outcome::Dropped;
    }
    for (;;) {
        if (fifo.Put(record, length) != 0) return Outcome::Queued;
        if (video) {
            // Failed tries add up across video records: counted from 0, the fifth one raises the
            // level, which stops at 5.
            if (full_++ > 3) {
                level_ = level_ + 1 < 5 ? level_ + 1 : 5;
                if (io.sendRsl) io.sendRsl(header[0], level_);
                full_ = 0;
                Trace("\n------------------send RSL_2_4 cmd to DVR:ch=%d,RSRL=%d--------------------\n", header[0],
                      int(level_));
            }
            if (kind == 1) {
                // Later video records are dropped too, until one of kind 0 arrives.
                drop_ = true;
                Trace("\n------------------cancel a P frame--------------------\n");
                return Outcome::Dropped;
            }
        }
        if (io.pause) io.pause();
        if (io.stopped && io.stopped()) return Outcome::Stopped;
    }
}

}  // namespace sorvik
