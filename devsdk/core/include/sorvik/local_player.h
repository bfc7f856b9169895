// LocalFilePlayer: plays a PS recording file from disk in up to 16 windows, one renderer per
// channel slot, with the sound of one chosen channel. One play thread reads the file and paces
// the frames; callers steer it by control codes (normal play, speeds, backward, steps, pause,
// back to start), seeks, channel choice and sound.
// Threads: callers' threads (the exports; one at a time per player), the play thread. The
// play lock orders the reader's moves against seeks; the audio lock the sound output against
// its removal; flags and masks are plain values the play thread reads on its next cycle.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "sorvik/play_core.h"
#include "sorvik/ps_file.h"

namespace sorvik {

class LocalFilePlayer {
public:
    enum State : int { kBackward = 1, kForward = 2, kToStart = 3 };

    LocalFilePlayer(vistrel::IFileSystem& fs, PlayDeps deps);
    virtual ~LocalFilePlayer();
    LocalFilePlayer(const LocalFilePlayer&) = delete;
    LocalFilePlayer& operator=(const LocalFilePlayer&) = delete;

    // True when the file was opened (also when its channel mask is 0: the player is then closed
    // again). *channelMask: the file's channel mask. False when it cannot be read: nothing runs.
    bool Open(const char* path, void* const* windows, uint32_t windowCount, uint32_t* channelMask);
    // Ends the play thread, closes the renderers, the file and the sound output.
    void Close();

    // True for codes 1 to 3, 5 to 8 and 11 to 18; false (speed label off) for others.
    bool Control(int code);
    void SetChannel(uint32_t mask);
    void StartAudio(uint32_t channel);
    void StopAudio();
    void SetVolume(uint32_t volume);
    void Seek(uint32_t time);
    bool IsAtEnd();
    uint32_t CurrentTime();
    // TimeBegin and TimeEnd of the header; false while no file is open.
    bool Duration(uint32_t* begin, uint32_t* end);

    IPlayView* view(uint32_t slot) { return slot < kPlayChannels ? views_[slot].get() : nullptr; }

    // One cycle of the play thread (tests without a thread call it).
    void Cycle();

    // State, for tests.
    int state() const { return state_; }
    double speed() const { return speed_; }
    bool paused() const { return pause_; }
    bool stepping() const { return stepping_; }
    bool backward() const { return backward_; }
    bool keyFrameMode() const { return keyMode_; }
    uint16_t shownMask() const { return mask_; }
    int lastCode() const { return lastCode_; }
    int audioChannel() const { return audioChannel_; }
    bool hasAudio() const;
    uint32_t audioBytes() const;  // PCM queued in the sound output
    bool running() const { return thread_.joinable(); }
    PlaySystem& system() { return *system_; }
    CPSFile& reader() { return reader_; }

private:
    void Label(bool on, int speed);
    void SetSpeed(double speed);
    void PlayForward();  // pause, stepping and backward off, state forward, wake-up
    void RedrawAll();
    bool Shown(uint32_t channel) const { return channel < kPlayChannels && (mask_ >> channel) & 1; }
    void Loop();
    void HandleAudio();

    PlayDeps deps_;
    std::unique_ptr<IPlayView> views_[kPlayChannels];
    std::unique_ptr<PlaySystem> system_;
    mutable std::mutex audioLock_;
    std::unique_ptr<PcmPlayer> audio_;
    std::atomic<bool> stop_{false}, stepping_{false}, pause_{false}, seekPending_{false}, backward_{false};
    std::atomic<bool> keyMode_{false};
    std::atomic<bool> enabled_[kPlayChannels];
    std::atomic<int> state_{kForward};
    std::atomic<int> audioChannel_{-1};
    std::atomic<int> backInterval_{40};
    std::atomic<int> lastCode_{-1};
    std::atomic<double> speed_{1.0};
    std::atomic<uint16_t> mask_{0xFFFF};
    int width_[kPlayChannels] = {};
    int height_[kPlayChannels] = {};
    CPSFile reader_;
    std::mutex playLock_;
    FramePacer pacer_{false, 5000};
    std::thread thread_;
    bool endIdle_ = false;  // play thread: the end was met since the last read
    std::atomic<bool> fresh_{false};  // the open's first packet is still to be shown
    std::unique_ptr<uint8_t[]> voiceState_;
};

}  // namespace sorvik
