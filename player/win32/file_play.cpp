#include "file_play.h"

#include <windows.h>

#include <mmsystem.h>

#include <cstring>

#include "library.h"

namespace qdplay {

CLocalFilePlay::CLocalFilePlay() : fetch_(this) {}

CLocalFilePlay::~CLocalFilePlay() {
    StopH264ToAvi();
    // The fetch uses this class's members: no decode step may outlive them.
    CNetStreamPlay::StopPlay();
}

const AesDecryptor* CLocalFilePlay::Key() { return ScrambleKey(); }

bool CLocalFilePlay::HasFile() {
    std::lock_guard<std::mutex> lock(fileLock_);
    return reader_ != nullptr;
}

int CLocalFilePlay::OpenPlayFile(const char* path, short kind) {
    if (!path || Engine().playing() || converting_ || !fetch_.ok()) return kFail;
    std::lock_guard<std::mutex> lock(fileLock_);
    if (reader_) return kFail;
    uint16_t k = uint16_t(kind);
    reader_ = OpenFileReader(fs_, path, &k);
    if (!reader_) return kFail;
    fileKind_ = k;
    return kOk;
}

int CLocalFilePlay::ClosePlayFile() {
    if (Engine().playing()) return kFail;
    std::lock_guard<std::mutex> lock(fileLock_);
    reader_.reset();
    fileKind_ = 0;
    return kOk;
}

int CLocalFilePlay::StartPlay() {
    // A conversion uses the file and the frame buffer; its end report uses neither. Decided
    // under the conversion's lock: a conversion's start or stop on another thread is over.
    std::unique_lock<std::recursive_mutex> lock(convertLock_, std::try_to_lock);
    if (!lock.owns_lock()) {
        ++startWaiters_;
        lock.lock();
        --startWaiters_;
    }
    if (!HasFile() || converting_) return kFail;
    {
        // The first frame takes no rate from where the last play ended.
        std::lock_guard<std::mutex> lock(fileLock_);
        fetch_.Restart();
    }
    input_.RearmEndOfStream();
    return CNetFilePlay::StartPlay();
}

int CLocalFilePlay::StopPlay() {
    const int r = CNetFilePlay::StopPlay();
    std::lock_guard<std::mutex> lock(seekLock_);
    seekPending_ = false;
    return r;
}

void (*CLocalFilePlay::slotPauseForTests)() = nullptr;
void (*CLocalFilePlay::stopPauseForTests)() = nullptr;

int CLocalFilePlay::OnCallersSlot(unsigned int index, const std::function<int()>& call) {
    if (index != 0) return call();
    if (slotPauseForTests) slotPauseForTests();
    // Tested and made under the list lock, where a conversion's start takes the slot.
    int r = kFail;
    input_.Locked([&] { r = converting_ ? kFail : call(); });
    return r;
}

int CLocalFilePlay::Startlocalrecord(const char* path, unsigned int kind, unsigned int index) {
    return OnCallersSlot(index, [&] { return CNetFilePlay::Startlocalrecord(path, kind, index); });
}

int CLocalFilePlay::SwitchRecordFile(const char* path, unsigned int kind, unsigned int index) {
    return OnCallersSlot(index, [&] { return CNetFilePlay::SwitchRecordFile(path, kind, index); });
}

int CLocalFilePlay::Stoplocalrecord(unsigned int index) {
    return OnCallersSlot(index, [&] { return CNetFilePlay::Stoplocalrecord(index); });
}

int CLocalFilePlay::SetPlayMode(int mode) { return mode == kModeFlush ? kOk : CNetFilePlay::SetPlayMode(mode); }

int CLocalFilePlay::SetCurPlayedTime(uint64_t micros) {
    {
        // A seek that could not move is not reported done.
        std::lock_guard<std::mutex> lock(fileLock_);
        if (!reader_ || !reader_->CanSeekTime()) return kFail;
    }
    std::lock_guard<std::mutex> lock(seekLock_);
    if (!seekPending_) {
        seekTime_ = micros;
        seekPending_ = true;
    }
    return kOk;
}

bool CLocalFilePlay::RepositionInput() {
    uint64_t t;
    {
        std::lock_guard<std::mutex> lock(seekLock_);
        if (!seekPending_) return false;
        seekPending_ = false;
        t = seekTime_;
    }
    {
        std::lock_guard<std::mutex> lock(fileLock_);
        if (reader_) reader_->SeekTime(t);
        fetch_.Restart();  // nor the first frame found from the one before the seek
    }
    input_.SetEndOfInput(false);
    ResetDecoder();  // decoding starts again at the I frame found
    return true;
}

void CLocalFilePlay::SetCurPlayFrameNo(int frame) {
    std::lock_guard<std::mutex> lock(fileLock_);
    if (reader_) reader_->Seek(5, int32_t(int64_t(frame) - int64_t(reader_->GetCurrentIFrameNo())));
    fetch_.Restart();
}

int CLocalFilePlay::GetPlayFileTimeRange(uint64_t* start, uint64_t* end) {
    std::lock_guard<std::mutex> lock(fileLock_);
    if (!reader_) return kFail;
    reader_->GetTimeRange(start, end);
    return kOk;
}

int CLocalFilePlay::GetPlayFileIFrameCount() {
    std::lock_guard<std::mutex> lock(fileLock_);
    return reader_ ? int(reader_->GetIFrameCount()) : kFail;
}

uint64_t CLocalFilePlay::GetPlayFileTimeLastIFrame() {
    std::lock_guard<std::mutex> lock(fileLock_);
    return reader_ ? reader_->GetLastIFrameTime() : uint64_t(int64_t(kFail));
}

int CLocalFilePlay::GetCurrentFrameNo() {
    std::lock_guard<std::mutex> lock(fileLock_);
    return reader_ ? int(reader_->GetCurrentIFrameNo()) : kFail;
}

int CLocalFilePlay::FindIndexByTime(uint64_t micros) {
    std::lock_guard<std::mutex> lock(fileLock_);
    return reader_ ? reader_->FindIndexByTime(micros) : kFail;
}

uint64_t CLocalFilePlay::GetIndexTime(int entry) {
    std::lock_guard<std::mutex> lock(fileLock_);
    return reader_ ? reader_->GetIndexTime(entry) : uint64_t(int64_t(kFail));
}

uint16_t CLocalFilePlay::GetRecordType() {
    {
        std::lock_guard<std::mutex> lock(fileLock_);
        if (reader_) return fileKind_;
    }
    return CNetFilePlay::GetRecordType();
}

FramePtr CLocalFilePlay::TakeNextFrame() {
    FramePtr frame;
    input_.Locked([&] {
        std::lock_guard<std::mutex> lock(fileLock_);
        if (!reader_) return;
        const uint32_t effective = Engine().effectiveRate(), rate = Engine().frameRate();
        switch (fetch_.Next(*reader_, effective, rate, backward_ != 0)) {
        case FetchResult::End: input_.SetEndOfInput(true); break;
        case FetchResult::Frame:
            input_.SetEndOfInput(false);
            frame = fetch_.Lend();
            break;
        case FetchResult::None: break;
        }
    });
    return frame;
}

}  // namespace qdplay

