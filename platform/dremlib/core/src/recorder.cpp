/*
 * Writes recordings to files, each under a key that can be in use only once. A start reserves the
 * key, creates the file without holding the lock, and then puts the recording in its slot. From
 * there a recording either grows by chunks from its own thread or is fed frames through Append; a
 * stop takes it out of the map and only then finishes the file. Where locks nest, mu_ comes before
 * a recording's own mutex and before heldMu_. The first failed write is told once through the
 * callback, with none of these locks held.
 */
#include "dremsim/recorder.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "dremsim/media.h"
#include "dremsim/picture.h"
#include "vistrel/bytes.h"

namespace dremsim {

namespace {

// A file that holds what is written at its end until limit bytes are held, then writes it at
// once. A write inside what the file holds goes through; a failed write of what is held keeps
// it (the next write over it takes its place).
class BufferedFile : public vistrel::IFile {
public:
    // file_ is declared before written_, so it already holds the file when the size is asked for.
    BufferedFile(std::unique_ptr<vistrel::IFile> file, size_t limit)
        : file_(std::move(file)), limit_(limit), written_(file_->Size()) {}

    // Serves a read from the file up to written_ and from memory after it, so held bytes can be
    // read back before they are written.
    size_t ReadAt(uint64_t off, void* buf, size_t n) override {
        auto* out = static_cast<uint8_t*>(buf);
        size_t done = 0;
        if (off < written_) {
            done = file_->ReadAt(off, out, size_t(std::min<uint64_t>(n, written_ - off)));
            // A short read from the file ends here; going on would put held bytes in the place of
            // the missing ones.
            if (done < std::min<uint64_t>(n, written_ - off)) return done;
        }
        // This is the position within held_. With 100 bytes written, a read of 20 at 90 takes 10
        // from the file and goes on at 0; a read at 105 starts at 5.
        const uint64_t at = off + done - written_;
        if (done < n && at < held_.size()) {
            const size_t more = size_t(std::min<uint64_t>(n - done, held_.size() - at));
            std::memcpy(out + done, held_.data() + at, more);
            done += more;
        }
        return done;
    }

    // Splits a write at written_. With 100 bytes written, 30 bytes at 90 send 10 to the file and
    // hold the other 20.
    bool WriteAt(uint64_t off, const void* buf, size_t n) override {
        const auto* in = static_cast<const uint8_t*>(buf);
        if (off < written_) {
            const size_t through = size_t(std::min<uint64_t>(n, written_ - off));
            if (!file_->WriteAt(off, in, through)) return false;
            off += through;
            in += through;
            n -= through;
        }
        if (n == 0) return true;
        const size_t at = size_t(off - written_);
        // Grows but never shrinks, so rewriting held bytes keeps those behind them. A gap left
        // before the new bytes reads as zeros.
        if (held_.size() < at + n) held_.resize(at + n, 0);
        std::memcpy(held_.data() + at, in, n);
        return held_.size() < limit_ || WriteHeld();
    }

    uint64_t Size() override { return written_ + held_.size(); }
    bool Flush() override { return WriteHeld() && file_->Flush(); }

private:
    bool WriteHeld() {
        if (held_.empty()) return true;
        if (!file_->WriteAt(written_, held_.data(), held_.size())) return false;
        // written_ has to grow before held_ is cleared, since the amount comes from held_.
        written_ += held_.size();
        held_.clear();
        return true;
    }

    std::unique_ptr<vistrel::IFile> file_;
    const size_t limit_;
    // Everything below this offset is in file_; held_ continues from exactly here.
    uint64_t written_;
    std::vector<uint8_t> held_;
};

}  // namespace

// State of one recording. The fields above mu are set before the recording is shared, except
// keyed, which Append changes while holding both locks.
struct Recorder::Recording {
    RecordingKey key{0};
    std::string path;
    int channel = 0;
    uint32_t growBytes = 0;
    bool fed = false;
    bool keyed = false;  // a fed recording has had its first key frame
    std::mutex mu;       // everything below
    std::unique_ptr<vistrel::IFile> file;
    // Built on *file, so it must go before the file does. Declaring it after file gives that order
    // on destruction, and Finish keeps to it.
    std::unique_ptr<AviWriter> avi;  // an AVI recording's writer
    uint64_t size = 0;
    uint32_t frames = 0;
    uint32_t chunks = 0;
    bool lost = false;         // a write, the finish or the flush failed
    bool failureTold = false;  // a failed write was told (by the thread that saw it)
    bool stop = false;
    std::condition_variable wake;
    std::thread writer;

