// The reader of H.264 recording files (written by the recorders, never by this library): a
// 128-byte header, format blocks, an index of I frames and frames chained both ways by offsets.
// Every offset, count and length read from the file is checked against the file and the
// caller's buffer; links must move strictly forward (next) or backward (previous).
// Threads: as IFileReader. SeekTime and the queries take no lock and run on the caller's
// thread while no fetch runs.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "qdplay/file_reader.h"
#include "vistrel/file_io.h"

namespace qdplay {

// Result codes of SeekTime and Seek.
enum RecResult : int {
    kRecDone = 0,
    kRecNoFile = 1,
    kRecEnd = 2,
    kRecStart = 3,
    kRecBadSeekType = 4,
    kRecCannotPosition = 5,
    kRecReadFailed = 6,
    kRecNoFrameThere = 9,
};

// Seek types.
constexpr int kSeekPrevVideo = 0, kSeekNextVideo = 1, kSeekFirstI = 2, kSeekLastI = 3, kSeekBackI = 4,
              kSeekForwardI = 5;

constexpr uint32_t kRecHeaderSize = 128, kRecFrameHeaderSize = 32, kRecIndexEntrySize = 32;
constexpr uint32_t kRecMaxIndex = 2048;
constexpr uint32_t kRecOpenIndexArea = 65536;  // index area read from a file still being written
constexpr uint16_t kRecAudioSubFrame = 168;

class CRecReader : public IFileReader {
public:
    explicit CRecReader(vistrel::IFileSystem& fs) : fs_(fs) {}
    ~CRecReader() override { Close(); }

    bool Open(const std::string& path) override;
    int SetKind(uint16_t) override { return 1; }
    uint16_t GetKind() override { return kKindRecording; }
    int ReadFrame(NetFrameHeader* header, uint8_t* payload, uint32_t capacity, bool backward) override;
    int ReadIFrameAhead(NetFrameHeader* header, uint8_t* payload, uint32_t capacity, uint32_t n) override;
    int SeekTime(uint64_t micros) override;
    void Close() override;
    void GetTimeRange(uint64_t* start, uint64_t* end) override;
    uint64_t GetLastIFrameTime() override { return 0; }
    uint32_t GetIFrameCount() override { return uint32_t(index_.size()); }
    uint32_t GetCurrentIFrameNo() override { return pos_; }
    int FindIndexByTime(uint64_t micros) override;
    uint64_t GetIndexTime(int entry) override;
    int Seek(int type, int32_t count) override;

    bool complete() const { return complete_; }

private:
    struct Head {
        uint32_t id = 0;  // 0: none
        uint64_t offset = 0, time = 0;
        uint32_t length = 0, prev = 0, next = 0;
        bool video() const;
    };
    struct Entry {
        uint64_t time;
        uint32_t offset;
    };
    enum class Read { Ok, CannotPosition, Failed, NotFrame };

    Read ReadHead(uint64_t offset, Head* out);
    // Reads a frame header again once when the file is still being written.
    Read ReadHeadRetry(uint64_t offset, Head* out);
    bool LoadIndex();
    bool StepNext();
    int SeekLocked(int type, int32_t count);
    int ReadIndexed(uint32_t position);
    // The frame's payload and header fields; false when it does not fit.
    bool Deliver(const Head& head, NetFrameHeader* header, uint8_t* payload, uint32_t capacity);
    void NoteIndexPosition(const Head& head);

    vistrel::IFileSystem& fs_;
    std::unique_ptr<vistrel::IFile> file_;
    bool complete_ = false;
    uint8_t header_[kRecHeaderSize] = {};
    uint8_t video_[40] = {};
    uint8_t audio_[18] = {};
    std::vector<Entry> index_;
    uint32_t pos_ = 0;
    Head cur_;
    std::mutex lock_;
};

// Frame ids of the recording format, as little-endian words.
constexpr uint32_t FourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
constexpr uint32_t kIdVideoI = FourCC("00vi"), kIdVideoP = FourCC("00vb"), kIdAudio = FourCC("00ai"),
                   kIdText = FourCC("text");

}  // namespace qdplay
