// Synchronised playback (type 4): several stream or file instances, its members, played in
// step. Each member decodes on a work item of its own; a clock work item releases one member
// at a time, the one whose picture has the smallest time stamp (qdplay/sync_clock.h). Pause,
// speed and seeks apply to all members. The control operations run on the caller's thread and
// are serialised; a member that is destroyed first leaves (RemoveMember) and is kept alive by
// the member list until then.
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "play_instance.h"
#include "qdplay/sync_clock.h"

namespace qdplay {

class SyncPlay : public CNetStreamPlay, private SyncClockHost {
public:
    SyncPlay();
    ~SyncPlay() override;

    int AddSyncPlayInstance(unsigned int member) override;
    int StartPlay() override;
    int StopPlay() override;
    int SetPlayMode(int mode) override;
    int GetPlayMode() override { return mode_; }
    int SetCurPlayedTime(uint64_t micros) override;
    uint64_t GetCurPlayedTime() override;
    // A member that is being destroyed: the playback stops and lets it go.
    void RemoveMember(CNetStreamPlay* member);
    // Stops the playback; from a member's callback on the clock, the instance lasts until the
    // clock has left.
    void Unlink() override;
    // For tests: called by a halt off the clock, with the playback's lock held and running_
    // cleared, just before it waits for the workers and the clock. Null by default.
    static void (*haltingForTests)();
    // For tests: called off the clock, with the playback's lock held, just before it waits for a
    // clock halted from its own thread to leave. Null by default.
    static void (*waitingForClockForTests)();

private:
    struct Member {
        std::shared_ptr<CPlayInstance> keep;
        CNetStreamPlay* play = nullptr;
        HANDLE ready = nullptr, go = nullptr, ended = nullptr;
        std::atomic<bool> working{false}, paused{false};
        // Destroyed from a drawing while the playback ran: it leaves once the playback has stopped.
        bool leaving = false;
        SyncPlay* owner = nullptr;
        ~Member();
    };

    // Starts the members' workers and the clock over active_; false when one cannot be queued
    // (what was started is stopped again).
    bool Launch();
    // Ends the workers and the clock; the members stay as they are. On the clock's thread the
    // clock ends once the callback it is in has returned.
    void Halt();
    // Waits for a clock halted from its own thread; false when called on that thread.
    bool WaitClockLeft();
    // Frees the members that left while the clock was drawing one of them.
    void FreeRetired();
    // Whether a stop asked on this thread waits until its drawings are over: from a draw
    // callback of a repaint or a capture from a window, off the clock, while running (the clock
    // may be waiting for that drawing).
    bool StopWaitsForDrawing() const;
    // Lets a member go, under ops_, with the playback stopped.
    void Drop(std::vector<std::unique_ptr<Member>>::iterator it);
    // Takes ops_ into lock, except where waiting for it may wait for the clock that waits for
    // this thread: another thread may hold it while it halts the playback. From a draw callback
    // of a repaint or a capture from a window (off the clock) it is only tried; on the clock it
    // is tried until it is taken or a halt has begun. false: not taken.
    bool LockOps(std::unique_lock<std::recursive_mutex>* lock);
    // A member destroyed while another thread held ops_: it leaves at the next stop or start.
    // false when memory ran out.
    bool NoteLeave(CNetStreamPlay* member);
    // Under ops_: whether a member was noted or marked as leaving.
    bool LeavePending();
    // Under ops_, with the playback halted: the members noted or marked as leaving go.
    void DropLeaving();
    static DWORD WINAPI WorkerMain(void* member);
    static DWORD WINAPI ClockMain(void* self);

    // SyncClockHost, on the clock's work item.
    void WaitAllReady() override;
    bool Running() override { return running_; }
    int Mode() override { return mode_; }
    float Factor() override { return factor_; }
    void AckPause() override { SetEvent(pauseAck_); }
    void RepaintAll() override;
    void Sleep(uint32_t ms) override { ::Sleep(ms); }
    void ResumePaused() override;
    std::vector<uint64_t> Stamps() override;
    uint8_t RateByte(size_t member) override;
    uint32_t Now() override;
    void WaitWake(uint32_t ms) override { WaitForSingleObject(wake_, ms); }
    void Release(size_t member, uint64_t stamp) override;
    void PostEnd() override { input_.PostCallback(kMsgEndOfStream); }
    void ResetFirstReady() override;

    std::recursive_mutex ops_;
    std::vector<std::unique_ptr<Member>> members_;
    std::vector<Member*> active_;  // the members of the current run
    std::atomic<bool> running_{false};
    std::atomic<int> mode_{kModeNormal};
    std::atomic<float> factor_{1.0f};
    HANDLE done_ = nullptr, pauseAck_ = nullptr, wake_ = nullptr;
    std::atomic<DWORD> clockThread_{0};  // while the clock runs
    // Halted from a member's callback on the clock's own thread: the clock ends after the
    // callback and sets done_ then. Under ops_.
    bool clockLeft_ = false;
    // Destroyed from a member's callback on the clock: the clock holds the instance until it
    // has left. Set and taken on the clock's thread.
    std::shared_ptr<CPlayInstance> clockHold_;
    // A stop asked on the clock while another thread held ops_ with the playback halted: that
    // thread ends the playback (a seek or a start fails). Cleared by a stop.
    std::atomic<bool> stopAsked_{false};
    std::mutex leavesLock_;
    std::vector<CNetStreamPlay*> leaves_;  // compared only: Member::keep holds them
    std::mutex retiredLock_;
    std::vector<std::unique_ptr<Member>> retired_;  // members that left with clockLeft_ set
    std::mutex timeLock_;
    uint64_t time_ = 0;
};

}  // namespace qdplay
