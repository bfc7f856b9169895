// The clock of a synchronised playback: each round it waits until every member has a picture
// (or has ended), releases the member whose picture has the smallest time stamp at the moment
// the stamps and the speed factor give, and reports the end once every member has ended.
// Portable behind SyncClockHost (the members' events, the time, drawing); runs on one worker.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qdplay {

constexpr uint64_t kNoMoreFrames = ~uint64_t(0);  // a member's stamp once its input has ended

// The speed factor of a play mode (1, 4 to 7, 16 to 20); other modes keep the current one.
float SyncSpeedFactor(int mode, float current);

// The member to release: the smallest stamp, the earlier member on equal stamps; -1 when every
// member has ended.
int ChooseSyncMember(const std::vector<uint64_t>& stamps);

class SyncClockHost {
public:
    virtual ~SyncClockHost() = default;
    virtual void WaitAllReady() = 0;  // until every member's frame-ready event is set
    virtual bool Running() = 0;
    virtual int Mode() = 0;
    virtual float Factor() = 0;
    virtual void AckPause() = 0;  // sets the pause-acknowledged event
    virtual void RepaintAll() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    virtual void ResumePaused() = 0;  // members that paused: frame-ready reset, go set
    virtual std::vector<uint64_t> Stamps() = 0;
    virtual uint8_t RateByte(size_t member) = 0;
    virtual uint32_t Now() = 0;                               // milliseconds
    virtual void WaitWake(uint32_t ms) = 0;                   // ends early when the mode changes
    virtual void Release(size_t member, uint64_t stamp) = 0;  // draw it, let it decode the next
    virtual void PostEnd() = 0;                               // the end-of-stream message
    virtual void ResetFirstReady() = 0;
};

// Runs until the host stops running.
void RunSyncClock(SyncClockHost& host);

// The release schedule: when the picture with stamp t is due after the previous release.
class SyncSchedule {
public:
    // The moment to release a picture with stamp t (rate: its frame-rate byte).
    uint32_t Due(uint64_t t, uint8_t rate, float factor, uint32_t now) const;
    // After waiting for due: the release moment kept, or now when more than 3 s late or early.
    void Released(uint64_t t, uint32_t due, uint32_t now);
    bool started() const { return started_; }

private:
    bool started_ = false;
    uint64_t lastStamp_ = 0;
    uint32_t lastRelease_ = 0;
};

}  // namespace qdplay
