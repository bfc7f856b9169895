// The sound output every stream, file and talk instance owns: 16-bit PCM audio frames queued to
// the wave output device through 100 wave buffers of one unit each. The owner serialises every
// call (its sound lock or talk lock); the output waits for nothing.
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include <memory>

#include "qdplay/frame_input.h"
#include "qdplay/sound_core.h"

namespace qdplay {

class SoundOutput : public ISoundOutput {
public:
    explicit SoundOutput(uint32_t unit = 640);
    ~SoundOutput() override;
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // True when the device is open (or already was).
    bool Open();
    // Releases everything and returns to the default format; may be called when closed.
    void Close();
    // True when the frame was queued; a frame in another format reopens the device first.
    bool Write(const NetFrameHeader& header, const uint8_t* payload);
    // Hands every filled buffer to the device.
    void Flush();
    // Sets the volume of the open device, or of device 0 while closed; an opened device gets
    // the last volume set.
    MMRESULT SetVolume(DWORD volume);
    void Play(const Frame& frame) override { Write(frame.header, frame.payload.get()); }

    bool isOpen() const { return device_ != nullptr; }
    const AudioFormat& format() const { return format_; }

private:
    void CollectReturned();

    AudioFormat format_;
    SoundRing ring_;
    WAVEHDR headers_[SoundRing::kBuffers] = {};
    HWAVEOUT device_ = nullptr;
    DWORD volume_ = 0;
    bool volumeSet_ = false;
    std::unique_ptr<uint8_t[]> voiceState_;
    void* amrState_ = nullptr;
};

}  // namespace qdplay
