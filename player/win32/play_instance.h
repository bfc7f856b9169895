// Play instances: the interface behind every QDPlay handle, with each operation's default
// result, and the five instance types. Exports call exactly one operation; an instance type
// that does not implement one keeps the default. Instances live in the handle table
// (handles.h); any thread may call them, each guards its own state.
#pragma once
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

#include "callback_slot.h"
#include "qdplay/capture.h"
#include "qdplay/frame_input.h"
#include "qdplay/play_engine.h"
#include "qdplay/qdplay.h"
#include "hisi/hi_h264dec.h"
#include "qdplay/render_settings.h"
#include "qdplay/stream_decoder.h"
#include "sound_output.h"

namespace qdplay {

class WindowRenderer;

class CPlayInstance : public std::enable_shared_from_this<CPlayInstance> {
public:
    virtual ~CPlayInstance() = default;
    // Before the handle goes: a synchronised member leaves its synchronised playback.
    virtual void Unlink() {}
    virtual int AddSyncPlayInstance(unsigned int) { return kNotImpl; }
    virtual int StartPlay() { return kNotImpl; }
    virtual int StopPlay() { return kNotImpl; }
    virtual int SetPlayWnd(HWND, int) { return kNotImpl; }
    virtual void InsertPlayWnd(HWND, int, int) {}
    virtual int GetPlayWndCount() { return 0; }
    virtual HWND GetPlayWnd() { return nullptr; }
    virtual int SetPlayMode(int) { return kNotImpl; }
    virtual int GetPlayMode() { return -1; }
    virtual void SetBackwardFlag(int) {}
    virtual int Startlocalrecord(const char*, unsigned int, unsigned int) { return kNotImpl; }
    virtual int SwitchRecordFile(const char*, unsigned int, unsigned int) { return kNotImpl; }
    virtual int Stoplocalrecord(unsigned int) { return kNotImpl; }
    virtual int SetOsdString(int, __osd_info_t*) { return kNotImpl; }
    virtual int RemoveOsdstring(int) { return kNotImpl; }
    virtual int CapturePicture(const char*) { return kNotImpl; }
    virtual int CapturePictureBuf(unsigned char*) { return kNotImpl; }
    virtual int GetPlayPicSize(int*, int*) { return kNotImpl; }
    virtual int GetListFrameNum() { return -1; }
    virtual int GetCurrentFrameNo() { return -1; }
    virtual int FindIndexByTime(uint64_t) { return -1; }
    virtual uint64_t GetIndexTime(int) { return uint64_t(-1); }
    virtual void SetAuxValue(uint32_t) {}
    virtual void RePaint() {}
    virtual int AdjustViewArea(int, int, int, int) { return kNotImpl; }
    virtual int RegisterDrawFun(QDDrawFun, void*, int) { return kNotImpl; }
    virtual int RegisterDecCallback(QDDecFun, unsigned int) { return kNotImpl; }
    virtual int SetRenderEffect(int) { return kNotImpl; }
    virtual void RenderActualProportion(int) {}
    virtual int SetNetPlayBufNum(int) { return kNotImpl; }
    virtual int GetNetPlayBufNum() { return -1; }
    virtual int InputNetFrame(const uint8_t*, int) { return kNotImpl; }
    virtual int SetCushionRange(int, int) { return kNotImpl; }
    virtual int SetCallbackMessage(HWND, unsigned int, void*) { return kNotImpl; }
    virtual int OpenPlayFile(const char*, short) { return kNotImpl; }
    virtual int ClosePlayFile() { return kNotImpl; }
    virtual int GetPlayFileTimeRange(uint64_t*, uint64_t*) { return kNotImpl; }
    virtual int GetPlayFileIFrameCount() { return kNotImpl; }
    virtual uint64_t GetCurPlayedTime() { return 0; }
    virtual int SetCurPlayedTime(uint64_t) { return kNotImpl; }
    virtual void SetCurPlayFrameNo(int) {}
    virtual bool StartH264ToAvi(const char*, QDProgressFun, unsigned int, const char*) { return false; }
    virtual bool StopH264ToAvi() { return true; }
    virtual int StartDualTalk(AudioTalkConfig_t*) { return kNotImpl; }
    virtual int StopDualTalk() { return kNotImpl; }
    virtual int RegisterSetDualCallback(QDDualFun, unsigned int) { return kNotImpl; }
    virtual int OpenSound() { return kNotImpl; }
    virtual int CloseSound() { return kNotImpl; }
    virtual int SetPlayVolume_s(int) { return kNotImpl; }
    virtual int GetPlayVolume_s() { return 0; }
    virtual int SetMute_s(int) { return kNotImpl; }
    virtual int GetMute_s() { return 0; }
    virtual uint64_t GetPlayFileTimeLastIFrame() { return uint64_t(int64_t(kNotImpl)); }
    virtual int SetDisplayType(int, int) { return kNotImpl; }
    virtual int SetRecordType(uint16_t) { return 0; }
    virtual uint16_t GetRecordType() { return uint16_t(kNotImpl & 0xFFFF); }
    virtual int RegisterBmpCapCallbackFun(QDBmpCapFun, void*) { return kNotImpl; }
    virtual int SetCaptureQueueLimit(int) { return kNotImpl; }
    virtual int GetCaptureQueueLimit() { return kNotImpl; }
};

// Live network stream: frames in through the frame input, decoded as they arrive (direct
// mode) or paced by the timer service (paced mode: decode steps on the thread pool, render
// steps on the timer thread). Owns its decoder, sound output and capture queue.
class CNetStreamPlay : public CPlayInstance, protected StreamHost, private EngineHost, private CaptureWorkerHost {
public:
    explicit CNetStreamPlay(int32_t limit = 50, bool paced = false);
    ~CNetStreamPlay() override;

