#include "file_play.h"

#include "library.h"

namespace qdplay {

CLocalFilePlay::CLocalFilePlay() : fetch_(this) {}

CLocalFilePlay::~CLocalFilePlay() {
    // The fetch uses this class's members: no decode step may outlive them.
    CNetStreamPlay::StopPlay();
}

const AesDecryptor* CLocalFilePlay::Key() { return ScrambleKey(); }

bool CLocalFilePlay::HasFile() {
    std::lock_guard<std::mutex> lock(fileLock_);
    return reader_ != nullptr;
}

int CLocalFilePlay::OpenPlayFile(const char* path, short kind) {
    if (!path || Engine().playing() || !fetch_.ok()) return kFail;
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
    if (!HasFile()) return kFail;
    input_.RearmEndOfStream();
    return CNetFilePlay::StartPlay();
}

int CLocalFilePlay::StopPlay() {
    const int r = CNetFilePlay::StopPlay();
    std::lock_guard<std::mutex> lock(seekLock_);
    seekPending_ = false;
    return r;
}

int CLocalFilePlay::SetPlayMode(int mode) { return mode == kModeFlush ? kOk : CNetFilePlay::SetPlayMode(mode); }

int CLocalFilePlay::SetCurPlayedTime(uint64_t micros) {
    if (!HasFile()) return kFail;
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
    }
    input_.SetEndOfInput(false);
    ResetDecoder();  // decoding starts again at the I frame found
    return true;
}

void CLocalFilePlay::SetCurPlayFrameNo(int frame) {
    std::lock_guard<std::mutex> lock(fileLock_);
    if (reader_) reader_->Seek(5, int32_t(int64_t(frame) - int64_t(reader_->GetCurrentIFrameNo())));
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
