// AVI files of H.264 video written frame by frame into a file of the file
// seam: the stand-in's clips, downloads, ".avi" recordings and conversions.
// One or more video streams (stream k in 'kkdc' chunks holding Annex B access
// units), an 'idx1' index in the first RIFF and the OpenDML indexes (per
// stream an 'indx' over one 'ixkk' per RIFF), so a file grows past the first
// RIFF's limit into 'AVIX' RIFFs. The family record
// rides in a chunk of its own ('vfam') that players skip. The sizes and counts
// are patched at every key frame, so a reader of the growing file sees a
// whole file up to the last group of pictures; Finish writes the indexes.
// One thread at a time; the caller owns the file and keeps it open until
// Finish has returned.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vistrel/file_io.h"

namespace dremsim {

struct AviFormat {
    int width = 704;
    int height = 576;
    int frameRate = 25;
    int streams = 1;                         // 1 to AviWriter::kMaxStreams, each of this size and rate
    std::vector<uint8_t> family;             // carried in the 'vfam' chunk (FamilyRecord's bytes)
    uint64_t riffLimit = uint64_t(1) << 30;  // a RIFF is closed before it would pass this size
};

class AviWriter {
public:
    // RIFFs the super index has room for.
    static constexpr uint32_t kMaxRiffs = 256;
    static constexpr int kMaxStreams = 32;

    explicit AviWriter(vistrel::IFile& file) : file_(file) {}
    // Writes the headers at offset 0; false when the file refused them or the
    // stream count is out of range.
    bool Start(const AviFormat& format);
    // One access unit of a stream as one chunk; false when it was not written
    // (the file refused it, the super index is full, no such stream or the
    // writer is finished).
    bool AddFrame(const uint8_t* unit, size_t size, bool key, int stream = 0);
    // A 'JUNK' chunk of at least bytes bytes in total (header included).
    bool AddJunk(size_t bytes);
    // Writes the last RIFF's indexes and patches every size and count; false
    // when a write failed. Nothing is written afterwards.
    bool Finish();

    uint64_t Size() const { return end_; }
    uint32_t Frames() const { return frames_; }
    uint32_t Riffs() const { return uint32_t(segments_.size()); }

private:
    struct Entry {
        uint64_t offset;  // of the chunk header
        uint32_t size;    // of the data
        bool key;
        int stream;
    };
    struct StreamIndex {
        uint64_t offset = 0;  // of its 'ixkk' once written
        uint32_t size = 0;
        uint32_t frames = 0;
    };
    struct Segment {
        uint64_t riff = 0;  // offset of 'RIFF'
        uint64_t movi = 0;  // offset of its 'LIST' 'movi'
        std::vector<StreamIndex> indexes;
    };

    bool Write(uint64_t at, const std::vector<uint8_t>& bytes);
    bool Chunk(const char* id, const uint8_t* data, size_t size);
    bool OpenRiff();
    bool CloseRiff();
    bool PatchHeaders(bool sizes);

    vistrel::IFile& file_;
    AviFormat format_;
    bool ok_ = false;
    bool finished_ = false;
    uint64_t end_ = 0;
    uint32_t frames_ = 0;
    uint32_t largest_ = 0;
    uint64_t moviData_ = 0;                    // offset of the first RIFF's 'movi' fourcc (idx1 offsets count from it)
    std::vector<Entry> first_;                 // chunks of the first RIFF, for idx1
    std::vector<std::vector<Entry>> current_;  // chunks of the open RIFF by stream, for its ixkk
    std::vector<uint32_t> streamFrames_;
    std::vector<Segment> segments_;
};

// The family record text of an AVI file's 'vfam' chunk, empty when the bytes
// are no RIFF AVI or carry none (only the headers before 'movi' are read).
std::string ReadAviFamily(const uint8_t* file, size_t size);

}  // namespace dremsim
