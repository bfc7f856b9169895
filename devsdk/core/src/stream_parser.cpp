#include "sorvik/stream_parser.h"

#include <cstring>
#include <new>

#include "sorvik/trace.h"
#include "vistrel/bytes.h"

namespace sorvik {

namespace {
constexpr uint8_t kHead[4] = {'Q', 'D', 'S', 'Y'};
constexpr uint8_t kTail[4] = {'q', 'd', 's', 'y'};
}  // namespace

StreamParser::StreamParser()
    : receive_(new (std::nothrow) uint8_t[kStreamBufferSize]), frame_(new (std::nothrow) uint8_t[kStreamBufferSize]) {}

uint8_t* StreamParser::Space(size_t* room) {
    if (pos_ > 0) {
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
    if (!magic_) {
        size_t i = pos_;
        while (i + 4 <= filled_ && std::memcmp(r + i, kHead, 4) != 0) ++i;
        if (i + 4 > filled_) {
            // Keep only what may be the start of a magic.
            const size_t keep = filled_ - pos_ < 3 ? filled_ - pos_ : 3;
            std::memmove(r, r + filled_ - keep, keep);
            filled_ = keep;
            pos_ = 0;
            return Result::NeedMore;
        }
        magic_ = true;
        pos_ = i + 4;
    }
    if (!header_) {
        if (filled_ - pos_ < sizeof head_) {
            std::memmove(r, r + pos_, filled_ - pos_);
            filled_ -= pos_;
            pos_ = 0;
            return Result::NeedMore;
        }
        const size_t headerAt = pos_;
        std::memcpy(head_, r + pos_, sizeof head_);
        pos_ += sizeof head_;
        header_ = true;
        payload_ = vistrel::LoadU32(head_ + 20);
        if (payload_ > kMaxStreamPayload || uint64_t(payload_) + 4 > kMaxStreamBody) {
            Trace("\n>>>>stream frame of %u bytes dropped>>>\n", payload_);
            magic_ = header_ = false;
            pos_ = filled_ = 0;
            return Result::TooLarge;
        }
        body_ = missing_ = payload_ + 4;
        if (headerAt >= 4 && filled_ - pos_ >= body_) {
            // The whole frame is here: its magic's place takes the record length, no copy.
            uint8_t* rec = r + headerAt - 4;
            const bool tail = std::memcmp(r + pos_ + payload_, kTail, 4) == 0;
            pos_ += body_;
            missing_ = 0;
            magic_ = header_ = false;
            if (!tail) {
                Trace("pes packet lost data\n");
                return Result::LostTail;
            }
            vistrel::StoreU32(rec, 24 + payload_);
            record->data = rec;
            record->length = kFrameRecordHead + payload_;
            return Result::Frame;
        }
    }
    uint8_t* body = frame_.get() + kFrameRecordHead;
    const size_t avail = filled_ - pos_;
    if (avail < missing_) {
        std::memcpy(body + (body_ - missing_), r + pos_, avail);
        missing_ -= uint32_t(avail);
        pos_ = filled_ = 0;
        return Result::NeedMore;
    }
    std::memcpy(body + (body_ - missing_), r + pos_, missing_);
    pos_ += missing_;
    missing_ = 0;
    magic_ = header_ = false;
    const bool elsewhere = elsewhere_;
    elsewhere_ = false;
    if (std::memcmp(body + payload_, kTail, 4) != 0) {
        Trace("pes packet lost data\n");
        return Result::LostTail;
    }
    if (elsewhere) return Result::Elsewhere;
    vistrel::StoreU32(frame_.get(), 24 + payload_);
    std::memcpy(frame_.get() + 4, head_, sizeof head_);
    record->data = frame_.get();
    record->length = kFrameRecordHead + payload_;
    return Result::Frame;
}

bool StreamParser::InPayload(uint32_t* payload, uint32_t* have) const {
    if (!header_ || missing_ <= 4) return false;
    *payload = payload_;
    *have = body_ - missing_;
    return true;
}

void StreamParser::SkipPayload(uint32_t n) {
    if (!header_ || missing_ <= 4) return;
    if (n > missing_ - 4) n = missing_ - 4;
    missing_ -= n;
    elsewhere_ = true;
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
            if (full_++ > 3) {
                level_ = level_ + 1 < 5 ? level_ + 1 : 5;
                if (io.sendRsl) io.sendRsl(header[0], level_);
                full_ = 0;
                Trace("\n------------------send RSL_2_4 cmd to DVR:ch=%d,RSRL=%d--------------------\n", header[0],
                      int(level_));
            }
            if (kind == 1) {
                drop_ = true;
                Trace("\n------------------cancel a P frame--------------------\n");
                return Outcome::Dropped;
            }
        }
        if (io.pause) io.pause();
        if (io.stopped && io.stopped()) return Outcome::Stopped;
    }
}

