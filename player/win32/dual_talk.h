// Two-way talk (instance type 3): the microphone captured through the wave input device,
// encoded into talk frames that a callback of the caller sends to the device, and the talk
// audio the caller receives played through the instance's sound output.
// Threads: control calls and InputNetFrame on the caller's threads; the capture on its own
// thread, woken by the device's event (no wave call runs inside a device callback); received
// audio is played by a worker on the thread pool. The talk lock guards the queue, the sound
// output and the capture's existence.
#pragma once
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "callback_slot.h"
#include "play_instance.h"
#include "sound_output.h"

namespace qdplay {

class CDualTalk : public CPlayInstance {
public:
    CDualTalk();
    ~CDualTalk() override;

    int StartDualTalk(AudioTalkConfig_t* config) override;
    int StopDualTalk() override;
    int RegisterSetDualCallback(QDDualFun fn, unsigned int user) override;
    int InputNetFrame(const uint8_t* frame, int length) override;
    // Callback replacements waiting for the call in progress.
    int CallbackReplacementsWaiting();

private:
    class Capture;
    using Callback = CallbackSlot<QDDualFun, unsigned int>;
    // What the playback worker uses: kept alive by the worker until it has returned.
    struct Playback {
        std::mutex lock;  // the talk lock
        std::condition_variable idleChanged;
        std::deque<FramePtr> queue;
        bool workerIdle = true;
        SoundOutput sound{640};
        bool soundOpen = false;
        bool capturing = false;  // a capture exists
        std::unique_ptr<uint8_t[]> voiceState;
    };
    static DWORD WINAPI Worker(void* param);
    void WaitWorkerIdle();

    std::shared_ptr<Playback> playback_;
    std::unique_ptr<Capture> capture_;    // guarded by playback_->lock
    std::shared_ptr<Callback> callback_;  // the capture's, shared with its thread; guarded by playback_->lock
};

}  // namespace qdplay
