/*
 * Converts packet headers and index items between structs and their bytes in a recording, and
 * builds the file header of a live recording. Each parser and its writer must agree on field order
 * and widths. The caller must supply a buffer of the full record size.
 */
#include "sorvik/ps_format.h"

#include <cstring>

#include "vistrel/bytes.h"

namespace sorvik {

PesPacketHeader ParsePesPacketHeader(const uint8_t* p) {
    vistrel::ByteReader r(p, kPesPacketHeaderSize);
    PesPacketHeader h;
    // The order of these reads is the layout: type comes from byte 7 and ltime from byte 16.
    h.channel = r.u32();
    h.byte4 = r.u8();
    r.bytes(h.bytes5, 2);
    h.type = r.u8();
    h.audioLink = r.u8();
    r.bytes(h.bytes9, 2);
    h.frameKind = r.u8();
    h.timeStamp = r.u32();
    h.ltime = r.u32();
    h.length = r.u32();
    return h;
}

void WritePesPacketHeader(const PesPacketHeader& h, uint8_t* p) {
    StoreU32(p, h.channel);
    p[4] = h.byte4;
    p[5] = h.bytes5[0];
    p[6] = h.bytes5[1];
    p[7] = h.type;
    p[8] = h.audioLink;
    p[9] = h.bytes9[0];
    p[10] = h.bytes9[1];
    p[11] = h.frameKind;
    StoreU32(p + 12, h.timeStamp);
    StoreU32(p + 16, h.ltime);
    StoreU32(p + 20, h.length);
}

PsIndexItem ParseIndexItem(const uint8_t* p) {
    vistrel::ByteReader r(p, kIndexItemSize);
    PsIndexItem item;
    item.time = r.u32();
    item.flags = r.u8();
    // Read in a statement of its own, because the operands of | have no fixed order of evaluation.
    const uint64_t high = r.u8();
    item.offset = high << 32 | r.u32();
    return item;
}

void WriteIndexItem(const PsIndexItem& item, uint8_t* p) {
    StoreU32(p, item.time);
    p[4] = item.flags;
    // Offsets have 40 bits: 0x123456789 is stored as 0x01 here and 0x23456789 below.
    p[5] = uint8_t(item.offset >> 32);
    StoreU32(p + 6, uint32_t(item.offset));
}

void BuildLiveRecordingHeader(uint32_t channel, uint8_t videoStandard, const char* name,
                              uint8_t resolution, uint32_t timeBegin,
                              uint8_t header[kPsFileHeaderSize]) {
    std::memset(header, 0, kPsFileHeaderSize);
    StoreU32(header + kHdrFormatTag, kPsFormatTag);
    header[kHdrVideoStandard] = videoStandard;
    StoreU32(header + kHdrSlotMask, 0xFFFF);
    StoreU32(header + kHdrTimeBegin, timeBegin);
    // Also keeps the shift and the per-channel offsets below in range.
    if (channel >= kPsChannels) return;
    StoreU32(header + kHdrChannelMask, 1u << channel);
    // A name of 16 bytes or more fills the field with no ending zero, which ChannelName allows
    // for.
    for (size_t i = 0; name && i < 16 && name[i]; ++i) header[kHdrChannelNames + 16 * channel + i] = uint8_t(name[i]);
    header[kHdrResolution + channel] = resolution;
    header[kHdrChannelMark + channel] = 5;
    std::memset(header + kHdrChannelBlocks + kChannelBlockSize * channel, 1, kChannelBlockSize);
}

}  // namespace sorvik