// ---- conversion to AVI ----

namespace qdplay {

namespace {
constexpr size_t kMaxConvertPath = 255;

// Whether two paths name one existing file, in any spelling: the same file on the same volume.
bool SameFile(const char* a, const char* b) {
    const auto identify = [](const char* path, BY_HANDLE_FILE_INFORMATION* info) {
        const HANDLE f = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (f == INVALID_HANDLE_VALUE) return false;
        const bool ok = GetFileInformationByHandle(f, info) != FALSE;
        CloseHandle(f);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION x, y;
    return identify(a, &x) && identify(b, &y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}
}  // namespace

void CLocalFilePlay::Report(uint16_t state, uint32_t percent) { Report(progress_, progressUser_, source_, state, percent); }

void CLocalFilePlay::Report(QDProgressFun fn, unsigned int user, const std::string& source, uint16_t state,
                            uint32_t percent) {
    if (fn) fn(state, source.c_str(), uint32_t(source.size()), percent, reinterpret_cast<void*>(uintptr_t(user)));
}

bool CLocalFilePlay::StartH264ToAvi(const char* source, QDProgressFun fn, unsigned int user, const char* target) {
    if (!source) return false;
    std::unique_lock<std::recursive_mutex> lock(convertLock_);
    const auto fail = [&] {
        if (fn) fn(0, source, uint32_t(std::strlen(source)), 0, reinterpret_cast<void*>(uintptr_t(user)));
        return false;
    };
    // Playing and converting share the file and the frame buffer. The end report of the last
    // conversion may still run: it reports from copies.
    if (Engine().playing() || converting_) return fail();
    // A stop left for after a drawing that found the last conversion ended is not this one's.
    conversionStopAfterDrawing_ = false;
    const size_t n = std::strlen(source);
    if (n == 0 || n > kMaxConvertPath) return fail();
    std::string out;
    if (!target) {
        if (n + 4 > kMaxConvertPath) return fail();
        out = std::string(source) + ".avi";
    } else if (std::strlen(target) <= kMaxConvertPath) {
        out = target;
    }
    if (out.empty() || OpenPlayFile(source, 0) != kOk) return fail();
    // Refused before the target is touched: an AVI file (it is not converted), a target that is
    // the source (opening it would empty the recording), and a recording the caller runs on
    // slot 0 (the conversion records through it). The slot is tested, taken and marked as the
    // conversion's under the list lock, as the caller's calls on it test the mark.
    bool refused = fileKind_ != kKindRecording || SameFile(source, out.c_str());
    if (!refused) {
        input_.Locked([&] {
            refused = input_.Recording(0);
            if (!refused && slotPauseForTests) slotPauseForTests();
            refused = refused || input_.StartRecord(out.c_str(), 1, 0) != kOk;
            converting_ = !refused;
        });
    }
    if (refused) {
        ClosePlayFile();
        return fail();
    }
    source_ = source;
    progress_ = fn;
    progressUser_ = user;
    iFrames_ = uint32_t(GetPlayFileIFrameCount());
    lastPercent_ = -1;
    fetch_.Restart();
    if (AttachFastTimer() != kOk) {
        converting_ = false;
        DetachFastTimer();
        input_.StopRecord(0);
        ClosePlayFile();
        progress_ = nullptr;
        return fail();
    }
    return true;
}

void CLocalFilePlay::EndConversion(uint16_t state) {
    // The report goes out once the conversion has let go of everything: its callback may start
    // the next conversion or a play from any thread, and a stop need not wait for it.
    const QDProgressFun fn = progress_;
    const unsigned int user = progressUser_;
    const std::string source = source_;
    Engine().EndFastTicks();
    {
        std::lock_guard<std::mutex> lock(fileLock_);
        reader_.reset();
        fileKind_ = 0;
    }
    // A file that could not be completed is no finished conversion.
    if (input_.StopRecord(0) != kOk) state = 0;
    {
        std::lock_guard<std::mutex> lock(tickLock_);
        finalReport_ = true;
    }
    converting_ = false;
    Report(fn, user, source, state, 0);
}

void CLocalFilePlay::FastTick() {
    {
        std::lock_guard<std::mutex> lock(tickLock_);
        inTick_ = true;
        finalReport_ = false;
    }
    try {
        ConvertTick();
    } catch (const std::exception& e) {
        // Memory ran out converting (the AVI index grows with the file): the conversion fails
        // rather than the process.
        TraceException("a conversion step", e);
        try {
            if (converting_) EndConversion(0);
        } catch (const std::exception& again) {
            TraceException("the end of a conversion", again);
        }
    }
    std::lock_guard<std::mutex> lock(tickLock_);
    inTick_ = false;
    finalReport_ = false;
    tickLeft_.notify_all();
}

bool CLocalFilePlay::TickInProgress(bool spareFinalReport) {
    std::lock_guard<std::mutex> lock(tickLock_);
    return inTick_ && !(spareFinalReport && finalReport_);
}

void CLocalFilePlay::WaitForTickToLeave(bool spareFinalReport) {
    std::unique_lock<std::mutex> lock(tickLock_);
    const auto left = [&] { return !inTick_ || (spareFinalReport && finalReport_); };
    if (left()) return;
    ++tickWaiters_;
    tickLeft_.wait(lock, left);
    --tickWaiters_;
}

void CLocalFilePlay::ConvertTick() {
    if (!converting_ || conversionStopAfterDrawing_) return;
    // As many frames as fit the tick's budget: one frame a 1-ms tick held a conversion to a
    // thousand frames a second. The budget leaves the shared timer thread to the other
    // instances' pictures most of the time. A batch ends where a progress report is due, so
    // that the report goes out (with the file's lock let go) before the next frame.
    constexpr uint32_t kBudgetMs = 8;
    const auto now = [] { return uint32_t(timeGetTime()); };
    const uint32_t start = now();
    for (;;) {
        ConvertStep step;
        int64_t percent = -1;
        {
            std::lock_guard<std::mutex> lock(fileLock_);
            const uint32_t spent = uint32_t(now() - start);
            step = reader_ ? fetch_.ConvertBatch(*reader_, backward_ != 0, now, spent < kBudgetMs ? kBudgetMs - spent : 0,
                                                 [&](uint32_t number) {
                                                     if (!progress_ || iFrames_ == 0) return false;
                                                     const uint32_t p = ConversionPercent(number, iFrames_);
                                                     if (int64_t(p) == lastPercent_) return false;
                                                     lastPercent_ = percent = p;
                                                     return true;
                                                 })
                           : ConvertStep::Failed;
        }
        // A stop asked meanwhile from a drawing: nothing more is reported.
        if (conversionStopAfterDrawing_) return;
        if (percent >= 0) Report(1, uint32_t(percent));
        if (!converting_ || conversionStopAfterDrawing_) return;  // stopped from a progress callback
        if (step == ConvertStep::End) return EndConversion(2);
        if (step == ConvertStep::Failed) return EndConversion(0);
        if (uint32_t(now() - start) >= kBudgetMs) return;
    }
}

bool CLocalFilePlay::StopH264ToAvi() {
    const bool onTick = TimerService::Instance().OnTickThread();
    // From the draw callback of a repaint or a capture from a window: the ticks' end waits for
    // the timer thread, which may be waiting for that drawing. The conversion stops once the
    // outermost such drawing on this thread has returned; its ticks do nothing meanwhile. So too
    // while the end report of the conversion runs, which the stop would wait for.
    if (!onTick && AnyRedrawingOnThisThread() && (converting_ || Engine().FastTicking() || TickInProgress()) &&
        StopConversionAfterRedrawing())
        return true;
    // A thread answering a message sent from another thread may be answering the end report
    // (which has let go of everything): that report is not waited for.
    const bool answering = !onTick && InSendMessage();
    std::unique_lock<std::recursive_mutex> lock(convertLock_, std::defer_lock);
    for (;;) {
        // The ticks end without the lock: a report of the tick in progress may stop this
        // conversion or start the next one. The stop returns once that report has returned.
        if (!onTick) {
            Engine().EndFastTicks();
            WaitForTickToLeave(answering);
        }
        lock.lock();
        if (onTick || (!Engine().FastTicking() && !TickInProgress(answering))) break;
        lock.unlock();  // a report started the next conversion
    }
    // Once the timer is detached no tick converts any more; then the file is completed.
    if (Engine().fastTimer()) DetachFastTimer();
    // Converting until the source and the file are let go of: a play or a recording on slot 0
    // started meanwhile is refused.
    if (converting_) {
        if (stopPauseForTests) stopPauseForTests();
        {
            std::lock_guard<std::mutex> file(fileLock_);
            reader_.reset();
            fileKind_ = 0;
            fetch_.Restart();  // under the file's lock: a playing instance's decode step fetches too
        }
        // Outside the file's lock, which a decode step takes under the list lock.
        input_.StopRecord(0);
        converting_ = false;
    }
    progress_ = nullptr;
    progressUser_ = 0;
    iFrames_ = 0;
    lastPercent_ = -1;
    source_.clear();
    conversionStopAfterDrawing_ = false;  // done: one left for after a drawing has nothing to do
    return true;
}

}  // namespace qdplay
