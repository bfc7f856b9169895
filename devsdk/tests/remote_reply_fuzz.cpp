// The remote file's reply handling on any replies in any order and size, mixed with the play
// thread's moves: positions stay inside the index, a kept packet fits its buffer and reply,
// and the index completes only with a part that starts at item 1.
//
// Input: u16 index count, then records {u8 op, u16 size, size bytes}; ops 0-3 hand the bytes
// in as an index part, a packet, a position and an end reply, ops 4-9 move the position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sorvik/remote_ps_file.h"

using namespace sorvik;

namespace {

class FuzzLink : public RemoteLink {
public:
    std::vector<uint8_t> header;
    bool Send(uint32_t, const void*, uint32_t) override { return true; }
    bool Ask(uint32_t, const void*, uint32_t, int32_t, std::vector<uint8_t>* answer, int) override {
        *answer = header;
        return true;
    }
    bool online() const override { return true; }
    int waitMs() const override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    FuzzLink link;
    link.header.assign(kPsFileHeaderSize, 0);
    const uint32_t count = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    StoreU32(&link.header[kHdrIndexCount], count);
    StoreU32(&link.header[kHdrChannelMask], 0xFFFF);
    RemotePSFile f(&link);
    if (!f.OpenFile("fuzz")) std::abort();
    f.SetChannelMask(0xFFFF);
    static std::vector<uint8_t> out(kMaxReadPayload);
    size_t pos = 2;
    bool sawFirst = false;
    while (pos + 3 <= size) {
        const uint8_t op = data[pos];
        size_t n = size_t(data[pos + 1]) | size_t(data[pos + 2]) << 8;
        pos += 3;
        if (n > size - pos) n = size - pos;
        const uint8_t* p = data + pos;
        pos += n;
        switch (op % 10) {
        case 0:
            if (n >= 8 && LoadU32(p) == 1) sawFirst = true;
            f.Take(kPlayFileIndex, p, n);
            break;
        case 1:
            f.Take(kPlayFilePacket, p, n);
            if (f.GetPayloadLength() > kMaxReadPayload) std::abort();
            if (f.GetPayloadLength() && f.GetPayloadLength() + kPesPacketHeaderSize + 4 > n) std::abort();
            if (!f.requestAllowed()) std::abort();
            break;
        case 2:
            f.SetPacketMode(n & 1);
            f.Take(kPlayPosition, p, n);
            break;
        case 3:
            f.Take(kPlayEnd, p, n);
            break;
        case 4:
            f.NextKeyFrame();
            break;
        case 5:
            f.PrevKeyFrame();
            break;
        case 6:
            f.FirstKeyFrame();
            break;
        case 7:
            f.SeekToTime(n >= 4 ? LoadU32(p) : 0);
            break;
        case 8:
            f.AllowRequest();
            f.RequestCurrent();
            break;
        default:
            if (f.CopyPayload(out.data(), uint32_t(out.size())) > kMaxReadPayload) std::abort();
            f.GetChannel();
            f.GetFrameType();
            f.GetFrameKind();
            break;
        }
        if (count && f.position() >= count) std::abort();
        if (f.indexComplete() && !sawFirst) std::abort();
    }
    return 0;
}
