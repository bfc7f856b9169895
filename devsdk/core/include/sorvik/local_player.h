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

class LocalFilePlayer : public FilePlayerBase {
public:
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
    void Seek(uint32_t time);
    bool IsAtEnd();
    uint32_t CurrentTime();
    // TimeBegin and TimeEnd of the header; false while no file is open.
    bool Duration(uint32_t* begin, uint32_t* end);

    // One cycle of the play thread (tests without a thread call it).
    void Cycle();

    // State, for tests.
    double speed() const { return speed_; }
    bool hasAudio() const;
    uint32_t audioBytes() const;  // PCM queued in the sound output
    CPSFile& reader() { return reader_; }

private:
    void SetSpeed(double speed);
    void PlayForward();  // pause, stepping and backward off, state forward, wake-up
    void RedrawAll();
    void RedrawPictures() override { RedrawAll(); }
    void Loop();
    void HandleAudio();

    std::atomic<bool> seekPending_{false};
    std::atomic<bool> enabled_[kPlayChannels];
    std::atomic<int> backInterval_{40};
    std::atomic<double> speed_{1.0};
    int width_[kPlayChannels] = {};
    int height_[kPlayChannels] = {};
    CPSFile reader_;
    std::mutex playLock_;
    FramePacer pacer_{false, 5000};
    std::atomic<bool> fresh_{false};  // the open's first packet is still to be shown
};

}  // namespace sorvik
