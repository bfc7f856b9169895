// Live video of the stand-in: the codec DLLs (avcodec-59.dll, avutil-57.dll,
// loaded by name on first use and kept) and a clip decoder that loops one
// channel's H.264 clip from the DremlibMedia folder beside Dremlib.dll.
// A ClipDecoder belongs to one render thread.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dremsim/picture.h"

namespace dremshell {

// The clip of a 0-based channel (labels CH01 to CH16, then again), D1 or CIF.
std::wstring ClipPath(int channel, bool sub);

class ClipDecoder {
public:
    // Null and why when the codec DLLs, an entry point or the clip are missing.
    static std::unique_ptr<ClipDecoder> Open(const std::wstring& path, std::string& why);
    // Over access units already split (a local file's frames of one channel).
    static std::unique_ptr<ClipDecoder> FromUnits(std::vector<std::vector<uint8_t>> units, std::string& why);
    ~ClipDecoder();
    ClipDecoder(const ClipDecoder&) = delete;
    ClipDecoder& operator=(const ClipDecoder&) = delete;

    // Decodes the next frame of the loop: its picture and its access unit.
    bool Next(dremsim::Picture& picture, const std::vector<uint8_t>*& unit, bool& key);
    // Decodes the next frame of the loop without converting it: planes point into the
    // decoder's frame and hold until the next call on this decoder.
    bool NextPlanes(dremsim::Planes& planes, const std::vector<uint8_t>*& unit, bool& key);
    // The planes of the frame the last NextPlanes gave, held without a copy (a reference to the
    // decoder's picture, which it never writes again) for as long as an owner keeps them, on
    // any thread and past the decoder's end; null before the first frame or out of memory.
    std::shared_ptr<const dremsim::Planes> HoldPlanes() const;
    // Index in the clip of the last frame decoded (-1: none yet).
    int64_t Shown() const;
    // Frames of the clip.
    size_t Frames() const;
    // Access units sent to the decoder so far.
    uint64_t UnitsDecoded() const;
    // Bytes of each frame's access unit.
    std::vector<uint32_t> UnitSizes() const;
    // Decodes until the picture of frame index comes out (pictures carry their frame's
    // index, so a decoder delay does not shift them). passed, when given, gets each access
    // unit sent on the way, in order: decoding goes on around the loop to it. Without it
    // decoding starts again at the key frame at or before index unless it goes on there
    // from where it is. False when the frame does not decode, or once stop is set.
    using UnitSink = std::function<void(const std::vector<uint8_t>& unit, bool key)>;
    bool DecodeFrame(size_t index, dremsim::Picture& picture, const UnitSink* passed = nullptr,
                     const std::atomic<bool>* stop = nullptr);

private:
    ClipDecoder() = default;
    static std::unique_ptr<ClipDecoder> Create(const void* codecEntries, std::string& why);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dremshell