    int StartPlay() override;
    int StopPlay() override;
    // For tests: called by a stop asked from a drawing once it found the instance playing, just
    // before it leaves the stop for after the drawing. Null by default.
    static void (*beforeStopAfterRedrawing)(CNetStreamPlay* play);
    int SetPlayMode(int mode) override;
    int GetPlayMode() override;
    int SetCushionRange(int enable, int ms) override;
    uint64_t GetCurPlayedTime() override;
    int GetCurrentFrameNo() override;
    int OpenSound() override;
    int CloseSound() override;
    int SetPlayVolume_s(int volume) override;
    int GetPlayVolume_s() override;
    int SetMute_s(int mute) override;
    int GetMute_s() override;
    int CapturePicture(const char* path) override;
    int CapturePictureBuf(unsigned char* buffer) override;
    int RegisterBmpCapCallbackFun(QDBmpCapFun fn, void* user) override;
    int SetCaptureQueueLimit(int limit) override;
    // Capture callback replacements waiting for the call in progress.
    int CaptureCallbackReplacementsWaiting();
    int GetCaptureQueueLimit() override;

    int SetPlayWnd(HWND window, int index) override;
    void InsertPlayWnd(HWND window, int add, int index) override;
    int GetPlayWndCount() override;
    int Startlocalrecord(const char* path, unsigned int kind, unsigned int index) override;
    int SwitchRecordFile(const char* path, unsigned int kind, unsigned int index) override;
    int Stoplocalrecord(unsigned int index) override;
    int GetListFrameNum() override;
    int FindIndexByTime(uint64_t) override { return 0; }
    uint64_t GetIndexTime(int) override { return 0; }
    int SetNetPlayBufNum(int limit) override;
    int GetNetPlayBufNum() override;
    int InputNetFrame(const uint8_t* frame, int length) override;
    int SetCallbackMessage(HWND window, unsigned int message, void* user) override;
    int SetRecordType(uint16_t kind) override;
    uint16_t GetRecordType() override;
    int SetOsdString(int slot, __osd_info_t* record) override;
    int RemoveOsdstring(int slot) override;
    int AdjustViewArea(int left, int right, int top, int bottom) override;
    int RegisterDrawFun(QDDrawFun fn, void* user, int index) override;
    int SetRenderEffect(int effect) override;
    void RenderActualProportion(int keep) override;
    int SetDisplayType(int type, int index) override;
    int GetPlayPicSize(int* width, int* height) override;
    void RePaint() override;

