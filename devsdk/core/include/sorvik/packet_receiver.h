// Receive side of a QDSY connection: bytes go in as they arrive, in any split, and whole
// packets come out. A bad head (wrong magic, TotalSize below 20 or above kMaxPacketSize)
// or a wrong tail drops the packet, and the search for the next "QDSY" starts one byte
// behind the dropped head, through the bytes already held.
// One owner thread; no locks. Holds at most one packet plus the last chunk fed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sorvik/qdsy_packet.h"

namespace sorvik {

struct ReceivedPacket {
    PacketHead head;
    std::vector<uint8_t> payload;  // TotalSize - 20 bytes
};

class PacketReceiver {
public:
    enum class Result {
        Packet,    // *packet holds the next packet
        NeedMore,  // feed more bytes
        Fault,     // a packet was dropped; fault() says why; call Next again
    };

    void Feed(const uint8_t* data, size_t size);
    Result Next(ReceivedPacket* packet);

    // Why the last Fault dropped bytes (BadHeadMagic also for bytes skipped while searching).
    PacketCheck fault() const { return fault_; }
    size_t buffered() const { return buf_.size() - start_; }
    void Reset();

private:
    void DropHead();  // skip the head at start_ and search for the next magic

    std::vector<uint8_t> buf_;
    size_t start_ = 0;
    PacketCheck fault_ = PacketCheck::Ok;
};

}  // namespace sorvik
