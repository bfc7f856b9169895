// Playback by time in the stand-in: one clock per playback over the device's
// recordings (start time, pause, resume, single frame, seek, gaps skipped,
// the end), the control codes of each device type, and which channel goes to
// which window. Pure state with its own lock; time comes in as milliseconds
// of the caller's clock (SimClock, or a test's numbers). Windows are opaque
// words. Any thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dremsim/recordings.h"

namespace dremsim {

// The stand-in's clock: real (steady time, the system's wall clock) or
// manual (tests set and advance it; nothing moves otherwise).
class SimClock {
public:
    int64_t NowMs() const;
    // Seconds since 1970 UTC.
    int64_t WallSeconds() const;
    // Civil day number of the local date (for "last_days" recordings).
    int64_t Today() const;
    // Manual from now on, at the present wall time (or wallSeconds when nonzero).
    void SetManual(int64_t wallSeconds = 0);
    void Advance(int64_t ms);
    void SetReal();
    bool Manual() const { return manual_; }

private:
    mutable std::mutex mu_;
    std::atomic<bool> manual_{false};
    int64_t manualMs_ = 0;      // steady milliseconds while manual
    int64_t manualWallMs_ = 0;  // wall milliseconds while manual
};

enum class PlayState {
    Waiting,  // types 0, 1 and 3 before their start code: nothing shown
    Playing,
    Paused,
    Stepping,  // single frame: held, one frame per step
    Ended,     // past the last recording of the span
};
const char* PlayStateName(PlayState s);

struct PlaybackStart {
    int devType = 0;
    int32_t loginId = 0;
    uint32_t channelMask = 0;  // bit N = channel N (types 0 and 3: one bit)
    int64_t start = 0;         // device time, civil seconds
    int64_t stop = 0;
    std::string fileName;            // type 1: the file to play
    std::vector<uintptr_t> windows;  // the caller's window list (16 entries for types 1 and 2)
    uintptr_t notify = 0;
};

struct PlaybackView {
    int32_t handle = 0;
    int32_t playerIndex = 0;  // type 0
    int devType = 0;
    int32_t loginId = 0;
    PlayState state = PlayState::Waiting;
    int64_t positionMs = 0;  // device time, civil milliseconds
    uint32_t channelMask = 0;
    std::vector<uintptr_t> windows;
    uintptr_t notify = 0;
    bool ended = false;
    // The window of each channel shown: (channel, window).
    std::vector<std::pair<int, uintptr_t>> Targets() const;
};

// The OSD time record of DVR_GetPlayBackOsdTime: types 2 and 3 an 8-byte
// PackedDateTime (month 1-12, full year), types 0 and 1 six LONGs. Returns
// the bytes written.
size_t WriteOsdTime(int devType, int64_t wireSeconds, uint8_t* out);

class PlaybackTable {
public:
    explicit PlaybackTable(int frameRate = 25) : frameRate_(frameRate > 0 ? frameRate : 25) {}
    void SetFrameRate(int frameRate);

    // files: the device's recordings that overlap the span (FilesOf). A
    // handle (from 3000), or 0 and why when nothing of the span is recorded.
    int32_t Start(const PlaybackStart& req, const std::vector<RecordFile>& files, int64_t nowMs, std::string* why);
    // Type 1: the channels shown. False for an unknown handle.
    bool SetChannels(int32_t handle, uint32_t mask);
    // The control codes of the handle's type (seek aside). 1 when done, 0 and
    // why for an unknown handle or code.
    int Control(int32_t handle, int32_t code, int64_t nowMs, std::string* why);
    // Type 2's code 10: to a device time; a time in a gap goes to the next recording.
    bool Seek(int32_t handle, int64_t deviceSeconds, int64_t nowMs, std::string* why);
    bool Refresh(int32_t handle) const;
    bool Stop(int32_t handle);
    std::optional<PlaybackView> View(int32_t handle, int64_t nowMs);
    std::vector<int32_t> Handles(int32_t loginId = 0) const;
    // The frame of a clip of clipFrames frames shown at a position.
    int64_t FrameAt(int64_t positionMs, int64_t clipFrames) const;

private:
    struct Span {
        int64_t fromMs, toMs;  // toMs exclusive
    };
    struct Entry {
        PlaybackView view;
        std::vector<Span> spans;  // merged recordings, clipped to the request
        size_t at = 0;            // span of the position
        int64_t lastMs = 0;
    };
    void Update(Entry& e, int64_t nowMs) const;
    void Move(Entry& e, int64_t ms) const;
    void Place(Entry& e, int64_t positionMs) const;

    mutable std::mutex mu_;
    std::map<int32_t, Entry> entries_;
    int32_t next_ = 3000;
    int32_t nextIndex_ = 6000;
    int frameRate_;
};

}  // namespace dremsim
