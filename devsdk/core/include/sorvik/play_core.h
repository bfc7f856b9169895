// What the local and the remote file players share: the play thread's clock, timer and wake
// event (PlaySystem), the per-channel pacing of frames against the clock (FramePacer), the
// speed steps of the fast codes, and the renderer of one play window (IPlayView).
// Threads: a player's play thread uses its PlaySystem and pacer; callers' threads only Wake
// it and mark channels for resync.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sorvik/device_stream.h"
#include "sorvik/sound.h"

namespace sorvik {

constexpr int kPlayChannels = 16;

// Clock, periodic timer and auto-reset wake event of one play thread.
class PlaySystem {
public:
    PlaySystem() = default;
    virtual ~PlaySystem() = default;
    PlaySystem(const PlaySystem&) = delete;
    PlaySystem& operator=(const PlaySystem&) = delete;

    virtual uint32_t NowMs();  // wraps at 2^32
    virtual void SleepMs(int ms);
    // The periodic timer: started with the play thread, stopped at close. The default ticks every 2 ms.
    virtual void StartTimer() {}
    virtual void StopTimer() {}
    // Waits for the next tick of the timer, at most maxMs.
    virtual void WaitTimer(int maxMs);
    // Waits up to ms for the wake event; true when it was signalled (the signal is used up).
    virtual bool WaitWake(int ms);
    virtual void Wake();

private:
    std::mutex lock_;
    std::condition_variable cond_;
    bool signalled_ = false;
};

// The next speed of codes that step the speed: 1 or 32 -> 2, 2 -> 4, 4 -> 8, 8 -> 16, 16 -> 32,
// anything else 1.
int NextSpeedStep(int speed);

// Per-channel pacing: a frame is shown right after it is read, then the play thread waits
// until the channel's wall time has caught up with the frame's scaled media time.
class FramePacer {
public:
    static constexpr uint32_t kMaxJumpMs = 3000;
    // wholeDivision: (stamp difference) / speed in whole numbers (remote) rather than in
    // floating point (local); waitMs: the longest single wait for the timer.
    FramePacer(bool wholeDivision, int waitMs) : whole_(wholeDivision), waitMs_(waitMs) {}

    void Resync(uint32_t channel) {
        if (channel < kPlayChannels) ch_[channel].resync = true;
    }
    void ResyncAll() {
        for (auto& c : ch_) c.resync = true;
    }
    bool resyncPending(uint32_t channel) const { return channel < kPlayChannels && ch_[channel].resync; }
    // Waits for frame `stamp` (ms) of the channel; returns early when stop becomes set.
    void Pace(uint32_t channel, uint32_t stamp, double speed, PlaySystem& system, const std::atomic<bool>& stop);

private:
    struct Channel {
        std::atomic<bool> resync{true};
        uint32_t start = 0;
        uint32_t previous = 0;
        uint64_t media = 0;
        uint64_t wall = 0;
    };
    const bool whole_;
    const int waitMs_;
    Channel ch_[kPlayChannels];
};

// The renderer of one play window (channel slot). Called by the play thread, except Init and
// Close (the player's open and close) and Capture, GetPictureSize, SetDisplayRegion and
// SetImageInfo (callers' threads).
class IPlayView {
public:
    virtual ~IPlayView() = default;
    virtual bool Init(int width, int height, void* window) = 0;
    virtual void Close() = 0;
    virtual void SetChannelName(const std::wstring& name) = 0;
    // Decodes a frame and shows it when `show` (local playback: the view decodes).
    virtual void DecodeAndShow(const uint8_t* data, uint32_t length, int width, int height, uint32_t ltime,
                               bool show) = 0;
    // Shows a picture decoded by the player (remote playback).
    virtual void Render(const DecodedPicture& picture, uint32_t ltime) = 0;
    // Shows the picture again: the given one, or the view's own last one when null.
    virtual void Redraw(const DecodedPicture* picture) = 0;
    virtual int Capture(const char* path) = 0;
    virtual int GetPictureSize(uint32_t* width, uint32_t* height) = 0;
    virtual int SetDisplayRegion(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
    virtual void SetImageInfo(const int values[5]) = 0;
};

// What a player is built with. Every factory may be null (nothing of that kind is made).
struct PlayDeps {
    std::function<std::unique_ptr<IPlayView>(int slot)> makeView;
    std::function<std::unique_ptr<IStreamDecoder>(int width, int height)> makeDecoder;  // remote only
    std::function<std::unique_ptr<IWaveOut>()> makeOut;
    std::function<std::unique_ptr<PlaySystem>()> makeSystem;  // null: the portable one
    std::function<void(bool on, int speed)> speedLabel;       // the library-wide label
    bool thread = true;  // false: no play thread; tests drive Cycle() themselves
};

// Samples of one voice frame; the PCM is written to the output, retried every ms until it is
// accepted, the output is gone or stop is set. Shared by both players.
void WriteVoice(std::mutex& audioLock, std::unique_ptr<PcmPlayer>& out, const int16_t* pcm, uint32_t samples,
                PlaySystem& system, const std::atomic<bool>& stop);

}  // namespace sorvik
