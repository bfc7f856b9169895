// DeviceStream: one live channel of a logged-in device (the object behind a caller's stream
// handle). It opens the channel's stream connection, asks the device to start and stop the
// channel, decodes and shows the video through a decoder and a renderer given to it, records
// into a PS file, and reconnects a silent stream. Frames pass through a StreamFifo (normal
// mode) or a CVideoDataList (fluency-first mode) to the stream's render thread.
// Threads: callers' threads (the exports), the connection's receive thread, the render thread,
// and the login thread (SetLink after a reconnection). The render lock keeps decoding and
// drawing apart from the renderer's Init and Close; the record lock guards the writer.
// The library-wide current recording (the writer of the live recording started last) is kept
// here too: the live audio threads push into it under its lock, so no writer is destroyed
// while a push into it runs.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sorvik/ps_writer.h"
#include "sorvik/stream_buffers.h"
#include "sorvik/stream_socket.h"

namespace sorvik {

struct DecodedPicture {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int width = 0;
    int height = 0;
    int yStride = 0;
    int uvStride = 0;
};

// The stream's H.264 decoder (created with the stream, sized for 720 x 576).
class IStreamDecoder {
public:
    virtual ~IStreamDecoder() = default;
    // True with a picture (valid until the next call).
    virtual bool Decode(const uint8_t* data, uint32_t length, DecodedPicture* out) = 0;
};

// The stream's renderer of one window. Called under the render lock.
class IStreamRenderer {
public:
    virtual ~IStreamRenderer() = default;
    virtual bool Init(int width, int height, void* window) = 0;
    virtual void Close() = 0;
    virtual void Render(const DecodedPicture& picture, uint32_t ltime) = 0;
    virtual void SetChannelName(const std::wstring& name) = 0;
    virtual void SetRecordMark(bool on) = 0;
};

class StreamClock {
public:
    virtual ~StreamClock() = default;
    virtual uint64_t NowMs();
    virtual void SleepMs(int ms);
    virtual uint32_t UnixTime();  // seconds since 1970, for recording headers
};

// The library-wide current recording.
namespace current_recording {
void Set(std::shared_ptr<PSWriter> writer);
// Empties it when it is this writer (any writer when null).
void Clear(const PSWriter* writer);
// Pushes a packet into the current recording under its lock; false when there is none.
bool Push(const uint8_t* packet, uint32_t length);
bool Is(const PSWriter* writer);
}  // namespace current_recording

class DeviceStream {
public:
    static constexpr uint32_t kSilenceMs = 10000;
    struct Deps {
        IStreamRenderer* renderer = nullptr;      // owned by the caller, outlives the stream
        std::unique_ptr<IStreamDecoder> decoder;  // null: nothing is decoded
        vistrel::IFileSystem* fs = nullptr;       // recordings
        StreamClock* clock = nullptr;             // null: the real clock
        StreamTimings timings;
        uint32_t silenceMs = kSilenceMs;  // no frame for this long while rendering: reconnect
    };
    static constexpr uint32_t kWorkBufferSize = 0x100000;

    explicit DeviceStream(Deps deps);
    virtual ~DeviceStream();
    DeviceStream(const DeviceStream&) = delete;
    DeviceStream& operator=(const DeviceStream&) = delete;

    void SetLink(uint32_t idCode, uint32_t linkWord);
    // The name for the renderer and, as code-page text, for recording headers.
    void SetChannelName(const std::wstring& name, const std::string& codePageName);
    void SetDeviceByte(uint8_t videoStandard) { videoStandard_ = videoStandard; }

    // 1 opened (connected, stream accepted, render thread running), 0 not.
    int OpenRealStream(void* window, const std::string& address, uint16_t port, uint8_t channel, uint8_t audio,
                       uint32_t kind, bool fluency);
    // The start request's result (1 sent), or 0 when already rendering or the renderer failed.
    int PlayRealStream(void* window);
    // Closes the renderer; the device stops sending the channel unless a recording runs.
    void StopRealStream();
    void CloseRealStream();
    // 0 started, 2 not (also for a channel outside 1 to 16, which has no place in the header).
    // A recording already running is closed first; its lost writes are not reported.
    int SaveRealDataStart(const char* path);
    // Stops the recording. False when a packet of it or its last index could not be written
    // (the file stays readable up to its last saved segment); true otherwise, also when
    // nothing was recording.
    bool SaveRealDataStop();
    // Picture size of the last decoded picture (720 x 576 before). 0 when an out pointer is null.
    int GetPictureSize(uint32_t* width, uint32_t* height) const;
    uint8_t channel() const { return channel_; }
    uint8_t audioByte() const { return audio_; }

    // STREAM_CONTROL for this stream: command 29 with 1 << (channel - 1), 0 for channel 0.
    int ChangeStream(uint8_t channel, uint32_t command);

    // Seams for tests: one pass of the render thread (frames put straight into the fifo or the
    // list); the count of reconnection attempts.
    void RenderPass();
    StreamFifo& fifo() { return fifo_; }
    CVideoDataList& list() { return list_; }
    int reconnects() const { return reconnects_; }
    bool rendering() const { return rendering_; }
    bool recording() const;
    void SetModeForTest(uint8_t channel, bool fluency, uint8_t audio = 0) {
        channel_ = channel;
        fluency_ = fluency;
        audio_ = audio;
    }

private:
    bool CreateStreamer(uint32_t ipv4, uint16_t port);
    std::shared_ptr<StreamSocket> Socket();
    void DeleteStreamer();
    void ReConnect();
    void RenderTask();
    void WriteFrame(const uint8_t* frame, uint32_t length);

    Deps deps_;
    StreamClock defaultClock_;
    StreamClock* clock_;
    std::wstring name_;          // under renderLock_
    std::string codePageName_;  // under recordLock_
    std::string address_;
    std::atomic<int> width_{720};
    std::atomic<int> height_{576};
    std::shared_ptr<PSWriter> writer_;
    std::shared_ptr<StreamSocket> socket_;  // replaced on the render thread, read by callers
    std::mutex socketLock_;
    StreamFifo fifo_;
    CVideoDataList list_;
    mutable std::mutex recordLock_;
    std::mutex renderLock_;
    std::mutex linkLock_;
    // Held while a recording starts or stops, or the view stops: each sees what the other left.
    std::mutex useLock_;
    void* window_ = nullptr;
    std::thread renderThread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> keySeen_{false};
    std::atomic<bool> rendering_{false};
    bool fluency_ = false;
    uint8_t channel_ = 0;
    uint8_t audio_ = 0;
    uint16_t port_ = 0;
    uint32_t kind_ = 0;
    uint32_t idCode_ = 0;
    uint32_t linkWord_ = 0;
    uint8_t videoStandard_ = 0;
    // Render thread state.
    std::unique_ptr<uint8_t[]> work_;
    std::unique_ptr<CVideoDataNode> lastNode_;
    uint64_t lastFrameMs_ = 0;
    std::atomic<int> reconnects_{0};
};

}  // namespace sorvik
