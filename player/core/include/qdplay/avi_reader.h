// The reader of AVI files: the library's own recordings of both kinds and, within limits,
// other RIFF AVI files with one video stream. Opening parses the header list and the index
// (idx1 with absolute or movi-relative offsets, or rebuilt by walking the movi list, as for a
// recording never closed or whose idx1 the file ends inside of: its frames up to the last
// whole chunk are read; a time table cut short is left out); reading goes through the chunks
// in file order, or by key frames. Every size and offset read from the file is bounded by the
// file and by its enclosing list, and the counts it allocates for by kMaxIndexEntries.
// Threads: one caller at a time.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "qdplay/file_reader.h"
#include "vistrel/file_io.h"

namespace qdplay {

class QDAVIFileReader : public IFileReader {
public:
    // The most index entries and frame times kept, whatever the file's idx1 and JUNK sizes
    // say (about 46 hours of 25 frames a second with audio); entries past it are left out.
    static constexpr uint32_t kMaxIndexEntries = 1u << 22;

    explicit QDAVIFileReader(vistrel::IFileSystem& fs) : fs_(fs) {}
    ~QDAVIFileReader() override { Close(); }

    bool Open(const std::string& path) override;
    int SetKind(uint16_t kind) override;
    uint16_t GetKind() override { return file_ ? kind_ : 0; }
    int ReadFrame(NetFrameHeader* header, uint8_t* payload, uint32_t capacity, bool backward) override;
    int ReadIFrameAhead(NetFrameHeader* header, uint8_t* payload, uint32_t capacity, uint32_t n) override;
    int SeekTime(uint64_t micros) override;
    // Only with the time table a closed recording ends with.
    bool CanSeekTime() override { return file_ && !times_.empty(); }
    void Close() override;
    void GetTimeRange(uint64_t* start, uint64_t* end) override;
    uint64_t GetLastIFrameTime() override;
    uint32_t GetIFrameCount() override { return keyCount_; }
    uint32_t GetCurrentIFrameNo() override;
    int FindIndexByTime(uint64_t) override { return 0; }
    uint64_t GetIndexTime(int) override { return 0; }
    int Seek(int type, int32_t count) override;

    // What opening found (tests).
    uint32_t frameCount() const { return uint32_t(video_.size()); }
    // The frame rate truncated to a whole number; 0 when it does not fit a byte.
    uint8_t frameRateByte() const { return frameRate_ >= 0 && frameRate_ < 256 ? uint8_t(frameRate_) : 0; }
    uint64_t audioBytes() const { return audioBytes_; }

private:
    struct Entry {
        char id[4];
        uint64_t header;  // file offset of the chunk header
        uint32_t length;
    };
    struct Video {
        uint64_t header;
        uint32_t length;
        bool key;
    };
    enum class Got { Frame, Skipped, End };

    bool Parse();
    bool ParseHeaderList(const std::vector<uint8_t>& list);
    bool ReadIndex(uint64_t at, uint32_t size);
    bool FormIndex();
    void RebuildIndex();
    // What kind 2 stores behind a chunk's payload (the frame header, and 4 more bytes for
    // audio), and the file bytes the chunk with the id and size field takes.
    uint64_t Stored(const void* id) const;
    uint64_t Span(const void* id, uint32_t size) const;
    // Reads the chunk at pos_ if it is a video or audio chunk; pos_ moves behind it.
    Got ReadChunk(NetFrameHeader* header, uint8_t* payload, uint32_t capacity, bool videoOnly);
    uint32_t KeysBefore(int64_t position) const;
    bool ReadAt(uint64_t at, void* p, size_t n);

    vistrel::IFileSystem& fs_;
    std::unique_ptr<vistrel::IFile> file_;
    uint64_t size_ = 0;
    uint16_t kind_ = 1;
    bool kind2Flags_ = false;
    char videoTag_[4] = {}, audioTag_[4] = {};
    double frameRate_ = 0;
    uint32_t headerFrames_ = 0, width_ = 0, height_ = 0;
    int videoStream_ = -1, audioStream_ = -1;
    bool videoFormat_ = false;
    uint16_t channels_ = 0;
    uint32_t sampleRate_ = 0;
    uint64_t audioBytes_ = 0;
    uint64_t movi_ = 0;
    bool haveHeaderList_ = false;
    std::vector<Entry> entries_;
    std::vector<Video> video_;
    uint32_t keyCount_ = 0;
    std::vector<uint64_t> times_;
    uint64_t pos_ = 0;
    int64_t current_ = 0;   // the current video position
    size_t aheadNext_ = 0;  // the entry ReadIFrameAhead left the position at
};

}  // namespace qdplay
