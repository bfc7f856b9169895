// What the local and the remote file players share: the play thread's clock, timer and wake
// event (PlaySystem), the per-channel pacing of frames against the clock (FramePacer), the
// speed steps of the fast codes, the renderer of one play window (IPlayView), and the play
// state, thread, views and sound output both keep (FilePlayerBase).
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
#include <thread>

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
    // region: the address of the caller's rectangle, passed on whole.
    virtual int SetDisplayRegion(uint32_t a, uintptr_t region, uint32_t c, uint32_t enable) = 0;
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

// Channels set in the low 16 bits of a slot mask.
int Popcount16(uint32_t v);
// The name of a channel in a recording's header, from code page 936.
std::wstring ChannelName(const uint8_t* header, uint32_t channel);

// The part of a file player that the local and the remote one share: views, clock, sound
// output, play flags and the play thread's start and end. The flags are set by callers'
// threads and read by the play thread on its next cycle.
class FilePlayerBase {
public:
    enum State : int { kNoCode = -1, kBackward = 1, kForward = 2, kToStart = 3 };

    FilePlayerBase(const FilePlayerBase&) = delete;
    FilePlayerBase& operator=(const FilePlayerBase&) = delete;

    void SetVolume(uint32_t volume);
    IPlayView* view(uint32_t slot) { return slot < kPlayChannels ? views_[slot].get() : nullptr; }

    // State, for tests.
    int state() const { return state_; }
    bool paused() const { return pause_; }
    bool stepping() const { return stepping_; }
    bool backward() const { return backward_; }
    bool keyFrameMode() const { return keyMode_; }
    uint16_t shownMask() const { return mask_; }
    int lastCode() const { return lastCode_; }
    int audioChannel() const { return audioChannel_; }
    bool running() const { return thread_.joinable(); }
    PlaySystem& system() { return *system_; }

protected:
    FilePlayerBase(PlayDeps deps, int initialState);
    virtual ~FilePlayerBase() = default;

    // Shows the last pictures again (at the end and while paused or stepping).
    virtual void RedrawPictures() = 0;

    void Label(bool on, int speed);
    bool Shown(uint32_t channel) const { return channel < kPlayChannels && (mask_ >> channel) & 1; }
    // Starts the timer and the thread on loop, unless the player runs without a thread.
    template <class Player>
    void StartThread(void (Player::*loop)(), Player* player) {
        if (!deps_.thread) return;
        system_->StartTimer();
        thread_ = std::thread(loop, player);
    }
    // Sets stop, wakes the thread and waits for its end; the timer stops with it.
    void EndThread();
    // Creates the sound output when there is none.
    void OpenAudioOutput();
    // Backward play from the next cycle: pause and stepping off.
    void PlayBackward();
    // One step backward or forward: stepping on, a waiting step woken.
    void StepBackward();
    void StepForward();
    // The end of the recording: a redraw every 40 ms, and 5 ms more the first time.
    void IdleAtEnd();
    // While paused or stepping: redraws until woken or stopped.
    void HoldWhilePaused();

    PlayDeps deps_;
    std::unique_ptr<IPlayView> views_[kPlayChannels];
    std::unique_ptr<PlaySystem> system_;
    mutable std::mutex audioLock_;
    std::unique_ptr<PcmPlayer> audio_;
    std::atomic<bool> stop_{false}, stepping_{false}, pause_{false}, backward_{false}, keyMode_{false};
    std::atomic<int> state_;
    std::atomic<int> audioChannel_{-1};
    std::atomic<uint16_t> mask_{0xFFFF};
    std::atomic<int> lastCode_{-1};
    std::thread thread_;
    bool endIdle_ = false;  // play thread: the end was met since the last read
    std::unique_ptr<uint8_t[]> voiceState_;
};

}  // namespace sorvik
