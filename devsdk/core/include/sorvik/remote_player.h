// RemoteFilePlayer: plays a recording that stays on the device (RemotePSFile), one H.264
// decoder and one renderer per channel, the sound of the device's audio packets, paced like
// local playback. The device object owns it; the player owns the remote file, whose replies
// the device object's receive thread hands in.
// Threads: callers' threads (the exports, through the device object), the play thread, the
// receive thread (replies, into the remote file only). The play lock orders requests, seeks
// and channel choice; the audio lock the sound output against its removal.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "sorvik/play_core.h"
#include "sorvik/remote_ps_file.h"
#include "sorvik/yv12.h"

namespace sorvik {

class RemoteFilePlayer : public FilePlayerBase {
public:
    RemoteFilePlayer(RemoteLink* link, PlayDeps deps);
    virtual ~RemoteFilePlayer();
    RemoteFilePlayer(const RemoteFilePlayer&) = delete;
    RemoteFilePlayer& operator=(const RemoteFilePlayer&) = delete;

    // Opens the channels of *channelMask on the windows and starts the play thread; false
    // without a header.
    bool Open(void* const* windows, const uint32_t* channelMask, uint32_t windowCount);
    void ClosePlayer();

    void Control(int code);  // codes 1 to 8; others only turn the speed label off
    void Seek(uint32_t seconds);  // seconds from the start of the recording
    void SetChannel(uint32_t mask);
    void StartAudio(uint32_t channel);
    void StopAudio();
    void SetImageInfo(uint32_t channel, const int values[5]);

    void Cycle();

    RemotePSFile& file() { return file_; }
    int speed() const { return speed_; }
    void Stop() { stop_ = true; }  // ends every wait (the device object's destruction)

private:
    void StopPlay();  // the thread ended, decoders and renderers closed; the file kept
    void SetSpeed(int speed);
    void NormalPlay();
    void RedrawShown();
    void RedrawPictures() override { RedrawShown(); }
    // 1 ms steps until the flag is set; false on stop, once the link is down or after the
    // link's reply wait.
    bool WaitFor(bool (RemotePSFile::*flag)() const);
    void Loop();
    void InitDecoder(int channel, int width, int height);

    RemotePSFile file_;
    std::unique_ptr<IStreamDecoder> decoders_[kPlayChannels];
    // The last good picture of each channel, copied: the decoder's is gone with its next call.
    PictureCopy pictures_[kPlayChannels];
    bool havePicture_[kPlayChannels] = {};
    int slotChannel_[kPlayChannels];
    int width_[kPlayChannels] = {};
    int height_[kPlayChannels] = {};
    std::atomic<bool> keySeen_[kPlayChannels];
    std::mutex playLock_;
    std::atomic<int> speed_{1};
    FramePacer pacer_{true, 1000};
    uint32_t previousChannel_ = 0;
    std::unique_ptr<uint8_t[]> frame_;  // the play thread's copy of the packet (from the first open)
};

}  // namespace sorvik
