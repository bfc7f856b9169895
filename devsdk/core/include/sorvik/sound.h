// Sound output and microphone capture over a small device seam. The DLL gives the platform's
// wave devices (IWaveOut, IWaveIn); tests give fakes. PcmPlayer: a one-second PCM ring filled by
// Write on the producer's thread and played out through two buffers of an eighth of a second by
// its writer thread. WaveInCapture: four device buffers emptied by its capture thread into a
// three-second CaptureRing, which callers Dump. Callbacks of the seams may come on any thread.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "sorvik/audio_buffers.h"

namespace sorvik {

struct PcmFormat {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint32_t avgBytes = 16000;
    uint16_t align = 2;
    uint16_t bits = 16;
};
// Tag 1 with the derived average byte rate and block alignment.
PcmFormat MakePcmFormat(int channels, int rate, int bits);

class IWaveOut {
public:
    virtual ~IWaveOut() = default;
    // Opens the default device; done(index) follows every Submit when the device has played
    // (or, after Reset, returned) that buffer.
    virtual bool Open(const PcmFormat& format, std::function<void(int index)> done) = 0;
    virtual bool Prepare(int index, uint8_t* data, uint32_t size) = 0;
    virtual bool Submit(int index, uint32_t length) = 0;
    virtual void Reset() = 0;  // every queued buffer returns
    virtual void Close() = 0;  // unprepares too
    virtual void SetVolume(uint16_t left, uint16_t right) = 0;
};

class IWaveIn {
public:
    virtual ~IWaveIn() = default;
    // Opens the default device; signal() follows every buffer the device fills.
    virtual bool Open(const PcmFormat& format, std::function<void()> signal) = 0;
    virtual bool Prepare(int index, uint8_t* data, uint32_t size) = 0;
    virtual bool Add(int index) = 0;
    // The bytes recorded in a buffer the device returned; 0 while it is at the device.
    virtual uint32_t Recorded(int index) = 0;
    virtual void ClearRecorded(int index) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Reset() = 0;
    virtual void Close() = 0;
};

class PcmPlayer {
public:
    static constexpr int kBuffers = 2;
    // Null when the device cannot be opened or the buffers cannot be allocated. The device is
    // owned by the player.
    static std::unique_ptr<PcmPlayer> Create(std::unique_ptr<IWaveOut> device, int channels, int rate, int bits);
    ~PcmPlayer();
    PcmPlayer(const PcmPlayer&) = delete;
    PcmPlayer& operator=(const PcmPlayer&) = delete;

    // True when all n bytes were queued; false (nothing queued) when the ring lacks room. The
    // write that brings the ring to two blocks starts the output.
    bool Write(const void* pcm, uint32_t n);
    // 0 to 100 (more counts as 100); both channels get volume x 655.
    void SetVolume(uint32_t volume);

    uint32_t blockSize() const { return block_; }
    uint32_t ringSize() const { return ring_.capacity(); }
    uint32_t stored() const;
    bool started() const;

    // The fill of one output buffer: up to block bytes, whole sample frames of `align` bytes.
    static uint32_t Fill(ByteRing& ring, uint8_t* out, uint32_t block, uint32_t align);

private:
    PcmPlayer(std::unique_ptr<IWaveOut> device, const PcmFormat& format);
    void FillAndSubmit(int index);  // under lock_
    void Writer();
    void Done(int index);

    std::unique_ptr<IWaveOut> device_;
    PcmFormat format_;
    uint32_t block_;
    ByteRing ring_;
    std::unique_ptr<uint8_t[]> buffers_[kBuffers];
    bool busy_[kBuffers] = {};
    bool started_ = false;
    bool stop_ = false;
    bool open_ = false;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::thread writer_;
};

class WaveInCapture {
public:
    static constexpr int kBuffers = 4;
    // Opens and starts the capture; null when the device, a buffer or the ring cannot be set up.
    static std::unique_ptr<WaveInCapture> Open(std::unique_ptr<IWaveIn> device, int channels, int rate, int bits);
    ~WaveInCapture();
    WaveInCapture(const WaveInCapture&) = delete;
    WaveInCapture& operator=(const WaveInCapture&) = delete;

    void Start();
    void Stop();
    // Returns the device's buffers (capture stops) and empties the ring.
    void Reset();
    int Dump(void* out, int size, int* outLength) { return ring_.Dump(out, size, outLength); }

    uint32_t bufferSize() const { return bufferSize_; }
    uint32_t ringSize() const { return ring_.ok() ? ringSize_ : 0; }

private:
    WaveInCapture(std::unique_ptr<IWaveIn> device, const PcmFormat& format);
    void Capture();

    std::unique_ptr<IWaveIn> device_;
    PcmFormat format_;
    uint32_t ringSize_;
    uint32_t bufferSize_;
    CaptureRing ring_;
    std::unique_ptr<uint8_t[]> buffers_[kBuffers];
    bool open_ = false;
    bool stop_ = false;
    bool signalled_ = false;
    std::mutex lock_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace sorvik