    // Operations the stream classes add.
    virtual int ReservedOperation(uint32_t, uint32_t, uint32_t) { return kNotImpl; }
    virtual FramePtr TakeNextFrame();
    virtual void FreeFrame(FramePtr frame) { frame.reset(); }
    virtual void DecodeStep() { engine_.DecodeStep(); }
    virtual void RenderStep() { engine_.RenderStep(); }
    virtual int AttachFastTimer();  // kFail when the timer service refused it
    virtual int DetachFastTimer();
    virtual void FastTick() {}
    // Tests: called on a capture worker between the decoding of a picture and its writing.
    static void (*capturePauseForTests)();
    // Tests: whether a capture worker serves requests (it has finished once this is false).
    bool CaptureWorkerRunning() const { return captures_.Running(); }
    // Whether this thread is inside a drawing of some instance (a render step, a repaint or a
    // capture from a window), whose draw callback may call back into the library.
    static bool AnyDrawingOnThisThread();
    // Whether this thread is inside a repaint or a capture from a window of some instance: it
    // holds that instance's drawing across the callback, which the timer thread may be waiting
    // for. Nothing called from there may wait for the timer thread.
    static bool AnyRedrawingOnThisThread();
    // Tests: the cushion kept by SetCushionRange and whether the instance is paced.
    int cushionMs() const { return engine_.cushionMs(); }
    bool paced() const { return engine_.paced(); }
    // Benchmarks: pictures presented into the instance's windows (one per window a picture
    // reached), whatever way they went, so no draw callback is needed to count them.
    long presentedPictures() const { return presented_; }

    // Membership of a synchronised playback: false when the instance has an owner already.
    bool SetSyncOwner(const std::shared_ptr<CPlayInstance>& owner);
    void ClearSyncOwner();
    void Unlink() override;
    PlayEngine& Engine() { return engine_; }

protected:
    // At a render step after a finished decode step: true when the input was moved (a seek).
    virtual bool RepositionInput() { return false; }
    void ResetDecoder();
    // Whether a window is set; read without the window lock, which a drawing holds across its
    // callback: the input, the play engine and the capture worker ask while holding other locks.
    bool HasWindow() const override { return windowSet_; }
    bool CaptureWaiting() const override { return captures_.Running(); }
    bool RefusesFrames() const override;
    bool DirectMode() const override { return !engine_.paced(); }
    void RunDirectSteps() override { engine_.RunDirect(); }
    void Post(uintptr_t window, uint32_t message, uintptr_t wParam, uintptr_t lParam) override;
    void Trace(const char* text) override;

    FrameInput input_;
    // Recursive, as critical sections are: a draw callback may call back into the instance.
    mutable std::recursive_mutex windowLock_;
    HWND windows_[3] = {};
    int windowCount_ = 0;
    std::atomic<bool> windowSet_{false};  // any of windows_, written under windowLock_
    void NoteWindows();                   // under windowLock_, after windows_ changed
    // The renderers and their settings; a drawing holds renderLock_ (then windowLock_) while it
    // reads them. Renderers are made by the first drawing, after the library has started.
    std::recursive_mutex renderLock_;
    RenderSettings settings_[3];
    std::unique_ptr<WindowRenderer> renderers_[3];
    int displayTypes_[3] = {};
    std::atomic<long> presented_{0};
    // The render step's drawing: the picture into every window that is set, saved for repaints
    // and captures, and presented.
    void DrawPicture(const PictureDesc& picture);
    // Marks this thread as drawing the instance while it lives (redraw: a repaint or a capture
    // from a window, else a render step). The marks of a thread form a stack: a drawing nested
    // in another's callback keeps the outer ones marked.
    class DrawingScope {
    public:
        DrawingScope(const CNetStreamPlay* drawing, bool redraw);
        ~DrawingScope();
        DrawingScope(const DrawingScope&) = delete;
        DrawingScope& operator=(const DrawingScope&) = delete;

