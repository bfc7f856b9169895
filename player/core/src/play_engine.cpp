#include "qdplay/play_engine.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

namespace qdplay {

void Pacing::Restart() {
    periodMs = 40;
    frameRate = effectiveRate = 25;
    started = false;
}

void Pacing::NoteRate(uint8_t rateByte) {
    if (rateByte < 1 || rateByte > 30 || rateByte == frameRate) return;
    frameRate = effectiveRate = rateByte;
    rateChanged = true;
}

void Pacing::Update() {
    const uint32_t base = 1000 / frameRate;
    uint32_t candidate = 0;
    bool changed = false;
    if (!started) {
        started = true;
        candidate = base;
        changed = true;
    }
    if (rateChanged) {
        if (candidate == 0) candidate = base;
        if (mode == kModeNormal) {
            effectiveRate = frameRate;
        } else if (mode >= 4 && mode <= 7) {
            const uint32_t factor = 1u << (mode - 3);
            candidate *= factor;
            effectiveRate = frameRate / factor;
        } else if (mode >= 16 && mode <= 23) {
            const uint32_t factor = 1u << (mode - 15);
            candidate /= factor;
            effectiveRate = frameRate * factor;
        }
        rateChanged = false;
        changed = true;
    }
    if (!changed) return;
    if (effectiveRate >= frameRate)
        periodMs = std::max<uint32_t>(1, effectiveRate ? 1000 / effectiveRate : 1);
    else
        periodMs = std::max<uint32_t>(1, candidate);
}

PlayEngine::PlayEngine(EngineHost* host, bool paced) : host_(host), paced_(paced) {
    renderCallback_ = [this] { RenderStep(); };
    record_.callback = renderCallback_;
}

PlayEngine::~PlayEngine() {
    host_->RemoveTimer(&record_);
    host_->RemoveTimer(&fastRecord_);
}

uint64_t PlayEngine::CurrentTime() const {
    std::lock_guard<std::mutex> lock(timeLock_);
    return time_;
}

int32_t PlayEngine::CurrentFrame() const {
    std::lock_guard<std::mutex> lock(timeLock_);
    return frameNo_;
}

uint32_t PlayEngine::frameRate() const {
    std::lock_guard<std::mutex> lock(m_);
    return pacing_.frameRate;
}

uint32_t PlayEngine::effectiveRate() const {
    std::lock_guard<std::mutex> lock(m_);
    return pacing_.effectiveRate;
}

NetFrameHeader PlayEngine::pictureHeader() const {
    std::lock_guard<std::mutex> lock(m_);
    return pictureHeader_;
}

void PlayEngine::MarkDecodeDone() {
    std::lock_guard<std::mutex> lock(m_);
    decodeDone_ = true;
    changed_.notify_all();
}

void PlayEngine::ForgetPicture() {
    std::lock_guard<std::mutex> lock(m_);
    havePicture_ = false;
    pictureReady_ = false;
}

void PlayEngine::SetMember(bool member) {
    if (member && !member_ && playing_ && paced_) {
        // Its own pacing ends: the timer's render steps and the decode steps they queue would
        // take the pictures and frames of the synchronised playback's steps. Its Stop then
        // finds no record to remove, and a later Start can add it again.
        host_->RemoveTimer(&record_);
        if (!InStepOnThisThread()) {
            std::unique_lock<std::mutex> lock(m_);
            changed_.wait(lock, [&] { return decodeDone_.load(); });
        }
    } else if (!member && member_ && paced_) {
        member_ = false;
        if (!playing_) {
            // No decode step of its own is in flight for a stop or a mode change to wait for.
            std::lock_guard<std::mutex> lock(m_);
            decodeDone_ = true;
            changed_.notify_all();
            return;
        }
        // Left before the synchronised playback ran (which would have stopped it): it paces
        // itself again.
        QueueNextDecode();
        // Refused only while the timer service shuts down; the decode step still ends, so a stop
        // does not wait for ever.
        host_->AddTimer(&record_);
        return;
    }
    member_ = member;
}

bool PlayEngine::InStepOnThisThread() const { return stepThread_.load() == std::this_thread::get_id(); }

void PlayEngine::QueueNextDecode() {
    {
        // One decode step at a time: a leave and the end of a render step may both ask for
        // the next one, and the one already queued serves both.
        std::lock_guard<std::mutex> lock(m_);
        if (decodeQueued_) return;
        decodeQueued_ = true;
        decodeDone_ = false;
    }
    // A refused work item: the next render step tries again.
    if (!host_->QueueDecode()) {
        std::lock_guard<std::mutex> lock(m_);
        decodeQueued_ = false;
        decodeDone_ = true;
        changed_.notify_all();
    }
}

int32_t PlayEngine::Start() {
    if (playing_) return kOk;
    host_->ClearOverflow();
    {
        std::lock_guard<std::mutex> lock(m_);
        stopped_ = false;
        pictureReady_ = false;
        decodeDone_ = false;
        pacing_.Restart();
    }
    {
        std::lock_guard<std::mutex> lock(timeLock_);
        time_ = 0;
        frameNo_ = 0;
    }
    if (fast_) DetachFastTimer();
    record_.periodMs = 40;
    stopRequested_ = false;
    playing_ = true;
    if (member_) {
        host_->TakeEndOfInput();
    } else if (paced_) {
        // Without its timer record no picture would ever be shown.
        if (!host_->AddTimer(&record_)) {
            playing_ = false;
            std::lock_guard<std::mutex> lock(m_);
            stopped_ = true;
            return kFail;
        }
        QueueNextDecode();
    }
    return kOk;
}

bool PlayEngine::WaitForRender(const std::function<bool()>& pred) {
    std::unique_lock<std::mutex> lock(m_);
    while (!pred()) {
        lock.unlock();
        const bool alive = host_->TimerRunning(&record_);
        lock.lock();
        if (!alive) return pred();
        changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

int32_t PlayEngine::Stop() {
    if (!playing_) return kOk;
    const bool inStep = InStepOnThisThread();
    if (member_) {
        // The synchronised playback has ended this member's worker already. From a drawing of
        // the member's render step the clean-up waits until the step has left it.
        playing_ = false;
        if (inStep)
            cleanupPending_ = true;
        else
            FinishStop();
        return kOk;
    }
    stopRequested_ = true;
    if (paced_) {
        // The render step acknowledges the stop; from the timer thread, or when no render step
        // can come, the record goes at once and only the decode step in flight is waited for.
        bool acknowledged = false;
        if (!inStep && !host_->OnTimerThread()) acknowledged = WaitForRender([&] { return stopped_; });
        host_->RemoveTimer(&record_);
        if (!acknowledged && !inStep) {
            std::unique_lock<std::mutex> lock(m_);
            changed_.wait(lock, [&] { return decodeDone_.load(); });
        }
    }
    playing_ = false;
    if (inStep)
        cleanupPending_ = true;
    else
        FinishStop();
    return kOk;
}

void PlayEngine::FinishStop() {
    host_->Cleanup();
    pictureReady_ = false;
    havePicture_ = false;
    {
        std::lock_guard<std::mutex> lock(timeLock_);
        time_ = 0;
        frameNo_ = 0;
    }
    mode_ = kModeNormal;
    {
        std::lock_guard<std::mutex> lock(m_);
        pacing_.mode = kModeNormal;
        flushPending_ = false;
        stopped_ = true;
        changed_.notify_all();
    }
    host_->ClearOverflow();
}

int32_t PlayEngine::SetMode(int32_t mode, bool mayWait) {
    if (mode != kModeFlush) {
        // A flush not made yet is kept: the mode applies after it.
        std::lock_guard<std::mutex> lock(m_);
        if (flushPending_) {
            flushReturn_ = mode;
            pacing_.mode = mode;
            pacing_.rateChanged = true;
            return kOk;
        }
    }
    const int32_t now = mode_;
    if (mode == now) return kOk;
    if (mode == kModeFlush && paced_) {
        if (!playing_ || member_) return kOk;
        // On the timer thread the render step flushes after this returns.
        const bool waits = mayWait && !InStepOnThisThread() && !host_->OnTimerThread();
        // Under the list lock: the decode step takes no frame once the flush is pending, and
        // the frames input after this call stay.
        const auto mark = [&](bool framesGone) {
            std::lock_guard<std::mutex> lock(m_);
            if (!playing_) return false;  // a stop got in first: nothing to flush
            flushDone_ = false;
            flushReturn_ = now;
            framesGone_ = framesGone;
            mode_ = kModeFlush;
            flushPending_ = true;
            return true;
        };
        if (waits) {
            bool marked = false;
            host_->UnderListLock([&] { marked = mark(false); });
            if (!marked) return kOk;
        } else {
            // Perhaps in a repaint's draw callback, holding the drawing locks that a stop takes
            // after the list lock: no wait for the list lock here. When it is held the render
            // step clears the list.
            if (!host_->UnderListLockIfFree([&] {
                    if (mark(true)) host_->ClearFrames();
                }))
                mark(false);
            return kOk;
        }
        if (!WaitForRender([&] { return flushDone_; })) {
            std::lock_guard<std::mutex> lock(m_);
            if (flushPending_) {
                flushPending_ = false;
                mode_ = flushReturn_;
            }
        }
        return kOk;
    }
    mode_ = mode;
    std::lock_guard<std::mutex> lock(m_);
    pacing_.mode = mode;
    pacing_.rateChanged = true;
    return kOk;
}

int32_t PlayEngine::SetCushion(int32_t enable, int32_t ms) {
    if (enable) {
        cushionMs_ = std::min(5000, std::max(150, ms));
        if (!paced_) {
            host_->UnderListLock([&] {
                paced_ = true;
                if (playing_) {
                    QueueNextDecode();
                    host_->AddTimer(&record_);
                }
            });
        }
    } else if (paced_) {
        host_->RemoveTimer(&record_);
        if (playing_ && !InStepOnThisThread()) {
            std::unique_lock<std::mutex> lock(m_);
            changed_.wait(lock, [&] { return decodeDone_.load(); });
        }
        host_->UnderListLock([&] { paced_ = false; });
    }
    return kOk;
}

void PlayEngine::Report(const char* what, const std::exception& e) noexcept {
    try {
        host_->Trace((std::string(what) + e.what()).c_str());
    } catch (...) {
        // No memory left even for the report.
    }
}

void PlayEngine::DecodeStep() {
    // Declared out here: a frame whose decoding throws still goes back to the host.
    FramePtr frame;
    try {
        DecodeOne(frame);
    } catch (const std::exception& e) {
        // The frame is dropped, the step ends as done: memory may run out on the pool thread.
        havePicture_ = false;
        if (frame) host_->GiveBack(std::move(frame));
        Report("QDPlay: decode step: frame dropped by an exception: ", e);
    }
    std::lock_guard<std::mutex> lock(m_);
    decodeQueued_ = false;
    decodeDone_ = true;
    changed_.notify_all();
}

void PlayEngine::DecodeOne(FramePtr& frame) {
    if (mode_ == kModePause) {
        // Under m_: a picture forgotten meanwhile is not shown again.
        std::lock_guard<std::mutex> lock(m_);
        if (havePicture_) {
            pictureReady_ = true;
            return;
        }
    }
    int32_t step = kModeStep;
    if (mode_.compare_exchange_strong(step, kModePause)) {
        std::lock_guard<std::mutex> lock(m_);
        pacing_.mode = kModePause;
    }
    // A pending flush resets the decoder: the frames after it wait for it.
    bool flushFirst = false;
    host_->UnderListLock([&] {
        if (flushPending_)
            flushFirst = true;
        else
            frame = host_->TakeFrame();
    });
    if (flushFirst) return;
    if (frame) {
        {
            std::lock_guard<std::mutex> lock(timeLock_);
            frameNo_ = int32_t(frame->header.number);
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            pacing_.NoteRate(frame->header.rateOrChannels);
        }
        PictureDesc picture{};
        if (host_->DecodeFrame(*frame, &picture)) {
            std::lock_guard<std::mutex> lock(m_);
            picture_ = picture;
            pictureHeader_ = frame->header;
            havePicture_ = true;
            pictureReady_ = true;
        } else {
            havePicture_ = false;
        }
    } else if (member_) {
        if (host_->TakeEndOfInput()) {
            std::lock_guard<std::mutex> lock(m_);
            pictureHeader_.time = ~uint64_t(0);
            pictureReady_ = true;
        }
    } else {
        host_->EndOfInput();
    }
    host_->GiveBack(std::move(frame));
}

void PlayEngine::RenderStep() {
    if (!decodeDone_) return;
    // Declared first, let go last: the host may end here, once the step is over.
    const std::shared_ptr<void> hold = host_->HoldForStep();
    const std::thread::id outer = stepThread_.exchange(std::this_thread::get_id());
    if (host_->Reposition()) {
        // The picture waiting is from before the seek; a pause shows the frame found.
        pictureReady_ = false;
        havePicture_ = false;
        int32_t paused = kModePause;
        if (mode_.compare_exchange_strong(paused, kModeStep)) {
            std::lock_guard<std::mutex> lock(m_);
            pacing_.mode = kModeStep;
        }
    }
    if (pictureReady_) {
        PictureDesc picture;
        uint64_t time;
        {
            std::lock_guard<std::mutex> lock(m_);
            picture = picture_;
            time = pictureHeader_.time;
        }
        try {
            host_->Show(picture);
        } catch (const std::exception& e) {
            Report("QDPlay: render step: picture dropped by an exception: ", e);
        }
        pictureReady_ = false;
        {
            std::lock_guard<std::mutex> lock(timeLock_);
            time_ = time;
        }
        std::lock_guard<std::mutex> lock(m_);
        pacing_.Update();
        record_.periodMs = pacing_.periodMs;
    }
    if (flushPending_) {
        bool framesGone;
        {
            std::lock_guard<std::mutex> lock(m_);
            framesGone = framesGone_;
        }
        if (!framesGone) host_->ClearFrames();
        host_->Flush();
        pictureReady_ = false;
        havePicture_ = false;
        {
            std::lock_guard<std::mutex> lock(timeLock_);
            time_ = 0;
        }
        std::lock_guard<std::mutex> lock(m_);
        mode_ = flushReturn_;
        flushPending_ = false;
        flushDone_ = true;
        changed_.notify_all();
    }
    if (stopRequested_) {
        playing_ = false;
        std::lock_guard<std::mutex> lock(m_);
        stopped_ = true;
        changed_.notify_all();
    } else if (!(hold && hold.use_count() == 1)) {
        decodeDone_ = false;
        // A member stopped and let go from its drawing has no decode to come.
        if (paced_ && !member_ && playing_) QueueNextDecode();
    }
    // Otherwise the host ends with this step: no decode step for its ending to wait for (the
    // picture stays done, so that a step still to come finds its decode done).
    stepThread_ = outer;
    if (outer == std::thread::id() && cleanupPending_.exchange(false)) FinishStop();
}

void PlayEngine::RunDirect() {
    const std::thread::id outer = stepThread_.exchange(std::this_thread::get_id());
    // A member's frames wait for its synchronised playback's worker and clock.
    while (!paced_ && !member_ && host_->WaitingFrames() > 0 && mode_ != kModePause && !cleanupPending_) {
        DecodeStep();
        RenderStep();
    }
    stepThread_ = outer;
    if (outer == std::thread::id() && cleanupPending_.exchange(false)) FinishStop();
}

bool PlayEngine::AttachFastTimer(std::function<void()> tick) {
    // A tick of the last attachment may still be running the function given first: it stays.
    if (!fastRecord_.callback) fastRecord_.callback = std::move(tick);
    fastRecord_.periodMs = 1;
    fast_ = true;
    return host_->AddTimer(&fastRecord_);
}

void PlayEngine::EndFastTicks() { host_->RemoveTimer(&fastRecord_); }

void PlayEngine::DetachFastTimer() {
    host_->RemoveTimer(&fastRecord_);
    fast_ = false;
}

}  // namespace qdplay