    // Appends at the end of what was written; a failed write leaves the size.
    void Append(const std::vector<uint8_t>& bytes) {
        // As the size stays after a failure, the next write goes to the same offset and leaves no
        // hole.
        if (file->WriteAt(size, bytes.data(), bytes.size()))
            size += bytes.size();
        else
            lost = true;
    }
    void AppendChunk(uint32_t bytes) { Append(RecordingChunk(channel, chunks++, bytes)); }
    // Under mu: true once, for the thread that is to tell the first failed write.
    bool TakeFailure() {
        // lost stays set for the result of the stop, while failureTold keeps later failures from
        // being told again.
        if (!lost || failureTold) return false;
        failureTold = true;
        return true;
    }
};

Recorder::Recorder(vistrel::IFileSystem& fs, std::chrono::milliseconds period) : fs_(fs), period_(period) {}

// Joins the writer threads; destroying a thread that is still joinable would end the program.
Recorder::~Recorder() { StopAll(); }

Recorder::Start Recorder::Begin(RecordingKey key, const std::string& path, const RecordingSpec& spec) {
    return Open(key, path, &spec, nullptr, nullptr);
}

Recorder::Start Recorder::BeginFed(RecordingKey key, const std::string& path, const std::vector<uint8_t>& lead) {
    return Open(key, path, nullptr, &lead, nullptr);
}

Recorder::Start Recorder::BeginAvi(RecordingKey key, const std::string& path, const AviFormat& format) {
    return Open(key, path, nullptr, nullptr, &format);
}

// The three Begin calls come here with exactly one of the last three pointers set: specp for a
// recording that grows by itself, lead or avi for a fed one.
Recorder::Start Recorder::Open(RecordingKey key, const std::string& path, const RecordingSpec* specp,
                               const std::vector<uint8_t>* lead, const AviFormat* avi) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The null entry reserves the key while the file is created without mu_. Until it is
        // filled, Append, Records and Stop treat the key as not recording.
        if (!open_.emplace(key, nullptr).second) return Start::AlreadyRecording;  // the slot is ours now
        Hold(key.player, true);
    }
    auto r = std::make_unique<Recording>();
    r->key = key;
    r->path = path;
    r->fed = lead || avi;
    r->file = path.empty() ? nullptr : fs_.Open(path, vistrel::FileMode::CreateReadWrite);
    uint32_t buffer = 0;
    {
        std::lock_guard<std::mutex> lock(settingsMu_);
        buffer = bufferBytes_;
    }
    // The wrapping has to come before the AVI writer is built, so that the writer's output goes
    // through the buffer too.
    if (r->file && buffer) r->file = std::make_unique<BufferedFile>(std::move(r->file), buffer);
    if (r->file && avi) {
        r->avi = std::make_unique<AviWriter>(*r->file);
        // If the AVI cannot be started, the writer goes first, then the file is closed and
        // removed. The null file then takes the CannotCreate path below, which frees the key.
        if (!r->avi->Start(*avi)) {
            r->avi.reset();
            r->file.reset();
            fs_.Remove(path);
        }
        r->size = r->avi ? r->avi->Size() : 0;
    }
    if (!r->file) {
        std::lock_guard<std::mutex> lock(mu_);
        open_.erase(key);
        Hold(key.player, false);
        return Start::CannotCreate;
    }
    if (r->fed) {
        if (lead) r->Append(*lead);
        const bool failed = r->TakeFailure();  // not shared yet: no lock
        {
            std::lock_guard<std::mutex> lock(mu_);
            open_[key] = std::move(r);
        }
        if (failed) Tell(key);
        return Start::Started;
    }
    const RecordingSpec& spec = *specp;
    r->channel = spec.channel;
    r->growBytes = spec.growBytes;
    const auto header = RecordingHeader();
    r->Append(header);
    // recordBytes includes the header, so the first chunk is asked for only the rest.
    if (spec.recordBytes > header.size()) r->AppendChunk(uint32_t(spec.recordBytes - header.size()));
    const bool failed = r->TakeFailure();
    Recording* raw = r.get();
    // The raw pointer stays good when r is moved into the map, because only the owner changes.
    // Finish joins the thread before the recording is destroyed.
    r->writer = std::thread([this, raw, period = period_] {
        std::unique_lock<std::mutex> lock(raw->mu);
        // A timeout gives false and runs one growth step; true means stop was set and ends the
        // thread. The lock is free while it waits.
        while (!raw->wake.wait_for(lock, period, [raw] { return raw->stop; })) {
            if (raw->growBytes) raw->AppendChunk(raw->growBytes);
            if (!raw->TakeFailure()) continue;
            // The callback runs without the recording's lock, so Finish can set stop meanwhile;
            // the wait tests it before sleeping again.
            lock.unlock();
            Tell(raw->key);
            lock.lock();
        }
    });
    {
        std::lock_guard<std::mutex> lock(mu_);
        open_[key] = std::move(r);
    }
    if (failed) Tell(key);
    return Start::Started;
}

