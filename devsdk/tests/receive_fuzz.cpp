// Fuzzes the command connection's receive path: any bytes, fed in chunks the input chooses.
// Properties: whatever the split, the same packets come out; each is well-formed; the buffer
// never holds more than one packet and one chunk.
#include <cstring>
#include <vector>

#include "sorvik/packet_receiver.h"

using namespace sorvik;

namespace {

struct Out {
    std::vector<uint32_t> types;
    std::vector<size_t> sizes;
};

void Drain(PacketReceiver& r, Out* out) {
    ReceivedPacket p;
    for (;;) {
        PacketReceiver::Result res = r.Next(&p);
        if (res == PacketReceiver::Result::NeedMore) return;
        if (res == PacketReceiver::Result::Fault) continue;
        if (p.payload.size() + kPacketOverhead != p.head.totalSize) __builtin_trap();
        if (p.head.totalSize > kMaxPacketSize) __builtin_trap();
        out->types.push_back(p.head.infoType);
        out->sizes.push_back(p.payload.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t step = size_t(data[0] % 31) + 1;
    data += 1;
    size -= 1;

    PacketReceiver whole;
    Out a;
    whole.Feed(data, size);
    Drain(whole, &a);

    PacketReceiver pieces;
    Out b;
    for (size_t at = 0; at < size; at += step) {
        const size_t n = size - at < step ? size - at : step;
        pieces.Feed(data + at, n);
        Drain(pieces, &b);
        if (pieces.buffered() > kMaxPacketSize + step) __builtin_trap();
    }
    if (a.types != b.types || a.sizes != b.sizes) __builtin_trap();
    if (whole.buffered() != pieces.buffered()) __builtin_trap();
    return 0;
}
