// The play engine of a stream instance: the pacing of the render step by frame rate and play
// mode, and the decode/render step machine in its two modes (direct: the input runs both steps
// on its thread after each frame; paced: decode steps on work items, render steps on the timer
// service). Portable: the instance supplies an EngineHost (frames, decoding, drawing, the work
// queue and the timer service). Any thread may call the public operations; DecodeStep runs on
// the input's thread or a work item, RenderStep on the input's thread or the timer thread.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "hisi/hi_h264dec.h"
#include "qdplay/frame_input.h"
#include "qdplay/timer_core.h"

namespace qdplay {

// Play modes.
constexpr int32_t kModeNormal = 1, kModeFlush = 2, kModePause = 3, kModeStep = 48;

// Frame rate, play mode and the render period they give. Not thread-safe: the engine guards it.
struct Pacing {
    int32_t mode = kModeNormal;
    bool rateChanged = false;
    uint32_t frameRate = 25, effectiveRate = 25;
    bool started = false;
    uint32_t periodMs = 40;

    void Restart();  // StartPlay: period 40 ms, both rates 25, not started
    // A video frame's rate byte: 1 to 30 that differs from the rate replaces it.
    void NoteRate(uint8_t rateByte);
    // After each shown picture.
    void Update();
};

class EngineHost {
public:
    virtual ~EngineHost() = default;
    virtual FramePtr TakeFrame() = 0;
    virtual void GiveBack(FramePtr frame) = 0;
    virtual int32_t WaitingFrames() = 0;
    // Decodes into picture (valid until the next decode or flush); false on failure.
    virtual bool DecodeFrame(const Frame& frame, PictureDesc* picture) = 0;
    virtual void Show(const PictureDesc& picture) = 0;
    // The frame list goes and the overflow flag clears.
    virtual void ClearFrames() = 0;
    // Flush: the drawing objects and the decoder go (the frames go by ClearFrames).
    virtual void Flush() = 0;
    // After a stop: as Flush, and the windows are forgotten.
    virtual void Cleanup() = 0;
    // Consumes the end-of-input flag; when it was set, posts the end message once per play.
    virtual void EndOfInput() = 0;
    virtual void ClearOverflow() = 0;
    virtual void UnderListLock(const std::function<void()>& f) = 0;
    // As UnderListLock when the list lock is free at once; false (f not run) when it is held.
    virtual bool UnderListLockIfFree(const std::function<void()>& f) = 0;
    // The decode step as a work item; false when it could not be queued.
    virtual bool QueueDecode() = 0;
    virtual bool AddTimer(TimerRecord* record) = 0;
    virtual void RemoveTimer(TimerRecord* record) = 0;  // returns once no tick calls it again
    virtual bool TimerRunning(const TimerRecord* record) = 0;
    virtual bool OnTimerThread() = 0;
    // At the start of a render step whose decode step has finished: true when the host moved
    // its input (a seek), so that the waiting picture is dropped and a pause shows one frame.
    virtual bool Reposition() { return false; }
    // A synchronised member at the end of its input: consumes the end-of-input flag.
    virtual bool TakeEndOfInput() { return false; }
    // Holds the host for one render step: a drawing may let go of its last owner, which then
    // ends after the step. Null when nothing owns it through a shared_ptr, or it is ending.
    virtual std::shared_ptr<void> HoldForStep() { return nullptr; }
    // Reports a step's frame or picture dropped by an exception.
    virtual void Trace(const char* text) { (void)text; }
};

class PlayEngine {
public:
    PlayEngine(EngineHost* host, bool paced);
    ~PlayEngine();  // the timer records are removed
    PlayEngine(const PlayEngine&) = delete;
    PlayEngine& operator=(const PlayEngine&) = delete;

    int32_t Start();
    int32_t Stop();
    // A flush of a paced engine waits for the render step that makes it, unless mayWait is
    // false (or on the timer thread): the frame list is then emptied at the call, and the next
    // render step resets the decoder and the drawing. Until that step no frame is decoded, and a
    // mode set meanwhile applies after the flush.
    int32_t SetMode(int32_t mode, bool mayWait = true);
    int32_t Mode() const { return mode_; }
    int32_t SetCushion(int32_t enable, int32_t ms);
    int32_t cushionMs() const { return cushionMs_; }
    uint64_t CurrentTime() const;
    int32_t CurrentFrame() const;

