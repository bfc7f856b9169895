// The frame input of a stream instance: the list of frames waiting for the decoder, its limit
// and dropping rule, the audio copy (voice frames decoded to PCM on input), the take-next-frame
// step with descrambling and the hand-off of sound, the callback message, and both recordings.
//
// Portable: the instance's Windows side supplies a StreamHost (windows, direct mode, posting)
// and a writer factory. Input runs on the caller's thread; TakeNextFrame on the decode step's
// thread; every member takes the list lock (recursive: the direct-mode steps re-enter). The
// sound lock is only taken inside the list lock. Callbacks into the host run under the list lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "qdplay/descramble.h"
#include "qdplay/net_frame.h"

namespace qdplay {

// Bytes of zeros behind every queued payload: FFmpeg's parsers read past a packet's end.
constexpr size_t kPayloadPadding = 64;

struct Frame {
    NetFrameHeader header;
    std::unique_ptr<uint8_t[]> payload;  // header.length bytes, then kPayloadPadding zero bytes
};
using FramePtr = std::unique_ptr<Frame>;

// nullptr when memory runs out.
FramePtr CopyFrame(const NetFrameHeader& header, const uint8_t* payload);

// Received voice audio: the five 168-byte voice frames at the payload's start decoded with the
// given decoder state into a copy of 5 x 640 PCM bytes, followed by the payload's bytes after
// them. kFail for fewer than 840 bytes, a decoder error or no memory.
int32_t DecodeVoiceFrame(void* voiceState, const NetFrameHeader& in, const uint8_t* payload, FramePtr* out);

// A frame as a caller hands it to any instance kind: header and payload in one block of
// `length` bytes, 0 meaning unknown (the header's payload length gives the size). kOk with
// *header; kInvalidArg for a negative length, or one below the header or below the header plus
// its stated payload; kFail for a stated payload above kMaxPayload. Nothing past a known length
// is read. frame is not null.
int32_t ReadInputFrame(const uint8_t* frame, int32_t length, NetFrameHeader* header);

// A received talk frame: ReadInputFrame's answer, or kFail for no frame or one other than audio.
int32_t CheckTalkFrame(const uint8_t* frame, int32_t length, NetFrameHeader* header);

// The AVI writer as the recordings see it; the writer starts its file at a key frame.
class IFileWriter {
public:
    virtual ~IFileWriter() = default;
    virtual bool Open(const std::string& path) = 0;  // false: nothing was created
    virtual void SetKind(uint16_t kind) = 0;         // 1 plain chunks, 2 chunks with frame headers
    // False when the file should have taken the frame but could not (a write failed, the file
    // is full); frames the writer passes over by its rules are not failures.
    virtual bool WriteFrame(const NetFrameHeader& header, const uint8_t* payload) = 0;
    // Completes the file: 0, or -1 when it could not be completed.
    virtual int Close() = 0;
};
using WriterFactory = std::function<std::unique_ptr<IFileWriter>()>;  // nullptr: no memory

// The sound output as the take-next-frame step sees it: PCM frames, called under the sound lock.
class ISoundOutput {
public:
    virtual ~ISoundOutput() = default;
    virtual void Play(const Frame& frame) = 0;
};

// What the instance around the frame input provides.
class StreamHost {
public:
    virtual ~StreamHost() = default;
    virtual bool HasWindow() const = 0;
    virtual bool RefusesFrames() const { return false; }   // a synchronised member that is not playing
    virtual bool CaptureWaiting() const { return false; }  // a windowless capture wants video
    virtual bool DirectMode() const { return false; }
    virtual void RunDirectSteps() {}  // decode and render until the list is empty or play pauses
    virtual void Post(uintptr_t window, uint32_t message, uintptr_t wParam, uintptr_t lParam) = 0;
    virtual void Trace(const char* text) { (void)text; }
};

// Callback message wParam values.
constexpr uintptr_t kMsgDrained = 1;       // after an overflow the list drained below half its limit
constexpr uintptr_t kMsgEndOfStream = 11;  // end of input and nothing left to decode

constexpr size_t kMaxRecordPath = 259;  // characters; longer paths are refused

class FrameInput {
public:
    // key: the descrambling key, asked for when a scrambled frame is first taken; may give null.
    FrameInput(StreamHost* host, int32_t limit, WriterFactory writers, std::function<const AesDecryptor*()> key);
    ~FrameInput();
    FrameInput(const FrameInput&) = delete;
    FrameInput& operator=(const FrameInput&) = delete;

