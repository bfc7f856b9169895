// The stream instance's play engine on Windows (decode steps on the thread pool, render steps on
// the timer service), its sound operations and its picture captures.
#include <cstdio>
#include <cstring>
#include <new>

#include "library.h"
#include "play_instance.h"
#include "qdplay/colour.h"
#include "window_renderer.h"

namespace qdplay {

CNetStreamPlay::~CNetStreamPlay() {
    StopPlay();
    StopCaptureWorker();
    CloseSound();
    std::lock_guard<std::recursive_mutex> render(renderLock_);
    for (auto& r : renderers_) r.reset();
}

// ---- engine ----

void (*CNetStreamPlay::beforeStopAfterRedrawing)(CNetStreamPlay*) = nullptr;

int CNetStreamPlay::StartPlay() {
    // A stop left for after a drawing may have found the instance stopped meanwhile by another
    // thread, after that thread's clean-up: its mark would keep the new play from drawing.
    if (!engine_.playing() && !stopAfterDrawing_) stopping_ = false;
    return engine_.Start();
}

int CNetStreamPlay::StopPlay() {
    if (!engine_.playing()) return kOk;
    // From the draw callback of a repaint or a capture from a window, of this instance or of
    // any other (a render step of this one defers the stop's clean-up itself): the drawing holds
    // windows and renderers that the stop may release, and the render step that the stop waits
    // for, or one before it on the timer thread, may wait for the drawing. The play stops once
    // the outermost of those drawings on this thread has returned.
    const bool inStep = engine_.InStepOnThisThread();
    if (!inStep && (DrawingOnThisThread() || AnyRedrawingOnThisThread())) {
        if (beforeStopAfterRedrawing) beforeStopAfterRedrawing(this);
        if (StopAfterRedrawing()) return kOk;
    }
    // From its own render step's callback the clean-up follows the step; the step's other
    // windows are not drawn.
    if (inStep) stopping_ = true;
    StopCaptureWorker();
    return engine_.Stop();
}

// A member of a synchronised playback takes frames only while it plays.
bool CNetStreamPlay::RefusesFrames() const { return engine_.member() && !engine_.playing(); }

int CNetStreamPlay::SetPlayMode(int mode) {
    // From a repaint's draw callback a flush is not waited for: the render step that makes it
    // may be waiting for that repaint.
    return engine_.SetMode(mode, !AnyRedrawingOnThisThread());
}
int CNetStreamPlay::GetPlayMode() { return engine_.Mode(); }
int CNetStreamPlay::SetCushionRange(int enable, int ms) { return engine_.SetCushion(enable, ms); }
uint64_t CNetStreamPlay::GetCurPlayedTime() { return engine_.CurrentTime(); }
int CNetStreamPlay::GetCurrentFrameNo() { return engine_.CurrentFrame(); }

int CNetStreamPlay::AttachFastTimer() {
    // A tick holds its instance: a callback may destroy the instance (let its handle go), which
    // then ends after the tick. One already ending on another thread waits for this tick.
    const std::weak_ptr<CPlayInstance> self = weak_from_this();
    const bool owned = !self.expired();
    return engine_.AttachFastTimer([this, self, owned] {
        const std::shared_ptr<CPlayInstance> hold = self.lock();
        if (owned && !hold) return;
        FastTick();
    })
               ? kOk
               : kFail;
}

int CNetStreamPlay::DetachFastTimer() {
    engine_.DetachFastTimer();
    return kOk;
}

FramePtr CNetStreamPlay::TakeFrame() {
    // Without a window the capture worker takes the frames.
    if (captures_.Running() && !HasWindow()) return nullptr;
    return TakeNextFrame();
}

bool CNetStreamPlay::DecodeFrame(const Frame& frame, PictureDesc* picture) {
    std::lock_guard<std::mutex> lock(decodeLock_);
    bool decoded;
    {
        RenderSpan span(RenderClock().decode);
        decoded = decoder_.Decode(frame.header, frame.payload.get(), frame.header.length, picture);
    }
    if (!decoded) return false;
    ++RenderClock().decoded;
    DecoderEnv& env = Lib().decoders;
    if (frame.header.codec == 1 && env.watermarkMode) CheckWatermark(env, *picture);
    return true;
}

void CNetStreamPlay::ClearFrames() {
    input_.Clear();
    input_.ClearOverflow();
}

void CNetStreamPlay::Flush() {
    {
        std::lock_guard<std::recursive_mutex> render(renderLock_);
        std::lock_guard<std::recursive_mutex> windows(windowLock_);
        for (auto& r : renderers_)
            if (r) r->Release();
    }
    {
        std::lock_guard<std::mutex> lock(decodeLock_);
        decoder_.DestroyKitDecoder();
    }
}

void CNetStreamPlay::Cleanup() {
    input_.Locked([&] {
        input_.Clear();
        {
            std::lock_guard<std::recursive_mutex> render(renderLock_);
            std::lock_guard<std::recursive_mutex> windows(windowLock_);
            // The renderers go with their saved pictures: a capture after the next start
            // needs a new picture.
            for (int i = 0; i < 3; ++i) {
                renderers_[i].reset();
                windows_[i] = nullptr;
            }
            windowCount_ = 0;
            NoteWindows();
            stopping_ = false;
        }
        {
            std::lock_guard<std::mutex> lock(decodeLock_);
            decoder_.DestroyKitDecoder();
        }
        input_.ClearOverflow();
        input_.ClearEndOfInput();
    });
}

bool CNetStreamPlay::TakeEndOfInput() {
    bool end = false;
    input_.Locked([&] {
        end = input_.EndOfInput();
        input_.ClearEndOfInput();
    });
    return end;
}

void CNetStreamPlay::ResetDecoder() {
    std::lock_guard<std::mutex> lock(decodeLock_);
    decoder_.DestroyKitDecoder();
}

void CNetStreamPlay::EndOfInput() {
    if (captures_.Running() && !HasWindow()) return;  // the frames wait for the capture worker
    input_.PostEndOfStream();
    input_.ClearEndOfInput();
}

DWORD WINAPI CNetStreamPlay::DecodeWork(void* self) {
    // No exception may end the pool's thread (and with it the process): the step is dropped.
    try {
        static_cast<CNetStreamPlay*>(self)->DecodeStep();
    } catch (const std::exception& e) {
        TraceException("a decode step", e);
    }
    return 0;
}

bool CNetStreamPlay::QueueDecode() { return QueueUserWorkItem(&DecodeWork, this, WT_EXECUTELONGFUNCTION) != FALSE; }
bool CNetStreamPlay::AddTimer(TimerRecord* record) { return TimerService::Instance().Add(record); }
void CNetStreamPlay::RemoveTimer(TimerRecord* record) { TimerService::Instance().Remove(record); }
bool CNetStreamPlay::TimerRunning(const TimerRecord* record) { return TimerService::Instance().IsRunning(record); }
bool CNetStreamPlay::OnTimerThread() { return TimerService::Instance().OnTickThread(); }

// ---- sound ----

namespace {
constexpr DWORD kVolumeStep = 0x028F028F;  // 655 on both channels
}

int CNetStreamPlay::OpenSound() {
    std::lock_guard<std::mutex> lock(soundOps_);
    if (input_.SoundOpen()) return kOk;
    if (!sound_.Open()) return kFail;
    input_.SetSoundOutput(&sound_);
    return kOk;
}

int CNetStreamPlay::CloseSound() {
    std::lock_guard<std::mutex> lock(soundOps_);
    if (!input_.SoundOpen()) return kOk;
    input_.SetSoundOutput(nullptr);  // returns once no frame is being played
    sound_.Close();
    return kOk;
}

int CNetStreamPlay::SetPlayVolume_s(int volume) {
    // volume x 655 above 100 would run into the other channel's half.
    if (volume < 0 || volume > 100) return kInvalidArg;
    std::lock_guard<std::mutex> lock(soundOps_);
    MMRESULT r = MMSYSERR_ERROR;
    input_.WithSound([&](ISoundOutput*) { r = sound_.SetVolume(DWORD(volume) * kVolumeStep); });
    if (r == MMSYSERR_NOERROR) volume_ = volume;
    return int(r);
}

int CNetStreamPlay::GetPlayVolume_s() {
    std::lock_guard<std::mutex> lock(soundOps_);
    return volume_;
}

int CNetStreamPlay::SetMute_s(int mute) {
    std::lock_guard<std::mutex> lock(soundOps_);
    MMRESULT r = MMSYSERR_ERROR;
    const DWORD value = mute ? 0 : DWORD(volume_) * kVolumeStep;
    input_.WithSound([&](ISoundOutput*) { r = sound_.SetVolume(value); });
    mute_ = mute;
    return r == MMSYSERR_NOERROR ? 0 : 1;
}

int CNetStreamPlay::GetMute_s() {
    std::lock_guard<std::mutex> lock(soundOps_);
    return mute_;
}

// ---- capture ----

namespace {

bool PathUsable(const char* path) {
    const size_t n = std::strlen(path);
    return n > 0 && n <= kMaxCapturePath;
}

}  // namespace

bool CNetStreamPlay::CaptureFromWindow(const std::function<void(const uint8_t*, int, int, int, int)>& hook,
                                       bool* anyWindow) {
    const StopAfterDrawing stop;
    std::lock_guard<std::recursive_mutex> render(renderLock_);
    std::lock_guard<std::recursive_mutex> windows(windowLock_);
    const DrawingScope drawing(this, true);
    *anyWindow = false;
    if (stopping_) {
        *anyWindow = true;  // the capture fails: the play is stopping
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (!windows_[i]) continue;
        *anyWindow = true;
        WindowRenderer* r = renderers_[i].get();
        if (!r || !r->hasSavedPicture()) continue;
        bool ran = false;
        r->SetCapture([&](const uint8_t* pixels, int pitch, int width, int height, int bytes) {
            ran = true;
            // Memory running out in the hook must not leave the surface locked: the hook's
            // result then stays unwritten.
            try {
                hook(pixels, pitch, width, height, bytes);
            } catch (const std::bad_alloc&) {
            }
        });
        if (r->DrawSaved(settings_[i])) r->Present(settings_[i]);
        r->SetCapture(nullptr);
        return ran;
    }
    return false;
}

int CNetStreamPlay::CapturePicture(const char* path) {
    if (!PathUsable(path) || !engine_.playing()) return kFail;
    FILE* file = nullptr;
    bool written = false;
    bool anyWindow = false;
    const bool ran = CaptureFromWindow(
        [&](const uint8_t* pixels, int pitch, int width, int height, int bytes) {
            file = std::fopen(path, "wb");
            if (!file) return;
            written = WriteBmp(pixels, pitch, uint32_t(width), uint32_t(height), uint32_t(bytes),
                               [&](const void* p, size_t n) { return std::fwrite(p, 1, n, file) == n; });
        },
        &anyWindow);
    if (file && std::fclose(file) != 0) written = false;
    if (ran) {
        // A file that could not be created or written is reported, and no partial file stays.
        if (!written && file) std::remove(path);
        return written ? kOk : kFail;
    }
    if (anyWindow) return kFail;

    bool start = false;
    if (!captures_.Push(path, &start)) return kFail;
    if (start) {
        WorkerCount& count = *workerCount_;
        {
            std::lock_guard<std::mutex> lock(count.lock);
            ++count.workers;
        }
        // The worker holds the instance: its callback may destroy it.
        auto* work = new (std::nothrow) CaptureWorkItem{this, weak_from_this().lock(), workerCount_};
        if (!work || !QueueUserWorkItem(&CaptureWork, work, WT_EXECUTELONGFUNCTION)) {
            delete work;
            captures_.WorkerNotStarted();
            std::lock_guard<std::mutex> lock(count.lock);
            --count.workers;
            count.ended.notify_all();
            return kFail;
        }
    }
    return kOk;
}

int CNetStreamPlay::CapturePictureBuf(unsigned char* buffer) {
    if (!engine_.playing()) return kFail;
    bool anyWindow = false, written = false;
    const bool ran = CaptureFromWindow(
        [&](const uint8_t* pixels, int pitch, int width, int height, int bytes) {
            unsigned char* at = buffer;
            written = WriteBmp(pixels, pitch, uint32_t(width), uint32_t(height), uint32_t(bytes),
                               [&](const void* p, size_t n) {
                                   std::memcpy(at, p, n);
                                   at += n;
                                   return true;
                               });
        },
        &anyWindow);
    return ran && written ? kOk : kFail;
}

namespace {
// The instance whose capture worker runs on this thread, and the worker count of the instance
// this thread's worker is letting go of.
thread_local const CNetStreamPlay* t_capturing = nullptr;
thread_local const void* t_releasing = nullptr;
}  // namespace

int CNetStreamPlay::RegisterBmpCapCallbackFun(QDBmpCapFun fn, void* user) {
    capFn_.Set(fn, user);
    return kOk;
}

int CNetStreamPlay::CaptureCallbackReplacementsWaiting() { return capFn_.Waiting(); }

int CNetStreamPlay::SetCaptureQueueLimit(int limit) { return captures_.SetLimit(limit); }
int CNetStreamPlay::GetCaptureQueueLimit() { return captures_.Limit(); }

DWORD WINAPI CNetStreamPlay::CaptureWork(void* p) {
    std::unique_ptr<CaptureWorkItem> work(static_cast<CaptureWorkItem*>(p));
    const std::shared_ptr<WorkerCount> count = work->count;
    CNetStreamPlay* self = work->self;
    // Marks of this thread only: a worker started as this one ends keeps its own.
    t_capturing = self;
    try {
        self->captures_.Run(*self);
    } catch (const std::exception& e) {
        // The worker ends here with its requests unanswered, rather than the process; the next
        // request starts a new worker.
        TraceException("a capture worker", e);
        std::vector<uint8_t>().swap(self->workerPixels_);
        self->workerWidth_ = self->workerHeight_ = 0;
        self->input_.HoldSound(false);
        self->captures_.WorkerNotStarted();
    }
    t_capturing = nullptr;
    // The instance ends here when its handle went from its callback.
    t_releasing = count.get();
    work.reset();
    t_releasing = nullptr;
    std::lock_guard<std::mutex> lock(count->lock);
    --count->workers;
    count->ended.notify_all();
    return 0;
}

void CNetStreamPlay::StopCaptureWorker() {
    captures_.StopWorker();
    // From the worker's callback: the worker ends once the callback has returned.
    if (t_capturing == this) return;
    WorkerCount& count = *workerCount_;
    // A worker letting go of the instance ends it here: it counts itself out afterwards.
    if (t_releasing == &count) return;
    // From a draw callback: the drawing holds what the worker may be about to take (the list
    // lock in direct mode, the window for its pictures); the worker ends after its round.
    if (DrawingOnThisThread()) return;
    std::unique_lock<std::mutex> lock(count.lock);
    count.ended.wait(lock, [&] { return count.workers == 0; });
}

void (*CNetStreamPlay::capturePauseForTests)() = nullptr;

namespace {

// The picture in 32 bits, rows of width pixels; false (pixels emptied) when memory runs out.
bool ConvertTo32(const PictureDesc& pic, std::vector<uint8_t>* pixels) {
    const int width = int(pic.width), height = int(pic.height), pitch = width * 4;
    try {
        pixels->resize(size_t(pitch) * size_t(height));
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(*pixels);
        return false;
    }
    YuvPlanes planes{pic.y, pic.u, pic.v, int(pic.yStride), int(pic.uvStride)};
    ConvertPicture(planes, width, height, pixels->data(), pitch, SurfaceDepth::k32);
    return true;
}

}  // namespace

int CNetStreamPlay::DecodeNext() {
    // With a window the play engine takes the frames and decodes them: sharing the decoder, the
    // worker would take every other frame, and its decoding would reuse or destroy the picture
    // the engine is about to show. The requests are served from the window.
    if (HasWindow()) return PictureFromWindow();
    // The instance's own frames (a local file's come from the file), given back to it below.
    FramePtr frame = TakeNextFrame();
    // Once the input has ended no picture comes: the request fails rather than waits.
    if (!frame) return input_.EndOfInput() ? -1 : 0;
    int result = 0;
    {
        // The picture's planes are the decoder's, which the play engine may destroy or reuse
        // (a flush, a seek, its own decoding) once the lock is let go: converted under it.
        std::lock_guard<std::mutex> lock(decodeLock_);
        // A window set since the frame was taken (the engine may have decoded meanwhile), or a
        // stop: the frame is dropped.
        if (!HasWindow() && captures_.Running()) {
            // A picture the engine kept (for a pause, or to be shown) was this decoder's.
            engine_.ForgetPicture();
            PictureDesc pic{};
            const bool ok = decoder_.Decode(frame->header, frame->payload.get(), frame->header.length, &pic);
            workerWidth_ = workerHeight_ = 0;
            // Memory running out leaves no picture to write: the request waits for the next one.
            if (ok && ConvertTo32(pic, &workerPixels_)) {
                workerWidth_ = int(pic.width);
                workerHeight_ = int(pic.height);
            }
            result = ok ? 1 : -1;
        }
    }
    FreeFrame(std::move(frame));
    return result;
}

int CNetStreamPlay::PictureFromWindow() {
    // Never waits for a drawing: its callback may be stopping this worker.
    std::unique_lock<std::recursive_mutex> render(renderLock_, std::try_to_lock);
    if (!render) return 0;
    std::unique_lock<std::recursive_mutex> windows(windowLock_, std::try_to_lock);
    if (!windows) return 0;
    workerWidth_ = workerHeight_ = 0;
    bool alive = false;
    for (int i = 0; i < 3; ++i) {
        if (!windows_[i]) continue;
        alive = alive || IsWindow(windows_[i]);
        const WindowRenderer* r = renderers_[i].get();
        if (!r || !r->hasSavedPicture()) continue;
        const PictureDesc& pic = r->savedPicture();
        if (!ConvertTo32(pic, &workerPixels_)) return 0;
        workerWidth_ = int(pic.width);
        workerHeight_ = int(pic.height);
        return 1;
    }
    // Every window set was destroyed before it showed a picture: none will come, and the play
    // takes the frames. Counted as failures, so that the requests fail rather than wait.
    return alive ? 0 : -1;
}

bool CNetStreamPlay::WritePicture(const std::string& path) {
    if (capturePauseForTests) capturePauseForTests();
    const int width = workerWidth_, height = workerHeight_, pitch = width * 4;
    if (width <= 0 || height <= 0) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok;
    try {
        ok = WriteBmp(workerPixels_.data(), pitch, uint32_t(width), uint32_t(height), 4,
                      [&](const void* p, size_t n) { return std::fwrite(p, 1, n, file) == n; });
    } catch (const std::bad_alloc&) {
        ok = false;  // as a file that cannot be written
    }
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

void CNetStreamPlay::Finish() {
    std::vector<uint8_t>().swap(workerPixels_);
    workerWidth_ = workerHeight_ = 0;
    // With a window the play engine takes the frames and shows pictures of the decoder. Decided
    // and done under the list lock, so that the engine takes no frame meanwhile; not under the
    // window lock, which a drawing holds across its callback (which may wait for this worker).
    input_.Locked([&] {
        if (HasWindow()) return;
        input_.Clear();
        std::lock_guard<std::mutex> lock(decodeLock_);
        decoder_.DestroyKitDecoder();
        // A picture the engine kept (shown before the window went, held by a pause) was the
        // decoder's.
        engine_.ForgetPicture();
    });
}

void CNetStreamPlay::Report(bool ok, const std::string& path) { capFn_.Call(ok ? 1 : 0, path.c_str()); }

}  // namespace qdplay
