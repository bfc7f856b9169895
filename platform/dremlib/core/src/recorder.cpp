#include "dremsim/recorder.h"

#include <condition_variable>
#include <thread>

#include "dremsim/media.h"
#include "dremsim/picture.h"
#include "vistrel/bytes.h"

namespace dremsim {

struct Recorder::Recording {
    std::string path;
    int channel = 0;
    uint32_t growBytes = 0;
    bool fed = false;
    bool keyed = false;  // a fed recording has had its first key frame
    std::mutex mu;  // everything below
    std::unique_ptr<vistrel::IFile> file;
    std::unique_ptr<AviWriter> avi;  // an AVI recording's writer
    uint64_t size = 0;
    uint32_t frames = 0;
    uint32_t chunks = 0;
    bool lost = false;  // a write, the finish or the flush failed
    bool stop = false;
    std::condition_variable wake;
    std::thread writer;

    // Appends at the end of what was written; a failed write leaves the size.
    void Append(const std::vector<uint8_t>& bytes) {
        if (file->WriteAt(size, bytes.data(), bytes.size()))
            size += bytes.size();
        else
            lost = true;
    }
    void AppendChunk(uint32_t bytes) { Append(RecordingChunk(channel, chunks++, bytes)); }
};

Recorder::Recorder(vistrel::IFileSystem& fs, std::chrono::milliseconds period) : fs_(fs), period_(period) {}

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

Recorder::Start Recorder::Open(RecordingKey key, const std::string& path, const RecordingSpec* specp,
                               const std::vector<uint8_t>* lead, const AviFormat* avi) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!open_.emplace(key, nullptr).second) return Start::AlreadyRecording;  // the slot is ours now
        Hold(key.player, true);
    }
    auto r = std::make_unique<Recording>();
    r->path = path;
    r->fed = lead || avi;
    r->file = path.empty() ? nullptr : fs_.Open(path, vistrel::FileMode::CreateReadWrite);
    if (r->file && avi) {
        r->avi = std::make_unique<AviWriter>(*r->file);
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
        std::lock_guard<std::mutex> lock(mu_);
        open_[key] = std::move(r);
        return Start::Started;
    }
    const RecordingSpec& spec = *specp;
    r->channel = spec.channel;
    r->growBytes = spec.growBytes;
    const auto header = RecordingHeader();
    r->Append(header);
    if (spec.recordBytes > header.size()) r->AppendChunk(uint32_t(spec.recordBytes - header.size()));
    Recording* raw = r.get();
    r->writer = std::thread([raw, period = period_] {
        std::unique_lock<std::mutex> lock(raw->mu);
        while (!raw->wake.wait_for(lock, period, [raw] { return raw->stop; }))
            if (raw->growBytes) raw->AppendChunk(raw->growBytes);
    });
    std::lock_guard<std::mutex> lock(mu_);
    open_[key] = std::move(r);
    return Start::Started;
}

bool Recorder::Append(RecordingKey key, const uint8_t* bytes, size_t size, bool keyFrame, uint32_t padding) {
    std::lock_guard<std::mutex> lock(mu_);  // held: a stop waits for the write
    auto it = open_.find(key);
    if (it == open_.end() || !it->second || !it->second->fed) return false;
    Recording& r = *it->second;
    std::lock_guard<std::mutex> fileLock(r.mu);
    r.keyed = r.keyed || keyFrame;
    if (!r.keyed || !r.file) return true;
    if (r.avi) {
        if (r.avi->AddFrame(bytes, size, keyFrame)) {
            ++r.frames;
            if (padding && !r.avi->AddJunk(padding)) r.lost = true;
        } else {
            r.lost = true;
        }
        r.size = r.avi->Size();
        return true;
    }
    if (!r.file->WriteAt(r.size, bytes, size)) {
        r.lost = true;
        return true;
    }
    r.size += size;
    ++r.frames;
    if (padding) r.Append(FillerUnit(padding));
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

void Recorder::Hold(int32_t player, bool hold) {
    std::lock_guard<std::mutex> lock(heldMu_);
    if (hold) {
        ++held_[player];
    } else if (--held_[player] <= 0) {
        held_.erase(player);
    }
}

void Recorder::Finish(Recording& r) {
    {
        std::lock_guard<std::mutex> lock(r.mu);
        r.stop = true;
    }
    r.wake.notify_all();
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
