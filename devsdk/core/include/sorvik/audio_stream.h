// AudioStream: the live audio of a device (the object behind a caller's audio handle). It opens
// its own stream connection asking for the audio stream, and its decode thread takes the audio
// frames of the chosen audio channel from the fifo, pushes them into the library-wide current
// recording (through its guard) and decodes them into 8000 Hz mono PCM for a PcmPlayer.
// Threads: callers' threads (the exports), the connection's receive thread, the decode thread.
// The player lock orders PlayRealAudio, StopRealAudio and every PCM write; the stream owns the
// connection, the fifo and the player.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sorvik/sound.h"
#include "sorvik/stream_buffers.h"
#include "sorvik/stream_socket.h"

namespace sorvik {

class AudioStream {
public:
    struct Deps {
        std::function<std::unique_ptr<IWaveOut>()> makeOut;  // null: no player can be made
        StreamTimings timings;
        int idlePauseMs = 10;
    };
    static constexpr uint32_t kAudioControl = 28;
    static constexpr uint32_t kPcmBufferSize = 2048;

    explicit AudioStream(Deps deps);
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    void SetLink(uint32_t idCode, uint32_t linkWord);
    // 1 connected and decoding, 0 not.
    int OpenAudioStream(const std::string& address, uint16_t port);
    // 1 when a player exists and the device was asked for the channel (0 keeps the previous one).
    int PlayRealAudio(uint8_t audioChannel);
    // Destroys the player; the device stops sending unless the frames go into a recording.
    void StopRealAudio();
    void SetVolume(uint32_t volume);
    void CloseAudioStream();
    // STREAM_CONTROL 28 with the channel (0 stops); 1 when it went out whole.
    int AudioControl(uint8_t channel);

    // One frame as the decode thread handles it (a seam for tests). The frame is changed in place.
    void HandleFrame(uint8_t* frame, uint32_t length);
    // The audio channel whose frames are taken, as PlayRealAudio sets it (a seam for tests).
    void ChooseChannel(uint8_t audioChannel) { audioChannel_ = audioChannel; }
    StreamFifo& fifo() { return fifo_; }
    uint8_t audioChannel() const { return audioChannel_; }
    bool playing() const;
    bool recording() const { return recording_; }
    uint32_t queuedPcm() const;

private:
    void DecodeTask();

    Deps deps_;
    std::unique_ptr<StreamSocket> socket_;
    StreamFifo fifo_;
    std::unique_ptr<PcmPlayer> player_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> recording_{false};
    mutable std::mutex playerLock_;
    std::mutex recordLock_;
    std::atomic<uint8_t> audioChannel_{0};
    std::atomic<uint32_t> idCode_{0};
    std::atomic<uint32_t> linkWord_{0};
    std::unique_ptr<uint8_t[]> decoderState_;
};

}  // namespace sorvik
