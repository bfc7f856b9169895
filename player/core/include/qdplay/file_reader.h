// File readers of the local-file play instance: the interface every reader implements and the
// choice of reader when a file is opened. A reader hands out one frame at a time as a
// NetFrameHeader with its payload behind it, as network frames arrive. Portable; one play
// instance owns its reader. ReadFrame, ReadIFrameAhead and Seek take the reader's own lock.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qdplay/net_frame.h"

namespace vistrel {
class IFileSystem;
}

namespace qdplay {

// File kinds: AVI with plain chunks, AVI whose chunks also store the frame header, recording.
constexpr uint16_t kKindAviPlain = 1, kKindAviHeaders = 2, kKindRecording = 3;

// Frames are read into a header and a payload buffer of `capacity` bytes; a payload of n bytes
// needs n + 1 (a zero byte follows it). A play instance reads up to 1 MiB of payload.
constexpr uint32_t kFilePayloadCapacity = kMaxPayload + 1;

// Result codes of ReadIFrameAhead.
constexpr int kAheadFound = 0, kAheadNone = 1, kAheadEnd = 2;

class IFileReader {
public:
    virtual ~IFileReader() = default;
    virtual bool Open(const std::string& path) = 0;  // false: nothing stays open
    virtual int SetKind(uint16_t kind) = 0;          // 1, or 0 without an open file
    virtual uint16_t GetKind() = 0;
    // 1: a frame is in header and payload; 0: no frame (the end was reached by the previous
    // call, or a step failed). Frames too large for the capacity are passed over.
    virtual int ReadFrame(NetFrameHeader* header, uint8_t* payload, uint32_t capacity, bool backward) = 0;
    // Passes up to n frames: kAheadFound with the last I frame among them in the buffer,
    // kAheadNone when none was an I frame, kAheadEnd at the end of the file.
    virtual int ReadIFrameAhead(NetFrameHeader* header, uint8_t* payload, uint32_t capacity, uint32_t n) = 0;
    virtual int SeekTime(uint64_t micros) = 0;
    // False when SeekTime cannot move: the file has no times to seek by.
    virtual bool CanSeekTime() { return true; }
    virtual void Close() = 0;
    virtual void GetTimeRange(uint64_t* start, uint64_t* end) = 0;
    virtual uint64_t GetLastIFrameTime() = 0;
    virtual uint32_t GetIFrameCount() = 0;
    virtual uint32_t GetCurrentIFrameNo() = 0;
    virtual int FindIndexByTime(uint64_t micros) = 0;  // -1: none
    virtual uint64_t GetIndexTime(int entry) = 0;      // uint64_t(-1) outside the index
    virtual int Seek(int type, int32_t count) = 0;
};

// The reader choice. A given kind of 1 or 2 is forced on an AVI reader; otherwise *kind
// becomes the kind the reader found. Null when no reader opens the file.
std::unique_ptr<IFileReader> OpenFileReader(vistrel::IFileSystem& fs, const std::string& path, uint16_t* kind);

}  // namespace qdplay
