// Conversion of a raw H.264 recording into an AVI file: the stand-in's raw
// files (led by the family record; a dump's groups led by their group
// records, with its channels interleaved) or any Annex B stream. The AVI
// file holds one H.264 stream per channel of the family record (one stream
// without it), every access unit as it stands (a group record included) and
// the family record in its 'vfam' chunk, so the local player takes it as the
// same recording. The source is read in pieces of a fixed size: any length
// converts in bounded memory. A source cut inside a unit converts up to the
// unit before (a cut inside the last slice cannot be told from its end: raw
// H.264 carries no lengths). One thread at a time; the caller owns both files.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vistrel/file_io.h"

namespace dremsim {

class H264ToAvi {
public:
    enum class Result { Done, Stopped, Failed };
    // Units above this size are refused (no start code in sight).
    static constexpr size_t kMaxUnit = size_t(32) << 20;

    explicit H264ToAvi(vistrel::IFile& source) : source_(source) {}

    // Reads the head of the source: false and why when it is no H.264 stream
    // (no start code at the start, no slice, or a first picture that is no key
    // frame) or names more channels than an AVI file can hold.
    bool Open(std::string* why);
    // Converts the whole source into target (written from offset 0). percent
    // gets each whole percent of the source read, 1 to 100, in order, once
    // each. stop is read before each frame: Stopped then, the file finished
    // with the frames so far. Failed and why when a write failed, a unit
    // grew past kMaxUnit or a read failed before the end of a source that has
    // not got shorter (the file is finished as far as it can be).
    Result Run(vistrel::IFile& target, const std::function<void(int)>& percent, const std::atomic<bool>* stop,
               std::string* why);

    // After Open: the family record's channels (empty without one) and the
    // picture size of the first sequence parameter set (0 when unreadable).
    const std::vector<int>& Channels() const { return channels_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Frames written by Run.
    uint32_t Frames() const { return frames_; }

private:
    vistrel::IFile& source_;
    uint64_t size_ = 0;
    uint64_t data_ = 0;  // where the frames start (after the family record)
    std::vector<uint8_t> family_;
    std::vector<int> channels_;
    int width_ = 0, height_ = 0;
    uint32_t frames_ = 0;
};

// The picture size coded in a sequence parameter set (a NAL unit from its
// header byte on, emulation bytes in place); false when it cannot be read.
bool SpsPictureSize(const uint8_t* nal, size_t size, int* width, int* height);

// The AVI name for a source path: its extension (after the last '.' of the
// last part) replaced by ".avi", or ".avi" added; when taken() says that name
// is in use, "_1.avi", "_2.avi" and so on. Empty when 9999 names are taken.
std::string AviNameFor(const std::string& source, const std::function<bool(const std::string&)>& taken);

}  // namespace dremsim
