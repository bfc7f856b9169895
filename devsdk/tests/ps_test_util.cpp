/*
 * Builds synthetic packets whose payload can be recomputed from a few header fields, so a test can
 * check what it reads back without keeping the originals. MakeStream turns a time range into such
 * packets, and PushAll feeds them in order to a writer that the caller has already opened, for
 * instance with a header from LiveHeader.
 */
#include "ps_test_util.h"

namespace sorvik::test {

std::vector<uint8_t> MakePacket(const PacketDesc& s) {
    std::vector<uint8_t> p(kPesPacketHeaderSize + s.payload);
    PesPacketHeader h;
    h.channel = s.channel;
    h.type = s.type;
    h.frameKind = s.frameKind;
    h.ltime = s.ltime;
    h.timeStamp = s.timeStamp;
    h.audioLink = s.audioLink;
    h.length = s.payload;
    WritePesPacketHeader(h, p.data());
    // Neighbouring bytes differ by 7 modulo 256. Frame kind, time stamp and audio link stay out of
    // the formula, so a reader can rebuild the payload without them.
    for (uint32_t i = 0; i < s.payload; ++i)
        p[kPesPacketHeaderSize + i] = uint8_t(i * 7 + s.ltime * 13 + s.channel * 31 + s.type);
    return p;
}

std::vector<std::vector<uint8_t>> MakeStream(uint32_t start, uint32_t seconds, uint32_t keyEvery,
                                             uint32_t channel) {
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t s = 0; s < seconds; ++s) {
        PacketDesc v;
        v.channel = channel;
        v.ltime = start + s;
        v.timeStamp = s * 1000;
        // Testing keyEvery first avoids a modulo by zero. With keyEvery 4 and 10 seconds, the key
        // frames fall at 0, 4 and 8.
        v.frameKind = (keyEvery && s % keyEvery == 0) ? 0 : 1;
        v.payload = v.frameKind == 0 ? 900 : 300;
        v.audioLink = uint8_t(channel + 1);
        out.push_back(MakePacket(v));
        PacketDesc a = v;
        a.type = kPacketAudio;
        a.frameKind = 0;
        a.payload = 40;
        out.push_back(MakePacket(a));
    }
    return out;
}

// Stops at the first refusal; packets pushed before it stay with the writer.
bool PushAll(PSWriter& w, const std::vector<std::vector<uint8_t>>& packets) {
    for (const auto& p : packets)
        if (!w.PushPacket(p.data(), uint32_t(p.size()))) return false;
    return true;
}

std::vector<uint8_t> LiveHeader(uint32_t channel, uint32_t timeBegin) {
    std::vector<uint8_t> h(kPsFileHeaderSize);
    BuildLiveRecordingHeader(channel, 1, "Gate", 0, timeBegin, h.data());
    return h;
}

}  // namespace sorvik::test
