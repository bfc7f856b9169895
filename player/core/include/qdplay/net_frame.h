// The frame header every audio and video frame of the player library travels with, and the
// library's result codes. Portable: used by the DLL, the frame core, the file tools and tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qdplay {

// 40 bytes, little-endian, followed at once by the payload.
struct NetFrameHeader {
    char magic[4];            // "QDFm"; not validated
    uint8_t type;             // 'I', 'P' or 'A'; others are ignored by the input
    uint8_t codec;            // video: 2 FFmpeg, else the decoder kit; audio: voice codec number
    uint8_t flags;            // bit 7: first 64 payload bytes scrambled
    uint8_t raw;              // 1: built by the AVI reader (audio is PCM)
    uint32_t number;          // frame number
    uint32_t length;          // payload bytes, header not included
    uint64_t time;            // microseconds
    uint64_t time2;           // microseconds, not read by the library
    uint16_t width;           // video; audio: low half of the sample rate
    uint16_t height;          // video; audio: high half of the sample rate
    uint8_t rateOrChannels;   // video: frames per second; audio: channels
    uint8_t bits;             // audio: bits per sample
    uint16_t subFrameLength;  // audio: bytes of one encoded voice frame

    uint32_t sampleRate() const { return uint32_t(width) | uint32_t(height) << 16; }
    void setSampleRate(uint32_t hz) {
        width = uint16_t(hz);
        height = uint16_t(hz >> 16);
    }
    bool scrambled() const { return (flags & kScrambledFlag) != 0; }

    static constexpr uint8_t kScrambledFlag = 0x80;
};
static_assert(sizeof(NetFrameHeader) == 40, "NetFrameHeader is 40 bytes");
static_assert(offsetof(NetFrameHeader, length) == 12 && offsetof(NetFrameHeader, time) == 16 &&
                  offsetof(NetFrameHeader, width) == 32 && offsetof(NetFrameHeader, subFrameLength) == 38,
              "NetFrameHeader layout");

constexpr size_t kFrameHeaderSize = sizeof(NetFrameHeader);
constexpr uint32_t kMaxPayload = 0x100000;
constexpr uint8_t kFrameI = 'I', kFrameP = 'P', kFrameAudio = 'A';

// A header with the magic set and every other field zero.
inline NetFrameHeader MakeFrameHeader(uint8_t type, uint32_t length) {
    NetFrameHeader h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, "QDFm", 4);
    h.type = type;
    h.length = length;
    return h;
}

// HRESULT-style results of the library's operations.
constexpr int32_t kOk = 0;
constexpr int32_t kFail = int32_t(0x80004005);
constexpr int32_t kNotImpl = int32_t(0x80004001);
constexpr int32_t kOutOfMemory = int32_t(0x8007000E);
constexpr int32_t kInvalidArg = int32_t(0x80070057);
constexpr int32_t kAccessDenied = int32_t(0x80070005);
constexpr int32_t kPossibleDeadlock = int32_t(0x8007046B);  // HRESULT of the system's ERROR_POSSIBLE_DEADLOCK (1131)

}  // namespace qdplay