    void DecodeStep();
    void RenderStep();
    // Direct mode, on the input's thread: decode and render until the list is empty or paused.
    void RunDirect();
    // A record of its own calls tick every millisecond (false when the timer service refused
    // it), and no more. The tick function given first stays for the engine's life.
    bool AttachFastTimer(std::function<void()> tick);
    void DetachFastTimer();
    // No further ticks: returns once no tick will call the record again (at once from a tick).
    void EndFastTicks();
    bool fastTimer() const { return fast_; }
    // Whether the fast timer is attached and its ticks have not been ended.
    bool FastTicking() { return fast_ && host_->TimerRunning(&fastRecord_); }

    bool playing() const { return playing_; }
    bool paced() const { return paced_; }
    uint32_t effectiveRate() const;

    // A member of a synchronised playback: no work item and no timer of its own; its steps are
    // run by the synchronised playback's worker and clock. An instance that plays paced when it
    // becomes a member loses its timer record; the call returns once its decode step in flight
    // has finished (at once from its own render step, which has none). One that leaves while
    // still playing (its playback never stopped it) gets its timer record back.
    void SetMember(bool member);
    bool member() const { return member_; }
    // Whether SetMember(true) would wait for the timer thread (it plays paced on its own, and
    // this is not the timer thread).
    bool JoiningWaits() const { return playing_ && paced_ && !member_ && !host_->OnTimerThread(); }
    bool pictureReady() const { return pictureReady_; }
    // The header of the waiting picture; a time of all ones once a member's input has ended.
    NetFrameHeader pictureHeader() const;
    void MarkDecodeDone();
    // The host's decoder went outside the steps (its pictures with it): the picture kept for a
    // pause, or waiting to be shown, is dropped, as by a flush.
    void ForgetPicture();
    uint32_t periodMs() const { return record_.periodMs; }
    uint32_t frameRate() const;
    // Whether this thread runs a render step of this engine (a draw callback may call back in).
    bool InStepOnThisThread() const;

private:
    void StopTimer();
    // The decode step's work; frame: the frame taken, until it is given back.
    void DecodeOne(FramePtr& frame);
    // Traces a frame or picture dropped by e; never throws.
    void Report(const char* what, const std::exception& e) noexcept;
    // Waits until pred holds; gives up (false) once the render step cannot come any more.
    bool WaitForRender(const std::function<bool()>& pred);
    void QueueNextDecode();  // marks the decode not done; one step queued or running at a time
    void FinishStop();

    EngineHost* host_;
    std::atomic<bool> paced_;
    std::atomic<bool> playing_{false}, stopRequested_{false};
    std::atomic<bool> decodeDone_{false}, pictureReady_{false}, havePicture_{false};
    bool decodeQueued_ = false;  // a decode step is queued or running (under m_)
    std::atomic<int32_t> mode_{kModeNormal};
    int32_t flushReturn_ = kModeNormal;  // the mode after the flush (under m_)
    // A paced flush asked and not made yet (set under m_, and under the list lock unless that
    // was held by another thread); its frames went at the call when framesGone_ (under m_).
    std::atomic<bool> flushPending_{false};
    bool framesGone_ = false;
    int32_t cushionMs_ = 150;
    mutable std::mutex m_;  // pacing, picture, events
    std::condition_variable changed_;
    bool stopped_ = true, flushDone_ = false;
    Pacing pacing_;
    PictureDesc picture_{};
    NetFrameHeader pictureHeader_{};
    mutable std::mutex timeLock_;
    uint64_t time_ = 0;
    int32_t frameNo_ = 0;
    TimerRecord record_;
    TimerRecord fastRecord_;
    std::function<void()> renderCallback_;
    // The thread inside a step of this engine (a draw callback may call back in), and a stop
    // made from there: its clean-up waits until the step has left the drawing.
    std::atomic<std::thread::id> stepThread_{};
    std::atomic<bool> cleanupPending_{false};
    std::atomic<bool> fast_{false};
    std::atomic<bool> member_{false};
};

}  // namespace qdplay
