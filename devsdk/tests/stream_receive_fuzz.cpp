// The live stream's receive path on any bytes in any chunks: parser, fifo and drop rule, and the
// frame list of the other delivery mode. Checks that every record taken from the fifo is a whole
// frame record (length word = 24 + the header's payload length), that every frame the list hands
// out is one header, its payload and a zero byte, that the list stays trimmed, and that the
// parser never holds more than its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "sorvik/stream_buffers.h"
#include "sorvik/stream_parser.h"
#include "vistrel/bytes.h"

using namespace sorvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t* out = new uint8_t[kStreamFifoCapacity];
    std::unique_ptr<StreamParser> parser(new StreamParser);
    StreamFifo fifo(0x4000);  // small, so that the drop rule runs
    DropRule rule;
    CVideoDataList list;
    DropRule::Io io;
    int pauses = 0;
    io.pause = [&] { ++pauses; };
    io.stopped = [&] { return pauses > 2; };
    auto check = [&] {
        const uint32_t n = fifo.Get(out, kStreamFifoCapacity);
        if (n == 0) return;
        if (n < 24 || vistrel::LoadU32(out + 20) != n - 24) std::abort();
    };
    size_t pos = 0;
    while (pos < size) {
        // The first byte of each chunk gives its length.
        const size_t chunk = 1 + data[pos] * 37u % 4096;
        size_t take = size - pos - 1 < chunk ? size - pos - 1 : chunk;
        ++pos;
        while (take > 0) {
            const size_t fed = parser->Feed(data + pos, take);
            pos += fed;
            take -= fed;
            StreamParser::Record r;
            for (;;) {
                const StreamParser::Result res = parser->Next(&r);
                if (res == StreamParser::Result::NeedMore) break;
                if (res != StreamParser::Result::Frame) continue;
                if (r.length < kFrameRecordHead || vistrel::LoadU32(r.data) != r.length - 4 ||
                    r.length - kFrameRecordHead > kMaxStreamPayload)
                    std::abort();
                pauses = 0;
                rule.Handle(r.data, r.length, fifo, io);
                if (r.length % 3 == 0) check();
                list.AddToVDList(r.data, r.length);
                if (list.size() > CVideoDataList::kTrimAbove + 1) std::abort();
                if (r.length % 2 == 0) {
                    if (const auto node = list.GetFrame()) {
                        const auto& d = node->data;
                        if (d.size() < kFrameRecordHead - 3 || d.back() != 0 ||
                            vistrel::LoadU32(d.data() + 20) != d.size() - (kFrameRecordHead - 3))
                            std::abort();
                    }
                }
            }
            if (parser->buffered() > kStreamBufferSize) std::abort();
        }
    }
    while (fifo.stored() > 0) check();
    return 0;
}
