// The frame fetch of a local-file play instance: reads the next frame through its file reader
// (I frames ahead in fast play, I frames backwards in backward play), decodes recording audio to
// PCM, derives video frame rates from time stamps, descrambles, hands audio and recorded frames
// to the instance, and returns the next video frame. Portable; the instance supplies a
// FetchHost. Called on the decode step's thread under the instance's frame-list lock.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "qdplay/descramble.h"
#include "qdplay/file_reader.h"
#include "qdplay/frame_input.h"

namespace qdplay {

class FetchHost {
public:
    virtual ~FetchHost() = default;
    virtual bool SoundOpen() = 0;
    virtual bool Recording() = 0;
    // A frame passed on: first to the running recordings, then audio to the sound output.
    // False when a running recording could not write it.
    virtual bool PassOn(const Frame& frame) = 0;
    virtual const AesDecryptor* Key() = 0;
};

enum class FetchResult {
    Frame,  // a video frame is ready (frame())
    None,   // nothing this time; not the end
    End,    // the reader has no more frames
};

enum class ConvertStep {
    Passed,  // a video or audio frame went to the recording
    Other,   // a frame of another type: nothing to do
    End,     // the file is done
    Failed,  // a frame of an AVI file, audio that cannot be decoded, or a frame not written
};

// The progress a conversion reports at I frame number (from 0) of count, at most 100.
uint32_t ConversionPercent(uint32_t number, uint32_t count);

class FileFetch {
public:
    explicit FileFetch(FetchHost* host);  // allocates the frame buffer (1 MiB + padding)
    ~FileFetch();
    FileFetch(const FileFetch&) = delete;
    FileFetch& operator=(const FileFetch&) = delete;

    bool ok() const { return frame_ != nullptr; }
    // effectiveRate above frameRate is fast play: effectiveRate / frameRate frames are passed
    // for each I frame returned.
    FetchResult Next(IFileReader& reader, uint32_t effectiveRate, uint32_t frameRate, bool backward);

    // One frame of an H.264-to-AVI conversion: read, audio decoded to PCM, video rates set,
    // handed to PassOn. *number: the frame's I-frame number.
    ConvertStep ConvertNext(IFileReader& reader, bool backward, uint32_t* number);

    // Frames of a conversion for one tick: ConvertNext until the file ends or fails, until
    // budgetMs have passed by nowMs (checked after each frame, so at least one frame is
    // converted), or until onPassed, given each passed frame's I-frame number, returns true.
    // Returns End or Failed when the conversion is over, else the last frame's step (Passed or
    // Other).
    ConvertStep ConvertBatch(IFileReader& reader, bool backward, const std::function<uint32_t()>& nowMs,
                             uint32_t budgetMs, const std::function<bool(uint32_t number)>& onPassed);

    // Forgets the previous video time (a new play, seek or conversion).
    void Restart();

    // The frame of the last Next, lent out and given back: there is one buffer.
    FramePtr Lend() { return std::move(frame_); }
    void GiveBack(FramePtr frame) {
        if (frame) frame_ = std::move(frame);
    }

private:
    // Recording-file video: codec and frame rate from the time since the previous video frame;
    // none for the first frame, nor for an I frame found ahead in fast play.
    void SetVideoRate(NetFrameHeader& h, bool ahead);
    FetchHost* host_;
    FramePtr frame_;
    uint64_t prevVideo_ = 0;
    bool havePrev_ = false;  // prevVideo_ is a frame's of this play
    bool ahead_ = false;  // the last fetch read I frames ahead
    std::unique_ptr<uint8_t[]> voiceState_;
};

}  // namespace qdplay
