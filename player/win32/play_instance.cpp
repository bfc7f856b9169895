#include "play_instance.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "dual_talk.h"
#include "file_play.h"
#include "library.h"
#include "qdplay/avi_writer.h"
#include "sync_play.h"
#include "window_renderer.h"

namespace qdplay {

namespace {

// The AVI writer of the local recordings, on the files of the disk.
std::unique_ptr<IFileWriter> MakeAviWriter() {
    static vistrel::StdFileSystem disk;
    return std::unique_ptr<IFileWriter>(new (std::nothrow) QDAVIFileWriter(disk));
}

// The innermost drawing on this thread (CNetStreamPlay::DrawingScope), linked to the outer ones.
thread_local const void* t_drawing = nullptr;

// The instances whose stop was asked on this thread while it redrew, stopped once the outermost
// redrawing is over.
thread_local std::vector<std::shared_ptr<CPlayInstance>>* t_stopsAfterDrawing = nullptr;

}  // namespace

CNetStreamPlay::DrawingScope::DrawingScope(const CNetStreamPlay* drawing, bool redraw)
    : drawing(drawing), redraw(redraw), outer(static_cast<const DrawingScope*>(t_drawing)) {
    t_drawing = this;
}
CNetStreamPlay::DrawingScope::~DrawingScope() { t_drawing = outer; }

bool CNetStreamPlay::DrawingOnThisThread() const {
    for (auto* d = static_cast<const DrawingScope*>(t_drawing); d; d = d->outer)
        if (d->drawing == this) return true;
    return false;
}

bool CNetStreamPlay::AnyDrawingOnThisThread() { return t_drawing != nullptr; }

bool CNetStreamPlay::AnyRedrawingOnThisThread() {
    for (auto* d = static_cast<const DrawingScope*>(t_drawing); d; d = d->outer)
        if (d->redraw) return true;
    return false;
}

namespace {
// Keeps play for the stops after this thread's redrawings; false when it is ending or memory ran
// out.
bool KeepAfterRedrawing(const std::weak_ptr<CPlayInstance>& play) {
    std::shared_ptr<CPlayInstance> self = play.lock();
    if (!self) return false;
    try {
        if (!t_stopsAfterDrawing) t_stopsAfterDrawing = new std::vector<std::shared_ptr<CPlayInstance>>;
        t_stopsAfterDrawing->push_back(std::move(self));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
}  // namespace

bool CNetStreamPlay::StopAfterRedrawing() {
    if (!KeepAfterRedrawing(weak_from_this())) return false;
    stopping_ = true;
    stopAfterDrawing_ = true;
    return true;
}

bool CNetStreamPlay::StopConversionAfterRedrawing() {
    if (!KeepAfterRedrawing(weak_from_this())) return false;
    conversionStopAfterDrawing_ = true;
    return true;
}

CNetStreamPlay::StopAfterDrawing::~StopAfterDrawing() {
    // Inside an outer redrawing on this thread, that one stops them in turn.
    if (AnyRedrawingOnThisThread() || !t_stopsAfterDrawing) return;
    // In the order asked (a synchronised playback before the member leaving it); a stop may ask
    // for more: until none is left.
    for (size_t i = 0; i < t_stopsAfterDrawing->size(); ++i) {
        std::shared_ptr<CPlayInstance> play = std::move((*t_stopsAfterDrawing)[i]);
        auto* stream = static_cast<CNetStreamPlay*>(play.get());
        try {
            // The mark stays until the conversion's stop is done: its ticks report nothing meanwhile.
            if (stream->conversionStopAfterDrawing_) play->StopH264ToAvi();
            if (stream->stopAfterDrawing_.exchange(false)) play->StopPlay();
        } catch (const std::exception& e) {
            TraceException("a stop after a drawing", e);
        }
        // An instance whose handle went meanwhile ends here.
    }
    delete t_stopsAfterDrawing;
    t_stopsAfterDrawing = nullptr;
}

CNetStreamPlay::CNetStreamPlay(int32_t limit, bool paced)
    : input_(this, limit, &MakeAviWriter, [] { return ScrambleKey(); }),
      decoder_(Lib().decoders),
      engine_(this, paced) {}

int CNetStreamPlay::SetPlayWnd(HWND window, int index) {
    if (!window || index < 0 || index > 2) return kInvalidArg;
    std::lock_guard<std::recursive_mutex> lock(windowLock_);
    windows_[index] = window;
    windowCount_ = 1;
    NoteWindows();
    return kOk;
}

void CNetStreamPlay::NoteWindows() { windowSet_ = windows_[0] || windows_[1] || windows_[2]; }

void CNetStreamPlay::InsertPlayWnd(HWND window, int add, int index) {
    if (!window || index < 0 || index > 2) return;
    std::lock_guard<std::recursive_mutex> lock(windowLock_);
    windows_[index] = add ? window : nullptr;
    // The count is the number of windows set: adding at an occupied index or removing an
    // empty one does not move it.
    windowCount_ = 0;
    for (HWND w : windows_) windowCount_ += w != nullptr;
    NoteWindows();
}

template <class F>
void CNetStreamPlay::ForEachSetWindow(F f) {
    HWND windows[3];
    {
        std::lock_guard<std::recursive_mutex> lock(windowLock_);
        std::copy(std::begin(windows_), std::end(windows_), windows);
    }
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    for (int i = 0; i < 3; ++i)
        if (windows[i]) f(settings_[i]);
}

int CNetStreamPlay::SetOsdString(int slot, __osd_info_t* record) {
    if (!record) return kInvalidArg;
    const auto* osd = reinterpret_cast<const OsdInfo*>(record);
    ForEachSetWindow([&](RenderSettings& r) { r.SetOsd(slot, osd); });
    return kOk;
}

int CNetStreamPlay::RemoveOsdstring(int slot) {
    ForEachSetWindow([&](RenderSettings& r) { r.RemoveOsd(slot); });
    return kOk;
}

int CNetStreamPlay::AdjustViewArea(int left, int right, int top, int bottom) {
    ForEachSetWindow([&](RenderSettings& r) { qdplay::AdjustViewArea(left, right, top, bottom, &r.view); });
    return kOk;
}

int CNetStreamPlay::RegisterDrawFun(QDDrawFun fn, void* user, int index) {
    if (index < 0 || index > 2) return kInvalidArg;
    bool set;
    {
        std::lock_guard<std::recursive_mutex> lock(windowLock_);
        set = windows_[index] != nullptr;
    }
    // Under the render lock: a drawing in progress has ended when this returns.
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    if (set) {
        settings_[index].drawFun = reinterpret_cast<void*>(fn);
        settings_[index].drawUser = user;
    }
    return kOk;
}

int CNetStreamPlay::SetRenderEffect(int effect) {
    ForEachSetWindow([&](RenderSettings& r) { r.effect = effect; });
    return kOk;
}

void CNetStreamPlay::RenderActualProportion(int keep) {
    ForEachSetWindow([&](RenderSettings& r) { r.KeepProportions(keep != 0); });
}

int CNetStreamPlay::SetDisplayType(int type, int index) {
    if (index < 0 || index > 2) return 0;
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    displayTypes_[index] = type;
    settings_[index].SetDisplayType(type);
    return 1;
}

WindowRenderer& CNetStreamPlay::RendererOf(int index) {
    if (!renderers_[index]) {
        renderers_[index] = std::make_unique<WindowRenderer>(Lib().monitors);
        renderers_[index]->SetStopMark(&stopping_);
    }
    return *renderers_[index];
}

void CNetStreamPlay::DrawPicture(const PictureDesc& picture) {
    std::lock_guard<std::recursive_mutex> render(renderLock_);
    std::lock_guard<std::recursive_mutex> windows(windowLock_);
    const DrawingScope drawing(this, false);
    for (int i = 0; i < 3; ++i) {
        if (stopping_) break;  // a callback of this drawing stopped the instance
        if (!windows_[i]) continue;
        WindowRenderer& r = RendererOf(i);
        if (r.Draw(windows_[i], picture, settings_[i], true) && r.Present(settings_[i])) ++presented_;
    }
}

int CNetStreamPlay::GetPlayPicSize(int* width, int* height) {
    if (!width || !height) return kInvalidArg;
    if (!engine_.playing()) return kFail;
    std::lock_guard<std::recursive_mutex> render(renderLock_);
    std::lock_guard<std::recursive_mutex> windows(windowLock_);
    for (int i = 0; i < 3; ++i) {
        if (!windows_[i]) continue;
        const WindowRenderer* r = renderers_[i].get();
        *width = r ? r->pictureWidth() : 0;
        *height = r ? r->pictureHeight() : 0;
        break;
    }
    return kOk;
}

void CNetStreamPlay::RePaint() {
    const StopAfterDrawing stop;
    std::lock_guard<std::recursive_mutex> render(renderLock_);
    std::lock_guard<std::recursive_mutex> windows(windowLock_);
    const DrawingScope drawing(this, true);
    for (int i = 0; i < 3; ++i) {
        if (stopping_) break;
        if (!windows_[i] || !renderers_[i]) continue;
        if (renderers_[i]->DrawSaved(settings_[i])) renderers_[i]->Present(settings_[i]);
    }
}

int CNetStreamPlay::GetPlayWndCount() {
    std::lock_guard<std::recursive_mutex> lock(windowLock_);
    return windowCount_;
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

namespace {
std::mutex g_linkLock;  // every synchronised member's owner link
}  // namespace

bool CNetStreamPlay::SetSyncOwner(const std::shared_ptr<CPlayInstance>& owner) {
    std::lock_guard<std::mutex> lock(g_linkLock);
    if (!syncOwner_.expired()) return false;
    syncOwner_ = owner;
    return true;
}

void CNetStreamPlay::ClearSyncOwner() {
    std::lock_guard<std::mutex> lock(g_linkLock);
    syncOwner_.reset();
}

void CNetStreamPlay::Unlink() {
    std::shared_ptr<CPlayInstance> owner;
    {
        std::lock_guard<std::mutex> lock(g_linkLock);
        owner = syncOwner_.lock();
        syncOwner_.reset();
    }
    // Its synchronised playback stops and lets it go before the handle does.
    if (owner) static_cast<SyncPlay*>(owner.get())->RemoveMember(this);
    // The render step, the capture worker and a conversion's tick hold the instance; no
    // callback of any comes once the handle has gone. From the instance's own drawing the
    // stop's clean-up waits until the step has left it. From a repaint's draw callback a
    // conversion's report already begun may still come until that repaint has returned.
    StopPlay();
    StopCaptureWorker();
    StopH264ToAvi();
}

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
