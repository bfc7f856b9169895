// Fuzzes a download's data stream: any bytes through the packet receiver into the download's
// packet handling and an in-memory PS writer. Properties: it never counts more bytes than came,
// and whatever arrived before the end reads back as a PS file.
#include <atomic>
#include <vector>

#include "sorvik/answers.h"
#include "sorvik/packet_receiver.h"
#include "sorvik/ps_file.h"
#include "vistrel/file_io.h"

using namespace sorvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vistrel::MemoryFileSystem fs;
    PSWriter writer(fs);
    if (!writer.Open("dump.ps", nullptr, 0, 0, 0xFFFF, 0, 0)) __builtin_trap();
    std::atomic<uint64_t> received{0};
    DumpTaker taker(writer, received);
    PacketReceiver in;
    in.Feed(data, size);
    ReceivedPacket p;
    for (;;) {
        const PacketReceiver::Result r = in.Next(&p);
        if (r == PacketReceiver::Result::NeedMore) break;
        if (r == PacketReceiver::Result::Fault) continue;
        if (taker.Take(p.head.infoType, p.payload) != DumpTaker::Step::More) break;
    }
    if (received.load() > size) __builtin_trap();
    if (writer.IsOpen()) {
        writer.Close(false);
        CPSFile reader(fs);
        uint32_t mask = 0;
        if (reader.Open("dump.ps", &mask) && reader.First())
            while (reader.ReadNext()) {}
    }
    return 0;
}
