// QDSY packets: the framing of every message between the library and a device.
// A packet is a 16-byte head ("QDSY", total size, IDCode, InfoType), the payload
// and the 4-byte tail "qdsy"; all integers little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sorvik {

constexpr uint32_t kPacketHeadSize = 16;
constexpr uint32_t kPacketOverhead = 20;  // head + tail
// Largest packet either side handles (the size of every packet buffer).
constexpr uint32_t kMaxPacketSize = 307228;
constexpr uint32_t kMaxPayloadSize = kMaxPacketSize - kPacketOverhead;

// Message numbers. Numbers that only arrive from the device have no name.
enum DvsInfoType : uint32_t {
    LOGIN_REQUEST = 1,
    LOGIN_ACCEPT = 3,
    STREAM_REQUEST = 7,
    DATA_LINK = 10,
    DEVICE_INFO = 14,
    WANT_SYS_STATUS = 15,
    WANT_SYS_CONFIG = 16,
    SETUP_CHANGED = 17,
    CAM_NAME_CHANGED = 18,
    PTZ_COMMAND = 19,
    WANT_DB_DATE = 20,
    WANT_DB_DAY_FILE = 21,
    PLAY_FILE_NAME = 22,
    PLAY_FILE_PES_PACKET = 23,
    PLAY_FILE_INDEX = 24,
    WANT_PLAY_FILE_INFO = 25,
    STREAM_CONTROL = 27,
    DOWNLOAD_REQUEST = 29,
    BACKUP_RIGHT_CHECK = 32,
    FILE_DOWNLOAD_START = 33,
    WANT_LOG_FILE = 35,
    WANT_EVENT_FILE = 36,
    LOG_NUM = 37,
    EVENT_NUM = 38,
    CLIENT_TCP_CLOSE = 40,
    KEEP_ALIVE = 41,
    ALARM_IN = 42,
    ALARM_OUT = 43,
    COMMON = 44,
    GET_USER_RIGHT = 49,
    GET_LINK_NUM = 50,
    EMAIL_TEST = 51,
    DVR_CONTROL_0 = 52,
    DVR_CONTROL_1 = 53,
    PTZ_DATA = 54,
    WANT_CRUISE_CONFIG = 55,
    RSL_2_4 = 56,
};

// The head as it lies in memory (little-endian hosts); parse with ParsePacketHead.
struct DvsPacketHeader {
    char magic[4];
    uint32_t TotalSize;
    uint32_t IDCode;
    uint32_t InfoType;
};
static_assert(sizeof(DvsPacketHeader) == kPacketHeadSize, "DvsPacketHeader is 16 bytes");

// Writes head, payload and tail into out. Returns TotalSize (payloadLen + 20), or 0 when
// out is missing or too small (16 bytes or less, or below payloadLen + 20), or the
// packet would exceed kMaxPacketSize.
uint32_t BuildPacket(const void* payload, uint32_t payloadLen, uint32_t infoType, uint32_t idCode,
                     uint8_t* out, size_t outSize);

// Payload size of SETUP_CHANGED for a protocol version (1 to 4), the command word as
// sent and the device's firmware version; 0 for any unknown combination.
uint32_t SetupChangedPayloadSize(uint32_t version, uint32_t command, uint32_t firmware);

// TotalSize that a request of this InfoType has on the wire, 0 for an InfoType the
// library does not send (or a packet too short to hold the words it is sized by).
// packet is the framed buffer (head at 0, payload at 16) of packetSize bytes:
// SETUP_CHANGED is sized by its first payload word, PTZ_DATA by its mode and data length
// words; for PTZ_DATA with a mode other than 31 the data length word is set to 0.
// A PTZ_DATA whose data would not fit in a packet gives 0.
uint32_t TotalSize(uint32_t infoType, uint32_t version, uint32_t firmware, uint8_t* packet,
                   size_t packetSize);

// Frames a request as the command connection sends it: buf (kMaxPacketSize bytes) is
// zeroed, the head and the payload as held are written, and the size table decides the
// TotalSize: a longer payload is cut (the tail overwrites its rest), a shorter one is
// followed by zero bytes. Returns TotalSize (the bytes to send), or 0 when the InfoType
// has no size or the payload does not fit in a packet.
uint32_t FrameRequest(uint32_t infoType, uint32_t idCode, const void* payload, uint32_t payloadLen,
                      uint32_t version, uint32_t firmware, uint8_t* buf);

enum class PacketCheck {
    Ok,
    Short,         // fewer bytes than the head, or than the TotalSize it announces
    BadHeadMagic,
    BadTailMagic,
    TooSmall,      // TotalSize below 20
    TooLarge,      // TotalSize above kMaxPacketSize
};

struct PacketHead {
    uint32_t totalSize = 0;
    uint32_t idCode = 0;
    uint32_t infoType = 0;
};

// Parses a received head (the first 16 bytes) and checks that its TotalSize lies in
// [20, kMaxPacketSize]; the magics are checked on the whole packet. The receivers read
// TotalSize - 16 further bytes only after this passed.
PacketCheck CheckPacketHead(const uint8_t* data, size_t size, PacketHead* head = nullptr);

// Checks a whole packet: the head as above, at least TotalSize bytes present, the head
// magic and the tail magic at TotalSize - 4. Bytes beyond TotalSize are not looked at.
PacketCheck CheckPacket(const uint8_t* data, size_t size, PacketHead* head = nullptr);

}  // namespace sorvik
