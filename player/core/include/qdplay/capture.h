// Picture captures: the BMP image both capture ways write, and the windowless capture queue with
// its worker loop. Portable: the instance supplies the worker's frames, decoding and file output
// through CaptureWorkerHost. The queue is guarded by its own lock; RunCaptureWorker runs on one
// work item per instance at a time and calls the callback on that thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qdplay {

constexpr uint32_t kBmpHeaderSize = 54;
constexpr size_t kMaxCapturePath = 259;  // characters

// Bytes of one stored row: width x bytesPerPixel padded to a multiple of 4.
uint32_t BmpRowSize(uint32_t width, uint32_t bytesPerPixel);
// The 54-byte file and information header of a bottom-up BMP.
std::vector<uint8_t> BmpHeader(uint32_t width, uint32_t height, uint32_t bytesPerPixel);
// Header, then the rows of pixels (top row first, rows at pitch) from the last to the first,
// each padded with zeros. sink returns false when it could not take the bytes.
bool WriteBmp(const uint8_t* pixels, int pitch, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
              const std::function<bool(const void* bytes, size_t length)>& sink);

// What the windowless worker needs from its instance.
class CaptureWorkerHost {
public:
    virtual ~CaptureWorkerHost() = default;
    virtual void Pause() = 0;  // the worker's 1 ms between rounds
    virtual bool Playing() = 0;
    virtual void HoldSound(bool hold) = 0;  // audio frames are dropped while held
    // Takes and decodes the next video frame; 1 decoded, 0 no frame, -1 decoding failed.
    virtual int DecodeNext() = 0;
    // Writes the decoded picture as a 32-bit BMP to path; false when the file cannot be written.
    virtual bool WritePicture(const std::string& path) = 0;
    virtual void Finish() = 0;  // the frame list and the decoder go, unless a window shows them
    virtual void Report(bool ok, const std::string& path) = 0;
};

class CaptureQueue {
public:
    static constexpr int kMaxFailures = 20;

    // Queues a copy of path; false when memory runs out. startWorker: set when no worker runs,
    // which counts as running from now on. A worker that is ending serves the request itself.
    bool Push(const char* path, bool* startWorker);
    size_t Size() const;
    void Clear();  // without callbacks
    int32_t SetLimit(int32_t limit);  // kInvalidArg unless above 0
    int32_t Limit() const { return limit_; }

    bool Running() const { return running_; }
    // The queued requests go without callbacks and the worker ends after its current round.
    void StopWorker();
    // The worker that Push asked for could not be started: no worker runs.
    void WorkerNotStarted();

    // The worker's loop; ends when the queue empties, play stops or StopWorker was called.
    void Run(CaptureWorkerHost& host);

private:
    bool PopOldest(std::string* path);

    mutable std::mutex lock_;
    std::deque<std::string> paths_;
    std::atomic<int32_t> limit_{25};
    std::atomic<bool> running_{false};  // requests are served
    bool worker_ = false;               // a worker runs, up to the end of its Finish
};

}  // namespace qdplay
