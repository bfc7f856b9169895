#include "sync_play.h"

#include <mmsystem.h>

#include <algorithm>
#include <new>

#include "dual_talk.h"
#include "library.h"

namespace qdplay {

SyncPlay::Member::~Member() {
    for (HANDLE h : {ready, go, ended})
        if (h) CloseHandle(h);
}

SyncPlay::SyncPlay()
    : done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      pauseAck_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

SyncPlay::~SyncPlay() {
    StopPlay();
    std::lock_guard<std::recursive_mutex> lock(ops_);
    WaitClockLeft();
    for (auto& m : members_) {
        m->play->Engine().SetMember(false);
        m->play->ClearSyncOwner();
    }
    members_.clear();
    FreeRetired();
    for (HANDLE h : {done_, pauseAck_, wake_})
        if (h) CloseHandle(h);
}

int SyncPlay::AddSyncPlayInstance(unsigned int handle) {
    if (!handle) return kInvalidArg;
    std::shared_ptr<CPlayInstance> instance = FindInstance(handle);
    auto* play = dynamic_cast<CNetStreamPlay*>(instance.get());
    // Unknown handles find the default instance; talk and synchronised instances cannot be
    // members.
    if (!play || dynamic_cast<SyncPlay*>(play)) return kInvalidArg;
    // From the draw callback of a repaint or a capture from a window (of any instance): an
    // instance that plays paced on its own leaves its timer, which waits for the timer thread,
    // and that may be waiting for the drawing. Joins that do not wait go on.
    if (AnyRedrawingOnThisThread() && play->Engine().JoiningWaits()) return kPossibleDeadlock;
    std::unique_lock<std::recursive_mutex> lock(ops_, std::defer_lock);
    if (!LockOps(&lock)) return kPossibleDeadlock;
    std::unique_ptr<Member> m(new (std::nothrow) Member);
    if (!m) return kOutOfMemory;
    m->keep = instance;
    m->play = play;
    m->owner = this;
    m->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m->go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m->ended = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m->ready || !m->go || !m->ended) return kOutOfMemory;
    try {
        members_.reserve(members_.size() + 1);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    const std::shared_ptr<CPlayInstance> self = weak_from_this().lock();
    if (!self || !play->SetSyncOwner(self)) return kInvalidArg;
    play->Engine().SetMember(true);
    members_.push_back(std::move(m));
    return kOk;
}

bool SyncPlay::StopWaitsForDrawing() const {
    return running_ && clockThread_ != GetCurrentThreadId() && AnyRedrawingOnThisThread();
}

bool SyncPlay::LockOps(std::unique_lock<std::recursive_mutex>* lock) {
    if (clockThread_ == GetCurrentThreadId()) {
        // The holder may be halting the playback and waiting for this clock: it clears running_
        // before it waits. Other holders let go soon.
        while (!lock->try_lock())
            if (!running_) return false;
            else ::Sleep(1);
        return true;
    }
    if (AnyRedrawingOnThisThread()) return lock->try_lock();
    lock->lock();
    return true;
}

bool SyncPlay::NoteLeave(CNetStreamPlay* member) {
    std::lock_guard<std::mutex> lock(leavesLock_);
    try {
        leaves_.push_back(member);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool SyncPlay::LeavePending() {
    {
        std::lock_guard<std::mutex> lock(leavesLock_);
        if (!leaves_.empty()) return true;
    }
    for (auto& m : members_)
        if (m->leaving) return true;
    return false;
}

void SyncPlay::DropLeaving() {
    std::vector<CNetStreamPlay*> leaves;
    {
        std::lock_guard<std::mutex> lock(leavesLock_);
        leaves.swap(leaves_);
    }
    for (auto& m : members_)
        if (std::find(leaves.begin(), leaves.end(), m->play) != leaves.end()) m->leaving = true;
    for (size_t i = members_.size(); i-- > 0;) {
        if (!members_[i]->leaving) continue;
        active_.erase(std::remove(active_.begin(), active_.end(), members_[i].get()), active_.end());
        Drop(members_.begin() + std::ptrdiff_t(i));
    }
}

void SyncPlay::RemoveMember(CNetStreamPlay* member) {
    std::unique_lock<std::recursive_mutex> lock(ops_, std::defer_lock);
    if (!LockOps(&lock)) {
        // Another thread holds the playback, maybe halting it while the clock waits for this
        // thread: the member leaves once the playback has stopped (on the clock, by that halt).
        const bool onClock = clockThread_ == GetCurrentThreadId();
        if (NoteLeave(member) && (onClock || StopAfterRedrawing())) return;
        lock.lock();
    }
    // The playback's workers and clock use it until the playback has stopped.
    if (StopWaitsForDrawing()) {
        for (auto& m : members_) {
            if (m->play != member || !StopAfterRedrawing()) continue;
            m->leaving = true;
            return;
        }
    }
    StopPlay();
    for (auto it = members_.begin(); it != members_.end(); ++it) {
        if ((*it)->play != member) continue;
        Drop(it);
        return;
    }
}

void SyncPlay::Drop(std::vector<std::unique_ptr<Member>>::iterator it) {
    (*it)->play->Engine().SetMember(false);
    if (clockLeft_) {
        // The clock may still be drawing it: it is freed once the clock has left.
        std::lock_guard<std::mutex> retired(retiredLock_);
        retired_.reserve(retired_.size() + 1);
        retired_.push_back(std::move(*it));
    }
    members_.erase(it);
}

void SyncPlay::Unlink() {
    if (clockThread_ == GetCurrentThreadId()) clockHold_ = weak_from_this().lock();
    StopPlay();
    CNetStreamPlay::Unlink();
}

void SyncPlay::FreeRetired() {
    std::vector<std::unique_ptr<Member>> gone;
    {
        std::lock_guard<std::mutex> lock(retiredLock_);
        gone.swap(retired_);
    }
}

int SyncPlay::StartPlay() {
    std::unique_lock<std::recursive_mutex> lock(ops_, std::defer_lock);
    if (!LockOps(&lock)) return kPossibleDeadlock;
    // A stop asked on the clock before this start held the playback was one of an earlier
    // holder's: only one asked from here on makes the start fail.
    stopAsked_ = false;
    if (running_) return kOk;
    // From a repaint's draw callback: the clock may end up waiting for that repaint.
    if (clockLeft_ && clockThread_ != GetCurrentThreadId() && AnyRedrawingOnThisThread())
        return kPossibleDeadlock;
    // A clock halted from a member's callback may still be in that callback: the leaves and
    // stops it asks are done once it has left. A stop of the playback asked there meanwhile
    // stands, and the start fails.
    if (!WaitClockLeft()) return kFail;
    if (stopAsked_.exchange(false)) return kFail;
    DropLeaving();
    if (members_.empty()) return kAccessDenied;
    if (mode_ == kModePause) mode_ = kModeNormal;
    active_.clear();
    for (auto& m : members_) active_.push_back(m.get());
    for (Member* m : active_) m->play->StartPlay();
    if (!Launch()) {
        for (Member* m : active_) m->play->StopPlay();
        return kFail;
    }
    return kOk;
}

bool SyncPlay::WaitClockLeft() {
    if (!clockLeft_) return true;
    if (clockThread_ == GetCurrentThreadId()) return false;
    if (waitingForClockForTests) waitingForClockForTests();
    WaitForSingleObject(done_, INFINITE);
    clockLeft_ = false;
    FreeRetired();
    return true;
}

bool SyncPlay::Launch() {
    // A clock halted from its own callback may still be on its way out.
    if (!WaitClockLeft()) return false;
    ResetEvent(done_);
    ResetEvent(wake_);
    running_ = true;
    for (Member* m : active_) {
        ResetEvent(m->ready);
        ResetEvent(m->go);
        ResetEvent(m->ended);
        m->paused = false;
        m->working = true;
        if (!QueueUserWorkItem(&WorkerMain, m, WT_EXECUTELONGFUNCTION)) {
            m->working = false;
            SetEvent(m->ended);
            SetEvent(done_);  // no clock yet
            Halt();
            return false;
        }
    }
    if (!QueueUserWorkItem(&ClockMain, this, WT_EXECUTELONGFUNCTION)) {
        SetEvent(done_);
        Halt();
        return false;
    }
    return true;
}

void (*SyncPlay::haltingForTests)() = nullptr;
void (*SyncPlay::waitingForClockForTests)() = nullptr;

void SyncPlay::Halt() {
    running_ = false;
    if (haltingForTests && clockThread_ != GetCurrentThreadId()) haltingForTests();
    for (Member* m : active_) {
        m->working = false;
        SetEvent(m->go);
    }
    for (Member* m : active_) SetEvent(m->ready);
    SetEvent(wake_);
    for (Member* m : active_) WaitForSingleObject(m->ended, INFINITE);
    if (clockThread_ == GetCurrentThreadId()) {
        clockLeft_ = true;  // a member's callback on the clock: the clock ends after it
        return;
    }
    WaitForSingleObject(done_, INFINITE);
}

int SyncPlay::StopPlay() {
    // The clock may be waiting for this thread's drawing: the playback stops once the outermost
    // such drawing has returned.
    if (StopWaitsForDrawing() && StopAfterRedrawing()) return kOk;
    std::unique_lock<std::recursive_mutex> lock(ops_, std::defer_lock);
    if (!LockOps(&lock)) {
        // Another thread holds the playback, maybe halting it while the clock waits for this
        // thread: the stop follows the drawing; on the clock the holder halts the playback and
        // ends it rather than launching it again.
        if (clockThread_ == GetCurrentThreadId()) {
            stopAsked_ = true;
            return kOk;
        }
        if (StopAfterRedrawing()) return kOk;
        lock.lock();
    }
    const bool wasRunning = running_;
    if (wasRunning) {
        Halt();
        for (Member* m : active_) m->play->StopPlay();
        active_.clear();
    }
    stopAsked_ = false;
    DropLeaving();
    if (!wasRunning) return kOk;
    std::lock_guard<std::mutex> time(timeLock_);
    time_ = 0;
    return kOk;
}

int SyncPlay::SetPlayMode(int mode) {
    if (mode == kModeFlush || mode == kModeStep) return kNotImpl;
    if (!running_) {
        mode_ = mode;
        return kOk;
    }
    if (mode != kModePause) {
        mode_ = mode;
        SetEvent(wake_);
        factor_ = SyncSpeedFactor(mode, factor_);
        return kOk;
    }
    if (mode_ != kModePause) {
        ResetEvent(pauseAck_);
        mode_ = kModePause;
        SetEvent(wake_);
        // From a member's draw callback (on the clock, or in a drawing the clock may be waiting
        // for) the clock pauses once the callback has returned: no wait for it.
        if (clockThread_ == GetCurrentThreadId() || AnyDrawingOnThisThread()) return kOk;
        // The clock confirms once every member waits; a stop ends the wait too.
        while (WaitForSingleObject(pauseAck_, 50) == WAIT_TIMEOUT && running_) {}
    }
    return kOk;
}

int SyncPlay::SetCurPlayedTime(uint64_t micros) {
    // From a member's callback on the clock: the clock cannot be restarted there.
    if (clockThread_ == GetCurrentThreadId()) return kFail;
    // From a repaint's draw callback the seek would wait for the clock, which may wait for
    // that repaint.
    if (StopWaitsForDrawing()) return kPossibleDeadlock;
    std::unique_lock<std::recursive_mutex> lock(ops_, std::defer_lock);
    if (!LockOps(&lock)) return kPossibleDeadlock;
    // The members keep playing into their windows: only the workers and the clock stop.
    const bool wasRunning = running_;
    if (wasRunning) Halt();
    if (wasRunning && (stopAsked_.exchange(false) || LeavePending())) {
        // A member left or the playback was stopped from the clock meanwhile: the playback
        // stops, and the seek fails.
        for (Member* m : active_) m->play->StopPlay();
        active_.clear();
        DropLeaving();
        std::lock_guard<std::mutex> time(timeLock_);
        time_ = 0;
        return kFail;
    }
    DropLeaving();
    for (auto& m : members_) {
        m->play->Engine().MarkDecodeDone();
        m->play->SetCurPlayedTime(micros);
        m->play->RenderStep();
    }
    if (!wasRunning) return StartPlay();
    if (!Launch()) {
        for (Member* m : active_) m->play->StopPlay();
        active_.clear();
        return kFail;
    }
    return kOk;
}

uint64_t SyncPlay::GetCurPlayedTime() {
    std::lock_guard<std::mutex> lock(timeLock_);
    return time_;
}

// ---- workers and clock ----

DWORD WINAPI SyncPlay::WorkerMain(void* p) {
    auto* m = static_cast<Member*>(p);
    while (m->working) {
        m->play->DecodeStep();
        if (!m->play->Engine().pictureReady()) {
            if (m->owner->mode_ != kModePause) {
                ::Sleep(1);
                continue;
            }
            m->paused = true;
        }
        SetEvent(m->ready);
        WaitForSingleObject(m->go, INFINITE);
    }
    SetEvent(m->ended);
    return 0;
}

DWORD WINAPI SyncPlay::ClockMain(void* p) {
    auto* self = static_cast<SyncPlay*>(p);
    self->clockThread_ = GetCurrentThreadId();
    RunSyncClock(*self);
    const std::shared_ptr<CPlayInstance> hold = std::move(self->clockHold_);
    self->FreeRetired();
    self->clockThread_ = 0;
    SetEvent(self->done_);
    // Destroyed from a member's callback, the instance ends here.
    return 0;
}

void SyncPlay::WaitAllReady() {
    for (Member* m : active_) WaitForSingleObject(m->ready, INFINITE);
}

void SyncPlay::RepaintAll() {
    // A callback may stop the playback, which empties the list.
    const std::vector<Member*> members = active_;
    for (Member* m : members) {
        if (!running_) break;
        m->play->RePaint();
    }
}

void SyncPlay::ResumePaused() {
    for (Member* m : active_) {
        if (!m->paused.exchange(false)) continue;
        ResetEvent(m->ready);
        SetEvent(m->go);
    }
}

std::vector<uint64_t> SyncPlay::Stamps() {
    std::vector<uint64_t> s;
    s.reserve(active_.size());
    for (Member* m : active_) s.push_back(m->play->Engine().pictureHeader().time);
    return s;
}

uint8_t SyncPlay::RateByte(size_t member) { return active_[member]->play->Engine().pictureHeader().rateOrChannels; }

uint32_t SyncPlay::Now() { return uint32_t(timeGetTime()); }

void SyncPlay::Release(size_t member, uint64_t stamp) {
    Member* m = active_[member];
    m->play->RenderStep();
    // Stopped from the callback: the member may have left, and the time is the stop's.
    if (!running_) return;
    ResetEvent(m->ready);
    SetEvent(m->go);
    std::lock_guard<std::mutex> lock(timeLock_);
    time_ = stamp;
}

void SyncPlay::ResetFirstReady() {
    if (!active_.empty()) ResetEvent(active_.front()->ready);
}

}  // namespace qdplay