bool DropRule::Drops(const uint8_t* header) const { return header[7] == 2 && header[11] != 0 && drop_; }

void DropRule::Queued(const uint8_t* header) {
    if (header[7] == 2 && header[11] == 0) drop_ = false;
}

FifoReceiver::FifoReceiver(StreamParser* parser, DropRule* rule, StreamFifo* fifo)
    : parser_(parser), rule_(rule), fifo_(fifo) {}

FifoReceiver::~FifoReceiver() {
    if (reserved_) fifo_->Abandon();
}

uint8_t* FifoReceiver::Space(size_t* room) {
    if (left_ > 0) {
        uint32_t contiguous = 0;
        uint8_t* at = fifo_->Reserved(written_, &contiguous);
        *room = contiguous < left_ ? contiguous : left_;
        return at;
    }
    uint8_t* space = parser_->Space(room);
    if (large_ && *room > kHeadReceive) *room = kHeadReceive;
    return space;
}

void FifoReceiver::Received(size_t n, const DropRule::Io& io) {
    if (left_ > 0) {
        const uint32_t took = n < left_ ? uint32_t(n) : left_;
        parser_->SkipPayload(took);
        written_ += took;
        left_ -= took;
        return;  // the tail comes through the parser
    }
    parser_->Commit(n);
    StreamParser::Record record;
    for (;;) {
        const StreamParser::Result r = parser_->Next(&record);
        if (r == StreamParser::Result::NeedMore || (io.stopped && io.stopped())) break;
        if (r == StreamParser::Result::Frame) {
            large_ = record.length - kFrameRecordHead >= kDirectPayload;
            handling_ = record.length;
            rule_->Handle(record.data, record.length, *fifo_, io);
        } else if (reserved_) {
            // The frame in the ring ended: kept with its tail, let go without it.
            reserved_ = false;
            large_ = true;
            if (r == StreamParser::Result::Elsewhere && fifo_->Commit()) rule_->Queued(head_);
            if (r != StreamParser::Result::Elsewhere) fifo_->Abandon();
        }
    }
    StartDirect();
}

void FifoReceiver::StartDirect() {
    uint32_t payload = 0;
    uint32_t have = 0;
    if (reserved_ || !parser_->InPayload(&payload, &have) || payload - have < kDirectPayload) return;
    if (rule_->Drops(parser_->header()) || !fifo_->Reserve(kFrameRecordHead + payload)) return;
    reserved_ = true;
    std::memcpy(head_, parser_->header(), sizeof head_);
    uint8_t word[4];
    vistrel::StoreU32(word, 24 + payload);
    fifo_->WriteReserved(0, word, 4);
    fifo_->WriteReserved(4, head_, sizeof head_);
    fifo_->WriteReserved(kFrameRecordHead, parser_->payloadSoFar(), have);
    written_ = kFrameRecordHead + have;
    left_ = payload - have;
}

}  // namespace sorvik
