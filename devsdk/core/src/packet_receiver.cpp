/*
 * Cuts a byte stream that arrives in chunks of arbitrary size into whole, checked packets. Feed
 * appends to buf_, and Next is called again and again until it answers NeedMore, each call
 * yielding one packet or one Fault. Bytes before start_ are already used up. After a fault
 * DropHead moves start_ to the next possible magic, so reading can go on without a Reset.
 */
#include "sorvik/packet_receiver.h"

#include <algorithm>
#include <cstring>

namespace sorvik {
namespace {
constexpr uint8_t kMagic[4] = {'Q', 'D', 'S', 'Y'};
}

void PacketReceiver::Feed(const uint8_t* data, size_t size) {
    if (size == 0) return;
    // Erasing once half is used keeps moves cheap: with 600 of 1000 bytes used, 400 are moved.
    if (start_ > 0 && start_ >= buf_.size() / 2) {
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buf_.insert(buf_.end(), data, data + size);
}

void PacketReceiver::Reset() {
    buf_.clear();
    start_ = 0;
    fault_ = PacketCheck::Ok;
}

void PacketReceiver::DropHead() {
    // The search starts one byte on, or a bad packet with a good magic would be found again. Next
    // ensures that at least one byte is left.
    const uint8_t* begin = buf_.data() + start_ + 1;
    const uint8_t* end = buf_.data() + buf_.size();
    const uint8_t* found = std::search(begin, end, kMagic, kMagic + 4);
    if (found == end) {
        // Keep a tail that may be the start of a magic split across chunks.
        size_t keep = std::min<size_t>(3, static_cast<size_t>(end - begin));
        start_ = buf_.size() - keep;
    } else {
        start_ = static_cast<size_t>(found - buf_.data());
    }
}

PacketReceiver::Result PacketReceiver::Next(ReceivedPacket* packet) {
    const size_t avail = buf_.size() - start_;
    if (avail == 0) return Result::NeedMore;
    const uint8_t* p = buf_.data() + start_;
    if (avail >= 4 && std::memcmp(p, kMagic, 4) != 0) {
        fault_ = PacketCheck::BadHeadMagic;
        DropHead();
        return Result::Fault;
    }
    if (avail < 4) {
        // A partial magic must still match what it has.
        if (std::memcmp(p, kMagic, avail) != 0) {
            fault_ = PacketCheck::BadHeadMagic;
            DropHead();
            return Result::Fault;
        }
        return Result::NeedMore;
    }
    if (avail < kPacketHeadSize) return Result::NeedMore;
    PacketHead head;
    PacketCheck check = CheckPacketHead(p, avail, &head);
    // A false size must fail here, before the wait for totalSize bytes that might not come.
    if (check == PacketCheck::TooSmall || check == PacketCheck::TooLarge) {
        fault_ = check;
        DropHead();
        return Result::Fault;
    }
    if (avail < head.totalSize) return Result::NeedMore;
    check = CheckPacket(p, head.totalSize, &head);
    if (check != PacketCheck::Ok) {
        fault_ = check;
        DropHead();
        return Result::Fault;
    }
    packet->head = head;
    packet->payload.assign(p + kPacketHeadSize, p + head.totalSize - 4);
    start_ += head.totalSize;
    if (start_ == buf_.size()) {
        buf_.clear();
        start_ = 0;
    }
    return Result::Packet;
}

}  // namespace sorvik
