#include "play_instance.h"

#include <new>

#include "library.h"

namespace qdplay {

CNetStreamPlay::CNetStreamPlay(int32_t limit)
    : input_(
          this, limit, [] { return std::unique_ptr<IFileWriter>(); }, [] { return ScrambleKey(); }) {}

CNetStreamPlay::~CNetStreamPlay() = default;

int CNetStreamPlay::SetPlayWnd(HWND window, int index) {
    if (!window || index < 0 || index > 2) return kInvalidArg;
    std::lock_guard<std::mutex> lock(windowLock_);
    windows_[index] = window;
    windowCount_ = 1;
    return kOk;
}

void CNetStreamPlay::InsertPlayWnd(HWND window, int add, int index) {
    if (!window || index < 0 || index > 2) return;
    std::lock_guard<std::mutex> lock(windowLock_);
    windows_[index] = add ? window : nullptr;
    // The count is the number of windows set: adding at an occupied index or removing an
    // empty one does not move it.
    windowCount_ = 0;
    for (HWND w : windows_) windowCount_ += w != nullptr;
}

int CNetStreamPlay::GetPlayWndCount() {
    std::lock_guard<std::mutex> lock(windowLock_);
    return windowCount_;
}

bool CNetStreamPlay::HasWindow() const {
    std::lock_guard<std::mutex> lock(windowLock_);
    return windows_[0] || windows_[1] || windows_[2];
}

void CNetStreamPlay::Post(uintptr_t window, uint32_t message, uintptr_t wParam, uintptr_t lParam) {
    PostMessageW(reinterpret_cast<HWND>(window), message, wParam, lParam);
}

void CNetStreamPlay::Trace(const char* text) { qdplay::Trace(text); }

int CNetStreamPlay::Startlocalrecord(const char* path, unsigned int kind, unsigned int index) {
    return input_.StartRecord(path, kind, index);
}

int CNetStreamPlay::SwitchRecordFile(const char* path, unsigned int kind, unsigned int index) {
    return input_.SwitchRecord(path, kind, index);
}

int CNetStreamPlay::Stoplocalrecord(unsigned int index) { return input_.StopRecord(index); }
int CNetStreamPlay::GetListFrameNum() { return input_.Count(); }
int CNetStreamPlay::SetNetPlayBufNum(int limit) { return input_.SetLimit(limit); }
int CNetStreamPlay::GetNetPlayBufNum() { return input_.Limit(); }
int CNetStreamPlay::InputNetFrame(const uint8_t* frame, int length) { return input_.Input(frame, length); }

int CNetStreamPlay::SetCallbackMessage(HWND window, unsigned int message, void* user) {
    return input_.SetCallbackMessage(reinterpret_cast<uintptr_t>(window), message, reinterpret_cast<uintptr_t>(user));
}

int CNetStreamPlay::SetRecordType(uint16_t kind) { return input_.SetRecordType(kind); }
uint16_t CNetStreamPlay::GetRecordType() { return input_.RecordType(); }
FramePtr CNetStreamPlay::TakeNextFrame() { return input_.TakeNextFrame(); }

std::shared_ptr<CPlayInstance> CreateInstance(int type) {
    CPlayInstance* p = nullptr;
    switch (type) {
    case 0: p = new (std::nothrow) CLocalFilePlay; break;
    case 1: p = new (std::nothrow) CNetFilePlay; break;
    case 2: p = new (std::nothrow) CNetStreamPlay; break;
    case 3: p = new (std::nothrow) CDualTalk; break;
    case 4: p = new (std::nothrow) SyncPlay; break;
    default: return nullptr;
    }
    if (!p) return nullptr;
    try {
        return std::shared_ptr<CPlayInstance>(p);
    } catch (const std::bad_alloc&) {
        delete p;
        return nullptr;
    }
}

}  // namespace qdplay