    // One frame, header and payload in one buffer, its length as ReadInputFrame takes it. 0 when
    // taken (or ignored: type not I/P/A, no window); ReadInputFrame's refusals (nothing changes);
    // kFail for audio nobody listens to, a short audio payload or a voice decoding error, a
    // refusing member, no memory; kOutOfMemory when older frames were dropped to make room (the
    // new frame is kept). NULL: end of input, 0.
    int32_t Input(const uint8_t* frame, int32_t length);

    int32_t SetLimit(int32_t limit);  // kInvalidArg when negative
    int32_t Limit() const { return limit_; }
    int32_t Count() const;
    int32_t SetCallbackMessage(uintptr_t window, uint32_t message, uintptr_t user);  // 0

    // The next video frame, or null; descrambles, hands audio to an open sound output, drops
    // the rest; posts kMsgDrained once the list drained below half after an overflow.
    FramePtr TakeNextFrame();
    void Clear();
    void ClearOverflow();
    bool Overflow() const;

    bool EndOfInput() const;
    void ClearEndOfInput();
    // A file instance's fetch: the end of its file reached (or not), and a new play started.
    void SetEndOfInput(bool end);
    void RearmEndOfStream();
    // Posts the callback message with wParam when a callback window is set; false otherwise.
    bool PostCallback(uintptr_t wParam);
    // A frame read by a file instance: to the running recordings, then audio to the sound.
    // False when a running recording could not write it.
    bool PassOn(const Frame& frame);
    bool AnyRecording() const;
    // Posts kMsgEndOfStream once per end of input, when the list is empty and a window is set.
    bool PostEndOfStream();

    // The sound output the take-next-frame step hands audio to; null closes it.
    void SetSoundOutput(ISoundOutput* output);
    bool SoundOpen() const;
    // While held, audio frames are dropped and the sound output stays as it is.
    void HoldSound(bool hold) { soundHeld_ = hold; }
    // Runs f under the sound lock with the sound output (null while closed).
    void WithSound(const std::function<void(ISoundOutput*)>& f) {
        std::lock_guard<std::mutex> lock(soundLock_);
        f(sound_);
    }
    // Runs f under the list lock.
    void Locked(const std::function<void()>& f) {
        std::lock_guard<std::recursive_mutex> lock(listLock_);
        f();
    }
    // Runs f under the list lock when it is free at once; false (f not run) when it is held.
    bool TryLocked(const std::function<void()>& f) {
        std::unique_lock<std::recursive_mutex> lock(listLock_, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        f();
        return true;
    }

    // index 0 or 1, path below 260 characters, else kInvalidArg.
    int32_t StartRecord(const char* path, uint32_t kind, uint32_t index);
    int32_t SwitchRecord(const char* path, uint32_t kind, uint32_t index);
    // Closes the recording's file: kOk, or kFail when a frame of the recording (in its file or
    // in one it switched away from) could not be written or a file could not be completed.
    int32_t StopRecord(uint32_t index);
    bool Recording(uint32_t index) const;
    int32_t SetRecordType(uint16_t kind);  // 1 for kinds 1 and 2, else 0
    uint16_t RecordType() const;

private:
    struct Recording_ {
        bool on = false;
        std::unique_ptr<IFileWriter> writer;
        bool switchPending = false;
        bool failed = false;  // a frame or a file of this recording could not be written
        uint16_t pendingKind = 0;
        std::string pendingPath;
    };
    int32_t DecodeAudio(const NetFrameHeader& in, const uint8_t* payload, FramePtr* out);
    enum class AppendResult { Kept, Dropped, Full };  // Dropped, Full: the overflow case
    AppendResult Append(FramePtr frame);              // the dropping rule first
    bool WriteRecordings(const Frame& frame);
    bool WriteRecording(Recording_& rec, const Frame& frame);

    StreamHost* host_;
    WriterFactory writers_;
    std::function<const AesDecryptor*()> key_;
    mutable std::recursive_mutex listLock_;
    std::deque<FramePtr> list_;
    std::atomic<int32_t> limit_;
    bool overflow_ = false;
    bool endOfInput_ = false;
    bool endPosted_ = false;
    uintptr_t cbWindow_ = 0, cbUser_ = 0;
    uint32_t cbMessage_ = 0;
    Recording_ records_[2];
    uint16_t recordKind_ = 2;
    mutable std::mutex soundLock_;
    ISoundOutput* sound_ = nullptr;
    std::atomic<bool> soundHeld_{false};
    std::unique_ptr<uint8_t[]> voiceState_;
};

}  // namespace qdplay