        const CNetStreamPlay* const drawing;
        const bool redraw;
        const DrawingScope* const outer;
    };
    bool DrawingOnThisThread() const;
    // Declared before the locks of a repaint or a capture from a window: the stops asked on
    // this thread while it redraws (of any instance) run once the outermost redrawing has let
    // go of its locks.
    class StopAfterDrawing {
    public:
        StopAfterDrawing() = default;
        ~StopAfterDrawing();
        StopAfterDrawing(const StopAfterDrawing&) = delete;
        StopAfterDrawing& operator=(const StopAfterDrawing&) = delete;
    };
    // Keeps the instance for a stop once this thread's redrawings are over; false when it
    // cannot be kept (it is ending, or memory ran out): the caller stops it now.
    bool StopAfterRedrawing();
    // As StopAfterRedrawing, for the stop of a conversion to AVI.
    bool StopConversionAfterRedrawing();
    std::atomic<bool> stopAfterDrawing_{false};
    // A conversion's stop asked from a drawing has not run yet: its ticks convert and report
    // nothing meanwhile.
    std::atomic<bool> conversionStopAfterDrawing_{false};
    // A stop asked from a drawing has not finished yet: no picture is drawn and no draw callback
    // called meanwhile, so that none comes after the stop has returned. Cleared by the stop's
    // clean-up, or by a start from stopped with no such stop pending.
    std::atomic<bool> stopping_{false};
    WindowRenderer& RendererOf(int index);
    // Applies f to the renderer of each window that is set.
    template <class F>
    void ForEachSetWindow(F f);

private:
    // EngineHost
    FramePtr TakeFrame() override;
    void GiveBack(FramePtr frame) override { FreeFrame(std::move(frame)); }
    int32_t WaitingFrames() override { return input_.Count(); }
    bool DecodeFrame(const Frame& frame, PictureDesc* picture) override;
    void Show(const PictureDesc& picture) override { DrawPicture(picture); }
    void ClearFrames() override;
    void Flush() override;
    void Cleanup() override;
    void EndOfInput() override;
    void ClearOverflow() override { input_.ClearOverflow(); }
    void UnderListLock(const std::function<void()>& f) override { input_.Locked(f); }
    bool UnderListLockIfFree(const std::function<void()>& f) override { return input_.TryLocked(f); }
    bool QueueDecode() override;
    bool AddTimer(TimerRecord* record) override;
    void RemoveTimer(TimerRecord* record) override;
    bool TimerRunning(const TimerRecord* record) override;
    bool OnTimerThread() override;
    bool Reposition() override { return RepositionInput(); }
    bool TakeEndOfInput() override;
    std::shared_ptr<void> HoldForStep() override { return weak_from_this().lock(); }
    // CaptureWorkerHost
    void Pause() override { Sleep(1); }
    bool Playing() override { return engine_.playing(); }
    void HoldSound(bool hold) override { input_.HoldSound(hold); }
    int DecodeNext() override;
    bool WritePicture(const std::string& path) override;
    void Finish() override;
    void Report(bool ok, const std::string& path) override;

    // Draws the saved picture of the first window that has one again, with hook capturing it.
    // hook: pixels, pitch, width, height, bytes per pixel (as WindowRenderer::CaptureHook); true
    // when it ran. anyWindow: whether a window is set.
    bool CaptureFromWindow(const std::function<void(const uint8_t*, int, int, int, int)>& hook, bool* anyWindow);
    // Ends the capture worker: returns once it has ended, except on the worker's own thread and
    // from a drawing of this instance (the worker then ends by itself after its current round).
    void StopCaptureWorker();
    // With a window set: the picture the first window with one shows, converted as a decoded one
    // is. 1 when there was one, 0 when not (yet), or when a drawing holds the window; -1 when
    // every window set was destroyed without one.
    int PictureFromWindow();
    // The capture workers' count, shared with them: a worker lets go of the instance before it
    // counts itself out, so that the instance ends on the thread that waits for the count.
    struct WorkerCount {
        std::mutex lock;
        std::condition_variable ended;
        int workers = 0;
    };
    struct CaptureWorkItem {
        CNetStreamPlay* self;
        std::shared_ptr<CPlayInstance> hold;
        std::shared_ptr<WorkerCount> count;
    };
    static DWORD WINAPI DecodeWork(void* self);
    static DWORD WINAPI CaptureWork(void* work);

    StreamDecoder decoder_;
    std::mutex decodeLock_;  // the decoder: decode steps and the capture worker
    // The capture worker's last picture, converted to 32 bits while the decoder was locked.
    std::vector<uint8_t> workerPixels_;
    int workerWidth_ = 0, workerHeight_ = 0;
    CaptureQueue captures_;
    const std::shared_ptr<WorkerCount> workerCount_ = std::make_shared<WorkerCount>();
    CallbackSlot<QDBmpCapFun, void*> capFn_;
    SoundOutput sound_;
    std::mutex soundOps_;  // open, close and volume, outside the list lock
    int volume_ = 50, mute_ = 0;
    std::weak_ptr<CPlayInstance> syncOwner_;  // under the library's link lock
    PlayEngine engine_;
};

// Paced playback of a file that arrives as frames.
class CNetFilePlay : public CNetStreamPlay {
public:
    CNetFilePlay() : CNetStreamPlay(800, true) {}
    int SetNetPlayBufNum(int) override { return kNotImpl; }
};

// The instance of a type 0 to 4, or null for other types or when memory runs out.
std::shared_ptr<CPlayInstance> CreateInstance(int type);

}  // namespace qdplay
