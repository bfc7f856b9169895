/*
 * Paces a group of streams from one clock. RunSyncClock repeatedly picks the member with the
 * earliest stamp, asks SyncSchedule when that frame is due, waits, and releases it. Pause and end
 * of stream are handled in the same loop, which leaves once the host stops running.
 */
#include "qdplay/sync_clock.h"

namespace qdplay {

float SyncSpeedFactor(int mode, float current) {
    switch (mode) {
    case 1: return 1.0f;
    case 4: return 0.5f;
    case 5: return 0.25f;
    case 6: return 0.125f;
    case 7: return 0.0625f;
    case 16: return 2.0f;
    case 17: return 4.0f;
    case 18: return 8.0f;
    case 19: return 16.0f;
    case 20: return 32.0f;
    default: return current;
    }
}

int ChooseSyncMember(const std::vector<uint64_t>& stamps) {
    int best = -1;
    // The comparison is strict, so equal stamps go to the lowest index; -1 means no member has a
    // frame left.
    for (size_t i = 0; i < stamps.size(); ++i)
        if (stamps[i] != kNoMoreFrames && (best < 0 || stamps[i] < stamps[size_t(best)])) best = int(i);
    return best;
}

uint32_t SyncSchedule::Due(uint64_t t, uint8_t rate, float factor, uint32_t now) const {
    if (!started_) return now;
    // Stamps are in microseconds, the schedule in milliseconds: from 40000 to 80000 is 40 ms, or
    // 80 ms at factor 0.5. A small step backwards wraps to a huge value and is caught below.
    uint32_t d = uint32_t(t / 1000 - lastStamp_ / 1000);
    // A gap, or time going backwards: one frame's step (25 per second when the rate is unknown).
    if (d > 1000) d = 1000 / (rate ? rate : 25);
    // Written this way round so that NaN is replaced too.
    if (!(factor > 0)) factor = 1.0f;
    return lastRelease_ + uint32_t(double(d) / double(factor));
}

void SyncSchedule::Released(uint64_t t, uint32_t due, uint32_t now) {
    // Keeping the due time rather than the actual one stops small delays from adding up: due 1000,
    // released 1020, still counts from 1000. Three seconds late or more, or released early, which
    // wraps, restarts from now.
    lastRelease_ = started_ && now - due < 3000 ? due : now;
    lastStamp_ = t;
    started_ = true;
}

void RunSyncClock(SyncClockHost& host) {
    SyncSchedule schedule;
    bool endPosted = false;
    while (host.Running()) {
        host.WaitAllReady();
        if (host.Mode() == 3) {
            host.AckPause();
            while (host.Mode() == 3 && host.Running()) {
                host.RepaintAll();
                host.Sleep(40);
            }
            host.ResumePaused();
            continue;
        }
        if (!host.Running()) break;
        const std::vector<uint64_t> stamps = host.Stamps();
        const int chosen = ChooseSyncMember(stamps);
        if (chosen < 0) {
            if (!endPosted) host.PostEnd();
            endPosted = true;
            host.ResetFirstReady();
            while (host.Running()) {
                host.AckPause();
                host.Sleep(40);
            }
            break;
        }
        const uint64_t t = stamps[size_t(chosen)];
        uint32_t now = host.Now();
        const uint32_t due = schedule.Due(t, host.RateByte(size_t(chosen)), host.Factor(), now);
        // The signed difference stays right when the millisecond counter wraps.
        if (schedule.started() && int32_t(due - now) > 0) {
            host.WaitWake(due - now);
            now = host.Now();
        }
        schedule.Released(t, due, now);
        host.Release(size_t(chosen), t);
    }
}

}  // namespace qdplay
