/*
 * Writes pictures as BMP data and serves a queue of picture requests from one worker. Push stores
 * a path and tells its caller whether a worker has to be started; Run then decodes through the
 * host until a picture arrives, writes it to the oldest path and reports the outcome. lock_ guards
 * the paths and the two flags: running_ says that requests are wanted, worker_ that a worker
 * exists or is being started. File writing and decoding happen outside the lock.
 */
#include "qdplay/capture.h"

#include <new>

#include "vistrel/bytes.h"
#include "qdplay/net_frame.h"

namespace qdplay {

// BMP rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes take 15 and become 16.
uint32_t BmpRowSize(uint32_t width, uint32_t bytesPerPixel) { return (width * bytesPerPixel + 3) & ~3u; }

std::vector<uint8_t> BmpHeader(uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
    const uint32_t image = BmpRowSize(width, bytesPerPixel) * height;
    std::vector<uint8_t> h(kBmpHeaderSize, 0);
    h[0] = 'B';
    h[1] = 'M';
    vistrel::StoreU32(&h[2], kBmpHeaderSize + image);
    vistrel::StoreU32(&h[10], kBmpHeaderSize);
    vistrel::StoreU32(&h[14], 40);
    vistrel::StoreU32(&h[18], width);
    vistrel::StoreU32(&h[22], height);
    vistrel::StoreU16(&h[26], 1);
    vistrel::StoreU16(&h[28], uint16_t(8 * bytesPerPixel));
    vistrel::StoreU32(&h[34], image);
    return h;
}

bool WriteBmp(const uint8_t* pixels, int pitch, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
              const std::function<bool(const void*, size_t)>& sink) {
    const std::vector<uint8_t> header = BmpHeader(width, height, bytesPerPixel);
    if (!sink(header.data(), header.size())) return false;
    const uint32_t used = width * bytesPerPixel, row = BmpRowSize(width, bytesPerPixel);
    static const uint8_t zeros[4] = {};
    // A positive height in the header means bottom-up rows, so the last row goes out first. The
    // signed offset also allows a negative pitch.
    for (uint32_t y = height; y-- > 0;) {
        if (!sink(pixels + ptrdiff_t(y) * pitch, used)) return false;
        if (row > used && !sink(zeros, row - used)) return false;
    }
    return true;
}

// When startWorker comes back true the caller must start Run or else call WorkerNotStarted;
// otherwise worker_ stays set and no later Push asks for a worker. On false, startWorker is not
// written.
bool CaptureQueue::Push(const char* path, bool* startWorker) {
    try {
        std::lock_guard<std::mutex> lock(lock_);
        paths_.emplace_back(path);
        running_ = true;
        *startWorker = !worker_;
        worker_ = true;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

size_t CaptureQueue::Size() const {
    std::lock_guard<std::mutex> lock(lock_);
    return paths_.size();
}

void CaptureQueue::Clear() {
    std::lock_guard<std::mutex> lock(lock_);
    paths_.clear();
}

// Does not wait for the worker. worker_ stays set until Run itself ends, so a Push before then
// revives the same worker.
void CaptureQueue::StopWorker() {
    std::lock_guard<std::mutex> lock(lock_);
    paths_.clear();
    running_ = false;
}

void CaptureQueue::WorkerNotStarted() {
    std::lock_guard<std::mutex> lock(lock_);
    paths_.clear();
    running_ = false;
    worker_ = false;
}

int32_t CaptureQueue::SetLimit(int32_t limit) {
    if (limit <= 0) return kInvalidArg;
    limit_ = limit;
    return kOk;
}

bool CaptureQueue::PopOldest(std::string* path) {
    std::lock_guard<std::mutex> lock(lock_);
    if (paths_.empty()) return false;
    *path = std::move(paths_.front());
    paths_.pop_front();
    return true;
}

void CaptureQueue::Run(CaptureWorkerHost& host) {
    int failures = 0;
    for (;;) {
        host.Pause();
        // After more than kMaxFailures failed decodes with no picture between them, the oldest
        // request is given up and the next gets a fresh count.
        if (failures > kMaxFailures) {
            std::string path;
            if (PopOldest(&path)) host.Report(false, path);
            failures = 0;
        }
        bool end;
        {
            std::lock_guard<std::mutex> lock(lock_);
            // Called with lock_ held, so the host must not call back into this queue here: the
            // mutex is not recursive.
            if (!host.Playing()) {
                paths_.clear();
                running_ = false;
            }
            end = !running_ || paths_.empty();
        }
        if (end) {
            host.HoldSound(false);
            // Runs without the lock, and can run again if a request arrives meanwhile and the loop
            // goes on.
            host.Finish();
            // Ending is part of the worker: a request queued meanwhile found it still running
            // and is served by it, after the clean-up, rather than by a second worker.
            std::lock_guard<std::mutex> lock(lock_);
            if (running_ && !paths_.empty()) continue;
            running_ = false;
            worker_ = false;
            return;
        }
        host.HoldSound(true);
        const int decoded = host.DecodeNext();
        if (decoded < 0) ++failures;
        if (decoded > 0) {
            failures = 0;
            std::string path;
            {
                std::lock_guard<std::mutex> lock(lock_);
                const int32_t limit = limit_;
                // Drops the oldest requests without a report: with a limit of 3 and 5 paths, two
                // go. A limit of 1 leaves the queue whole.
                if (limit != 1)
                    while (paths_.size() > size_t(limit)) paths_.pop_front();
                if (!paths_.empty()) path = paths_.front();
            }
            // A file that cannot be written keeps its request for the next picture.
            if (!path.empty() && host.WritePicture(path)) {
                {
                    std::lock_guard<std::mutex> lock(lock_);
                    // The lock was free during the write, so Clear or StopWorker may have emptied
                    // the queue; only the path just written may be removed.
                    if (!paths_.empty() && paths_.front() == path) paths_.pop_front();
                }
                host.Report(true, path);
            }
        }
    }
}

}  // namespace qdplay
