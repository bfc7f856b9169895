// PS recording files: a 1428-byte PsFileHeader, then media packets (a 24-byte
// PesPacketHeader and its payload each) with index segments written between them.
// A self-playing file has a player program and a 16-byte marker in front; every offset
// stored in the file counts from its first byte. All integers little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vistrel/bytes.h"

namespace sorvik {

constexpr uint32_t kPsFileHeaderSize = 1428;
constexpr uint32_t kPesPacketHeaderSize = 24;
constexpr uint32_t kPsFormatTag = 34;
constexpr uint32_t kPsChannels = 16;

// PsFileHeader fields (byte offsets).
constexpr size_t kHdrFormatTag = 0;
constexpr size_t kHdrChannelMask = 4;
constexpr size_t kHdrVideoStandard = 13;
constexpr size_t kHdrSlotMask = 20;
constexpr size_t kHdrChannelNames = 40;    // 16 x 16 bytes
constexpr size_t kHdrResolution = 360;     // 16 x u8
constexpr size_t kHdrChannelMark = 392;    // 16 x u8
constexpr size_t kHdrChannelBlocks = 444;  // 16 x 60 bytes
constexpr size_t kChannelBlockSize = 60;
constexpr size_t kHdrTimeBegin = 1404;
constexpr size_t kHdrTimeEnd = 1408;
constexpr size_t kHdrIndexCount = 1416;
constexpr size_t kHdrIndexedEnd = 1420;  // u64

// Packet types (byte 7 of the packet header).
constexpr uint8_t kPacketVideo = 2;
constexpr uint8_t kPacketAudio = 3;
constexpr uint8_t kPacketIndex = 0xFF;

// Index segments: an index packet (channel word "IUR\0", type 0xFF) holding n 10-byte
// items and a 76-byte trailer (16 per-channel sizes in KiB, n, segment size, "NUX\0").
constexpr uint32_t kIndexPacketChannel = 0x00525549;  // "IUR\0"
constexpr uint32_t kIndexTrailerTag = 0x0058554E;     // "NUX\0"
constexpr uint32_t kIndexItemSize = 10;
constexpr uint32_t kIndexTrailerSize = 76;
constexpr uint32_t kIndexOverhead = kPesPacketHeaderSize + kIndexTrailerSize;  // 100
constexpr uint32_t kMaxSegmentItems = 30720;
constexpr uint32_t kSegmentSeconds = 60;
// Index item flags: items whose class bits are set are not video key frames.
constexpr uint8_t kIndexClassMask = 0x30;

// Self-playing files.
constexpr char kSelfPlayMarker[] = "TorvanQuillsmere";
constexpr size_t kSelfPlayMarkerSize = 16;
constexpr uint32_t kMarkerSearchSize = 0x200000;       // bytes read from the start
constexpr uint32_t kMarkerSearchPositions = 0x1FFFF0;  // positions tried: 0 .. this - 1
// Largest player program whose marker the reader still finds.
constexpr uint32_t kMaxPlayerProgramSize = kMarkerSearchPositions - 1;
constexpr char kPlayerProgramName[] = "\\player.exe";

// The largest payload the readers take.
constexpr uint32_t kMaxReadPayload = 0x80000;

struct PesPacketHeader {
    uint32_t channel = 0;
    uint8_t byte4 = 0;
    uint8_t bytes5[2] = {};
    uint8_t type = 0;
    uint8_t audioLink = 0;
    uint8_t bytes9[2] = {};
    uint8_t frameKind = 0;   // video: 0 key frame
    uint32_t timeStamp = 0;  // ms, device clock
    uint32_t ltime = 0;      // seconds since 1970
    uint32_t length = 0;     // payload bytes
};

PesPacketHeader ParsePesPacketHeader(const uint8_t* p);  // 24 bytes
void WritePesPacketHeader(const PesPacketHeader& h, uint8_t* p);

struct PsIndexItem {
    uint32_t time = 0;
    uint8_t flags = 0;
    uint64_t offset = 0;  // 40 bits on disk
};

PsIndexItem ParseIndexItem(const uint8_t* p);  // 10 bytes
void WriteIndexItem(const PsIndexItem& item, uint8_t* p);

using vistrel::LoadU32;
using vistrel::LoadU64;
using vistrel::StoreU32;
using vistrel::StoreU64;

// The header of a live recording of one channel: tag 34, the channel's bit, the video
// standard, slot mask 0xFFFF, the channel's name (16 bytes), resolution code and mark 5,
// its 60-byte block of ones and the start time; everything else zero.
void BuildLiveRecordingHeader(uint32_t channel, uint8_t videoStandard, const char* name, uint8_t resolution,
                              uint32_t timeBegin, uint8_t header[kPsFileHeaderSize]);

}  // namespace sorvik