// Returns false only when no fed recording is open under the key. A failed write still returns
// true and is reported through lost and the callback.
bool Recorder::Append(RecordingKey key, const uint8_t* bytes, size_t size, bool keyFrame, uint32_t padding) {
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(mu_);  // held: a stop waits for the write
        auto it = open_.find(key);
        if (it == open_.end() || !it->second || !it->second->fed) return false;
        Recording& r = *it->second;
        std::lock_guard<std::mutex> fileLock(r.mu);
        r.keyed = r.keyed || keyFrame;
        // Frames before the first key frame are dropped but answered as accepted.
        if (!r.keyed || !r.file) return true;
        if (r.avi) {
            if (r.avi->AddFrame(bytes, size, keyFrame)) {
                ++r.frames;
                // The frame counts even if its padding fails; the failure only marks the recording
                // as lost.
                if (padding && !r.avi->AddJunk(padding)) r.lost = true;
            } else {
                r.lost = true;
            }
            r.size = r.avi->Size();
        } else if (!r.file->WriteAt(r.size, bytes, size)) {
            r.lost = true;
        } else {
            r.size += size;
            ++r.frames;
            if (padding) r.Append(FillerUnit(padding));
        }
        failed = r.TakeFailure();
    }
    if (failed) Tell(key);
    return true;
}

bool Recorder::Records(RecordingKey key) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = open_.find(key);
    return it != open_.end() && it->second;
}

bool Recorder::HoldsPlayer(int32_t player) {
    std::lock_guard<std::mutex> lock(heldMu_);  // not mu_: an Append holds that across its write
    return held_.count(player) != 0;
}

// Counts slots per player, so a player is let go only when its last one closes. Entries at zero
// are erased because HoldsPlayer tests only for presence.
void Recorder::Hold(int32_t player, bool hold) {
    std::lock_guard<std::mutex> lock(heldMu_);
    if (hold) {
        ++held_[player];
    } else if (--held_[player] <= 0) {
        held_.erase(player);
    }
}

void Recorder::SetWriteBuffer(uint32_t bytes) {
    std::lock_guard<std::mutex> lock(settingsMu_);
    bufferBytes_ = bytes;
}

void Recorder::SetWriteFailed(std::function<void(RecordingKey)> told) {
    std::lock_guard<std::mutex> lock(settingsMu_);
    writeFailed_ = std::move(told);
}

void Recorder::Tell(RecordingKey key) {
    std::function<void(RecordingKey)> told;
    {
        std::lock_guard<std::mutex> lock(settingsMu_);
        // The callback is copied and called after the unlock, so it may call SetWriteFailed or
        // SetWriteBuffer itself without a deadlock.
        told = writeFailed_;
    }
    if (told) told(key);
}

// Ends the writer thread, completes the file and closes it. The recording must already be out of
// open_, so that no Append can reach it.
void Recorder::Finish(Recording& r) {
    {
        // Setting stop under the lock keeps the thread from missing the wake between its test and
        // its sleep.
        std::lock_guard<std::mutex> lock(r.mu);
        r.stop = true;
    }
    r.wake.notify_all();
    // The join comes before the lock is taken again, because the thread needs that lock to leave
    // its loop.
    if (r.writer.joinable()) r.writer.join();
    std::lock_guard<std::mutex> lock(r.mu);
    if (r.avi) {
        if (!r.avi->Finish()) r.lost = true;
        r.size = r.avi->Size();
        r.avi.reset();
    }
    if (r.fed) {
        if (!r.file->Flush()) r.lost = true;
        r.file.reset();
        return;
    }
    uint8_t riff[4], movi[4];
    // The two sizes in the header are known only now that the file has stopped growing. Both
    // patches are tried even if the first fails.
    vistrel::StoreU32(riff, RiffSize(r.size));
    vistrel::StoreU32(movi, MoviSize(r.size));
    const bool riffPatched = r.file->WriteAt(kRiffSizeOffset, riff, 4);
    const bool moviPatched = r.file->WriteAt(kMoviSizeOffset, movi, 4);
    if (!riffPatched || !moviPatched || !r.file->Flush()) r.lost = true;
    r.file.reset();
}

std::optional<Recorder::Finished> Recorder::Stop(RecordingKey key) {
    std::unique_ptr<Recording> r;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = open_.find(key);
        if (it == open_.end() || !it->second) return std::nullopt;  // a start still running counts as not recording
        // An Append in progress holds mu_, so its write is complete before the recording is taken.
        // Finishing happens after the unlock and does not hold up other recordings.
        r = std::move(it->second);
        open_.erase(it);
        Hold(key.player, false);
    }
    Finish(*r);
    return Finished{r->path, r->size, r->frames, r->lost};
}

std::vector<std::pair<RecordingKey, Recorder::Finished>> Recorder::StopAll() { return StopWhere(true, 0); }

std::vector<std::pair<RecordingKey, Recorder::Finished>> Recorder::StopPlayer(int32_t player) {
    return StopWhere(false, player);
}

std::vector<std::pair<RecordingKey, Recorder::Finished>> Recorder::StopWhere(bool all, int32_t player) {
    std::map<RecordingKey, std::unique_ptr<Recording>> open;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (auto it = open_.begin(); it != open_.end();) {
            if (it->second && (all || it->first.player == player)) {
                open.emplace(it->first, std::move(it->second));
                // Reads the player from the entry, so it has to come before the erase.
                Hold(it->first.player, false);
                it = open_.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::vector<std::pair<RecordingKey, Finished>> finished;
    for (auto& [key, r] : open) {
        Finish(*r);
        finished.push_back({key, Finished{r->path, r->size, r->frames, r->lost}});
    }
    return finished;
}

}  // namespace dremsim
