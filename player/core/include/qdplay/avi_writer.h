// AVI files recorded by the library: the write layer (header rewritten in place in the first
// 2048 bytes, chunks behind it, idx1 and a table of frame times appended at closing) and
// QDAVIFileWriter, which turns frames into chunks. Kind 1 holds plain chunks; kind 2 also
// stores each frame's NetFrameHeader behind its payload, so that the library's reader gives
// the frames back exactly. Portable; a writer has no lock: its play instance's frame-list lock
// (or the conversion's one timer thread) serialises it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qdplay/frame_input.h"
#include "vistrel/file_io.h"

namespace qdplay {

constexpr uint32_t kAviHeaderSize = 2048;
constexpr uint64_t kAviMaxFile = 2000000000;

// The write layer's state.
class AviWriteFile {
public:
    // Null when the file cannot be created; nothing is written yet.
    static std::unique_ptr<AviWriteFile> Open(vistrel::IFileSystem& fs, const std::string& path);

    uint16_t kind = 1;
    // Video parameters: set before the first frame.
    uint32_t width = 0, height = 0, bitCount = 12;
    double frameRate = 25;
    char compressor[4] = {'H', '2', '6', '4'};
    uint32_t frames = 0;
    // Audio parameters: set before the first piece.
    uint16_t formatTag = 1, channels = 0, bitsPerSample = 16;
    uint32_t sampleRate = 0, blockAlign = 0, bitRate = 0;
    uint64_t audioBytes = 0;

    bool WriteVideo(const uint8_t* payload, uint32_t length, bool key, const NetFrameHeader& header);
    bool WriteAudio(const uint8_t* piece, uint32_t length, const NetFrameHeader& header);
    // Index, time table and final header; 0, or -1 when one of them could not be written.
    int Close();

    // The 2048 header bytes for the present state (tests compare them with the layout).
    std::vector<uint8_t> Header(bool audioList) const;
    uint64_t position() const { return pos_; }
    size_t indexEntries() const { return index_.size() / 16; }

private:
    explicit AviWriteFile(std::unique_ptr<vistrel::IFile> file) : file_(std::move(file)) {}
    bool WriteHeader(bool audioList);
    bool WriteChunk(const char* id, uint32_t sizeField, const uint8_t* a, uint32_t na, const uint8_t* b = nullptr,
                    uint32_t nb = 0, const uint8_t* c = nullptr, uint32_t nc = 0);
    void NoteSeconds(uint64_t micros);

    std::unique_ptr<vistrel::IFile> file_;
    uint64_t pos_ = 0;
    uint64_t moviEnd_ = 0;        // behind the last chunk: idx1 and the time table follow the movi list
    std::vector<uint8_t> index_;  // idx1 entries, 16 bytes each
    std::vector<uint64_t> times_;
    uint32_t firstSecond_ = 0, lastSecond_ = 0;
    bool indexWritten_ = false, closed_ = false;
};

class QDAVIFileWriter : public IFileWriter {
public:
    explicit QDAVIFileWriter(vistrel::IFileSystem& fs) : fs_(fs) {}
    ~QDAVIFileWriter() override { Close(); }
    bool Open(const std::string& path) override;
    void SetKind(uint16_t kind) override;
    // False also with no file open.
    bool WriteFrame(const NetFrameHeader& header, const uint8_t* payload) override;
    // 0, or -1 when the file's index, time table or header could not be written; the writer is
    // empty after.
    int Close() override;

    // The write state while open (tests).
    const AviWriteFile* file() const { return file_.get(); }

private:
    vistrel::IFileSystem& fs_;
    std::unique_ptr<AviWriteFile> file_;
    bool waiting_ = true;
    uint32_t rateCounts_[30] = {};
};

// The format tag written for an audio codec byte.
uint16_t AviFormatTag(uint8_t codec);

}  // namespace qdplay
