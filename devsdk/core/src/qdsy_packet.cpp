/*
 * Builds and checks packets laid out as head magic, total size, id code, info type, payload and
 * tail magic. BuildPacket takes the size from the caller's payload, while FrameRequest lets the
 * tables behind TotalSize decide it. For two request types TotalSize reads words of the payload,
 * so the payload has to be in the buffer before the size is asked for. CheckPacketHead judges the
 * size field alone; CheckPacket then adds completeness and both magics. The builders return 0 on
 * failure, and no state is kept between calls.
 */
#include "sorvik/qdsy_packet.h"

#include <cstring>

#include "vistrel/bytes.h"

namespace sorvik {
namespace {

constexpr char kHeadMagic[4] = {'Q', 'D', 'S', 'Y'};
constexpr char kTailMagic[4] = {'q', 'd', 's', 'y'};
// A separate mark is needed because 0 is a real payload size here: requests without payload still
// get a packet.
constexpr uint32_t kNoSize = 0xFFFFFFFFu;

using vistrel::LoadU32;
using vistrel::StoreU32;

// Payload size of the requests with a fixed size; kNoSize for numbers not sent.
uint32_t FixedPayloadSize(uint32_t infoType) {
    switch (infoType) {
    case LOGIN_REQUEST: return 20;
    case STREAM_REQUEST: return 12;
    case DATA_LINK: return 8;
    case DEVICE_INFO:
    case WANT_SYS_STATUS: return 0;
    case WANT_SYS_CONFIG: return 4;
    case CAM_NAME_CHANGED: return 20;
    case PTZ_COMMAND: return 12;
    case WANT_DB_DATE: return 0;
    case WANT_DB_DAY_FILE: return 4;
    case PLAY_FILE_NAME: return 64;
    case PLAY_FILE_PES_PACKET: return 8;
    case PLAY_FILE_INDEX: return 0;
    case WANT_PLAY_FILE_INFO: return 64;
    case STREAM_CONTROL: return 8;
    case DOWNLOAD_REQUEST: return 28;
    case BACKUP_RIGHT_CHECK: return 0;
    case FILE_DOWNLOAD_START: return 28;
    case 34: return 0;
    case WANT_LOG_FILE:
    case WANT_EVENT_FILE:
    case LOG_NUM:
    case EVENT_NUM:
    case 39: return 0;
    case CLIENT_TCP_CLOSE: return 4;
    case KEEP_ALIVE: return 0;
    case ALARM_IN: return 12;
    case ALARM_OUT: return 8;
    case COMMON:
    case 45:
    case 46:
    case 47:
    case 48:
    case GET_USER_RIGHT:
    case GET_LINK_NUM:
    case EMAIL_TEST:
    case DVR_CONTROL_0:
    case DVR_CONTROL_1: return 0;
    case WANT_CRUISE_CONFIG: return 8;
    default: return kNoSize;
    }
}

}  // namespace

uint32_t BuildPacket(const void* payload, uint32_t payloadLen, uint32_t infoType, uint32_t idCode,
                     uint8_t* out, size_t outSize) {
    // Summed in 64 bits: a payloadLen near 0xFFFFFFFF would wrap to a small total in 32 bits and
    // pass the checks below.
    const uint64_t total = uint64_t(payloadLen) + kPacketOverhead;
    if (!out || outSize <= 15 || outSize < total || total > kMaxPacketSize) return 0;
    if (payloadLen && !payload) return 0;
    std::memcpy(out, kHeadMagic, 4);
    StoreU32(out + 4, uint32_t(total));
    StoreU32(out + 8, idCode);
    StoreU32(out + 12, infoType);
    // The head is already written, so a payload may share memory with out only from
    // kPacketHeadSize onwards; memmove copes with that overlap.
    if (payloadLen) std::memmove(out + kPacketHeadSize, payload, payloadLen);
    std::memcpy(out + kPacketHeadSize + payloadLen, kTailMagic, 4);
    return uint32_t(total);
}

// Version 1 to 4 selects the column, command the row: command 4 with version 3 gives 600. A result
// of 0 means an unknown command or version, or a pair whose table entry is 0.
uint32_t SetupChangedPayloadSize(uint32_t version, uint32_t command, uint32_t firmware) {
    if (version < 1 || version > 4) return 0;
    const unsigned v = version - 1;
    struct Row { uint32_t command; uint32_t size[4]; };
    static const Row rows[] = {
        {0, {3136, 3140, 3140, 3140}},
        {1, {1640, 1640, 1640, 1640}},
        {2, {688, 2300, 2300, 2300}},
        {3, {2296, 32, 32, 32}},
        {4, {32, 572, 600, 852}},
        {5, {28, 84, 84, 84}},
        {6, {488, 728, 728, 728}},
        {7, {80, 96, 96, 1040}},
        {8, {724, 12, 12, 12}},
        {9, {8, 0, 0, 0}},
        {2000, {0, 688, 688, 688}},
        {2001, {0, 28, 28, 28}},
    };
    for (const Row& r : rows) {
        if (r.command != command) continue;
        // Version 4 has two sizes for command 4: 852 from the table, 856 from firmware 0x30020 on.
        if (command == 4 && version == 4 && firmware >= 0x30020) return 856;
        return r.size[v];
    }
    return 0;
}

// Returns 0 when no size can be told. SETUP_CHANGED and PTZ_DATA need a packet with the payload's
// leading words in place, and PTZ_DATA may change it.
uint32_t TotalSize(uint32_t infoType, uint32_t version, uint32_t firmware, uint8_t* packet,
                   size_t packetSize) {
    if (infoType == SETUP_CHANGED) {
        if (!packet || packetSize < kPacketHeadSize + 4) return 0;
        // A command without a size still yields a total of kPacketOverhead, not 0.
        return kPacketOverhead + SetupChangedPayloadSize(version, LoadU32(packet + 16), firmware);
    }
    if (infoType == PTZ_DATA) {
        // u32 first word, u32 mode, u32 data length, data
        if (!packet || packetSize < kPacketHeadSize + 12) return 0;
        // Outside mode 31 no data follows. The length word is cleared in the packet itself, so
        // that it agrees with the total computed from it.
        if (LoadU32(packet + 20) != 31) StoreU32(packet + 24, 0);
        const uint64_t total = uint64_t(kPacketOverhead) + 12 + LoadU32(packet + 24);
        return total <= kMaxPacketSize ? uint32_t(total) : 0;
    }
    const uint32_t payload = FixedPayloadSize(infoType);
    return payload == kNoSize ? 0 : kPacketOverhead + payload;
}

// buf must hold kMaxPacketSize bytes whatever the request, because all of them are zeroed first.
uint32_t FrameRequest(uint32_t infoType, uint32_t idCode, const void* payload, uint32_t payloadLen,
                      uint32_t version, uint32_t firmware, uint8_t* buf) {
    if (!buf || payloadLen > kMaxPayloadSize || (payloadLen && !payload)) return 0;
    std::memset(buf, 0, kMaxPacketSize);
    std::memcpy(buf, kHeadMagic, 4);
    StoreU32(buf + 8, idCode);
    StoreU32(buf + 12, infoType);
    // Copied before TotalSize runs, which reads the command or the data length from these bytes;
    // where the payload is short it reads zeros.
    if (payloadLen) std::memcpy(buf + kPacketHeadSize, payload, payloadLen);
    const uint32_t total = TotalSize(infoType, version, firmware, buf, kMaxPacketSize);
    if (total < kPacketOverhead) return 0;
    StoreU32(buf + 4, total);
    // The table decides: a longer payload is cut by the tail, a shorter one is followed by
    // the zeroed rest of the buffer.
    std::memcpy(buf + total - 4, kTailMagic, 4);
    return total;
}

PacketCheck CheckPacketHead(const uint8_t* data, size_t size, PacketHead* head) {
    if (!data || size < kPacketHeadSize) return PacketCheck::Short;
    vistrel::ByteReader r(data, kPacketHeadSize);
    r.skip(4);
    PacketHead h;
    h.totalSize = r.u32();
    h.idCode = r.u32();
    h.infoType = r.u32();
    // Filled in before the range checks, so that a caller can see the size that was refused.
    if (head) *head = h;
    if (h.totalSize < kPacketOverhead) return PacketCheck::TooSmall;
    if (h.totalSize > kMaxPacketSize) return PacketCheck::TooLarge;
    return PacketCheck::Ok;
}

// Bytes after the packet's end are accepted, so data may be a stream buffer holding more than one
// packet.
PacketCheck CheckPacket(const uint8_t* data, size_t size, PacketHead* head) {
    PacketHead h;
    const PacketCheck c = CheckPacketHead(data, size, &h);
    if (head) *head = h;
    if (c != PacketCheck::Ok) return c;
    if (size < h.totalSize) return PacketCheck::Short;
    if (std::memcmp(data, kHeadMagic, 4) != 0) return PacketCheck::BadHeadMagic;
    // Reading at totalSize - 4 stays in bounds because the size was found to be at least
    // kPacketOverhead and no more than the bytes present.
    if (std::memcmp(data + h.totalSize - 4, kTailMagic, 4) != 0) return PacketCheck::BadTailMagic;
    return PacketCheck::Ok;
}

}  // namespace sorvik
