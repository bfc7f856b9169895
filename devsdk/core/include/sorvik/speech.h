// DvrSpeech: two-way talk with a device. Start connects to the device's talk port, sends the
// request, and runs three threads: receive (the device's voice frames, decoded into an
// AudioFifo), playback (fifo to a PcmPlayer) and capture (WaveInCapture PCM, encoded, sent as
// 200-byte talk frames). Start and Stop run on the caller's thread; Stop shuts the connection
// first (a send to a hung device returns), then ends every thread it started before releasing
// what that thread used. The devices come from the seam.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "sorvik/audio_buffers.h"
#include "sorvik/sound.h"
#include "sorvik/tcp_socket.h"

namespace sorvik {

struct SpeechIo {
    std::function<std::unique_ptr<IWaveOut>()> makeOut;
    std::function<std::unique_ptr<IWaveIn>()> makeIn;
    std::function<uint32_t()> tickMs;    // the system's millisecond tick count
    std::function<uint32_t()> unixTime;  // seconds since 1970
    int connectWaitMs = 3000;
    int sendWaitMs = 3000;
    int pauseMs = 10;
};

class DvrSpeech {
public:
    explicit DvrSpeech(SpeechIo io, uint32_t fifoCapacity = kAudioFifoCapacity);
    ~DvrSpeech();
    DvrSpeech(const DvrSpeech&) = delete;
    DvrSpeech& operator=(const DvrSpeech&) = delete;

    // False when the fifo could not be allocated (Start then fails).
    bool ok() const { return fifo_.ok(); }
    // 0 started; 1 not, also when the request did not go out (nothing left running).
    // Format: 1 channel, 8000 Hz, 16 bits, voice frames.
    int Start(const char* address, uint16_t port, const void* request, uint32_t requestLength);
    void Stop();

    uint32_t queuedPcm() const { return fifo_.stored(); }
    bool running() const { return playback_.joinable(); }
    // The device closed the talk connection, or a voice frame could not be sent: nothing more is
    // sent; Stop still has to end it.
    bool ended() const { return ended_; }

private:
    bool Connect(const char* address, uint16_t port);
    void Receive();
    void Playback();
    void Capture();

    SpeechIo io_;
    AudioFifo fifo_;
    std::unique_ptr<TcpSocket> socket_;
    std::unique_ptr<PcmPlayer> player_;
    std::unique_ptr<WaveInCapture> capture_;
    std::thread receive_, playback_, capture_thread_;
    std::atomic<bool> stopReceive_{false}, stopPlayback_{false}, stopCapture_{false};
    std::atomic<bool> ended_{false};
};

// The devices every device object's talk uses: the DLL sets the platform's once at load.
void SetSpeechDevices(const SpeechIo& io);
SpeechIo SpeechDevices();

}  // namespace sorvik
